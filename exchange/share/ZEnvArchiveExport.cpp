/*
 * Gathers what an environment file refers to and writes it into a zip. collectContents reads the
 * environment, loads its items and their template chains, and records the names of data files,
 * DataTags and variables. exportEnvironment then packs those lists in turn, passing items through
 * prepareForExport, which asks shareTarget what happens to each target. Collection must finish
 * before packing starts, because prepareForExport clears targets in the same item objects that the
 * names are read from. An entry that cannot be packed becomes a warning, while a failure of the
 * archive itself ends the export with an error.
 */
#include "ZEnvArchive.h"

#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZTargetResolve.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// Upper bound on the templates followed from one item, so at most 16 are loaded per item even when
// the references never repeat.
constexpr int MaxTemplateChain = 16;

// Filled by collectContents and read by dataFiles and exportEnvironment. The name lists hold no
// duplicates and no empty strings, and keep the order of first use. When loaded is false,
// everything else is still empty.
struct EnvironmentContents
{
    QString backgroundFile;
    QList<std::shared_ptr<ZItem>> items;
    QList<std::shared_ptr<ZItem>> templates;
    // Stored without the ".dtg" suffix, which exportEnvironment appends again when it looks for
    // the file.
    QStringList datatagNames;
    QStringList dataFileNames;
    QStringList variableNames;
    QStringList warnings;
    bool loaded = false;
};

