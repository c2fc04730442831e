// The path that reduces loud sounds, on the sound server the test command
// starts (a null sink): the worker's buffers and fades, the switch against
// the player's rate and source, volume and mute, giving the output back, and
// what the null sink records with the switch on and off.
#include "ZAudioSync.h"
#include "ZCompressedOutput.h"
#include "ZCompressedOutputWorker.h"
#include "ZCompressor.h"
#include "ZPlayerControls.h"
#include "ZTestSupport.h"
#include "tst_media_fixtures.h"

#include <gtest/gtest.h>

#include <QAudioBuffer>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Allocations made by the thread that set the flag, while it is set.
namespace {
// The replaced operators below read this flag on whichever thread allocates. Being thread_local,
// it must be set, cleared and read in code that runs on the measured thread; set on the test's
// thread, it would say nothing about the worker.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

// Counts requests made through plain new and new[]. Memory taken straight from malloc, or through
// the over-aligned forms of new, doesn't pass here and isn't counted.
void* allocate(std::size_t size)
{
    if (t_counting)
        ++t_allocations;
    // malloc(0) may return null, which would look like a failure, so a request for zero bytes asks
    // for one.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replacing these operators affects the whole test program, not just this suite, so they must keep
// the usual contract: a usable pointer or std::bad_alloc.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// Memory now comes from malloc, so every matching delete has to end in free; leaving one form to
// the library could pair different allocators.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// The compiler may call the sized forms when it knows the object's size. free needs no size, so it
// is ignored.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Upper bound for each wait. The waits end as soon as their condition holds, so a large value
// costs time only when something fails.
constexpr int WaitMs = 60000;
// About -1 dB as a linear factor: 10^(-1/20) = 0.8913.
constexpr float Ceiling = 0.8913f;

bool haveSound()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on. Use it before a rig is built.
#define REQUIRE_SOUND()                                                                                                \
    if (!haveSound())                                                                                                  \
    GTEST_SKIP() << "no audio device (the test command starts a null sink)"

QString scratchFile(const QString& name)
{
    static const QString dir = ZTest::scratchDir(QStringLiteral("compressed"));
    return dir + QLatin1Char('/') + name;
}

// An existing file is returned by name alone, without looking at the source, so two sources must
// not share a name. A failed run of ffmpeg gives an empty string, which callers check.
QString makeAudio(const QString& name, const QString& source)
{
    const QString path = scratchFile(name);
    if (QFile::exists(path))
        return path;
    return ZMediaFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
               path)
        ? path
        : QString();
}

QString tone()
{
    // Six seconds, so that a seek to 4 s still leaves sound to play.
    return makeAudio(QStringLiteral("tone.wav"), QStringLiteral("sine=f=440:d=6:sample_rate=48000"));
}

// Quiet speech-like level, loud action, a full-scale burst, then silence.
QString loudAndQuiet()
{
    // The amplitudes are about -30 dB for 1.5 s, -6 dB for 1.5 s and 0 dB for 0.3 s, then 0.7 s of
    // silence. The percentiles in measure() rely on these proportions.
    return makeAudio(QStringLiteral("dynamics.wav"),
        QStringLiteral("aevalsrc=exprs='sin(2*PI*440*t)*if(lt(t,1.5),0.0316,if(lt(t,3),0.5,if(lt(t,3.3),1,0)))'"
                       ":s=48000:d=4"));
}

QAudioFormat floatFormat(int rate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

// The phase follows from the start time, so buffers with adjoining times form one unbroken wave:
// frame 0 at 10000 us continues where 480 frames from 0 us at 48 kHz ended. All channels carry the
// same value.
QAudioBuffer sineBuffer(const QAudioFormat& format, int64_t startUs, int frames, float amplitude)
{
    const int channels = format.channelCount();
    std::vector<float> samples(size_t(frames * channels));
    for (int f = 0; f < frames; ++f) {
        const double t = double(startUs) / 1e6 + double(f) / format.sampleRate();
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = amplitude * float(std::sin(6.283185307 * 440.0 * t));
    }
    // QByteArray copies the samples, so the buffer stays valid after the local vector is gone.
    return QAudioBuffer(
        QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 4)), format, startUs);
}

