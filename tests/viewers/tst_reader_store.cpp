// Reading positions by content fingerprint and the scroll restore steps,
// headless, and the scheme handler's answers without a web view.
#include "tst_epub_fixture.h"

#include "ZEpubBook.h"
#include "ZEpubSessionStore.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZMarkdownBook.h"
#include "ZReaderOpen.h"
#include "ZTestHooks.h"
#include "ZTestPictures.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace {

// A failed write is recorded by the EXPECT but does not stop the caller, which still gets the path
// back.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(ZTest::writeAll(path, bytes));
    return path;
}

} // namespace

// The fingerprint is tested through its effects: a place saved under one path must be found
// through other paths with the same size and the same beginning, and must not be found once the
// size differs.
TEST(EpubSessionStore, PositionsFollowTheContent)
{
    QTemporaryDir dir;
    const QByteArray content = QByteArray(10000, 'x');
    const QString book = writeBytes(dir, QStringLiteral("book.epub"), content);
    const QString copy = writeBytes(dir, QStringLiteral("renamed copy.epub"), content);
    // Same size, same first 8 KiB, different after: one entry.
    QByteArray tail = content;
    // Byte 9000 lies past the first 8192, so this change leaves both the size and the leading
    // block as they were.
    tail[9000] = 'y';
    const QString twin = writeBytes(dir, QStringLiteral("twin.epub"), tail);
    // One byte longer but with the same first 8 KiB, so the size alone has to tell it apart.
    const QString other = writeBytes(dir, QStringLiteral("other.epub"), QByteArray(10001, 'x'));

    // Loaded before the first save, so this pins the defaults a caller gets along with valid ==
    // false.
    const ZEpubPosition fresh = ZEpubSessionStore::load(book);
    EXPECT_FALSE(fresh.valid);
    EXPECT_EQ(fresh.spineIndex, 0);
    EXPECT_EQ(fresh.scrollFraction, 0.0);
    EXPECT_EQ(fresh.zoom, 1.0);

    ZEpubSessionStore::save(book, ZEpubPosition{3, 0.25, 1.5, true});
    for (const QString& path : {book, copy, twin}) {
        const ZEpubPosition p = ZEpubSessionStore::load(path);
        EXPECT_TRUE(p.valid) << path.toStdString();
        EXPECT_EQ(p.spineIndex, 3);
        EXPECT_EQ(p.scrollFraction, 0.25);
        EXPECT_EQ(p.zoom, 1.5);
    }
    EXPECT_FALSE(ZEpubSessionStore::load(other).valid);

    // An invalid position and a missing file write nothing.
    ZEpubSessionStore::save(book, ZEpubPosition{7, 0.9, 2.0, false});
    // Still 3 and not 7: the invalid save neither replaced nor cleared the earlier entry.
    EXPECT_EQ(ZEpubSessionStore::load(book).spineIndex, 3);
    ZEpubSessionStore::save(dir.filePath(QStringLiteral("gone.epub")), ZEpubPosition{1, 0.1, 1.0, true});
    EXPECT_FALSE(ZEpubSessionStore::load(dir.filePath(QStringLiteral("gone.epub"))).valid);

    // The entry keeps the path given to save. Loading through the copy and the twin has not
    // rewritten it.
    QSettings settings = ZEpubSessionStore::openSettings();
    EXPECT_EQ(settings.applicationName(), QStringLiteral("zepub"));
    EXPECT_EQ(
        settings.value(QStringLiteral("positions/") + ZEpubSessionStore::fingerprint(book) + QStringLiteral("/path"))
            .toString(),
        book);
}