// Dropping empty values here lets callers pass a result straight in, such as the empty string
// existingDataFile returns for "no data file".
void appendOnce(QStringList& list, const QString& value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

// The item's data file when it is a plain file directly in itm/data.
QString existingDataFile(const ZItem& item, const QDir& dataFolder)
{
    const QString name = ZTargetResolve::dataFileName(item.target, item.targetType, item.settings);
    // Must come before the join below: QDir::filePath returns an absolute name unchanged, so an
    // unchecked name could point outside the folder.
    if (!ZPathUtils::isSafeFileName(name))
        return QString();
    const QFileInfo info(dataFolder.filePath(name));
    // isFile follows symbolic links, hence the separate test; without it, a link in itm/data would
    // bring the content of a file elsewhere into the archive.
    return info.isFile() && !info.isSymLink() ? name : QString();
}

// Runs for items and templates alike, on targets as loaded, so the names are complete whatever the
// export options later clear.
void collectReferences(const ZItem& item, const QDir& dataFolder, EnvironmentContents& contents)
{
    QString datatag = item.datatagFilename;
    // Removing the suffix makes "a.dtg" and "a" the same name, so the definition is packed once.
    if (datatag.endsWith(QLatin1String(".dtg")))
        datatag.chop(4);
    appendOnce(contents.datatagNames, datatag);
    appendOnce(contents.dataFileNames, existingDataFile(item, dataFolder));
    for (const QString& text : item.pathVarFields()) {
        for (const QString& name : ZPathVariables::extractVarNames(text))
            appendOnce(contents.variableNames, name);
    }
}

// An archive carries one board: a board another item links to stays
// behind, and the export says so, naming the item that links it.
void noteLinkedEnvironment(const ZItem& item, const QString& environmentPath, EnvironmentContents& contents)
{
    if (!ZTargetResolve::isFileLikeType(item.targetType) || !ZTargetResolve::endsInEnv(item.target))
        return;
    const QUrl url = ZTargetResolve::url(item.target, item.targetType, item.settings);
    if (!url.isLocalFile())
        return;
    const QFileInfo linked(url.toLocalFile());
    // A link to the exported board itself goes along with it.
    if (linked.absoluteFilePath() == QFileInfo(environmentPath).absoluteFilePath())
        return;
    contents.warnings.append(QStringLiteral("Linked environment not included: %1 (linked by the item \"%2\"); "
                                            "export it as an archive of its own")
                                 .arg(linked.fileName(), item.filename));
}

// Changes nothing on disk. A missing item adds a warning and the walk goes on; an unreadable
// environment alone leaves loaded false.
EnvironmentContents collectContents(const QString& environmentPath)
{
    EnvironmentContents contents;
    const std::optional<ZEnvironmentFile> environment = ZEnvironmentFile::read(environmentPath);
    if (!environment)
        return contents;
    contents.loaded = true;
    contents.backgroundFile = environment->header.bgFilename;
    const QDir itemFolder = libraryFolder(QStringLiteral("itm"));
    const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
    const QDir templateFolder = ZItem::templateDir();
    QSet<QString> seenItems;
    QSet<QString> seenTemplates;
    for (const ZItemPlacement& placement : environment->placements) {
        const QString& name = placement.filename;
        // An item placed several times is loaded and packed once. The name is marked as seen
        // before loading, so a missing item also warns once.
        if (name.isEmpty() || seenItems.contains(name))
            continue;
        seenItems.insert(name);
        std::shared_ptr<ZItem> item;
        if (QFileInfo::exists(itemFolder.filePath(name + QStringLiteral(".itm"))))
            item = ZItem::loadFromDir(itemFolder, name);
        // Reached with a null item both when the .itm file is absent and when loading it failed.
        if (!item) {
            contents.warnings.append(QStringLiteral("Item not found: %1").arg(name));
            continue;
        }
        contents.items.append(item);
        collectReferences(*item, dataFolder, contents);
        noteLinkedEnvironment(*item, environmentPath, contents);
        // chain belongs to this item and stops cycles: with A referring to B and B back to A, the
        // walk ends at the second A. seenTemplates spans all items and keeps a shared template
        // from being listed twice, without ending the walk.
        QSet<QString> chain;
        QString ref = item->templateRef;
        while (!ref.isEmpty() && !chain.contains(ref) && chain.size() < MaxTemplateChain) {
            chain.insert(ref);
            std::shared_ptr<ZItem> templ = ZItem::loadFromDir(templateFolder, ref);
            // A template that cannot be loaded ends the chain without a warning; those found
            // before it stay in the list.
            if (!templ)
                break;
            if (!seenTemplates.contains(ref)) {
                seenTemplates.insert(ref);
                contents.templates.append(templ);
                collectReferences(*templ, dataFolder, contents);
            }
            ref = templ->templateRef;
        }
    }
    return contents;
}

// Links into the hosted web app of a home media server only work for the
// sender's own server.
bool isMediaServerLink(const QString& target)
{
    static const QString host = QStringLiteral("https://app.plex.tv");
    const QString lower = target.toLower();
    return lower.contains(host + QStringLiteral("/desktop/#!/server/"))
        || lower.contains(host + QStringLiteral("/desktop/#!/media/"));
}

// One regular file entry (rw-r--r--) from `sourcePath`.
bool addFile(QuaZip& zip, const QString& sourcePath, const QString& entryName)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QuaZipNewInfo info(entryName, sourcePath);
    // The upper 16 bits of a zip entry's external attributes hold the Unix mode: 0100000 marks a
    // regular file and 0644 its permissions. Setting it here replaces whatever mode was taken from
    // the source file.
    info.externalAttr = quint32(0100644) << 16;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info))
        return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool good = true;
    // Copies in blocks of 256 KiB, so a large data file is never held in memory whole. A 600 KiB
    // file takes reads of 256, 256 and 88 KiB, then a read of 0 that ends the loop. A read error
    // or a short write makes the result false.
    while (good) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0)
            good = false;
        if (got <= 0)
            break;
        good = out.write(buffer.constData(), got) == got;
    }
    // Closing finishes the entry and can itself fail, so the zip error is read afterwards.
    out.close();
    return good && out.getZipError() == 0;
}

// Turns a failed entry into a warning instead of stopping the export. The warning names the entry,
// the log names the source path.
void addEntry(QuaZip& zip, const QString& sourcePath, const QString& entryName, ZEnvArchive::ExportResult& result)
{
    if (addFile(zip, sourcePath, entryName))
        return;
    result.warnings.append(QStringLiteral("Could not pack %1").arg(entryName));
    qCWarning(lcUI).noquote() << "ZEnvArchive export: could not pack" << sourcePath;
}

