/*
 * Draws a line of text in a tailed box that is sized to fit it. showAt() works out size, position
 * and tail offset and stores them; boundingRect() and paint() use only those stored values, in
 * item coordinates with the box's top left corner at the origin. The item stays hidden until the
 * first showAt().
 */
#include "ZSeekBubble.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal Tail = 5;
constexpr qreal TailMin = 11;
constexpr qreal Edge = 4;

bool differs(qreal a, qreal b)
{
    return std::abs(a - b) > 1e-12 * std::max({1.0, std::abs(a), std::abs(b)});
}

} // namespace

ZSeekBubble::ZSeekBubble()
{
    m_font.setFamily(QStringLiteral("Segoe UI"));
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::DemiBold);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    hide();
}

ZSeekBubble::~ZSeekBubble() = default;

void ZSeekBubble::showAt(const QString& text, const QPointF& anchor, const QRectF& bounds)
{
    const QFontMetricsF metrics(m_font);
    const qreal width = std::ceil(metrics.horizontalAdvance(text) + 16);
    const qreal height = std::ceil(metrics.height() + 8);
    // The left limit is applied last, so a bubble too wide for the bounds keeps its start visible.
    qreal x = anchor.x() - width / 2;
    x = std::min(x, bounds.left() + bounds.width() - Edge - width);
    x = std::max(x, bounds.left() + Edge);
    const qreal y = anchor.y() - 2 - Tail - height;
    // The minimum of 11 is the corner radius of 6 plus half the tail's base, which keeps the tail
    // off the rounded corners. With bounds starting at 0, an anchor at 10 and a width of 60, x
    // becomes 4 and the offset of 6 is raised to 11.
    const qreal tail = std::max(std::min(anchor.x() - x, std::max(width - TailMin, TailMin)), TailMin);
    // Must run before the fields change, while boundingRect() still returns the old area.
    if (differs(width, m_width) || differs(height, m_height))
        prepareGeometryChange();
    m_text = text;
    m_width = width;
    m_height = height;
    m_tailX = tail;
    setPos(x, y);
    update();
    show();
}

QRectF ZSeekBubble::boundingRect() const
{
    return QRectF(-1, -1, m_width + 2, m_height + Tail + 2);
}

void ZSeekBubble::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, m_width, m_height), 6, 6);
    QPainterPath tail;
    // The base starts half a pixel inside the box, so the shapes overlap and unite into one
    // outline with no line between them.
    tail.moveTo(m_tailX - Tail, m_height - 0.5);
    tail.lineTo(m_tailX + Tail, m_height - 0.5);
    tail.lineTo(m_tailX, m_height + Tail);
    tail.closeSubpath();
    const QPainterPath outline = box.united(tail).simplified();
    painter->setPen(QPen(QColor(255, 255, 255, 45), 1));
    painter->setBrush(QColor(22, 22, 22, 235));
    painter->drawPath(outline);
    painter->setPen(Qt::white);
    painter->setFont(m_font);
    painter->drawText(QRectF(0, 0, m_width, m_height), Qt::AlignCenter, m_text);
}