// No page is needed here: the runner passed in stands for script execution, records each script
// and answers at once whether the page could scroll. The retry goes through the event loop, so
// pump() separates the first try from the second.
TEST(EpubSessionStore, RestoreScrollRetriesOnce)
{
    // With delays scaled to zero the retry is due as soon as events are processed. The scale
    // outlives this test body, so the last line sets it back to 1.
    ZTestHooks::setTimeScale(0.0);
    struct Run
    {
        QString script;
    };
    QObject context;
    QList<Run> runs;
    // The outer call fixes the answer for every run, and the inner lambda is the runner itself. It
    // holds runs by reference, so runs must outlive any pending retry.
    const auto runner = [&runs](bool scrolls) {
        return [&runs, scrolls](const QString& script, const std::function<void(bool)>& done) {
            runs.append(Run{script});
            done(scrolls);
        };
    };

    // Fraction 0 is the top, where a page starts anyway. The runner would answer false, so even a
    // single try would show up in runs.
    ZEpubSessionStore::restoreScrollWith(&context, 0.0, runner(false));
    ZTest::pump();
    EXPECT_TRUE(runs.isEmpty());

    ZEpubSessionStore::restoreScrollWith(&context, 0.5, runner(true));
    ZTest::pump();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].script.contains(QStringLiteral("var target = 0.5;")));

    // Not scrollable yet: one retry after the delay, no third try.
    runs.clear();
    ZEpubSessionStore::restoreScrollWith(&context, 0.5, runner(false));
    // Counted before pumping: the first try happens inside the call, only the retry is deferred.
    EXPECT_EQ(runs.size(), 1);
    ZTest::pump();
    EXPECT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].script, runs[0].script);

    // The retry is bound to its context: gone context, no second run.
    runs.clear();
    {
        QObject shortLived;
        ZEpubSessionStore::restoreScrollWith(&shortLived, 0.25, runner(false));
    }
    ZTest::pump();
    // The one run is the immediate try. shortLived was destroyed before pump() could deliver the
    // retry.
    EXPECT_EQ(runs.size(), 1);
    ZTestHooks::setTimeScale(1.0);
}

// The EPUB sits in the directory above md/, which gives the Markdown document a real file outside
// its own directory to be asked for.
class ServedBooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeZip(dir.filePath(QStringLiteral("a.epub")), standardBook()));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("md")));
        ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/index.md")), "# Title\n\ntext\n"));
        ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/plain.html")), "<html><head></head></html>"));
    }
    QTemporaryDir dir;
};

TEST_F(ServedBooks, AnswersFromTheDocument)
{
    auto epub = ZReaderOpen::open(dir.filePath(QStringLiteral("a.epub")));
    ASSERT_NE(epub, nullptr);
    // Set before the page is requested, since the expected block below is built from the dark
    // stylesheet.
    epub->dark = true;
    QByteArray bytes;
    QString mime;
    EXPECT_FALSE(
        ZEpubUrlSchemeHandler::answer(nullptr, QUrl(QStringLiteral("epub://book/OEBPS/toc.ncx")), bytes, mime));

    // The URL has an escaped space and a fragment: the entry is found only if %20 is decoded and
    // #s1 is left out of the name.
    ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(
        epub.get(), QUrl(QStringLiteral("epub://book/OEBPS/Text/ch%201.xhtml#s1")), bytes, mime));
    EXPECT_EQ(mime, QStringLiteral("application/xhtml+xml"));
    const QByteArray block
        = "<style type=\"text/css\" id=\"zelmor-reader-theme\">" + ZReaderTheme::bookStylesheet(true) + "</style>";
    const qsizetype style = bytes.indexOf(block);
    ASSERT_GE(style, 0);
    // The block must end exactly where </head> starts. Coming last in the head, its rules win over
    // earlier ones of equal weight.
    EXPECT_EQ(bytes.indexOf("</head>"), style + block.size());
    // A literal check, because the block above comes from the same function the handler's output
    // is compared with.
    EXPECT_TRUE(bytes.contains("#0E1A26"));

    ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(
        epub.get(), QUrl(QStringLiteral("epub://book/OEBPS/Styles/book.css")), bytes, mime));
    EXPECT_EQ(mime, QStringLiteral("text/css"));
    EXPECT_EQ(bytes, QByteArray("p { margin: 0; }"));
    EXPECT_FALSE(
        ZEpubUrlSchemeHandler::answer(epub.get(), QUrl(QStringLiteral("epub://book/OEBPS/none.css")), bytes, mime));

    auto md = ZReaderOpen::open(dir.filePath(QStringLiteral("md/index.md")));
    ASSERT_NE(md, nullptr);
    QByteArray page;
    ASSERT_TRUE(md->readFile(QStringLiteral("index.md"), page));
    ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(md.get(), QUrl(QStringLiteral("epub://book/index.md")), bytes, mime));
    EXPECT_EQ(mime, QStringLiteral("text/html"));
    // The handler passes on what the document's readFile gives, with nothing inserted.
    EXPECT_EQ(bytes, page);
    ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(md.get(), QUrl(QStringLiteral("epub://book/plain.html")), bytes, mime));
    EXPECT_EQ(bytes, QByteArray("<html><head></head></html>"));
    // Joined to md/, this path names a.epub, which exists, so a plain file lookup would succeed.
    EXPECT_FALSE(ZEpubUrlSchemeHandler::answer(md.get(), QUrl(QStringLiteral("epub://book/../a.epub")), bytes, mime));
}

