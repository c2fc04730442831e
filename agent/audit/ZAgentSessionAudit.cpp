// The metadata audit prompt: the numbered list of items that lack a title or
// keywords, the instructions in pipe-line or JSON form, and the schema a
// local model's JSON answer is held to.

#include "ZAgentAudit.h"
#include "ZAgentSession.h"

#include <climits>

using namespace ZAgentAudit;

namespace {

QSet<QString> filterSet(const QStringList& filter)
{
    return QSet<QString>(filter.begin(), filter.end());
}

bool labelIsPlaceholder(const QString& label)
{
    return label.isEmpty() || ZAgentSession::placeholderTitles().contains(label.trimmed().toLower());
}

QString displayName(const AuditCandidate& c)
{
    if (!c.needsTitle && !c.title.isEmpty()) {
        if (!labelIsPlaceholder(c.label) && c.label != c.title)
            return c.title + QStringLiteral(" (") + c.label + u')';
        return c.title;
    }
    return c.label;
}

QString kindTag(const QString& target)
{
    if (target.isEmpty())
        return {};
    const qsizetype dot = target.lastIndexOf(u'.');
    const QString ext = (dot < 0 ? target : target.mid(dot + 1)).toLower();
    static const QHash<QString, QString> tags = [] {
        QHash<QString, QString> t;
        for (const char* e : {"mp4", "mkv", "avi", "mov"})
            t.insert(QLatin1String(e), QStringLiteral(" [movie/TV]"));
        for (const char* e : {"mp3", "flac", "m4a", "ogg"})
            t.insert(QLatin1String(e), QStringLiteral(" [music]"));
        for (const char* e : {"epub", "mobi"})
            t.insert(QLatin1String(e), QStringLiteral(" [book]"));
        t.insert(QStringLiteral("pdf"), QStringLiteral(" [document]"));
        return t;
    }();
    const auto it = tags.constFind(ext);
    if (it != tags.constEnd())
        return *it;
    return target.startsWith(QLatin1String("http")) ? QStringLiteral(" [website]") : QString();
}

QString chatArray(const QString& message)
{
    return QStringLiteral("[{\"verb\":\"chat\",\"message\":\"") + message + QStringLiteral("\"}]");
}

} // namespace

QPair<int, int> ZAgentSession::auditWorkCounts(const QJsonObject& audit, const QStringList& itemFilter, int limit)
{
    const QSet<QString> filter = filterSet(itemFilter);
    const int total = int(collectAuditCandidates(audit, filter, INT_MAX).size());
    const int batch = int(collectAuditCandidates(audit, filter, limit).size());
    return {total, batch};
}

QPair<QString, QString> ZAgentSession::buildAuditPrompt(
    const QJsonObject& audit, const QStringList& itemFilter, bool jsonForm, bool withSearch)
{
    const QJsonArray items = audit.value(QLatin1String("items")).toArray();
    if (items.isEmpty())
        return {QString(), QStringLiteral("[]")};
    const QSet<QString> filter = filterSet(itemFilter);
    const QList<AuditCandidate> candidates = collectAuditCandidates(audit, filter, -1);
    if (candidates.isEmpty())
        return {QString(), chatArray(QStringLiteral("All items already have complete metadata."))};

    // The note that more remain is written only when candidates really lie
    // beyond this batch, not merely when the batch happens to be full.
    const int limit = auditBatchLimit();
    const bool moreRemain
        = candidates.size() == limit && collectAuditCandidates(audit, filter, limit + 1).size() > candidates.size();

    const QString rules = QStringLiteral(
        "TITLE: clean human name \u2014 use the label in parentheses if present. Never copy the filename or path.\n"
        "KEYWORDS: 3 to 5 genre/era/topic tags based on the TITLE, not on any clip or scene description in the "
        "filename. Prefer broad categorical tags: content type (movie, tv-show, documentary, music), genre (comedy, "
        "drama, thriller, sci-fi), and era (1990s, 2000s). For TV episodes include the season as a tag (e.g. season "
        "3 for S03E26). Lowercase. Never use the type label ([book], [movie/TV], [music], etc.) as a keyword.\n");
    QString instructions;
    if (!jsonForm) {
        instructions = QStringLiteral("Output one line per item: NUMBER|TITLE|KEYWORDS\nNUMBER: the item's number.\n")
            + rules
            + QStringLiteral("Semicolons only between keywords (e.g. movie;comedy;buddy-film;1990s). No commas.\n"
                             "No header line. Output data lines only.");
    } else {
        instructions = QStringLiteral("For each numbered item output one JSON object: {\"n\": item number, \"title\": "
                                      "\"Clean Name\", \"keywords\": [\"tag1\", \"tag2\"]}\n")
            + rules;
        if (withSearch)
            instructions += QStringLiteral(
                "\"search\": the exact Wikipedia article title for this item, if you recognise it. Drop platform, "
                "format and edition tags and use Wikipedia's own disambiguator \u2014 \"GUN (XBOX)\" is \"Gun (video "
                "game)\". Omit \"search\" entirely when you do not recognise the item.\n");
        instructions
            += QStringLiteral("Respond with ONLY a JSON array of these objects \u2014 no prose, no code fences.");
    }

    QString list = QStringLiteral("Items:\n");
    int n = 0;
    for (const AuditCandidate& c : candidates) {
        if (!hasUsableName(c))
            continue;
        // Names come from item files: a line break in one must not forge a
        // numbered line of its own.
        list += QString::number(++n) + QStringLiteral(". ") + oneLine(displayName(c)) + kindTag(c.target) + u'\n';
    }
    if (n == 0)
        return {QString(),
            chatArray(QStringLiteral("These items don't have a Title or label set, so I can't suggest keywords for "
                                     "them. Right-click an item \u2192 Edit Label, or use the DataTag panel to set "
                                     "the Title field, then ask me to update keywords again."))};
    if (moreRemain)
        list += QStringLiteral("\n(%1 items shown \u2014 run audit again for the rest.)\n").arg(limit);
    list += QStringLiteral("\nOutput:");
    return {instructions, list};
}

QPair<QString, QString> ZAgentSession::buildAuditPrompt(const QJsonObject& audit, const QString& itemName)
{
    return buildAuditPrompt(audit, itemName.isEmpty() ? QStringList() : QStringList{itemName}, false, false);
}

QJsonObject ZAgentSession::auditResponseSchema(bool withSearch)
{
    QJsonObject properties{
        {QStringLiteral("n"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}}},
        {QStringLiteral("title"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
        {QStringLiteral("keywords"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}}},
    };
    if (withSearch)
        properties.insert(QStringLiteral("search"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
    const QJsonObject row{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("n")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("array")},
        {QStringLiteral("maxItems"), 500},
        {QStringLiteral("items"), row},
    };
}
