// Reopening a failed local file: the schedule, giving up, resuming with the
// same tracks and state, the long pause, and streams passing through, over
// a fake player whose clock and load results the test steps.
#include "ZMediaReconnect.h"
#include "ZTestSupport.h"
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A player that opens nothing: setters store and log what they are given, and the helpers from
// setState() down to moveTo() emit the signals a real player would. All emission is direct, so the
// reconnect logic has reacted by the time a helper returns, unless it defers work itself.
class FakePlayer : public ZReconnectPlayer
{
public:
    QUrl source() const override { return m_source; }
    // The signal also fires for the sources that the reconnect logic sets during a reopen, so that
    // logic has to tell its own changes from those of a caller. The list keeps repeats and empty
    // addresses, which lets tests count attempts.
    void setSource(const QUrl& url) override
    {
        m_source = url;
        sources.append(url);
        emit sourceChanged(url);
    }
    void play() override { setState(QMediaPlayer::PlayingState); }
    void pause() override { setState(QMediaPlayer::PausedState); }
    // A seek is logged and emits nothing; progress made by playback comes from moveTo(), which
    // emits and is not logged. That keeps the seeks list to the jumps that were asked for.
    void setPosition(qint64 ms) override
    {
        seeks.append(ms);
        m_position = ms;
    }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    QMediaPlayer::PlaybackState playbackState() const override { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_status; }
    int activeAudioTrack() const override { return m_audio; }
    void setActiveAudioTrack(int index) override { m_audio = index; }
    int audioTrackCount() const override { return audioTracks; }
    int activeSubtitleTrack() const override { return m_subtitle; }
    void setActiveSubtitleTrack(int index) override { m_subtitle = index; }
    int subtitleTrackCount() const override { return subtitleTracks; }
    QImage currentFrame(QString* subtitle) const override
    {
        *subtitle = QStringLiteral("line");
        return frame;
    }
    void showFrame(const QImage& image, const QString& subtitle) override { shown.append({image, subtitle}); }
    qint64 nowMs() const override { return now; }

    // Repeating the current state is silent, and the new state is stored before the signal so that
    // a slot reading it back sees the new value.
    void setState(QMediaPlayer::PlaybackState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit playbackStateChanged(state);
    }
    // Unlike setState(), this emits even when the status is unchanged. Several failed opens in a
    // row all report InvalidMedia, and each one has to be heard.
    void status(QMediaPlayer::MediaStatus status)
    {
        m_status = status;
        emit mediaStatusChanged(status);
    }
    // The file goes away during playback: the error arrives while the
    // player still reports its state.
    void lose(const QString& text) { emit errorOccurred(QMediaPlayer::ResourceError, text); }
    // An open fails: the error, then the invalid status.
    void fail(const QString& text)
    {
        emit errorOccurred(QMediaPlayer::ResourceError, text);
        status(QMediaPlayer::InvalidMedia);
    }
    void load(qint64 duration)
    {
        // The duration is in place before LoadedMedia goes out, so a slot that resumes playback on
        // that status can already read it.
        m_duration = duration;
        emit durationChanged(duration);
        status(QMediaPlayer::LoadedMedia);
    }
    void moveTo(qint64 ms)
    {
        m_position = ms;
        emit positionChanged(ms);
    }

    QUrl m_source;
    QList<QUrl> sources;
    QList<qint64> seeks;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    int m_audio = 0;
    int m_subtitle = -1;
    int audioTracks = 2;
    int subtitleTracks = 1;
    QImage frame;
    QList<std::pair<QImage, QString>> shown;
    // Tests add to this by hand, so a pause of five minutes costs no real time.
    qint64 now = 1000000;
};

const QUrl File = QUrl::fromLocalFile(QStringLiteral("/media/drive/film.mkv"));

// Runs a timer's work at once instead of waiting for it. The timer is stopped first, so it looks
// like a single-shot timer that has expired, and a restart made by the slot survives. The signal
// is invoked by name because code outside QTimer cannot emit it. A failed assertion leaves just
// this helper; the calling test goes on.
void fire(QTimer* timer)
{
    ASSERT_TRUE(timer->isActive());
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

// A local file loaded and playing at 42 s on audio track 1, subtitles 0.
struct Playing
{
    // The members exist before this body runs, so the reconnect logic hears the source, the load
    // and the movement as they happen. Play goes through it rather than the player, so that it
    // knows playback is wanted.
    Playing()
    {
        player.frame = QImage(8, 6, QImage::Format_RGB32);
        player.frame.fill(Qt::red);
        player.setSource(File);
        player.load(600000);
        reconnect.play();
        player.setActiveAudioTrack(1);
        player.setActiveSubtitleTrack(0);
        player.moveTo(42000);
    }
    // Declared before the reconnect object, which holds its address: it is built first and
    // destroyed last.
    FakePlayer player;
    ZMediaReconnect reconnect{&player, nullptr};
};

} // namespace

