#pragma once

#include <QFont>
#include <QGraphicsItem>
#include <QString>

// The time bubble over the seek bar: a dark rounded box with a tail that
// points at the hovered place, kept inside the scene. Takes no mouse input.
class ZSeekBubble : public QGraphicsItem
{
public:
    ZSeekBubble();
    ~ZSeekBubble() override;

    // Shows `text` above `anchor`, inside `bounds` (scene coordinates).
    void showAt(const QString& text, const QPointF& anchor, const QRectF& bounds);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    qreal bubbleWidth() const { return m_width; }
    qreal bubbleHeight() const { return m_height; }
    qreal tailX() const { return m_tailX; }
    const QString& text() const { return m_text; }

private:
    QFont m_font;
    QString m_text;
    qreal m_width = -1;
    qreal m_height = -1;
    qreal m_tailX = 0;
};
