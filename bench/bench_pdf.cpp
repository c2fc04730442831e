// The PDF viewer's costs: rendering a page through the viewer's page view
// (and through the stock QPdfView) against the same render of the same page
// at the same sizes made the same way (on a pool thread, handed back to the
// GUI thread) in the same run, and against bare rendering on one thread;
// page lookups on large layouts, memory while scrolling a 1,000-page
// document, and the GUI thread's share of letting a large document go.

#include "../tests/viewers/tst_pdf_fixtures.h"
#include "ZPdfDisposal.h"
#include "ZPdfPageCache.h"
#include "ZPdfPageLayout.h"
#include "ZPdfStructure.h"
#include "ZPdfTextSelection.h"
#include "ZPdfWindow.h"
#include "ZPdfWindowParts.h"
#include "ZRenderedPage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

QString writeDocument(int pages)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/doc%1.pdf").arg(pages);
    if (QFile::exists(path))
        return path;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(i + 1));
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPointF(72, 100 + line * 16),
                QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(line));
    }
    painter.end();
    return path;
}

constexpr QSize kViewport(900, 700);

// Every round of the view rows shows page 0 at the next of these zooms, so
// that a view renders it anew instead of taking it from a cache.
constexpr double kRoundZooms[2] = {1.01, 1.0};

