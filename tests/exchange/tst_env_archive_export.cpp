/*
 * Runs ZEnvArchive's exportEnvironment, shareTarget and dataFiles against a library written to
 * disk. The fixture tests start from a cleared library, fill it with the ArchiveTest writers,
 * place items on an environment and pass the environment's path to the code under test. Archives
 * are read back entry by entry with unzipList and unzipEntry, so the importer plays no part in
 * these results. The library folder and the ZPathVariables registry are shared state, so the
 * library must be complete before an export starts. shareTarget is tested on its own from a table
 * of plain values.
 */
#include "tst_env_archive_support.h"

#include "ZEnvArchive.h"
#include "ZPathVariables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace ArchiveTest;

namespace {

// The library is cleared before a test and not after it, so a test must write whatever it expects
// to find there.
class ArchiveExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearLibrary();
        out = ZTest::scratchDir(QStringLiteral("export"));
    }

    // With the default name a second export in one test lands on the first archive, so whatever is
    // needed from the first must be read before exporting again.
    QString archive(const QString& name = QStringLiteral("board.enz")) const { return QDir(out).filePath(name); }

    // Default options blank variable values and local paths and include data files; the tests
    // switch these off one at a time to see what each one governs.
    ZEnvArchive::ExportResult exportTo(
        const QString& env, const QString& path, const ZEnvArchive::ExportOptions& options = {}) const
    {
        return ZEnvArchive::exportEnvironment(env, path, options);
    }

    QString out;
};

// The whole library an export can carry: three placements of A, B, shared
// templates T -> U, both spellings of one definition, a data file, a
// background and a path variable.
QString writeFullBoard()
{
    // The braces give name, target, type, template and datatag in that order. The definition base
    // is named by U alone, so the export finds it only by following A to T to U.
    writeTemplate({QStringLiteral("U"), QString(), QStringLiteral("none"), QString(), QStringLiteral("base")});
    writeTemplate({QStringLiteral("T"), QString(), QStringLiteral("none"), QStringLiteral("U")});
    writeItem({QStringLiteral("A"), QStringLiteral("${MEDIA}/a.mkv"), QStringLiteral("media (audio/video)"),
        QStringLiteral("T"), QStringLiteral("standard")});
    // B spells the definition with its ending and A without it. Both must lead to one
    // dtg/standard.dtg entry in the archive.
    writeItem({QStringLiteral("B"), QStringLiteral("manual.pdf"), QStringLiteral("document/e-book"),
        QStringLiteral("T"), QStringLiteral("standard.dtg")});
    // The ASSERT macros return without a value and do not compile in a function returning QString,
    // so a failed write is recorded here and the function goes on.
    EXPECT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("manual.pdf")), "%PDF-1.4 manual"));
    writeDefinition(QStringLiteral("standard"));
    writeDefinition(QStringLiteral("base"));
    // A background lies beside the environments in env/ in the library, but travels under bg/ in
    // the archive.
    EXPECT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("sky.png")), "png bytes"));
    ZPathVariables::instance()->setVariable(QStringLiteral("MEDIA"), QStringLiteral("/srv/media"));
    // A is placed three times and must give one entry. No item called gone is written, which gives
    // the export its single warning.
    return writeEnv(QStringLiteral("board"),
        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("gone"), QStringLiteral("A")},
        QStringLiteral("sky.png"));
}

std::shared_ptr<ZItem> archivedItem(const QString& archivePath, const QString& entry)
{
    // Being static, the folder serves all calls and is removed when the program ends.
    static QTemporaryDir folder;
    const QString name = entry.section(QLatin1Char('/'), -1);
    EXPECT_TRUE(ZTest::writeAll(QDir(folder.path()).filePath(name), unzipEntry(archivePath, entry)));
    return ZItem::loadFromDir(QDir(folder.path()), name.chopped(4));
}

} // namespace

