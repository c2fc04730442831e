// The reader window on the X server: opening and positions, chapter turning
// at the edges, paging, the displays, zoom, links, themes, dropped files,
// find and contents.
#include "tst_epub_fixture.h"
#include "tst_markdown_gate.h"
#include "tst_reader_scheme.h"

#include "ZColorSchemeSource.h"
#include "ZEpubSessionStore.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZEpubWindow.h"
#include "ZMarkdownBook.h"
#include "ZPrompt.h"
#include "ZReaderDocument.h"
#include "ZReaderPage.h"
#include "ZReaderViewer.h"
#include "ZTestHooks.h"
#include "ZTestHttp.h"
#include "ZTestPictures.h"
#include "ZTestSupport.h"
#include "ZTheme.h"
#include "ZViewerRegistry.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWebEngineFindTextResult>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <iostream>

namespace {

const bool schemeRegistered = registerReaderScheme();

// Twelve long chapters (about 15,000 counted characters each, so over a
// thousand locations),
// contents entries for fragments a and b of chapter 2, and a chapter whose
// script tries to change the page title.
ZipEntries longBook()
{
    QByteArray manifest;
    QByteArray spine;
    ZipEntries entries;
    QByteArray words;
    while (words.size() < 1490)
        words += "lorem ipsum ";
    const QByteArray paragraph = "<p>" + words + "</p>";
    for (int i = 1; i <= 12; ++i) {
        const QByteArray n = QByteArray::number(i);
        manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + n + "\"/>";
        QByteArray body = "<h1 id=\"a\">Chapter " + n + "</h1>";
        for (int p = 0; p < 10; ++p)
            body += paragraph;
        body += "<p id=\"b\">needle findme</p>";
        if (i == 3)
            body += "<script>document.title = 'changed by the book';</script>";
        entries.append({QStringLiteral("OEBPS/c%1.xhtml").arg(i), xhtml(body, "<title>C" + n + "</title>")});
    }
    manifest += "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>";
    entries.append({QStringLiteral("META-INF/container.xml"), containerXml()});
    entries.append({QStringLiteral("OEBPS/content.opf"), opfXml(manifest, spine)});
    entries.append({QStringLiteral("OEBPS/nav.xhtml"),
        xhtml("<nav epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">One</a></li>"
              "<li><a href=\"c2.xhtml#a\">Two a</a></li><li><a href=\"c2.xhtml#b\">Two b</a></li></ol></nav>")});
    return entries;
}

// Stands in for the desktop's URL handler.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl& url) { urls.append(url); }
};

template <class F> bool waitFor(F condition)
{
    return QTest::qWaitFor(condition, 30000);
}

QWebEngineView* viewOf(ZEpubWindow& w)
{
    return w.findChild<QWebEngineView*>();
}

// Runs a script in the reader's world and waits for its answer; page
// scripts answer in order, so earlier callbacks have run by then.
QVariant evaluate(ZEpubWindow& w, const QString& script)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>();
    viewOf(w)->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [result](const QVariant& v) {
        result->second = v;
        result->first = true;
    });
    if (!waitFor([result] { return result->first; }))
        return QVariant();
    return result->second;
}

QString navText(ZEpubWindow& w)
{
    return w.findChild<QPushButton*>(QStringLiteral("navButton"))->text();
}

// Keeps a picture of the window once the page shows the theme asked for:
// the engine paints a reloaded page some frames after the load ends.
void keepScreenshot(QWidget& w, const QString& name, bool dark)
{
    if (!ZTest::keepsScreenshots())
        return;
    QImage shot;
    // The page colour is what most of the page's pixels show: text covers
    // far less of a page than its ground, wherever its lines fall.
    const QWidget* view = w.findChild<QWebEngineView*>();
    const QRect page = view ? QRect(view->mapTo(&w, QPoint(0, 0)), view->size()) : w.rect();
    const bool painted = waitFor([&] {
        shot = w.grab().toImage();
        const QRect area = page.intersected(shot.rect());
        int matching = 0;
        int samples = 0;
        for (int y = area.top(); y <= area.bottom(); y += 3) {
            for (int x = area.left(); x <= area.right(); x += 3) {
                const int lightness = shot.pixelColor(x, y).lightness();
                matching += (dark ? lightness < 80 : lightness > 180) ? 1 : 0;
                ++samples;
            }
        }
        return samples > 0 && matching * 3 >= samples * 2;
    });
    EXPECT_TRUE(painted) << name.toStdString();
    ZTest::keepScreenshot(shot, name);
}

class ReaderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(schemeRegistered);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        bookPath = dir.filePath(QStringLiteral("long.epub"));
        ASSERT_TRUE(writeZip(bookPath, longBook()));
        auto prompt = std::make_unique<ZScriptedPrompt>();
        prompts = prompt.get();
        ZPrompt::setHandler(std::move(prompt));
        // Places are kept by content, and every test writes the same book.
        ZEpubSessionStore::openSettings().remove(QStringLiteral("positions"));
        ZEpubSessionStore::openSettings().remove(QStringLiteral("ui"));
        window = std::make_unique<ZEpubWindow>();
        window->resize(900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        ZPrompt::setHandler(nullptr);
    }
    bool openAndLoad(const QString& path, const QHash<QString, QVariant>& settings = {})
    {
        // As the board does: the window is shown again for every open.
        window->show();
        QSignalSpy loaded(viewOf(*window), &QWebEngineView::loadFinished);
        if (!window->openBook(path, settings))
            return false;
        if (ZMarkdownBook::isMarkdownPath(path)) {
            // Rendered in the background: its page loads once that is done,
            // after any load of the page shown before.
            const QString shown = QLatin1Char('/') + QFileInfo(path).fileName();
            QWebEngineView* view = viewOf(*window);
            return waitFor([&] {
                return view->url().path() == shown && !loaded.isEmpty() && !view->page()->isLoading();
            }) && loaded.last().first().toBool();
        }
        return loaded.wait(30000) && loaded.last().first().toBool();
    }
    bool turnTo(int index)
    {
        const QString file = QStringLiteral("/OEBPS/c%1.xhtml").arg(index + 1);
        return waitFor([&] {
            return window->currentSpineIndex() == index && viewOf(*window)->url().path() == file
                && !viewOf(*window)->page()->isLoading();
        });
    }
    QTemporaryDir dir;
    QString bookPath;
    ZScriptedPrompt* prompts = nullptr;
    std::unique_ptr<ZEpubWindow> window;
};

} // namespace

TEST_F(ReaderWindow, OpensWhereTheSettingsSay)
{
    ASSERT_TRUE(openAndLoad(bookPath, {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 999}}));
    EXPECT_EQ(window->currentSpineIndex(), 11);
    EXPECT_EQ(navText(*window), QStringLiteral("Ch. 12 / 12"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
    window->close();
    EXPECT_FALSE(ZEpubSessionStore::load(bookPath).valid); // item-positioned opens store nothing

    ASSERT_TRUE(openAndLoad(bookPath, {{QStringLiteral("isNamedDest"), true}}));
    EXPECT_EQ(window->currentSpineIndex(), 0);
    window->close();
    EXPECT_FALSE(ZEpubSessionStore::load(bookPath).valid);

    // A picker window never stores a position either.
    window->setPickingCapture(true);
    ASSERT_TRUE(openAndLoad(bookPath));
    window->close();
    EXPECT_FALSE(ZEpubSessionStore::load(bookPath).valid);
    window->setPickingCapture(false);

    ZEpubSessionStore::save(bookPath, ZEpubPosition{2, 0.0, 1.5, true});
    ASSERT_TRUE(openAndLoad(bookPath));
    EXPECT_EQ(window->currentSpineIndex(), 2);
    EXPECT_EQ(window->currentZoomPercent(), 150);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("zoomLabel"))->text(), QStringLiteral(" 150% "));
    // The book's own script never runs: the title stays the chapter's.
    EXPECT_EQ(viewOf(*window)->page()->title(), QStringLiteral("C3"));
    window->goToIndex(4);
    ASSERT_TRUE(turnTo(4));
    window->close();
    const ZEpubPosition stored = ZEpubSessionStore::load(bookPath);
    EXPECT_TRUE(stored.valid);
    EXPECT_EQ(stored.spineIndex, 4);
    EXPECT_EQ(stored.zoom, 1.5);
}

TEST_F(ReaderWindow, WheelChecksAtAnEdgeTurnTheChapter)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    evaluate(*window, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"));
    window->checkScrollBottom(); // arms
    evaluate(*window, QStringLiteral("0"));
    EXPECT_EQ(window->currentSpineIndex(), 0);
    window->checkScrollBottom(); // turns
    ASSERT_TRUE(turnTo(1));
    EXPECT_EQ(evaluate(*window, QStringLiteral("window.scrollY")).toInt(), 0);

    // Off the edge a check disarms; at the top two checks open the previous
    // chapter at its end.
    window->checkScrollTop();
    evaluate(*window, QStringLiteral("window.scrollTo(0, 300)"));
    window->checkScrollTop();
    evaluate(*window, QStringLiteral("window.scrollTo(0, 0)"));
    window->checkScrollTop();
    evaluate(*window, QStringLiteral("0"));
    EXPECT_EQ(window->currentSpineIndex(), 1);
    QSignalSpy loaded(viewOf(*window), &QWebEngineView::loadFinished);
    window->checkScrollTop();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_EQ(window->currentSpineIndex(), 0);
    EXPECT_TRUE(waitFor([&] { return evaluate(*window, QStringLiteral("window.scrollY")).toInt() > 1000; }));
}

