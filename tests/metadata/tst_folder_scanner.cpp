// The folder scanner: which files become candidates, their names, labels
// and keywords, and the import that never replaces an existing item file.
#include "ZDataRoot.h"
#include "ZFolderScanner.h"
#include "ZIndexFileAlone.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZPathVariables.h"
#include "ZTargetResolve.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

// Key into an item's `datatagValues` object; the import test reads the joined keyword text through
// it.
const char* const Keywords = "74804bfd-0a72-448b-9bd5-446179cf4ec3";

// Creates or truncates the file at `path`. The single default byte is enough for tests that look
// only at names. A failed ASSERT here leaves only this helper, not the calling test, so a later
// check in the caller fails as well. The file is closed when the helper returns, before a scan
// reads it.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// Keeps the order of the array, so a comparison with a list checks the listing order as well as
// the names.
QStringList names(const QJsonArray& candidates)
{
    QStringList list;
    for (const QJsonValue& c : candidates)
        list.append(c.toObject().value("filename").toString());
    return list;
}

// Returns the first match. With no match the result is an empty object, whose values read as empty
// strings and arrays, so the caller's comparison fails instead of the test crashing.
QJsonObject candidateNamed(const QJsonArray& candidates, const QString& name)
{
    for (const QJsonValue& c : candidates)
        if (c.toObject().value("filename").toString() == name)
            return c.toObject();
    return {};
}

// Takes the item name without its extension. Tests use this path to plant or read the raw bytes of
// an item file without going through `ZItemJsonApi`.
QString itemFile(const QString& name)
{
    return libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
}

