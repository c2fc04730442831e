#pragma once

#include <QWidget>

// The thin seek track of the player controls: track, clip band, played part
// and knob; reports hovering and asks for a seek when a click or drag ends.
// GUI thread only.
class ZSeekBar : public QWidget
{
    Q_OBJECT
public:
    explicit ZSeekBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QRect trackRect() const;
    int xFromPos(qint64 ms) const;
    qint64 posFromX(int x) const;
    // Emits hovered for x as a pointer move there would.
    void reportHover(int x);

    qint64 duration() const { return m_duration; }
    qint64 position() const { return m_position; }
    bool isDragging() const { return m_dragging; }

public slots:
    void setDuration(qint64 ms);
    // Ignored while dragging: the knob follows the pointer until release.
    void setPosition(qint64 ms);
    void setClipRange(qint64 startMs, qint64 endMs);

signals:
    void seekRequested(qint64 ms);
    void hovered(int x, qint64 ms);
    void hoverEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qint64 m_duration = 0;
    qint64 m_position = 0;
    qint64 m_clipStart = -1;
    qint64 m_clipEnd = -1;
    bool m_dragging = false;
};
