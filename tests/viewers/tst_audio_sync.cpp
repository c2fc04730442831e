// The audio clock synchroniser: corrections, read rates, queue joins and
// restarts, the clock estimate and compaction, over a queue whose samples
// are their own frame numbers, so every output tells where it was read.
#include "ZAudioSync.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

std::atomic<long> g_allocations{0};

// Frame f of every channel holds base + f.
std::vector<float> ramp(int64_t frames, int channels, float base = 1.0f)
{
    std::vector<float> out(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f * channels + c)] = base + float(f);
    return out;
}

ZAudioSync withQueue(int64_t frames, int64_t startUs = 1000000)
{
    ZAudioSync sync;
    sync.setFormat(48000, 2);
    const std::vector<float> audio = ramp(frames, 2);
    sync.append(startUs, audio.data(), frames);
    return sync;
}

// The clock time at which the read head runs errMs ahead.
double nowForError(const ZAudioSync& sync, double errMs)
{
    return sync.readPosMs() - errMs - sync.clockOffsetMs() - sync.offsetMs();
}

} // namespace

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(AudioSync, SilenceWithoutClockOrAudio)
{
    // No clock yet: silence, and the queue is left alone.
    ZAudioSync sync = withQueue(4800);
    std::vector<float> out(480, 7.0f);
    sync.render(0, 0, out.data(), 240);
    EXPECT_EQ(out, std::vector<float>(480, 0.0f));
    EXPECT_EQ(sync.readPos(), 0.0);
    EXPECT_EQ(sync.queuedFrames(), 4800);

    // One unread frame cannot be interpolated: silence.
    ZAudioSync one = withQueue(1);
    one.observeClock(0, 1000);
    std::fill(out.begin(), out.end(), 7.0f);
    one.render(0, 0, out.data(), 240);
    EXPECT_EQ(out, std::vector<float>(480, 0.0f));

    // Formats below 1 are stored as 1.
    ZAudioSync odd;
    odd.setFormat(0, -1);
    EXPECT_EQ(odd.sampleRate(), 1);
    EXPECT_EQ(odd.channels(), 1);
}

TEST(AudioSync, FirstRenderCorrectsTheWholeError)
{
    // +0.3 ms ahead at 48 kHz pads round(14.4) = 14 frames of silence.
    ZAudioSync ahead = withQueue(4800);
    ahead.observeClock(0.3, 1000);
    std::vector<float> out(480, 7.0f);
    ahead.render(0, 0, out.data(), 240);
    for (int f = 0; f < 14; ++f)
        EXPECT_EQ(out[size_t(2 * f)], 0.0f) << f;
    EXPECT_EQ(out[28], 1.0f);
    EXPECT_EQ(out[29], 1.0f);
    EXPECT_TRUE(ahead.errorPrimed());
    EXPECT_EQ(ahead.errorMs(), 0.0);

    // 10 ms behind drops 480 frames: the first output is frame 480.
    ZAudioSync behind = withQueue(4800);
    behind.observeClock(0, 1010);
    behind.render(0, 0, out.data(), 240);
    EXPECT_EQ(out[0], 481.0f);

    // The latency and the fixed offset move the target.
    ZAudioSync offset = withQueue(4800);
    offset.setOffsetMs(-26.0);
    offset.observeClock(0, 1000);
    offset.render(0, 36.0, out.data(), 240);
    EXPECT_EQ(out[0], 481.0f);
}

TEST(AudioSync, SoftCorrectionReadRates)
{
    struct Row
    {
        double errMs;
        double rate;
    };
    for (const Row row : {Row{2.0, 0.999}, Row{-6.0, 1.003}, Row{0.4, 1.0}, Row{-0.4, 1.0}}) {
        ZAudioSync sync = withQueue(5 * 48000);
        sync.observeClock(0, 1000);
        std::vector<float> out(480);
        for (int block = 0; block < 300; ++block)
            sync.render(nowForError(sync, row.errMs), 0, out.data(), 240);
        EXPECT_NEAR(sync.errorMs(), row.errMs, 1e-3) << row.errMs;
        if (row.rate == 1.0)
            EXPECT_EQ(sync.rate(), 1.0) << row.errMs;
        else
            EXPECT_NEAR(sync.rate(), row.rate, 1e-6) << row.errMs;
    }

    // Past 20 ms a primed synchroniser corrects hard again.
    ZAudioSync sync = withQueue(5 * 48000);
    sync.observeClock(0, 1000);
    std::vector<float> out(480);
    sync.render(nowForError(sync, 0), 0, out.data(), 240);
    sync.render(nowForError(sync, 1.0), 0, out.data(), 240);
    ASSERT_NE(sync.errorMs(), 0.0);
    sync.render(nowForError(sync, 2.5), 0, out.data(), 240);
    EXPECT_EQ(sync.rate(), 1.0);
    const double before = sync.readPosMs();
    sync.render(nowForError(sync, 25.0), 0, out.data(), 240);
    EXPECT_EQ(sync.errorMs(), 0.0);
    EXPECT_EQ(out[2 * 239], 0.0f); // 25 ms of padding covers the whole 5 ms block
    EXPECT_EQ(sync.readPosMs(), before);
}

