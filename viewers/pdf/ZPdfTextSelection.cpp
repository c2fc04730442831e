/*
 * Mouse and key events of a PDF view become a text selection, which a transparent child widget
 * paints over the pages. The event filter turns a press into an anchor on one page, moves into
 * calls of extendTo(), and a release into the end of the drag. Each change goes through
 * setSelection(), which updates the overlay and the text together and then emits the signal.
 * Polygons and text boxes are kept in page points and mapped through a layout taken fresh from the
 * view, so scrolling and zooming need only a repaint or a new lookup. A change of document or of
 * its status drops the selection and the cached boxes.
 */
#include "ZPdfTextSelection.h"

#include "ZLogging.h"
#include "ZPdfLinkHandler.h"
#include "ZPdfPageLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QPdfView>
#include <QScrollBar>

ZPdfSelectionOverlay::ZPdfSelectionOverlay(QPdfView* view, QPdfDocument* document)
    : QWidget(view->viewport())
    , m_view(view)
    , m_document(document)
{
    // Without this the overlay, which covers the whole viewport, would take the mouse from the
    // view and from the filter on the viewport.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->viewport()->rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    show();
}

void ZPdfSelectionOverlay::setDocument(QPdfDocument* document)
{
    m_document = document;
    update();
}

void ZPdfSelectionOverlay::setPolygons(int page, const QList<QPolygonF>& polygons)
{
    m_page = page;
    m_polygons = polygons;
    update();
}

void ZPdfSelectionOverlay::setSearch(QPdfSearchModel* model, int current)
{
    m_search = model;
    m_currentResult = current;
    update();
}

void ZPdfSelectionOverlay::paintEvent(QPaintEvent*)
{
    // Taken anew at each paint, so the stored points land on the page wherever it has been
    // scrolled or zoomed to.
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(m_view, m_document, 0);
    if (m_search && m_search->rowCount(QModelIndex()) > 0) {
        // This Qt's view does not draw search results itself.
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        const QPdfLink current = m_currentResult >= 0 ? m_search->resultAtIndex(m_currentResult) : QPdfLink();
        for (int page = 0; page < layout.pageCount(); ++page) {
            const QRectF r = layout.pageRect(page);
            // Pages outside the viewport are skipped before their results are asked for.
            if (r.bottom() < 0 || r.top() > height())
                continue;
            // Pixels per point on this page. At 2, a box that starts 10 points from the page's
            // left edge is drawn 20 pixels from it.
            const double z = layout.pixelsPerPoint() * layout.pageZoom(page);
            for (const QPdfLink& hit : m_search->resultsOnPage(page)) {
                // The hits come as values without an index, so the current one is recognised by
                // its page and its rectangles.
                const bool isCurrent
                    = current.isValid() && current.page() == page && current.rectangles() == hit.rectangles();
                painter.setBrush(isCurrent ? QColor(255, 120, 0, 140) : QColor(255, 200, 0, 90));
                for (const QRectF& box : hit.rectangles())
                    painter.drawRect(
                        QRectF(r.left() + box.left() * z, r.top() + box.top() * z, box.width() * z, box.height() * z));
            }
        }
    }
    if (m_page < 0 || m_polygons.isEmpty())
        return;
    // The selection may name a page the layout does not have, for one while it has no pages.
    if (m_page >= layout.pageCount())
        return;
    const QRectF r = layout.pageRect(m_page);
    const double z = layout.pixelsPerPoint() * layout.pageZoom(m_page);
    QTransform transform;
    // QTransform applies the last call first: a point is scaled, then moved. With the page at
    // (100, 50) and a scale of 2, (10, 10) lands at (120, 70).
    transform.translate(r.left(), r.top());
    transform.scale(z, z);
    // The search results' painter went out of scope with its block; a widget can have only one
    // active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(51, 144, 255, 90));
    for (const QPolygonF& polygon : m_polygons)
        painter.drawPolygon(transform.map(polygon), Qt::OddEvenFill);
}

ZPdfTextSelection::ZPdfTextSelection(QPdfView* view, QPdfDocument* document, ZPdfLinkHandler* links, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_document(document)
    , m_links(links)
    , m_overlay(new ZPdfSelectionOverlay(view, document))
{
    // Two filters are needed: the mouse events arrive at the viewport, the key presses at the
    // view.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // The overlay has its own mapping from points to pixels, so it has to be painted again
    // whenever the view scrolls or zooms.
    const auto repaint = [this] { m_overlay->update(); };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, m_overlay, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, m_overlay, repaint);
    connect(view, &QPdfView::zoomFactorChanged, m_overlay, repaint);
    connect(view, &QPdfView::zoomModeChanged, m_overlay, repaint);
    watch(document);
    // The view may be given the next document loaded; the selection, its
    // cached text and the overlay follow it.
    connect(view, &QPdfView::documentChanged, this, [this](QPdfDocument* next) {
        if (next == m_document)
            return;
        // Drops the status connection made by watch(), or the old document could still clear the
        // selection of the new one.
        if (m_document)
            disconnect(m_document, nullptr, this, nullptr);
        m_document = next;
        m_overlay->setDocument(next);
        watch(next);
        m_textRects.clear();
        clear();
    });
}