TEST_F(ArchiveExport, WritesEveryPartOnceInTheFixedOrderAndUnzipAcceptsIt)
{
    const QString env = writeFullBoard();
    const ZEnvArchive::ExportResult result = exportTo(env, archive());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // A missing item is a warning and no failure: ok stays true and the other parts are still
    // written.
    EXPECT_EQ(result.warnings, QStringList{QStringLiteral("Item not found: gone")});

    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive()}).code, 0);
    // The environment comes first, then its background, items in order of first placement,
    // templates from the nearest outward, definitions, data files and the variables last.
    const QStringList expected = {QStringLiteral("env/board.env"), QStringLiteral("bg/sky.png"),
        QStringLiteral("itm/A.itm"), QStringLiteral("itm/B.itm"), QStringLiteral("itm/templates/T.itm"),
        QStringLiteral("itm/templates/U.itm"), QStringLiteral("dtg/standard.dtg"), QStringLiteral("dtg/base.dtg"),
        QStringLiteral("itm/data/manual.pdf"), QStringLiteral("variables.json")};
    EXPECT_EQ(unzipList(archive()), expected);
    EXPECT_EQ(unzipEntry(archive(), QStringLiteral("env/board.env")), ZTest::readAll(env));
    // A.itm goes in unchanged because its target starts with a variable, which does not count as a
    // local path to clear.
    EXPECT_EQ(unzipEntry(archive(), QStringLiteral("itm/A.itm")),
        ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("A.itm"))));

    const QJsonArray variables
        = QJsonDocument::fromJson(unzipEntry(archive(), QStringLiteral("variables.json"))).array();
    // By default the variable's name travels with an empty path, so the reader learns that MEDIA
    // is needed but not where it points here.
    EXPECT_EQ(variables,
        QJsonArray(
            {QJsonObject{{QStringLiteral("name"), QStringLiteral("MEDIA")}, {QStringLiteral("path"), QString()}}}));
    ZEnvArchive::ExportOptions shareValues;
    shareValues.clearVariableValues = false;
    ASSERT_TRUE(exportTo(env, archive(), shareValues).ok);
    EXPECT_EQ(QJsonDocument::fromJson(unzipEntry(archive(), QStringLiteral("variables.json")))
                  .array()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("path")),
        QStringLiteral("/srv/media"));

    // Every entry is a plain file with no execute bits.
    const QString modes = QString::fromUtf8(run(QStringLiteral("zipinfo"), {QStringLiteral("-s"), archive()}).out);
    // The short zipinfo listing has one line per entry with its mode, so ten matches for ten
    // entries leave no entry with another mode.
    EXPECT_EQ(modes.count(QStringLiteral("-rw-r--r--")), expected.size()) << modes.toStdString();
}

TEST_F(ArchiveExport, SharedCopiesLoseLocalPathsWhileTheLibraryKeepsThem)
{
    // isLink marks a target as a path to a file elsewhere. Without it notes/film.txt, being
    // relative, would be taken for a data file of the library.
    const QHash<QString, QVariant> link{{QStringLiteral("isLink"), true}};
    const QHash<QString, QVariant> launcher{
        {QStringLiteral("inputParameters"), QStringLiteral("--config /etc/app.conf")}};
    writeItem({QStringLiteral("abs"), QStringLiteral("/home/me/film.mkv"), QStringLiteral("media (audio/video)")});
    writeItem({QStringLiteral("linked"), QStringLiteral("notes/film.txt"), QStringLiteral("file"), {}, {}, link});
    writeItem({QStringLiteral("app"), QStringLiteral("${TOOLS}/run"), QStringLiteral("file"), {}, {}, launcher});
    writeItem({QStringLiteral("web"), QStringLiteral("https://example.org/page")});
    writeItem({QStringLiteral("doc"), QStringLiteral("book.pdf"), QStringLiteral("document/e-book")});
    ASSERT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("book.pdf")), "%PDF book"));
    // Read before the export, so that a change made to the library item while preparing the shared
    // copy would show up below.
    const QString libraryAbs = ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("abs.itm")));
    const QString env = writeEnv(QStringLiteral("paths"),
        {QStringLiteral("abs"), QStringLiteral("linked"), QStringLiteral("app"), QStringLiteral("web"),
            QStringLiteral("doc")});

    ZEnvArchive::ExportOptions options;
    options.withheldDataFiles = {QStringLiteral("book.pdf")};
    ASSERT_TRUE(exportTo(env, archive(), options).ok);
    EXPECT_EQ(archivedItem(archive(), QStringLiteral("itm/abs.itm"))->target, QString());
    EXPECT_EQ(archivedItem(archive(), QStringLiteral("itm/linked.itm"))->target, QString());
    const std::shared_ptr<ZItem> app = archivedItem(archive(), QStringLiteral("itm/app.itm"));
    EXPECT_EQ(app->target, QStringLiteral("${TOOLS}/run"));
    // The parameters are blanked while their key stays; this check and the next together tell
    // blanking from removal.
    EXPECT_EQ(app->settings.value(QStringLiteral("inputParameters")), QString());
    EXPECT_TRUE(app->settings.contains(QStringLiteral("inputParameters")));
    EXPECT_EQ(
        archivedItem(archive(), QStringLiteral("itm/web.itm"))->target, QStringLiteral("https://example.org/page"));
    EXPECT_EQ(archivedItem(archive(), QStringLiteral("itm/doc.itm"))->target, QString());
    EXPECT_FALSE(unzipList(archive()).contains(QStringLiteral("itm/data/book.pdf")));
    // The library item and its file stay as they were.
    EXPECT_EQ(
        QString(ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("abs.itm")))), libraryAbs);
    EXPECT_EQ(ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), QStringLiteral("doc"))->target,
        QStringLiteral("book.pdf"));

    // With local paths kept only the withheld data file is cleared.
    options.clearFilePaths = false;
    // This export replaces the archive read above, and archivedItem unpacks the new entries over
    // the old ones.
    ASSERT_TRUE(exportTo(env, archive(), options).ok);
    EXPECT_EQ(archivedItem(archive(), QStringLiteral("itm/abs.itm"))->target, QStringLiteral("/home/me/film.mkv"));
    EXPECT_EQ(archivedItem(archive(), QStringLiteral("itm/doc.itm"))->target, QString());
}

