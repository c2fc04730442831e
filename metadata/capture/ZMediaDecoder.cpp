#include "ZMediaDecoder.h"

#include "ZPictureReader.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Frames larger than this are refused before anything is allocated for them.
constexpr int MaxSide = 16384;
constexpr qint64 MaxPixels = qint64(8192) * 8192;
// After the seek the decoder reads at most this many packets looking for
// the frame, so a file whose timestamps never reach the position ends.
constexpr int MaxPackets = 20000;

struct FormatCloser
{
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

QImage decodeStill(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(data), size);
    return ZPictureReader::readBytes(bytes, {.capMb = ZPictureReader::EmbeddedPictureCapMb, .upright = false}).image;
}

QImage toImage(const AVFrame* frame)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide || qint64(w) * h > MaxPixels)
        return {};
    SwsContext* sws = sws_getContext(
        w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        sws_freeContext(sws);
        return {};
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
    sws_freeContext(sws);
    return rows == h ? image : QImage();
}

// Art first; then, unless only art is wanted, the frame of the chosen position.
ZMediaDecoder::Result read(AVFormatContext* format, qint64 fromMs, qint64 toMs, bool coverArtOnly, double random)
{
    ZMediaDecoder::Result result;
    if (avformat_find_stream_info(format, nullptr) < 0)
        return result;

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        QImage art = decodeStill(stream->attached_pic.data, stream->attached_pic.size);
        if (!art.isNull()) {
            result.image = art;
            result.seekMs = 0;
            return result;
        }
    }
    if (coverArtOnly)
        return result;

    int index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return result;
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return result;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return result;
    decoder->thread_count = 0;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return result;

    qint64 durationMs = 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        durationMs = format->duration / 1000;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        durationMs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    const qint64 positionMs = ZMediaDecoder::positionFor(durationMs, fromMs, toMs, random);

    // Positions count from the file's start time, as the player's do.
    const qint64 start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    const qint64 target = av_rescale_q(start + positionMs * 1000, AV_TIME_BASE_Q, stream->time_base);
    if (positionMs > 0)
        av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr last(av_frame_alloc());
    if (!packet || !frame || !last)
        return result;
    bool haveLast = false;
    bool draining = false;
    for (int packets = 0; packets < MaxPackets;) {
        if (!draining) {
            const int got = av_read_frame(format, packet.get());
            if (got < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == index;
                if (ours) {
                    ++packets;
                    avcodec_send_packet(decoder.get(), packet.get());
                }
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) && !draining)
                break;
            if (got < 0) {
                // The decoder is drained or broken: the last frame stands for
                // a position at or beyond the end.
                if (haveLast) {
                    result.image = toImage(last.get());
                    result.seekMs = result.image.isNull() ? -1 : positionMs;
                }
                return result;
            }
            const qint64 pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                result.image = toImage(frame.get());
                result.seekMs = result.image.isNull() ? -1 : positionMs;
                return result;
            }
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
        }
    }
    if (haveLast) {
        result.image = toImage(last.get());
        result.seekMs = result.image.isNull() ? -1 : positionMs;
    }
    return result;
}

struct MemoryInput
{
    const QByteArray* bytes;
    qint64 at = 0;
};

int readMemory(void* opaque, uint8_t* buf, int size)
{
    auto* in = static_cast<MemoryInput*>(opaque);
    const qint64 left = in->bytes->size() - in->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(qMin<qint64>(left, size));
    std::memcpy(buf, in->bytes->constData() + in->at, size_t(n));
    in->at += n;
    return n;
}

int64_t seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* in = static_cast<MemoryInput*>(opaque);
    const qint64 size = in->bytes->size();
    if (whence & AVSEEK_SIZE)
        return size;
    qint64 to = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        to = in->at + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return -1;
    }
    if (to < 0 || to > size)
        return -1;
    in->at = to;
    return to;
}

} // namespace

qint64 ZMediaDecoder::positionFor(qint64 durationMs, qint64 fromMs, qint64 toMs, double random)
{
    const qint64 d = durationMs;
    const qint64 hi = (toMs > 0 && toMs < d) ? toMs : d;
    const qint64 lo = qMin(fromMs, hi);
    if (lo == d)
        return d;
    return qint64(double(lo) + double(hi - lo) * 0.3 * random + 0.1);
}

ZMediaDecoder::Result ZMediaDecoder::grab(
    const QString& path, qint64 fromMs, qint64 toMs, bool coverArtOnly, double random)
{
    AVFormatContext* raw = nullptr;
    if (path.isEmpty() || avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return {};
    FormatPtr format(raw);
    return read(format.get(), fromMs, toMs, coverArtOnly, random);
}

ZMediaDecoder::Result ZMediaDecoder::grabFromMemory(
    const QByteArray& bytes, qint64 fromMs, qint64 toMs, bool coverArtOnly, double random)
{
    MemoryInput input{&bytes};
    constexpr int BufferSize = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
    if (!buffer)
        return {};
    AVIOContext* io = avio_alloc_context(buffer, BufferSize, 0, &input, &readMemory, nullptr, &seekMemory);
    if (!io) {
        av_free(buffer);
        return {};
    }
    Result result;
    AVFormatContext* raw = avformat_alloc_context();
    if (raw) {
        raw->pb = io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&raw, nullptr, nullptr, nullptr) >= 0) {
            FormatPtr format(raw);
            result = read(format.get(), fromMs, toMs, coverArtOnly, random);
        }
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return result;
}
