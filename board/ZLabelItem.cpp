// A graphic's label, laid out by itself or drawn from a layout it shares.
#include "ZLabelItem.h"

#include "ZItem.h"

#include <QGraphicsTextItem>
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
    : QGraphicsItem(parent)
{
    // The text is clipped to what is exposed, as a text item of the scene
    // would be.
    setFlag(ItemUsesExtendedStyleOption);
}

ZLabelItem::~ZLabelItem() = default;

void ZLabelItem::apply(const ZLabelContent& content, double width)
{
    // The scene is told before the bounds change: its index finds the label
    // by the bounds it had.
    prepareGeometryChange();
    m_shared.reset();
    if (!m_text)
        m_text = std::make_unique<QGraphicsTextItem>();
    m_content = content;
    m_laidOut = false;
    m_text->setFont(content.font);
    m_text->setDefaultTextColor(content.colour);
    QTextDocument* text = m_text->document();
    QTextOption option = text->defaultTextOption();
    option.setAlignment(content.alignment);
    text->setDefaultTextOption(option);
    // Each change of the document's font, options, width or text lays the
    // label out again; the text comes last.
    if (m_text->textWidth() != width)
        m_text->setTextWidth(width);
    m_text->setPlainText(content.text);
}

void ZLabelItem::defer(const ZLabelContent& content)
{
    prepareGeometryChange();
    m_text.reset();
    m_content = content;
    m_shared.reset();
}

void ZLabelItem::share(std::shared_ptr<ZLabelItem> laidOut)
{
    if (!pending() || !laidOut || laidOut == m_shared)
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
        if (m_text->textWidth() != width) {
            prepareGeometryChange();
            m_text->setTextWidth(width);
        }
    };
    if (displayWidth < 0) {
        wrapAt(-1);
    } else if (position == 2 || position == 3) {
        wrapAt(-1);
        const double ideal = std::ceil(m_text->document()->idealWidth());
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
    if (!pending())
        return;
    apply(m_content, wrapWidth());
}

const QTextDocument* ZLabelItem::drawnDocument() const
{
    if (m_shared)
        return m_shared->m_text->document();
    return ownDocument();
}

QRectF ZLabelItem::boundingRect() const
{
    if (m_text)
        return m_text->boundingRect();
    return m_shared ? m_shared->m_text->boundingRect() : QRectF();
}

QPainterPath ZLabelItem::shape() const
{
    if (m_text)
        return m_text->shape();
    return m_shared ? m_shared->m_text->shape() : QPainterPath();
}

bool ZLabelItem::contains(const QPointF& point) const
{
    return boundingRect().contains(point);
}

void ZLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // Either text item draws its document and text control in the painter
    // and exposure set up for this label.
    if (m_shared) {
        m_shared->m_text->paint(painter, option, widget);
        return;
    }
    ensureDocument();
    m_text->paint(painter, option, widget);
}

const QTextDocument* ZLabelItem::ownDocument() const
{
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return m_text->document();
}

QString ZLabelItem::plainText() const
{
    if (m_shared)
        return m_shared->m_text->toPlainText();
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return m_text->toPlainText();
}

qreal ZLabelItem::wrapWidth() const
{
    if (m_shared)
        return m_shared->m_text->textWidth();
    return m_text ? m_text->textWidth() : -1.0;
}

QColor ZLabelItem::textColour() const
{
    if (m_shared)
        return m_shared->m_text->defaultTextColor();
    const_cast<ZLabelItem*>(this)->ensureDocument();
    return m_text->defaultTextColor();
}
