#include "ZResizeHandles.h"

#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double CornerRadius = 7;
constexpr double EdgeRadius = 5;
constexpr int ShadowAlpha = 70;
constexpr double RimWidth = 1.5;
constexpr double BoundsMargin = 2;
// Half the width of the outline the hit area has always included.
constexpr double HitOutline = 0.5;
// Steps per pixel at which the cached discs follow a handle's sub-pixel position.
constexpr int SubPixelSteps = 16;

// Every handles item alive, GUI thread only.
QSet<const ZResizeHandles*>& liveHandles()
{
    static QSet<const ZResizeHandles*> live;
    return live;
}

void paintDisc(QPainter* painter, double radius)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, ShadowAlpha));
    painter->drawEllipse(QRectF(1 - radius, 1 - radius, 2 * radius, 2 * radius));
    painter->setPen(QPen(Qt::white, RimWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(ZGraphicsItem::selectionColor());
    painter->drawEllipse(QRectF(-radius, -radius, 2 * radius, 2 * radius));
}

// The area a press takes in: the disc and the outline it has always had.
QPainterPath hitShape(double radius)
{
    static QHash<int, QPainterPath> shapes;
    const int key = int(std::lround(radius * 16));
    auto found = shapes.constFind(key);
    if (found != shapes.constEnd())
        return *found;
    const double hit = radius + HitOutline;
    QPainterPath path;
    path.addEllipse(QRectF(-hit, -hit, 2 * hit, 2 * hit));
    return *shapes.insert(key, path);
}

// Pixels from a cached disc's top-left corner to its centre's whole-pixel part.
int discOrigin(double radius)
{
    return int(std::ceil(radius + 1 + BoundsMargin));
}

// The disc of `radius` with its centre (fx, fy) steps right of and below
// pixel (discOrigin, discOrigin). A handle keeps its screen size at any
// zoom, so a selection of many graphics blits these few pictures instead of
// antialiasing two ellipses per handle. GUI thread only.
const QImage& discPicture(double radius, int fx, int fy)
{
    static QHash<quint64, QImage> pictures;
    const quint64 key = (quint64(std::lround(radius * 16)) << 16) | quint64(fx << 8) | quint64(fy);
    auto found = pictures.constFind(key);
    if (found != pictures.constEnd())
        return *found;
    const int origin = discOrigin(radius);
    QImage picture(2 * origin + 1, 2 * origin + 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.translate(origin + double(fx) / SubPixelSteps, origin + double(fy) / SubPixelSteps);
        paintDisc(&painter, radius);
    }
    return *pictures.insert(key, picture);
}

// The whole step nearest to `device`'s fraction of a pixel, and the pixel
// the step counts from.
std::pair<double, int> subPixel(double device)
{
    double base = std::floor(device);
    int step = int(std::lround((device - base) * SubPixelSteps));
    if (step == SubPixelSteps) {
        base += 1;
        step = 0;
    }
    return {base, step};
}

// A disc to draw: its centre where the painter's world transform maps to,
// and its radius.
struct Disc
{
    QPointF centre;
    double radius;
};

// Draws `count` discs unscaled by the painter's world transform, as items
// that ignore the view's transformations are drawn: each copied from its
// cached picture at whole device pixels, or as vectors where the output
// scales (a high-density screen, a print). The painter is left as it was.
void paintDiscs(QPainter* painter, const Disc* discs, int count)
{
    const QTransform world = painter->worldTransform();
    if (!world.isInvertible())
        return;
    // What follows the world transform: a widget's offset, a screen's density.
    const QTransform after = world.inverted() * painter->deviceTransform();
    if (after.type() > QTransform::TxTranslate) {
        painter->save();
        for (int i = 0; i < count; ++i) {
            painter->setWorldTransform(QTransform::fromTranslate(discs[i].centre.x(), discs[i].centre.y()));
            paintDisc(painter, discs[i].radius);
        }
        painter->restore();
        return;
    }
    painter->setWorldTransform(QTransform());
    for (int i = 0; i < count; ++i) {
        const auto [baseX, stepX] = subPixel(discs[i].centre.x() + after.dx());
        const auto [baseY, stepY] = subPixel(discs[i].centre.y() + after.dy());
        const int origin = discOrigin(discs[i].radius);
        painter->drawImage(QPointF(baseX - after.dx() - origin, baseY - after.dy() - origin),
            discPicture(discs[i].radius, stepX, stepY));
    }
    painter->setWorldTransform(world);
}

// A picture of `source` proportions fitted into `box` the way QSize::scaled
// does it, in whole pixels.
QSize fitted(QSize source, QSize box, bool keep)
{
    if (!keep || source.width() <= 0 || source.height() <= 0)
        return box;
    return source.scaled(box, Qt::KeepAspectRatio);
}

int heightFor(QSize source, int width)
{
    if (source.width() <= 0)
        return 0;
    return int(std::lround(double(source.height()) * width / source.width()));
}

int widthFor(QSize source, int height)
{
    if (source.height() <= 0)
        return 0;
    return int(std::lround(double(source.width()) * height / source.height()));
}

} // namespace

