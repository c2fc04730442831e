#include "ZResizeHandles.h"

#include "ZGraphicsItem.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>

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

ZResizeHandle::ZResizeHandle(int index, QGraphicsItem* parent, ZGraphicsItem* owner, QPointF at)
    : QGraphicsEllipseItem(nullptr)
    , radius(radiusFor(index))
    , m_owner(owner)
{
    setRect(-radius, -radius, 2 * radius, 2 * radius);
    // Fixed for the handle's life; the ellipse item would stroke its outline
    // to find either, for every handle made and every shape query.
    const double hit = radius + HitOutline;
    m_shape = hitShape(radius);
    const double bound = hit + BoundsMargin;
    m_bounds = QRectF(-bound, -bound, 2 * bound, 2 * bound);
    setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    setCursor(QCursor(cursorFor(index)));
    setData(0, false);
    setData(1, index);
    setPos(at);
    // Joins the picture (and so the scene) last: each setting above would
    // otherwise reach the scene's index on its own.
    setParentItem(parent);
}

ZResizeHandle::~ZResizeHandle() = default;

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

QRectF ZResizeHandle::boundingRect() const
{
    return m_bounds;
}

QPainterPath ZResizeHandle::shape() const
{
    return m_shape;
}

void ZResizeHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTransform world = painter->worldTransform();
    const QTransform device = painter->deviceTransform();
    if (world.type() > QTransform::TxTranslate || device.type() > QTransform::TxTranslate) {
        // Scaled output (a high-density screen, a print): drawn as vectors.
        paintDisc(painter, radius);
        return;
    }
    const auto [baseX, stepX] = subPixel(device.dx());
    const auto [baseY, stepY] = subPixel(device.dy());
    const int origin = discOrigin(radius);
    painter->save();
    // Whole device pixels from here on, so the picture is copied unfiltered.
    painter->setWorldTransform(
        QTransform::fromTranslate(world.dx() - (device.dx() - baseX), world.dy() - (device.dy() - baseY)));
    painter->drawImage(QPointF(-origin, -origin), discPicture(radius, stepX, stepY));
    painter->restore();
}

bool ZResizeHandle::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (const std::optional<bool> answer = rectangleQueryAnswer(path, m_shape.boundingRect(), mode))
        return *answer;
    return QGraphicsEllipseItem::collidesWithPath(path, mode);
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

bool ZResizeHandle::sceneEvent(QEvent* event)
{
    if (m_owner && m_owner->handleEvent(this, event))
        return true;
    return QGraphicsEllipseItem::sceneEvent(event);
}

void ZResizeHandle::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QGraphicsEllipseItem::mousePressEvent(event);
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