TEST_F(ReaderWindow, NavigationModesAndPaging)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    auto* nav = window->findChild<QPushButton*>(QStringLiteral("navButton"));
    auto* progress = window->findChild<QPushButton*>(QStringLiteral("progressButton"));
    EXPECT_EQ(nav->text(), QStringLiteral("Ch. 1 / 12"));
    EXPECT_EQ(progress->text(), QStringLiteral("Book 0%"));
    nav->click();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Loc 1 / 1,\\d{3}$")).match(nav->text()).hasMatch())
        << nav->text().toStdString();
    EXPECT_EQ(ZEpubSessionStore::openSettings().value(QStringLiteral("ui/navMode")).toInt(), 1);

    // Mode 1: Right pages by 90 % of the view.
    const int inner = evaluate(*window, QStringLiteral("window.innerHeight")).toInt();
    window->goToNext();
    EXPECT_TRUE(waitFor(
        [&] { return std::abs(evaluate(*window, QStringLiteral("window.scrollY")).toInt() - int(0.9 * inner)) <= 1; }));
    EXPECT_EQ(window->currentSpineIndex(), 0);
    window->onScrollPoll();
    evaluate(*window, QStringLiteral("0"));
    EXPECT_GT(window->currentScrollFraction(), 0.0);
    nav->click();
    EXPECT_TRUE(nav->text().startsWith(QStringLiteral("In Ch. "))) << nav->text().toStdString();
    progress->click();
    EXPECT_TRUE(progress->text().startsWith(QStringLiteral("Ch. "))) << progress->text().toStdString();
    nav->click();
    window->goToNext(); // mode 0: the chapter at once
    ASSERT_TRUE(turnTo(1));

    for (int i = 0; i < 20; ++i)
        window->zoomIn();
    EXPECT_EQ(window->currentZoomPercent(), 500);
    for (int i = 0; i < 30; ++i)
        window->zoomOut();
    EXPECT_EQ(window->currentZoomPercent(), 25);
    QWheelEvent ctrlWheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 0), Qt::NoButton, Qt::ControlModifier,
        Qt::NoScrollPhase, false);
    window->zoomReset();
    QCoreApplication::sendEvent(viewOf(*window), &ctrlWheel);
    EXPECT_EQ(window->currentZoomPercent(), 80);
}

TEST_F(ReaderWindow, TheControllerTurnsChaptersZoomsAndGoesFullScreen)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    window->gamepadRight();
    ASSERT_TRUE(turnTo(1));
    window->gamepadLeft();
    ASSERT_TRUE(turnTo(0));

    window->gamepadX();
    EXPECT_EQ(window->currentZoomPercent(), 100);
    window->gamepadRB();
    EXPECT_EQ(window->currentZoomPercent(), 125);
    window->gamepadLB();
    EXPECT_EQ(window->currentZoomPercent(), 100);
    window->gamepadRightTrigger(1.f);
    EXPECT_EQ(window->currentZoomPercent(), 104);
    window->gamepadLeftTrigger(0.05f); // a resting trigger
    EXPECT_EQ(window->currentZoomPercent(), 104);
    window->gamepadX();
    EXPECT_EQ(window->currentZoomPercent(), 100);

    window->gamepadY();
    EXPECT_TRUE(waitFor([&] { return window->isFullScreen(); }));
    window->gamepadY();
    EXPECT_TRUE(waitFor([&] { return !window->isFullScreen(); }));
}

TEST_F(ReaderWindow, ThemeSwitchKeepsThePlace)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    evaluate(*window,
        QStringLiteral("window.scrollTo(0, (document.documentElement.scrollHeight - "
                       "window.innerHeight) / 2)"));
    window->onScrollPoll();
    evaluate(*window, QStringLiteral("0"));
    const double before = window->currentScrollFraction();
    ASSERT_NEAR(before, 0.5, 0.01);
    QSignalSpy loaded(viewOf(*window), &QWebEngineView::loadFinished);
    // Switched the way the program switches: palette, style sheet, icons and
    // then the change signal.
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    ZTheme::apply(true);
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(waitFor([&] {
        window->onScrollPoll();
        evaluate(*window, QStringLiteral("0"));
        return std::abs(window->currentScrollFraction() - before) < 0.01;
    }));
    EXPECT_TRUE(evaluate(*window, QStringLiteral("document.getElementById('zelmor-reader-theme').textContent"))
                    .toString()
                    .contains(QStringLiteral("#0E1A26")));
    // The pictures for review show the contents dock, the find bar and a
    // highlighted match.
    window->findChild<QDockWidget*>(QStringLiteral("tocDock"))->show();
    QSignalSpy found(viewOf(*window)->page(), &QWebEnginePage::findTextFinished);
    window->toggleSearch();
    window->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("needle"));
    ASSERT_TRUE(waitFor([&] { return !found.isEmpty(); }));
    // The contents dock is dark too, not only the page.
    auto* toc = window->findChild<QDockWidget*>(QStringLiteral("tocDock"));
    ZTest::pump();
    const QImage dock = toc->grab().toImage();
    EXPECT_LT(dock.pixelColor(dock.width() / 2, dock.height() / 2).lightness(), 80);
    keepScreenshot(*window, QStringLiteral("reader-window-dark"), true);
    ZTheme::apply(false);
    ASSERT_TRUE(loaded.wait(30000));
    found.clear();
    window->searchNext();
    ASSERT_TRUE(waitFor([&] { return !found.isEmpty(); }));
    keepScreenshot(*window, QStringLiteral("reader-window-light"), false);
}