// No fixture and no files are used: the decision must follow from target, type, settings and
// options alone.
TEST(ArchiveShareTarget, DecidesByTheFirstRuleThatApplies)
{
    const QHash<QString, QVariant> none;
    const QHash<QString, QVariant> link{{QStringLiteral("isLink"), true}};
    ZEnvArchive::ExportOptions all;
    ZEnvArchive::ExportOptions keepPaths;
    keepPaths.clearFilePaths = false;
    ZEnvArchive::ExportOptions noFiles;
    noFiles.includeDataFiles = false;
    ZEnvArchive::ExportOptions withheld;
    withheld.withheldDataFiles = {QStringLiteral("a.pdf")};
    struct Case
    {
        QString target;
        QString type;
        QHash<QString, QVariant> settings;
        ZEnvArchive::ExportOptions options;
        ZEnvArchive::ShareDecision expected;
    };
    const QString file = QStringLiteral("file");
    const QString web = QStringLiteral("website/webvideo");
    // Rows that differ in one field show which rule wins. A plain a.pdf ships, but is cleared when
    // data files are off, when it is withheld or when isLink is set. For a web type the relative
    // notes.txt is kept instead of shipped. The desktop/#! addresses are cleared like local paths,
    // also with the host in capitals, and stay when clearFilePaths is off.
    const QList<Case> cases = {
        {QString(), file, none, all, ZEnvArchive::Keep},
        {QStringLiteral("a.pdf"), file, none, all, ZEnvArchive::ShipDataFile},
        {QStringLiteral("a.pdf"), file, none, noFiles, ZEnvArchive::Clear},
        {QStringLiteral("a.pdf"), file, none, withheld, ZEnvArchive::Clear},
        {QStringLiteral("/home/a.pdf"), file, none, keepPaths, ZEnvArchive::Keep},
        {QStringLiteral("${MEDIA}/a.mkv"), file, none, all, ZEnvArchive::Keep},
        {QStringLiteral("a.pdf"), file, link, all, ZEnvArchive::Clear},
        {QStringLiteral("/home/a.pdf"), file, none, all, ZEnvArchive::Clear},
        {QStringLiteral("https://APP.plex.tv/desktop/#!/server/abc/details"), web, none, all, ZEnvArchive::Clear},
        {QStringLiteral("https://app.plex.tv/desktop/#!/media/abc"), web, none, all, ZEnvArchive::Clear},
        {QStringLiteral("https://app.plex.tv/desktop/#!/media/abc"), web, none, keepPaths, ZEnvArchive::Keep},
        {QStringLiteral("https://example.org/a.pdf"), web, none, all, ZEnvArchive::Keep},
        {QStringLiteral("notes.txt"), web, none, all, ZEnvArchive::Keep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZEnvArchive::shareTarget(c.target, c.type, c.settings, c.options), c.expected)
            << c.target.toStdString();
    }
}

