/*
 * Compresses decoded audio and plays it through a QAudioSink in step with the player's clock.
 * onBuffer() is the input side: it detects breaks, compresses, blends with the dry signal and
 * appends to the synchroniser. pump(), run by a timer, is the output side: it renders from the
 * synchroniser into the sink. Both need what start() creates and return at once without a sink, so
 * late buffers after stop() do no harm.
 */
#include "ZCompressedOutputWorker.h"

#include "ZAudioTap.h"

#include <QAudioBuffer>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

constexpr int PumpIntervalMs = 5;
// This is the size asked of the sink; pump() normally keeps only SinkFillMs in it, so changes are
// heard soon.
constexpr qint64 SinkBufferUs = 100000;
// The sink is topped up to this much audio at every pump.
constexpr double SinkFillMs = 20.0;
// Stamps may differ from the expected time by up to 20 ms before the stream counts as broken,
// which leaves room for rounding.
constexpr int64_t DiscontinuityUs = 20000;
// At 48000 Hz a full fade takes 2400 frames.
constexpr double FadeSeconds = 0.05;
// The synchroniser keeps up to a second of read audio before it compacts,
// plus the tap's read-ahead and what is in flight.
constexpr int64_t QueueReserveSeconds = 4;

} // namespace

ZCompressedOutputWorker::ZCompressedOutputWorker(const QElapsedTimer* clock)
    : m_clock(clock)
{ }

ZCompressedOutputWorker::~ZCompressedOutputWorker()
{
    stop();
}

void ZCompressedOutputWorker::start(
    const QAudioDevice& device, const QAudioFormat& format, double offsetMs, bool enabled)
{
    // Frees the sink and timer of an earlier start, which the lines below would overwrite.
    stop();
    m_format = format;
    // Both are set equal, so playback begins at the wanted mix without a fade.
    m_mix = m_mixTarget = enabled ? 1.0f : 0.0f;
    const int rate = std::max(format.sampleRate(), 1);
    const int channels = std::max(format.channelCount(), 1);
    m_compressor.setFormat(rate, channels);
    m_sync.setFormat(rate, channels);
    m_sync.setOffsetMs(offsetMs);
    m_sync.resetClock();
    m_sync.reserveFrames(QueueReserveSeconds * rate);
    // A negative value makes the first buffer count as a break, which resets the compressor and
    // restarts the sink.
    m_nextStartUs = -1;

    // A buffer longer than the scratch is worked through in pieces.
    m_scratch.assign(size_t(std::max<int64_t>(ZAudioTap::MaxBufferFrames, rate / 10)) * size_t(channels), 0.0f);

    // Created here and not in the constructor, so that it belongs to the worker's thread.
    m_sink = new QAudioSink(device, format, this);
    m_sink->setBufferSize(format.bytesForDuration(SinkBufferUs));
    m_device = m_sink->start();
    m_prime = true;
    const qsizetype bytesPerFrame = qsizetype(sizeof(float)) * channels;
    // The size set above is a request, so the real one is read back after the start and the larger
    // is used. For 48 kHz stereo float, 100 ms is 38400 bytes or 4800 frames; the extra frame
    // covers rounding in the division.
    const qsizetype sinkBytes = std::max<qsizetype>(m_sink->bufferSize(), format.bytesForDuration(SinkBufferUs));
    m_block.assign(size_t(sinkBytes / bytesPerFrame + 1) * size_t(channels), 0.0f);

    m_pumpTimer = new QTimer(this);
    m_pumpTimer->setTimerType(Qt::PreciseTimer);
    m_pumpTimer->setInterval(PumpIntervalMs);
    connect(m_pumpTimer, &QTimer::timeout, this, &ZCompressedOutputWorker::pump);
    m_pumpTimer->start();
}

// Can be repeated. The device pointer belongs to the sink and is cleared with it, as pump() tests
// it.
void ZCompressedOutputWorker::stop()
{
    delete m_pumpTimer;
    m_pumpTimer = nullptr;
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        m_device = nullptr;
    }
    m_sync.clear();
}

// Needs an existing sink. Each start returns a device of its own, so m_device is replaced, and the
// new stream has to be primed again.
void ZCompressedOutputWorker::restartSink()
{
    m_sink->stop();
    m_device = m_sink->start();
    m_prime = true;
    // A started sink runs at once; if the player is paused it must be suspended, which is also the
    // state setPlaying() resumes from.
    if (!m_playing)
        m_sink->suspend();
}

