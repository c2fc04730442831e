// The yes-or-no check of stored links: a prompt that shows each item's name
// beside the title of the page its link leads to, and the parser that turns
// the model's NO answers into fresh metadata look-ups.

#include "ZAgentAnswerLimit.h"
#include "ZAgentAudit.h"
#include "ZAgentSession.h"

#include <QJsonObject>

QPair<QString, QString> ZAgentSession::buildVerifyLinksPrompt(const QJsonArray& candidates)
{
    QStringList lines;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QJsonObject c = candidates.at(i).toObject();
        const QString pageTitle = c.value(QLatin1String("pageTitle")).toString();
        if (pageTitle.isEmpty())
            continue;
        // Page titles come from the web: a line break in one must not forge
        // a numbered line of its own.
        lines.append(QStringLiteral("%1. Item: \"%2\" | Page: \"%3\"")
                         .arg(QString::number(i + 1), ZAgentAudit::oneLine(c.value(QLatin1String("query")).toString()),
                             ZAgentAudit::oneLine(pageTitle)));
    }
    if (lines.isEmpty())
        return {};
    return {QStringLiteral("For each numbered item you see the item's title and the title of its stored reference "
                           "page. Answer YES if the page is about this item. Answer NO if it is not.\n"
                           "Output one line per item: NUMBER|YES or NUMBER|NO\nNo other text."),
        QStringLiteral("Items:\n") + lines.join(u'\n')};
}

QJsonArray ZAgentSession::parseVerifyLinksLines(const QString& answer, const QJsonArray& candidates)
{
    QJsonArray commands;
    if (agentAnswerTooLong(answer, "parseVerifyLinksLines"))
        return commands;
    for (const QString& raw : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = raw.trimmed().split(u'|');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const int n = fields.at(0).trimmed().toInt(&ok, 10);
        if (!ok || n < 1 || n > candidates.size())
            continue;
        if (fields.at(1).trimmed().toUpper() != QLatin1String("NO"))
            continue;
        const QJsonObject c = candidates.at(n - 1).toObject();
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")},
            {QStringLiteral("target"), c.value(QLatin1String("id")).toString()},
            {QStringLiteral("query"), c.value(QLatin1String("query")).toString()},
            {QStringLiteral("source"), QStringLiteral("auto")}});
    }
    return commands;
}