// A worker on a thread of its own, as the output runs it; calls go there and
// wait.
struct WorkerRig
{
    explicit WorkerRig(bool enabled, const QAudioFormat& format = floatFormat(48000, 2))
        : format(format)
    {
        clock.start();
        // Created without a parent, since a QObject with a parent can't be moved to another
        // thread.
        worker = new ZCompressedOutputWorker(&clock);
        worker->moveToThread(&thread);
        thread.start(QThread::HighPriority);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // Started through run(), so whatever start() creates is created on the worker's thread.
        // The references captured here stay valid because the call blocks.
        run([&] { worker->start(device, format, -26.0, enabled); });
    }
    // The order matters: stop() needs the event loop still running, and the worker is deleted here
    // only after its thread has ended, when nothing can be delivered to it any more.
    ~WorkerRig()
    {
        run([&] { worker->stop(); });
        thread.quit();
        thread.wait();
        delete worker;
    }
    // Blocks until the call has run, which lets the lambdas capture locals by reference and write
    // results into them. Calling it from the worker's own thread would deadlock.
    template <typename F> void run(F&& call)
    {
        QMetaObject::invokeMethod(worker, std::forward<F>(call), Qt::BlockingQueuedConnection);
    }
    // Multiplies before dividing, so 10 ms at 44100 Hz gives 441 frames without rounding the rate
    // first.
    int64_t frames(int ms) const { return int64_t(format.sampleRate()) * ms / 1000; }

    QAudioFormat format;
    QElapsedTimer clock;
    QThread thread;
    ZCompressedOutputWorker* worker = nullptr;
};

TEST(CompressedOutputWorker, ASteadyStreamAllocatesNothingOnTheWorkerThread)
{
    REQUIRE_SOUND();
    WorkerRig rig(true);
    const int block = int(rig.frames(10));
    std::vector<QAudioBuffer> buffers;
    // Buffers are built up front on the test's thread, so their allocations stay out of the count.
    // Each lasts 480 frames, or 10 ms at 48 kHz, and starts 10000 us after the last, so no break
    // restarts the sink inside the measured loop.
    for (int i = 0; i < 40; ++i)
        buffers.push_back(sineBuffer(rig.format, int64_t(i) * 10000, block, 0.9f));

    // Starts at -1, so a lambda that never ran can't pass for a count of zero.
    long allocations = -1;
    double readPos = 0;
    // Everything happens in one call on the worker's thread: the counters touched here are that
    // thread's own, and the total has to be copied out before the call returns.
    rig.run([&] {
        ZCompressedOutputWorker* w = rig.worker;
        w->setPlaying(true);
        // The first buffer restarts the sink, which is allowed to allocate.
        w->onBuffer(buffers[0]);
        t_allocations = 0;
        t_counting = true;
        for (size_t i = 1; i < buffers.size(); ++i) {
            w->observeClock(double(rig.clock.nsecsElapsed()) / 1e6, 100);
            w->onBuffer(buffers[i]);
            w->pump();
        }
        t_counting = false;
        allocations = t_allocations;
        readPos = w->sync().readPos();
    });
    EXPECT_EQ(allocations, 0);
    // The pump did render from the queue, so the loop measured real work.
    EXPECT_GT(readPos, 0.0);
}

