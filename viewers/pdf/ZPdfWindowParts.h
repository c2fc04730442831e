#pragma once

#include "ZFadeWidget.h"
#include "ZPdfPageView.h"
#include "ZViewerTitleBar.h"

#include <QPoint>
#include <QPointF>

#include <functional>

class ZScrollHandle;

// The PDF window's page view: Control-wheel goes to a callback (zoom),
// other wheel events scroll. GUI thread only.
class ZPdfZoomView : public ZPdfPageView
{
public:
    explicit ZPdfZoomView(QWidget* parent = nullptr);
    // Called with the vertical angle delta and the pointer position.
    std::function<void(int, QPointF)> wheelZoom;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The window's central widget: lays out the view, the floating title and
// search bars and the scroll handles on every resize. Children may be null.
class ZPdfContainer : public QWidget
{
public:
    explicit ZPdfContainer(QWidget* parent = nullptr);
    QWidget* view = nullptr;
    QWidget* titleBar = nullptr;
    QWidget* searchBar = nullptr;
    ZScrollHandle* verticalHandle = nullptr;
    ZScrollHandle* horizontalHandle = nullptr;
    void layoutChildren();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The fading bar that doubles as the frameless window's title bar: a drag
// moves the window (not when maximised or full screen), a double click
// toggles maximised.
class ZPdfTitleBar : public ZViewerTitleBar
{
public:
    using ZViewerTitleBar::ZViewerTitleBar;
};
