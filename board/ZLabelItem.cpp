// A graphic's label, laid out by itself or drawn from a layout it shares.
#include "ZLabelItem.h"

#include "ZItem.h"

#include <QEvent>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int AlignmentBits = 0x1ff;

} // namespace

ZLabelContent ZLabelContent::of(const ZItem& item)
{
    return {item.labelFont, item.labelForeground, Qt::Alignment(int(item.labelAlignment) & AlignmentBits), item.label};
}

ZLabelItem::ZLabelItem(QGraphicsItem* parent)
    : QGraphicsTextItem(parent)
{ }

void ZLabelItem::apply(const ZLabelContent& content, double width)
{
    if (m_pending) {
        prepareGeometryChange();
        m_pending = false;
        m_shared.reset();
    }
    m_content = content;
    m_laidOut = false;
    QGraphicsTextItem::setFont(content.font);
    QGraphicsTextItem::setDefaultTextColor(content.colour);
    QTextDocument* text = QGraphicsTextItem::document();
    QTextOption option = text->defaultTextOption();
    option.setAlignment(content.alignment);
    text->setDefaultTextOption(option);
    // Each change of the document's font, options, width or text lays the
    // label out again; the text comes last.
    if (QGraphicsTextItem::textWidth() != width)
        QGraphicsTextItem::setTextWidth(width);
    QGraphicsTextItem::setPlainText(content.text);
}

void ZLabelItem::defer(const ZLabelContent& content)
{
    prepareGeometryChange();
    m_pending = true;
    m_content = content;
    m_shared.reset();
}

void ZLabelItem::share(std::shared_ptr<ZLabelItem> laidOut)
{
    if (!m_pending || !laidOut || laidOut == m_shared)
        return;
    prepareGeometryChange();
    m_shared = std::move(laidOut);
    update();
}

void ZLabelItem::layOut(int displayWidth, int position)
{
    ensureDocument();
    const auto wrapAt = [this](double width) {
        // Setting the width lays the label out again, even at the same width.
        if (QGraphicsTextItem::textWidth() != width)
            QGraphicsTextItem::setTextWidth(width);
    };
    if (displayWidth < 0) {
        wrapAt(-1);
    } else if (position == 2 || position == 3) {
        wrapAt(-1);
        const double ideal = std::ceil(QGraphicsTextItem::document()->idealWidth());
        wrapAt(std::min(double(displayWidth), ideal));
    } else {
        wrapAt(displayWidth);
    }
    m_laidOut = true;
    m_laidOutWidth = displayWidth;
    m_laidOutPosition = displayWidth < 0 ? 0 : position;
}

bool ZLabelItem::laidOutFor(int displayWidth, int position) const
{
    return m_laidOut && m_laidOutWidth == displayWidth && m_laidOutPosition == (displayWidth < 0 ? 0 : position);
}

void ZLabelItem::ensureDocument()
{
    if (!m_pending)
        return;
    apply(m_content, wrapWidth());
}

const QTextDocument* ZLabelItem::drawnDocument() const
{
    if (m_shared)
        return m_shared->QGraphicsTextItem::document();
    return ownDocument();
}

QRectF ZLabelItem::boundingRect() const
{
    if (!m_pending)
        return QGraphicsTextItem::boundingRect();
    return m_shared ? m_shared->QGraphicsTextItem::boundingRect() : QRectF();
}

QPainterPath ZLabelItem::shape() const
{
    if (!m_pending)
        return QGraphicsTextItem::shape();
    return m_shared ? m_shared->QGraphicsTextItem::shape() : QPainterPath();
}

bool ZLabelItem::contains(const QPointF& point) const
{
    return boundingRect().contains(point);
}

void ZLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // The shared layout draws as the label's own would: the same document
    // and text control, in the painter set up for this label.
    if (m_shared) {
        m_shared->QGraphicsTextItem::paint(painter, option, widget);
        return;
    }
    ensureDocument();
    QGraphicsTextItem::paint(painter, option, widget);
}

QTextDocument* ZLabelItem::ownDocument() const
{
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return QGraphicsTextItem::document();
}

QString ZLabelItem::plainText() const
{
    if (m_shared)
        return m_shared->QGraphicsTextItem::toPlainText();
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return QGraphicsTextItem::toPlainText();
}

qreal ZLabelItem::wrapWidth() const
{
    if (m_shared)
        return m_shared->QGraphicsTextItem::textWidth();
    return m_pending ? -1.0 : QGraphicsTextItem::textWidth();
}

QColor ZLabelItem::textColour() const
{
    if (m_shared)
        return m_shared->QGraphicsTextItem::defaultTextColor();
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return QGraphicsTextItem::defaultTextColor();
}

void ZLabelItem::setInteraction(Qt::TextInteractionFlags flags)
{
    // A label without document takes no text interaction, as it was made.
    if (m_pending && flags == Qt::NoTextInteraction)
        return;
    ensureDocument();
    QGraphicsTextItem::setTextInteractionFlags(flags);
}

bool ZLabelItem::sceneEvent(QEvent* event)
{
    // The text item's handlers of presses, keys, focus and drops read its
    // document; hovering over a label without one does nothing either way.
    const QEvent::Type type = event->type();
    if (type != QEvent::GraphicsSceneHoverEnter && type != QEvent::GraphicsSceneHoverMove
        && type != QEvent::GraphicsSceneHoverLeave)
        ensureDocument();
    return QGraphicsTextItem::sceneEvent(event);
}