TEST(CompressedOutputWorker, ABreakInTheStreamResetsTheCompressorAndRestartsTheSink)
{
    REQUIRE_SOUND();
    // Each case sends a loud buffer covering 0 to 100 ms, then 10 ms of silence at 100 ms plus the
    // gap. Gaps up to 20 ms either way count as continuous, and 21 ms breaks: for a gap of 21000
    // us the second buffer starts at 121000 us and the next is expected at 131000.
    struct Case
    {
        int64_t gapUs;
        bool breaks;
    };
    // The loud buffer ends at 100 ms; the next one starts this much later.
    const Case cases[] = {{0, false}, {20000, false}, {-20000, false}, {21000, true}, {-60000, true}, {2000000, true}};
    for (const Case& c : cases) {
        WorkerRig rig(true);
        const int64_t nextUs = 100000 + c.gapUs;
        float gainBefore = 0, gainAfter = 0;
        int64_t queueStart = -1;
        // Preset to a state the test doesn't expect, so SuspendedState must have come from the
        // sink.
        QAudio::State state = QAudio::ActiveState;
        rig.run([&] {
            ZCompressedOutputWorker* w = rig.worker;
            w->setPlaying(false);
            w->onBuffer(sineBuffer(rig.format, 0, int(rig.frames(100)), 1.0f));
            gainBefore = w->compressor().gainDb();
            // Silence tells the two outcomes apart. After a reset the gain is exactly 0 dB;
            // without one, 10 ms is too short to release the reduction the loud buffer built up,
            // and the gain stays well below zero.
            w->onBuffer(sineBuffer(rig.format, nextUs, int(rig.frames(10)), 0.0f));
            gainAfter = w->compressor().gainDb();
            queueStart = w->sync().queueStartUs();
            state = w->sink()->state();
            EXPECT_EQ(w->nextStartUs(), nextUs + 10000);
        });
        ASSERT_LT(gainBefore, -10.0f);
        if (c.breaks) {
            // From rest, silence changes nothing.
            EXPECT_EQ(gainAfter, 0.0f) << c.gapUs;
            EXPECT_EQ(queueStart, nextUs) << c.gapUs;
            EXPECT_EQ(state, QAudio::SuspendedState) << c.gapUs;
        } else {
            // A continuous stream keeps both the compressor's state and the queue's start, still 0
            // from the first buffer.
            EXPECT_LT(gainAfter, -5.0f) << c.gapUs;
            EXPECT_EQ(queueStart, 0) << c.gapUs;
        }
    }
}

TEST(CompressedOutputWorker, DropsBuffersOfAnotherFormat)
{
    REQUIRE_SOUND();
    WorkerRig rig(true);
    QAudioFormat mono = floatFormat(rig.format.sampleRate(), 1);
    QAudioFormat integer = rig.format;
    integer.setSampleFormat(QAudioFormat::Int16);
    for (const QAudioFormat& format : {mono, integer}) {
        // 4800 bytes are 1200 whole frames in either format (one float, or two 16-bit samples), so
        // the buffer isn't empty and only its format can be why it is dropped.
        const QAudioBuffer buffer(QByteArray(4800, '\0'), format, 0);
        // Starts at 0 so that the -1 checked below, the value while no buffer has been accepted,
        // has to come from the worker.
        int64_t next = 0;
        rig.run([&] {
            rig.worker->onBuffer(buffer);
            next = rig.worker->nextStartUs();
        });
        EXPECT_EQ(next, -1);
    }
}

