#include "ZAgentRunner.h"

#include "ZLlmClient.h"
#include "ZStandardFields.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace {

struct HumanText
{
    const char* pattern;
    const char* text;
};

// Tested top to bottom; the first pattern found anywhere in the message
// replaces the whole message.
const HumanText HumanTexts[] = {
    {"the NOTES field is written only when",
        "I only write notes when you ask for them, and never over notes you wrote. Ask for notes on the item (with "
        "Cloud AI enabled), or type them in the item's settings yourself."},
    {"is not a valid UUID",
        "I don't recognise one of the fields in that request. Try naming it the way it appears in the item's DataTags "
        "\u2014 title, description, keywords, date, link, role or flag."},
    {"item not found", "I couldn't find that item. Check the name, or select it and try again."},
    {"environment not found", "I couldn't find that environment. Check the name, or open it first."},
    {"folder scanning is disabled",
        "Folder importing is turned off. Enable \"Allow the agent to import files from a folder\" in Preferences "
        "\u2192 Advanced."},
    {"'target' is required", "I need to know which item you mean \u2014 select one, or name it."},
};

const QHash<QString, QString>& fieldWords()
{
    using namespace ZStandardFields;
    static const QHash<QString, QString> words{{QStringLiteral("title"), QLatin1String(Title)},
        {QStringLiteral("description"), QLatin1String(Description)},
        {QStringLiteral("desc"), QLatin1String(Description)}, {QStringLiteral("summary"), QLatin1String(Description)},
        {QStringLiteral("keywords"), QLatin1String(Keywords)}, {QStringLiteral("tags"), QLatin1String(Keywords)},
        {QStringLiteral("date"), QLatin1String(Date)}, {QStringLiteral("releasedate"), QLatin1String(Date)},
        {QStringLiteral("release_date"), QLatin1String(Date)}, {QStringLiteral("released"), QLatin1String(Date)},
        {QStringLiteral("link"), QLatin1String(Link)}, {QStringLiteral("url"), QLatin1String(Link)},
        {QStringLiteral("source"), QLatin1String(Link)}, {QStringLiteral("notes"), QLatin1String(Notes)},
        {QStringLiteral("role"), QLatin1String(Role)}, {QStringLiteral("collectionrole"), QLatin1String(Role)},
        {QStringLiteral("collection_role"), QLatin1String(Role)}, {QStringLiteral("flag"), QLatin1String(Flagged)},
        {QStringLiteral("flagged"), QLatin1String(Flagged)}};
    return words;
}

QJsonObject translateValues(const QJsonValue& values)
{
    const QJsonObject input = values.toObject();
    QJsonObject output;
    // QJsonObject keeps its keys sorted, so the first word of a field in
    // that order wins and later words for the same field stay as written.
    for (auto it = input.constBegin(); it != input.constEnd(); ++it) {
        const QString uuid = fieldWords().value(it.key().trimmed().toLower());
        if (!uuid.isEmpty() && !output.contains(uuid))
            output.insert(uuid, it.value());
        else
            output.insert(it.key(), it.value());
    }
    return output;
}

} // namespace

QString ZAgentRunner::humanizeValidatorError(const QString& message)
{
    static const QRegularExpression repeated(QStringLiteral(R"( \((\d+) commands\)$)"));
    for (const HumanText& row : HumanTexts) {
        if (!message.contains(QLatin1String(row.pattern), Qt::CaseInsensitive))
            continue;
        QString text = QString::fromUtf8(row.text);
        for (QString part : message.split(QStringLiteral("; "))) {
            if (!part.contains(QLatin1String(row.pattern), Qt::CaseInsensitive))
                continue;
            const QRegularExpressionMatch count = repeated.match(part);
            if (count.hasMatch())
                part.chop(count.capturedLength());
            // The rule's own hint says what to do better than the general
            // advice: it takes the advice's place.
            const qsizetype dash = part.indexOf(QStringLiteral(" \u2014 "));
            if (dash >= 0) {
                const qsizetype stop = text.indexOf(QStringLiteral(". "));
                text = (stop >= 0 ? text.left(stop) : text.chopped(text.endsWith(QLatin1Char('.')) ? 1 : 0))
                    + part.mid(dash) + QLatin1Char('.');
            }
            if (count.hasMatch())
                text += QStringLiteral(" The same holds for all %1 commands.").arg(count.captured(1));
            break;
        }
        return text;
    }
    return message;
}

