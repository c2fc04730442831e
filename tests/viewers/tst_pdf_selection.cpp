// Text selection over a view: drags stay on their page, copying, presses on
// links, the I-beam and the highlight through scrolling and zooming.

#include "ZPdfLinkHandler.h"
#include "ZPdfPageLayout.h"
#include "ZPdfTextSelection.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// Page size in points for the pages written here. The word positions and the corner (299, 400) in
// the cross-page drag are worked out from it, so they have to change together with it.
const QSizeF kPage(300, 400);

// SetUp only writes words.pdf; a test calls open() itself and can so show another file. After
// that, at() turns page points into viewport points, and mouse() and drag() feed those to the
// viewport. Pages are counted from 0.
class PdfSelection : public ::testing::Test
{
protected:
    // Returns nothing because ASSERT_EQ needs a void function. The selection is built last, since
    // its constructor takes the view, the document and the link handler.
    void open(const QString& file)
    {
        ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
        view = std::make_unique<QPdfView>();
        view->setDocument(&document);
        // MultiPage puts the pages in one scrolled column, which a drag onto the next page needs.
        // The zoom factors that tests set count only in Custom mode.
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->resize(600, 900);
        links = std::make_unique<ZPdfLinkHandler>(view.get(), &document, nullptr);
        links->linkSource().load(file);
        selection = std::make_unique<ZPdfTextSelection>(view.get(), &document, links.get(), nullptr);
        view->show();
        ZTest::pump();
    }

    void SetUp() override
    {
        path = ZTest::scratchDir() + QStringLiteral("/words.pdf");
        // pdfium finds characters only a few points around them, so drags
        // start and end on words; "zulu" reaches page 1's bottom-right corner.
        ASSERT_TRUE(PdfFixture::writePages(path, {kPage, kPage, kPage},
            {{1, QPointF(40, 100), QStringLiteral("alpha")}, {1, QPointF(40, 300), QStringLiteral("bravo")},
                {1, QPointF(276, 398), QStringLiteral("zulu")}, {2, QPointF(40, 100), QStringLiteral("charlie")}}));
    }

    // The selection was given raw pointers to the link handler and the view, and the link handler
    // one to the view, so they go in this order. The document is a member and outlives all three.
    void TearDown() override
    {
        selection.reset();
        links.reset();
        view.reset();
    }

    // The layout is read afresh on each call, so the result fits the scroll position and zoom of
    // that moment. A point kept from before a scroll or zoom is out of date.
    QPointF at(int page, QPointF point) const
    {
        return ZPdfPageLayout::fromView(view.get(), &document, 0).toViewport(page, point);
    }

    // Delivers the event synchronously, so its effect can be checked on the next line. As in Qt,
    // button is the one that changed (none for a move) and buttons are those held afterwards (none
    // after the release).
    void mouse(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, position, view->viewport()->mapToGlobal(position), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    // Both ends are viewport points worked out before the press, so nothing may scroll in between.
    // The first move goes to the midpoint: from (100, 200) to (160, 210) it passes (130, 205).
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    QString path;
    QPdfDocument document;
    std::unique_ptr<QPdfView> view;
    std::unique_ptr<ZPdfLinkHandler> links;
    std::unique_ptr<ZPdfTextSelection> selection;
};

TEST_F(PdfSelection, ADragOntoTheNextPageSelectsToTheEndOfItsOwnPage)
{
    open(path);
    QSignalSpy changed(selection.get(), &ZPdfTextSelection::selectionChanged);
    // The view is still unscrolled, so the viewport y of a point equals its scroll value. This
    // puts height 250 of page 1 at the top and brings both ends of the drag into view.
    view->verticalScrollBar()->setValue(int(at(1, QPointF(0, 250)).y()));
    ZTest::pump();
    // Page 2 below the end of "zulu": limited to page 1, the point is its corner.
    drag(at(1, QPointF(42, 296)), at(2, QPointF(299, 150)));
    EXPECT_TRUE(selection->selectedText().contains(QStringLiteral("bravo")));
    EXPECT_TRUE(selection->selectedText().contains(QStringLiteral("zulu")));
    EXPECT_FALSE(selection->selectedText().contains(QStringLiteral("charlie")));
    EXPECT_FALSE(selection->selectedText().contains(QStringLiteral("alpha")));
    // Comparing with the document's own selection up to the corner catches surplus or lost
    // characters that the word checks above would let through.
    EXPECT_EQ(selection->selectedText(), document.getSelection(1, QPointF(42, 296), QPointF(299, 400)).text());
    EXPECT_EQ(selection->overlay()->page(), 1);
    // At least one, not exactly one: the drag makes two moves, and each may change the selection.
    EXPECT_GE(changed.count(), 1);

    selection->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selection->selectedText());
}

