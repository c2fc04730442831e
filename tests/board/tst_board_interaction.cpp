// Editing by mouse on a real board: edit mode and its frame, the eight
// resize handles and the corner each keeps fixed, drags that stop at the
// background's edge, one undo step per resize and per move, Shift clicks,
// the rubber band, and the stored modes.
#include "tst_board_edit_fixture.h"

#include "ZBoardCommands.h"
#include "ZMiniMap.h"
#include "ZNewItemMainWindow.h"
#include "ZResizeHandles.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

class BoardInteraction : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor")).clear();
    }

    // Runs the graphic's picture jobs and their completions until it has none.
    static void settlePictures(ZGraphicsItem* g)
    {
        for (int i = 0; i < 100 && (i == 0 || g->lod().busy()); ++i) {
            QThreadPool::globalInstance()->waitForDone();
            pump();
        }
        ASSERT_FALSE(g->lod().busy());
    }

    // One 200 x 100 picture shown at its size at (400, 300).
    ZGraphicsItem* openOne(bool lockAspect = false)
    {
        BoardFixture::ItemSpec spec;
        spec.image = solidImage(QSize(200, 100), Qt::red);
        ZItem written = writeItem(QStringLiteral("one"), spec);
        if (lockAspect) {
            written.lockAspectRatio = true;
            written.saveToFile();
        }
        openBoard({placedAt(QStringLiteral("one"), QPointF(400, 300), 1.0, QSize(200, 100))});
        ZGraphicsItem* g = graphic(0);
        g->setSelected(true);
        pump();
        return g;
    }

    QRectF pictureRect(const ZGraphicsItem* g) const
    {
        return g->mapRectToScene(QRectF(g->pictureItem()->pos(), QSizeF(g->displaySize())));
    }
};

TEST_F(BoardInteraction, EditModeShowsTheRedFrameAndLeavingItClearsSelectionAndHandles)
{
    ZGraphicsItem* g = openOne();
    EXPECT_EQ(board->styleSheet(),
        QStringLiteral("QGraphicsView{border-width: 2px; border-style: solid; border-color: red;}"));
    ASSERT_NE(g->sizeHandles(), nullptr);
    EXPECT_TRUE(g->flags() & QGraphicsItem::ItemIsMovable);

    QSignalSpy changed(board, &ZEnvironmentView::changeEditMode);
    board->setEditMode(false);
    EXPECT_TRUE(board->styleSheet().isEmpty());
    EXPECT_FALSE(g->isSelected());
    EXPECT_EQ(g->sizeHandles(), nullptr);
    EXPECT_FALSE(g->flags() & QGraphicsItem::ItemIsMovable);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
}

