#include "tst_board_edit_fixture.h"

#include "ZLodManager.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

class BoardLodTest : public BoardEditTest
{
protected:
    // One item with a 1600 x 1200 picture, shown at `display` (400 wide by
    // default), with the jobs its opening started run to their end: a job
    // still in flight would keep the next update from starting one.
    ZGraphicsItem* openBig(QSize display = QSize(400, 300))
    {
        writeSquare(QStringLiteral("big"), QSize(1600, 1200), Qt::darkCyan);
        openBoard({BoardEdit::placedAt(QStringLiteral("big"), QPointF(100, 100), 1.0, display)}, false);
        ZGraphicsItem* g = graphic(0);
        EXPECT_EQ(g->displaySize(), display);
        settle(g);
        EXPECT_FALSE(g->lod().busy());
        return g;
    }

    // Runs the jobs and their completions until the manager is idle.
    static void settle(ZGraphicsItem* g)
    {
        for (int i = 0; i < 50 && (i == 0 || g->lod().busy()); ++i) {
            QThreadPool::globalInstance()->waitForDone();
            BoardFixture::pump();
        }
        QThreadPool::globalInstance()->waitForDone();
        BoardFixture::pump();
    }

    // The board at `zoom`, so follow-up passes of the board agree with the test's.
    void zoomTo(ZGraphicsItem* g, double zoom)
    {
        ZTestHooks::setBoardScale(*board, zoom);
        ZTestHooks::levelOfDetail(*g).update(zoom);
        settle(g);
    }

    int shownWidth(const ZGraphicsItem* g) const { return g->pictureItem()->pixmap().width(); }
};

// Zoomed far out, a graphic keeps a picture a quarter as wide as it lies on
// the board (no narrower than 32 pixels): one placed small keeps less than
// one at its own size, one placed large no more.
TEST_F(BoardLodTest, FarOutAGraphicKeepsAQuarterOfTheWidthItCoversOnTheBoard)
{
    struct Case
    {
        double scale;
        int shown;
    };
    const Case cases[] = {{1.0, 100}, {0.5, 50}, {0.16, 32}, {2.0, 100}};
    writeSquare(QStringLiteral("big"), QSize(1600, 1200), Qt::darkCyan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        openBoard({BoardEdit::placedAt(QStringLiteral("big"), QPointF(100, 100), c.scale, QSize(400, 300))}, false);
        ZGraphicsItem* g = graphic(0);
        settle(g);
        zoomTo(g, 0.02);
        EXPECT_EQ(ZLodManager::minimumWidth(g->displaySize(), g->scale()), c.shown);
        EXPECT_EQ(shownWidth(g), c.shown);
        EXPECT_EQ(g->lod().appliedWidth(), c.shown);
    }
}

struct TierCase
{
    int target; // device pixels the item covers
    int tier;
    int shown;
};

class BoardLodTierTest : public BoardLodTest, public ::testing::WithParamInterface<TierCase>
{
};

TEST_P(BoardLodTierTest, LoadsTheTierTheScreenWidthNeedsWithoutChangingTheSize)
{
    ZGraphicsItem* g = openBig();
    ASSERT_EQ(g->lod().baseWidth(), 400);
    const QRectF onBoard = g->mapRectToScene(g->pictureBounds());
    zoomTo(g, GetParam().target / 400.0);
    EXPECT_EQ(g->lod().tier(), GetParam().tier);
    EXPECT_EQ(shownWidth(g), GetParam().shown);
    EXPECT_EQ(g->lod().appliedWidth(), GetParam().shown);
    EXPECT_EQ(g->mapRectToScene(g->pictureBounds()), onBoard);
    EXPECT_FALSE(g->lod().busy());
}

// The display picture is 400 wide; tier 2 is 800, tier 3 the full 1600.
INSTANTIATE_TEST_SUITE_P(Targets, BoardLodTierTest,
    ::testing::Values(TierCase{400, 1, 400}, TierCase{300, 1, 300}, TierCase{401, 2, 401}, TierCase{1000, 2, 800},
        TierCase{1200, 2, 800}, TierCase{1201, 3, 1201}, TierCase{2400, 3, 1600}));

TEST_F(BoardLodTest, ZoomingOutAfterTheFullPictureReturnsToTheDisplayPictureFirst)
{
    ZGraphicsItem* g = openBig();
    zoomTo(g, 4.0);
    ASSERT_EQ(g->lod().tier(), 3);
    ASSERT_EQ(g->lod().source().width(), 1600);
    ZTestHooks::setBoardScale(*board, 0.5);
    ZTestHooks::levelOfDetail(*g).update(0.5);
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_EQ(g->lod().source().width(), 400);
    settle(g);
    EXPECT_EQ(shownWidth(g), 200);
}

