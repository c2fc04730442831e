// Opening items from the board as a user does: a double click outside edit
// mode, the choice between outside program, viewer window and inline, links
// to other environments, saved searches, and the viewer registry's windows.
#include "tst_board_window.h"
#include "tst_viewer_test_support.h"

#include "ZBoardNavigation.h"
#include "ZItem.h"
#include "ZPathVariables.h"
#include "ZPictureCache.h"
#include "ZScreenFit.h"
#include "ZTargetExecutor.h"
#include "ZTestHooks.h"
#include "ZViewerRegistry.h"

#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace BoardFixture;
using namespace ViewerTest;

namespace {

using Settings = QHash<QString, QVariant>;

// Each test builds a board with boardWith(), double clicks a graphic or calls the board directly,
// then checks where the open went: desktop.urls for addresses handed to the desktop, signal spies
// for requests the board raises, the record file for started programs, and requests seen by
// openers in the registry.
class BoardOpening : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        // The registry is reached through static calls and outlives a test, so an opener left from
        // an earlier test would take targets this test expects to open outside.
        ZViewerRegistry::clear();
        record = ZTest::scratchDir(QStringLiteral("record")) + QStringLiteral("/runs");
        // A started program inherits the environment as it is at launch, so the path must be set
        // before the double click. readRuns() later reads the same path.
        qputenv("ZM_RECORD_FILE", record.toUtf8());
        // The variables live in a singleton shared by the whole process. Emptying them keeps a
        // value set elsewhere from influencing how these tests open their targets.
        for (const char* name : {"MEDIAPLAYERPATH", "PDF_PATH", "EBOOK_PATH"})
            ZPathVariables::instance()->setVariable(QString::fromLatin1(name), QString());
    }
    void TearDown() override
    {
        // Openers registered by the tests capture locals of the test body by reference, and those
        // are gone by now. Clearing first keeps the base teardown from running with them still
        // registered.
        ZViewerRegistry::clear();
        BoardWindowTest::TearDown();
    }

    // A board with one item per description, 300 x 150 each, side by side.
    ZEnvironmentView* boardWith(
        const QList<std::pair<QString, ItemSpec>>& items, const QString& envName = QStringLiteral("Main.env"))
    {
        writeBackground(QStringLiteral("bg.png"), QSize(2000, 1000), Qt::darkGray);
        QList<ZItemPlacement> placements;
        double x = 100;
        for (const auto& [name, spec] : items) {
            writeItem(name, spec);
            ZItemPlacement p;
            p.filename = name;
            p.size = QSize(300, 150);
            p.pos = QPointF(x, 300);
            // Items are 300 wide and 400 apart (x = 100, 500, 900), which leaves a gap of 100, so
            // a click on one cannot land on its neighbour.
            x += 400;
            placements.append(p);
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bg.png");
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Tour");
        route.waypointOrder = {QStringLiteral("w1")};
        // The point (500, 500) is what the test of the self-linking item expects the flight to
        // request. Every board built here carries this route, used or not.
        route.waypointViews.insert(QStringLiteral("w1"), {50.0, QPointF(500, 500)});
        header.routes.insert(QStringLiteral("r1"), route);
        envFile = writeEnv(envName, header, placements);
        makeBoard();
        // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
        // pointer. A failed open is recorded and the test carries on.
        EXPECT_TRUE(board->open(envFile));
        pump();
        return board;
    }

    ZGraphicsItem* graphicOf(const QString& name) const { return board->findSceneItem(name); }

    // The picture has the same 300 x 150 size as the placement and is plain blue. The cover test
    // relies on both when it checks the size and the middle pixel.
    static ItemSpec spec(const QString& target, const QString& type, const QHash<QString, QVariant>& settings = {})
    {
        ItemSpec s;
        s.image = solidImage(QSize(300, 150), Qt::blue);
        s.target = target;
        s.targetType = type;
        s.settings = settings;
        return s;
    }

    QString record;
    QString envFile;
    DesktopCatcher desktop;
};

} // namespace

