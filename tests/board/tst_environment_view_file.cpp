// The board and its environment file: open, the fitted first view, refused
// and missing files, the missing item files dialog, save and save as.
#include "tst_board_window.h"

#include "ZBackgroundItem.h"
#include "ZBoardNavigation.h"
#include "ZEnvironmentFile.h"
#include "ZGraphicsItem.h"
#include "ZMissingItemsDialog.h"
#include "ZTestHooks.h"
#include "ZTestSettle.h"

#include <QCheckBox>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPushButton>
#include <QSaveFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <QUndoCommand>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

using namespace BoardFixture;

namespace {

ZEnvironmentData sampleHeader()
{
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("stage.png");
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Tour");
    route.waypointOrder = {QStringLiteral("w1"), QStringLiteral("w2")};
    route.waypointNames
        = {{QStringLiteral("w1"), QStringLiteral("Start")}, {QStringLiteral("w2"), QStringLiteral("End")}};
    route.waypointViews
        = {{QStringLiteral("w1"), {50.0, QPointF(100, 200)}}, {QStringLiteral("w2"), {10.0, QPointF(5, 5)}}};
    header.routes.insert(QStringLiteral("r1"), route);
    header.currentRoute = QStringLiteral("r1");
    header.currentWaypointId = QStringLiteral("w2");
    ZPlaylistStruct playlist;
    playlist.playlistName = QStringLiteral("Show");
    playlist.itemOrder = {QStringLiteral("e1")};
    playlist.itemData = {{QStringLiteral("e1"), {true, QStringLiteral("alpha"), QTime(0, 0, 8)}}};
    header.playlists.insert(QStringLiteral("p1"), playlist);
    header.currentPlaylistId = QStringLiteral("p1");
    header.currentItemId = QStringLiteral("e1");
    header.takeOffPct = 50;
    header.landingPct = 20;
    header.roundTrip.insert(QStringLiteral("jsoncanvas"), QByteArray("{\"nodes\":[]}"));
    return header;
}

// Bottom-most first: a picture, a scaled picture, a label-only item, the first again.
QList<ZItemPlacement> samplePlacements()
{
    return {
        {QStringLiteral("alpha"), 1.0, QSize(400, 200), QPointF(100, 100)},
        {QStringLiteral("beta"), 0.5, QSize(150, 300), QPointF(500, 100)},
        {QStringLiteral("gamma"), 2.0, QSize(-1, -1), QPointF(900, 900)},
        {QStringLiteral("alpha"), 1.5, QSize(200, 100), QPointF(1200, 100)},
    };
}

class EnvironmentFileTest : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        writeBackground(QStringLiteral("stage.png"), QSize(2000, 1000), QColor(30, 30, 60));
        ItemSpec alpha;
        alpha.image = solidImage({800, 400}, Qt::red);
        alpha.label = QStringLiteral("Alpha");
        writeItem(QStringLiteral("alpha"), alpha);
        ItemSpec beta;
        beta.image = solidImage({300, 600}, Qt::green);
        writeItem(QStringLiteral("beta"), beta);
        ItemSpec gamma;
        gamma.label = QStringLiteral("Only words");
        writeItem(QStringLiteral("gamma"), gamma);
        samplePath = writeEnv(QStringLiteral("sample.env"), sampleHeader(), samplePlacements());
    }

    // Opens the sample and answers nothing: the sample has no missing items.
    void openSample()
    {
        makeBoard();
        ASSERT_TRUE(board->open(samplePath));
        pump();
    }

    void settleBackground() { ZTest::settleBackground(&*board); }

    QString samplePath;
};

} // namespace

// A background read that ends after the board opened another file, or took
// another background, is dropped: the board shows what it opened last.
TEST_F(EnvironmentFileTest, ABackgroundReadEndingAfterTheNextOpenIsDropped)
{
    writeBackground(QStringLiteral("other.png"), QSize(1200, 900), Qt::darkGreen);
    ZEnvironmentData bare = sampleHeader();
    bare.bgFilename.clear();
    const QString without = writeEnv(QStringLiteral("bare.env"), bare, samplePlacements());
    ZEnvironmentData green = sampleHeader();
    green.bgFilename = QStringLiteral("other.png");
    const QString other = writeEnv(QStringLiteral("other.env"), green, samplePlacements());

    makeBoard();
    ASSERT_TRUE(board->open(samplePath));
    ASSERT_TRUE(board->readingBackground());
    ASSERT_TRUE(board->open(without));
    settleBackground();
    EXPECT_TRUE(board->bgFilename().isEmpty());
    EXPECT_TRUE(board->backgroundItem()->pixmap().isNull());

    ASSERT_TRUE(board->open(samplePath));
    ASSERT_TRUE(board->open(other));
    settleBackground();
    EXPECT_EQ(board->bgFilename(), QStringLiteral("other.png"));
    EXPECT_EQ(board->backgroundItem()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::darkGreen));
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 1200, 900));

    // A background the user chooses while one is read wins over it.
    const QString chosen = QDir(ZTest::scratchDir()).filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(solidImage(QSize(600, 300), Qt::magenta).save(chosen));
    ASSERT_TRUE(board->open(samplePath));
    ASSERT_TRUE(board->setBackgroundPixmap(chosen));
    settleBackground();
    EXPECT_EQ(board->backgroundItem()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::magenta));
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 600, 300));
}

