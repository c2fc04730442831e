/*
 * Works in two directions: a sample header goes through fileOfVersion into bytes for the reader
 * under test, and bytes from the program's writer go through parse into a Parsed. carriedBy
 * reduces a header to the fields a version holds, which gives the value to expect. The version
 * limits 4, 5, 6 and 7 stand in all three functions, so a change of format has to reach each of
 * them. The order of the stream operators is the layout itself, and a field moved in one place
 * misaligns what follows.
 */
#pragma once

// Fixtures for the environment file tests: a sample environment, a writer of
// the file layout for any format version that uses Qt's own stream
// operators field by field (independent of the program's writer), a parser of
// the layout for checking what the program writes, and a log capture.

#include "ZEnvironmentData.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

#include <algorithm>

namespace EnvFixture {

// The first of three quint32 values that open a file; with the format version and the stream
// version they make a head of 12 bytes.
constexpr quint32 Magic = 0x5A454E56;
constexpr int StreamVersion = 20;

inline QFont labelFont(const QString& family, double points, bool italic = false)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

// Every field set, every optional member used.
inline ZEnvironmentData sampleHeader()
{
    ZEnvironmentData data;
    data.bgFilename = QStringLiteral("bgnd.png");

    ZWaypointStruct tour;
    tour.routeName = QStringLiteral("Tour");
    tour.waypointOrder = {QStringLiteral("w1"), QStringLiteral("w2")};
    tour.waypointNames
        = {{QStringLiteral("w1"), QStringLiteral("Start")}, {QStringLiteral("w2"), QStringLiteral("End")}};
    tour.waypointViews
        = {{QStringLiteral("w1"), {50.0, QPointF(10, 20)}}, {QStringLiteral("w2"), {12.5, QPointF(300.25, -400)}}};
    tour.waypointFonts = {{QStringLiteral("w1"), labelFont(QStringLiteral("DejaVu Sans"), 12)}};
    tour.waypointColors = {{QStringLiteral("w1"), QColor(200, 10, 10)}};
    tour.waypointBgColors = {{QStringLiteral("w2"), QColor(1, 2, 3, 4)}};
    data.routes.insert(QStringLiteral("r1"), tour);

    ZWaypointStruct second;
    second.routeName = QStringLiteral("Second");
    second.waypointOrder = {QStringLiteral("v1")};
    second.waypointNames = {{QStringLiteral("v1"), QStringLiteral("Only")}};
    second.waypointViews = {{QStringLiteral("v1"), {100.0, QPointF(0, 0)}}};
    data.routes.insert(QStringLiteral("R0"), second);
    data.currentRoute = QStringLiteral("r1");
    data.currentWaypointId = QStringLiteral("w2");

    ZPlaylistStruct show;
    show.playlistName = QStringLiteral("Show");
    show.itemOrder = {QStringLiteral("e1"), QStringLiteral("e2")};
    // The first value tells the kind of entry. True is followed by an item name and a time; false
    // by a route id, a waypoint id and a time, here r1 and w1 from the route above.
    show.itemData = {{QStringLiteral("e1"), {true, QStringLiteral("item-a"), QTime(0, 0, 10)}},
        {QStringLiteral("e2"), {false, QStringLiteral("r1"), QStringLiteral("w1"), QTime(0, 1, 0)}}};
    show.itemFonts = {{QStringLiteral("e1"), labelFont(QStringLiteral("DejaVu Serif"), 9.5, true)}};
    show.itemColors = {{QStringLiteral("e2"), QColor(0, 0, 255)}};
    show.itemBgColors = {{QStringLiteral("e1"), QColor(0, 128, 0)}};
    show.envRefs = {{QStringLiteral("e1"), QStringLiteral("/boards/inline.env")}};
    show.waypointEnvRefs = {{QStringLiteral("e2"), QStringLiteral("/boards/inline.env")}};
    show.advanceOnFinish = {QStringLiteral("e1")};
    data.playlists.insert(QStringLiteral("p1"), show);

    // Leaves the style, reference and advance tables empty, so the files also carry tables with a
    // count of 0.
    ZPlaylistStruct quiet;
    quiet.playlistName = QStringLiteral("Quiet");
    quiet.itemOrder = {QStringLiteral("q1")};
    quiet.itemData = {{QStringLiteral("q1"), {true, QStringLiteral("item-b"), QTime(0, 0, 3)}}};
    data.playlists.insert(QStringLiteral("p2"), quiet);
    data.currentPlaylistId = QStringLiteral("p1");
    data.currentItemId = QStringLiteral("e1");

    data.takeOffPct = 80.0;
    data.landingPct = 30.5;
    data.roundTrip.insert(QStringLiteral("jsoncanvas"), QByteArray(R"({"nodes":[]})"));
    return data;
}

// item-a stands twice, since placements are a list and not keyed by filename. The size (-1, -1) is
// what Qt gives an invalid QSize.
inline QList<ZItemPlacement> samplePlacements()
{
    return {{QStringLiteral("item-a"), 1.5, QSize(200, 100), QPointF(10, 20)},
        {QStringLiteral("item-b"), 1.0, QSize(-1, -1), QPointF(-5, 7.25)},
        {QStringLiteral("item-a"), 0.25, QSize(64, 48), QPointF(1e6, -3)}};
}

// What a file of `version` can carry of `full`.
inline ZEnvironmentData carriedBy(ZEnvironmentData full, quint32 version)
{
    // full is a copy, so the caller's data stays whole. For version 5, say, styles and environment
    // references stay, while advanceOnFinish and roundTrip are emptied.
    for (ZWaypointStruct& route : full.routes) {
        if (version < 4) {
            route.waypointFonts.clear();
            route.waypointColors.clear();
            route.waypointBgColors.clear();
        }
    }
    for (ZPlaylistStruct& playlist : full.playlists) {
        if (version < 4) {
            playlist.itemFonts.clear();
            playlist.itemColors.clear();
            playlist.itemBgColors.clear();
        }
        if (version < 5) {
            playlist.envRefs.clear();
            playlist.waypointEnvRefs.clear();
        }
        if (version < 7)
            playlist.advanceOnFinish.clear();
    }
    if (version < 6)
        full.roundTrip.clear();
    return full;
}

inline QStringList caseInsensitiveSorted(QStringList keys)
{
    std::sort(keys.begin(), keys.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

// The file layout written with Qt's operators for every field; fields a
// version lacks are left out. A version above 7 carries what 7 carries.
inline QByteArray fileOfVersion(quint32 version, const ZEnvironmentData& d, const QList<ZItemPlacement>& items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << Magic << version << quint32(StreamVersion);
    out << d.bgFilename;
    // Records carry no key of their own. The key list comes first and the records must follow in
    // the same order, or a reader would pair them with the wrong keys.
    const QStringList routeKeys = caseInsensitiveSorted(d.routes.keys());
    out << routeKeys;
    for (const QString& key : routeKeys) {
        const ZWaypointStruct& r = d.routes[key];
        out << r.routeName << r.waypointOrder << r.waypointNames << r.waypointViews;
        if (version >= 4)
            out << r.waypointFonts << r.waypointColors << r.waypointBgColors;
    }
    out << d.currentRoute << d.currentWaypointId;
    // The list and the loop below walk the same unchanged container, so keys and records come out
    // in one order.
    out << d.playlists.keys();
    for (const ZPlaylistStruct& p : d.playlists) {
        out << p.playlistName << p.itemOrder << p.itemData;
        if (version >= 4)
            out << p.itemFonts << p.itemColors << p.itemBgColors;
        if (version >= 5)
            out << p.envRefs << p.waypointEnvRefs;
        if (version >= 7)
            out << p.advanceOnFinish;
    }
    out << d.currentPlaylistId << d.currentItemId << d.takeOffPct << d.landingPct;
    if (version >= 6)
        out << d.roundTrip;
    // Placements have no count; they run to the end of the file, so nothing else can be written
    // after them.
    for (const ZItemPlacement& item : items)
        out << item.filename << item.scale << item.size << item.pos;
    return bytes;
}

// What a parser of the layout finds in `bytes` (trusted bytes only).
struct Parsed
{
    quint32 version = 0;
    // The keys in file order; header.routes holds the same routes but need not keep that order.
    QStringList routeKeys;
    ZEnvironmentData header;
    QList<ZItemPlacement> placements;
    bool ok = false;
};

inline Parsed parse(const QByteArray& bytes)
{
    Parsed result;
    QDataStream in(bytes);
    quint32 magic = 0;
    quint32 streamVersion = 0;
    in >> magic >> result.version >> streamVersion;
    // Has to come before the body is read, where encodings such as that of a font depend on the
    // version. The three numbers above read the same under any version.
    in.setVersion(int(streamVersion));
    const quint32 v = result.version;
    ZEnvironmentData& d = result.header;
    in >> d.bgFilename >> result.routeKeys;
    for (const QString& key : result.routeKeys) {
        ZWaypointStruct r;
        in >> r.routeName >> r.waypointOrder >> r.waypointNames >> r.waypointViews;
        if (v >= 4)
            in >> r.waypointFonts >> r.waypointColors >> r.waypointBgColors;
        d.routes.insert(key, r);
    }
    QStringList playlistKeys;
    in >> d.currentRoute >> d.currentWaypointId >> playlistKeys;
    for (const QString& key : playlistKeys) {
        ZPlaylistStruct p;
        in >> p.playlistName >> p.itemOrder >> p.itemData;
        if (v >= 4)
            in >> p.itemFonts >> p.itemColors >> p.itemBgColors;
        if (v >= 5)
            in >> p.envRefs >> p.waypointEnvRefs;
        if (v >= 7)
            in >> p.advanceOnFinish;
        d.playlists.insert(key, p);
    }
    in >> d.currentPlaylistId >> d.currentItemId >> d.takeOffPct >> d.landingPct;
    if (v >= 6)
        in >> d.roundTrip;
    // A record that fails midway is still appended, and the loop then stops on the status.
    while (in.status() == QDataStream::Ok && !in.atEnd()) {
        ZItemPlacement item;
        in >> item.filename >> item.scale >> item.size >> item.pos;
        result.placements.append(item);
    }
    // The loop takes any leftover bytes for placements, so a table too many or too few can show as
    // a failed read or as placements that should not be there.
    result.ok = magic == Magic && in.status() == QDataStream::Ok && in.atEnd();
    return result;
}

// Collects the messages logged while it lives (debug lines excepted).
class LogCapture
{
public:
    // One capture may live at a time: the destructor clears current(), so an outer capture would
    // collect nothing after an inner one ends. The pointer is set before the handler is installed,
    // and the destructor undoes the two in reverse order, so the handler has a capture to write to
    // while it is installed.
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool has(const QString& line) const { return lines().contains(line); }
    bool hasPrefix(const QString& prefix) const
    {
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString& l) { return l.startsWith(prefix); });
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    // Qt takes a plain function pointer, so the instance is reached through current(). Nothing is
    // passed on to the previous handler, so captured messages stay out of the test output. The
    // mutex is there because messages may come from other threads.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        LogCapture* capture = current();
        if (!capture || type == QtDebugMsg)
            return;
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace EnvFixture
