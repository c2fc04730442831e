/*
 * Computes where each page of a PDF lies in a scrolled view and converts between viewport pixels
 * and page points. fromView copies the view's zoom, margins, spacing, viewport and scroll into a
 * snapshot, and takes the page sizes from a cache object attached to the document. pageSizePx
 * applies the zoom, sums stacks the results in document pixels, and pageRect centres a page and
 * subtracts the scroll; the hit tests and conversions build on these. A setter that changes a size
 * or a position drops the sums.
 */
#include "ZPdfPageLayout.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Half away from zero, limited to the int range first.
int roundToInt(double v)
{
    // Only NaN differs from itself; converting it to int would be undefined.
    if (!(v == v))
        return 0;
    const double r = std::round(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// Cuts towards zero, 7.9 to 7 and -7.9 to -7, with the same handling of NaN and of values beyond
// int as roundToInt.
int truncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// Page sizes in points of one document, kept until the document loads
// something else; asking pdfium for every page on every pointer move is what
// made large documents slow.
class PageSizeCache : public QObject
{
public:
    // The document is the parent, so the cache dies with it and needs no other owner.
    explicit PageSizeCache(QPdfDocument* document)
        : QObject(document)
    {
        setObjectName(QStringLiteral("zm_pdf_page_sizes"));
        connect(document, &QPdfDocument::statusChanged, this, [this] { m_valid = false; });
        connect(document, &QPdfDocument::pageCountChanged, this, [this] { m_valid = false; });
    }

    // Takes the sizes as given, without asking the document; the next status or page count signal
    // makes them stale like any others.
    void seed(const QList<QSizeF>& sizes)
    {
        m_sizes = sizes;
        m_valid = true;
    }

    const QList<QSizeF>& sizes(const QPdfDocument* document)
    {
        if (!m_valid) {
            m_sizes.clear();
            const int n = document->pageCount();
            m_sizes.reserve(n);
            for (int i = 0; i < n; ++i)
                m_sizes.append(document->pagePointSize(i));
            m_valid = true;
        }
        return m_sizes;
    }

private:
    QList<QSizeF> m_sizes;
    bool m_valid = false;
};

PageSizeCache* pageSizeCache(QPdfDocument* document)
{
    // PageSizeCache has no Q_OBJECT, so by type any QObject child would match here; the name alone
    // picks the right one and must stay the same as in the constructor.
    auto* cache = document->findChild<PageSizeCache*>(QStringLiteral("zm_pdf_page_sizes"), Qt::FindDirectChildrenOnly);
    return cache ? cache : new PageSizeCache(document);
}

QList<QSizeF> documentPageSizes(const QPdfDocument* document)
{
    // A document that is missing or not ready gives no sizes, which makes a layout of 0 pages.
    if (!document || document->status() != QPdfDocument::Status::Ready)
        return {};
    // The const is cast away because the cache may have to be added as a child of the document.
    return pageSizeCache(const_cast<QPdfDocument*>(document))->sizes(document);
}

} // namespace

void ZPdfPageLayout::seedPageSizes(QPdfDocument* document, const QList<QSizeF>& sizes)
{
    // Seed after the document has become ready: a statusChanged that comes later discards the
    // sizes.
    if (document && document->status() == QPdfDocument::Status::Ready && sizes.size() == document->pageCount())
        pageSizeCache(document)->seed(sizes);
}

ZPdfPageLayout ZPdfPageLayout::fromView(const QPdfView* view, const QPdfDocument* document, double zoomOverride)
{
    ZPdfPageLayout layout;
    layout.m_pageSizes = documentPageSizes(document);
    // An override wins over the view's mode and factor; with neither an override nor a view the
    // defaults stay, custom zoom at 1.0.
    if (zoomOverride > 0) {
        layout.m_zoomMode = Custom;
        layout.m_zoomFactor = zoomOverride;
    } else if (view) {
        const int mode = int(view->zoomMode());
        // The numbers of QPdfView's modes and of ZoomMode agree, 0 to 2; anything else is treated
        // as custom.
        layout.m_zoomMode = (mode >= 0 && mode <= 2) ? mode : Custom;
        layout.m_zoomFactor = view->zoomFactor();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch, so 96 dots per inch give 1.333 pixels per point.
    layout.m_pixelsPerPoint = screen ? screen->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
    if (view) {
        const QMargins m = view->documentMargins();
        layout.m_marginLeft = m.left();
        layout.m_marginTop = m.top();
        layout.m_marginRight = m.right();
        layout.m_marginBottom = m.bottom();
        layout.m_pageSpacing = view->pageSpacing();
        const QRect vp = view->viewport()->rect();
        layout.m_viewportWidth = vp.width();
        layout.m_viewportHeight = vp.height();
        layout.m_scrollX = view->horizontalScrollBar()->value();
        layout.m_scrollY = view->verticalScrollBar()->value();
    }
    return layout;
}

void ZPdfPageLayout::setPageSizes(const QList<QSizeF>& sizes)
{
    // The sums hold one element per page, so old ones must not outlive a change of the page count.
    m_pageSizes = sizes;
    invalidate();
}

void ZPdfPageLayout::setZoomMode(int mode)
{
    // Not checked: pageZoom and pageSizePx treat any value but the two fit modes as custom.
    m_zoomMode = mode;
    invalidate();
}

void ZPdfPageLayout::setPixelsPerPoint(double pixelsPerPoint)
{
    m_pixelsPerPoint = pixelsPerPoint;
    invalidate();
}

void ZPdfPageLayout::setZoomFactor(double factor)
{
    m_zoomFactor = factor;
    invalidate();
}

void ZPdfPageLayout::setMargins(double left, double top, double right, double bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    invalidate();
}

void ZPdfPageLayout::setPageSpacing(int spacing)
{
    m_pageSpacing = spacing;
    invalidate();
}

void ZPdfPageLayout::setViewportSize(double width, double height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
    invalidate();
}

void ZPdfPageLayout::setScroll(double x, double y)
{
    // The sums are in document pixels, so scrolling keeps them.
    m_scrollX = x;
    m_scrollY = y;
}

// The page at zoom 1, rounded to whole pixels: 595 x 842 points at 96 dpi give 793 x 1123. The
// index must be in range, which the callers check.
QSize ZPdfPageLayout::basePx(int i) const
{
    const QSizeF s = m_pageSizes.at(i);
    return QSize(roundToInt(s.width() * m_pixelsPerPoint), roundToInt(s.height() * m_pixelsPerPoint));
}

// The height gives up the page spacing, not the vertical margins. A viewport of 800 x 600 with
// margins of 6 and a spacing of 3 leaves 788 x 597.
QSize ZPdfPageLayout::fitTarget() const
{
    return QSize(
        truncToInt(m_viewportWidth - m_marginLeft - m_marginRight), truncToInt(m_viewportHeight) - m_pageSpacing);
}

double ZPdfPageLayout::pageZoom(int i) const
{
    if (i < 0 || i >= pageCount())
        return m_zoomFactor;
    switch (m_zoomMode) {
    case FitInView: {
        const QSize b = basePx(i);
        if (b.width() <= 0)
            return m_zoomFactor;
        // The zoom comes from whole pixel widths: 793 x 1123 scaled into 788 x 597 is 421 x 597,
        // so the zoom is 421 / 793, about 0.531.
        const QSize s = b.scaled(fitTarget(), Qt::KeepAspectRatio);
        return double(s.width()) / double(b.width());
    }
    case FitToWidth: {
        const int f = roundToInt(m_pageSizes.at(i).width() * m_pixelsPerPoint);
        // A page without width would divide by zero below.
        if (f <= 0)
            return m_zoomFactor;
        return (m_viewportWidth - m_marginLeft - m_marginRight) / double(f);
    }
    default:
        return m_zoomFactor;
    }
}

QSizeF ZPdfPageLayout::pageSizePx(int i) const
{
    if (i < 0 || i >= pageCount())
        return QSizeF(-1, -1);
    const QSizeF pt = m_pageSizes.at(i);
    switch (m_zoomMode) {
    case FitInView:
        return QSizeF(basePx(i).scaled(fitTarget(), Qt::KeepAspectRatio));
    case FitToWidth: {
        // Rounded twice, first at zoom 1 and then zoomed: 793 x 1123 fitted to a width of 788
        // becomes 788 x 1116.
        const QSize r = basePx(i);
        const double z = pageZoom(i);
        return QSizeF(roundToInt(r.width() * z), roundToInt(r.height() * z));
    }
    default:
        // Rounded once, from the points: a height of 842 at 96 dpi and zoom 2 gives 2245, where
        // doubling the rounded 1123 would give 2246.
        return QSizeF(roundToInt(pt.width() * m_pixelsPerPoint * m_zoomFactor),
            roundToInt(pt.height() * m_pixelsPerPoint * m_zoomFactor));
    }
}

const ZPdfPageLayout::Sums& ZPdfPageLayout::sums() const
{
    if (!m_sums) {
        auto s = std::make_shared<Sums>();
        const int n = pageCount();
        s->tops.resize(n);
        s->heights.resize(n);
        s->widths.resize(n);
        // Each top is the previous top plus that page's height and the spacing: with a top margin
        // of 6, heights of 597 and a spacing of 3 the tops are 6, 606 and 1206.
        double top = m_marginTop;
        double widest = 0;
        for (int i = 0; i < n; ++i) {
            const QSizeF size = pageSizePx(i);
            s->tops[i] = top;
            s->heights[i] = size.height();
            s->widths[i] = size.width();
            widest = std::max(widest, size.width());
            top += size.height() + m_pageSpacing;
        }
        s->documentWidth = widest + m_marginLeft + m_marginRight;
        m_sums = std::move(s);
    }
    return *m_sums;
}

double ZPdfPageLayout::documentWidth() const
{
    return sums().documentWidth;
}

QRectF ZPdfPageLayout::pageRect(int i) const
{
    if (i < 0 || i >= pageCount())
        return QRectF();
    const Sums& s = sums();
    const double w = s.widths[size_t(i)];
    // Centred in the wider of document and viewport, then cut to a whole pixel: a page 421 wide in
    // a viewport of 800 starts at 189 when the document is narrower than that.
    const double left = std::floor((std::max(s.documentWidth, m_viewportWidth) - w) * 0.5) - m_scrollX;
    return QRectF(left, s.tops[size_t(i)] - m_scrollY, w, s.heights[size_t(i)]);
}

int ZPdfPageLayout::pageAtY(double y) const
{
    const int n = pageCount();
    if (n == 0)
        return -1;
    const Sums& s = sums();
    const double docY = y + m_scrollY;
    // The first page whose bottom lies below y decides: y is on it or in the
    // gap above it. Bottoms only grow while the spacing is not negative.
    if (m_pageSpacing >= 0) {
        int lo = 0;
        int hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (s.tops[size_t(mid)] + s.heights[size_t(mid)] > docY)
                hi = mid;
            else
                lo = mid + 1;
        }
        // With page 0 from 6 to 603 and page 1 from 606, a y of 604 finds page 1 as the first to
        // end below it, but lies above its top, so it is in the gap.
        if (lo == n || docY < s.tops[size_t(lo)])
            return -1;
        return lo;
    }
    // With negative spacing pages can overlap and bottoms need not grow, so the pages are tried in
    // order and the first that holds y wins.
    for (int i = 0; i < n; ++i) {
        if (docY < s.tops[size_t(i)])
            return -1;
        if (docY < s.tops[size_t(i)] + s.heights[size_t(i)])
            return i;
    }
    return -1;
}

ZPdfPageHit ZPdfPageLayout::pageAt(QPointF p) const
{
    ZPdfPageHit hit;
    const int i = pageAtY(p.y());
    if (i < 0)
        return hit;
    const QRectF r = pageRect(i);
    // Both side edges count as on the page, while pageAtY leaves out the bottom edge.
    if (p.x() < r.left() || p.x() > r.left() + r.width())
        return hit;
    hit.page = i;
    const double z = m_pixelsPerPoint * pageZoom(i);
    // Without a positive scale the page is still reported, with its point left at (0, 0).
    if (z > 0)
        hit.point = QPointF((p.x() - r.left()) / z, (p.y() - r.top()) / z);
    return hit;
}

// The point may lie outside the page and then gives coordinates below 0 or beyond its size;
// clampToPage limits them.
QPointF ZPdfPageLayout::toPage(int i, QPointF p) const
{
    const double z = m_pixelsPerPoint * pageZoom(i);
    if (z <= 0)
        return QPointF(0, 0);
    const QRectF r = pageRect(i);
    return QPointF((p.x() - r.left()) / z, (p.y() - r.top()) / z);
}

// The inverse of toPage as long as the scale is positive.
QPointF ZPdfPageLayout::toViewport(int i, QPointF q) const
{
    const QRectF r = pageRect(i);
    const double z = m_pixelsPerPoint * pageZoom(i);
    return QPointF(r.left() + q.x() * z, r.top() + q.y() * z);
}

QPointF ZPdfPageLayout::clampToPage(int i, QPointF p) const
{
    if (i < 0 || i >= pageCount())
        return QPointF(0, 0);
    const QPointF d = toPage(i, p);
    const QSizeF pt = m_pageSizes.at(i);
    // std::clamp needs its upper bound to be no less than the lower one, so a negative page size
    // counts as 0.
    return QPointF(
        std::clamp(d.x(), 0.0, std::max(0.0, pt.width())), std::clamp(d.y(), 0.0, std::max(0.0, pt.height())));
}

double effectiveZoom(const QPdfView* view, const QPdfDocument* document)
{
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(view, document, 0);
    const int n = layout.pageCount();
    if (n == 0)
        return view ? view->zoomFactor() : 1.0;
    // The current page is limited to the pages that exist; n is at least 1 here, so the range is
    // never empty.
    const int current = view && view->pageNavigator() ? view->pageNavigator()->currentPage() : 0;
    return layout.pageZoom(std::clamp(current, 0, n - 1));
}
