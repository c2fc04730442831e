#pragma once

// Small tables for the navigation tests and a manager on a manual clock.

#include "ZNavTimer.h"
#include "ZNavigationManager.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTime>

#include <memory>

namespace NavFixture {

inline ZWaypointStruct route(const QString& name, const QList<QString>& ids)
{
    ZWaypointStruct r;
    r.routeName = name;
    r.waypointOrder = ids;
    int i = 0;
    for (const QString& id : ids) {
        r.waypointNames.insert(id, name + QStringLiteral(" ") + id);
        r.waypointViews.insert(id, {10.0 * (i + 1), QPointF(100.5 * (i + 1), -20.5 * (i + 1))});
        ++i;
    }
    return r;
}

inline QList<QVariant> itemEntry(const QString& file, int seconds)
{
    return {true, file, QTime(0, 0).addSecs(seconds)};
}

inline QList<QVariant> waypointEntry(const QString& routeId, const QString& waypointId, int ms)
{
    return {false, routeId, waypointId, QTime(0, 0).addMSecs(ms)};
}

// A playlist of waypoint entries of route "r" (ids e1…), each `ms` long.
inline ZPlaylistStruct timedPlaylist(const QString& name, const QList<QString>& entries, int ms)
{
    ZPlaylistStruct p;
    p.playlistName = name;
    p.itemOrder = entries;
    for (const QString& id : entries)
        p.itemData.insert(id, waypointEntry(QStringLiteral("r"), QStringLiteral("w1"), ms));
    return p;
}

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.install();
        label = std::make_unique<QLabel>();
        manager = std::make_unique<ZNavigationManager>(label.get(), nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        label.reset();
    }

    ZManualNavClock clock;
    std::unique_ptr<QLabel> label;
    std::unique_ptr<ZNavigationManager> manager;
};

} // namespace NavFixture