// The pictures a book serves to its pages declare no more than a page shows:
// a PNG of 20000 x 20000 (a few hundred KiB in the book) is served scaled to
// the largest picture a page gets, one whose pixels cannot be read as a
// plain placeholder in its proportions, a small one as the book holds it.
TEST(ServedBookPictures, PicturesOverTheBudgetAreServedScaledOrAsAPlaceholder)
{
    QTemporaryDir dir;
    const QByteArray huge = ZTest::uniformPng(20000, 20000, QColor(40, 200, 120));
    QByteArray damaged = ZTest::uniformPng(4, 2, Qt::black);
    // The same header over pixels that are not there.
    damaged = damaged.left(33) + ZTest::pngChunk("IDAT", "no pixels") + ZTest::pngChunk("IEND", QByteArray());
    // A PNG IHDR body: big-endian width and height, then bit depth 8 and colour type 2 (RGB), the
    // rest zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(20000, header.data());
    qToBigEndian<quint32>(10000, header.data() + 4);
    header[8] = 8;
    header[9] = 2;
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. They are replaced,
    // so the unreadable pixel data now follows a header declaring 20000 x 10000.
    damaged = QByteArray("\x89PNG\r\n\x1a\n", 8) + ZTest::pngChunk("IHDR", header) + damaged.mid(33);
    ZipEntries book = withEntry(standardBook(), QStringLiteral("OEBPS/Images/huge.png"), huge);
    book = withEntry(book, QStringLiteral("OEBPS/Images/damaged.png"), damaged);
    const QString path = dir.filePath(QStringLiteral("pictures.epub"));
    ASSERT_TRUE(writeZip(path, book));
    auto epub = ZReaderOpen::open(path);
    ASSERT_NE(epub, nullptr);

    // The damaged picture declares 2:1, hence a placeholder of 256 x 128.
    const struct
    {
        const char* file;
        QSize served;
        QColor colour;
    } cases[] = {
        {"huge.png", {ZEpubUrlSchemeHandler::MaxPictureEdge, ZEpubUrlSchemeHandler::MaxPictureEdge},
            QColor(40, 200, 120)},
        {"damaged.png", {256, 128}, QColor(0xd0, 0xd0, 0xd0)},
        {"a.png", {1, 1}, QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QByteArray bytes;
        QString mime;
        ASSERT_TRUE(ZEpubUrlSchemeHandler::answer(
            epub.get(), QUrl(QStringLiteral("epub://book/OEBPS/Images/") + QLatin1String(c.file)), bytes, mime));
        const QImage served = QImage::fromData(bytes);
        EXPECT_EQ(served.size(), c.served);
        // An invalid colour marks the picture that is served as stored, for which only the size is
        // compared.
        if (!c.colour.isValid())
            continue;
        EXPECT_EQ(mime, QStringLiteral("image/jpeg"));
        const QColor centre = served.pixelColor(served.width() / 2, served.height() / 2);
        // JPEG is lossy, so each channel may be off by up to 4.
        EXPECT_NEAR(centre.red(), c.colour.red(), 4);
        EXPECT_NEAR(centre.green(), c.colour.green(), 4);
        EXPECT_NEAR(centre.blue(), c.colour.blue(), 4);
    }
}