// The parameter string is split as on a command line: --page 3 "my file.txt" becomes three
// arguments, the quotes holding the last one together and not reaching the program.
TEST_F(BoardOpening, DoubleClickStartsALocalProgramWithItsArguments)
{
    boardWith({{QStringLiteral("tool"),
        spec(recorderPath(), QStringLiteral("file"),
            {{QStringLiteral("isLink"), true},
                {QStringLiteral("inputParameters"), QStringLiteral("--page 3 \"my file.txt\"")}})}});
    QList<QProcess*> started;
    QObject::connect(
        board->targetExecutor(), &ZTargetExecutor::processLaunched, [&started](QProcess* p) { started.append(p); });
    // The spy must exist before the double click, because the first of the two signals belongs to
    // the launch.
    QSignalSpy suspend(board, &ZEnvironmentView::gamepadSuspendRequested);

    doubleClickOn(graphicOf(QStringLiteral("tool")));
    ASSERT_EQ(started.size(), 1);
    // The program's end resumes controller input.
    if (suspend.count() < 2)
        ASSERT_TRUE(suspend.wait(60000));
    pump();
    // The file is read only after the second suspend signal, when the program has ended and its
    // record is written.
    const QList<RecordedRun> runs = readRuns(record);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(
        runs[0].arguments, (QStringList{QStringLiteral("--page"), QStringLiteral("3"), QStringLiteral("my file.txt")}));
    // Exactly two signals in this order: true suspends controller input at the start, false gives
    // it back at the end.
    ASSERT_EQ(suspend.count(), 2);
    EXPECT_TRUE(suspend[0].at(0).toBool());
    EXPECT_FALSE(suspend[1].at(0).toBool());
    EXPECT_TRUE(desktop.urls.isEmpty());
}

TEST_F(BoardOpening, DoubleClickInEditModeOpensNothing)
{
    boardWith({{QStringLiteral("doc"),
        spec(QStringLiteral("/d/a.odt"), QStringLiteral("file"), {{QStringLiteral("isLink"), true}})}});
    // The same item is clicked with the flag on and then off. The second click opens the document,
    // which shows that the first one was stopped by edit mode and did not simply miss.
    ZTestHooks::setBoardEditFlag(*board, true);
    doubleClickOn(graphicOf(QStringLiteral("doc")));
    EXPECT_TRUE(desktop.urls.isEmpty());
    ZTestHooks::setBoardEditFlag(*board, false);
    doubleClickOn(graphicOf(QStringLiteral("doc")));
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/a.odt"))});
}

// The label only shows text: a double click on it is the graphic's.
TEST_F(BoardOpening, DoubleClickOnTheLabelOpensAsOneOnThePicture)
{
    ItemSpec doc = spec(QStringLiteral("/d/a.odt"), QStringLiteral("file"), {{QStringLiteral("isLink"), true}});
    doc.label = QStringLiteral("A label under the picture");
    boardWith({{QStringLiteral("doc"), doc}});
    const ZGraphicsItem* graphic = graphicOf(QStringLiteral("doc"));
    // These checks make the click meaningful: the label exists, is visible and lies wholly outside
    // the picture, so the double click cannot reach the picture by accident.
    ASSERT_NE(graphic->labelItem(), nullptr);
    ASSERT_TRUE(graphic->labelItem()->isVisible());
    ASSERT_FALSE(graphic->pictureRect().intersects(graphic->labelRect()));
    ASSERT_TRUE(ZTest::doubleClickItem(board, graphic->labelItem()));
    pump();
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/a.odt"))});
}

// A target that names the open board is told from one that names another. "Main.ENV" matches the
// open Main.env despite its case and moves the view, while "Other.env" leaves as a request with
// the item's settings.
TEST_F(BoardOpening, ALinkedEnvironmentOpensAsABoardTheOwnOneFliesToTheWaypoint)
{
    boardWith({{QStringLiteral("other"),
                   spec(QStringLiteral("Other.env"), QStringLiteral("file"),
                       {{QStringLiteral("route"), QStringLiteral("r9")}})},
        {QStringLiteral("self"),
            spec(QStringLiteral("Main.ENV"), QStringLiteral("file"),
                {{QStringLiteral("route"), QStringLiteral("r1")},
                    {QStringLiteral("waypoint"), QStringLiteral("w1")}})}});
    QSignalSpy linked(board, &ZEnvironmentView::linkedEnvironmentRequested);
    QSignalSpy flew(board->navigationManager(), &ZBoardNavigation::requestSmoothWaypoint);

    doubleClickOn(graphicOf(QStringLiteral("other")));
    ASSERT_EQ(linked.count(), 1);
    // The bare file name is resolved against the library's env folder before the signal is sent.
    // Other.env is never written here, so the request does not depend on the file being there.
    EXPECT_EQ(linked[0].at(0).toString(), libraryDir(QStringLiteral("env")).filePath(QStringLiteral("Other.env")));
    EXPECT_EQ(linked[0].at(1).value<Settings>().value(QStringLiteral("route")).toString(), QStringLiteral("r9"));
    EXPECT_EQ(flew.count(), 0);

    doubleClickOn(graphicOf(QStringLiteral("self")));
    // The count stays at 1 from the first click, so the link to the own board raised no second
    // request.
    EXPECT_EQ(linked.count(), 1);
    ASSERT_EQ(flew.count(), 1);
    EXPECT_EQ(flew[0].at(0).toPointF(), QPointF(500, 500));
    EXPECT_TRUE(desktop.urls.isEmpty());
    // overrideCursor() is null only when the stack of override cursors is empty, so one unmatched
    // set on either path would show here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor is always restored";
}

