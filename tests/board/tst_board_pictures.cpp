// Decoded pictures on a board: what a settled board holds against the
// viewport and the picture cache's budget, the hold-everything setting, and
// inline environments, which never read the larger tiers of their item.
#include "tst_board_edit_fixture.h"

#include "ZAgentResults.h"
#include "ZBoardCommands.h"
#include "ZEnvJsonApi.h"
#include "ZLodManager.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QGraphicsPixmapItem>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QSet>
#include <QThreadPool>
#include <QUndoStack>

#include <functional>
#include <iterator>

namespace {

constexpr int Columns = 10;
constexpr int Rows = 10;
// A small budget, so the bound below is one the cache has to keep.
constexpr qint64 TestBudget = qint64(8) * 1024 * 1024;

void settleBoard(ZEnvironmentView*)
{
    for (int i = 0; i < 20; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        BoardFixture::pump();
    }
}

// Pixels of every pixmap the board's graphics show.
qint64 shownPixels(const ZEnvironmentView* board)
{
    qint64 pixels = 0;
    for (const ZGraphicsItem* g : board->boardItems()) {
        if (g->pictureItem())
            pixels += qint64(g->pictureItem()->pixmap().width()) * g->pictureItem()->pixmap().height();
    }
    return pixels;
}

} // namespace

class BoardPicturesTest : public BoardEditTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        ZPictureCache::setLoadAllImagesInMemory(GetParam());
        m_budget = ZPictureCache::instance().budget();
        ZPictureCache::instance().setBudget(TestBudget);
        ZPictureCache::instance().clear();
    }
    void TearDown() override
    {
        ZPictureCache::instance().setBudget(m_budget);
        ZPictureCache::setLoadAllImagesInMemory(false);
        BoardEditTest::TearDown();
    }

    // 100 items of 1600 x 1200 pictures (display picture 400 x 300), each
    // placed at 180 x 90 over the whole 2000 x 1000 background.
    void openGrid()
    {
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Columns * Rows; ++i) {
            const QString name = QStringLiteral("grid-%1").arg(i);
            writeSquare(name, QSize(1600, 1200), QColor::fromHsv((i * 37) % 360, 200, 200));
            placements.append(
                BoardEdit::placedAt(name, QPointF((i % Columns) * 200.0, (i / Columns) * 100.0), 1.0, QSize(180, 90)));
        }
        openBoard(placements, false);
    }

    // The grid's item files and board file: Columns x Rows graphics of
    // 180 x 90 with 1600 x 1200 pictures, 200 x 100 apart. Returns the board
    // file.
    QString writeGrid()
    {
        QList<ZItemPlacement> placements;
        for (int i = 0; i < Columns * Rows; ++i) {
            const QString name = QStringLiteral("grid-%1").arg(i);
            writeSquare(name, QSize(1600, 1200), QColor::fromHsv((i * 37) % 360, 200, 200));
            placements.append(
                BoardEdit::placedAt(name, QPointF((i % Columns) * 200.0, (i / Columns) * 100.0), 1.0, QSize(180, 90)));
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("edit-bg.png");
        return BoardFixture::writeEnv(QStringLiteral("edit.env"), header, placements);
    }

    // The grid opened as the program opens a board, then shown from its
    // top-left corner at scale 1 and settled.
    void openGridAtTheTopLeft()
    {
        const QString path = writeGrid();
        makeBoard();
        ASSERT_TRUE(board->open(path));
        BoardFixture::pump();
        board->showAtScale(1.0);
        board->centerOn(QPointF(ViewportWidth / 2.0, ViewportHeight / 2.0));
        board->updateVisibleItemLod();
        settleBoard(board);
    }

    qint64 m_budget = 0;
};

