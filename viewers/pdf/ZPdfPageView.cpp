#include "ZPdfPageView.h"

#include "ZPdfPageCache.h"
#include "ZPdfPageLayout.h"
#include "ZRenderedPage.h"
#include "ZTestHooks.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QRegion>

#include <cmath>

namespace {

// The first page reaching below `y`; page tops only grow.
int firstPageReaching(const ZPdfPageLayout& layout, int y)
{
    int lo = 0;
    int hi = layout.pageCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (layout.pageRect(mid).bottom() <= y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::function<void()>& renderGate()
{
    static std::function<void()> gate;
    return gate;
}

QSize pixelsOf(const QRect& geometry, qreal ratio)
{
    return (QSizeF(geometry.size()) * ratio).toSize();
}

} // namespace

ZPdfPageView::ZPdfPageView(QWidget* parent)
    : QPdfView(parent)
    , m_cache(&ZPdfPageCache::shared())
{
    m_pool.setMaxThreadCount(1);
    // Both paint paths cover all they are asked to paint (pages or their
    // paper, and the surround), so a background under them, the viewport's
    // own or the window's, would only be painted over: it was a whole
    // viewport's fill before every page.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QPdfView::documentChanged, this, [this](QPdfDocument* document) {
        cancelRenders(nullptr);
        // A document the view no longer shows may be freed on another
        // thread, where its going away would not reach the cache in time:
        // its pages go now.
        if (m_watched && m_watched != document) {
            disconnect(m_watched, nullptr, this, nullptr);
            m_cache->drop(m_watched);
        }
        m_watched = document;
        watchDocument(document);
    });
}

// The document may outlive the view, and its drop on going away would no
// longer reach the cache. The render thread is stopped before anything it
// uses goes.
ZPdfPageView::~ZPdfPageView()
{
    cancelRenders(nullptr);
    m_pool.waitForDone();
    if (document())
        m_cache->drop(document());
}

void ZPdfPageView::setPageCache(ZPdfPageCache* cache)
{
    cancelRenders(nullptr);
    if (m_cache && document())
        m_cache->drop(document());
    m_cache = cache ? cache : &ZPdfPageCache::shared();
    watchDocument(document());
}

void ZPdfPageView::setDarkSurround()
{
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        QPalette dark = widget->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Base, QColor(0x2D, 0x2D, 0x2A));
            dark.setColor(group, QPalette::Window, QColor(0x2D, 0x2D, 0x2A));
            // QPdfView in this Qt fills around its pages with Dark.
            dark.setColor(group, QPalette::Dark, QColor(0x2D, 0x2D, 0x2A));
        }
        widget->setPalette(dark);
    }
}

void ZPdfPageView::watchDocument(QPdfDocument* document)
{
    if (!document)
        return;
    // Pages of a document that loads something else, or goes away, must not
    // be drawn for whatever takes its place (or its address). A document
    // says it is unloading while it can still be used, so a render under
    // way ends before the document closes beneath it.
    const auto forget = [this, document] {
        cancelRenders(document);
        m_cache->drop(document);
    };
    connect(document, &QPdfDocument::statusChanged, this, forget);
    connect(document, &QObject::destroyed, this, forget);
}

void ZPdfPageView::cancelRenders(const QPdfDocument* document)
{
    QMutexLocker lock(&m_mutex);
    if (document && m_rendering != document)
        return;
    m_queue.clear();
    m_rendering = nullptr;
    ++m_generation;
    while (m_busy)
        m_idle.wait(&m_mutex);
    lock.unlock();
    m_asked.clear();
    m_failed.clear();
}

void ZPdfPageView::request(QPdfDocument* document, const Job& job)
{
    if (m_asked.contains(job) || m_failed.contains(job))
        return;
    m_asked.insert(job);
    QMutexLocker lock(&m_mutex);
    m_rendering = document;
    m_queue.append(job);
    if (!m_running) {
        m_running = true;
        m_pool.start([this] { renderQueued(); });
    }
}

void ZTestHooks::setPdfRenderGate(std::function<void()> gate)
{
    renderGate() = std::move(gate);
}

