// Item display settings, item searches and design requests.
#include "ZAgentParserRules.h"
#include "ZAgentScope.h"

#include <QRegularExpression>

namespace ZAgentParserRules {

namespace {

// Reports which branch of emitSettings ran, so that each caller can word its own trace line.
// Environment also covers a request with no environment name.
enum class SettingsTarget { Item, Selection, Environment };

// Wraps the settings as {"settings": {...}} and queues them for the narrowest scope the request
// has: the active item, else the selected names, else one batchPatch. The first scope that fits
// wins, so an active item hides a selection. It appends to the result straight away, so call it
// only once the request is claimed.
SettingsTarget emitSettings(const Request& request, AgentParseResult& result, const QJsonObject& settings)
{
    const QJsonObject patch{{QStringLiteral("settings"), settings}};
    auto patchItem = [&](const QString& target) {
        result.commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
            {QStringLiteral("target"), target}, {QStringLiteral("patch"), patch}});
    };
    if (!request.activeItem.isEmpty()) {
        patchItem(request.activeItem);
        return SettingsTarget::Item;
    }
    // One patchItem is queued per name, so three selected names give three commands carrying the
    // same patch.
    if (request.hasSelection()) {
        for (const QString& target : request.selectionNames)
            patchItem(target);
        return SettingsTarget::Selection;
    }
    // With no environment name the filter stays an empty object, and the batchPatch then names no
    // environment.
    QJsonObject filter;
    if (!request.env.isEmpty())
        filter.insert(QStringLiteral("envFilename"), request.env);
    result.commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchPatch")},
        {QStringLiteral("filter"), filter}, {QStringLiteral("patch"), patch}});
    return SettingsTarget::Environment;
}

} // namespace

// Turns a wish for the system's own application into openWithZelmor=false. A false return leaves
// the result untouched, which lets the next rule start from a clean slate.
bool openWithDefault(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList inApp{QStringLiteral("zelmor"), QStringLiteral("inline"), QStringLiteral("fullscreen")};
    static const QStringList phrases{QStringLiteral("default app"), QStringLiteral("default application"),
        QStringLiteral("system default"), QStringLiteral("use default"), QStringLiteral("open normally"),
        QStringLiteral("external app"), QStringLiteral("open externally")};
    // This test must come first: 'open fullscreen by default' holds both 'open' and 'default' and
    // would otherwise pass the loose test below.
    if (containsAny(m, inApp))
        return false;
    // The listed phrases are tried first; failing those, 'default' and 'open' may stand anywhere
    // and in either order. 'Open these in the default player' matches no phrase but is claimed
    // this way.
    if (!containsAny(m, phrases)
        && !(m.contains(QLatin1String("default"), Qt::CaseInsensitive)
            && m.contains(QLatin1String("open"), Qt::CaseInsensitive)))
        return false;
    result.category = AgentTaskCategory::Enrichment;
    result.trace.append(QStringLiteral("intent=openWithDefault"));
    // The switch only adds a second trace line, naming the item or the size of the selection. For
    // an environment the intent line above stands alone.
    switch (emitSettings(request, result, QJsonObject{{QStringLiteral("openWithZelmor"), false}})) {
    case SettingsTarget::Item:
        result.trace.append(QStringLiteral("target=") + request.activeItem);
        break;
    case SettingsTarget::Selection:
        result.trace.append(countLine(QStringLiteral("scope=activeItems count=%1"), request));
        break;
    case SettingsTarget::Environment:
        break;
    }
    return true;
}

// Claims a request only when it holds both a toggle word and a setting name, then writes one
// boolean setting. 'Disable play inline' becomes {"playInline": false}.
bool itemSettings(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList toggles{QStringLiteral("set"), QStringLiteral("enable"), QStringLiteral("disable"),
        QStringLiteral("turn on"), QStringLiteral("turn off")};
    static const QStringList names{QStringLiteral("openWithZelmor"), QStringLiteral("open with zelmor"),
        QStringLiteral("zelmor"), QStringLiteral("playInline"), QStringLiteral("play inline"), QStringLiteral("inline"),
        QStringLiteral("open fullscreen"), QStringLiteral("fullscreen")};
    static const QStringList offWords{QStringLiteral("disable"), QStringLiteral("turn off"), QStringLiteral("false")};
    if (!containsAny(m, toggles) || !containsAny(m, names))
        return false;
    result.category = AgentTaskCategory::Enrichment;
    // Fullscreen can be the fallback because the test above already proved that some name is
    // present: if neither other group matches, it was a fullscreen phrase. The groups are tried in
    // order, so one request changes one setting.
    QString name = QStringLiteral("fullscreen");
    if (containsAny(
            m, {QStringLiteral("openWithZelmor"), QStringLiteral("open with zelmor"), QStringLiteral("zelmor")}))
        name = QStringLiteral("openWithZelmor");
    else if (containsAny(m, {QStringLiteral("playInline"), QStringLiteral("play inline"), QStringLiteral("inline")}))
        name = QStringLiteral("playInline");
    // The value is true unless an off word appears. 'Set fullscreen to false' passes on the toggle
    // 'set', and its 'false' makes the value false.
    switch (emitSettings(request, result, QJsonObject{{name, !containsAny(m, offWords)}})) {
    case SettingsTarget::Item:
        result.trace.append(QStringLiteral("intent=itemSettings target=") + request.activeItem);
        break;
    case SettingsTarget::Selection:
        result.trace.append(countLine(QStringLiteral("intent=itemSettings multiTarget count=%1"), request));
        break;
    case SettingsTarget::Environment:
        result.trace.append(QStringLiteral("intent=batchSettings"));
        break;
    }
    return true;
}

