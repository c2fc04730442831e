/*
 * Turns one audio stream of a file or memory block into timed float chunks. Both ways of opening
 * end in one shared setup that picks the stream and opens its codec. Pulling a chunk feeds packets
 * to the codec until a frame comes out, then resamples it and stamps it from a time line of anchor
 * plus frames written. A seek empties codec and resampler and clears the anchor, so the next frame
 * starts a new time line and audio before the target is cut off.
 */
#include "ZAudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Joins of up to this much are one stream; more is a gap in the timestamps.
constexpr int64_t JoinToleranceUs = 20000;
// Timestamps beyond this (about 31 years) are garbage, not media time.
constexpr int64_t MaxSaneUs = int64_t(1) << 50;
constexpr int MemoryBufferSize = 32768;
// A decoder that keeps failing on the same data is given up.
constexpr int MaxDecodeErrors = 64;
// Frames outside these bounds are not audio we can play; a damaged header
// must not make the converter expand a frame into gigabytes (a 1 Hz stream
// taken to 48 kHz, or a frame of millions of samples).
constexpr int MinInputRate = 1000;
constexpr int MaxInputRate = 768000;
constexpr int MaxFrameSamples = 1 << 18;

// The log level is one setting for the whole process, so it also applies to other FFmpeg users;
// call_once keeps several decoders from setting it at the same time.
void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

ZAudioDecoder::ZAudioDecoder()
{
    quietLibraries();
}

ZAudioDecoder::~ZAudioDecoder()
{
    close();
}

// Also runs before each open and after failures, so it has to work from a half-built state: the
// pointers may be null and are null afterwards. The output format and the capacity of m_out stay.
void ZAudioDecoder::close()
{
    avcodec_free_context(&m_codec);
    if (m_format)
        avformat_close_input(&m_format);
    // The format context goes first, as it reads through m_io but does not free a custom one. The
    // buffer is taken from m_io and not remembered from openMemory, because libavformat may have
    // replaced it.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    swr_free(&m_swr);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    m_memory = {};
    m_stream = -1;
    m_swrRate = 0;
    m_swrFormat = -1;
    m_swrChannels = 0;
    m_swrMask = 0;
    m_anchored = false;
    m_framesSinceAnchor = 0;
    m_dropUntilUs = INT64_MIN;
    m_draining = false;
    m_ended = false;
    m_durationUs = -1;
    m_startOffsetUs = 0;
}

bool ZAudioDecoder::open(const QString& path, int audioTrack, int sampleRate, int channels, QString* error)
{
    close();
    if (path.isEmpty()) {
        setError(error, QStringLiteral("no file"));
        return false;
    }
    // Only local files: a playlist-like container must not make the decoder
    // fetch from the network or other protocols.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With the prefix, a name holding a colon, such as "http:x", is taken as a file name and not
    // as a protocol.
    const QByteArray name = QStringLiteral("file:").append(path).toUtf8();
    const int result = avformat_open_input(&m_format, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        setError(error, averror(result));
        m_format = nullptr;
        return false;
    }
    return openStream(audioTrack, sampleRate, channels, error);
}

bool ZAudioDecoder::openMemory(
    const uint8_t* data, size_t size, int audioTrack, int sampleRate, int channels, QString* error)
{
    close();
    // Set after close(), which empties m_memory. The I/O context keeps the address of this member,
    // so the decoder object must stay where it is while open.
    m_memory = MemoryReader{data, data ? size : 0, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(MemoryBufferSize));
    m_io = buffer ? avio_alloc_context(buffer, MemoryBufferSize, 0, &m_memory, &readMemory, nullptr, &seekMemory)
                  : nullptr;
    m_format = m_io ? avformat_alloc_context() : nullptr;
    if (!m_format) {
        // Without an I/O context nobody owns the buffer yet; with one, close() frees it through
        // m_io.
        if (!m_io)
            av_free(buffer);
        close();
        setError(error, QStringLiteral("out of memory"));
        return false;
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Bytes in memory open nothing else: no protocol is allowed for nested
    // opens (a name that is no protocol matches none).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int result = avformat_open_input(&m_format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        // avformat_open_input has already freed the context on failure, so only m_io and its
        // buffer are left for close().
        m_format = nullptr;
        close();
        setError(error, averror(result));
        return false;
    }
    return openStream(audioTrack, sampleRate, channels, error);
}

int ZAudioDecoder::readMemory(void* opaque, uint8_t* buf, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    if (size <= 0 || reader->pos >= reader->size)
        return AVERROR_EOF;
    const size_t count = std::min(size_t(size), reader->size - reader->pos);
    std::memcpy(buf, reader->data + reader->pos, count);
    reader->pos += count;
    return int(count);
}