TEST(CompressedOutputWorker, TheMixFadesInFiftyMilliseconds)
{
    REQUIRE_SOUND();
    WorkerRig rig(false);
    // 25 ms of frames, half the length of a full fade, so each buffer moves the mix by 0.5.
    const int quarter = int(rig.frames(25));
    std::vector<float> mixes;
    rig.run([&] {
        ZCompressedOutputWorker* w = rig.worker;
        mixes.push_back(w->mix()); // no fade at start
        w->setMixTarget(1.0f);
        // Runs on through both loops: fading out starts at 75000 us, right after the last buffer
        // of the fade in, so the stream has no break.
        int64_t at = 0;
        for (int i = 0; i < 3; ++i, at += 25000) {
            w->onBuffer(sineBuffer(rig.format, at, quarter, 0.5f));
            mixes.push_back(w->mix());
        }
        w->setMixTarget(0.0f);
        for (int i = 0; i < 2; ++i, at += 25000) {
            w->onBuffer(sineBuffer(rig.format, at, quarter, 0.5f));
            mixes.push_back(w->mix());
        }
    });
    // At rest, then three buffers towards 1 and two back to 0. The third value at full mix shows
    // that the fade stops at its target rather than overshooting to 1.5.
    const std::vector<float> expected{0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f};
    ASSERT_EQ(mixes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(mixes[i], expected[i], 0.001f) << i;
}

TEST(CompressedOutput, TheSinkFormatFallsBackToStereoFloat)
{
    struct Case
    {
        int rate;
        int channels;
        bool supported;
        int wantRate;
        int wantChannels;
    };
    const Case cases[] = {
        {44100, 2, true, 44100, 2},
        {96000, 6, true, 96000, 6},
        {44100, 0, true, 48000, 2},
        {0, 2, true, 48000, 2},
        {44100, 2, false, 48000, 2},
    };
    // Rate and channels fall back together: 44100 Hz with 0 channels becomes 48000 Hz stereo, not
    // 44100 Hz stereo. The preferred format is 16-bit in each case, so float must come from
    // sinkFormat().
    for (const Case& c : cases) {
        QAudioFormat preferred;
        preferred.setSampleRate(c.rate);
        preferred.setChannelCount(c.channels);
        preferred.setSampleFormat(QAudioFormat::Int16);
        const QAudioFormat format = ZCompressedOutput::sinkFormat(preferred, c.supported);
        EXPECT_EQ(format.sampleRate(), c.wantRate) << c.rate << " " << c.channels;
        EXPECT_EQ(format.channelCount(), c.wantChannels) << c.rate << " " << c.channels;
        EXPECT_EQ(format.sampleFormat(), QAudioFormat::Float);
    }
}

// The player, its output, controls and the path, torn down path first.
struct PlayerRig
{
    explicit PlayerRig(bool stored, const QAudioDevice& device = QAudioDevice())
    {
        // Written before the path is built, because neither its constructor nor bindControls() is
        // passed the wanted state. The value outlasts the rig, so each rig stores its own.
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"))
            .setValue(QStringLiteral("reduceLoudSounds"), stored);
        if (!device.isNull())
            output.setDevice(device);
        player.setAudioOutput(&output);
        path = std::make_unique<ZCompressedOutput>(&player, &output, nullptr);
        path->bindControls(&controls);
    }
    bool load(const QString& file)
    {
        player.setSource(QUrl::fromLocalFile(file));
        // Waiting for either outcome lets a broken file fail at once instead of using up the whole
        // wait; the last condition then accepts only a loaded file.
        return QTest::qWaitFor(
                   [&] {
                       return player.mediaStatus() == QMediaPlayer::LoadedMedia
                           || player.mediaStatus() == QMediaPlayer::InvalidMedia;
                   },
                   WaitMs)
            && player.mediaStatus() == QMediaPlayer::LoadedMedia;
    }
    // Reads a value on the worker's thread.
    template <typename F> auto onWorker(F&& read)
    {
        // The path must be running, since the worker belongs to it; tests assert running() before
        // they call this.
        ZCompressedOutputWorker* w = path->worker();
        // The type follows from what the callable returns, which therefore has to be
        // default-constructible.
        decltype(read(w)) value{};
        QMetaObject::invokeMethod(
            w, [&] { value = read(w); }, Qt::BlockingQueuedConnection);
        return value;
    }
    // All three must hold: the player keeps playing into an output that is muted, while the sink
    // makes the audible sound. Without the mute the plain sound would be heard as well.
    bool running() const
    {
        return path->isRunning() && player.audioOutput() == path->mutedOutput() && path->mutedOutput()->isMuted();
    }
    // Off means more than stopped: the player has the user's output back and no tap is left on it.
    bool off() const { return !path->isRunning() && player.audioOutput() == &output && !path->tap(); }

    // Members are destroyed in reverse order, so this declaration order is what takes the path
    // down first, while the player, output and controls it was given still exist. Keep the path
    // last.
    QAudioOutput output;
    QMediaPlayer player;
    ZPlayerControls controls;
    std::unique_ptr<ZCompressedOutput> path;
};

TEST(CompressedOutput, RunsOnlyWhileTheSwitchIsOnAtRateOne)
{
    REQUIRE_SOUND();
    ASSERT_FALSE(tone().isEmpty());
    PlayerRig rig(true);
    EXPECT_TRUE(rig.off()); // no source yet
    EXPECT_EQ(rig.path->lastErrorMs(), 0.0);
    ASSERT_TRUE(rig.load(tone()));
    ASSERT_TRUE(rig.running());
    EXPECT_EQ(rig.path->workerThread()->objectName(), QStringLiteral("ZCompressedOutput"));
    EXPECT_EQ(rig.path->workerThread()->priority(), QThread::HighPriority);

    // QPointer turns null when the thread object is deleted, so the check after the rate change
    // shows that the old thread is gone by the time setPlaybackRate() returns.
    const QPointer<QThread> firstThread = rig.path->workerThread();
    rig.player.setPlaybackRate(1.5);
    EXPECT_TRUE(rig.off());
    EXPECT_TRUE(firstThread.isNull());
    EXPECT_EQ(rig.path->lastErrorMs(), 0.0);
    rig.player.setPlaybackRate(2.0);
    EXPECT_TRUE(rig.off());
    rig.player.setPlaybackRate(1.0);
    EXPECT_TRUE(rig.running());

    // Off at rate 1 fades to the plain signal and keeps the path until the
    // next source.
    emit rig.controls.reduceLoudSoundsToggled(false);
    EXPECT_FALSE(QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"))
                     .value(QStringLiteral("reduceLoudSounds"))
                     .toBool());
    // An assertion rather than an expectation, because onWorker() below needs a live worker.
    ASSERT_TRUE(rig.running());
    EXPECT_EQ(rig.onWorker([](ZCompressedOutputWorker* w) { return w->mixTarget(); }), 0.0f);
    emit rig.controls.reduceLoudSoundsToggled(true);
    EXPECT_EQ(rig.onWorker([](ZCompressedOutputWorker* w) { return w->mixTarget(); }), 1.0f);
    emit rig.controls.reduceLoudSoundsToggled(false);
    // The new source is where a path already switched off is finally taken down.
    ASSERT_TRUE(rig.load(loudAndQuiet()));
    EXPECT_TRUE(rig.off());

    // Switched on at rate 1.5, nothing starts until the rate is 1 again.
    rig.player.setPlaybackRate(1.5);
    emit rig.controls.reduceLoudSoundsToggled(true);
    EXPECT_TRUE(rig.off());
    rig.player.setPlaybackRate(1.0);
    EXPECT_TRUE(rig.running());
}

TEST(CompressedOutput, StreamsAndFilesWithoutAudioKeepThePlayersOwnOutput)
{
    REQUIRE_SOUND();
    PlayerRig rig(true);
    // Checked straight after setSource(), with no wait for the network: the path must stay off
    // from the start, whether or not anything answers.
    for (const char* url : {"http://127.0.0.1:9/a.mp3", "https://127.0.0.1:9/a.mp3", "rtsp://127.0.0.1:9/a"}) {
        rig.player.setSource(QUrl(QString::fromLatin1(url)));
        EXPECT_TRUE(rig.off()) << url;
    }

    // A file the tap cannot decode audio from falls back instead of going
    // silent.
    const QString video = scratchFile(QStringLiteral("silent.mkv"));
    // A video stream only, so the file opens but holds no audio to tap.
    ASSERT_TRUE(ZMediaFixtures::ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=s=32x32:r=5:d=2"), QStringLiteral("-c:v"), QStringLiteral("ffv1")},
        video));
    rig.player.setSource(QUrl::fromLocalFile(video));
    // The fallback comes some time after the source is set, so it is polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.off(); }, WaitMs));
    // It stays off for that file, and runs again for the next.
    rig.player.setPlaybackRate(1.0);
    // The rate was 1 already, so setting it again may signal nothing. The direct call makes the
    // path decide anew, and the decision for this file must not change.
    rig.path->updateActive();
    EXPECT_TRUE(rig.off());
    ASSERT_TRUE(rig.load(tone()));
    EXPECT_TRUE(rig.running());
}