TEST_F(PdfSelection, ThePlatformCopyKeyCopiesOnlyWhenSomethingIsSelected)
{
    open(path);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Qt maps ControlModifier to the Command key on macOS, so this one event is the copy key there
    // too.
    QKeyEvent copyKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    // The filter is called directly to see its answer: false lets the key go on to the view, true
    // means it was used up.
    EXPECT_FALSE(selection->eventFilter(view.get(), &copyKey));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    drag(at(1, QPointF(42, 96)), at(1, QPointF(72, 97)));
    // The drag may end inside the last letters of "alpha", so only its beginning is required.
    ASSERT_TRUE(selection->selectedText().contains(QStringLiteral("alp")));
    EXPECT_TRUE(selection->eventFilter(view.get(), &copyKey));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selection->selectedText());
}

TEST_F(PdfSelection, PressesClearExceptOnLinksAndAClickSelectsNothing)
{
    const QString linked = ZTest::scratchDir() + QStringLiteral("/linked.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(linked,
        PdfFixture::buildPdf(2, kPage, {PdfFixture::uriLink(0, QRectF(20, 100, 100, 20), "https://example.org/")})));
    open(linked);
    // Each page says "Page N" near its top left.
    drag(at(0, QPointF(21, 26)), at(0, QPointF(55, 27)));
    ASSERT_TRUE(selection->selectedText().contains(QStringLiteral("Page 1")));

    // The link covers x 20 to 120 and y 100 to 120, so (70, 110) is its centre. The press belongs
    // to the link and must leave the selected text alone.
    mouse(QEvent::MouseButtonPress, at(0, QPointF(70, 110)), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(0, QPointF(70, 110)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(selection->selectedText().contains(QStringLiteral("Page 1")));

    const QRectF page0 = ZPdfPageLayout::fromView(view.get(), &document, 0).pageRect(0);
    // Four pixels left of the page edge lies on no page. A drag begun there has no page of its
    // own, so it clears the old selection and selects nothing, even when it moves over text.
    const QPointF margin(page0.left() - 4, page0.top() + 20);
    mouse(QEvent::MouseButtonPress, margin, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at(0, QPointF(55, 27)), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(0, QPointF(55, 27)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(selection->selectedText().isEmpty());
    EXPECT_EQ(selection->overlay()->page(), -1);

    drag(at(0, QPointF(21, 26)), at(0, QPointF(55, 27)));
    ASSERT_FALSE(selection->selectedText().isEmpty());
    // A press and release without a move between them: the press clears, and no new selection may
    // start from the click.
    mouse(QEvent::MouseButtonPress, at(0, QPointF(40, 30)), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(0, QPointF(40, 30)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(selection->selectedText().isEmpty());
}

TEST_F(PdfSelection, TheIBeamShowsWithinOnePointOfTextAndStaysDuringADrag)
{
    open(path);
    // Enlarged so that half a point spans a pixel or more; otherwise the cases 0.5 and 1.5 points
    // off the text could round to the same place.
    view->setZoomFactor(4.0);
    ZTest::pump();
    const QList<QRectF> rects = selection->textRectsFor(1);
    ASSERT_FALSE(rects.isEmpty());
    // The boxes of the word "alpha", one per character, united.
    QRectF alpha;
    // The height limits pick out "alpha", written at y 100, and leave out "bravo" at 300 and
    // "zulu" at 398.
    for (const QRectF& r : rects)
        if (r.top() > 60 && r.bottom() < 120)
            alpha = alpha.isNull() ? r : alpha.united(r);
    ASSERT_FALSE(alpha.isNull());
    // The rectangles already include the tolerance of one point, so taking it off again gives the
    // bare text box from which the cases below are measured.
    const QRectF tight = alpha.adjusted(1, 1, -1, -1);
    // The y from at() is relative to the current scroll, so the scroll value is added back.
    // Subtracting 100 leaves the word 100 pixels below the top.
    view->verticalScrollBar()->setValue(int(at(1, tight.topLeft()).y() + view->verticalScrollBar()->value() - 100));
    ZTest::pump();
    const double midY = tight.center().y();
    const QList<std::pair<double, bool>> cases = {{tight.left() + 5, true}, {tight.left() - 0.5, true},
        {tight.left() - 1.5, false}, {tight.right() + 0.5, true}, {tight.right() + 1.5, false}};
    for (const auto& [x, ibeam] : cases) {
        mouse(QEvent::MouseMove, at(1, QPointF(x, midY)), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(view->viewport()->cursor().shape() == Qt::IBeamCursor, ibeam) << "x " << x;
    }
    mouse(QEvent::MouseButtonPress, at(1, QPointF(tight.left() + 5, midY)), Qt::LeftButton, Qt::LeftButton);
    // This point is 20 points right of and below the word, where hovering would not give an
    // I-beam; the held button keeps it.
    mouse(QEvent::MouseMove, at(1, QPointF(tight.right() + 20, midY + 20)), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
    mouse(QEvent::MouseButtonRelease, at(1, QPointF(tight.right() + 20, midY + 20)), Qt::LeftButton, Qt::NoButton);
    // The release itself has to set the cursor again for the point it happens at, as no further
    // move follows.
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

// How blue the viewport is at a point of a page: the highlight is
// (51, 144, 255) at alpha 90 over a white or black page.
int blueness(QPdfView* view, QPointF at)
{
    const QImage image = view->viewport()->grab().toImage();
    EXPECT_TRUE(image.rect().contains(at.toPoint()));
    const QRgb c = image.pixel(at.toPoint());
    return qBlue(c) - qRed(c);
}

TEST_F(PdfSelection, TheHighlightStaysOnItsWordsThroughScrollAndZoom)
{
    open(path);
    drag(at(1, QPointF(42, 96)), at(1, QPointF(72, 97)));
    const QList<QPolygonF> polygons = selection->overlay()->polygons();
    ASSERT_FALSE(polygons.isEmpty());
    // The polygons are in page points, so this centre is taken once and mapped again by at() after
    // each scroll and zoom.
    const QPointF word = polygons.first().boundingRect().center();
    const QPointF blank(150, 200);
    const auto check = [&](const char* when) {
        ZTest::pump();
        EXPECT_GT(blueness(view.get(), at(1, word)), 30) << when;
        EXPECT_LT(blueness(view.get(), at(1, blank)), 10) << when;
    };
    check("at first");
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 57);
    check("after scrolling");
    view->setZoomFactor(1.7);
    ZTest::pump();
    // Brings the word to 200 pixels below the top, since zooming has moved it to another height.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + int(at(1, word).y()) - 200);
    check("after zooming");
    EXPECT_EQ(selection->overlay()->geometry(), view->viewport()->rect());
}

TEST_F(PdfSelection, TheContextMenuOffersCopyOnlyWithASelection)
{
    open(path);
    const auto menuCopy = [&](bool trigger) {
        bool enabled = false;
        // Armed before the event is sent, because the filter call returns only after the menu has
        // closed. The timer fires inside the menu's own event loop, and closing the menu there
        // lets the call return with enabled filled in.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Copy"));
            enabled = menu->actions().first()->isEnabled();
            if (trigger && enabled)
                menu->actions().first()->trigger();
            menu->close();
        });
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(10, 10), view->viewport()->mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(selection->eventFilter(view->viewport(), &event));
        return enabled;
    };
    EXPECT_FALSE(menuCopy(false));
    drag(at(1, QPointF(42, 296)), at(1, QPointF(72, 297)));
    // Set after the drag, so "bravo" can reach the clipboard only through the menu action.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_TRUE(menuCopy(true));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("bravo")));
}

TEST_F(PdfSelection, ReloadingTheDocumentClearsTheSelection)
{
    open(path);
    drag(at(1, QPointF(42, 96)), at(1, QPointF(72, 97)));
    ASSERT_FALSE(selection->selectedText().isEmpty());
    // Closing alone must be enough: the text, the overlay's page and the text boxes of the page
    // all belong to the content that is gone.
    document.close();
    EXPECT_TRUE(selection->selectedText().isEmpty());
    EXPECT_EQ(selection->overlay()->page(), -1);
    EXPECT_TRUE(selection->textRectsFor(1).isEmpty());
}

} // namespace
