/*
 * Reads an environment archive, a zip, in two passes. planImport inflates every entry once to
 * count, verify and sort it, writes nothing into the library, and returns a plan that holds either
 * an error or the entries, clashes and offered variables. applyImport takes that plan with the
 * user's choices, opens the archive again and writes each entry straight into its library folder.
 * It then rewrites references to files that had to take a new name and merges the path variables
 * last. Both passes share inflateCurrent and the kindRules table, so the limits and magic checks
 * are the same.
 */
#include "ZEnvArchive.h"

#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZTargetResolve.h"
#include "ZTestHooks.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace {

// variables.json larger than this is passed over like a malformed one.
constexpr qint64 MaxVariablesBytes = 4 * 1024 * 1024;

// Ties an archive folder to what may come out of it. An empty `ending` accepts every name, because
// endsWith("") is true, and empty `magics` means the content is not checked, as for backgrounds
// and data files. A kind may list several magics, and one match is enough.
struct KindRule
{
    const char* prefix;
    ZEnvArchive::Kind kind;
    const char* ending;
    QList<QByteArray> magics;
};

// Tested in this order: the longer item prefixes after the shorter ones
// would never match, so templates and data come before items.
const QList<KindRule>& kindRules()
{
    static const QList<KindRule> rules = {
        {"env/", ZEnvArchive::Environment, ".env", {QByteArrayLiteral("ZENV")}},
        {"bg/", ZEnvArchive::Background, "", {}},
        {"dtg/", ZEnvArchive::DataTagDefinition, ".dtg", {QByteArrayLiteral("ZDTG"), QByteArrayLiteral("ZDTH")}},
        {"itm/templates/", ZEnvArchive::Template, ".itm", {QByteArrayLiteral("ZITM")}},
        {"itm/data/", ZEnvArchive::File, "", {}},
        {"itm/", ZEnvArchive::Item, ".itm", {QByteArrayLiteral("ZITM")}},
    };
    return rules;
}

// The first matching prefix wins: "itm/templates/a.itm" gives Template, although "itm/" would
// match it too. The result is null for a name under no known folder, such as "readme.txt". The
// pointer leads into the static list and stays valid.
const KindRule* ruleFor(const QString& entryName)
{
    for (const KindRule& rule : kindRules()) {
        if (entryName.startsWith(QLatin1String(rule.prefix)))
            return &rule;
    }
    return nullptr;
}

// Reverse lookup for writeEntry, which knows only the kind stored in the plan. It relies on each
// kind having one row in the table.
const KindRule* ruleOf(ZEnvArchive::Kind kind)
{
    for (const KindRule& rule : kindRules()) {
        if (rule.kind == kind)
            return &rule;
    }
    return nullptr;
}

// Returns the text to show the user, or an empty string when the name may be used. planImport
// refuses the whole archive on a non-empty result, even for an entry it would otherwise have
// skipped.
QString unsafeNameReason(const QString& name)
{
    static const QRegularExpression drive(QStringLiteral("\\A[A-Za-z]:"));
    // A part that leaves its folder is refused; dots inside a name
    // ("itm/..notes..itm") are just a name.
    const QStringList parts = name.split(QLatin1Char('/'));
    const bool leavesFolder
        = std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part == QLatin1String(".."); });
    // A backslash is refused anywhere, since Windows reads it as a separator and the split on '/'
    // would not see the ".." in "itm\..\a". The drive test also catches "C:a", which has no slash
    // at all.
    if (leavesFolder || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || drive.match(name).hasMatch())
        return QStringLiteral("The archive entry \"%1\" has an unsafe name; the archive was not imported.").arg(name);
    return QString();
}

// Archives made on Unix keep the file mode in the upper 16 bits of the external attributes.
// Masking with 0170000 leaves the file type: 0120777 gives 0120000, a link, while 0100644 gives
// 0100000, a regular file.
bool isSymlink(const QuaZipFileInfo64& info)
{
    const quint32 mode = info.externalAttr >> 16;
    return (mode & 0170000) == 0120000;
}

// Damaged: the entry cannot be read back as the archive recorded it (a
// stream error, an early end, another size or another checksum). Failed:
// the bytes could not be kept.
enum class Inflate { Ok, Failed, Damaged, TooLarge, Bomb };