TEST_F(BoardLodTest, ScaledWidthNeverFallsBelowAQuarterOfTheDisplayOr32)
{
    {
        ZGraphicsItem* g = openBig();
        zoomTo(g, 0.01);
        EXPECT_EQ(shownWidth(g), 100);
    }
    ZGraphicsItem* g = openBig(QSize(100, 75));
    zoomTo(g, 0.01);
    EXPECT_EQ(shownWidth(g), 32);
    EXPECT_EQ(g->mapRectToScene(g->pictureBounds()).size(), QSizeF(100, 75));
}

TEST_F(BoardLodTest, NoJobStartsAtASteadyZoom)
{
    ZGraphicsItem* g = openBig();
    zoomTo(g, 2.0);
    const int started = ZLodManager::jobsStarted();
    for (int i = 0; i < 10; ++i) {
        ZTestHooks::levelOfDetail(*g).update(2.0);
        board->updateVisibleItemLod();
    }
    settle(g);
    EXPECT_EQ(ZLodManager::jobsStarted(), started);
}

TEST_F(BoardLodTest, AnEndedJobBringsOnlyItsOwnGraphicToTheZoom)
{
    writeSquare(QStringLiteral("big"), QSize(1600, 1200), Qt::darkCyan);
    writeSquare(QStringLiteral("other"), QSize(1600, 1200), Qt::darkMagenta);
    openBoard({BoardEdit::placedAt(QStringLiteral("big"), QPointF(100, 100), 1.0, QSize(400, 300)),
                  BoardEdit::placedAt(QStringLiteral("other"), QPointF(600, 100), 1.0, QSize(400, 300))},
        false);
    ZGraphicsItem* g = graphic(0);
    ZGraphicsItem* other = graphic(1);
    settle(g);
    settle(other);
    ASSERT_EQ(other->lod().tier(), 1);
    ASSERT_TRUE(board->visibleItemGraphics().contains(other));
    const int passes = board->visiblePasses();
    // Both are in view at this zoom, and both would want the next tier from
    // a pass over the view; only the graphic whose jobs end is brought to it.
    zoomTo(g, 1000 / 400.0);
    EXPECT_EQ(g->lod().tier(), 2);
    EXPECT_EQ(shownWidth(g), 800);
    EXPECT_EQ(other->lod().tier(), 1);
    EXPECT_FALSE(other->lod().busy());
    EXPECT_EQ(board->visiblePasses(), passes) << "a job's end looks up no other graphic in view";

    // Out of view when its tier arrives, a graphic is left at the picture it has.
    ZTestHooks::setBoardScale(*board, 1400 / 400.0);
    ZTestHooks::levelOfDetail(*g).update(board->currentScale());
    g->setPos(board->mapToScene(board->viewport()->rect()).boundingRect().bottomRight() + QPointF(1000, 1000));
    settle(g);
    EXPECT_EQ(g->lod().tier(), 3);
    EXPECT_EQ(shownWidth(g), 800);
}