TEST(MediaReconnect, StreamsAndNeverLoadedFilesReportAtOnce)
{
    // Both addresses skip load(): one is a stream, the other a local file that has not opened yet.
    // One error and a single source show that the failure went straight through with no reopen.
    for (const QUrl& url : {QUrl(QStringLiteral("https://example.invalid/live.m3u8")), File}) {
        FakePlayer player;
        ZMediaReconnect reconnect(&player, nullptr);
        QSignalSpy errors(&reconnect, &ZMediaReconnect::errorOccurred);
        player.setSource(url);
        reconnect.play();
        player.lose(QStringLiteral("gone"));
        EXPECT_EQ(errors.size(), 1) << url.toString().toStdString();
        EXPECT_FALSE(reconnect.isReopening());
        EXPECT_EQ(player.sources.size(), 1);
    }
}

TEST(MediaReconnect, ScheduleRunsThenGivesUpWithTheLastError)
{
    Playing p;
    QSignalSpy errors(&p.reconnect, &ZMediaReconnect::errorOccurred);
    QSignalSpy status(&p.reconnect, &ZMediaReconnect::statusChanged);
    p.player.lose(QStringLiteral("first"));
    // The loss starts the series and its first attempt; this is an open failing afterwards.
    // Neither error may reach the listener while attempts remain, and the playing state, position
    // and duration still read as before the loss.
    p.player.fail(QStringLiteral("first"));
    ASSERT_TRUE(p.reconnect.isReopening());
    EXPECT_TRUE(p.reconnect.isPlaying());
    EXPECT_EQ(p.reconnect.position(), 42000);
    EXPECT_EQ(p.reconnect.duration(), 600000);
    EXPECT_TRUE(errors.isEmpty());
    // The first attempt runs at once: an empty source, then the file.
    EXPECT_EQ(p.player.sources.mid(1), (QList<QUrl>{QUrl(), File}));

    // "Reconnecting…" after a second.
    EXPECT_EQ(p.reconnect.heldTimer()->interval(), 1000);
    fire(p.reconnect.heldTimer());
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Reconnecting…"));

    QList<int> intervals;
    // Each round fails the current attempt, notes the wait it leads to, then ends that wait by
    // hand. The waits double from 1 s to 8 s and then stay at 10 s: 15 s for the first four plus
    // 110 s for the other eleven, 125 s in all.
    for (int attempt = 1; attempt <= 15; ++attempt) {
        p.player.fail(QStringLiteral("attempt %1").arg(attempt));
        ASSERT_TRUE(p.reconnect.retryTimer()->isActive()) << attempt;
        intervals.append(p.reconnect.retryTimer()->interval());
        fire(p.reconnect.retryTimer());
    }
    EXPECT_EQ(intervals,
        (QList<int>{
            1000, 2000, 4000, 8000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000}));
    EXPECT_TRUE(errors.isEmpty());
    // No wait is left after the fifteenth, so this failure ends the series, and its text is the
    // one reported, not that of the original loss.
    p.player.fail(QStringLiteral("the last"));
    EXPECT_FALSE(p.reconnect.isReopening());
    EXPECT_TRUE(p.reconnect.gaveUp());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("the last"));
    EXPECT_EQ(status.last().at(0).toString(), QString());
    EXPECT_EQ(p.reconnect.position(), 42000);

    // Play starts a new series from the remembered position.
    p.reconnect.play();
    EXPECT_TRUE(p.reconnect.isReopening());
    // The count starts over at 1 instead of going on from the series that gave up.
    EXPECT_EQ(p.reconnect.attempts(), 1);
    p.player.load(600000);
    EXPECT_FALSE(p.reconnect.isReopening());
    EXPECT_EQ(p.player.seeks.last(), 42000);
}

