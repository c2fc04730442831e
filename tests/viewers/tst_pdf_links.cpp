// Links read from the file, and the handler that makes them clickable in a
// view: the hand cursor, desktop opens for web and mail addresses only,
// jumps inside the document.

#include "ZPdfLinkHandler.h"
#include "ZPdfLinkSource.h"
#include "ZPdfPageLayout.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"
#include "tst_viewer_test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>

#include "ZTestLog.h"
#include <memory>

namespace {

const QSizeF kPage(300, 400);
// Link areas are in page points from the top left corner. This one ends at x = 120 and the next
// starts at 121, so a small shift would already mix up the two neighbours.
const QRectF kHttps(20, 50, 100, 20);
const QRectF kMail(121, 50, 100, 20);
const QRectF kFile(20, 100, 100, 20);
const QRectF kInternal(20, 150, 100, 20);
const QRectF kTop(20, 200, 100, 20);
// On the rotated last page, in the page's own (unrotated) coordinates.
const QRectF kRotated(30, 40, 60, 20);

// Four pages, of which the last is rotated. Page 0 holds five links: web, mail, file, and two
// jumps inside the document. A jump's last argument is its zoom, and 0.0 means that it asks for
// none.
QByteArray linkedPdf()
{
    return PdfFixture::buildPdf(4, kPage,
        {PdfFixture::uriLink(0, kHttps, "https://user:pw@example.org/a?token=secret"),
            PdfFixture::uriLink(0, kMail, "mailto:someone@example.org"),
            PdfFixture::uriLink(0, kFile, "file:///etc/passwd"),
            PdfFixture::gotoLink(0, kInternal, 2, QPointF(50, 100), 2.0),
            PdfFixture::gotoLink(0, kTop, 3, QPointF(0, 0), 0.0),
            PdfFixture::uriLink(3, kRotated, "https://example.org/rotated")},
        {}, {3});
}

void expectNear(const QRectF& a, const QRectF& b)
{
    // Half a point of tolerance allows for rounding when the rectangles are read back.
    EXPECT_NEAR(a.left(), b.left(), 0.5);
    EXPECT_NEAR(a.top(), b.top(), 0.5);
    EXPECT_NEAR(a.width(), b.width(), 0.5);
    EXPECT_NEAR(a.height(), b.height(), 0.5);
}

TEST(PdfLinkSource, ReadsAddressesAndPlacesInPagePoints)
{
    ZPdfLinkSource source;
    ASSERT_TRUE(source.loadData(linkedPdf()));
    const QList<ZPdfLink> links = source.linksOnPage(0);
    // The sixth link lies on page 3 and must not turn up here.
    ASSERT_EQ(links.size(), 5);
    QList<ZPdfLink> sorted = links;
    // The source's order is not relied on. The key puts the top first and the left second: 50020
    // for the web link and 50121 for the mail link beside it. Pages are 300 points wide, so the
    // left part never reaches the next top.
    std::sort(sorted.begin(), sorted.end(), [](const ZPdfLink& a, const ZPdfLink& b) {
        return a.rectangles.first().top() * 1000 + a.rectangles.first().left()
            < b.rectangles.first().top() * 1000 + b.rectangles.first().left();
    });
    expectNear(sorted[0].rectangles.first(), kHttps);
    EXPECT_EQ(sorted[0].url.host(), QStringLiteral("example.org"));
    expectNear(sorted[1].rectangles.first(), kMail);
    EXPECT_EQ(sorted[1].url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(sorted[2].url.scheme(), QStringLiteral("file"));
    const ZPdfLink& internal = sorted[3];
    expectNear(internal.rectangles.first(), kInternal);
    // Jumps inside the document carry a page and a location instead of an address, so an invalid
    // URL tells the two kinds apart.
    EXPECT_FALSE(internal.url.isValid());
    EXPECT_EQ(internal.page, 2);
    EXPECT_NEAR(internal.location.x(), 50, 0.5);
    EXPECT_NEAR(internal.location.y(), 100, 0.5);
    EXPECT_DOUBLE_EQ(internal.zoom, 2.0);
    EXPECT_EQ(sorted[4].page, 3);
    EXPECT_EQ(sorted[4].zoom, 0.0);

    // Page 1 exists but has no links, while -1 and 4 lie outside the document. All three give an
    // empty list.
    EXPECT_TRUE(source.linksOnPage(1).isEmpty());
    EXPECT_TRUE(source.linksOnPage(-1).isEmpty());
    EXPECT_TRUE(source.linksOnPage(4).isEmpty());
}

TEST(PdfLinkSource, FindsTheLinkUnderAPointEdgesIncluded)
{
    ZPdfLinkSource source;
    ASSERT_TRUE(source.loadData(linkedPdf()));
    // An empty scheme is expected both where there is no link and on the internal link. The check
    // of the page after the loop tells these two apart. The offset of 0.6 stays inside the area
    // even if its corner is read back half a point off.
    const QList<std::pair<QPointF, QString>> cases = {{kHttps.center(), QStringLiteral("https")},
        {kHttps.topLeft() + QPointF(0.6, 0.6), QStringLiteral("https")}, {kMail.center(), QStringLiteral("mailto")},
        {QPointF(10, 10), QString()}, {kInternal.center(), QString()}, {QPointF(250, 390), QString()}};
    for (const auto& [point, scheme] : cases)
        EXPECT_EQ(source.linkAt(0, point).url.scheme(), scheme) << point.x() << "," << point.y();
    EXPECT_EQ(source.linkAt(0, kInternal.center()).page, 2);
    EXPECT_FALSE(source.linkAt(1, kHttps.center()).isValid());
}

TEST(PdfLinkSource, ARotatedPagesLinksLieWhereThePageShowsThem)
{
    QPdfDocument document;
    const QString path = ZTest::scratchDir() + QStringLiteral("/rotated.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(path, linkedPdf()));
    // Qt's document supplies the size as shown, which the rectangles from the link source have to
    // match.
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    // The view shows the page turned a quarter clockwise: 400 wide, 300 high.
    ASSERT_EQ(document.pagePointSize(3), QSizeF(400, 300));
    ZPdfLinkSource source;
    ASSERT_TRUE(source.load(path));
    const QList<ZPdfLink> links = source.linksOnPage(3);
    ASSERT_EQ(links.size(), 1);
    // A point (u, v) of the unturned page is shown at (height - v, u).
    expectNear(links.first().rectangles.first(),
        QRectF(kPage.height() - kRotated.bottom(), kRotated.left(), kRotated.height(), kRotated.width()));
    // With a height of 400 the area 30..90 by 40..60 is shown at x 340..360 and y 30..90. Its
    // centre (60, 50) is therefore looked up at (350, 60).
    EXPECT_TRUE(source.linkAt(3, QPointF(kPage.height() - kRotated.center().y(), kRotated.center().x())).isValid());
}

TEST(PdfLinkSource, AFilePopplerRefusesHasNoLinks)
{
    const QByteArray good = linkedPdf();
    const QList<std::pair<const char*, QByteArray>> cases
        = {{"empty", QByteArray()}, {"not a PDF", QByteArray("hello, this is text\n")}, {"truncated", good.left(200)}};
    for (const auto& [name, bytes] : cases) {
        ZPdfLinkSource source;
        // The result is not checked. What counts is that no page yields a link, whether the bytes
        // are refused or partly read.
        source.loadData(bytes);
        for (int page = 0; page < 4; ++page)
            EXPECT_TRUE(source.linksOnPage(page).isEmpty()) << name;
        EXPECT_FALSE(source.linkAt(0, kHttps.center()).isValid()) << name;
    }
    ZPdfLinkSource folder;
    // A folder's path cannot be read as a file, so load() reports false and the source stays
    // empty.
    EXPECT_FALSE(folder.load(ZTest::scratchDir()));
    EXPECT_TRUE(folder.linksOnPage(0).isEmpty());
}

// A shown view of the linked fixture at zoom 1 with its handler.
class PdfLinkView : public ::testing::Test
{
protected:
    // A fatal failure in here keeps the test body from running, so the tests can use the view and
    // the handler without checking them.
    void SetUp() override
    {
        path = ZTest::scratchDir() + QStringLiteral("/links.pdf");
        ASSERT_TRUE(PdfFixture::writeBytes(path, linkedPdf()));
        ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
        view = std::make_unique<QPdfView>();
        view->setDocument(&document);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->resize(700, 600);
        handler = std::make_unique<ZPdfLinkHandler>(view.get(), &document, nullptr);
        // The handler's link source is loaded separately from the document, though from the same
        // path, so that page numbers and areas agree.
        ASSERT_TRUE(handler->linkSource().load(path));
        view->show();
        ZTest::pump();
        // Override cursors form a stack shared by the whole application. Emptying it here makes
        // later checks see only what the handler pushed.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void TearDown() override
    {
        // The handler goes first because it works on the view. The view goes before the document
        // it shows, which is a plain member and lives longest.
        handler.reset();
        view.reset();
    }

    QPoint at(int page, QPointF point) const
    {
        // The layout is taken anew on each call, so the result follows the zoom and scroll of that
        // moment.
        return ZPdfPageLayout::fromView(view.get(), &document, 0).toViewport(page, point).toPoint();
    }

    bool send(QEvent::Type type, QPoint position, Qt::MouseButton button = Qt::NoButton)
    {
        // A press lists its own button among those held down, as a real one does. Moves are sent
        // with no button held.
        QMouseEvent event(type, QPointF(position), view->viewport()->mapToGlobal(QPointF(position)), button,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
        // Calls the filter directly, so its result can be checked: true means the handler kept the
        // event, false that it goes on to the view.
        return handler->eventFilter(view->viewport(), &event);
    }

    static int overrideDepth()
    {
        // Counting works by popping, so the stack is empty afterwards.
        int depth = 0;
        while (QGuiApplication::overrideCursor()) {
            QGuiApplication::restoreOverrideCursor();
            ++depth;
        }
        return depth;
    }

    QString path;
    QPdfDocument document;
    std::unique_ptr<QPdfView> view;
    std::unique_ptr<ZPdfLinkHandler> handler;
};

TEST_F(PdfLinkView, OneHandFromLinkToLinkAndNoneAfterLeaving)
{
    // Without tracking, Qt sends move events only while a button is down, and hovering would go
    // unnoticed.
    EXPECT_TRUE(view->viewport()->hasMouseTracking());
    send(QEvent::MouseMove, at(0, kHttps.center()));
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Going from link to link must not push further cursors. If it did, restoring one on Leave
    // would uncover another, and the check below would find a cursor.
    send(QEvent::MouseMove, at(0, kMail.center()));
    send(QEvent::MouseMove, at(0, kInternal.center()));
    QEvent leave(QEvent::Leave);
    handler->eventFilter(view->viewport(), &leave);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    send(QEvent::MouseMove, at(0, kHttps.center()));
    send(QEvent::MouseMove, at(0, QPointF(250, 350)));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The handler is destroyed while the hand is showing. It has to take its cursor back, since
    // the application's stack outlives it.
    send(QEvent::MouseMove, at(0, kHttps.center()));
    handler.reset();
    EXPECT_EQ(overrideDepth(), 0);
}

// An empty expectedUrl means that the click must open nothing.
struct ClickCase
{
    const char* name;
    QRectF rect;
    QString expectedUrl;
};

// The base is already a full test fixture, so the parameter comes in through the interface class
// rather than TestWithParam.
class PdfLinkClicks : public PdfLinkView, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P(PdfLinkClicks, AddressesReachTheDesktopOnlyForWebAndMail)
{
    // Has to exist before the click, so that the address is collected in its list.
    ViewerTest::DesktopCatcher desktop;
    const int before = view->verticalScrollBar()->value();
    // True in all three cases: the press on the file link is kept by the handler too, although no
    // address reaches the desktop.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, at(0, GetParam().rect.center()), Qt::LeftButton));
    ZTest::pump();
    if (GetParam().expectedUrl.isEmpty()) {
        EXPECT_TRUE(desktop.urls.isEmpty());
    } else {
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls.first().toString(), GetParam().expectedUrl);
    }
    // A click on an address must not scroll the document.
    EXPECT_EQ(view->verticalScrollBar()->value(), before);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PdfLinkClicks,
    ::testing::Values(ClickCase{"https", kHttps, QStringLiteral("https://user:pw@example.org/a?token=secret")},
        ClickCase{"mailto", kMail, QStringLiteral("mailto:someone@example.org")}, ClickCase{"file", kFile, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfLinkView, ClickedAddressesAreLoggedWithoutUserInfoOrQuery)
{
    ViewerTest::DesktopCatcher desktop;
    // Debug messages of this category have to be switched on first, or there would be nothing to
    // capture.
    QLoggingCategory::setFilterRules(QStringLiteral("zm.pdf.debug=true"));
    std::optional<ZTest::LogCapture> log(std::in_place, "zm.pdf");
    send(QEvent::MouseButtonPress, at(0, kHttps.center()), Qt::LeftButton);
    send(QEvent::MouseButtonPress, at(0, kFile.center()), Qt::LeftButton);
    const QString all = log->lines().join(QLatin1Char('\n'));
    // The lines are copied out before the capture ends, and the filter rules, which hold for the
    // whole process, are put back before the checks.
    log.reset();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("ZPdfLinkHandler click"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("example.org/a"))) << all.toStdString();
    // The file address is logged as well, even though it is not opened.
    EXPECT_TRUE(all.contains(QStringLiteral("file:///etc/passwd"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("secret"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("pw@"))) << all.toStdString();
}

TEST_F(PdfLinkView, AnInternalLinkReachesItsPageLocationAndZoom)
{
    ViewerTest::DesktopCatcher desktop;
    EXPECT_TRUE(send(QEvent::MouseButtonPress, at(0, kInternal.center()), Qt::LeftButton));
    ZTest::pump();
    EXPECT_TRUE(desktop.urls.isEmpty());
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::Custom);
    // The link's own zoom of 2.0 replaces the view's 1.0. It affects where the target lies, so the
    // layout below is taken after the jump.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.0);
    // The target location now sits at the viewport's top edge.
    const ZPdfPageLayout l = ZPdfPageLayout::fromView(view.get(), &document, 0);
    // Scroll bars hold whole pixels, so the target may be up to one pixel off the edge.
    EXPECT_NEAR(l.toViewport(2, QPointF(50, 100)).y(), 0, 1.0);
    EXPECT_EQ(l.pageAt(QPointF(l.pageRect(2).center().x(), 1)).page, 2);
}

TEST_F(PdfLinkView, ALinkWithoutZoomKeepsTheZoom)
{
    // Differs from both the default and the 2.0 of the other link, so a reset to either would
    // show.
    view->setZoomFactor(1.5);
    ZTest::pump();
    EXPECT_TRUE(send(QEvent::MouseButtonPress, at(0, kTop.center()), Qt::LeftButton));
    ZTest::pump();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.5);
    const ZPdfPageLayout l = ZPdfPageLayout::fromView(view.get(), &document, 0);
    // The last page is shown 300 points high. At 96 pixels an inch and zoom 1.5 that makes 600
    // pixels, the height of the view, so its top can come up to the viewport's edge.
    EXPECT_NEAR(l.pageRect(3).top(), 0, 1.0);
}

TEST_F(PdfLinkView, PressesBesideLinksAndOtherButtonsArePassedOn)
{
    ViewerTest::DesktopCatcher desktop;
    const QRectF page0 = ZPdfPageLayout::fromView(view.get(), &document, 0).pageRect(0);
    // Three pixels left of the page and one pixel below it: neither place belongs to a page, so
    // there is no link to look up.
    EXPECT_FALSE(
        send(QEvent::MouseButtonPress, QPoint(int(page0.left()) - 3, int(page0.center().y())), Qt::LeftButton));
    EXPECT_FALSE(
        send(QEvent::MouseButtonPress, QPoint(int(page0.center().x()), int(page0.bottom()) + 1), Qt::LeftButton));
    EXPECT_FALSE(send(QEvent::MouseButtonPress, at(0, QPointF(250, 350)), Qt::LeftButton));
    // The place is a link, but another button must not follow it.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, at(0, kHttps.center()), Qt::RightButton));
    ZTest::pump();
    EXPECT_TRUE(desktop.urls.isEmpty());
    QObject other;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at(0, kHttps.center())), QPointF(), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // The same left press on a link is left alone when it was meant for an object other than the
    // viewport.
    EXPECT_FALSE(handler->eventFilter(&other, &press));
}

} // namespace
