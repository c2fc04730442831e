/*
 * Writes and reads boards by bare name in the env folder, so that tests can compare what a call
 * left on disk with what was there before. A test usually stores a board with writeBoard, acts on
 * it, then checks it through readBoard, formatVersion or the raw bytes. sampleBoard builds an
 * equal value at every call, so a second call serves as the expected result.
 */
#pragma once

// Environment files written by the format's own writer, and their bytes.
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZTestSupport.h"

#include <QDirIterator>
#include <QtEndian>

namespace ExchangeTest {

inline QString envPath(const QString& name)
{
    return libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
}

inline ZItemPlacement placed(const QString& file, double x, double y, int w = 100, int h = 50)
{
    ZItemPlacement placement;
    placement.filename = file;
    placement.pos = QPointF(x, y);
    placement.size = QSize(w, h);
    return placement;
}

// A board with a background, two copies of "tree", one "rock", a route and
// a playlist.
inline ZEnvironmentFile sampleBoard()
{
    ZEnvironmentFile file;
    file.header.bgFilename = QStringLiteral("meadow.jpg");
    // These two values differ from the 100 and 25 that a whole save falls back to, so a reset can
    // be told from a kept value.
    file.header.takeOffPct = 90;
    file.header.landingPct = 30;
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Tour");
    // The id "w1" ties the order list to the name, view and colour maps, and playlist entry "e2"
    // below refers back to "r1" and "w1". Rename an id in all these places together.
    route.waypointOrder = {QStringLiteral("w1")};
    route.waypointNames.insert(QStringLiteral("w1"), QStringLiteral("Start"));
    route.waypointViews.insert(QStringLiteral("w1"), {40.0, QPointF(10, 20)});
    route.waypointColors.insert(QStringLiteral("w1"), QColor(255, 0, 0));
    file.header.routes.insert(QStringLiteral("r1"), route);
    ZPlaylistStruct playlist;
    playlist.playlistName = QStringLiteral("Show");
    playlist.itemOrder = {QStringLiteral("e1"), QStringLiteral("e2")};
    playlist.itemData.insert(QStringLiteral("e1"), {true, QStringLiteral("tree"), QTime(0, 0, 7)});
    playlist.itemData.insert(QStringLiteral("e2"), {false, QStringLiteral("r1"), QStringLiteral("w1"), QTime(0, 0, 3)});
    playlist.itemColors.insert(QStringLiteral("e1"), QColor(0, 0, 255));
    file.header.playlists.insert(QStringLiteral("p1"), playlist);
    // "rock" sits between the two trees so that instance and list index differ: tree instance 1 is
    // at index 2.
    file.placements = {placed(QStringLiteral("tree"), 1, 2), placed(QStringLiteral("rock"), 3, 4),
        placed(QStringLiteral("tree"), 5, 6)};
    return file;
}

inline bool writeBoard(const QString& name, const ZEnvironmentFile& file)
{
    return ZEnvironmentFile::write(envPath(name), file.header, file.placements);
}

inline ZEnvironmentFile readBoard(const QString& name)
{
    // A missing or unreadable file gives a default board, so an empty result alone does not prove
    // that the file was read.
    return ZEnvironmentFile::read(envPath(name)).value_or(ZEnvironmentFile());
}

inline quint32 formatVersion(const QString& name)
{
    const QByteArray bytes = ZTest::readAll(envPath(name));
    // The version is the big-endian number in bytes 4 to 7, so 00 00 00 05 reads as 5. A missing
    // file or one under 8 bytes gives 0.
    return bytes.size() < 8 ? 0 : qFromBigEndian<quint32>(bytes.constData() + 4);
}

// Every file below the data root's parent with its bytes, to show that a
// refused call wrote nothing anywhere.
inline QHash<QString, QByteArray> snapshotAround()
{
    QHash<QString, QByteArray> files;
    QDirIterator it(
        QFileInfo(ZTest::dataRoot()).absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Tests keep their own input files in scratch folders, so a change there goes unnoticed
        // here.
        if (!path.contains(QLatin1String("/scratch/")))
            files.insert(path, ZTest::readAll(path));
    }
    return files;
}

} // namespace ExchangeTest