// Items that need no change are packed directly from their library file. Changed ones are saved to
// the temporary folder and packed from there, so the library keeps its targets.
void addItems(QuaZip& zip, const QList<std::shared_ptr<ZItem>>& items, const QDir& folder, const QString& prefix,
    const QString& stagingName, const QTemporaryDir& temp, const ZEnvArchive::ExportOptions& options,
    ZEnvArchive::ExportResult& result)
{
    for (const std::shared_ptr<ZItem>& item : items) {
        const QString fileName = item->filename + QStringLiteral(".itm");
        const QString source = folder.filePath(fileName);
        const QString entry = prefix + fileName;
        if (!ZEnvArchive::prepareForExport(*item, options)) {
            addEntry(zip, source, entry, result);
            continue;
        }
        // Items and templates get separate staging folders, because an item and a template may
        // share a file name and QFile::copy refuses to overwrite an existing file.
        const QDir staging(temp.filePath(stagingName));
        const QString staged = staging.filePath(fileName);
        // The steps depend on each other in this order, and the first failure skips the rest. The
        // item is then left out altogether; packing its library file instead would ship the values
        // that were to be cleared.
        if (!QDir().mkpath(staging.path()) || !QFile::copy(source, staged) || !item->saveToDir(staging)) {
            result.warnings.append(QStringLiteral("Could not prepare %1").arg(item->filename));
            continue;
        }
        addEntry(zip, staged, entry, result);
    }
}