TEST(CompressedOutput, TheSinkFollowsVolumeAndMute)
{
    REQUIRE_SOUND();
    ASSERT_FALSE(tone().isEmpty());
    PlayerRig rig(true);
    rig.output.setVolume(0.6f);
    ASSERT_TRUE(rig.load(tone()));
    ASSERT_TRUE(rig.running());
    // The blocking call queues behind events already posted to the worker, so a change the setters
    // posted has been applied by the time the volume is read, and no polling is needed.
    auto sinkVolume
        = [&] { return rig.onWorker([](ZCompressedOutputWorker* w) { return float(w->sink()->volume()); }); };
    EXPECT_NEAR(sinkVolume(), 0.6f, 1e-4f);
    rig.output.setMuted(true);
    EXPECT_EQ(sinkVolume(), 0.0f);
    rig.output.setMuted(false);
    // Unmuting has to bring back 0.6, which shows that muting silences the sink without losing the
    // user's volume.
    EXPECT_NEAR(sinkVolume(), 0.6f, 1e-4f);
    rig.output.setVolume(0.3f);
    EXPECT_NEAR(sinkVolume(), 0.3f, 1e-4f);
    // The user's output is not muted by the path, only detached.
    EXPECT_FALSE(rig.output.isMuted());
}

TEST(CompressedOutput, PlaysInStepAndASeekRestartsTheQueue)
{
    REQUIRE_SOUND();
    ASSERT_FALSE(tone().isEmpty());
    PlayerRig rig(true);
    ASSERT_TRUE(rig.load(tone()));
    ASSERT_TRUE(rig.running());
    rig.player.play();
    auto readPosMs = [&] { return rig.onWorker([](ZCompressedOutputWorker* w) { return w->sync().readPosMs(); }); };
    // The sink plays from the queue near the player's position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.player.position() > 500 && readPosMs() > 400; }, WaitMs))
        << rig.player.position() << " " << readPosMs() << " " << rig.player.playbackState() << " "
        << rig.player.mediaStatus();
    rig.player.setPosition(4000);
    // Before the seek the queue starts near 0, so a start of 3.9 s or later can only come from a
    // restart. The 100 ms below the target leave room for a first buffer that begins a little
    // early.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.onWorker([](ZCompressedOutputWorker* w) { return w->sync().queueStartUs(); }) >= 3900000; },
        WaitMs));
    // A new start alone would not prove playback; the read position must also move past the
    // target.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readPosMs() > 4000; }, WaitMs));
    rig.player.pause();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rig.onWorker([](ZCompressedOutputWorker* w) { return w->sink()->state(); })
                == QAudio::SuspendedState;
        },
        WaitMs));
}