TEST_F(EnvironmentFileTest, OpenShowsTheItemsInStackingOrderOverTheBackground)
{
    makeBoard();
    stack->push(new QUndoCommand(QStringLiteral("before")));
    QSignalSpy zoomLevels(board, &ZEnvironmentView::zoomLevelsChanged);
    QSignalSpy waypoint(board->navigationManager(), &ZBoardNavigation::currentWaypointChanged);
    QSignalSpy playlist(board->navigationManager(), &ZBoardNavigation::currentPlaylistItemChanged);

    ASSERT_TRUE(board->open(samplePath));
    EXPECT_EQ(board->fileName(), samplePath);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(zoomLevels.count(), 1);
    EXPECT_EQ(board->bgFilename(), QStringLiteral("stage.png"));
    // The background is read on the pool; the board stands on the size its
    // header tells meanwhile, and shows the picture once it is read.
    EXPECT_TRUE(board->readingBackground());
    EXPECT_TRUE(board->backgroundItem()->pixmap().isNull());
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 2000, 1000));
    EXPECT_DOUBLE_EQ(board->takeOffPercent(), 50);
    EXPECT_DOUBLE_EQ(board->landingPercent(), 20);
    EXPECT_EQ(board->roundTrip(), sampleHeader().roundTrip);

    const ZEnvironmentData header = sampleHeader();
    EXPECT_EQ(board->navigationManager()->waypoints(), header.routes);
    EXPECT_EQ(board->navigationManager()->currentRouteId(), QStringLiteral("r1"));
    EXPECT_EQ(board->navigationManager()->currentWaypointId(), QStringLiteral("w2"));
    EXPECT_EQ(board->navigationManager()->playlists(), header.playlists);
    EXPECT_EQ(board->navigationManager()->currentEntryId(), QStringLiteral("e1"));
    ASSERT_EQ(waypoint.count(), 1);
    EXPECT_EQ(waypoint.first(), QList<QVariant>({QStringLiteral("r1"), QStringLiteral("w2")}));
    ASSERT_EQ(playlist.count(), 1);
    EXPECT_EQ(playlist.first(), QList<QVariant>({QStringLiteral("p1"), QStringLiteral("e1")}));

    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
    const QList<ZGraphicsItem*> items = board->boardItems();
    const QList<ZItemPlacement> placements = samplePlacements();
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->pos(), placements[i].pos) << i;
        EXPECT_DOUBLE_EQ(items[i]->scale(), placements[i].scale) << i;
        EXPECT_TRUE(items[i]->flags() & QGraphicsItem::ItemIsSelectable);
        EXPECT_TRUE(items[i]->flags() & QGraphicsItem::ItemIsFocusable);
        EXPECT_FALSE(items[i]->flags() & QGraphicsItem::ItemIsMovable) << "view mode";
        EXPECT_FALSE(items[i]->flags() & QGraphicsItem::ItemSendsGeometryChanges) << "view mode";
        EXPECT_EQ(items[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(items[0]->displaySize(), QSize(400, 200));
    EXPECT_EQ(items[1]->displaySize(), QSize(150, 300));
    // Its picture covers that size (a stand-in until the level of detail
    // has scaled the display picture on the pool).
    EXPECT_EQ(
        items[1]->pictureItem()->transform().mapRect(QRectF(QPointF(0, 0), items[1]->pictureItem()->pixmap().size())),
        QRectF(0, 0, 150, 300));
    EXPECT_EQ(items[2]->pictureItem(), nullptr);
    EXPECT_EQ(items[3]->displaySize(), QSize(200, 100));
    EXPECT_EQ(items[0]->item(), items[3]->item()) << "both copies hold the shared item";

    settleBackground();
    EXPECT_FALSE(board->readingBackground());
    EXPECT_EQ(board->backgroundItem()->pixmap().size(), QSize(2000, 1000));
    EXPECT_EQ(board->backgroundItem()->pixmap().toImage().pixelColor(10, 10), QColor(30, 30, 60));
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 2000, 1000));
}

TEST_F(EnvironmentFileTest, FirstViewShowsTheTakeOffPercentageCentred)
{
    writeBackground(QStringLiteral("stage.png"), QSize(4000, 2000), QColor(30, 30, 60));
    openSample();
    // 50 % of a 4000 x 2000 background in a 1000 x 500 viewport.
    EXPECT_DOUBLE_EQ(board->currentScale(), 0.5);
    EXPECT_DOUBLE_EQ(board->transform().m11(), 0.5);
    EXPECT_DOUBLE_EQ(board->transform().m22(), 0.5);
    const QPointF centre = board->mapToScene(board->viewport()->rect().center());
    EXPECT_NEAR(centre.x(), 2000, 2.5);
    EXPECT_NEAR(centre.y(), 1000, 2.5);
    EXPECT_DOUBLE_EQ(board->currentZoomPercent(), 50);
}

TEST_F(EnvironmentFileTest, OpeningAFileThatDoesNotExistReportsAndKeepsTheBoard)
{
    openSample();
    const QString missing = envPath(QStringLiteral("nowhere.env"));
    EXPECT_FALSE(board->open(missing));
    // The board says why; telling the user is its window's, once.
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_EQ(board->openError(),
        QStringLiteral("The file %1 does not exist. It may have been moved, renamed or deleted, or its drive may not "
                       "be connected.")
            .arg(missing));
    EXPECT_EQ(board->fileName(), samplePath);
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
}

