// The inline reader in a plain frame on the X server: chapter turning on the
// second edge report, edges and stored fractions in CSS pixels at any zoom,
// the stored position, the shared navigation mode and the host geometry.
// Every wait is on a page event (a load, a scroll report, a script answer)
// with a generous limit, never on elapsed time.
#include "tst_epub_fixture.h"
#include "tst_markdown_gate.h"
#include "tst_reader_scheme.h"

#include "ZEpubSessionStore.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZEpubWindow.h"
#include "ZInlineEpubWidget.h"
#include "ZReaderViewer.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

const bool schemeRegistered = registerReaderScheme();

constexpr int kPatience = 60000;

// Three chapters of exactly 3000 CSS pixels.
ZipEntries tallBook()
{
    QByteArray manifest;
    QByteArray spine;
    ZipEntries entries;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + n + "\"/>";
        entries.append({QStringLiteral("OEBPS/c%1.xhtml").arg(i),
            xhtml("<div style=\"height:3000px\">Chapter " + n + "</div>",
                "<title>C" + n + "</title><style>html,body{margin:0;padding:0;}</style>")});
    }
    entries.append({QStringLiteral("META-INF/container.xml"), containerXml()});
    entries.append({QStringLiteral("OEBPS/content.opf"), opfXml(manifest, spine)});
    return entries;
}

template <class F> bool waitFor(F condition)
{
    return QTest::qWaitFor(condition, kPatience);
}

// Runs a script in the reader's world; true once it has answered.
bool run(QWebEngineView* view, const QString& script)
{
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant&) { *done = true; });
    return waitFor([done] { return *done; });
}

class InlineReader : public ::testing::Test
{
protected:
    // The first web view of a process on the software renderer never gets
    // scroll reports from the engine (its first compositor context fails and
    // is made again); later views do. A throwaway view takes that place.
    static void SetUpTestSuite()
    {
        QWebEngineView first;
        first.resize(200, 200);
        first.show();
        QSignalSpy loaded(&first, &QWebEngineView::loadFinished);
        first.setHtml(QStringLiteral("<p>first view</p>"));
        (void)waitFor([&] { return !loaded.isEmpty(); });
    }
    void SetUp() override
    {
        ASSERT_TRUE(schemeRegistered);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        path = dir.filePath(QStringLiteral("tall.epub"));
        ASSERT_TRUE(writeZip(path, tallBook()));
        // Places are kept by content, and every test writes the same book.
        ZEpubSessionStore::openSettings().remove(QStringLiteral("positions"));
        ZEpubSessionStore::openSettings().remove(QStringLiteral("ui"));
        frame.resize(600, 500);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    // A reader over the whole frame, once its first chapter has loaded.
    std::unique_ptr<ZInlineEpubWidget> make(const QHash<QString, QVariant>& settings = {})
    {
        auto reader = std::make_unique<ZInlineEpubWidget>(path, settings, &frame);
        QSignalSpy loaded(reader->pageView(), &QWebEngineView::loadFinished);
        reader->setGeometry(0, 0, 600, 500);
        reader->show();
        EXPECT_TRUE(waitFor([&] { return !loaded.isEmpty(); })) << "the first chapter never loaded";
        return reader;
    }
    // Sets the zoom and waits until the page has laid out at it: the engine
    // then reports the 3000 CSS pixels scaled by the zoom.
    static bool zoomTo(ZInlineEpubWidget* reader, double zoom)
    {
        reader->pageView()->setZoomFactor(zoom);
        QWebEnginePage* page = reader->pageView()->page();
        return waitFor([&] { return std::abs(page->contentsSize().height() - 3000 * zoom) < 1; });
    }
    // Scrolls to `y` CSS pixels and waits for the engine's report of it (in
    // view pixels, so scaled by the zoom); the reader has seen it by then.
    static bool scrollTo(ZInlineEpubWidget* reader, int y)
    {
        QWebEnginePage* page = reader->pageView()->page();
        const double reported = y * reader->pageView()->zoomFactor();
        if (!run(reader->pageView(), QStringLiteral("window.scrollTo(0, %1)").arg(y)))
            return false;
        return waitFor([&] { return std::abs(page->scrollPosition().y() - reported) < 1; });
    }
    // True once chapter `index` is loaded and shown.
    static bool shows(ZInlineEpubWidget* reader, int index)
    {
        return waitFor([&] {
            return reader->currentSpineIndex() == index && !reader->pageView()->page()->isLoading()
                && reader->pageView()->url().path() == QStringLiteral("/OEBPS/c%1.xhtml").arg(index + 1);
        });
    }
    QTemporaryDir dir;
    QString path;
    QWidget frame;
};

} // namespace