TEST(FolderScannerTable, ExtensionsMapToTheTypesTheViewersOpen)
{
    struct Case
    {
        const char* extension;
        const char* type;
    };
    // The upper-case rows require matching that ignores case. An empty type means the extension is
    // not one the scanner takes; the leading dot belongs to the key, so "pdf" and a lone "." map
    // to nothing.
    const Case cases[] = {
        {".pdf", "document/e-book"},
        {".EPUB", "document/e-book"},
        {".mobi", "document/e-book"},
        {".mp4", "media (audio/video)"},
        {".MKV", "media (audio/video)"},
        {".wmv", "media (audio/video)"},
        {".url", "website/webvideo"},
        {".webloc", "website/webvideo"},
        {".desktop", "website/webvideo"},
        {".txt", ""},
        {"pdf", ""},
        {".", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZFolderScanner::targetTypeForExtension(QLatin1String(c.extension)), QLatin1String(c.type))
            << c.extension;
}

TEST(FolderScannerNames, SanitizedNamesKeepOnlyLowerCaseLettersDigitsAndInnerUnderscores)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Each run of other characters becomes one underscore and underscores at the ends are dropped.
    // In "Café au lait" the é and the space after it form one run, giving "caf_au_lait"; "---"
    // leaves nothing, and a caller must supply a name for that case.
    const Case cases[] = {
        {"Report 2024", "report_2024"},
        {"report-2024", "report_2024"},
        {"---", ""},
        {"__a__b__", "a_b"},
        {"Café au lait", "caf_au_lait"},
        {"x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZFolderScanner::sanitizeFilename(QString::fromUtf8(c.name)), QLatin1String(c.expected)) << c.name;
}

TEST(FolderScannerShortcut, TheFirstUrlLineInAnyCaseWins)
{
    // The winning line has leading blanks, a lower-case key, blanks around the address and a CRLF
    // ending, all of which must be trimmed away. The second, well-formed line must not replace it.
    EXPECT_EQ(
        ZFolderScanner::urlFromShortcutText("[InternetShortcut]\r\n  url= https://a.example/x \r\nURL=https://b/\n"),
        "https://a.example/x");
    // Text without an address and a file that cannot be opened both give an empty string, so a
    // caller has one value to test for.
    EXPECT_EQ(ZFolderScanner::urlFromShortcutText("[InternetShortcut]\nIconFile=x\n"), "");
    EXPECT_EQ(ZFolderScanner::parseUrlShortcut("/nonexistent/file.url"), "");
}

TEST(FolderScannerScan, ListsKnownVisibleFilesInCaseSensitiveNameOrder)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("b.pdf"));
    writeFile(dir.filePath("A.mkv"));
    writeFile(dir.filePath("notes.txt"));
    writeFile(dir.filePath(".hidden.pdf"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    writeFile(dir.filePath("sub/inner.pdf"));

    const QJsonArray candidates = ZFolderScanner::scan(dir.path(), QString());
    // Of the five files only two qualify: notes.txt has no known type, .hidden.pdf is hidden, and
    // sub/inner.pdf lies in a subfolder that the scan does not enter.
    EXPECT_EQ(names(candidates), QStringList({"a", "b"}));
    const QJsonObject video = candidates.at(0).toObject();
    EXPECT_EQ(video.value("targetType").toString(), "media (audio/video)");
    // The item name is lower-cased, but the target keeps the spelling on disk, which a
    // case-sensitive file system needs to find the file.
    EXPECT_EQ(video.value("targetPath").toString(), QDir(dir.path()).absoluteFilePath("A.mkv"));
    EXPECT_EQ(video.value("keywords").toArray(), QJsonArray({"media"}));
    // A folder that does not exist gives an empty array, the same result as a folder with nothing
    // to offer.
    EXPECT_TRUE(ZFolderScanner::scan(dir.filePath("missing"), QString()).isEmpty());
}

TEST(FolderScannerScan, ClashingNamesAreNumberedInListingOrder)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Report 2024.pdf"));
    writeFile(dir.filePath("report-2024.epub"));
    // Both files sanitize to "report_2024". 'R' (82) sorts before 'r' (114), so the PDF keeps the
    // bare name and the EPUB gets the suffix, which starts at 2.
    EXPECT_EQ(names(ZFolderScanner::scan(dir.path(), QString())), QStringList({"report_2024", "report_2024_2"}));

    writeFile(dir.filePath("REPORT_2024.mobi"));
    writeFile(dir.filePath("---.pdf"));
    const QJsonArray candidates = ZFolderScanner::scan(dir.path(), QString());
    // The listing is now ---.pdf, REPORT_2024.mobi, Report 2024.pdf, report-2024.epub, since '-'
    // (45) precedes the letters and 'E' (69) precedes 'e' (101). The first sanitizes to nothing
    // and falls back to "item"; the other three are numbered in that order, so a new file can
    // shift the numbers of earlier ones.
    EXPECT_EQ(names(candidates), QStringList({"item", "report_2024", "report_2024_2", "report_2024_3"}));
    // The label keeps the upper case of the file name, which shows that the MOBI file now holds
    // the bare name.
    EXPECT_EQ(candidateNamed(candidates, "report_2024").value("label").toString(), "REPORT 2024");
}

TEST(FolderScannerScan, LabelsTargetsAndKeywordsOfEachKind)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("my_great--file_name.pdf"));
    writeFile(dir.filePath("site.url"), "[InternetShortcut]\nurl=https://example.org/page\n");
    writeFile(dir.filePath("empty.url"), "[InternetShortcut]\n");
    writeFile(dir.filePath("mark.webloc"), "URL=https://not.read/\n");

    const QJsonArray withTopic = ZFolderScanner::scan(dir.path(), QStringLiteral("Physics"));
    const QJsonObject pdf = candidateNamed(withTopic, "my_great_file_name");
    // The label comes from the file name, not the sanitized name: runs of underscores and dashes
    // become one space, and the extension is dropped.
    EXPECT_EQ(pdf.value("label").toString(), "my great file name");
    // The topic goes in front of the word for the kind of file. With an empty topic only the
    // kind's word remains, as for the link below.
    EXPECT_EQ(pdf.value("keywords").toArray(), QJsonArray({"Physics", "document"}));
    EXPECT_EQ(candidateNamed(withTopic, "site").value("targetPath").toString(), "https://example.org/page");
    // A shortcut without an address is still listed, with its own path as the target.
    EXPECT_EQ(candidateNamed(withTopic, "empty").value("targetPath").toString(),
        QDir(dir.path()).absoluteFilePath("empty.url"));

    const QJsonArray plain = ZFolderScanner::scan(dir.path(), QString());
    const QJsonObject link = candidateNamed(plain, "mark");
    // Only .url files are searched for an address. This file also holds a "URL=" line, yet its
    // target must be the file itself.
    EXPECT_EQ(link.value("targetPath").toString(), QDir(dir.path()).absoluteFilePath("mark.webloc"));
    EXPECT_EQ(link.value("keywords").toArray(), QJsonArray({"link"}));
}

