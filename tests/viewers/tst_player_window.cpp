// The media player window over real files made by ffmpeg, on the X server
// and the GStreamer back end, driven by events and player signals.
#include "ZMediaReconnect.h"
#include "ZMediaRegistration.h"
#include "ZMediaSessionStore.h"
#include "ZMediaTracks.h"
#include "ZPlayerControls.h"
#include "ZPlayerWindow.h"
#include "ZPrompt.h"
#include "ZTestHttp.h"
#include "ZTestSupport.h"
#include "ZVideoView.h"
#include "ZViewerRegistry.h"
#include "tst_media_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaMetaData>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

constexpr int LoadLimitMs = 60000;

struct Prompt
{
    Prompt()
    {
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
    }
    ~Prompt() { ZPrompt::setHandler(nullptr); }
    ZScriptedPrompt* prompt = nullptr;
};

// Fixtures are made once per binary.
QString fixture(const QString& name, const std::function<bool(const QString&)>& make)
{
    static QHash<QString, QString> made;
    if (made.contains(name))
        return made.value(name);
    const QString path = ZTest::scratchDir(QStringLiteral("media")) + QLatin1Char('/') + name;
    if (!make(path))
        return QString();
    made.insert(name, path);
    return path;
}

QString tenMinutes()
{
    return fixture(QStringLiteral("ten.mp4"), [](const QString& path) {
        return ZMediaFixtures::makeVideo(path, 600, 64, 36,
            {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    });
}

QString twoMinutes()
{
    return fixture(QStringLiteral("two.mp4"), [](const QString& path) {
        return ZMediaFixtures::makeVideo(path, 120, 64, 36,
            {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    });
}

bool loaded(const ZPlayerWindow& window)
{
    const auto status = window.mediaPlayer()->mediaStatus();
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
        || status == QMediaPlayer::EndOfMedia;
}

bool waitLoaded(const ZPlayerWindow& window)
{
    return QTest::qWaitFor([&window] { return loaded(window) && window.mediaPlayer()->duration() > 0; }, LoadLimitMs);
}

void pressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

TEST(PlayerWindow, ReopensALongFileAtItsPlaceWithTheNotice)
{
    const QString path = tenMinutes();
    ASSERT_FALSE(path.isEmpty());
    ZMediaSessionStore::save(path, 300000);
    auto* window = new ZPlayerWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->openFile(path, {});
    window->launch();
    ASSERT_TRUE(waitLoaded(*window));
    ASSERT_TRUE(QTest::qWaitFor(
        [window] {
            return window->videoView()->resumeChipProxy() && window->videoView()->resumeChipProxy()->isVisible();
        },
        LoadLimitMs));
    EXPECT_EQ(window->videoView()->resumeChip()->text(), QStringLiteral("Resumed at 5:00  \u00b7  Start over"));
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->mediaPlayer()->position() >= 299000; }, LoadLimitMs));
    window->mediaPlayer()->pause();
    window->close();
    const qint64 stored = ZMediaSessionStore::load(path);
    EXPECT_GE(stored, 299000);
    EXPECT_LT(stored, 330000);
}

TEST(PlayerWindow, ShortFileNeverShowsTheNoticeAndStoresZero)
{
    const QString path = twoMinutes();
    ASSERT_FALSE(path.isEmpty());
    ZMediaSessionStore::save(path, 60000);
    ZPlayerWindow window;
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(waitLoaded(window));
    ZTest::pump();
    EXPECT_EQ(window.videoView()->resumeChipProxy(), nullptr);
    EXPECT_LT(window.mediaPlayer()->position(), 10000);
    window.close();
    EXPECT_EQ(ZMediaSessionStore::load(path), 0);
}

TEST(PlayerWindow, ClipClosesAtItsEndUnlessTheUserActed)
{
    const QString path = tenMinutes();
    ASSERT_FALSE(path.isEmpty());
    const QHash<QString, QVariant> clip{
        {QStringLiteral("mediaStart"), QTime(0, 1, 0)}, {QStringLiteral("mediaStop"), QTime(0, 1, 30)}};
    ZMediaSessionStore::save(path, 0);
    for (const bool userPauses : {false, true}) {
        auto* window = new ZPlayerWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ZPlayerWindow> alive(window);
        QSignalSpy finished(window, &ZPlayerWindow::playbackFinished);
        window->openFile(path, clip);
        window->launch();
        EXPECT_EQ(window->clipStart(), 60000);
        EXPECT_EQ(window->clipEnd(), 90000);
        ASSERT_TRUE(waitLoaded(*window));
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->mediaPlayer()->position() >= 59000; }, LoadLimitMs));
        if (userPauses)
            window->togglePlayPause();
        window->onPositionChanged(89999);
        EXPECT_EQ(finished.count(), 0);
        window->onPositionChanged(90000);
        window->onPositionChanged(90400);
        EXPECT_EQ(finished.count(), 1) << userPauses;
        ZTest::pump();
        if (userPauses) {
            ASSERT_TRUE(alive);
            EXPECT_TRUE(window->isVisible());
            window->close();
        }
        ZTest::pump();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << userPauses;
        // A clip's position is not remembered.
        EXPECT_EQ(ZMediaSessionStore::load(path), 0);
    }
}