TEST_F(EnvironmentFileTest, RefusedFileKeepsSceneBackgroundAndUndoHistory)
{
    openSample();
    ZBackgroundItem* background = board->backgroundItem();
    stack->push(new QUndoCommand(QStringLiteral("kept")));
    const QString itemFile = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("alpha.itm"));
    const QString notAnEnvironment = envPath(QStringLiteral("wrong.env"));
    ASSERT_TRUE(QFile::copy(itemFile, notAnEnvironment));

    EXPECT_FALSE(board->open(notAnEnvironment));
    EXPECT_EQ(board->backgroundItem(), background);
    EXPECT_EQ(background->scene(), board->scene());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(board->fileName(), samplePath);
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A save after the refusal writes the environment that is still shown.
    ASSERT_TRUE(board->save());
    const auto reread = ZEnvironmentFile::read(samplePath);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->placements, samplePlacements());
}

TEST_F(EnvironmentFileTest, OpenThenSaveWritesTheSameBytes)
{
    const QByteArray original = fileBytes(samplePath);
    openSample();
    ASSERT_TRUE(board->save());
    EXPECT_EQ(fileBytes(samplePath), original);
    EXPECT_FALSE(board->isUntitled());
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(EnvironmentFileTest, SaveKeepsStackingOrderScaleSizeAndPosition)
{
    openSample();
    QList<ZGraphicsItem*> items = board->boardItems();
    items[2]->setPos(10, 20);
    items[1]->setScale(0.75);
    items[3]->stackBefore(items[0]); // the second alpha goes to the bottom
    items[0]->applyPlacement(QPointF(7, 8), QSize(100, 50));
    ASSERT_TRUE(board->save());

    const auto reread = ZEnvironmentFile::read(samplePath);
    ASSERT_TRUE(reread);
    const QList<ZItemPlacement> expected = {
        {QStringLiteral("alpha"), 1.5, QSize(200, 100), QPointF(1200, 100)},
        {QStringLiteral("alpha"), 1.0, QSize(100, 50), QPointF(7, 8)},
        {QStringLiteral("beta"), 0.75, QSize(150, 300), QPointF(500, 100)},
        {QStringLiteral("gamma"), 2.0, QSize(-1, -1), QPointF(10, 20)},
    };
    EXPECT_EQ(reread->placements, expected);
    ZEnvironmentData header = sampleHeader();
    EXPECT_EQ(reread->header, header);
}

TEST_F(EnvironmentFileTest, PlacementWithoutSizeShowsThePictureAtItsDefaultSize)
{
    const QString path = writeEnv(QStringLiteral("unsized.env"), sampleHeader(),
        {{QStringLiteral("alpha"), 1.0, QSize(-1, -1), QPointF(0, 0)},
            {QStringLiteral("beta"), 1.0, QSize(0, 300), QPointF(0, 0)}});
    makeBoard();
    ASSERT_TRUE(board->open(path));
    const QList<ZGraphicsItem*> items = board->boardItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->displaySize(), QSize(400, 200));
    EXPECT_EQ(items[1]->displaySize(), QSize(200, 400));
}

TEST_F(EnvironmentFileTest, DamagedBodyShowsWhatCouldBeRead)
{
    // The last record (46 bytes) loses all but the start of its item name.
    QByteArray bytes = fileBytes(samplePath);
    bytes.chop(40);
    ASSERT_TRUE(ZTest::writeAll(samplePath, bytes));
    makeBoard();
    ASSERT_TRUE(board->open(samplePath));
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma"}));
    ASSERT_TRUE(board->holdsPartialRead());
    EXPECT_EQ(board->partialRead().placementsRead, 3);
    EXPECT_EQ(board->partialRead().placementsInFile, 4);
    EXPECT_EQ(ZEnvironmentView::partialReadMessage(board->partialRead()),
        QStringLiteral("Only 3 of 4 items could be read from this file."));
}

TEST_F(EnvironmentFileTest, APartlyReadFileIsNeverReplacedByAPlainSave)
{
    QByteArray bytes = fileBytes(samplePath);
    bytes.chop(40);
    ASSERT_TRUE(ZTest::writeAll(samplePath, bytes));
    makeBoard();
    ASSERT_TRUE(board->open(samplePath));

    // As the missing items dialog's removal saves: the name is asked for.
    EXPECT_FALSE(board->save()) << "cancelled";
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Save);
    EXPECT_EQ(fileBytes(samplePath), bytes);
    EXPECT_EQ(board->fileName(), samplePath);

    const QString copy = envPath(QStringLiteral("rescued.env"));
    prompt->fileAnswers.append({copy});
    EXPECT_TRUE(board->save());
    EXPECT_EQ(board->fileName(), copy);
    EXPECT_EQ(fileBytes(samplePath), bytes);
    EXPECT_EQ(ZEnvironmentFile::read(copy)->placements.size(), 3);
    EXPECT_FALSE(board->holdsPartialRead());

    // A whole file opened next leaves nothing of the old damage behind.
    ASSERT_TRUE(board->open(copy));
    EXPECT_FALSE(board->holdsPartialRead());
}