// 800 small squares over the whole background, the view showing an eighth
// of them. A switch of mode reaches what is in view at once and the rest in
// the next turns; handles, wherever they are, go at once; graphics deleted
// before the rest is reached are passed by; the last mode asked wins.
TEST_F(BoardInteraction, AModeSwitchOnAFullBoardReachesWhatIsInViewAtOnceAndEveryGraphicSoonAfter)
{
    writeSquare(QStringLiteral("dot"), QSize(20, 20), Qt::blue);
    QList<ZItemPlacement> placements;
    for (int i = 0; i < 800; ++i)
        placements.append(placedAt(QStringLiteral("dot"), QPointF((i % 40) * 50, (i / 40) * 50), 1.0, QSize(20, 20)));
    openBoard(placements, false);
    QList<ZGraphicsItem*> all = board->boardItems();
    ASSERT_EQ(all.size(), 800);
    const QRectF inView = board->mapToScene(board->viewport()->rect()).boundingRect();
    ZGraphicsItem* near = all.first();
    ZGraphicsItem* far = all.last();
    ASSERT_TRUE(inView.contains(near->sceneBoundingRect()));
    ASSERT_FALSE(inView.intersects(far->sceneBoundingRect()));
    const auto inMode = [](const ZGraphicsItem* g, bool edit) {
        return bool(g->flags() & QGraphicsItem::ItemIsMovable) == edit
            && bool(g->flags() & QGraphicsItem::ItemSendsGeometryChanges) == edit
            && g->cursor().shape() == (edit ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    };
    const auto allInMode = [&](bool edit) {
        return std::all_of(all.cbegin(), all.cend(), [&](const ZGraphicsItem* g) { return inMode(g, edit); });
    };

    board->setEditMode(true);
    EXPECT_TRUE(inMode(near, true));
    for (int i = 0; i < 10; ++i)
        delete all.takeAt(all.size() - 2);
    ASSERT_TRUE(pumpUntil([&] { return allInMode(true); }));

    far->setSelected(true);
    ASSERT_NE(far->sizeHandles(), nullptr);
    board->setEditMode(false);
    EXPECT_EQ(far->sizeHandles(), nullptr);
    EXPECT_TRUE(inMode(far, false));
    EXPECT_TRUE(inMode(near, false));
    ASSERT_TRUE(pumpUntil([&] { return allInMode(false); }));

    board->setEditMode(true);
    board->setEditMode(false);
    pump();
    pump();
    EXPECT_TRUE(allInMode(false));
    EXPECT_TRUE(board->styleSheet().isEmpty());
}

struct HandleCase
{
    int index;
    double radius;
    Qt::CursorShape cursor;
    // The handle is dragged by this many view pixels.
    QPoint by;
    // The corner of the picture that must stay where it was: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    int fixedCorner;
};

class HandleCorners : public BoardInteraction, public ::testing::WithParamInterface<std::tuple<HandleCase, bool>>
{
};

QPointF corner(const QRectF& r, int which)
{
    switch (which) {
    case 0:
        return r.topLeft();
    case 1:
        return r.topRight();
    case 2:
        return r.bottomLeft();
    default:
        return r.bottomRight();
    }
}

TEST_P(HandleCorners, DragKeepsTheOppositeCornerAndEndsInOneResizeCommand)
{
    const auto& [c, lock] = GetParam();
    ZGraphicsItem* g = openOne(lock);
    ASSERT_NE(g->sizeHandles(), nullptr);
    const QPointF centre = handleScenePos(g, c.index);
    // The disc takes in presses up to its rim (and half a pixel beyond),
    // outward from the picture where no other disc lies.
    QPointF outward = centre - pictureRect(g).center();
    outward /= std::hypot(outward.x(), outward.y());
    EXPECT_EQ(board->itemAt(viewPoint(centre + outward * (c.radius - 0.5))), g);
    EXPECT_EQ(g->handleUnderScenePos(centre + outward * (c.radius - 0.5)), c.index);
    EXPECT_EQ(g->handleUnderScenePos(centre + outward * (c.radius + 1.5)), -1);

    // Hovering over the disc beside the picture shows its cursor.
    const QPoint beside = viewPoint(centre + outward * (c.radius - 2));
    mouse(QEvent::MouseMove, beside + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, beside, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(board->viewport()->cursor().shape(), c.cursor);

    const QPoint from = viewPoint(centre);

    const QRectF before = pictureRect(g);
    drag(from, from + c.by);

    const QRectF after = pictureRect(g);
    EXPECT_NE(after.size(), before.size());
    const QPointF kept = corner(after, c.fixedCorner);
    const QPointF was = corner(before, c.fixedCorner);
    EXPECT_NEAR(kept.x(), was.x(), 0.01);
    EXPECT_NEAR(kept.y(), was.y(), 0.01);
    if (lock) {
        // The picture keeps the source's 2:1 proportion (to a pixel).
        EXPECT_NEAR(double(g->displaySize().width()) / g->displaySize().height(), 2.0, 0.05);
    }
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Resize Item")});

    stack->undo();
    EXPECT_EQ(pictureRect(g), before);
}

INSTANTIATE_TEST_SUITE_P(EveryHandle, HandleCorners,
    ::testing::Combine(::testing::Values(HandleCase{0, 7, Qt::SizeFDiagCursor, QPoint(-40, -30), 3},
                           HandleCase{1, 5, Qt::SizeVerCursor, QPoint(0, -30), 2},
                           HandleCase{2, 7, Qt::SizeBDiagCursor, QPoint(40, -30), 2},
                           HandleCase{3, 5, Qt::SizeHorCursor, QPoint(-40, 0), 3},
                           HandleCase{4, 5, Qt::SizeHorCursor, QPoint(40, 0), 2},
                           HandleCase{5, 7, Qt::SizeBDiagCursor, QPoint(-40, 30), 1},
                           HandleCase{6, 5, Qt::SizeVerCursor, QPoint(0, 30), 0},
                           HandleCase{7, 7, Qt::SizeFDiagCursor, QPoint(40, 30), 0}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<HandleCase, bool>>& info) {
        return "Handle" + std::to_string(std::get<0>(info.param).index) + (std::get<1>(info.param) ? "Locked" : "Free");
    });

// The handles are drawn above every graphic: one lying under another
// graphic still shows its size cursor and resizes its own graphic, and the
// graphic over it is neither moved nor selected.
TEST_F(BoardInteraction, AHandleUnderAnotherGraphicStillResizesItsOwn)
{
    BoardFixture::ItemSpec below;
    below.image = solidImage(QSize(200, 100), Qt::red);
    writeItem(QStringLiteral("below"), below);
    BoardFixture::ItemSpec above;
    above.image = solidImage(QSize(200, 100), Qt::blue);
    writeItem(QStringLiteral("above"), above);
    openBoard({placedAt(QStringLiteral("below"), QPointF(400, 300), 1.0, QSize(200, 100)),
        placedAt(QStringLiteral("above"), QPointF(550, 350), 1.0, QSize(200, 100))});
    ZGraphicsItem* g = graphic(0);
    ZGraphicsItem* over = graphic(1);
    g->setSelected(true);
    pump();
    constexpr int BottomRight = 7;
    const QPointF centre = handleScenePos(g, BottomRight);
    const QPoint at = viewPoint(centre);
    ASSERT_EQ(board->itemAt(at)->topLevelItem(), over) << "the other graphic lies over the handle";

    mouse(QEvent::MouseMove, at + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(board->viewport()->cursor().shape(), Qt::SizeFDiagCursor);

    const QRectF before = pictureRect(g);
    const QPointF overAt = over->pos();
    drag(at, at + QPoint(-40, -30));
    EXPECT_NE(pictureRect(g).size(), before.size());
    EXPECT_NEAR(pictureRect(g).left(), before.left(), 0.01);
    EXPECT_NEAR(pictureRect(g).top(), before.top(), 0.01);
    EXPECT_EQ(over->pos(), overAt);
    EXPECT_FALSE(over->isSelected());
    EXPECT_TRUE(g->isSelected());
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Resize Item")});
}

// Over any part of a disc, the picture's too, the size cursor of its
// direction shows; off the discs the graphic's own cursor, which it keeps
// when deselected under the pointer.
TEST_F(BoardInteraction, EachDiscShowsItsSizeCursorAndTheGraphicKeepsItsOwnOffThem)
{
    const Qt::CursorShape expected[ZResizeHandle::Count] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
        Qt::SizeHorCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
    ZGraphicsItem* g = openOne();
    const QPointF middle = pictureRect(g).center();
    const auto hover = [&](QPoint at) {
        mouse(QEvent::MouseMove, at + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        return board->viewport()->cursor().shape();
    };
    for (int index = 0; index < ZResizeHandle::Count; ++index) {
        SCOPED_TRACE(index);
        const QPointF centre = handleScenePos(g, index);
        QPointF inward = middle - centre;
        inward /= std::hypot(inward.x(), inward.y());
        EXPECT_EQ(hover(viewPoint(centre + inward * 3)), expected[index]) << "over the picture";
        EXPECT_EQ(hover(viewPoint(centre - inward * 3)), expected[index]) << "beside the picture";
        EXPECT_EQ(hover(viewPoint(middle)), Qt::SizeAllCursor);
    }
    EXPECT_EQ(hover(viewPoint(handleScenePos(g, ZResizeHandle::TopLeft))), Qt::SizeFDiagCursor);
    g->setSelected(false);
    pump();
    EXPECT_EQ(g->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(hover(viewPoint(middle)), Qt::SizeAllCursor);
}

// The discs are drawn where they take presses: on each corner and edge
// midpoint, after a move of the graphic and a zoom of the board, and
// nowhere once the graphic is deselected.
TEST_F(BoardInteraction, HandlesFollowTheirGraphicThroughAMoveAndAZoomAndGoWithTheSelection)
{
    ZGraphicsItem* g = openOne();
    const auto discShownAt = [&](QPointF scenePos) {
        board->miniMap()->hide();
        const QImage shown = board->viewport()->grab().toImage();
        board->miniMap()->show();
        return QColor(shown.pixel(viewPoint(scenePos))) == ZGraphicsItem::selectionColor();
    };
    const auto expectHandlesInPlace = [&] {
        ASSERT_NE(g->sizeHandles(), nullptr);
        for (int index = 0; index < ZResizeHandle::Count; ++index) {
            SCOPED_TRACE(index);
            const QPointF at = handleScenePos(g, index);
            EXPECT_EQ(g->handleUnderScenePos(at), index);
            EXPECT_EQ(board->itemAt(viewPoint(at)), g);
            EXPECT_TRUE(discShownAt(at));
        }
    };
    expectHandlesInPlace();
    const QPointF wasAt = handleScenePos(g, ZResizeHandle::BottomRight);
    const QPointF from = g->pos();
    drag(viewPoint(pictureRect(g).center()), viewPoint(pictureRect(g).center()) + QPoint(120, 60));
    ASSERT_NE(g->pos(), from);
    {
        SCOPED_TRACE("moved");
        expectHandlesInPlace();
        EXPECT_FALSE(discShownAt(wasAt));
        EXPECT_EQ(g->handleUnderScenePos(wasAt), -1);
    }
    setViewScale(0.5);
    pump();
    {
        SCOPED_TRACE("zoomed out");
        expectHandlesInPlace();
    }
    g->setSelected(false);
    pump();
    EXPECT_EQ(g->sizeHandles(), nullptr);
    EXPECT_FALSE(ZResizeHandles::liveOwners().contains(g));
    for (int index = 0; index < ZResizeHandle::Count; ++index) {
        SCOPED_TRACE(index);
        const QPointF at = handleScenePos(g, index);
        EXPECT_EQ(g->handleUnderScenePos(at), -1);
        EXPECT_FALSE(discShownAt(at));
    }
}

TEST_F(BoardInteraction, AHandleDragStopsAtTheBackgroundsEdge)
{
    ZGraphicsItem* g = openOne();
    g->setPos(1700, 300);
    pump();
    setViewScale(0.5);
    pump();
    const QPoint from = viewPoint(handleScenePos(g, ZResizeHandle::Right));
    drag(from, from + QPoint(400, 0));
    EXPECT_NEAR(pictureRect(g).right(), BackgroundWidth, 1.0);
}

TEST_F(BoardInteraction, DraggingAcrossTheOppositeEdgeChangesNothing)
{
    ZGraphicsItem* g = openOne();
    const QRectF before = pictureRect(g);
    const QPoint from = viewPoint(handleScenePos(g, ZResizeHandle::Right));
    // Straight to beyond the left edge: the step would give a negative width.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from - QPoint(260, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from - QPoint(260, 0), Qt::LeftButton, Qt::NoButton);
    pump();
    EXPECT_EQ(pictureRect(g), before);
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardInteraction, PressingAndReleasingAHandleWithoutMovingPushesNothing)
{
    ZGraphicsItem* g = openOne();
    click(viewPoint(handleScenePos(g, ZResizeHandle::BottomRight)));
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(g->displaySize(), QSize(200, 100));
}

TEST_F(BoardInteraction, HandlesMadeBeforeTheGraphicJoinsTheBoardStillResizeIt)
{
    ZGraphicsItem* first = openOne();
    ZGraphicsItem* fresh
        = board->createSceneItem(placedAt(QStringLiteral("one"), QPointF(900, 300), 1.0, QSize(200, 100)));
    ASSERT_NE(fresh, nullptr);
    fresh->setSelected(true);
    ASSERT_NE(fresh->sizeHandles(), nullptr);
    board->scene()->addItem(fresh);
    first->setSelected(false);
    pump();

    const QPoint from = viewPoint(handleScenePos(fresh, ZResizeHandle::Right));
    drag(from, from + QPoint(40, 0));
    EXPECT_EQ(fresh->displaySize(), QSize(240, 100));
    EXPECT_EQ(first->displaySize(), QSize(200, 100));
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Resize Item")});
}

// The discs keep their size on screen after a zoom of the board, a rescale
// of the graphic and a picture shown scaled (as a level of detail shows a
// smaller one): they take in presses to their rim, not beyond, are drawn
// whole, and still resize.
TEST_F(BoardInteraction, HandlesKeepTheirScreenSizeAtAnyZoomAndScale)
{
    struct Case
    {
        double view;
        double graphic;
        double picture = 1.0;
    };
    for (const Case c : {Case{0.25, 1.0}, Case{2.0, 1.0}, Case{1.0, 0.5}, Case{0.5, 3.0}, Case{1.0, 1.0, 0.5}}) {
        SCOPED_TRACE(
            QStringLiteral("view %1, graphic %2, picture %3").arg(c.view).arg(c.graphic).arg(c.picture).toStdString());
        ZGraphicsItem* g = openOne();
        g->setPos(100, 100);
        g->setScale(c.graphic);
        const int index = ZResizeHandle::Right;
        const double radius = ZResizeHandle::radiusFor(index);
        const auto at = [&](double pixels) {
            return (board->mapFromScene(handleScenePos(g, index)) + QPointF(pixels, 0)).toPoint();
        };
        // The board shows a picture `picture` times as wide as the graphic
        // covers on screen; its picture jobs end before the handles are
        // looked for, so none replaces the picture under the press.
        board->setLodQualityBias(c.picture);
        setViewScale(c.view);
        board->flushVisibleItemLod();
        settlePictures(g);
        if (c.picture != 1.0) {
            ASSERT_EQ(g->pictureItem()->pixmap().width(), std::lround(200 * c.view * c.graphic * c.picture));
        }
        ASSERT_NE(g->sizeHandles(), nullptr);
        EXPECT_EQ(board->itemAt(at(radius - 1)), g);
        EXPECT_NE(board->itemAt(at(radius + 2)), g);
        EXPECT_EQ(g->handleUnderScenePos(board->mapToScene(at(radius - 1))), index);

        // The minimap lies over the viewport's corner, where small zooms put the graphic.
        board->miniMap()->hide();
        const QImage shown = board->viewport()->grab().toImage();
        board->miniMap()->show();
        EXPECT_EQ(QColor(shown.pixel(at(radius - 3))), ZGraphicsItem::selectionColor());
        EXPECT_NE(QColor(shown.pixel(at(radius + 3))), ZGraphicsItem::selectionColor());

        const QSize before = g->displaySize();
        drag(at(0), at(30));
        EXPECT_EQ(g->displaySize().height(), before.height());
        EXPECT_NEAR(g->displaySize().width() - before.width(), 30 / (c.view * c.graphic), 1.0);
    }
}

// A handle copied from its cached disc looks as the disc drawn with vectors,
// wherever the handle falls between two pixels.
struct DiscCase
{
    int index;
    QPointF at; // device position of the handle's centre
    int tolerance; // largest difference of one colour channel
};

class HandleDiscs : public ::testing::TestWithParam<DiscCase>
{
};

TEST_P(HandleDiscs, TheCachedDiscMatchesTheDrawnOne)
{
    const DiscCase c = GetParam();
    const QColor ground(240, 240, 240);
    const auto render = [&](const QTransform& transform) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        painter.setTransform(transform);
        ZResizeHandle::paint(&painter, ZResizeHandle::radiusFor(c.index));
        return image;
    };
    // A scale a hair from 1 is not a plain move: the handle draws its vectors.
    const double hair = 1 + 1e-9;
    const QImage drawn = render(QTransform(hair, 0, 0, hair, c.at.x(), c.at.y()));
    const QImage copied = render(QTransform::fromTranslate(c.at.x(), c.at.y()));
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = copied.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_EQ(QColor(copied.pixel(int(c.at.x()), int(c.at.y()))), ZGraphicsItem::selectionColor());
}

INSTANTIATE_TEST_SUITE_P(WholeAndFractionalPixels, HandleDiscs,
    ::testing::Values(DiscCase{ZResizeHandle::TopLeft, QPointF(20, 20), 2},
        DiscCase{ZResizeHandle::Top, QPointF(20.25, 19.5), 2},
        // Half a step (of a sixteenth of a pixel) from the nearest copy.
        DiscCase{ZResizeHandle::BottomRight, QPointF(20.03125, 20.96875), 16},
        // Close enough to the next pixel to be copied from there.
        DiscCase{ZResizeHandle::Right, QPointF(19.97, 20.02), 16}));

// Shape queries answered from rectangles alone, and those left to the shape.
TEST(RectangleQueries, AnswerOnlyWhereTheRectanglesDecide)
{
    const QRectF bounds(10, 10, 20, 10);
    const auto rectangle = [](const QRectF& r) {
        QPainterPath path;
        path.addRect(r);
        return path;
    };
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, 100, 100));
    QPainterPath diamond;
    diamond.addPolygon(QPolygonF({{20, 0}, {40, 20}, {20, 40}, {0, 20}, {20, 0}}));
    struct Case
    {
        const char* name;
        QPainterPath query;
        Qt::ItemSelectionMode mode;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {"holds the bounds", rectangle(QRectF(0, 0, 50, 50)), Qt::IntersectsItemShape, true},
        {"holds them, containing", rectangle(QRectF(0, 0, 50, 50)), Qt::ContainsItemShape, true},
        {"drawn from its far corner", rectangle(QRectF(QPointF(50, 50), QPointF(0, 0))), Qt::IntersectsItemShape, true},
        {"misses them", rectangle(QRectF(40, 0, 10, 50)), Qt::IntersectsItemShape, false},
        {"misses them, containing", rectangle(QRectF(40, 0, 10, 50)), Qt::ContainsItemShape, false},
        {"crosses an edge", rectangle(QRectF(0, 0, 15, 50)), Qt::IntersectsItemShape, std::nullopt},
        {"crosses an edge, containing", rectangle(QRectF(0, 0, 15, 50)), Qt::ContainsItemShape, std::nullopt},
        {"touches an edge", rectangle(QRectF(30, 0, 10, 50)), Qt::IntersectsItemShape, std::nullopt},
        {"asks about bounding rectangles", rectangle(QRectF(0, 0, 50, 50)), Qt::IntersectsItemBoundingRect,
            std::nullopt},
        {"is no rectangle", ellipse, Qt::IntersectsItemShape, std::nullopt},
        {"is a turned square", diamond, Qt::IntersectsItemShape, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rectangleQueryAnswer(c.query, bounds, c.mode), c.answer);
    }
}

// A graphic's picture answers band and area queries as its outline does,
// whether the picture is opaque, partly or wholly transparent.
TEST(RectangleQueries, PicturesAnswerAsTheirOutlines)
{
    QImage partly(40, 20, QImage::Format_ARGB32_Premultiplied);
    partly.fill(Qt::transparent);
    QPainter(&partly).fillRect(QRect(20, 0, 20, 20), Qt::red);
    QImage opaque(40, 20, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    QImage clear(40, 20, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const QRectF queries[] = {QRectF(0, 0, 100, 100), QRectF(15, 15, 2, 2), QRectF(60, 0, 10, 10), QRectF(5, 5, 10, 10),
        QRectF(25, 5, 30, 40), QRectF(-5, -5, 20, 40)};
    for (const QImage& image : {opaque, partly, clear}) {
        ZPictureItem picture(nullptr);
        picture.setPixmap(QPixmap::fromImage(image));
        picture.setOffset(QPointF(10, 10));
        for (const QRectF& area : queries) {
            QPainterPath query;
            query.addRect(area);
            for (const Qt::ItemSelectionMode mode : {Qt::IntersectsItemShape, Qt::ContainsItemShape}) {
                SCOPED_TRACE(QStringLiteral("%1 x %2 at %3, %4, mode %5")
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(area.x())
                                 .arg(area.y())
                                 .arg(int(mode))
                                 .toStdString());
                EXPECT_EQ(
                    picture.collidesWithPath(query, mode), picture.QGraphicsPixmapItem::collidesWithPath(query, mode));
            }
        }
    }
}

// ---------------------------------------------------------------- moves

class BoardMoves : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        for (const char* name : {"m1", "m2", "m3"})
            writeSquare(QLatin1String(name));
        openBoard({placedAt(QStringLiteral("m1"), QPointF(100, 100), 1.0, QSize(100, 100)),
            placedAt(QStringLiteral("m2"), QPointF(300, 100), 1.0, QSize(100, 100)),
            placedAt(QStringLiteral("m3"), QPointF(500, 100), 1.0, QSize(100, 100))});
    }
};

TEST_F(BoardMoves, DraggingThreeSelectedItemsPushesOneMoveWithThreeOldAndNewPositions)
{
    for (ZGraphicsItem* g : board->boardItems())
        g->setSelected(true);
    pump();
    drag(QPoint(350, 150), QPoint(400, 250));
    ASSERT_EQ(stack->count(), 1);
    const auto* move = dynamic_cast<const ZMoveCommand*>(stack->command(0));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->text(), QStringLiteral("Move Item(s)"));
    const auto byX = [](QList<QPointF> points) {
        std::sort(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
        return points;
    };
    EXPECT_EQ(byX(move->positionsBefore()), (QList<QPointF>{QPointF(100, 100), QPointF(300, 100), QPointF(500, 100)}));
    EXPECT_EQ(byX(move->positionsAfter()), (QList<QPointF>{QPointF(150, 200), QPointF(350, 200), QPointF(550, 200)}));
    EXPECT_FALSE(board->recordsMove());

    // Two drags are two steps; undo selects exactly the moved items.
    graphic(0)->setSelected(false);
    drag(QPoint(400, 250), QPoint(420, 260));
    EXPECT_EQ(stack->count(), 2);
    stack->undo();
    stack->undo();
    EXPECT_EQ(graphic(0)->pos(), QPointF(100, 100));
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
}

TEST_F(BoardMoves, ShiftClicksToggleSelectionAndShiftDragsPushNothing)
{
    graphic(0)->setSelected(true);
    pump();
    click(QPoint(350, 150), Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    click(QPoint(150, 150), Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("m2")});

    drag(QPoint(550, 150), QPoint(650, 250), Qt::ShiftModifier);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(graphic(2)->pos(), QPointF(500, 100));
}

TEST_F(BoardMoves, AShiftClickTellsTheSelectionOnceWhateverIsSelected)
{
    // Deselecting and reselecting the whole selection one graphic at a time
    // on the release told it twice per selected graphic, and whoever follows
    // it reads all of it each time.
    graphic(0)->setSelected(true);
    graphic(2)->setSelected(true);
    pump();
    QSignalSpy told(board->scene(), &QGraphicsScene::selectionChanged);
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    click(QPoint(350, 150), Qt::ShiftModifier);
    pump();
    EXPECT_EQ(told.count(), 1);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.last().at(0).value<QList<QString>>().size(), 3);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
    told.clear();
    click(QPoint(350, 150), Qt::ShiftModifier);
    pump();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m3")}));
}

TEST_F(BoardMoves, ThePressAndReleaseWithoutMovementPushesNothing)
{
    click(QPoint(150, 150));
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("m1")});
}