int64_t ZAudioDecoder::seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(reader->size);
    whence &= ~AVSEEK_FORCE;
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(reader->pos);
    else if (whence == SEEK_END)
        base = int64_t(reader->size);
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // Checked before the addition so that base + offset cannot overflow. With 1000 bytes and pos
    // 400, SEEK_CUR by -500 gives -100 and is refused, while SEEK_END by 0 gives 1000, where the
    // next read reports the end.
    if (offset > int64_t(reader->size) || offset < -int64_t(reader->size))
        return AVERROR(EINVAL);
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(reader->size))
        return AVERROR(EINVAL);
    reader->pos = size_t(target);
    return target;
}

bool ZAudioDecoder::openStream(int audioTrack, int sampleRate, int channels, QString* error)
{
    auto fail = [&](const QString& text) {
        close();
        setError(error, text);
        return false;
    };
    if (sampleRate < 1 || sampleRate > 768000 || channels < 1 || channels > MaxChannels)
        return fail(QStringLiteral("unsupported output format"));
    m_outRate = sampleRate;
    m_outChannels = channels;

    const int info = avformat_find_stream_info(m_format, nullptr);
    if (info < 0)
        return fail(averror(info));

    // Counts audio streams only: with video, audio, audio and track 1, the loop picks container
    // index 2. A negative track means the first. The other streams are discarded, so the demuxer
    // need not deliver their packets.
    int seen = 0;
    const int wanted = std::max(audioTrack, 0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* stream = m_format->streams[i];
        const bool audio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (audio && seen++ == wanted && m_stream < 0)
            m_stream = int(i);
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (m_stream < 0)
        return fail(seen == 0 ? QStringLiteral("no audio stream") : QStringLiteral("no audio track %1").arg(wanted));

    AVStream* stream = m_format->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("no decoder for the audio stream"));
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec)
        return fail(QStringLiteral("out of memory"));
    int result = avcodec_parameters_to_context(m_codec, stream->codecpar);
    if (result < 0)
        return fail(averror(result));
    // Gives the codec the unit of the packet timestamps, which it needs to correct them when it
    // drops priming samples.
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 1;
    result = avcodec_open2(m_codec, codec, nullptr);
    if (result < 0)
        return fail(averror(result));

    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        return fail(QStringLiteral("out of memory"));

    // Some containers start at a time other than 0. The offset is subtracted from frame times in
    // convert() and added in seek(): with a start of 1400000, a frame stamped 1500000 has media
    // time 100000.
    if (m_format->start_time != AV_NOPTS_VALUE && std::llabs(m_format->start_time) < MaxSaneUs)
        m_startOffsetUs = m_format->start_time;
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0 && m_format->duration < MaxSaneUs)
        m_durationUs = m_format->duration;
    return true;
}

// The demuxer only gets near the target; m_dropUntilUs makes convert() cut the rest. The decoding
// state is reset even when both seeks fail, and the result is then false.
bool ZAudioDecoder::seek(int64_t targetUs)
{
    if (!m_codec)
        return false;
    targetUs = std::clamp<int64_t>(targetUs, 0, MaxSaneUs);
    const int64_t ts = targetUs + m_startOffsetUs;
    int result = av_seek_frame(m_format, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        // Not seekable by time: start over and drop up to the target.
        result = av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    }
    // Frames and resampler history from before the jump would otherwise be heard after it.
    // Flushing also lets a drained codec take packets again.
    avcodec_flush_buffers(m_codec);
    swr_free(&m_swr);
    m_swrRate = 0;
    m_anchored = false;
    m_framesSinceAnchor = 0;
    m_dropUntilUs = targetUs;
    m_draining = false;
    m_ended = false;
    return result >= 0;
}

// Keeps the present resampler while the frame format is unchanged, because a new one loses the
// samples held back inside. After a failed setup m_swr is null, so the next frame tries again.
bool ZAudioDecoder::configureResampler(const AVFrame* frame)
{
    const int rate = frame->sample_rate;
    const int format = frame->format;
    const int count = frame->ch_layout.nb_channels;
    if (rate < MinInputRate || rate > MaxInputRate || count < 1 || count > MaxChannels || format < 0
        || format >= AV_SAMPLE_FMT_NB)
        return false;
    // Only native layouts carry a mask; with 0, or a mask that does not match the count, the
    // default layout for that count is used.
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (m_swr && rate == m_swrRate && format == m_swrFormat && count == m_swrChannels && mask == m_swrMask)
        return true;

    swr_free(&m_swr);
    m_swrRate = 0;
    AVChannelLayout in{};
    if (mask != 0)
        av_channel_layout_from_mask(&in, mask);
    if (in.nb_channels != count)
        av_channel_layout_default(&in, count);
    AVChannelLayout out{};
    av_channel_layout_default(&out, m_outChannels);
    int result = swr_alloc_set_opts2(
        &m_swr, &out, AV_SAMPLE_FMT_FLT, m_outRate, &in, AVSampleFormat(format), rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result >= 0 && count == 1 && m_outChannels <= 2) {
        // Mono plays at full level on both sides, as the player's own
        // output plays it, not 3 dB down as a centre channel would.
        const double matrix[2] = {1.0, 1.0};
        result = swr_set_matrix(m_swr, matrix, 1);
    }
    if (result >= 0)
        result = swr_init(m_swr);
    if (result < 0) {
        swr_free(&m_swr);
        return false;
    }
    m_swrRate = rate;
    m_swrFormat = format;
    m_swrChannels = count;
    m_swrMask = mask;
    return true;
}

