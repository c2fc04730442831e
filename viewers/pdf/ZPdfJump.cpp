#include "ZPdfJump.h"

#include "ZPdfPageLayout.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

void setBar(QScrollBar* bar, double value)
{
    const double rounded = std::round(value);
    bar->setValue(int(std::clamp(rounded, double(bar->minimum()), double(bar->maximum()))));
}

} // namespace

void zmPdfJumpTo(QPdfView* view, QPdfDocument* document, int page, QPointF location, double zoom, QObject* context)
{
    if (!view || !document || document->status() != QPdfDocument::Status::Ready)
        return;
    const int n = document->pageCount();
    if (n <= 0)
        return;
    page = std::clamp(page, 0, n - 1);
    // Zoom 0 goes to the navigator so that it never reaches setZoomFactor.
    view->pageNavigator()->jump(page, location, 0);
    if (zoom > 0) {
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(zoom);
    }
    QPointer<QPdfView> guard(view);
    QPointer<QPdfDocument> doc(document);
    QTimer::singleShot(0, context ? context : view, [guard, doc, page, location] {
        if (!guard || !doc || page >= doc->pageCount())
            return;
        ZPdfPageLayout layout = ZPdfPageLayout::fromView(guard, doc, 0);
        layout.setScroll(0, 0);
        const QPointF target = layout.toViewport(page, location);
        setBar(guard->verticalScrollBar(), target.y());
        // Only move sideways when the target lies beside what is shown.
        QScrollBar* h = guard->horizontalScrollBar();
        const double viewportWidth = guard->viewport()->width();
        if (target.x() < h->value() || target.x() > h->value() + viewportWidth)
            setBar(h, target.x());
    });
}
