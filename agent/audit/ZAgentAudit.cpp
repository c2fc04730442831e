// Which items of a snapshot lack metadata, how they are numbered for a model,
// what text a look-up searches for them, and how a JSON array is read out of
// a model's answer.

#include "ZAgentAudit.h"

#include "ZAgentContext.h"
#include "ZAgentSession.h"
#include "ZMetaFetcher.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

#include <climits>

namespace {

QString stringValue(const QJsonObject& values, const char* field)
{
    return values.value(QLatin1String(field)).toString();
}

// The link field's URL: the second element of its [name, URL] pair, trimmed.
QString linkUrl(const QJsonObject& values)
{
    const QJsonValue link = values.value(QLatin1String(ZAgentContext::LinkField));
    QStringList parts;
    if (link.isArray()) {
        for (const QJsonValue& part : link.toArray())
            parts.append(part.toString());
    } else if (link.isString()) {
        parts.append(link.toString());
    }
    return parts.size() < 2 ? QString() : parts.at(1).trimmed();
}

QString descriptionText(const QString& raw)
{
    if (raw.isEmpty() || !raw.contains(u'<'))
        return raw.trimmed();
    static const QRegularExpression styles(QStringLiteral("<(?:style|script)[^>]*>[\\s\\S]*?</(?:style|script)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = raw;
    text.remove(styles);
    text.remove(tags);
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return text.trimmed();
}

bool descriptionNeeded(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("(rich text support)")))
        return true;
    for (const char* phrase :
        {"add notes", "enter description", "click to add", "type a description", "topics referred to by"}) {
        if (lower.startsWith(QLatin1String(phrase)))
            return true;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).size() < 6;
}

bool isPlaceholder(const QString& text)
{
    return ZAgentSession::placeholderTitles().contains(text.trimmed().toLower());
}

// Finds the fenced block of an answer: three backticks, an optional "json",
// white space holding a line break, then everything up to the next three
// backticks. Plain searches, so a long answer of unclosed fences costs one
// pass.
bool fencedBlock(const QString& t, QString* block)
{
    const QLatin1String fence("```");
    const auto isSpace
        = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; };
    const qsizetype n = t.size();
    for (qsizetype i = t.indexOf(fence); i >= 0; i = t.indexOf(fence, i + 1)) {
        qsizetype p = i + 3;
        if (QStringView(t).mid(p).startsWith(QLatin1String("json")))
            p += 4;
        qsizetype runEnd = p;
        bool lineBreak = false;
        while (runEnd < n && isSpace(t.at(runEnd))) {
            lineBreak = lineBreak || t.at(runEnd) == u'\n';
            ++runEnd;
        }
        if (!lineBreak)
            continue;
        // The block starts after the run's last line break; its white space
        // is trimmed away later anyway.
        const qsizetype close = t.indexOf(fence, runEnd);
        if (close < 0)
            return false; // no later opening fence can be closed either
        *block = t.mid(runEnd, close - runEnd);
        return true;
    }
    return false;
}

QJsonArray arrayOf(const QString& text, bool* ok)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    *ok = doc.isArray();
    return doc.array();
}

} // namespace

int ZAgentAudit::auditBatchLimit()
{
    const QSettings settings;
    const int value = settings.value(QStringLiteral("agent/auditBatchLimit"), 15).toInt();
    return value < 2 ? 1 : (value > 499 ? 500 : value);
}

QList<AuditCandidate> ZAgentAudit::collectAuditCandidates(
    const QJsonObject& audit, const QSet<QString>& filter, int limit)
{
    if (limit < 0)
        limit = auditBatchLimit();
    QList<AuditCandidate> out;
    for (const QJsonValue& value : audit.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QJsonObject values = item.value(QLatin1String("datatagValues")).toObject();
        const QString filename = item.value(QLatin1String("filename")).toString();
        if (!filter.isEmpty() && !filter.contains(filename))
            continue;

        AuditCandidate c;
        c.filename = filename;
        c.title = stringValue(values, ZAgentContext::TitleField);
        c.label = item.value(QLatin1String("label")).toString();
        c.target = item.value(QLatin1String("target")).toString();
        c.hasLabel = item.value(QLatin1String("hasLabel")).toBool();

        const QString titleLower = c.title.trimmed().toLower();
        c.needsTitle = c.title.isEmpty() || titleLower == QLatin1String("untitled")
            || titleLower == QLatin1String("new item")
            || QString(c.title).replace(u' ', u'_').compare(filename, Qt::CaseInsensitive) == 0;
        c.needsDescription = descriptionNeeded(descriptionText(stringValue(values, ZAgentContext::DescriptionField)));
        const QString keywords = stringValue(values, ZAgentContext::KeywordsField).trimmed();
        c.needsKeywords
            = keywords.isEmpty() || keywords.startsWith(QLatin1String("Keywords separated by"), Qt::CaseInsensitive);
        if (linkUrl(values).isEmpty()) {
            const QString lower = c.target.toLower();
            const qsizetype dot = lower.lastIndexOf(u'.');
            c.needsLink = c.target.startsWith(QLatin1String("http"))
                || (dot >= 0 && !ZMetaFetcher::mediaKindForExtension(lower.mid(dot + 1)).isEmpty());
        }
        c.needsDate = !c.needsTitle && stringValue(values, ZAgentContext::DateField).trimmed().isEmpty();

        if (c.needsTitle || c.needsDescription || c.needsKeywords || c.needsLink || c.needsDate)
            out.append(c);
        if (out.size() >= limit)
            break;
    }
    return out;
}

bool ZAgentAudit::hasUsableName(const AuditCandidate& c)
{
    return (!c.label.isEmpty() && !isPlaceholder(c.label)) || (!c.needsTitle && !c.title.isEmpty());
}

QStringList ZAgentAudit::numberedList(const QList<AuditCandidate>& candidates)
{
    QStringList names;
    for (const AuditCandidate& c : candidates) {
        if (hasUsableName(c))
            names.append(c.filename);
    }
    return names;
}

QString ZAgentAudit::fetchQueryFor(const AuditCandidate& c)
{
    if (!c.needsTitle) {
        const QString q = c.title.trimmed();
        if (q.size() >= 4 && !isPlaceholder(q))
            return q;
    }
    if (c.hasLabel && !c.label.isEmpty()) {
        const QString q = c.label.trimmed();
        if (QString(q).replace(u' ', u'_').compare(c.filename, Qt::CaseInsensitive) != 0 && q.size() >= 4
            && !isPlaceholder(q))
            return q;
    }
    return {};
}

QJsonArray ZAgentAudit::parseAuditJsonArray(const QString& answer)
{
    const QString t = answer.trimmed();
    bool ok = false;
    QJsonArray rows = arrayOf(t, &ok);
    if (ok)
        return rows;
    QString block;
    if (fencedBlock(t, &block)) {
        rows = arrayOf(block.trimmed(), &ok);
        if (ok)
            return rows;
    }
    const qsizetype open = t.indexOf(u'[');
    const qsizetype close = t.lastIndexOf(u']');
    if (open >= 0 && close > open) {
        rows = arrayOf(t.mid(open, close - open + 1), &ok);
        if (ok)
            return rows;
    }
    return {};
}

QString ZAgentAudit::oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inControl = false;
    for (const QChar c : text) {
        const bool control
            = c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (control) {
            if (!inControl)
                out += u' ';
        } else {
            out += c;
        }
        inControl = control;
    }
    return out;
}
