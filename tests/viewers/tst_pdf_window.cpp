// The PDF window: opening and reopening at stored places, bad files, pages,
// zoom, Control-wheel, search, Escape, bookmarks and switching files; and
// how both PDF viewers let a document go.

#include "ZHeldGate.h"
#include "ZInlinePdfWidget.h"
#include "ZPdfDisposal.h"
#include "ZPdfPageLayout.h"
#include "ZPdfSessionStore.h"
#include "ZPdfStructure.h"
#include "ZPdfTextSelection.h"
#include "ZPdfViewerRegistration.h"
#include "ZPdfWindow.h"
#include "ZPdfWindowParts.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSearchModel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Answers the prompt layer: records messages, gives the next file name.
class FakePrompt : public ZPrompt::Handler
{
public:
    // Answers at once, so a message never blocks the test in a dialog; tests compare the recorded
    // text instead.
    ZPrompt::Button message(const ZPrompt::Message& m) override
    {
        messages.append(m.text);
        return ZPrompt::Ok;
    }
    // An empty nextFile gives an empty list, as when the user cancels the dialog.
    QStringList files(const ZPrompt::FileRequest& r) override
    {
        filters.append(r.filter);
        return nextFile.isEmpty() ? QStringList() : QStringList{nextFile};
    }
    QStringList messages;
    QStringList filters;
    QString nextFile;
};

// Each test gets a fresh window and a prompt that answers by itself. The usual course is to write
// a file with pages(), call openFile() and then opened(), because the document is there only after
// the wait.
class PdfWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto handler = std::make_unique<FakePrompt>();
        // The prompt layer takes ownership on the next line, so the raw pointer is taken first. It
        // stays good until TearDown takes the handler out.
        prompt = handler.get();
        ZPrompt::setHandler(std::move(handler));
        window = std::make_unique<ZPdfWindow>();
        window->resize(900, 700);
        window->show();
        ZTest::pump();
    }
    void TearDown() override
    {
        // The window goes while the fake prompt is still in place, so anything it asks on its way
        // out gets an answer. A test may already have reset it.
        window.reset();
        ZPrompt::setHandler(nullptr);
    }

    // Pages of 300 × 400 points with "Page N" on each and a word of its own
    // on the first, so each file has its own stored place.
    QString pages(int count, const QString& name, const QList<PdfFixture::Word>& words = {})
    {
        const QString path = ZTest::scratchDir() + QLatin1Char('/') + name;
        QList<PdfFixture::Word> all = words;
        all.append({0, QPointF(100, 380), name});
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(PdfFixture::writePages(path, QList<QSizeF>(count, QSizeF(300, 400)), all));
        return path;
    }

    // Counted from 1, as goToPage() does, while ZPdfPosition counts from 0: goToPage(3) is stored
    // as page 2.
    int page() const { return window->currentPage(); }

    // Files are read off the GUI thread: waits for the one being opened.
    void opened()
    {
        // The wait keeps the event loop running, which the window needs to take over what the
        // reading thread found. The pump after it lets the scrolling to a stored place happen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isOpening(); }, PdfFixture::OpenWaitMs));
        ZTest::pump();
    }

    FakePrompt* prompt = nullptr;
    std::unique_ptr<ZPdfWindow> window;
};