// A board places more items than the picture cache holds, each four times
// in turn: opening it decodes no display picture itself (with every picture
// held in memory, the records hold them already); every graphic shows a
// stand-in covering its display size, one per item and size; the graphics
// stack in file order; once the view settles, every graphic in view shows
// its display picture, scaled on the pool.
TEST_P(BoardPicturesTest, OpeningDecodesEachDisplayPictureOnceAtMostAndOnlyForGraphicsInView)
{
    const bool keepAll = GetParam();
    constexpr int Distinct = 25;
    // 25 display pictures of 400 x 300 take more than the test's budget.
    ASSERT_GT(qint64(Distinct) * 400 * 300 * 4, TestBudget);
    QList<ZItemPlacement> placements;
    for (int i = 0; i < Columns * Rows; ++i) {
        const QString name = QStringLiteral("turn-%1").arg(i % Distinct);
        if (i < Distinct)
            writeSquare(name, QSize(1600, 1200), QColor::fromHsv((i * 37) % 360, 200, 200));
        // Far apart: the view shows only a few of them.
        placements.append(
            BoardEdit::placedAt(name, QPointF((i % Columns) * 500.0, (i / Columns) * 300.0), 1.0, QSize(180, 90)));
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("edit-bg.png");
    const QString path = BoardFixture::writeEnv(QStringLiteral("turns.env"), header, placements);
    makeBoard();
    const int decodesBefore = ZPictureCache::instance().decodes();
    ASSERT_TRUE(board->open(path));
    const int decoded = ZPictureCache::instance().decodes() - decodesBefore;
    // The view the graphics were made in: the open moves it only later.
    const QRectF area = board->mapToScene(board->viewport()->rect()).boundingRect();

    QList<ZGraphicsItem*> stacked;
    for (QGraphicsItem* item : board->scene()->items(Qt::AscendingOrder)) {
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item); graphic && !graphic->parentItem())
            stacked.append(graphic);
    }
    ASSERT_EQ(stacked.size(), placements.size());
    QSet<QString> inView;
    QHash<QString, qint64> standIns;
    for (int i = 0; i < stacked.size(); ++i) {
        const ZGraphicsItem* g = stacked.at(i);
        EXPECT_EQ(g->item()->filename, placements.at(i).filename) << i;
        EXPECT_EQ(g->pos(), placements.at(i).pos) << i;
        EXPECT_EQ(g->displaySize(), QSize(180, 90)) << i;
        // The picture covers the display size, whatever its own width.
        EXPECT_EQ(g->pictureItem()->mapRectToParent(g->pictureItem()->boundingRect()), QRectF(0, 0, 180, 90)) << i;
        const bool seen = g->sceneBoundingRect().intersects(area);
        if (seen)
            inView.insert(g->item()->filename);
        if (keepAll) {
            // The hold-everything setting makes no stand-ins.
            if (seen) {
                EXPECT_EQ(g->pictureItem()->pixmap().width(), 180) << i;
            } else {
                EXPECT_LT(g->pictureItem()->pixmap().width(), 180) << i;
            }
        } else {
            EXPECT_LT(g->pictureItem()->pixmap().width(), 180) << i;
            const qint64 first = standIns.value(g->item()->filename, g->pictureItem()->pixmap().cacheKey());
            standIns.insert(g->item()->filename, first);
            EXPECT_EQ(g->pictureItem()->pixmap().cacheKey(), first) << i;
        }
    }
    ASSERT_FALSE(inView.isEmpty());
    ASSERT_LT(inView.size(), Distinct);
    if (!keepAll) {
        EXPECT_EQ(decoded, 0);
    }

    BoardFixture::pump();
    setViewScale(1.0);
    board->updateVisibleItemLod();
    settleBoard(board);
    const QRectF settled = board->mapToScene(board->viewport()->rect()).boundingRect();
    for (const ZGraphicsItem* g : std::as_const(stacked)) {
        if (g->sceneBoundingRect().intersects(settled)) {
            EXPECT_EQ(g->pictureItem()->pixmap().width(), 180) << g->item()->filename.toStdString();
        }
    }
}

TEST_P(BoardPicturesTest, ASettledOverviewHoldsAtMostThreeViewportsOfPixelsBesideTheCache)
{
    const bool keepAll = GetParam();
    openGrid();
    ASSERT_EQ(board->boardItems().size(), Columns * Rows);
    // Shown at their placement size the pictures would take more than three
    // viewports: the bound holds only through the level of detail.
    const qint64 viewportPixels = qint64(ViewportWidth) * ViewportHeight;
    ASSERT_GT(qint64(Columns) * Rows * 180 * 90, 3 * viewportPixels);

    // The whole background in view: every item covers 90 device pixels.
    setViewScale(0.5);
    board->updateVisibleItemLod();
    settleBoard(board);

    const ZPictureCache& cache = ZPictureCache::instance();
    EXPECT_LE(cache.bytesHeld(), TestBudget);
    EXPECT_LE(shownPixels(board), 3 * viewportPixels);
    EXPECT_LE(shownPixels(board) + cache.pixelsHeld(), 3 * viewportPixels + TestBudget / 4);
    for (const ZGraphicsItem* g : board->boardItems()) {
        EXPECT_EQ(g->pictureItem()->pixmap().width(), 90) << g->item()->filename.toStdString();
        EXPECT_EQ(g->displaySize(), QSize(180, 90));
        // Records and graphics hold decoded pictures only when asked to.
        EXPECT_EQ(g->item()->image.isNull(), !keepAll);
        EXPECT_EQ(g->lod().holdsPicture(), keepAll);
    }
}

TEST_P(BoardPicturesTest, ZoomingInStillReachesTheFullPictureAndBackOut)
{
    openGrid();
    ZGraphicsItem* g = graphic(0);
    ZTestHooks::setBoardScale(*board, 10.0);
    ZTestHooks::levelOfDetail(*g).update(10.0);
    settleBoard(board);
    ZTestHooks::levelOfDetail(*g).update(10.0);
    settleBoard(board);
    EXPECT_EQ(g->lod().tier(), 3);
    EXPECT_EQ(g->pictureItem()->pixmap().width(), 1600);
    // Back out once the cache handed its pictures back at rest: the
    // graphic keeps what it shows while the pool reads the display picture.
    ZPictureCache::instance().clear();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    ZTestHooks::setBoardScale(*board, 0.5);
    ZTestHooks::levelOfDetail(*g).update(0.5);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_EQ(g->lod().sourceSize(), QSize(400, 300));
    EXPECT_EQ(g->pictureItem()->pixmap().width(), 1600);
    settleBoard(board);
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_EQ(g->pictureItem()->pixmap().width(), 90);
    EXPECT_EQ(g->lod().holdsPicture(), GetParam());
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
}

