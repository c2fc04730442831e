#pragma once

#include <QString>
#include <QStringList>

// The files an outside AI application may have Zelmor read: only those in
// the library or in a folder the user chose for Zelmor (the folder-scan
// area and the folders of the user's path variables). Any other path gets
// one answer, the same whether something is there or not, so an outside
// application cannot use Zelmor to learn which files exist on the computer.
// Any thread (the settings and path variables are read at each call).
namespace ZAgentOutsideFiles {

// The folder whose files the agent may import ("agent/folderScanRoot",
// else the user's documents folder), as configured.
QString folderScanRoot();
// The folders in order: the data root, the folder-scan area, then each path
// variable whose value is a folder.
QStringList allowedFolders();
// Whether `path` is absolute and lies, by where it really leads (links and
// ".." followed), inside one of allowedFolders(). A network path outside the
// user's path variables is never looked at.
bool mayRead(const QString& path);
// The answer for a path mayRead refuses; it quotes at most the path's start.
QString refusal(const QString& path);

} // namespace ZAgentOutsideFiles
