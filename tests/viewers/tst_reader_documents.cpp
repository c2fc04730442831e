// The reader's documents without any widget: counting and locations, URL
// mapping, the EPUB book (including hostile archives), the Markdown book
// and renderer, and the opener and page theme.
#include "tst_epub_fixture.h"

#include "ZEpubBook.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZMarkdownBook.h"
#include "ZMarkdownRenderer.h"
#include "ZReaderOpen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

// A document with fixed chapter lengths for the location arithmetic.
class FixedDocument : public ZReaderDocument
{
public:
    // Fills paths and the spine but leaves spineLengths and totalChars alone, so a test sets the
    // lengths it wants by hand instead of having them counted.
    explicit FixedDocument(QList<QString> paths)
        : paths(std::move(paths))
    {
        // The parameter has the member's name and has already been moved from, so the loop must go
        // through this->; the bare name would be the emptied parameter and the spine could stay
        // empty.
        for (const QString& p : this->paths)
            spine.append(SpineItem{p, true});
    }
    bool isOpen() const override { return true; }
    // These chapters have no content. Any test that needs character counts has to supply them
    // itself.
    bool readFile(const QString&, QByteArray&) const override { return false; }
    // QList::value returns an empty string for an index out of range, so a bad index gives an
    // empty path rather than an assertion.
    QString spineItemPath(int index) const override { return paths.value(index); }
    QList<QString> paths;
};

// Creates missing parent folders first, because QFile::open does not. A short write counts as
// failure, and the file is closed when f goes out of scope, so a caller can read it back right
// after the call.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Takes one level of the contents, in order; children are left out, so nested lists are compared
// by calling it again on an entry's children.
QStringList titles(const QList<ZReaderDocument::TocEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.title;
    return out;
}

// Number of levels in the tree: an empty list is 0, a flat list is 1, and one entry with one child
// gives 1 + (1 + 0) = 2. It recurses once per level, so it relies on the book having bounded its
// nesting.
int tocDepth(const QList<ZReaderDocument::TocEntry>& entries)
{
    int deepest = 0;
    for (const auto& e : entries)
        deepest = qMax(deepest, 1 + tocDepth(e.children));
    return deepest;
}

} // namespace