TEST(MediaReconnect, SuccessResumesPositionTracksAndPicture)
{
    Playing p;
    QSignalSpy status(&p.reconnect, &ZMediaReconnect::statusChanged);
    p.player.lose(QStringLiteral("lost"));
    // Both tracks are moved off the remembered ones during the reopen, so finding 1 and 0 again
    // after the load proves that they were put back.
    p.player.setActiveAudioTrack(0);
    p.player.setActiveSubtitleTrack(-1);
    // The held picture is looked at once the event loop has run; exactly one must have been shown,
    // along with its subtitle line.
    ZTest::pump();
    ASSERT_EQ(p.player.shown.size(), 1);
    EXPECT_EQ(p.player.shown.at(0).first.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(p.player.shown.at(0).second, QStringLiteral("line"));
    EXPECT_EQ(p.player.playbackState(), QMediaPlayer::PlayingState);

    p.player.load(600000);
    EXPECT_FALSE(p.reconnect.isReopening());
    EXPECT_EQ(p.player.activeAudioTrack(), 1);
    EXPECT_EQ(p.player.activeSubtitleTrack(), 0);
    EXPECT_EQ(p.player.seeks.last(), 42000);
    EXPECT_EQ(status.last().at(0).toString(), QString());

    // A failure within 10 s of good playback continues the series...
    p.player.moveTo(42000 + 9999);
    p.player.lose(QStringLiteral("again"));
    p.player.fail(QStringLiteral("again"));
    EXPECT_EQ(p.reconnect.attempts(), 2);
    EXPECT_TRUE(p.reconnect.retryTimer()->isActive());
    fire(p.reconnect.retryTimer());
    p.player.load(600000);
    // ...while 10 s of good playback past the resume point restores it.
    p.player.moveTo(51999 + 10000);
    EXPECT_EQ(p.reconnect.attempts(), 0);
}

TEST(MediaReconnect, SeekPauseAndPlayDuringAReopen)
{
    Playing p;
    p.player.lose(QStringLiteral("lost"));
    p.player.fail(QStringLiteral("still lost"));
    ASSERT_TRUE(p.reconnect.retryTimer()->isActive());

    // Seeking moves the resume point; pausing keeps the reopened file paused.
    p.reconnect.setPosition(90000);
    EXPECT_EQ(p.reconnect.position(), 90000);
    QSignalSpy playing(&p.reconnect, &ZMediaReconnect::playingChanged);
    p.reconnect.pause();
    EXPECT_FALSE(p.reconnect.isPlaying());
    EXPECT_EQ(playing.size(), 1);

    // Play while waiting skips the wait.
    const int sources = int(p.player.sources.size());
    p.reconnect.play();
    EXPECT_FALSE(p.reconnect.retryTimer()->isActive());
    EXPECT_EQ(p.player.sources.size(), sources + 2);
    // This pause arrives while an open is under way, after play was asked for. The load below must
    // honour the latest wish and leave the player paused at 90000.
    p.reconnect.pause();
    EXPECT_EQ(p.player.playbackState(), QMediaPlayer::PausedState);
    p.player.load(600000);
    EXPECT_FALSE(p.reconnect.isReopening());
    EXPECT_EQ(p.player.seeks.last(), 90000);
    EXPECT_EQ(p.player.playbackState(), QMediaPlayer::PausedState);
}

TEST(MediaReconnect, LongPauseReopensAtFiveMinutes)
{
    struct Row
    {
        qint64 pausedMs;
        bool reopens;
    };
    // The limit is inclusive: 299999 ms still resumes the open file, 300000 ms reopens it.
    for (const Row row : {Row{299000, false}, Row{299999, false}, Row{300000, true}}) {
        Playing p;
        p.reconnect.pause();
        p.player.now += row.pausedMs;
        EXPECT_EQ(p.reconnect.pausedTooLong(), row.reopens) << row.pausedMs;
        const int sources = int(p.player.sources.size());
        p.reconnect.play();
        EXPECT_EQ(p.reconnect.isReopening(), row.reopens) << row.pausedMs;
        // A reopen sets two sources, the empty one and the file; a plain resume sets none. Either
        // way the listener sees playback as on at once.
        EXPECT_EQ(p.player.sources.size(), sources + (row.reopens ? 2 : 0)) << row.pausedMs;
        EXPECT_TRUE(p.reconnect.isPlaying());
        if (row.reopens) {
            p.player.load(600000);
            EXPECT_EQ(p.player.seeks.last(), 42000);
        }
    }

    // A seek after the long pause reopens there, paused.
    Playing p;
    p.reconnect.pause();
    p.player.now += 300000;
    // The seek alone triggers the reopen, without play(), and must not turn the pause into
    // playback.
    p.reconnect.setPosition(7000);
    EXPECT_TRUE(p.reconnect.isReopening());
    EXPECT_FALSE(p.reconnect.isPlaying());
    p.player.load(600000);
    EXPECT_EQ(p.player.seeks.last(), 7000);
    EXPECT_EQ(p.player.playbackState(), QMediaPlayer::PausedState);
}

TEST(MediaReconnect, NewSourceEndsAReopen)
{
    Playing p;
    p.player.lose(QStringLiteral("lost"));
    ASSERT_TRUE(p.reconnect.isReopening());
    QSignalSpy playing(&p.reconnect, &ZMediaReconnect::playingChanged);
    // Set on the player directly, as a caller opening another file would. The address differs from
    // the one being reopened, so the series is dropped and its count cleared instead of the old
    // file being brought back.
    p.player.setSource(QUrl::fromLocalFile(QStringLiteral("/other.mkv")));
    EXPECT_FALSE(p.reconnect.isReopening());
    // At least one notice is required, leaving the exact number open.
    EXPECT_GE(playing.size(), 1);
    EXPECT_EQ(p.reconnect.attempts(), 0);
}