TEST(AudioSync, AppendJoinsSmallGapsAndRestartsOnLargeOnes)
{
    ZAudioSync sync = withQueue(4800, 1000000); // 100 ms from 1 s
    sync.observeClock(0, 1000);
    std::vector<float> out(480);
    sync.render(0, 0, out.data(), 240);
    ASSERT_TRUE(sync.errorPrimed());

    const std::vector<float> more = ramp(480, 2, 5000.0f);
    sync.append(1100000 + 19000, more.data(), 480);
    EXPECT_EQ(sync.queueStartUs(), 1000000);
    EXPECT_EQ(sync.queuedFrames(), 4800 + 480 - 240);
    EXPECT_TRUE(sync.errorPrimed());

    // The end is now at 1110 ms; 21 ms past it restarts the queue.
    sync.append(1110000 + 21000, more.data(), 480);
    EXPECT_EQ(sync.queueStartUs(), 1131000);
    EXPECT_EQ(sync.queuedFrames(), 480);
    EXPECT_EQ(sync.readPos(), 0.0);
    EXPECT_FALSE(sync.errorPrimed());

    // Nothing to append changes nothing.
    sync.append(0, more.data(), 0);
    EXPECT_EQ(sync.queuedFrames(), 480);
}

TEST(AudioSync, ClockFallsSlowlyAndJumpsOnSeeks)
{
    ZAudioSync sync;
    sync.observeClock(0, 1000);
    EXPECT_TRUE(sync.clockValid());
    EXPECT_EQ(sync.clockOffsetMs(), 1000.0);

    // Reports 30 ms late every 100 ms lower the estimate by at most
    // 1 ms per second.
    double previous = sync.clockOffsetMs();
    for (int step = 1; step <= 100; ++step) {
        const double now = step * 100.0;
        sync.observeClock(now, int64_t(now + 1000 - 30));
        EXPECT_GE(sync.clockOffsetMs(), previous - 0.1 - 1e-9) << step;
        previous = sync.clockOffsetMs();
    }
    EXPECT_NEAR(sync.clockOffsetMs(), 990.0, 1e-6);

    // A later position is followed at once.
    sync.observeClock(10100, 11095);
    EXPECT_EQ(sync.clockOffsetMs(), 995.0);

    // A 150 ms jump replaces the estimate and unprimes the error.
    sync.observeClock(10200, 11095 + 100 + 150);
    EXPECT_EQ(sync.clockOffsetMs(), 1145.0);
    EXPECT_FALSE(sync.errorPrimed());

    sync.resetClock();
    EXPECT_FALSE(sync.clockValid());
    sync.observeClock(0, 5);
    EXPECT_EQ(sync.clockOffsetMs(), 5.0);
}

TEST(AudioSync, SteadyPlaybackCompactsWithoutLosingAFrame)
{
    const int64_t frames = 4 * 48000;
    ZAudioSync sync = withQueue(frames, 0);
    sync.reserveFrames(frames);
    sync.observeClock(0, 0);
    std::vector<float> out(480);
    int compactions = 0;
    int64_t lastStart = sync.queueStartUs();
    float expected = 1.0f;
    bool continuous = true;
    const long allocationsBefore = g_allocations.load();
    for (int block = 0; block < 600; ++block) {
        sync.render(block * 5.0, 0, out.data(), 240);
        for (int f = 0; f < 240; ++f) {
            continuous = continuous && out[size_t(2 * f)] == expected && out[size_t(2 * f + 1)] == expected;
            expected += 1.0f;
        }
        if (sync.queueStartUs() != lastStart) {
            ++compactions;
            lastStart = sync.queueStartUs();
        }
    }
    EXPECT_EQ(g_allocations.load(), allocationsBefore);
    EXPECT_TRUE(continuous);
    EXPECT_GE(compactions, 2);
    // Every second read moved the start by exactly one second.
    EXPECT_EQ(sync.queueStartUs() % 1000000, 0);
    EXPECT_NEAR(sync.readPosMs(), 3000.0, 1e-6);
    EXPECT_EQ(sync.queuedFrames(), frames - 3 * 48000);

    // trim drops what was read, whatever its amount.
    sync.render(3000.0, 0, out.data(), 240);
    sync.trim();
    EXPECT_EQ(sync.readPos(), 0.0);
    EXPECT_EQ(sync.queueStartUs(), 3005000);
}
