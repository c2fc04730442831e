#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

// The one list of agent verbs: each verb's lowest tier and whether it writes.
// Tiers: 1 rules only, 2 a local model, 3 a cloud model.
struct AgentVerbSpec
{
    const char* verb;
    std::int32_t minTier;
    bool writes;
};

extern const AgentVerbSpec agentVerbTable[31];

// Each call walks the table in order and returns a new list; any thread.
// Lists keep table order, so did-you-mean suggestions are stable.
QStringList allVerbs();
QStringList verbsAboveTier(std::int32_t tier);
QStringList readOnlyVerbs();