// A view as the rounds use it.
void setUpView(QPdfView& view, QPdfDocument& document)
{
    view.setDocument(&document);
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view.resize(kViewport);
    // As in the PDF window, which shows handles of its own instead.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void setRoundZoom(QPdfView& view, int round)
{
    view.setZoomMode(QPdfView::ZoomMode::Custom);
    view.setZoomFactor(kRoundZooms[round % 2]);
}

// The pixels page 0 is rendered at as the view shows it now.
QSize shownPixels(const QPdfView& view, const QPdfDocument& document)
{
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(&view, &document, 0);
    return (QSizeF(layout.pageRect(0).toRect().size()) * view.devicePixelRatioF()).toSize();
}

// What the bare row measured, for the view rows of the same run to compare
// with: the load of a shared machine drifts between runs.
struct BareRow
{
    double secondsPerPage = 0;
    QSize sizes[2];
};

BareRow& bareRow()
{
    static BareRow row;
    return row;
}

// The page the view rows show, at the sizes they show it, rendered bare:
// no view, no thread, no laying on white.
void PdfRender_Bare(benchmark::State& state)
{
    QPdfDocument document;
    document.load(writeDocument(4));
    QSize sizes[2];
    {
        // The sizes come from a view laid out as the rounds' views are; it
        // goes (and its renders with it) before the timing starts.
        ZPdfZoomView view;
        setUpView(view, document);
        view.show();
        QCoreApplication::processEvents();
        for (int round = 0; round < 2; ++round) {
            setRoundZoom(view, round);
            sizes[round] = shownPixels(view, document);
        }
    }
    ZPdfPageCache::shared().clear();
    int round = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const QImage image = document.render(0, sizes[round++ % 2]);
        benchmark::DoNotOptimize(image.constBits());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    bareRow() = BareRow{seconds / double(std::max<qint64>(1, state.iterations())), {sizes[0], sizes[1]}};
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor of the view rows: the same render of the same page at the same
// sizes, made the way the view makes it, in short blocks between the view's
// own rounds. Each render runs on a pool thread of its own (one thread, as
// the view's), and its picture is handed back to this thread through the
// event loop, which waits for it as the view's rounds wait for theirs: the
// least any view that renders off the GUI thread does for a page. What the
// view adds is its own: the layout, laying the page on white, the cache and
// the paint. Nothing is pinned: both sides run where the scheduler puts
// them, under the same load, and a block is short enough that the drift of
// a shared machine's cores reaches both alike.
class ThreadedFloor
{
public:
    static constexpr int RoundsPerBlock = 4;

    explicit ThreadedFloor(const QString& path)
    {
        m_document.load(path);
        m_pool.setMaxThreadCount(1);
    }
    ~ThreadedFloor() { m_pool.waitForDone(); }

    // One render after one that is not counted, so a block starts as warm
    // as the view's rounds run.
    void runBlock(const QSize sizes[2])
    {
        benchmark::DoNotOptimize(renderOnce(sizes[0]).constBits());
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < RoundsPerBlock; ++i) {
            const QImage image = renderOnce(sizes[i % 2]);
            benchmark::DoNotOptimize(image.constBits());
        }
        m_nsecs += clock.nsecsElapsed();
        m_pages += RoundsPerBlock;
    }

    double secondsPerPage() const { return m_pages > 0 ? m_nsecs / 1e9 / double(m_pages) : 0; }

private:
    QImage renderOnce(QSize size)
    {
        QObject receiver;
        QImage result;
        bool arrived = false;
        m_pool.start([this, size, &receiver, &result, &arrived] {
            QImage image = m_document.render(0, size);
            QMetaObject::invokeMethod(
                &receiver,
                [&result, &arrived, image = std::move(image)]() mutable {
                    result = std::move(image);
                    arrived = true;
                },
                Qt::QueuedConnection);
        });
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return result;
    }

    QPdfDocument m_document;
    QThreadPool m_pool;
    qint64 m_nsecs = 0;
    qint64 m_pages = 0;
};

// The view paints one page with the selection overlay above it; every round
// changes the zoom so the page is rendered anew, not taken from a cache
// (ours keeps both sizes, so it is emptied as well).
//
// of_floor is the share of the floor's pages per second that the view
// reaches (the goal is 0.8 or more). The floor's renders are taken in blocks
// between the view's rounds, RoundsPerBlock rounds of each in turn, so that
// both sides see the same load: on a shared machine the speed of the same
// render drifts by half from one two-second stretch to the next, more than
// the whole gap being measured. of_bare_row compares with the bare row
// measured before this one instead (renders on this thread, back to back,
// nothing handed over), and carries that drift and the cost of rendering
// on another thread.
template <typename View, typename Forget> void renderThroughView(benchmark::State& state, Forget forget)
{
    const QString path = writeDocument(4);
    QPdfDocument document;
    document.load(path);
    View view;
    setUpView(view, document);
    ZPdfTextSelection selection(&view, &document, nullptr, nullptr);
    selection.setSelection(0, {QPolygonF(QRectF(72, 60, 200, 20))}, QStringLiteral("Page 1"));
    view.show();
    // The page has been painted once the words "Page 1" show dark pixels.
    // Only those words are drawn into the probe, a picture of their size,
    // so that looking costs little next to what is measured.
    const auto words = [&] {
        const ZPdfPageLayout l = ZPdfPageLayout::fromView(&view, &document, 0);
        return QRect(l.toViewport(0, QPointF(72, 60)).toPoint(), l.toViewport(0, QPointF(130, 74)).toPoint())
            .intersected(view.viewport()->rect());
    };
    QImage target;
    const auto painted = [&] {
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                if (qGray(target.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    // The sizes the rounds show the page at, which the bare blocks render.
    QSize sizes[2];
    for (int round = 0; round < 2; ++round) {
        setRoundZoom(view, round);
        sizes[round] = shownPixels(view, document);
    }
    const BareRow row = bareRow();
    // A comparison with the bare row holds only for the sizes it rendered.
    if (row.secondsPerPage > 0 && (sizes[0] != row.sizes[0] || sizes[1] != row.sizes[1])) {
        state.SkipWithError("the view shows the page at another size than the bare row rendered");
        return;
    }
    ThreadedFloor floor(path);
    // Both views render on a thread and post the page back: the loop sleeps
    // until something arrives instead of spinning beside the render (the
    // timer only keeps a lost page from hanging the run).
    QTimer wake;
    wake.start(50);
    int round = 0;
    qint64 viewNsecs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        if (round % ThreadedFloor::RoundsPerBlock == 0) {
            state.PauseTiming();
            floor.runBlock(sizes);
            state.ResumeTiming();
        }
        clock.start();
        setRoundZoom(view, round);
        ++round;
        forget();
        QCoreApplication::processEvents();
        for (int wait = 0; wait < 5000; ++wait) {
            if (wait > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const QRect area = words();
            if (target.size() != area.size())
                target = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::black);
            view.viewport()->render(&target, QPoint(), QRegion(area));
            if (painted())
                break;
        }
        benchmark::DoNotOptimize(target.constBits());
        viewNsecs += clock.nsecsElapsed();
    }
    const double viewSecondsPerPage = viewNsecs / 1e9 / double(std::max<qint64>(1, state.iterations()));
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["floor_ms"] = 1000 * floor.secondsPerPage();
    state.counters["of_floor"] = floor.secondsPerPage() / viewSecondsPerPage;
    if (row.secondsPerPage > 0)
        state.counters["of_bare_row"] = row.secondsPerPage / viewSecondsPerPage;
}

// The viewer's own page view (the PDF window's).
void PdfRender_Viewer(benchmark::State& state)
{
    renderThroughView<ZPdfZoomView>(state, [] { ZPdfPageCache::shared().clear(); });
}

// The stock view with its own renderer and cache, for comparison.
void PdfRender_QtView(benchmark::State& state)
{
    renderThroughView<QPdfView>(state, [] {});
}

void PdfLayout_PageAt(benchmark::State& state)
{
    const int pages = int(state.range(0));
    QList<QSizeF> sizes;
    for (int i = 0; i < pages; ++i)
        sizes.append(i % 3 == 0 ? QSizeF(842, 595) : QSizeF(612, 792));
    ZPdfPageLayout layout;
    layout.setPageSizes(sizes);
    layout.setZoomMode(ZPdfPageLayout::FitToWidth);
    layout.setMargins(6, 6, 6, 6);
    layout.setPageSpacing(3);
    layout.setViewportSize(900, 700);
    layout.pageRect(0);
    const double total = layout.pageRect(pages - 1).bottom();
    double y = 0;
    for (auto _ : state) {
        // A fresh copy per lookup, as every pointer move takes a new snapshot.
        // Setting a value drops the running sums, so each round also pays
        // for rebuilding them.
        ZPdfPageLayout snapshot = layout;
        snapshot.setPageSpacing(3);
        snapshot.setScroll(0, y);
        benchmark::DoNotOptimize(snapshot.pageAt(QPointF(450, 350)));
        y += 997;
        if (y > total)
            y = 0;
    }
}

// Resident memory now, from the kernel's page counts.
double rssMib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Scrolls the whole document a viewport at a time; rss_rise_mib is the
// highest resident memory seen while scrolling above that after opening.
template <typename View> void scrollThousand(benchmark::State& state)
{
    QPdfDocument document;
    document.load(writeDocument(1000));
    View view;
    view.setDocument(&document);
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view.resize(kViewport);
    view.show();
    QCoreApplication::processEvents();
    const double afterOpen = rssMib();
    double highest = afterOpen;
    for (auto _ : state) {
        QScrollBar* bar = view.verticalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += kViewport.height()) {
            bar->setValue(v);
            QCoreApplication::processEvents();
            highest = std::max(highest, rssMib());
        }
    }
    state.counters["rss_rise_mib"] = highest - afterOpen;
    state.counters["page_mib"] = kViewport.width() * kViewport.height() * 4 / 1048576.0;
}

void PdfScroll_Thousand(benchmark::State& state)
{
    ZPdfPageCache::shared().clear();
    scrollThousand<ZPdfZoomView>(state);
    state.counters["cache_mib"] = ZPdfPageCache::shared().bytes() / 1048576.0;
}

void PdfScroll_Thousand_QtView(benchmark::State& state)
{
    scrollThousand<QPdfView>(state);
}

} // namespace

// A document of 2,340 pages with a bookmark for each: our own reading of
// its page tree and outline (what the viewer now does before Qt's engine
// gets the file) against Qt's load and bookmark model (what it did).
QString writeOutlinedDocument()
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/outlined.pdf");
    if (QFile::exists(path))
        return path;
    QList<PdfFixture::OutlineEntry> outline;
    for (int i = 0; i < 2340; ++i)
        outline.append(PdfFixture::OutlineEntry{"Chapter " + QByteArray::number(i), i, {}});
    PdfFixture::writeBytes(path, PdfFixture::buildPdf(2340, QSizeF(612, 792), {}, outline));
    return path;
}

