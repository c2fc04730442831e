#pragma once

#include "ZAudioSync.h"
#include "ZCompressor.h"

#include <QAudioFormat>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <vector>

class QAudioBuffer;
class QAudioDevice;
class QAudioSink;
class QElapsedTimer;
class QIODevice;
class QTimer;

// The audio-thread side of the path that reduces loud sounds: takes decoded
// buffers, compresses them, queues them in the synchroniser and feeds a
// push-mode sink every 5 ms from the queue at the player's clock. Every call
// runs on the worker's own thread; only publishedErrorMs crosses threads.
// onBuffer and pump work in buffers made at start, so a steady stream
// allocates nothing here.
class ZCompressedOutputWorker : public QObject
{
    Q_OBJECT
public:
    // clock is the owner's monotonic clock, read-only from here.
    explicit ZCompressedOutputWorker(const QElapsedTimer* clock);
    ~ZCompressedOutputWorker() override;

    void start(const QAudioDevice& device, const QAudioFormat& format, double offsetMs, bool enabled);
    void stop();

    void onBuffer(const QAudioBuffer& buffer);
    void pump();
    void observeClock(double nowMs, int64_t positionMs);
    void setPlaying(bool playing);
    void setVolume(float volume);
    void setMixTarget(float target);
    void setOffsetMs(double offsetMs);

    double publishedErrorMs() const { return m_publishedErrorMs.load(std::memory_order_acquire); }

    // Read on the worker's thread.
    const QAudioFormat& format() const { return m_format; }
    QAudioSink* sink() const { return m_sink; }
    const ZCompressor& compressor() const { return m_compressor; }
    const ZAudioSync& sync() const { return m_sync; }
    int64_t nextStartUs() const { return m_nextStartUs; }
    bool isPlaying() const { return m_playing; }
    float mix() const { return m_mix; }
    float mixTarget() const { return m_mixTarget; }

private:
    void restartSink();

    std::atomic<double> m_publishedErrorMs{0.0};
    const QElapsedTimer* m_clock;
    QAudioFormat m_format;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_device = nullptr;
    QTimer* m_pumpTimer = nullptr;
    ZCompressor m_compressor;
    ZAudioSync m_sync;
    int64_t m_nextStartUs = -1;
    bool m_playing = false;
    bool m_prime = true;
    float m_mix = 1.0f;
    float m_mixTarget = 1.0f;
    // Made at start: one decoded buffer's compressed copy and one rendered
    // block of the sink's whole buffer.
    std::vector<float> m_scratch;
    std::vector<float> m_block;
};