TEST_F(EnvironmentFileTest, UnsafePlacementNamesNeverReachTheDisk)
{
    ItemSpec outside;
    outside.image = solidImage({10, 10}, Qt::red);
    writeItem(QStringLiteral("outside"), outside);
    // The same item file, one folder above the item folder.
    const QString escaped = libraryFolder(QString()).filePath(QStringLiteral("escaped.itm"));
    QFile::remove(escaped);
    ASSERT_TRUE(QFile::copy(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("outside.itm")), escaped));
    const QString path = writeEnv(QStringLiteral("unsafe.env"), ZEnvironmentData(),
        {{QStringLiteral("../escaped"), 1.0, QSize(10, 10), QPointF(0, 0)},
            {QStringLiteral("outside"), 1.0, QSize(10, 10), QPointF(0, 0)}});
    makeBoard();
    ASSERT_TRUE(board->open(path));
    EXPECT_EQ(boardFilenames(), QStringList({"outside"}));
    EXPECT_FALSE(ZItem::peekItemFromStore(QStringLiteral("../escaped")));
    pump();
    EXPECT_FALSE(QApplication::activeModalWidget());
}

struct MissingCase
{
    const char* name;
    QList<bool> checked; // per missing file, before the button
    const char* button; // "checked", "all" or "ignore"
    bool rewritten;
    QStringList kept; // the missing items whose placements stay in the file
};

class MissingItemsTest : public EnvironmentFileTest, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(MissingItemsTest, DialogListsTheMissingFilesAndRemovesThemOnRequest)
{
    const MissingCase& c = GetParam();
    QList<ZItemPlacement> placements = samplePlacements();
    placements.insert(1, {QStringLiteral("ghost-one"), 1.0, QSize(10, 10), QPointF(0, 0)});
    placements.append({QStringLiteral("ghost-two"), 1.0, QSize(10, 10), QPointF(0, 0)});
    placements.append({QStringLiteral("ghost-one"), 2.0, QSize(10, 10), QPointF(5, 5)});
    const QString path = writeEnv(QStringLiteral("ghosts.env"), sampleHeader(), placements);
    const QByteArray before = fileBytes(path);

    makeBoard();
    QStringList listed;
    QString title;
    bool answered = false;
    onNextModal<ZMissingItemsDialog>([&](ZMissingItemsDialog* dialog) {
        title = dialog->windowTitle();
        const QList<QCheckBox*> boxes = dialog->checkBoxes();
        for (int i = 0; i < boxes.size(); ++i) {
            listed.append(boxes[i]->text());
            EXPECT_TRUE(boxes[i]->isChecked());
            boxes[i]->setChecked(c.checked.value(i, true));
        }
        const QString button = QString::fromLatin1(c.button);
        QPushButton* target = button == "checked" ? dialog->removeCheckedButton()
            : button == "all"                     ? dialog->removeAllButton()
                                                  : dialog->ignoreAllButton();
        answered = true;
        target->click();
    });
    ASSERT_TRUE(board->open(path));
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    pump();

