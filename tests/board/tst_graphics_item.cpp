// The board item graphic: shown size, badge, label layout, halo and
// background, glow, warning badge, detail culling, label cache, placements
// and path-variable renames.
#include "tst_board_fixtures.h"

#include "ZAtomicFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZResizeHandles.h"
#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace BoardFixture;

namespace {

// Builds an item in memory from a spec, with no file behind it. hasImage and hasLabel are derived,
// so a spec with a null image or an empty label yields an item without that part. The fixed font
// keeps label sizes comparable between graphics. Every record carries the same filename, so two
// records are told apart by object and not by name.
std::shared_ptr<ZItem> record(const ItemSpec& spec)
{
    auto item = std::make_shared<ZItem>();
    item->filename = QStringLiteral("record");
    item->targetType = spec.targetType;
    item->target = spec.target;
    item->hasImage = !spec.image.isNull();
    item->image = spec.image;
    item->hasLabel = !spec.label.isEmpty();
    item->label = spec.label;
    item->labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    item->labelForeground = spec.labelForeground;
    item->labelBackground = spec.labelBackground;
    item->labelPosition = spec.labelPosition;
    item->labelAlignment = spec.labelAlignment;
    item->settings = spec.settings;
    return item;
}

// Leaves the label, target type and settings at the defaults of the spec. Callers that need a
// label or a badge change the returned copy before passing it to record().
ItemSpec pictureSpec(QSize size, const QColor& colour = Qt::green)
{
    ItemSpec spec;
    spec.image = solidImage(size, colour);
    return spec;
}

// Returns a temporary, built in place because QSettings cannot be copied. It is destroyed at the
// end of the calling statement, which writes out its pending changes, and another QSettings on the
// same names in the process sees them.
QSettings settings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

// Renders the scene region `source` 1:1 over `background`.
QImage renderScene(QGraphicsScene& scene, const QRectF& source, const QColor& background = Qt::white)
{
    // The size is rounded to whole pixels. With an integral source rectangle one scene unit is
    // exactly one pixel, so a test can turn scene points into pixels by subtracting the top left
    // corner of the source.
    QImage image(source.size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and a scene without a background brush leaves the
    // uncovered ones alone, so the fill is what tests later read as empty board.
    image.fill(background);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), source);
    return image;
}

class GraphicsItemTest : public ::testing::Test
{
};

} // namespace

// The long edge of the picture is set to 400 units, or to the stored setting, and the short edge
// follows the aspect. For 1000 x 3 the short edge is 400 * 3 / 1000 = 1.2, shown as 1. For 800 x
// 400 with a setting of 250 it is 125.
TEST_F(GraphicsItemTest, PictureWithoutStoredSizeGetsTheDefaultLongEdge)
{
    struct Case
    {
        QSize image;
        int longEdge; // 0: the setting is absent
        QSize shown;
    };
    const Case cases[] = {
        {{800, 400}, 0, {400, 200}},
        {{300, 600}, 0, {200, 400}},
        {{1000, 3}, 0, {400, 1}},
        {{800, 400}, 250, {250, 125}},
        {{500, 500}, 250, {250, 250}},
    };
    for (const Case& c : cases) {
        // The setting has to be in place before the graphic is constructed, since the size is
        // checked right after construction without any further call.
        if (c.longEdge > 0)
            settings().setValue(QStringLiteral("display/defaultItemLongEdge"), c.longEdge);
        ZGraphicsItem graphic(record(pictureSpec(c.image)), 1.0, nullptr);
        EXPECT_EQ(graphic.displaySize(), c.shown) << c.image.width() << "x" << c.image.height();
        ASSERT_NE(graphic.pictureItem(), nullptr);
        // The pixmap itself is scaled to the shown size, so the picture item holds 400 x 200
        // pixels for an 800 x 400 image and not the full image under a transform.
        EXPECT_EQ(graphic.pictureItem()->pixmap().size(), c.shown);
        EXPECT_EQ(graphic.pictureItem()->pos(), QPointF(0, 0));
        // Puts the absent state back for the next case and for later tests, which count on the 400
        // unit default. Removing a key that was not set does nothing.
        settings().remove(QStringLiteral("display/defaultItemLongEdge"));
    }
}

TEST_F(GraphicsItemTest, StoredSizeWithinTheAspectToleranceIsKeptAndANewAspectKeepsTheLongEdge)
{
    // The graphic shares this record, so the images assigned to it further down reach the graphic
    // without a new one being built. They take effect through updateFromItem().
    auto item = record(pictureSpec({800, 400}));
    ZGraphicsItem graphic(item, 1.0, nullptr);
    // 301 x 150 is slightly off the 2:1 aspect of the image. A placement is taken as given, and
    // the aspect is compared when the graphic is next updated from its item.
    graphic.applyPlacement(QPointF(10, 20), QSize(301, 150));
    EXPECT_EQ(graphic.pos(), QPointF(10, 20));
    EXPECT_EQ(graphic.displaySize(), QSize(301, 150));

    graphic.updateFromItem();
    EXPECT_EQ(graphic.displaySize(), QSize(301, 150)) << "2.0067 against 2.0 is within 0.01";

    // The aspect is now 1.0 against a shown 2.0067, far outside the tolerance. The long edge of
    // 301 is kept, not reset to the default 400, and the short edge is recomputed from it.
    item->image = solidImage({400, 400}, Qt::red);
    graphic.updateFromItem();
    EXPECT_EQ(graphic.displaySize(), QSize(301, 301));

    // At aspect 0.5 the long edge becomes the height. The width is 301 * 0.5 = 150.5, which comes
    // out as 150.
    item->image = solidImage({200, 400}, Qt::blue);
    graphic.updateFromItem();
    EXPECT_EQ(graphic.displaySize(), QSize(150, 301));
}

TEST_F(GraphicsItemTest, PlacementWithNegativeOrUnchangedSizeOnlyMoves)
{
    ZGraphicsItem graphic(record(pictureSpec({800, 400})), 1.0, nullptr);
    // A negative size stands for no stored size: the position is applied and the size the graphic
    // already has stays.
    graphic.applyPlacement(QPointF(5, 6), QSize(-1, -1));
    EXPECT_EQ(graphic.pos(), QPointF(5, 6));
    EXPECT_EQ(graphic.displaySize(), QSize(400, 200));
    // 120 x 90 is 4:3 while the image is 2:1, and it is still applied unchanged. The pixmap is
    // rescaled at once, and the width recorded for the level of detail moves with it.
    graphic.applyPlacement(QPointF(7, 8), QSize(120, 90));
    EXPECT_EQ(graphic.displaySize(), QSize(120, 90));
    EXPECT_EQ(graphic.pictureItem()->pixmap().size(), QSize(120, 90));
    EXPECT_EQ(graphic.lod().appliedWidth(), 120);
}

TEST_F(GraphicsItemTest, NewGraphicStartsAtTheInverseOfTheZoom)
{
    // At zoom 4 the scale is 1 / 4, so a graphic added to a zoomed board first appears at the
    // screen size it would have at zoom 1. The flag under data key 0 is set together with it.
    ZGraphicsItem graphic(record(pictureSpec({100, 100})), 4.0, nullptr);
    EXPECT_DOUBLE_EQ(graphic.scale(), 0.25);
    EXPECT_TRUE(graphic.data(0).toBool());
}

