#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Saved-search settings that find the items whose title, description or
// keywords contain `query` (trimmed here), over the DataTag definition
// `dtgName`, limited to the environment when `limitScope` is true. The board
// runs them for the agent's search command; the MCP host for its item search.
QHash<QString, QVariant> textSearchSettings(const QString& query, bool limitScope, const QString& dtgName);