// Pins down what counts as a character. A run of white space counts once, and white space before
// the first text not at all, so "a  b" is 3 and "  leading" is 7. Script and style content is
// skipped whatever the case of the tag, while the text of a title is counted.
TEST(ReaderDocument, CountsTextCharacters)
{
    const struct
    {
        // Some pages are split into two adjacent literals because a hex escape swallows all hex
        // digits after it: a "b" directly behind \xa0 would become part of the escape.
        const char* page;
        // Counted in UTF-16 units. A character reference is one, even without its semicolon: in "a
        // &x<b>c" the letter a, the space, the reference cut off by the tag, and c make 4.
        int count;
    } cases[] = {
        {"a  b", 3},
        {"&amp;b", 2},
        {"<p>a</p> <p>b</p>", 3},
        {"<script>var x = 1;</script>b", 1},
        {"<STYLE>p{}</STYLE>b", 1},
        {"a &amp", 3},
        {"  leading", 7},
        {"<head><title>T</title></head>", 1},
        {"a &x<b>c", 4},
        {"x > y", 5},
        {"", 0},
        // Past ASCII: spaces of other scripts collapse, a character outside
        // the basic plane counts two units, tags and scripts still skip.
        {"a\xc2\xa0\xc2\xa0"
         "b",
            3},
        {"a\xe2\x80\x83"
         "b",
            3},
        {"\xc3\xa9t\xc3\xa9", 3},
        {"\xf0\x9f\x98\x80", 2},
        {"<p title=\"\xc3\xa9\">\xe4\xb8\xad</p>", 1},
        {"<script>\xc3\xa9</script>\xc3\xa9", 1},
        // Bytes that are not UTF-8 count like the replacement characters
        // they decode to.
        {"a\xff\xfe"
         "b",
            4},
        {"<p>\xc3</p>b", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZReaderDocument::countTextChars(c.page), c.count) << c.page;
}

namespace {

// Chapters of given sizes, counting how often each is read.
class CountingDocument : public ZReaderDocument
{
public:
    // The spine has to be filled before the lengths are built, since the count walks the spine.
    // All the members that readFile uses are initialised by then, as the body runs after them.
    CountingDocument(const QStringList& paths, qsizetype chapterBytes)
        : paths(paths)
        , chapterBytes(chapterBytes)
    {
        for (const QString& p : paths)
            spine.append(SpineItem{p, true});
        // This ends up in the readFile below although the constructor is still running: virtual
        // calls made here dispatch to CountingDocument, whose base part is already complete.
        buildSpineLengths();
    }
    bool isOpen() const override { return true; }
    bool readFile(const QString& path, QByteArray& out) const override
    {
        // Counted before the check for a missing chapter, so that a failed read shows up in the
        // tally too.
        ++reads[path];
        if (path == QLatin1String("missing"))
            return false;
        // One ASCII letter per byte and no white space or markup, so the number of characters
        // equals the number of bytes.
        out = QByteArray(chapterBytes, 'x');
        return true;
    }
    QString spineItemPath(int index) const override { return paths.value(index); }
    QStringList paths;
    qsizetype chapterBytes;
    // Mutable because readFile is const but has to record its calls.
    mutable QHash<QString, int> reads;
};

} // namespace

// A spine may name the same file many times. The text is read once and its length reused for the
// later entries, and a failed read is remembered as well, so it is not tried again.
TEST(ReaderDocument, ARepeatedChapterIsReadAndCountedOnce)
{
    QStringList paths(3000, QStringLiteral("big.xhtml"));
    // Index 0 is big, 1 is other, 2 to 3000 are big again, and 3001 and 3002 are missing: 3003
    // entries, of which 3001 can be read.
    paths.insert(1, QStringLiteral("other.xhtml"));
    paths.append(QStringLiteral("missing"));
    paths.append(QStringLiteral("missing"));
    const CountingDocument document(paths, 1000);
    EXPECT_EQ(document.reads.value(QStringLiteral("big.xhtml")), 1);
    EXPECT_EQ(document.reads.value(QStringLiteral("other.xhtml")), 1);
    EXPECT_EQ(document.reads.value(QStringLiteral("missing")), 1);
    EXPECT_EQ(document.readableChapters, 3001);
    // One of the repeated entries: it has the full length although its file was read just once,
    // for index 0.
    EXPECT_EQ(document.spineLengths.value(2999), 1000);
    EXPECT_EQ(document.spineLengths.last(), 0);
    // Repeats count in full towards the total, because the reader pages through them each time
    // they occur; the two missing entries add nothing.
    EXPECT_EQ(document.totalChars, 3001 * 1000);
}

// The amount of text read while opening is bounded. The 40 names all differ, so no length can be
// reused and the number of entries in reads is the number of chapters read.
TEST(ReaderDocument, ReadingAtOpenStopsAtATotal)
{
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << QStringLiteral("c%1.xhtml").arg(i);
    const qsizetype chapter = 20 * 1024 * 1024;
    const CountingDocument document(paths, chapter);
    // Rounded up, because the chapter that reaches or crosses the total is still read whole. With
    // a total of 50 MiB, for example, chapters of 20 MiB would give 3 reads.
    const int read = int((ZReaderDocument::MaxCountedBytes + chapter - 1) / chapter);
    EXPECT_EQ(document.reads.size(), read);
    // The chapters past the total are still shown, with no characters counted.
    EXPECT_EQ(document.readableChapters, 40);
    // The last chapter read keeps its full length; the one after it is the first to get 0.
    EXPECT_EQ(document.spineLengths.value(read - 1), chapter);
    EXPECT_EQ(document.spineLengths.value(read), 0);
}

// A location is 150 characters, rounded up, and there is at least one. So 0 and 150 characters
// give 1 location, and 151 give 2.
TEST(ReaderDocument, LocationArithmetic)
{
    FixedDocument doc({QStringLiteral("a"), QStringLiteral("b")});
    doc.spineLengths = {0, 0};
    EXPECT_EQ(doc.totalLocations(), 1);
    doc.totalChars = 150;
    EXPECT_EQ(doc.totalLocations(), 1);
    doc.totalChars = 151;
    EXPECT_EQ(doc.totalLocations(), 2);

    // Two chapters of 300 and 301 characters. A position is the length of the chapters before it
    // plus the fraction of its own chapter, turned into a location in the same way as the total.
    doc.spineLengths = {300, 301};
    doc.totalChars = 601;
    // An index before the first chapter gives the first location and an index past the end gives
    // the last, whatever the fraction: (601 + 149) / 150 = 5.
    EXPECT_EQ(doc.locationAt(-1, 0.9), 1);
    EXPECT_EQ(doc.locationAt(5, 0.9), (601 + 149) / 150);
    // 300 + 150.5 rounded away from zero = 451 characters.
    EXPECT_EQ(doc.locationAt(1, 0.5), (451 + 149) / 150);
    EXPECT_EQ(doc.locationAt(0, 0.0), 1);
    // The start of the second chapter is character 300, and (300 + 149) / 150 = 2 in integer
    // division, so the end of one chapter and the start of the next can share a location.
    EXPECT_EQ(doc.locationAt(1, 0.0), 2);
    // A chapter is measured by its own length: (301 + 149) / 150 = 3. An index outside the spine
    // gives 1, so a caller that divides by the result does not divide by zero.
    EXPECT_EQ(doc.chapterLocations(1), 3);
    EXPECT_EQ(doc.chapterLocations(2), 1);
    EXPECT_EQ(doc.chapterLocations(-1), 1);
}

// Paths and URLs map both ways. The second spine item has an empty path, as an item with no file
// has, and must keep its index without getting a URL.
TEST(ReaderDocument, UrlMapping)
{
    FixedDocument doc({QStringLiteral("OEBPS/ch 1.xhtml"), QString(), QStringLiteral("b.xhtml")});
    const QUrl url = doc.urlForPath(QStringLiteral("OEBPS/ch 1.xhtml"), QStringLiteral("sec 2"));
    EXPECT_EQ(url.scheme(), QStringLiteral("epub"));
    EXPECT_EQ(url.host(), QStringLiteral("book"));
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("ch%201.xhtml")));
    EXPECT_EQ(doc.spineIndexForUrl(url), 0);
    // Only the scheme and the path decide the match; host and fragment are ignored, so a link into
    // a chapter finds that chapter.
    EXPECT_EQ(doc.spineIndexForUrl(QUrl(QStringLiteral("epub://other/OEBPS/ch%201.xhtml#x"))), 0);
    // A path that was percent-encoded twice still matches: %2520 decodes to %20 and that to a
    // space, giving "ch 1.xhtml".
    EXPECT_EQ(doc.spineIndexForUrl(QUrl(QStringLiteral("epub://book/OEBPS/ch%25201.xhtml"))), 0);
    EXPECT_EQ(doc.spineIndexForUrl(QUrl(QStringLiteral("https://book/OEBPS/ch%201.xhtml"))), -1);
    EXPECT_EQ(doc.spineIndexForUrl(QUrl(QStringLiteral("epub://book/nothing.xhtml"))), -1);
    EXPECT_EQ(doc.urlForSpineIndex(2), QUrl(QStringLiteral("epub://book/b.xhtml")));
    // An empty path and an index past the end both give an empty URL, so callers can test one
    // condition for "nothing to load".
    EXPECT_TRUE(doc.urlForSpineIndex(1).isEmpty());
    EXPECT_TRUE(doc.urlForSpineIndex(7).isEmpty());
    // An empty fragment must leave no bare "#" at the end, or the URL would not compare equal to
    // the plain one.
    EXPECT_FALSE(doc.urlForPath(QStringLiteral("b.xhtml"), QString()).hasFragment());
    // The host is read when a URL is built, so changing it affects the next URL and needs no
    // reopening.
    doc.host = QStringLiteral("book2");
    EXPECT_EQ(doc.urlForSpineIndex(2), QUrl(QStringLiteral("epub://book2/b.xhtml")));
}

// Depends on the fonts the running application can see, so it checks the machine or image the
// tests run on rather than any reader class.
TEST(ReaderFonts, BooksInJapaneseChineseAndHindiHaveAFontToShowIn)
{
    // Without a font for the script every character is an empty box.
    for (const QFontDatabase::WritingSystem system :
        {QFontDatabase::Japanese, QFontDatabase::SimplifiedChinese, QFontDatabase::Devanagari})
        EXPECT_FALSE(QFontDatabase::families(system).isEmpty())
            << QFontDatabase::writingSystemName(system).toStdString();
}

