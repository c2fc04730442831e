// The item graphic's painting: geometry, halo, label background, selection
// glow, path-variable warning, detail culling and the cached label picture.
#include "ZGraphicsItem.h"

#include "ZEnvironmentView.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZResizeHandles.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

constexpr int GroupItemType = 10;
constexpr double MinLabelCacheScale = 0.05;
constexpr double MaxGlowPenWidth = 200;
// The glow's rings are painted unclipped: the widest must stay in the bounds.
static_assert(MaxGlowPenWidth / 2 <= ZGraphicsItem::GlowMargin);
constexpr int WarningIconSize = 18;
constexpr double WarningOpacity = 0.92;

// Glow strokes, widest first: (width factor, alpha).
struct GlowStroke
{
    double factor;
    int alpha;
};
constexpr GlowStroke GlowStrokes[] = {{20, 12}, {16, 25}, {13, 50}, {10, 80}, {8, 110}, {6.5, 140}, {5, 168}, {4, 192},
    {3, 215}, {2, 235}, {1.5, 248}, {1, 255}};

double glowWidth(const GlowStroke& stroke, double lod, float k)
{
    return std::min(k * stroke.factor / lod, MaxGlowPenWidth);
}

// The glow around a picture: the picture lies beneath the group's painting
// (so the warning badge shows on it) and the glow stays off it, so each
// stroke shows only its outer half, the ring between the picture and the
// picture grown by half the stroke's width. Filled, the rings give the
// strokes' pixels without outlining them or clipping; the widest stays
// inside the bounds' glow margin.
void paintGlowRings(QPainter* painter, const QRectF& picture, double lod, float k)
{
    painter->setPen(Qt::NoPen);
    for (const GlowStroke& stroke : GlowStrokes) {
        QColor colour = ZGraphicsItem::selectionColor();
        colour.setAlpha(stroke.alpha);
        const double half = glowWidth(stroke, lod, k) / 2;
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(picture.adjusted(-half, -half, half, half));
        ring.addRect(picture);
        painter->fillPath(ring, colour);
    }
}

// Pictures up to this size on screen have their glow drawn once and copied:
// a band over a thousand graphics of one size paints a thousand copies, not
// twelve thousand rings. Larger ones are few on screen and drawn directly.
constexpr double MaxCachedGlowPicture = 256;
constexpr int MaxCachedGlows = 64;
// Steps per pixel at which copies follow a picture's position between pixels.
constexpr int GlowSubPixelSteps = 64;

struct GlowKey
{
    qint64 width, height; // the picture on screen, in steps
    int offsetX, offsetY; // its top-left corner past the pixel grid, in steps
    double lod;
    bool operator<(const GlowKey& o) const
    {
        return std::tie(width, height, offsetX, offsetY, lod)
            < std::tie(o.width, o.height, o.offsetX, o.offsetY, o.lod);
    }
};

struct CachedGlow
{
    QImage image;
    QPoint origin; // the image's top-left corner from the picture's whole-pixel corner
};

// Copies the glow rings of `picture` from a cached image when the painter
// only scales and moves; false when it drew nothing (the caller draws).
bool paintCachedGlowRings(QPainter* painter, const QRectF& picture, double lod, float k)
{
    const QTransform world = painter->worldTransform();
    const QTransform device = painter->deviceTransform();
    if (world.type() > QTransform::TxScale || device.type() > QTransform::TxScale || world.m11() <= 0
        || world.m22() <= 0 || device.m11() != world.m11() || device.m22() != world.m22())
        return false;
    const QRectF onScreen = device.mapRect(picture);
    if (onScreen.width() > MaxCachedGlowPicture || onScreen.height() > MaxCachedGlowPicture)
        return false;
    const double baseX = std::floor(onScreen.left());
    const double baseY = std::floor(onScreen.top());
    const GlowKey key{std::llround(onScreen.width() * GlowSubPixelSteps),
        std::llround(onScreen.height() * GlowSubPixelSteps),
        int(std::lround((onScreen.left() - baseX) * GlowSubPixelSteps)),
        int(std::lround((onScreen.top() - baseY) * GlowSubPixelSteps)), lod};
    // GUI thread only, as all painting of the board.
    static std::map<GlowKey, CachedGlow> cache;
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() >= MaxCachedGlows)
            cache.clear();
        const double reach = glowWidth(GlowStrokes[0], lod, k) / 2 * std::max(world.m11(), world.m22());
        const int margin = int(std::ceil(reach)) + 2;
        CachedGlow glow;
        glow.origin = QPoint(-margin, -margin);
        glow.image = QImage(int(std::ceil(onScreen.right() - baseX)) + 2 * margin + 1,
            int(std::ceil(onScreen.bottom() - baseY)) + 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
        glow.image.fill(Qt::transparent);
        {
            QPainter rings(&glow.image);
            rings.setTransform(device * QTransform::fromTranslate(margin - baseX, margin - baseY));
            paintGlowRings(&rings, picture, lod, k);
        }
        found = cache.emplace(key, std::move(glow)).first;
    }
    // Whole device pixels from here on, so the image is copied unfiltered.
    painter->setWorldTransform(QTransform::fromTranslate(baseX + found->second.origin.x() - (device.dx() - world.dx()),
        baseY + found->second.origin.y() - (device.dy() - world.dy())));
    painter->drawImage(QPointF(0, 0), found->second.image);
    return true;
}

