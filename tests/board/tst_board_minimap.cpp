#include "tst_board_edit_fixture.h"

#include "ZItemRepository.h"
#include "ZMiniMap.h"
#include "ZTestHooks.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

class BoardMiniMapTest : public BoardEditTest
{
protected:
    // A board whose background is `size`, one item on it, at view scale `scale` centred on `centre`.
    void openSized(QSize size, double scale = 0.25, QPointF centre = QPointF(-1, -1))
    {
        BoardFixture::writeBackground(QStringLiteral("map-bg.png"), size, Qt::darkGreen);
        writeSquare(QStringLiteral("a"), QSize(100, 100), Qt::red);
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("map-bg.png");
        const QString path = BoardFixture::writeEnv(
            QStringLiteral("map.env"), header, {BoardEdit::placedAt(QStringLiteral("a"), QPointF(200, 200))});
        makeBoard();
        ASSERT_TRUE(board->open(path));
        BoardFixture::settleBackground(board);
        BoardFixture::pump();
        board->showAtScale(scale);
        board->centerOn(centre.x() < 0 ? QPointF(size.width() / 2.0, size.height() / 2.0) : centre);
        BoardFixture::pump();
        map = board->miniMap();
        ASSERT_NE(map, nullptr);
    }

    QPointF boardCentre() const
    {
        const QWidget* viewport = board->viewport();
        return board->mapToScene(QPoint((viewport->width() - 1) / 2, (viewport->height() - 1) / 2));
    }

    void mapMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(map->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(map, &event);
    }

    // Lets the board's own late work in before renders are counted: the
    // index pass at start, the background read on the pool and the
    // pictures the level-of-detail workers scale, each of which asks the
    // view and the map to draw again. On a busy machine they land long
    // after the board opened.
    void settleBoard()
    {
        const auto quiet = [this] {
            if (board->itemIndex() && board->itemIndex()->isPassActive())
                return false;
            if (board->readingBackground())
                return false;
            for (ZGraphicsItem* g : board->boardItems()) {
                if (g->lod().busy())
                    return false;
            }
            return !map->renderTimer()->isActive() && !map->rendering();
        };
        // The limit only guards a board that never settles.
        const QDeadlineTimer limit(120000);
        while (!limit.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(10);
            BoardFixture::pump();
            if (quiet()) {
                BoardFixture::pump();
                if (quiet())
                    return;
            }
        }
        ADD_FAILURE() << "the board kept working";
    }

    ZMinimapView* map = nullptr;
};

struct MapSizeCase
{
    QSize scene;
    QSize map;
};

class BoardMiniMapSizeTest : public BoardMiniMapTest, public ::testing::WithParamInterface<MapSizeCase>
{
};