// The result is a path inside the archive with no fragment. The steps "." and empty segments
// vanish, ".." removes one folder and does nothing at the root, and a leading slash starts from
// the root instead of from base. So "../../../x.css" in "OEBPS/" ends as "x.css".
TEST(EpubBook, ResolvesHrefs)
{
    const struct
    {
        const char* base;
        const char* ref;
        const char* path;
    } cases[] = {
        {"OEBPS/", "Text/ch 1.xhtml", "OEBPS/Text/ch 1.xhtml"},
        {"OEBPS/", "../Images/a.png", "Images/a.png"},
        {"OEBPS/", "../../../x.css", "x.css"},
        {"OEBPS/", "/fonts/f.otf", "fonts/f.otf"},
        {"OEBPS/", "ch2.xhtml#sec", "OEBPS/ch2.xhtml"},
        {"OEBPS/", "#only", "OEBPS/"},
        {"OEBPS/", "", "OEBPS/"},
        {"", "a/./b//c.xhtml", "a/b/c.xhtml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ZEpubBook::resolveHref(QString::fromUtf8(c.base), QString::fromUtf8(c.ref)), QString::fromUtf8(c.path))
            << c.ref;
}

// Each test gets its own temporary folder, which is deleted with the fixture together with the
// books written to it.
class EpubFiles : public ::testing::Test
{
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void.
    // The path is returned even after a failed write, and the test then fails when it opens the
    // book.
    QString write(const ZipEntries& entries, const QString& name = QStringLiteral("book.epub"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
    // Works on its own copy, so one base book can serve many variants. The order of entries is
    // kept, and a name that is not there changes nothing and reports nothing.
    static ZipEntries replaced(ZipEntries entries, const QString& name, const QByteArray& bytes)
    {
        for (auto& e : entries) {
            if (e.first == name)
                e.second = bytes;
        }
        return entries;
    }
    QTemporaryDir dir;
};

// Checks the whole result of a normal open in turn: metadata, spine, contents, file access and
// lengths, and then that closing clears it.
TEST_F(EpubFiles, OpensTheStandardBook)
{
    ZEpubBook book;
    ASSERT_TRUE(book.open(write(standardBook())));
    EXPECT_TRUE(book.isOpen());
    EXPECT_EQ(book.title, QStringLiteral("A Book"));
    EXPECT_EQ(book.creator, QStringLiteral("Ann Author"));
    EXPECT_EQ(book.language, QStringLiteral("en"));
    EXPECT_EQ(book.identifier, QStringLiteral("urn:x:1"));

    // The item with an unknown idref stays in the spine. Dropping it would shift the indexes of
    // any items after it, so it is kept with an empty path, no URL and length 0.
    ASSERT_EQ(book.spine.size(), 4);
    EXPECT_TRUE(book.spine[0].linear);
    EXPECT_FALSE(book.spine[2].linear);
    EXPECT_EQ(book.spineItemPath(0), QStringLiteral("OEBPS/Text/ch 1.xhtml"));
    EXPECT_EQ(book.spineItemPath(2), QStringLiteral("OEBPS/Text/notes.xhtml"));
    EXPECT_TRUE(book.spineItemPath(3).isEmpty()); // idref not in the manifest
    EXPECT_TRUE(book.urlForSpineIndex(3).isEmpty());
    EXPECT_TRUE(book.spineItemPath(4).isEmpty());

    // The landmarks nav is passed over; the span inside a link does not cut
    // the list short; a list item with only a span has no link.
    ASSERT_EQ(titles(book.toc),
        QStringList(
            {QStringLiteral("Chapter One"), QStringLiteral("Chapter Two"), QStringLiteral("Part without link")}));
    // Contents links are already resolved to archive paths, whereas the fragment is kept, so they
    // can be split and handed to urlForPath without knowing which folder the nav document was in.
    EXPECT_EQ(book.toc[0].href, QStringLiteral("OEBPS/Text/ch 1.xhtml"));
    ASSERT_EQ(book.toc[0].children.size(), 1);
    EXPECT_EQ(book.toc[0].children[0].href, QStringLiteral("OEBPS/Text/ch 1.xhtml#s1"));
    EXPECT_EQ(book.toc[1].href, QStringLiteral("OEBPS/Text/ch2.xhtml#top"));
    EXPECT_TRUE(book.toc[2].href.isEmpty());

    // Starts with other text to show that a successful read replaces the buffer rather than
    // appending to it.
    QByteArray css = "untouched";
    ASSERT_TRUE(book.readFile(QStringLiteral("OEBPS/Styles/book.css"), css));
    EXPECT_EQ(css, QByteArray("p { margin: 0; }"));
    EXPECT_EQ(book.mimeTypeFor(QStringLiteral("OEBPS/Styles/book.css"), css), QStringLiteral("text/css"));
    // A failed read must leave the caller's buffer as it was, which the seeded value makes
    // visible.
    QByteArray none = "kept";
    EXPECT_FALSE(book.readFile(QStringLiteral("oebps/styles/book.css"), none)); // case-sensitive
    EXPECT_EQ(none, QByteArray("kept"));

    ASSERT_EQ(book.spineLengths.size(), 4);
    EXPECT_GT(book.spineLengths[0], 0);
    EXPECT_EQ(book.spineLengths[3], 0);
    // The unreadable fourth item contributes 0, so adding the first three gives the whole total.
    EXPECT_EQ(book.totalChars, book.spineLengths[0] + book.spineLengths[1] + book.spineLengths[2]);

    book.close();
    EXPECT_FALSE(book.isOpen());
    EXPECT_TRUE(book.spine.isEmpty());
    EXPECT_TRUE(book.title.isEmpty());
}

TEST_F(EpubFiles, PackageVariants)
{
    // Two rootfiles: the first one counts; a package at the root resolves
    // against the root; an empty first title is skipped.
    const QByteArray container = "<container><rootfiles><rootfile full-path=\"content.opf\"/>"
                                 "<rootfile full-path=\"other.opf\"/></rootfiles></container>";
    const QByteArray opf = opfXml("<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>",
        "<itemref idref=\"c\"/>", "<dc:title></dc:title><dc:title>Second</dc:title><dc:title>Third</dc:title>");
    ZEpubBook book;
    ASSERT_TRUE(book.open(write({{QStringLiteral("META-INF/container.xml"), container},
        {QStringLiteral("content.opf"), opf}, {QStringLiteral("c.xhtml"), xhtml("<p>x</p>")}})));
    // The first title with text wins: the empty one does not block "Second", and "Third" does not
    // overwrite it.
    EXPECT_EQ(book.title, QStringLiteral("Second"));
    EXPECT_EQ(book.spineItemPath(0), QStringLiteral("c.xhtml"));
    // A package with neither a nav document nor an NCX still opens; its contents list is simply
    // empty.
    EXPECT_TRUE(book.toc.isEmpty());
}

TEST_F(EpubFiles, TableOfContentsChoice)
{
    ZipEntries entries = standardBook();
    // Without the nav document the NCX gives the contents.
    ZipEntries ncxOnly = replaced(entries, QStringLiteral("OEBPS/nav.xhtml"), xhtml("<p>no nav here</p>"));
    // The same object opens several books in a row here, so each comparison also proves that the
    // contents of the book before were dropped.
    ZEpubBook book;
    ASSERT_TRUE(book.open(write(ncxOnly, QStringLiteral("ncx.epub"))));
    // The nav document is still present and readable but holds no nav element, and that is enough
    // to fall back to the NCX.
    ASSERT_EQ(titles(book.toc), QStringList{QStringLiteral("NCX One")});
    EXPECT_EQ(book.toc[0].href, QStringLiteral("OEBPS/Text/ch 1.xhtml"));

    // A nav marked only with the prefixed type "landmarks" is passed over too.
    const QByteArray nav = xhtml("<nav epub:type=\"landmarks\"><ol><li><a href=\"a.xhtml\">Landmark</a></li></ol></nav>"
                                 "<nav><ol><li><a href=\"Text/ch2.xhtml\">Real</a></li></ol></nav>");
    // The title "Real" sits in the second nav element, so the search has to go on past the first
    // one instead of giving up on the document.
    ASSERT_TRUE(book.open(write(replaced(entries, QStringLiteral("OEBPS/nav.xhtml"), nav), QStringLiteral("lm.epub"))));
    EXPECT_EQ(titles(book.toc), QStringList{QStringLiteral("Real")});

    // Nav candidates are tried in manifest order.
    const QByteArray manifest = "<item id=\"zz\" href=\"z.xhtml\" properties=\"nav\"/>"
                                "<item id=\"aa\" href=\"a.xhtml\" properties=\"nav\"/>"
                                "<item id=\"mm\" href=\"m.xhtml\" properties=\"nav\"/>"
                                "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>";
    const auto navWith = [](const char* t) {
        return xhtml(QByteArray("<nav><ol><li><a href=\"c.xhtml\">") + t + "</a></li></ol></nav>");
    };
    ASSERT_TRUE(
        book.open(write({{QStringLiteral("META-INF/container.xml"), containerXml(QStringLiteral("p.opf"))},
                            {QStringLiteral("p.opf"), opfXml(manifest, "<itemref idref=\"c\"/>")},
                            {QStringLiteral("z.xhtml"), navWith("Z")}, {QStringLiteral("a.xhtml"), navWith("A")},
                            {QStringLiteral("m.xhtml"), navWith("M")}, {QStringLiteral("c.xhtml"), xhtml("c")}},
            QStringLiteral("order.epub"))));
    EXPECT_EQ(titles(book.toc), QStringList{QStringLiteral("Z")});
}

// A navPoint inside another becomes its child, and fragments survive the resolving of the source
// path. Entries of a second navMap are not added to the list.
TEST_F(EpubFiles, NcxFragmentsAndNesting)
{
    const QByteArray ncx = "<ncx><navMap><navPoint><navLabel><text>One</text></navLabel>"
                           "<content src=\"text/c1.html#p4\"/><navPoint><navLabel><text>Inner</text></navLabel>"
                           "<content src=\"text/c1.html\"/></navPoint></navPoint></navMap>"
                           "<navMap><navPoint><navLabel><text>Later map</text></navLabel></navPoint></navMap></ncx>";
    const QByteArray manifest = "<item id=\"c\" href=\"text/c1.html\" media-type=\"text/html\"/>"
                                "<item id=\"n\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    ZEpubBook book;
    ASSERT_TRUE(book.open(write({{QStringLiteral("META-INF/container.xml"), containerXml()},
        {QStringLiteral("OEBPS/content.opf"), opfXml(manifest, "<itemref idref=\"c\"/>")},
        {QStringLiteral("OEBPS/toc.ncx"), ncx}, {QStringLiteral("OEBPS/text/c1.html"), "<p>x</p>"}})));
    ASSERT_EQ(titles(book.toc), QStringList{QStringLiteral("One")});
    // The source is relative to the folder of the NCX, so "text/c1.html#p4" gains the "OEBPS/"
    // prefix.
    EXPECT_EQ(book.toc[0].href, QStringLiteral("OEBPS/text/c1.html#p4"));
    ASSERT_EQ(book.toc[0].children.size(), 1);
    EXPECT_EQ(book.toc[0].children[0].title, QStringLiteral("Inner"));
}

// One step is broken per case: no file, not a zip, no container, no rootfile, an empty rootfile
// path, a package that is not there, and a package with an empty spine.
TEST_F(EpubFiles, RefusesBrokenPackages)
{
    QFile junk(dir.filePath(QStringLiteral("junk.epub")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a zip archive");
    // Closing flushes the text to disk; before that, opening the path could see an empty file and
    // the case would test something else.
    junk.close();
    const ZipEntries base = standardBook();
    ZipEntries noContainer = base;
    noContainer.removeIf([](const auto& e) { return e.first == QLatin1String("META-INF/container.xml"); });
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.epub")),
        junk.fileName(),
        write(noContainer, QStringLiteral("nocontainer.epub")),
        write(replaced(base, QStringLiteral("META-INF/container.xml"), "<container/>"), QStringLiteral("noroot.epub")),
        write(replaced(base, QStringLiteral("META-INF/container.xml"), containerXml(QString())),
            QStringLiteral("emptyroot.epub")),
        write(replaced(base, QStringLiteral("META-INF/container.xml"), containerXml(QStringLiteral("gone.opf"))),
            QStringLiteral("noopf.epub")),
        write(replaced(base, QStringLiteral("OEBPS/content.opf"),
                  opfXml("<item id=\"c1\" href=\"Text/ch%201.xhtml\"/>", QByteArray())),
            QStringLiteral("nospine.epub")),
    };
    for (const QString& path : cases) {
        ZEpubBook book;
        // A good book is opened first so that the failed open has something to clear. Without it
        // the checks on isOpen and spine would pass on a fresh object too.
        ASSERT_TRUE(book.open(write(base, QStringLiteral("good.epub"))));
        EXPECT_FALSE(book.open(path)) << path.toStdString();
        EXPECT_FALSE(book.isOpen());
        EXPECT_TRUE(book.spine.isEmpty());
        // The opener reports the same failures as a null pointer, so its callers never get a
        // document that is not open.
        EXPECT_EQ(ZReaderOpen::open(path), nullptr);
    }
}

// Input that would cost too much or point elsewhere is bounded at the part concerned. Oversized
// chapters, odd names and deep nesting leave a usable book, while runaway entities make the open
// fail.
TEST_F(EpubFiles, HostileArchivesStayBounded)
{
    ZEpubBook book;

    // A chapter whose stored size is over the cap is not read; the book opens.
    ASSERT_TRUE(book.open(write(zeroChapterBook(), QStringLiteral("huge.epub"))));
    QByteArray out;
    EXPECT_FALSE(book.readFile(QStringLiteral("OEBPS/Text/ch2.xhtml"), out));
    // The chapter keeps its place in the spine with no characters, like any other chapter that
    // cannot be read.
    EXPECT_EQ(book.spineLengths[1], 0);

    // Entry names that climb out of the archive are never looked up.
    ASSERT_TRUE(book.open(write(climbingBook(), QStringLiteral("climb.epub"))));
    // Three forms that do not name an entry directly: climbing at once, climbing after a real
    // folder, and an absolute path to an entry. A path must be relative to the root and already
    // normalised.
    EXPECT_FALSE(book.readFile(QStringLiteral("../evil.xhtml"), out));
    EXPECT_FALSE(book.readFile(QStringLiteral("OEBPS/../../evil.xhtml"), out));
    EXPECT_FALSE(book.readFile(QStringLiteral("/OEBPS/toc.ncx"), out));

    // Billion laughs: the entity limit ends the package as a parse error.
    EXPECT_FALSE(book.open(write(billionLaughsBook(), QStringLiteral("lol.epub"))));

    // Ten thousand nested lists are cut at the nesting limit.
    ASSERT_TRUE(book.open(write(deepNavBook(), QStringLiteral("deep.epub"))));
    // Equality, not just an upper bound: the levels down to the limit are kept and the rest cut,
    // instead of the whole list being dropped.
    EXPECT_EQ(tocDepth(book.toc), ZEpubBook::MaxTocDepth);
}

// The archive claims a smaller size than its data has, so a check of the stored size alone would
// let it pass; the limit has to hold while the bytes are unpacked.
TEST_F(EpubFiles, UnderstatedSizeStopsAtTheCap)
{
    const QString path = dir.filePath(QStringLiteral("lie.epub"));
    ASSERT_TRUE(writeUnderstatedBook(path, dir.filePath(QStringLiteral("big.zip"))));
    ZEpubBook book;
    ASSERT_TRUE(book.open(path));
    QByteArray bytes;
    // Both outcomes are accepted, a refused read or a read cut short. What matters is that no more
    // than the cap comes back, in the buffer or in the counted length.
    if (book.readFile(QStringLiteral("OEBPS/Text/ch2.xhtml"), bytes)) {
        EXPECT_LE(bytes.size(), ZReaderDocument::MaxFileBytes);
    }
    EXPECT_LE(book.spineLengths[1], ZReaderDocument::MaxFileBytes);
}

// Books written by Debian's pandoc, an EPUB 3 (nav document) and an EPUB 2
// (NCX only), as a check against a writer other than the tests' own.
TEST_F(EpubFiles, OpensBooksWrittenByPandoc)
{
    // The source holds what a writer may treat differently: front matter, a heading with markup in
    // it, a second level, and letters outside ASCII.
    const QString source = dir.filePath(QStringLiteral("cross.md"));
    ASSERT_TRUE(writeFile(source,
        "---\ntitle: Cross Check\nauthor: Test Writer\nlang: en\n---\n\n# First Chapter\n\nText one.\n\n"
        "## Inner *Section*\n\nMore.\n\n# Second Chapter\n\nText two with \xc3\xbcn\xc3\xaf"
        "code.\n"));
    for (const QString format : {QStringLiteral("epub3"), QStringLiteral("epub2")}) {
        // Adds the format to any failure message in this round, as both rounds run the same
        // assertions.
        SCOPED_TRACE(format.toStdString());
        const QString out = dir.filePath(format + QStringLiteral(".epub"));
        QProcess pandoc;
        pandoc.start(QStringLiteral("pandoc"),
            {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), format, QStringLiteral("-o"), out,
                source});
        // This is also false when the program could not be started at all, hence the message. The
        // exit code means something only after it has finished, so this check comes first.
        ASSERT_TRUE(pandoc.waitForFinished(120000)) << "pandoc did not run (scripts/install-deps.sh installs it)";
        ASSERT_EQ(pandoc.exitCode(), 0) << pandoc.readAllStandardError().toStdString();

        ZEpubBook book;
        ASSERT_TRUE(book.open(out));
        EXPECT_EQ(book.title, QStringLiteral("Cross Check"));
        EXPECT_EQ(book.creator, QStringLiteral("Test Writer"));
        EXPECT_EQ(book.language, QStringLiteral("en"));
        // The title page, then one file per top-level heading.
        ASSERT_EQ(book.spine.size(), 3);
        EXPECT_EQ(book.spineItemPath(1), QStringLiteral("EPUB/text/ch001.xhtml"));
        EXPECT_EQ(book.spineItemPath(2), QStringLiteral("EPUB/text/ch002.xhtml"));

        // The nav link holds markup ("Inner <em>Section</em>") in EPUB 3;
        // the NCX of EPUB 2 also lists the title page.
        QList<ZReaderDocument::TocEntry> toc = book.toc;
        // Dropping the title page entry here, after checking it, lets both formats share the
        // remaining assertions and indexes.
        if (format == QLatin1String("epub2")) {
            ASSERT_FALSE(toc.isEmpty());
            EXPECT_EQ(toc[0].title, QStringLiteral("Cross Check"));
            EXPECT_EQ(toc[0].href, QStringLiteral("EPUB/text/title_page.xhtml"));
            toc.removeFirst();
        }
        ASSERT_EQ(titles(toc), QStringList({QStringLiteral("First Chapter"), QStringLiteral("Second Chapter")}));
        EXPECT_EQ(toc[0].href, QStringLiteral("EPUB/text/ch001.xhtml#first-chapter"));
        ASSERT_EQ(toc[0].children.size(), 1);
        // The text on both sides of the inner element is joined with its space kept, so the markup
        // leaves no trace in the title.
        EXPECT_EQ(toc[0].children[0].title, QStringLiteral("Inner Section"));
        EXPECT_EQ(toc[0].children[0].href, QStringLiteral("EPUB/text/ch001.xhtml#inner-section"));
        EXPECT_EQ(toc[1].href, QStringLiteral("EPUB/text/ch002.xhtml#second-chapter"));
        // A round trip from path and fragment to URL and back to the spine index, the way a click
        // on a contents entry is followed.
        EXPECT_EQ(book.spineIndexForUrl(
                      book.urlForPath(QStringLiteral("EPUB/text/ch002.xhtml"), QStringLiteral("second-chapter"))),
            2);

        ASSERT_EQ(book.spineLengths.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_GT(book.spineLengths[i], 0) << i;
        QByteArray chapter;
        QString mime;
        // Asks through the function that answers page requests, so path lookup, content and MIME
        // type are tested together and not only the book's own readFile.
        ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(&book, book.urlForSpineIndex(2), chapter, mime));
        EXPECT_EQ(mime, QStringLiteral("application/xhtml+xml"));
        EXPECT_TRUE(chapter.contains("Text two with \xc3\xbcn\xc3\xaf"
                                     "code."));
    }
}

// The title in the front matter beats a heading, and the key is matched without regard to case.
// Without one, the first level 1 heading counts, even after a level 2 heading; with neither the
// title is empty.
TEST(MarkdownRenderer, FrontMatterTitles)
{
    const struct
    {
        const char* source;
        // Quotes are removed only as a pair, so a lone quote mark remains as the title. A line of
        // three dots closes the block like dashes do, and a byte order mark before the block is
        // skipped.
        const char* title;
    } cases[] = {
        {"---\nTitle: \"Quoted\"\n---\n# Heading\n", "Quoted"},
        {"---\ntitle: 'Single'\n---\n", "Single"},
        {"---\ntitle: \"\n---\n", "\""},
        {"---\nauthor: x\ntitle: Dots\n...\n# H\n", "Dots"},
        {"\xEF\xBB\xBF---\ntitle: Bom\n---\nbody\n", "Bom"},
        {"## Second\n# First\n", "First"},
        {"plain text\n", ""},
    };
    for (const auto& c : cases) {
        const auto result = ZMarkdownRenderer::render(c.source);
        EXPECT_EQ(result.title, QString::fromUtf8(c.title)) << c.source;
        // The front matter must be taken out before rendering, or it would show up as text at the
        // top of the page.
        EXPECT_FALSE(result.html.contains("title:")) << c.source;
    }
}

// An id is the heading's plain text in lower case, with spaces made hyphens and punctuation
// dropped. "Tips & Tricks!" loses the ampersand but keeps both spaces, hence two hyphens.
TEST(MarkdownRenderer, HeadingIds)
{
    const auto result = ZMarkdownRenderer::render("# Intro\n## Intro\n### Intro\n# Tips & Tricks!\n# \xC3\x9Cn\xC3\xAF"
                                                  "code\n# !!!\n# ???\n# An *emphasised* word\n");
    QStringList ids;
    for (const auto& h : result.headings)
        ids << h.id;
    EXPECT_EQ(ids,
        QStringList({QStringLiteral("intro"), QStringLiteral("intro-1"), QStringLiteral("intro-2"),
            QStringLiteral("tips--tricks"),
            QString::fromUtf8("\xC3\xBCn\xC3\xAF"
                              "code"),
            QString(), QStringLiteral("-1"), QStringLiteral("an-emphasised-word")}));
    EXPECT_EQ(result.headings[1].level, 2);
    EXPECT_EQ(result.headings.last().text, QStringLiteral("An emphasised word"));
    // The id has to be the same in the page as in the headings list, since the contents entries
    // link to it. The markup stays in the page although the id and the text drop it.
    EXPECT_TRUE(result.html.contains("<h1 id=\"an-emphasised-word\">An <em>emphasised</em> word</h1>"));
    EXPECT_TRUE(result.html.contains("<h2 id=\"intro-1\">Intro</h2>"));
}

// Ids count up per text, as they always did, and a changelog's thousands
// of repeats cost one look-up each.
TEST(MarkdownRenderer, RepeatedHeadingsKeepTheirNumbers)
{
    struct Case
    {
        QByteArray source;
        QStringList ids;
    };
    // A repeat takes the next number that is free. In the first row the second A gets a-1, so the
    // heading "A-1" finds its own id taken and becomes a-1-1, and the third A goes on to a-2. In
    // the second row the third B skips b-2, which the first heading holds, and takes b-3.
    const QList<Case> cases = {
        {"# A\n# A\n# A-1\n# A\n", {"a", "a-1", "a-1-1", "a-2"}},
        {"# B-2\n# B\n# B\n# B\n# B-3\n", {"b-2", "b", "b-1", "b-3", "b-3-1"}},
        {"# C-1\n# C\n# C\n# C-1\n", {"c-1", "c", "c-2", "c-1-1"}},
        {"# !\n# ?\n# -1\n# .\n", {"", "-1", "-1-1", "-2"}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const auto& h : ZMarkdownRenderer::render(c.source).headings)
            ids << h.id;
        EXPECT_EQ(ids, c.ids) << c.source.toStdString();
    }

    // Each of the 6000 rounds adds four headings, 24000 in all. Added stands at index 1 and then
    // every fourth place, so index 5 is its first repeat and gets number 1.
    QByteArray changelog;
    for (int i = 0; i < 6000; ++i)
        changelog += "## " + QByteArray::number(i) + "\n### Added\n* a\n### Fixed\n* b\n### Changed\n* c\n";
    const auto result = ZMarkdownRenderer::render(changelog);
    ASSERT_EQ(result.headings.size(), 24000);
    EXPECT_EQ(result.headings[1].id, QStringLiteral("added"));
    EXPECT_EQ(result.headings[5].id, QStringLiteral("added-1"));
    EXPECT_EQ(result.headings.last().id, QStringLiteral("changed-5999"));
    EXPECT_TRUE(result.html.contains("<h3 id=\"fixed-5999\">Fixed</h3>"));
}

// The result is filled by hand to test the wrapper apart from the rendering. The title goes
// through HTML escaping, while the rendered HTML is inserted as it is.
TEST(MarkdownRenderer, PageWrapper)
{
    ZMarkdownRenderer::Result result;
    result.html = "<p>x</p>\n";
    const QByteArray dark = ZMarkdownRenderer::page(result, QStringLiteral("A < B & C"), true);
    EXPECT_TRUE(dark.startsWith("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                "<meta name=\"color-scheme\" content=\"dark\"><title>A &lt; B &amp; C</title><style>"));
    EXPECT_TRUE(dark.contains("html{background:#0E1A26;}"));
    EXPECT_TRUE(dark.endsWith("</style></head><body>\n<p>x</p>\n</body></html>\n"));
    const QByteArray light = ZMarkdownRenderer::page(result, QStringLiteral("t"), false);
    EXPECT_TRUE(light.contains("content=\"light\""));
    EXPECT_TRUE(light.contains("html{background:#FFFFFF;}"));
    EXPECT_TRUE(light.contains("a{color:#0B6FB0;"));
    // No placeholder may be left over from filling the style template.
    EXPECT_FALSE(light.contains("%1"));
}

// Runs the renderer over whatever README files the machine has. None at all is fine too, so the
// test passes on a bare system.
TEST(MarkdownRenderer, InstalledReadmesRenderWithUniqueIds)
{
    int rendered = 0;
    QDirIterator it(
        QStringLiteral("/usr/share/doc"), {QStringLiteral("README.md")}, QDir::Files, QDirIterator::Subdirectories);
    // Stops after 200 files to keep the run short on machines with many packages.
    while (it.hasNext() && rendered < 200) {
        QFile f(it.next());
        // Files that cannot be opened, such as dangling links, are passed over and do not count
        // towards the limit.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto result = ZMarkdownRenderer::render(f.read(ZReaderDocument::MaxFileBytes));
        QSet<QString> ids;
        for (const auto& h : result.headings) {
            // An empty id goes into the set like any other, so no more than one heading per file
            // may have it.
            EXPECT_FALSE(ids.contains(h.id)) << f.fileName().toStdString() << " " << h.id.toStdString();
            ids.insert(h.id);
        }
        ++rendered;
    }
    SUCCEED() << rendered << " files";
}

class MarkdownFiles : public ::testing::Test
{
protected:
    // A failed ASSERT here makes googletest skip the test body, so the tests can rely on these
    // files being there.
    void SetUp() override
    {
        root = QDir(dir.filePath(QStringLiteral("book"))).absolutePath();
        // Headings of levels 1 to 4, two of them at level 1, to show how the contents nest and
        // where they stop.
        ASSERT_TRUE(writeFile(root + QStringLiteral("/index.md"),
            "# Guide\n## Setup\n### Details\n## Use\n#### Deep\n# Appendix\n\n[other](other.md)\n"));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/other.md"), "# Other page\n"));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/sub/page.html"), "<p>plain</p>"));
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("outside.md")), "# Outside\n"));
        // A link that sits inside the book folder but points out of it. Its own path looks fine,
        // and only following it shows where it leads.
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.md")), root + QStringLiteral("/link.md")));
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(MarkdownFiles, OpensWithHeadingContents)
{
    ZMarkdownBook book;
    ASSERT_TRUE(book.open(root + QStringLiteral("/index.md")));
    EXPECT_EQ(book.title, QStringLiteral("Guide"));
    ASSERT_EQ(book.spine.size(), 1);
    EXPECT_EQ(book.spine[0].idref, QStringLiteral("index.md"));
    EXPECT_EQ(book.spineItemPath(0), QStringLiteral("index.md"));
    EXPECT_TRUE(book.spineItemPath(1).isEmpty());
    // The temporary folder may itself be reached through a link, so the expected path is made
    // canonical before comparing.
    EXPECT_EQ(book.entryFilePath(), QFileInfo(root).canonicalFilePath() + QStringLiteral("/index.md"));
    ASSERT_EQ(titles(book.toc), QStringList({QStringLiteral("Guide"), QStringLiteral("Appendix")}));
    // An entry belongs to the nearest heading above it with a lower level: Details goes under
    // Setup, and Use, at the level of Setup, goes back under Guide.
    ASSERT_EQ(titles(book.toc[0].children), QStringList({QStringLiteral("Setup"), QStringLiteral("Use")}));
    ASSERT_EQ(titles(book.toc[0].children[0].children), QStringList{QStringLiteral("Details")});
    EXPECT_TRUE(book.toc[0].children[1].children.isEmpty()); // level 4 left out
    EXPECT_EQ(book.toc[0].children[0].href, QStringLiteral("index.md#setup"));
    EXPECT_GT(book.totalChars, 0);
    EXPECT_TRUE(book.pagesAreStyled());

    // The page is served rendered, as text/html; other files unchanged.
    QByteArray page;
    // The way through "sub" is resolved first, and the page then gets its own title, not that of
    // the entry page.
    ASSERT_TRUE(book.readFile(QStringLiteral("sub/../other.md"), page));
    EXPECT_TRUE(page.contains("<title>Other page</title>"));
    // The type describes the bytes handed out, which are rendered HTML, and not the suffix of the
    // file.
    EXPECT_EQ(book.mimeTypeFor(QStringLiteral("other.md"), page), QStringLiteral("text/html"));
    QByteArray html;
    ASSERT_TRUE(book.readFile(QStringLiteral("sub/page.html"), html));
    EXPECT_EQ(html, QByteArray("<p>plain</p>"));

    // Changing the entry replaces title and spine, so item 0 is now the new file; there is still
    // one spine item.
    ASSERT_TRUE(book.setEntry(QStringLiteral("other.md")));
    EXPECT_EQ(book.title, QStringLiteral("Other page"));
    EXPECT_EQ(book.spineItemPath(0), QStringLiteral("other.md"));
}

// A changelog of thousands of headings: the contents list stops at its
// bound, the page keeps every heading, and the file is read again once it
// changes.
TEST_F(MarkdownFiles, ALongChangelogListsTheFirstHeadingsAndAnEditShows)
{
    // 1 + 3000 * 3 = 9001 headings in the file.
    QByteArray changelog = "# Changes\n";
    for (int i = 0; i < 3000; ++i)
        changelog += "## " + QByteArray::number(i) + "\n### Added\n### Fixed\n";
    const QString path = root + QStringLiteral("/CHANGES.md");
    ASSERT_TRUE(writeFile(path, changelog));
    ZMarkdownBook book;
    ASSERT_TRUE(book.open(path));
    int listed = 0;
    // A std::function and not a plain lambda with auto, because the lambda has to call itself by
    // name to reach the children.
    std::function<void(const QList<ZReaderDocument::TocEntry>&)> count = [&](const auto& entries) {
        for (const auto& e : entries) {
            ++listed;
            count(e.children);
        }
    };
    count(book.toc);
    EXPECT_EQ(listed, ZMarkdownBook::MaxTocEntries);
    QByteArray page;
    ASSERT_TRUE(book.readFile(QStringLiteral("CHANGES.md"), page));
    // The last heading of the file, far behind the last one listed, to show that the bound applies
    // to the contents and not to the page.
    EXPECT_TRUE(page.contains("<h3 id=\"fixed-2999\">Fixed</h3>"));

    // Rewritten while the book stays open. Any rendered page that was kept must not be served for
    // the changed file.
    ASSERT_TRUE(writeFile(path, "# Changed on disk\n"));
    ASSERT_TRUE(book.readFile(QStringLiteral("CHANGES.md"), page));
    EXPECT_TRUE(page.contains("Changed on disk"));
    EXPECT_FALSE(page.contains("fixed-2999"));
}

// A file whose page would be millions of elements is shown cut: before the
// last heading in the first megabytes of the page (the contents list only
// headings before the cut), or after a line when no heading comes late
// enough; a note at the end says so. A file linked from the entry is cut
// the same way.
TEST_F(MarkdownFiles, AVeryLongFileIsShownCutWithANote)
{
    QByteArray changelog = "# Changes\n";
    // Ends as the number of releases written, so the last one has the number releases - 1. The
    // source alone is twice the bound, and rendering makes it longer still.
    int releases = 0;
    for (; changelog.size() < 2 * ZMarkdownBook::MaxPageBytes; ++releases)
        changelog += "## " + QByteArray::number(releases) + "\n### Added\n* a\n";
    QByteArray prose;
    while (prose.size() < 2 * ZMarkdownBook::MaxPageBytes)
        prose += "one line of words\nand another\n\n";
    ASSERT_TRUE(writeFile(root + QStringLiteral("/CHANGES.md"), changelog));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/prose.md"), "# Prose\n\n" + prose));
    const QByteArray note = "<hr><p><em>This file is too long to show whole: the first ";

    ZMarkdownBook book;
    ASSERT_TRUE(book.open(root + QStringLiteral("/CHANGES.md")));
    QByteArray page;
    ASSERT_TRUE(book.readFile(QStringLiteral("CHANGES.md"), page));
    // The 7 is the length of the searched text, so body is the offset of the first rendered byte
    // and the wrapper does not count towards the bound.
    const qsizetype body = page.indexOf("<body>\n") + 7;
    const qsizetype cut = page.indexOf(note);
    ASSERT_GT(cut, body);
    EXPECT_LE(cut - body, ZMarkdownBook::MaxPageBytes);
    // Headings follow each other closely in this file, so the last one before the bound lies near
    // it. A cut much earlier would mean the wrong heading was chosen.
    EXPECT_GT(cut - body, ZMarkdownBook::MaxPageBytes * 9 / 10);
    // What comes before a heading here is the list of the section before it, so a cut at a heading
    // leaves all elements closed.
    EXPECT_TRUE(page.sliced(0, cut).trimmed().endsWith("</ul>")) << page.sliced(cut - 40, 40).toStdString();
    EXPECT_TRUE(page.endsWith("are shown.</em></p>\n</body></html>\n"));
    EXPECT_FALSE(page.contains(QByteArray("id=\"added-") + QByteArray::number(releases - 1)));
    ASSERT_EQ(book.toc.size(), 1);
    ASSERT_FALSE(book.toc[0].children.isEmpty());
    // Changes takes one entry and each release two. With a bound of 10 that would be Changes,
    // releases 0 to 4, and Added below 0 to 3; the last release listed is then 10 / 2 - 1 = 4.
    EXPECT_EQ(book.toc[0].children.last().href, QStringLiteral("CHANGES.md#%1").arg(ZMarkdownBook::MaxTocEntries / 2 - 1));
    EXPECT_GT(book.totalChars, 0);

    // Few headings: cut after a line; the same for a linked file.
    ASSERT_TRUE(book.setEntry(QStringLiteral("prose.md")));
    // The same file by its plain name, as the entry, and by a detour, as a link might give it.
    for (const QString& file : {QStringLiteral("prose.md"), QStringLiteral("sub/../prose.md")}) {
        ASSERT_TRUE(book.readFile(file, page));
        const qsizetype at = page.indexOf(note);
        ASSERT_GT(at, 0) << file.toStdString();
        // The note follows a line break, so no line of text is cut in the middle.
        EXPECT_EQ(page.at(at - 1), '\n');
        EXPECT_LE(at - (page.indexOf("<body>\n") + 7), ZMarkdownBook::MaxPageBytes);
    }
    EXPECT_EQ(titles(book.toc), QStringList{QStringLiteral("Prose")});

    // A file just under the bound is shown whole.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/short.md"), "# Short\n\n" + prose.left(ZMarkdownBook::MaxPageBytes / 2)));
    // The source is half the bound because the limit applies to the rendered page, and the tags
    // around each paragraph make that longer than the source.
    ASSERT_TRUE(book.setEntry(QStringLiteral("short.md")));
    ASSERT_TRUE(book.readFile(QStringLiteral("short.md"), page));
    EXPECT_FALSE(page.contains("too long to show whole"));
}

TEST_F(MarkdownFiles, NothingLeavesTheBookFolder)
{
    ZMarkdownBook book;
    ASSERT_TRUE(book.open(root + QStringLiteral("/index.md")));
    // A path that climbs out, a link that leads out, an absolute path, a file that is not there,
    // and an empty path.
    const QString refused[] = {
        QStringLiteral("../outside.md"),
        QStringLiteral("link.md"),
        dir.filePath(QStringLiteral("outside.md")),
        QStringLiteral("missing.md"),
        QString(),
    };
    for (const QString& path : refused) {
        // The resolving itself refuses, so readFile fails for the same reason, and a refusal does
        // not touch the buffer.
        EXPECT_TRUE(book.resolve(path).isEmpty()) << path.toStdString();
        QByteArray out = "kept";
        EXPECT_FALSE(book.readFile(path, out)) << path.toStdString();
        EXPECT_EQ(out, QByteArray("kept"));
    }
    // A detour that stays inside the folder is allowed; what counts is where the path ends.
    EXPECT_EQ(book.resolve(QStringLiteral("sub/../other.md")),
        QFileInfo(root + QStringLiteral("/other.md")).canonicalFilePath());
    // A failed entry change leaves the book as it was.
    EXPECT_FALSE(book.setEntry(QStringLiteral("link.md")));
    // readFile serves this page, but it is not Markdown and so cannot be the entry.
    EXPECT_FALSE(book.setEntry(QStringLiteral("sub/page.html")));
    EXPECT_EQ(book.title, QStringLiteral("Guide"));
}

TEST_F(MarkdownFiles, RefusesOversizeAndMissingFiles)
{
    ZMarkdownBook book;
    EXPECT_FALSE(book.open(root + QStringLiteral("/nothing.md")));
    EXPECT_FALSE(book.open(root + QStringLiteral("/sub")));
    EXPECT_FALSE(book.isOpen());
    QFile big(root + QStringLiteral("/big.md"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Gives the file its size without writing the data: one byte over the cap, the smallest size
    // that must be refused.
    ASSERT_TRUE(big.resize(ZReaderDocument::MaxFileBytes + 1));
    big.close();
    EXPECT_FALSE(book.open(big.fileName()));
    ASSERT_TRUE(book.open(root + QStringLiteral("/index.md")));
    QByteArray out;
    // The cap holds on all three ways to a file: as the first entry, as a linked file, and as a
    // new entry. The book stays open on its old entry.
    EXPECT_FALSE(book.readFile(QStringLiteral("big.md"), out));
    EXPECT_FALSE(book.setEntry(QStringLiteral("big.md")));

    // Without any heading the title is the file name without its suffix.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/notes.v2.Markdown"), "just text\n"));
    const auto doc = ZReaderOpen::open(root + QStringLiteral("/notes.v2.Markdown"));
    ASSERT_NE(doc, nullptr);
    // The opener chose the class from the suffix, whose case does not matter.
    EXPECT_NE(dynamic_cast<ZMarkdownBook*>(doc.get()), nullptr);
    // Only the last suffix is cut, so the dot in the middle of the name stays.
    EXPECT_EQ(doc->title, QStringLiteral("notes.v2"));
}

// The name alone decides whether a file is supported: none of these files needs to exist, case is
// ignored and only the last suffix counts, so "book.epub.zip" is refused.
TEST(ReaderOpen, SupportedFilesAndPaths)
{
    EXPECT_TRUE(ZReaderOpen::isSupported(QStringLiteral("/x/book.EPUB")));
    EXPECT_TRUE(ZReaderOpen::isSupported(QStringLiteral("notes.Markdown")));
    EXPECT_FALSE(ZReaderOpen::isSupported(QStringLiteral("book.epub.zip")));
    EXPECT_FALSE(ZReaderOpen::isSupported(QStringLiteral("readme.txt")));
    EXPECT_TRUE(ZMarkdownBook::isMarkdownPath(QStringLiteral("Notes.MD")));
    EXPECT_FALSE(ZMarkdownBook::isMarkdownPath(QStringLiteral("notes.md.txt")));
    EXPECT_FALSE(ZMarkdownBook::isMarkdownPath(QStringLiteral("README")));
    // A supported name is no promise that the file opens; the null pointer is how the opener says
    // so.
    EXPECT_EQ(ZReaderOpen::open(QStringLiteral("/nonexistent/x.md")), nullptr);
    EXPECT_EQ(ZReaderOpen::open(QStringLiteral("/nonexistent/x.epub")), nullptr);
}

TEST(ReaderTheme, InsertsTheStyleBlock)
{
    // Built from the same stylesheet function, so the test checks where the block goes and not
    // which rules it holds.
    const QByteArray block
        = "<style type=\"text/css\" id=\"zelmor-reader-theme\">" + ZReaderTheme::bookStylesheet(false) + "</style>";
    const struct
    {
        const char* page;
        // Offset where the block goes in: before the closing head tag in any case, else before the
        // body tag, else at the start. In the first page that is 6 + 6 + 7 + 1 + 8 = 28. In the
        // second, "bodyx" merely begins like a body tag and is passed over, 6 + 7 = 13.
        qsizetype at;
    } cases[] = {
        {"<html><head><title>x</title></HEAD><body></body></html>", 28},
        {"<html><bodyx><body class=\"a\">text</body></html>", 13},
        {"<body>", 0},
        {"just text", 0},
    };
    for (const auto& c : cases) {
        const QByteArray page(c.page);
        const QByteArray themed = ZReaderTheme::applyToPage(page, false);
        // Comparing the whole page also shows that nothing else in it was changed.
        EXPECT_EQ(themed, QByteArray(page).insert(c.at, block)) << c.page;
    }
    EXPECT_TRUE(
        ZReaderTheme::bookStylesheet(true).startsWith("html{background:#0E1A26 !important;color-scheme:dark;}"));
    EXPECT_TRUE(
        ZReaderTheme::bookStylesheet(false).startsWith("html{background:#FFFFFF !important;color-scheme:light;}"));
    EXPECT_TRUE(ZReaderTheme::isPageMime(QStringLiteral("application/xhtml+xml")));
    EXPECT_TRUE(ZReaderTheme::isPageMime(QStringLiteral("text/html")));
    // The match is exact. A type with parameters or in capitals does not count as a page, so
    // callers have to pass the bare lower-case type or the page gets no theme.
    EXPECT_FALSE(ZReaderTheme::isPageMime(QStringLiteral("text/html; charset=utf-8")));
    EXPECT_FALSE(ZReaderTheme::isPageMime(QStringLiteral("TEXT/HTML")));
    EXPECT_FALSE(ZReaderTheme::isPageMime(QStringLiteral("image/svg+xml")));
}