// The four thin halo passes around the text, then one offset pass at full strength.
constexpr QPointF HaloOffsets[] = {{-0.5, 0}, {0.5, 0}, {0, -0.5}, {0, 0.5}};
constexpr QPointF HaloShadowOffset(0.5, 0.5);

const QPixmap& warningPixmap()
{
    // Made once per process; never destroyed, so no pixmap outlives the application object.
    static const QPixmap* pixmap
        = new QPixmap(ZIconUtils::loadSvgIcon(QStringLiteral("warning"))
                          .pixmap(QSize(WarningIconSize, WarningIconSize), QIcon::Normal, QIcon::Off));
    return *pixmap;
}

} // namespace

ZPictureItem::ZPictureItem(ZGraphicsItem* graphic)
    : m_graphic(graphic)
{
    setVisible(false);
}

void ZPictureItem::keepDrawing() const
{
    if (!m_graphic || m_graphic->m_pictureItem != this)
        return;
    ZGraphicsItem::PictureDrawing& drawing = m_graphic->m_pictureDrawing;
    // The product the painting made of the picture's transform and place,
    // made once: the same numbers, so the same pixels.
    const QPointF place = pos();
    drawing.toGraphic = transform() * QTransform::fromTranslate(place.x(), place.y());
    drawing.pixmap = m_pixmap;
    drawing.offset = offset();
    drawing.byGraphic = drawnByGraphic();
    drawing.smooth = transformationMode() == Qt::SmoothTransformation;
}

void ZPictureItem::setPos(const QPointF& place)
{
    QGraphicsPixmapItem::setPos(place);
    if (m_graphic && m_graphic->m_pictureItem == this)
        m_graphic->m_picturePlace = place;
    refitHandles();
    changed();
}

void ZPictureItem::changed()
{
    keepDrawing();
    if (!drawnByGraphic())
        return;
    if (m_graphic && m_graphic->m_pictureItem == this) {
        m_graphic->refreshOwnContents();
        m_graphic->update();
    }
}

void ZPictureItem::joinGraphic()
{
    if (m_graphic && !parentItem())
        setParentItem(m_graphic);
}

void ZPictureItem::leaveGraphicIfBare()
{
    if (!parentItem() || !childItems().isEmpty())
        return;
    // Hidden without children, so nothing shown changes.
    if (QGraphicsScene* board = scene())
        board->removeItem(this);
    else
        setParentItem(nullptr);
}

QVariant ZPictureItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        const auto* child = value.value<QGraphicsItem*>();
        const QList<QGraphicsItem*> children = childItems();
        const bool holdsChildren = change == ItemChildAddedChange
            || std::any_of(children.cbegin(), children.cend(), [child](const QGraphicsItem* c) { return c != child; });
        // A child needs the picture in the item tree, to be drawn, found and
        // mapped through it.
        if (holdsChildren)
            joinGraphic();
        if (holdsChildren == drawnByGraphic()) {
            const bool ours = m_graphic && m_graphic->m_pictureItem == this && parentItem() == m_graphic;
            if (ours)
                m_graphic->update();
            setVisible(holdsChildren);
            keepDrawing();
            if (ours) {
                m_graphic->refreshOwnContents();
                m_graphic->refreshChildContainment();
            }
        }
    }
    return QGraphicsPixmapItem::itemChange(change, value);
}

