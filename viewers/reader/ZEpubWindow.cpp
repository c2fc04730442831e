/*
 * Shows one reader document in a web view, with floating controls, contents, search and zoom, and
 * keeps the reading place. Opening, directly or after a background render, goes through
 * takeDocument, which makes the document current and hands it to the URL scheme handler before the
 * view loads one of its addresses. Scroll offsets are known only through page scripts that answer
 * later, so they arrive by polling and chapter turns happen in callbacks. A requested place waits
 * in member fields until the view's urlChanged and loadFinished signals complete it.
 */
#include "ZEpubWindow.h"

#include "ZDesktop.h"
#include "ZEpubSessionStore.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZIconUtils.h"
#include "ZMarkdownBook.h"
#include "ZPrompt.h"
#include "ZReaderDocument.h"
#include "ZReaderOpen.h"
#include "ZTheme.h"
#include "ZViewerCommons.h"
#include "ZViewerControls.h"
#include "ZViewerSearchBar.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

#include <cmath>

namespace {

const QString kAppTitle = QStringLiteral("Zelmor Reader");
const QString kSettingsName = QStringLiteral("zepub");

const QString kStyleA = QStringLiteral(
    "QPushButton { color: #e0e0e0; background: rgba(255,255,255,8);  border: 1px solid rgba(255,255,255,25); "
    "border-radius: 3px;  padding: 1px 8px; font-size: 12px; }QPushButton:hover { background: rgba(255,255,255,20);  "
    "border-color: rgba(255,255,255,50); }");

// Halves go away from zero in both directions, 2.5 to 3 and -2.5 to -3, so stick movements up and
// down are equally long.
int roundHalfAway(double v)
{
    return int(std::round(v));
}

QColor pageBackground(bool dark)
{
    return QColor(dark ? QStringLiteral("#0E1A26") : QStringLiteral("#FFFFFF"));
}

// "a.xhtml#n1" gives "a.xhtml" and "n1"; without a '#' the second part is empty.
std::pair<QString, QString> splitHref(const QString& href)
{
    const qsizetype hash = href.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {href, QString()};
    return {href.left(hash), href.mid(hash + 1)};
}

} // namespace

ZEpubOverlay::ZEpubOverlay(QWidget* parent)
    : QWidget(parent)
{ }

void ZEpubOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The children are set one by one while the window is being built, so each may still be null. The
// controls and the search bar lie over the page, which keeps the full height, so showing or hiding
// them does not reflow the text.
void ZEpubOverlay::layoutChildren()
{
    const int w = width();
    const int h = height();
    if (view)
        view->setGeometry(0, 0, w, h);
    if (controls)
        controls->setGeometry(0, 0, w, 44);
    if (searchBar)
        searchBar->setGeometry(0, h - 36, w, 36);
    if (loading)
        loading->setGeometry(0, 0, w, h);
    if (grip) {
        const QSize s = grip->sizeHint();
        grip->setGeometry(w - s.width(), h - s.height(), s.width(), s.height());
        grip->raise();
    }
}