TEST_F(BoardLodTest, FreedMemoryGoesBackOnlyOnceTheBoardIsStill)
{
    ZGraphicsItem* g = openBig();
    board->scale(4, 4);
    ZTestHooks::setBoardScale(*board, board->currentScale() * 4);
    QScrollBar* across = board->horizontalScrollBar();
    ASSERT_GT(across->maximum(), across->minimum() + 100);
    // Settled at this zoom, so the steps below start no picture job (whose
    // end would put the hand-back off by itself).
    board->flushVisibleItemLod();
    settle(g);
    qint64 now = 100000;
    ZTestHooks::setLodHandBackClock([&now] { return now; });
    const auto realClock = qScopeGuard([] { ZTestHooks::setLodHandBackClock(nullptr); });
    const int started = ZLodManager::jobsStarted();
    const auto step = [across] {
        const int at = across->value();
        across->setValue(at == across->maximum() ? at - 10 : at + 10);
    };

    // Past the amount handed back at once: what was waiting goes now.
    const auto handBackAll = [] { ZLodManager::noteReleased(qint64(1) << 30); };
    handBackAll();
    // A still board hands memory back after a short quiet time.
    ZLodManager::noteReleased(qint64(9) * 1024 * 1024);
    const qint64 quiet = ZLodManager::handBackDueInMs();
    EXPECT_GT(quiet, 0);
    EXPECT_LT(quiet, 1000);
    handBackAll();
    EXPECT_EQ(ZLodManager::handBackDueInMs(), -1);
    // A hand-back in the middle of work keeps the decoded pictures the jobs
    // to come read,
    ZPictureCache& cache = ZPictureCache::instance();
    const QString decoded = QStringLiteral("/handed-back/picture.itm");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    cache.insert(decoded, 1, picture);
    handBackAll();
    EXPECT_FALSE(cache.find(decoded, 1).isNull());
    // and the decoded pictures the cache holds count with what was given
    // up: with enough of them, a job's end that replaced nothing is enough
    // for the hand-back at rest.
    const QString large = QStringLiteral("/handed-back/large.itm");
    QImage largePicture(1600, 1400, QImage::Format_RGB32);
    largePicture.fill(Qt::blue);
    cache.insert(large, 1, largePicture);
    ASSERT_FALSE(cache.find(large, 1).isNull());
    ZLodManager::noteReleased(0);
    EXPECT_GT(ZLodManager::handBackDueInMs(), 0);
    handBackAll();
    EXPECT_FALSE(cache.find(large, 1).isNull());
    const int before = ZLodManager::memoryHandBacks();

    // A picture given up between two slow frames of a pan waits until the
    // board has been still a second,
    step();
    now += 400;
    ZLodManager::noteReleased(qint64(9) * 1024 * 1024);
    EXPECT_EQ(ZLodManager::handBackDueInMs(), 600);
    // and the next step puts it off again.
    now += 500;
    step();
    EXPECT_EQ(ZLodManager::handBackDueInMs(), 1000);

    // Not gone while the board keeps moving; gone once it was still long enough.
    BoardFixture::pump();
    EXPECT_EQ(ZLodManager::memoryHandBacks(), before);
    now += 1000;
    QTRY_VERIFY_WITH_TIMEOUT(ZLodManager::memoryHandBacks() == before + 1, 5000);
    EXPECT_EQ(ZLodManager::handBackDueInMs(), -1);
    EXPECT_EQ(ZLodManager::jobsStarted(), started);
    // while the one at rest lets them go with the rest.
    EXPECT_TRUE(cache.find(decoded, 1).isNull());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.bytesHeld(), 0);
}

TEST_F(BoardLodTest, ABoardClosedWhileItsJobRunsTakesTheCompletionWithIt)
{
    ZGraphicsItem* g = openBig();
    // Every thread of the pool waits at the gate, so the job started below
    // is still to run when the board goes.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore gate;
    for (int i = 0; i < threads; ++i)
        pool->start([&gate] { gate.acquire(); });
    const int started = ZLodManager::jobsStarted();
    const int applied = ZLodManager::completionsApplied();
    ZTestHooks::levelOfDetail(*g).update(3.0);
    EXPECT_EQ(ZLodManager::jobsStarted(), started + 1);
    window.reset();
    gate.release(threads);
    pool->waitForDone();
    BoardFixture::pump();
    EXPECT_EQ(ZLodManager::completionsApplied(), applied);
}

TEST_F(BoardLodTest, MissingTierClearsBusyAndIsTriedAgain)
{
    ZGraphicsItem* g = openBig();
    ASSERT_TRUE(QFile::remove(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("big.itm"))));
    const int started = ZLodManager::jobsStarted();
    zoomTo(g, 3.0);
    EXPECT_FALSE(g->lod().busy());
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_EQ(g->lod().source().width(), 400);
    ZTestHooks::levelOfDetail(*g).update(3.0);
    EXPECT_EQ(ZLodManager::jobsStarted(), started + 2);
    settle(g);
}

TEST_F(BoardLodTest, TierNoWiderThanTheSourceOnlyRecordsTheTier)
{
    // A 400-px picture: every tier is 400 wide.
    writeSquare(QStringLiteral("small"), QSize(400, 300), Qt::darkRed);
    openBoard({BoardEdit::placedAt(QStringLiteral("small"), QPointF(100, 100), 1.0, QSize(400, 300))}, false);
    ZGraphicsItem* g = graphic(0);
    const qint64 before = g->lod().source().cacheKey();
    ZTestHooks::setBoardScale(*board, 2.0);
    ZTestHooks::levelOfDetail(*g).update(2.0);
    settle(g);
    EXPECT_EQ(g->lod().tier(), 2);
    EXPECT_EQ(g->lod().source().cacheKey(), before);
    zoomTo(g, 2.0); // scales from the display picture it kept
    EXPECT_EQ(g->lod().tier(), 2);
    EXPECT_EQ(shownWidth(g), 400);
}

