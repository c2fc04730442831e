/*
 * Checks both steps of an import: planImport reads and judges an archive, and applyImport writes
 * what the plan accepted. Archives come from the exporter itself, from short Python scripts, or
 * from craftedZip when a directory has to claim sizes that no test could store. Refused plans are
 * mostly still handed to applyImport, and snapshots taken before and after show that nothing was
 * written. The library on disk, the ZPathVariables registry and the free-space hook are shared
 * state. Files of the user's own must therefore be written after the library is cleared, and the
 * free space set before planning.
 */
#include "tst_env_archive_support.h"

#include "ZEnvArchive.h"
#include "ZPathVariables.h"
#include "ZTestHooks.h"

#include <QDataStream>
#include <QDirIterator>
#include <QFile>

using namespace ArchiveTest;

namespace {

// The size is 32 bits wide, so one entry claims less than 4 GiB and a test needs several to pass a
// limit of 8 GiB.
struct Declared
{
    QString name;
    quint32 size; // what the directory says the entry unpacks to
};

// A zip whose directory declares the given entries and sizes with no data
// behind any of them; past 65,535 entries it carries the zip64 end records.
QByteArray craftedZip(const QList<Declared>& entries)
{
    // Local headers and directory records are built side by side in one pass, because each
    // directory record holds the offset of its local header. They are joined at the end.
    QByteArray local;
    QByteArray central;
    QDataStream l(&local, QIODevice::WriteOnly);
    QDataStream c(&central, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, while zip fields are little-endian.
    l.setByteOrder(QDataStream::LittleEndian);
    c.setByteOrder(QDataStream::LittleEndian);
    for (const Declared& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // Must be taken before the header is written. Local headers start the file, so this size
        // is the absolute offset: 0 for a first entry env/a.env, then 39 for the next, from 30
        // header bytes and 9 name bytes.
        const quint32 offset = quint32(local.size());
        // version, flags, stored, time, date, crc, compressed and full size
        l << quint32(0x04034b50) << quint16(20) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21) << quint32(0)
          << quint32(0) << entry.size << quint16(name.size()) << quint16(0);
        // writeRawData leaves out the length that operator<< would put before a byte array; the
        // name's length already stands in the header.
        l.writeRawData(name.constData(), int(name.size()));
        // The compressed size is 0 and the full size is the claimed one, so a reader that trusts
        // the directory sees gigabytes while the file holds just headers.
        c << quint32(0x02014b50) << quint16(20) << quint16(20) << quint16(0) << quint16(0) << quint16(0)
          << quint16(0x21) << quint32(0) << quint32(0) << entry.size << quint16(name.size()) << quint16(0) << quint16(0)
          << quint16(0) << quint16(0) << quint32(0) << offset;
        c.writeRawData(name.constData(), int(name.size()));
    }
    QByteArray end;
    QDataStream e(&end, QIODevice::WriteOnly);
    e.setByteOrder(QDataStream::LittleEndian);
    const quint64 count = quint64(entries.size());
    // The classic end record counts entries in 16 bits. A list one longer than MaxEntries, 100001
    // entries, does not fit and takes the zip64 path.
    const bool zip64 = count > 0xffff;
    if (zip64) {
        // The zip64 record follows the local headers and the directory directly, so their sizes
        // add up to its offset, which the locator written after it must carry.
        const quint64 record = quint64(local.size() + central.size());
        // 44 is the length of what follows this field: two versions of 2 bytes, two disk numbers
        // of 4 and four values of 8.
        e << quint32(0x06064b50) << quint64(44) << quint16(45) << quint16(45) << quint32(0) << quint32(0) << count
          << count << quint64(central.size()) << quint64(local.size());
        e << quint32(0x07064b50) << quint32(0) << record << quint32(1);
    }
    // 0xffff in the short count sends the reader to the zip64 record for the real one. The
    // directory's size and offset still fit their 32-bit fields and are written as they are.
    const quint16 shortCount = zip64 ? quint16(0xffff) : quint16(count);
    e << quint32(0x06054b50) << quint16(0) << quint16(0) << shortCount << shortCount << quint32(central.size())
      << quint32(local.size()) << quint16(0);
    return local + central + end;
}

// Every file and folder below `root`.
QStringList listing(const QString& root)
{
    QStringList names;
    // Folders and hidden files are listed too, so even an empty folder left behind by a refused
    // import would be noticed.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order, and two listings are compared as lists.
    names.sort();
    return names;
}

// Tests plan and apply against a cleared library. Archives are kept in out, and library remembers
// what an exported board looked like before it was removed.
class ArchiveImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearLibrary();
        out = ZTest::scratchDir(QStringLiteral("import"));
    }
    // The hook's value outlives the fixture object. Resetting it here, which also happens after a
    // failed assertion, keeps one test's tiny disk from refusing the next test's archive.
    void TearDown() override { ZTestHooks::setEnvArchiveFreeSpace(-1); }

    QString path(const QString& name) const { return QDir(out).filePath(name); }

    // A board with an item, a template, a definition and a data file, exported
    // to `name` and then removed from the library.
    QString exportedBoard(const QString& name = QStringLiteral("Trip.enz"))
    {
        writeTemplate(
            {QStringLiteral("films"), QString(), QStringLiteral("none"), QString(), QStringLiteral("standard")});
        writeItem({QStringLiteral("Film"), QStringLiteral("Film.mkv"), QStringLiteral("media (audio/video)"),
            QStringLiteral("films"), QStringLiteral("standard")});
        writeItem({QStringLiteral("Web"), QStringLiteral("https://example.org/")});
        writeDefinition(QStringLiteral("standard"));
        EXPECT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("Film.mkv")), "matroska"));
        const QString env = writeEnv(QStringLiteral("Trip"), {QStringLiteral("Film"), QStringLiteral("Web")});
        EXPECT_TRUE(ZEnvArchive::exportEnvironment(env, path(name), {}).ok);
        // Taken between export and clearing, so tests can compare what an import brings back with
        // what was there.
        library = snapshot(ZM::dataRoot());
        clearLibrary();
        return path(name);
    }

    // For archives that are expected to be accepted: a plan error is recorded as a failure, though
    // the import still runs. No shared variable is ticked.
    ZEnvArchive::ImportResult importAll(const QString& archive, const QHash<QString, ZEnvArchive::Choice>& choices = {})
    {
        const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
        EXPECT_EQ(plan.error, QString());
        return ZEnvArchive::applyImport(plan, choices, {});
    }

    // Library files only (the path variables file lives elsewhere).
    static QMap<QString, QByteArray> libraryFiles()
    {
        QMap<QString, QByteArray> files = snapshot(ZM::dataRoot());
        // erase returns the iterator after the removed element, so the loop advances either by
        // that or by next, never by both. Stepping on from an erased iterator would be undefined.
        for (auto it = files.begin(); it != files.end();) {
            const bool inLibrary = it.key().startsWith(QLatin1String("env/"))
                || it.key().startsWith(QLatin1String("itm/")) || it.key().startsWith(QLatin1String("dtg/"));
            it = inLibrary ? std::next(it) : files.erase(it);
        }
        return files;
    }

    QString out;
    // Filled by exportedBoard and empty in tests that do not call it. Keys are paths below the
    // data root, such as itm/Film.itm.
    QMap<QString, QByteArray> library;
};

} // namespace