QJsonArray ZAgentRunner::translateFieldNames(const QJsonArray& commands)
{
    QJsonArray out;
    for (const QJsonValue& value : commands) {
        QJsonObject command = value.toObject();
        if (command.contains(QLatin1String("patch"))) {
            QJsonObject patch = command.value(QLatin1String("patch")).toObject();
            if (patch.contains(QLatin1String("datatagValues"))) {
                patch.insert(
                    QStringLiteral("datatagValues"), translateValues(patch.value(QLatin1String("datatagValues"))));
                command.insert(QStringLiteral("patch"), patch);
            }
        }
        if (command.contains(QLatin1String("datatagValues")))
            command.insert(
                QStringLiteral("datatagValues"), translateValues(command.value(QLatin1String("datatagValues"))));
        out.append(command);
    }
    return out;
}

ZAgentRunner::RunResult ZAgentRunner::processCommands(
    const QJsonArray& commands, const QJsonObject& context, const QJsonObject& envData)
{
    const std::shared_ptr<ZLlmClient> client = llmClient();
    return processCommandsAtTier(commands, context, envData, client ? client->tier() : 1);
}

ZAgentRunner::RunResult ZAgentRunner::processCommandsAtTier(const QJsonArray& commands, const QJsonObject& context,
    const QJsonObject& envData, int tier, ZAgentValidator::Origin origin)
{
    RunResult result;
    result.origin = origin;
    if (commands.size() == 1
        && commands.at(0).toObject().value(QLatin1String("verb")).toString() == QLatin1String("chat")) {
        result.message = commands.at(0).toObject().value(QLatin1String("message")).toString();
        return result;
    }
    if (commands.size() > MaxCommands) {
        result.error = QStringLiteral("Command array too large: %1 commands (maximum %2). Break the request into "
                                      "smaller steps.")
                           .arg(commands.size())
                           .arg(MaxCommands);
        return result;
    }
    const QList<ClarificationRequest> gaps = ZAgentClarifier::identifyGaps(commands, context);
    if (!gaps.isEmpty()) {
        result.commands = commands;
        result.clarifications = gaps;
        return result;
    }
    // The tier travels with each validation; the process-wide one is kept
    // in step for code that still reads it.
    ZAgentValidator::setActiveTier(tier);
    QStringList failures;
    for (const QJsonValue& value : commands) {
        const ZAgentValidator::Result check = ZAgentValidator::validate(value.toObject(), tier, origin);
        if (!check.ok)
            failures.append(check.error);
    }
    if (!failures.isEmpty()) {
        // A reason many commands share is said once, with their number.
        QStringList order;
        QHash<QString, int> counts;
        for (const QString& failure : std::as_const(failures)) {
            if (counts[failure]++ == 0)
                order.append(failure);
        }
        QStringList shown;
        for (const QString& failure : std::as_const(order))
            shown.append(counts.value(failure) > 1 ? QStringLiteral("%1 (%2 commands)").arg(failure).arg(counts.value(failure))
                                                   : failure);
        result.error = humanizeValidatorError(shown.join(QLatin1String("; ")));
        return result;
    }
    result.commands = commands;
    const Confirmation confirmation = buildConfirmation(commands, context, envData);
    result.needsConfirmation = confirmation.needsConfirmation;
    result.confirmationText = confirmation.text;
    return result;
}
