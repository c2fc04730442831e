// The navigation read from an environment file, whatever it holds, fed to a
// board's navigation manager: routes stepped and gone to, every playlist
// played through on a manual clock with pauses and end notices, the context
// menu built and triggered, the broken-entries check and the editors'
// operations run. Nothing may crash, leak or hang.
#include "ZBrokenEntries.h"
#include "ZEnvironmentSerializer.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZNavEditOps.h"
#include "ZNavTimer.h"
#include "ZNavigationManager.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTime>
#include <QUndoCommand>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Bounds that keep one input's work small, whatever the file holds.
constexpr int MaxSteps = 64;
constexpr int StepMs = 5000;

void makeApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Items named by entries are looked up in an empty library of our own,
    // removed when the run ends through exit().
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    static int argc = 1;
    static char name[] = "fuzz_env_navigation";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

ZManualNavClock& navClock()
{
    static ZManualNavClock* c = [] {
        auto* made = new ZManualNavClock;
        made->install();
        return made;
    }();
    return *c;
}

void triggerAll(QMenu* menu, int& budget)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (budget-- <= 0)
            return;
        if (QMenu* sub = action->menu())
            triggerAll(sub, budget);
        else if (!action->isSeparator())
            action->trigger();
    }
}

void exercise(const ZEnvironmentData& data)
{
    QLabel label;
    ZNavigationManager manager(&label, nullptr);
    manager.setWaypoints(data.routes);
    manager.setCurrentWaypoint(data.currentRoute, data.currentWaypointId);
    manager.setPlaylists(data.playlists);
    manager.setCurrentPlaylistItem(data.currentPlaylistId, data.currentItemId);
    // Inline environments named by the entries' references, holding the
    // board's own routes, so both lookups and both check outcomes run.
    QHash<QString, QHash<QString, ZWaypointStruct>> inlineRoutes;
    QHash<QString, ZBrokenEntries::InlineEnvironment> shown;
    for (const ZPlaylistStruct& playlist : data.playlists) {
        for (const QString& reference : playlist.waypointEnvRefs) {
            if (inlineRoutes.size() < 4)
                inlineRoutes.insert(reference, data.routes);
        }
        for (const QString& reference : playlist.envRefs) {
            if (shown.size() < 4)
                shown.insert(reference, {{playlist.itemOrder.value(0)}, {}});
        }
    }
    manager.setInlineEnvRoutes(inlineRoutes);

    for (int i = 0; i < 8; ++i)
        manager.navigateWaypoint(i % 3 - 1);
    manager.snapCurrentWaypoint();
    manager.gotoWaypoint({{"route", data.currentRoute}, {"waypoint", data.currentWaypointId}}, false);
    navClock().advance(ZNavigationManager::LabelShownMs);

    QList<QString> ids = data.playlists.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : std::as_const(ids).mid(0, 4)) {
        manager.playFrom(id, QString());
        for (int step = 0; step < MaxSteps && manager.isPlaylistActive(); ++step) {
            switch (step % 5) {
            case 1:
                manager.playlistItemFinished();
                break;
            case 2:
                manager.pauseResumePlaylist();
                manager.pauseResumePlaylist();
                break;
            case 3:
                manager.playlistItemUntracked();
                break;
            case 4:
                manager.navigatePlaylist(step % 2 ? 1 : -1);
                break;
            default:
                break;
            }
            navClock().advance(StepMs);
        }
        manager.stopPlaylist();
    }

    QMenu menu;
    manager.addWaypointsPlaylistsMenu(&menu);
    int budget = 200;
    triggerAll(&menu, budget);
    manager.stopPlaylist();

    const ZBrokenEntries::Report report = ZBrokenEntries::find(shown, manager.playlists());
    manager.setPlaylists(ZBrokenEntries::removed(manager.playlists(), report.entries));

    QHash<QString, ZPlaylistStruct> lists = manager.playlists();
    for (ZPlaylistStruct& playlist : lists) {
        QList<QVariant> sources;
        for (const QList<QVariant>& values : std::as_const(playlist.itemData)) {
            if (sources.size() < 8)
                sources.append(QVariant(values));
        }
        ZNavEditOps::addPlaylistEntries(playlist, int(playlist.itemOrder.size() / 2), sources);
        playlist.itemOrder = ZNavEditOps::moveSelectedBlock(playlist.itemOrder, {0, 2, 3}, -1);
    }
    QHash<QString, ZWaypointStruct> routes = manager.waypoints();
    for (ZWaypointStruct& route : routes) {
        const QList<QString> some = route.waypointOrder.mid(0, 3);
        ZNavEditOps::moveWaypoints(route, some, 1);
        ZNavEditOps::insertWaypoint(route, 1, QStringLiteral("New Waypoint"), {50.0, QPointF()});
        ZNavEditOps::removeWaypoints(route, some);
    }
    std::unique_ptr<QUndoCommand> command(manager.makeEditCommand(routes, lists, QStringLiteral("Edit")));
    command->redo();
    command->undo();
    ZItem::takeMissingItems();
    ZItem::clearItemStore();
}

} // namespace

// Fontconfig hands Qt Gui font patterns for the scripts of the names an
// input carries, which Qt keeps in caches it frees only when the
// application ends; the leak checker would take each for a leak. Those
// allocations are not ours and cannot be prevented from here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    makeApplication();
    navClock();
    // The font machinery caches what fontconfig hands out on first use, which
    // the leak check would count against the first input: warm it here.
    ZEnvironmentData warm;
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Warm");
    route.waypointOrder = {QStringLiteral("w")};
    route.waypointNames.insert(QStringLiteral("w"), QStringLiteral("Warm up"));
    route.waypointViews.insert(QStringLiteral("w"), {50.0, QPointF(1, 1)});
    warm.routes.insert(QStringLiteral("r"), route);
    warm.currentRoute = QStringLiteral("r");
    warm.currentWaypointId = QStringLiteral("w");
    ZPlaylistStruct playlist;
    playlist.playlistName = QStringLiteral("Warm");
    playlist.itemOrder = {QStringLiteral("e")};
    playlist.itemData.insert(QStringLiteral("e"), {false, QStringLiteral("r"), QStringLiteral("w"), QTime(0, 0, 1)});
    warm.playlists.insert(QStringLiteral("p"), playlist);
    exercise(warm);
    QLabel label(QStringLiteral("Warm up"));
    label.sizeHint();
    QMenu menu;
    menu.addAction(QStringLiteral("Warm up"));
    menu.sizeHint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QDataStream in(bytes);
    const ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(in);
    if (header)
        exercise(*header);
    // The label's fade deletes itself later: let it, so nothing piles up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
