#include "ZPdfPageView.h"

#include "ZPdfPageCache.h"
#include "ZPdfPageLayout.h"
#include "ZRenderedPage.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QRegion>

ZPdfPageView::ZPdfPageView(QWidget* parent)
    : QPdfView(parent)
    , m_cache(&ZPdfPageCache::shared())
{
    connect(this, &QPdfView::documentChanged, this, &ZPdfPageView::watchDocument);
}

// The document may outlive the view, and its drop on going away would no
// longer reach the cache.
ZPdfPageView::~ZPdfPageView()
{
    if (document())
        m_cache->drop(document());
}

void ZPdfPageView::setPageCache(ZPdfPageCache* cache)
{
    if (m_cache && document())
        m_cache->drop(document());
    m_cache = cache ? cache : &ZPdfPageCache::shared();
    watchDocument(document());
}

void ZPdfPageView::watchDocument(QPdfDocument* document)
{
    if (!document)
        return;
    // Pages of a document that loads something else, or goes away, must not
    // be drawn for whatever takes its place (or its address).
    const auto drop = [cache = m_cache, document] { cache->drop(document); };
    connect(document, &QPdfDocument::statusChanged, this, drop);
    connect(document, &QObject::destroyed, this, drop);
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
    // The first page reaching into the painted area; tops only grow.
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (layout.pageRect(mid).bottom() <= area.top())
            lo = mid + 1;
        else
            hi = mid;
    }
    const qreal ratio = devicePixelRatioF();
    m_cache->beginFrame();
    // The surround is painted around the pages, not under them.
    QRegion surround(area);
    for (int page = lo; page < count; ++page) {
        const QRect geometry = layout.pageRect(page).toRect();
        if (geometry.top() > area.bottom())
            break;
        if (!geometry.intersects(area) || geometry.isEmpty())
            continue;
        surround -= geometry;
        const QSize pixels = (QSizeF(geometry.size()) * ratio).toSize();
        QImage image = m_cache->find(doc, page, pixels);
        if (image.isNull()) {
            image = doc->render(page, pixels);
            if (image.isNull()) {
                painter.fillRect(geometry, Qt::white);
                continue;
            }
            image = ZRenderedPage::onWhite(std::move(image));
            image.setDevicePixelRatio(ratio);
            m_cache->insert(doc, page, pixels, image);
        }
        painter.drawImage(geometry.topLeft(), image);
    }
    const QBrush dark = palette().brush(QPalette::Dark);
    for (const QRect& rect : surround)
        painter.fillRect(rect, dark);
}