TEST_P(BoardMiniMapSizeTest, FollowsTheSceneAspectWithinTheSquare)
{
    openSized(GetParam().scene);
    if (board->logicalDpiX() != 96)
        GTEST_SKIP() << "sizes are given for a 96 dpi screen";
    EXPECT_EQ(map->size(), GetParam().map);
    EXPECT_EQ(map->pos(), QPoint(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Scenes, BoardMiniMapSizeTest,
    ::testing::Values(MapSizeCase{QSize(4000, 2000), QSize(250, 125)}, MapSizeCase{QSize(1000, 2000), QSize(125, 250)},
        MapSizeCase{QSize(3000, 1000), QSize(250, 84)}, MapSizeCase{QSize(1000, 1000), QSize(250, 250)}));

TEST_F(BoardMiniMapTest, RendersOnceAfterTheQuietTimeOfABurst)
{
    openSized(QSize(4000, 2000));
    // The window's own show and resize events fit the map again; on a busy
    // machine they arrive late, so they are let in before counting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window()));
    settleBoard();
    const int before = map->renderCount();
    EXPECT_GE(before, 1); // the first fit after opening

    ZTestHooks::setTimeScale(1.0);
    board->refreshMiniMap();
    stack->push(new QUndoCommand(QStringLiteral("change"))); // the undo index invalidates too
    board->refreshMiniMap();
    EXPECT_TRUE(map->renderTimer()->isActive());
    EXPECT_EQ(map->renderTimer()->interval(), ZMinimapView::RenderDelayMs);
    BoardFixture::pump();
    EXPECT_EQ(map->renderCount(), before); // nothing before the quiet time ends

    ZTestHooks::setTimeScale(0);
    for (int i = 0; i < 5; ++i)
        board->refreshMiniMap();
    BoardFixture::pumpUntil([&] { return !map->renderTimer()->isActive(); });
    BoardFixture::pump();
    EXPECT_EQ(map->renderCount(), before + 1);

    map->fitScene();
    EXPECT_EQ(map->renderCount(), before + 2);
    EXPECT_FALSE(map->renderTimer()->isActive());
}

TEST_F(BoardMiniMapTest, HiddenMapRendersNothingUntilItsFirstShow)
{
    openSized(QSize(4000, 2000));
    board->toggleMiniMap();
    ASSERT_TRUE(map->isHidden());
    const int before = map->renderCount();
    board->refreshMiniMap();
    BoardFixture::pumpUntil([&] { return !map->renderTimer()->isActive(); });
    EXPECT_EQ(map->renderCount(), before);
    EXPECT_TRUE(map->renderPending());

    QSignalSpy shown(board, &ZEnvironmentView::miniMapVisibilityChanged);
    board->toggleMiniMap();
    EXPECT_EQ(map->renderCount(), before + 1);
    EXPECT_FALSE(map->renderPending());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
}

namespace {

// Counts the times the scene draws it for anything but a view: a render of
// the whole scene into a picture.
class RenderProbe : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int renderedOffView = 0;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        if (!widget)
            ++renderedOffView;
        QGraphicsRectItem::paint(painter, option, widget);
    }
};

} // namespace

// A board of 1,500 squares, red and blue in turn, and one large yellow
// picture whose label has a magenta background. The map draws it a slice a
// turn into a picture of its own: the one shown stays whole meanwhile, a
// square deleted halfway is left out, every other square shows where it
// lies, labels do not show, and no item of the scene is drawn for it.
TEST_F(BoardMiniMapTest, ALargeBoardIsDrawnASliceATurnWithEveryPictureInPlaceAndNoLabel)
{
    constexpr int Columns = 50;
    constexpr int Squares = 1500;
    BoardFixture::writeBackground(QStringLiteral("large-bg.png"), QSize(8000, 6000), Qt::darkGreen);
    writeSquare(QStringLiteral("red"), QSize(100, 100), Qt::red);
    writeSquare(QStringLiteral("blue"), QSize(100, 100), Qt::blue);
    BoardFixture::ItemSpec sign;
    sign.image = BoardFixture::solidImage(QSize(100, 100), Qt::yellow);
    sign.label = QStringLiteral("A label that the map leaves out");
    sign.labelBackground = Qt::magenta;
    BoardFixture::writeItem(QStringLiteral("sign"), sign);
    QList<ZItemPlacement> placements;
    for (int i = 0; i < Squares; ++i) {
        placements.append(BoardEdit::placedAt(i % 2 ? QStringLiteral("blue") : QStringLiteral("red"),
            QPointF(50 + (i % Columns) * 150, 50 + (i / Columns) * 150), 1.0, QSize(100, 100)));
    }
    placements.append(BoardEdit::placedAt(QStringLiteral("sign"), QPointF(1000, 4800), 8.0, QSize(100, 100)));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("large-bg.png");
    const QString path = BoardFixture::writeEnv(QStringLiteral("large.env"), header, placements);
    makeBoard();
    ASSERT_TRUE(board->open(path));
    BoardFixture::settleBackground(board);
    map = board->miniMap();
    ASSERT_NE(map, nullptr);
    settleBoard();
    BoardFixture::pumpUntil([&] { return !map->rendering(); });
    const QList<ZGraphicsItem*> graphics = board->boardItems();
    ASSERT_EQ(graphics.size(), Squares + 1);
    auto* probe = new RenderProbe(QRectF(7000, 5000, 200, 200));
    board->scene()->addItem(probe);

    // Without a time allowance each turn draws the smallest slice.
    ZTestHooks::setTimeScale(0);
    const int renders = map->renderCount();
    const qint64 shown = map->picture().cacheKey();
    map->fitScene();
    ASSERT_TRUE(map->rendering());
    EXPECT_EQ(map->picture().cacheKey(), shown) << "a part-drawn picture was shown";
    EXPECT_EQ(map->renderCount(), renders);
    for (int i = Squares - Columns; i < Squares; ++i)
        delete graphics.at(i); // the last row
    ASSERT_TRUE(BoardFixture::pumpUntil([&] { return !map->rendering(); }, 5000));
    EXPECT_EQ(map->renderCount(), renders + 1);
    EXPECT_EQ(probe->renderedOffView, 0) << "the scene was rendered for the map";

    const QImage picture = map->picture().toImage();
    const qreal dpr = map->picture().devicePixelRatio();
    const auto at = [&](QPointF scenePos) {
        const QPointF p = map->sceneToWidget(scenePos) * dpr;
        return picture.pixelColor(int(p.x()), int(p.y()));
    };
    const auto squareCentre = [&](int i) { return QPointF(100 + (i % Columns) * 150, 100 + (i / Columns) * 150); };
    for (const int i : {0, 1, 51, 777, 1000, Squares - Columns - 1}) {
        const QColor c = at(squareCentre(i));
        const bool blue = i % 2;
        EXPECT_GT(blue ? c.blue() : c.red(), 150) << "square " << i << " " << c.name().toStdString();
        EXPECT_LT(c.green(), 90) << "square " << i << " " << c.name().toStdString();
    }
    for (const int i : {Squares - Columns, Squares - 1}) {
        const QColor c = at(squareCentre(i));
        EXPECT_GT(c.green(), 100) << "deleted square " << i << " still drawn: " << c.name().toStdString();
    }
    const ZGraphicsItem* signGraphic = graphics.at(Squares);
    const QColor yellow = at(signGraphic->mapRectToScene(signGraphic->pictureRect()).center());
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 200);
    const QRectF label = signGraphic->mapRectToScene(signGraphic->labelRect());
    ASSERT_GT(label.height() * map->width() / 8000.0, 2) << "the label would cover too few pixels to tell";
    const QColor underLabel = at(label.center());
    EXPECT_FALSE(underLabel.red() > 150 && underLabel.blue() > 150) << "the label's background was drawn";
}

