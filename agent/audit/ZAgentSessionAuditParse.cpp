// Turns a model's answer to the metadata audit prompt into commands:
// patchItem for the titles and keywords it supplied, fetchMeta for what a web
// look-up should fill. The answer is outside input: it is bounded, read in
// one pass, and can only reach the candidates of this batch and their title
// and keywords fields.

#include "ZAgentAnswerLimit.h"
#include "ZAgentAudit.h"
#include "ZAgentContext.h"
#include "ZAgentSession.h"
#include "ZMetaFetcher.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

using namespace ZAgentAudit;

namespace {

bool isAsciiSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

qsizetype startOfSpaceRun(const QString& t, qsizetype at)
{
    while (at > 0 && isAsciiSpace(t.at(at - 1)))
        --at;
    return at;
}

// Drops a trailing "[...]" (from the first "[" to a final "]") and then a
// trailing type label in parentheses, each with the white space before it.
// Written as plain searches so a long title costs one pass.
QString cleanProposedTitle(QString t)
{
    if (t.endsWith(u']')) {
        const qsizetype open = t.indexOf(u'[');
        if (open >= 0 && open < t.size() - 1)
            t.truncate(startOfSpaceRun(t, open));
    }
    qsizetype end = t.size();
    while (end > 0 && isAsciiSpace(t.at(end - 1)))
        --end;
    if (end > 0 && t.at(end - 1) == u')') {
        for (const char* label : {"movie/TV", "movie", "TV show", "TV", "book", "music", "website", "document"}) {
            const QString wrapped = u'(' + QString::fromLatin1(label) + u')';
            if (QStringView(t).left(end).endsWith(wrapped, Qt::CaseInsensitive)) {
                t.truncate(startOfSpaceRun(t, end - wrapped.size()));
                break;
            }
        }
    }
    return t.trimmed();
}

bool isTitlePlaceholder(const QString& lower)
{
    return lower == QLatin1String("untitled") || lower == QLatin1String("new item")
        || lower == QLatin1String("unknown");
}

bool isBareYear(const QString& part)
{
    if (part.size() != 4)
        return false;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A decimal integer that fits 32 bits, else nothing.
bool decimalInt(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

const AuditCandidate* firstCandidate(const QList<AuditCandidate>& candidates, const QString& filename)
{
    for (const AuditCandidate& c : candidates) {
        if (c.filename == filename)
            return &c;
    }
    return nullptr;
}

QJsonObject fetchCommand(const QString& target, const QString& query)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")}, {QStringLiteral("target"), target},
        {QStringLiteral("query"), query}, {QStringLiteral("source"), QStringLiteral("auto")}};
}

int rowNumber(const QJsonValue& n)
{
    if (!n.isDouble())
        return 0;
    const double d = n.toDouble();
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(qint64(d)))
        return 0;
    return int(d);
}

} // namespace

