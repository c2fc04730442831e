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
//
// Where the window system places windows where asked (X11), the turning
// dots are shown by a small borderless window of their own held exactly
// over this widget: every repaint of a widget in the web window makes the
// window compose the whole web view again, and sixty of those a second
// starve the page load of the GUI thread. This widget keeps its place,
// visibility and still picture in the window; only the face repaints.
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
    // The window that shows the turning dots, or null where the spinner
    // paints in place.
    QWidget* face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turn();
    void repaintFace();
    void queueFaceSync();
    void syncFace();

    int m_angle = 0;
    QTimer* m_timer;
    QWidget* m_face = nullptr;
    QPointer<QWidget> m_host;
    bool m_syncQueued = false;
};

// Whether the window system already shows `window` above every other shown
// window but `over` (a window of its own kept above it; may be null). Asks
// the X server for the stacking order; false where it cannot tell, or on
// other platforms. A raise of a window that lies on top changes nothing
// on screen, yet without a window manager it would put the window over
// `over` and make the window paint the part that uncovers.
bool liesOnTop(const QWidget* window, const QWidget* over);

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