void ZCompressedOutputWorker::onBuffer(const QAudioBuffer& buffer)
{
    if (!m_sink)
        return;
    const QAudioFormat bufferFormat = buffer.format();
    // The loop below reads floats with m_format's channel stride, so other layouts are dropped.
    if (bufferFormat.sampleFormat() != QAudioFormat::Float || bufferFormat.channelCount() != m_format.channelCount())
        return;

    const int64_t startUs = buffer.startTime();
    // A buffer at 1000000 us lasting 85333 us sets 1085333 as the next start. One stamped 1085340
    // continues the stream; one at 3000000, or far back, is a seek.
    if (m_nextStartUs < 0 || std::llabs(startUs - m_nextStartUs) > DiscontinuityUs) {
        m_compressor.reset();
        restartSink();
    }
    m_nextStartUs = startUs + buffer.duration();

    const int channels = m_format.channelCount();
    const int rate = std::max(m_format.sampleRate(), 1);
    const float* dry = buffer.constData<float>();
    const int64_t total = buffer.frameCount();
    const int64_t capacity = int64_t(m_scratch.size()) / channels;
    const float step = float(1.0 / (FadeSeconds * rate));
    for (int64_t done = 0; done < total && dry; done += capacity) {
        const int64_t frames = std::min(capacity, total - done);
        const float* in = dry + done * channels;
        float* wet = m_scratch.data();
        // The compressor works in place, while the dry samples are still needed for the blend and
        // belong to a shared buffer.
        std::memcpy(wet, in, size_t(frames * channels) * sizeof(float));
        // Runs at mix 0 too, so the gain is already settled when the effect fades in.
        m_compressor.process(wet, frames);
        // The exact comparison works because the fade is clamped to its target and lands on it.
        // Fully on, the blend is skipped.
        if (m_mix != 1.0f || m_mixTarget != 1.0f) {
            for (int64_t f = 0; f < frames; ++f) {
                if (m_mix < m_mixTarget)
                    m_mix = std::min(m_mixTarget, m_mix + step);
                else if (m_mix > m_mixTarget)
                    m_mix = std::max(m_mixTarget, m_mix - step);
                float* o = wet + f * channels;
                const float* u = in + f * channels;
                for (int c = 0; c < channels; ++c)
                    o[c] = u[c] + (o[c] - u[c]) * m_mix;
            }
        }
        // Each piece gets its own time: one starting 4800 frames in, at 48000 Hz, is stamped
        // 100000 us later.
        m_sync.append(startUs + done * 1000000 / rate, wet, frames);
    }
}

void ZCompressedOutputWorker::pump()
{
    if (!m_sink || !m_device || !m_playing)
        return;
    const double nowMs = double(m_clock->nsecsElapsed()) / 1e6;
    const qsizetype bytesFree = m_sink->bytesFree();
    // What is still queued in the sink plays before the new frames, so the synchroniser is told
    // this delay.
    const double queuedMs = double(m_format.durationForBytes(m_sink->bufferSize() - bytesFree)) / 1000.0;
    const int channels = m_format.channelCount();
    const int64_t freeFrames = int64_t(bytesFree) / (int64_t(sizeof(float)) * channels);
    // The sound server starts (and restarts after an underrun) a stream only
    // once its whole buffer is filled, so a fresh or starved sink is filled
    // up; from then on it is kept at the short fill.
    const bool prime = m_prime || m_sink->state() == QAudio::IdleState;
    // With 12 ms queued at 48000 Hz, 8 ms or 384 frames are wanted. Above 20 ms the result is
    // negative and this pump writes nothing.
    const int64_t want = prime ? freeFrames : int64_t((SinkFillMs - queuedMs) * m_format.sampleRate() / 1000.0);
    // Also bounded by m_block, which render() fills.
    const int64_t frames = std::min({freeFrames, want, int64_t(m_block.size()) / channels});
    if (frames < 1)
        return;
    m_prime = false;
    m_sync.render(nowMs, queuedMs, m_block.data(), frames);
    m_device->write(reinterpret_cast<const char*>(m_block.data()), qint64(frames * channels) * qint64(sizeof(float)));
    m_publishedErrorMs.store(m_sync.errorMs(), std::memory_order_release);
}

void ZCompressedOutputWorker::observeClock(double nowMs, int64_t positionMs)
{
    // While paused the position stands still as the clock runs on, so such a pair would mislead
    // the synchroniser.
    if (m_playing)
        m_sync.observeClock(nowMs, positionMs);
}

void ZCompressedOutputWorker::setPlaying(bool playing)
{
    m_playing = playing;
    // Clock readings from before a pause or resume no longer fit those after it.
    m_sync.resetClock();
    if (!m_sink)
        return;
    if (!playing)
        m_sink->suspend();
    else if (m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
}

void ZCompressedOutputWorker::setVolume(float volume)
{
    // The sink holds the volume, so a value that comes before start() is lost and has to be sent
    // again.
    if (m_sink)
        m_sink->setVolume(volume);
}

void ZCompressedOutputWorker::setMixTarget(float target)
{
    // Only the target changes here; onBuffer() moves the mix towards it frame by frame.
    m_mixTarget = std::clamp(target, 0.0f, 1.0f);
}

void ZCompressedOutputWorker::setOffsetMs(double offsetMs)
{
    m_sync.setOffsetMs(offsetMs);
}
