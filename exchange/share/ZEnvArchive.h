#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZItem;

// Environment archives (".enz"): a zip holding an environment file with its
// background, the items it places, their templates, DataTag definitions,
// data files and the path variables they use. Writes archives and brings
// them back into the library. Static functions; GUI thread (the import
// touches the item and template stores). Widget-free.
//
// An archive to import comes from outside: planning reads it whole, bounded
// in entries, in the bytes its directory declares and in the bytes that
// really come out (at most 8 GiB and the free space of the library's disk),
// and refuses the whole archive before anything is written when it is too
// large or an entry is unsafe. Every library file is written
// as a fresh regular file through an atomic save, so a failed write leaves
// the old file in place.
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

    enum ShareDecision : int { Keep = 0, ShipDataFile = 1, Clear = 2 };

    struct ExportResult
    {
        bool ok = false;
        QString error;
        QStringList warnings;
    };

    struct DataFile
    {
        QString name; // the file's name inside the library folder itm/data
        qint64 size = 0; // in bytes
        friend bool operator==(const DataFile&, const DataFile&) = default;
    };

    enum Kind : int { Environment = 0, Background = 1, Item = 2, Template = 3, File = 4, DataTagDefinition = 5 };
    enum Choice : int { KeepMine = 0, ReplaceMine = 1, KeepBoth = 2 };

    struct ImportEntry
    {
        QString archivePath;
        Kind kind = Environment;
        QString name;
        bool exists = false;
        bool identical = false;
        qint64 size = 0; // inflated bytes counted while planning
    };

    struct SharedVariable
    {
        QString name;
        QString theirValue;
        QString yourValue;
    };

    struct ImportPlan
    {
        QString archivePath;
        QList<ImportEntry> entries;
        QList<SharedVariable> sharedVariables;
        QString environmentEntry;
        QStringList skippedEntries;
        QString error;

        bool hasConflicts() const;
        bool hasOfferedVariables() const;
    };

    struct ImportResult
    {
        QString environmentPath;
        QStringList importedAsCopies;
        QStringList notWritten;
        QString error;
    };

    // Limits on an archive to import.
    static constexpr int MaxEntries = 100000;
    static constexpr qint64 MaxTotalBytes = 8LL * 1024 * 1024 * 1024;
    static constexpr qint64 RatioCheckBytes = 1024 * 1024;
    static constexpr int MaxRatio = 200;

    static ShareDecision shareTarget(const QString& target, const QString& targetType,
        const QHash<QString, QVariant>& settings, const ExportOptions& options);
    // Changes `item` in memory for sharing; whether anything changed.
    static bool prepareForExport(ZItem& item, const ExportOptions& options);

    // The files in itm/data that the items placed by `environmentFile` and
    // their templates open, each once, in order of first use. Empty when the
    // environment cannot be read. Only a safe bare file name of a plain file
    // directly in itm/data counts; no target becomes any other path.
    static QList<DataFile> dataFiles(const QString& environmentFile);

    // Reads the given environment file (not a library file of the same name)
    // and writes the archive at `destinationPath`, replacing an old file only
    // once the new one is complete.
    static ExportResult exportEnvironment(
        const QString& environmentPath, const QString& destinationPath, const ExportOptions& options);

    static ImportPlan planImport(const QString& archivePath);
    static ImportResult applyImport(
        const ImportPlan& plan, const QHash<QString, Choice>& choices, const QSet<QString>& takeTheirs);

    // The kind's library folder, created when absent; empty for other values.
    static QString destinationDir(Kind kind);
    static QString kindLabel(Kind kind);
};