// Boxes asked for before the document was ready are cached as empty lists, and those of an earlier
// load are stale, so each change of status empties the cache.
void ZPdfTextSelection::watch(QPdfDocument* document)
{
    if (!document)
        return;
    connect(document, &QPdfDocument::statusChanged, this, [this] {
        m_textRects.clear();
        clear();
    });
}

void ZPdfTextSelection::copy()
{
    if (m_selectedText.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_selectedText, QClipboard::Clipboard);
    qCDebug(lcPdf) << "[Select] copied" << m_selectedText.size() << "chars";
}

void ZPdfTextSelection::clear()
{
    m_selecting = false;
    m_moved = false;
    // The signal is sent only when there was something to clear, so plain clicks do not notify
    // listeners.
    if (!m_selectedText.isEmpty() || m_overlay->page() >= 0)
        setSelection(-1, {}, QString());
}

void ZPdfTextSelection::setSelection(int page, const QList<QPolygonF>& bounds, const QString& text)
{
    m_overlay->setPolygons(page, bounds);
    m_selectedText = text;
    emit selectionChanged();
}

void ZPdfTextSelection::extendTo(QPointF position)
{
    if (m_anchorPage < 0)
        return;
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(m_view, m_document, 0);
    // A drag that leaves the start page is pulled back to it, so the selection never spans pages.
    const QPointF q = layout.clampToPage(m_anchorPage, position);
    const QPdfSelection s = m_document->getSelection(m_anchorPage, m_anchorPoint, q);
    // A stretch without text leaves the last selection standing, so crossing a blank area does not
    // make the highlight flicker.
    if (s.isValid() && !s.text().isEmpty())
        setSelection(m_anchorPage, s.bounds(), s.text());
}

QList<QRectF> ZPdfTextSelection::textRectsFor(int page)
{
    const auto cached = m_textRects.constFind(page);
    if (cached != m_textRects.constEnd())
        return *cached;
    QList<QRectF> rects;
    if (m_document->status() == QPdfDocument::Status::Ready && page >= 0 && page < m_document->pageCount()) {
        for (const QPolygonF& polygon : m_document->getAllText(page).bounds()) {
            const QRectF b = polygon.boundingRect();
            rects.append(QRectF(b.x() - 1, b.y() - 1, b.width() + 2, b.height() + 2));
        }
    }
    // Empty lists are cached as well, so a page without text is not read again at every mouse
    // move.
    m_textRects.insert(page, rects);
    return rects;
}

void ZPdfTextSelection::updateCursor(QPointF position)
{
    QWidget* viewport = m_view->viewport();
    if (m_selecting) {
        // During a drag the I-beam stays, even over blank areas, and the hit test is skipped.
        if (!m_iBeamShown) {
            viewport->setCursor(Qt::IBeamCursor);
            m_iBeamShown = true;
        }
        return;
    }
    const ZPdfPageHit hit = ZPdfPageLayout::fromView(m_view, m_document, 0).pageAt(position);
    bool over = false;
    if (hit.page >= 0) {
        for (const QRectF& r : textRectsFor(hit.page))
            if (r.contains(hit.point)) {
                over = true;
                break;
            }
    }
    // The cursor is touched only when the state changes; m_iBeamShown has to match what was last
    // set on the viewport.
    if (over == m_iBeamShown)
        return;
    m_iBeamShown = over;
    if (over)
        viewport->setCursor(Qt::IBeamCursor);
    else
        viewport->unsetCursor();
}

void ZPdfTextSelection::showContextMenu(QPoint globalPosition)
{
    QMenu menu(m_view);
    QAction* action = menu.addAction(tr("Copy"));
    action->setShortcut(QKeySequence::Copy);
    action->setEnabled(!m_selectedText.isEmpty());
    connect(action, &QAction::triggered, this, &ZPdfTextSelection::copy);
    // Runs its own event loop until the menu closes, which is why the menu can live on the stack.
    menu.exec(globalPosition);
}

bool ZPdfTextSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        // Taken only when there is text to copy; otherwise the key goes on to the view.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)
            && !m_selectedText.isEmpty()) {
            copy();
            return true;
        }
        return false;
    }
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (m_links && m_links->linkAt(mouse->position().toPoint()).isValid())
            return false;
        // Before the page test, so that a click beside the pages also removes the selection.
        clear();
        const ZPdfPageHit hit = ZPdfPageLayout::fromView(m_view, m_document, 0).pageAt(mouse->position());
        if (hit.page < 0)
            return false;
        m_anchorPage = hit.page;
        m_anchorPoint = hit.point;
        m_selecting = true;
        m_moved = false;
        m_view->setFocus(Qt::MouseFocusReason);
        // The view still gets the press.
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The button is tested as well, so a drag whose release never arrived here does not go on
        // extending.
        if (m_selecting && (mouse->buttons() & Qt::LeftButton)) {
            m_moved = true;
            extendTo(mouse->position());
        }
        updateCursor(mouse->position());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_selecting)
            return false;
        // Reset first, because updateCursor() keeps the I-beam for as long as a drag is on.
        m_selecting = false;
        updateCursor(mouse->position());
        if (m_moved) {
            extendTo(mouse->position());
            // The release that ends a drag is consumed, so the view does not handle it as the end
            // of a click. A press without a move passes through.
            return true;
        }
        return false;
    }
    case QEvent::Resize:
        // No layout manages the overlay, so it is fitted to the viewport by hand.
        m_overlay->setGeometry(m_view->viewport()->rect());
        return false;
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        return false;
    }
}
