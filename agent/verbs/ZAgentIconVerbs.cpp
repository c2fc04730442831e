// Custom icons of web items: from a link, cleared, or the site's own icon
// (or, for a link with its own scheme, the icon of the program registered
// for it).
#include "ZAgentCreationCommon.h"
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZPathVariables.h"

#include <QUrl>

namespace {

// Finds, stores and clears the custom icon of an item. fetchLinkIcon chooses its route by the
// link's scheme: a scheme of its own asks the function installed in the dispatcher for a picture,
// other links go through a favicon look-up. The command handlers check that the item file exists
// before they write, and turn failures into error results.
const QString WebType = QStringLiteral("website/webvideo");

} // namespace

// Empty means that the link takes the favicon route. Variables are filled in first, since they may
// supply the start of the link. A one-letter scheme is a drive: "C:/x" gives "c" and is dropped,
// while "mailto:a" gives "mailto". QUrl lowers the case, so "HTTP" is caught too.
QString ZAgentVerbs::linkScheme(const QString& link)
{
    const QString scheme = QUrl(ZPathVariables::instance()->substitute(link), QUrl::TolerantMode).scheme();
    if (scheme.size() < 2 || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("file"))
        return QString();
    return scheme;
}

ZAgentVerbs::IconOutcome ZAgentVerbs::fetchLinkIcon(const QString& itemName, const QString& link)
{
    const QString scheme = linkScheme(link);
    // Read early but tested only after the look-up, so a missing icon is reported ahead of a
    // missing item.
    const bool exists = ZAgentCreation::itemFileExists(itemName);
    if (!scheme.isEmpty()) {
        const QImage picture = ZAgentDispatcher::resolveProtocolIcon(scheme);
        if (picture.isNull())
            return {false, QStringLiteral("no icon is registered for this protocol on this machine")};
        if (!exists || !ZItemJsonApi::setItemIconFromImage(itemName, picture))
            return {false, QStringLiteral("could not store the protocol icon")};
        return {true, QString()};
    }
    const QString url = ZMetaFetcher::fetchFaviconUrl(link);
    if (url.isEmpty())
        return {false, QStringLiteral("no favicon found for this URL")};
    if (!exists || !ZItemJsonApi::setItemIconFromUrl(itemName, url))
        return {false, QStringLiteral("favicon download failed")};
    return {true, QString()};
}

QJsonObject ZAgentVerbs::setItemIcon(const QJsonObject& command)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QString failure = QStringLiteral("setItemIcon failed — check URL or item file");
    if (!ZAgentCreation::itemFileExists(target))
        return makeErrorResult(command, failure);
    // An item with no stored type is accepted; only a different, known type is refused.
    const QString type = ZItemJsonApi::loadItem(target, false).value(QStringLiteral("targetType")).toString();
    if (!type.isEmpty() && type != WebType)
        return makeErrorResult(
            command, QStringLiteral("icons are only shown on website items — '%1' is a %2 item").arg(target, type));
    if (!ZItemJsonApi::setItemIconFromUrl(target, command.value(QStringLiteral("url")).toString()))
        return makeErrorResult(command, failure);
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("patchedValues"), QJsonObject{{QStringLiteral("icon"), QStringLiteral("set")}});
    return result;
}

QJsonObject ZAgentVerbs::clearItemIcon(const QJsonObject& command)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    // The file test comes first, so nothing is cleared for a missing item.
    if (!ZAgentCreation::itemFileExists(target) || !ZItemJsonApi::clearItemIcon(target))
        return makeErrorResult(command, QStringLiteral("clearItemIcon failed — check item file"));
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("patchedValues"),
        QJsonObject{{QStringLiteral("icon"), QStringLiteral("cleared (not undoable)")}});
    return result;
}