TEST_F(GraphicsItemTest, UnreadableItemGivesAnEmptyGraphic)
{
    ItemSpec spec = pictureSpec({100, 100});
    spec.label = QStringLiteral("never shown");
    // A target type of "-1" marks the item as unreadable. The image and label given here must then
    // be ignored, and the graphic has no children at all.
    spec.targetType = QStringLiteral("-1");
    ZGraphicsItem graphic(record(spec), 4.0, nullptr);
    // The zoom passed in is 4, so a scale of 1 shows that the inverse zoom step is skipped, as is
    // setting data key 0.
    EXPECT_DOUBLE_EQ(graphic.scale(), 1.0);
    EXPECT_FALSE(graphic.data(0).isValid());
    EXPECT_EQ(graphic.pictureItem(), nullptr);
    EXPECT_EQ(graphic.labelItem(), nullptr);
    EXPECT_TRUE(graphic.childItems().isEmpty());
}

TEST_F(GraphicsItemTest, BadgeIsFortyEightUnitsWideAndFollowsTheTargetType)
{
    ItemSpec model = pictureSpec({400, 400});
    model.targetType = QStringLiteral("3d model");
    ZGraphicsItem tile(record(model), 1.0, nullptr);
    ASSERT_NE(tile.badgeItem(), nullptr);
    EXPECT_EQ(tile.badgeItem()->pos(), QPointF(0, 0));
    // The badge is sized through its scale, not by resampling, so the product of scale and pixmap
    // width is 48 whatever the resolution of the icon.
    EXPECT_DOUBLE_EQ(tile.badgeItem()->scale() * tile.badgeItem()->pixmap().width(), 48.0);
    EXPECT_DOUBLE_EQ(tile.badgeItem()->zValue(), 1.0);
    // Only a badge the picture holds lets the graphic keep its children out of the index.
    EXPECT_TRUE(tile.flags() & QGraphicsItem::ItemContainsChildrenInShape);
    // A 30 unit picture is smaller than the 48 unit badge in its corner, so the flag has to go. At
    // 60 units the badge fits again and the flag must come back, so it is re-evaluated on each
    // change of size.
    tile.applyPlacement(QPointF(0, 0), QSize(30, 30));
    EXPECT_FALSE(tile.flags() & QGraphicsItem::ItemContainsChildrenInShape) << "the badge reaches past it";
    tile.applyPlacement(QPointF(0, 0), QSize(60, 60));
    EXPECT_TRUE(tile.flags() & QGraphicsItem::ItemContainsChildrenInShape);

    ItemSpec web = pictureSpec({400, 400});
    web.targetType = QStringLiteral("website/webvideo");
    // An image under customIcon is used as the badge in its own resolution. Its 64 pixels are
    // brought to 48 units by a scale of 0.75.
    web.settings.insert(QStringLiteral("customIcon"), solidImage({64, 64}, Qt::magenta));
    ZGraphicsItem custom(record(web), 1.0, nullptr);
    ASSERT_NE(custom.badgeItem(), nullptr);
    EXPECT_EQ(custom.badgeItem()->pixmap().size(), QSize(64, 64));
    EXPECT_EQ(custom.badgeItem()->pixmap().toImage().pixelColor(32, 32), QColor(Qt::magenta));
    EXPECT_DOUBLE_EQ(custom.badgeItem()->scale(), 48.0 / 64);

    ZGraphicsItem none(record(pictureSpec({400, 400})), 1.0, nullptr);
    EXPECT_EQ(none.badgeItem(), nullptr);
}

TEST_F(GraphicsItemTest, LabelSitsBesidePictureByPositionAndAlignment)
{
    struct Case
    {
        int position;
        Qt::Alignment alignment;
        const char* text;
    };
    // Positions 0 to 3 are above, below, left and right of the picture. Any other number, such as
    // 7, leaves the label at the origin, over the picture. The case with both bottom and centre
    // alignment fixes which one wins: bottom.
    const Case cases[] = {
        {0, Qt::AlignHCenter, "Above the picture"},
        {1, Qt::AlignHCenter, "Below the picture"},
        {2, Qt::AlignTop, "Left"},
        {2, Qt::AlignVCenter, "Left"},
        {3, Qt::AlignBottom, "Right"},
        {3, Qt::AlignBottom | Qt::AlignVCenter, "Right"},
        {3, Qt::AlignTop, "A right-hand label long enough to wrap at the picture width, surely it is"},
        {7, Qt::AlignHCenter, "Nowhere"},
    };
    for (const Case& c : cases) {
        ItemSpec spec = pictureSpec({400, 200});
        spec.label = QString::fromUtf8(c.text);
        spec.labelPosition = c.position;
        spec.labelAlignment = c.alignment;
        ZGraphicsItem graphic(record(spec), 1.0, nullptr);
        ASSERT_NE(graphic.labelItem(), nullptr);
        const ZLabelItem* label = graphic.labelItem();
        const QRectF r = label->boundingRect();
        const double w = r.width();
        const double h = r.height();

        // A separate document without a wrap width gives the natural width of the text. It has to
        // use the font of the label, or the widths could not be compared.
        QTextDocument natural;
        natural.setDefaultFont(label->ownDocument()->defaultFont());
        natural.setPlainText(label->plainText());
        // Rounded up so that the wrap width is never a fraction narrower than the text, which
        // would break a one-line label into two.
        const double ideal = std::ceil(natural.idealWidth());
        // Above and below, the label takes the full picture width of 400. Beside the picture it is
        // as wide as its text but at most 400, so the long right-hand label wraps while "Left"
        // stays narrow.
        const double wrap = (c.position == 2 || c.position == 3) ? std::min(400.0, ideal) : 400.0;
        if (c.position >= 0 && c.position <= 3) {
            EXPECT_DOUBLE_EQ(label->wrapWidth(), wrap) << c.text;
        }

        QPointF expected;
        // The picture is 200 high. For a label 30 high the top is at 170 for bottom alignment, at
        // 85 for centre and at 0 otherwise. Testing the bottom flag first gives it precedence over
        // centre.
        const double besideY = (c.alignment & Qt::AlignBottom) ? 200 - h
            : (c.alignment & Qt::AlignVCenter)                 ? 100 - h / 2
                                                               : 0;
        // Each side keeps a gap of 2 units. Above and left subtract the height or width of the
        // label as well, since its position is its top left corner; below and right start at 200 +
        // 2 and 400 + 2.
        switch (c.position) {
        case 0:
            expected = QPointF(0, -2 - h);
            break;
        case 1:
            expected = QPointF(0, 202);
            break;
        case 2:
            expected = QPointF(-2 - w, besideY);
            break;
        case 3:
            expected = QPointF(402, besideY);
            break;
        default:
            expected = QPointF(0, 0);
        }
        EXPECT_EQ(label->pos(), expected) << c.text << " position " << c.position;
    }
}