TEST(CompressedOutput, DestructionGivesTheOutputBackAndEndsTheThread)
{
    REQUIRE_SOUND();
    ASSERT_FALSE(tone().isEmpty());
    PlayerRig rig(true);
    ASSERT_TRUE(rig.load(tone()));
    // Playing first makes the teardown happen in the middle of a stream.
    rig.player.play();
    ASSERT_TRUE(rig.running());
    const QPointer<QThread> thread = rig.path->workerThread();
    // Both checks follow with no event loop in between, so the destructor itself must restore the
    // output and wait for the thread to be gone; a deleteLater() left pending would fail here.
    rig.path.reset();
    EXPECT_EQ(rig.player.audioOutput(), &rig.output);
    EXPECT_TRUE(thread.isNull());
}

// Records the null sink's monitor while the player plays the file to its
// end; interleaved float stereo at the rate given.
// A null sink of the test's own on the shared sound server: the tests run
// side by side, and another test's sound on the default sink would be
// recorded with this one's.
class PrivateSink
{
public:
    // On failure the constructor just returns, leaving the device null, so callers have to test
    // ready() before using the sink.
    PrivateSink()
    {
        // The process id keeps the names of tests running side by side apart.
        name = QStringLiteral("zm_record_%1").arg(QCoreApplication::applicationPid());
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name});
        if (!pactl.waitForFinished(WaitMs) || pactl.exitCode() != 0)
            return;
        // pactl prints the index of the loaded module, which the destructor needs to unload it.
        module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        // Qt learns of the new sink through events, so the wait has to keep the event loop
        // turning. The device is recognised by its id, which equals the sink's name.
        QTest::qWaitFor(
            [&] {
                for (const QAudioDevice& d : QMediaDevices::audioOutputs())
                    if (d.id() == name.toUtf8())
                        device = d;
                return !device.isNull();
            },
            WaitMs);
    }
    // Depends on the module, not the device: a sink that loaded but never showed up in Qt's list
    // is still removed, instead of staying on the shared server.
    ~PrivateSink()
    {
        if (!module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    }
    bool ready() const { return !device.isNull(); }

    QString name;
    QString module;
    QAudioDevice device;
};