TEST_F(BoardMiniMapTest, ShadesOutsideTheOutlineAndDrawsItBlue)
{
    // 1000 x 500 viewport at scale 1 over a 4000 x 2000 scene: a quarter of each side.
    openSized(QSize(4000, 2000), 1.0, QPointF(2000, 1000));
    map->fitScene();
    const QRect outline = map->outlineRect();
    EXPECT_NEAR(outline.width(), 250 / 4 + 1, 1);
    EXPECT_NEAR(outline.center().x(), 125, 1);

    const QImage shot = map->grab().toImage();
    const QColor outside = shot.pixelColor(5, 5);
    const QColor inside = shot.pixelColor(outline.center());
    EXPECT_NEAR(inside.green(), 128, 2);
    EXPECT_NEAR(outside.green(), 128 * (255 - ZMinimapView::ShadeAlpha) / 255, 3);
    const QColor edge = shot.pixelColor(outline.left() + 1, outline.center().y());
    EXPECT_EQ(edge.blue(), 255);
    EXPECT_EQ(edge.green(), 0);
}

TEST_F(BoardMiniMapTest, OutlineOfAViewLargerThanTheSceneIsClippedToTheMap)
{
    openSized(QSize(2000, 1000), 0.1);
    map->fitScene();
    EXPECT_EQ(map->outlineRect(), map->rect());
}