QRectF ZGraphicsItem::pictureRect() const
{
    if (!m_pictureItem)
        return QRectF();
    return QRectF(m_picturePlace, QSizeF(m_displaySize));
}

QRectF ZGraphicsItem::pictureBounds() const
{
    return m_pictureItem ? m_pictureItem->mapRectToParent(m_pictureItem->boundingRect()) : QRectF();
}

QRectF ZGraphicsItem::labelRect() const
{
    if (!m_labelItem)
        return QRectF();
    return m_labelItem->boundingRect().translated(m_labelItem->pos());
}

QRectF ZGraphicsItem::shapeBounds() const
{
    const QRectF picture = pictureRect();
    const QRectF label = labelRect();
    const bool hasPicture = m_pictureItem != nullptr;
    const bool hasLabel = m_labelItem != nullptr;
    // An empty rectangle adds nothing to a union; the path's bounds say what it adds.
    if ((hasPicture && picture.isEmpty()) || (hasLabel && label.isEmpty()))
        return shape().boundingRect();
    if (hasPicture && hasLabel)
        return picture.united(label);
    return hasPicture ? picture : label;
}

QRectF ZGraphicsItem::boundingRect() const
{
    QRectF united;
    if (m_pictureItem)
        united = pictureRect();
    if (m_labelItem)
        united = united.isNull() ? labelRect() : united.united(labelRect());
    // The glow margin would make every graphic five times its picture for
    // the scene's index and for exposure; it is there only while it is drawn.
    if (glowShown())
        united.adjust(-GlowMargin, -GlowMargin, GlowMargin, GlowMargin);
    // The discs keep their screen size, so at a far zoom they reach past the glow.
    if (m_sizeHandles && !m_sizeHandles->bounds().isEmpty())
        united = united.isNull() ? m_sizeHandles->bounds() : united.united(m_sizeHandles->bounds());
    return united;
}

QPainterPath ZGraphicsItem::shape() const
{
    QPainterPath path;
    if (m_pictureItem)
        path.addRect(pictureRect());
    if (m_labelItem)
        path.addRect(labelRect());
    return path;
}

bool ZGraphicsItem::contains(const QPointF& point) const
{
    return QGraphicsItemGroup::contains(point) || (m_sizeHandles && m_sizeHandles->contains(point));
}

bool ZGraphicsItem::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (m_sizeHandles && mode == Qt::IntersectsItemShape && m_sizeHandles->picks(path))
        return true;
    QRectF bounds = pictureRect();
    if (m_labelItem)
        bounds = bounds.isNull() ? labelRect() : bounds.united(labelRect());
    if (const std::optional<bool> answer = rectangleQueryAnswer(path, bounds, mode))
        return *answer;
    return QGraphicsItemGroup::collidesWithPath(path, mode);
}

double ZGraphicsItem::effectiveScale() const
{
    double s = scale();
    if (parentItem() && parentItem()->type() == GroupItemType)
        s *= parentItem()->scale();
    return s;
}

bool ZGraphicsItem::smoothTextZoom() const
{
    return m_view && m_view->smoothTextZoom();
}

void ZGraphicsItem::paintHalo(QPainter* painter, QPointF origin) const
{
    QAbstractTextDocumentLayout* layout = m_labelItem->drawnDocument()->documentLayout();
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;
    QColor thin = m_haloColor;
    thin.setAlpha(m_haloColor.alpha() / 2);
    context.palette.setBrush(QPalette::Text, thin);
    for (const QPointF& offset : HaloOffsets) {
        painter->save();
        painter->translate(origin + offset);
        layout->draw(painter, context);
        painter->restore();
    }
    context.palette.setBrush(QPalette::Text, m_haloColor);
    painter->save();
    painter->translate(origin + HaloShadowOffset);
    layout->draw(painter, context);
    painter->restore();
}

