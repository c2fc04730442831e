#pragma once

#include "ZNavigationStructs.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QSize>
#include <QString>

// The header record of an environment file: background, navigation, zoom
// limits and named data kept for other subsystems. A plain copyable value.
struct ZEnvironmentData
{
    static constexpr double DefaultTakeOffPct = 100.0;
    static constexpr double DefaultLandingPct = 25.0;

    // File name of the background image inside the library's env folder.
    QString bgFilename;
    QHash<QString, ZWaypointStruct> routes;
    QString currentRoute;
    QString currentWaypointId;
    QHash<QString, ZPlaylistStruct> playlists;
    QString currentPlaylistId;
    QString currentItemId;
    // Percentage of the background visible after a take-off, in the first
    // view after opening, and at most while zooming.
    double takeOffPct = DefaultTakeOffPct;
    // Percentage of the background visible after a landing.
    double landingPct = DefaultLandingPct;
    // Never interpreted by the board: read with the file and written back.
    QHash<QString, QByteArray> roundTrip;

    friend bool operator==(const ZEnvironmentData&, const ZEnvironmentData&) = default;
};

// One item on a board, as stored in the file and on the item clipboard.
struct ZItemPlacement
{
    // Item file name without ".itm".
    QString filename;
    double scale = 1.0;
    // Size of the picture the graphic shows; invalid (-1 x -1) when it shows none.
    QSize size = QSize(-1, -1);
    QPointF pos;

    friend bool operator==(const ZItemPlacement&, const ZItemPlacement&) = default;
};
