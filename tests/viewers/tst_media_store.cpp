// The per-file playback positions and the player window's box.
#include "ZMediaSessionStore.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {

// Writes the bytes under the scratch directory and returns the full path; the tests use that path
// as the store's key argument.
QString writeMedia(const QString& name, const QByteArray& bytes)
{
    const QString path = ZTest::scratchDir() + QLatin1Char('/') + name;
    ZTest::writeAll(path, bytes);
    return path;
}

} // namespace

TEST(MediaSessionStore, KeepRuleStoresOnlyPositionsBetweenFiveAndNinetyFivePercentOfLongMedia)
{
    const QString path = writeMedia(QStringLiteral("film.mp4"), QByteArray(20000, 'f'));
    constexpr qint64 TenMinutes = 600000;
    // Each row is position, duration and the position expected back, in milliseconds. For 600000
    // the lower bound is 5 % = 30000, which is kept, and the upper is 95 % = 570000, which is not.
    // A duration of 179999 is too short at any position, 180000 is long enough, and a duration of
    // 0 keeps nothing.
    const QList<std::tuple<qint64, qint64, qint64>> rows
        = {{30000, TenMinutes, 30000}, {29999, TenMinutes, 0}, {570000, TenMinutes, 0}, {569999, TenMinutes, 569999},
            {0, TenMinutes, 0}, {-5, TenMinutes, 0}, {90000, 179999, 0}, {90000, 180000, 90000}, {100000, 0, 0}};
    for (const auto& [position, duration, kept] : rows) {
        // Plants an old position first, so an expected 0 proves that saveOnClose clears the
        // earlier record and does not merely skip writing.
        ZMediaSessionStore::save(path, 12345);
        ZMediaSessionStore::saveOnClose(path, position, duration);
        EXPECT_EQ(ZMediaSessionStore::load(path), kept) << position << " of " << duration;
        EXPECT_EQ(ZMediaSessionStore::usableResume(position, duration), kept) << position << " of " << duration;
    }
}

TEST(MediaSessionStore, RenamedCopyKeepsItsPlaceAndOneMoreByteLosesIt)
{
    const QByteArray content(50000, 'v');
    const QString path = writeMedia(QStringLiteral("a.mkv"), content);
    ZMediaSessionStore::saveOnClose(path, 300000, 600000);
    const QString copy = writeMedia(QStringLiteral("renamed copy.mkv"), content);
    EXPECT_EQ(ZMediaSessionStore::load(copy), 300000);
    // The copy grows from 50000 to 50001 bytes under an unchanged name, so the lookup must depend
    // on the file's content or size.
    ZTest::writeAll(copy, content + 'x');
    EXPECT_EQ(ZMediaSessionStore::load(copy), 0);

    // The record lies under the fingerprint with the path as last opened.
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("zmedia"));
    // The group is closed again before returning, because the lookups below spell out the full key
    // from "positions/" and would otherwise be resolved inside that group.
    const QStringList groups = [&settings] {
        settings.beginGroup(QStringLiteral("positions"));
        const QStringList g = settings.childGroups();
        settings.endGroup();
        return g;
    }();
    ASSERT_FALSE(groups.isEmpty());
    bool found = false;
    for (const QString& g : groups)
        found |= settings.value(QStringLiteral("positions/") + g + QStringLiteral("/path")).toString() == path;
    EXPECT_TRUE(found);

    // Opening again and closing at second 3 starts the next open from 0.
    ZMediaSessionStore::saveOnClose(path, 3000, 600000);
    EXPECT_EQ(ZMediaSessionStore::load(path), 0);
}

TEST(MediaSessionStore, UnreadableFilesStoreNothing)
{
    ZMediaSessionStore::save(QStringLiteral("/no/such/file.mp4"), 5000);
    EXPECT_EQ(ZMediaSessionStore::load(QStringLiteral("/no/such/file.mp4")), 0);
}

TEST(MediaSessionStore, BoxWithAnEmptySideIsNotStored)
{
    ZMediaSessionStore::saveBox(QSize(800, 450));
    // A zero side and a negative side must both leave the earlier 800 x 450 in place, not clear
    // it.
    ZMediaSessionStore::saveBox(QSize(0, 300));
    ZMediaSessionStore::saveBox(QSize(300, -1));
    EXPECT_EQ(ZMediaSessionStore::loadBox(), QSize(800, 450));
}
