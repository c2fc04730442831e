// The same navigation tables give the same file bytes whatever the hash
// seed: every table and set of the header is written in sorted key order.
#include "ZEnvironmentSerializer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QHashSeed>
#include <QTime>

namespace {

// Built fresh, so every hash takes the seed in force now.
ZEnvironmentData navigationTables()
{
    // Everything derives from the loop indexes, so two calls give equal data, and only the order
    // inside the hashes can differ. With 20 entries per table, two seeds giving the same order by
    // chance is practically ruled out.
    ZEnvironmentData data;
    data.bgFilename = QStringLiteral("bg.png");
    for (int r = 0; r < 20; ++r) {
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Route %1").arg(r);
        for (int w = 0; w < 20; ++w) {
            const QString id = QStringLiteral("w%1-%2").arg(r).arg(w);
            route.waypointOrder.append(id);
            route.waypointNames.insert(id, id.toUpper());
            route.waypointViews.insert(id, {double(w), QPointF(r, w)});
            route.waypointColors.insert(id, QColor(r, w, 0));
            route.waypointBgColors.insert(id, QColor(0, r, w));
            QFont font;
            // Sizes run from 8 to 12 and repeat, so the fonts under neighbouring ids differ.
            font.setPointSize(8 + w % 5);
            route.waypointFonts.insert(id, font);
        }
        data.routes.insert(QStringLiteral("r%1").arg(r), route);
    }
    for (int p = 0; p < 20; ++p) {
        ZPlaylistStruct playlist;
        playlist.playlistName = QStringLiteral("List %1").arg(p);
        for (int e = 0; e < 20; ++e) {
            const QString id = QStringLiteral("e%1-%2").arg(p).arg(e);
            playlist.itemOrder.append(id);
            playlist.itemData.insert(id, {true, QStringLiteral("item%1").arg(e), QTime(0, 0, e)});
            playlist.itemColors.insert(id, QColor(p, e, 1));
            playlist.itemBgColors.insert(id, QColor(1, p, e));
            playlist.itemFonts.insert(id, QFont());
            playlist.envRefs.insert(id, QStringLiteral("/envs/%1.env").arg(e));
            playlist.waypointEnvRefs.insert(id, QStringLiteral("/envs/w%1.env").arg(e));
            playlist.advanceOnFinish.insert(id);
        }
        data.playlists.insert(QStringLiteral("p%1").arg(p), playlist);
    }
    // Value lengths run from 0 to 19 bytes, so an empty value is covered as well.
    for (int k = 0; k < 20; ++k)
        data.roundTrip.insert(QStringLiteral("key%1").arg(k), QByteArray(k, 'x'));
    return data;
}

QByteArray written(const ZEnvironmentData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    ZEnvironmentSerializer::writeHeader(stream, data);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    return bytes;
}

TEST(EnvironmentFileOrder, TwoHashSeedsGiveIdenticalBytes)
{
    // A hash keeps the seed it was built with, so the seed has to be set before the tables are
    // filled.
    QHashSeed::setDeterministicGlobalSeed();
    const ZEnvironmentData first = navigationTables();
    const QByteArray firstBytes = written(first);
    QHashSeed::resetRandomGlobalSeed();
    // Must be a new build: a copy of `first` would share its storage and its order, and the
    // comparison would prove nothing.
    const ZEnvironmentData second = navigationTables();
    const QByteArray secondBytes = written(second);
    // Stops the random seed from reaching tests that run later in this process. The tables already
    // built keep their order.
    QHashSeed::setDeterministicGlobalSeed();

    // The tables iterate in different orders, yet write the same bytes.
    ASSERT_EQ(first, second);
    // Proves that the seeds did change the iteration order; without that, equal bytes would say
    // nothing about sorting.
    EXPECT_NE(first.playlists.keys(), second.playlists.keys());
    EXPECT_EQ(firstBytes, secondBytes);

    // Identical bytes could still be identically wrong, so they are read back and compared with
    // the tables they came from.
    QBuffer buffer;
    buffer.setData(firstBytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    const ZEnvironmentSerializer::ReadResult back = ZEnvironmentSerializer::readHeader(in);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->routes, first.routes);
    EXPECT_EQ(back->playlists, first.playlists);
    EXPECT_EQ(back->roundTrip, first.roundTrip);
}

} // namespace