void PdfOpen_StructureCheck(benchmark::State& state)
{
    const QString path = writeOutlinedDocument();
    for (auto _ : state) {
        const ZPdfStructure structure = ZPdfStructure::read(path);
        benchmark::DoNotOptimize(structure.outline.size());
    }
}

void PdfOpen_QtLoadAndBookmarks(benchmark::State& state)
{
    const QString path = writeOutlinedDocument();
    for (auto _ : state) {
        QPdfDocument document;
        document.load(path);
        QPdfBookmarkModel bookmarks;
        bookmarks.setDocument(&document);
        benchmark::DoNotOptimize(bookmarks.rowCount());
    }
}

// The view rows right after the bare row their of_bare_row compares with,
// each over the same stretch of time (the view rows spend it mostly waiting
// for their render thread, so they are timed by the clock, not by this
// thread; their own bare blocks are left out of that time).
BENCHMARK(PdfRender_Bare)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfRender_Viewer)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PdfRender_QtView)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PdfOpen_StructureCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfOpen_QtLoadAndBookmarks)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfLayout_PageAt)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PdfScroll_Thousand)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfScroll_Thousand_QtView)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// Laying a rendered page on white, as the page views do with every page
// they render (the part of their work that bare rendering does not do).
void PdfRender_OnWhite(benchmark::State& state)
{
    QPdfDocument document;
    document.load(writeDocument(4));
    const QImage page = document.render(0, QSize(848, 1097));
    QImage work = page.copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.bits(), page.constBits(), size_t(page.sizeInBytes()));
        state.ResumeTiming();
        work = ZRenderedPage::onWhite(std::move(work));
        benchmark::DoNotOptimize(work.constBits());
        work.reinterpretAsFormat(QImage::Format_ARGB32);
    }
}
} // namespace
BENCHMARK(PdfRender_OnWhite)->Unit(benchmark::kMicrosecond);