TEST_F(ReaderWindow, LinksAndMarkdownBooks)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("md")));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/index.md")),
        "# Index\n## Part\n\n[other](other.md) [web](https://example.org/page)\n"));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/other.md")), "# Other\n\ntext\n"));
    ASSERT_TRUE(openAndLoad(dir.filePath(QStringLiteral("md/index.md"))));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Index — Zelmor Reader"));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tocTree"));
    EXPECT_EQ(tree->topLevelItemCount(), 1);

    // A click on a web link reaches the desktop and leaves the page shown.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QUrl shown = viewOf(*window)->url();
    evaluate(*window, QStringLiteral("document.querySelector('a[href^=\"https\"]').click()"));
    EXPECT_TRUE(waitFor([&] { return !catcher.urls.isEmpty(); }));
    EXPECT_EQ(catcher.urls.value(0), QUrl(QStringLiteral("https://example.org/page")));
    EXPECT_EQ(viewOf(*window)->url(), shown);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // A link to another Markdown file re-roots the book on it.
    evaluate(*window, QStringLiteral("document.querySelector('a[href=\"other.md\"]').click()"));
    EXPECT_TRUE(waitFor([&] { return window->windowTitle() == QStringLiteral("Other — Zelmor Reader"); }));
    EXPECT_EQ(navText(*window), QStringLiteral("Ch. 1 / 1"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Other"));
}

// A followed link to another Markdown file renders it on the thread pool
// under the loading sheet, as opening it does, while the page linked from
// stays; the book keeps its folder, so a link back up from a file in a
// folder below works, and a link's anchor is where the page opens.
TEST_F(ReaderWindow, AFollowedMarkdownLinkRendersOffTheGuiThread)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("md/notes")));
    // The anchor the link back goes to stands far down a long page.
    QByteArray index = "# Index\n\n[deep](notes/deep.md)\n";
    for (int i = 0; i < 400; ++i)
        index += "\npara " + QByteArray::number(i) + "\n";
    index += "\n## End\n";
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/index.md")), index));
    QByteArray deep = "# Deep\n\n[back](../index.md#end)\n";
    for (int i = 0; i < 200; ++i)
        deep += "\nline " + QByteArray::number(i) + "\n";
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/notes/deep.md")), deep));
    ASSERT_TRUE(openAndLoad(dir.filePath(QStringLiteral("md/index.md"))));

    MarkdownRenderGate gate;
    QWebEngineView* view = viewOf(*window);
    const QUrl linkedFrom = view->url();
    evaluate(*window, QStringLiteral("document.querySelector('a[href=\"notes/deep.md\"]').click()"));
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    QLabel* sheet = expectHeldUnderTheSheet(gate, window.get(), QStringLiteral("Opening “deep.md”…"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Index — Zelmor Reader"));
    EXPECT_EQ(view->url(), linkedFrom);
    gate.release();
    ASSERT_TRUE(waitFor([&] {
        return window->windowTitle() == QStringLiteral("Deep — Zelmor Reader")
            && view->url().path() == QStringLiteral("/notes/deep.md") && !view->page()->isLoading();
    }));
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(navText(*window), QStringLiteral("Ch. 1 / 1"));
    EXPECT_EQ(gate.started(), 1) << "the followed file was rendered again";

    evaluate(*window, QStringLiteral("document.querySelector('a[href=\"../index.md#end\"]').click()"));
    ASSERT_TRUE(waitFor([&] {
        return window->windowTitle() == QStringLiteral("Index — Zelmor Reader")
            && view->url().path() == QStringLiteral("/index.md") && !view->page()->isLoading();
    }));
    EXPECT_EQ(gate.started(), 2);
    EXPECT_NE(gate.renderThread(), QThread::currentThread());
    EXPECT_EQ(view->url().fragment(), QStringLiteral("end"));
    EXPECT_TRUE(waitFor([&] { return evaluate(*window, QStringLiteral("window.scrollY")).toDouble() > 0; }));
}

// A changelog of 30 MB, some 2.4 million headings: the window renders it on
// another thread and keeps answering meanwhile (a zero timer goes on
// firing while the render is held at its start), says it is opening the
// file, then shows the page's first megabytes and their first headings as
// its contents.
TEST_F(ReaderWindow, ALargeMarkdownFileRendersOffTheGuiThread)
{
    QByteArray md = "# Changes\n\n";
    md.reserve(30 * 1024 * 1024 + 64);
    int releases = 0;
    for (; md.size() < 30 * 1024 * 1024; ++releases)
        md += "## " + QByteArray::number(releases) + "\n### Added\n* a\n### Fixed\n* b\n### Changed\n* c\n";
    const QString path = dir.filePath(QStringLiteral("changelog.md"));
    ASSERT_TRUE(ZTest::writeAll(path, md));
    md.clear();
    ASSERT_TRUE(openAndLoad(bookPath));

    MarkdownRenderGate gate;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int turns = 0;
    QTimer turner;
    turner.setInterval(0);
    QObject::connect(&turner, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
        ++turns;
    });
    clock.start();
    turner.start();
    QSignalSpy loaded(viewOf(*window), &QWebEngineView::loadFinished);
    ASSERT_TRUE(window->openBook(path, {}));
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    EXPECT_NE(gate.renderThread(), QThread::currentThread());
    const int before = turns;
    EXPECT_TRUE(waitFor([&] { return turns >= before + 3; }));
    auto* sheet = window->findChild<QLabel*>(QStringLiteral("loadingLabel"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->text(), QStringLiteral("Opening “changelog.md”…"));
    // The book shown before stays until the new document is ready.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
    if (ZTest::keepsScreenshots())
        ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("reader-markdown-opening"));

    gate.release();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("Changes — Zelmor Reader"); }, 300000));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tocTree"));
    int listed = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++listed;
    EXPECT_EQ(listed, ZMarkdownBook::MaxTocEntries);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Changes"));
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->child(2)->text(0), QStringLiteral("Changed"));
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->child(2)->data(0, Qt::UserRole).toString(),
        QStringLiteral("changelog.md#changed-1"));

    // The page arrives cut before a heading, with the note that says so;
    // the contents list only headings the page holds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !loaded.isEmpty() && viewOf(*window)->url().path() == QStringLiteral("/changelog.md"); }, 300000));
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_FALSE(sheet->isVisible());
    const QString note = evaluate(*window, QStringLiteral("document.body.lastElementChild.textContent")).toString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("This file is too long to show whole: the first ")))
        << note.toStdString();
    const QString lastShown = evaluate(*window,
        QStringLiteral("document.body.lastElementChild.previousElementSibling"
                       ".previousElementSibling.tagName"))
                                  .toString();
    EXPECT_EQ(lastShown, QStringLiteral("UL"));
    EXPECT_EQ(evaluate(*window, QStringLiteral("document.getElementById('changed-4998') !== null")).toBool(), true);
    evaluate(*window, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"));
    keepScreenshot(*window, QStringLiteral("reader-markdown-cut"), false);
    turner.stop();
    // Reported, not asserted: the machine's load decides it.
    std::cout << "longest GUI-thread gap while opening: " << longest << " ms" << std::endl;
}