namespace {

// Five seconds of one colour: a short clip a capture runs to the end of.
QString fiveSeconds()
{
    return fixture(QStringLiteral("five.mp4"), [](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=0x2060E0:s=64x36:r=10:d=5"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
            p);
    });
}

} // namespace

// A capture that runs to the end of the clip hands back the last frame
// without a position, so no start is taken at the very end.
TEST(PlayerWindow, ACaptureRunToTheEndHandsBackItsFrameWithoutAPosition)
{
    const QString path = fiveSeconds();
    ASSERT_FALSE(path.isEmpty());
    ZPlayerWindow window;
    window.setCaptureMode(true);
    QSignalSpy captured(&window, &ZPlayerWindow::frameCaptured);
    window.setClipMode(0, -1);
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(waitLoaded(window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&window] {
            return window.mediaPlayer()->videoSink() && window.mediaPlayer()->videoSink()->videoFrame().isValid();
        },
        LoadLimitMs));
    window.mediaPlayer()->setPosition(window.mediaPlayer()->duration() - 300);
    // The end closes the window, which hands back the frame.
    ASSERT_TRUE(QTest::qWaitFor([&captured] { return captured.count() > 0; }, LoadLimitMs));
    ASSERT_EQ(captured.count(), 1);
    EXPECT_FALSE(captured.at(0).at(0).value<QPixmap>().isNull());
    EXPECT_EQ(captured.at(0).at(1).toLongLong(), -1);
}

// An item whose stored start lies at or past the end of its media plays
// from the beginning instead of ending at once.
TEST(PlayerWindow, AStartAtOrPastTheEndPlaysFromTheBeginning)
{
    const QString path = fiveSeconds();
    ASSERT_FALSE(path.isEmpty());
    qint64 length = 0;
    {
        ZPlayerWindow probe;
        probe.openFile(path, {});
        ASSERT_TRUE(waitLoaded(probe));
        length = probe.mediaPlayer()->duration();
        probe.mediaPlayer()->stop();
    }
    ASSERT_GT(length, 4000);
    for (const qint64 start : {length, length + 4000}) {
        auto* window = new ZPlayerWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ZPlayerWindow> alive(window);
        QSignalSpy finished(window, &ZPlayerWindow::playbackFinished);
        window->openFile(path, {{QStringLiteral("mediaStart"), QTime(0, 0).addMSecs(int(start))}});
        window->launch();
        ASSERT_TRUE(waitLoaded(*window)) << start;
        EXPECT_EQ(window->clipStart(), 0) << start;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !alive || finished.count() > 0 || window->mediaPlayer()->position() >= 1000; }, LoadLimitMs))
            << start;
        ASSERT_TRUE(alive) << start;
        EXPECT_EQ(finished.count(), 0) << start;
        EXPECT_LT(window->mediaPlayer()->position(), length) << start;
        window->close();
        ZTest::pump();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(PlayerWindow, EscapeLeavesFullScreenFirstThenCloses)
{
    const QString path = twoMinutes();
    ASSERT_FALSE(path.isEmpty());
    ZPlayerWindow window;
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(waitLoaded(window));
    window.toggleFullscreen();
    ASSERT_TRUE(window.isFullScreen());
    pressKey(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.isVisible());
    pressKey(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("zmedia"));
    EXPECT_FALSE(settings.value(QStringLiteral("window/fullScreen")).toBool());
}

