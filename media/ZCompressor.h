#pragma once

#include <cstdint>

// Feed-forward soft-knee downward compressor with make-up gain, then a peak
// limiter under a ceiling. Works in place on interleaved float frames and
// keeps its detector state across calls, so a stream goes through block by
// block. All channels share one detector and one gain. No thread affinity,
// no locking, no allocation in process().
class ZCompressor
{
public:
    struct Settings
    {
        float thresholdDb = -30.0f;
        float ratio = 4.0f;
        float kneeDb = 8.0f;
        float attackMs = 5.0f;
        float releaseMs = 250.0f;
        float makeupDb = 9.0f;
        float ceilingDb = -1.0f;
        float limiterReleaseMs = 60.0f;
    };

    // Rates and channel counts below 1 are stored as 1; puts the state at rest.
    void setFormat(int sampleRate, int channels);
    // Keeps the current gain state.
    void setSettings(const Settings& settings);
    void updateCoefficients();
    // Back to rest: no gain change, limiter open. Called at every break in
    // the stream, so a seek does not start with the old position's gain.
    void reset();

    // The static curve: the gain change in dB for a detector level in dBFS.
    static float gainChangeDb(float levelDb, const Settings& settings);

    void process(float* samples, int64_t frames);

    const Settings& settings() const { return m_settings; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    float attackCoeff() const { return m_attackCoeff; }
    float releaseCoeff() const { return m_releaseCoeff; }
    float limiterReleaseCoeff() const { return m_limiterReleaseCoeff; }
    float gainDb() const { return m_gainDb; }
    float limiterGain() const { return m_limiterGain; }
    float makeupGain() const { return m_makeupGain; }
    float ceilingGain() const { return m_ceilingGain; }

private:
    Settings m_settings;
    int m_sampleRate = 48000;
    int m_channels = 2;
    float m_attackCoeff = 0.0f;
    float m_releaseCoeff = 0.0f;
    float m_limiterReleaseCoeff = 0.0f;
    float m_gainDb = 0.0f;
    float m_limiterGain = 1.0f;
    float m_makeupGain = 1.0f;
    float m_ceilingGain = 1.0f;
};