TEST_F(ReaderWindow, BadFilesKeepTheBook)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    window->goToIndex(1);
    ASSERT_TRUE(turnTo(1));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("bad.epub")), "not a zip"));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("doc.pdf")), "%PDF-1.4"));

    QMimeData pdf;
    pdf.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("doc.pdf")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("bad.epub")))});
    QDragEnterEvent enterBad(QPoint(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enterBad);
    EXPECT_TRUE(enterBad.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_EQ(prompts->asked[0].text,
        QStringLiteral("Could not open \"bad.epub\".\n\nThe file is missing, unreadable, or not a valid EPUB or "
                       "Markdown document."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
    EXPECT_EQ(window->currentSpineIndex(), 1);
    EXPECT_EQ(navText(*window), QStringLiteral("Ch. 2 / 12"));
}

TEST_F(ReaderWindow, ABookWhoseChaptersCannotBeReadSaysSoAndKeepsTheBook)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    // Every chapter inflates past the read cap, as a zip bomb does.
    ZipEntries bomb = standardBook();
    for (const char* chapter : {"OEBPS/Text/ch 1.xhtml", "OEBPS/Text/ch2.xhtml", "OEBPS/Text/notes.xhtml"})
        bomb = withEntry(bomb, QString::fromLatin1(chapter), QByteArray(40 * 1024 * 1024, '\0'));
    const QString path = dir.filePath(QStringLiteral("bomb.epub"));
    ASSERT_TRUE(writeZip(path, bomb));
    EXPECT_FALSE(window->openBook(path, {}));
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_EQ(prompts->asked[0].text,
        QStringLiteral("Could not read \"bomb.epub\".\n\nNone of its chapters can be read; the file may be damaged."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
}

// Pictures and frames of a page that name files of this computer stay
// empty: a book reads only its own archive, a Markdown file its own folder.
TEST_F(ReaderWindow, BooksAndMarkdownShowNoFileFromOutside)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("outside.png"))));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("secret.txt")), "root:x:0:0:secret\n"));
    const QByteArray outside = QUrl::fromLocalFile(dir.filePath(QStringLiteral("outside.png"))).toEncoded();
    const QByteArray secret = QUrl::fromLocalFile(dir.filePath(QStringLiteral("secret.txt"))).toEncoded();
    const QByteArray probes = "<img id=\"out\" src=\"" + outside + "\"/><iframe src=\"" + secret
        + "\"></iframe><iframe src=\"file:///etc/passwd\"></iframe>";
    const QString loaded = QStringLiteral(
        "Array.from(document.images).every(function(i){return i.complete;}) && document.readyState == 'complete'");
    const QString widths
        = QStringLiteral("[document.getElementById('in').naturalWidth, document.getElementById('out').naturalWidth, "
                         "document.getElementById('up') ? document.getElementById('up').naturalWidth : 0]");

    const QString bookFile = dir.filePath(QStringLiteral("outside.epub"));
    ASSERT_TRUE(writeZip(bookFile,
        withEntry(standardBook(), QStringLiteral("OEBPS/Text/ch 1.xhtml"),
            xhtml("<h1>One</h1><img id=\"in\" src=\"../Images/a.png\"/>" + probes))));
    ASSERT_TRUE(openAndLoad(bookFile));
    ASSERT_TRUE(waitFor([&] { return evaluate(*window, loaded).toBool(); }));
    const QVariantList book = evaluate(*window, widths).toList();
    ASSERT_EQ(book.size(), 3);
    EXPECT_GT(book[0].toInt(), 0);
    EXPECT_EQ(book[1].toInt(), 0);

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("md")));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("md/in.png"))));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("md/notes.md")),
        "# Notes\n\n<img id=\"in\" src=\"in.png\"/> <img id=\"up\" src=\"../outside.png\"/>\n\n" + probes + "\n"));
    ASSERT_TRUE(openAndLoad(dir.filePath(QStringLiteral("md/notes.md"))));
    ASSERT_TRUE(waitFor([&] { return evaluate(*window, loaded).toBool(); }));
    const QVariantList markdown = evaluate(*window, widths).toList();
    ASSERT_EQ(markdown.size(), 3);
    EXPECT_EQ(markdown[0].toInt(), 4);
    EXPECT_EQ(markdown[1].toInt(), 0);
    EXPECT_EQ(markdown[2].toInt(), 0);
}