// Inflates the current entry into `sink` (may be null), counting the bytes
// as they come; stops as soon as `limit` or the inflation ratio would be
// passed. `compressed` bounds the ratio check. The bytes that came out are
// checked against the size and CRC-32 the archive's directory records for
// the entry: the inflater itself checks the CRC only of an entry it read to
// its recorded end, and a damaged stream can end early.
Inflate inflateCurrent(QuaZip& zip, QIODevice* sink, qint64 limit, qint64 compressed, qint64* count)
{
    *count = 0;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info))
        return Inflate::Damaged;
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return Inflate::Damaged;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // Keeps the division below valid for an entry whose compressed size is given as zero.
    const qint64 ratioBase = std::max<qint64>(compressed, 1);
    Inflate outcome = Inflate::Ok;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (true) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            outcome = Inflate::Damaged;
            break;
        }
        if (got == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(got));
        *count += got;
        // Tested before the write, so the sink never gets a byte beyond `limit`. `*count` already
        // includes the block just read, so it can end up above `limit`, but only together with
        // TooLarge.
        if (*count > limit) {
            outcome = Inflate::TooLarge;
            break;
        }
        // Small entries are let through whatever their ratio, since short repetitive text
        // compresses very well. Dividing instead of multiplying keeps the test clear of overflow;
        // the quotient is rounded down, so 2500 bytes out of 1000 count as 2.
        if (*count > ZEnvArchive::RatioCheckBytes && *count / ratioBase > ZEnvArchive::MaxRatio) {
            outcome = Inflate::Bomb;
            break;
        }
        if (sink && sink->write(buffer.constData(), got) != got) {
            outcome = Inflate::Failed;
            break;
        }
    }
    // Has to come before getZipError, because closing the entry is when the zip library reports a
    // checksum mismatch.
    in.close();
    // Only an Ok outcome is compared with the directory. After an early stop the count and
    // checksum cover part of the entry and would turn TooLarge or Bomb into Damaged.
    if (outcome == Inflate::Ok
        && (in.getZipError() != UNZ_OK || quint64(*count) != info.uncompressedSize || crc != info.crc))
        outcome = Inflate::Damaged;
    return outcome;
}

// At most this many damaged entries are named in the message; the rest are counted.
constexpr int MaxNamedDamagedEntries = 12;

// With 15 damaged entries, 12 are named and the last line reads "and 3 more".
QString damagedArchiveMessage(const QString& archivePath, const QStringList& entries)
{
    QStringList named = entries.mid(0, MaxNamedDamagedEntries);
    if (entries.size() > named.size())
        named.append(QStringLiteral("and %1 more").arg(entries.size() - named.size()));
    const QString what = entries.size() == 1
        ? QStringLiteral("1 entry does not match the size and checksum the archive records for it")
        : QStringLiteral("%1 entries do not match the sizes and checksums the archive records for them")
              .arg(entries.size());
    // The three texts go in through one arg() call, so a "%2" inside a file name is left alone and
    // not taken for a placeholder.
    return QStringLiteral("The archive %1 is damaged: %2:\n%3\n\nNothing was imported. Ask for a new copy of the "
                          "archive.")
        .arg(QDir::toNativeSeparators(archivePath), what, named.join(QLatin1Char('\n')));
}

// A head shorter than four bytes equals none of the magics, so an empty or cut-off file fails for
// kinds that have them.
bool hasMagic(const QByteArray& head, const KindRule& rule)
{
    return rule.magics.isEmpty() || rule.magics.contains(head.left(4));
}

// An unreadable file gives an empty array, which hasMagic then rejects for kinds with magics.
QByteArray readHead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
}

// Lenient by design of its checks: bytes that are not a JSON array give an empty list, and a
// member that is no object or has an invalid name is passed over. A missing "path" becomes an
// empty value. The user's own value is recorded now, so later comparisons use the state at
// planning time.
QList<ZEnvArchive::SharedVariable> readVariables(const QByteArray& bytes)
{
    QList<ZEnvArchive::SharedVariable> variables;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return variables;
    ZPathVariables* registry = ZPathVariables::instance();
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        if (!ZPathVariables::isValidName(name))
            continue;
        variables.append({name, object.value(QStringLiteral("path")).toString().trimmed(), registry->value(name)});
    }
    return variables;
}

// The comparison is case-sensitive, and a name without the ending comes back unchanged, so it can
// be applied to names that may or may not carry it.
QString stripEnding(const QString& name, const QString& ending)
{
    return name.endsWith(ending) ? name.left(name.size() - ending.size()) : name;
}

