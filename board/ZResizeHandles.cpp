#include "ZResizeHandles.h"

#include "ZGraphicsItem.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

constexpr double CornerRadius = 7;
constexpr double EdgeRadius = 5;
constexpr int ShadowAlpha = 70;
constexpr double RimWidth = 1.5;
constexpr double BoundsMargin = 2;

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

ZResizeHandle::ZResizeHandle(int index, QGraphicsItem* parent)
    : QGraphicsEllipseItem(parent)
    , radius(radiusFor(index))
{
    setRect(-radius, -radius, 2 * radius, 2 * radius);
    setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    setCursor(QCursor(cursorFor(index)));
    setData(0, false);
    setData(1, index);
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
    return QGraphicsEllipseItem::boundingRect().adjusted(-BoundsMargin, -BoundsMargin, BoundsMargin, BoundsMargin);
}

void ZResizeHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, ShadowAlpha));
    painter->drawEllipse(QRectF(1 - radius, 1 - radius, 2 * radius, 2 * radius));
    painter->setPen(QPen(Qt::white, RimWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(ZGraphicsItem::selectionColor());
    painter->drawEllipse(QRectF(-radius, -radius, 2 * radius, 2 * radius));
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
