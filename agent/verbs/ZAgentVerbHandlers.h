#pragma once

// The verb handlers of the dispatcher's chain, one per verb, each returning
// one result object. Internal to the agent library.
#include "ZAgentCommand.h"
#include "ZAgentValidator.h"

#include <QJsonObject>
#include <QString>

namespace ZAgentVerbs {

QJsonObject patchItem(const QJsonObject& command);
QJsonObject patchEnv(const QJsonObject& command, const QJsonObject& context);
QJsonObject patchWaypoints(const QJsonObject& command, const QJsonObject& context);
QJsonObject patchPlaylists(const QJsonObject& command, const QJsonObject& context);
QJsonObject adjustSetting(const QJsonObject& command, ZAgentValidator::Origin origin);
QJsonObject importFolder(const QJsonObject& command);
QJsonObject optimizeNotes(const QJsonObject& command);
QJsonObject auditEnv(const QJsonObject& command, const QJsonObject& context);
QJsonObject searchItems(const QJsonObject& command);
QJsonObject fetchMeta(const QJsonObject& command, const QJsonObject& context);
// Keywords a look-up may replace: none, or the editor's prompt text.
bool keywordsReplaceable(const QString& text);
// The item's link lies on the article site itself (its host or a subdomain
// of the one in the host table), so an article found there needs no title match.
bool linksToArticleSite(const QString& target);
QJsonObject batchPatch(const QJsonObject& command, ZAgentRunProgress* progress);
QJsonObject cleanTitles(const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress);

QJsonObject setItemImage(const QJsonObject& command);
QJsonObject searchImage(const QJsonObject& command);
QJsonObject setEnvBg(const QJsonObject& command, const QJsonObject& context);
QJsonObject searchEnvBg(const QJsonObject& command, const QJsonObject& context);
QJsonObject setFieldDecoration(const QJsonObject& command);
QJsonObject restoreDecoration(const QJsonObject& command);
QJsonObject setItemIcon(const QJsonObject& command);
QJsonObject clearItemIcon(const QJsonObject& command);
QJsonObject batchFetchFavicon(const QJsonObject& command, ZAgentRunProgress* progress);
QJsonObject batchSearchImage(const QJsonObject& command, ZAgentRunProgress* progress);
QJsonObject createItem(const QJsonObject& command, const QJsonObject& context);
QJsonObject createEnv(const QJsonObject& command);
QJsonObject applyTemplate(const QJsonObject& command);
QJsonObject suggestTemplate(const QJsonObject& command);
QJsonObject createTemplate(const QJsonObject& command);
QJsonObject renameItem(const QJsonObject& command);

// The image URL of the first acceptable art candidate for the item (three
// asked for); empty when there is none. Blocks for the web requests.
QString bestArtUrlFor(const QString& itemName, const QJsonObject& command);

// The link's own URL scheme after path-variable substitution; empty for
// web and file links, drive letters and links without one.
QString linkScheme(const QString& link);
// Gives the item the icon of its link; the failure text when it cannot.
struct IconOutcome
{
    bool ok = false;
    QString error;
};
IconOutcome fetchLinkIcon(const QString& itemName, const QString& link);

// The display name of a standard field for "patchedValues"; the key itself
// for any other field.
QString fieldDisplayName(const QString& fieldUuid);

// A name from a command, a before-state or a delta that becomes a file name:
// safe, and not one of the keys undo records use for itself.
bool isUsableItemName(const QString& name);

} // namespace ZAgentVerbs