// Returns false for a frame that gives nothing to play, which next() takes as a reason to read on,
// not as the end.
bool ZAudioDecoder::convert(const AVFrame* frame, Chunk& chunk)
{
    chunk = Chunk{};
    if (frame->nb_samples < 1 || frame->nb_samples > MaxFrameSamples || !configureResampler(frame))
        return false;

    const AVRational timeBase = m_format->streams[m_stream]->time_base;
    const int64_t ts = frame->best_effort_timestamp;
    // A frame without a usable timestamp is taken to follow the one before.
    int64_t inUs = m_expectedInUs;
    if (ts != AV_NOPTS_VALUE && timeBase.num > 0 && timeBase.den > 0) {
        const int64_t us = av_rescale_q(ts, timeBase, AVRational{1, 1000000});
        if (std::llabs(us) < MaxSaneUs)
            inUs = us - m_startOffsetUs;
    }
    // After 1024 samples at 48 kHz from 0, the next frame is expected at 21333. One stamped 30000
    // is 8667 off and joins without a new anchor; one stamped 60000 is a gap and moves the anchor
    // there.
    if (!m_anchored || std::llabs(inUs - m_expectedInUs) > JoinToleranceUs) {
        m_anchorUs = inUs;
        m_framesSinceAnchor = 0;
        m_anchored = true;
    }
    m_expectedInUs = inUs + int64_t(frame->nb_samples) * 1000000 / m_swrRate;

    const int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
    if (capacity < 1)
        return false;
    const size_t needed = size_t(capacity) * size_t(m_outChannels);
    if (m_out.size() < needed)
        m_out.resize(needed);
    auto* out = reinterpret_cast<uint8_t*>(m_out.data());
    const int frames
        = swr_convert(m_swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (frames < 1)
        return false;

    // Counted in frames from the anchor, so rounded container timestamps do not show up as gaps
    // between chunks. Frames cut below are counted too, which keeps later times right.
    const int64_t startUs = m_anchorUs + m_framesSinceAnchor * 1000000 / m_outRate;
    m_framesSinceAnchor += frames;
    int64_t skip = 0;
    if (m_dropUntilUs > startUs) {
        // Rounded up so that no frame from before the target is kept: 1000 µs at 44100 Hz is 44.1
        // frames, so 45 are skipped and the chunk starts at 1020. If the whole piece is too early,
        // m_dropUntilUs stays set for the next one.
        skip = ((m_dropUntilUs - startUs) * m_outRate + 999999) / 1000000;
        if (skip >= frames)
            return false;
    }
    m_dropUntilUs = INT64_MIN;
    chunk.startUs = startUs + skip * 1000000 / m_outRate;
    chunk.samples = m_out.data() + skip * m_outChannels;
    chunk.frames = frames - skip;
    return true;
}

// Asks the codec for a frame before reading a packet, as one packet can hold several frames.
// Errors are counted per call, for sending and receiving together; frames that convert() refuses
// do not count.
bool ZAudioDecoder::next(Chunk& chunk)
{
    chunk = Chunk{};
    if (!m_codec || m_ended)
        return false;
    int errors = 0;
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            const bool ok = convert(m_frame, chunk);
            av_frame_unref(m_frame);
            if (ok)
                return true;
            continue;
        }
        if (received == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            if (++errors > MaxDecodeErrors) {
                m_ended = true;
                return false;
            }
            continue;
        }
        if (m_draining) {
            m_ended = true;
            return false;
        }
        if (av_read_frame(m_format, m_packet) < 0) {
            // Any read failure is taken as the end of the file. The null packet makes the codec
            // hand out the frames it still holds, up to AVERROR_EOF.
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            // A damaged packet is skipped; the next one decodes again.
            if (avcodec_send_packet(m_codec, m_packet) < 0 && ++errors > MaxDecodeErrors) {
                av_packet_unref(m_packet);
                m_ended = true;
                return false;
            }
        }
        av_packet_unref(m_packet);
    }
}