// Runs on the render thread until the queue is empty.
void ZPdfPageView::renderQueued()
{
    for (;;) {
        if (renderGate())
            renderGate()();
        QMutexLocker lock(&m_mutex);
        if (m_queue.isEmpty() || !m_rendering) {
            m_running = false;
            return;
        }
        const Job job = m_queue.takeFirst();
        QPdfDocument* const document = m_rendering;
        const quint64 generation = m_generation;
        m_busy = true;
        lock.unlock();
        QImage image = ZRenderedPage::onWhite(document->render(job.page, job.pixels));
        // Set while the picture has one owner: later it would be copied.
        image.setDevicePixelRatio(job.ratio);
        lock.relock();
        m_busy = false;
        m_idle.wakeAll();
        // Posted under the lock: the view waits for the thread before it
        // goes, and a posted call dies with its receiver.
        QMetaObject::invokeMethod(
            this, [this, generation, job, image = std::move(image)] { arrived(generation, job, image); },
            Qt::QueuedConnection);
    }
}

void ZPdfPageView::arrived(quint64 generation, const Job& job, const QImage& picture)
{
    // Renders cancelled since they started are of a document (or a load of
    // it) that is no longer shown.
    if (generation != m_generation)
        return;
    m_asked.remove(job);
    QPdfDocument* doc = document();
    if (picture.isNull()) {
        m_failed.insert(job);
    } else if (doc) {
        m_cache->insert(doc, job.page, job.pixels, picture);
        if (doc->status() == QPdfDocument::Status::Ready && job.page < doc->pageCount()) {
            const ZPdfPageLayout layout = ZPdfPageLayout::fromView(this, doc, 0);
            if (job.page < layout.pageCount())
                viewport()->update(layout.pageRect(job.page).toAlignedRect());
        }
    }
    emit pageRendered(job.page);
    if (m_asked.isEmpty())
        emit rendersSettled();
}

// Renders waiting for pages no longer in the viewport, or at a size no
// longer shown, are dropped; the one under way finishes.
void ZPdfPageView::dropRendersOutside(const ZPdfPageLayout& layout, qreal ratio)
{
    const QRect visible = viewport()->rect();
    const int count = layout.pageCount();
    QMutexLocker lock(&m_mutex);
    const qsizetype dropped = m_queue.removeIf([&](const Job& job) {
        bool keep = false;
        if (job.page < count) {
            const QRect geometry = layout.pageRect(job.page).toRect();
            keep = geometry.intersects(visible) && pixelsOf(geometry, ratio) == job.pixels;
        }
        if (!keep)
            m_asked.remove(job);
        return !keep;
    });
    lock.unlock();
    // Told after the paint, not from inside it.
    if (dropped > 0 && m_asked.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_asked.isEmpty())
                    emit rendersSettled();
            },
            Qt::QueuedConnection);
}

void ZPdfPageView::paintEvent(QPaintEvent* event)
{
    QPdfDocument* doc = document();
    if (pageMode() != PageMode::MultiPage || !doc || doc->status() != QPdfDocument::Status::Ready) {
        QPdfView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());

    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(this, doc, 0);
    const int count = layout.pageCount();
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    m_cache->beginFrame();
    // At a fractional pixel ratio a page's edge can end inside a device
    // pixel that neither the page nor the surround paints whole: there the
    // viewport's background goes under them, as it would on its own.
    if (ratio != std::floor(ratio))
        painter.fillRect(area, viewport()->palette().brush(viewport()->backgroundRole()));
    // The surround is painted around the pages, not under them.
    QRegion surround(area);
    bool asked = false;
    for (int page = firstPageReaching(layout, area.top()); page < count; ++page) {
        const QRect geometry = layout.pageRect(page).toRect();
        if (geometry.top() > area.bottom())
            break;
        if (!geometry.intersects(area) || geometry.isEmpty())
            continue;
        surround -= geometry;
        const QSize pixels = pixelsOf(geometry, ratio);
        const QImage image = m_cache->find(doc, page, pixels);
        if (image.isNull()) {
            // Asked for first, so the render starts while this paints.
            request(doc, Job{page, pixels, ratio});
            asked = true;
            // Blank paper until the page arrives.
            painter.fillRect(geometry, Qt::white);
            continue;
        }
        painter.drawImage(geometry.topLeft(), image);
    }
    const QBrush dark = palette().brush(QPalette::Dark);
    for (const QRect& rect : surround)
        painter.fillRect(rect, dark);
    if (asked || !m_asked.isEmpty())
        dropRendersOutside(layout, ratio);
}