// -1 means no override. ZTestHooks::setEnvArchiveFreeSpace stores here, and a negative value
// brings the real disk query back; 0 is a valid override and stands for a full disk.
std::atomic<qint64>& freeSpaceOverride()
{
    static std::atomic<qint64> bytes{-1};
    return bytes;
}

// Bytes free for the library on its disk; negative when unknown.
qint64 libraryFreeSpace()
{
    const qint64 set = freeSpaceOverride().load();
    return set >= 0 ? set : QStorageInfo(ZM::dataRoot()).bytesAvailable();
}

} // namespace

bool ZEnvArchive::ImportPlan::hasConflicts() const
{
    // A file that exists with the same content needs no decision: applyImport keeps the user's
    // copy without looking at the choices.
    return std::any_of(entries.cbegin(), entries.cend(), [](const ImportEntry& e) { return e.exists && !e.identical; });
}

// Must stay the same condition as the one applyImport uses before setVariable; otherwise the user
// is asked about values that are not applied, or not asked about ones that are.
bool ZEnvArchive::ImportPlan::hasOfferedVariables() const
{
    return std::any_of(sharedVariables.cbegin(), sharedVariables.cend(),
        [](const SharedVariable& v) { return !v.theirValue.isEmpty() && v.theirValue != v.yourValue; });
}

// Environments and backgrounds share one folder. Name clashes therefore have to be looked for by
// destination path and not by kind, which both planImport and applyImport do.
QString ZEnvArchive::destinationDir(Kind kind)
{
    switch (kind) {
    case Environment:
    case Background:
        return libraryFolder(QStringLiteral("env")).absolutePath();
    case Item:
        return libraryFolder(QStringLiteral("itm")).absolutePath();
    case Template:
        return ZItem::templateDir().absolutePath();
    case File:
        return libraryFolder(QStringLiteral("itm/data")).absolutePath();
    case DataTagDefinition:
        return libraryFolder(QStringLiteral("dtg")).absolutePath();
    }
    return QString();
}

QString ZEnvArchive::kindLabel(Kind kind)
{
    switch (kind) {
    case Environment:
        return QStringLiteral("Environment");
    case Background:
        return QStringLiteral("Background");
    case Item:
        return QStringLiteral("Item");
    case Template:
        return QStringLiteral("Template");
    case File:
        return QStringLiteral("File");
    case DataTagDefinition:
        return QStringLiteral("DataTag definition");
    }
    return QString();
}

void ZTestHooks::setEnvArchiveFreeSpace(qint64 bytes)
{
    freeSpaceOverride().store(bytes);
}