// Item files written without their smallest tier (by an older or another
// writer): the open still decodes nothing on the window's thread, the pool
// reading a stand-in from the display tier; once settled the graphics in
// view show their picture at its detail.
TEST_P(BoardPicturesTest, OpeningItemFilesWithoutTheirSmallestTierDecodesNothingOnTheWindowsThread)
{
    const QString path = writeGrid();
    for (int i = 0; i < Columns * Rows; ++i) {
        QFile file(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("grid-%1.itm").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The tier table follows the 12-byte header: no smallest tier.
        ASSERT_TRUE(file.seek(12));
        ASSERT_EQ(file.write(QByteArray(16, '\0')), 16);
    }
    makeBoard();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    ASSERT_TRUE(board->open(path));
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    for (const ZGraphicsItem* g : board->boardItems()) {
        EXPECT_EQ(g->pictureItem()->mapRectToParent(g->pictureItem()->boundingRect()), QRectF(0, 0, 180, 90));
        if (!GetParam()) {
            EXPECT_LT(g->pictureItem()->pixmap().width(), 180);
        }
    }

    BoardFixture::pump();
    setViewScale(1.0);
    board->updateVisibleItemLod();
    settleBoard(board);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    const QRectF settled = board->mapToScene(board->viewport()->rect()).boundingRect();
    int seen = 0;
    for (const ZGraphicsItem* g : board->boardItems()) {
        if (g->sceneBoundingRect().intersects(settled)) {
            ++seen;
            EXPECT_EQ(g->pictureItem()->pixmap().width(), 180) << g->item()->filename.toStdString();
        }
    }
    EXPECT_GT(seen, 0);
}

TEST_P(BoardPicturesTest, GraphicsOutsideTheViewAtOpeningHoldOnlyTheNarrowestPictureUntilSeen)
{
    const QString path = writeGrid();
    makeBoard();
    ASSERT_TRUE(board->open(path));
    ASSERT_EQ(board->boardItems().size(), Columns * Rows);

    // A quarter of the background is in view at scale 1, so both kinds are there.
    const QRectF inView = board->mapToScene(board->viewport()->rect()).boundingRect();
    const auto coveredRect = [](const ZGraphicsItem* g) {
        return g->pictureItem()->transform().mapRect(QRectF(QPointF(0, 0), g->pictureItem()->pixmap().size()));
    };
    int narrow = 0;
    QList<ZGraphicsItem*> seenAtOpen;
    for (ZGraphicsItem* g : board->boardItems()) {
        ASSERT_NE(g->pictureItem(), nullptr);
        EXPECT_EQ(g->displaySize(), QSize(180, 90));
        // Whatever its pixels, the picture covers the display size.
        EXPECT_EQ(coveredRect(g).size(), QSizeF(180, 90)) << g->item()->filename.toStdString();
        const bool seen = g->mapRectToScene(g->boundingRect()).intersects(inView);
        const int width = g->pictureItem()->pixmap().width();
        if (seen)
            seenAtOpen.append(g);
        else
            ++narrow;
        // Those in view too, until the opening's level of detail has run on
        // the pool; with every picture in memory they show it at once.
        EXPECT_EQ(width, seen && GetParam() ? 180 : 45) << g->item()->filename.toStdString();
    }
    EXPECT_GT(narrow, 0);
    EXPECT_FALSE(seenAtOpen.isEmpty());

    // Once the opening's own fit has run and the pool is settled, the view
    // at scale 1 from the top-left shows those pictures at full width.
    BoardFixture::pump();
    board->showAtScale(1.0);
    board->centerOn(QPointF(ViewportWidth / 2.0, ViewportHeight / 2.0));
    board->updateVisibleItemLod();
    settleBoard(board);
    for (const ZGraphicsItem* g : std::as_const(seenAtOpen)) {
        EXPECT_EQ(g->pictureItem()->pixmap().width(), 180) << g->item()->filename.toStdString();
        EXPECT_EQ(coveredRect(g).size(), QSizeF(180, 90));
    }

    // Scrolled to the far corner, the graphics there get their picture at
    // full width.
    board->showAtScale(1.0);
    board->centerOn(QPointF(1900, 950));
    board->updateVisibleItemLod();
    settleBoard(board);
    ZGraphicsItem* corner = graphic(Columns * Rows - 1);
    ASSERT_TRUE(corner->mapRectToScene(corner->shape().boundingRect())
                    .intersects(board->mapToScene(board->viewport()->rect()).boundingRect()));
    EXPECT_EQ(corner->pictureItem()->pixmap().width(), 180);
    EXPECT_EQ(coveredRect(corner).size(), QSizeF(180, 90));
}

// Scroll steps with no turn of the event loop between them, so no finished
// job runs a pass of its own: each graphic the scroll brings into view must
// have asked for its picture (or hold it already) from the steps alone.
TEST_P(BoardPicturesTest, ScrollStepsBringEveryGraphicEnteringTheViewToItsDetail)
{
    ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());

    const auto inView = [this] {
        QList<ZGraphicsItem*> seen;
        const QRectF area = board->mapToScene(board->viewport()->rect()).boundingRect();
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->mapRectToScene(g->shape().boundingRect()).intersects(area))
                seen.append(g);
        }
        return seen;
    };
    const auto pending = [](const ZGraphicsItem* g) {
        return !g->lod().busy() && g->lod().appliedWidth() != 180 && g->pictureItem()->pixmap().width() != 180;
    };
    QScrollBar* h = board->horizontalScrollBar();
    QScrollBar* v = board->verticalScrollBar();
    ASSERT_GT(h->maximum() - h->value(), 600);
    ASSERT_GT(v->maximum() - v->value(), 300);
    int entered = 0;
    const QList<ZGraphicsItem*> before = inView();
    // Steps across, down and diagonally, some narrower than a graphic.
    const QList<QPoint> steps{{37, 0}, {0, 23}, {150, 0}, {41, 41}, {200, 90}, {-60, 0}, {0, -30}, {250, 120}};
    for (const QPoint step : steps) {
        h->setValue(h->value() + step.x());
        v->setValue(v->value() + step.y());
        for (ZGraphicsItem* g : inView()) {
            EXPECT_FALSE(pending(g)) << g->item()->filename.toStdString() << " after a step of " << step.x() << ","
                                     << step.y();
            if (!before.contains(g))
                ++entered;
        }
    }
    EXPECT_GT(entered, 0);

    // Settled, a pass over all in view finds nothing left to do.
    settleBoard(board);
    const int started = ZLodManager::jobsStarted();
    board->updateVisibleItemLod();
    EXPECT_EQ(ZLodManager::jobsStarted(), started);
    for (const ZGraphicsItem* g : inView())
        EXPECT_EQ(g->pictureItem()->pixmap().width(), 180) << g->item()->filename.toStdString();
}