double ZResizeHandle::radiusFor(int index)
{
    switch (index) {
    case TopLeft:
    case TopRight:
    case BottomLeft:
    case BottomRight:
        return CornerRadius;
    default:
        return EdgeRadius;
    }
}

Qt::CursorShape ZResizeHandle::cursorFor(int index)
{
    switch (index) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeHorCursor;
    }
}

QPointF ZResizeHandle::pointFor(int index, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    switch (index) {
    case TopLeft:
        return QPointF(0, 0);
    case Top:
        return QPointF(w / 2, 0);
    case TopRight:
        return QPointF(w, 0);
    case Left:
        return QPointF(0, h / 2);
    case Right:
        return QPointF(w, h / 2);
    case BottomLeft:
        return QPointF(0, h);
    case Bottom:
        return QPointF(w / 2, h);
    default:
        return QPointF(w, h);
    }
}

void ZResizeHandle::paint(QPainter* painter, double radius)
{
    const QTransform world = painter->worldTransform();
    if (world.type() > QTransform::TxTranslate || painter->deviceTransform().type() > QTransform::TxTranslate) {
        // Scaled output (a high-density screen, a print): drawn as vectors.
        paintDisc(painter, radius);
        return;
    }
    const Disc disc{world.map(QPointF(0, 0)), radius};
    paintDiscs(painter, &disc, 1);
}

ZResizeHandles::ZResizeHandles(const ZGraphicsItem* owner)
    : m_owner(owner)
{
    liveHandles().insert(this);
}

ZResizeHandles::~ZResizeHandles()
{
    liveHandles().remove(this);
}

QList<ZGraphicsItem*> ZResizeHandles::liveOwners()
{
    QList<ZGraphicsItem*> owners;
    for (const ZResizeHandles* handles : std::as_const(liveHandles())) {
        auto* owner = const_cast<ZGraphicsItem*>(handles->m_owner);
        if (owner && !owners.contains(owner))
            owners.append(owner);
    }
    return owners;
}

QTransform ZResizeHandles::screenTransform() const
{
    if (!m_owner)
        return QTransform();
    const QTransform view = m_owner->board() ? m_owner->board()->viewportTransform() : QTransform();
    const QTransform full = m_owner->deviceTransform(view);
    return QTransform(full.m11(), full.m12(), full.m21(), full.m22(), 0, 0);
}

ZResizeHandles::Layout ZResizeHandles::layoutFor(QSizeF size, const QTransform& toGraphic) const
{
    Layout layout;
    layout.screen = screenTransform();
    for (int i = 0; i < ZResizeHandle::Count; ++i)
        layout.points[i] = toGraphic.map(ZResizeHandle::pointFor(i, size));
    if (!layout.screen.isInvertible())
        return layout;
    const QTransform back = layout.screen.inverted();
    for (int i = 0; i < ZResizeHandle::Count; ++i) {
        const QPointF at = layout.screen.map(layout.points[i]);
        const double bound = ZResizeHandle::radiusFor(i) + HitOutline + BoundsMargin;
        layout.bounds |= back.mapRect(QRectF(at.x() - bound, at.y() - bound, 2 * bound, 2 * bound));
    }
    return layout;
}

void ZResizeHandles::apply(const Layout& layout)
{
    std::copy(std::begin(layout.points), std::end(layout.points), std::begin(m_points));
    m_laidOutFor = layout.screen;
    m_bounds = layout.bounds;
    m_shape = QPainterPath();
}

bool ZResizeHandles::needsLayout() const
{
    return screenTransform() != m_laidOutFor;
}

int ZResizeHandles::indexAt(const QPointF& scenePos) const
{
    if (!m_owner)
        return -1;
    const QTransform screen = screenTransform();
    const QPointF at = m_owner->mapFromScene(scenePos);
    for (int i = ZResizeHandle::Count - 1; i >= 0; --i) {
        const QPointF apart = screen.map(at - m_points[i]);
        const double hit = ZResizeHandle::radiusFor(i) + HitOutline;
        if (QPointF::dotProduct(apart, apart) <= hit * hit)
            return i;
    }
    return -1;
}

bool ZResizeHandles::contains(const QPointF& point) const
{
    for (int i = ZResizeHandle::Count - 1; i >= 0; --i) {
        const QPointF apart = m_laidOutFor.map(point - m_points[i]);
        const double hit = ZResizeHandle::radiusFor(i) + HitOutline;
        if (QPointF::dotProduct(apart, apart) <= hit * hit)
            return true;
    }
    return false;
}