TEST_F(ArchiveImport, AnExportedBoardComesBackWholeAndASecondImportWritesNothing)
{
    const QString archive = exportedBoard();
    // The board has been removed by now, so files found later that are not in this map come from
    // the import.
    const QMap<QString, QByteArray> before = libraryFiles();
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    ASSERT_EQ(plan.error, QString());
    EXPECT_FALSE(plan.hasConflicts());
    EXPECT_EQ(plan.environmentEntry, QStringLiteral("env/Trip.env"));
    const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
    EXPECT_TRUE(result.notWritten.isEmpty());
    EXPECT_TRUE(result.importedAsCopies.isEmpty());
    EXPECT_EQ(result.environmentPath, envFile(QStringLiteral("Trip")));

    // Exactly the archive's files, byte for byte, are new in the library.
    QMap<QString, QByteArray> written = libraryFiles();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        written.remove(it.key());
    QMap<QString, QByteArray> expected;
    for (const QString& entry : unzipList(archive))
        expected.insert(entry == QLatin1String("variables.json") ? entry : entry, unzipEntry(archive, entry));
    // Variables go to the registry and not to a file in env/, itm/ or dtg/, so they have no
    // counterpart among the written files.
    expected.remove(QStringLiteral("variables.json"));
    QMap<QString, QByteArray> writtenByEntry;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        // Library paths are turned back into archive paths. env/ holds environments and
        // backgrounds alike, so a file there without the .env ending belongs under bg/:
        // env/sky.png loses its first four characters and becomes bg/sky.png.
        QString key = it.key();
        if (key.startsWith(QLatin1String("env/")) && !key.endsWith(QLatin1String(".env")))
            key = QStringLiteral("bg/") + key.mid(4);
        writtenByEntry.insert(key, it.value());
    }
    EXPECT_EQ(writtenByEntry, expected);
    for (const QString& file : written.keys())
        EXPECT_FALSE(QFileInfo(QDir(ZM::dataRoot()).filePath(file)).isExecutable()) << file.toStdString();

    const QMap<QString, QByteArray> once = libraryFiles();
    const ZEnvArchive::ImportPlan again = ZEnvArchive::planImport(archive);
    // An entry whose library file holds the same bytes is no conflict, which is why a repeated
    // import makes no numbered copies.
    EXPECT_FALSE(again.hasConflicts());
    for (const ZEnvArchive::ImportEntry& entry : again.entries)
        EXPECT_TRUE(entry.exists && entry.identical) << entry.archivePath.toStdString();
    const ZEnvArchive::ImportResult second = ZEnvArchive::applyImport(again, {}, {});
    // The path is reported even though nothing had to be written, so a caller can still open the
    // board.
    EXPECT_EQ(second.environmentPath, envFile(QStringLiteral("Trip")));
    EXPECT_EQ(libraryFiles(), once);
}