// Opens one file twice, by the dialog and by a drop. The first time the place was put into the
// store by hand, the second time the window's own close wrote it.
TEST_F(PdfWindowTest, TheOpenDialogAndADropReopenAtTheStoredPlace)
{
    const QString path = pages(10, QStringLiteral("stored.pdf"));
    ZPdfSessionStore::savePosition(path, ZPdfPosition{6, 0.25, 1.5, true});
    prompt->nextFile = path;
    // The slot is called by name, so renaming it makes the test fail when run, not when compiled.
    QMetaObject::invokeMethod(window.get(), "openFileDialog");
    opened();
    EXPECT_EQ(prompt->filters.value(0), QStringLiteral("PDF documents (*.pdf);;All files (*)"));
    EXPECT_EQ(window->zoom(), 1.5);
    EXPECT_EQ(window->zoomLabel()->text(), QStringLiteral(" 150% "));
    ZPdfPosition now = ZPdfSessionStore::capture(window->view(), window->document());
    EXPECT_EQ(now.page, 6);
    EXPECT_NEAR(now.fracY, 0.25, 0.01);

    window->goToPage(3);
    // Lets the view settle on the page before closing, since close stores the place.
    ZTest::pump();
    window->close();
    EXPECT_EQ(ZPdfSessionStore::loadPosition(path).page, 2);

    // Dropped: an upper-case suffix counts; only the first file is opened.
    window->show();
    const QString other = pages(3, QStringLiteral("OTHER.PDF"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(other)});
    // A drop is preceded by a drag-enter event, so the test sends both and checks that the window
    // agreed to the first.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    opened();
    EXPECT_EQ(window->currentPath(), path);
    EXPECT_EQ(ZPdfSessionStore::capture(window->view(), window->document()).page, 2);

    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(ZTest::scratchDir() + QStringLiteral("/notes.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so an accepted event could only be the window's doing.
    refused.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(PdfWindowTest, AnItemPageZeroOpensOnPageOneAndStoresNothing)
{
    const QString path = pages(5, QStringLiteral("item.pdf"));
    // A page number from an item goes before the stored place. It counts from 1, and 0 is raised
    // to 1.
    window->openFile(path, {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 0}});
    opened();
    ZTest::pump();
    EXPECT_EQ(page(), 1);
    // Moves away from the first page so that there would be a place worth storing, had the window
    // not been opened by an item.
    window->goToPage(4);
    window->close();
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(path).valid);
}

TEST_F(PdfWindowTest, GoToPageClampsToTheDocument)
{
    window->openFile(pages(8, QStringLiteral("eight.pdf")), {});
    opened();
    // Pairs of the page asked for and the page shown in a document of eight: 0 and -5 are raised
    // to 1, and 18 is lowered to 8.
    const QList<std::pair<int, int>> cases = {{0, 1}, {1, 1}, {-5, 1}, {5, 5}, {18, 8}};
    for (const auto& [asked, shown] : cases) {
        window->goToPage(asked);
        EXPECT_EQ(page(), shown) << asked;
        // The spin box must follow the limited page, not the number asked for.
        EXPECT_EQ(window->pageSpin()->value(), shown) << asked;
    }
    window->goToPage(4);
    // From page 4 this lands on 1, not 3, so it jumps to the start; its counterpart below goes to
    // the last page.
    window->gamepadLeft();
    EXPECT_EQ(page(), 1);
    window->goToPage(7);
    window->gamepadRight();
    EXPECT_EQ(page(), 8);
}

TEST_F(PdfWindowTest, ZoomStartsFromTheFitZoomAndStaysWithinTenAndEightHundredPercent)
{
    window->openFile(pages(3, QStringLiteral("zoom.pdf")), {});
    opened();
    ZTest::pump();
    const double fit = effectiveZoom(window->view(), window->document());
    // A fit of exactly 1.0 would hide the mistake of starting from the plain zoom factor instead
    // of the zoom on screen.
    ASSERT_NE(fit, 1.0);
    QMetaObject::invokeMethod(window.get(), "zoomIn");
    // One step multiplies the zoom by 1.25, starting from the fit shown until now.
    EXPECT_DOUBLE_EQ(window->zoom(), fit * 1.25);
    // 5 percent is raised to the lower limit 0.1, and 2000 percent further down is lowered to 8.0.
    // The label shows the limited value.
    window->setZoomPercent(5);
    EXPECT_DOUBLE_EQ(window->zoom(), 0.1);
    EXPECT_EQ(window->zoomLabel()->text(), QStringLiteral(" 10% "));
    window->setZoomPercent(2000);
    EXPECT_DOUBLE_EQ(window->zoom(), 8.0);
    EXPECT_EQ(window->zoomLabel()->text(), QStringLiteral(" 800% "));
    // The mode's name counts whatever its case: another test passes it as "fitPage".
    window->setZoomMode(QStringLiteral("FITPAGE"));
    EXPECT_EQ(window->view()->zoomMode(), QPdfView::ZoomMode::FitInView);
    EXPECT_EQ(window->zoomLabel()->text(), QStringLiteral(" Fit P "));
}

// The zoom label shows each of its texts whole, not cut to its width, also
// in a larger interface font and in a window too narrow for the whole title
// bar, where every control shrinks to its least width.
TEST_F(PdfWindowTest, TheZoomLabelShowsEachTextWhole)
{
    // The font belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(24);
    QApplication::setFont(large);
    // A new window is needed, built after the font change, so that its label is measured in the
    // large font from the start.
    window = std::make_unique<ZPdfWindow>();
    window->resize(300, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLabel* label = window->zoomLabel();
    const auto fits = [label] {
        ZTest::pump();
        const int text = label->fontMetrics().horizontalAdvance(label->text());
        // The minimum is checked as well as the width: it is what keeps a layout short of space
        // from squeezing the label below its text.
        return label->width() >= text && label->minimumWidth() >= text;
    };
    EXPECT_TRUE(fits()) << label->text().toStdString();
    window->setZoomPercent(2000);
    EXPECT_TRUE(fits()) << label->text().toStdString();
    window->setZoomMode(QStringLiteral("fitPage"));
    EXPECT_TRUE(fits()) << label->text().toStdString();
    window->setZoomMode(QStringLiteral("fitWidth"));
    EXPECT_TRUE(fits()) << label->text().toStdString();
    ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("pdf-window-zoom-label"));
    // The window is gone before the font changes back, so it is not laid out once more. TearDown
    // copes with the empty pointer.
    window.reset();
    QApplication::setFont(before);
}

TEST_F(PdfWindowTest, ControlWheelKeepsThePagePointUnderThePointer)
{
    window->openFile(pages(6, QStringLiteral("wheel.pdf")), {});
    opened();
    // A fixed 100 percent leaves the fit mode, so one wheel step must give exactly 1.25.
    window->setZoomPercent(100);
    ZTest::pump();
    window->view()->verticalScrollBar()->setValue(700);
    ZTest::pump();
    const QPointF pointer(300, 250);
    const ZPdfPageLayout before = ZPdfPageLayout::fromView(window->view(), window->document(), 0);
    // The hit is a page and a point in page units. Neither depends on the zoom, so the same spot
    // can be looked up again after the wheel event.
    const ZPdfPageHit hit = before.pageAt(pointer);
    ASSERT_GE(hit.page, 0);
    // An angle of 120 is one notch of an ordinary mouse wheel; the pixel delta stays empty, as it
    // does for such a mouse.
    QWheelEvent wheel(pointer, window->view()->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window->view()->viewport(), &wheel);
    ZTest::pump();
    EXPECT_DOUBLE_EQ(window->zoom(), 1.25);
    const ZPdfPageLayout after = ZPdfPageLayout::fromView(window->view(), window->document(), 0);
    // The page stays narrower than the view, so only its height can be kept.
    const QPointF back = after.toViewport(hit.page, hit.point);
    // The scroll bar moves in whole pixels, so the point can come back slightly off.
    EXPECT_NEAR(back.y(), pointer.y(), 1.5);
}

TEST_F(PdfWindowTest, SearchCountsAndWrapsBothWays)
{
    const QString path = pages(4, QStringLiteral("search.pdf"),
        {{0, QPointF(40, 100), QStringLiteral("needle")}, {2, QPointF(40, 200), QStringLiteral("needle")},
            {3, QPointF(40, 300), QStringLiteral("needle")}});
    window->openFile(path, {});
    opened();
    QMetaObject::invokeMethod(window.get(), "toggleSearch");
    EXPECT_TRUE(window->searchBar()->isVisible());
    // Set up before the text is entered, so no batch of results can arrive unseen.
    QSignalSpy arrived(window->searchModel(), &QAbstractItemModel::rowsInserted);
    window->searchEdit()->setText(QStringLiteral("needle"));
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("Searching…"));
    // Results come in page by page. The loop ends with the third one, or when a whole minute
    // passes without a new one, and then the next check fails.
    while (window->searchModel()->rowCount(QModelIndex()) < 3 && arrived.wait(60000)) { }
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("1 / 3"));
    // Stepping back from the first result wraps to the third, which is on page index 3 and so
    // shown as page 4. Stepping on from there wraps to the first.
    QMetaObject::invokeMethod(window.get(), "searchPrev");
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("3 / 3"));
    ZTest::pump();
    EXPECT_EQ(page(), 4);
    QMetaObject::invokeMethod(window.get(), "searchNext");
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("1 / 3"));
    window->searchEdit()->clear();
    ZTest::pump();
    // An empty search field says "No results", unlike a search without matches, which keeps saying
    // "Searching…".
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("No results"));
}