    EXPECT_EQ(title, QStringLiteral("Missing Item Files"));
    EXPECT_EQ(listed, QStringList({"ghost-one.itm", "ghost-two.itm"}));
    // The placements of missing items stay where they stood, as read,
    // unless the user removed them; a later save keeps them too.
    QList<ZItemPlacement> expected = placements;
    expected.removeIf([&c](const ZItemPlacement& placement) {
        return placement.filename.startsWith(QLatin1String("ghost")) && !c.kept.contains(placement.filename);
    });
    if (c.rewritten) {
        const auto reread = ZEnvironmentFile::read(path);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->placements, expected);
        EXPECT_EQ(reread->header, sampleHeader());
    } else {
        EXPECT_EQ(fileBytes(path), before);
    }
    ASSERT_TRUE(board->save());
    const auto saved = ZEnvironmentFile::read(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->placements, expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MissingItemsTest,
    ::testing::Values(MissingCase{"IgnoreAllKeepsTheFile", {true, true}, "ignore", false,
                          {QStringLiteral("ghost-one"), QStringLiteral("ghost-two")}},
        MissingCase{"RemoveCheckedDropsTheCheckedOnes", {true, false}, "checked", true, {QStringLiteral("ghost-two")}},
        MissingCase{"RemoveCheckedWithNoneCheckedKeepsTheFile", {false, false}, "checked", false,
            {QStringLiteral("ghost-one"), QStringLiteral("ghost-two")}},
        MissingCase{"RemoveAllDropsAllMissing", {false, false}, "all", true, {}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(EnvironmentFileTest, FailedSaveReportsAndLeavesTheOldFile)
{
    openSample();
    const QByteArray before = fileBytes(samplePath);
    board->boardItems().first()->setPos(1, 2);
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });

    EXPECT_FALSE(board->save());
    EXPECT_EQ(fileBytes(samplePath), before);
    EXPECT_TRUE(board->isUntitled()) << "nothing was saved";
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Unable to save file: ") + samplePath);
    EXPECT_FALSE(prompt->asked[0].text.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ZTestHooks::setAtomicCommitStep(nullptr);
    EXPECT_TRUE(board->save());
    EXPECT_FALSE(board->isUntitled());
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(1, 2));
}

// --- saves written on the board's writer thread ---------------------------------

// Holds the commit of every environment file written while it lives until
// open() is called; other atomic writes pass.
class HeldEnvCommits
{
public:
    HeldEnvCommits()
    {
        ZTestHooks::setAtomicCommitStep([this](QSaveFile& file) {
            if (file.fileName().endsWith(QLatin1String(".env"))) {
                m_reached.release();
                m_gate.acquire();
            }
            return ZTestHooks::defaultAtomicCommitStep(file);
        });
    }
    ~HeldEnvCommits()
    {
        m_gate.release(1000);
        ZTestHooks::setAtomicCommitStep(nullptr);
    }
    HeldEnvCommits(const HeldEnvCommits&) = delete;
    HeldEnvCommits& operator=(const HeldEnvCommits&) = delete;

    // Waits until a write is held at its commit.
    bool reached() { return m_reached.tryAcquire(1, 10000); }
    void open(int writes = 1) { m_gate.release(writes); }

private:
    QSemaphore m_reached;
    QSemaphore m_gate;
};

// A board with every kind of placement: pictures, a scaled one, words only,
// an item placed twice and the placement of an item file that is missing,
// under a header with routes, playlists and values kept for other writers.
TEST_F(EnvironmentFileTest, ABackgroundSaveWritesTheBytesOfAWaitedSave)
{
    QList<ZItemPlacement> placements = samplePlacements();
    placements.insert(2, {QStringLiteral("ghost"), 1.25, QSize(90, 60), QPointF(-40, 30)});
    const QString path = writeEnv(QStringLiteral("every.env"), sampleHeader(), placements);
    const QByteArray original = fileBytes(path);
    makeBoard();
    bool answered = false;
    onNextModal<ZMissingItemsDialog>([&answered](ZMissingItemsDialog* dialog) {
        answered = true;
        dialog->ignoreAllButton()->click();
    });
    ASSERT_TRUE(board->open(path));
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    pump();

    QSignalSpy written(board, &ZEnvironmentView::saveWritten);
    ASSERT_TRUE(board->saveInBackground());
    EXPECT_TRUE(board->savesPending());
    EXPECT_TRUE(board->waitForSaves());
    EXPECT_FALSE(board->savesPending());
    EXPECT_EQ(fileBytes(path), original);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][1].toBool(), true);

    // A changed board: the background save and the waited one agree byte for byte.
    board->boardItems().at(1)->setPos(321, 123);
    board->boardItems().at(2)->setScale(3.0);
    ASSERT_TRUE(board->save());
    const QByteArray waited = fileBytes(path);
    ASSERT_NE(waited, original);
    QFile::remove(path);
    ASSERT_TRUE(board->saveInBackground());
    ASSERT_TRUE(board->waitForSaves());
    EXPECT_EQ(fileBytes(path), waited);
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// What is written is the board as it was when Save was asked for, whatever
// changes while the write goes; a second save waits for the first and
// writes after it, so the file ends with the later board.
TEST_F(EnvironmentFileTest, ABackgroundSaveWritesTheBoardAsAskedAndQueuesTheNext)
{
    openSample();
    HeldEnvCommits held;
    QSignalSpy written(board, &ZEnvironmentView::saveWritten);
    ZGraphicsItem* moved = board->boardItems().first();

    moved->setPos(11, 12);
    ASSERT_TRUE(board->saveInBackground());
    ASSERT_TRUE(held.reached());
    moved->setPos(21, 22);
    ASSERT_TRUE(board->saveInBackground());
    moved->setPos(31, 32); // never saved
    pump();
    EXPECT_EQ(written.size(), 0);
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(100, 100)) << "nothing committed";

    held.open();
    ASSERT_TRUE(held.reached()) << "the second write starts once the first is committed";
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(11, 12));
    held.open();
    EXPECT_TRUE(board->waitForSaves());
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(21, 22));
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0][1].toBool());
    EXPECT_TRUE(written[1][1].toBool());
}

// A write that fails in the background is told once, with its reason, the
// file stays as it was, and the next save writes.
TEST_F(EnvironmentFileTest, AFailedBackgroundSaveIsReportedWhenItEnds)
{
    openSample();
    const QByteArray before = fileBytes(samplePath);
    board->boardItems().first()->setPos(1, 2);
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    QSignalSpy written(board, &ZEnvironmentView::saveWritten);

    ASSERT_TRUE(board->saveInBackground());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->savesPending(); }, 10000)) << "settled by the event loop";
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].toString(), samplePath);
    EXPECT_FALSE(written[0][1].toBool());
    EXPECT_FALSE(board->waitForSaves());
    EXPECT_EQ(fileBytes(samplePath), before);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Unable to save file: ") + samplePath);

    ZTestHooks::setAtomicCommitStep(nullptr);
    ASSERT_TRUE(board->saveInBackground());
    EXPECT_TRUE(board->waitForSaves());
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(1, 2));
    EXPECT_EQ(prompt->asked.size(), 1);
}

// Opening the file again while its save is writing reads what was saved.
TEST_F(EnvironmentFileTest, ReopeningWhileTheSaveWritesReadsTheSavedBoard)
{
    openSample();
    board->boardItems().first()->setPos(7, 9);
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        QThread::msleep(300);
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    ASSERT_TRUE(board->saveInBackground());
    ASSERT_TRUE(board->open(samplePath));
    EXPECT_FALSE(board->savesPending());
    EXPECT_EQ(board->boardItems().first()->pos(), QPointF(7, 9));
}