// No choices are passed to applyImport, so this also fixes the default: a conflict without a
// choice keeps both files.
TEST_F(ArchiveImport, KeepBothWritesNumberedCopiesAndRewritesTheirReferences)
{
    const QString archive = exportedBoard();
    // Different library files of the same names, and Film_2 taken already.
    writeTemplate({QStringLiteral("films"), QStringLiteral("mine"), QStringLiteral("none")});
    writeItem({QStringLiteral("Film"), QStringLiteral("https://mine.example/")});
    // Film_2 is taken among the items but not among the data files. Numbers are looked for per
    // folder, so the item becomes Film_3 while its data file becomes Film_2.mkv.
    writeItem({QStringLiteral("Film_2"), QStringLiteral("https://mine.example/2")});
    writeDefinition(QStringLiteral("standard"), "mine");
    ASSERT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("Film.mkv")), "my film"));
    writeEnv(QStringLiteral("Trip"), {QStringLiteral("Film")});
    const QByteArray myFilm = ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Film.itm")));

    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    ASSERT_EQ(plan.error, QString());
    EXPECT_TRUE(plan.hasConflicts());
    const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
    EXPECT_TRUE(result.notWritten.isEmpty()) << result.notWritten.join(' ').toStdString();
    // Names are reported in the archive's order. Web.itm is missing from the list because the
    // library had nothing of that name, so it came in under its own.
    EXPECT_EQ(result.importedAsCopies,
        QStringList({QStringLiteral("Trip.env → Trip_2.env"), QStringLiteral("Film.itm → Film_3.itm"),
            QStringLiteral("films.itm → films_2.itm"), QStringLiteral("standard.dtg → standard_2.dtg"),
            QStringLiteral("Film.mkv → Film_2.mkv")}));
    EXPECT_EQ(result.environmentPath, envFile(QStringLiteral("Trip_2")));
    // The environment copy must place the renamed item. Had it kept the name Film, it would show
    // the item that was in the library before.
    EXPECT_EQ(placedItems(result.environmentPath), QStringList({QStringLiteral("Film_3"), QStringLiteral("Web")}));
    EXPECT_EQ(placedItems(envFile(QStringLiteral("Trip"))), QStringList{QStringLiteral("Film")});

    const std::shared_ptr<ZItem> copy
        = ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), QStringLiteral("Film_3"));
    ASSERT_TRUE(copy);
    // Each reference follows the file it names, and each file got its own number. The item
    // therefore points at films_2, standard_2 and Film_2.mkv rather than at the library's older
    // files.
    EXPECT_EQ(copy->templateRef, QStringLiteral("films_2"));
    EXPECT_EQ(copy->datatagFilename, QStringLiteral("standard_2"));
    EXPECT_EQ(copy->target, QStringLiteral("Film_2.mkv"));
    EXPECT_EQ(ZTest::readAll(dataFile(QStringLiteral("Film_2.mkv"))), QByteArray("matroska"));
    // Templates are rewritten as well as items; otherwise films_2 would use the library's own
    // standard definition.
    EXPECT_EQ(ZItem::loadFromDir(ZItem::templateDir(), QStringLiteral("films_2"))->datatagFilename,
        QStringLiteral("standard_2"));
    // Files already in the library are untouched.
    EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Film.itm"))), myFilm);
    EXPECT_EQ(ZTest::readAll(dataFile(QStringLiteral("Film.mkv"))), QByteArray("my film"));
    EXPECT_EQ(ZItem::loadFromDir(ZItem::templateDir(), QStringLiteral("films"))->target, QStringLiteral("mine"));
}

// Here conflicts exist for the environment and one item; the other parts of the board find their
// names free and are simply written.
TEST_F(ArchiveImport, KeepMineAndReplaceMineChooseWhatStays)
{
    const QString archive = exportedBoard();
    writeItem({QStringLiteral("Film"), QStringLiteral("https://mine.example/")});
    writeEnv(QStringLiteral("Trip"), {QStringLiteral("Film")});
    const QString mineEnv = envFile(QStringLiteral("Trip"));
    const QByteArray mineBytes = ZTest::readAll(mineEnv);
    // Choices are keyed by the path inside the archive, not by library path. Keeping mine leaves
    // the environment's bytes alone and still returns its path, while replacing puts the exported
    // bytes under the old name.
    const ZEnvArchive::ImportResult result = importAll(archive,
        {{QStringLiteral("env/Trip.env"), ZEnvArchive::KeepMine},
            {QStringLiteral("itm/Film.itm"), ZEnvArchive::ReplaceMine}});
    EXPECT_EQ(result.environmentPath, mineEnv);
    EXPECT_EQ(ZTest::readAll(mineEnv), mineBytes);
    EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Film.itm"))),
        library.value(QStringLiteral("itm/Film.itm")));
    // Neither choice gives a file a new name, so there are no copies to report.
    EXPECT_TRUE(result.importedAsCopies.isEmpty());
}