// Only a local file can be an environment: a web page whose address happens
// to end in "env" opens in the browser.
TEST_F(BoardOpening, AWebAddressEndingInEnvOpensInTheBrowser)
{
    const QString page = QStringLiteral("https://example.org/board?view=env");
    boardWith({{QStringLiteral("page"), spec(page, QStringLiteral("website/webvideo"))}});
    QSignalSpy linked(board, &ZEnvironmentView::linkedEnvironmentRequested);
    doubleClickOn(graphicOf(QStringLiteral("page")));
    EXPECT_EQ(linked.count(), 0);
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl(page)});
}

TEST_F(BoardOpening, ASavedSearchGoesToTheSearchExecutor)
{
    // The item has no target at all. Its type alone selects the search, and the settings travel
    // with the signal unchanged.
    const QHash<QString, QVariant> settings{{QStringLiteral("searchCriteria"), QStringLiteral("blob")}};
    boardWith({{QStringLiteral("search"), spec(QString(), QStringLiteral("item search"), settings)}});
    QSignalSpy searched(board, &ZEnvironmentView::itemSearchRequested);
    doubleClickOn(graphicOf(QStringLiteral("search")));
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched[0].at(0).value<Settings>().value(QStringLiteral("searchCriteria")), QStringLiteral("blob"));
    // The second argument is the name the item was written under, as the spec sets no title.
    EXPECT_EQ(searched[0].at(1).toString(), QStringLiteral("search"));
    EXPECT_TRUE(desktop.urls.isEmpty());
}

