/*
 * A window shows one PDF at a time, with a title bar, a search bar and a bookmarks dock around the
 * view. Opening is asynchronous: openFile() starts the loader and its progress dialog, and
 * onLoaded() either reports the fault or swaps the new document in and goes to its opening place.
 * The window always holds a document, an empty one when no file is open, and replaceDocument() is
 * the one way to exchange it. Zoom changes by the user go through applyZoom(), which keeps a
 * chosen point of the page in place, and search results are followed as the model delivers them.
 */
#include "ZPdfWindow.h"

#include "ZPdfDisposal.h"

#include "ZIconUtils.h"
#include "ZLogging.h"
#include "ZPdfJump.h"
#include "ZPdfLinkHandler.h"
#include "ZPdfLoader.h"
#include "ZPdfPageLayout.h"
#include "ZPdfSessionStore.h"
#include "ZPdfStructure.h"
#include "ZPdfTextSelection.h"
#include "ZPdfWindowParts.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"
#include "ZScrollHandle.h"
#include "ZViewerCommons.h"
#include "ZViewerControls.h"
#include "ZViewerSearchBar.h"

#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSearchModel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void addSeparator(QHBoxLayout* layout, QWidget* parent)
{
    layout->addSpacing(6);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("QFrame { color: rgba(255,255,255,40); }"));
    layout->addWidget(line);
    layout->addSpacing(6);
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so scrolling is even in
// both directions.
int roundHalfAway(double v)
{
    return int(std::round(v));
}

// The 0-based page a bookmark goes to.
constexpr int kBookmarkPageRole = Qt::UserRole + 1;

// The recursion is as deep as the entries, which ZPdfStructure has already limited. Each item
// belongs to its parent once appended.
void appendBookmarks(QStandardItem* parent, const QList<ZPdfOutlineEntry>& entries)
{
    for (const ZPdfOutlineEntry& entry : entries) {
        auto* item = new QStandardItem(entry.title);
        item->setEditable(false);
        // An entry without a page, -1, is stored as 0 and so leads to the first page.
        item->setData(qMax(0, entry.page), kBookmarkPageRole);
        appendBookmarks(item, entry.children);
        parent->appendRow(item);
    }
}

} // namespace