TEST_F(ArchiveImport, HostileArchivesAreRefusedWholeBeforeAnythingIsWritten)
{
    const QString root = ZM::dataRoot();
    // The folder above the data root is watched, because itm/../../evil.itm resolves to exactly
    // there: the first .. leaves itm/ and the second leaves the root.
    const QString outside = QFileInfo(root).absolutePath();
    // Put first in each script so that the archive has an environment and the refusal can come
    // only from the entry under test.
    const QString env = QStringLiteral("z.writestr('env/a.env', b'ZENV' + b'0' * 40)\n");
    struct Case
    {
        const char* name;
        QString script; // Python body writing `out`
        QString error;
    };
    // The texts pass through C++ and then Python: four backslashes here are two in the script and
    // one in the entry name. Folders below itm/ are dropped on import, so itm/sub/a.itm and
    // itm/a.itm collide. Three MiB of zeros deflate by roughly a thousand to one, far past the
    // limit of 200.
    const QList<Case> cases = {
        {"dotdot", env + QStringLiteral("z.writestr('itm/../../evil.itm', b'ZITM')\n"),
            QStringLiteral(
                "The archive entry \"itm/../../evil.itm\" has an unsafe name; the archive was not imported.")},
        {"absolute", env + QStringLiteral("z.writestr('/tmp/evil.itm', b'ZITM')\n"),
            QStringLiteral("The archive entry \"/tmp/evil.itm\" has an unsafe name; the archive was not imported.")},
        {"drive", env + QStringLiteral("z.writestr('C:/evil.itm', b'ZITM')\n"),
            QStringLiteral("The archive entry \"C:/evil.itm\" has an unsafe name; the archive was not imported.")},
        {"backslash", env + QStringLiteral("z.writestr('itm\\\\evil.itm', b'ZITM')\n"),
            QStringLiteral("The archive entry \"itm\\evil.itm\" has an unsafe name; the archive was not imported.")},
        {"duplicate", env + QStringLiteral("z.writestr('itm/a.itm', b'ZITM1')\nz.writestr('itm/a.itm', b'ZITM2')\n"),
            QStringLiteral("The archive entries \"itm/a.itm\" and \"itm/a.itm\" would both be written to a.itm; the "
                           "archive was not imported.")},
        {"samefile", env + QStringLiteral("z.writestr('itm/a.itm', b'ZITM1')\nz.writestr('itm/sub/a.itm', b'ZITM2')\n"),
            QStringLiteral(
                "The archive entries \"itm/a.itm\" and \"itm/sub/a.itm\" would both be written to a.itm; the "
                "archive was not imported.")},
        {"bomb",
            env
                + QStringLiteral("z.writestr(zipfile.ZipInfo('itm/data/zeros.bin'), b'\\0' * (3 << 20), "
                                 "zipfile.ZIP_DEFLATED)\n"),
            QStringLiteral("The archive entry \"itm/data/zeros.bin\" expands more than 200 times; the archive was not "
                           "imported.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLibrary();
        const QString archive = path(QString::fromLatin1(c.name) + QStringLiteral(".enz"));
        ASSERT_TRUE(pythonZip(archive, QStringLiteral("z = zipfile.ZipFile(out, 'w')\n") + c.script + "z.close()\n"));
        // Taken after the archive has been written, so the archive itself cannot count as a
        // change.
        const QMap<QString, QByteArray> around = snapshot(outside);
        const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
        EXPECT_EQ(plan.error, c.error);
        EXPECT_TRUE(plan.entries.isEmpty());
        // A refused plan must be harmless to apply: it hands back the same error and writes
        // nothing.
        const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(snapshot(outside), around);
        // The absolute name may lie outside the folder covered by the snapshot, so it is looked
        // for directly.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.itm")));
    }
}

TEST_F(ArchiveImport, ArchivesTooLargeForTheLibraryAreRefusedWholeFromTheirDirectory)
{
    // One TiB, set in place of the real disk's free space so that the entry and size limits are
    // what refuses the archive on any machine.
    constexpr qint64 Plenty = 1LL << 40;
    constexpr quint32 ThreeGiB = 3U << 30;
    QList<Declared> many;
    // The loop runs up to and including MaxEntries, which gives one entry too many. Padding to six
    // digits keeps the names distinct and equally long.
    for (int i = 0; i <= ZEnvArchive::MaxEntries; ++i)
        many.append({QStringLiteral("itm/data/f%1").arg(i, 6, 10, QLatin1Char('0')), 0});
    const Declared env{QStringLiteral("env/a.env"), 40};
    struct Case
    {
        const char* name;
        QList<Declared> entries;
        qint64 freeSpace;
        QString error;
    };
    // Sizes are added up in archive order, and the message names the entry that passes the limit.
    // In the size case 40 bytes and two files of 3 GiB fit under 8 GiB, and the third brings 9, so
    // c.bin is named. In the free space case 5 MiB meet a disk with 1 MiB. The last case shows
    // that 0 means a full disk, unlike the -1 that TearDown sets.
    const QList<Case> cases = {
        {"entries", many, Plenty, QStringLiteral("The archive holds more than 100000 entries; it was not imported.")},
        {"size",
            {env, {QStringLiteral("itm/data/a.bin"), ThreeGiB}, {QStringLiteral("itm/data/b.bin"), ThreeGiB},
                {QStringLiteral("itm/data/c.bin"), ThreeGiB}},
            Plenty,
            QStringLiteral("The archive unpacks to more than 8 GiB (at \"itm/data/c.bin\"); it was not imported.")},
        {"free space", {env, {QStringLiteral("itm/data/film.mkv"), 5U << 20}}, 1 << 20,
            QStringLiteral("The archive needs more room than the library's disk has free (at \"itm/data/film.mkv\"); "
                           "it was not imported.")},
        {"full disk", {env}, 0,
            QStringLiteral("The archive needs more room than the library's disk has free (at \"env/a.env\"); it was "
                           "not imported.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLibrary();
        // Gives the library something to lose, so that the comparison below covers more than an
        // empty folder.
        writeItem({QStringLiteral("Kept")});
        const QString archive = path(QString::fromLatin1(c.name) + QStringLiteral(".enz"));
        ASSERT_TRUE(ZTest::writeAll(archive, craftedZip(c.entries)));
        // planImport makes the space check, so the value has to be set before it is called.
        ZTestHooks::setEnvArchiveFreeSpace(c.freeSpace);
        const QMap<QString, QByteArray> before = snapshot(ZM::dataRoot());
        // The snapshot compares contents by file; this listing adds folders, which have no
        // contents to compare.
        const QStringList names = listing(ZM::dataRoot());
        const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
        EXPECT_EQ(plan.error, c.error);
        EXPECT_TRUE(plan.entries.isEmpty());
        EXPECT_TRUE(plan.environmentEntry.isEmpty());
        const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.environmentPath.isEmpty());
        EXPECT_EQ(snapshot(ZM::dataRoot()), before);
        EXPECT_EQ(listing(ZM::dataRoot()), names);
    }
}

TEST_F(ArchiveImport, TheFreeSpaceOfTheLibrarysDiskBoundsARealArchive)
{
    const QString archive = exportedBoard();
    const QMap<QString, QByteArray> empty = libraryFiles();
    // 64 bytes are too few for the board. Which entry goes over depends on the sizes of the
    // exported files, so just the start of the message is compared.
    ZTestHooks::setEnvArchiveFreeSpace(64);
    const ZEnvArchive::ImportPlan refused = ZEnvArchive::planImport(archive);
    EXPECT_TRUE(
        refused.error.startsWith(QStringLiteral("The archive needs more room than the library's disk has free (at \"")))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.entries.isEmpty());
    ZEnvArchive::applyImport(refused, {}, {});
    EXPECT_EQ(libraryFiles(), empty);

    // With the room it needs the same archive comes in whole.
    ZTestHooks::setEnvArchiveFreeSpace(64 << 20);
    // The archive has to be planned again: the refused plan carries its error and no entries,
    // whatever space there is now.
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    ASSERT_EQ(plan.error, QString());
    EXPECT_EQ(ZEnvArchive::applyImport(plan, {}, {}).environmentPath, envFile(QStringLiteral("Trip")));
    QMap<QString, QByteArray> exported = library;
    for (auto it = exported.begin(); it != exported.end();) {
        const bool inLibrary = it.key().startsWith(QLatin1String("env/")) || it.key().startsWith(QLatin1String("itm/"))
            || it.key().startsWith(QLatin1String("dtg/"));
        it = inLibrary ? std::next(it) : exported.erase(it);
    }
    // Names are enough here, since the round trip test above compares the bytes.
    EXPECT_EQ(libraryFiles().keys(), exported.keys());
}

TEST_F(ArchiveImport, ASymlinkEntryMadeByZipIsRefused)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("links"));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("env")));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("itm/data")));
    // The first bytes are those of an environment, so the link is left as the reason for the
    // refusal.
    ASSERT_TRUE(ZTest::writeAll(QDir(folder).filePath(QStringLiteral("env/a.env")), "ZENV header"));
    // The first argument is what the link points to and the second is where the link is made.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), QDir(folder).filePath(QStringLiteral("itm/data/passwd"))));
    const QString archive = path(QStringLiteral("links.enz"));
    // With -y zip stores the link itself; without it the linked file's contents would be stored as
    // an ordinary entry and there would be no link to refuse. Running inside the folder keeps the
    // entry names relative.
    ASSERT_EQ(run(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-r"), archive, QStringLiteral("env"),
                      QStringLiteral("itm")},
                  folder)
                  .code,
        0);
    const QMap<QString, QByteArray> around = snapshot(ZM::dataRoot());
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    EXPECT_EQ(plan.error,
        QStringLiteral("The archive entry \"itm/data/passwd\" is a symbolic link; the archive was not imported."));
    ZEnvArchive::applyImport(plan, {}, {});
    EXPECT_EQ(snapshot(ZM::dataRoot()), around);
}