ZEnvArchive::ImportPlan ZEnvArchive::planImport(const QString& archivePath)
{
    ImportPlan plan;
    plan.archivePath = archivePath;
    const QString notAnArchive = QStringLiteral("This file is not an environment archive, or it is empty.");
    QFile archiveFile(archivePath);
    QuaZip zip(&archiveFile);
    // The order matters: the file must be open before the zip reads from it, and the entry count
    // means something only once the zip is open.
    if (!archiveFile.open(QIODevice::ReadOnly) || !zip.open(QuaZip::mdUnzip) || zip.getEntriesCount() <= 0) {
        plan.error = notAnArchive;
        return plan;
    }
    const QString tooMany
        = QStringLiteral("The archive holds more than %1 entries; it was not imported.").arg(MaxEntries);
    if (zip.getEntriesCount() > MaxEntries) {
        plan.error = tooMany;
        return plan;
    }
    const qint64 archiveSize = QFileInfo(archivePath).size();
    const qint64 freeSpace = libraryFreeSpace();
    // The budget is the smaller of free space and MaxTotalBytes. With 2 GiB free the disk sets it
    // and the message blames the disk; with plenty free, or an unknown amount, the fixed limit
    // applies.
    const bool diskBound = freeSpace >= 0 && freeSpace < MaxTotalBytes;
    const qint64 budget = diskBound ? freeSpace : MaxTotalBytes;
    // Empties what the user could act on, so a refused plan carries no entries, variables or
    // environment. skippedEntries keeps the names gathered so far.
    const auto refuse = [&plan](const QString& error) {
        plan.entries.clear();
        plan.sharedVariables.clear();
        plan.environmentEntry.clear();
        plan.error = error;
        return plan;
    };
    // The second text spells the limit out as 8 GiB, so a change to MaxTotalBytes has to be
    // repeated here.
    const auto tooLarge = [diskBound](const QString& entryName) {
        return diskBound
            ? QStringLiteral("The archive needs more room than the library's disk has free (at \"%1\"); it was not "
                             "imported.")
                  .arg(entryName)
            : QStringLiteral("The archive unpacks to more than 8 GiB (at \"%1\"); it was not imported.").arg(entryName);
    };

    // The sizes the directory declares come first: an archive that says it
    // is too large is refused before a byte of it is inflated.
    qint64 declared = 0;
    int listed = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Counted again while walking, because the number tested above is what the archive states
        // about itself, not how many entries the walk yields.
        if (++listed > MaxEntries)
            return refuse(tooMany);
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return refuse(notAnArchive);
        // Each size is capped just above the limit before it is added. `declared` is at most
        // `budget` beforehand, so the sum cannot overflow, and a capped entry alone still exceeds
        // the budget.
        declared += qint64(std::min<quint64>(info.uncompressedSize, quint64(MaxTotalBytes) + 1));
        if (declared > budget)
            return refuse(tooLarge(info.name));
    }

    // Holds the copies needed for magic checks and comparisons. Its destructor removes the folder,
    // so every return below cleans up what is left in it.
    const QTemporaryDir temp;
    if (!temp.isValid()) {
        plan.error = QStringLiteral("No temporary folder available.");
        return plan;
    }

    qint64 total = 0;
    int seen = 0;
    int extractions = 0;
    QByteArray variables;
    bool hasVariables = false;
    QHash<QString, QString> destinations; // destination file -> entry name
    QStringList damaged;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++seen > MaxEntries)
            return refuse(tooMany);
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return refuse(notAnArchive);
        const QString entryName = info.name;
        const QString unsafe = unsafeNameReason(entryName);
        if (!unsafe.isEmpty())
            return refuse(unsafe);
        if (isSymlink(info)) {
            return refuse(QStringLiteral("The archive entry \"%1\" is a symbolic link; the archive was not imported.")
                              .arg(entryName));
        }
        if (entryName.endsWith(QLatin1Char('/')))
            continue;

        const KindRule* rule = ruleFor(entryName);
        const QString name = entryName.section(QLatin1Char('/'), -1);
        const bool isVariables = entryName == QLatin1String("variables.json");
        // Only the last part of the entry name is used, so "itm/sub/a.itm" is treated as "a.itm"
        // in the item folder. Subfolders are not recreated.
        bool accepted = rule && ZPathUtils::isSafeFileName(name) && name.endsWith(QLatin1String(rule->ending));
        QString folder;
        bool exists = false;
        if (accepted) {
            folder = destinationDir(rule->kind);
            exists = QFileInfo::exists(QDir(folder).filePath(name));
        }
        // Every entry is inflated once, so what the archive holds is counted
        // in bytes that really come out, never in what its header claims.
        const bool keep = isVariables || (accepted && (!rule->magics.isEmpty() || exists));
        // The name is taken before `extractions` grows, and the file is created only in the `keep`
        // branch. The first kept entry is "1", the next "2", and entries in between use up no
        // number.
        QFile checkFile(temp.filePath(QString::number(extractions + 1)));
        QBuffer memory(&variables);
        QIODevice* sink = nullptr;
        if (isVariables) {
            // Nothing of an earlier variables.json may stay behind, so if the archive has two, the
            // later one counts.
            variables.clear();
            memory.open(QIODevice::WriteOnly);
            sink = &memory;
        } else if (keep) {
            ++extractions;
            sink = checkFile.open(QIODevice::WriteOnly) ? &checkFile : nullptr;
        }
        qint64 count = 0;
        // An entry cannot take up more room than the archive file. In a 1000-byte archive a
        // claimed compressed size of 1 GB is cut to 1000, so an inflated claim cannot hide a high
        // ratio.
        const qint64 compressed = std::min<qint64>(qint64(info.compressedSize), archiveSize);
        // The limit is what earlier entries left of the budget. It is never negative, since an
        // entry that passes it ends the import plan at once.
        const Inflate outcome = inflateCurrent(zip, sink, budget - total, compressed, &count);
        total += count;
        if (outcome == Inflate::TooLarge)
            return refuse(tooLarge(entryName));
        if (outcome == Inflate::Bomb) {
            return refuse(QStringLiteral("The archive entry \"%1\" expands more than %2 times; the archive was not "
                                         "imported.")
                              .arg(entryName)
                              .arg(MaxRatio));
        }
        // Flushes the copy to disk before readHead and sameFileContent open it by path.
        checkFile.close();
        if (outcome == Inflate::Damaged) {
            // Every entry is still read, so the message names them all.
            damaged.append(entryName);
            if (keep)
                QFile::remove(checkFile.fileName());
            continue;
        }
        if (isVariables) {
            hasVariables = outcome == Inflate::Ok && count <= MaxVariablesBytes;
            continue;
        }
        // These entries are left out without refusing the archive: unknown folders, wrong endings,
        // and copies that could not be written to the temporary folder.
        if (!accepted || outcome != Inflate::Ok || (keep && !sink)) {
            plan.skippedEntries.append(entryName);
            continue;
        }
        // Kinds with magics are always kept, so the copy exists here.
        if (!rule->magics.isEmpty() && !hasMagic(readHead(checkFile.fileName()), *rule)) {
            plan.skippedEntries.append(entryName);
            continue;
        }
        const QString destination = QDir(folder).filePath(name);
        // Different entries can end in one file: "env/a.env" and "env/sub/a.env" do, and so do
        // "env/a.env" and "bg/a.env", because both kinds share a folder. Writing both would
        // silently lose the first.
        const auto clash = destinations.constFind(destination);
        if (clash != destinations.cend()) {
            return refuse(
                QStringLiteral("The archive entries \"%1\" and \"%2\" would both be written to %3; the archive "
                               "was not imported.")
                    .arg(clash.value(), entryName, name));
        }
        destinations.insert(destination, entryName);
        ImportEntry entry;
        entry.archivePath = entryName;
        entry.kind = rule->kind;
        entry.name = name;
        entry.exists = exists;
        entry.identical = exists && ZPathUtils::sameFileContent(destination, checkFile.fileName());
        entry.size = count;
        plan.entries.append(entry);
        if (keep)
            QFile::remove(checkFile.fileName());
    }
    if (zip.getZipError() != UNZ_OK && seen == 0)
        return refuse(notAnArchive);
    // A damaged archive is refused whole: a short or altered copy of an item
    // would otherwise be offered to replace the good one.
    if (!damaged.isEmpty())
        return refuse(damagedArchiveMessage(archivePath, damaged));

    const QString baseName = QFileInfo(archivePath).completeBaseName();
    for (const ImportEntry& entry : std::as_const(plan.entries)) {
        if (entry.kind != Environment)
            continue;
        // The first environment is taken, and a later one replaces it only if it is named like the
        // archive. In Lab.zip with A.env and Lab.env the result is Lab.env in either order.
        if (plan.environmentEntry.isEmpty() || stripEnding(entry.name, QStringLiteral(".env")) == baseName)
            plan.environmentEntry = entry.archivePath;
    }
    // Unlike refuse(), this keeps the entries for display, but applyImport still stops on the
    // error.
    if (plan.environmentEntry.isEmpty())
        plan.error = QStringLiteral("No environment was found in this archive.");
    if (hasVariables)
        plan.sharedVariables = readVariables(variables);
    return plan;
}

