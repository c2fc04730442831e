#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QSaveFile;

// Writes `path` through a save file: the writer fills the open device and
// returns false on any stream error; the data is synced, the file committed
// (retried after 25, 50, 100, 200 and 400 ms) and the folder synced. On
// failure the old file stays byte-identical and `error` says why. Blocks the
// calling thread while it waits between attempts; any thread.
bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& writer, QString* error = nullptr);

// Test seam: replaces the sync-and-commit step of every attempt. The hook gets
// the save file after the writer ran and returns whether the commit succeeded
// (it may call the default step). Null restores the default.
namespace ZAtomicFileTesting {
using CommitStep = std::function<bool(QSaveFile&)>;
void setCommitStep(CommitStep step);
bool defaultCommitStep(QSaveFile& file);
} // namespace ZAtomicFileTesting

// A save file that a writer killed mid-write left beside its target: the
// target's name, one of `suffixes` ("itm", "env"), a dot and the six letters
// or digits the save file adds ("Dune.itm.aBcD12").
bool isLeftoverSaveFile(const QString& fileName, const QStringList& suffixes);
// Removes every such file directly in `folder`; returns how many went.
int removeLeftoverSaveFiles(const QString& folder, const QStringList& suffixes);
