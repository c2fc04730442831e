// The epub scheme in a real web engine: chapters and pages served to pages
// of the default profile, each open book under its own host.
#include "tst_epub_fixture.h"
#include "tst_reader_scheme.h"

#include "ZEpubUrlSchemeHandler.h"
#include "ZReaderDocument.h"
#include "ZReaderOpen.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// Set during static initialization, before main: Qt WebEngine accepts custom schemes only until
// the application object exists.
const bool schemeRegistered = registerReaderScheme();

// False stands for both a load that failed and one that did not finish within 30 seconds.
bool load(QWebEnginePage& page, const QUrl& url)
{
    // The spy is connected before the load starts, so the signal cannot be missed.
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(url);
    if (!finished.wait(30000))
        return false;
    return finished.first().first().toBool();
}

// Turns the asynchronous script call into a blocking one by running the event loop until the
// callback sets the flag. A timeout gives an invalid QVariant, which reads as 0, false or an empty
// string.
QVariant evaluate(QWebEnginePage& page, const QString& script)
{
    // Shared, so a late answer never writes into a finished call.
    auto result = std::make_shared<std::pair<bool, QVariant>>();
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [result](const QVariant& v) {
        result->second = v;
        result->first = true;
    });
    if (!QTest::qWaitFor([result] { return result->first; }, 30000))
        return QVariant();
    return result->second;
}

} // namespace

// Each test gets a new folder with one EPUB and one Markdown book. A failed assertion in SetUp
// skips the test's body.
class ServedBooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(schemeRegistered);
        ASSERT_TRUE(writeZip(dir.filePath(QStringLiteral("a.epub")), standardBook()));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("md")));
        ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/index.md")), "# Markdown Title\n\ntext\n"));
    }
    QTemporaryDir dir;
};

TEST_F(ServedBooks, EachOpenBookHasItsOwnHost)
{
    ZEpubUrlSchemeHandler* handler = ZEpubUrlSchemeHandler::instance();
    EXPECT_EQ(handler, ZEpubUrlSchemeHandler::instance());
    auto first = ZReaderOpen::open(dir.filePath(QStringLiteral("a.epub")));
    auto second = ZReaderOpen::open(dir.filePath(QStringLiteral("md/index.md")));
    handler->setBook(first);
    handler->setBook(second);
    handler->setBook(first); // handed over again: keeps its host
    EXPECT_EQ(first->host, QStringLiteral("book"));
    EXPECT_EQ(second->host, QStringLiteral("book2"));
    EXPECT_EQ(handler->bookFor(QStringLiteral("book")), first);
    EXPECT_EQ(handler->bookFor(QStringLiteral("book2")), second);
    EXPECT_EQ(first->urlForSpineIndex(0).host(), QStringLiteral("book"));
    // The Markdown file's own folder is the root of its book, so "md" does not appear in the URL.
    EXPECT_EQ(second->urlForSpineIndex(0), QUrl(QStringLiteral("epub://book2/index.md")));

    // A book no reader holds stays served until the next hand-over.
    std::weak_ptr<ZReaderDocument> released = first;
    // Drops the test's own reference; the weak pointer then shows when the handler lets go too.
    first.reset();
    EXPECT_NE(handler->bookFor(QStringLiteral("book")), nullptr);
    auto third = ZReaderOpen::open(dir.filePath(QStringLiteral("a.epub")));
    // This hand-over drops the first book and frees its host, so the third becomes "book" again,
    // not "book3". The second is still held here and keeps "book2".
    handler->setBook(third);
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(third->host, QStringLiteral("book"));
    EXPECT_EQ(handler->bookFor(QStringLiteral("book")), third);
    EXPECT_EQ(handler->bookFor(QStringLiteral("book2")), second);
}

TEST_F(ServedBooks, TwoBooksLoadSideBySide)
{
    ZEpubUrlSchemeHandler* handler = ZEpubUrlSchemeHandler::instance();
    QWebEnginePage page;
    // With no book under this host the load must fail; the same page must still load a real
    // chapter afterwards.
    EXPECT_FALSE(load(page, QUrl(QStringLiteral("epub://nobook/OEBPS/Text/ch2.xhtml"))));

    auto epub = ZReaderOpen::open(dir.filePath(QStringLiteral("a.epub")));
    auto md = ZReaderOpen::open(dir.filePath(QStringLiteral("md/index.md")));
    ASSERT_TRUE(epub && md);
    handler->setBook(epub);
    handler->setBook(md);
    ASSERT_NE(epub->host, md->host);

    QWebEnginePage other;
    ASSERT_TRUE(load(page, epub->urlForSpineIndex(0)));
    ASSERT_TRUE(load(other, md->urlForSpineIndex(0)));
    // The chapter with a space in its name arrived as XHTML, themed.
    EXPECT_EQ(evaluate(other, QStringLiteral("1+1")).toInt(), 2);
    EXPECT_EQ(evaluate(page, QStringLiteral("1+1")).toInt(), 2);
    EXPECT_EQ(
        evaluate(page, QStringLiteral("document.contentType")).toString(), QStringLiteral("application/xhtml+xml"));
    EXPECT_TRUE(evaluate(page, QStringLiteral("!!document.getElementById('zelmor-reader-theme')")).toBool());
    EXPECT_EQ(page.title(), QStringLiteral("One"));
    EXPECT_EQ(other.title(), QStringLiteral("Markdown Title"));
    // The first page still gets its own book's files after the second loaded.
    ASSERT_TRUE(load(page, epub->urlForSpineIndex(1)));
    // Maps the address the engine ended up with back to the spine: index 1 went in, so 1 must come
    // out.
    EXPECT_EQ(epub->spineIndexForUrl(page.url()), 1);
}
