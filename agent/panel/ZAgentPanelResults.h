#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The three forms a finished run's results take in the agent dock, kept
// free of widgets so the renderers can be tested, benchmarked and fuzzed on
// their own. Pure functions of their arguments; any thread.

// The HTML summary for the transcript: the result model's rows, each
// escaped, joined with "<br>". Rows of unknown kinds are skipped.
QString agentResultHtml(const QJsonArray& results);
// The plain summary: the agent's conversation turn and what outside
// clients read back.
QString agentResultText(const QJsonArray& results);

// The keys of the settings the run changed: every "adjustSetting" result
// with status "ok" and a non-empty key, in result order.
QStringList changedSettingKeys(const QJsonArray& results);

// Which follow-up chips a run offers. `tier` is the client's tier, 0 when
// the panel has none.
struct ZFollowUpChipPlan
{
    bool show = false; // no row at all when false
    bool findImages = false;
    bool optimizeNotes = false;
    bool optimizeEnabled = false; // only a cloud model (tier above 2) rewrites notes
};
ZFollowUpChipPlan followUpChipPlan(const QJsonArray& results, int tier);
