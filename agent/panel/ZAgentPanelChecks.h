#pragma once

#include "ZAgentSession.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The checks and texts around running an approved agent batch, free of
// widgets: whether the open board must be saved first, which boards a
// title change reaches, the pre-flight warnings outside clients see, and
// the progress, stop and summary texts. Pure functions; any thread, but
// the callback is called on the caller's thread.

// True when a command reads the board from its saved file: one of the
// save-first verbs without a "filename" or "activeItems" key in its filter.
// Whether the board is dirty at all is the caller's question.
bool commandsReadSavedBoard(const QJsonArray& commands);

// For the first patchItem command that changes an item's title and whose
// item `envsShowing` reports in more than one board: that list. Else empty.
QStringList titleChangeBoards(
    const QJsonArray& commands, const std::function<QStringList(const QString&)>& envsShowing);

// The boards named for a warning: up to five names joined with ", ", else
// "%1 environments" with their count.
QString affectedBoardsText(const QStringList& envs);

// The warnings for the two checks, in order; `needsSave` and `envs` are
// the answers of the two checks above.
QStringList preflightWarningTexts(bool needsSave, const QStringList& envs);

// The short text naming a request: the last turn's text, cut to 80 UTF-16
// code units; empty without turns.
QString runPromptSummary(const QList<AgentTurn>& history);

// "Working… %1 item%2 done — Stop to cancel".
QString runProgressText(int done);
// "Stopped — %1 of %2 command%3 ran."
QString runStoppedText(int started, int commands);

// The text of a Confirm box and what goes behind its details: a text of at
// most ConfirmShownLines lines (and ConfirmShownChars characters) is shown
// whole with `question` after it; a longer one shows its start, says how
// much more there is, and is given whole as the details, which scroll, so
// the box and its buttons stay on the screen.
constexpr int ConfirmShownLines = 20;
constexpr int ConfirmShownChars = 2000;
struct ConfirmText
{
    QString text;
    QString details;
};
ConfirmText confirmBoxText(const QString& body, const QString& question);