TEST_F(GraphicsItemTest, LabelOnlyItemKeepsNaturalWidthAtTheOriginAndIsNeverCulled)
{
    ItemSpec spec;
    spec.label = QStringLiteral("Just a label");
    ZGraphicsItem graphic(record(spec), 1.0, nullptr);
    ASSERT_NE(graphic.labelItem(), nullptr);
    EXPECT_EQ(graphic.pictureItem(), nullptr);
    EXPECT_EQ(graphic.labelItem()->pos(), QPointF(0, 0));
    // A width of -1 is how QTextDocument expresses no wrapping. There is no picture here whose
    // width could limit the label.
    EXPECT_DOUBLE_EQ(graphic.labelItem()->wrapWidth(), -1);
    // At this zoom any label beside a picture would be hidden for lack of size. Here the label is
    // all the graphic has, so hiding it would make the item vanish from the board.
    graphic.applyDetailCulling(0.0001);
    EXPECT_TRUE(graphic.labelItem()->isVisible());
    EXPECT_TRUE(graphic.labelDetailShown());
}

TEST_F(GraphicsItemTest, TransparentLabelBackgroundGivesAHaloAgainstTheTextColour)
{
    struct Case
    {
        QColor foreground;
        QColor background;
        bool halo;
        QColor haloColour;
    };
    // The halo depends on the alpha of the background alone: zero gives a halo whatever the colour
    // beneath, and an alpha of 1 already gives none. Dark text gets white and light text gets
    // black, turning between grey 127 and 128. Pure green counts as light although the plain mean
    // of its channels is 85, so the channels are not weighted equally.
    const Case cases[] = {
        {Qt::black, QColor(0, 0, 0, 0), true, QColor(255, 255, 255, 140)},
        {QColor(127, 127, 127), QColor(0, 0, 0, 0), true, QColor(255, 255, 255, 140)},
        {QColor(128, 128, 128), QColor(0, 0, 0, 0), true, QColor(0, 0, 0, 140)},
        {Qt::white, QColor(255, 255, 255, 0), true, QColor(0, 0, 0, 140)},
        {QColor(0, 255, 0), QColor(10, 10, 10, 0), true, QColor(0, 0, 0, 140)},
        {Qt::black, QColor(255, 0, 0, 1), false, QColor()},
    };
    for (const Case& c : cases) {
        ItemSpec spec = pictureSpec({100, 100});
        spec.label = QStringLiteral("Halo");
        spec.labelForeground = c.foreground;
        spec.labelBackground = c.background;
        ZGraphicsItem graphic(record(spec), 1.0, nullptr);
        EXPECT_EQ(graphic.haloColour().isValid(), c.halo) << c.foreground.name().toStdString();
        // The colour is compared only where a halo is expected. In the other case an invalid
        // colour is itself the sign that there is none.
        if (c.halo) {
            EXPECT_EQ(graphic.haloColour(), c.haloColour);
        }
        EXPECT_EQ(graphic.labelItem()->textColour(), c.foreground);
    }
}

TEST_F(GraphicsItemTest, BoundsGrowByTheGlowMarginOnlyWhileTheGlowShows)
{
    // With neither picture nor label both the bounds and the shape are empty, so the graphic
    // covers no point of the scene.
    ZGraphicsItem empty(record(ItemSpec()), 1.0, nullptr);
    EXPECT_TRUE(empty.boundingRect().isNull());
    EXPECT_TRUE(empty.shape().isEmpty());

    QGraphicsScene scene;
    ItemSpec spec = pictureSpec({800, 400});
    spec.label = QStringLiteral("Below");
    auto* graphic = new ZGraphicsItem(record(spec), 1.0, nullptr);
    // QGraphicsItem ignores setSelected(true) on an item without this flag, and no glow would ever
    // show.
    graphic->setFlag(QGraphicsItem::ItemIsSelectable);
    scene.addItem(graphic);
    // The label reports its bounds in its own coordinates; moving them by its position gives the
    // coordinates of the graphic. The graphic stands at the scene origin at scale 1, so these are
    // scene coordinates too.
    const QRectF label = graphic->labelItem()->boundingRect().translated(graphic->labelItem()->pos());
    const QRectF both = QRectF(0, 0, 400, 200).united(label);
    // The margin is 200 units on each side, so for this picture the left edge moves from 0 to
    // -200.
    const QRectF glowing = both.adjusted(-200, -200, 200, 200);
    EXPECT_EQ(graphic->shape().boundingRect(), both);
    // A point in the glow's margin, which the scene's index finds only while the glow is part of the bounds.
    const QPointF inMargin(-100, 100);
    const auto indexFinds = [&] {
        // IntersectsItemBoundingRect matches on bounds alone, so the margin is found even though
        // the point is not on the picture. If the bounds changed without the scene being told, the
        // index would keep the old rectangle and this lookup would give the stale answer.
        return scene.items(inMargin, Qt::IntersectsItemBoundingRect).contains(static_cast<QGraphicsItem*>(graphic));
    };

    // The cases run on one graphic and each starts from the state the one before left, so their
    // order matters. The fifth deselects and presses in one step, coming from selected and
    // released.
    const struct
    {
        const char* state;
        bool selected;
        bool pressed;
        QRectF bounds;
    } cases[] = {
        {"plain", false, false, both},
        {"selected", true, false, glowing},
        {"selected and pressed", true, true, both},
        {"released", true, false, glowing},
        {"pressed, then deselected", false, true, both},
        {"deselected", false, false, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Either order of the two switches keeps the bounds and the index right.
        graphic->setPressed(c.pressed);
        graphic->setSelected(c.selected);
        // Selection asks for the glow and pressing suppresses it. The bounds must follow that
        // combined state and not the selection alone.
        EXPECT_EQ(graphic->glowShown(), c.selected && !c.pressed);
        EXPECT_EQ(graphic->boundingRect(), c.bounds);
        EXPECT_EQ(indexFinds(), c.bounds == glowing);
    }
}

// Glows of pictures small on screen are copied from one drawing per size and
// position between pixels; the copies must look as glows drawn each time (a
// shear too small to see makes the painter draw every one).
TEST_F(GraphicsItemTest, CopiedGlowsLookAsDrawnOnes)
{
    struct Case
    {
        const char* name;
        double scale;
        QPointF offset;
    };
    // The scale changes the size of the glow on screen and the offset shifts the whole drawing by
    // part of a pixel, so different positions between pixels are covered.
    const Case cases[] = {
        {"at its size", 1.0, QPointF(0, 0)},
        {"between pixels", 1.0, QPointF(0.3, 0.7)},
        {"zoomed out", 0.2, QPointF(0.45, 0.1)},
        {"zoomed in", 2.5, QPointF(0.6, 0.25)},
    };
    QGraphicsScene scene;
    // Two graphics alike but for where they stand, so one copies the other's
    // drawing; a third stands differently between pixels.
    const QPointF places[] = {{20.3, 30.7}, {160.3, 30.7}, {300.55, 30.1}};
    for (const QPointF& place : places) {
        auto* graphic = new ZGraphicsItem(record(pictureSpec({64, 48}, QColor(0, 128, 0))), 1.0, nullptr);
        graphic->setFlag(QGraphicsItem::ItemIsSelectable);
        graphic->setPos(place);
        scene.addItem(graphic);
        graphic->setSelected(true);
    }
    const QRectF source(0, 0, 420, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto render = [&](double shear) {
            // The two extra pixels each way leave room for the offset, which pushes the drawing
            // right and down by less than a pixel.
            QImage image((source.size() * c.scale).toSize() + QSize(2, 2), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            // A shear of 1e-9 moves a point 1000 pixels across by a millionth of a pixel, which
            // cannot be seen, yet the transform no longer counts as mere scaling and translation.
            painter.setTransform(QTransform(1, shear, 0, 1, c.offset.x(), c.offset.y()));
            scene.render(&painter, QRectF(QPointF(0, 0), source.size() * c.scale), source);
            return image;
        };
        const QImage drawn = render(1e-9);
        const QImage copied = render(0);
        int worst = 0;
        int glowing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor a = drawn.pixelColor(x, y);
                const QColor b = copied.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                    std::abs(a.blue() - b.blue())});
                // Counts pixels clearly bluer than red. White has both at 255 and the picture has
                // both at 0, so neither is counted and what remains is glow. Without this, two
                // images that both lack a glow would compare as equal and pass.
                glowing += b.blue() > b.red() + 40 ? 1 : 0;
            }
        }
        // A difference of 2 out of 255 per channel leaves room for rounding when a finished
        // drawing is blended in a separate step.
        EXPECT_LE(worst, 2);
        EXPECT_GT(glowing, 100) << "the glows were drawn";
    }
}

