#include "ZAgentContext.h"

#include "ZAgentInventory.h"
#include "ZAgentJson.h"
#include "ZDatagValues.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// The audit's own placeholder titles (the audit prompt knows more).
bool isPlaceholderTitle(const QString& text)
{
    static const QSet<QString> placeholders{QStringLiteral("untitled"), QStringLiteral("new item")};
    // Lowering never shortens a text, and only lengthens one with a
    // character that no placeholder holds: a text of another length is none
    // of them, and nearly every title is spared the lowered copy.
    constexpr qsizetype PlaceholderLength = 8;
    return text.size() == PlaceholderLength && placeholders.contains(text.toLower());
}

bool keywordsMissing(const QString& keywords)
{
    const QString trimmed = keywords.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1String("Keywords separated by"), Qt::CaseInsensitive);
}

QString fieldText(const QJsonObject& values, const char* field)
{
    return values.value(QLatin1String(field)).toString();
}

QString displayName(const QString& title, const QString& label, const QString& filename)
{
    if (!title.isEmpty() && !isPlaceholderTitle(title))
        return title;
    if (!label.isEmpty() && !isPlaceholderTitle(label))
        return label;
    return filename;
}

bool hasEntries(const QJsonObject& collection, const char* name)
{
    return !collection.value(QLatin1String(name)).toObject().isEmpty();
}

} // namespace

QJsonArray ZAgentContext::loadPlacedItems(const QJsonArray& placements, bool withImages)
{
    QJsonArray items;
    // An item placed several times is read once: its file does not change
    // between two placements of one board.
    QHash<QString, QJsonObject> loaded;
    for (const QJsonValue& value : placements) {
        const QJsonObject placement = value.toObject();
        const QString name = placement.value(QLatin1String("filename")).toString();
        if (name.isEmpty())
            continue;
        // A live board placement already carries the item's effective values.
        if (!withImages && placement.contains(QLatin1String("datatagValues"))) {
            items.append(placement);
            continue;
        }
        auto known = loaded.constFind(name);
        if (known == loaded.constEnd())
            known = loaded.insert(name, ZItemJsonApi::loadItem(name, withImages));
        if (!known->isEmpty())
            items.append(*known);
    }
    return items;
}

namespace {

// Whether a style or script block may begin in `text`: some '<' is followed
// by a letter that matches 's' regardless of case (the long s among them).
bool mayHoldBlock(QStringView text)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'<', at + 1)) {
        const char16_t next = text[at + 1].unicode();
        if (next == u's' || next == u'S' || next == u'\u017F')
            return true;
    }
    return false;
}

// `text` with every "<...>" removed, as a regular expression would remove
// them: the first '>' after a '<' closes it, and a '<' with no '>' after it
// stays, with all that follows.
QString withoutTags(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(u'<', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open + 1);
        if (close < 0) {
            out.append(text.mid(from));
            break;
        }
        out.append(text.mid(from, open - from));
        from = close + 1;
    }
    return out;
}

// A stored description as the reader sees it: no markup, entities decoded,
// trimmed.
QString strippedDescription(const QString& text)
{
    QString cleaned = text;
    if (cleaned.contains(QLatin1Char('<'))) {
        // One compiled copy per thread: snapshots and audits run on several
        // worker threads at once.
        thread_local const QRegularExpression blocks(
            QStringLiteral("<(?:style|script)[^>]*>[\\s\\S]*?</(?:style|script)>"),
            QRegularExpression::CaseInsensitiveOption);
        thread_local const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        // Every item of a board is asked this: the expressions run only
        // where they can match, and the tags go in one pass. A text that
        // is not valid UTF-16 keeps the expressions, which match nothing in
        // it.
        if (!QStringView(cleaned).isValidUtf16()) {
            cleaned.remove(blocks);
            cleaned.remove(tags);
        } else {
            if (mayHoldBlock(cleaned))
                cleaned.remove(blocks);
            cleaned = withoutTags(cleaned);
        }
        // Entities are decoded in marked-up text only.
        if (cleaned.contains(QLatin1Char('&'))) {
            cleaned.replace(QLatin1String("&amp;"), QLatin1String("&"));
            cleaned.replace(QLatin1String("&lt;"), QLatin1String("<"));
            cleaned.replace(QLatin1String("&gt;"), QLatin1String(">"));
            cleaned.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
            cleaned.replace(QLatin1String("&quot;"), QLatin1String("\""));
        }
    }
    return cleaned.trimmed();
}

} // namespace