// The limit counts per chain, not per archive: T and U are written once each although they name
// each other, and c1 to c16 still follow, which makes eighteen templates.
TEST_F(ArchiveExport, TemplateChainsStopAtALoopAndAfterSixteen)
{
    writeTemplate({QStringLiteral("T"), QString(), QStringLiteral("none"), QStringLiteral("U")});
    writeTemplate({QStringLiteral("U"), QString(), QStringLiteral("none"), QStringLiteral("T")});
    // c20 names no parent, so this chain has no loop and only the limit of sixteen can keep c17 to
    // c20 out.
    for (int i = 1; i <= 20; ++i) {
        writeTemplate({QStringLiteral("c%1").arg(i), QString(), QStringLiteral("none"),
            i < 20 ? QStringLiteral("c%1").arg(i + 1) : QString()});
    }
    writeItem({QStringLiteral("looped"), QString(), QStringLiteral("none"), QStringLiteral("T")});
    writeItem({QStringLiteral("long"), QString(), QStringLiteral("none"), QStringLiteral("c1")});
    ASSERT_TRUE(
        exportTo(writeEnv(QStringLiteral("chains"), {QStringLiteral("looped"), QStringLiteral("long")}), archive()).ok);
    QStringList expected = {QStringLiteral("env/chains.env"), QStringLiteral("itm/looped.itm"),
        QStringLiteral("itm/long.itm"), QStringLiteral("itm/templates/T.itm"), QStringLiteral("itm/templates/U.itm")};
    for (int i = 1; i <= 16; ++i)
        expected.append(QStringLiteral("itm/templates/c%1.itm").arg(i));
    EXPECT_EQ(unzipList(archive()), expected);
}

TEST_F(ArchiveExport, ReplacesAnOldArchiveAndLeavesNoPartFileWhenItFails)
{
    const QString env = writeEnv(QStringLiteral("empty"), {});
    // These bytes are no zip, so a clean listing afterwards shows that the old file was replaced
    // and not added to.
    ASSERT_TRUE(ZTest::writeAll(archive(), "old archive"));
    const ZEnvArchive::ExportResult first = exportTo(env, archive());
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(first.warnings.isEmpty());
    EXPECT_EQ(unzipList(archive()), QStringList{QStringLiteral("env/empty.env")});
    EXPECT_FALSE(QFileInfo::exists(archive() + QStringLiteral(".part")));

    // The folders no/such do not exist and the export does not create them, which makes saving
    // fail.
    const QString missingFolder = QDir(out).filePath(QStringLiteral("no/such/board.enz"));
    const ZEnvArchive::ExportResult failed = exportTo(env, missingFolder);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("The archive could not be saved to %1.").arg(missingFolder));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("board.enz")});

    // The environment is read before the destination is touched, so the good archive from the
    // first export must survive this failure.
    const ZEnvArchive::ExportResult unreadable = exportTo(QDir(out).filePath(QStringLiteral("none.env")), archive());
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.error, QStringLiteral("The environment file could not be read."));
    EXPECT_EQ(unzipList(archive()), QStringList{QStringLiteral("env/empty.env")});
}

TEST_F(ArchiveExport, DataFilesListsWhatTheItemsAndTemplatesOpen)
{
    writeTemplate({QStringLiteral("T"), QStringLiteral("cover.jpg"), QStringLiteral("file")});
    writeItem(
        {QStringLiteral("A"), QStringLiteral("b.mp4"), QStringLiteral("media (audio/video)"), QStringLiteral("T")});
    // This target climbs out of the data folder, so it must not appear among the data files.
    writeItem({QStringLiteral("C"), QStringLiteral("../a/a.itm"), QStringLiteral("file")});
    ASSERT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("b.mp4")), QByteArray(2048, 'b')));
    ASSERT_TRUE(ZTest::writeAll(dataFile(QStringLiteral("cover.jpg")), QByteArray(10, 'c')));
    const QString env = writeEnv(QStringLiteral("files"), {QStringLiteral("A"), QStringLiteral("C")});
    // cover.jpg is reached through template T alone. The different sizes show that each length
    // belongs to its own file.
    const QList<ZEnvArchive::DataFile> expected = {{QStringLiteral("b.mp4"), 2048}, {QStringLiteral("cover.jpg"), 10}};
    EXPECT_EQ(ZEnvArchive::dataFiles(env), expected);
}