namespace {

// Passes writes on to `out` and keeps the first bytes for the magic check.
class HeadTee : public QIODevice
{
public:
    explicit HeadTee(QIODevice* out)
        : m_out(out)
    {
        // QIODevice rejects writes on a device that is not open, so the constructor opens it.
        open(QIODevice::WriteOnly);
    }
    QByteArray head;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // The head may arrive in pieces: after a write of 3 bytes, a following one of 5 adds only
        // its first byte.
        if (head.size() < 4)
            head.append(data, std::min<qint64>(size, 4 - head.size()));
        // Handing back the result of `out` makes a short write show up in inflateCurrent as
        // Failed.
        return m_out->write(data, size);
    }

private:
    QIODevice* m_out;
};

// Writes the entry as a fresh regular file at `path`: inflated straight from
// the archive into an atomic save, no more bytes than planning counted, and
// with the magic checked again in case the archive changed in between.
bool writeEntry(QuaZip& zip, const ZEnvArchive::ImportEntry& entry, const QString& path)
{
    // Looked up by exact case, since two entries may differ only in that. A zip that did not open
    // fails here, which is how applyImport learns of it.
    if (!zip.isOpen() || !zip.setCurrentFile(entry.archivePath, QuaZip::csSensitive))
        return false;
    const KindRule* rule = ruleOf(entry.kind);
    QuaZipFileInfo64 info;
    if (!rule || !zip.getCurrentFileInfo(&info) || isSymlink(info))
        return false;
    return writeFileAtomically(path, [&](QIODevice* out) {
        qint64 count = 0;
        HeadTee tee(out);
        // Passing entry.size as the compressed size keeps the ratio at 1 or below, as planning has
        // already judged it. The limit stops a longer entry, and the final comparison of the count
        // catches a shorter one.
        return inflateCurrent(zip, &tee, entry.size, entry.size, &count) == Inflate::Ok && count == entry.size
            && hasMagic(tee.head, *rule);
    });
}

} // namespace

