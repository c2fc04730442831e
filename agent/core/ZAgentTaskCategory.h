#pragma once

#include <QtGlobal>

// The kind of request the rule parser recognised; it decides which pieces a
// language model's system prompt carries.
enum class AgentTaskCategory : qint32 {
    General = 0,
    GuideQuestion = 1,
    Settings = 2,
    Audit = 3,
    Images = 4,
    Enrichment = 5,
    Creative = 6,
    Search = 7,
};
