#pragma once

#include <cstdint>
#include <vector>

// Keeps a separate audio sink in step with the player's clock. Queues audio
// stamped with its media time, follows the player's position against a
// monotonic clock, and renders the queue at the position the clock asks for:
// small errors by reading slightly faster or slower, large ones by padding
// with silence or dropping audio. Not thread-safe: one audio thread only.
class ZAudioSync
{
public:
    // Rates and channel counts below 1 are stored as 1; clears the queue.
    void setFormat(int sampleRate, int channels);
    // Empties the queue and the error smoothing; keeps the clock estimate.
    void clear();

    int64_t queuedFrames() const;
    // The media time of the read head, in ms.
    double readPosMs() const;

    // Audio whose first frame has media time startUs. A gap or overlap of
    // up to 20 ms joins the queue; more restarts it.
    void append(int64_t startUs, const float* samples, int64_t frames);
    // The player reported positionMs at clock time nowMs.
    void observeClock(double nowMs, int64_t positionMs);
    void resetClock();
    // Drops the frames already read from the front of the queue.
    void trim();
    // Writes frames x channels samples; latencyMs is what the sink already
    // holds ahead of this block.
    void render(double nowMs, double latencyMs, float* out, int64_t frames);

    // Makes room so append() of up to this many frames does not allocate.
    void reserveFrames(int64_t frames);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    double offsetMs() const { return m_offsetMs; }
    void setOffsetMs(double offsetMs) { m_offsetMs = offsetMs; }
    int64_t queueStartUs() const { return m_queueStartUs; }
    double readPos() const { return m_readPos; }
    bool clockValid() const { return m_clockValid; }
    double clockOffsetMs() const { return m_clockOffsetMs; }
    double errorMs() const { return m_errorMs; }
    bool errorPrimed() const { return m_errorPrimed; }
    double rate() const { return m_rate; }

private:
    int64_t totalFrames() const { return int64_t(m_queue.size()) / m_channels; }
    void compact(int64_t minimumFrames);

    int m_sampleRate = 48000;
    int m_channels = 2;
    double m_offsetMs = 0.0;
    std::vector<float> m_queue;
    int64_t m_queueStartUs = 0;
    double m_readPos = 0.0;
    bool m_clockValid = false;
    double m_clockOffsetMs = 0.0;
    double m_lastClockMs = 0.0;
    double m_errorMs = 0.0;
    bool m_errorPrimed = false;
    double m_rate = 1.0;
};