// A picture wider than the page (a 20000 x 20000 one, served scaled down
// to the largest a page gets) is laid out at the page's width, its height
// following, whether bare or declaring its full size in attributes, and
// the page does not scroll sideways; one the book's own style sizes keeps
// that size.
TEST_F(ReaderWindow, APictureWiderThanThePageIsFittedToItsWidth)
{
    const QString bookFile = dir.filePath(QStringLiteral("wide.epub"));
    ZipEntries book = withEntry(
        standardBook(), QStringLiteral("OEBPS/Images/huge.png"), ZTest::uniformPng(20000, 20000, QColor(40, 200, 120)));
    book = withEntry(book, QStringLiteral("OEBPS/Text/ch 1.xhtml"),
        xhtml("<h1>One</h1><p><img id=\"bare\" src=\"../Images/huge.png\"/></p>"
              "<p><img id=\"declared\" src=\"../Images/huge.png\" width=\"20000\" height=\"20000\"/></p>"
              "<p><img id=\"styled\" src=\"../Images/huge.png\" style=\"width: 120px; height: 60px\"/></p>"));
    ASSERT_TRUE(writeZip(bookFile, book));
    ASSERT_TRUE(openAndLoad(bookFile));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(*window,
            QStringLiteral("Array.from(document.images).every(function(i){return i.complete && i.naturalWidth > 0;})"))
            .toBool();
    }));
    const QVariantMap page = evaluate(*window,
        QStringLiteral("(function(){var d=document.documentElement;var out={page:d.clientWidth,"
                       "scroll:d.scrollWidth};['bare','declared','styled'].forEach(function(id){"
                       "var i=document.getElementById(id),r=i.getBoundingClientRect();"
                       "out[id]=[i.naturalWidth,r.width,r.height];});return out;})()"))
                                 .toMap();
    const double pageWidth = page.value(QStringLiteral("page")).toDouble();
    ASSERT_GT(pageWidth, 100);
    EXPECT_LE(page.value(QStringLiteral("scroll")).toDouble(), pageWidth) << "the page scrolls sideways";
    const struct
    {
        const char* id;
        double width; // 0: the page's width at most
        double height; // 0: as wide as it is laid out
    } cases[] = {{"bare", 0, 0}, {"declared", 0, 0}, {"styled", 120, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QVariantList laid = page.value(QLatin1String(c.id)).toList();
        ASSERT_EQ(laid.size(), 3);
        EXPECT_EQ(laid[0].toInt(), ZEpubUrlSchemeHandler::MaxPictureEdge) << "the picture served";
        const double width = laid[1].toDouble();
        const double height = laid[2].toDouble();
        if (c.width > 0) {
            EXPECT_NEAR(width, c.width, 0.5);
            EXPECT_NEAR(height, c.height, 0.5);
            continue;
        }
        EXPECT_GT(width, pageWidth / 2);
        EXPECT_LE(width, pageWidth);
        EXPECT_NEAR(height, width, 1.0);
    }
}