TEST_F(PdfWindowTest, EscapeClearsTheSelectionAndSearchThenLeavesFullScreenThenCloses)
{
    window->openFile(pages(2, QStringLiteral("escape.pdf")), {});
    opened();
    // Set directly instead of by dragging: this test needs only a selection that exists, not one
    // that matches text.
    window->textSelection()->setSelection(0, {QPolygonF(QRectF(10, 10, 20, 20))}, QStringLiteral("x"));
    QMetaObject::invokeMethod(window.get(), "toggleSearch");
    QMetaObject::invokeMethod(window.get(), "toggleFullScreen");
    ZTest::pump();
    ASSERT_TRUE(window->isFullScreen());
    // Sent to the view, which has the focus during reading, so the key takes the same way as a
    // real one.
    const auto pressEscape = [&] {
        QTest::keyClick(window->view(), Qt::Key_Escape);
        ZTest::pump();
    };
    // Key handling can depend on the active window and the focus, and neither is sure to be set in
    // a test run.
    QApplication::setActiveWindow(window.get());
    window->view()->setFocus();
    pressEscape();
    // A single press clears both the selection and the search, and must stop there without leaving
    // full screen.
    EXPECT_TRUE(window->textSelection()->selectedText().isEmpty());
    EXPECT_FALSE(window->searchBar()->isVisible());
    EXPECT_TRUE(window->isFullScreen());
    pressEscape();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isVisible());
    pressEscape();
    EXPECT_FALSE(window->isVisible()) << "the next Escape closes the window";
}

