#pragma once

#include "ZTargetResolve.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class ZEnvironmentView;
class ZGraphicsItem;

// The frameless tool window that carries an inline viewer over its board
// item: it follows the visible part of the item as the board pans, zooms
// and resizes, tells the viewer where the whole item lies, switches to and
// from full screen on request, hands stray wheel events back to the board
// and closes when its item leaves the scene. A child window of the board's
// top-level window; a transient host deletes itself when closed.
// GUI thread only.
class ZInlinePlayerHost : public QWidget
{
    Q_OBJECT
public:
    ZInlinePlayerHost(ZEnvironmentView* view, ZGraphicsItem* item);

    // The inline type of a viewer kind, as the board names it ("web",
    // "media", "pdf", "epub", "3d"); empty for outside programs.
    static QString typeName(ZTargetRoute::Viewer kind);

    // The host owns the content through its layout.
    void setContent(QWidget* content);
    void setFullScreen(bool on);
    QWidget* content() const { return m_content; }

    // The board graphic the host lies over; none: it follows no item.
    ZGraphicsItem* followedItem() const { return m_item; }
    void follow(ZGraphicsItem* item) { m_item = item; }
    // From now on closing hides the host instead of deleting it.
    void keepWhenClosed() { m_persistent = true; }
    bool keptWhenClosed() const { return m_persistent; }
    // The main window is being destroyed: closing leaves the board's focus alone.
    void markShuttingDown() { m_shuttingDown = true; }
    bool shuttingDown() const { return m_shuttingDown; }

public slots:
    void updatePosition();

signals:
    void closed();
    void fullScreenChanged(bool on);
    // Where the whole item lies from the host's top-left (zero or negative)
    // and its size; (0, 0) and the host's size in full screen.
    void geometryUpdated(QPoint offset, QSize size);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void leaveFullScreen();

    ZEnvironmentView* m_view = nullptr;
    ZGraphicsItem* m_item = nullptr;
    bool m_hasWebView = false;
    bool m_persistent = false;
    bool m_shuttingDown = false;
    QWidget* m_content = nullptr;
    bool m_closedOnce = false;
};