namespace {

// A viewer window holding a document of range(0) pages, as the user leaves
// it: closed, given another file while closed (which drops what it held),
// then destroyed. Timed: what those three calls do on the GUI thread; the
// documents themselves are freed on a thread of their own, waited for
// outside the time. The row of two pages is the floor: what letting any
// document go costs.
void PdfClose_LetGo(benchmark::State& state)
{
    const int pages = int(state.range(0));
    static QTemporaryDir dir;
    const QString big = dir.path() + QStringLiteral("/many%1.pdf").arg(pages);
    if (!QFile::exists(big))
        PdfFixture::writeBytes(big, PdfFixture::manyPages(pages));
    const QString small = writeDocument(2);
    const auto opened = [](ZPdfWindow& window) {
        while (window.isOpening())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<ZPdfWindow>();
        window->resize(kViewport);
        window->openAndShow(big, {});
        opened(*window);
        if (window->document()->pageCount() != pages)
            state.SkipWithError("the document did not open");
        state.ResumeTiming();
        window->close();
        window->openFile(small, {});
        state.PauseTiming();
        opened(*window);
        state.ResumeTiming();
        window.reset();
        state.PauseTiming();
        ZPdfDisposal::waitForAll();
        state.ResumeTiming();
    }
}

} // namespace
BENCHMARK(PdfClose_LetGo)->Arg(2)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