// A board that goes while its write is held still writes it whole.
TEST_F(EnvironmentFileTest, ABoardDestroyedWhileItsSaveIsWritingFinishesTheWrite)
{
    openSample();
    board->boardItems().first()->setPos(5, 6);
    {
        HeldEnvCommits held;
        ASSERT_TRUE(board->saveInBackground());
        ASSERT_TRUE(held.reached());
        std::thread release([&held] {
            QThread::msleep(200);
            held.open();
        });
        window.reset();
        release.join();
    }
    EXPECT_EQ(ZEnvironmentFile::read(samplePath)->placements.first().pos, QPointF(5, 6));
}

TEST_F(EnvironmentFileTest, SaveWithoutAFileNameFailsSilently)
{
    makeBoard();
    const QString shown = board->fileName();
    EXPECT_FALSE(board->saveTo(QString()));
    EXPECT_EQ(board->fileName(), shown);
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(EnvironmentFileTest, SaveAsAsksInTheEnvFolderAndKeepsTheNameUnlessWritten)
{
    openSample();
    EXPECT_FALSE(board->saveAs()) << "cancelled";
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests[0].mode, ZPrompt::FileRequest::Mode::Save);
    EXPECT_EQ(prompt->fileRequests[0].caption, QStringLiteral("Save File"));
    EXPECT_EQ(QDir(prompt->fileRequests[0].directory), libraryFolder(QStringLiteral("env")));
    EXPECT_EQ(prompt->fileRequests[0].filter, QStringLiteral("Environment Files (*.env)"));
    EXPECT_EQ(board->fileName(), samplePath);

    const QString copy = envPath(QStringLiteral("copy.env"));
    prompt->fileAnswers.append({copy});
    EXPECT_TRUE(board->saveAs());
    EXPECT_EQ(board->fileName(), copy);
    EXPECT_EQ(ZEnvironmentFile::read(copy)->placements, samplePlacements());

    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    prompt->fileAnswers.append({envPath(QStringLiteral("never.env"))});
    EXPECT_FALSE(board->saveAs());
    EXPECT_EQ(board->fileName(), copy);
    EXPECT_FALSE(QFile::exists(envPath(QStringLiteral("never.env"))));
}

TEST_F(EnvironmentFileTest, ReloadingNavigationKeepsTheCurrentChoice)
{
    openSample();
    board->navigationManager()->setCurrentWaypoint(QStringLiteral("r1"), QStringLiteral("w1"));
    ZEnvironmentData changed = sampleHeader();
    changed.routes[QStringLiteral("r1")].routeName = QStringLiteral("Renamed tour");
    changed.playlists.clear();
    changed.takeOffPct = 80;
    ZEnvironmentFile::write(samplePath, changed, samplePlacements());

    board->reloadNavigationFromFile();
    EXPECT_EQ(board->navigationManager()->waypoints(), changed.routes);
    EXPECT_TRUE(board->navigationManager()->playlists().isEmpty());
    EXPECT_EQ(board->navigationManager()->currentWaypointId(), QStringLiteral("w1"));
    EXPECT_DOUBLE_EQ(board->takeOffPercent(), 50) << "zoom levels are not reloaded";
}

TEST_F(EnvironmentFileTest, PlacementRecordsStreamOneGraphic)
{
    makeBoard();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ZGraphicsItem* graphic = board->createSceneItem(samplePlacements().at(1));
        ASSERT_NE(graphic, nullptr);
        ZEnvironmentView::saveZGraphicsItem(graphic, out);
        delete graphic;
    }
    QDataStream in(bytes);
    ZGraphicsItem* restored = board->loadZGraphicsItem(in);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(ZEnvironmentView::placementOf(restored), samplePlacements().at(1));
    delete restored;
    EXPECT_EQ(board->createSceneItem({QStringLiteral("no-such-item"), 1.0, QSize(), QPointF()}), nullptr);
    EXPECT_EQ(ZItem::takeMissingItems(), QStringList({"no-such-item"}));
    EXPECT_EQ(board->createSceneItem({QStringLiteral("../itm/alpha"), 1.0, QSize(), QPointF()}), nullptr);
    EXPECT_TRUE(ZItem::takeMissingItems().isEmpty()) << "an unsafe name is refused, not looked for";
}

// However many graphics were selected, the board's selection hears once
// that they went, whether another file is opened or the window empties the
// board as it closes: each selected graphic deleted alone would have the
// scene tell it, and the board read the whole selection each time.
struct EmptyingCase
{
    const char* name;
    std::function<void(ZEnvironmentView*, const QString&)> empty;
};

void PrintTo(const EmptyingCase& emptying, std::ostream* out)
{
    *out << emptying.name;
}

class EmptyingTheBoard : public EnvironmentFileTest, public ::testing::WithParamInterface<EmptyingCase>
{
};