TEST_F(BoardMiniMapTest, ClickCentresTheBoardAndDragMovesByTheSceneDistance)
{
    openSized(QSize(4000, 2000), 1.0, QPointF(1000, 1000));
    map->fitScene();
    ASSERT_EQ(map->size(), QSize(250, 125));
    // 16 scene units per map pixel.
    mapMouse(QEvent::MouseButtonPress, QPoint(150, 50), Qt::LeftButton, Qt::LeftButton);
    EXPECT_NEAR(boardCentre().x(), 2400, 1.5);
    EXPECT_NEAR(boardCentre().y(), 800, 1.5);

    mapMouse(QEvent::MouseMove, QPoint(160, 55), Qt::NoButton, Qt::LeftButton);
    // The centre read at (w - 1) / 2 is up to a pixel from where centerOn puts it.
    EXPECT_NEAR(boardCentre().x(), 2400 + 160, 2.5);
    EXPECT_NEAR(boardCentre().y(), 800 + 80, 2.5);
    mapMouse(QEvent::MouseButtonRelease, QPoint(160, 55), Qt::LeftButton, Qt::NoButton);

    // Moves without the button and other buttons leave the board alone.
    const QPointF settled = boardCentre();
    mapMouse(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
    mapMouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(boardCentre(), settled);
}

TEST_F(BoardMiniMapTest, ScrollingRedrawsTheOutlineWithoutRendering)
{
    openSized(QSize(4000, 2000), 1.0, QPointF(1000, 1000));
    map->fitScene();
    const int renders = map->renderCount();
    const qint64 picture = map->picture().cacheKey();
    const QRect before = map->outlineRect();
    board->horizontalScrollBar()->setValue(board->horizontalScrollBar()->value() + 800);
    BoardFixture::pump();
    EXPECT_EQ(map->outlineRect().topLeft(), before.topLeft() + QPoint(50, 0));
    EXPECT_EQ(map->renderCount(), renders);
    EXPECT_EQ(map->picture().cacheKey(), picture);
    EXPECT_FALSE(map->renderTimer()->isActive());
}

TEST_F(BoardMiniMapTest, MappingWithoutSceneRectangleGivesOrigin)
{
    openSized(QSize(2000, 1000));
    map->clear();
    EXPECT_TRUE(map->picture().isNull());
    EXPECT_EQ(map->sceneToWidget(QPointF(500, 500)), QPointF(0, 0));
    EXPECT_EQ(map->widgetToScene(QPointF(50, 50)), QPointF(0, 0));
    EXPECT_TRUE(map->outlineRect().isNull());
    const QImage shot = map->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::black));
}

TEST_F(BoardMiniMapTest, PanZoomDotSitsCentredOnThePressPointWhilePanning)
{
    openSized(QSize(2000, 1000));
    QWidget* dot = board->panZoomControl();
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->isHidden());
    EXPECT_EQ(dot->size(), QSize(16, 16));
    EXPECT_TRUE(dot->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(dot->focusPolicy(), Qt::NoFocus);

    QCursor::setPos(board->mapToGlobal(QPoint(300, 200)));
    BoardFixture::pump();
    if (QCursor::pos() != board->mapToGlobal(QPoint(300, 200)))
        GTEST_SKIP() << "the platform cannot place the pointer";
    board->panStart();
    EXPECT_TRUE(dot->isVisible());
    EXPECT_EQ(dot->geometry(), QRect(292, 192, 16, 16));
    board->stop();
    EXPECT_TRUE(dot->isHidden());
}

struct DragCase
{
    const char* name;
    bool editMode;
    std::function<QMimeData*()> data;
    bool accepted;
};

class BackgroundDragTest : public BoardMiniMapTest, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P(BackgroundDragTest, AcceptsOnlyWhatTheGateAllows)
{
    openSized(QSize(2000, 1000));
    board->setEditMode(GetParam().editMode);
    std::unique_ptr<QMimeData> data(GetParam().data());
    QGraphicsSceneDragDropEvent event(QEvent::GraphicsSceneDragEnter);
    event.setMimeData(data.get());
    event.setPossibleActions(Qt::CopyAction);
    event.setProposedAction(Qt::CopyAction);
    event.setAccepted(false);
    board->scene()->sendEvent(board->backgroundItem(), &event);
    EXPECT_EQ(event.isAccepted(), GetParam().accepted);
}

namespace {

QMimeData* imageData()
{
    auto* data = new QMimeData;
    data->setImageData(BoardFixture::solidImage(QSize(8, 8), Qt::blue));
    return data;
}

QMimeData* fileManagerData()
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
    data->setText(QStringLiteral("/tmp/picture.png"));
    return data;
}

