/*
 * Takes a player's sound onto a compressing path and gives it back. Signals of the player and its
 * output drive small handlers: updateActive() weighs the switch and the rate, start() checks the
 * source and media status and builds tap, worker and muted output, and stop() takes them down.
 * Decoded buffers go from the tap to the worker, while play state, volume and clock readings are
 * posted to the worker's event loop. The worker pointer doubles as the running flag. The object
 * must not be used from the worker's thread, as start() and stop() block until that thread has
 * answered.
 */
#include "ZCompressedOutput.h"

#include "ZAudioTap.h"
#include "ZCompressedOutputWorker.h"
#include "ZLogging.h"
#include "ZPlayerControls.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

constexpr int ClockIntervalMs = 5;

// Builds a new object per call. Returning it by value works because the temporary is constructed
// in the caller's place; QSettings itself cannot be copied.
QSettings playerSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"));
}

// Only a file on this machine can be opened a second time in step with the
// player; anything else keeps the player's own output.
QString tapPath(const QUrl& source)
{
    if (source.isLocalFile())
        return source.toLocalFile();
    if (source.scheme().isEmpty() && !source.path().isEmpty())
        return source.path();
    return QString();
}

// Qt 6.4 drops the new output when one output replaces another directly (the
// old output's disconnect hook clears the player's output again), so the
// player is given no output in between.
void swapOutput(QMediaPlayer* player, QAudioOutput* output)
{
    player->setAudioOutput(nullptr);
    player->setAudioOutput(output);
}

} // namespace

QAudioFormat ZCompressedOutput::sinkFormat(QAudioFormat preferred, bool supported)
{
    preferred.setSampleFormat(QAudioFormat::Float);
    // An empty format has rate 0 and 0 channels, so it fails here even if supported is true. The
    // flag must describe the float variant, since that is what is returned.
    if (preferred.sampleRate() >= 1 && preferred.channelCount() >= 1 && supported)
        return preferred;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    return format;
}

ZCompressedOutput::ZCompressedOutput(QMediaPlayer* player, QAudioOutput* output, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_output(output)
{
    // Started once here and not restarted: the worker reads this clock from its own thread through
    // a pointer, and both sides need the same zero point.
    m_clock.start();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setTimerType(Qt::PreciseTimer);
    m_clockTimer->setInterval(ClockIntervalMs);
    connect(m_clockTimer, &QTimer::timeout, this, &ZCompressedOutput::reportClock);
    // Without a player or an output the object stays idle, as start() needs both.
    if (player) {
        connect(player, &QMediaPlayer::playbackStateChanged, this, &ZCompressedOutput::reportPlaying);
        connect(player, &QMediaPlayer::playbackRateChanged, this, &ZCompressedOutput::updateActive);
        connect(player, &QMediaPlayer::sourceChanged, this, &ZCompressedOutput::onSourceChanged);
        connect(player, &QMediaPlayer::positionChanged, this, &ZCompressedOutput::reportPosition);
        connect(player, &QMediaPlayer::activeTracksChanged, this, &ZCompressedOutput::onTracksChanged);
        // start() refuses while media is still loading; this signal brings the retry once the
        // status moves on.
        connect(player, &QMediaPlayer::mediaStatusChanged, this, &ZCompressedOutput::updateActive);
    }
    if (output) {
        connect(output, &QAudioOutput::volumeChanged, this, &ZCompressedOutput::reportVolume);
        connect(output, &QAudioOutput::mutedChanged, this, &ZCompressedOutput::reportVolume);
    }
}

ZCompressedOutput::~ZCompressedOutput()
{
    // Must run before the members go: the worker thread reads m_clock, and the player has to get
    // its own output back.
    stop();
}

void ZCompressedOutput::bindControls(ZPlayerControls* controls)
{
    const bool on = playerSettings().value(QStringLiteral("reduceLoudSounds"), false).toBool();
    // The stored value is shown before the signal is connected, so showing it does not write it
    // back to the settings.
    controls->setReduceLoudSounds(on);
    setEnabled(on);
    connect(controls, &ZPlayerControls::reduceLoudSoundsToggled, this, [this](bool state) {
        playerSettings().setValue(QStringLiteral("reduceLoudSounds"), state);
        setEnabled(state);
    });
}

// Runs call on the worker's thread, or drops it when no worker exists. Callers may therefore
// capture a null worker pointer, since the call that would use it is not queued. With the worker
// as context, Qt discards calls still pending when it is deleted. Anything set while off is lost
// here, so start() has to hand the current state over itself.
template <typename F> void ZCompressedOutput::post(F&& call)
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, std::forward<F>(call), Qt::QueuedConnection);
}