// A Markdown file is rendered on another thread: the reader is made at
// once and says it is opening the file while the render is held, then
// shows the page. One that cannot be read says so.
TEST_F(InlineReader, MarkdownRendersOffTheGuiThreadWhileTheReaderSaysItIsOpening)
{
    const QString md = dir.filePath(QStringLiteral("notes.md"));
    ASSERT_TRUE(ZTest::writeAll(md, "# Notes\n\n## One\n\ntext\n"));
    MarkdownRenderGate gate;
    auto reader = std::make_unique<ZInlineEpubWidget>(md, QHash<QString, QVariant>{}, &frame);
    QSignalSpy loaded(reader->pageView(), &QWebEngineView::loadFinished);
    reader->setGeometry(0, 0, 600, 500);
    reader->show();
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    QLabel* sheet = expectHeldUnderTheSheet(gate, reader.get(), QStringLiteral("Opening “notes.md”…"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->geometry(), reader->pageView()->geometry());

    gate.release();
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_EQ(reader->pageView()->url().path(), QStringLiteral("/notes.md"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(reader->findChild<QToolButton*>(QStringLiteral("navLabel"))->text(), QStringLiteral("Ch. 1 / 1"));
    reader.reset();

    auto missing = std::make_unique<ZInlineEpubWidget>(dir.filePath(QStringLiteral("missing.md")),
        QHash<QString, QVariant>{}, &frame);
    auto* says = missing->findChild<QLabel*>(QStringLiteral("loadingLabel"));
    ASSERT_NE(says, nullptr);
    EXPECT_TRUE(waitFor([&] { return says->text() == QStringLiteral("Could not open “missing.md”."); }));
}

TEST_F(InlineReader, TurnsOnTheSecondReportAtAnEdgeMeasuredInCssPixels)
{
    std::unique_ptr<ZInlineEpubWidget> reader = make();
    reader->onGeometryUpdated(QPoint(0, 0), QSize(-1, -1));
    EXPECT_EQ(reader->pageView()->geometry(), reader->rect());
    ASSERT_TRUE(scrollTo(reader.get(), 10));
    ASSERT_TRUE(zoomTo(reader.get(), 2.0));

    // At zoom 2 the 500-pixel view shows 250 CSS pixels, so the chapter ends
    // at 2750 and its edge begins 5 CSS pixels before, at 2745. An edge taken
    // from the view's height in widget pixels would come at 2500; one taken
    // as 5 view pixels would need 2747.5.
    const struct
    {
        int y;
        int shown;
    } steps[] = {
        {2500, 0}, {2505, 0}, {2744, 0}, {2746, 0}, // the first report at the edge only arms
        {2747, 1}, // the second turns to the next chapter, at its top
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(scrollTo(reader.get(), s.y)) << s.y;
        if (s.shown == 0)
            EXPECT_EQ(reader->currentSpineIndex(), 0) << s.y;
    }
    ASSERT_TRUE(shows(reader.get(), 1));
    EXPECT_TRUE(waitFor([&] { return reader->pageView()->page()->scrollPosition().y() < 1; }));

    // The top edge is as deep: two reports there open the previous chapter
    // at its end.
    ASSERT_TRUE(scrollTo(reader.get(), 1000));
    ASSERT_TRUE(scrollTo(reader.get(), 6));
    ASSERT_TRUE(scrollTo(reader.get(), 4));
    EXPECT_EQ(reader->currentSpineIndex(), 1);
    ASSERT_TRUE(scrollTo(reader.get(), 0));
    ASSERT_TRUE(shows(reader.get(), 0));
    EXPECT_TRUE(waitFor([&] { return reader->pageView()->page()->scrollPosition().y() > 5400; }));
}

TEST_F(InlineReader, StoresItsPlaceInCssPixelsAndOpensThere)
{
    // Half-way through chapter 2 at zoom 2 is fraction 0.5.
    std::unique_ptr<ZInlineEpubWidget> reader = make();
    reader->goToNext();
    ASSERT_TRUE(shows(reader.get(), 1));
    ASSERT_TRUE(zoomTo(reader.get(), 2.0));
    ASSERT_TRUE(scrollTo(reader.get(), 1375));
    reader.reset();
    ZEpubPosition stored = ZEpubSessionStore::load(path);
    ASSERT_TRUE(stored.valid);
    EXPECT_EQ(stored.spineIndex, 1);
    EXPECT_NEAR(stored.scrollFraction, 0.5, 0.001);
    EXPECT_EQ(stored.zoom, 2.0);

    // The next reader opens there, at that zoom.
    reader = make();
    EXPECT_EQ(reader->currentSpineIndex(), 1);
    EXPECT_EQ(reader->pageView()->zoomFactor(), 2.0);
    QWebEnginePage* page = reader->pageView()->page();
    EXPECT_TRUE(waitFor([&] { return std::abs(page->scrollPosition().y() - 2750) < 2; })) << page->scrollPosition().y();
    reader.reset();

    // A stored zoom of 0 is not applied.
    ZEpubSessionStore::save(path, ZEpubPosition{2, 0.0, 0.0, true});
    reader = make();
    EXPECT_EQ(reader->currentSpineIndex(), 2);
    EXPECT_EQ(reader->pageView()->zoomFactor(), 1.0);
    reader.reset();

    // An item that names its chapter opens it ("pageNum" 3, whatever
    // "isPageNum" says) and leaves the stored place alone.
    ZEpubSessionStore::save(path, ZEpubPosition{0, 0.0, 1.0, true});
    reader = make(
        {{QStringLiteral("pageNum"), 3}, {QStringLiteral("isNamedDest"), true}, {QStringLiteral("isPageNum"), false}});
    EXPECT_EQ(reader->currentSpineIndex(), 2);
    reader->goToPrev();
    ASSERT_TRUE(shows(reader.get(), 1));
    reader.reset();
    EXPECT_EQ(ZEpubSessionStore::load(path).spineIndex, 0);
}

TEST_F(InlineReader, NavigationModeIsSharedWithTheWindow)
{
    std::unique_ptr<ZInlineEpubWidget> reader
        = make({{QStringLiteral("pageNum"), 3}, {QStringLiteral("isPageNum"), true}});
    auto* label = reader->findChild<QToolButton*>(QStringLiteral("navLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("Ch. 3 / 3"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Chapter — click for book location"));
    label->click();
    EXPECT_EQ(ZEpubSessionStore::openSettings().value(QStringLiteral("ui/navMode")).toInt(), 1);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Loc "))) << label->text().toStdString();

    // Mode 1: back pages; at the top it opens the previous chapter at its end.
    reader->goToPrev();
    ASSERT_TRUE(shows(reader.get(), 1));
    EXPECT_TRUE(waitFor([&] { return reader->pageView()->page()->scrollPosition().y() > 2400; }));

    // A reader window made afterwards starts in the same mode.
    ZEpubWindow window;
    ASSERT_TRUE(window.openBook(path, {}));
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("navButton"))->text().startsWith(QStringLiteral("Loc ")));

    QSignalSpy closing(reader.get(), &ZInlineEpubWidget::closeRequested);
    reader->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_EQ(closing.size(), 1);
    if (ZTest::keepsScreenshots()) {
        ASSERT_TRUE(scrollTo(reader.get(), 0)); // one report at the top only arms
        reader->showToolbar();
        auto* effect = reader->findChild<QGraphicsOpacityEffect*>();
        ASSERT_TRUE(waitFor([&] { return effect->opacity() >= 1.0; }));
        ZTest::keepScreenshot(frame.grab().toImage(), QStringLiteral("reader-inline-toolbar"));
    }
}

TEST_F(InlineReader, APageShorterThanTheViewNeverTurns)
{
    path = dir.filePath(QStringLiteral("short.epub"));
    ASSERT_TRUE(writeZip(path,
        {{QStringLiteral("META-INF/container.xml"), containerXml()},
            {QStringLiteral("OEBPS/content.opf"),
                opfXml("<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
                       "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>",
                    "<itemref idref=\"a\"/><itemref idref=\"b\"/>")},
            {QStringLiteral("OEBPS/a.xhtml"), xhtml("<p>short</p>")},
            {QStringLiteral("OEBPS/b.xhtml"), xhtml("<p>short too</p>")}}));
    std::unique_ptr<ZInlineEpubWidget> reader = make();
    QWebEnginePage* page = reader->pageView()->page();
    ASSERT_TRUE(waitFor([&] { return page->contentsSize().height() > 0; }));
    ASSERT_LE(page->contentsSize().height(), reader->pageView()->height());
    // Reports at the top are also at the bottom of a page that cannot scroll.
    for (int i = 0; i < 3; ++i)
        emit page->scrollPositionChanged(QPointF(0, 0));
    EXPECT_EQ(reader->currentSpineIndex(), 0);
    EXPECT_EQ(page->url().path(), QStringLiteral("/OEBPS/a.xhtml"));
}

TEST_F(InlineReader, TheRegistryMakesItForTheBoard)
{
    ZViewerRegistry::clear();
    registerReaderViewer();
    const auto factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Reader);
    ASSERT_TRUE(factory);
    int closes = 0;
    ZViewerOpenRequest request;
    request.url = QUrl::fromLocalFile(path);
    request.closeInline = [&closes] { ++closes; };
    std::unique_ptr<QWidget> widget(factory(request));
    auto* reader = qobject_cast<ZInlineEpubWidget*>(widget.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->parent(), nullptr);
    emit reader->closeRequested();
    EXPECT_EQ(closes, 1);
    // The host reports the item's whole page area, which may stick out.
    reader->onGeometryUpdated(QPoint(-20, -10), QSize(800, 900));
    EXPECT_EQ(reader->pageView()->geometry(), QRect(-20, -10, 800, 900));
    reader->resize(300, 200);
    EXPECT_EQ(reader->pageView()->geometry(), QRect(-20, -10, 800, 900));
    reader->onGeometryUpdated(QPoint(5, 5), QSize(-1, -1));
    EXPECT_EQ(reader->pageView()->geometry(), reader->rect());
    ZViewerRegistry::clear();
}

TEST_F(InlineReader, AFileThatDoesNotOpenStaysBlank)
{
    ZInlineEpubWidget reader(dir.filePath(QStringLiteral("missing.epub")), {}, &frame);
    EXPECT_EQ(reader.findChild<QToolButton*>(QStringLiteral("navLabel"))->text(), QStringLiteral(" — "));
    reader.goToNext();
    reader.goToPrev();
    EXPECT_EQ(reader.currentSpineIndex(), 0);
    EXPECT_FALSE(ZEpubSessionStore::load(dir.filePath(QStringLiteral("missing.epub"))).valid);
}