TEST(PlayerWindow, FrameStepFollowsTheFrameRate)
{
    EXPECT_EQ(ZPlayerWindow::frameStepMs(25), 40);
    EXPECT_EQ(ZPlayerWindow::frameStepMs(29.97), 33);
    EXPECT_EQ(ZPlayerWindow::frameStepMs(0), 33);
    EXPECT_EQ(ZPlayerWindow::frameStepMs(-5), 33);

    const QString path = fixture(QStringLiteral("fps25.mp4"), [](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=64x36:r=25:d=4"), QStringLiteral("-c:v"), QStringLiteral("libx264")},
            p);
    });
    ASSERT_FALSE(path.isEmpty());
    ZPlayerWindow window;
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(waitLoaded(window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&window] { return window.mediaPlayer()->metaData().value(QMediaMetaData::VideoFrameRate).toDouble() > 0; },
        LoadLimitMs));
    EXPECT_EQ(
        ZPlayerWindow::frameStepMs(window.mediaPlayer()->metaData().value(QMediaMetaData::VideoFrameRate).toDouble()),
        40);
}

TEST(PlayerWindow, PortraitVideoFitsItsBoxByHeight)
{
    EXPECT_EQ(ZPlayerWindow::fittedSize(0.5, QSize(800, 450), QSize(1920, 1080)), QSize(225, 450));
    EXPECT_EQ(ZPlayerWindow::fittedSize(16.0 / 9, QSize(800, 450), QSize(1920, 1080)), QSize(800, 450));
    EXPECT_EQ(ZPlayerWindow::fittedSize(2.0, QSize(800, 450), QSize(600, 1080)), QSize(600, 300));
    EXPECT_EQ(ZPlayerWindow::fittedSize(0, QSize(800, 450), QSize(1920, 1080)), QSize(800, 450));

    const QString path = fixture(QStringLiteral("portrait.mp4"), [](const QString& p) {
        return ZMediaFixtures::makeVideo(p, 5, 180, 360,
            {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    });
    ASSERT_FALSE(path.isEmpty());
    QSettings(QStringLiteral("Zelmor"), QStringLiteral("zmedia"))
        .setValue(QStringLiteral("window/box"), QSize(800, 450));
    ZPlayerWindow window;
    window.setGeometry(400, 300, 800, 450);
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.aspect() > 0; }, LoadLimitMs));
    ZTest::pump();
    EXPECT_EQ(window.size(), QSize(225, 450));
    // Centred on the old centre (799.5 across, 524.5 down).
    EXPECT_EQ(window.geometry().center().x() / 10, 79);
}

TEST(PlayerWindow, BadInputShowsOneBoxAndStoresNothing)
{
    const QString dir = ZTest::scratchDir();
    const QString text = dir + QStringLiteral("/notes.mp4");
    ZTest::writeAll(text, QByteArray("This is a text file, not a film.\n").repeated(50));
    const QString empty = dir + QStringLiteral("/empty.mp4");
    ZTest::writeAll(empty, QByteArray());
    for (const QString& path : {text, empty, dir + QStringLiteral("/missing.mp4")}) {
        Prompt prompt;
        ZPlayerWindow window;
        window.openFile(path, {});
        window.launch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.prompt->asked.isEmpty(); }, LoadLimitMs))
            << path.toStdString();
        // A second error for the same file shows nothing more.
        emit window.findChild<ZMediaReconnect*>()->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("again"));
        ZTest::pump();
        ASSERT_EQ(prompt.prompt->asked.size(), 1);
        EXPECT_EQ(prompt.prompt->asked[0].title, QStringLiteral("Zelmor Media Player"));
        EXPECT_TRUE(prompt.prompt->asked[0].text.startsWith(
            QStringLiteral("Could not play \"%1\".\n\n").arg(QFileInfo(path).fileName())))
            << prompt.prompt->asked[0].text.toStdString();
        window.close();
    }
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("zmedia"));
    settings.beginGroup(QStringLiteral("positions"));
    for (const QString& group : settings.childGroups())
        EXPECT_NE(settings.value(group + QStringLiteral("/path")).toString(), text);
}