ZPdfWindow::ZPdfWindow(QWidget* parent)
    : ZDocumentWindow(ZPdfSessionStore::settingsName(), parent)
{
    setWindowTitle(pdfViewerDescriptor().displayName);
    ZPdfSessionStore::restoreGeometry(this);

    m_document = new QPdfDocument(this);
    m_bookmarkModel = new QStandardItemModel(this);
    m_searchModel = new QPdfSearchModel(this);
    m_searchModel->setDocument(m_document);

    m_view = new ZPdfZoomView;
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setDarkSurround();
    m_view->wheelZoom = [this](int dy, QPointF position) {
        // The factor is read first because in a fit mode m_zoom may not be what is shown. From 1.0
        // one step gives 1.25 or 0.8, and a step back returns to the same zoom.
        const double current = currentFactor();
        applyZoom(dy >= 1 ? current * 1.25 : current / 1.25, position);
    };

    setDroppedFiles([](const QString& path) { return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); },
        [this](const QString& path) { openFile(path, {}); });
    // Up and down turn a page, left and right ten; the shoulders step
    // through search results, X switches between fitting the width and the
    // page.
    const auto pageBy = [this](int delta) { goToPage(m_view->pageNavigator()->currentPage() + 1 + delta); };
    // pageBy passes a page counted from 1, and goToPage() limits it: ten back from page 3 ends on
    // the first page.
    setGamepadMoves({
        .up = [pageBy] { pageBy(-1); },
        .down = [pageBy] { pageBy(1); },
        .left = [pageBy] { pageBy(-10); },
        .right = [pageBy] { pageBy(10); },
        .x =
            [this] {
                if (m_view->zoomMode() == QPdfView::ZoomMode::FitToWidth)
                    fitPage();
                else
                    fitWidth();
            },
        .lb = [this] { searchPrev(); },
        .rb = [this] { searchNext(); },
        .leftStick =
            [this](float x, float y) {
                // Deflections up to 0.05 are ignored as drift. Anything above gives more than 1.5
                // before rounding, so at least 2 pixels; a full deflection gives 30.
                if (std::abs(x) > 0.05f)
                    m_view->horizontalScrollBar()->setValue(
                        m_view->horizontalScrollBar()->value() + roundHalfAway(x * 30.0));
                if (std::abs(y) > 0.05f)
                    m_view->verticalScrollBar()->setValue(
                        m_view->verticalScrollBar()->value() + roundHalfAway(y * 30.0));
            },
    });

    m_container = new ZPdfContainer(this);
    m_view->setParent(m_container);
    m_container->view = m_view;

    // The order matters: the title bar and search bar are children of the container made above,
    // and the dock's button is placed next to the close button that setupOverlay() creates.
    setupOverlay();
    setupSearchBar();
    setupBookmarksDock();

    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_verticalHandle = new ZScrollHandle(m_view->verticalScrollBar(), Qt::Vertical, m_container);
    m_horizontalHandle = new ZScrollHandle(m_view->horizontalScrollBar(), Qt::Horizontal, m_container);
    m_container->verticalHandle = m_verticalHandle;
    m_container->horizontalHandle = m_horizontalHandle;
    setCentralWidget(m_container);

    // Made before the selection, which asks it for links at each left press.
    auto* links = new ZPdfLinkHandler(m_view, m_document, this);
    m_links = links;
    m_selection = new ZPdfTextSelection(m_view, m_document, links, this);
    m_loader = new ZPdfLoader(this);
    connect(m_loader, &ZPdfLoader::finished, this, &ZPdfWindow::onLoaded);
    // Reports are queued, so one may still arrive after the dialog has been closed; the test drops
    // it.
    connect(m_loader, &ZPdfLoader::progress, this, [this](int permille) {
        if (m_progress)
            m_progress->setValue(permille);
    });
    m_selection->overlay()->setSearch(m_searchModel, -1);
    qCDebug(lcPdf) << "[Links] ZPdfLinkHandler installed."
                   << "mouseTracking=" << (m_view->viewport()->hasMouseTracking() ? "true" : "false")
                   << "viewport=" << m_view->viewport();

    // Lets eventFilter() show the title bar when the mouse moves or the wheel turns over the
    // pages.
    m_view->viewport()->installEventFilter(this);

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { previousPage(); });
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { nextPage(); });
    shortcut(QKeySequence::Open, [this] { openFileDialog(); });
    shortcut(QKeySequence::ZoomIn, [this] { zoomIn(); });
    shortcut(QKeySequence::ZoomOut, [this] { zoomOut(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { resetZoom(); });
    shortcut(QKeySequence::Find, [this] { toggleSearch(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { searchNext(); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { searchPrev(); });
    shortcut(QKeySequence(Qt::Key_F11), [this] { toggleFullScreen(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), [this] { toggleFullScreen(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { escape(); });

    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &ZPdfWindow::onCurrentPageChanged);
    connect(m_searchModel, &QAbstractItemModel::modelReset, this, &ZPdfWindow::onSearchModelReset);
    connect(m_searchModel, &QAbstractItemModel::rowsInserted, this, [this] { onResultsArrived(); });
}

void ZPdfWindow::setupOverlay()
{
    m_titleBar = new ZPdfTitleBar(m_container);
    m_container->titleBar = m_titleBar;
    m_titleBar->raise();
    auto* layout = new QHBoxLayout(m_titleBar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    auto* open = viewerIconButton(QStringLiteral("folder_open"), tr("Open PDF (Ctrl+O)"), m_titleBar);
    connect(open, &QPushButton::clicked, this, &ZPdfWindow::openFileDialog);
    layout->addWidget(open);
    addSeparator(layout, m_titleBar);
    auto* previous = viewerIconButton(QStringLiteral("navigate_before"), tr("Previous page (Page Up)"), m_titleBar);
    connect(previous, &QPushButton::clicked, this, [this] { previousPage(); });
    layout->addWidget(previous);
    m_pageSpin = new QSpinBox(m_titleBar);
    m_pageSpin->setToolTip(tr("Current page"));
    // Set before the signal is connected below: a new spin box holds 0, and moving it into this
    // range would otherwise ask for a page jump.
    m_pageSpin->setRange(1, 1);
    m_pageSpin->setMinimumWidth(52);
    m_pageSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageSpin->setAlignment(Qt::AlignCenter);
    m_pageSpin->setStyleSheet(
        QStringLiteral("QSpinBox { color: #e0e0e0; background: rgba(255,255,255,18);  border: 1px solid "
                       "rgba(255,255,255,35); border-radius: 3px; padding: 1px 4px; }"));
    connect(m_pageSpin, &QSpinBox::valueChanged, this, &ZPdfWindow::pageSpinChanged);
    layout->addWidget(m_pageSpin);
    m_pageCountLabel = new QLabel(QStringLiteral(" / 0 "), m_titleBar);
    m_pageCountLabel->setStyleSheet(QStringLiteral("color: #888;"));
    layout->addWidget(m_pageCountLabel);
    auto* next = viewerIconButton(QStringLiteral("navigate_next"), tr("Next page (Page Down)"), m_titleBar);
    connect(next, &QPushButton::clicked, this, [this] { nextPage(); });
    layout->addWidget(next);
    addSeparator(layout, m_titleBar);
    auto* out = viewerIconButton(QStringLiteral("zoom_out"), tr("Zoom out (Ctrl+-)"), m_titleBar);
    connect(out, &QPushButton::clicked, this, &ZPdfWindow::zoomOut);
    layout->addWidget(out);
    m_zoomLabel = new QLabel(QStringLiteral(" Fit W "), m_titleBar);
    // Wide enough for its widest text in the title bar's font, whatever the
    // font and scale: a cut label reads as another word.
    const QFontMetrics zoomMetrics(m_zoomLabel->font());
    int zoomTextWidth = 0;
    for (const char* text : {" Fit W ", " Fit P ", " 800% "})
        zoomTextWidth = std::max(zoomTextWidth, zoomMetrics.horizontalAdvance(QLatin1String(text)));
    // Leaves room for the margin on both sides and 2 pixels to spare, and is never below 52.
    m_zoomLabel->setMinimumWidth(std::max(52, zoomTextWidth + 2 * m_zoomLabel->margin() + 2));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
    layout->addWidget(m_zoomLabel);
    auto* in = viewerIconButton(QStringLiteral("zoom_in"), tr("Zoom in (Ctrl++)"), m_titleBar);
    connect(in, &QPushButton::clicked, this, &ZPdfWindow::zoomIn);
    layout->addWidget(in);
    auto* width = viewerIconButton(QStringLiteral("aspect_ratio"), tr("Fit to width"), m_titleBar);
    connect(width, &QPushButton::clicked, this, &ZPdfWindow::fitWidth);
    layout->addWidget(width);
    auto* page = viewerIconButton(QStringLiteral("fit_screen"), tr("Fit page"), m_titleBar);
    connect(page, &QPushButton::clicked, this, &ZPdfWindow::fitPage);
    layout->addWidget(page);
    addSeparator(layout, m_titleBar);
    auto* search = viewerIconButton(QStringLiteral("search"), tr("Find in document (Ctrl+F)"), m_titleBar);
    connect(search, &QPushButton::clicked, this, &ZPdfWindow::toggleSearch);
    layout->addWidget(search);
    layout->addStretch();
    m_closeButton = viewerCloseButton(tr("Close (Alt+F4)"), m_titleBar);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(m_closeButton);
    m_container->layoutChildren();
}

void ZPdfWindow::setupSearchBar()
{
    const ZViewerSearchBar parts = ZViewerSearchBar::build(m_container, tr("Search in document…"));
    m_searchBar = parts.bar;
    m_container->searchBar = m_searchBar;
    m_searchEdit = parts.field;
    parts.connectTo(this, &ZPdfWindow::searchStringChanged, &ZPdfWindow::searchNext, &ZPdfWindow::searchPrev);
    m_searchCount = new QLabel(tr("No results"), m_searchBar);
    m_searchCount->setMinimumWidth(80);
    m_searchCount->setStyleSheet(QStringLiteral("color: #888;"));
    parts.layout->addWidget(m_searchCount);
    auto* close = viewerIconButton(QStringLiteral("close"), tr("Close search (Esc)"), m_searchBar);
    // Clearing the field also ends the search, so its highlights go with the bar.
    connect(close, &QPushButton::clicked, this, [this] {
        m_searchBar->hide();
        m_searchEdit->clear();
    });
    parts.finish(close);
}

void ZPdfWindow::setupBookmarksDock()
{
    m_bookmarksTree = new QTreeView;
    m_bookmarksTree->setModel(m_bookmarkModel);
    connect(m_bookmarksTree, &QTreeView::activated, this, &ZPdfWindow::onBookmarkActivated);
    m_bookmarksDock = addViewerContentsDock(this, tr("Bookmarks"), m_bookmarksTree);
    auto* toggle = viewerIconButton(QStringLiteral("bookmarks"), tr("Show/hide bookmarks"), m_titleBar);
    // isHidden() tells whether the dock itself was hidden; isVisible() would also be false
    // whenever the window is not shown.
    connect(toggle, &QPushButton::clicked, this, [this] { m_bookmarksDock->setVisible(m_bookmarksDock->isHidden()); });
    auto* layout = static_cast<QHBoxLayout*>(m_titleBar->layout());
    // Lands after the stretch, directly to the left of the close button.
    layout->insertWidget(layout->indexOf(m_closeButton), toggle);
}

// Counted from 1, while the navigator counts from 0.
int ZPdfWindow::currentPage() const
{
    return m_view->pageNavigator()->currentPage() + 1;
}

int ZPdfWindow::currentZoomPercent() const
{
    return roundHalfAway(m_zoom * 100);
}

// The path, the document and the flag must still belong to the same file, so callers run this
// before they change any of them.
void ZPdfWindow::storePosition()
{
    if (m_rememberPosition && !m_currentPath.isEmpty() && m_document->status() == QPdfDocument::Status::Ready)
        ZPdfSessionStore::savePosition(m_currentPath, ZPdfSessionStore::capture(m_view, m_document));
}

bool ZPdfWindow::isOpening() const
{
    return m_loader->isRunning();
}

void ZPdfWindow::openAndShow(const QString& path, const QHash<QString, QVariant>& settings)
{
    // Set before the read starts and used up by onLoaded(), whatever the outcome. A file opened
    // through openFile() alone does not set it.
    m_showWhenOpened = true;
    openFile(path, settings);
}

void ZPdfWindow::openFile(const QString& path, const QHash<QString, QVariant>& settings)
{
    // Kept until onLoaded(), which needs them to find the opening place. A later call replaces
    // both these and the read.
    m_openSettings = settings;
    // What a closed window held is not shown again, whatever this file
    // turns out to be.
    if (!isVisible())
        dropDocument();
    // The dialog of an earlier read goes before the next one starts, so its Cancel cannot stop the
    // new read.
    closeProgress();
    m_loader->start(path);
    // Shown only when the read takes long; the dialog decides.
    m_progress
        = new ZProgressDialog(tr("Opening \"%1\"…").arg(QFileInfo(path).fileName()), tr("Cancel"), 0, 1000, this);
    m_progress->setMinimumDuration(500);
    // The file is read on the loader's thread and its progress comes back as
    // queued calls between which the event loop runs everything: an update
    // that ran events of its own would nest loops and hold input back while
    // the window has nothing to do.
    m_progress->setUpdatesRunEvents(false);
    connect(m_progress, &ZProgressDialog::canceled, m_loader, &ZPdfLoader::cancel);
    m_progress->setValue(0);
}

void ZPdfWindow::closeProgress()
{
    if (!m_progress)
        return;
    // Disconnected before hiding, so that nothing the dialog emits on its way out reaches the
    // window or the loader.
    m_progress->disconnect(this);
    m_progress->disconnect(m_loader);
    m_progress->hide();
    // The object stays alive until the event loop runs again, in case this was called from one of
    // its own signals.
    m_progress->deleteLater();
    m_progress = nullptr;
}

ZPdfWindow::~ZPdfWindow()
{
    // An empty document in its place: what follows the view's page while
    // it goes still finds one.
    replaceDocument(new QPdfDocument(this));
}

// Takes `next` as the window's document and gives the old one away. The search model and the view
// are moved over first, so neither points at the old document when it is disposed of.
void ZPdfWindow::replaceDocument(QPdfDocument* next)
{
    QPdfDocument* const previous = std::exchange(m_document, next);
    m_searchModel->setDocument(next);
    m_view->setDocument(next);
    // Without a parent the window no longer deletes it; from here the disposal decides when it
    // goes.
    previous->setParent(nullptr);
    // The link source's content goes along with its document. A new source must therefore be set
    // after this call, not before.
    ZPdfDisposal::dispose(previous, m_links->linkSource().take());
}

// Returns the window to the state without a file. The place is stored first, while the view, the
// document and the path still belong together.
void ZPdfWindow::dropDocument()
{
    storePosition();
    // Null means that the empty document is already in place.
    if (m_document->status() != QPdfDocument::Status::Null)
        replaceDocument(new QPdfDocument(this));
    m_links->linkSource().clear();
    m_bookmarkModel->clear();
    m_bookmarksDock->setVisible(false);
    // With no path, storePosition() does nothing until the next file is in.
    m_currentPath.clear();
    m_pageSpin->setMaximum(1);
    m_pageCountLabel->setText(QStringLiteral(" / 0 "));
    setWindowTitle(pdfViewerDescriptor().displayName);
}

// Runs for successful, refused and cancelled reads alike. Up to the test of the document nothing
// on show has changed, so a refused file leaves a visible window with the one it had.
void ZPdfWindow::onLoaded()
{
    closeProgress();
    ZPdfLoader::Result result = m_loader->takeResult();
    const QString name = pdfViewerDescriptor().displayName;
    const QString path = result.path;
    const QHash<QString, QVariant> settings = m_openSettings;
    const bool show = m_showWhenOpened;
    // Cleared at once, so a request to show never carries over to a later file.
    m_showWhenOpened = false;
    if (!result.document) {
        // When the structure was accepted but there is still no document, the structure has no
        // fault to name, so the file is reported as unreadable.
        const ZPdfStructure::Fault fault
            = result.structure.isSafe() ? ZPdfStructure::Fault::Unreadable : result.structure.fault;
        qCWarning(lcPdf) << "[Doc] Refused:" << QFileInfo(path).fileName() << "-" << ZPdfStructure::faultText(fault);
        // Cancelled by the user, who knows.
        if (fault != ZPdfStructure::Fault::Cancelled)
            ZPrompt::warning(this, name,
                tr("Could not open \"%1\".\n\n%2").arg(QFileInfo(path).fileName(), ZPdfStructure::faultText(fault)));
        return;
    }
    // Switching files keeps the place in the one being left.
    storePosition();
    // Where it opens: the item's page or bookmark, else the thumbnail's
    // place, else the stored one; a zoom it brings is set before the
    // document is.
    const ZViewerOpenContext ctx = ZViewerOpenContext::resolve(settings);
    const ZPdfPosition start = ZPdfSessionStore::openingPosition(path, ctx);
    // Has to follow storePosition(): the zoom set here would otherwise be captured as the old
    // file's.
    ZPdfSessionStore::presetZoom(m_view, start);
    result.document->setParent(this);
    // Given before the view gets the document, because the view lays out its pages from then on.
    ZPdfPageLayout::seedPageSizes(result.document, result.pageSizes);
    replaceDocument(result.document);
    m_bookmarkModel->clear();
    // After replaceDocument(), which takes the source's content away with the old document and
    // would take this one too.
    m_links->linkSource().use(result.structure.document);
    const ZPdfStructure& structure = result.structure;

    // Only now, with the new document in place, may the path change; the pair is what
    // storePosition() saves.
    m_currentPath = path;
    const int pages = m_document->pageCount();
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" — ") + name);
    // At least 1, so the range stays valid for a document without pages.
    m_pageSpin->setMaximum(std::max(1, pages));
    m_pageCountLabel->setText(QStringLiteral(" / %1 ").arg(pages));
    qCInfo(lcPdf) << "[Doc] Loaded:" << QFileInfo(path).fileName() << "pages=" << pages;
    appendBookmarks(m_bookmarkModel->invisibleRootItem(), structure.outline);
    if (structure.outlineCut)
        qCWarning(lcPdf) << "[Doc] The outline of" << QFileInfo(path).fileName() << "goes past"
                         << ZPdfStructure::kMaxOutlineEntries << "entries or" << ZPdfStructure::kMaxOutlineDepth
                         << "levels; the rest is not shown.";
    // The dock opens or closes with each file, depending on whether it has an outline.
    m_bookmarksDock->setVisible(m_bookmarkModel->rowCount(QModelIndex()) > 0);
    m_bookmarksTree->expandAll();
    m_titleBar->reveal();
    if (show) {
        QWidget::show();
        raise();
        activateWindow();
    }

    // Changed after the old file's place was stored, which still went by the old file's setting.
    m_rememberPosition = ctx.persistPosition;
    if (ctx.source == ZViewerOpenContext::ItemSettings) {
        if (settings.value(QStringLiteral("isPageNum")).toBool()) {
            // Counted from 1; a missing or unreadable number gives 0 and opens the first page.
            const int n = settings.value(QStringLiteral("pageNum")).toInt();
            if (n < 1)
                jumpTo(0);
            else
                goToPage(n);
        } else if (settings.value(QStringLiteral("isNamedDest")).toBool()) {
            // The name is looked up among the bookmark titles, so the bookmarks have to be filled
            // in by now.
            const QString dest = settings.value(QStringLiteral("namedDest")).toString();
            if (dest.isEmpty())
                jumpTo(0);
            else
                goToBookmark(dest);
        } else {
            jumpTo(0);
        }
    } else if (start.valid) {
        if (start.zoom > 0) {
            // restore() sets the zoom on the view itself, so the window's own value and label are
            // brought up to date here, within the limits of applyZoom().
            m_zoom = std::clamp(start.zoom, 0.1, 8.0);
            updateZoomLabel();
        }
        ZPdfSessionStore::restore(m_view, m_document, start, true, this);
    } else {
        jumpTo(0);
    }
}

// Takes a page counted from 0 and goes to its top left corner. The callers see to the range.
void ZPdfWindow::jumpTo(int page)
{
    m_view->pageNavigator()->jump(page, QPointF(0, 0), 0);
}

void ZPdfWindow::previousPage()
{
    const int c = m_view->pageNavigator()->currentPage();
    if (c >= 1)
        jumpTo(c - 1);
}

void ZPdfWindow::nextPage()
{
    const int c = m_view->pageNavigator()->currentPage();
    if (c < m_document->pageCount() - 1)
        jumpTo(c + 1);
}

// Takes a page counted from 1 and limits it at both ends. With 12 pages, 15 becomes 12 and jumps
// to index 11, while 1, 0 and -9 all jump to index 0.
void ZPdfWindow::goToPage(int page)
{
    const int t = std::min(page, m_document->pageCount());
    jumpTo(t < 2 ? 0 : t - 1);
}

// In a fit mode the view works out the zoom and m_zoom falls behind, so it is measured again and
// stored. The first zoom step after a fit then starts from the size on screen.
double ZPdfWindow::currentFactor()
{
    if (m_view->zoomMode() != QPdfView::ZoomMode::Custom)
        m_zoom = effectiveZoom(m_view, m_document);
    return m_zoom;
}

void ZPdfWindow::zoomBy(double factor)
{
    applyZoom(currentFactor() * factor);
}

void ZPdfWindow::resetZoom()
{
    applyZoom(1.0);
}

void ZPdfWindow::setZoomPercent(int percent)
{
    // Limited before the division: 5 becomes 10 percent and 0.1, 1000 becomes 800 percent and 8.0.
    applyZoom(std::clamp(percent, 10, 800) / 100.0);
}

// Any other name, an empty one included, means custom zoom at the last known factor.
void ZPdfWindow::setZoomMode(const QString& mode)
{
    if (mode.compare(QLatin1String("fitWidth"), Qt::CaseInsensitive) == 0)
        fitWidth();
    else if (mode.compare(QLatin1String("fitPage"), Qt::CaseInsensitive) == 0)
        fitPage();
    else
        applyZoom(m_zoom);
}

void ZPdfWindow::fitWidth()
{
    // m_zoom is left alone; currentFactor() measures it when it is next needed.
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_zoomLabel->setText(QStringLiteral(" Fit W "));
}

void ZPdfWindow::fitPage()
{
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_zoomLabel->setText(QStringLiteral(" Fit P "));
}

void ZPdfWindow::updateZoomLabel()
{
    m_zoomLabel->setText(QStringLiteral(" %1% ").arg(roundHalfAway(m_zoom * 100)));
}

// Zooms so that the page point under the anchor, by default the viewport's centre, stays there.
// The point is noted in page coordinates before the zoom, and the scroll bars are set afterwards
// from where it has moved to.
void ZPdfWindow::applyZoom(double factor, std::optional<QPointF> anchorArg)
{
    const QPointF anchor
        = anchorArg ? *anchorArg : QPointF(m_view->viewport()->width() * 0.5, m_view->viewport()->height() * 0.5);
    // This layout and the scroll maximum must be taken before the zoom changes, since both
    // describe the old state.
    const ZPdfPageLayout old = ZPdfPageLayout::fromView(m_view, m_document, 0);
    const int oldMax = m_view->verticalScrollBar()->maximum();
    m_zoom = std::clamp(factor, 0.1, 8.0);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(m_zoom);
    updateZoomLabel();
    // The zoom is kept for the next document, but there is no page to hold in place.
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1)
        return;
    const int p = old.pageAtY(anchor.y());
    if (p < 0) {
        // The anchor lies between pages or beside them, so the scroll is kept as a share of its
        // range: 250 of 1000 gives 0.25, which is 500 when the new maximum is 2000.
        const double f = oldMax < 1 ? 0.0 : old.scrollY() / oldMax;
        QTimer::singleShot(0, this, [this, f] {
            QScrollBar* bar = m_view->verticalScrollBar();
            bar->setValue(roundHalfAway(f * bar->maximum()));
        });
        return;
    }
    const QPointF q = old.toPage(p, anchor);
    // Set from the event loop, so the view can first update its scroll bars' ranges, which limit
    // the values. The window as context drops the call if it is gone by then.
    QTimer::singleShot(0, this, [this, p, q, anchor] {
        ZPdfPageLayout now = ZPdfPageLayout::fromView(m_view, m_document, 0);
        // Without the scroll, toViewport() gives a distance from the start of the content. A point
        // at 1300 that belongs 400 below the top edge needs a scroll of 900.
        now.setScroll(0, 0);
        const QPointF v = now.toViewport(p, q);
        QScrollBar* vb = m_view->verticalScrollBar();
        QScrollBar* hb = m_view->horizontalScrollBar();
        vb->setValue(std::clamp(roundHalfAway(v.y() - anchor.y()), vb->minimum(), vb->maximum()));
        hb->setValue(std::clamp(roundHalfAway(v.x() - anchor.x()), hb->minimum(), hb->maximum()));
    });
}

void ZPdfWindow::onCurrentPageChanged(int page)
{
    // Without the block the spin box would answer with a jump to the page's top, pulling back a
    // user who is scrolling through it.
    const QSignalBlocker block(m_pageSpin);
    m_pageSpin->setValue(page + 1);
}

void ZPdfWindow::pageSpinChanged(int value)
{
    // The box counts from 1 and the navigator from 0.
    jumpTo(value - 1);
}

void ZPdfWindow::openFileDialog()
{
    const QString path
        = ZPrompt::openFileName(this, tr("Open PDF"), QString(), viewerFileDialogFilter(pdfViewerDescriptor()));
    if (!path.isEmpty())
        openFile(path, {});
}

void ZPdfWindow::toggleSearch()
{
    if (m_searchBar->isHidden()) {
        m_searchBar->show();
        m_searchEdit->setFocus(Qt::OtherFocusReason);
        m_searchEdit->selectAll();
    } else {
        m_searchBar->hide();
        // Hiding the bar ends the search too, so reopening it starts with an empty field.
        m_searchEdit->clear();
    }
}

void ZPdfWindow::searchStringChanged(const QString& text)
{
    m_searchModel->setSearchString(text);
}

// A new search string makes the old rows and the current index meaningless, so both are dropped
// before new results arrive.
void ZPdfWindow::onSearchModelReset()
{
    m_resultCount = 0;
    m_currentResult = -1;
    m_selection->overlay()->setSearch(m_searchModel, -1);
    // An empty field has nothing to search for, so it does not claim to be searching.
    m_searchCount->setText(m_searchEdit->text().isEmpty() ? tr("No results") : tr("Searching…"));
}

void ZPdfWindow::updateSearchCount()
{
    m_searchCount->setText(QStringLiteral("%1 / %2").arg(m_currentResult + 1).arg(m_resultCount));
}

// Results come in batches. The first batch selects and jumps to result 0; later ones only raise
// the total, as from "1 / 3" to "1 / 12", and leave the view where the user has moved it.
void ZPdfWindow::onResultsArrived()
{
    m_resultCount = m_searchModel->rowCount(QModelIndex());
    if (m_currentResult < 0) {
        if (m_resultCount < 1)
            return;
        m_currentResult = 0;
        jumpToSearchResult(0);
    }
    updateSearchCount();
    // Later batches do not go through setSearch(), so the overlay needs a repaint to show the new
    // hits.
    m_selection->overlay()->update();
}

void ZPdfWindow::searchNext()
{
    if (m_resultCount <= 0)
        return;
    // Wraps at the end: with 5 results, index 4 is followed by 0.
    m_currentResult = (m_currentResult + 1) % m_resultCount;
    updateSearchCount();
    jumpToSearchResult(m_currentResult);
}

void ZPdfWindow::searchPrev()
{
    if (m_resultCount <= 0)
        return;
    // The count is added first because % in C++ keeps a negative sign. With 5 results, index 0
    // gives (0 + 5 - 1) % 5 = 4, the last one.
    m_currentResult = (m_currentResult + m_resultCount - 1) % m_resultCount;
    updateSearchCount();
    jumpToSearchResult(m_currentResult);
}

// The index must be a row of the model; callers check the count first. The overlay is told as
// well, so that it marks this hit in the stronger colour.
void ZPdfWindow::jumpToSearchResult(int index)
{
    const QModelIndex row = m_searchModel->index(index, 0);
    const int page = m_searchModel->data(row, int(QPdfSearchModel::Role::Page)).toInt();
    const QPointF location = m_searchModel->data(row, int(QPdfSearchModel::Role::Location)).toPointF();
    zmPdfJumpTo(m_view, m_document, page, location, 0, this);
    m_selection->overlay()->setSearch(m_searchModel, index);
    qCDebug(lcPdf) << "[Search] jump idx=" << index << "page=" << page << "loc=" << location;
}

void ZPdfWindow::onBookmarkActivated(const QModelIndex& index)
{
    jumpTo(index.data(kBookmarkPageRole).toInt());
}

// Searches depth first, each entry before its children and these before the next sibling, ignoring
// case. Of several entries with the same title, the first in the outline's order is found.
QModelIndex ZPdfWindow::findBookmark(const QString& title, const QModelIndex& parent) const
{
    for (int row = 0; row < m_bookmarkModel->rowCount(parent); ++row) {
        const QModelIndex index = m_bookmarkModel->index(row, 0, parent);
        if (index.data(Qt::DisplayRole).toString().compare(title, Qt::CaseInsensitive) == 0)
            return index;
        const QModelIndex inner = findBookmark(title, index);
        if (inner.isValid())
            return inner;
    }
    return {};
}

void ZPdfWindow::goToBookmark(const QString& title)
{
    const QModelIndex found = findBookmark(title, QModelIndex());
    // A title that matches no bookmark leaves the view where it is.
    if (found.isValid())
        onBookmarkActivated(found);
}

// The selection goes at every press, while only one of the steps below is taken: with the search
// bar open in full screen, it takes three presses to close the window.
void ZPdfWindow::escape()
{
    m_selection->clear();
    // The search bar first, then full screen; then, as every viewer window,
    // the window closes.
    if (!m_searchBar->isHidden()) {
        m_searchBar->hide();
        m_searchEdit->clear();
    } else if (isFullScreen()) {
        toggleFullScreen();
    } else {
        close();
    }
}

void ZPdfWindow::closeEvent(QCloseEvent* event)
{
    // Closed while a file is read: the read stops, and the window does not
    // come back for it.
    m_loader->cancel();
    m_showWhenOpened = false;
    ZDocumentWindow::closeEvent(event);
}

bool ZPdfWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event itself is passed on, so the view still scrolls and the selection
    // still follows the mouse.
    if (watched == m_view->viewport() && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseMove))
        m_titleBar->reveal();
    return QMainWindow::eventFilter(watched, event);
}