ZEpubWindow::ZEpubWindow(QWidget* parent)
    : ZDocumentWindow(kSettingsName, parent)
{
    setWindowTitle(kAppTitle);
    // Fetching the instance also installs the handler on the web profile, which has to happen
    // before the first book address is loaded.
    handler = ZEpubUrlSchemeHandler::instance();

    view = new QWebEngineView;
    auto* page = new ZReaderPage(view);
    view->setPage(page);
    page->setBackgroundColor(pageBackground(ZTheme::isDark()));
    page->setLinkTaker([this](const QUrl& url) { return followMarkdownLink(url); });

    setDroppedFiles([](const QString& path) { return ZReaderOpen::isSupported(path); },
        [this](const QString& path) { openBook(path, {}); });
    // Up and down scroll, left and right turn the chapter, the shoulders
    // zoom and X resets the zoom.
    setGamepadMoves({
        .up = [this] { runScript(QStringLiteral("window.scrollBy(0, -120);")); },
        .down = [this] { runScript(QStringLiteral("window.scrollBy(0,  120);")); },
        .left = [this] { goToPrev(); },
        .right = [this] { goToNext(); },
        .x = [this] { zoomReset(); },
        .lb = [this] { zoomBy(0.8); },
        .rb = [this] { zoomBy(1.25); },
        .leftStick =
            [this](float x, float y) {
                // A dead zone: a stick resting slightly off centre would otherwise send scripts to
                // the page without end. Both axes have to be inside it.
                if (std::abs(x) < 0.05f && std::abs(y) < 0.05f)
                    return;
                // Full deflection scrolls 20 pixels per report and half deflection 10.
                runScript(QStringLiteral("window.scrollBy(%1, %2);")
                              .arg(roundHalfAway(20.0 * x))
                              .arg(roundHalfAway(20.0 * y)));
            },
    });

    overlay = new ZEpubOverlay(this);
    view->setParent(overlay);
    overlay->view = view;

    // Book scripts are off, so the reader's own page scripts run in their
    // own world.
    const auto addScript = [page](const QString& name, const QString& css) {
        QWebEngineScript script;
        script.setName(name);
        // The scripts add style elements, so they wait until the document's structure exists.
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setSourceCode(ZReaderPage::styleInsertScript(css));
        page->scripts().insert(script);
    };
    addScript(QStringLiteral("zepub-scrollbar"), ZReaderPage::scrollbarStyle());
    // The controls cover the top 44 pixels of the page. The padding makes a jump to an anchor stop
    // 56 pixels down, below the bar and not under it.
    addScript(QStringLiteral("zepub-anchor-offset"), QStringLiteral("html{scroll-padding-top:56px;}"));

    // The web view passes input to child widgets of its own, so filtering the view alone would
    // miss wheel and mouse events. Children added later are caught in eventFilter.
    view->installEventFilter(this);
    for (QObject* child : view->children()) {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }

    // Has to come before setupTocDock, which adds its button to the control bar's layout.
    setupOverlay();
    setupSearchBar();
    setupTocDock();
    setCentralWidget(overlay);
    overlay->grip = new QSizeGrip(overlay);
    overlay->grip->setStyleSheet(QStringLiteral("QSizeGrip { background: transparent; }"));
    overlay->layoutChildren();

    scrollPollTimer = new QTimer(this);
    scrollPollTimer->setInterval(500);
    connect(scrollPollTimer, &QTimer::timeout, this, &ZEpubWindow::onScrollPoll);

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        // Window scope makes the keys work wherever the focus is in this window, the search field
        // and the contents tree included.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Left), &ZEpubWindow::goToPrev);
    shortcut(QKeySequence(Qt::Key_Right), &ZEpubWindow::goToNext);
    shortcut(QKeySequence::ZoomIn, [this] { zoomBy(1.25); });
    shortcut(QKeySequence::ZoomOut, [this] { zoomBy(0.8); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &ZEpubWindow::zoomReset);
    shortcut(QKeySequence::Open, &ZEpubWindow::openBookDialog);
    shortcut(QKeySequence::Find, &ZEpubWindow::toggleSearch);
    shortcut(QKeySequence(Qt::Key_F3), &ZEpubWindow::searchNext);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &ZEpubWindow::searchPrev);
    shortcut(QKeySequence(Qt::Key_F11), &ZEpubWindow::toggleFullScreen);
    shortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), &ZEpubWindow::toggleFullScreen);
    // The search bar first, then full screen; then, as every viewer window,
    // the window closes.
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (searchBar->isVisible())
            closeSearchBar();
        else if (isFullScreen())
            toggleFullScreen();
        else
            close();
    });

    connect(view, &QWebEngineView::urlChanged, this, &ZEpubWindow::onUrlChanged);
    connect(view, &QWebEngineView::loadFinished, this, &ZEpubWindow::onLoadFinished);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, &ZEpubWindow::onThemeChanged);

    ZEpubSessionStore::restoreGeometry(this);
    QSettings settings = ZEpubSessionStore::openSettings();
    navMode = settings.value(QStringLiteral("ui/navMode"), 0).toInt();
    progressMode = settings.value(QStringLiteral("ui/progressMode"), 0).toInt();
    // The settings can hold any number, while the code knows three navigation modes and two
    // progress modes; anything else falls back to the first.
    if (navMode < 0 || navMode > 2)
        navMode = 0;
    if (progressMode < 0 || progressMode > 1)
        progressMode = 0;
}

ZEpubWindow::~ZEpubWindow() = default;

