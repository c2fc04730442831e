#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <vector>

class QPdfDocument;
class QPdfView;

// The page under a viewport point: page -1 and point (0, 0) when none.
struct ZPdfPageHit
{
    int page = -1;
    // In page coordinates: PDF points from the page's top-left corner, y down.
    QPointF point;
};

// A value snapshot of what a QPdfView's multi-page layout depends on, with
// the view's own rules for where each page lies in the viewport. A snapshot
// does not follow the view; take a new one for the current state. Running
// sums of the page tops are built once per snapshot on first use and shared
// between copies, so lookups cost O(log N). Any thread.
class ZPdfPageLayout
{
public:
    enum ZoomMode : int { Custom = 0, FitToWidth = 1, FitInView = 2 };

    // The view's state now; zoomOverride > 0 forces custom zoom at that
    // factor. Page sizes are cached per document until it reloads.
    static ZPdfPageLayout fromView(const QPdfView* view, const QPdfDocument* document, double zoomOverride);
    // Gives a loaded document's cache the sizes of its pages, read elsewhere
    // (on the thread that loaded it), so that they are not asked for again;
    // ignored unless there is one size per page. The document's thread.
    static void seedPageSizes(QPdfDocument* document, const QList<QSizeF>& sizes);

    int pageCount() const { return int(m_pageSizes.size()); }
    int zoomMode() const { return m_zoomMode; }
    double pixelsPerPoint() const { return m_pixelsPerPoint; }
    double zoomFactor() const { return m_zoomFactor; }
    double marginLeft() const { return m_marginLeft; }
    double marginTop() const { return m_marginTop; }
    double marginRight() const { return m_marginRight; }
    int pageSpacing() const { return m_pageSpacing; }
    double viewportWidth() const { return m_viewportWidth; }
    double scrollX() const { return m_scrollX; }
    double scrollY() const { return m_scrollY; }

    void setPageSizes(const QList<QSizeF>& sizes);
    void setZoomMode(int mode);
    void setPixelsPerPoint(double pixelsPerPoint);
    void setZoomFactor(double factor);
    void setMargins(double left, double top, double right, double bottom);
    void setPageSpacing(int spacing);
    void setViewportSize(double width, double height);
    // Set both to 0 for document coordinates instead of viewport ones.
    void setScroll(double x, double y);

    QSize basePx(int i) const;
    double pageZoom(int i) const;
    QSizeF pageSizePx(int i) const;
    double documentWidth() const;
    QRectF pageRect(int i) const;
    int pageAtY(double y) const;
    ZPdfPageHit pageAt(QPointF p) const;
    QPointF toPage(int i, QPointF p) const;
    QPointF toViewport(int i, QPointF q) const;
    QPointF clampToPage(int i, QPointF p) const;

private:
    struct Sums
    {
        // tops[i]: page i's top in document pixels; heights[i], widths[i]: its size on screen.
        std::vector<double> tops;
        std::vector<double> heights;
        std::vector<double> widths;
        double documentWidth = 0;
    };
    const Sums& sums() const;
    void invalidate() { m_sums.reset(); }
    QSize fitTarget() const;

    QList<QSizeF> m_pageSizes;
    int m_zoomMode = Custom;
    double m_pixelsPerPoint = 96.0 / 72.0;
    double m_zoomFactor = 1.0;
    double m_marginLeft = 0;
    double m_marginTop = 0;
    double m_marginRight = 0;
    double m_marginBottom = 0;
    int m_pageSpacing = 0;
    double m_viewportWidth = 0;
    double m_viewportHeight = 0;
    double m_scrollX = 0;
    double m_scrollY = 0;
    mutable std::shared_ptr<const Sums> m_sums;
};

// The zoom the view really shows its current page at (the fit result in the
// fit modes). GUI thread only.
double effectiveZoom(const QPdfView* view, const QPdfDocument* document);