// Whether a graphic is edited is its board's to say, asked each time; one
// inside another graphic (an inline environment's) is only shown.
TEST_F(GraphicsItemTest, IsEditedOnlyOnABoardInEditModeAndNeverInsideAnotherGraphic)
{
    ZEnvironmentView board{QString()};
    // Declared after the board, so the scene and its graphics are destroyed first, while the board
    // they point to still exists.
    QGraphicsScene scene;
    auto* alone = new ZGraphicsItem(record(pictureSpec({40, 40})), 1.0, nullptr);
    auto* onBoard = new ZGraphicsItem(record(pictureSpec({40, 40})), 1.0, &board);
    // It is given the same board as its parent, so the parent alone decides the outcome. It needs
    // no addItem() of its own, as it enters the scene with its parent.
    auto* inside = new ZGraphicsItem(record(pictureSpec({20, 20})), 1.0, &board, onBoard);
    scene.addItem(alone);
    scene.addItem(onBoard);
    EXPECT_FALSE(onBoard->editing());
    // The graphics already exist when the mode changes and nothing is called on them. Their
    // answers still change, so the mode is not stored in them at construction.
    board.setEditMode(true);
    EXPECT_FALSE(alone->editing()) << "without a board";
    EXPECT_TRUE(onBoard->editing());
    EXPECT_FALSE(inside->editing());
    board.setEditMode(false);
    EXPECT_FALSE(onBoard->editing());
}

