#include "ZEnvironmentSerializer.h"

#include "ZBoundedStream.h"
#include "ZFileHeader.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZStoredValueWriter.h"

#include <QDataStream>
#include <QSet>

#include <algorithm>

namespace {

// Versions that added fields: label styles, then environment references.
constexpr quint32 StyleVersion = 4;
constexpr quint32 EnvRefVersion = 5;

// Lower bounds of the stream forms of hash values, used to refuse counts
// that cannot fit in the bytes left: a string or byte array takes its length
// word, a view two single-precision numbers and a point at least, a font or
// colour at least four bytes in every stream version, a value list its count.
constexpr qint64 MinStringBytes = 4;
constexpr qint64 MinViewBytes = 12;
constexpr qint64 MinFontBytes = 4;
constexpr qint64 MinColorBytes = 4;
constexpr qint64 MinValueListBytes = 4;

// Names longer than this are cut in log lines.
constexpr qsizetype LoggedNameChars = 200;

// Route keys in the file: sorted ignoring case; keys that differ only in
// case keep a fixed order between them.
QList<QString> sortedRouteKeys(const QHash<QString, ZWaypointStruct>& routes)
{
    QList<QString> keys = routes.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const int byCase = a.compare(b, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : a < b;
    });
    return keys;
}

template <typename V> QList<QString> sortedKeys(const QHash<QString, V>& map)
{
    QList<QString> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Qt's hash form (count, then key and value pairs) with the keys in sorted
// order, so the same tables give the same bytes whatever the hash seed.
template <typename V> void writeSorted(QDataStream& stream, const QHash<QString, V>& map)
{
    stream << quint32(map.size());
    for (const QString& key : sortedKeys(map))
        stream << key << map.value(key);
}

// The same for fonts, each made streamable first.
void writeFonts(QDataStream& stream, const QHash<QString, QFont>& fonts)
{
    stream << quint32(fonts.size());
    for (const QString& key : sortedKeys(fonts))
        stream << key << ZStoredValueWriter::streamableFont(fonts.value(key));
}

// Qt's set form (count, then the values), values in sorted order.
void writeSorted(QDataStream& stream, const QSet<QString>& set)
{
    QList<QString> values(set.cbegin(), set.cend());
    std::sort(values.begin(), values.end());
    stream << quint32(values.size());
    for (const QString& value : std::as_const(values))
        stream << value;
}

void writeRoute(QDataStream& stream, const ZWaypointStruct& route)
{
    stream << route.routeName << route.waypointOrder;
    writeSorted(stream, route.waypointNames);
    writeSorted(stream, route.waypointViews);
    writeFonts(stream, route.waypointFonts);
    writeSorted(stream, route.waypointColors);
    writeSorted(stream, route.waypointBgColors);
}

// Fails the stream on an entry value the reader would refuse, so that a
// file never holds what cannot be read back.
bool entryValuesReadable(QDataStream& stream, const ZPlaylistStruct& playlist)
{
    for (const QList<QVariant>& values : playlist.itemData) {
        for (const QVariant& value : values) {
            if (!ZBoundedStream::isPlainVariantType(value.metaType().id())) {
                qCWarning(lcEnv) << "writeHeader: playlist entry value of a type that cannot be stored:"
                                 << value.metaType().name();
                stream.setStatus(QDataStream::WriteFailed);
                return false;
            }
        }
    }
    return true;
}

void writePlaylist(QDataStream& stream, const ZPlaylistStruct& playlist, quint32 format)
{
    if (!entryValuesReadable(stream, playlist))
        return;
    stream << playlist.playlistName << playlist.itemOrder;
    writeSorted(stream, playlist.itemData);
    writeFonts(stream, playlist.itemFonts);
    writeSorted(stream, playlist.itemColors);
    writeSorted(stream, playlist.itemBgColors);
    writeSorted(stream, playlist.envRefs);
    writeSorted(stream, playlist.waypointEnvRefs);
    if (format >= ZEnvironmentSerializer::AdvanceOnFinishVersion)
        writeSorted(stream, playlist.advanceOnFinish);
}

template <typename V> void keepListed(QHash<QString, V>& map, const QSet<QString>& listed)
{
    for (auto it = map.begin(); it != map.end();) {
        if (listed.contains(it.key()))
            ++it;
        else
            it = map.erase(it);
    }
}

// Each reader returns whether its record was read whole; a record cut short
// keeps what was read before the damage.
bool readRoute(ZBoundedStream& in, quint32 format, ZWaypointStruct& route)
{
    bool complete = in.read(route.routeName) && in.read(route.waypointOrder)
        && in.read(route.waypointNames, MinStringBytes) && in.read(route.waypointViews, MinViewBytes);
    if (complete && format >= StyleVersion) {
        complete = in.read(route.waypointFonts, MinFontBytes) && in.read(route.waypointColors, MinColorBytes)
            && in.read(route.waypointBgColors, MinColorBytes);
    }
    // A waypoint exists only through the route's order; names and views of
    // other ids are dropped, the sparse style maps stay as they are.
    const QSet<QString> listed(route.waypointOrder.cbegin(), route.waypointOrder.cend());
    keepListed(route.waypointNames, listed);
    keepListed(route.waypointViews, listed);
    return complete;
}

bool readPlaylist(ZBoundedStream& in, quint32 format, ZPlaylistStruct& playlist)
{
    bool complete = in.read(playlist.playlistName) && in.read(playlist.itemOrder)
        && in.read(playlist.itemData, MinValueListBytes);
    if (complete && format >= StyleVersion) {
        complete = in.read(playlist.itemFonts, MinFontBytes) && in.read(playlist.itemColors, MinColorBytes)
            && in.read(playlist.itemBgColors, MinColorBytes);
    }
    if (complete && format >= EnvRefVersion)
        complete = in.read(playlist.envRefs, MinStringBytes) && in.read(playlist.waypointEnvRefs, MinStringBytes);
    if (complete && format >= ZEnvironmentSerializer::AdvanceOnFinishVersion)
        complete = in.read(playlist.advanceOnFinish);
    return complete;
}

void readBody(ZBoundedStream& in, quint32 format, ZEnvironmentData& data)
{
    QList<QString> routeKeys;
    if (!in.read(data.bgFilename) || !in.read(routeKeys))
        return;
    for (const QString& key : routeKeys) {
        ZWaypointStruct route;
        const bool complete = readRoute(in, format, route);
        data.routes.insert(key, route);
        if (!complete)
            return;
    }
    QList<QString> playlistKeys;
    if (!in.read(data.currentRoute) || !in.read(data.currentWaypointId) || !in.read(playlistKeys))
        return;
    for (const QString& key : playlistKeys) {
        ZPlaylistStruct playlist;
        const bool complete = readPlaylist(in, format, playlist);
        data.playlists.insert(key, playlist);
        if (!complete)
            return;
    }
    if (!in.read(data.currentPlaylistId) || !in.read(data.currentItemId) || !in.read(data.takeOffPct)
        || !in.read(data.landingPct))
        return;
    if (format >= ZEnvironmentSerializer::RoundTripVersion)
        in.read(data.roundTrip, MinStringBytes);
}

bool isUnsafeName(const QString& name)
{
    return !name.isEmpty() && !ZPathUtils::isSafeFileName(name);
}

// Names from the file that later become paths in the library's folders.
void dropUnsafeNames(ZEnvironmentData& data)
{
    if (isUnsafeName(data.bgFilename)) {
        qCWarning(lcEnv) << "readHeader: unsafe background file name dropped:" << data.bgFilename.left(LoggedNameChars);
        data.bgFilename.clear();
    }
    for (ZPlaylistStruct& playlist : data.playlists) {
        for (QList<QVariant>& values : playlist.itemData) {
            if (values.size() < 2 || !values.at(0).toBool())
                continue;
            const QString name = values.at(1).toString();
            if (isUnsafeName(name)) {
                qCWarning(lcEnv) << "readHeader: unsafe item file name dropped from a playlist entry:"
                                 << name.left(LoggedNameChars);
                values[1] = QString();
            }
        }
    }
}

} // namespace