// Switching off only fades the mix to 0 and leaves the path running, so the toggle does not swap
// the player's outputs. The idle path is taken down at the next source change or when the rate
// leaves 1.
void ZCompressedOutput::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    ZCompressedOutputWorker* worker = m_worker;
    const float target = on ? 1.0f : 0.0f;
    post([worker, target] { worker->setMixTarget(target); });
    updateActive();
}

bool ZCompressedOutput::rateIsOne() const
{
    if (!m_player)
        return false;
    const double rate = m_player->playbackRate();
    // A relative comparison: at 1.0000000000001 the left side is about 0.1 against 1, which counts
    // as one; at 1.01 it is 1e10, which does not. A rate of 0 compares 1e12 with 0 and fails too.
    return std::fabs(rate - 1.0) * 1e12 <= std::min(std::fabs(rate), 1.0);
}

// Called after each change that could matter, so it has to be harmless when repeated. Switched off
// at rate 1 with a worker present, neither branch acts and the path goes on at its faded mix.
void ZCompressedOutput::updateActive()
{
    const bool one = rateIsOne();
    if (m_enabled && one) {
        if (!m_worker)
            start();
        return;
    }
    if (m_worker && !one)
        stop();
}

// Returns quietly when a condition is not met; a later signal leads here again through
// updateActive(). The order matters: the worker is ready before the tap sends to it, and the
// player's output is swapped last.
void ZCompressedOutput::start()
{
    if (!m_player || !m_output || m_worker)
        return;
    const QUrl source = m_player->source();
    const QString path = tapPath(source);
    // Without the second test, each later status signal would open the failing source again.
    if (path.isEmpty() || source == m_failedSource)
        return;
    // The player's outputs are swapped only once its media is loaded: the
    // GStreamer back end of Qt 6.4 can keep the old output linked when the
    // swap meets the pipeline while it is still being built.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::InvalidMedia)
        return;

    const QAudioDevice device = m_output->device().isNull() ? QMediaDevices::defaultAudioOutput() : m_output->device();
    QAudioFormat preferred = device.preferredFormat();
    preferred.setSampleFormat(QAudioFormat::Float);
    // Support is asked for the float variant, not the device's own sample type: a device
    // preferring 16-bit at 44100 Hz is tested as float at 44100 Hz.
    const QAudioFormat format = sinkFormat(preferred, device.isFormatSupported(preferred));
    // Kept so that onSourceChanged() can reopen the tap in the format the running sink already
    // has.
    m_format = format;
    const double offsetMs = m_offsetMs;
    const bool enabled = m_enabled;

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("ZCompressedOutput"));
    // No parent, because moveToThread() refuses an object that has one; stop() deletes it instead.
    m_worker = new ZCompressedOutputWorker(&m_clock);
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::HighPriority);
    ZCompressedOutputWorker* worker = m_worker;
    // Blocks until the sink and its buffers exist. They are created on the worker's thread, where
    // the sink and the pump timer have to live.
    QMetaObject::invokeMethod(
        worker, [worker, device, format, offsetMs, enabled] { worker->start(device, format, offsetMs, enabled); },
        Qt::BlockingQueuedConnection);

    m_tap = new ZAudioTap(this);
    // The tap emits from its decode thread and the worker lives in m_thread, so Qt queues the
    // buffers to the worker's event loop.
    connect(m_tap, &ZAudioTap::bufferReady, m_worker, &ZCompressedOutputWorker::onBuffer);
    // Queued because onTapFailed() ends in stop(), which deletes the tap; that must not happen
    // inside the tap's own signal.
    connect(m_tap, &ZAudioTap::failed, this, &ZCompressedOutput::onTapFailed, Qt::QueuedConnection);
    // The player reports -1 when no audio track is active; the first one is taken then.
    m_tapTrack = std::max(m_player->activeAudioTrack(), 0);
    // The player counts in milliseconds, the tap in microseconds: 1500 becomes 1500000.
    m_tap->open(path, m_tapTrack, format, m_player->position() * 1000);

    // The worker did not exist when these states last changed, so they are sent now.
    reportVolume();
    reportPlaying();

    // The player keeps playing into a muted output, so its clock runs as it
    // does with a sink; the user's output comes back at stop. The volume is
    // zeroed too: the GStreamer back end of Qt 6.4 loses the mute of an
    // output set before the output joins the player.
    m_muted = new QAudioOutput(device, this);
    m_muted->setMuted(true);
    m_muted->setVolume(0.0f);
    swapOutput(m_player, m_muted);
    m_clockTimer->start();

    qCDebug(lcMedia) << "reduce loud sounds on:" << format.sampleRate() << "Hz" << format.channelCount() << "ch, offset"
                     << offsetMs << "ms";
}

