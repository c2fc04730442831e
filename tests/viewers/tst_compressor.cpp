// The loudness compressor on synthetic signals: its curve against an
// independent double-precision curve, steady gains, the ceiling on
// transients, and its edge cases.
#include "ZCompressor.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The soft-knee curve computed on its own, in double precision.
double referenceCurve(double level, double threshold = -30, double ratio = 4, double knee = 8)
{
    const double over = level - threshold;
    const double slope = 1.0 / std::max(ratio, 1.0) - 1.0;
    if (knee <= 0)
        return over <= 0 ? 0 : slope * over;
    if (2 * over <= -knee)
        return 0;
    if (2 * over < knee)
        return slope * (over + knee / 2) * (over + knee / 2) / (2 * knee);
    return slope * over;
}

// A sine at a quarter of the rate, sampled at 45 degrees, so every sample
// has the same magnitude: the detector sees a constant level.
std::vector<float> constantSine(double levelDb, int64_t frames, int channels)
{
    const double magnitude = std::pow(10.0, levelDb / 20.0);
    const double amplitude = magnitude * std::sqrt(2.0);
    std::vector<float> out(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f * channels + c)] = float(amplitude * std::sin(M_PI / 2 * double(f) + M_PI / 4));
    return out;
}

ZCompressor ready(int rate = 48000, int channels = 2)
{
    ZCompressor compressor;
    compressor.setFormat(rate, channels);
    return compressor;
}

float peakOf(const float* samples, size_t count)
{
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

} // namespace

TEST(Compressor, CoefficientsAndGainsAtDefaultSettings)
{
    ZCompressor compressor = ready();
    EXPECT_NEAR(compressor.attackCoeff(), 0.995842, 1e-6);
    EXPECT_NEAR(compressor.releaseCoeff(), 0.999917, 1e-6);
    EXPECT_NEAR(compressor.limiterReleaseCoeff(), 0.999653, 1e-6);
    EXPECT_NEAR(compressor.makeupGain(), 2.8184, 1e-3);
    EXPECT_NEAR(compressor.ceilingGain(), 0.8913, 1e-4);
    EXPECT_EQ(compressor.gainDb(), 0.0f);
    EXPECT_EQ(compressor.limiterGain(), 1.0f);
}

TEST(Compressor, StaticCurveMatchesIndependentCurve)
{
    const ZCompressor::Settings defaults;
    const std::vector<std::pair<float, double>> rows
        = {{-60, 0}, {-34, 0}, {-30, -0.75}, {-26, -3}, {-20, -7.5}, {-10, -15}, {0, -22.5}};
    for (const auto& [level, expected] : rows)
        EXPECT_NEAR(ZCompressor::gainChangeDb(level, defaults), expected, 1e-4) << level;
    for (double level = -80; level <= 6; level += 0.25)
        EXPECT_NEAR(ZCompressor::gainChangeDb(float(level), defaults), referenceCurve(level), 1e-4) << level;

    // Ratio below 1 compresses nothing; a zero knee is a hard knee.
    ZCompressor::Settings soft = defaults;
    soft.ratio = 0.5f;
    EXPECT_EQ(ZCompressor::gainChangeDb(0, soft), 0.0f);
    ZCompressor::Settings hard = defaults;
    hard.kneeDb = 0;
    for (const double level : {-40.0, -30.0, -29.0, -20.0, 0.0})
        EXPECT_NEAR(ZCompressor::gainChangeDb(float(level), hard), referenceCurve(level, -30, 4, 0), 1e-4) << level;
}

TEST(Compressor, SteadyGainOnConstantLevelsFollowsTheCurve)
{
    for (const double level : {-34.0, -30.0, -26.0, -20.0, -10.0, 0.0}) {
        ZCompressor compressor = ready();
        const int64_t frames = 2 * 48000;
        std::vector<float> samples = constantSine(level, frames, 2);
        const std::vector<float> input = samples;
        compressor.process(samples.data(), frames);
        // Gain over the last 10 ms, in dB, without the make-up gain.
        const size_t from = size_t((frames - 480) * 2);
        const double gain = 20 * std::log10(std::fabs(samples[from]) / std::fabs(input[from])) - 9.0;
        EXPECT_NEAR(gain, referenceCurve(level), 0.1) << level;
        EXPECT_NEAR(compressor.limiterGain(), 1.0, 1e-3) << level;
    }
    // Full scale settles at -22.5 dB, plus the 9 dB make-up.
    ZCompressor compressor = ready();
    std::vector<float> full(size_t(2 * 48000 * 2));
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = (i / 2) % 2 ? -1.0f : 1.0f;
    compressor.process(full.data(), int64_t(full.size() / 2));
    EXPECT_NEAR(std::fabs(full.back()), 0.2113, 2e-3);
}

