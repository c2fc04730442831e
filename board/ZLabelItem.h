#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsTextItem>
#include <QString>

#include <memory>

class ZItem;

// What a graphic's label shows: the item's label as plain text, in its
// font, colour and alignment.
struct ZLabelContent
{
    QFont font;
    QColor colour;
    Qt::Alignment alignment;
    QString text;

    static ZLabelContent of(const ZItem& item);
    bool operator==(const ZLabelContent& other) const
    {
        return text == other.text && alignment == other.alignment && colour == other.colour && font == other.font;
    }
};

// The label of a graphic: a text item that can do without a document of its
// own. A label that shares() another's layout (the same content at the same
// width, out of any scene) answers for its bounds, shape, wrap width and
// text, and draws, as that one does, and so as it would once laid out
// itself; it gets its own document when it is given another width or an
// event, or asked for its document. Everything the board reads goes
// through this type, which hides the text item's getters that would answer
// for a missing document. GUI thread only.
class ZLabelItem : public QGraphicsTextItem
{
public:
    explicit ZLabelItem(QGraphicsItem* parent = nullptr);

    // Lays the document out with `content`, wrapped at `width` (-1: not at
    // all), the width set before the text so the text is laid out once.
    void apply(const ZLabelContent& content, double width);
    // Keeps `content` for a layout to share or a document made on first
    // need; the label has neither meanwhile and takes no room.
    void defer(const ZLabelContent& content);
    // Shows `laidOut`'s layout, which must be of the label's content; held
    // until the label gets a document of its own.
    void share(std::shared_ptr<ZLabelItem> laidOut);
    // The label has no document of its own (it was deferred, or shares a layout).
    bool pending() const { return m_pending; }
    // The layout the label shows meanwhile; null when it shares none.
    const ZLabelItem* sharedLayout() const { return m_shared.get(); }
    // The content the label was last given.
    const ZLabelContent& content() const { return m_content; }
    // Wraps the label as it lies beside a picture `displayWidth` wide
    // (negative: no picture; unwrapped) at `position`: beside the picture
    // (positions 2 and 3) at most as wide as its text, else at the
    // picture's width. A pending label gets its document first.
    void layOut(int displayWidth, int position);
    // The last layOut() was for such a picture and position.
    bool laidOutFor(int displayWidth, int position) const;
    // Gives a pending label its document, laid out as the layout it shares.
    void ensureDocument();
    // The document the label is drawn from, its own or the shared one's;
    // for drawing only.
    const QTextDocument* drawnDocument() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // What the text item's own getters and setters give, for a pending label
    // as once laid out. Named apart from them, which answer for a missing
    // document, and those are out of reach through this type.
    QTextDocument* ownDocument() const;
    QString plainText() const;
    qreal wrapWidth() const;
    QColor textColour() const;
    void setInteraction(Qt::TextInteractionFlags flags);

protected:
    bool sceneEvent(QEvent* event) override;

private:
    using QGraphicsTextItem::defaultTextColor;
    using QGraphicsTextItem::document;
    using QGraphicsTextItem::setTextInteractionFlags;
    using QGraphicsTextItem::setTextWidth;
    using QGraphicsTextItem::textWidth;
    using QGraphicsTextItem::toPlainText;

    bool m_pending = false;
    ZLabelContent m_content;
    std::shared_ptr<ZLabelItem> m_shared;
    bool m_laidOut = false;
    int m_laidOutWidth = 0;
    int m_laidOutPosition = 0;
};