TEST_F(PdfWindowTest, TheBookmarksDockShowsExactlyWhenThereIsAnOutline)
{
    const QString outlined = ZTest::scratchDir() + QStringLiteral("/outline.pdf");
    // "Details" sits below "Intro" on page index 2, so finding it takes a search below the top
    // level, and it is shown as page 3.
    ASSERT_TRUE(PdfFixture::writeBytes(outlined,
        PdfFixture::buildPdf(4, QSizeF(300, 400), {},
            {PdfFixture::OutlineEntry{"Intro", 0, {PdfFixture::OutlineEntry{"Details", 2, {}}}},
                PdfFixture::OutlineEntry{"End", 3, {}}})));
    window->openFile(outlined, {});
    opened();
    ZTest::pump();
    EXPECT_TRUE(window->bookmarksDock()->isVisible());
    // Written in lower case although the entry is "Details": the titles are compared without
    // regard to case.
    window->goToBookmark(QStringLiteral("details"));
    EXPECT_EQ(page(), 3);
    // An unknown title leaves the page as it is.
    window->goToBookmark(QStringLiteral("missing"));
    EXPECT_EQ(page(), 3);
    window->openFile(pages(2, QStringLiteral("plain.pdf")), {});
    opened();
    ZTest::pump();
    EXPECT_FALSE(window->bookmarksDock()->isVisible());
}

TEST_F(PdfWindowTest, SwitchingFilesKeepsThePlaceInTheFirst)
{
    const QString first = pages(6, QStringLiteral("first.pdf"));
    const QString second = pages(6, QStringLiteral("second.pdf"));
    window->openFile(first, {});
    opened();
    window->goToPage(5);
    ZTest::pump();
    window->openFile(second, {});
    opened();
    // Opening the second file must store the place in the first before that document is given up.
    // Page 5 is stored as index 4.
    EXPECT_EQ(ZPdfSessionStore::loadPosition(first).page, 4);
    window->goToPage(3);
    ZTest::pump();
    window->close();
    EXPECT_EQ(ZPdfSessionStore::loadPosition(second).page, 2);
}

TEST_F(PdfWindowTest, BadFilesAreRefusedAndTheOpenDocumentStays)
{
    const QString good = pages(3, QStringLiteral("good.pdf"));
    window->openFile(good, {});
    opened();
    window->goToPage(2);
    const QString dir = ZTest::scratchDir();
    const QByteArray pdf = ZTest::readAll(good);
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/empty.pdf"), QByteArray()));
    // The first 300 bytes still begin like a PDF, but the end of the file, where a reader looks
    // for the cross-reference table, is cut off.
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/truncated.pdf"), pdf.left(300)));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/text.pdf"), QByteArray("plain text, not a PDF\n")));
    // A folder with a PDF's name: the path exists and the suffix fits, yet there is nothing to
    // read. The last name in the list below is not created at all.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/folder.pdf")));
    const QStringList bad = {QStringLiteral("empty.pdf"), QStringLiteral("truncated.pdf"), QStringLiteral("text.pdf"),
        QStringLiteral("folder.pdf"), QStringLiteral("missing.pdf")};
    for (const QString& name : bad) {
        // Emptied for each file, so the count of 1 below means one message for this file.
        prompt->messages.clear();
        window->openFile(dir + QLatin1Char('/') + name, {});
        opened();
        ASSERT_EQ(prompt->messages.size(), 1) << name.toStdString();
        EXPECT_EQ(prompt->messages.first(),
            QStringLiteral("Could not open \"%1\".\n\nThe file is missing, unreadable, or not a valid PDF.").arg(name));
        EXPECT_EQ(window->currentPath(), good);
        EXPECT_EQ(window->document()->status(), QPdfDocument::Status::Ready);
        EXPECT_EQ(page(), 2);
        // A refused file must not leave a reading position behind, not even for page 0.
        EXPECT_FALSE(ZPdfSessionStore::loadPosition(dir + QLatin1Char('/') + name).valid);
    }
}

namespace {

// Walks the model depth first and adds to entries and deepest, so the caller sets both to 0 before
// each use. "Intro" with a child "Details", followed by "End", gives 3 entries and a depth of 2.
// It comes to an end only because the window's model is finite.
void measureOutline(const QAbstractItemModel* model, const QModelIndex& parent, int depth, int& entries, int& deepest)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        ++entries;
        deepest = std::max(deepest, depth + 1);
        measureOutline(model, model->index(row, 0, parent), depth + 1, entries, deepest);
    }
}

} // namespace

