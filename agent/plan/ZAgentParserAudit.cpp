// Requests about the quality of the items' metadata: checking the stored
// links, fetching metadata for the selection, auditing a board.
#include "ZAgentParserRules.h"

namespace ZAgentParserRules {

// Claims the request by setting a flag; with an active environment no command is added at all.
bool linkCheck(const Request& request, AgentParseResult& result)
{
    // "check the link" comes right after "check link" so 'check the links'
    // is a link check too.
    static const QStringList phrases{QStringLiteral("verify link"), QStringLiteral("verify source"),
        QStringLiteral("check source"), QStringLiteral("check link"), QStringLiteral("check the link"),
        QStringLiteral("are the links"), QStringLiteral("are the sources"), QStringLiteral("correct source"),
        QStringLiteral("fix source"), QStringLiteral("wrong source"), QStringLiteral("wrong link")};
    if (!containsAny(request.match, phrases))
        return false;
    result.verifyLinks = true;
    result.trace.append(QStringLiteral("intent=verifyLinks"));
    // Without an environment the flag stays set and a question goes out with it. The "env" role
    // marks the answer as the environment, and no pending verb is stored.
    if (request.env.isEmpty()) {
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which environment should I check?"), QString(), QJsonObject(), QStringLiteral("env")));
    }
    return true;
}

// Handles two intents that share words. The three audit phrase groups are tested first, and only
// when none matches can the request be a metadata fetch for the active item or selection. False
// leaves the request to the later rules.
bool metadataAndAudit(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList auditPhrases{QStringLiteral("audit"), QStringLiteral("what's missing"),
        QStringLiteral("whats missing"), QStringLiteral("check gaps"), QStringLiteral("missing data"),
        QStringLiteral("gap report")};
    static const QStringList keywordPhrases{QStringLiteral("update keyword"), QStringLiteral("update tag"),
        QStringLiteral("improve keyword"), QStringLiteral("improve tag"), QStringLiteral("suggest keyword"),
        QStringLiteral("suggest tag"), QStringLiteral("generate keyword"), QStringLiteral("generate tag"),
        QStringLiteral("add keyword"), QStringLiteral("add tag")};
    static const QStringList fillPhrases{QStringLiteral("complete tag"), QStringLiteral("complete metadata"),
        QStringLiteral("complete missing"), QStringLiteral("complete datatag"), QStringLiteral("fill tag"),
        QStringLiteral("fill metadata"), QStringLiteral("fill missing"), QStringLiteral("fill in tag"),
        QStringLiteral("fill in metadata"), QStringLiteral("fill in missing"), QStringLiteral("missing tag"),
        QStringLiteral("missing metadata"), QStringLiteral("missing field"), QStringLiteral("improve metadata"),
        QStringLiteral("add missing")};
    static const QStringList metadataNouns{
        QStringLiteral("metadata"), QStringLiteral("meta data"), QStringLiteral("datatag"), QStringLiteral("details")};
    static const QStringList fillVerbs{QStringLiteral("update"), QStringLiteral("fetch"), QStringLiteral("get"),
        QStringLiteral("fill"), QStringLiteral("complete"), QStringLiteral("improve"), QStringLiteral("refresh"),
        QStringLiteral("populate")};
    static const QStringList imageWords{
        QStringLiteral("image"), QStringLiteral("picture"), QStringLiteral("photo"), QStringLiteral("cover")};

    const bool audit = containsAny(m, auditPhrases);
    // Keyword phrases count as an audit only without an active item and without " to ". "update
    // keywords to jazz" already names the value, so it is not treated as a wish for suggestions.
    const bool keywords = request.activeItem.isEmpty() && !m.contains(QLatin1String(" to "), Qt::CaseInsensitive)
        && containsAny(m, keywordPhrases);
    const bool fill = containsAny(m, fillPhrases);
    const bool anyAudit = audit || keywords || fill;

    // All conditions must hold. The verbs are matched as whole words, so the "get" in "budget
    // details" doesn't count, while nouns and image words match anywhere. Image words rule the
    // fetch out, so "get cover details" is left to later rules.
    if (!anyAudit && containsAny(m, metadataNouns) && hasAnyWord(m, fillVerbs) && !containsAny(m, imageWords)
        && (!request.activeItem.isEmpty() || request.hasSelection())) {
        result.category = AgentTaskCategory::Enrichment;
        result.trace.append(QStringLiteral("intent=fetchMetaForSelection"));
        // The active item wins over the selection. Each target gets its own command: three
        // selected items without an active one give three fetchMeta commands.
        const QStringList targets
            = request.activeItem.isEmpty() ? request.selectionNames : QStringList{request.activeItem};
        for (const QString& target : targets) {
            result.commands.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")}, {QStringLiteral("target"), target},
                    {QStringLiteral("query"), QString()}, {QStringLiteral("source"), QStringLiteral("auto")}});
        }
        return true;
    }
    if (!anyAudit)
        return false;

    result.category = AgentTaskCategory::Audit;
    result.trace.append(QStringLiteral("intent=audit"));
    // A plain "audit" leaves this false. "suggest keywords" sets it and limits the change to the
    // keywords field, while "fill missing tags" sets it and leaves requestedFields empty, because
    // a fill request is not tied to one field.
    result.wantsEnrichment = keywords || fill;
    if (keywords && !fill)
        result.requestedFields = QStringList{KeywordsUuid};
    if (!request.env.isEmpty()) {
        QJsonObject command{
            {QStringLiteral("verb"), QStringLiteral("auditEnv")}, {QStringLiteral("target"), request.env}};
        // The audit is narrowed to the active item or else to the selection, never both. With
        // neither, the command carries only the environment.
        if (!request.activeItem.isEmpty())
            command.insert(QStringLiteral("activeItem"), request.activeItem);
        else if (request.hasSelection())
            command.insert(QStringLiteral("activeItems"), request.selection);
        result.commands.append(command);
    } else {
        // The question lists the known environments so that the user can answer with one of them.
        // Category and enrichment flag were set above and stay set while the answer is awaited.
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which environment should I audit? ") + request.foundList(), QString(), QJsonObject(),
            QStringLiteral("env")));
    }
    return true;
}

} // namespace ZAgentParserRules