// Fills the bar from left to right. The close button is added last, after the stretch, and
// setupTocDock counts on that place.
void ZEpubWindow::setupOverlay()
{
    controlsBar = new ZViewerTitleBar(overlay);
    controlsBar->setObjectName(QStringLiteral("controlsBar"));
    controlsBar->raise();
    overlay->controls = controlsBar;
    auto* layout = new QHBoxLayout(controlsBar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    const auto separator = [layout] {
        layout->addSpacing(6);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::VLine);
        line->setFixedWidth(1);
        line->setStyleSheet(QStringLiteral("QFrame { color: rgba(255,255,255,40); }"));
        layout->addWidget(line);
        layout->addSpacing(6);
    };
    const auto textButton = [](int minWidth, const QString& tip, const QString& name) {
        auto* b = new QPushButton(QStringLiteral(" — "));
        b->setFlat(true);
        b->setMinimumWidth(minWidth);
        b->setToolTip(tip);
        b->setStyleSheet(kStyleA);
        b->setObjectName(name);
        return b;
    };

    auto* open = viewerIconButton(QStringLiteral("folder_open"), QStringLiteral("Open book or document (Ctrl+O)"));
    connect(open, &QPushButton::clicked, this, &ZEpubWindow::openBookDialog);
    layout->addWidget(open);
    separator();
    auto* prev = viewerIconButton(QStringLiteral("navigate_before"), QStringLiteral("Previous chapter (←)"));
    connect(prev, &QPushButton::clicked, this, &ZEpubWindow::goToPrev);
    layout->addWidget(prev);
    navButton = textButton(
        140, QStringLiteral("Click to cycle: chapter → book location → chapter location"), QStringLiteral("navButton"));
    connect(navButton, &QPushButton::clicked, this, [this] {
        // Cycles 0 chapter, 1 book location, 2 chapter location. The mode is more than a display:
        // in mode 1 goToNext and goToPrev move by a screenful instead of a chapter.
        navMode = (navMode + 1) % 3;
        ZEpubSessionStore::openSettings().setValue(QStringLiteral("ui/navMode"), navMode);
        updateNavDisplay();
    });
    layout->addWidget(navButton);
    progressButton = textButton(
        90, QStringLiteral("Click to cycle: book progress → chapter position"), QStringLiteral("progressButton"));
    connect(progressButton, &QPushButton::clicked, this, [this] {
        progressMode = (progressMode + 1) % 2;
        ZEpubSessionStore::openSettings().setValue(QStringLiteral("ui/progressMode"), progressMode);
        updateProgressDisplay();
    });
    layout->addWidget(progressButton);
    auto* next = viewerIconButton(QStringLiteral("navigate_next"), QStringLiteral("Next chapter (→)"));
    connect(next, &QPushButton::clicked, this, &ZEpubWindow::goToNext);
    layout->addWidget(next);
    separator();
    auto* out = viewerIconButton(QStringLiteral("zoom_out"), QStringLiteral("Zoom out (Ctrl+-)"));
    connect(out, &QPushButton::clicked, this, &ZEpubWindow::zoomOut);
    layout->addWidget(out);
    zoomLabel = new QLabel(QStringLiteral(" 100% "));
    zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    zoomLabel->setMinimumWidth(52);
    zoomLabel->setAlignment(Qt::AlignCenter);
    zoomLabel->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
    layout->addWidget(zoomLabel);
    auto* in = viewerIconButton(QStringLiteral("zoom_in"), QStringLiteral("Zoom in (Ctrl++)"));
    connect(in, &QPushButton::clicked, this, &ZEpubWindow::zoomIn);
    layout->addWidget(in);
    separator();
    auto* search = viewerIconButton(QStringLiteral("search"), QStringLiteral("Find in chapter (Ctrl+F)"));
    connect(search, &QPushButton::clicked, this, &ZEpubWindow::toggleSearch);
    layout->addWidget(search);
    layout->addStretch();
    auto* close = viewerCloseButton(QStringLiteral("Close (Alt+F4)"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
    overlay->layoutChildren();
}

void ZEpubWindow::setupSearchBar()
{
    const ZViewerSearchBar parts = ZViewerSearchBar::build(overlay, QStringLiteral("Search in chapter…"));
    searchBar = parts.bar;
    searchBar->setObjectName(QStringLiteral("searchBar"));
    overlay->searchBar = searchBar;
    // Kept because searchNext and searchPrev repeat whatever text the field holds at that moment.
    searchField = parts.field;
    searchField->setObjectName(QStringLiteral("searchField"));
    parts.connectTo(this, &ZEpubWindow::onSearchTextChanged, &ZEpubWindow::searchNext, &ZEpubWindow::searchPrev);
    auto* close = viewerIconButton(QStringLiteral("close"), QStringLiteral("Close search (Esc)"));
    connect(close, &QPushButton::clicked, this, &ZEpubWindow::closeSearchBar);
    parts.finish(close);
}

void ZEpubWindow::setupTocDock()
{
    tocTree = new QTreeWidget;
    tocTree->setObjectName(QStringLiteral("tocTree"));
    connect(tocTree, &QTreeWidget::itemClicked, this, &ZEpubWindow::onTocItemClicked);
    tocDock = addViewerContentsDock(this, QStringLiteral("Table of Contents"), tocTree);
    tocDock->setObjectName(QStringLiteral("tocDock"));

    auto* toggle = viewerIconButton(QStringLiteral("bookmarks"), QStringLiteral("Show/hide contents"));
    toggle->setObjectName(QStringLiteral("contentsButton"));
    connect(toggle, &QPushButton::clicked, this, [this] { tocDock->setVisible(!tocDock->isVisible()); });
    // The cast holds because setupOverlay gave the bar a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(controlsBar->layout());
    // The last item is the close button, so inserting at count minus one puts the toggle just
    // before it.
    layout->insertWidget(layout->count() - 1, toggle);
}

// Switching it on also stops the book already open from having its place saved. Switching it off
// does not bring saving back; that is decided anew in showDocument.
void ZEpubWindow::setPickingCapture(bool picking)
{
    pickingCapture = picking;
    if (picking)
        rememberPosition = false;
}

// For a file opened in the background, true means only that the opening has started. A failure is
// then reported by the callback, after this has returned.
bool ZEpubWindow::openBook(const QString& path, const QHash<QString, QVariant>& settings)
{
    // Makes any background opening still running out of date, also when the new file is opened
    // directly.
    ++openGeneration;
    if (!ZReaderOpen::opensInBackground(path) || !ZMarkdownBook::mayOpen(path)) {
        // An outdated opening returns without clearing this flag or the loading sheet, so both are
        // reset here.
        openingInBackground = false;
        setLoading(QString());
        return showDocument(ZReaderOpen::open(path), path, settings);
    }
    // A Markdown file renders on the thread pool while the window answers;
    // the document shown so far stays (under the loading sheet) until the new
    // one is ready, and a later open wins over this one.
    openInBackground(
        path, ZReaderOpen::openInBackground(path), [this, path, settings](std::shared_ptr<ZReaderDocument> opened) {
            return showDocument(std::move(opened), path, settings);
        });
    return true;
}

// The caller raises openGeneration first; the value taken here is what tells this opening from a
// later one.
void ZEpubWindow::openInBackground(
    const QString& path, const Opening& opening, std::function<bool(std::shared_ptr<ZReaderDocument>)> show)
{
    const int generation = openGeneration;
    setLoading(path);
    openingInBackground = true;
    using Watcher = QFutureWatcher<std::shared_ptr<ZReaderDocument>>;
    // Owned by the window, so closing the window during a render takes the watcher and its
    // callback away.
    auto* watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, generation, show = std::move(show)] {
        watcher->deleteLater();
        // A newer opening owns the flag and the sheet by now, so a late result is dropped without
        // touching either.
        if (generation != openGeneration)
            return;
        openingInBackground = false;
        // On success the sheet stays up until onLoadFinished hides it, which avoids a glimpse of
        // the old page. On failure no load follows, so it is hidden here.
        if (!show(watcher->result()))
            setLoading(QString());
    });
    // Set after the connection, so that a future which has already finished still reports.
    watcher->setFuture(opening);
}