// Files made to hurt, opened as the board opens them: a looping outline and
// an outline of shared levels open with their bookmarks bounded; a looping
// page tree is refused with the reason, and the open document stays.
TEST_F(PdfWindowTest, HostileStructuresOpenBoundedOrAreRefusedWithTheReason)
{
    // The registry is shared by the whole program, so it is emptied before and after to keep this
    // test apart from the others.
    ZViewerRegistry::clear();
    registerPdfViewer();
    // The opener reuses the window it finds in the slot, so the files open in the fixture's
    // window, whose prompt and state the test checks.
    QPointer<QWidget> slot = window.get();
    const auto open = [&](const QString& path) {
        ZViewerOpenRequest request;
        request.url = QUrl::fromLocalFile(path);
        request.windowSlot = &slot;
        // The opener returns while the file is still being read; the wait on the next line belongs
        // to each opening.
        QWidget* const shown = ZViewerRegistry::windowOpener(ZTargetRoute::Pdf)(request);
        opened();
        return shown;
    };
    const QString dir = ZTest::scratchDir();
    const QString loopingOutline = dir + QStringLiteral("/looping-outline.pdf");
    const QString sharedOutline = dir + QStringLiteral("/shared-outline.pdf");
    const QString loopingPages = dir + QStringLiteral("/looping-pages.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(loopingOutline, PdfFixture::loopingOutline()));
    ASSERT_TRUE(PdfFixture::writeBytes(sharedOutline, PdfFixture::sharedOutline(40)));
    ASSERT_TRUE(PdfFixture::writeBytes(loopingPages, PdfFixture::loopingPageTree()));
    // The tree is taken from the dock once and asked for its model anew after each file, as the
    // model may be replaced.
    const auto* tree = qobject_cast<QAbstractItemView*>(window->bookmarksDock()->widget());
    ASSERT_NE(tree, nullptr);

    ASSERT_EQ(open(loopingOutline), window.get());
    ZTest::pump();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(window->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(window->document()->pageCount(), 1);
    EXPECT_TRUE(window->bookmarksDock()->isVisible());
    int entries = 0;
    int deepest = 0;
    measureOutline(tree->model(), QModelIndex(), 0, entries, deepest);
    EXPECT_EQ(tree->model()->index(0, 0).data().toString(), QStringLiteral("A"));
    // The loop must have been cut after a handful of entries.
    EXPECT_LE(entries, 4);

    ASSERT_EQ(open(sharedOutline), window.get());
    ZTest::pump();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(window->currentPath(), sharedOutline);
    entries = 0;
    deepest = 0;
    measureOutline(tree->model(), QModelIndex(), 0, entries, deepest);
    // Equal to the limit, not just below it: this outline would unfold to more, so it was the
    // limit that ended it.
    EXPECT_EQ(entries, ZPdfStructure::kMaxOutlineEntries);
    EXPECT_LE(deepest, ZPdfStructure::kMaxOutlineDepth);

    // The opener hands back the window even when the file is refused; the reason arrives through
    // the prompt.
    ASSERT_EQ(open(loopingPages), window.get());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages.first(),
        QStringLiteral("Could not open \"looping-pages.pdf\".\n\nIts list of pages is damaged (it loops or names "
                       "pages that are not there)."));
    EXPECT_EQ(window->currentPath(), sharedOutline);
    EXPECT_EQ(window->document()->status(), QPdfDocument::Status::Ready);
    ZViewerRegistry::clear();
}

TEST_F(PdfWindowTest, DraggingTheTitleBarMovesOnlyANormalWindow)
{
    auto* bar = window->findChild<ZPdfTitleBar*>();
    ASSERT_NE(bar, nullptr);
    // Presses, moves by (30, 40) and releases on the bar, then returns how far the window went.
    // The global position is worked out before the press, because the window moves under the
    // pointer during the drag.
    const auto drag = [&] {
        const QPoint start = window->pos();
        const QPointF local(400, 20);
        const QPointF global = bar->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 40), global + QPointF(30, 40), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(30, 40), global + QPointF(30, 40),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
        return window->pos() - start;
    };
    EXPECT_EQ(drag(), QPoint(30, 40));
    // A maximised or full-screen window has its place fixed, so the same drag must not move it.
    window->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(drag(), QPoint(0, 0));
    window->setWindowState(Qt::WindowFullScreen);
    EXPECT_EQ(drag(), QPoint(0, 0));
}

TEST_F(PdfWindowTest, AThousandPagesOpenAndTheLastIsReachedBySpinBoxAndKeys)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/thousand.pdf");
    ASSERT_TRUE(PdfFixture::writePages(path, QList<QSizeF>(1000, QSizeF(300, 400))));
    window->openFile(path, {});
    opened();
    ASSERT_EQ(window->document()->pageCount(), 1000);
    EXPECT_EQ(window->pageSpin()->maximum(), 1000);
    // Typing into the spin box moves the view; the checks on its value further down cover the
    // other direction.
    window->pageSpin()->setValue(1000);
    ZTest::pump();
    EXPECT_EQ(page(), 1000);
    QApplication::setActiveWindow(window.get());
    window->view()->setFocus();
    // Two of the three key presses reach page 1000 and the third has nowhere to go, so the page
    // must stay there and not run past the end.
    window->goToPage(998);
    QTest::keyClick(window->view(), Qt::Key_PageDown);
    QTest::keyClick(window->view(), Qt::Key_PageDown);
    QTest::keyClick(window->view(), Qt::Key_PageDown);
    ZTest::pump();
    EXPECT_EQ(page(), 1000);
    EXPECT_EQ(window->pageSpin()->value(), 1000);
    QTest::keyClick(window->view(), Qt::Key_PageUp);
    EXPECT_EQ(page(), 999);
}