void ZGraphicsItem::paintGlow(QPainter* painter) const
{
    const QRectF rect = m_pictureItem ? pictureRect() : shape().boundingRect();
    if (rect.width() <= 0 || rect.height() <= 0 || m_pressed)
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double lod = std::max(QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()), 0.01);
    const float k = std::clamp(std::sqrt(float(lod)), 1.0f, 2.0f);
    if (m_pictureItem) {
        if (!paintCachedGlowRings(painter, rect, lod, k))
            paintGlowRings(painter, rect, lod, k);
        painter->restore();
        return;
    }
    for (const GlowStroke& stroke : GlowStrokes) {
        QColor colour = selectionColor();
        colour.setAlpha(stroke.alpha);
        QPen pen(colour);
        pen.setStyle(Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setWidthF(glowWidth(stroke, lod, k));
        painter->setPen(pen);
        painter->drawRect(rect);
    }
    painter->restore();
}

void ZGraphicsItem::paintPathVarWarning(QPainter* painter) const
{
    const QPointF corner = m_picturePlace + QPointF(2, m_displaySize.height() - 20);
    const QRect target(qRound(corner.x()), qRound(corner.y()), WarningIconSize, WarningIconSize);
    painter->save();
    painter->setOpacity(WarningOpacity);
    painter->drawPixmap(target, warningPixmap());
    painter->restore();
}

void ZGraphicsItem::paintPicture(QPainter* painter) const
{
    Q_ASSERT(m_pictureDrawing.byGraphic == m_pictureItem->drawnByGraphic());
    const QTransform graphic = painter->worldTransform();
    painter->setWorldTransform(m_pictureDrawing.toGraphic * graphic);
    // As the pixmap item's own painting: the mode sets the hint, which stays.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_pictureDrawing.smooth);
    painter->drawPixmap(m_pictureDrawing.offset, m_pictureDrawing.pixmap);
    painter->setWorldTransform(graphic);
}

void ZGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // The members read first lie at the graphic's start; the label's are
    // read only with a label.
    if (m_pictureItem && m_pictureDrawing.byGraphic)
        paintPicture(painter);
    // Over the picture, beneath the label, the glow and the badge.
    if (m_sizeHandles)
        m_sizeHandles->paint(painter);
    if (m_labelItem && m_labelCache.active && !m_labelCache.picture.isNull() && m_labelDetailVisible) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(QRectF(m_labelItem->pos() + m_labelCache.origin, m_labelCache.size), m_labelCache.picture,
            QRectF(QPointF(0, 0), QSizeF(m_labelCache.picture.size())));
        painter->restore();
    }
    if (m_labelItem && m_labelItem->isVisible()) {
        if (m_haloEnabled)
            paintHalo(painter, m_labelItem->pos());
        if (m_labelBackground.alpha() > 0) {
            painter->save();
            painter->setPen(m_labelBackground);
            painter->setBrush(m_labelBackground);
            painter->drawRect(labelRect());
            painter->restore();
        }
    }
    if (option->state & QStyle::State_Selected)
        paintGlow(painter);
    if (m_pathVarWarning && editing() && m_pictureItem)
        paintPathVarWarning(painter);
}

bool ZGraphicsItem::paintsBesidesGlow() const
{
    // The label, its halo, background and cached picture show only with the
    // label's detail; the warning badge is kept whether or not the board is
    // in edit mode, so that the mode's switch needs no pass over graphics.
    return (m_pictureItem && m_pictureItem->drawnByGraphic() && !m_pictureItem->pixmap().isNull())
        || (m_labelItem && m_labelDetailVisible) || m_pathVarWarning;
}

bool ZGraphicsItem::paintsOwnContents() const
{
    return paintsBesidesGlow() || isSelected() || m_sizeHandles;
}

void ZGraphicsItem::refreshOwnContents()
{
    const bool paints = paintsOwnContents();
    const bool painted = !(flags() & ItemHasNoContents);
    if (paints == painted)
        return;
    // The scene does not repaint where a graphic without contents was
    // drawn: what it drew is cleared here, before it becomes one.
    if (!paints && scene())
        scene()->update(sceneBoundingRect());
    setFlag(ItemHasNoContents, !paints);
    if (paints)
        update();
}

void ZGraphicsItem::refreshChildContainment(const QGraphicsItem* joining, const QGraphicsItem* leaving)
{
    const auto held = [this](const QGraphicsItem* child) {
        if (child == m_labelItem)
            return true;
        if (child == m_pictureItem)
            return m_pictureItem->drawnByGraphic();
        if (child == m_badgeItem)
            return m_pictureItem && pictureRect().contains(m_badgeItem->mapRectToParent(m_badgeItem->boundingRect()));
        return false;
    };
    bool contained = !isInlineEnv() && (!joining || held(joining));
    if (contained) {
        const QList<QGraphicsItem*> children = childItems();
        contained = std::all_of(children.cbegin(), children.cend(),
            [&](const QGraphicsItem* child) { return child == leaving || child == joining || held(child); });
    }
    if (bool(flags() & ItemContainsChildrenInShape) != contained)
        setFlag(ItemContainsChildrenInShape, contained);
}

