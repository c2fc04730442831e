#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class ZEnvironmentView;
class ZWindow;

// What a main window does with the results of an agent run its panel
// finished: its own board refreshed from all of them, the environment the
// run created or changed opened, the other windows' boards refreshed from
// the results that concern them. GUI thread.
namespace ZWindowAgentBridge {

// The environment a successful result names (created, patched, or where a
// new item went); empty for other verbs and for failed results.
QString touchedEnvironment(const QJsonObject& result);

// The file of the first result naming an existing environment; empty when
// none does. A name that is not a plain file name names nothing.
QString firstTouchedEnvironmentFile(const QJsonArray& results, QString* name = nullptr);

// The results other windows refresh from: searches, folder imports and
// items created off any board leave them as they are.
QJsonArray resultsForOtherWindows(const QJsonArray& results);

// What the panel plans against: the board's environment, its waypoints and
// playlists, and per placement what the item store already holds of the
// item (label, picture flag, target, DataTag file and values with those its
// templates give). Never loads an item.
QJsonObject boardSnapshot(ZEnvironmentView* board);

// All three reactions of `window` to its panel's finished run, in order.
void onAgentCommandsExecuted(ZWindow* window, const QJsonArray& results);

} // namespace ZWindowAgentBridge
