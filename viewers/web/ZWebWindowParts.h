#pragma once

#include "ZFadeWidget.h"
#include "ZViewerTitleBar.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QTimer;
class QWebEngineView;
class QSizeGrip;

// The web window's loading indicator: three dots circling on black, turned
// by 4 degrees every 16 ms while its timer runs. Takes no pointer input.
class ZWebSpinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Size = 62;
    static constexpr int TickMs = 16;

    explicit ZWebSpinner(QWidget* parent = nullptr);

    int angle() const { return m_angle; }
    void setAngle(int degrees);
    QTimer* timer() const { return m_timer; }
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    QTimer* m_timer;
};

// The page-mode toolbar: opaque, fades like every floating control, drags
// the window by its empty parts and maximises it on a double click.
class ZWebControlsBar : public ZViewerTitleBar
{
    Q_OBJECT

public:
    static constexpr int Height = 44;

    using ZViewerTitleBar::ZViewerTitleBar;
};

// The web window's central widget on black: places the view, the toolbar,
// the size grip, the close overlay, the spinner and the cover.
class ZWebOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ZWebOverlay(QWidget* parent = nullptr);

    QPointer<QWebEngineView> view;
    QPointer<QWidget> toolbar;
    QPointer<QSizeGrip> sizeGrip;
    QPointer<QWidget> closeOverlay;
    QPointer<QWidget> spinner;
    QPointer<QWidget> cover;

    void layoutChildren();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