QMimeData* textWithFileNameData()
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("picture.png"));
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileName\""), "picture.png");
    return data;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Drags, BackgroundDragTest,
    ::testing::Values(DragCase{"ImageInEditMode", true, imageData, true},
        DragCase{"ImageOutsideEditMode", false, imageData, false},
        DragCase{"FileFromAFileManager", true, fileManagerData, false},
        DragCase{"TextWithFileNameFormat", true, textWithFileNameData, true},
        DragCase{"TextWithFileNameFormatOutsideEditMode", false, textWithFileNameData, false},
        DragCase{"NeitherTextNorImage", true, [] { return new QMimeData; }, false}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// --- panning under the overlays ---------------------------------------------

namespace {

// Adds up the area the watched widget repaints, and keeps the events of the
// kinds asked for.
class PaintAndEventWatch : public QObject
{
public:
    explicit PaintAndEventWatch(QWidget* watched, QList<QEvent::Type> kept = {})
        : m_kept(std::move(kept))
    {
        watched->installEventFilter(this);
    }
    qint64 painted = 0;
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                painted += qint64(r.width()) * r.height();
        }
        if (m_kept.contains(event->type()))
            seen.append(event->type());
        return false;
    }

private:
    QList<QEvent::Type> m_kept;
};

// A background of small cells in many colours, so a strip drawn at the wrong
// offset or left behind shows.
void writeCheckeredBackground(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    constexpr int Cell = 23;
    for (int y = 0; y < size.height(); y += Cell) {
        for (int x = 0; x < size.width(); x += Cell) {
            const int n = (x / Cell) * 7 + (y / Cell) * 13;
            painter.fillRect(QRect(x, y, Cell, Cell), QColor::fromHsv((n * 29) % 360, 150 + n % 100, 120 + n % 130));
        }
    }
    painter.end();
    image.save(libraryFolder(QStringLiteral("env")).filePath(name));
}

} // namespace

