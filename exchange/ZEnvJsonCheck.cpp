// Whole checks of the environment, routes and playlists objects that come
// from outside (MCP clients, the agent): a member of the wrong JSON type, a
// colour, time or number that does not read, or a name that would become an
// unsafe path refuses the whole object before the file is touched.
#include "ZEnvJsonInternal.h"

#include "ZItemJsonApi.h"
#include "ZPathUtils.h"

#include <QColor>
#include <QJsonArray>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Check = std::function<QString(const QJsonValue&)>;

QString isString(const QJsonValue& v)
{
    return v.isString() ? QString() : QStringLiteral("must be a string");
}

QString isBool(const QJsonValue& v)
{
    return v.isBool() ? QString() : QStringLiteral("must be true or false");
}

QString isNumber(const QJsonValue& v)
{
    return v.isDouble() ? QString() : QStringLiteral("must be a number");
}

QString isWhole(const QJsonValue& v)
{
    const double d = v.toDouble(0.5);
    if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        return QStringLiteral("must be a whole 32-bit number");
    return QString();
}

// A file name inside a library folder; empty means none.
QString isFileName(const QJsonValue& v)
{
    if (!v.isString())
        return QStringLiteral("must be a string");
    const QString name = v.toString();
    return name.isEmpty() || ZPathUtils::isSafeFileName(name) ? QString() : QStringLiteral("is not a safe file name");
}

// Empty removes the colour; anything else must read as one.
QString isColour(const QJsonValue& v)
{
    if (!v.isString())
        return QStringLiteral("must be a string");
    const QString text = v.toString();
    return text.isEmpty() || QColor::fromString(text).isValid() ? QString() : QStringLiteral("is not a colour");
}

QString isDuration(const QJsonValue& v)
{
    if (!v.isString())
        return QStringLiteral("must be a string");
    return parseMediaTime(v.toString()).isValid() ? QString()
                                                  : QStringLiteral("must be a time \"HH:mm:ss\" or \"HH:mm:ss.zzz\"");
}

QString isStringArray(const QJsonValue& v)
{
    if (!v.isArray())
        return QStringLiteral("must be an array of strings");
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isString())
            return QStringLiteral("must be an array of strings");
    }
    return QString();
}

struct Rule
{
    const char* key;
    Check check;
};

// Checks the members `rules` name; unknown members are left alone.
QString checkMembers(const QJsonObject& object, const QString& where, const std::vector<Rule>& rules)
{
    for (const Rule& rule : rules) {
        const auto it = object.constFind(QLatin1String(rule.key));
        if (it == object.constEnd())
            continue;
        const QString fault = rule.check(it.value());
        if (!fault.isEmpty())
            return where + QLatin1String(rule.key) + QStringLiteral(": ") + fault;
    }
    return QString();
}

// An object whose every member is an object checked by `inner`.
QString checkTable(const QJsonValue& value, const QString& where,
    const std::function<QString(const QJsonObject&, const QString&)>& inner)
{
    if (!value.isObject())
        return where + QStringLiteral(": must be an object");
    const QJsonObject table = value.toObject();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const QString at = where + QLatin1Char('.') + it.key();
        if (!it.value().isObject())
            return at + QStringLiteral(": must be an object");
        const QString fault = inner(it.value().toObject(), at + QLatin1Char('.'));
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString checkWaypoint(const QJsonObject& object, const QString& where)
{
    return checkMembers(object, where,
        {{"name", isString}, {"rotation", isNumber}, {"x", isNumber}, {"y", isNumber}, {"font", isString},
            {"color", isColour}, {"bgColor", isColour}});
}

QString checkRoute(const QJsonObject& object, const QString& where)
{
    const QString fault = checkMembers(object, where, {{"routeName", isString}, {"waypointOrder", isStringArray}});
    if (!fault.isEmpty() || !object.contains(QStringLiteral("waypoints")))
        return fault;
    return checkTable(object.value(QStringLiteral("waypoints")), where + QStringLiteral("waypoints"), checkWaypoint);
}

QString checkEntry(const QJsonObject& object, const QString& where)
{
    return checkMembers(object, where,
        {{"isItem", isBool}, {"filename", isFileName}, {"routeId", isString}, {"waypointId", isString},
            {"duration", isDuration}, {"font", isString}, {"color", isColour}, {"bgColor", isColour},
            {"envRef", isString}, {"waypointEnvRef", isString}, {"advanceOnFinish", isBool}});
}

QString checkPlaylist(const QJsonObject& object, const QString& where)
{
    const QString fault = checkMembers(object, where, {{"playlistName", isString}, {"itemOrder", isStringArray}});
    if (!fault.isEmpty() || !object.contains(QStringLiteral("items")))
        return fault;
    return checkTable(object.value(QStringLiteral("items")), where + QStringLiteral("items"), checkEntry);
}

} // namespace

namespace ZEnvJson {

QString checkEnvObject(const QJsonObject& object)
{
    QString fault = checkMembers(object, QString(),
        {{"filename", isString}, {"bgFilename", isFileName}, {"takeOffPct", isNumber}, {"landingPct", isNumber}});
    if (!fault.isEmpty() || !object.contains(QStringLiteral("items")))
        return fault;
    const QJsonValue items = object.value(QStringLiteral("items"));
    if (!items.isArray())
        return QStringLiteral("items: must be an array of placement objects");
    const QJsonArray array = items.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("items[%1].").arg(i);
        if (!array.at(i).isObject())
            return where.chopped(1) + QStringLiteral(": must be an object");
        fault = checkMembers(array.at(i).toObject(), where,
            {{"filename", isFileName}, {"x", isNumber}, {"y", isNumber}, {"width", isWhole}, {"height", isWhole},
                {"scale", isNumber}, {"instance", isWhole}});
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString checkWaypointsObject(const QJsonObject& object)
{
    const QString fault
        = checkMembers(object, QString(), {{"currentRoute", isString}, {"currentWaypointId", isString}});
    if (!fault.isEmpty() || !object.contains(QStringLiteral("routes")))
        return fault;
    return checkTable(object.value(QStringLiteral("routes")), QStringLiteral("routes"), checkRoute);
}

QString checkPlaylistsObject(const QJsonObject& object)
{
    const QString fault
        = checkMembers(object, QString(), {{"currentPlaylistId", isString}, {"currentItemId", isString}});
    if (!fault.isEmpty() || !object.contains(QStringLiteral("playlists")))
        return fault;
    return checkTable(object.value(QStringLiteral("playlists")), QStringLiteral("playlists"), checkPlaylist);
}

} // namespace ZEnvJson