TEST_F(GraphicsItemTest, RendersPictureGlowAndWarningInTheirPlaces)
{
    // The warning follows the edit mode of the graphic's board: an
    // off-screen one, whose own scene the graphic is not in.
    ZEnvironmentView board{QString()};
    QGraphicsScene scene;
    auto* graphic = new ZGraphicsItem(record(pictureSpec({400, 200}, QColor(0, 128, 0))), 1.0, &board);
    graphic->setFlag(QGraphicsItem::ItemIsSelectable);
    scene.addItem(graphic);
    const QRectF source(-100, -100, 600, 400); // pixel (x, y) is scene (x - 100, y - 100)
    const auto at
        = [](const QImage& image, int sceneX, int sceneY) { return image.pixelColor(sceneX + 100, sceneY + 100); };

    QImage plain = renderScene(scene, source);
    EXPECT_EQ(at(plain, 200, 100), QColor(0, 128, 0));
    EXPECT_EQ(at(plain, 405, 100), QColor(Qt::white)) << "no glow while not selected";

    graphic->setSelected(true);
    QImage glowing = renderScene(scene, source);
    EXPECT_EQ(at(glowing, 200, 100), QColor(0, 128, 0)) << "the glow only runs along the edge";
    // The picture ends at x = 400, so this point is 4 units outside it, where the glow lies over
    // white. The limits ask for a clear blue tint and not for one exact colour.
    const QColor near = at(glowing, 404, 100);
    EXPECT_LT(near.red(), 170);
    EXPECT_GT(near.blue(), 240);
    EXPECT_GT(near.blue() - near.red(), 80);
    const QColor above = at(glowing, 200, -5);
    EXPECT_GT(above.blue() - above.red(), 80) << "the glow runs on every side";
    // 12 units out is past the reach of the strokes, although the bounds extend 200 units. The
    // bounds are a generous margin, not the painted area.
    EXPECT_EQ(at(glowing, 412, 100), QColor(Qt::white)) << "the widest stroke reaches 10 units out";

    graphic->setPressed(true);
    EXPECT_EQ(at(renderScene(scene, source), 404, 100), QColor(Qt::white)) << "no glow while pressed";
    graphic->setPressed(false);
    graphic->setSelected(false);

    // The warning badge: 18 x 18 at (2, H - 20), in edit mode only.
    graphic->setPathVarWarning(true);
    EXPECT_EQ(at(renderScene(scene, source), 11, 189), QColor(0, 128, 0)) << "not in view mode";
    board.setEditMode(true);
    const QImage warned = renderScene(scene, source);
    // The picture is 200 high, so the badge covers y 180 to 197 and x 2 to 19. One pixel in it
    // that is not the picture colour is enough, which leaves the test independent of how the icon
    // looks.
    bool marked = false;
    for (int y = 180; y < 198 && !marked; ++y) {
        for (int x = 2; x < 20 && !marked; ++x)
            marked = at(warned, x, y) != QColor(0, 128, 0);
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(at(warned, 25, 189), QColor(0, 128, 0)) << "nothing right of the badge";
    EXPECT_EQ(at(warned, 11, 175), QColor(0, 128, 0)) << "nothing above the badge";
}

// Whether the scene draws a graphic's own painting at all, as its state
// changes: a graphic with only a picture (a child) paints nothing itself.
// A graphic draws its picture itself while the picture holds no children,
// so the scene finds one item per graphic; a picture holding children (the
// resize handles) draws itself beneath them, and its graphic then paints
// only a label, its glow or the warning badge.
TEST_F(GraphicsItemTest, GraphicsPaintTheirPictureUnlessItHoldsChildrenAndOtherwiseOnlyLabelGlowOrWarning)
{
    QGraphicsScene scene;
    ItemSpec labelled = pictureSpec({400, 400});
    labelled.label = QStringLiteral("Label");
    auto* picture = new ZGraphicsItem(record(pictureSpec({400, 200})), 1.0, nullptr);
    auto* withLabel = new ZGraphicsItem(record(labelled), 1.0, nullptr);
    for (ZGraphicsItem* g : {picture, withLabel}) {
        g->setFlag(QGraphicsItem::ItemIsSelectable);
        scene.addItem(g);
    }
    // A graphic with ItemHasNoContents is skipped by the scene when painting. The flag must be
    // cleared as soon as there is something to paint, or the glow or label would be missing
    // without any other sign.
    const auto paintsItself = [](const ZGraphicsItem* g) { return !(g->flags() & QGraphicsItem::ItemHasNoContents); };

    EXPECT_TRUE(paintsItself(picture));
    EXPECT_TRUE(picture->pictureItem()->drawnByGraphic());
    EXPECT_FALSE(picture->pictureItem()->isVisible());
    EXPECT_TRUE(scene.items(QPointF(200, 100)).contains(picture));
    EXPECT_FALSE(scene.items(QPointF(200, 100)).contains(picture->pictureItem())) << "one item per graphic";

    const auto holdsChildren
        = [](const ZGraphicsItem* g) { return bool(g->flags() & QGraphicsItem::ItemContainsChildrenInShape); };
    EXPECT_TRUE(holdsChildren(picture)) << "its children stay out of the scene's index";

    // Parenting an item to the picture is enough to change who draws it; no call on the graphic is
    // needed. Deleting the child further down reverses it in the same way.
    auto* child = new QGraphicsRectItem(0, 0, 4, 4, ZTestHooks::pictureOf(*picture));
    EXPECT_FALSE(holdsChildren(picture)) << "handles may reach past the picture";
    EXPECT_FALSE(picture->pictureItem()->drawnByGraphic());
    EXPECT_TRUE(picture->pictureItem()->isVisible());
    EXPECT_FALSE(paintsItself(picture));
    picture->setSelected(true);
    EXPECT_TRUE(paintsItself(picture)) << "the glow";
    picture->setSelected(false);
    EXPECT_FALSE(paintsItself(picture));
    // The graphic has no board and so is never in edit mode, but the flag already counts as
    // content. The mode is looked at when painting, not here.
    picture->setPathVarWarning(true);
    EXPECT_TRUE(paintsItself(picture)) << "the warning badge, whatever the mode";
    picture->setPathVarWarning(false);
    EXPECT_FALSE(paintsItself(picture));
    delete child;
    EXPECT_TRUE(picture->pictureItem()->drawnByGraphic()) << "the last child gone";
    EXPECT_TRUE(paintsItself(picture));
    EXPECT_TRUE(holdsChildren(picture));

    // Any other child of the graphic, wherever it lies, puts the children back.
    auto* line = new QGraphicsLineItem(0, 0, 900, 900);
    picture->addToGroup(line);
    EXPECT_FALSE(holdsChildren(picture));
    EXPECT_TRUE(scene.items(QPointF(800, 800)).contains(line));
    // Taken out of the group first, which returns the line to the scene as an item of its own, and
    // only then deleted.
    picture->removeFromGroup(line);
    delete line;
    EXPECT_TRUE(holdsChildren(picture));

    // Hidden with its graphic, the picture comes back drawn as before.
    picture->hide();
    picture->show();
    EXPECT_TRUE(picture->pictureItem()->drawnByGraphic());

    // With a child the picture draws itself, so the label is the only thing left for the graphic
    // to paint. Hiding it at 400 * 0.1 = 40 pixels leaves nothing, and at 200 pixels it is back.
    new QGraphicsRectItem(0, 0, 4, 4, ZTestHooks::pictureOf(*withLabel));
    withLabel->applyDetailCulling(0.1); // 40 screen pixels: the label is hidden
    EXPECT_FALSE(paintsItself(withLabel));
    withLabel->applyDetailCulling(0.5);
    EXPECT_TRUE(paintsItself(withLabel));
}

// While its graphic draws it the picture is no item of the scene at all: the
// scene holds one childless item per graphic. Handles (or any child) put the
// picture into the graphic's item tree, where the handles are found and
// drawn; taking them off takes it out again and the board looks as before.
TEST_F(GraphicsItemTest, APictureIsInTheItemTreeOnlyWhileItHoldsChildren)
{
    QGraphicsScene scene;
    // A fixed scene rectangle keeps the renderings the same size and place. Otherwise it would
    // grow with the items, and the images before and after could not be compared.
    scene.setSceneRect(0, 0, 700, 300);
    auto* graphic = new ZGraphicsItem(record(pictureSpec({400, 200}, QColor(0, 128, 0))), 1.0, nullptr);
    auto* neighbour = new ZGraphicsItem(record(pictureSpec({300, 100}, Qt::blue)), 1.0, nullptr);
    for (ZGraphicsItem* g : {graphic, neighbour})
        scene.addItem(g);
    graphic->setPos(20, 30);
    // The graphic covers (20, 30) to (420, 230), so the neighbour overlaps it in the strip from x
    // = 380 and y = 150. The point (400, 200) checked below lies in that strip and shows which of
    // them is on top.
    neighbour->setPos(380, 150);
    ZPictureItem* picture = ZTestHooks::pictureOf(*graphic);
    // Taken before any handle or child exists, as the count to which the scene must return.
    const int boardItems = int(scene.items().size());
    // The picture has to be absent from each place that could still know it: its parent, the
    // scene, the child list of the graphic and the item count. The drawn flag is included because
    // a picture out of the tree that nobody draws would leave a hole on the board.
    const auto outOfTree = [&] {
        return !picture->parentItem() && !picture->scene() && !graphic->childItems().contains(picture)
            && picture->drawnByGraphic() && int(scene.items().size()) == boardItems;
    };
    ASSERT_TRUE(outOfTree());
    EXPECT_EQ(graphic->mapRectToScene(graphic->pictureBounds()), QRectF(20, 30, 400, 200));
    // The list has the topmost graphic first and includes the one asked.
    EXPECT_EQ(graphic->overlappingItems(), (QList<ZGraphicsItem*>{neighbour, graphic}))
        << "the picture counts in the graphic's footprint";
    const QImage before = renderScene(scene, scene.sceneRect());
    ASSERT_EQ(before.pixelColor(200, 100), QColor(0, 128, 0));
    ASSERT_EQ(before.pixelColor(400, 200), QColor(Qt::blue)) << "the neighbour lies over it";
    ASSERT_EQ(before.pixelColor(670, 240), QColor(Qt::blue));

    // The handles are drawn and hit by the graphic: no item joins the scene.
    graphic->addSizeCursors();
    ASSERT_NE(graphic->sizeHandles(), nullptr);
    EXPECT_TRUE(outOfTree());
    // The handle point is in picture coordinates. mapToParent() applies the position and transform
    // of the picture even though it has no parent item at this moment, and the graphic then maps
    // the result to the scene.
    const QPointF corner
        = graphic->mapToScene(picture->mapToParent(ZResizeHandle::pointFor(2, picture->pixmap().size())));
    EXPECT_EQ(graphic->handleUnderScenePos(corner), 2);
    // Three units right and up of the handle point is off the picture but on the round handle, so
    // the scene has to find the graphic there or the outer part of a handle could not be grabbed.
    EXPECT_TRUE(scene.items(corner + QPointF(3, -3)).contains(graphic)) << "the disc beside the picture";
    EXPECT_EQ(graphic->overlappingItems(), (QList<ZGraphicsItem*>{neighbour, graphic}));
    EXPECT_NE(renderScene(scene, scene.sceneRect()), before) << "the handles are drawn";

    graphic->removeSizeCursors();
    EXPECT_TRUE(outOfTree());
    // The comparison is exact, so a handle pixel left behind anywhere on the board would show.
    EXPECT_EQ(renderScene(scene, scene.sceneRect()), before);

    // Any child joins it; the picture stays in the tree, drawn by its
    // graphic, once that child is gone, until the handles come off.
    auto* child = new QGraphicsRectItem(0, 0, 4, 4, picture);
    EXPECT_EQ(child->scene(), &scene);
    EXPECT_EQ(picture->parentItem(), graphic);
    delete child;
    EXPECT_TRUE(picture->drawnByGraphic());
    EXPECT_EQ(renderScene(scene, scene.sceneRect()), before);
    // Adding and removing the handles is what takes the picture out of the tree again after a
    // child has left.
    graphic->addSizeCursors();
    graphic->removeSizeCursors();
    EXPECT_TRUE(outOfTree());

    // Deleted in the tree or out of it, the graphic takes its picture along.
    neighbour->addSizeCursors();
    delete neighbour;
    delete graphic;
    EXPECT_TRUE(scene.items().isEmpty());
}

// The picture looks the same whether the graphic or the picture item draws
// it: as a plain pixmap item of the same picture, place and transform, at a
// zoom below and one above one to one, on a shown view as on a rendering.
TEST_F(GraphicsItemTest, APictureLooksAsAPlainPixmapItemWhoeverDrawsIt)
{
    QImage checker(160, 90, QImage::Format_RGB32);
    {
        QPainter painter(&checker);
        // Cells are 5 pixels wide, so the parity of x + y alternates between neighbours: the cell
        // at (0, 0) gets value 90 and the one at (5, 0) gets 250. With the changing hue, a shift
        // or a different way of scaling shows up in the comparison.
        for (int y = 0; y < checker.height(); y += 5)
            for (int x = 0; x < checker.width(); x += 5)
                painter.fillRect(x, y, 5, 5, QColor::fromHsv((x * 7 + y * 3) % 360, 200, (x + y) % 2 ? 250 : 90));
    }
    // A sharper tier than the shown size, scaled into it as detail passes do.
    const QPixmap tier = QPixmap::fromImage(checker.scaled(checker.size() * 2));
    const QPointF place(37.3, 21.6);

    QGraphicsScene board;
    board.setSceneRect(0, 0, 300, 200);
    auto* graphic = new ZGraphicsItem(record(pictureSpec(checker.size())), 1.0, nullptr);
    board.addItem(graphic);
    graphic->showDetail(tier);
    // The transform is taken from the graphic and given to the plain item, so both scale the same
    // pixmap by the same amount. The assertion rules out the unscaled case, in which the
    // comparison would prove less.
    const QTransform tierScale = graphic->pictureItem()->transform();
    ASSERT_EQ(tierScale.type(), QTransform::TxScale) << "the tier is scaled into the display size";
    graphic->setPos(place);
    graphic->setScale(1.1);

    QGraphicsScene plain;
    plain.setSceneRect(board.sceneRect());
    auto* reference = plain.addPixmap(tier);
    reference->setTransform(tierScale);
    // The fractional position and the scale of 1.1 make both items be resampled between pixels,
    // where differences in rounding would appear.
    reference->setPos(place);
    reference->setScale(1.1);

    const auto viewOf = [](QGraphicsScene& scene, double zoom) {
        auto view = std::make_unique<QGraphicsView>(&scene);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setRenderHints(QPainter::SmoothPixmapTransform);
        // With this flag the view does not restore the painter after each item, so whatever state
        // a paint method leaves behind carries on into later painting.
        view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
        view->setBackgroundBrush(Qt::white);
        view->resize(320, 220);
        view->scale(zoom, zoom);
        view->centerOn(100, 60);
        return view;
    };
    const auto rendered = [](QGraphicsView& view) {
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view.render(&painter, QRectF(image.rect()), view.viewport()->rect());
        return image;
    };
    const auto shown = [](QGraphicsView& view) {
        // The update is asked for explicitly and the events are processed before the grab, so the
        // image comes from the current state of the scene.
        view.viewport()->update();
        pump();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };

    for (const bool withChild : {false, true}) {
        // The child has an empty rectangle and serves to switch the drawing from the graphic to
        // the picture item. In the first pass the pointer is null, and deleting it at the end does
        // nothing.
        QGraphicsRectItem* child = withChild ? new QGraphicsRectItem(ZTestHooks::pictureOf(*graphic)) : nullptr;
        ASSERT_EQ(graphic->pictureItem()->drawnByGraphic(), !withChild);
        for (const double zoom : {0.43, 1.7}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (withChild ? ", the picture draws itself" : ""));
            auto boardView = viewOf(board, zoom);
            auto plainView = viewOf(plain, zoom);
            boardView->show();
            plainView->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(boardView.get()));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(plainView.get()));
            const QImage expected = rendered(*plainView);
            // The middle of the 320 x 220 viewport must show the picture. Two empty white views
            // would be equal as well.
            ASSERT_NE(expected.pixelColor(160, 110), QColor(Qt::white)) << "the picture is in view";
            EXPECT_EQ(rendered(*boardView), expected);
            EXPECT_EQ(shown(*boardView), shown(*plainView));
        }
        delete child;
    }
}