TEST(FolderScannerImport, WritesItemsOnceAndTheSecondRunWritesNothing)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Quantum Notes.pdf"));
    writeFile(dir.filePath("lecture.mp4"));

    QList<QString> created;
    // The return value counts the items written, and their names are appended to `created` in the
    // order of the scan.
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QStringLiteral("Physics"), QStringLiteral("tpl"), &created), 2);
    EXPECT_EQ(created, QList<QString>({"quantum_notes", "lecture"})) << "upper case sorts first";

    const QJsonObject pdf = ZItemJsonApi::loadItem(QStringLiteral("quantum_notes"), false);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdf.value("label").toString(), "Quantum Notes");
    EXPECT_EQ(pdf.value("targetType").toString(), "document/e-book");
    EXPECT_EQ(pdf.value("templateRef").toString(), "tpl");
    // The scan's keyword array is stored as one string joined with ", ", the topic first.
    EXPECT_EQ(pdf.value("datatagValues").toObject().value(Keywords).toString(), "Physics, document");
    const QJsonObject video = ZItemJsonApi::loadItem(QStringLiteral("lecture"), false);
    EXPECT_EQ(video.value("datatagValues").toObject().value(Keywords).toString(), "Physics, media");
    EXPECT_EQ(video.value("targetType").toString(), "media (audio/video)");

    // A scanned book opens in the program's own PDF viewer.
    const QString target = pdf.value("target").toString();
    // Ties the scanner's type string to the routing of targets: if either side changed its
    // spelling of "document/e-book", scanned PDFs would no longer reach this viewer.
    EXPECT_EQ(
        ZTargetRoute::viewerFor(pdf.value("targetType").toString(), QUrl::fromLocalFile(target)), ZTargetRoute::Pdf);

    QFile written(itemFile("lecture"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes are compared after the second run, which catches a rewrite that a count of created
    // items would miss. The file is closed in between so that the import does not meet an open
    // handle.
    const QByteArray before = written.readAll();
    written.close();
    created.clear();
    // This run passes another topic and template than the first, so an item written again would
    // differ in its bytes.
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QString(), QString(), &created), 0);
    EXPECT_TRUE(created.isEmpty());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
}

TEST(FolderScannerImport, AnUnreadableItemFileOfACandidatesNameStaysByteIdentical)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("damaged.epub"));
    writeFile(dir.filePath("fresh.epub"));
    const QByteArray junk("not an item file at all");
    // Planted under the very name the scan gives damaged.epub, so the import meets an existing
    // file that it cannot read as an item.
    writeFile(itemFile("damaged"), junk);

    QList<QString> created;
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QString(), QString(), &created), 2);
    // The unreadable file still occupies its name, so the book takes the next number, 2. Both
    // books count as created.
    EXPECT_EQ(created, QList<QString>({"damaged_2", "fresh"})) << "the book still gets an item of its own";
    QFile file(itemFile("damaged"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
}

// An item of the library that only shares a file's name is another item:
// the file gets an item under the next free name and that item stays as it
// was; the next run knows the file by what its item opens.
TEST(FolderScannerImport, AnItemThatOnlySharesTheNameIsLeftAndTheFileStillComesIn)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Report.pdf"));
    // The saved item has the name the scan gives Report.pdf but opens a web address, so only its
    // target shows that it is not the item of this file.
    ASSERT_TRUE(ZItemJsonApi::saveItem(QJsonObject{{"filename", "report"}, {"label", "Quarterly site"},
        {"hasLabel", true}, {"hasImage", false}, {"target", "https://example.org/report"},
        {"targetType", "website/webvideo"}, {"datatagFilename", "standard"}}));
    QFile local(itemFile("report"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    const QByteArray before = local.readAll();
    local.close();

    QList<QString> created;
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QString(), QString(), &created), 1);
    EXPECT_EQ(created, QList<QString>({"report_2"}));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, where two spellings name the same file.
    EXPECT_EQ(QFileInfo(ZItemJsonApi::loadItem(QStringLiteral("report_2"), false).value("target").toString())
                  .canonicalFilePath(),
        QFileInfo(dir.filePath("Report.pdf")).canonicalFilePath());
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), before);
    local.close();

    created.clear();
    // The scan again proposes "report", which belongs to the website item. The file is recognised
    // only because the target of "report_2" leads to it; otherwise each run would add another
    // numbered item.
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QString(), QString(), &created), 0);
    EXPECT_TRUE(created.isEmpty());
}