// Returns true when the window opens the target itself, and false to leave the link to the page.
// The host check keeps links to other sites out of the Markdown handling.
bool ZEpubWindow::followMarkdownLink(const QUrl& url)
{
    auto* markdown = dynamic_cast<ZMarkdownBook*>(document.get());
    if (!markdown || url.host() != document->host)
        return false;
    const QString bookPath = ZReaderDocument::bookPathForUrl(url);
    const QString file = markdown->resolve(bookPath);
    // A link within the page shown, or to a file that is not there, goes
    // as the page takes it.
    if (file.isEmpty() || file == markdown->entryFilePath() || !ZMarkdownBook::mayOpen(file))
        return false;
    // From here on the opening is certain, so an earlier background opening loses its claim; the
    // checks above leave it running.
    ++openGeneration;
    openInBackground(file, ZReaderOpen::openMarkdownEntryInBackground(markdown->folder(), bookPath),
        [this, file, url](
            std::shared_ptr<ZReaderDocument> opened) { return showFollowed(std::move(opened), file, url); });
    return true;
}

// The follow-up to a link, with no start place to work out: zoom and the choice to remember the
// place carry over from the document before.
bool ZEpubWindow::showFollowed(std::shared_ptr<ZReaderDocument> opened, const QString& path, const QUrl& link)
{
    if (!takeDocument(std::move(opened), path))
        return false;
    // Drops a scroll still waiting, so that the link's fragment alone decides where the page
    // stands.
    pendingScrollFraction = -1.0;
    QUrl page = document->urlForSpineIndex(0);
    // Handed over in encoded form, so that percent codes in the link are not encoded a second
    // time.
    if (link.hasFragment())
        page.setFragment(link.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    view->load(page);
    updateNavDisplay();
    updateProgressDisplay();
    return true;
}

// A path puts up the loading sheet, an empty one takes it down. Taking it down only hides the
// label, so the pointer stays valid for the layout.
void ZEpubWindow::setLoading(const QString& path)
{
    if (path.isEmpty()) {
        if (loadingLabel)
            loadingLabel->hide();
        return;
    }
    const QString text = QStringLiteral("Opening “%1”…").arg(QFileInfo(path).fileName());
    // Made again each time, in the colours of the theme now.
    delete loadingLabel;
    loadingLabel = ZReaderPage::loadingSheet(overlay, text);
    overlay->loading = loadingLabel;
    // The new sheet has no size yet; this stretches it over the whole overlay.
    overlay->layoutChildren();
    loadingLabel->show();
    loadingLabel->raise();
    // Raised after the sheet, which has just gone to the top, so the window can still be closed,
    // moved and resized during a long opening.
    controlsBar->raise();
    overlay->grip->raise();
}

// The common last step of opening. Both refusals come before any member is changed, so after a
// failure the document shown so far stays in use.
bool ZEpubWindow::takeDocument(std::shared_ptr<ZReaderDocument> opened, const QString& path)
{
    if (!opened) {
        ZPrompt::warning(this, kAppTitle,
            QStringLiteral("Could not open \"%1\".\n\nThe file is missing, unreadable, or not a valid EPUB or Markdown "
                           "document.")
                .arg(QFileInfo(path).fileName()),
            ZPrompt::Ok);
        return false;
    }
    if (opened->readableChapters == 0) {
        // Chapters refused as too large or damaged would leave a blank page.
        ZPrompt::warning(this, kAppTitle,
            QStringLiteral("Could not read \"%1\".\n\nNone of its chapters can be read; the file may be damaged.")
                .arg(QFileInfo(path).fileName()),
            ZPrompt::Ok);
        return false;
    }
    // Set before the first load, because the theme is worked into a page at the moment it is
    // served.
    opened->dark = ZTheme::isDark();
    document = std::move(opened);
    // Comes after the assignment above, which let go of the old document, so the handler can drop
    // it if nobody else holds it. It also gives the new document its host, so addresses may be
    // built only after this.
    handler->setBook(document);
    documentPath = path;
    spineIndex = 0;
    // Ends a chapter turn of the old document that may not have reported back; left set, goToSpine
    // would refuse to move.
    navigating = false;
    bottomHits = 0;
    topHits = 0;
    updateWindowTitle();
    populateToc();
    return true;
}

// Picks the start place by where the request came from: the item's settings, the stored place or a
// thumbnail. The place is only noted here, and the scroll part is applied when the page has
// loaded.
bool ZEpubWindow::showDocument(
    std::shared_ptr<ZReaderDocument> opened, const QString& path, const QHash<QString, QVariant>& settings)
{
    if (!takeDocument(std::move(opened), path))
        return false;

    const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
    rememberPosition = context.persistPosition && !pickingCapture;
    // Zero for an empty spine too, so the qBound calls below do not get an upper limit under the
    // lower one.
    const int last = document->spine.size() < 2 ? 0 : int(document->spine.size()) - 1;
    switch (context.source) {
    case ZViewerOpenContext::ItemSettings:
        // Page numbers count from 1 and the spine from 0: pageNum 3 opens index 2, and a value
        // below 1 opens the first chapter.
        if (settings.value(QStringLiteral("isPageNum")).toBool())
            spineIndex = qBound(0, settings.value(QStringLiteral("pageNum"), 1).toInt() - 1, last);
        // A negative fraction means that no scroll is waiting.
        pendingScrollFraction = -1.0;
        break;
    case ZViewerOpenContext::Stored: {
        const ZEpubPosition stored = ZEpubSessionStore::load(path);
        if (stored.valid) {
            if (stored.zoom != zoom) {
                // A stored zoom may be out of range, so it is held to the same limits as zoomBy,
                // 25 to 500 percent.
                zoom = qBound(0.25, stored.zoom, 5.0);
                applyZoom();
            }
            spineIndex = qBound(0, stored.spineIndex, last);
            pendingScrollFraction = stored.scrollFraction;
        } else {
            pendingScrollFraction = -1.0;
        }
        break;
    }
    case ZViewerOpenContext::Thumbnail:
        spineIndex = qBound(0, context.spineIndex, last);
        pendingScrollFraction = context.scrollFrac;
        // At exactly 100 the window's current zoom is left as it is; 150 sets a factor of 1.5.
        if (context.zoomPercent != 100) {
            zoom = qBound(0.25, context.zoomPercent / 100.0, 5.0);
            applyZoom();
        }
        break;
    }
    if (!document->spine.isEmpty())
        view->load(document->urlForSpineIndex(spineIndex));
    updateNavDisplay();
    updateProgressDisplay();
    revealControls();
    scrollPollTimer->start();
    return true;
}

int ZEpubWindow::currentSpineIndex() const
{
    return spineIndex;
}

// The value of the last poll, so it can lag behind the page by about half a second.
double ZEpubWindow::currentScrollFraction() const
{
    return scrollFraction;
}

int ZEpubWindow::currentZoomPercent() const
{
    return roundHalfAway(zoom * 100);
}

void ZEpubWindow::goToIndex(int index, double fraction)
{
    // Set before the load starts, since onLoadFinished reads it. Zero needs no scroll, because a
    // new page opens at its top.
    pendingScrollFraction = qBound(0.0, fraction, 1.0);
    goToSpine(index);
}

void ZEpubWindow::setZoomPercent(int percent)
{
    zoom = qBound(0.25, percent / 100.0, 5.0);
    applyZoom();
}

// Sets both the page and the label, so a change of `zoom` has to be followed by this call.
void ZEpubWindow::applyZoom()
{
    view->setZoomFactor(zoom);
    zoomLabel->setText(QStringLiteral(" %1% ").arg(roundHalfAway(zoom * 100)));
}

QPixmap ZEpubWindow::grabContentPixmap()
{
    // The page area as the widget paints it, without the controls over it.
    controlsBar->hide();
    // Lets the hidden bar disappear from the screen before the grab. Other waiting events run here
    // as well, so the window's state may change during this call.
    QCoreApplication::processEvents();
    return view->grab();
}

void ZEpubWindow::openBookDialog()
{
    const QString path = ZPrompt::openFileName(
        this, QStringLiteral("Open"), QString(), viewerFileDialogFilter(readerViewerDescriptor()));
    if (!path.isEmpty())
        openBook(path, {});
}

void ZEpubWindow::goToNext()
{
    if (navMode == 1)
        pageForward();
    else
        goToSpine(spineIndex + 1);
}

void ZEpubWindow::goToPrev()
{
    if (navMode == 1)
        pageBackward();
    else
        goToSpine(spineIndex - 1);
}

// Ignores a call while a turn is under way, so held keys do not skip chapters; onUrlChanged lifts
// the block. An index outside the spine is ignored too, which lets callers pass one step beyond
// either end.
void ZEpubWindow::goToSpine(int index)
{
    if (!document || index < 0 || navigating || index >= document->spine.size())
        return;
    navigating = true;
    bottomHits = 0;
    topHits = 0;
    // Set ahead of the load so the display changes at once; onUrlChanged confirms it from the
    // address.
    spineIndex = index;
    view->load(document->urlForSpineIndex(index));
    updateNavDisplay();
}

// The one place that learns of each kind of move, including clicks in the contents and links
// inside a page, which do not go through goToSpine.
void ZEpubWindow::onUrlChanged(const QUrl& url)
{
    navigating = false;
    if (!document)
        return;
    const int index = document->spineIndexForUrl(url);
    if (index >= 0) {
        spineIndex = index;
        updateNavDisplay();
        updateProgressDisplay();
    } else if (auto* markdown = dynamic_cast<ZMarkdownBook*>(document.get())) {
        const QString path = ZReaderDocument::bookPathForUrl(url);
        // A Markdown document can move on to another file of its folder. The entry, title and
        // contents switch with it, and documentPath too, so the place is later saved under the
        // file now shown.
        if (url.scheme() == QLatin1String("epub") && ZMarkdownBook::isMarkdownPath(path) && markdown->setEntry(path)) {
            documentPath = markdown->entryFilePath();
            updateWindowTitle();
            populateToc();
            spineIndex = 0;
            updateNavDisplay();
            updateProgressDisplay();
        }
    }
    // Comes last because the contents tree may just have been rebuilt, which loses its selection.
    syncTocToUrl(url);
}

void ZEpubWindow::onLoadFinished(bool ok)
{
    // While a background opening runs, the finished load is still the old document's, and the
    // sheet has to stay for the new one.
    if (!openingInBackground)
        setLoading(QString());
    if (!ok)
        return;
    // Set when going back a chapter. It comes before a waiting fraction, so reading backwards
    // continues at the end of the previous chapter.
    if (scrollToEndOnLoad) {
        scrollToEndOnLoad = false;
        runScript(QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"));
    } else if (pendingScrollFraction > 0) {
        const double fraction = pendingScrollFraction;
        // Cleared before it is used, so that the next load does not jump to the same fraction
        // again.
        pendingScrollFraction = -1.0;
        ZEpubSessionStore::restoreScroll(view->page(), fraction);
    }
}

void ZEpubWindow::onThemeChanged(bool dark)
{
    view->page()->setBackgroundColor(pageBackground(dark));
    if (!document)
        return;
    document->dark = dark;
    // Reloading starts at the top, so the last polled fraction is queued to bring the reader back.
    // The reload is needed because pages get their colours when they are served.
    pendingScrollFraction = scrollFraction;
    view->reload();
}

void ZEpubWindow::updateWindowTitle()
{
    if (document && !document->title.isEmpty())
        setWindowTitle(document->title + QStringLiteral(" — ") + kAppTitle);
    else
        setWindowTitle(kAppTitle);
}

// The answer arrives later, through the event loop, so callers that pass `done` guard the window
// with a QPointer. Scripts run in the reader's own world because the book's are off.
void ZEpubWindow::runScript(const QString& script, const std::function<void(const QVariant&)>& done)
{
    if (done)
        view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, done);
    else
        view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void ZEpubWindow::onScrollPoll()
{
    if (!document)
        return;
    QPointer<ZEpubWindow> self(this);
    // 500 pixels down a 2500 pixel page in a 500 pixel window is 500 / 2000, or 0.25. A page that
    // fits its window counts as 0, which avoids a division by zero.
    runScript(QStringLiteral("(function(){var top = window.scrollY || window.pageYOffset || 0;"
                             "var range = document.documentElement.scrollHeight - window.innerHeight;"
                             "return range > 0 ? top / range : 0;})()"),
        [self](const QVariant& result) {
            if (!self || !self->document)
                return;
            self->scrollFraction = qBound(0.0, result.toDouble(), 1.0);
            self->updateNavDisplay();
            self->updateProgressDisplay();
        });
}

// One script both checks for the end and scrolls, so a step either moves the page or turns the
// chapter, not both. Moving 0.9 of the window keeps a tenth of the old text in sight, and the 5
// pixels allow for fractional offsets.
void ZEpubWindow::pageForward()
{
    if (!document)
        return;
    QPointer<ZEpubWindow> self(this);
    runScript(QStringLiteral("(function(){var atEnd = (window.scrollY || 0) + window.innerHeight >= "
                             "document.documentElement.scrollHeight - 5;"
                             "if (!atEnd) window.scrollBy(0, 0.9 * window.innerHeight); return atEnd;})()"),
        [self](const QVariant& result) {
            // In the last chapter goToSpine refuses the index beyond the end, so the page just
            // stays there.
            if (self && result.toBool())
                self->goToSpine(self->spineIndex + 1);
        });
}

void ZEpubWindow::pageBackward()
{
    if (!document)
        return;
    QPointer<ZEpubWindow> self(this);
    runScript(QStringLiteral("(function(){var atTop = (window.scrollY || 0) <= 0;"
                             "if (!atTop) window.scrollBy(0, -0.9 * window.innerHeight); return atTop;})()"),
        [self](const QVariant& result) {
            // The index is checked before the flag is set; in the first chapter no load would
            // follow to use it up, and some later page would open at its end.
            if (self && result.toBool() && self->spineIndex > 0) {
                self->scrollToEndOnLoad = true;
                self->goToSpine(self->spineIndex - 1);
            }
        });
}

// Called shortly after a wheel step down. The chapter turns on the second step that finds the page
// at its bottom, so the step that arrives there does not turn it by surprise.
void ZEpubWindow::checkScrollBottom()
{
    if (!document || navigating || spineIndex >= document->spine.size() - 1)
        return;
    QPointer<ZEpubWindow> self(this);
    runScript(QStringLiteral("document.documentElement.scrollHeight - (window.scrollY || window.pageYOffset || 0) "
                             "<= window.innerHeight + 5"),
        [self](const QVariant& result) {
            if (!self)
                return;
            if (!result.toBool()) {
                self->bottomHits = 0;
                return;
            }
            // Compares before counting: the first hit sees 0 and only raises it to 1, the second
            // sees 1 and turns. A step that is not at the bottom puts it back to 0.
            if (self->bottomHits++ > 0) {
                self->bottomHits = 0;
                if (self->navMode == 1)
                    self->pageForward();
                else
                    self->goToSpine(self->spineIndex + 1);
            }
        });
}

// The counterpart for wheel steps up, again with two hits at the edge. The first chapter is left
// out, as nothing comes before it.
void ZEpubWindow::checkScrollTop()
{
    if (!document || navigating || spineIndex < 1)
        return;
    QPointer<ZEpubWindow> self(this);
    runScript(QStringLiteral("(window.scrollY || window.pageYOffset || 0) <= 0"), [self](const QVariant& result) {
        if (!self)
            return;
        if (!result.toBool()) {
            self->topHits = 0;
            return;
        }
        if (self->topHits++ > 0) {
            self->topHits = 0;
            // Makes the previous chapter open at its end, where reading backwards goes on.
            self->scrollToEndOnLoad = true;
            self->goToSpine(self->spineIndex - 1);
        }
    });
}

// Runs on each poll as well as on each move, so it only formats what the members hold and asks
// nothing of the page.
void ZEpubWindow::updateNavDisplay()
{
    if (!document || document->spine.isEmpty()) {
        navButton->setText(QStringLiteral(" — "));
        return;
    }
    const QLocale locale;
    if (navMode == 1) {
        navButton->setText(QStringLiteral("Loc %1 / %2")
                               .arg(locale.toString(document->locationAt(spineIndex, scrollFraction)),
                                   locale.toString(document->totalLocations())));
        navButton->setToolTip(QStringLiteral("Book location — click for chapter location"));
    } else if (navMode == 2) {
        const int chapter = document->chapterLocations(spineIndex);
        // In a chapter of 40 locations, a fraction of 0.5 shows "In Ch. 20 / 40".
        navButton->setText(
            QStringLiteral("In Ch. %1 / %2")
                .arg(locale.toString(roundHalfAway(scrollFraction * chapter)), locale.toString(chapter)));
        navButton->setToolTip(QStringLiteral("Location within chapter — click for chapter view"));
    } else {
        // The spine index counts from 0 and the display from 1.
        navButton->setText(QStringLiteral("Ch. %1 / %2").arg(spineIndex + 1).arg(document->spine.size()));
        navButton->setToolTip(QStringLiteral("Chapter — click for book location"));
    }
}

void ZEpubWindow::updateProgressDisplay()
{
    if (!document || document->spine.isEmpty()) {
        progressButton->setText(QStringLiteral(" — "));
        return;
    }
    if (progressMode == 1) {
        progressButton->setText(QStringLiteral("Ch. %1%").arg(roundHalfAway(100 * scrollFraction)));
        progressButton->setToolTip(QStringLiteral("Chapter position — click to switch to book progress"));
    } else {
        // Measured in locations, not chapters, so long chapters weigh more: location 30 of 120
        // shows "Book 25%".
        const double percent
            = 100.0 * document->locationAt(spineIndex, scrollFraction) / double(document->totalLocations());
        progressButton->setText(QStringLiteral("Book %1%").arg(roundHalfAway(percent)));
        progressButton->setToolTip(QStringLiteral("Book progress — click to switch to chapter position"));
    }
}

void ZEpubWindow::zoomBy(double factor)
{
    zoom *= factor;
    // Keeps the factor between 0.25 and 5: 4.5 times 1.25 would be 5.625 and becomes 5. The steps
    // 1.25 and 0.8 undo each other, so in and out again returns to the old zoom unless a limit cut
    // in.
    zoom = zoom > 5.0 ? 5.0 : qMax(zoom, 0.25);
    applyZoom();
}

void ZEpubWindow::zoomReset()
{
    zoom = 1.0;
    applyZoom();
}

void ZEpubWindow::closeSearchBar()
{
    searchBar->hide();
    // Searching for an empty text clears the marks the last search left on the page.
    view->findText(QString());
}

void ZEpubWindow::toggleSearch()
{
    if (searchBar->isHidden()) {
        searchBar->show();
        searchBar->raise();
        searchField->setFocus(Qt::OtherFocusReason);
        // Selects the old text so that typing replaces it, while F3 can still repeat it.
        searchField->selectAll();
    } else {
        closeSearchBar();
    }
}

void ZEpubWindow::onSearchTextChanged(const QString& text)
{
    view->findText(text);
}

void ZEpubWindow::searchNext()
{
    // Searching again for the same text moves on to the next match.
    view->findText(searchField->text());
}

void ZEpubWindow::searchPrev()
{
    view->findText(searchField->text(), QWebEnginePage::FindBackward);
}

void ZEpubWindow::revealControls()
{
    controlsBar->reveal();
}

// Recurses the way the entries nest; a null parent puts items at the top level. The href goes into
// the user role, where clicks and syncTocToUrl look for it.
static void addTocItems(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<ZReaderDocument::TocEntry>& entries)
{
    for (const auto& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entry.title);
        item->setData(0, Qt::UserRole, entry.href);
        addTocItems(item, tree, entry.children);
    }
}

void ZEpubWindow::populateToc()
{
    tocTree->clear();
    if (!document)
        return;
    addTocItems(nullptr, tocTree, document->toc);
    tocTree->expandAll();
    // The dock opens by itself for a document with contents and closes for one without; the button
    // can still change that until the next call.
    tocDock->setVisible(!document->toc.isEmpty());
}

void ZEpubWindow::onTocItemClicked(QTreeWidgetItem* item, int)
{
    if (!item || !document)
        return;
    const QString href = item->data(0, Qt::UserRole).toString();
    // Headings that only group other entries have no target.
    if (href.isEmpty())
        return;
    const auto [path, fragment] = splitHref(href);
    // Loads directly and leaves spineIndex to onUrlChanged, since an entry may point into the
    // middle of a chapter or to a page outside the spine.
    view->load(document->urlForPath(path, fragment));
}

// Prefers the entry with the page's fragment and otherwise takes the first one for the file. With
// entries "ch1.xhtml" and "ch1.xhtml#s2", an address ending in "#s2" selects the second and one
// ending in "#s9" the first.
void ZEpubWindow::syncTocToUrl(const QUrl& url)
{
    if (!document || tocTree->topLevelItemCount() == 0)
        return;
    const QString pagePath = ZReaderDocument::bookPathForUrl(url);
    const QString pageFragment = url.fragment();
    QTreeWidgetItem* firstPath = nullptr;
    QTreeWidgetItem* exact = nullptr;
    for (QTreeWidgetItemIterator it(tocTree); *it; ++it) {
        const auto [path, fragment] = splitHref((*it)->data(0, Qt::UserRole).toString());
        if (path != pagePath)
            continue;
        if (!firstPath)
            firstPath = *it;
        if (!pageFragment.isEmpty() && fragment == pageFragment)
            exact = *it;
    }
    QTreeWidgetItem* chosen = exact ? exact : firstPath;
    // Leaving an entry that is already current alone keeps the tree from jumping while the reader
    // scrolls through it.
    if (chosen && chosen != tocTree->currentItem()) {
        // The selection follows the page here, so the tree must not report it as a choice made by
        // the reader.
        const QSignalBlocker block(tocTree);
        tocTree->setCurrentItem(chosen);
        tocTree->scrollToItem(chosen, QAbstractItemView::PositionAtCenter);
    }
}

bool ZEpubWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The web view can add its input widget at any time, so new children get the filter too. The
    // child may still be under construction, which is why it is only asked whether it is a widget.
    if (event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
        return QMainWindow::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events on the control bar and its buttons pass through untouched, so a wheel turn over the
    // bar neither zooms nor turns a chapter.
    if (widget && (widget == controlsBar || controlsBar->isAncestorOf(widget)))
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Taken before the page can see the key. Press and release are both swallowed, but only
        // the press toggles, so one stroke switches once.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
            if (event->type() == QEvent::KeyPress)
                toggleFullScreen();
            return true;
        }
        break;
    case QEvent::MouseMove:
        revealControls();
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Returns true so that the page does not also scroll or zoom by the same wheel step.
            zoomBy(dy >= 1 ? 1.25 : 0.8);
            return true;
        }
        // The event still goes on to the page, which scrolls in its own time. The 50 ms let that
        // happen before the edge is checked.
        if (dy < 0)
            QTimer::singleShot(50, this, &ZEpubWindow::checkScrollBottom);
        else if (dy > 0)
            QTimer::singleShot(50, this, &ZEpubWindow::checkScrollTop);
        revealControls();
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closing stops the scroll poll; the place is kept where the reader left it.
void ZEpubWindow::storePosition()
{
    scrollPollTimer->stop();
    // Saves nothing for a capture, for an opening that asked not to be remembered or for a closed
    // document. The fraction is the last polled one, so no script has to answer while the window
    // is closing.
    if (rememberPosition && !documentPath.isEmpty() && document && document->isOpen())
        ZEpubSessionStore::save(documentPath, ZEpubPosition{spineIndex, scrollFraction, zoom, true});
}