quint32 ZEnvironmentSerializer::formatVersionFor(const ZEnvironmentData& data)
{
    for (const ZPlaylistStruct& playlist : data.playlists) {
        if (!playlist.advanceOnFinish.isEmpty())
            return AdvanceOnFinishVersion;
    }
    return data.roundTrip.isEmpty() ? PlainVersion : RoundTripVersion;
}

QDataStream& ZEnvironmentSerializer::writeHeader(QDataStream& stream, const ZEnvironmentData& data)
{
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    const quint32 format = formatVersionFor(data);
    ZFileHeader::write(stream, ZFileHeader::MagicEnvironment, format);
    stream << data.bgFilename;

    const QList<QString> routeKeys = sortedRouteKeys(data.routes);
    stream << routeKeys;
    for (const QString& key : routeKeys)
        writeRoute(stream, data.routes.value(key));
    stream << data.currentRoute << data.currentWaypointId;

    // Playlists in sorted id order: keys first, then the records.
    const QList<QString> playlistKeys = sortedKeys(data.playlists);
    stream << playlistKeys;
    for (const QString& key : playlistKeys)
        writePlaylist(stream, data.playlists.value(key), format);
    stream << data.currentPlaylistId << data.currentItemId << data.takeOffPct << data.landingPct;
    if (format >= RoundTripVersion)
        writeSorted(stream, data.roundTrip);

    qCDebug(lcEnv).nospace() << "writeHeader: bgFilename=" << data.bgFilename << " waypoints=" << data.routes.size()
                             << " playlists=" << data.playlists.size();
    return stream;
}