ZEnvArchive::ImportResult ZEnvArchive::applyImport(
    const ImportPlan& plan, const QHash<QString, Choice>& choices, const QSet<QString>& takeTheirs)
{
    ImportResult result;
    if (!plan.error.isEmpty()) {
        result.error = plan.error;
        return result;
    }
    QFile archiveFile(plan.archivePath);
    QuaZip zip(&archiveFile);
    // A failure to open is not an early return: writeEntry then fails for each entry to be
    // written, and all of them are listed in notWritten.
    if (archiveFile.open(QIODevice::ReadOnly))
        zip.open(QuaZip::mdUnzip);

    // Keyed by folder, not kind, as environments and backgrounds share one.
    QHash<QString, QSet<QString>> used; // folder -> names written by this import
    QHash<QString, QString> itemRenames;
    QHash<QString, QString> backgroundRenames;
    QHash<QString, QString> templateRenames;
    QHash<QString, QString> datatagRenames;
    QHash<QString, QString> dataFileRenames;
    QList<std::pair<Kind, QString>> writtenItems; // kind, file name without ".itm"
    QStringList writtenEnvironments;
    bool templatesChanged = false;

    for (const ImportEntry& entry : plan.entries) {
        const QString folder = destinationDir(entry.kind);
        const QDir dir(folder);
        const bool isChosenEnvironment = entry.archivePath == plan.environmentEntry;
        QString target = entry.name;
        if (entry.exists) {
            // Without a recorded choice both files are kept, so a missing answer never overwrites
            // the user's file. Any choice other than KeepMine and KeepBoth leaves `target` as it
            // is and replaces the file.
            const Choice choice = entry.identical ? KeepMine : choices.value(entry.archivePath, KeepBoth);
            if (choice == KeepMine) {
                // The kept file still has to be reported, so the caller can find the environment
                // even though nothing was written.
                if (isChosenEnvironment)
                    result.environmentPath = dir.filePath(entry.name);
                continue;
            }
            if (choice == KeepBoth) {
                // Numbering starts at 2 and goes on until the name is free both on disk and among
                // names this import has used. The second test also covers names whose write
                // failed.
                for (int n = 2;; ++n) {
                    target = ZPathUtils::numberedFileName(entry.name, n);
                    if (!QFileInfo::exists(dir.filePath(target)) && !used.value(folder).contains(target))
                        break;
                }
            }
        }
        used[folder].insert(target);
        const QString path = dir.filePath(target);
        if (!ZPathUtils::isSafeFileName(target) || !writeEntry(zip, entry, path)) {
            result.notWritten.append(entry.archivePath);
            continue;
        }
        if (target != entry.name) {
            result.importedAsCopies.append(QStringLiteral("%1 → %2").arg(entry.name, target));
            const QString itm = QStringLiteral(".itm");
            // The keys take the form the references are looked up in: items, templates and DataTag
            // definitions without their ending, backgrounds and data files with it. An item a.itm
            // written as b.itm is recorded as a → b. No other file is rewritten for a renamed
            // environment, so it needs no map.
            switch (entry.kind) {
            case Background:
                backgroundRenames.insert(entry.name, target);
                break;
            case Item:
                itemRenames.insert(stripEnding(entry.name, itm), stripEnding(target, itm));
                break;
            case Template:
                templateRenames.insert(stripEnding(entry.name, itm), stripEnding(target, itm));
                break;
            case File:
                dataFileRenames.insert(entry.name, target);
                break;
            case DataTagDefinition:
                datatagRenames.insert(
                    stripEnding(entry.name, QStringLiteral(".dtg")), stripEnding(target, QStringLiteral(".dtg")));
                break;
            case Environment:
                break;
            }
        }
        if (entry.kind == Item || entry.kind == Template) {
            const QString base = stripEnding(target, QStringLiteral(".itm"));
            writtenItems.append({entry.kind, base});
            if (entry.kind == Template)
                templatesChanged = true;
            // The store may already hold an item under the written name with its earlier content,
            // so that object is asked to reload.
            if (entry.kind == Item && entry.exists) {
                if (const std::shared_ptr<ZItem> stored = ZItem::peekItemFromStore(base))
                    stored->reloadIfStale();
            }
        }
        if (entry.kind == Environment) {
            writtenEnvironments.append(path);
            if (isChosenEnvironment)
                result.environmentPath = path;
        }
    }

    // Only environments that name a renamed file are read again: with no
    // renames there is nothing to rewrite and nothing to report.
    const bool renamesToApply = !itemRenames.isEmpty() || !backgroundRenames.isEmpty();
    if (!renamesToApply)
        writtenEnvironments.clear();
    for (const QString& envPath : std::as_const(writtenEnvironments)) {
        bool good = ZEnvJsonApi::renameReferences(envPath, itemRenames, QString(), QString(), nullptr);
        // Item renames go in as one map, backgrounds one pair per call. The call stands before `&&
        // good`, so one failure does not skip the remaining backgrounds.
        for (auto it = backgroundRenames.cbegin(); it != backgroundRenames.cend(); ++it)
            good = ZEnvJsonApi::renameReferences(envPath, {}, it.key(), it.value(), nullptr) && good;
        if (!good)
            result.notWritten.append(QFileInfo(envPath).fileName());
    }

    // Runs after all entries are written, since a template or data file may come later in the plan
    // than the item that uses it. Only items and templates from this import are changed; those the
    // user kept are not touched.
    if (!templateRenames.isEmpty() || !datatagRenames.isEmpty() || !dataFileRenames.isEmpty()) {
        for (const auto& [kind, name] : std::as_const(writtenItems)) {
            const QDir dir(destinationDir(kind));
            const std::shared_ptr<ZItem> item = ZItem::loadFromDir(dir, name);
            if (!item)
                continue;
            bool changed = false;
            const auto templ = templateRenames.constFind(item->templateRef);
            if (!item->templateRef.isEmpty() && templ != templateRenames.cend()) {
                item->templateRef = templ.value();
                changed = true;
            }
            // The ending is removed before the lookup, so a reference matches whether or not it
            // was stored with ".dtg".
            const auto tag = datatagRenames.constFind(stripEnding(item->datatagFilename, QStringLiteral(".dtg")));
            if (!item->datatagFilename.isEmpty() && tag != datatagRenames.cend()) {
                item->datatagFilename = tag.value();
                changed = true;
            }
            // The target is matched through the data file name it resolves to, ending included,
            // which is the key form of dataFileRenames. An empty result means there is no data
            // file to follow.
            const QString dataFile = ZTargetResolve::dataFileName(item->target, item->targetType, item->settings);
            const auto file = dataFileRenames.constFind(dataFile);
            if (!dataFile.isEmpty() && file != dataFileRenames.cend()) {
                item->target = file.value();
                changed = true;
            }
            if (changed && !item->saveToDir(dir))
                result.notWritten.append(name + QStringLiteral(".itm"));
        }
    }
    // Comes after the loop above, which can save templates once more; clearing earlier would let a
    // template be cached before its last change.
    if (templatesChanged)
        ZItem::clearTemplateStore();

    if (!plan.sharedVariables.isEmpty()) {
        ZPathVariables* registry = ZPathVariables::instance();
        ZPathVariables::VariableList names;
        // Every shared name is merged with an empty value, so variables the user has not defined
        // become known. The sender's paths are not taken over by this step.
        for (const SharedVariable& variable : plan.sharedVariables)
            names.append({variable.name, QString()});
        registry->mergeVariables(names);
        for (const SharedVariable& variable : plan.sharedVariables) {
            // The sender's value is set only if it is non-empty, differs from the user's value at
            // planning time and was explicitly accepted in `takeTheirs`.
            if (!variable.theirValue.isEmpty() && variable.theirValue != variable.yourValue
                && takeTheirs.contains(variable.name))
                registry->setVariable(variable.name, variable.theirValue);
        }
    }
    return result;
}
