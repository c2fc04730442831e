// Laying rendered pages on white, the page views' own page cache and painting: the byte budget and what it
// keeps, the pictures against the stock QPdfView's for every zoom mode, the
// bound while scrolling a long document, pages arriving from the render
// thread (blank paper until then, none for pages scrolled past), and a
// reloaded document never showing the pages of the one before.

#include "ZPdfPageCache.h"
#include "ZPdfPageLayout.h"
#include "ZPdfPageView.h"
#include "ZRenderedPage.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

QImage filled(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Each picture is 100 x 100 pixels of 4 bytes: 40,000 bytes.
constexpr qint64 kPicture = 100 * 100 * 4;
const QSize kSize(100, 100);

// Stand-ins for documents: the cache only compares their addresses.
const QPdfDocument* const kFirst = reinterpret_cast<const QPdfDocument*>(quintptr(0x1000));
const QPdfDocument* const kSecond = reinterpret_cast<const QPdfDocument*>(quintptr(0x2000));

TEST(PdfPageCache, KeepsTheMostRecentlyDrawnPagesWithinTheBudget)
{
    ZPdfPageCache cache(3 * kPicture);
    for (int page = 0; page < 3; ++page) {
        cache.beginFrame();
        cache.insert(kFirst, page, kSize, filled(kSize));
    }
    // Page 0 is drawn again, so page 1 is now the oldest.
    cache.beginFrame();
    EXPECT_FALSE(cache.find(kFirst, 0, kSize).isNull());
    cache.beginFrame();
    cache.insert(kFirst, 3, kSize, filled(kSize));

    EXPECT_EQ(cache.bytes(), 3 * kPicture);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_TRUE(cache.find(kFirst, 1, kSize).isNull());
    for (int page : {0, 2, 3})
        EXPECT_FALSE(cache.find(kFirst, page, kSize).isNull()) << page;

    // A smaller budget sheds the oldest at once.
    cache.beginFrame();
    EXPECT_FALSE(cache.find(kFirst, 3, kSize).isNull());
    cache.setBudget(kPicture);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.find(kFirst, 3, kSize).isNull());
}

TEST(PdfPageCache, NeverDropsAPageOfTheFrameBeingPainted)
{
    // One frame showing three pages over a budget of one keeps all three,
    // and lets them go once a later frame no longer draws them.
    ZPdfPageCache cache(kPicture);
    cache.beginFrame();
    for (int page = 0; page < 3; ++page)
        cache.insert(kFirst, page, kSize, filled(kSize));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 3 * kPicture);

    cache.beginFrame();
    EXPECT_FALSE(cache.find(kFirst, 2, kSize).isNull());
    cache.insert(kFirst, 3, kSize, filled(kSize));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.find(kFirst, 2, kSize).isNull());
    EXPECT_FALSE(cache.find(kFirst, 3, kSize).isNull());
}

TEST(PdfPageCache, TellsDocumentsPagesAndSizesApartAndDropsOneDocument)
{
    ZPdfPageCache cache(100 * kPicture);
    cache.beginFrame();
    cache.insert(kFirst, 0, kSize, filled(kSize));
    cache.insert(kSecond, 0, kSize, filled(kSize));
    cache.insert(kFirst, 1, QSize(50, 100), filled(QSize(50, 100)));
    // The same key again replaces the picture and counts its bytes once.
    cache.insert(kFirst, 0, kSize, filled(kSize));

    EXPECT_EQ(cache.bytes(), 2 * kPicture + kPicture / 2);
    EXPECT_TRUE(cache.find(kFirst, 0, QSize(101, 100)).isNull());
    EXPECT_TRUE(cache.find(kFirst, 1, kSize).isNull());
    EXPECT_FALSE(cache.find(kFirst, 1, QSize(50, 100)).isNull());

    cache.drop(kFirst);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), kPicture);
    EXPECT_TRUE(cache.find(kFirst, 0, kSize).isNull());
    EXPECT_FALSE(cache.find(kSecond, 0, kSize).isNull());
    cache.insert(kFirst, 0, kSize, QImage());
    EXPECT_EQ(cache.count(), 1) << "a failed render is not kept";
}