// A closed window that is asked for a file it cannot open says why and
// stays closed, holding nothing of the document it showed before; an open
// one keeps its document.
TEST_F(PdfWindowTest, AFileThatCannotOpenNeverBringsBackTheDocumentOfAClosedWindow)
{
    ZViewerRegistry::clear();
    registerPdfViewer();
    QPointer<QWidget> slot = window.get();
    // The slot makes the opener reuse the fixture's window, also when that window is closed at the
    // time.
    const auto open = [&](const QString& path) {
        ZViewerOpenRequest request;
        request.url = QUrl::fromLocalFile(path);
        request.windowSlot = &slot;
        ZViewerRegistry::windowOpener(ZTargetRoute::Pdf)(request);
        opened();
    };
    const QString form = pages(2, QStringLiteral("form.pdf"));
    const QString dir = ZTest::scratchDir();
    // One file to refuse: its name, its bytes and the sentence the message must end with.
    struct Refused
    {
        QString name;
        QByteArray bytes;
        QString reason;
    };
    const QList<Refused> refusals = {
        {QStringLiteral("locked.pdf"), PdfFixture::passwordLocked(), QStringLiteral("It is locked with a password.")},
        {QStringLiteral("deep.pdf"), PdfFixture::deepPageTree(20000),
            QStringLiteral("Its list of pages is nested more than 256 levels deep.")},
        {QStringLiteral("text.pdf"), QByteArray("not a pdf"),
            QStringLiteral("The file is missing, unreadable, or not a valid PDF.")},
        {QStringLiteral("certificate.pdf"),
            PdfFixture::encrypted("<< /Filter /Adobe.PubSec /V 4 /R 4 /P -4 >>", PdfFixture::EncryptAt::Object),
            QStringLiteral("It is encrypted in a way Zelmor cannot open.")},
    };
    for (const Refused& r : refusals) {
        ASSERT_TRUE(PdfFixture::writeBytes(dir + QLatin1Char('/') + r.name, r.bytes));
        open(form);
        ASSERT_TRUE(window->isVisible());
        ASSERT_EQ(window->currentPath(), form);
        // Closed first, so the request below meets a hidden window that showed form.pdf shortly
        // before.
        window->close();
        prompt->messages.clear();
        open(dir + QLatin1Char('/') + r.name);
        ASSERT_EQ(prompt->messages.size(), 1) << r.name.toStdString();
        EXPECT_EQ(prompt->messages.first(), QStringLiteral("Could not open \"%1\".\n\n%2").arg(r.name, r.reason));
        EXPECT_FALSE(window->isVisible()) << r.name.toStdString();
        // For a closed window a refusal clears everything: no ready document, no path and no old
        // name in the title. The second half of the loop shows that a visible window keeps all of
        // it.
        EXPECT_NE(window->document()->status(), QPdfDocument::Status::Ready);
        EXPECT_TRUE(window->currentPath().isEmpty());
        EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("form.pdf")));

        // Asked again with the window up, the open document stays.
        open(form);
        ASSERT_TRUE(window->isVisible());
        prompt->messages.clear();
        open(dir + QLatin1Char('/') + r.name);
        // The reason is told in this case too; only the fate of the open document differs.
        EXPECT_EQ(prompt->messages.size(), 1);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->currentPath(), form);
        EXPECT_EQ(window->document()->status(), QPdfDocument::Status::Ready);
    }
    ZViewerRegistry::clear();
}

// 100,000 pages take Qt's engine seconds to find: that runs off the GUI
// thread behind a progress dialog whose Cancel stops it and leaves the open
// document; let run, the document opens with every page.
TEST_F(PdfWindowTest, AHundredThousandPagesOpenBehindProgressThatCancels)
{
    const QString first = pages(2, QStringLiteral("before.pdf"));
    window->openFile(first, {});
    opened();
    const QString many = ZTest::scratchDir() + QStringLiteral("/many.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(many, PdfFixture::manyPages(100000)));

    // The window's own events run all through the read: a timer of the
    // window keeps firing while the progress follows the read.
    int ticks = 0;
    QTimer ticker;
    // A tick every 5 milliseconds, but only while the GUI thread gets back to its event loop. A
    // blocked thread would leave the count standing still.
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    window->openFile(many, {});
    // Checked straight after the call: openFile() must return before the file is read.
    ASSERT_TRUE(window->isOpening());
    // The progress exists from the beginning, but it becomes visible only later, which is what the
    // next wait is for.
    ASSERT_NE(window->openingProgress(), nullptr);
    EXPECT_EQ(window->openingProgress()->labelText(), QStringLiteral("Opening \"many.pdf\"…"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->openingProgress() && window->openingProgress()->isVisible(); }, PdfFixture::OpenWaitMs));
    const int ticksWhenShown = ticks;
    EXPECT_GT(ticksWhenShown, 10);
    // Waits for ten more ticks, and stops early if the opening ends. The check after it then tells
    // the two apart: still opening means the ticks came during the read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksWhenShown + 10 || !window->isOpening(); }, PdfFixture::OpenWaitMs));
    // The GUI thread answers while the file is read.
    EXPECT_TRUE(window->isOpening());
    ticker.stop();
    // Cancelling is no failure, so no message follows, and the document opened before stays with
    // its two pages.
    window->openingProgress()->cancelButton()->click();
    opened();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(window->currentPath(), first);
    EXPECT_EQ(window->document()->pageCount(), 2);

    // Closing the window stops the read too.
    window->openFile(many, {});
    // Closing in the middle of a read counts as cancelling: the window keeps the earlier path,
    // unlike a closed window whose file was refused.
    window->close();
    opened();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->currentPath(), first);

    // Shown again, and this time the read runs to its end.
    window->show();
    window->openFile(many, {});
    opened();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(window->currentPath(), many);
    EXPECT_EQ(window->document()->pageCount(), 100000);
    EXPECT_EQ(window->pageSpin()->maximum(), 100000);
    // The last page but one, so the result cannot come from limiting the number to the page count.
    window->goToPage(99999);
    ZTest::pump();
    EXPECT_EQ(page(), 99999);
}

