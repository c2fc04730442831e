/*
 * Decodes a file's audio on a worker thread, a little ahead of the player, and emits it as timed
 * buffers. The control methods change shared fields under m_mutex and wake the worker; a raised
 * m_generation tells it to open again. The decoder belongs to run() alone, so it works with the
 * mutex released. m_thread itself is not guarded, so open, stop and isOpen have to be called from
 * one thread.
 */
#include "ZAudioTap.h"

#include "ZAudioDecoder.h"

#include <QByteArray>

namespace {

// The player reports its position coarsely and a little late; this much
// backwards is jitter, not a seek.
constexpr int64_t BackwardSlackUs = 100000;
// The decoder runs far faster than real time, so a position this far past
// what it has decoded is a seek forwards.
constexpr int64_t ForwardSlackUs = 300000;
// After the end of the stream only a clear jump forwards is tried again
// (a picture may run on past the sound).
constexpr int64_t EndSlackUs = 2000000;

} // namespace

ZAudioTap::ZAudioTap(QObject* parent)
    : QObject(parent)
{
    // bufferReady is emitted on the worker, so a queued connection has to carry this type.
    qRegisterMetaType<QAudioBuffer>();
}

ZAudioTap::~ZAudioTap()
{
    stop();
}

void ZAudioTap::open(const QString& path, int audioTrack, const QAudioFormat& format, int64_t startUs)
{
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
        m_track = audioTrack;
        m_format = format;
        m_startUs = std::max<int64_t>(startUs, 0);
        m_positionUs = m_startUs;
        // Raised even for the same path, so opening it again starts over.
        ++m_generation;
        m_quit = false;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_all();
}

void ZAudioTap::setTrack(int audioTrack, int64_t atUs)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_path.isEmpty() || audioTrack == m_track)
            return;
        m_track = audioTrack;
        m_startUs = std::max<int64_t>(atUs, 0);
        m_positionUs = m_startUs;
        ++m_generation;
    }
    m_wake.notify_all();
}

void ZAudioTap::setPosition(int64_t positionUs)
{
    {
        std::lock_guard lock(m_mutex);
        m_positionUs = std::max<int64_t>(positionUs, 0);
    }
    m_wake.notify_all();
}

void ZAudioTap::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // Joined without the mutex, which run() needs in order to see m_quit. The flag goes back to
    // false only after the thread has ended.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_path.clear();
    m_quit = false;
}

bool ZAudioTap::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_path.isEmpty();
}

void ZAudioTap::run()
{
    ZAudioDecoder decoder;
    QAudioFormat format;
    uint64_t opened = 0;
    bool usable = false;
    bool ended = false;
    int64_t spanStartUs = 0;
    int64_t spanEndUs = 0;
    int64_t lastPositionUs = 0;

    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_generation != opened) {
            opened = m_generation;
            const QString path = m_path;
            const int track = m_track;
            const int64_t startUs = m_startUs;
            format = m_format;
            // Opening can be slow, and a slot run by failed() may call back into this object, so
            // the mutex is released. The loop then checks m_generation again, as another open may
            // have come in.
            lock.unlock();
            QString error;
            bool ok = format.sampleFormat() == QAudioFormat::Float;
            if (!ok)
                error = QStringLiteral("the sink format is not float");
            else
                ok = decoder.open(path, track, format.sampleRate(), format.channelCount(), &error);
            if (ok && startUs > 0)
                decoder.seek(startUs);
            if (!ok)
                emit failed(error);
            lock.lock();
            usable = ok;
            ended = false;
            spanStartUs = spanEndUs = lastPositionUs = startUs;
            continue;
        }
        if (!usable) {
            // No predicate is needed: the loop tests everything again after a wake-up.
            m_wake.wait(lock);
            continue;
        }

        const int64_t positionUs = m_positionUs;
        // With 5000000 as the last position, 4950000 is jitter and 4800000 a seek. The test
        // against spanStartUs catches small backward steps that add up.
        const bool backward
            = positionUs + BackwardSlackUs < lastPositionUs || positionUs + BackwardSlackUs < spanStartUs;
        // With sound decoded up to 6000000, a position above 6300000 seeks, or above 8000000 once
        // the stream has ended.
        const bool forward = positionUs > spanEndUs + (ended ? EndSlackUs : ForwardSlackUs);
        lastPositionUs = positionUs;
        if (backward || forward) {
            decoder.seek(positionUs);
            ended = false;
            spanStartUs = spanEndUs = positionUs;
        }
        // Enough is decoded, or nothing is left; the next setPosition() wakes the thread.
        if (ended || spanEndUs >= positionUs + ReadAheadUs) {
            m_wake.wait(lock);
            continue;
        }

        lock.unlock();
        ZAudioDecoder::Chunk chunk;
        const bool got = decoder.next(chunk);
        if (got) {
            const int channels = decoder.channels();
            const int rate = decoder.sampleRate();
            for (int64_t done = 0; done < chunk.frames; done += MaxBufferFrames) {
                const int64_t frames = std::min(MaxBufferFrames, chunk.frames - done);
                // Copies the samples, which the next decoder call may overwrite. At 48 kHz, a
                // piece 4800 frames into the chunk is stamped 100000 µs later.
                const QByteArray bytes(reinterpret_cast<const char*>(chunk.samples + done * channels),
                    qsizetype(frames * channels * qsizetype(sizeof(float))));
                emit bufferReady(QAudioBuffer(bytes, format, chunk.startUs + done * 1000000 / rate));
            }
        }
        lock.lock();
        // A new open or track came in during decoding, so the old stream's progress no longer
        // counts.
        if (opened != m_generation)
            continue;
        if (got)
            spanEndUs = chunk.startUs + chunk.frames * 1000000 / decoder.sampleRate();
        else
            ended = true;
    }
}
