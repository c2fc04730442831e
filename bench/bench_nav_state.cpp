// Navigation at size: undo plus redo of an edit over 200 routes of 50
// waypoints and 50 playlists of 200 entries against assigning the same
// tables; the context menu's submenus against as many bare actions; and the
// broken-entries check over 10,000 entries and 20 inline environments.
#include "ZBrokenEntries.h"
#include "ZNavStateCommand.h"
#include "ZNavigationManager.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QTime>

#include <memory>

namespace {

constexpr int Routes = 200;
constexpr int WaypointsPerRoute = 50;
constexpr int Playlists = 50;
constexpr int EntriesPerPlaylist = 200;
constexpr int InlineEnvironments = 20;

QHash<QString, ZWaypointStruct> routes(const QString& tag)
{
    QHash<QString, ZWaypointStruct> table;
    for (int r = 0; r < Routes; ++r) {
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Route %1 %2").arg(r).arg(tag);
        for (int w = 0; w < WaypointsPerRoute; ++w) {
            const QString id = QStringLiteral("w%1-%2").arg(r).arg(w);
            route.waypointOrder.append(id);
            route.waypointNames.insert(id, QStringLiteral("Stop %1").arg(w));
            route.waypointViews.insert(id, {50.0, QPointF(r, w)});
        }
        table.insert(QStringLiteral("r%1").arg(r), route);
    }
    return table;
}

// Waypoint entries (item entries would read the library), the entries of
// every fourth playlist pointing into an inline environment.
QHash<QString, ZPlaylistStruct> playlists(const QString& tag)
{
    QHash<QString, ZPlaylistStruct> table;
    for (int p = 0; p < Playlists; ++p) {
        ZPlaylistStruct playlist;
        playlist.playlistName = QStringLiteral("List %1 %2").arg(p).arg(tag);
        for (int e = 0; e < EntriesPerPlaylist; ++e) {
            const QString id = QStringLiteral("e%1-%2").arg(p).arg(e);
            playlist.itemOrder.append(id);
            playlist.itemData.insert(
                id, {false, QStringLiteral("r%1").arg(e % Routes), QStringLiteral("w0"), QTime(0, 0, 10)});
            if (p % 4 == 0)
                playlist.waypointEnvRefs.insert(id, QStringLiteral("/envs/%1.env").arg(e % (InlineEnvironments + 1)));
        }
        table.insert(QStringLiteral("p%1").arg(p), playlist);
    }
    return table;
}

struct Fixture
{
    Fixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        manager = std::make_unique<ZNavigationManager>(&label, nullptr);
        manager->setWaypoints(routes(QStringLiteral("a")));
        manager->setPlaylists(playlists(QStringLiteral("a")));
    }
    QLabel label;
    std::unique_ptr<ZNavigationManager> manager;
};

void BM_NavUndoRedo(benchmark::State& state)
{
    Fixture f;
    const auto newRoutes = routes(QStringLiteral("b"));
    const auto newPlaylists = playlists(QStringLiteral("b"));
    ZNavStateCommand command(f.manager.get(), newRoutes, newPlaylists, QStringLiteral("Edit Playlists"));
    command.redo();
    for (auto _ : state) {
        command.undo();
        command.redo();
    }
}
BENCHMARK(BM_NavUndoRedo)->Unit(benchmark::kMicrosecond);

// The same tables assigned to the manager back and forth.
void BM_NavAssignTables(benchmark::State& state)
{
    Fixture f;
    const auto oldRoutes = f.manager->waypoints();
    const auto oldPlaylists = f.manager->playlists();
    const auto newRoutes = routes(QStringLiteral("b"));
    const auto newPlaylists = playlists(QStringLiteral("b"));
    for (auto _ : state) {
        f.manager->setWaypoints(oldRoutes);
        f.manager->setPlaylists(oldPlaylists);
        f.manager->setWaypoints(newRoutes);
        f.manager->setPlaylists(newPlaylists);
    }
}
BENCHMARK(BM_NavAssignTables)->Unit(benchmark::kMicrosecond);

void BM_NavMenus(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        QMenu menu;
        f.manager->addWaypointsPlaylistsMenu(&menu);
        benchmark::DoNotOptimize(menu.actions().size());
    }
}
BENCHMARK(BM_NavMenus)->Unit(benchmark::kMillisecond);

// As many actions with texts and data, in as many submenus, bare.
void BM_NavBareActions(benchmark::State& state)
{
    for (auto _ : state) {
        QMenu menu;
        for (int r = 0; r < Routes; ++r) {
            auto* sub = new QMenu(QStringLiteral("Route %1").arg(r), &menu);
            menu.addMenu(sub);
            for (int w = 0; w < WaypointsPerRoute; ++w)
                sub->addAction(QStringLiteral("Stop %1").arg(w))->setData(QStringList{"r", "w"});
        }
        for (int p = 0; p < Playlists; ++p) {
            auto* sub = new QMenu(QStringLiteral("List %1").arg(p), &menu);
            menu.addMenu(sub);
            for (int e = 0; e < EntriesPerPlaylist; ++e)
                sub->addAction(QStringLiteral("Route : Stop %1").arg(e))->setData(QStringList{"p", "e"});
        }
        benchmark::DoNotOptimize(menu.actions().size());
    }
}
BENCHMARK(BM_NavBareActions)->Unit(benchmark::kMillisecond);

void BM_NavBrokenEntries(benchmark::State& state)
{
    const QHash<QString, ZPlaylistStruct> lists = playlists(QStringLiteral("a"));
    QHash<QString, ZBrokenEntries::InlineEnvironment> shown;
    for (int i = 0; i < InlineEnvironments; ++i) {
        ZBrokenEntries::InlineEnvironment environment;
        for (int r = 0; r < Routes; r += 2)
            environment.routeIds.insert(QStringLiteral("r%1").arg(r));
        for (int item = 0; item < 100; ++item)
            environment.itemFiles.insert(QStringLiteral("item%1").arg(item));
        shown.insert(QStringLiteral("/envs/%1.env").arg(i), environment);
    }
    qsizetype found = 0;
    for (auto _ : state) {
        const ZBrokenEntries::Report report = ZBrokenEntries::find(shown, lists);
        found = report.entries.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = double(Playlists * EntriesPerPlaylist);
    state.counters["broken"] = double(found);
}
BENCHMARK(BM_NavBrokenEntries)->Unit(benchmark::kMillisecond);

} // namespace
