#pragma once

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;
class QThread;
class QTimer;
class ZAudioTap;
class ZCompressedOutputWorker;
class ZPlayerControls;

// The audio path that reduces loud sounds for one player, GUI-thread side.
// While the switch is on, the rate is 1 and the source is a local file, the
// player plays into a muted output of ours (so its clock runs as with a
// sink); the file's audio is decoded by a tap, compressed and played through
// a sink of our own that a worker thread keeps in step with the player's
// clock. Streams keep the player's own output: a second connection could not
// stay in step with a live source.
class ZCompressedOutput : public QObject
{
    Q_OBJECT
public:
    ZCompressedOutput(QMediaPlayer* player, QAudioOutput* output, QObject* parent);
    ~ZCompressedOutput() override;

    // Shows the stored "reduceLoudSounds" on the controls and stores every
    // change of the switch.
    void bindControls(ZPlayerControls* controls);

    void setEnabled(bool on);
    void updateActive();
    void start();
    void stop();
    void onSourceChanged();
    void reportClock();
    void reportPlaying();
    void reportVolume();
    void setOffsetMs(double ms);
    // The sink's format: the device's preferred one as float, or 48 kHz
    // stereo float when that is empty or the device does not take it.
    static QAudioFormat sinkFormat(QAudioFormat preferred, bool supported);
    // The worker's last smoothed synchronisation error, 0 while off.
    double lastErrorMs() const;

    bool isReducing() const { return m_enabled; }
    bool isRunning() const { return m_worker != nullptr; }
    double offsetMs() const { return m_offsetMs; }
    // For tests: the parts while running, else null.
    ZCompressedOutputWorker* worker() const { return m_worker; }
    QThread* workerThread() const { return m_thread; }
    ZAudioTap* tap() const { return m_tap; }
    QAudioOutput* mutedOutput() const { return m_muted; }

private:
    bool rateIsOne() const;
    void onTapFailed(const QString& message);
    void reportPosition();
    void onTracksChanged();
    template <typename F> void post(F&& call);

    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_output;
    ZAudioTap* m_tap = nullptr;
    QAudioOutput* m_muted = nullptr;
    QThread* m_thread = nullptr;
    ZCompressedOutputWorker* m_worker = nullptr;
    QTimer* m_clockTimer = nullptr;
    QElapsedTimer m_clock;
    double m_offsetMs = -26.0;
    bool m_enabled = false;
    // A source whose audio the tap could not open plays through the
    // player's own output until the source changes.
    QUrl m_failedSource;
    int m_tapTrack = 0;
    QAudioFormat m_format;
};