namespace {

bool strippedIsPlaceholder(const QString& cleaned)
{
    if (cleaned.isEmpty())
        return true;
    const QString lower = cleaned.toLower();
    if (lower.contains(QLatin1String("(rich text support)")))
        return true;
    for (const char* prefix :
        {"add notes", "enter description", "click to add", "type a description", "topics referred to by"})
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// Fewer than 6 words; counted without splitting, as every item of a board
// is asked this.
bool hasFewerThanSixWords(QStringView text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord && ++words >= 6)
            return false;
        inWord = !space;
    }
    return true;
}

} // namespace

bool ZAgentContext::descriptionIsPlaceholder(const QString& text)
{
    return strippedIsPlaceholder(strippedDescription(text));
}

bool ZAgentContext::descriptionMissing(const QString& text)
{
    const QString cleaned = strippedDescription(text);
    return strippedIsPlaceholder(cleaned) || hasFewerThanSixWords(cleaned);
}

QJsonObject ZAgentContext::auditItems(
    const QJsonArray& placements, const QJsonArray& items, bool hasWaypoints, bool hasPlaylists)
{
    QJsonArray missingTitle, missingImage, missingDescription, missingRole, missingKeywords;
    QSet<QString> seen;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString name = item.value(QLatin1String("filename")).toString();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString label = item.value(QLatin1String("label")).toString();
        const QJsonObject values = item.value(QLatin1String("datatagValues")).toObject();
        const QString title = fieldText(values, TitleField).trimmed();
        const QString shown = displayName(title, label, name);
        if (title.isEmpty() || isPlaceholderTitle(title))
            missingTitle.append(shown);
        if (!item.value(QLatin1String("hasImage")).toBool(false))
            missingImage.append(shown);
        if (descriptionMissing(fieldText(values, DescriptionField)))
            missingDescription.append(shown);
        if (fieldText(values, RoleField).trimmed().isEmpty())
            missingRole.append(shown);
        if (keywordsMissing(fieldText(values, KeywordsField)))
            missingKeywords.append(shown);
    }
    QSet<QString> placedNames;
    for (const QJsonValue& placement : placements) {
        const QString name = placement.toObject().value(QLatin1String("filename")).toString();
        if (!name.isEmpty())
            placedNames.insert(name);
    }
    return QJsonObject{
        {QStringLiteral("missingTitle"), missingTitle},
        {QStringLiteral("missingImage"), missingImage},
        {QStringLiteral("missingDescription"), missingDescription},
        {QStringLiteral("missingRole"), missingRole},
        {QStringLiteral("missingKeywords"), missingKeywords},
        {QStringLiteral("itemCount"), placedNames.size()},
        {QStringLiteral("placementCount"), placements.size()},
        {QStringLiteral("placedCount"), seen.size()},
        {QStringLiteral("hasWaypoints"), hasWaypoints},
        {QStringLiteral("hasPlaylists"), hasPlaylists},
    };
}

QJsonObject ZAgentContext::fileState(const QJsonObject& envFile)
{
    QJsonObject state;
    for (const char* key : {"items", "bgFilename", "takeOffPct", "landingPct"}) {
        if (envFile.contains(QLatin1String(key)))
            state.insert(QLatin1String(key), envFile.value(QLatin1String(key)));
    }
    return state;
}

QJsonObject ZAgentContext::buildSnapshot(const QJsonObject& env, bool withImages)
{
    if (env.isEmpty())
        return {};
    // A live board may differ from its file (unsaved moves, the size a new
    // picture gave a placement the file keeps without one): the file is read
    // for what it holds now.
    QJsonObject withFile = env;
    const QString name = contextEnvName(QJsonObject{{QStringLiteral("env"), env}});
    if (!name.isEmpty())
        withFile.insert(QLatin1String(FileStateKey), fileState(ZEnvJsonApi::loadEnv(name)));
    return snapshotOf(withFile, withImages, nullptr, nullptr);
}

QJsonObject ZAgentContext::snapshotOf(
    const QJsonObject& env, bool withImages, const QJsonObject* fileWaypoints, const QJsonObject* filePlaylists)
{
    if (env.isEmpty())
        return {};
    const QJsonArray placements = env.value(QLatin1String("items")).toArray();
    const QJsonArray items = loadPlacedItems(placements, withImages);
    QJsonObject waypoints = env.value(QLatin1String("waypoints")).toObject();
    QJsonObject playlists = env.value(QLatin1String("playlists")).toObject();
    const bool ownWaypoints = env.contains(QLatin1String("waypoints"));
    const bool ownPlaylists = env.contains(QLatin1String("playlists"));
    if (!ownWaypoints || !ownPlaylists) {
        const QString name = env.value(QLatin1String("filename")).toString();
        if (!name.isEmpty()) {
            if (!ownWaypoints)
                waypoints = fileWaypoints ? *fileWaypoints : ZEnvJsonApi::loadWaypoints(name);
            if (!ownPlaylists)
                playlists = filePlaylists ? *filePlaylists : ZEnvJsonApi::loadPlaylists(name);
        }
    }
    const bool hasWaypoints = hasEntries(waypoints, "routes");
    const bool hasPlaylists = hasEntries(playlists, "playlists");
    // Readers of the snapshot find both collection keys, null when absent.
    if (!waypoints.contains(QLatin1String("routes")))
        waypoints.insert(QStringLiteral("routes"), QJsonValue::Null);
    if (!playlists.contains(QLatin1String("playlists")))
        playlists.insert(QStringLiteral("playlists"), QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("env"), env},
        {QStringLiteral("waypoints"), waypoints},
        {QStringLiteral("playlists"), playlists},
        {QStringLiteral("items"), items},
        {QStringLiteral("audit"), auditItems(placements, items, hasWaypoints, hasPlaylists)},
    };
}