// Can be called at any time, also when nothing runs. Ends things in the reverse direction of the
// data: the player leaves the muted output before that is deleted, the tap goes before the worker
// it feeds, and the worker is deleted only after its thread has finished.
void ZCompressedOutput::stop()
{
    m_clockTimer->stop();
    // A tap exists only while the path is up, so its presence tells that the player's output was
    // replaced.
    if (m_player && m_tap)
        swapOutput(m_player, m_output ? m_output.data() : nullptr);
    delete m_tap;
    m_tap = nullptr;
    delete m_muted;
    m_muted = nullptr;
    if (m_worker) {
        ZCompressedOutputWorker* worker = m_worker;
        // The sink and timer are torn down on the thread they belong to, while its event loop
        // still runs.
        QMetaObject::invokeMethod(
            worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        m_worker = nullptr;
        delete m_thread;
        m_thread = nullptr;
    }
}

void ZCompressedOutput::onSourceChanged()
{
    m_failedSource.clear();
    // A path left running at mix 0 after the switch went off ends here, where the audio breaks
    // anyway.
    if (m_worker && !m_enabled)
        stop();
    // The tap follows the new file from its start; a stream or no source
    // gives the player its own output back.
    if (m_worker && m_player) {
        const QString path = tapPath(m_player->source());
        if (path.isEmpty()) {
            stop();
        } else {
            m_tapTrack = 0;
            // The same tap is reopened, so sink and worker carry on from one file to the next.
            m_tap->open(path, m_tapTrack, m_format, 0);
        }
    }
    updateActive();
}

void ZCompressedOutput::onTapFailed(const QString& message)
{
    // A failure queued by a tap that has since been replaced is stale.
    if (!m_player || !m_tap || sender() != m_tap)
        return;
    qCInfo(lcMedia).noquote() << "reduce loud sounds: no decoded audio, the player's own output plays:" << message;
    // The switch stays on, but start() now refuses this source until onSourceChanged() clears the
    // mark.
    m_failedSource = m_player->source();
    stop();
}

void ZCompressedOutput::onTracksChanged()
{
    if (!m_tap || !m_player)
        return;
    const int track = std::max(m_player->activeAudioTrack(), 0);
    // The signal also comes for video and subtitle changes; without this test those would restart
    // the audio decoding.
    if (track == m_tapTrack)
        return;
    m_tapTrack = track;
    m_tap->setTrack(track, m_player->position() * 1000);
}

void ZCompressedOutput::reportPosition()
{
    if (m_tap && m_player)
        m_tap->setPosition(m_player->position() * 1000);
}

void ZCompressedOutput::reportClock()
{
    if (!m_worker || !m_player)
        return;
    // Sent while paused as well, so the tap can follow a seek made during a pause.
    reportPosition();
    if (m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    // Time and position are read together and travel as a pair, so a delay in the worker's queue
    // does not falsify the reading. 1500000 ns becomes 1.5 ms.
    const double nowMs = double(m_clock.nsecsElapsed()) / 1e6;
    const int64_t positionMs = m_player->position();
    ZCompressedOutputWorker* worker = m_worker;
    post([worker, nowMs, positionMs] { worker->observeClock(nowMs, positionMs); });
}

void ZCompressedOutput::reportPlaying()
{
    if (!m_player)
        return;
    // Paused and stopped both count as not playing.
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    ZCompressedOutputWorker* worker = m_worker;
    post([worker, playing] { worker->setPlaying(playing); });
}

void ZCompressedOutput::reportVolume()
{
    if (!m_output)
        return;
    // Taken from the user's output, not from the muted one the player uses meanwhile. Mute is sent
    // as volume 0; after unmuting, the output's own volume is sent again.
    const float volume = m_output->isMuted() ? 0.0f : m_output->volume();
    ZCompressedOutputWorker* worker = m_worker;
    post([worker, volume] { worker->setVolume(volume); });
}

void ZCompressedOutput::setOffsetMs(double ms)
{
    // Stored even while off, since start() passes it to the next worker.
    m_offsetMs = ms;
    ZCompressedOutputWorker* worker = m_worker;
    post([worker, ms] { worker->setOffsetMs(ms); });
}

double ZCompressedOutput::lastErrorMs() const
{
    // Reads the worker's atomic directly, without a round trip through its event loop.
    return m_worker ? m_worker->publishedErrorMs() : 0.0;
}
