#pragma once

#include <QDir>
#include <QString>

namespace ZM {
// The folder that holds the library: $ZELMOR_DATA_DIR when set and not empty,
// else "Zelmor Data" in the documents folder. Computed once; any thread.
QString dataRoot();
// Whether ZELMOR_DATA_DIR named the data root. Computed once; any thread.
bool dataRootRedirected();
} // namespace ZM

QString computeDataRoot();

// The folder `name` below the data root (the root itself for ""), created
// with its parents. Callers build paths inside it only from safe names.
QDir libraryFolder(const QString& name);