TEST_F(BoardMoves, TheRubberBandSelectsWhatItCovers)
{
    drag(QPoint(80, 80), QPoint(420, 220));
    pump();
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(board->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardMoves, TheBandsReleaseLooksUpNoGraphicsInViewAndAMovesReleaseDoes)
{
    const int before = board->visiblePasses();
    mouse(QEvent::MouseButtonPress, QPoint(80, 80), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(250, 150), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(420, 220), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(420, 220), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(board->visiblePasses(), before) << "a band changes the selection, not what is in view";
    pump();

    const int afterBand = board->visiblePasses();
    mouse(QEvent::MouseButtonPress, QPoint(550, 150), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(600, 200), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(600, 200), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(graphic(2)->pos(), QPointF(550, 150));
    EXPECT_GT(board->visiblePasses(), afterBand);
    pump();
}

TEST_F(BoardMoves, ABandOverPartOfAGraphicSelectsIt)
{
    // Across the lower edges of m1 and m2, over most of m1 and all of m2.
    drag(QPoint(420, 250), QPoint(120, 180));
    pump();
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
}

// A band over many graphics: each move of the mouse that changes the
// selection tells it once, whoever follows it reading all of it each time;
// told per graphic, a band over thousands read the selection the square of
// their number of times.
class BandOverMany : public BoardEditTest
{
protected:
    static constexpr int Columns = 20;
    static constexpr int Rows = 10;

    void SetUp() override
    {
        BoardEditTest::SetUp();
        writeSquare(QStringLiteral("g"));
        QList<ZItemPlacement> grid;
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c)
                grid.append(placedAt(QStringLiteral("g"), QPointF(40 + 25 * c, 60 + 25 * r), 1.0, QSize(10, 10)));
        }
        openBoard(grid);
    }
};

// Every graphic a band selects shows its eight handles, however many, and
// neither the band nor clearing it adds or leaves a scene item; a graphic
// deleted while selected takes its handles along.
TEST_F(BandOverMany, EveryGraphicTheBandSelectsShowsItsHandlesAndNoSceneItemComesOrGoes)
{
    const qsizetype items = board->scene()->items().size();
    drag(viewPoint(QPointF(30, 50)), viewPoint(QPointF(40 + 25 * Columns - 5, 60 + 25 * Rows - 5)));
    const QList<ZGraphicsItem*> all = board->boardItems();
    ASSERT_EQ(board->scene()->selectedItems().size(), Columns * Rows);
    for (ZGraphicsItem* g : all) {
        ASSERT_NE(g->sizeHandles(), nullptr);
        EXPECT_EQ(g->handleUnderScenePos(handleScenePos(g, ZResizeHandle::BottomRight)), ZResizeHandle::BottomRight);
    }
    EXPECT_EQ(ZResizeHandles::liveOwners().size(), Columns * Rows);
    EXPECT_EQ(board->scene()->items().size(), items);

    board->scene()->clearSelection();
    pump();
    EXPECT_TRUE(std::none_of(all.cbegin(), all.cend(), [](const ZGraphicsItem* g) { return g->sizeHandles(); }));
    EXPECT_TRUE(ZResizeHandles::liveOwners().isEmpty());
    EXPECT_EQ(board->scene()->items().size(), items);

    board->changeSelection({all.at(0), all.at(1)}, ZEnvironmentView::SelectionChange::Replace);
    delete all.at(0);
    EXPECT_EQ(ZResizeHandles::liveOwners(), QList<ZGraphicsItem*>{all.at(1)});
    board->setEditMode(false);
    EXPECT_TRUE(ZResizeHandles::liveOwners().isEmpty());
}

// A band drawn back from a graphic it selected leaves it out once it meets
// only the graphic's discs beside its picture: the discs answer clicks, not
// bands.
TEST_F(BandOverMany, ABandOverADiscAloneDoesNotKeepItsGraphicSelected)
{
    ZGraphicsItem* left = board->boardItems().at(0);
    ZGraphicsItem* right = board->boardItems().at(1);
    const QPoint from = viewPoint(QPointF(35, 50));
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, viewPoint(QPointF(70, 65)), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(right->isSelected());
    const QPointF disc = handleScenePos(right, ZResizeHandle::Left);
    ASSERT_GE(right->handleUnderScenePos(disc - QPointF(5, 0)), 0);
    // Back to 2 units short of the right graphic's picture, over its left discs.
    mouse(QEvent::MouseMove, viewPoint(QPointF(disc.x() - 2, 65)), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, viewPoint(QPointF(disc.x() - 2, 65)), Qt::LeftButton, Qt::NoButton);
    pump();
    EXPECT_TRUE(left->isSelected());
    EXPECT_FALSE(right->isSelected());
    EXPECT_EQ(right->sizeHandles(), nullptr);
}

TEST_F(BandOverMany, EachMoveThatChangesTheSelectionTellsItOnce)
{
    QSignalSpy told(board->scene(), &QGraphicsScene::selectionChanged);
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    const QPoint from = viewPoint(QPointF(30, 50));
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(board->dragMode(), QGraphicsView::RubberBandDrag);
    // Over 5 columns of 5 rows, then all 20 of 10, then back to 10 of 10.
    const struct
    {
        int columns;
        int rows;
    } steps[] = {{5, 5}, {Columns, Rows}, {10, Rows}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.columns << " x " << step.rows);
        told.clear();
        names.clear();
        const QPoint to = viewPoint(QPointF(40 + 25 * step.columns - 5, 60 + 25 * step.rows - 5));
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(told.count(), 1);
        ASSERT_EQ(names.count(), 1);
        EXPECT_EQ(names.last().at(0).value<QList<QString>>().size(), step.columns * step.rows);
        EXPECT_EQ(board->scene()->selectedItems().size(), step.columns * step.rows);
    }
    // A move that covers the same graphics tells nothing.
    told.clear();
    mouse(QEvent::MouseMove, viewPoint(QPointF(40 + 25 * 10 - 4, 60 + 25 * Rows - 4)), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(told.count(), 0);
    told.clear();
    mouse(QEvent::MouseButtonRelease, viewPoint(QPointF(40 + 25 * 10 - 4, 60 + 25 * Rows - 4)), Qt::LeftButton,
        Qt::NoButton);
    pump();
    EXPECT_LE(told.count(), 1);
    EXPECT_EQ(board->scene()->selectedItems().size(), 10 * Rows);
    EXPECT_EQ(board->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardMoves, MovesKeepThePictureOnTheBackground)
{
    drag(QPoint(150, 150), QPoint(20, 20));
    EXPECT_EQ(graphic(0)->pos(), QPointF(0, 0));
    ASSERT_EQ(stack->count(), 1);
    stack->undo();
    EXPECT_EQ(graphic(0)->pos(), QPointF(100, 100));
}

TEST_F(BoardMoves, UndoBackToTheCleanStateClearsTheWindowsModifiedFlagAfterAMove)
{
    drag(QPoint(150, 150), QPoint(200, 200));
    stack->setClean();
    stack->undo();
    stack->redo();
    EXPECT_EQ(stack->index(), 1);
    // The board marks only changes outside the stack on the window.
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(BoardMoves, OpeningAnotherBoardMidDragForgetsTheMovingItems)
{
    const QString path = board->fileName();
    mouse(QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(board->recordsMove());
    ASSERT_TRUE(board->open(path));
    pump();
    EXPECT_FALSE(board->recordsMove());
    board->setEditMode(true);
    mouse(QEvent::MouseButtonRelease, QPoint(350, 150), Qt::LeftButton, Qt::NoButton);
    pump();
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardMoves, TheSearchResultsEditRequestOpensTheEditorAndAnOffBoardGraphicGoesWithIt)
{
    board->modifyItemInScene(QStringLiteral("m2"), false);
    auto editors = window->findChildren<ZNewItemMainWindow*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.at(0)->graphic(), graphic(1));
    delete editors.at(0);

    writeSquare(QStringLiteral("elsewhere"));
    board->modifyItemInScene(QStringLiteral("elsewhere"), false);
    EXPECT_TRUE(window->findChildren<ZNewItemMainWindow*>().isEmpty());
    board->modifyItemInScene(QStringLiteral("elsewhere"), true);
    editors = window->findChildren<ZNewItemMainWindow*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.at(0)->editedItem()->filename, QStringLiteral("elsewhere"));
    EXPECT_EQ(board->boardItems().size(), 3);
    delete editors.at(0);
}

// ---------------------------------------------------------------- stored modes

TEST_F(BoardInteraction, NavigationModeWritesAndEmitsOnlyOnChangeWhileArrowModeAlwaysEmits)
{
    openOne();
    QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    QSignalSpy modeSpy(board, &ZEnvironmentView::navigationModeChanged);
    board->setNavigationMode(ZEnvironmentView::ZelmorNavigation);
    EXPECT_EQ(modeSpy.size(), 0);
    EXPECT_FALSE(settings.contains(QStringLiteral("navigationMode")));
    board->setNavigationMode(ZEnvironmentView::StandardNavigation);
    EXPECT_EQ(modeSpy.size(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("navigationMode")).toInt(), 1);

    QSignalSpy arrowSpy(board, &ZEnvironmentView::arrowNavModeChanged);
    board->setArrowNavMode(false);
    board->setArrowNavMode(false);
    EXPECT_EQ(arrowSpy.size(), 2);
    EXPECT_FALSE(settings.value(QStringLiteral("arrowNavMode")).toBool());
}

TEST_F(BoardInteraction, FindSceneItemReturnsTheUpperOfTwoCopies)
{
    writeSquare(QStringLiteral("copy"));
    openBoard(
        {placedAt(QStringLiteral("copy"), QPointF(100, 100)), placedAt(QStringLiteral("copy"), QPointF(120, 120))});
    EXPECT_EQ(board->findSceneItem(QStringLiteral("copy")), graphic(1));
    graphic(1)->stackBefore(graphic(0));
    EXPECT_EQ(board->findSceneItem(QStringLiteral("copy"))->pos(), QPointF(100, 100));
}

TEST_F(BoardInteraction, TakeOffAndLandingSettersMarkTheWindowBeyondTheStack)
{
    openOne();
    QSignalSpy levels(board, &ZEnvironmentView::zoomLevelsChanged);
    board->setTakeOffPercent(-5);
    board->setLandingPercent(30);
    EXPECT_EQ(board->takeOffPercent(), -5);
    EXPECT_EQ(board->landingPercent(), 30);
    EXPECT_EQ(levels.size(), 2);
    EXPECT_TRUE(window->isWindowModified());
}

} // namespace
