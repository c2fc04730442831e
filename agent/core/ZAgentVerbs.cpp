/*
 * Holds the verb table and derives the three lists by filtering it through one helper, so a new
 * row reaches them without further edits.
 */
#include "ZAgentVerbs.h"

// The count 31 is repeated in the header, and both must change with the rows. An extra row does
// not compile; a missing one leaves a zero-filled row with a null verb.
const AgentVerbSpec agentVerbTable[31] = {
    {"patchItem", 1, true},
    {"patchEnv", 1, true},
    {"patchWaypoints", 1, true},
    {"patchPlaylists", 1, true},
    {"fetchMeta", 1, true},
    {"setItemImage", 1, true},
    {"setEnvBg", 1, true},
    {"searchEnvBg", 1, true},
    {"setItemIcon", 1, true},
    {"clearItemIcon", 1, true},
    {"searchImage", 1, true},
    {"setFieldDecoration", 1, true},
    {"batchPatch", 1, true},
    {"batchSearchImage", 1, true},
    {"batchFetchFavicon", 1, true},
    {"auditEnv", 1, false},
    {"cleanTitles", 1, true},
    {"searchItems", 1, false},
    {"adjustSetting", 1, true},
    {"importFolder", 1, true},
    {"applyTemplate", 1, true},
    {"createItem", 3, true},
    {"createEnv", 3, true},
    {"optimizeNotes", 3, true},
    {"suggestTemplate", 3, false},
    {"createTemplate", 3, true},
    {"renameItem", 3, true},
    {"needsClarification", 1, false},
    {"notice", 1, false},
    {"restoreDecoration", 1, true},
    {"chat", 1, false},
};

namespace {
template <typename Keep> QStringList verbsWhere(Keep keep)
{
    QStringList out;
    for (const AgentVerbSpec& spec : agentVerbTable) {
        if (keep(spec))
            out.append(QString::fromLatin1(spec.verb));
    }
    return out;
}
} // namespace

QStringList allVerbs()
{
    return verbsWhere([](const AgentVerbSpec&) { return true; });
}

QStringList verbsAboveTier(std::int32_t tier)
{
    // Strictly above: tiers 1 and 2 both give the six rows with minTier 3, since no row has 2, and
    // tier 3 gives an empty list.
    return verbsWhere([tier](const AgentVerbSpec& spec) { return spec.minTier > tier; });
}

QStringList readOnlyVerbs()
{
    return verbsWhere([](const AgentVerbSpec& spec) { return !spec.writes; });
}