// Returns an empty vector on any failure. The rig must already play into the named sink, as only
// that sink's monitor is recorded.
std::vector<float> record(PlayerRig& rig, const QString& file, int rate, const QString& sink)
{
    QProcess parec;
    // The switch's state is part of the name, so the reduced and plain recordings go to different
    // files, while a repeated plain one overwrites the last.
    const QString raw = scratchFile(QStringLiteral("recording-%1.raw").arg(rig.path->isReducing()));
    parec.setStandardOutputFile(raw);
    parec.start(QStringLiteral("parec"),
        {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--format=float32le"),
            QStringLiteral("--channels=2"), QStringLiteral("--rate=%1").arg(rate),
            QStringLiteral("--latency-msec=20")});
    // The recorder starts before the file is loaded so that the beginning isn't missed. The extra
    // silence this records is dropped by measure().
    if (!parec.waitForStarted(WaitMs) || !rig.load(file))
        return {};
    rig.player.play();
    const bool ended = QTest::qWaitFor([&] { return rig.player.mediaStatus() == QMediaPlayer::EndOfMedia; }, WaitMs);
    // parec must have exited before the file is read, or the last samples might not be written
    // yet. This comes before the check of ended, so a timeout stops the recorder too.
    parec.terminate();
    parec.waitForFinished(WaitMs);
    if (!ended)
        return {};
    const QByteArray bytes = ZTest::readAll(raw);
    // The division drops an incomplete last sample, and the copy below is sized by the vector, so
    // it never reads past the bytes.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

struct Levels
{
    float peak = 0;
    double quietDb = 0;
    double loudDb = 0;
};

// Peak, and the quiet and loud levels as the 10th and 70th percentile of
// the RMS of the 100 ms windows that hold sound.
Levels measure(const std::vector<float>& samples, int rate)
{
    Levels levels;
    for (const float s : samples)
        levels.peak = std::max(levels.peak, std::fabs(s));
    std::vector<double> windows;
    // Counted in floats of interleaved stereo: 48000 / 10 * 2 = 9600 for 100 ms. An incomplete
    // window at the end is left out.
    const size_t window = size_t(rate / 10) * 2;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / window);
        // 1e-4 is -80 dB. Skipping silent windows keeps lead-in and tail out of the percentiles,
        // and keeps log10 away from zero.
        if (rms > 1e-4)
            windows.push_back(20 * std::log10(rms));
    }
    std::sort(windows.begin(), windows.end());
    // The test file has about 33 windows with sound: 15 quiet, 15 loud, 3 of the burst. Sorted,
    // index 33 / 10 = 3 falls among the quiet ones and 33 * 7 / 10 = 23 among the loud, clear of
    // the burst. With fewer than 10 windows both levels stay 0, and the range check in the test
    // fails.
    if (windows.size() >= 10) {
        levels.quietDb = windows[windows.size() / 10];
        levels.loudDb = windows[windows.size() * 7 / 10];
    }
    return levels;
}