void ZGraphicsItem::setPathVarWarning(bool on)
{
    m_pathVarWarning = on;
    refreshOwnContents();
    update();
}

void ZGraphicsItem::updateLod(double zoom, bool flushFirst, bool labelMotion)
{
    // A job already making the picture this zoom wants is kept: a flush of
    // every graphic in view would otherwise restart all their jobs in flight.
    if (flushFirst && !m_lod.servesZoom(zoom))
        m_lod.flush();
    m_lod.update(zoom);
    applyDetailCulling(zoom);
    if (smoothTextZoom())
        setLabelCacheActive(labelMotion, zoom);
    else if (!m_labelCache.picture.isNull() || m_labelCache.active)
        invalidateLabelCache();
}

void ZGraphicsItem::applyDetailCulling(double zoom)
{
    if (!m_item || (!m_item->hasImage && !isInlineEnv()))
        return;
    const double onScreenWidth = zoom * effectiveScale() * m_displaySize.width();
    const bool detailed = onScreenWidth >= DetailMinScreenWidth;
    if (m_labelItem) {
        m_labelDetailVisible = detailed;
        m_labelItem->setVisible(detailed && !m_labelCache.active);
    }
    if (m_badgeItem)
        m_badgeItem->setVisible(detailed);
    refreshOwnContents();
}

void ZGraphicsItem::setLabelCacheActive(bool active, double zoom)
{
    if (!m_labelItem) {
        m_labelCache.active = false;
        return;
    }
    if (!m_labelDetailVisible)
        return;
    bool newState = false;
    if (active) {
        if (m_labelCache.picture.isNull())
            refreshLabelCache(zoom);
        newState = !m_labelCache.picture.isNull();
    } else {
        refreshLabelCache(zoom);
    }
    if (newState != m_labelCache.active) {
        m_labelCache.active = newState;
        m_labelItem->setVisible(m_labelDetailVisible && !m_labelCache.active);
        update();
    }
}

void ZGraphicsItem::refreshLabelCache(double zoom)
{
    if (!m_labelItem) {
        invalidateLabelCache();
        return;
    }
    const QRectF r = m_labelItem->boundingRect();
    const double w = r.width() + 2;
    const double h = r.height() + 2;
    const double longest = std::max(w, h);
    if (longest <= 0) {
        invalidateLabelCache();
        return;
    }
    const double f = std::max(std::min(LabelCacheMaxPixels / longest, zoom * effectiveScale()), MinLabelCacheScale);
    if (!m_labelCache.picture.isNull() && qFuzzyCompare(f, m_labelCache.scale))
        return;
    const QSize pixels(int(std::ceil(w * f)), int(std::ceil(h * f)));
    if (pixels.width() < 1 || pixels.height() < 1) {
        invalidateLabelCache();
        return;
    }
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(f, f);
        painter.translate(1 - r.x(), 1 - r.y());
        if (m_haloEnabled)
            paintHalo(&painter, QPointF(0, 0));
        if (m_labelBackground.alpha() > 0) {
            painter.setPen(m_labelBackground);
            painter.setBrush(m_labelBackground);
            painter.drawRect(r);
        }
        QAbstractTextDocumentLayout::PaintContext context;
        context.cursorPosition = -1;
        context.palette.setBrush(QPalette::Text, m_labelItem->textColour());
        m_labelItem->drawnDocument()->documentLayout()->draw(&painter, context);
    }
    m_labelCache.picture = pixmap;
    m_labelCache.origin = QPointF(r.x() - 1, r.y() - 1);
    m_labelCache.size = QSizeF(w, h);
    m_labelCache.scale = f;
}

void ZGraphicsItem::invalidateLabelCache()
{
    m_labelCache.picture = QPixmap();
    m_labelCache.scale = 0;
    if (m_labelCache.active) {
        m_labelCache.active = false;
        if (m_labelItem)
            m_labelItem->setVisible(m_labelDetailVisible);
    }
}