TEST(Compressor, NoSampleExceedsTheCeiling)
{
    ZCompressor compressor = ready();
    const float ceiling = compressor.ceilingGain();
    // Quiet speech-like noise, then full-scale bursts, each starting on the
    // loudest sample, back to quiet, then loud again: the limiter must catch
    // every burst within its first frame.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples;
    for (int section = 0; section < 6; ++section) {
        const float scale = section % 2 ? 1.0f : 0.03f;
        const size_t frames = 48000 / 4;
        for (size_t f = 0; f < frames; ++f) {
            const float v = f == 0 && section % 2 ? 1.0f : noise(random) * scale;
            samples.push_back(v);
            samples.push_back(-v);
        }
    }
    // Check the very first loud frame on its own, then the whole stream.
    std::vector<float> first = {0, 0, 1.0f, -1.0f};
    ZCompressor fresh = ready();
    fresh.process(first.data(), 2);
    EXPECT_LE(std::fabs(first[2]), ceiling * (1 + 1e-6f));
    EXPECT_NEAR(std::fabs(first[2]), ceiling, 1e-4);

    for (size_t at = 0; at < samples.size(); at += 2 * 480)
        compressor.process(samples.data() + at, int64_t(std::min<size_t>(480, (samples.size() - at) / 2)));
    EXPECT_LE(peakOf(samples.data(), samples.size()), ceiling * (1 + 1e-6f));
}

TEST(Compressor, EdgeCases)
{
    // Frames of zero or less leave the buffer alone.
    for (const int64_t frames : {int64_t(0), int64_t(-3)}) {
        ZCompressor compressor = ready();
        std::vector<float> samples = {0.5f, -0.5f};
        compressor.process(samples.data(), frames);
        EXPECT_EQ(samples, (std::vector<float>{0.5f, -0.5f}));
    }

    // Silence stays silence, and the state returns to rest.
    {
        ZCompressor compressor = ready();
        std::vector<float> loud = constantSine(0, 4800, 2);
        compressor.process(loud.data(), 4800);
        ASSERT_LT(compressor.gainDb(), -10.0f);
        std::vector<float> silence(size_t(10 * 48000 * 2), 0.0f);
        compressor.process(silence.data(), 10 * 48000);
        EXPECT_EQ(peakOf(silence.data(), silence.size()), 0.0f);
        EXPECT_NEAR(compressor.gainDb(), 0.0f, 0.01f);
        EXPECT_NEAR(compressor.limiterGain(), 1.0f, 1e-4f);
    }

    // Rates and channel counts of zero or below are stored as 1.
    for (const auto& [rate, channels] : std::vector<std::pair<int, int>>{{0, 0}, {-48000, -2}, {1, 1}}) {
        ZCompressor compressor;
        compressor.setFormat(rate, channels);
        EXPECT_EQ(compressor.sampleRate(), 1);
        EXPECT_EQ(compressor.channels(), 1);
    }

    // Zero times follow their target at once; settings keep the state.
    {
        ZCompressor compressor = ready();
        ZCompressor::Settings instant;
        instant.attackMs = 0;
        instant.releaseMs = 0;
        instant.limiterReleaseMs = 0;
        compressor.setSettings(instant);
        EXPECT_EQ(compressor.attackCoeff(), 0.0f);
        EXPECT_EQ(compressor.releaseCoeff(), 0.0f);
        EXPECT_EQ(compressor.limiterReleaseCoeff(), 0.0f);
        std::vector<float> frame = {0.1f, 0.1f};
        compressor.process(frame.data(), 1);
        EXPECT_NEAR(compressor.gainDb(), referenceCurve(20 * std::log10(0.1)), 1e-3);
        compressor.setSettings(ZCompressor::Settings());
        EXPECT_NEAR(compressor.gainDb(), referenceCurve(-20), 1e-3);
        compressor.reset();
        EXPECT_EQ(compressor.gainDb(), 0.0f);
    }

    // Ratio below 1: only the make-up gain is applied.
    {
        ZCompressor compressor = ready();
        ZCompressor::Settings flat;
        flat.ratio = 0.25f;
        compressor.setSettings(flat);
        std::vector<float> samples = constantSine(-20, 4800, 2);
        const float in = std::fabs(samples.back());
        compressor.process(samples.data(), 4800);
        EXPECT_NEAR(std::fabs(samples.back()) / in, compressor.makeupGain(), 1e-4);
    }
}

TEST(Compressor, OneGainForAllChannels)
{
    // Six channels, the loud one in the middle: every channel gets the gain
    // a mono stream of the loudest channel gets.
    const int64_t frames = 9600;
    const std::vector<float> loud = constantSine(-6, frames, 1);
    std::vector<float> six(size_t(frames * 6));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 6; ++c)
            six[size_t(f * 6 + c)] = c == 3 ? loud[size_t(f)] : loud[size_t(f)] * 0.01f * float(c + 1);
    const std::vector<float> sixIn = six;
    std::vector<float> mono = loud;
    ZCompressor monoCompressor = ready(48000, 1);
    ZCompressor sixCompressor = ready(48000, 6);
    monoCompressor.process(mono.data(), frames);
    sixCompressor.process(six.data(), frames);
    for (const int64_t f : {int64_t(0), int64_t(100), frames - 1}) {
        const float gain = mono[size_t(f)] / loud[size_t(f)];
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(six[size_t(f * 6 + c)] / sixIn[size_t(f * 6 + c)], gain, 1e-5) << f << " " << c;
    }
}