TEST_F(PdfWindowTest, TheRegistryOpensTheBoardsOneWindowAtTheItemsPage)
{
    ZViewerRegistry::clear();
    registerPdfViewer();
    const ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(ZTargetRoute::Pdf);
    ASSERT_TRUE(bool(opener));
    QWidget board;
    // Empty at first: the opener has to create the window and put it here, which is how the second
    // call finds it again.
    QPointer<QWidget> slot;
    ZViewerOpenRequest request;
    request.url = QUrl::fromLocalFile(pages(6, QStringLiteral("routed.pdf")));
    // The item's page counts from 1, so 4 here is 4 in currentPage() too.
    request.settings = {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 4}};
    request.parentWindow = &board;
    request.windowSlot = &slot;
    request.defaultSize = QSize(900, 700);
    // This local name hides the fixture's opened(), which would wait for the fixture's window; the
    // wait for this window is therefore written out below.
    auto* opened = qobject_cast<ZPdfWindow*>(opener(request));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(slot.data(), opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isOpening(); }, PdfFixture::OpenWaitMs));
    ZTest::pump();
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->currentPage(), 4);
    // The same request again must give the same window, not a second one.
    EXPECT_EQ(opener(request), opened);
    ZViewerRegistry::clear();
}

} // namespace

TEST_F(PdfWindowTest, TheBookmarksButtonShowsAndHidesTheDock)
{
    window->openFile(pages(2, QStringLiteral("toggle.pdf")), {});
    opened();
    ZTest::pump();
    QPushButton* toggle = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // The button is recognised by its tool tip, so changing that text means changing it here.
        if (button->toolTip() == QStringLiteral("Show/hide bookmarks"))
            toggle = button;
    }
    ASSERT_NE(toggle, nullptr);
    // The file has no outline, so the dock starts hidden. The button still shows it on request.
    ASSERT_FALSE(window->bookmarksDock()->isVisible());
    toggle->click();
    EXPECT_TRUE(window->bookmarksDock()->isVisible());
    toggle->click();
    EXPECT_FALSE(window->bookmarksDock()->isVisible());
}

TEST_F(PdfWindowTest, ASearchWithoutMatchesKeepsSayingSearching)
{
    window->openFile(pages(3, QStringLiteral("nomatch.pdf")), {});
    opened();
    QMetaObject::invokeMethod(window.get(), "toggleSearch");
    window->searchEdit()->setText(QStringLiteral("absent"));
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("Searching…"));
    // The search model goes through the pages on event-loop turns.
    ZTest::pump(400);
    // Without rows the label stays at "Searching…": the window has no result to count and does not
    // say that the search is over.
    EXPECT_EQ(window->searchModel()->rowCount(QModelIndex()), 0);
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("Searching…"));
    const int before = page();
    // With no results there is nothing to step to, so neither the label nor the page may change.
    QMetaObject::invokeMethod(window.get(), "searchNext");
    QMetaObject::invokeMethod(window.get(), "searchPrev");
    EXPECT_EQ(window->searchCountLabel()->text(), QStringLiteral("Searching…"));
    EXPECT_EQ(page(), before);
}

