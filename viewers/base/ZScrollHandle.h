#pragma once

#include <QAbstractSlider>
#include <QPointer>
#include <QWidget>

class QScrollBar;
class QTimer;

// A thin scroll handle drawn over a scrolling view in place of its scroll
// bar: it shows and drives the bound bar's value (the bar is not owned).
// Pages while pressed beside the thumb (after 350 ms, then every 60 ms),
// drags with the thumb. GUI thread only.
class ZScrollHandle : public QWidget
{
public:
    static constexpr int Thickness = 8;
    static constexpr int MinimumThumb = 20;
    static constexpr int FirstRepeatMs = 350;
    static constexpr int RepeatMs = 60;

    ZScrollHandle(QScrollBar* bar, Qt::Orientation orientation, QWidget* parent = nullptr);

    int extent() const;
    int handleSize() const;
    int handlePos() const;
    // Nothing: the handle shows whenever its host shows it.
    void reveal() { }

    bool isDragging() const { return m_dragging; }
    // Null until the first page press.
    QTimer* repeatTimer() const { return m_repeatTimer; }
    QAbstractSlider::SliderAction repeatAction() const { return m_repeatAction; }
    // What the repeat timer does when it fires (tests step it instead of waiting).
    void repeatStep() { onRepeat(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int along(const QPointF& point) const;
    void onRepeat();

    QPointer<QScrollBar> m_bar;
    Qt::Orientation m_orientation;
    bool m_dragging = false;
    int m_dragOrigin = 0;
    int m_dragStartValue = 0;
    bool m_hovered = false;
    QTimer* m_repeatTimer = nullptr;
    QAbstractSlider::SliderAction m_repeatAction = QAbstractSlider::SliderNoAction;
};
