// The environment file: opening a large board (the header and 10,000
// placement records) and saving a board of 2,000 items.
#include "ZEnvironmentFile.h"
#include "ZEnvironmentSerializer.h"

#include <benchmark/benchmark.h>

#include <QDataStream>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// A board with navigation of a plausible size: 5 routes of 20 waypoints and
// 3 playlists of 30 entries, each with a label style.
ZEnvironmentData benchHeader()
{
    ZEnvironmentData data;
    data.bgFilename = QStringLiteral("background.png");
    const QFont font(QStringLiteral("DejaVu Sans"), 11);
    for (int r = 0; r < 5; ++r) {
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Route %1").arg(r);
        for (int w = 0; w < 20; ++w) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            route.waypointOrder.append(id);
            route.waypointNames.insert(id, QStringLiteral("Waypoint %1").arg(w));
            route.waypointViews.insert(id, {25.0 + w, QPointF(w * 100.0, r * 50.0)});
            route.waypointFonts.insert(id, font);
            route.waypointColors.insert(id, QColor(20, 20, 20));
        }
        data.routes.insert(QUuid::createUuid().toString(QUuid::WithoutBraces), route);
    }
    for (int p = 0; p < 3; ++p) {
        ZPlaylistStruct playlist;
        playlist.playlistName = QStringLiteral("Playlist %1").arg(p);
        for (int e = 0; e < 30; ++e) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            playlist.itemOrder.append(id);
            playlist.itemData.insert(
                id, {true, QStringLiteral("item-%1").arg(e, 5, 10, QLatin1Char('0')), QTime(0, 0, 8)});
            playlist.itemFonts.insert(id, font);
        }
        data.playlists.insert(QUuid::createUuid().toString(QUuid::WithoutBraces), playlist);
    }
    return data;
}

QList<ZItemPlacement> benchPlacements(int count)
{
    QList<ZItemPlacement> placements;
    placements.reserve(count);
    for (int i = 0; i < count; ++i) {
        placements.append({QStringLiteral("item-%1").arg(i % 500, 5, 10, QLatin1Char('0')), 1.0 + (i % 7) * 0.1,
            QSize(400, 300), QPointF((i % 100) * 450.0, (i / 100) * 350.0)});
    }
    return placements;
}

void quietEnvLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.env.debug=false"));
}

void BM_ReadHeaderAndTenThousandPlacements(benchmark::State& state)
{
    quietEnvLog();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.env"));
    if (!ZEnvironmentFile::write(path, benchHeader(), benchPlacements(10000))) {
        state.SkipWithError("could not write the board");
        return;
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QDataStream stream(&file);
        const ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(stream);
        int placements = 0;
        while (header && stream.status() == QDataStream::Ok && !stream.atEnd()) {
            benchmark::DoNotOptimize(ZEnvironmentSerializer::readItem(stream));
            ++placements;
        }
        if (placements != 10000)
            state.SkipWithError("the board did not read back");
    }
}
BENCHMARK(BM_ReadHeaderAndTenThousandPlacements)->Unit(benchmark::kMillisecond);

void BM_WriteTwoThousandPlacements(benchmark::State& state)
{
    quietEnvLog();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.env"));
    const ZEnvironmentData header = benchHeader();
    const QList<ZItemPlacement> placements = benchPlacements(2000);
    for (auto _ : state) {
        if (!ZEnvironmentFile::write(path, header, placements))
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_WriteTwoThousandPlacements)->Unit(benchmark::kMillisecond);

} // namespace