QJsonArray ZAgentSession::parseAuditLines(
    const QString& answer, const QJsonObject& audit, const QStringList& itemFilter, const QStringList& fieldFilter)
{
    if (agentAnswerTooLong(answer, "parseAuditLines"))
        return {};
    const QSet<QString> filter(itemFilter.begin(), itemFilter.end());
    const QSet<QString> fields(fieldFilter.begin(), fieldFilter.end());
    const QList<AuditCandidate> candidates = collectAuditCandidates(audit, filter, -1);
    const QStringList numbered = numberedList(candidates);
    const QString titleField = QLatin1String(ZAgentContext::TitleField);
    const QString keywordsField = QLatin1String(ZAgentContext::KeywordsField);
    const auto allowed = [&](const char* field) { return fields.isEmpty() || fields.contains(QLatin1String(field)); };

    QHash<QString, bool> wantTitle, wantKeywords, wantDescription, wantLink;
    for (const AuditCandidate& c : candidates) {
        if (!hasUsableName(c))
            continue;
        wantTitle[c.filename] = c.needsTitle && allowed(ZAgentContext::TitleField);
        wantKeywords[c.filename] = c.needsKeywords && allowed(ZAgentContext::KeywordsField);
        wantDescription[c.filename] = c.needsDescription && allowed(ZAgentContext::DescriptionField);
        wantLink[c.filename] = c.needsLink && allowed(ZAgentContext::LinkField);
    }
    QSet<QString> keywordsGiven;
    QSet<QString> handled;
    QJsonArray commands;

    const auto withFieldsRule = [&](QJsonObject command, const QString& key, bool missingKeywords) {
        if (!fields.isEmpty() && missingKeywords && !wantDescription.value(key) && !wantLink.value(key))
            command.insert(QStringLiteral("fields"), QJsonArray{QStringLiteral("keywords")});
        return command;
    };

    static const QRegularExpression seasonPattern(QStringLiteral("\\b[sS](\\d{1,2})[eE]\\d{1,3}\\b"));

    for (const QString& rawLine : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("NUMBER"), Qt::CaseInsensitive)
            || line.startsWith(QLatin1String("INDEX"), Qt::CaseInsensitive))
            continue;
        const QStringList parts = line.split(u'|');
        if (parts.size() < 2)
            continue;

        QString key;
        int number = 0;
        const QString first = parts.at(0).trimmed();
        if (decimalInt(first, &number)) {
            if (number >= 1 && number <= numbered.size()) {
                key = numbered.at(number - 1);
            } else {
                const QString word = parts.at(1).trimmed().section(u' ', 0, 0);
                if (numbered.contains(word))
                    key = word;
            }
        } else {
            const QString word = first.section(u' ', 0, 0);
            if (numbered.contains(word))
                key = word;
        }
        if (key.isEmpty())
            continue;

        QJsonObject values;
        if (wantTitle.value(key)) {
            const QString t = cleanProposedTitle(parts.at(1).trimmed());
            const QString k = key.toLower();
            const QString u = t.toLower();
            const qsizetype dot = u.lastIndexOf(u'.');
            const QString s = dot < 0 ? u : u.left(dot);
            if (!t.isEmpty() && u != k && s != k && !t.contains(u'/') && !t.contains(u'\\')
                && QString(u).replace(u' ', u'_') != k && !isTitlePlaceholder(u))
                values.insert(titleField, t);
        }
        if (wantKeywords.value(key) && parts.size() >= 3) {
            const AuditCandidate* c = firstCandidate(candidates, key);
            if (c && hasUsableName(*c)) {
                QString text = parts.mid(2).join(u';').trimmed().toLower();
                text.replace(u',', u';');
                QStringList kept;
                for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
                    const QString part = piece.trimmed();
                    if (part.isEmpty() || isBareYear(part) || part.contains(u'/'))
                        continue;
                    kept.append(part);
                }
                if (!kept.isEmpty()) {
                    const QRegularExpressionMatch season
                        = seasonPattern.match(c->title + u' ' + c->label + u' ' + c->filename);
                    if (season.hasMatch()) {
                        const int value = season.captured(1).toInt();
                        const bool named = std::any_of(kept.begin(), kept.end(),
                            [](const QString& kw) { return kw.contains(QLatin1String("season")); });
                        if (value > 0 && !named)
                            kept.append(QStringLiteral("season %1").arg(value));
                    }
                    values.insert(keywordsField, kept.join(u';'));
                    keywordsGiven.insert(key);
                }
            }
        }
        if (!values.isEmpty())
            commands.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), key},
                    {QStringLiteral("patch"), QJsonObject{{QStringLiteral("datatagValues"), values}}}});

        const bool missingKeywords = wantKeywords.value(key) && !keywordsGiven.contains(key);
        if ((wantDescription.value(key) || wantLink.value(key) || missingKeywords) && !handled.contains(key)) {
            const AuditCandidate* c = firstCandidate(candidates, key);
            const QString q = c ? fetchQueryFor(*c) : QString();
            if (!q.isEmpty()) {
                handled.insert(key);
                commands.append(withFieldsRule(fetchCommand(key, q), key, missingKeywords));
            }
        }
    }

    for (const AuditCandidate& c : candidates) {
        if (handled.contains(c.filename))
            continue;
        const bool missingKeywords = wantKeywords.value(c.filename) && !keywordsGiven.contains(c.filename);
        if ((fields.isEmpty() && (wantDescription.value(c.filename) || wantLink.value(c.filename)))
            || missingKeywords) {
            const QString q = fetchQueryFor(c);
            if (!q.isEmpty()) {
                commands.append(withFieldsRule(fetchCommand(c.filename, q), c.filename, missingKeywords));
                handled.insert(c.filename);
            }
        }
    }

    if (fields.isEmpty()) {
        for (const AuditCandidate& c : candidates) {
            if (!c.needsDate)
                continue;
            const QString q = fetchQueryFor(c);
            if (q.isEmpty())
                continue;
            QJsonObject command = fetchCommand(c.filename, q);
            command.insert(QStringLiteral("fields"), QJsonArray{QStringLiteral("date")});
            commands.append(command);
        }
    }
    return commands;
}

