#pragma once

#include "ZFadeWidget.h"

#include <QPoint>

class QMouseEvent;

// The dark, fading bar along the top of a frameless viewer window: dragging
// it moves a normal window (not a maximised or full-screen one) and a double
// click maximises or restores it. GUI thread only.
class ZViewerTitleBar : public ZFadeWidget
{
public:
    explicit ZViewerTitleBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
    bool m_dragging = false;
};