// A hidden graphic a scroll brings into view asks for no picture; once
// shown, the next step brings it to its detail.
TEST_P(BoardPicturesTest, AHiddenGraphicScrolledIntoViewStaysAsItWasUntilShown)
{
    ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());
    const QRectF area = board->mapToScene(board->viewport()->rect()).boundingRect();
    // Two graphics of the column just past the right edge: one hidden, one as it is.
    ZGraphicsItem* hidden = nullptr;
    ZGraphicsItem* shown = nullptr;
    for (ZGraphicsItem* g : board->boardItems()) {
        const QRectF at = g->sceneBoundingRect();
        if (at.left() <= area.right() + 1 || at.left() > area.right() + 200 || at.bottom() > area.bottom())
            continue;
        (hidden ? shown : hidden) = g;
        if (shown)
            break;
    }
    ASSERT_NE(shown, nullptr);
    ASSERT_LT(hidden->pictureItem()->pixmap().width(), 180);
    ASSERT_LT(shown->pictureItem()->pixmap().width(), 180);
    hidden->setVisible(false);
    // A first step runs the whole pass the hiding asks for; the second, past the column, only the strip.
    QScrollBar* h = board->horizontalScrollBar();
    h->setValue(h->value() + 1);
    h->setValue(h->value() + 250);
    EXPECT_TRUE(shown->lod().busy() || shown->pictureItem()->pixmap().width() == 180);
    EXPECT_FALSE(hidden->lod().busy());
    settleBoard(board);
    EXPECT_EQ(shown->pictureItem()->pixmap().width(), 180);
    EXPECT_LT(hidden->pictureItem()->pixmap().width(), 180);

    hidden->setVisible(true);
    h->setValue(h->value() + 1);
    settleBoard(board);
    EXPECT_EQ(hidden->pictureItem()->pixmap().width(), 180);
}

// A graphic an undo puts back into view, the view unmoved, is brought to its
// detail by the next scroll step as one that scrolled in.
TEST_P(BoardPicturesTest, AGraphicAnUndoMovesIntoViewGetsItsDetailOnTheNextScroll)
{
    ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());

    // The far corner's graphic, out of view at this zoom, holds a narrower
    // picture (the opening's overview, or the narrowest one).
    ZGraphicsItem* corner = graphic(Columns * Rows - 1);
    ASSERT_LT(corner->pictureItem()->pixmap().width(), 180);
    const QPointF far = corner->pos();
    const QPointF near(200, 100);
    stack->push(new ZMoveCommand(board, {corner}, {near}, {far}));
    stack->undo();
    ASSERT_EQ(corner->pos(), near);
    board->horizontalScrollBar()->setValue(board->horizontalScrollBar()->value() + 10);
    EXPECT_TRUE(corner->lod().busy() || corner->pictureItem()->pixmap().width() == 180);
    settleBoard(board);
    EXPECT_EQ(corner->pictureItem()->pixmap().width(), 180);
}