QJsonObject ZAgentContext::loadEnvSnapshot(const QString& envName, bool withImages)
{
    // One read of the board file gives its object, routes and playlists.
    QJsonObject env, waypoints, playlists;
    if (!ZEnvJsonApi::loadEnvViews(envName, &env, &waypoints, &playlists) || env.isEmpty())
        return {};
    env.insert(QLatin1String(FileStateKey), fileState(env));
    return snapshotOf(env, withImages, &waypoints, &playlists);
}

QJsonObject ZAgentContext::auditEnv(const QString& envName, const QStringList& items)
{
    const QJsonObject env = ZEnvJsonApi::loadEnv(envName);
    if (env.isEmpty())
        return {};
    const QJsonArray placements = env.value(QLatin1String("items")).toArray();
    if (items.isEmpty()) {
        const QJsonArray loaded = loadPlacedItems(placements, false);
        const bool hasWaypoints = hasEntries(ZEnvJsonApi::loadWaypoints(envName), "routes");
        const bool hasPlaylists = hasEntries(ZEnvJsonApi::loadPlaylists(envName), "playlists");
        return auditItems(placements, loaded, hasWaypoints, hasPlaylists);
    }
    const QSet<QString> wanted(items.begin(), items.end());
    QJsonArray subPlacements, subItems;
    for (const QJsonValue& value : placements) {
        const QString name = value.toObject().value(QLatin1String("filename")).toString();
        if (!wanted.contains(name))
            continue;
        const QJsonObject item = ZItemJsonApi::loadItem(name, false);
        if (item.isEmpty())
            continue;
        subPlacements.append(value);
        subItems.append(item);
    }
    if (subPlacements.isEmpty())
        return {};
    // Routes and playlists belong to the whole board, not to a selection.
    return auditItems(subPlacements, subItems, false, false);
}

QJsonObject ZAgentContext::auditEnv(const QString& envName, const QString& item)
{
    return auditEnv(envName, item.isEmpty() ? QStringList() : QStringList{item});
}

QStringList ZAgentContext::itemsWithFetchableGaps(const QString& envName, const QStringList& filter)
{
    const QJsonObject env = ZEnvJsonApi::loadEnv(envName);
    if (env.isEmpty())
        return {};
    const QSet<QString> wanted(filter.begin(), filter.end());
    QSet<QString> met;
    QStringList result;
    for (const QJsonValue& value : env.value(QLatin1String("items")).toArray()) {
        const QString name = value.toObject().value(QLatin1String("filename")).toString();
        if (name.isEmpty() || met.contains(name))
            continue;
        met.insert(name);
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        const QJsonObject item = ZItemJsonApi::loadItem(name, false);
        if (item.isEmpty())
            continue;
        const QJsonObject values = item.value(QLatin1String("datatagValues")).toObject();
        const QString link = webValueUrl(jsonValueToVariant(values.value(QLatin1String(LinkField))));
        if (descriptionMissing(fieldText(values, DescriptionField)) || keywordsMissing(fieldText(values, KeywordsField))
            || link.isEmpty() || fieldText(values, DateField).trimmed().isEmpty())
            result.append(name);
    }
    return result;
}

QJsonArray ZAgentContext::envInventory(const QJsonObject& env)
{
    return ::envInventory(env);
}

QString ZAgentContext::decorationSize(const QString& itemName, const QString& fieldUuid)
{
    return ::decorationSize(itemName, fieldUuid);
}

QString contextEnvName(const QJsonObject& context)
{
    QString name
        = QFileInfo(context.value(QStringLiteral("env")).toObject().value(QStringLiteral("filename")).toString())
              .fileName();
    // Only the ".env" suffix goes: "photos.2024" names itself, not "photos".
    if (name.endsWith(QLatin1String(".env")))
        name.chop(4);
    return name;
}