TEST_F(BoardOpening, InProgramTargetsUseTheRegisteredViewerWindow)
{
    const QHash<QString, QVariant> inProgram{
        {QStringLiteral("openWithZelmor"), true}, {QStringLiteral("isLink"), true}};
    // Differs from inProgram by playInline alone, so any difference in how the two open comes from
    // that setting.
    QHash<QString, QVariant> inline_ = inProgram;
    inline_.insert(QStringLiteral("playInline"), true);
    boardWith({{QStringLiteral("paper"),
                   spec(QStringLiteral("/d/paper.pdf"), QStringLiteral("document/e-book"), inProgram)},
        {QStringLiteral("floating"), spec(QStringLiteral("/d/notes.md"), QStringLiteral("document/e-book"), inline_)},
        {QStringLiteral("outside"),
            spec(QStringLiteral("/d/other.pdf"), QStringLiteral("document/e-book"),
                {{QStringLiteral("isLink"), true}})}});

    // Nothing registered: the document opens outside.
    doubleClickOn(graphicOf(QStringLiteral("paper")));
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/paper.pdf"))});
    // Emptied so that the last check of this test sees only what opened outside after the viewers
    // were registered.
    desktop.urls.clear();

    QList<ZViewerOpenRequest> requests;
    // Counts each request and lets ensureWindow() create the window or reuse the one in the
    // request's slot. The factory passed to it is needed only when there is no window yet.
    auto opener = [&](const ZViewerOpenRequest& r) {
        requests.append(r);
        return ZViewerRegistry::ensureWindow(
            r, QStringLiteral("zboardtest"), [](QWidget* parent) { return new QWidget(parent, Qt::Window); });
    };
    // Both routes share one opener, so the slot in a request tells which route was taken. The
    // items have the same target type, and the file ending decides: .pdf goes to Pdf, .md to
    // Reader.
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Pdf, opener);
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Reader, opener);
    QSignalSpy acquired(board, &ZEnvironmentView::gamepadAcquireRequested);

    doubleClickOn(graphicOf(QStringLiteral("paper")));
    doubleClickOn(graphicOf(QStringLiteral("paper")));
    // Inline without an inline host opens the window of its kind.
    doubleClickOn(graphicOf(QStringLiteral("floating")));
    // Not to be opened in the program: the executor, never the viewer.
    doubleClickOn(graphicOf(QStringLiteral("outside")));

    // Two opens of the paper and one of the floating notes make three. The item without
    // openWithZelmor must not appear here.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].url, QUrl::fromLocalFile(QStringLiteral("/d/paper.pdf")));
    EXPECT_EQ(requests[0].defaultSize, QSize(900, 700));
    EXPECT_EQ(requests[0].parentWindow, window.get());
    // Addresses are compared, not windows: the request must point at the executor's own slot,
    // since a window stored through it is what the next open of that kind finds.
    EXPECT_EQ(requests[0].windowSlot, &board->targetExecutor()->windowSlot(ZTargetRoute::Pdf));
    EXPECT_EQ(requests[2].windowSlot, &board->targetExecutor()->windowSlot(ZTargetRoute::Reader));
    QWidget* pdfWindow = board->targetExecutor()->windowSlot(ZTargetRoute::Pdf);
    ASSERT_NE(pdfWindow, nullptr);
    // On an available area of 800 x 600, for example, the expected size is 800 x 600, as
    // boundedTo() takes the smaller of each dimension.
    EXPECT_EQ(pdfWindow->size(), QSize(900, 700).boundedTo(ZScreenFit::availableArea(pdfWindow).size()))
        << "the board's default, within the screen";
    // Every open through a viewer asks for the controller, including the second open of the paper,
    // which only reuses its window.
    ASSERT_EQ(acquired.count(), 3);
    EXPECT_EQ(acquired[0].at(0).value<QWidget*>(), pdfWindow);
    EXPECT_EQ(acquired[1].at(0).value<QWidget*>(), pdfWindow) << "the board keeps one window per kind";
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/other.pdf"))});
}