// On a shown view, which repaints only what changed: the glow of a graphic
// that paints nothing else leaves no trace once it is deselected, and what
// the view shows is what a fresh rendering of the scene shows.
TEST_F(GraphicsItemTest, AShownViewRepaintsWhereTheGlowWasAfterDeselection)
{
    QGraphicsScene scene;
    // The scene rectangle has the size of the view, so nothing is scaled or scrolled and a
    // viewport pixel is the scene point plus 100 in each direction. Pixel (504, 200) is scene
    // (404, 100), just right of the picture.
    scene.setSceneRect(-100, -100, 600, 400);
    auto* graphic = new ZGraphicsItem(record(pictureSpec({400, 200}, QColor(0, 128, 0))), 1.0, nullptr);
    graphic->setFlag(QGraphicsItem::ItemIsSelectable);
    scene.addItem(graphic);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(Qt::white);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto shown = [&view] {
        pump();
        // Reads the pixels from the window on the screen. Rendering or grabbing the view would
        // paint it afresh and hide an area that the partial repaint had missed.
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = shown();
    ASSERT_EQ(plain.pixelColor(300, 200), QColor(0, 128, 0));
    ASSERT_EQ(plain.pixelColor(505, 200), QColor(Qt::white));

    graphic->setSelected(true);
    const QImage glowing = shown();
    EXPECT_NE(glowing.pixelColor(504, 200), QColor(Qt::white)) << "the glow is drawn";
    // The view repainted only the parts it was told about, while this rendering draws everything.
    // A glow cut off by too small an update would make them differ.
    EXPECT_EQ(glowing, renderScene(scene, scene.sceneRect()).convertToFormat(QImage::Format_RGB32));

    graphic->setSelected(false);
    // The bounds shrink on deselection, so the old, larger area has to be repainted as well.
    // Comparing the whole image with the first one covers that area on all sides.
    EXPECT_EQ(shown(), plain) << "nothing of the glow is left";
}

TEST_F(GraphicsItemTest, RendersLabelBackgroundOrHalo)
{
    QGraphicsScene scene;
    ItemSpec boxed = pictureSpec({200, 100}, Qt::blue);
    boxed.label = QStringLiteral("Boxed");
    boxed.labelBackground = QColor(255, 0, 0);
    auto* withBox = new ZGraphicsItem(record(boxed), 1.0, nullptr);
    scene.addItem(withBox);
    const QRectF box = withBox->labelItem()->boundingRect().translated(withBox->labelItem()->pos());
    const QImage image = renderScene(scene, QRectF(0, 0, 420, 260));
    // Sampled a pixel or two inside two opposite corners, clear of rounded edges and of the text,
    // so the background has to fill the whole label rectangle.
    EXPECT_EQ(image.pixelColor(int(box.left()) + 1, int(box.top()) + 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(int(box.right()) - 2, int(box.bottom()) - 2), QColor(255, 0, 0));

    // A label laid over the picture shows its background over it.
    QGraphicsScene over;
    ItemSpec inside = pictureSpec({200, 100}, Qt::blue);
    inside.label = QStringLiteral("Over");
    // No side is assigned to 7, so the label stays at the origin and lies on the picture.
    inside.labelPosition = 7;
    inside.labelBackground = QColor(255, 0, 0);
    auto* overlaid = new ZGraphicsItem(record(inside), 1.0, nullptr);
    over.addItem(overlaid);
    const QImage overShot = renderScene(over, QRectF(0, 0, 420, 220));
    EXPECT_EQ(overShot.pixelColor(2, 2), QColor(255, 0, 0));
    // This point is outside 200 x 100 and is still blue, because the picture is enlarged to the
    // default long edge and shown at 400 x 200.
    EXPECT_EQ(overShot.pixelColor(300, 150), QColor(Qt::blue));

    // Black text on a black board: only the white halo can be seen; a label
    // in a black box of its own has no halo, and nothing shows.
    QGraphicsScene dark;
    ItemSpec haloed = pictureSpec({200, 100}, Qt::blue);
    haloed.label = QStringLiteral("Halo");
    auto* withHalo = new ZGraphicsItem(record(haloed), 1.0, nullptr);
    dark.addItem(withHalo);
    QGraphicsScene darkBoxed;
    ItemSpec blackBox = haloed;
    blackBox.labelBackground = Qt::black;
    auto* withoutHalo = new ZGraphicsItem(record(blackBox), 1.0, nullptr);
    darkBoxed.addItem(withoutHalo);
    const QRectF text = withHalo->labelItem()->boundingRect().translated(withHalo->labelItem()->pos());
    // Both shots use the rectangle of the haloed label, so the boxed one must lie in exactly the
    // same place for the comparison to mean anything.
    ASSERT_EQ(withoutHalo->labelItem()->boundingRect().translated(withoutHalo->labelItem()->pos()), text);
    const auto brightest = [&](bool halo) {
        const QImage shot = renderScene(halo ? dark : darkBoxed, text, Qt::black);
        int best = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                best = std::max(best, shot.pixelColor(x, y).lightness());
        return best;
    };
    // One layer of white at alpha 140 over black gives a lightness of 140, so 60 is well below
    // what a halo reaches and well above the 10 allowed without one.
    EXPECT_GT(brightest(true), 60);
    EXPECT_LT(brightest(false), 10);
}

TEST_F(GraphicsItemTest, SmallGraphicsHideLabelAndBadge)
{
    ItemSpec spec = pictureSpec({400, 400});
    spec.label = QStringLiteral("Label");
    spec.targetType = QStringLiteral("item search");
    ZGraphicsItem graphic(record(spec), 1.0, nullptr);
    ASSERT_NE(graphic.badgeItem(), nullptr);
    graphic.applyDetailCulling(0.1); // 40 screen pixels
    EXPECT_FALSE(graphic.labelItem()->isVisible());
    EXPECT_FALSE(graphic.badgeItem()->isVisible());
    EXPECT_FALSE(graphic.labelDetailShown());
    // The limit is inclusive: 400 * 0.12 is exactly 48 and the label and badge are shown, while 40
    // pixels hides both.
    graphic.applyDetailCulling(0.12); // 48 screen pixels
    EXPECT_TRUE(graphic.labelItem()->isVisible());
    EXPECT_TRUE(graphic.badgeItem()->isVisible());

    // 400 * 0.5 * 0.2 = 40. If the scale of the graphic were left out the result would be 80, and
    // the label would stay visible.
    graphic.setScale(0.5);
    graphic.applyDetailCulling(0.2); // 40 screen pixels through the graphic's own scale
    EXPECT_FALSE(graphic.labelItem()->isVisible());
}

TEST_F(GraphicsItemTest, LabelCacheIsRenderedAtTheZoomWithinItsLimits)
{
    ItemSpec spec = pictureSpec({400, 400});
    spec.label = QStringLiteral("Cached");
    ZGraphicsItem graphic(record(spec), 1.0, nullptr);
    const QRectF r = graphic.labelItem()->boundingRect();
    // The cached picture has one unit of padding on each side, which is why its origin lies one
    // unit up and left of the label bounds.
    const QSizeF padded(r.width() + 2, r.height() + 2);

    // For a label of 100 x 20 the padded size is 102 x 22, and at zoom 2 the picture has 204 x 44
    // pixels. Fractions are rounded up so that the last row and column are not cut off.
    graphic.refreshLabelCache(2.0);
    EXPECT_DOUBLE_EQ(graphic.labelCache().scale, 2.0);
    EXPECT_EQ(graphic.labelCache().size, padded);
    EXPECT_EQ(graphic.labelCache().origin, QPointF(r.x() - 1, r.y() - 1));
    EXPECT_EQ(graphic.labelCache().picture.size(),
        QSize(int(std::ceil(padded.width() * 2)), int(std::ceil(padded.height() * 2))));

    // The longer side is capped at 2048 pixels and the scale is lowered to match. With a padded
    // width of 102 it would be about 20 instead of 1000, which bounds the memory a single label
    // can take.
    graphic.refreshLabelCache(1000.0);
    EXPECT_LE(std::max(graphic.labelCache().picture.width(), graphic.labelCache().picture.height()), 2048);
    EXPECT_DOUBLE_EQ(graphic.labelCache().scale, 2048 / std::max(padded.width(), padded.height()));

    // The scale has a floor of 0.05, so the picture does not shrink to nothing at extreme zooms.
    graphic.refreshLabelCache(0.0001);
    EXPECT_DOUBLE_EQ(graphic.labelCache().scale, 0.05);
}

TEST_F(GraphicsItemTest, CachedLabelReplacesTheLiveOneUntilTheLayoutChanges)
{
    ItemSpec spec = pictureSpec({400, 400});
    spec.label = QStringLiteral("Motion");
    ZGraphicsItem graphic(record(spec), 1.0, nullptr);

    // Activating renders the picture if needed and hides the live label. Both together would draw
    // the text twice.
    graphic.setLabelCacheActive(true, 1.0);
    EXPECT_TRUE(graphic.labelCache().active);
    EXPECT_FALSE(graphic.labelItem()->isVisible());
    EXPECT_FALSE(graphic.labelCache().picture.isNull());

    graphic.setLabelCacheActive(false, 1.5);
    EXPECT_FALSE(graphic.labelCache().active);
    EXPECT_TRUE(graphic.labelItem()->isVisible());
    EXPECT_DOUBLE_EQ(graphic.labelCache().scale, 1.5) << "ready for the next motion";

    graphic.setLabelCacheActive(true, 1.5);
    // A new layout can change the text, its wrapping or its place, so the old picture must not be
    // shown any longer. The cache is dropped and the live label returns even though the cache was
    // active.
    graphic.layoutLabelAndBadge();
    EXPECT_FALSE(graphic.labelCache().active);
    EXPECT_TRUE(graphic.labelCache().picture.isNull());
    EXPECT_TRUE(graphic.labelItem()->isVisible());

    graphic.updateLod(1.0, false, true);
    EXPECT_FALSE(graphic.labelCache().active) << "without a board smooth text zoom is off";
}

TEST_F(GraphicsItemTest, RedrawOtherCopiesRefreshesTheGraphicsOfTheSameItem)
{
    QGraphicsScene scene;
    ItemSpec spec = pictureSpec({100, 100});
    spec.label = QStringLiteral("Before");
    auto shared = record(spec);
    auto* first = new ZGraphicsItem(shared, 1.0, nullptr);
    auto* second = new ZGraphicsItem(shared, 1.0, nullptr);
    // Has the same contents and the same filename as the others but a record of its own. That it
    // stays unchanged shows that copies are matched by the shared item and not by name.
    auto* other = new ZGraphicsItem(record(spec), 1.0, nullptr);
    scene.addItem(first);
    scene.addItem(second);
    scene.addItem(other);

    shared->label = QStringLiteral("After");
    // Only the other copies are rebuilt. The graphic on which this is called keeps its old text
    // until it is updated itself.
    first->redrawOtherCopies();
    EXPECT_EQ(second->labelItem()->plainText(), QStringLiteral("After"));
    EXPECT_EQ(first->labelItem()->plainText(), QStringLiteral("Before"));
    EXPECT_EQ(other->labelItem()->plainText(), QStringLiteral("Before"));
}

class VariableRenameTest : public GraphicsItemTest
{
protected:
    void SetUp() override
    {
        // The replacement returns at once, so waits that go through this hook take no time in
        // these tests.
        ZTestHooks::setSleeper([](int) {});
    }
    void TearDown() override
    {
        // The hooks are set through static calls and outlive the test, so they are reset here.
        // TearDown also runs after a failed assertion, and a failing commit step cannot leak into
        // the next test.
        ZTestHooks::setAtomicCommitStep(nullptr);
        ZTestHooks::setSleeper(nullptr);
    }

    // Writes the item to the library and reads it back through the store, because a rename has to
    // save to a real file. OLD occurs twice in the target and once in a setting; OTHER is there to
    // be left alone.
    std::shared_ptr<ZItem> storedItem(const QString& name)
    {
        ItemSpec spec = pictureSpec({64, 64});
        spec.targetType = QStringLiteral("file");
        spec.target = QStringLiteral("${OLD}/films/${OLD}.mkv");
        spec.settings.insert(QStringLiteral("inputParameters"), QStringLiteral("--dir ${OLD} --keep ${OTHER}"));
        writeItem(name, spec);
        return ZItem::getItemFromStore(name);
    }
    QString itemPath(const QString& name) { return libraryFolder(QStringLiteral("itm")).filePath(name + ".itm"); }
};

TEST_F(VariableRenameTest, RenameRewritesEveryReferenceAndSavesTheItem)
{
    auto item = storedItem(QStringLiteral("rename-all"));
    ASSERT_TRUE(item);
    ZGraphicsItem graphic(item, 1.0, nullptr);
    EXPECT_TRUE(graphic.applyVariableRenames({{QStringLiteral("OLD"), QStringLiteral("NEW")}}));
    EXPECT_EQ(item->target, QStringLiteral("${NEW}/films/${NEW}.mkv"));
    EXPECT_EQ(item->settings.value(QStringLiteral("inputParameters")).toString(),
        QStringLiteral("--dir ${NEW} --keep ${OTHER}"));

    // Reads the file again instead of asking the store, so it checks what reached the disk and not
    // the object already in memory.
    const auto reread = ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), QStringLiteral("rename-all"));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->target, QStringLiteral("${NEW}/films/${NEW}.mkv"));
    // The fields searched for path variables are the target and the input parameters, in that
    // order, with the new names already in place.
    EXPECT_EQ(graphic.pathVarFields(), QStringList({reread->target, QStringLiteral("--dir ${NEW} --keep ${OTHER}")}));
}