// Each way of building or rebuilding graphics leaves those outside the view
// as opening does: the narrowest picture, still covering the display size;
// so do those in view that the screen shows no wider than that picture
// (an overview). The others keep their picture at the display size.
TEST_P(BoardPicturesTest, GraphicsRebuiltOutsideTheViewHoldOnlyTheNarrowestPictureAsAfterOpening)
{
    const auto ok = [](const char* verb, const QString& target) {
        return QJsonObject{{"status", "ok"}, {"verb", verb}, {"target", target}};
    };
    struct Case
    {
        const char* name;
        // Rebuilds and returns the graphics it made or remade.
        std::function<QList<ZGraphicsItem*>(ZEnvironmentView*)> rebuild;
    };
    const QList<Case> cases{
        {"an agent batch",
            [&](ZEnvironmentView* b) {
                const QList<ZGraphicsItem*> before = b->boardItems();
                b->refreshAfterAgentCommands(QJsonArray{ok("batchPatch", QStringLiteral("edit"))});
                return before;
            }},
        {"an agent batch at an overview",
            [&](ZEnvironmentView* b) {
                const QList<ZGraphicsItem*> before = b->boardItems();
                // 180 graphic units show 36 pixels wide, less than the narrowest picture.
                b->showAtScale(0.2);
                b->refreshAfterAgentCommands(QJsonArray{ok("batchPatch", QStringLiteral("edit"))});
                return before;
            }},
        {"agent edits of every item",
            [&](ZEnvironmentView* b) {
                const QList<ZGraphicsItem*> before = b->boardItems();
                QJsonArray results;
                for (int i = 0; i < Columns * Rows; ++i)
                    results.append(ok("patchItem", QStringLiteral("grid-%1").arg(i)));
                b->refreshAfterAgentCommands(results);
                return before;
            }},
        {"the agent's placements, a second copy of each",
            [&](ZEnvironmentView* b) {
                QJsonArray items;
                for (int copy = 0; copy < 2; ++copy) {
                    for (int i = 0; i < Columns * Rows; ++i) {
                        items.append(QJsonObject{{"filename", QStringLiteral("grid-%1").arg(i)}, {"scale", 1.0},
                            {"x", (i % Columns) * 200.0}, {"y", (i / Columns) * 100.0 + copy * 10}, {"width", 160},
                            {"height", 80}});
                    }
                }
                QJsonObject file = ZEnvJsonApi::loadEnv(QStringLiteral("edit"));
                file.insert(QStringLiteral("items"), items);
                QString error;
                EXPECT_TRUE(ZEnvJsonApi::saveEnv(file, &error)) << error.toStdString();
                b->refreshAfterAgentCommands(QJsonArray{ok("patchEnv", QStringLiteral("edit"))});
                EXPECT_EQ(b->boardItems().size(), 2 * Columns * Rows);
                // The resized graphics and the new copies take their
                // pictures from the pool.
                settleBoard(b);
                return b->boardItems();
            }},
        {"a paste",
            [&](ZEnvironmentView* b) {
                const QList<ZGraphicsItem*> before = b->boardItems();
                for (ZGraphicsItem* g : before)
                    g->setSelected(true);
                b->copyItems();
                for (ZGraphicsItem* g : before)
                    g->setSelected(false);
                // At the view's top-left corner, so the copies lie where the originals do.
                b->setAddPosition(QPoint(0, 0));
                BoardEdit::pasteWhole(b);
                settleBoard(b);
                // The copies come selected; their glow is no part of what is seen of them.
                b->scene()->clearSelection();
                QList<ZGraphicsItem*> pasted = b->boardItems();
                for (ZGraphicsItem* g : before)
                    pasted.removeOne(g);
                EXPECT_EQ(pasted.size(), before.size());
                return pasted;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());
        const QList<ZGraphicsItem*> rebuilt = c.rebuild(board);
        ASSERT_FALSE(rebuilt.isEmpty());
        const QRectF inView = board->mapToScene(board->viewport()->rect()).boundingRect();
        const bool overview = board->transform().m11() < 1;
        int narrow = 0;
        int full = 0;
        for (const ZGraphicsItem* g : rebuilt) {
            ASSERT_NE(g->pictureItem(), nullptr);
            const QSize display = g->displaySize();
            const QPixmap& held = g->pictureItem()->pixmap();
            const QRectF covered = g->pictureItem()->transform().mapRect(QRectF(QPointF(0, 0), held.size()));
            EXPECT_EQ(covered.size(), QSizeF(display)) << g->item()->filename.toStdString();
            if (!overview && g->mapRectToScene(g->boundingRect()).intersects(inView)) {
                EXPECT_EQ(held.width(), display.width()) << g->item()->filename.toStdString();
                ++full;
            } else {
                EXPECT_EQ(held.width(), ZLodManager::minimumWidth(display, g->scale()))
                    << g->item()->filename.toStdString();
                ++narrow;
            }
        }
        EXPECT_GT(narrow, 0);
        EXPECT_EQ(full > 0, !overview);
    }
}

// A paste of copies into view decodes no picture on the window's thread,
// not even for the copies in view: each shows a stand-in covering its size
// until the level of detail scales its display picture on the pool, and
// once settled those in view show it.
TEST_P(BoardPicturesTest, APasteIntoViewDecodesNothingOnTheWindowsThread)
{
    ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());
    const QList<ZGraphicsItem*> before = board->boardItems();
    for (ZGraphicsItem* g : before)
        g->setSelected(true);
    board->copyItems();
    board->scene()->clearSelection();
    ZPictureCache::instance().clear();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    board->setAddPosition(QPoint(0, 0));
    BoardEdit::pasteWhole(board);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    // The copies come selected; their glow is no part of what is seen of them.
    board->scene()->clearSelection();
    QList<ZGraphicsItem*> copies = board->boardItems();
    for (ZGraphicsItem* g : before)
        copies.removeOne(g);
    ASSERT_EQ(copies.size(), before.size());
    const QRectF inView = board->mapToScene(board->viewport()->rect()).boundingRect();
    int seen = 0;
    for (const ZGraphicsItem* g : std::as_const(copies)) {
        if (g->mapRectToScene(g->boundingRect()).intersects(inView)) {
            ++seen;
            EXPECT_EQ(g->pictureItem()->mapRectToParent(g->pictureItem()->boundingRect()).size(),
                QSizeF(g->displaySize()));
        }
    }
    ASSERT_GT(seen, 0);
    settleBoard(board);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    for (const ZGraphicsItem* g : std::as_const(copies)) {
        if (g->mapRectToScene(g->boundingRect()).intersects(inView)) {
            EXPECT_EQ(g->pictureItem()->pixmap().width(), g->displaySize().width())
                << g->item()->filename.toStdString();
        }
    }
}