// Names are written even when values are cleared, so the importer still learns which variables are
// needed. A cleared variable ROOT becomes an object with name "ROOT" and an empty path.
QByteArray variablesJson(const QStringList& names, const ZEnvArchive::ExportOptions& options)
{
    QJsonArray array;
    ZPathVariables* variables = ZPathVariables::instance();
    for (const QString& name : names) {
        array.append(QJsonObject{{QStringLiteral("name"), name},
            {QStringLiteral("path"), options.clearVariableValues ? QString() : variables->value(name)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Moves `part` onto `destination` with rename(2), which replaces an old file
// in one step; copying is the fallback across file systems, and an old file
// is only removed once the copy is complete next to it.
bool putInPlace(const QString& part, const QString& destination)
{
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    const QString staged = destination + QStringLiteral(".new");
    // QFile::copy fails if its destination exists, so a leftover from an interrupted run would
    // block the fallback.
    QFile::remove(staged);
    if (!QFile::copy(part, staged))
        return false;
    // Both names are now in the same folder, so this rename does not cross file systems. On
    // failure the part file is left for the caller to remove.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(staged);
        return false;
    }
    QFile::remove(part);
    return true;
}

} // namespace

// The first matching rule decides, so the order matters. Data files come first and follow their
// own options: a withheld one is cleared even when clearFilePaths is off.
ZEnvArchive::ShareDecision ZEnvArchive::shareTarget(const QString& target, const QString& targetType,
    const QHash<QString, QVariant>& settings, const ExportOptions& options)
{
    if (target.isEmpty())
        return Keep;
    const QString dataFile = ZTargetResolve::dataFileName(target, targetType, settings);
    if (!dataFile.isEmpty())
        return options.includeDataFiles && !options.withheldDataFiles.contains(dataFile) ? ShipDataFile : Clear;
    if (!options.clearFilePaths)
        return Keep;
    // Tested before the path rules, so a target such as "${ROOT}/a.txt" stays as written. What its
    // variables stand for is governed by clearVariableValues in variablesJson.
    if (target.contains(QLatin1String("${")))
        return Keep;
    if (settings.value(QStringLiteral("isLink")).toBool())
        return Clear;
    if (ZPathUtils::containsAbsolutePath(target))
        return Clear;
    if (isMediaServerLink(target))
        return Clear;
    return Keep;
}

// The return value tells addItems whether a staged copy is needed. Keep and ShipDataFile both
// leave the target alone.
bool ZEnvArchive::prepareForExport(ZItem& item, const ExportOptions& options)
{
    bool changed = false;
    if (!item.target.isEmpty() && shareTarget(item.target, item.targetType, item.settings, options) == Clear) {
        item.target.clear();
        changed = true;
    }
    const QString parameters = QStringLiteral("inputParameters");
    if (options.clearFilePaths && item.settings.contains(parameters)
        && ZPathUtils::containsAbsolutePath(item.settings.value(parameters).toString())) {
        // The whole text is blanked, not just the path in it, and the key stays present with an
        // empty string.
        item.settings.insert(parameters, QString());
        changed = true;
    }
    return changed;
}

// Takes no export options, so it also lists files the user may go on to withhold. A file that
// disappears after collection is reported with size 0.
QList<ZEnvArchive::DataFile> ZEnvArchive::dataFiles(const QString& environmentFile)
{
    QList<DataFile> files;
    const EnvironmentContents contents = collectContents(environmentFile);
    const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
    for (const QString& name : contents.dataFileNames)
        files.append({name, QFileInfo(dataFolder.filePath(name)).size()});
    return files;
}

// ok is set at the very end, so each early return reports failure through error. A successful
// result can still carry warnings.
ZEnvArchive::ExportResult ZEnvArchive::exportEnvironment(
    const QString& environmentPath, const QString& destinationPath, const ExportOptions& options)
{
    ExportResult result;
    EnvironmentContents contents = collectContents(environmentPath);
    if (!contents.loaded) {
        result.error = QStringLiteral("The environment file could not be read.");
        return result;
    }
    result.warnings = contents.warnings;
    // Holds the staged items and variables.json; it must live until they are packed, and its
    // destructor deletes the folder on every return.
    const QTemporaryDir temp;
    if (!temp.isValid()) {
        result.error = QStringLiteral("No temporary folder available.");
        return result;
    }
    // The zip is written straight into the file next to the destination; it
    // takes the destination's name only once it is complete.
    const QString part = destinationPath + QStringLiteral(".part");
    QFile::remove(part);
    const QString saveError = QStringLiteral("The archive could not be saved to %1.").arg(destinationPath);
    {
        // The zip goes through a file opened here: QuaZip's own file
        // handling for a named archive is not relied on.
        QFile partFile(part);
        // Declared after partFile so that it is destroyed first, while the device it writes to
        // still exists. The enclosing block ends both before the file is renamed.
        QuaZip zip(&partFile);
        if (!partFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || !zip.open(QuaZip::mdCreate)) {
            partFile.close();
            QFile::remove(part);
            // A missing destination folder gets the message that names the destination; other
            // causes get the general one.
            result.error
                = QFileInfo(part).dir().exists() ? QStringLiteral("The archive could not be created.") : saveError;
            return result;
        }
        const QDir envFolder = libraryFolder(QStringLiteral("env"));
        addEntry(zip, environmentPath, QStringLiteral("env/") + QFileInfo(environmentPath).fileName(), result);
        if (ZPathUtils::isSafeFileName(contents.backgroundFile)
            && QFileInfo(envFolder.filePath(contents.backgroundFile)).isFile()) {
            addEntry(zip, envFolder.filePath(contents.backgroundFile), QStringLiteral("bg/") + contents.backgroundFile,
                result);
        }
        // Clears targets in contents.items, which is harmless to the steps below because they work
        // from the name lists collected earlier.
        addItems(zip, contents.items, libraryFolder(QStringLiteral("itm")), QStringLiteral("itm/"),
            QStringLiteral("items"), temp, options, result);
        addItems(zip, contents.templates, ZItem::templateDir(), QStringLiteral("itm/templates/"),
            QStringLiteral("templates"), temp, options, result);
        const QDir dtgFolder = libraryFolder(QStringLiteral("dtg"));
        for (const QString& name : contents.datatagNames) {
            const QString fileName = name + QStringLiteral(".dtg");
            if (ZPathUtils::isSafeFileName(fileName) && QFileInfo(dtgFolder.filePath(fileName)).isFile())
                addEntry(zip, dtgFolder.filePath(fileName), QStringLiteral("dtg/") + fileName, result);
        }
        if (options.includeDataFiles) {
            const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
            for (const QString& name : contents.dataFileNames) {
                // Mirrors the data file rule in shareTarget: a file skipped here has its target
                // cleared there. Change both together, or items will refer to files that were not
                // shipped.
                if (!options.withheldDataFiles.contains(name))
                    addEntry(zip, dataFolder.filePath(name), QStringLiteral("itm/data/") + name, result);
            }
        }
        if (!contents.variableNames.isEmpty()) {
            const QString path = temp.filePath(QStringLiteral("variables.json"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(variablesJson(contents.variableNames, options)) >= 0) {
                // Writes are buffered, so the file has to be closed before addEntry opens the same
                // path for reading.
                file.close();
                addEntry(zip, path, QStringLiteral("variables.json"), result);
            }
        }
        // Closing writes the zip's central directory, without which the archive cannot be read, so
        // success is judged after this point.
        zip.close();
        const bool flushed = partFile.flush() && partFile.error() == QFileDevice::NoError;
        partFile.close();
        if (zip.getZipError() != 0 || !flushed) {
            QFile::remove(part);
            result.error = QStringLiteral("The archive could not be written.");
            return result;
        }
    }
    if (!putInPlace(part, destinationPath)) {
        QFile::remove(part);
        result.error = saveError;
        return result;
    }
    result.ok = true;
    return result;
}