TEST_F(PdfWindowTest, ControllerSticksScrollAndTriggersZoom)
{
    window->openFile(pages(6, QStringLiteral("pad.pdf")), {});
    opened();
    // At 400 percent the 300-point page is wider than the window, which gives the horizontal bar
    // room to move.
    window->setZoomPercent(400);
    ZTest::pump();
    QScrollBar* vertical = window->view()->verticalScrollBar();
    QScrollBar* horizontal = window->view()->horizontalScrollBar();
    vertical->setValue(300);
    horizontal->setValue(100);
    // A full push scrolls 30 pixels, so 300 becomes 330. The half push to the left below gives
    // -15, from 100 to 85.
    window->gamepadLeftStick(0.f, 1.f);
    EXPECT_EQ(vertical->value(), 330);
    EXPECT_EQ(horizontal->value(), 100);
    window->gamepadLeftStick(-0.5f, 0.f);
    EXPECT_EQ(horizontal->value(), 85);
    window->gamepadLeftStick(0.04f, 0.04f); // inside the dead zone
    EXPECT_EQ(vertical->value(), 330);
    EXPECT_EQ(horizontal->value(), 85);

    // A full pull multiplies the zoom by 1.04, from 4.0 to 4.16. The half pull on the left trigger
    // multiplies it by 1 - 0.04 * 0.5 = 0.98, which gives 4.0768.
    window->gamepadRightTrigger(1.f);
    EXPECT_NEAR(window->zoom(), 4.0 * 1.04, 1e-9);
    window->gamepadLeftTrigger(0.5f);
    EXPECT_NEAR(window->zoom(), 4.0 * 1.04 * 0.98, 1e-9);
    window->gamepadLeftTrigger(0.05f); // a resting trigger
    EXPECT_NEAR(window->zoom(), 4.0 * 1.04 * 0.98, 1e-9);
}

namespace {

// Holds the thread that frees documents let go of, before it frees the
// next.
class DisposalGate : public ZTest::HeldGate
{
public:
    // The hook runs on the freeing thread, so it is that thread that stops in hold(), not the
    // test.
    DisposalGate() { ZTestHooks::setPdfDisposalStarting([this] { hold(); }); }
    // Releasing comes first, or the wait would last forever on a held thread. The hook, which
    // points at this gate, is removed once no document is left to free. The test may have released
    // the gate already.
    ~DisposalGate()
    {
        release();
        ZPdfDisposal::waitForAll();
        ZTestHooks::setPdfDisposalStarting({});
    }
};

} // namespace

// A document a viewer lets go of, by being closed and given another file,
// by switching files while shown, or by going away (the window, or an
// inline viewer closed on its board), is freed on a thread of its own: the
// viewer goes on while that thread is held, with the next file shown, and
// the document is freed once the thread goes on.
TEST_F(PdfWindowTest, ADocumentLetGoIsFreedOffTheGuiThread)
{
    const QString first = pages(3, QStringLiteral("first.pdf"));
    const QString second = pages(2, QStringLiteral("second.pdf"));
    // The ways a viewer gives up a document. The rounds share one window, and the files differ in
    // page count, so the second can be told from the first.
    enum class Way { ClosedAndReopened, SwitchedWhileShown, WindowGone, InlineGone };
    for (const Way way : {Way::ClosedAndReopened, Way::SwitchedWhileShown, Way::WindowGone, Way::InlineGone}) {
        SCOPED_TRACE(int(way));
        // Turns null by itself when the document is destroyed, which is how the test sees whether
        // it has been freed without owning it.
        QPointer<QPdfDocument> held;
        std::unique_ptr<ZInlinePdfWidget> inlined;
        if (way == Way::InlineGone) {
            inlined = std::make_unique<ZInlinePdfWidget>(first, QHash<QString, QVariant>());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !inlined->isOpening(); }, PdfFixture::OpenWaitMs));
            held = inlined->view()->document();
        } else {
            // An earlier round may have destroyed the window, so it is built again where needed.
            if (!window) {
                window = std::make_unique<ZPdfWindow>();
                window->show();
            }
            window->openFile(first, {});
            opened();
            held = window->document();
        }
        ASSERT_FALSE(held.isNull());
        ASSERT_EQ(held->pageCount(), 3);
        // Put in place once the document to watch is open and just before it is let go of, so that
        // this one is what the thread stops at.
        DisposalGate gate;
        if (way == Way::InlineGone) {
            inlined.reset();
        } else if (way == Way::WindowGone) {
            window.reset();
        } else {
            if (way == Way::ClosedAndReopened)
                window->close();
            window->openFile(second, {});
            EXPECT_NE(window->document(), held.data());
        }
        // Waits until the thread has stopped at the gate; before that, a document still alive
        // would prove nothing.
        ASSERT_TRUE(gate.waitUntilHeld());
        EXPECT_FALSE(held.isNull()) << "freed on the GUI thread";
        if (way == Way::ClosedAndReopened || way == Way::SwitchedWhileShown) {
            // The next file opens meanwhile.
            opened();
            EXPECT_EQ(window->document()->pageCount(), 2);
            EXPECT_TRUE(prompt->messages.isEmpty());
        }
        // Still closed after all of the above, so the viewer got this far without the document
        // being freed.
        EXPECT_TRUE(gate.holding()) << "the viewer waited for the document to be freed";
        gate.release();
        // The thread needs time to free the document after the release, so the last check has to
        // wait for it.
        ZPdfDisposal::waitForAll();
        EXPECT_TRUE(held.isNull()) << "never freed";
    }
}