TEST(CompressedOutput, TheNullSinkRecordsTheLimitedAndEvenedSound)
{
    REQUIRE_SOUND();
    if (QProcess::execute(QStringLiteral("parec"), {QStringLiteral("--version")}) != 0)
        GTEST_SKIP() << "no parec";
    ASSERT_FALSE(loudAndQuiet().isEmpty());
    constexpr float Volume = 0.5f;
    PrivateSink sink;
    ASSERT_TRUE(sink.ready()) << "no null sink of the test's own";

    Levels plain, reduced;
    int rate = 0;
    {
        // The inner scope ends this rig before the plain one stores its own setting; the sink,
        // declared outside, outlives both.
        PlayerRig rig(true, sink.device);
        rig.output.setVolume(Volume);
        // A first file gets the path running, so the worker can be asked for its sink's rate
        // before the recorder is started with it.
        ASSERT_TRUE(rig.load(tone()));
        ASSERT_TRUE(rig.running());
        rate = rig.onWorker([](ZCompressedOutputWorker* w) { return w->format().sampleRate(); });
        const std::vector<float> samples = record(rig, loudAndQuiet(), rate, sink.name);
        ASSERT_FALSE(samples.empty());
        // Confirms the path was still in use at the end; had it fallen back, the recording would
        // hold the plain sound.
        ASSERT_TRUE(rig.running());
        reduced = measure(samples, rate);
    }
    // The plain recording is only the reference, played by the player's own
    // output: on a loaded machine the sound server now and then drops part of
    // it, so a reference that lost its burst is recorded again.
    for (int attempt = 0; attempt < 3 && plain.peak <= 0.45f; ++attempt) {
        // The peak starts at 0, so at least one recording is made. An intact burst peaks near 1.0
        // * 0.5 = 0.5, and a peak above 0.45 ends the loop.
        PlayerRig rig(false, sink.device);
        rig.output.setVolume(Volume);
        const std::vector<float> samples = record(rig, loudAndQuiet(), rate, sink.name);
        ASSERT_FALSE(samples.empty());
        plain = measure(samples, rate);
    }
    // The plain recording shows the burst; with the switch on no sample
    // passes the ceiling at this volume (a 16-bit sink rounds by 1/32768).
    EXPECT_GT(plain.peak, 0.45f);
    // Guards the next check, which a silent recording would pass as well.
    EXPECT_GT(reduced.peak, 0.1f);
    // The volume is applied after the limiter, so the bound scales with it: 0.8913 * 0.5 is about
    // 0.4457, below the 0.45 the plain recording must exceed.
    EXPECT_LE(reduced.peak, Ceiling * Volume + 1.0f / 16384);
    const double plainRange = plain.loudDb - plain.quietDb;
    const double reducedRange = reduced.loudDb - reduced.quietDb;
    // The file's two levels lie about 24 dB apart. The volume shifts both equally, so it cancels
    // out of the range.
    EXPECT_GT(plainRange, 15.0);
    EXPECT_LT(reducedRange, plainRange - 6.0) << reducedRange << " vs " << plainRange;
}

} // namespace