namespace {

// The colour at the middle of what a graphic shows.
QColor shownColour(const ZGraphicsItem* g)
{
    const QImage shown = g->pictureItem()->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
        && std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

// An agent batch that adds items to the shown board decodes no picture on
// the window's thread, however the batch places them; once the board
// settles every new graphic shows its own picture covering its display
// size, at full width where the view shows it.
TEST_P(BoardPicturesTest, AnAgentBatchAddingItemsDecodesNothingOnTheWindowsThread)
{
    constexpr int Added = 40;
    const auto colourOf = [](int i) { return QColor::fromHsv((i * 53 + 20) % 360, 230, 230); };
    const auto nameOf = [](int i) { return QStringLiteral("added-%1").arg(i); };
    // Half in view at the top left, half beyond it.
    const auto placeOf = [](int i) { return QPointF((i % 10) * 190.0, (i / 10) * 100.0 + (i >= 20 ? 600 : 0)); };
    struct Case
    {
        const char* name;
        std::function<QJsonArray()> results;
    };
    const QList<Case> cases{
        {"items created with placements",
            [&] {
                QJsonArray results;
                for (int i = 0; i < Added; ++i)
                    results.append(
                        ZTest::createdWithPlacement(nameOf(i), QStringLiteral("edit"), placeOf(i), QSizeF(180, 90)));
                return results;
            }},
        {"a folder imported without placements",
            [&] {
                QJsonArray names;
                for (int i = 0; i < Added; ++i)
                    names.append(nameOf(i));
                return QJsonArray{QJsonObject{
                    {"status", "ok"}, {"verb", "importFolder"}, {"target", "folder"}, {"createdItems", names}}};
            }},
        {"the board's placements written by the agent",
            [&] {
                QJsonObject file = ZEnvJsonApi::loadEnv(QStringLiteral("edit"));
                QJsonArray items = file.value(QStringLiteral("items")).toArray();
                for (int i = 0; i < Added; ++i) {
                    const QPointF at = placeOf(i);
                    items.append(QJsonObject{{"filename", nameOf(i)}, {"scale", 1.0}, {"x", at.x()}, {"y", at.y()},
                        {"width", 180}, {"height", 90}});
                }
                file.insert(QStringLiteral("items"), items);
                QString error;
                EXPECT_TRUE(ZEnvJsonApi::saveEnv(file, &error)) << error.toStdString();
                return QJsonArray{QJsonObject{{"status", "ok"}, {"verb", "patchEnv"}, {"target", "edit"}}};
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());
        for (int i = 0; i < Added; ++i)
            writeSquare(nameOf(i), QSize(1600, 1200), colourOf(i));
        const QList<ZGraphicsItem*> before = board->boardItems();
        const QJsonArray results = c.results();
        ZPictureCache::instance().clear();
        const int decodesHere = ZPictureCache::decodesOnThisThread();
        board->refreshAfterAgentCommands(results);
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
        QList<ZGraphicsItem*> added = board->boardItems();
        for (ZGraphicsItem* g : before)
            added.removeOne(g);
        ASSERT_EQ(added.size(), Added);
        settleBoard(board);
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
        const QRectF inView = board->mapToScene(board->viewport()->rect()).boundingRect();
        int seen = 0;
        for (const ZGraphicsItem* g : std::as_const(added)) {
            const std::string name = g->item()->filename.toStdString();
            ASSERT_NE(g->pictureItem(), nullptr) << name;
            const QSize display = g->displaySize();
            ASSERT_FALSE(display.isEmpty()) << name;
            EXPECT_EQ(g->pictureItem()->mapRectToParent(g->pictureItem()->boundingRect()).size(), QSizeF(display))
                << name;
            const int i = g->item()->filename.section(QLatin1Char('-'), 1).toInt();
            EXPECT_TRUE(near(shownColour(g), colourOf(i))) << name;
            if (g->sceneBoundingRect().intersects(inView)) {
                ++seen;
                EXPECT_EQ(g->pictureItem()->pixmap().width(), display.width()) << name;
            }
        }
        EXPECT_GT(seen, 0);
    }
}

// A picture changed by one action on one graphic (a resize, its undo, an
// agent's edit of the item, the undo of an item edit) is scaled on the pool:
// the window's thread decodes nothing, the graphic covers its new size at
// once and shows the new picture once the job is done.
TEST_P(BoardPicturesTest, APictureChangedByOneActionComesFromThePool)
{
    struct Case
    {
        const char* name;
        // Changes graphic `g`; returns the size and colour it shows after.
        std::function<std::pair<QSize, QColor>(ZEnvironmentView*, ZGraphicsItem*)> act;
    };
    const QColor gridColour = QColor::fromHsv(0, 200, 200);
    const QList<Case> cases{
        {"a resize",
            [&](ZEnvironmentView*, ZGraphicsItem* g) {
                stack->push(new ZResizeCommand(board, g, g->displaySize(), g->pos(), QSize(150, 120), g->pos()));
                return std::pair(QSize(150, 120), gridColour);
            }},
        {"the undo of a resize",
            [&](ZEnvironmentView*, ZGraphicsItem* g) {
                const QSize old = g->displaySize();
                stack->push(new ZResizeCommand(board, g, old, g->pos(), QSize(150, 120), g->pos()));
                settleBoard(board);
                ZPictureCache::instance().clear();
                stack->undo();
                return std::pair(old, gridColour);
            }},
        {"an agent's edit of the item's picture",
            [&](ZEnvironmentView* b, ZGraphicsItem* g) {
                writeSquare(g->item()->filename, QSize(1600, 1200), Qt::blue);
                b->refreshAfterAgentCommands(
                    QJsonArray{QJsonObject{{"status", "ok"}, {"verb", "patchItem"}, {"target", g->item()->filename}}});
                return std::pair(g->displaySize(), QColor(Qt::blue));
            }},
        {"the undo of an item edit",
            [&](ZEnvironmentView*, ZGraphicsItem* g) {
                const QString name = g->item()->filename;
                QFile file(ZItem::libraryFilePath(name));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray oldBytes = file.readAll();
                file.close();
                writeSquare(name, QSize(1600, 1200), Qt::blue);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray newBytes = file.readAll();
                file.close();
                stack->push(new ZEditItemCommand(board, name, oldBytes, name, newBytes));
                settleBoard(board);
                ZPictureCache::instance().clear();
                stack->undo();
                return std::pair(g->displaySize(), gridColour);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openGridAtTheTopLeft());
        board->setEditMode(true);
        ZGraphicsItem* g = nullptr;
        for (ZGraphicsItem* candidate : board->boardItems()) {
            if (candidate->item()->filename == QLatin1String("grid-0"))
                g = candidate;
        }
        ASSERT_NE(g, nullptr);
        ZPictureCache::instance().clear();
        const int decodesHere = ZPictureCache::decodesOnThisThread();
        const int applied = ZLodManager::completionsApplied();
        const auto [size, colour] = c.act(board, g);
        const int decodesNow = ZPictureCache::decodesOnThisThread();
        EXPECT_EQ(g->displaySize(), size);
        EXPECT_EQ(g->pictureItem()->mapRectToParent(g->pictureItem()->boundingRect()).size(), QSizeF(size));
        settleBoard(board);
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesNow);
        if (!GetParam()) {
            EXPECT_EQ(decodesNow, decodesHere);
            EXPECT_GT(ZLodManager::completionsApplied(), applied);
        }
        EXPECT_EQ(g->pictureItem()->pixmap().width(), size.width());
        EXPECT_TRUE(near(shownColour(g), colour)) << shownColour(g).name().toStdString();
    }
}

// Graphics of one kind show one badge picture, not a copy each.
TEST_P(BoardPicturesTest, GraphicsOfOneKindShareOneBadgePicture)
{
    const char* const kinds[] = {"3d model", "item search", "3d model", "item search", "3d model"};
    QList<ZItemPlacement> placements;
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        const QString name = QStringLiteral("kind-%1").arg(i);
        BoardFixture::ItemSpec spec;
        spec.image = BoardFixture::solidImage(QSize(28, 18), Qt::blue);
        spec.targetType = QLatin1String(kinds[i]);
        spec.target = QStringLiteral("/data/model-%1.obj").arg(i);
        BoardFixture::writeItem(name, spec);
        placements.append(BoardEdit::placedAt(name, QPointF(i * 120.0, 0), 1.0, QSize(100, 64)));
    }
    openBoard(placements, false);
    QHash<QString, QSet<qint64>> keysByKind;
    for (const ZGraphicsItem* g : board->boardItems()) {
        ASSERT_NE(g->badgeItem(), nullptr) << g->item()->filename.toStdString();
        keysByKind[g->item()->targetType].insert(g->badgeItem()->pixmap().cacheKey());
    }
    ASSERT_EQ(keysByKind.size(), 2);
    EXPECT_EQ(keysByKind.value(QStringLiteral("3d model")).size(), 1);
    EXPECT_EQ(keysByKind.value(QStringLiteral("item search")).size(), 1);
    EXPECT_NE(*keysByKind.value(QStringLiteral("3d model")).cbegin(),
        *keysByKind.value(QStringLiteral("item search")).cbegin());
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardPicturesTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AllInMemory" : "ThroughTheCache"; });

// An item showing its environment inline, zoomed far in: the board never
// reads tier 2 or 3 of the item's file.
class InlineTierTest : public BoardEditTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(InlineTierTest, AnInlineEnvironmentNeverLoadsTheLargerTiers)
{
    ZPictureCache::instance().clear();
    writeSquare(QStringLiteral("leaf"), QSize(100, 100), Qt::red);
    BoardFixture::writeBackground(QStringLiteral("linked-bg.png"), QSize(1000, 500), Qt::yellow);
    ZEnvironmentData linked;
    linked.bgFilename = QStringLiteral("linked-bg.png");
    BoardFixture::writeEnv(
        QStringLiteral("Linked.env"), linked, {BoardEdit::placedAt(QStringLiteral("leaf"), QPointF(100, 50))});
    BoardFixture::ItemSpec spec;
    spec.image = BoardFixture::solidImage(QSize(1600, 800), Qt::green);
    spec.target = QStringLiteral("Linked.env");
    spec.targetType = QStringLiteral("file");
    spec.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
    BoardFixture::writeItem(QStringLiteral("portal"), spec);
    openBoard({BoardEdit::placedAt(QStringLiteral("portal"), QPointF(100, 100), 1.0, QSize(400, 200))}, false);

    ZGraphicsItem* g = nullptr;
    for (ZGraphicsItem* candidate : board->boardItems()) {
        if (candidate->item()->filename == QLatin1String("portal"))
            g = candidate;
    }
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->isInlineEnv());
    const double zoom = GetParam();
    ZTestHooks::setBoardScale(*board, zoom);
    for (int i = 0; i < 3; ++i) {
        ZTestHooks::levelOfDetail(*g).update(zoom);
        settleBoard(board);
    }
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_FALSE(g->lod().busy());
    const QString file = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("portal.itm"));
    EXPECT_TRUE(ZPictureCache::instance().find(file, 2).isNull());
    EXPECT_TRUE(ZPictureCache::instance().find(file, 3).isNull());
    // The picture never grows past the source it is scaled from.
    if (g->pictureItem()) {
        EXPECT_LE(g->pictureItem()->pixmap().width(), std::max(g->lod().sourceSize().width(), 100));
    }
}

// 2 and 8 would load tier 2 and tier 3 for a plain item of this size.
INSTANTIATE_TEST_SUITE_P(Zooms, InlineTierTest, ::testing::Values(1.0, 2.0, 8.0));

// A board showing another inline: building the linked board's children
// decodes none of their pictures on the window's thread; each shows a
// stand-in covering its size until the level of detail scales its picture
// on the pool.
TEST_F(BoardEditTest, AnInlineEnvironmentsChildrenDecodeNothingOnTheWindowsThread)
{
    ZPictureCache::instance().clear();
    QList<ZItemPlacement> leaves;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("leaf-%1").arg(i);
        writeSquare(name, QSize(1600, 1200), QColor::fromHsv(i * 80, 200, 200));
        leaves.append(BoardEdit::placedAt(name, QPointF(100 + 200 * i, 50), 1.0, QSize(160, 120)));
    }
    BoardFixture::writeBackground(QStringLiteral("linked-bg.png"), QSize(1000, 500), Qt::yellow);
    ZEnvironmentData linked;
    linked.bgFilename = QStringLiteral("linked-bg.png");
    BoardFixture::writeEnv(QStringLiteral("Linked.env"), linked, leaves);
    BoardFixture::ItemSpec spec;
    spec.image = BoardFixture::solidImage(QSize(200, 100), Qt::green);
    spec.target = QStringLiteral("Linked.env");
    spec.targetType = QStringLiteral("file");
    spec.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
    BoardFixture::writeItem(QStringLiteral("portal"), spec);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("edit-bg.png");
    const QString path = BoardFixture::writeEnv(QStringLiteral("edit.env"), header,
        {BoardEdit::placedAt(QStringLiteral("portal"), QPointF(100, 100), 1.0, QSize(800, 400))});
    makeBoard();

