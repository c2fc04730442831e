// The audio path on the audio thread: the compressor over 60 s of 48 kHz
// stereo, against a plain constant-gain loop over the same buffer as the
// floor; the real-time figure is seconds of audio per second of work. Then
// one 5 ms render of the synchroniser in steady playback.
#include "ZAudioSync.h"
#include "ZCompressor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int64_t Frames = int64_t(60) * Rate;

// Speech-like noise with loud passages, so both compressor branches run.
const std::vector<float>& source()
{
    static const std::vector<float> samples = [] {
        std::vector<float> out(size_t(Frames * 2));
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int64_t f = 0; f < Frames; ++f) {
            const float scale = (f / Rate) % 4 == 3 ? 0.9f : 0.05f;
            out[size_t(2 * f)] = noise(random) * scale;
            out[size_t(2 * f + 1)] = noise(random) * scale;
        }
        return out;
    }();
    return samples;
}

void BM_CompressorSixtySeconds(benchmark::State& state)
{
    std::vector<float> work = source();
    ZCompressor compressor;
    compressor.setFormat(Rate, 2);
    for (auto _ : state) {
        state.PauseTiming();
        work = source();
        state.ResumeTiming();
        compressor.process(work.data(), Frames);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompressorSixtySeconds)->Unit(benchmark::kMillisecond);

void BM_ConstantGainFloor(benchmark::State& state)
{
    std::vector<float> work = source();
    for (auto _ : state) {
        state.PauseTiming();
        work = source();
        state.ResumeTiming();
        float* samples = work.data();
        const size_t count = work.size();
        for (size_t i = 0; i < count; ++i)
            samples[i] *= 0.5f;
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConstantGainFloor)->Unit(benchmark::kMillisecond);

void BM_SyncRenderFiveMs(benchmark::State& state)
{
    const std::vector<float>& audio = source();
    ZAudioSync sync;
    sync.setFormat(Rate, 2);
    sync.reserveFrames(Frames);
    std::vector<float> out(240 * 2);
    double now = 0;
    auto refill = [&] {
        sync.clear();
        sync.resetClock();
        sync.append(0, audio.data(), Frames);
        sync.observeClock(0, 0);
        now = 0;
    };
    refill();
    for (auto _ : state) {
        if (sync.queuedFrames() < 4800) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        sync.render(now, 0, out.data(), 240);
        now += 5.0;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SyncRenderFiveMs)->Unit(benchmark::kMicrosecond);

} // namespace