// Neither a book nor a Markdown file reaches the network: every way a page
// can ask a server for something (a picture, a style sheet and the font it
// names, a frame, a script, an object, a media file, a prefetch or
// preconnect, a frame that moves on by itself) names a loopback server that
// counts what reaches it, and nothing does. A clicked link still leaves
// through the desktop.
TEST_F(ReaderWindow, BooksAndMarkdownMakeNoNetworkRequest)
{
    ZTest::HttpServer server([](const ZTest::HttpRequest&) {
        ZTest::HttpAnswer answer;
        answer.contentType = "text/html";
        answer.body = "<html><body>served</body></html>";
        return answer;
    });
    ASSERT_TRUE(server.isListening());
    const QByteArray at = server.origin().toUtf8();
    const QByteArray head = "<link rel=\"stylesheet\" href=\"" + at
        + "/style.css\"/>"
          "<link rel=\"prefetch\" href=\""
        + at + "/prefetch\"/><link rel=\"preload\" as=\"image\" href=\"" + at
        + "/preload.png\"/><link rel=\"preconnect\" href=\"" + at + "\"/><link rel=\"icon\" href=\"" + at
        + "/icon.png\"/><script src=\"" + at
        + "/script.js\"></script>"
          "<style>@font-face{font-family:far;src:url("
        + at
        + "/font.woff);} p{font-family:far;} "
          "body{background-image:url("
        + at + "/back.png);}</style>";
    const QByteArray body = "<p>Served text</p><img id=\"net\" src=\"" + at
        + "/picture.png\"/>"
          "<iframe src=\""
        + at + "/frame\"></iframe><iframe srcdoc=\"&lt;meta http-equiv='refresh' content='0;url=" + at
        + "/refresh'&gt;\"></iframe><object data=\"" + at + "/object\"></object><embed src=\"" + at
        + "/embed\"/><video src=\"" + at + "/video.mp4\" poster=\"" + at
        + "/poster.png\"></video>"
          "<audio src=\""
        + at + "/audio.ogg\"></audio><a id=\"out\" href=\"" + at + "/clicked\">out</a>";
    const QString loaded = QStringLiteral("document.readyState == 'complete'");

    const QString bookFile = dir.filePath(QStringLiteral("network.epub"));
    ASSERT_TRUE(writeZip(bookFile,
        withEntry(standardBook(), QStringLiteral("OEBPS/Text/ch 1.xhtml"),
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>" + head + "</head><body>" + body
                + "</body></html>")));
    ASSERT_TRUE(openAndLoad(bookFile));
    ASSERT_TRUE(waitFor([&] { return evaluate(*window, loaded).toBool(); }));

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("net")));
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("net/notes.md")), "# Notes\n\n" + head + body + "\n"));
    ASSERT_TRUE(openAndLoad(dir.filePath(QStringLiteral("net/notes.md"))));
    ASSERT_TRUE(waitFor([&] { return evaluate(*window, loaded).toBool(); }));
    // A page of the book again: whatever the pages before had started has
    // gone out by the time it shows.
    ASSERT_TRUE(openAndLoad(bookPath));

    QStringList reached;
    for (const ZTest::HttpRequest& request : server.requests())
        reached.append(QString::fromUtf8(request.path));
    EXPECT_TRUE(reached.isEmpty()) << reached.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(server.connectionsSeen(), 0);

    // A link the user clicks leaves through the desktop, as before.
    struct Page : ZReaderPage
    {
        using ZReaderPage::acceptNavigationRequest;
    };
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    Page page;
    EXPECT_FALSE(page.acceptNavigationRequest(
        QUrl(server.url(QStringLiteral("/clicked"))), QWebEnginePage::NavigationTypeLinkClicked, false));
    EXPECT_FALSE(page.acceptNavigationRequest(
        QUrl(server.url(QStringLiteral("/moved"))), QWebEnginePage::NavigationTypeRedirect, false));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls.size(), 1);
    for (const char* scheme : {"epub", "data"})
        EXPECT_TRUE(ZReaderPage::staysInBook(QUrl(QString::fromLatin1(scheme) + QStringLiteral(":x")))) << scheme;
    for (const char* scheme : {"http", "https", "ws", "ftp", "file", "qrc", "blob", "filesystem"})
        EXPECT_FALSE(ZReaderPage::staysInBook(QUrl(QString::fromLatin1(scheme) + QStringLiteral("://h/x")))) << scheme;
}

// A spine that lists one large chapter thousands of times opens at once:
// the chapter is read and counted once.
TEST_F(ReaderWindow, ASpineThatRepeatsOneLargeChapterOpensAtOnce)
{
    const QString path = dir.filePath(QStringLiteral("repeats.epub"));
    ASSERT_TRUE(writeZip(path, repeatedSpineBook(largeChapterBody(4 * 1024 * 1024), 3000)));
    ASSERT_TRUE(openAndLoad(path));
    EXPECT_EQ(navText(*window), QStringLiteral("Ch. 1 / 3000"));
    EXPECT_TRUE(prompts->asked.isEmpty());
    EXPECT_EQ(window->currentSpineIndex(), 0);
}

