#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>

#include <memory>

class QGraphicsTextItem;
class QTextDocument;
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

// The label of a graphic: an item that shows the content it was given,
// laid out by a text item of its own that no one else reaches, or drawn
// from a layout it shares. A label that shares() another's layout (the same
// content at the same width, out of any scene) answers for its bounds,
// shape, wrap width and text, and draws, as that one does, and so as it
// would once laid out itself; it gets its own layout when it is given
// another width or asked for its document. The label shows text and takes
// no input: presses, hovers and drops fall through to the graphic. GUI
// thread only.
class ZLabelItem : public QGraphicsItem
{
public:
    explicit ZLabelItem(QGraphicsItem* parent = nullptr);
    ~ZLabelItem() override;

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
    bool pending() const { return !m_text; }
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

    // The label's own document, made for a pending label as it would have
    // been laid out; read only, as every change goes through apply() and
    // layOut(), which keep the label's bounds in the scene in step.
    const QTextDocument* ownDocument() const;
    // What the label shows, its wrap width (-1: none) and text colour; a
    // pending label answers as once laid out.
    QString plainText() const;
    qreal wrapWidth() const;
    QColor textColour() const;

private:
    // The text item that lays out and draws the label's own document: out
    // of any scene, so the label is the one item there and changes its
    // bounds only through prepareGeometryChange(). Null while pending.
    std::unique_ptr<QGraphicsTextItem> m_text;
    ZLabelContent m_content;
    std::shared_ptr<ZLabelItem> m_shared;
    bool m_laidOut = false;
    int m_laidOutWidth = 0;
    int m_laidOutPosition = 0;
};