bool ZResizeHandles::picks(const QPainterPath& path) const
{
    // A click's query is a pixel on screen; a band starts beyond the drag
    // distance, several pixels wide.
    constexpr double MaxPickPixels = 2;
    if (path.isEmpty() || !m_laidOutFor.isInvertible())
        return false;
    const QRectF query = path.controlPointRect();
    if (!query.intersects(m_bounds))
        return false;
    const QRectF onScreen = m_laidOutFor.mapRect(query);
    if (onScreen.width() > MaxPickPixels || onScreen.height() > MaxPickPixels)
        return false;
    if (m_shape.isEmpty()) {
        const QTransform back = m_laidOutFor.inverted();
        QPainterPath discs;
        for (int i = 0; i < ZResizeHandle::Count; ++i)
            discs.addPath(hitShape(ZResizeHandle::radiusFor(i)).translated(m_laidOutFor.map(m_points[i])));
        m_shape = back.map(discs);
    }
    return path.intersects(m_shape);
}

void ZResizeHandles::paint(QPainter* painter) const
{
    const QTransform world = painter->worldTransform();
    Disc discs[ZResizeHandle::Count];
    for (int i = 0; i < ZResizeHandle::Count; ++i)
        discs[i] = Disc{world.map(m_points[i]), ZResizeHandle::radiusFor(i)};
    paintDiscs(painter, discs, ZResizeHandle::Count);
}

std::optional<bool> rectangleQueryAnswer(
    const QPainterPath& query, const QRectF& shapeBounds, Qt::ItemSelectionMode mode)
{
    if (mode != Qt::IntersectsItemShape && mode != Qt::ContainsItemShape)
        return std::nullopt;
    if (shapeBounds.isEmpty() || query.elementCount() != 5)
        return std::nullopt;
    // A rectangle as addRect() makes it: four corners in turn, then the first again.
    QPointF corner[5];
    for (int i = 0; i < 5; ++i)
        corner[i] = query.elementAt(i);
    if (corner[4] != corner[0])
        return std::nullopt;
    const bool across = corner[0].y() == corner[1].y() && corner[1].x() == corner[2].x()
        && corner[2].y() == corner[3].y() && corner[3].x() == corner[0].x();
    const bool down = corner[0].x() == corner[1].x() && corner[1].y() == corner[2].y() && corner[2].x() == corner[3].x()
        && corner[3].y() == corner[0].y();
    if (!across && !down)
        return std::nullopt;
    const QRectF area = QRectF(corner[0], corner[2]).normalized();
    if (area.isEmpty())
        return std::nullopt;
    // Clear of the bounds' edges by more than rounding, either way.
    const double slack = 1e-9
        * (1
            + std::max({std::abs(area.left()), std::abs(area.right()), std::abs(area.top()), std::abs(area.bottom())}));
    if (!area.adjusted(-slack, -slack, slack, slack).intersects(shapeBounds))
        return false;
    if (area.adjusted(slack, slack, -slack, -slack).contains(shapeBounds))
        return true;
    return std::nullopt;
}

QSize ZResizeStep::newSize(int handle) const
{
    const double s = scale > 0 ? scale : 1.0;
    const double dl = pointer.x() - picture.left();
    const double dt = pointer.y() - picture.top();
    const double dr = picture.right() - pointer.x();
    const double db = picture.bottom() - pointer.y();
    const int rw = int(picture.width() / s);
    const int rh = int(picture.height() / s);
    // A side of zero or less ends the step before any scaling.
    const auto box = [&](double w, double h) {
        const int iw = int(w / s);
        const int ih = int(h / s);
        if (iw <= 0 || ih <= 0)
            return QSize();
        return fitted(source, QSize(iw, ih), keepAspect);
    };
    const auto byHeight = [&](double h) {
        const int ih = int(h / s);
        if (ih <= 0)
            return QSize();
        return keepAspect ? QSize(widthFor(source, ih), ih) : QSize(rw, ih);
    };
    const auto byWidth = [&](double w) {
        const int iw = int(w / s);
        if (iw <= 0)
            return QSize();
        return keepAspect ? QSize(iw, heightFor(source, iw)) : QSize(iw, rh);
    };
    switch (handle) {
    case ZResizeHandle::TopLeft:
        return box(dr, db);
    case ZResizeHandle::Top:
        return byHeight(db);
    case ZResizeHandle::TopRight:
        return box(dl, db);
    case ZResizeHandle::Left:
        return byWidth(dr);
    case ZResizeHandle::Right:
        return byWidth(dl);
    case ZResizeHandle::BottomLeft:
        return box(dr, dt);
    case ZResizeHandle::Bottom:
        return byHeight(dt);
    case ZResizeHandle::BottomRight:
        return box(dl, dt);
    default:
        return QSize();
    }
}

QPointF ZResizeStep::positionDelta(int handle, QSize size) const
{
    const double s = scale;
    const double dw = s * (shown.width() - size.width());
    const double dh = s * (shown.height() - size.height());
    switch (handle) {
    case ZResizeHandle::TopLeft:
    case ZResizeHandle::Left:
        return QPointF(dw, dh);
    case ZResizeHandle::Top:
    case ZResizeHandle::TopRight:
    case ZResizeHandle::Right:
        return QPointF(0, dh);
    case ZResizeHandle::BottomLeft:
        return QPointF(dw, 0);
    default:
        return QPointF(0, 0);
    }
}