TEST_F(ArchiveImport, EntriesThatAreNotTheProgramsFilesAreSkippedAndModesAreNotKept)
{
    const QString archive = path(QStringLiteral("mixed.enz"));
    // One entry for each way to be passed over, next to ones that must get in. In a zip the upper
    // 16 bits of external_attr hold the Unix mode, so run.sh is recorded as a regular file with
    // its execute bits set.
    ASSERT_TRUE(pythonZip(archive, QStringLiteral(R"(z = zipfile.ZipFile(out, 'w')
z.writestr('env/', b'')
z.writestr('env/a.env', b'ZENV' + b'1' * 20)
z.writestr('env/empty.env', b'')
z.writestr('notes/readme.txt', b'hello')
z.writestr('itm/x.itm', b'NOPE and more')
z.writestr('itm/sub/y.itm', b'ZITM nested')
z.writestr('itm/z.txt', b'ZITM wrong ending')
z.writestr('dtg/old.dtg', b'ZDTH old definition')
info = zipfile.ZipInfo('itm/data/run.sh')
info.external_attr = 0o100755 << 16
z.writestr(info, b'#!/bin/sh\necho hi\n')
z.close()
)")));
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    ASSERT_EQ(plan.error, QString());
    // In order: no content at all, a folder the program does not use, wrong first bytes, and a
    // wrong ending despite good first bytes. The folder entry env/ is passed over without being
    // reported.
    EXPECT_EQ(plan.skippedEntries,
        QStringList({QStringLiteral("env/empty.env"), QStringLiteral("notes/readme.txt"), QStringLiteral("itm/x.itm"),
            QStringLiteral("itm/z.txt")}));
    QStringList accepted;
    for (const ZEnvArchive::ImportEntry& entry : plan.entries)
        accepted.append(ZEnvArchive::kindLabel(entry.kind) + QLatin1Char(':') + entry.name);
    // itm/sub/y.itm is accepted as plain y.itm, and a definition starting with ZDTH counts as a
    // DataTag definition.
    EXPECT_EQ(accepted,
        QStringList({QStringLiteral("Environment:a.env"), QStringLiteral("Item:y.itm"),
            QStringLiteral("DataTag definition:old.dtg"), QStringLiteral("File:run.sh")}));
    const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, {}, {});
    EXPECT_TRUE(result.notWritten.isEmpty());
    const QFileInfo script(dataFile(QStringLiteral("run.sh")));
    EXPECT_TRUE(script.isFile());
    // The recorded mode is ignored, so a script that was executable for the sender arrives as an
    // ordinary file.
    EXPECT_FALSE(script.isExecutable());
    EXPECT_FALSE(script.isSymLink());
}

TEST_F(ArchiveImport, TheEnvironmentNamedLikeTheArchiveIsOpenedElseTheFirst)
{
    // Each script puts its own NAMES line before this shared text. The order of that list is the
    // order of the entries in the archive.
    const QString envs = QStringLiteral("z = zipfile.ZipFile(out, 'w')\nfor n in NAMES:\n"
                                        "    z.writestr('env/' + n, b'ZENV' + n.encode())\nz.close()\n");
    ASSERT_TRUE(pythonZip(path(QStringLiteral("Trip.enz")), QStringLiteral("NAMES = ['A.env', 'Trip.env']\n") + envs));
    // Trip.env comes second but shares the archive's base name, and that counts for more than
    // position.
    EXPECT_EQ(
        ZEnvArchive::planImport(path(QStringLiteral("Trip.enz"))).environmentEntry, QStringLiteral("env/Trip.env"));
    ASSERT_TRUE(pythonZip(path(QStringLiteral("Two.enz")), QStringLiteral("NAMES = ['B.env', 'A.env']\n") + envs));
    // No environment is called Two, so the first entry is taken. B before A shows that archive
    // order decides and not the alphabet.
    EXPECT_EQ(ZEnvArchive::planImport(path(QStringLiteral("Two.enz"))).environmentEntry, QStringLiteral("env/B.env"));

    // A valid item alone is not enough: without an environment there would be nothing to open, and
    // the archive is refused.
    ASSERT_TRUE(pythonZip(path(QStringLiteral("none.enz")),
        QStringLiteral("z = zipfile.ZipFile(out, 'w')\nz.writestr('itm/a.itm', b'ZITM')\nz.close()\n")));
    EXPECT_EQ(ZEnvArchive::planImport(path(QStringLiteral("none.enz"))).error,
        QStringLiteral("No environment was found in this archive."));
    ASSERT_TRUE(ZTest::writeAll(path(QStringLiteral("text.enz")), "not a zip at all"));
    EXPECT_EQ(ZEnvArchive::planImport(path(QStringLiteral("text.enz"))).error,
        QStringLiteral("This file is not an environment archive, or it is empty."));
}

TEST_F(ArchiveImport, SharedVariablesAreRegisteredAndTakenOverOnlyWhenTicked)
{
    // The registry belongs to the whole process, so the three names are first brought to a known
    // state: MUSIC with a value of its own, the other two unknown.
    ZPathVariables* registry = ZPathVariables::instance();
    registry->setVariable(QStringLiteral("MUSIC"), QStringLiteral("/home/me/music"));
    registry->removeVariable(QStringLiteral("MEDIA"));
    registry->removeVariable(QStringLiteral("PHOTOS"));
    const QString archive = path(QStringLiteral("vars.enz"));
    // Of the five elements three are usable. The name with a space and the bare number 7 are
    // dropped without failing the import, and the spaces around the path of MEDIA are trimmed.
    ASSERT_TRUE(pythonZip(archive, QStringLiteral(R"(import json
z = zipfile.ZipFile(out, 'w')
z.writestr('env/a.env', b'ZENV' + b'0' * 20)
z.writestr('variables.json', json.dumps([{'name': 'MEDIA', 'path': ' /srv/media '},
    {'name': 'MUSIC', 'path': '/srv/music'}, {'name': 'PHOTOS', 'path': '/srv/photos'},
    {'name': 'bad name', 'path': '/x'}, 7]))
z.close()
)")));
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(plan.sharedVariables.size(), 3);
    EXPECT_EQ(plan.sharedVariables[0].theirValue, QStringLiteral("/srv/media"));
    EXPECT_EQ(plan.sharedVariables[1].yourValue, QStringLiteral("/home/me/music"));
    EXPECT_TRUE(plan.hasOfferedVariables());
    // Just PHOTOS is ticked and takes over the archive's value. MEDIA is registered without a
    // value, so the user can fill it in, and MUSIC keeps the value it had.
    ZEnvArchive::applyImport(plan, {}, {QStringLiteral("PHOTOS")});
    EXPECT_TRUE(registry->isRegistered(QStringLiteral("MEDIA")));
    EXPECT_EQ(registry->value(QStringLiteral("MEDIA")), QString());
    EXPECT_EQ(registry->value(QStringLiteral("MUSIC")), QStringLiteral("/home/me/music"));
    EXPECT_EQ(registry->value(QStringLiteral("PHOTOS")), QStringLiteral("/srv/photos"));
}

namespace {

// Python that writes the zip `out` from `entries`, each (name, bytes, method,
// recorded CRC-32, recorded size), with whatever directory records it is
// given; `full` and `deflate` help to make them.
const QString RawZip = QStringLiteral(R"(import struct, zlib
def deflate(b):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(b) + c.flush()
def good(name, data):
    return (name, data, 0, zlib.crc32(data), len(data))
def write(entries):
    local = b''
    central = b''
    for name, data, method, crc, size in entries:
        n = name.encode()
        offset = len(local)
        local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, len(data), size, len(n), 0) + n + data
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc, len(data), size,
                               len(n), 0, 0, 0, 0, 0, offset) + n
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    open(out, 'wb').write(local + central + end)
full = b'ZITM' + bytes(range(256)) * 8
)");

} // namespace

// An entry that does not come out as the archive records it (a stream that
// ends early, altered bytes under the recorded checksum, a wrong checksum,
// bits flipped in deflated data) makes the whole archive refused before a
// byte is written, with every such entry named.
TEST_F(ArchiveImport, ADamagedArchiveIsRefusedWholeWithItsDamagedEntriesNamed)
{
    struct Case
    {
        const char* name;
        QString entries; // Python: the entry list handed to write()
        QStringList damaged;
    };
    // Two intact entries go with each case. They must not be named as damaged, yet they must not
    // be imported either.
    const QString env = QStringLiteral("good('env/Trip.env', b'ZENV' + b'0' * 40), good('itm/Good.itm', full)");
    // full is 2052 bytes long, 4 of header and 8 times 256. The early end unpacks to 300 of them.
    // The altered entry keeps its length, with byte 100 changed from 0x60 to 0xff, so its checksum
    // alone gives it away. The third case puts a bad entry at each end of the archive: checking
    // must go on after the first failure and report in archive order. The last stores 10 bytes
    // where 2052 are recorded.
    const QList<Case> cases = {
        {"early end", env + QStringLiteral(", ('itm/Early.itm', deflate(full[:300]), 8, zlib.crc32(full), len(full))"),
            {QStringLiteral("itm/Early.itm")}},
        {"altered bytes",
            env
                + QStringLiteral(", ('itm/Altered.itm', full[:100] + b'\\xff' + full[101:], 0, zlib.crc32(full), "
                                 "len(full))"),
            {QStringLiteral("itm/Altered.itm")}},
        {"wrong checksum",
            QStringLiteral("('itm/Sum.itm', deflate(full), 8, zlib.crc32(full) ^ 1, len(full)), ") + env
                + QStringLiteral(", ('bg/sky.png', b'png', 0, 7, 3)"),
            {QStringLiteral("itm/Sum.itm"), QStringLiteral("bg/sky.png")}},
        {"shorter than recorded", env + QStringLiteral(", ('itm/data/short.bin', full[:10], 0, zlib.crc32(full), len(full))"),
            {QStringLiteral("itm/data/short.bin")}},
    };
    const QString outside = QFileInfo(ZM::dataRoot()).absolutePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLibrary();
        const QString archive = path(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))
            + QStringLiteral(".enz"));
        ASSERT_TRUE(pythonZip(archive, RawZip + QStringLiteral("write([") + c.entries + QStringLiteral("])\n")));
        const QMap<QString, QByteArray> around = snapshot(outside);
        const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
        // The message has a singular and a plural form, and the third case is the one here that
        // reaches the plural.
        const QString what = c.damaged.size() == 1
            ? QStringLiteral("1 entry does not match the size and checksum the archive records for it")
            : QStringLiteral("%1 entries do not match the sizes and checksums the archive records for them")
                  .arg(c.damaged.size());
        EXPECT_EQ(plan.error,
            QStringLiteral("The archive %1 is damaged: %2:\n%3\n\nNothing was imported. Ask for a new copy of the "
                           "archive.")
                .arg(archive, what, c.damaged.join(QLatin1Char('\n'))));
        EXPECT_TRUE(plan.entries.isEmpty());
        EXPECT_EQ(ZEnvArchive::applyImport(plan, {}, {}).error, plan.error);
        EXPECT_EQ(snapshot(outside), around);
    }

    // An exported board with bits flipped all through its deflated data, as
    // a bad download or disk leaves it; and many damaged entries are
    // named up to a limit, the rest counted.
    clearLibrary();
    const QString flipped = path(QStringLiteral("flipped.enz"));
    // Deflated data starts after the 30 fixed bytes of the local header, the name and the extra
    // field. From 8 bytes in, one bit is flipped in every 37th byte, stopping before the last 4.
    // Headers and directory stay whole, so the archive still opens and the damage shows up when
    // the items are unpacked. The environment is left alone.
    ASSERT_TRUE(pythonZip(flipped, QStringLiteral(R"(z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
z.writestr('env/Flip.env', b'ZENV' + bytes(range(256)) * 4)
for i in range(20):
    z.writestr('itm/item%02d.itm' % i, b'ZITM' + bytes((i * j) % 251 for j in range(3000)))
z.close()
data = bytearray(open(out, 'rb').read())
z = zipfile.ZipFile(out)
for info in z.infolist():
    if not info.filename.startswith('itm/'):
        continue
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    for k in range(start + 8, start + info.compress_size - 4, 37):
        data[k] ^= 0x10
z.close()
open(out, 'wb').write(data)
)")));
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(flipped);
    EXPECT_TRUE(plan.entries.isEmpty());
    EXPECT_TRUE(plan.error.startsWith(QStringLiteral("The archive %1 is damaged: 20 entries do not match").arg(flipped)))
        << plan.error.toStdString();
    EXPECT_TRUE(plan.error.contains(QStringLiteral("\nitm/item00.itm\nitm/item01.itm\n")));
    // Twelve names are listed, item00 to item11, and the remaining 8 of the 20 are counted.
    EXPECT_TRUE(plan.error.contains(QStringLiteral("\nitm/item11.itm\nand 8 more\n")));
    // An intact entry is not named, even though it is refused along with the rest.
    EXPECT_FALSE(plan.error.contains(QStringLiteral("env/Flip.env")));
    // Planning alone writes nothing, and this plan is not applied.
    EXPECT_TRUE(libraryFiles().isEmpty());
}

// Dots inside a name are no way out of its folder: the archive is not
// refused for them, and a name the library cannot hold is skipped by name.
TEST_F(ArchiveImport, DotsInsideANameAreNoEscape)
{
    const QString archive = path(QStringLiteral("dots.enz"));
    ASSERT_TRUE(pythonZip(archive, QStringLiteral(R"(z = zipfile.ZipFile(out, 'w')
z.writestr('env/Dots.env', b'ZENV' + b'0' * 40)
z.writestr('itm/..evil..itm', b'ZITM dots')
z.writestr('itm/Plain.itm', b'ZITM plain')
z.close()
)")));
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(archive);
    // An escape needs .. as a whole part of the path between slashes. In ..evil..itm the dots
    // belong to a longer name, so the archive as a whole is accepted.
    ASSERT_EQ(plan.error, QString());
    // The entry is reported instead of silently dropped, while its neighbours are still planned.
    EXPECT_EQ(plan.skippedEntries, QStringList{QStringLiteral("itm/..evil..itm")});
    QStringList accepted;
    for (const ZEnvArchive::ImportEntry& entry : plan.entries)
        accepted.append(entry.archivePath);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its comma and give EXPECT_EQ three arguments.
    EXPECT_EQ(accepted, (QStringList{QStringLiteral("env/Dots.env"), QStringLiteral("itm/Plain.itm")}));
}
