// The board's side of playlist playback and navigation edits: it opens an
// entry's item as a double click would and watches what it opened, makes
// each saved edit one undo step, opens the editors with its current view and
// shows the play/pause overlay.
#include "ZEnvironmentView.h"

#include "ZBackgroundItem.h"
#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLaunchWatch.h"
#include "ZLogging.h"
#include "ZTargetExecutor.h"
#include "ZTestHooks.h"

#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

namespace {

constexpr int IndicatorShownMs = 900;

// Hands a player's end of playback to the launch watch: players announce it
// with a signal of their own, "playbackFinished()", which the board does
// not know by type.
class PlaybackEndRelay : public QObject
{
    Q_OBJECT

public:
    explicit PlaybackEndRelay(ZLaunchWatch* watch)
        : QObject(watch)
        , m_watch(watch)
    { }

public slots:
    void relay() { m_watch->postEnd(); }

private:
    ZLaunchWatch* m_watch;
};

// Watches the window and, for a player, its end of playback.
void watchViewer(ZLaunchWatch* watch, QWidget* window)
{
    watch->watchWindow(window);
    const QMetaObject* meta = window->metaObject();
    const int signal = meta->indexOfSignal("playbackFinished()");
    if (signal < 0)
        return;
    auto* relay = watch->findChild<PlaybackEndRelay*>(QString(), Qt::FindDirectChildrenOnly);
    if (!relay)
        relay = new PlaybackEndRelay(watch);
    const int slot = relay->metaObject()->indexOfSlot("relay()");
    watch->extraEndConnection
        = QObject::connect(window, meta->method(signal), relay, relay->metaObject()->method(slot));
}

} // namespace

void ZEnvironmentView::executePlaylistTarget(std::shared_ptr<ZItem> item)
{
    if (!m_launchWatch || !m_navigationManager) {
        openItemTarget(item, nullptr);
        return;
    }
    m_launchWatch->clear();
    const bool waits = m_navigationManager->entryAdvancesOnFinish();
    // What the open shows or starts is watched: a viewer window asks for the
    // controller when it is shown, an outside program is announced by the executor.
    QMetaObject::Connection windows;
    QMetaObject::Connection processes;
    if (waits) {
        windows = connect(this, &ZEnvironmentView::gamepadAcquireRequested, m_launchWatch, [this](QWidget* widget) {
            // An inline viewer lives in the board's own window, which never ends an entry.
            if (widget && widget->window() != window())
                watchViewer(m_launchWatch, widget->window());
        });
        if (m_targetExecutor) {
            processes = connect(m_targetExecutor, &ZTargetExecutor::processLaunched, m_launchWatch,
                [this](QProcess* process) { m_launchWatch->watchProcess(process); });
        }
    }
    ZGraphicsItem* graphic = item ? findSceneItem(item->filename) : nullptr;
    openItemTarget(item, graphic);
    disconnect(windows);
    disconnect(processes);
    if (waits && m_launchWatch->isIdle() && m_navigationManager->entryAdvancesOnFinish())
        m_navigationManager->playlistItemUntracked();
}

void ZEnvironmentView::connectPlaylistNavigation()
{
    if (!m_navigationManager)
        return;
    ZBoardNavigation* manager = m_navigationManager;
    connect(manager, &ZBoardNavigation::requestExecuteTarget, this, &ZEnvironmentView::executePlaylistTarget);
    if (m_launchWatch) {
        connect(m_launchWatch, &ZLaunchWatch::ended, manager, [manager] { manager->playlistItemFinished(); });
        connect(m_launchWatch, &ZLaunchWatch::untracked, manager, [manager] { manager->playlistItemUntracked(); });
    }
    connect(manager, &ZBoardNavigation::navEditCommitted, this,
        [this, manager](const QHash<QString, ZWaypointStruct>& routes, const QHash<QString, ZPlaylistStruct>& lists,
            const QString& text) {
            std::unique_ptr<QUndoCommand> command(manager->makeEditCommand(routes, lists, text));
            if (!command)
                return;
            if (m_undoStack) {
                m_undoStack->push(command.release());
            } else {
                command->redo();
                markChangedOutsideUndo();
            }
        });
    const auto viewCentre = [this] { return mapToScene(QPoint(viewport()->width() / 2, viewport()->height() / 2)); };
    connect(manager, &ZBoardNavigation::requestAddWaypointDialog, this,
        [this, manager, viewCentre] { manager->addWaypoint(currentZoomPercent(), viewCentre()); });
    connect(manager, &ZBoardNavigation::requestAddPlaylistDialog, this, [this, manager, viewCentre] {
        manager->addPlaylist(items(), m_backgroundItem, currentZoomPercent(), viewCentre());
    });
    connect(manager, &ZBoardNavigation::playlistStateChanged, this, [this](bool active) {
        if (!m_playIndicator || !m_pauseIndicator)
            return;
        QLabel* shown = active ? m_playIndicator : m_pauseIndicator;
        QLabel* other = active ? m_pauseIndicator : m_playIndicator;
        other->hide();
        shown->adjustSize();
        shown->move((width() - shown->width()) / 2, (height() - shown->height()) / 2);
        shown->show();
        shown->raise();
        QTimer::singleShot(ZTestHooks::scaledMs(IndicatorShownMs), shown, [shown] { shown->hide(); });
    });
}

#include "ZEnvironmentViewPlaylist.moc"