TEST_P(EmptyingTheBoard, TellsTheSelectionOnce)
{
    openSample();
    for (ZGraphicsItem* graphic : board->boardItems())
        graphic->setSelected(true);
    ASSERT_EQ(board->scene()->selectedItems().size(), 4);
    pump();
    QSignalSpy told(board->scene(), &QGraphicsScene::selectionChanged);
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    GetParam().empty(board, samplePath);
    pump();
    EXPECT_EQ(told.count(), 1);
    ASSERT_EQ(names.count(), 1);
    EXPECT_TRUE(names.last().at(0).value<QList<QString>>().isEmpty());
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EnvironmentFile, EmptyingTheBoard,
    ::testing::Values(EmptyingCase{"OpenAnotherFile",
                          [](ZEnvironmentView* view, const QString& path) { ASSERT_TRUE(view->open(path)); }},
        EmptyingCase{"EmptyTheScene", [](ZEnvironmentView* view, const QString&) { view->emptyScene(); }}),
    [](const ::testing::TestParamInfo<EmptyingCase>& info) { return std::string(info.param.name); });

TEST_F(EnvironmentFileTest, OpeningAnotherFileDropsTheSelectionWithTheOldGraphics)
{
    openSample();
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    board->boardItems().first()->setSelected(true);
    ASSERT_FALSE(names.isEmpty());
    ASSERT_TRUE(board->open(samplePath));
    pump();
    EXPECT_TRUE(names.last().at(0).value<QList<QString>>().isEmpty());
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
}

// A board replaced by another lets go of its graphics a few at a time, the
// event loop turning between them, and what the open shows is the new
// board alone.
TEST_F(EnvironmentFileTest, ReplacingABoardLetsGoOfItsGraphicsBetweenTurns)
{
    openSample();
    ASSERT_EQ(board->boardItems().size(), 4);
    QList<qsizetype> heldAtTurns;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] { heldAtTurns.append(board->boardItems().size()); });
    turn.start();
    ZTestHooks::setBoardEventTurnMs(0);
    const bool opened = board->open(samplePath);
    ZTestHooks::setBoardEventTurnMs(-1);
    turn.stop();
    ASSERT_TRUE(opened);
    pump();
    // Some turn saw the old board part gone.
    EXPECT_TRUE(std::any_of(heldAtTurns.cbegin(), heldAtTurns.cend(), [](qsizetype n) { return n > 0 && n < 4; }));
    EXPECT_EQ(boardFilenames(), QStringList({"alpha", "beta", "gamma", "alpha"}));
}

namespace {

// A board of a few hundred placements of four items, none of them where
// another is: enough graphics for many slices when each slice makes, joins
// or lets go of one.
class SlicedOpenTest : public EnvironmentFileTest
{
protected:
    static constexpr int Placements = 240;

    void SetUp() override
    {
        EnvironmentFileTest::SetUp();
        ItemSpec delta;
        delta.image = solidImage({200, 200}, Qt::blue);
        writeItem(QStringLiteral("delta"), delta);
        const QStringList names{"alpha", "beta", "gamma", "delta"};
        for (int i = 0; i < Placements; ++i) {
            // Not grouped by item: the graphics are made item by item, and
            // must still stack in file order.
            manyPlacements.append({names.at((i * 7 / 3) % 4), 1.0 + (i % 3) * 0.5, QSize(80 + i % 5, 60),
                QPointF((i % 20) * 150.0, (i / 20) * 120.0)});
        }
        manyPath = writeEnv(QStringLiteral("many.env"), ZEnvironmentData(), manyPlacements);
    }

    void TearDown() override
    {
        ZTestHooks::setBoardEventTurnMs(-1);
        EnvironmentFileTest::TearDown();
    }

    // The item graphics the scene holds, bottom-most first, as name, place,
    // scale and size: graphics no list of the board knows of included.
    QStringList stacked() const
    {
        QStringList shown;
        const QList<QGraphicsItem*> items = board->scene()->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : items) {
            const auto* graphic = dynamic_cast<ZGraphicsItem*>(item);
            if (!graphic || graphic->parentItem())
                continue;
            shown.append(QStringLiteral("%1 %2,%3 x%4 %5x%6")
                             .arg(graphic->item()->filename)
                             .arg(graphic->pos().x())
                             .arg(graphic->pos().y())
                             .arg(graphic->scale())
                             .arg(graphic->displaySize().width())
                             .arg(graphic->displaySize().height()));
        }
        return shown;
    }

    static QStringList namesOf(const QList<ZItemPlacement>& placements)
    {
        QStringList names;
        for (const ZItemPlacement& placement : placements)
            names.append(placement.filename);
        return names;
    }

    QList<ZItemPlacement> manyPlacements;
    QString manyPath;
};

} // namespace

// However small its slices, an open ends with the graphics an open in the
// usual slices makes, in the file's stacking order, telling the same.
TEST_F(SlicedOpenTest, GraphicsMadeInTheSmallestSlicesStackAsTheFileSays)
{
    makeBoard();
    QSignalSpy zoomLevels(board, &ZEnvironmentView::zoomLevelsChanged);
    ASSERT_TRUE(board->open(manyPath));
    pump();
    const QStringList usual = stacked();
    ASSERT_EQ(usual.size(), Placements);
    for (int i = 0; i < Placements; ++i) {
        const ZItemPlacement& placement = manyPlacements.at(i);
        ASSERT_TRUE(usual.at(i).startsWith(QStringLiteral("%1 %2,%3 x%4 ")
                                               .arg(placement.filename)
                                               .arg(placement.pos.x())
                                               .arg(placement.pos.y())
                                               .arg(placement.scale)))
            << i << " " << usual.at(i).toStdString();
    }

    ASSERT_TRUE(board->open(samplePath));
    ZTestHooks::setBoardEventTurnMs(0);
    int turns = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start();
    ASSERT_TRUE(board->open(manyPath));
    turn.stop();
    pump();
    EXPECT_GT(turns, Placements) << "one graphic a slice, made and joined";
    EXPECT_EQ(stacked(), usual);
    EXPECT_EQ(boardFilenames(), namesOf(manyPlacements));
    EXPECT_EQ(zoomLevels.count(), 3) << "once an open";
}