TEST_F(ReaderWindow, FindAndContents)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("tocDock"));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tocTree"));
    EXPECT_TRUE(dock->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 3);

    QWebEnginePage* page = viewOf(*window)->page();
    QSignalSpy found(page, &QWebEnginePage::findTextFinished);
    window->toggleSearch();
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("searchField"));
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
    QTest::keyClicks(field, QStringLiteral("needle"));
    ASSERT_TRUE(waitFor([&] {
        return !found.isEmpty() && found.last().first().value<QWebEngineFindTextResult>().numberOfMatches() == 1;
    }));
    found.clear();
    window->searchNext();
    ASSERT_TRUE(found.wait(30000));
    EXPECT_EQ(found.last().first().value<QWebEngineFindTextResult>().activeMatch(), 1);
    window->toggleSearch(); // closes and clears the highlight
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());

    // The contents follow the page: exact fragment, else the first entry of
    // the file; a chapter no entry names leaves the selection.
    QSignalSpy clicked(tree, &QTreeWidget::itemClicked);
    viewOf(*window)->load(QUrl(QStringLiteral("epub://book/OEBPS/c2.xhtml#b")));
    ASSERT_TRUE(turnTo(1));
    EXPECT_TRUE(waitFor([&] { return tree->currentItem() == tree->topLevelItem(2); }));
    viewOf(*window)->load(QUrl(QStringLiteral("epub://book/OEBPS/c2.xhtml")));
    EXPECT_TRUE(waitFor([&] { return tree->currentItem() == tree->topLevelItem(1); }));
    window->goToIndex(5);
    ASSERT_TRUE(turnTo(5));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_TRUE(clicked.isEmpty());
    window->onTocItemClicked(tree->topLevelItem(0), 0);
    ASSERT_TRUE(turnTo(0));

    // A document without contents hides the dock.
    ASSERT_TRUE(ZTest::writeAll(dir.filePath(QStringLiteral("plain.md")), "no headings\n"));
    ASSERT_TRUE(openAndLoad(dir.filePath(QStringLiteral("plain.md"))));
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(ReaderWindow, KeysTurnChaptersAndStepThroughMatches)
{
    ASSERT_TRUE(openAndLoad(bookPath));
    ASSERT_TRUE(ZTest::activateAndWait(window.get()));

    // Right and Left turn whole chapters in the chapter mode.
    QTest::keyClick(window.get(), Qt::Key_Right);
    ASSERT_TRUE(turnTo(1));
    QTest::keyClick(window.get(), Qt::Key_Right);
    ASSERT_TRUE(turnTo(2));
    QTest::keyClick(window.get(), Qt::Key_Left);
    ASSERT_TRUE(turnTo(1));
    QTest::keyClick(window.get(), Qt::Key_Left);
    ASSERT_TRUE(turnTo(0));
    QTest::keyClick(window.get(), Qt::Key_Left); // nothing before the first
    EXPECT_EQ(evaluate(*window, QStringLiteral("0")).toInt(), 0);
    EXPECT_EQ(window->currentSpineIndex(), 0);

    // Each chapter holds 1,250 "lorem": the find bar steps through them with
    // F3, Return, Shift+F3 and "▲ Prev", which wraps to the last match.
    QSignalSpy found(viewOf(*window)->page(), &QWebEnginePage::findTextFinished);
    const auto lastResult = [&] { return found.last().first().value<QWebEngineFindTextResult>(); };
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    auto* bar = window->findChild<QWidget*>(QStringLiteral("searchBar"));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("searchField"));
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("lorem"));
    ASSERT_TRUE(waitFor([&] { return !found.isEmpty() && lastResult().numberOfMatches() == 1250; }));
    EXPECT_EQ(lastResult().activeMatch(), 1);

    QPushButton* prevButton = nullptr;
    for (QPushButton* b : bar->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("▲ Prev"))
            prevButton = b;
    }
    ASSERT_NE(prevButton, nullptr);
    const struct
    {
        const char* step;
        std::function<void()> press;
        int active;
    } steps[] = {
        {"F3", [&] { QTest::keyClick(field, Qt::Key_F3); }, 2},
        {"Return", [&] { QTest::keyClick(field, Qt::Key_Return); }, 3},
        {"Shift+F3", [&] { QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier); }, 2},
        {"Prev", [&] { prevButton->click(); }, 1},
        {"Prev again", [&] { prevButton->click(); }, 1250},
    };
    for (const auto& s : steps) {
        found.clear();
        s.press();
        ASSERT_TRUE(waitFor([&] { return !found.isEmpty(); })) << s.step;
        EXPECT_EQ(lastResult().activeMatch(), s.active) << s.step;
    }

    // Escape closes the bar and clears the highlight; pressed again it
    // neither reopens the bar nor turns the window full screen: it closes
    // the window.
    found.clear();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(waitFor([&] { return !found.isEmpty(); }));
    EXPECT_EQ(lastResult().numberOfMatches(), 0);
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->currentSpineIndex(), 0);
    EXPECT_FALSE(window->isVisible());
}

TEST(ReaderViewer, TheBoardOpensBooksInItsOneWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    ASSERT_TRUE(writeZip(path, standardBook()));
    ZViewerRegistry::clear();
    registerReaderViewer();
    const auto opener = ZViewerRegistry::windowOpener(ZTargetRoute::Reader);
    ASSERT_TRUE(opener);
    QPointer<QWidget> slot;
    ZViewerOpenRequest request;
    request.url = QUrl::fromLocalFile(path);
    request.windowSlot = &slot;
    request.defaultSize = QSize(900, 700);
    auto* first = qobject_cast<ZEpubWindow*>(opener(request));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
    EXPECT_EQ(first->size(), QSize(900, 700));
    EXPECT_EQ(opener(request), first);
    ZViewerRegistry::clear();
    delete first;
}

TEST(ReaderPage, LinksLeaveOnlyForWebAndMail)
{
    struct Page : ZReaderPage
    {
        using ZReaderPage::acceptNavigationRequest;
    };
    UrlCatcher catcher;
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
        QStringLiteral("file"), QStringLiteral("zelmor"), QStringLiteral("ssh")};
    for (const QString& s : schemes)
        QDesktopServices::setUrlHandler(s, &catcher, "open");
    Page page;
    const QUrl outside[] = {QUrl(QStringLiteral("http://example.org/")), QUrl(QStringLiteral("https://example.org/")),
        QUrl(QStringLiteral("mailto:someone@example.org")), QUrl(QStringLiteral("file:///usr/bin/xterm")),
        QUrl(QStringLiteral("zelmor://x")), QUrl(QStringLiteral("ssh://host"))};
    for (const QUrl& url : outside)
        EXPECT_FALSE(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeLinkClicked, true));
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls[2].scheme(), QStringLiteral("mailto"));
    // Without a click nothing leaves the book in the main frame.
    EXPECT_FALSE(page.acceptNavigationRequest(
        QUrl(QStringLiteral("https://example.org/")), QWebEnginePage::NavigationTypeRedirect, true));
    EXPECT_EQ(catcher.urls.size(), 3);
    EXPECT_TRUE(page.acceptNavigationRequest(
        QUrl(QStringLiteral("epub://book/x.xhtml")), QWebEnginePage::NavigationTypeLinkClicked, true));
    for (const QString& s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

#include "tst_reader_window.moc"