    const int decodesHere = ZPictureCache::decodesOnThisThread();
    ASSERT_TRUE(board->open(path));
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    ZGraphicsItem* portal = nullptr;
    for (ZGraphicsItem* candidate : board->boardItems()) {
        if (candidate->item()->filename == QLatin1String("portal"))
            portal = candidate;
    }
    ASSERT_NE(portal, nullptr);
    ASSERT_TRUE(portal->isInlineEnv());
    const QList<QGraphicsItem*>& children = portal->inlineEnv().children;
    ASSERT_EQ(children.size(), leaves.size());
    for (QGraphicsItem* child : children) {
        const auto* leaf = static_cast<ZGraphicsItem*>(child);
        EXPECT_TRUE(leaf->standInShown());
        EXPECT_EQ(leaf->displaySize(), QSize(160, 120));
        EXPECT_EQ(leaf->pictureItem()->mapRectToParent(leaf->pictureItem()->boundingRect()), QRectF(0, 0, 160, 120));
        EXPECT_LT(leaf->pictureItem()->pixmap().width(), 160);
    }

    BoardFixture::pump();
    setViewScale(1.0);
    board->updateVisibleItemLod();
    settleBoard(board);
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere);
    for (QGraphicsItem* child : children) {
        const auto* leaf = static_cast<ZGraphicsItem*>(child);
        // Scaled from the display picture to the width it covers on screen.
        EXPECT_GT(leaf->lod().appliedWidth(), 0) << leaf->item()->filename.toStdString();
        EXPECT_EQ(leaf->pictureItem()->pixmap().width(), leaf->lod().appliedWidth());
    }
}