struct SecondOpenCase
{
    const char* name;
    // Whether the turn is where the second open starts, the first open
    // having replaced the sample by the board of many placements.
    std::function<bool(const QList<ZGraphicsItem*>&)> atTurn;
    bool secondReadable;
};

class SecondOpenMidway : public SlicedOpenTest, public ::testing::WithParamInterface<SecondOpenCase>
{
};

// A second open that starts while the first still turns the event loop wins:
// the board is the second file's alone, and the first gives up quietly. A
// second file that is refused leaves the first to finish.
TEST_P(SecondOpenMidway, EndsWithOnlyTheLaterBoard)
{
    const SecondOpenCase& param = GetParam();
    const QString refused = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("refused.env"));
    {
        QFile file(refused);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an environment at all");
    }
    openSample();
    ZTestHooks::setBoardEventTurnMs(0);
    std::optional<bool> secondOpened;
    QString secondError;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (secondOpened || !param.atTurn(board->boardItems()))
            return;
        secondOpened = board->open(param.secondReadable ? samplePath : refused);
        secondError = board->openError();
    });
    turn.start();
    const bool firstOpened = board->open(manyPath);
    const QString firstError = board->openError();
    turn.stop();
    ZTestHooks::setBoardEventTurnMs(-1);
    pump();

    ASSERT_TRUE(secondOpened.has_value()) << "the second open never started";
    if (param.secondReadable) {
        EXPECT_TRUE(*secondOpened);
        EXPECT_FALSE(firstOpened);
        EXPECT_TRUE(firstError.isEmpty()) << firstError.toStdString();
        EXPECT_EQ(board->fileName(), samplePath);
        EXPECT_EQ(boardFilenames(), namesOf(samplePlacements()));
        EXPECT_EQ(stacked().size(), samplePlacements().size()) << stacked().join(u'\n').toStdString();
    } else {
        EXPECT_FALSE(*secondOpened);
        EXPECT_FALSE(secondError.isEmpty());
        EXPECT_TRUE(firstOpened);
        EXPECT_EQ(board->fileName(), manyPath);
        EXPECT_EQ(boardFilenames(), namesOf(manyPlacements));
        EXPECT_EQ(stacked().size(), Placements);
    }
    // Nothing either open left behind is deleted again by the next.
    ASSERT_TRUE(board->open(manyPath));
    pump();
    EXPECT_EQ(boardFilenames(), namesOf(manyPlacements));
    EXPECT_EQ(stacked().size(), Placements);
}

namespace {

bool holdsDelta(const QList<ZGraphicsItem*>& graphics)
{
    return std::any_of(graphics.cbegin(), graphics.cend(),
        [](const ZGraphicsItem* g) { return g->item() && g->item()->filename == QLatin1String("delta"); });
}

// The sample's four graphics partly let go of.
bool oldBoardGoing(const QList<ZGraphicsItem*>& graphics)
{
    return !graphics.isEmpty() && graphics.size() < 4 && !holdsDelta(graphics);
}
bool nothingJoinedYet(const QList<ZGraphicsItem*>& graphics)
{
    return graphics.isEmpty();
}
bool joiningHalfway(const QList<ZGraphicsItem*>& graphics)
{
    return holdsDelta(graphics) && graphics.size() > 100;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EnvironmentFile, SecondOpenMidway,
    ::testing::Values(SecondOpenCase{"WhileTheOldBoardGoes", oldBoardGoing, true},
        SecondOpenCase{"WhileGraphicsAreMade", nothingJoinedYet, true},
        SecondOpenCase{"WhileGraphicsJoin", joiningHalfway, true},
        SecondOpenCase{"RefusedWhileGraphicsAreMade", nothingJoinedYet, false},
        SecondOpenCase{"RefusedWhileGraphicsJoin", joiningHalfway, false}),
    [](const ::testing::TestParamInfo<SecondOpenCase>& info) { return std::string(info.param.name); });

// An open cancelled midway stops at its next turn and leaves nothing it had
// not put on the board yet.
TEST_F(SlicedOpenTest, ACancelledOpenStopsAtItsNextTurn)
{
    openSample();
    ZTestHooks::setBoardEventTurnMs(0);
    qsizetype joinedAtCancel = -1;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (joinedAtCancel < 0 && joiningHalfway(board->boardItems())) {
            joinedAtCancel = board->boardItems().size();
            board->cancelOpen();
        }
    });
    turn.start();
    const bool opened = board->open(manyPath);
    turn.stop();
    ZTestHooks::setBoardEventTurnMs(-1);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(board->openError().isEmpty());
    ASSERT_GT(joinedAtCancel, 0);
    EXPECT_EQ(board->boardItems().size(), joinedAtCancel);
    EXPECT_EQ(stacked().size(), joinedAtCancel);
}