// Tests words on the corrected text but takes the query from the prompt as typed, so typo
// correction can't alter the name being searched for.
bool itemSearch(const Request& request, AgentParseResult& result)
{
    // Requests about pictures, gaps, duplicates, templates or settings are not plain item
    // searches. They are matched as whole words, so 'art' does not stop a search for 'smart lamp'.
    static const QStringList exclusions{QStringLiteral("image"), QStringLiteral("images"), QStringLiteral("picture"),
        QStringLiteral("pictures"), QStringLiteral("photo"), QStringLiteral("photos"), QStringLiteral("cover"),
        QStringLiteral("covers"), QStringLiteral("poster"), QStringLiteral("posters"), QStringLiteral("background"),
        QStringLiteral("backgrounds"), QStringLiteral("icon"), QStringLiteral("icons"), QStringLiteral("favicon"),
        QStringLiteral("favicons"), QStringLiteral("art"), QStringLiteral("artwork"), QStringLiteral("missing"),
        QStringLiteral("without"), QStringLiteral("lacking"), QStringLiteral("empty"), QStringLiteral("broken"),
        QStringLiteral("duplicate"), QStringLiteral("duplicates"), QStringLiteral("template"),
        QStringLiteral("templates"), QStringLiteral("setting"), QStringLiteral("settings")};
    // The capture is lazy and the pattern must reach the end of the text, so the optional tail
    // falls outside the query. 'Find the red lamp items in this board?' captures 'red lamp'.
    static const QRegularExpression sentence(
        QStringLiteral(
            "^(?:find|search(?:\\s+for)?|look\\s+for|locate|show\\s+me|where(?:'s|\\s+is))\\s+(?:the\\s+|an?"
            "\\s+|all\\s+(?:the\\s+)?)?(.+?)(?:\\s+items?)?(?:\\s+(?:in|on)\\s+(?:this|the|my|current)\\s+(?:"
            "env|environment|board))?\\s*[?.!]*\\s*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    // Whitespace is required before the word, so this pattern cannot empty a query that consists
    // of 'everywhere' alone.
    static const QRegularExpression everywhere(
        QStringLiteral("\\s+everywhere\\s*\\z"), QRegularExpression::CaseInsensitiveOption);
    if (hasAnyWord(request.match, exclusions))
        return false;
    const QRegularExpressionMatch found = sentence.match(request.value);
    if (!found.hasMatch())
        return false;
    // The scope is read from the whole prompt, so cutting scope words out of the query below does
    // not lose it.
    const bool global = ZAgentScope::promptWidensToGlobal(request.match);
    QString query = ZAgentScope::stripTrailingScopePhrase(found.captured(1).trimmed());
    const QRegularExpressionMatch tail = everywhere.match(query);
    if (tail.hasMatch())
        query = query.left(tail.capturedStart());
    query = query.trimmed();
    // Nothing has been written to the result yet, so a query that ends up blank can still be
    // declined.
    if (query.isEmpty())
        return false;
    result.category = AgentTaskCategory::Search;
    QJsonObject command{{QStringLiteral("verb"), QStringLiteral("searchItems")}, {QStringLiteral("query"), query}};
    // An env search needs a target, so a request without an environment goes global even if the
    // prompt did not ask for that.
    if (global || request.env.isEmpty()) {
        command.insert(QStringLiteral("scope"), QStringLiteral("global"));
        result.trace.append(QStringLiteral("intent=searchItems scope=global"));
    } else {
        command.insert(QStringLiteral("scope"), QStringLiteral("env"));
        command.insert(QStringLiteral("target"), request.env);
        result.trace.append(QStringLiteral("intent=searchItems scope=env"));
    }
    result.commands.append(command);
    return true;
}

// Queues no command: it marks the request as cloudOnly, sets the category and leaves a trace.
bool creative(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList phrases{QStringLiteral("cinematic"), QStringLiteral("aesthetic"),
        QStringLiteral("visual style"), QStringLiteral("make it feel"), QStringLiteral("make it look"),
        QStringLiteral("feel more"), QStringLiteral("look more"), QStringLiteral("redesign"), QStringLiteral("mood"),
        QStringLiteral("color scheme"), QStringLiteral("colour scheme")};
    // 'Propose' and 'layout' must both occur but may be apart, so 'propose a calmer layout' counts
    // although no listed phrase is in it.
    const bool design = containsAny(m, phrases)
        || (m.contains(QLatin1String("propose"), Qt::CaseInsensitive)
            && m.contains(QLatin1String("layout"), Qt::CaseInsensitive))
        || m.contains(QLatin1String("generate environment"), Qt::CaseInsensitive);
    if (!design)
        return false;
    result.cloudOnly = true;
    result.category = AgentTaskCategory::Creative;
    result.trace.append(QStringLiteral("intent=creative requiresTier3"));
    return true;
}

} // namespace ZAgentParserRules
