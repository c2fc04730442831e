#pragma once

#include <QString>

// The settings key under which the agent session of one board is kept: the
// panel saves and restores it there, and the crash recovery adds the entries
// of interrupted runs to it. The name is Base64-encoded so any file name
// makes one flat key; a session without a board is kept under "_none_".
QString sessionSettingsKey(const QString& envName);
