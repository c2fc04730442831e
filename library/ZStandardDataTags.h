#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// The standard DataTag definition and its two value lists as the program
// carries them (":/dtg/..."). A library without them has no field the item
// index can fill and no definition a click on an item can show, so they are
// put back wherever a library is set up.
namespace ZStandardDataTags {

// "standard.dtg", "standard_collection_role.dtl", "standard_flagged.dtl".
QStringList fileNames();
// The compiled-in copy of the file `name` (":/dtg/" + name).
QString resourcePath(const QString& name);

// Writes each compiled-in file into `folder` when no file (or link) of its
// name is there; an existing file, a user's edits in it included, is never
// replaced. Returns the names written; a resource this program lacks or a
// write that fails is logged and skipped. Any thread.
QStringList installMissing(const QDir& folder);
// The same for the data root's "dtg" folder, created when missing.
QStringList installMissing();

} // namespace ZStandardDataTags
