#pragma once

#include <QList>
#include <QSet>
#include <QString>

// What an environment export may take along, and the library files its items
// open. The archive and canvas exports are built on these. Widget-free; any
// thread (reads files only).
class ZEnvArchive
{
public:
    ZEnvArchive() = delete;

    // Chosen in the export options dialog before an export.
    struct ExportOptions
    {
        bool clearFilePaths = true;
        bool clearVariableValues = true;
        bool includeDataFiles = true;
        // Names (inside itm/data) of data files left out of the export.
        QSet<QString> withheldDataFiles;
    };

    struct DataFile
    {
        QString name; // the file's name inside the library folder itm/data
        qint64 size = 0; // in bytes
        friend bool operator==(const DataFile&, const DataFile&) = default;
    };

    // The files in itm/data that the items placed by `environmentFile` open,
    // each once, in the order the placements first name them. Empty when the
    // environment cannot be read. Only a safe bare file name of a plain file
    // directly in itm/data counts; no target becomes any other path.
    static QList<DataFile> dataFiles(const QString& environmentFile);
};