class BoardPanUnderOverlaysTest : public BoardMiniMapTest
{
protected:
    // A 3000 x 1500 checkered board with a row of squares, shown at half
    // size from its top-left corner, settled.
    void openCheckered()
    {
        writeCheckeredBackground(QStringLiteral("checkered.png"), QSize(3000, 1500));
        const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white};
        QList<ZItemPlacement> placements;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("sq%1").arg(i);
            writeSquare(name, QSize(120, 90), colours[i % 6]);
            placements.append(BoardEdit::placedAt(name, QPointF(100 + (i % 6) * 460, 150 + (i / 6) * 700)));
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("checkered.png");
        const QString path = BoardFixture::writeEnv(QStringLiteral("checkered.env"), header, placements);
        makeBoard();
        ASSERT_TRUE(board->open(path));
        BoardFixture::settleBackground(board);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        BoardFixture::pump();
        board->showAtScale(0.5);
        board->horizontalScrollBar()->setValue(board->horizontalScrollBar()->minimum());
        board->verticalScrollBar()->setValue(board->verticalScrollBar()->minimum());
        map = board->miniMap();
        ASSERT_NE(map, nullptr);
        map->fitScene();
        settleBoard();
    }

    QImage onScreen() const
    {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QImage freshlyDrawn() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Each step copies what stays in view and draws only what comes in: what the
// screen shows must be what a fresh drawing of the window shows, with the
// minimap and the context pill where they were, nothing of them left on the
// board and no strip missing. While the pill shows, moving it back is left to
// Qt's full repaint; once it is gone, a step draws only the strips it brings
// in, and with them the graphics that asked to be drawn again in the same
// turn (as pictures arriving during a pan do).
TEST_F(BoardPanUnderOverlaysTest, AScrollStepDrawsOnlyWhatComesIntoViewAndLeavesTheOverlaysInPlace)
{
    openCheckered();
    board->showContextPill(QStringLiteral("Tour"));
    board->contextPillFade()->stop(); // shown at full strength until hidden below
    QLabel* pill = board->contextPill();
    settleBoard();
    ASSERT_TRUE(pill->isVisible());
    ASSERT_TRUE(map->isVisible());
    const QPoint mapAt = map->pos();
    const QPoint pillAt = pill->pos();
    ASSERT_EQ(onScreen(), freshlyDrawn()) << "before any scroll";

    const QPoint steps[] = {{24, 12}, {-7, 5}, {31, -9}, {0, 17}, {-24, 0}, {90, 40}};
    const qint64 wholeView = qint64(board->viewport()->width()) * board->viewport()->height();
    enum class Case { WithPill, StripsOnly, StripsAndGraphics };
    for (const Case drawn : {Case::WithPill, Case::StripsOnly, Case::StripsAndGraphics}) {
        const bool withPill = drawn == Case::WithPill;
        if (drawn == Case::StripsOnly) {
            pill->hide();
            settleBoard();
        }
        for (const QPoint step : steps) {
            const std::string what = std::string(withPill ? "with" : "without") + " the pill"
                + (drawn == Case::StripsAndGraphics ? " and graphics drawn again" : "") + ", step "
                + std::to_string(step.x()) + ", " + std::to_string(step.y());
            PaintAndEventWatch watch(board->viewport());
            board->horizontalScrollBar()->setValue(board->horizontalScrollBar()->value() + step.x());
            board->verticalScrollBar()->setValue(board->verticalScrollBar()->value() + step.y());
            if (drawn == Case::StripsAndGraphics) {
                for (const int i : {0, 1, 7})
                    graphic(i)->update();
            }
            BoardFixture::pump();
            EXPECT_GT(watch.painted, 0) << what;
            if (!withPill) {
                EXPECT_LT(watch.painted, wholeView / 3) << what << ": the view was drawn again, not moved";
            }
            settleBoard();
            EXPECT_EQ(map->pos(), mapAt) << what;
            EXPECT_EQ(pill->pos(), pillAt) << what;
            const QImage shown = onScreen();
            const QImage drawn = freshlyDrawn();
            if (shown != drawn) {
                ZTest::keepScreenshot(shown, QStringLiteral("pan-under-overlays-shown"));
                ZTest::keepScreenshot(drawn, QStringLiteral("pan-under-overlays-drawn"));
            }
            ASSERT_EQ(shown, drawn) << what;
        }
    }
}

// The minimap lies inside the board's viewport: what it does not use of the
// pointer, wheel, menu, help and drop events must not reach the board below.
TEST_F(BoardPanUnderOverlaysTest, EventsOverTheMiniMapStayWithIt)
{
    openCheckered();
    const QTransform transform = board->transform();
    const QPointF centre = boardCentre();
    PaintAndEventWatch watch(board->viewport(),
        {QEvent::Wheel, QEvent::ContextMenu, QEvent::ToolTip, QEvent::WhatsThis, QEvent::MouseButtonPress,
            QEvent::MouseButtonRelease, QEvent::MouseMove, QEvent::MouseButtonDblClick, QEvent::DragEnter,
            QEvent::DragMove, QEvent::Drop});
    const QPoint at(20, 20);
    const QPoint global = map->mapToGlobal(at);

    QWheelEvent wheel(
        QPointF(at), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
    QHelpEvent tip(QEvent::ToolTip, at, global);
    QHelpEvent whatsThis(QEvent::WhatsThis, at, global);
    // Qt hands an event the map leaves unaccepted on to the board; a wheel
    // sent here, not by the window system, would stop anyway.
    for (QEvent* event : std::initializer_list<QEvent*>{&wheel, &menu, &tip, &whatsThis}) {
        QApplication::sendEvent(map, event);
        EXPECT_TRUE(event->isAccepted()) << "event type " << int(event->type());
    }
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        mapMouse(QEvent::MouseButtonPress, at, button, button);
        mapMouse(QEvent::MouseButtonDblClick, at, button, button);
        mapMouse(QEvent::MouseMove, at + QPoint(5, 5), Qt::NoButton, button);
        mapMouse(QEvent::MouseButtonRelease, at + QPoint(5, 5), button, Qt::NoButton);
    }
    mapMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    BoardFixture::pump();
    EXPECT_TRUE(watch.seen.isEmpty()) << "the board got " << watch.seen.size() << " of them, first "
                                      << (watch.seen.isEmpty() ? 0 : int(watch.seen.first()));
    EXPECT_EQ(board->transform(), transform);
    EXPECT_EQ(boardCentre(), centre);

    // A drag over the map ends there, refused; the board would take it.
    QMimeData data;
    data.setImageData(BoardFixture::solidImage(QSize(8, 8), Qt::blue));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    EXPECT_FALSE(move.isAccepted());
    EXPECT_TRUE(watch.seen.isEmpty()) << "the board saw the drag";

    EXPECT_EQ(map->cursor().shape(), Qt::ArrowCursor) << "not the board's hand";
}