TEST(RenderedPage, LaysEveryKindOfPixelOnWhiteAsPaintingWould)
{
    // Rows of 7 pixels: one block of four and a tail of three. Blocks of
    // bare paper, of solid ink and of mixed edges take different paths.
    const QList<QList<QRgb>> rows = {
        {0, 0, 0, 0, 0, 0, 0},
        {qRgba(10, 20, 30, 255), qRgba(0, 0, 0, 255), qRgba(255, 0, 0, 255), qRgba(1, 2, 3, 255), 0, 0,
            qRgba(9, 9, 9, 255)},
        {qRgba(255, 0, 0, 128), qRgba(0, 0, 255, 1), qRgba(0, 0, 0, 254), 0, qRgba(0, 255, 0, 64),
            qRgba(200, 100, 50, 200), qRgba(0, 0, 0, 128)},
        {0, qRgba(0, 0, 0, 255), 0, qRgba(40, 80, 120, 30), qRgba(0, 0, 0, 255), 0, qRgba(7, 7, 7, 7)},
    };
    QImage page(7, int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, rows[y][x]);

    QImage painted(page.size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    QPainter painter(&painted);
    painter.drawImage(0, 0, page);
    painter.end();

    const QImage flat = ZRenderedPage::onWhite(page);
    ASSERT_EQ(flat.format(), QImage::Format_RGB32);
    ASSERT_EQ(flat.size(), page.size());
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x) {
            const QRgb p = flat.pixel(x, y);
            const QRgb q = painted.pixel(x, y);
            EXPECT_LE(std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)), 3)
                << x << "," << y;
        }
    EXPECT_EQ(flat.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(flat.pixel(0, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(ZRenderedPage::onWhite(QImage()).isNull());
}

TEST(RenderedPage, MixesEveryAlphaWithEveryChannelValueExactly)
{
    // One column per channel value, and alphas laid out so that blocks of
    // pixels are all paper, all ink or mixed, or one pixel away from that;
    // the odd widths put the last columns past the blocks. The large page
    // is shared out in bands between threads, the small one is not.
    using Alpha = int (*)(int x, int y);
    const QList<QPair<const char*, Alpha>> layouts{
        {"one alpha a row", [](int, int y) { return y % 256; }},
        {"every alpha along a row", [](int x, int y) { return (x * 97 + y * 31) % 256; }},
        {"one pixel among paper", [](int x, int y) { return x % 11 == y % 11 ? y % 256 : 0; }},
        {"one pixel among ink", [](int x, int y) { return x % 11 == y % 11 ? y % 256 : 255; }},
    };
    for (const auto& [what, alpha] : layouts)
        for (const QSize size : {QSize(259, 256), QSize(1027, 768)}) {
            SCOPED_TRACE(what);
            QImage page(size, QImage::Format_ARGB32);
            const auto channels = [](int x) { return std::array<int, 3>{x % 256, 255 - x % 256, (x * 7) % 256}; };
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const auto [r, g, b] = channels(x);
                    page.setPixel(x, y, qRgba(r, g, b, alpha(x, y)));
                }
            const QImage flat = ZRenderedPage::onWhite(page);
            ASSERT_EQ(flat.size(), size);
            const auto onWhite = [](int c, int a) { return (c * a + (255 - a) * 255 + 127) / 255; };
            int wrong = 0;
            for (int y = 0; y < flat.height(); ++y)
                for (int x = 0; x < flat.width(); ++x) {
                    const auto [r, g, b] = channels(x);
                    const int a = alpha(x, y);
                    const QRgb p = flat.pixel(x, y);
                    if (p != qRgb(onWhite(r, a), onWhite(g, a), onWhite(b, a)) && ++wrong < 5)
                        ADD_FAILURE() << size.width() << " wide, alpha " << a << " at " << x << "," << y << ": "
                                      << Qt::hex << p;
                }
            EXPECT_EQ(wrong, 0) << size.width() << " wide";
        }
}

double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

template <typename View> void setUp(View& view, QPdfDocument* document, int mode)
{
    QPalette palette = view.palette();
    palette.setColor(QPalette::Dark, QColor(0x2D, 0x2D, 0x2A));
    view.setPalette(palette);
    view.setDocument(document);
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.setDocumentMargins(QMargins(6, 6, 6, 6));
    view.setPageSpacing(4);
    view.setZoomMode(QPdfView::ZoomMode(mode));
    view.setZoomFactor(1.3);
    view.resize(600, 700);
    view.show();
}

QImage grabbed(QPdfView& view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Paints the view, waits until every page it asked for is back from the
// render thread, and paints what arrived.
::testing::AssertionResult settled(ZPdfPageView& view)
{
    for (int round = 0; round < 10; ++round) {
        view.viewport()->repaint();
        if (view.pendingRenders() == 0)
            return ::testing::AssertionSuccess();
        QSignalSpy done(&view, &ZPdfPageView::rendersSettled);
        if (!done.wait(20000))
            return ::testing::AssertionFailure() << view.pendingRenders() << " pages never arrived";
    }
    return ::testing::AssertionFailure() << "the view kept asking for pages";
}

// Dark pixels of an image inside a rectangle.
int inkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// Holds the render thread before it takes its next page, until released.
class RenderGate
{
public:
    RenderGate()
    {
        ZTestHooks::setPdfRenderGate([this] {
            if (m_closed.loadAcquire())
                m_open.acquire();
        });
    }
    ~RenderGate()
    {
        release();
        ZTestHooks::setPdfRenderGate({});
    }
    void release()
    {
        m_closed.storeRelease(0);
        m_open.release(1000);
    }

private:
    QAtomicInt m_closed{1};
    QSemaphore m_open;
};

class PdfPageViewModes : public ::testing::TestWithParam<int>
{
};

TEST_P(PdfPageViewModes, PaintsWhatTheStockViewPaints)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/mixed.pdf");
    ASSERT_TRUE(PdfFixture::writePages(path, {QSizeF(300, 200), QSizeF(200, 300), QSizeF(400, 150), QSizeF(250, 250)},
        {{0, QPointF(40, 120), QStringLiteral("first words")}, {1, QPointF(30, 200), QStringLiteral("second")}}));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    ZPdfPageCache cache;
    ZPdfPageView ours;
    ours.setPageCache(&cache);
    setUp(ours, &document, GetParam());
    QPdfView stock;
    setUp(stock, &document, GetParam());
    ZTest::pump(50);
    ASSERT_TRUE(settled(ours));

    const QImage mine = grabbed(ours);
    ASSERT_FALSE(mine.isNull());
    EXPECT_GT(cache.count(), 0);
    // The stock view renders on a thread of its own and shows its pages
    // when they arrive; the pictures must come to agree.
    double difference = 255;
    for (int round = 0; round < 2000 && difference >= 1.0; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        difference = meanDifference(mine, grabbed(stock));
    }
    EXPECT_LT(difference, 1.0);
    // The surround stays the dark colour and the page's paper is white.
    EXPECT_EQ(mine.pixel(1, 1), qRgb(0x2D, 0x2D, 0x2A));
    const QRectF first = ZPdfPageLayout::fromView(&ours, &document, 0).pageRect(0);
    EXPECT_EQ(mine.pixel(first.topLeft().toPoint() + QPoint(2, 2)), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(ThreeZoomModes, PdfPageViewModes, ::testing::Values(0, 1, 2));

// Nothing is painted under the view's pages and surround, neither its own
// background nor the window's: whatever it is asked to paint, it must paint
// every pixel of itself, with the pages still on their way, once they are
// there, and on the stock view's paint path.
TEST(PdfPageView, PaintsEveryPixelItselfWithNoBackgroundUnderIt)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/covered.pdf");
    ASSERT_TRUE(PdfFixture::writePages(path, {QSizeF(300, 200), QSizeF(200, 300), QSizeF(400, 150)}));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    ZPdfPageCache cache;
    std::optional<RenderGate> gate(std::in_place);
    ZPdfPageView view;
    view.setPageCache(&cache);
    setUp(view, &document, int(QPdfView::ZoomMode::Custom));
    ZTest::pump();

    const auto uncovered = [&view] {
        QImage canvas(view.viewport()->size(), QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        view.viewport()->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        int left = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                left += canvas.pixel(x, y) == qRgb(255, 0, 255);
        return left;
    };
    ASSERT_GT(view.pendingRenders(), 0);
    EXPECT_EQ(uncovered(), 0) << "pages on their way";
    gate.reset();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(uncovered(), 0) << "pages there";
    view.setPageMode(QPdfView::PageMode::SinglePage);
    EXPECT_EQ(uncovered(), 0) << "the stock view's paint";
}

// Forty letter pages at fit-to-width in a 500 x 400 view with a cache of
// its own.
struct LongDocument
{
    QPdfDocument document;
    ZPdfPageCache cache;
    ZPdfPageView view;

    ::testing::AssertionResult open(const QString& name)
    {
        const QString path = ZTest::scratchDir() + QLatin1Char('/') + name;
        if (!PdfFixture::writePages(path, QList<QSizeF>(40, QSizeF(612, 792))))
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        if (document.load(path) != QPdfDocument::Error::None)
            return ::testing::AssertionFailure() << "cannot load " << path.toStdString();
        view.setPageCache(&cache);
        view.setDocument(&document);
        view.setPageMode(QPdfView::PageMode::MultiPage);
        view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view.resize(500, 400);
        view.show();
        ZTest::pump();
        return ::testing::AssertionSuccess();
    }
};

TEST(PdfPageView, ScrollingALongDocumentHoldsTheCacheToItsBudget)
{
    LongDocument fixture;
    ASSERT_TRUE(fixture.open(QStringLiteral("long.pdf")));
    QPdfDocument& document = fixture.document;
    ZPdfPageCache& cache = fixture.cache;
    ZPdfPageView& view = fixture.view;
    const QSize page = ZPdfPageLayout::fromView(&view, &document, 0).pageRect(0).size().toSize();
    // Room for two pages; a viewport shows one or two.
    cache.setBudget(2 * qint64(page.width()) * page.height() * 4);

    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 30 * page.height());
    int steps = 0;
    for (int v = 0; v <= bar->maximum(); v += 350) {
        bar->setValue(v);
        ASSERT_TRUE(settled(view)) << "at " << v;
        EXPECT_LE(cache.bytes(), cache.budget()) << "at " << v;
        EXPECT_GE(cache.count(), 1);
        ++steps;
    }
    EXPECT_GT(steps, 30);
    // A small scroll back takes the page shown from the cache, not a new render.
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(&view, &document, 0);
    const int shown = layout.pageAtY(200);
    ASSERT_GE(shown, 0);
    const QSize pixels = layout.pageRect(shown).size().toSize();
    const qint64 key = cache.find(&document, shown, pixels).cacheKey();
    ASSERT_NE(key, 0);
    bar->setValue(bar->value() - 10);
    view.viewport()->repaint();
    EXPECT_EQ(cache.find(&document, shown, pixels).cacheKey(), key);
}

TEST(PdfPageView, ShowsBlankPaperUntilThePageArrivesFromTheRenderThread)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/arrives.pdf");
    ASSERT_TRUE(
        PdfFixture::writePages(path, {QSizeF(300, 300)}, {{0, QPointF(40, 150), QStringLiteral("MMMMMMMMMMMM")}}));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    ZPdfPageCache cache;
    RenderGate gate;
    ZPdfPageView view;
    view.setPageCache(&cache);
    QSignalSpy rendered(&view, &ZPdfPageView::pageRendered);
    setUp(view, &document, int(QPdfView::ZoomMode::Custom));
    ZTest::pump();

    // The thread is held: painting does not wait for it, and the page is
    // white paper on the dark surround meanwhile.
    const QRectF rect = ZPdfPageLayout::fromView(&view, &document, 0).pageRect(0);
    const double scale = rect.width() / 300.0;
    const QRect words = QRectF(40 * scale, 130 * scale, 100 * scale, 25 * scale).translated(rect.topLeft()).toRect();
    const QImage waiting = grabbed(view);
    EXPECT_EQ(view.pendingRenders(), 1);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(inkIn(waiting, words), 0);
    EXPECT_EQ(waiting.pixel(words.center()), qRgb(255, 255, 255));
    EXPECT_EQ(waiting.pixel(1, 1), qRgb(0x2D, 0x2D, 0x2A));

    gate.release();
    ASSERT_TRUE(rendered.wait(20000));
    ZTest::pump();
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(rendered.first().first().toInt(), 0);
    EXPECT_EQ(view.pendingRenders(), 0);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_GT(inkIn(grabbed(view), words), 50);
}

TEST(PdfPageView, RendersOnlyThePagesStillInViewWhenTheirTurnComes)
{
    LongDocument fixture;
    ASSERT_TRUE(fixture.open(QStringLiteral("passing.pdf")));
    QPdfDocument& document = fixture.document;
    ZPdfPageView& view = fixture.view;
    ASSERT_TRUE(settled(view));
    QSignalSpy rendered(&view, &ZPdfPageView::pageRendered);

    // With the thread held, scrolling past thirty pages asks for each in
    // turn; only those in view at the end are left to render.
    std::optional<RenderGate> gate(std::in_place);
    QScrollBar* bar = view.verticalScrollBar();
    for (int v = 0; v <= bar->maximum() * 3 / 4; v += 350) {
        bar->setValue(v);
        view.viewport()->repaint();
    }
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(&view, &document, 0);
    QSet<int> shown;
    for (int page = 0; page < layout.pageCount(); ++page)
        if (layout.pageRect(page).toRect().intersects(view.viewport()->rect()))
            shown.insert(page);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_GT(*std::min_element(shown.begin(), shown.end()), 20);
    EXPECT_EQ(view.pendingRenders(), shown.size());

    gate.reset();
    ASSERT_TRUE(settled(view));
    QSet<int> done;
    for (const QList<QVariant>& arguments : rendered)
        done.insert(arguments.first().toInt());
    EXPECT_EQ(done, shown);
    EXPECT_EQ(rendered.count(), shown.size());
}

TEST(PdfPageView, AReloadedDocumentShowsItsOwnPages)
{
    // Two files of the same page size: only the words tell them apart, so
    // a cache keyed on the page alone would show the first file's text.
    const QString first = ZTest::scratchDir() + QStringLiteral("/first.pdf");
    const QString second = ZTest::scratchDir() + QStringLiteral("/second.pdf");
    ASSERT_TRUE(
        PdfFixture::writePages(first, {QSizeF(300, 300)}, {{0, QPointF(40, 150), QStringLiteral("MMMMMMMMMMMM")}}));
    ASSERT_TRUE(PdfFixture::writePages(second, {QSizeF(300, 300)}));
    QPdfDocument document;
    ASSERT_EQ(document.load(first), QPdfDocument::Error::None);
    ZPdfPageCache cache;
    ZPdfPageView view;
    view.setPageCache(&cache);
    setUp(view, &document, int(QPdfView::ZoomMode::Custom));
    ZTest::pump();
    ASSERT_TRUE(settled(view));
    const QImage before = grabbed(view);

    ASSERT_EQ(document.load(second), QPdfDocument::Error::None);
    EXPECT_EQ(cache.count(), 0);
    {
        // A view that goes before its document takes the pages with it.
        ZPdfPageView other;
        other.setPageCache(&cache);
        setUp(other, &document, int(QPdfView::ZoomMode::Custom));
        ZTest::pump();
        ASSERT_TRUE(settled(other));
        ASSERT_TRUE(settled(view));
        EXPECT_GT(cache.count(), 0);
    }
    EXPECT_EQ(cache.count(), 0);
    ASSERT_TRUE(settled(view));
    const QImage after = grabbed(view);
    const QRectF rect = ZPdfPageLayout::fromView(&view, &document, 0).pageRect(0);
    const double scale = rect.width() / 300.0;
    const QRect words = QRectF(40 * scale, 130 * scale, 100 * scale, 25 * scale).translated(rect.topLeft()).toRect();
    int inkBefore = 0;
    int inkAfter = 0;
    for (int y = words.top(); y <= words.bottom(); ++y)
        for (int x = words.left(); x <= words.right(); ++x) {
            inkBefore += qGray(before.pixel(x, y)) < 128;
            inkAfter += qGray(after.pixel(x, y)) < 128;
        }
    EXPECT_GT(inkBefore, 50);
    EXPECT_EQ(inkAfter, 0);
}

} // namespace