TEST_F(VariableRenameTest, RenameOfAnUnusedOrDifferentlyCasedNameChangesNothing)
{
    auto item = storedItem(QStringLiteral("rename-none"));
    ASSERT_TRUE(item);
    // The raw bytes are kept, so a rewrite that altered anything in the file would be noticed,
    // even one that left the texts alone.
    const QByteArray before = fileBytes(itemPath(QStringLiteral("rename-none")));
    ZGraphicsItem graphic(item, 1.0, nullptr);
    EXPECT_FALSE(graphic.applyVariableRenames({{QStringLiteral("ABSENT"), QStringLiteral("X")}}));
    // Names are compared with case, so "old" does not match ${OLD}.
    EXPECT_FALSE(graphic.applyVariableRenames({{QStringLiteral("old"), QStringLiteral("X")}}));
    EXPECT_EQ(fileBytes(itemPath(QStringLiteral("rename-none"))), before);
    EXPECT_EQ(item->target, QStringLiteral("${OLD}/films/${OLD}.mkv"));
}

TEST_F(VariableRenameTest, FailedSaveIsNotCountedAndPutsTheOldTextsBack)
{
    auto item = storedItem(QStringLiteral("rename-fail"));
    ASSERT_TRUE(item);
    const QByteArray before = fileBytes(itemPath(QStringLiteral("rename-fail")));
    // Makes the commit of the file report failure. Until a QSaveFile commits, its data is in a
    // temporary file, so the existing item file keeps its bytes.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    ZGraphicsItem graphic(item, 1.0, nullptr);
    EXPECT_FALSE(graphic.applyVariableRenames({{QStringLiteral("OLD"), QStringLiteral("NEW")}}));
    // The new texts were in the item when the save was tried and must be taken out again. If they
    // stayed, memory and disk would disagree, and a later save for another reason would write a
    // rename that had been reported as not done.
    EXPECT_EQ(item->target, QStringLiteral("${OLD}/films/${OLD}.mkv"));
    EXPECT_EQ(item->settings.value(QStringLiteral("inputParameters")).toString(),
        QStringLiteral("--dir ${OLD} --keep ${OTHER}"));
    EXPECT_EQ(fileBytes(itemPath(QStringLiteral("rename-fail"))), before);
}