QJsonArray ZAgentSession::parseAuditLines(
    const QString& answer, const QJsonObject& audit, const QString& itemName, const QStringList& fieldFilter)
{
    return parseAuditLines(answer, audit, itemName.isEmpty() ? QStringList() : QStringList{itemName}, fieldFilter);
}

QString ZAgentSession::auditJsonToPipeLines(const QString& answer)
{
    if (agentAnswerTooLong(answer, "auditJsonToPipeLines"))
        return {};
    const QJsonArray rows = parseAuditJsonArray(answer);
    QStringList lines;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int n = rowNumber(row.value(QLatin1String("n")));
        if (n <= 0)
            continue;
        // One row stays one line: a line break inside a value would start
        // another numbered line.
        QString title = oneLine(row.value(QLatin1String("title")).toString());
        title.remove(u'|');
        QStringList keywords;
        const QJsonValue kw = row.value(QLatin1String("keywords"));
        if (kw.isArray()) {
            for (const QJsonValue& element : kw.toArray())
                keywords.append(oneLine(element.toString()).remove(u'|').trimmed());
        } else {
            static const QRegularExpression separators(QStringLiteral("[;,]"));
            for (const QString& part : oneLine(kw.toString()).remove(u'|').split(separators, Qt::SkipEmptyParts))
                keywords.append(part.trimmed());
        }
        keywords.removeAll(QString());
        lines.append(QString::number(n) + u'|' + title.trimmed() + u'|' + keywords.join(u';'));
    }
    return lines.join(u'\n');
}

QHash<QString, QString> ZAgentSession::auditSearchQueries(
    const QString& answer, const QJsonObject& audit, const QStringList& itemFilter)
{
    QHash<QString, QString> queries;
    if (agentAnswerTooLong(answer, "auditSearchQueries"))
        return queries;
    const QJsonArray rows = parseAuditJsonArray(answer);
    if (rows.isEmpty())
        return queries;
    const QSet<QString> filter(itemFilter.begin(), itemFilter.end());
    const QList<AuditCandidate> candidates = collectAuditCandidates(audit, filter, -1);
    QStringList numbered;
    QHash<QString, QString> known;
    for (const AuditCandidate& c : candidates) {
        if (!hasUsableName(c))
            continue;
        numbered.append(c.filename);
        if (!known.contains(c.filename))
            known.insert(c.filename, c.title.isEmpty() ? c.label : c.title);
    }
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int n = rowNumber(row.value(QLatin1String("n")));
        if (n < 1 || n > numbered.size())
            continue;
        const QString search = row.value(QLatin1String("search")).toString().trimmed();
        if (search.isEmpty())
            continue;
        const QString file = numbered.at(n - 1);
        const QString title = row.value(QLatin1String("title")).toString();
        const QString knownName = known.value(file);
        if (!title.isEmpty() && !knownName.isEmpty() && ZMetaFetcher::articleMatchesQuery(knownName, title))
            queries.insert(file, search);
    }
    return queries;
}