enum class Drop { Flush, Reset, Cancel };

class BoardLodDropTest : public BoardLodTest, public ::testing::WithParamInterface<Drop>
{
};

TEST_P(BoardLodDropTest, ResultsInFlightAreThrownAway)
{
    ZGraphicsItem* g = openBig();
    const QImage display = g->lod().source();
    ZTestHooks::levelOfDetail(*g).update(3.0); // a tier job
    ASSERT_TRUE(g->lod().busy());
    const int applied = ZLodManager::completionsApplied();
    switch (GetParam()) {
    case Drop::Flush:
        ZTestHooks::levelOfDetail(*g).flush();
        break;
    case Drop::Reset:
        ZTestHooks::levelOfDetail(*g).reset(display, 400);
        break;
    case Drop::Cancel:
        ZTestHooks::levelOfDetail(*g).cancel();
        break;
    }
    if (GetParam() != Drop::Cancel) {
        EXPECT_FALSE(g->lod().busy());
    }
    QThreadPool::globalInstance()->waitForDone();
    BoardFixture::pump();
    EXPECT_EQ(ZLodManager::completionsApplied(), applied);
    EXPECT_EQ(g->lod().tier(), 1);
    EXPECT_EQ(g->lod().source().width(), 400);
    if (GetParam() == Drop::Flush) {
        const int started = ZLodManager::jobsStarted();
        ZTestHooks::setBoardScale(*board, 3.0);
        ZTestHooks::levelOfDetail(*g).update(3.0); // may start again at once
        EXPECT_EQ(ZLodManager::jobsStarted(), started + 1);
        settle(g);
        EXPECT_EQ(g->lod().tier(), 2); // 1200 wanted: not above three times the display width
        EXPECT_EQ(shownWidth(g), 800);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, BoardLodDropTest, ::testing::Values(Drop::Flush, Drop::Reset, Drop::Cancel));

struct FlushCase
{
    const char* name;
    double startedAt; // the zoom the job in flight was started for
    double flushedAt; // the zoom of the flushing pass
    int restarts; // jobs the flush starts
    int shown; // the width shown once everything settles
};

class BoardLodFlushTest : public BoardLodTest, public ::testing::WithParamInterface<FlushCase>
{
};

// A flushing pass (the end of a pan, a click) keeps a job that already makes
// what the new zoom wants, and replaces one that makes something else.
TEST_P(BoardLodFlushTest, KeepsOnlyAJobInFlightThatServesTheNewZoom)
{
    const FlushCase c = GetParam();
    ZGraphicsItem* g = openBig();
    ZTestHooks::setBoardScale(*board, c.startedAt);
    ZTestHooks::levelOfDetail(*g).update(c.startedAt);
    ASSERT_TRUE(g->lod().busy());
    const int started = ZLodManager::jobsStarted();
    ZTestHooks::setBoardScale(*board, c.flushedAt);
    g->updateLod(c.flushedAt, true, false);
    EXPECT_EQ(ZLodManager::jobsStarted(), started + c.restarts);
    EXPECT_TRUE(g->lod().busy());
    settle(g);
    EXPECT_EQ(shownWidth(g), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardLodFlushTest,
    ::testing::Values(FlushCase{"SameScale", 0.75, 0.75, 0, 300}, FlushCase{"OtherScale", 0.75, 0.6, 1, 240},
        FlushCase{"SameTier", 3.0, 3.0, 0, 800}, FlushCase{"OtherTierWanted", 0.75, 3.0, 1, 800},
        FlushCase{"TierThenScale", 3.0, 0.75, 1, 300}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

TEST_F(BoardLodTest, BoardDestroyedWithJobsInFlightRunsNoCompletion)
{
    ZGraphicsItem* g = openBig();
    ZTestHooks::levelOfDetail(*g).update(3.0);
    ASSERT_TRUE(g->lod().busy());
    const int applied = ZLodManager::completionsApplied();
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    BoardFixture::pump();
    EXPECT_EQ(ZLodManager::completionsApplied(), applied);
}

TEST_F(BoardLodTest, QualityBiasOfTheBoardScalesTheTarget)
{
    ZGraphicsItem* g = openBig();
    board->setLodQualityBias(2.0);
    zoomTo(g, 0.75); // 300 on screen, 600 wanted
    EXPECT_EQ(g->lod().tier(), 2);
    EXPECT_EQ(shownWidth(g), 600);
}
