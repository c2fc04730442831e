/*
 * Reading places are kept in a settings store under a key taken from the file, and turned into
 * view state and back. On the way out, capture() measures the view's layout and savePosition()
 * writes the result; on the way in, openingPosition() picks a stored or a thumbnail's place,
 * presetZoom() applies its zoom and restore() scrolls to it. A place is a page plus a fraction of
 * its height, so it does not depend on the zoom. The valid flag travels with it, and the steps
 * that write or apply a place do nothing without it.
 */
#include "ZPdfSessionStore.h"

#include "ZPdfPageLayout.h"
#include "ZViewerCommons.h"
#include "ZViewerWindowState.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QString groupFor(const QString& fingerprint)
{
    return QStringLiteral("positions/") + fingerprint;
}

bool hasPages(const QPdfDocument* document)
{
    return document && document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
}

} // namespace

QString ZPdfSessionStore::settingsName()
{
    return QStringLiteral("zpdf");
}

QString ZPdfSessionStore::fingerprint(const QString& path)
{
    return fileFingerprint(path);
}

ZPdfPosition ZPdfSessionStore::openingPosition(const QString& path, const ZViewerOpenContext& context)
{
    // A source other than the two below leaves this default, whose valid flag is false, so the
    // caller has to choose a place itself.
    ZPdfPosition start;
    if (context.source == ZViewerOpenContext::Stored) {
        start = loadPosition(path);
    } else if (context.source == ZViewerOpenContext::Thumbnail) {
        // The context counts pages from 1 and zoom in percent: page 3 at 150 becomes page 2 and
        // zoom 1.5. Page 0 gives -1 here, but valid is then false and restore() ignores it.
        start.page = context.page - 1;
        start.fracY = context.scrollFrac;
        start.zoom = context.zoomPercent / 100.0;
        start.valid = context.page > 0;
    }
    return start;
}

ZPdfPosition ZPdfSessionStore::loadPosition(const QString& path)
{
    ZPdfPosition position;
    const QString f = fingerprint(path);
    if (f.isEmpty())
        return position;
    QSettings settings(QStringLiteral("Zelmor"), settingsName());
    settings.beginGroup(groupFor(f));
    // A file with no stored group falls through to the defaults, and so comes back as not valid.
    position.valid = settings.value(QStringLiteral("valid"), false).toBool();
    position.page = settings.value(QStringLiteral("page"), 0).toInt();
    position.fracY = settings.value(QStringLiteral("fracY"), 0.0).toDouble();
    position.zoom = settings.value(QStringLiteral("zoom"), 0.0).toDouble();
    settings.endGroup();
    return position;
}

void ZPdfSessionStore::savePosition(const QString& path, const ZPdfPosition& position)
{
    // Returning here keeps an earlier stored place from being overwritten by an empty one.
    if (!position.valid)
        return;
    const QString f = fingerprint(path);
    if (f.isEmpty())
        return;
    QSettings settings(QStringLiteral("Zelmor"), settingsName());
    settings.beginGroup(groupFor(f));
    settings.setValue(QStringLiteral("valid"), true);
    settings.setValue(QStringLiteral("page"), position.page);
    settings.setValue(QStringLiteral("fracY"), position.fracY);
    settings.setValue(QStringLiteral("zoom"), position.zoom);
    settings.setValue(QStringLiteral("path"), path);
    settings.endGroup();
}

ZPdfPosition ZPdfSessionStore::capture(QPdfView* view, QPdfDocument* document)
{
    ZPdfPosition position;
    if (!view || !hasPages(document))
        return position;
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(view, document, 0);
    const int n = layout.pageCount();
    if (n == 0)
        return position;
    // The page at the top edge is the first whose bottom lies below it;
    // pages never overlap, so that is the page under y = 0 or the one after
    // the gap there.
    int top = layout.pageAtY(0);
    if (top < 0) {
        top = n;
        for (int i = 0; i < n; ++i) {
            const QRectF r = layout.pageRect(i);
            if (r.top() + r.height() > 0) {
                top = i;
                break;
            }
        }
    }
    position.valid = true;
    // Every page ends above the top edge, so the place is the very end of the last page.
    if (top >= n) {
        position.page = n - 1;
        position.fracY = 1.0;
        position.zoom = layout.pageZoom(n - 1);
        return position;
    }
    const QRectF r = layout.pageRect(top);
    position.page = top;
    // The rectangle is relative to the viewport: a page 800 high whose top is at -200 gives 0.25.
    // A page that starts below the edge, after a gap, has a positive top and is clamped to 0.
    position.fracY = r.height() > 0 ? std::clamp(-r.top() / r.height(), 0.0, 1.0) : 0.0;
    position.zoom = layout.pageZoom(top);
    return position;
}

void ZPdfSessionStore::restore(
    QPdfView* view, QPdfDocument* document, const ZPdfPosition& position, bool applyZoom, QObject* context)
{
    if (!view || !position.valid || !hasPages(document))
        return;
    // The stored page may lie past the end of this document, so it is limited to the last one.
    const int page = std::clamp(position.page, 0, document->pageCount() - 1);
    const double frac = std::isfinite(position.fracY) ? std::clamp(position.fracY, 0.0, 1.0) : 0.0;
    const bool zoomed = applyZoom && position.zoom > 0;
    if (zoomed) {
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(position.zoom);
    }
    ZPdfPageLayout layout = ZPdfPageLayout::fromView(view, document, zoomed ? position.zoom : 0);
    // With the scroll taken out, a page's top is its distance from the start of the content, which
    // is the value the scroll bar needs.
    layout.setScroll(0, 0);
    const QRectF r = layout.pageRect(page);
    const double target = r.top() + frac * r.height();
    QPointer<QPdfView> guard(view);
    QTimer::singleShot(0, context ? context : view, [guard, target] {
        if (!guard)
            return;
        QScrollBar* bar = guard->verticalScrollBar();
        // Clamped while still a double, since converting a value outside int's range is undefined.
        // The bar's range is read only now, when the event loop has come round.
        const double rounded = std::round(target);
        bar->setValue(int(std::clamp(rounded, double(bar->minimum()), double(bar->maximum()))));
    });
}

void ZPdfSessionStore::presetZoom(QPdfView* view, const ZPdfPosition& position)
{
    // The same calls restore() makes, so that those find nothing to change.
    if (view && position.valid && position.zoom > 0) {
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(position.zoom);
    }
}

bool ZPdfSessionStore::restoreGeometry(QWidget* window)
{
    return restoreViewerGeometry(window, settingsName());
}