// An item the user renamed, or wrote with a path variable, still opens the
// file: the index knows it by its target, and the import makes no second
// item for the file. A file no item opens still comes in.
TEST(FolderScannerImport, ItemsKnownToTheIndexByWhatTheyOpenAreNotMadeAgain)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Field Guide.pdf"));
    writeFile(dir.filePath("Lecture One.mp4"));
    writeFile(dir.filePath("New Arrival.epub"));
    // Must be set before the import, which has to resolve `${ZMT_COURSE}` to see that the second
    // item opens a file in this folder.
    ZPathVariables::instance()->setVariable(QStringLiteral("ZMT_COURSE"), dir.path());
    // Neither name resembles what the scan would propose ("field_guide", "lecture_one"), so a
    // match by name cannot make this test pass.
    const std::pair<const char*, QString> items[] = {
        {"birds of the coast", QDir(dir.path()).absoluteFilePath("Field Guide.pdf")},
        {"first lecture", QStringLiteral("${ZMT_COURSE}/Lecture One.mp4")},
    };
    QHash<QString, QByteArray> before;
    // The program's index stays open while the import reads it.
    auto index = std::make_unique<ZItemRepository>(QStringLiteral("scanner_index"));
    ASSERT_TRUE(index->open(ZItemRepository::libraryIndexPath()));
    for (const auto& [name, target] : items) {
        ASSERT_TRUE(ZItemJsonApi::saveItem(
            QJsonObject{{"filename", name}, {"label", name}, {"hasLabel", true}, {"hasImage", false},
                {"target", target}, {"targetType", "document/e-book"}, {"datatagFilename", "standard"}}));
        ZItem item(QString::fromUtf8(name));
        index->upsertItem(&item);
        QFile file(itemFile(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before.insert(QString::fromUtf8(name), file.readAll());
    }

    QList<QString> created;
    // Three files are candidates and two are already opened by items, which leaves one to create.
    EXPECT_EQ(ZFolderScanner::importFolder(dir.path(), QString(), QString(), &created), 1);
    // The import's reader closed with the import, though its thread (the
    // test's) lives on: the index's close leaves the file alone.
    index.reset();
    EXPECT_TRUE(ZTest::indexFileStandsAlone(ZItemRepository::libraryIndexPath()));
    EXPECT_EQ(created, QList<QString>({"new_arrival"}));
    // Looks for files under the names the scan would have used, in case items were written without
    // being reported in `created`.
    EXPECT_FALSE(QFileInfo::exists(itemFile("field_guide")));
    EXPECT_FALSE(QFileInfo::exists(itemFile("lecture_one")));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(itemFile(it.key()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), it.value()) << qPrintable(it.key());
    }

    // The other tests of this file run on a library without an index.
    QFile::remove(ZItemRepository::libraryIndexPath());
    // The variable lives in a shared instance, so it would otherwise stay visible to later tests
    // in the same process.
    ZPathVariables::instance()->removeVariable(QStringLiteral("ZMT_COURSE"));
}

} // namespace
