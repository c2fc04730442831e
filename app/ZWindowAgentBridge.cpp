/*
 * Carries the results of a finished agent run over to the open windows, and builds the JSON the
 * agent plans from. In onAgentCommandsExecuted the panel's own board takes the whole result list
 * first, then an environment named in the results may be scheduled to open, and last the other
 * windows' boards take a filtered list. The filters keep no state between calls and go by the
 * verb, status and name fields of each result. boardSnapshot serves the other direction, joining
 * what the board reports with what the item store holds.
 */
#include "ZWindowAgentBridge.h"

#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZPathUtils.h"
#include "ZWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace ZWindowAgentBridge {

QString touchedEnvironment(const QJsonObject& result)
{
    const QString status = result.value(QLatin1String("status")).toString();
    // A partly successful command may still have changed its environment, so it counts like a full
    // success. A result without a status reads as an empty string and is rejected here.
    if (status != QLatin1String("ok") && status != QLatin1String("partial"))
        return {};
    const QString verb = result.value(QLatin1String("verb")).toString();
    // A new environment's name sits one level deeper, in patchedValues.created. If either level is
    // missing, the chain gives an empty string, which callers take as no environment.
    if (verb == QLatin1String("createEnv"))
        return result.value(QLatin1String("patchedValues")).toObject().value(QLatin1String("created")).toString();
    if (verb == QLatin1String("patchEnv") || verb == QLatin1String("setEnvBg")
        || verb == QLatin1String("patchWaypoints") || verb == QLatin1String("patchPlaylists"))
        return result.value(QLatin1String("target")).toString();
    if (verb == QLatin1String("createItem"))
        return result.value(QLatin1String("env")).toString();
    return {};
}

QString firstTouchedEnvironmentFile(const QJsonArray& results, QString* name)
{
    for (const QJsonValue& value : results) {
        const QString env = touchedEnvironment(value.toObject());
        // The name comes from the agent's output: only a plain file name may
        // become a path in the env folder.
        if (env.isEmpty() || !ZPathUtils::isSafeFileName(env))
            continue;
        const QString path = libraryFolder(QStringLiteral("env")).filePath(env + QStringLiteral(".env"));
        if (!QFileInfo(path).isFile())
            continue;
        if (name)
            *name = env;
        return path;
    }
    return {};
}

// Status is not looked at, so failed results of the remaining verbs are kept as well.
QJsonArray resultsForOtherWindows(const QJsonArray& results)
{
    QJsonArray kept;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        const QString verb = result.value(QLatin1String("verb")).toString();
        if (verb == QLatin1String("searchItems") || verb == QLatin1String("importFolder"))
            continue;
        if (verb == QLatin1String("createItem") && result.value(QLatin1String("env")).toString().isEmpty())
            continue;
        kept.append(value);
    }
    return kept;
}

QJsonObject boardSnapshot(ZEnvironmentView* board)
{
    QJsonObject env = board->currentEnvJson();
    env.insert(QStringLiteral("waypoints"), board->currentWaypointsJson());
    env.insert(QStringLiteral("playlists"), board->currentPlaylistsJson());
    QJsonArray items;
    // The array is rebuilt because entries are copies; an item the store does not hold keeps just
    // the fields its placement came with.
    for (const QJsonValue& value : env.value(QStringLiteral("items")).toArray()) {
        QJsonObject entry = value.toObject();
        // Only what the store already holds: a snapshot never loads items.
        if (std::shared_ptr<ZItem> item
            = ZItem::peekItemFromStore(entry.value(QStringLiteral("filename")).toString())) {
            entry.insert(QStringLiteral("label"), item->label);
            entry.insert(QStringLiteral("hasLabel"), item->hasLabel);
            entry.insert(QStringLiteral("hasImage"), item->hasImage);
            entry.insert(QStringLiteral("target"), item->target);
            entry.insert(QStringLiteral("targetType"), item->targetType);
            entry.insert(QStringLiteral("datatagFilename"), item->datatagFilename);
            const QHash<QString, QVariant> values = item->effectiveDatatagValues();
            entry.insert(QStringLiteral("datatagValues"), ZItemJsonApi::datatagValuesToJson(values));
            entry.insert(QStringLiteral("datatagTypes"), ZItemJsonApi::datatagTypesToJson(values));
        }
        items.append(entry);
    }
    env.insert(QStringLiteral("items"), items);
    return env;
}

namespace {

void openTouchedEnvironment(ZWindow* window, const QJsonArray& results)
{
    QString name;
    const QString path = firstTouchedEnvironmentFile(results, &name);
    if (path.isEmpty())
        return;
    // Case is ignored, so "plans" and "Plans" count as the same environment. The calling window is
    // not skipped, and a match in any window means nothing is opened.
    for (ZWindow* open : ZWindow::windows()) {
        if (open->environmentName().compare(name, Qt::CaseInsensitive) == 0)
            return;
    }
    const QPointer<ZWindow> target(window);
    // Opening waits for the next event-loop turn, after the panel's signal has been handled. The
    // board's state is therefore tested inside the callback, since it may have changed by then.
    QTimer::singleShot(0, window, [target, path] {
        if (!target)
            return;
        ZEnvironmentView* board = target->board();
        // Only an untitled board without changes is replaced; otherwise a new window keeps the
        // current board in place.
        if (board && board->isUntitled() && !target->isWindowModified())
            target->openEnvironment(path, false);
        else
            target->openInNewWindow(path);
    });
}

} // namespace

void onAgentCommandsExecuted(ZWindow* window, const QJsonArray& results)
{
    if (ZEnvironmentView* board = window->board()) {
        board->refreshAfterAgentCommands(results);
        board->indexAfterAgentCommands(results);
    }
    openTouchedEnvironment(window, results);
    const QJsonArray others = resultsForOtherWindows(results);
    if (others.isEmpty())
        return;
    for (ZWindow* open : ZWindow::windows()) {
        // The calling window is left out because its board has already taken the full list above.
        if (open != window && open->board())
            open->board()->refreshAfterAgentCommands(others);
    }
}

} // namespace ZWindowAgentBridge
