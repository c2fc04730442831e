#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Decodes one audio stream of a media file with FFmpeg and converts it to
// interleaved float at a fixed rate and channel count. Chunks carry their
// media time in µs, counted from the start of the file, and follow each other
// without gaps until the next seek. Not thread-safe: one thread at a time.
class ZAudioDecoder
{
public:
    // One converted piece; the samples stay valid until the next call.
    struct Chunk
    {
        int64_t startUs = 0;
        const float* samples = nullptr;
        int64_t frames = 0;
    };

    ZAudioDecoder();
    ~ZAudioDecoder();
    ZAudioDecoder(const ZAudioDecoder&) = delete;
    ZAudioDecoder& operator=(const ZAudioDecoder&) = delete;

    // Opens the audioTrack-th audio stream (container order) of a local file.
    bool open(const QString& path, int audioTrack, int sampleRate, int channels, QString* error = nullptr);
    // The same over bytes in memory, read through a custom I/O context; the
    // bytes must outlive the decoder or the next open.
    bool openMemory(
        const uint8_t* data, size_t size, int audioTrack, int sampleRate, int channels, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_codec != nullptr; }

    // Moves to the media time targetUs: the demuxer seeks backwards to a
    // point before it and next() drops what comes before the target.
    bool seek(int64_t targetUs);
    // The next chunk; false at the end of the stream or on a fatal error.
    bool next(Chunk& chunk);

    int sampleRate() const { return m_outRate; }
    int channels() const { return m_outChannels; }
    // The stream's length in µs, or -1 when the container does not say.
    int64_t durationUs() const { return m_durationUs; }

    // More channels than this are not taken as audio (the resampler's limit).
    static constexpr int MaxChannels = 64;

private:
    struct MemoryReader
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t pos = 0;
    };
    static int readMemory(void* opaque, uint8_t* buf, int size);
    static int64_t seekMemory(void* opaque, int64_t offset, int whence);

    bool openStream(int audioTrack, int sampleRate, int channels, QString* error);
    bool configureResampler(const AVFrame* frame);
    bool convert(const AVFrame* frame, Chunk& chunk);
    bool receive(Chunk& chunk);

    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    MemoryReader m_memory;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_swr = nullptr;
    int m_stream = -1;
    int m_outRate = 48000;
    int m_outChannels = 2;
    // What the resampler was set up for.
    int m_swrRate = 0;
    int m_swrFormat = -1;
    int m_swrChannels = 0;
    uint64_t m_swrMask = 0;

    int64_t m_startOffsetUs = 0;
    int64_t m_durationUs = -1;
    // The time line of the output: anchor plus frames written since.
    bool m_anchored = false;
    int64_t m_anchorUs = 0;
    int64_t m_framesSinceAnchor = 0;
    // Where the input is expected to continue, to tell a gap from jitter.
    int64_t m_expectedInUs = 0;
    int64_t m_dropUntilUs = INT64_MIN;
    bool m_draining = false;
    bool m_ended = false;
    std::vector<float> m_out;
};
