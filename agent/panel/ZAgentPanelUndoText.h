#pragma once

#include "ZAgentUndoEntry.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

// The texts of the agent dock's undo line and restore messages, free of
// widgets. Pure functions; any thread.

// The link target prefix of an undo link; compared case-sensitively.
inline constexpr QLatin1String kUndoLinkScheme("zelmor-undo:");

// Field key to the word the undo line uses for it ("title", "icon", …).
// Built once on first use.
const QHash<QString, QString>& undoFieldLabels();

// The dim "Changed … · Undo" line for an entry, as transcript HTML; empty
// when the entry changed nothing that can be undone.
QString undoLineHtml(const AgentUndoEntry& entry);

// The transcript message after a restore, from its results' statuses.
QString restoreSummaryText(const QJsonArray& results, int values = -1);

// The label of an entry's History row: its prompt summary, shortened to a
// sentence or 80 characters, or a description of what its ok results did.
QString undoEntryLabel(const AgentUndoEntry& entry);

// The transcript message after a re-apply of an entry with `summary`.
QString redoSummaryText(const QJsonArray& results, const QString& summary);
