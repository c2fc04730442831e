// The page geometry snapshot: the view's literal layout rules (checked
// against a loop-by-loop reference on mixed page sizes), the edge cases, and
// the page rectangles a real QPdfView paints.

#include "ZPdfPageLayout.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>

#include <cmath>

namespace {

// Sizes in points. The widest page is the second, so centring cannot lean on the first page, and
// portrait, landscape, very tall and tiny pages make the running sums uneven.
const QList<QSizeF> kMixed = {QSizeF(612, 792), QSizeF(842, 595), QSizeF(300, 400), QSizeF(612, 792), QSizeF(200, 1000),
    QSizeF(595, 842), QSizeF(100, 100)};

ZPdfPageLayout mixedLayout(int mode, double zoom, double scrollX, double scrollY)
{
    ZPdfPageLayout l;
    l.setPageSizes(kMixed);
    l.setZoomMode(mode);
    l.setZoomFactor(zoom);
    // The four margins differ, so a mixed-up side changes the rectangles instead of cancelling
    // out.
    l.setMargins(6, 7, 8, 9);
    l.setPageSpacing(3);
    l.setViewportSize(700, 500);
    l.setScroll(scrollX, scrollY);
    return l;
}

// The rules as written: every lookup sums over the pages before it.
QRectF literalRect(const ZPdfPageLayout& l, int i)
{
    // Indices outside the document give a null rectangle, and pageRect() has to agree for -1 and
    // for pageCount().
    if (i < 0 || i >= l.pageCount())
        return QRectF();
    double top = l.marginTop();
    for (int j = 0; j < i; ++j)
        top += l.pageSizePx(j).height() + l.pageSpacing();
    double widest = 0;
    for (int j = 0; j < l.pageCount(); ++j)
        widest = std::max(widest, l.pageSizePx(j).width());
    // The side margins enter only through the document's width. A page is centred in that width,
    // not placed at the left margin.
    const double w = widest + l.marginLeft() + l.marginRight();
    const QSizeF size = l.pageSizePx(i);
    // The wider of document and viewport is the space to centre in. For a page 595 pixels wide in
    // a document of 842 + 14 = 856, half the rest is 130.5, which is floored to 130. The scroll
    // comes off after the flooring.
    const double left = std::floor((std::max(w, l.viewportWidth()) - size.width()) * 0.5) - l.scrollX();
    return QRectF(left, top - l.scrollY(), size.width(), size.height());
}

int literalPageAtY(const ZPdfPageLayout& l, double y)
{
    for (int i = 0; i < l.pageCount(); ++i) {
        const QRectF r = literalRect(l, i);
        // Pages run downwards, so a y above this top that no earlier page claimed lies in a gap or
        // above the first page, and the search can stop.
        if (y < r.top())
            return -1;
        if (y < r.top() + r.height())
            return i;
    }
    return -1;
}

// Mode and zoom as the layout takes them, and the scroll offsets in pixels.
struct ModeCase
{
    int mode;
    double zoom;
    double scrollX;
    double scrollY;
};

class PdfLayoutModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(PdfLayoutModes, RunningSumsGiveTheLiteralRectanglesAndHits)
{
    const ModeCase c = GetParam();
    const ZPdfPageLayout l = mixedLayout(c.mode, c.zoom, c.scrollX, c.scrollY);
    // One index too few and one too many are included on purpose, to compare the results outside
    // the document as well.
    for (int i = -1; i <= l.pageCount(); ++i)
        EXPECT_EQ(l.pageRect(i), literalRect(l, i)) << "page " << i;
    const QRectF last = literalRect(l, l.pageCount() - 1);
    // Steps of 0.5 are exact in binary, so y does not drift. ASSERT stops at the first wrong row
    // instead of reporting thousands. Pages scrolled above -20 are reached by the loop below.
    for (double y = -20; y < last.bottom() + 20; y += 0.5)
        ASSERT_EQ(l.pageAtY(y), literalPageAtY(l, y)) << "y " << y;
    // Every page's own edges, and x on and just beside its sides.
    for (int i = 0; i < l.pageCount(); ++i) {
        const QRectF r = literalRect(l, i);
        // A page owns its top edge but not its bottom edge.
        EXPECT_EQ(l.pageAtY(r.top()), i);
        EXPECT_NE(l.pageAtY(r.top() + r.height()), i);
        const double midY = r.top() + r.height() / 2;
        // Sideways both edges belong to the page, unlike the vertical rule, and 0.01 pixels
        // further out is a miss.
        EXPECT_EQ(l.pageAt(QPointF(r.left(), midY)).page, i);
        EXPECT_EQ(l.pageAt(QPointF(r.left() + r.width(), midY)).page, i);
        EXPECT_EQ(l.pageAt(QPointF(r.left() - 0.01, midY)).page, -1);
        EXPECT_EQ(l.pageAt(QPointF(r.left() + r.width() + 0.01, midY)).page, -1);
        const QPointF q(r.width() * 0.25, r.height() * 0.75);
        const ZPdfPageHit hit = l.pageAt(r.topLeft() + q);
        // Viewport pixels per page point. The zoom is asked for page by page, because the fit
        // modes may scale pages differently.
        const double z = l.pixelsPerPoint() * l.pageZoom(i);
        EXPECT_NEAR(hit.point.x(), q.x() / z, 1e-9);
        EXPECT_NEAR(hit.point.y(), q.y() / z, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(AllZoomModes, PdfLayoutModes,
    ::testing::Values(ModeCase{ZPdfPageLayout::Custom, 1.0, 0, 0}, ModeCase{ZPdfPageLayout::Custom, 2.5, 300, 1700},
        ModeCase{ZPdfPageLayout::Custom, 0.33, 0, 45}, ModeCase{ZPdfPageLayout::FitToWidth, 1.0, 0, 900},
        ModeCase{ZPdfPageLayout::FitInView, 1.0, 0, 1200}));

TEST(PdfLayout, WithoutADocumentThereAreNoPages)
{
    QPdfView view;
    // An unusual factor, so that effectiveZoom() below can be seen to fall back on the view's own
    // value when there is no document.
    view.setZoomFactor(1.75);
    const ZPdfPageLayout l = ZPdfPageLayout::fromView(&view, nullptr, 0);
    EXPECT_EQ(l.pageCount(), 0);
    EXPECT_EQ(l.pageAtY(0), -1);
    EXPECT_EQ(l.pageAt(QPointF(1, 1)).page, -1);
    EXPECT_EQ(l.pageAt(QPointF(1, 1)).point, QPointF(0, 0));
    EXPECT_TRUE(l.pageRect(0).isEmpty());
    EXPECT_EQ(l.pageRect(0).topLeft(), QPointF(0, 0));
    // This is the invalid size a default QSizeF holds, not a page of zero size.
    EXPECT_EQ(l.pageSizePx(0), QSizeF(-1, -1));
    EXPECT_DOUBLE_EQ(effectiveZoom(&view, nullptr), 1.75);
    // A document object with nothing loaded counts as having no pages, just like a null pointer.
    QPdfDocument unloaded;
    EXPECT_EQ(ZPdfPageLayout::fromView(&view, &unloaded, 0).pageCount(), 0);
}

TEST(PdfLayout, FitToWidthUsesTheWidthInsideTheMargins)
{
    ZPdfPageLayout l;
    l.setPageSizes({QSizeF(612, 792)});
    l.setZoomMode(ZPdfPageLayout::FitToWidth);
    l.setMargins(6, 6, 6, 6);
    l.setViewportSize(612, 400);
    // At the default 96 / 72 pixels a point, 612 becomes 816 and 792 becomes 1056.
    EXPECT_EQ(l.basePx(0), QSize(816, 1056));
    // The margins leave 612 - 6 - 6 = 600 pixels for a page of 816. The height follows as 1056 *
    // 600 / 816 = 776.47 and ends as a whole 776.
    EXPECT_DOUBLE_EQ(l.pageZoom(0), 600.0 / 816.0);
    EXPECT_EQ(l.pageSizePx(0), QSizeF(600, 776));
}

TEST(PdfLayout, GapsAndEdgesBetweenPages)
{
    ZPdfPageLayout l;
    l.setPageSizes({QSizeF(72, 72), QSizeF(72, 72)});
    // One pixel a point keeps the 72 point pages 72 pixels high, so the bounds below can be added
    // up by hand.
    l.setPixelsPerPoint(1.0);
    l.setMargins(0, 10, 0, 0);
    l.setPageSpacing(5);
    l.setViewportSize(200, 100);
    // Page 0 covers 10..82, the gap 82..87, page 1 87..159.
    const QList<std::pair<double, int>> cases
        = {{9.99, -1}, {10, 0}, {81.9, 0}, {82, -1}, {86.9, -1}, {87, 1}, {158.9, 1}, {159, -1}};
    for (const auto& [y, page] : cases)
        EXPECT_EQ(l.pageAtY(y), page) << "y " << y;
}

TEST(PdfLayout, ConvertsBetweenViewportAndPageBothWays)
{
    ZPdfPageLayout l = mixedLayout(ZPdfPageLayout::Custom, 1.3, 40, 800);
    // Replaces the scroll of 40 and 800 given above.
    l.setScroll(0, 0);
    const QRectF r = l.pageRect(2);
    EXPECT_EQ(l.toViewport(2, QPointF(0, 0)), r.topLeft());
    for (const QPointF q : {QPointF(0, 0), QPointF(150, 200), QPointF(300, 400)}) {
        const QPointF back = l.toPage(2, l.toViewport(2, q));
        EXPECT_NEAR(back.x(), q.x(), 1e-9);
        EXPECT_NEAR(back.y(), q.y(), 1e-9);
    }
    // Points outside the page land on its nearest corner, given in page points: 300 by 400 is this
    // page's full size.
    EXPECT_EQ(l.clampToPage(2, r.topLeft() - QPointF(30, 30)), QPointF(0, 0));
    EXPECT_EQ(l.clampToPage(2, r.bottomRight() + QPointF(30, 30)), QPointF(300, 400));
    // An index without a page gives the origin.
    EXPECT_EQ(l.clampToPage(99, QPointF(5, 5)), QPointF(0, 0));
}

TEST(PdfLayout, CentresNarrowPagesAndShiftsWideDocumentsByTheScroll)
{
    ZPdfPageLayout l;
    l.setPageSizes({QSizeF(100, 100), QSizeF(400, 100)});
    l.setPixelsPerPoint(1.0);
    // The odd width makes the last centring come out at a half pixel.
    l.setViewportSize(301, 300);
    l.setMargins(0, 0, 0, 0);
    // Document 400 wide, wider than the viewport: centred in the document.
    EXPECT_EQ(l.pageRect(0).left(), 150);
    EXPECT_EQ(l.pageRect(1).left(), 0);
    l.setScroll(50, 0);
    // The scroll moves both pages by the same 50 pixels: 150 becomes 100 and 0 becomes -50.
    EXPECT_EQ(l.pageRect(0).left(), 100);
    EXPECT_EQ(l.pageRect(1).left(), -50);
    // New page sizes must also renew the widest width. The document is now narrower than the
    // viewport, which becomes the space to centre in.
    l.setPageSizes({QSizeF(100, 100)});
    l.setScroll(0, 0);
    EXPECT_EQ(l.pageRect(0).left(), 100); // floor((301 - 100) / 2)
}

// Finds the white runs along a column or a row of the grabbed viewport.
QList<std::pair<int, int>> whiteRuns(const QImage& image, bool vertical, int at)
{
    // Runs are pairs of the first white pixel and the first one after it that is not white.
    QList<std::pair<int, int>> runs;
    const int n = vertical ? image.height() : image.width();
    int start = -1;
    // The loop goes one step past the end, where white is false, so a run touching the image's
    // edge is closed too. The k < n test comes first and keeps pixel() inside the image.
    for (int k = 0; k <= n; ++k) {
        const bool white = k < n && (vertical ? image.pixel(at, k) : image.pixel(k, at)) == qRgb(255, 255, 255);
        if (white && start < 0)
            start = k;
        if (!white && start >= 0) {
            runs.append({start, k});
            start = -1;
        }
    }
    return runs;
}

class PdfLayoutAgainstView : public ::testing::TestWithParam<int>
{
};

TEST_P(PdfLayoutAgainstView, PlainValuesGiveThePageRectanglesTheViewPaints)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/mixed.pdf");
    const QList<QSizeF> sizes = {QSizeF(300, 200), QSizeF(200, 300), QSizeF(400, 150), QSizeF(250, 250)};
    ASSERT_TRUE(PdfFixture::writePages(path, sizes));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    QPdfView view;
    QPalette palette = view.palette();
    // The view paints its backdrop with the Dark colour. Against it the white pages stand out, so
    // their edges can be measured.
    palette.setColor(QPalette::Dark, QColor(0x2D, 0x2D, 0x2A));
    view.setPalette(palette);
    view.setDocument(&document);
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.setDocumentMargins(QMargins(6, 6, 6, 6));
    view.setPageSpacing(4);
    view.setZoomMode(QPdfView::ZoomMode(GetParam()));
    view.setZoomFactor(0.8);
    view.resize(700, 900);
    view.show();
    ZTest::pump(50);

    ZPdfPageLayout l;
    l.setPageSizes(sizes);
    l.setZoomMode(GetParam());
    l.setZoomFactor(0.8);
    // This scale is the one value taken from the snapshot of the view. The rest is set by hand or
    // read from the viewport and scroll bars, so the layout is really compared with the painting.
    l.setPixelsPerPoint(ZPdfPageLayout::fromView(&view, &document, 0).pixelsPerPoint());
    l.setMargins(6, 6, 6, 6);
    l.setPageSpacing(4);
    l.setViewportSize(view.viewport()->width(), view.viewport()->height());
    l.setScroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());

    // whiteRuns() compares whole pixel values with opaque white, and this format always reads back
    // as opaque.
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    int checked = 0;
    for (int i = 0; i < l.pageCount(); ++i) {
        const QRectF r = l.pageRect(i);
        if (r.top() >= image.height())
            break;
        const int midX = int(r.center().x());
        // Half the visible height: a page of 300 starting at 700 in an image of 900 is probed at
        // 700 + 200 / 2 = 800.
        const int midY = int(r.top() + std::min(r.height(), image.height() - r.top()) / 2);
        bool foundV = false;
        for (const auto& [a, b] : whiteRuns(image, true, midX))
            if (std::abs(a - r.top()) <= 1) {
                foundV = true;
                // A page cut off by the image ends its run at the image's edge, so its bottom is
                // compared only when it lies inside.
                if (r.bottom() < image.height()) {
                    EXPECT_LE(std::abs(b - r.bottom()), 1) << "page " << i;
                }
            }
        EXPECT_TRUE(foundV) << "page " << i << " top " << r.top();
        bool foundH = false;
        for (const auto& [a, b] : whiteRuns(image, false, midY))
            if (std::abs(a - r.left()) <= 1 && std::abs(b - r.right()) <= 1)
                foundH = true;
        EXPECT_TRUE(foundH) << "page " << i << " left " << r.left() << " right " << r.right();
        ++checked;
    }
    // Without this the test would pass even if the loop had left before comparing a page.
    EXPECT_GE(checked, 1);
    EXPECT_DOUBLE_EQ(effectiveZoom(&view, &document), l.pageZoom(0));
}

// The numbers are Custom, FitToWidth and FitInView of QPdfView. The same integer goes to the
// layout, so both enumerations must keep the same order.
INSTANTIATE_TEST_SUITE_P(ThreeZoomModes, PdfLayoutAgainstView, ::testing::Values(0, 1, 2));

} // namespace