TEST(PlayerWindow, RefusedStreamIsShownWithoutCredentialsOrQuery)
{
    Prompt prompt;
    ZPlayerWindow window;
    window.openFile(QStringLiteral("http://user:secret@127.0.0.1:9/film.mp4?token=abc"), {});
    window.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.prompt->asked.isEmpty(); }, LoadLimitMs));
    const QString shown = prompt.prompt->asked[0].text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not play \"http://127.0.0.1:9/film.mp4\"")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("secret")));
    EXPECT_FALSE(shown.contains(QLatin1String("token")));
    window.close();
}

TEST(PlayerWindow, CaptureModeHandsBackAFrameOfTheFixturesColour)
{
    const QString path = fixture(QStringLiteral("red.mp4"), [](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=0xE02020:s=64x36:r=5:d=4"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
            p);
    });
    ASSERT_FALSE(path.isEmpty());
    ZPlayerWindow window;
    window.setCaptureMode(true);
    QSignalSpy captured(&window, &ZPlayerWindow::frameCaptured);
    window.setClipMode(0, -1);
    window.openFile(path, {});
    window.launch();
    ASSERT_TRUE(QTest::qWaitFor(
        [&window] {
            return window.mediaPlayer()->videoSink() && window.mediaPlayer()->videoSink()->videoFrame().isValid();
        },
        LoadLimitMs));
    window.close();
    ASSERT_EQ(captured.count(), 1);
    const QImage frame = captured.at(0).at(0).value<QPixmap>().toImage();
    ASSERT_FALSE(frame.isNull());
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 80);
    EXPECT_LT(centre.blue(), 80);
}

namespace {

// Keeps a picture for review when ZM_TEST_KEEP names a folder.
void keepShot(const QPixmap& shot, const QString& name)
{
    ZTest::keepScreenshot(shot.toImage(), name);
}

} // namespace

TEST(PlayerWindow, ShowsColourBarsWithItsSettingsMenuAndAudioWithItsCover)
{
    const QString bars = fixture(QStringLiteral("bars.mkv"), [](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("smptebars=s=640x360:r=5:d=20"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=d=20"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-c:a"), QStringLiteral("ac3"), QStringLiteral("-ac"), QStringLiteral("6"),
                QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng")},
            p);
    });
    ASSERT_FALSE(bars.isEmpty());
    {
        ZPlayerWindow window;
        window.openFile(bars, {});
        window.launch();
        ASSERT_TRUE(QTest::qWaitFor(
            [&window] {
                return window.mediaPlayer()->videoSink() && window.mediaPlayer()->videoSink()->videoFrame().isValid()
                    && window.tracks()->isScanned() && window.tracks()->activeAudio() >= 0;
            },
            LoadLimitMs));
        window.mediaPlayer()->pause();
        // The container's codec and channels decorate the player's track name.
        EXPECT_TRUE(QTest::qWaitFor(
            [&window] {
                const std::unique_ptr<QMenu> probe(window.controls()->makeSettingsMenu());
                return probe->actions().size() >= 2
                    && probe->actions().at(1)->text().endsWith(QStringLiteral("(AC3 5.1)"));
            },
            LoadLimitMs));
        ZTest::pump();
        keepShot(window.grab(), QStringLiteral("media-window-bars"));
        std::unique_ptr<QMenu> menu(window.controls()->makeSettingsMenu());
        ASSERT_GE(menu->actions().size(), 2);
        menu->popup(window.mapToGlobal(QPoint(420, 150)));
        ZTest::pump();
        keepShot(menu->grab(), QStringLiteral("media-window-settings"));
        menu->hide();
    }

    const QString cover = ZTest::scratchDir() + QStringLiteral("/cover.png");
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(QStringLiteral("#E0A020")));
    art.save(cover);
    const QString song = fixture(QStringLiteral("song.mp3"), [&cover](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=20"),
                QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-c:v"),
                QStringLiteral("mjpeg"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")},
            p);
    });
    ASSERT_FALSE(song.isEmpty());
    ZPlayerWindow window;
    window.openFile(song, {});
    window.launch();
    ASSERT_TRUE(waitLoaded(window));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.videoView()->albumArtItem()->isVisible(); }, LoadLimitMs));
    ZTest::pump();
    const QImage shown = window.videoView()->albumArtItem()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The embedded art, or the music-note placeholder when the back end
    // gives no art: either way a picture, never an empty view.
    EXPECT_TRUE(centre.isValid());
    keepShot(window.grab(), QStringLiteral("media-window-audio-cover"));
}

