/*
 * Turns down loud audio and holds its peaks under a ceiling, in the caller's own buffer. Settings
 * and sample rate are first turned into per-sample coefficients and linear gains; process() then
 * uses these with the two gains it carries from call to call. setFormat() has to match the stream,
 * because the channel count is the stride through the samples.
 */
#include "ZCompressor.h"

#include <algorithm>
#include <cmath>

namespace {

float coefficient(float ms, int sampleRate)
{
    // A time of zero or less follows its target at once.
    if (!(ms > 0.0f))
        return 0.0f;
    // One-pole smoothing: 5 ms at 48000 Hz is 240 samples, giving about 0.9958, so some 63% of a
    // step is covered after 240 samples.
    return std::exp(-1.0f / (ms * 0.001f * float(sampleRate)));
}

} // namespace

void ZCompressor::setFormat(int sampleRate, int channels)
{
    m_sampleRate = std::max(sampleRate, 1);
    m_channels = std::max(channels, 1);
    updateCoefficients();
    reset();
}

void ZCompressor::setSettings(const Settings& settings)
{
    m_settings = settings;
    updateCoefficients();
}

void ZCompressor::updateCoefficients()
{
    m_attackCoeff = coefficient(m_settings.attackMs, m_sampleRate);
    m_releaseCoeff = coefficient(m_settings.releaseMs, m_sampleRate);
    m_limiterReleaseCoeff = coefficient(m_settings.limiterReleaseMs, m_sampleRate);
    // Decibels to linear gain: 9 dB becomes about 2.82, and -1 dB about 0.89 for the ceiling.
    m_makeupGain = std::pow(10.0f, m_settings.makeupDb / 20.0f);
    m_ceilingGain = std::pow(10.0f, m_settings.ceilingDb / 20.0f);
}

void ZCompressor::reset()
{
    m_gainDb = 0.0f;
    m_limiterGain = 1.0f;
}

float ZCompressor::gainChangeDb(float levelDb, const Settings& settings)
{
    const float over = levelDb - settings.thresholdDb;
    const float knee = settings.kneeDb;
    const float half = knee / 2.0f;
    // With ratio 4 the slope is -0.75, so 20 dB over the threshold gives -15 dB. Ratios below 1
    // count as 1 and change nothing.
    const float slope = 1.0f / std::max(settings.ratio, 1.0f) - 1.0f;
    // A hard knee is handled apart, as the curve below divides by the knee width.
    if (knee <= 0.0f)
        return over <= 0.0f ? 0.0f : slope * over;
    if (over <= -half)
        return 0.0f;
    if (over < half) {
        // A parabola that meets both straight parts: for knee 8 and ratio 4 it gives 0 at -4 dB,
        // -0.75 at the threshold and -3 at +4 dB, just as slope * over does there.
        const float into = over + half;
        return slope * into * into / (2.0f * knee);
    }
    return slope * over;
}

void ZCompressor::process(float* samples, int64_t frames)
{
    if (frames < 1 || !samples)
        return;
    const int channels = m_channels;
    const float attack = m_attackCoeff;
    const float release = m_releaseCoeff;
    const float limiterRelease = m_limiterReleaseCoeff;
    float gainDb = m_gainDb;
    float limiterGain = m_limiterGain;
    for (int64_t f = 0; f < frames; ++f) {
        float* frame = samples + f * channels;
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(frame[c]));
        // The floor keeps log10 away from zero; silence reads as -120 dB.
        const float levelDb = 20.0f * std::log10(std::max(peak, 0.000001f));
        const float target = gainChangeDb(levelDb, m_settings);
        // A target below the current gain means the sound got louder, so the attack time applies.
        const float coeff = target < gainDb ? attack : release;
        gainDb = coeff * gainDb + (1.0f - coeff) * target;
        const float g = m_makeupGain * std::pow(10.0f, gainDb / 20.0f);
        // Recovers towards 1 first; the test below can then pull it down at once. That test is
        // true only for a peak above zero, so its division is defined.
        limiterGain = limiterRelease * limiterGain + (1.0f - limiterRelease);
        // The limiter catches within the frame, so a sudden transient never
        // passes the ceiling even on its first sample.
        if (limiterGain * peak * g > m_ceilingGain)
            limiterGain = m_ceilingGain / (peak * g);
        const float total = g * limiterGain;
        for (int c = 0; c < channels; ++c)
            frame[c] *= total;
    }
    m_gainDb = gainDb;
    m_limiterGain = limiterGain;
}