// A media target opens at once; the item's picture is read off the window's
// thread and comes to the player as its cover once decoded, in the player's
// window and inline over the item alike.
TEST_F(BoardOpening, AMediaTargetOpensAtOnceAndItsCoverComesWhenDecoded)
{
    const QHash<QString, QVariant> inProgram{
        {QStringLiteral("openWithZelmor"), true}, {QStringLiteral("isLink"), true}};
    QHash<QString, QVariant> inline_ = inProgram;
    inline_.insert(QStringLiteral("playInline"), true);
    boardWith({{QStringLiteral("song"),
                   spec(QStringLiteral("/m/song.mp3"), QStringLiteral("media (audio/video)"), inProgram)},
        {QStringLiteral("clip"), spec(QStringLiteral("/m/clip.mp3"), QStringLiteral("media (audio/video)"), inline_)}});

    // One record per open. The guarded pointer turns null if the board destroys the widget itself,
    // and the record is shared because the late callback can still hold it after the opener has
    // returned.
    struct Opened
    {
        QPixmap cover;
        QList<QPixmap> late;
        QPointer<QWidget> widget;
    };
    QList<std::shared_ptr<Opened>> opened;
    const auto open = [&](const ZViewerOpenRequest& r, Qt::WindowFlags flags) -> QWidget* {
        auto one = std::make_shared<Opened>();
        one->cover = r.cover;
        one->widget = new QWidget(flags == Qt::Window ? window.get() : nullptr, flags);
        // The request carries this object when a picture may follow. The callback collects
        // pictures in a list rather than keeping the last, so that a second delivery would be
        // noticed.
        if (r.lateCover)
            r.lateCover->show = [one](const QPixmap& picture) { one->late.append(picture); };
        opened.append(one);
        return one->widget;
    };
    ZViewerRegistry::registerWindowOpener(
        ZTargetRoute::Media, [&](const ZViewerOpenRequest& r) { return open(r, Qt::Window); });
    ZViewerRegistry::registerInlineFactory(
        ZTargetRoute::Media, [&](const ZViewerOpenRequest& r) { return open(r, Qt::Widget); });

    for (const QString name : {QStringLiteral("song"), QStringLiteral("clip")}) {
        SCOPED_TRACE(name.toStdString());
        // The board's own reads of its pictures end first: they fill the cache.
        QThreadPool::globalInstance()->waitForDone();
        // Handling events can deliver finished reads and start new ones, hence a wait before and
        // after it. The cache is cleared only then, or a late read could fill it again.
        pump();
        QThreadPool::globalInstance()->waitForDone();
        ZPictureCache::instance().clear();
        ZGraphicsItem* graphic = graphicOf(name);
        ASSERT_NE(graphic, nullptr);
        ASSERT_FALSE(graphic->item()->effectiveImageAtHand().has_value()) << "the picture would need a decode";
        // The counter belongs to the calling thread. If it is unchanged once the cover has
        // arrived, the decode took place on another thread.
        const int decodesHere = ZPictureCache::decodesOnThisThread();
        const qsizetype before = opened.size();
        board->openItemTarget(graphic->item(), graphic);
        // No events are handled between the call and this check, so the player must have been
        // created inside openItemTarget() itself.
        ASSERT_EQ(opened.size(), before + 1) << "the player opens before the picture is read";
        const std::shared_ptr<Opened> one = opened.last();
        EXPECT_TRUE(one->cover.isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !one->late.isEmpty(); }, 10000));
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
        ASSERT_EQ(one->late.size(), 1);
        EXPECT_EQ(one->late[0].size(), QSize(300, 150));
        // Pixel (150, 75) is the middle of the 300 x 150 picture. The limits accept a blue
        // slightly changed on its way through the file.
        const QColor middle = one->late[0].toImage().pixelColor(150, 75);
        EXPECT_TRUE(middle.blue() > 240 && middle.red() < 16 && middle.green() < 16) << middle.name().toStdString();
    }

    // A picture at hand comes with the open, and nothing is read later.
    ZGraphicsItem* song = graphicOf(QStringLiteral("song"));
    (void)song->item()->effectiveImage();
    ASSERT_TRUE(song->item()->effectiveImageAtHand().has_value());
    board->openItemTarget(song->item(), song);
    // Gives a wrongly started read the chance to deliver before the list is checked for being
    // empty.
    pump();
    EXPECT_EQ(opened.last()->cover.size(), QSize(300, 150));
    EXPECT_TRUE(opened.last()->late.isEmpty());
    // The board lets go of its inline widget before the loop deletes what is left. Deleting
    // through a guarded pointer that has become null does nothing.
    board->closeInlinePlayer();
    for (const auto& one : opened)
        delete one->widget.data();
}

TEST_F(BoardOpening, ANullItemOpensNothing)
{
    boardWith({});
    // Both pointers are null, so the call has to return before it looks at the item or at the
    // graphic.
    board->openItemTarget(nullptr, nullptr);
    EXPECT_TRUE(desktop.urls.isEmpty());
}

TEST_F(BoardOpening, PrewarmingTheWebViewerMakesItsWindowOnceAndHidesItAway)
{
    boardWith({});
    board->prewarmWebViewer(); // nothing registered: nothing happens
    EXPECT_EQ(board->targetExecutor()->windowSlot(ZTargetRoute::Web), nullptr);

    int prewarmed = 0;
    ZViewerRegistry::registerPrewarmer(ZTargetRoute::Web, [&](const ZViewerOpenRequest& r) {
        ++prewarmed;
        EXPECT_EQ(r.defaultSize, QSize(1024, 768));
        // Goes through the same slot as an ordinary open, so the prewarmed window is the one the
        // executor holds afterwards.
        QWidget* web = ZViewerRegistry::ensureWindow(
            r, QStringLiteral("zwebprewarm"), [](QWidget* parent) { return new QWidget(parent, Qt::Window); });
        web->show();
    });
    board->prewarmWebViewer();
    QWidget* web = board->targetExecutor()->windowSlot(ZTargetRoute::Web);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(prewarmed, 1);
    EXPECT_EQ(web->size(), QSize(1024, 768).boundedTo(ZScreenFit::availableArea(web).size()));
    // The window is shown far outside any screen, so it can be set up without appearing to the
    // user.
    EXPECT_EQ(web->pos(), QPoint(-30000, -30000));
    pump();
    EXPECT_FALSE(web->isVisible());
    // Once events have run, the window is hidden and no longer at the far position, so a later
    // open does not start from there.
    EXPECT_GT(web->x(), -30000);
}