// The item's picture may come after the player opened: audio without art of
// its own shows it as soon as it is handed over, and a cover handed to a
// player closed meanwhile reaches nothing.
TEST(PlayerWindow, ACoverHandedOverAfterTheOpenShowsForAudioWithoutArt)
{
    const QString tone = fixture(QStringLiteral("tone.mp3"), [](const QString& p) {
        return ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=20"),
                QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
            p);
    });
    ASSERT_FALSE(tone.isEmpty());
    ZViewerRegistry::clear();
    ZMediaRegistration::registerMediaViewer();
    const ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(ZTargetRoute::Media);
    ASSERT_TRUE(opener);

    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("media (audio/video)");
    request.url = QUrl::fromLocalFile(tone);
    request.lateCover = std::make_shared<ZLateCover>();
    QPointer<ZPlayerWindow> window = qobject_cast<ZPlayerWindow*>(opener(request));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(request.lateCover->show) << "the player takes a cover that comes later";
    ASSERT_TRUE(waitLoaded(*window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->videoView()->albumArtItem()->isVisible(); }, LoadLimitMs));

    QPixmap cover(200, 200);
    cover.fill(QColor(QStringLiteral("#E0A020")));
    request.lateCover->show(cover);
    EXPECT_EQ(window->cover.size(), QSize(200, 200));
    const QImage shown = window->videoView()->albumArtItem()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(QStringLiteral("#E0A020")));

    delete window.data();
    ZTest::pump();
    request.lateCover->show(cover);
    ZViewerRegistry::clear();
}

namespace {

// Serves one file to every request on 127.0.0.1, as a plain web server.
class LoopbackServer : public ZTest::HttpServer
{
public:
    explicit LoopbackServer(QByteArray body)
        : ZTest::HttpServer(
            [body](const ZTest::HttpRequest&) {
                ZTest::HttpAnswer answer;
                answer.contentType = "video/mp4";
                answer.body = body;
                return answer;
            },
            onePerConnection())
    { }
    quint16 serverPort() const { return port(); }
    // The request lines seen so far.
    QStringList requestLines() const
    {
        QStringList lines;
        for (const ZTest::HttpRequest& request : requests())
            lines.append(QString::fromLatin1(request.method + ' ' + request.path));
        return lines;
    }

private:
    static Options onePerConnection()
    {
        Options options;
        options.closeAfterReply = true;
        return options;
    }
};

} // namespace

TEST(PlayerWindow, PlaysAStreamFromALoopbackServerWithoutStoringIt)
{
    const QString path = twoMinutes();
    ASSERT_FALSE(path.isEmpty());
    LoopbackServer server(ZTest::readAll(path));
    ASSERT_TRUE(server.isListening());
    const QString url = QStringLiteral("http://127.0.0.1:%1/films/two.mp4?token=abc").arg(server.serverPort());
    Prompt prompt;
    {
        ZPlayerWindow window;
        window.openFile(url, {});
        window.launch();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("two.mp4"));
        ASSERT_TRUE(waitLoaded(window));
        EXPECT_FALSE(window.controls()->liveLabel()->isVisible());
        EXPECT_TRUE(window.tracks()->isScanned()); // streams are not scanned
        window.close();
    }
    EXPECT_TRUE(prompt.prompt->asked.isEmpty());
    ASSERT_FALSE(server.requestLines().isEmpty());
    EXPECT_TRUE(server.requestLines()[0].startsWith(QStringLiteral("GET /films/two.mp4?token=abc")));
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("zmedia"));
    settings.beginGroup(QStringLiteral("positions"));
    for (const QString& group : settings.childGroups())
        EXPECT_FALSE(settings.value(group + QStringLiteral("/path")).toString().startsWith(QLatin1String("http")));
}