ZEnvironmentSerializer::ReadResult ZEnvironmentSerializer::readHeader(QDataStream& stream)
{
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    const std::optional<ZFileHeader::Versions> versions = ZFileHeader::read(stream, ZFileHeader::MagicEnvironment);
    if (!versions)
        return std::nullopt;
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcEnv).nospace() << "readHeader: file header cut short, status=" << int(stream.status());
        return std::nullopt;
    }

    const quint32 format = std::min(versions->formatVersion, AdvanceOnFinishVersion);
    ZEnvironmentData data;
    ZBoundedStream in(stream);
    readBody(in, format, data);
    dropUnsafeNames(data);

    qCDebug(lcEnv).nospace() << "readHeader: waypoints=" << data.routes.size() << " playlists=" << data.playlists.size()
                             << " takeOffPct=" << data.takeOffPct << " landingPct=" << data.landingPct;
    if (!in.ok()) {
        qCWarning(lcEnv).nospace() << "readHeader: stream error after reading, status=" << int(stream.status());
        in.skipRest();
    }
    return data;
}

void ZEnvironmentSerializer::writeItem(QDataStream& stream, const ZItemPlacement& placement)
{
    stream << placement.filename << placement.scale << placement.size << placement.pos;
    qCDebug(lcEnv) << "writeItem:" << placement.filename << "pos=" << placement.pos;
}

ZItemPlacement ZEnvironmentSerializer::readItem(QDataStream& stream)
{
    ZItemPlacement placement;
    ZBoundedStream in(stream);
    const bool complete
        = in.read(placement.filename) && in.read(placement.scale) && in.read(placement.size) && in.read(placement.pos);
    if (!complete)
        in.skipRest();
    if (isUnsafeName(placement.filename)) {
        qCWarning(lcEnv) << "readItem: unsafe item file name skipped:" << placement.filename.left(LoggedNameChars);
        placement.filename.clear();
    }
    qCDebug(lcEnv) << "readItem:" << placement.filename << "pos=" << placement.pos;
    return placement;
}
