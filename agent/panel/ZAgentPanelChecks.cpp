/*
 * Scans batches of agent commands for what the user must be warned about, and words the texts
 * shown before, during and after a run. Both scans walk the command array and stop at the first
 * command that settles the result. Their answers are passed by the caller to
 * preflightWarningTexts, which names the boards through affectedBoardsText. The other functions
 * turn counts or a long text into display text, and no result is kept from one call to the next.
 */
#include "ZAgentPanelChecks.h"

#include <QJsonObject>

namespace {

// The presence of this key in datatagValues is what counts as a title change, whatever value it
// holds.
const QLatin1String kTitleField("cd76c8f0-7c32-45cd-b325-9b26e57f08be");

bool isSaveFirstVerb(const QString& verb)
{
    static const QStringList verbs = {QStringLiteral("batchPatch"), QStringLiteral("batchSearchImage"),
        QStringLiteral("batchFetchFavicon"), QStringLiteral("importFolder"), QStringLiteral("createItem"),
        QStringLiteral("createEnv"), QStringLiteral("patchEnv")};
    return verbs.contains(verb);
}

} // namespace

// A missing filter reads as an empty object, so a bare createItem command gives true. An array
// element that isn't an object has an empty verb and is passed over.
bool commandsReadSavedBoard(const QJsonArray& commands)
{
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        if (!isSaveFirstVerb(command.value(QLatin1String("verb")).toString()))
            continue;
        const QJsonObject filter = command.value(QLatin1String("filter")).toObject();
        if (!filter.contains(QLatin1String("filename")) && !filter.contains(QLatin1String("activeItems")))
            return true;
    }
    return false;
}

// An item shown in just one board doesn't end the scan; the next patchItem command is tried.
// Without a callback the result is empty, as if nothing were shared.
QStringList titleChangeBoards(const QJsonArray& commands, const std::function<QStringList(const QString&)>& envsShowing)
{
    if (!envsShowing)
        return {};
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        if (command.value(QLatin1String("verb")).toString() != QLatin1String("patchItem"))
            continue;
        const QJsonValue values
            = command.value(QLatin1String("patch")).toObject().value(QLatin1String("datatagValues"));
        if (!values.isObject() || !values.toObject().contains(kTitleField))
            continue;
        const QStringList envs = envsShowing(command.value(QLatin1String("target")).toString());
        if (envs.size() > 1)
            return envs;
    }
    return {};
}

// Five boards are listed by name; six give "6 environments".
QString affectedBoardsText(const QStringList& envs)
{
    if (envs.size() <= 5)
        return envs.join(QStringLiteral(", "));
    return QStringLiteral("%1 environments").arg(envs.size());
}

QStringList preflightWarningTexts(bool needsSave, const QStringList& envs)
{
    QStringList warnings;
    if (needsSave)
        warnings.append(QStringLiteral("The open environment has unsaved changes. It will be saved before this runs, "
                                       "because the agent reads saved files."));
    if (!envs.isEmpty())
        warnings.append(QStringLiteral("A title change reaches an item that appears in %1 — it will change everywhere.")
                            .arg(affectedBoardsText(envs)));
    return warnings;
}

QString runPromptSummary(const QList<AgentTurn>& history)
{
    if (history.isEmpty())
        return {};
    return history.last().text.left(80);
}

QString runProgressText(int done)
{
    return QStringLiteral("Working… %1 item%2 done — Stop to cancel")
        .arg(done)
        .arg(done == 1 ? QString() : QStringLiteral("s"));
}

// The plural follows the size of the batch, not the number started: "1 of 3 commands ran", but "0
// of 1 command ran".
QString runStoppedText(int started, int commands)
{
    return QStringLiteral("Stopped — %1 of %2 command%3 ran.")
        .arg(started)
        .arg(commands)
        .arg(commands == 1 ? QString() : QStringLiteral("s"));
}

// Empty details mean the whole text is already in the box. Both limits must hold for that: three
// lines with 5000 characters are cut too.
ConfirmText confirmBoxText(const QString& body, const QString& question)
{
    const QStringList lines = body.split(QLatin1Char('\n'));
    if (lines.size() <= ConfirmShownLines && body.size() <= ConfirmShownChars)
        return {body + QStringLiteral("\n\n") + question, QString()};
    QString start = lines.mid(0, ConfirmShownLines).join(QLatin1Char('\n'));
    // One character is given up for the ellipsis, so the start is exactly ConfirmShownChars long.
    if (start.size() > ConfirmShownChars)
        start = start.left(ConfirmShownChars - 1) + QChar(0x2026);
    // Counts whole lines past the limit: 25 lines give 5. It is 0 when the text was cut for its
    // length alone, and the wording without a number is used.
    const qsizetype more = lines.size() - qMin<qsizetype>(lines.size(), ConfirmShownLines);
    const QString rest = more > 0
        ? QStringLiteral("\u2026 and %1 more line(s): Show Details lists everything this will do.").arg(more)
        : QStringLiteral("Show Details lists everything this will do.");
    return {start + QStringLiteral("\n\n") + rest + QStringLiteral("\n\n") + question, body};
}
