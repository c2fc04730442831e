/*
 * Reads a document one spine item at a time in a web view, under a toolbar that fades in on hover.
 * The constructor builds the view, toolbar and timers, then hands the opened document to
 * `showDocument`, at once or when a background open ends. Buttons, paging and scrolling past a
 * chapter's edge meet in `goToSpine`, which sets `spineIndex` and `navigating` and starts a load;
 * `onUrlChanged` and `onLoadFinished` then end the navigation and place the scroll. A poll keeps
 * `scrollFraction` fresh for the label, and the destructor stores the position. Page scripts
 * answer later, so their callbacks check that the widget still exists.
 */
#include "ZInlineEpubWidget.h"

#include "ZEpubSessionStore.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZIconUtils.h"
#include "ZReaderDocument.h"
#include "ZReaderOpen.h"
#include "ZReaderPage.h"
#include "ZTheme.h"
#include "ZViewerCommons.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cmath>

// The view, toolbar and timers must exist before a document is shown, because `showDocument` loads
// into the view, rewrites the label and starts the poll timer.
ZInlineEpubWidget::ZInlineEpubWidget(const QString& path, const QHash<QString, QVariant>& settings, QWidget* parent)
    : QWidget(parent)
    , documentPath(path)
{
    handler = ZEpubUrlSchemeHandler::instance();

    view = new QWebEngineView(this);
    auto* page = new ZReaderPage(view);
    view->setPage(page);
    page->setBackgroundColor(QColor(ZTheme::isDark() ? QStringLiteral("#0E1A26") : QStringLiteral("#FFFFFF")));
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, [this](bool dark) {
        view->page()->setBackgroundColor(QColor(dark ? QStringLiteral("#0E1A26") : QStringLiteral("#FFFFFF")));
        // The background colour covers only what the page leaves unpainted, so the page is loaded
        // again with the new `dark` flag. A theme change that comes before the document needs no
        // reload, since `showDocument` sets the flag itself.
        if (document) {
            document->dark = dark;
            view->reload();
        }
    });
    QWebEngineScript scrollbar;
    scrollbar.setName(QStringLiteral("zepub-scrollbar"));
    scrollbar.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The application world shares the page's elements but not its script variables, so scripts of
    // the book and of the reader cannot clash by name.
    scrollbar.setWorldId(QWebEngineScript::ApplicationWorld);
    scrollbar.setSourceCode(ZReaderPage::styleInsertScript(ZReaderPage::scrollbarStyle()));
    page->scripts().insert(scrollbar);

    connect(view, &QWebEngineView::urlChanged, this, &ZInlineEpubWidget::onUrlChanged);
    connect(view, &QWebEngineView::loadFinished, this, &ZInlineEpubWidget::onLoadFinished);
    connect(page, &QWebEnginePage::scrollPositionChanged, this, &ZInlineEpubWidget::onScrollPositionChanged);

    toolbar = new QWidget(this);
    toolbar->setAttribute(Qt::WA_TranslucentBackground);
    // The mode picks what the label counts: 0 the chapter number, 1 the location in the whole
    // book, 2 the location within the chapter. In mode 1 the arrows also turn screens instead of
    // chapters.
    navMode = ZEpubSessionStore::openSettings().value(QStringLiteral("ui/navMode"), 0).toInt();
    const auto button = [this](const QString& text, const QString& style) {
        auto* b = new QToolButton(toolbar);
        b->setText(text);
        b->setStyleSheet(style);
        b->setCursor(Qt::ArrowCursor);
        return b;
    };
    prevButton = button(QStringLiteral("‹"), overlayCloseButtonStyleSheet());
    connect(prevButton, &QToolButton::clicked, this, &ZInlineEpubWidget::goToPrev);
    navLabel = button(QString(), overlayButtonStyleSheet());
    navLabel->setObjectName(QStringLiteral("navLabel"));
    navLabel->setToolTip(tr("Click to cycle display mode"));
    connect(navLabel, &QToolButton::clicked, this, [this] {
        // Cycles 0, 1, 2 and back to 0. The choice is written at once, so the next reader widget
        // starts in it.
        navMode = (navMode + 1) % 3;
        ZEpubSessionStore::openSettings().setValue(QStringLiteral("ui/navMode"), navMode);
        updateNavLabel();
    });
    nextButton = button(QStringLiteral("›"), overlayCloseButtonStyleSheet());
    connect(nextButton, &QToolButton::clicked, this, &ZInlineEpubWidget::goToNext);
    closeButton = button(QString(), overlayCloseButtonStyleSheet());
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("close"), Qt::white));
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QToolButton::clicked, this, &ZInlineEpubWidget::closeRequested);

    updateNavLabel();
    // One effect on the toolbar fades it with all its buttons. Both animations below drive this
    // same opacity, so one must be stopped before the other starts.
    opacity = new QGraphicsOpacityEffect(toolbar);
    opacity->setOpacity(0.0);
    toolbar->setGraphicsEffect(opacity);
    toolbar->hide();
    fadeIn = new QPropertyAnimation(opacity, "opacity", this);
    fadeIn->setDuration(150);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeOut = new QPropertyAnimation(opacity, "opacity", this);
    fadeOut->setDuration(400);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    // `finished` comes only when the fade runs to its end, not from `stop()`, so a fade
    // interrupted by `showToolbar` does not hide the toolbar.
    connect(fadeOut, &QPropertyAnimation::finished, toolbar, &QWidget::hide);
    hideTimer = new QTimer(this);
    hideTimer->setSingleShot(true);
    hideTimer->setInterval(3000);
    connect(hideTimer, &QTimer::timeout, this, &ZInlineEpubWidget::beginFadeOut);
    scrollPollTimer = new QTimer(this);
    scrollPollTimer->setInterval(500);
    connect(scrollPollTimer, &QTimer::timeout, this, &ZInlineEpubWidget::onScrollPoll);

    if (!ZReaderOpen::opensInBackground(path)) {
        showDocument(ZReaderOpen::open(path), settings);
        return;
    }
    // A Markdown file renders on the thread pool while the board answers.
    loadingLabel = ZReaderPage::loadingSheet(this, tr("Opening “%1”…").arg(QFileInfo(path).fileName()));
    placeView();
    // The sheet was made after the toolbar and would stack above it, covering the close button.
    toolbar->raise();
    using Watcher = QFutureWatcher<std::shared_ptr<ZReaderDocument>>;
    auto* watcher = new Watcher(this);
    // With this widget as the context, the callback is dropped if the widget goes away while the
    // file is still being rendered. The settings are captured by copy because the constructor's
    // reference will be gone by then.
    connect(watcher, &Watcher::finished, this, [this, watcher, path, settings] {
        watcher->deleteLater();
        // The sheet stays until the page has loaded, or says the file could
        // not be opened.
        const std::shared_ptr<ZReaderDocument> opened = watcher->result();
        // A null document loads nothing, and `onLoadFinished` hides the sheet only when there is a
        // document, so this message stays in view.
        if (!opened)
            loadingLabel->setText(tr("Could not open “%1”.").arg(QFileInfo(path).fileName()));
        showDocument(opened, settings);
    });
    // Set after the connection above, so that a render that ends quickly cannot finish unheard.
    watcher->setFuture(ZReaderOpen::openInBackground(path));
}

void ZInlineEpubWidget::showDocument(std::shared_ptr<ZReaderDocument> opened, const QHash<QString, QVariant>& settings)
{
    document = std::move(opened);
    if (document) {
        // Set before the load below, so that the first page is already served in the current
        // theme.
        document->dark = ZTheme::isDark();
        handler->setBook(document);
    }
    const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
    // Decides whether the destructor writes the position back.
    rememberPosition = context.persistPosition;
    if (document && document->isOpen() && !document->spine.isEmpty()) {
        const int last = int(document->spine.size()) - 1;
        switch (context.source) {
        case ZViewerOpenContext::ItemSettings:
            // `pageNum` counts from 1: 3 opens index 2, a missing value opens index 0, and 99 in a
            // book of ten items is held to 9. A fraction of -1 means there is no scroll position
            // to restore.
            spineIndex = qBound(0, settings.value(QStringLiteral("pageNum"), 1).toInt() - 1, last);
            pendingScrollFraction = -1.0;
            break;
        case ZViewerOpenContext::Stored: {
            const ZEpubPosition stored = ZEpubSessionStore::load(documentPath);
            if (stored.valid) {
                // The index is clamped because the file may have fewer items now than when the
                // position was saved. Without a valid stored position the book opens at the top of
                // its first item.
                spineIndex = qBound(0, stored.spineIndex, last);
                pendingScrollFraction = stored.scrollFraction;
                if (stored.zoom > 0)
                    view->setZoomFactor(stored.zoom);
            }
            break;
        }
        case ZViewerOpenContext::Thumbnail:
            spineIndex = qBound(0, context.spineIndex, last);
            pendingScrollFraction = context.scrollFrac;
            // A percentage becomes a factor, so 150 gives 1.5; 100 leaves the view's own factor
            // alone.
            if (context.zoomPercent != 100)
                view->setZoomFactor(context.zoomPercent / 100.0);
            break;
        }
        // Loads directly instead of through `goToSpine`, which may only follow once a place is
        // chosen; `pendingScrollFraction` waits for `onLoadFinished`, since a page has no height
        // to scroll before it is loaded.
        view->load(document->urlForSpineIndex(spineIndex));
    }

    updateNavLabel();
    if (document && document->isOpen())
        scrollPollTimer->start();
}

// The engine reports the scroll position and the contents size in view
// pixels, which grow with the zoom, while the page lays out in CSS pixels.
// The edge test and the stored fraction both work in CSS pixels, so "5
// pixels from the end" is the same stretch of text at every zoom.
double ZInlineEpubWidget::cssScrollY() const
{
    // At zoom 2, a reported 400 is 200 CSS pixels.
    return view->page()->scrollPosition().y() / view->zoomFactor();
}

// At zoom 2, contents of 2600 in a view 600 high give (2600 - 600) / 2 = 1000 CSS pixels. The
// result is zero or negative when the whole page fits, so callers must test it before dividing by
// it.
double ZInlineEpubWidget::cssScrollRange() const
{
    return (view->page()->contentsSize().height() - view->height()) / view->zoomFactor();
}

// The view is a child widget and is deleted only after this body has run, so its scroll position
// and zoom can still be read here. A page that fits the view has no range and is stored as
// fraction 0.
ZInlineEpubWidget::~ZInlineEpubWidget()
{
    if (rememberPosition && document && document->isOpen()) {
        const double range = cssScrollRange();
        const double fraction = range > 0 ? qBound(0.0, cssScrollY() / range, 1.0) : 0.0;
        ZEpubSessionStore::save(documentPath, ZEpubPosition{spineIndex, fraction, view->zoomFactor(), true});
    }
}

// Stops a running fade-out first, since its end would hide the toolbar again. Each call starts the
// fade-in over from fully transparent.
void ZInlineEpubWidget::showToolbar()
{
    fadeOut->stop();
    toolbar->show();
    toolbar->raise();
    fadeIn->stop();
    opacity->setOpacity(0.0);
    fadeIn->start();
}

void ZInlineEpubWidget::onGeometryUpdated(QPoint offset, QSize size)
{
    contentPos = offset;
    contentSize = size;
    placeView();
}

void ZInlineEpubWidget::placeView()
{
    // The initial size of -1 by -1 means that no geometry has been given yet, and the view fills
    // the widget. A size of zero counts as given.
    if (contentSize.width() < 0 || contentSize.height() < 0)
        view->setGeometry(rect());
    else
        view->setGeometry(QRect(contentPos, contentSize));
    if (loadingLabel)
        loadingLabel->setGeometry(view->geometry());
}

// Outside mode 1 this steps a whole chapter back and opens it at its end, so that reading
// backwards continues where the text joins. At the first chapter the index becomes -1, which
// `goToSpine` refuses.
void ZInlineEpubWidget::goToPrev()
{
    if (navMode == 1)
        pageBackward();
    else
        goToSpine(spineIndex - 1, true);
}

void ZInlineEpubWidget::goToNext()
{
    if (navMode == 1)
        pageForward();
    else
        goToSpine(spineIndex + 1, false);
}

// Also follows links clicked inside the page, which change the chapter without `goToSpine`. After
// `goToSpine` the index already matches, so the label is not written twice; a URL that belongs to
// no spine item leaves the index as it was.
void ZInlineEpubWidget::onUrlChanged(const QUrl& url)
{
    navigating = false;
    if (!document)
        return;
    const int index = document->spineIndexForUrl(url);
    if (index >= 0 && index != spineIndex) {
        spineIndex = index;
        updateNavLabel();
    }
}

// Cancels the countdown that `leaveEvent` starts, so the toolbar stays while the pointer is over
// the widget and fades three seconds after it leaves.
void ZInlineEpubWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hideTimer->stop();
    showToolbar();
}

void ZInlineEpubWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hideTimer->start();
}

void ZInlineEpubWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeView();
    repositionOverlays();
}

// The label's width follows its text, so each path ends by laying out the toolbar again.
void ZInlineEpubWidget::updateNavLabel()
{
    // The counts below need a document with at least one spine item, so a dash stands in for them
    // until then.
    if (!document || document->spine.isEmpty()) {
        navLabel->setText(QStringLiteral(" — "));
        repositionOverlays();
        return;
    }
    const QLocale locale;
    if (navMode == 0) {
        navLabel->setText(QStringLiteral("Ch. %1 / %2").arg(spineIndex + 1).arg(document->spine.size()));
        navLabel->setToolTip(tr("Chapter — click for book location"));
        prevButton->setToolTip(tr("Previous chapter"));
        nextButton->setToolTip(tr("Next chapter"));
    } else if (navMode == 1) {
        navLabel->setText(QStringLiteral("Loc %1 / %2")
                              .arg(locale.toString(document->locationAt(spineIndex, scrollFraction)),
                                  locale.toString(document->totalLocations())));
        navLabel->setToolTip(tr("Book location — click for chapter location"));
        prevButton->setToolTip(tr("Page back"));
        nextButton->setToolTip(tr("Page forward"));
    } else if (navMode == 2) {
        // Half way through a chapter of 40 locations reads 20 / 40, and the top reads 0.
        const int chapter = document->chapterLocations(spineIndex);
        navLabel->setText(
            QStringLiteral("In Ch. %1 / %2")
                .arg(locale.toString(int(std::round(scrollFraction * chapter))), locale.toString(chapter)));
        navLabel->setToolTip(tr("Location within chapter — click for chapter view"));
        prevButton->setToolTip(tr("Previous chapter"));
        nextButton->setToolTip(tr("Next chapter"));
    }
    repositionOverlays();
}

void ZInlineEpubWidget::repositionOverlays()
{
    const int w = width();
    if (w < 1)
        return;
    // A height of 0 means not measured yet. The arrows and the close button keep their content, so
    // their sizes are taken once; only the label is measured on each call.
    if (prevHeight == 0) {
        prevHeight = prevButton->sizeHint().height();
        prevWidth = prevButton->sizeHint().width();
        nextWidth = nextButton->sizeHint().width();
        closeWidth = closeButton->sizeHint().width();
    }
    const int h = prevHeight;
    const int wl = navLabel->sizeHint().width();
    // Positions are relative to the toolbar, which is inset by 6 pixels on both sides. With a
    // widget 400 wide, a previous button of 24 and a label of 80, the label starts at 28, the next
    // button at 112, and the close button ends at 388.
    toolbar->setGeometry(6, 6, w - 12, h);
    prevButton->setGeometry(0, 0, prevWidth, h);
    navLabel->setGeometry(prevWidth + 4, 0, wl, h);
    nextButton->setGeometry(prevWidth + wl + 8, 0, nextWidth, h);
    closeButton->setGeometry(w - 12 - closeWidth, 0, closeWidth, h);
    toolbar->raise();
}

// Stops the fade-in so that two animations do not write the opacity at once, then jumps to the
// value the fade-out starts from.
void ZInlineEpubWidget::beginFadeOut()
{
    fadeIn->stop();
    opacity->setOpacity(1.0);
    fadeOut->start();
}

// Asks the page itself how far it is scrolled, for the two label modes that show a location. With
// the top at 1500, a page 3600 high and a window of 600, the answer is 1500 / 3000 = 0.5; a page
// that fits answers 0.
void ZInlineEpubWidget::onScrollPoll()
{
    if (!document)
        return;
    // The result arrives after this method has returned, possibly after the widget is gone, so the
    // callback holds a guarded pointer and not `this`.
    QPointer<ZInlineEpubWidget> self(this);
    view->page()->runJavaScript(QStringLiteral("(function(){var top = window.scrollY || window.pageYOffset || 0;"
                                               "var range = document.documentElement.scrollHeight - "
                                               "window.innerHeight;return range > 0 ? top / range : 0;})()"),
        QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
            if (!self || !self->document)
                return;
            self->scrollFraction = qBound(0.0, result.toDouble(), 1.0);
            self->updateNavLabel();
        });
}

void ZInlineEpubWidget::goToSpine(int index, bool openAtEnd)
{
    // A request made during a navigation is dropped and not queued, so a quick double click or a
    // burst of scroll reports moves one chapter. An index outside the spine is ignored, so callers
    // may pass `spineIndex` plus or minus one unchecked.
    if (!document || index < 0 || navigating || index >= document->spine.size())
        return;
    navigating = true;
    bottomHits = 0;
    topHits = 0;
    scrollToEndOnLoad = openAtEnd;
    // Set before the load starts, so that `onUrlChanged` finds nothing to correct and the label
    // shows the target at once.
    spineIndex = index;
    view->load(document->urlForSpineIndex(index));
    updateNavLabel();
}

// The script tests for the end before it scrolls, so the press that reaches the end stays in the
// chapter and the next one leaves it. A step is 0.9 of the window, 540 of 600 pixels, which keeps
// some lines in view for the reader.
void ZInlineEpubWidget::pageForward()
{
    if (!document)
        return;
    QPointer<ZInlineEpubWidget> self(this);
    view->page()->runJavaScript(QStringLiteral("(function(){var atEnd = (window.scrollY || 0) + window.innerHeight >= "
                                               "document.documentElement.scrollHeight - 5;"
                                               "if (!atEnd) window.scrollBy(0, 0.9 * window.innerHeight); return "
                                               "atEnd;})()"),
        QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
            if (self && result.toBool())
                self->goToSpine(self->spineIndex + 1, false);
        });
}

// The mirror of `pageForward`: only a press made at the very top leaves the chapter, and the
// previous one then opens at its end.
void ZInlineEpubWidget::pageBackward()
{
    if (!document)
        return;
    QPointer<ZInlineEpubWidget> self(this);
    view->page()->runJavaScript(QStringLiteral("(function(){var atTop = (window.scrollY || 0) <= 0;"
                                               "if (!atTop) window.scrollBy(0, -0.9 * window.innerHeight); return "
                                               "atTop;})()"),
        QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
            if (self && result.toBool() && self->spineIndex > 0)
                self->goToSpine(self->spineIndex - 1, true);
        });
}

void ZInlineEpubWidget::onScrollPositionChanged(const QPointF& position)
{
    // Reports that come while another chapter is being opened say nothing about the reader's own
    // scrolling.
    if (!document || navigating)
        return;
    const double range = cssScrollRange();
    // A page that fits has no edges to cross; the toolbar arrows still leave it.
    if (range <= 0)
        return;
    const double y = position.y() / view->zoomFactor();
    const int last = int(document->spine.size()) - 1;
    // Both edges are 5 CSS pixels deep. A top edge of exactly 0 could never
    // see two reports in a row, since the engine reports only changes.
    if (y >= range - 5 && spineIndex < last) {
        // The first report at an edge only arms the counter and the second turns the chapter, so
        // merely arriving there does not. On a page with a range of 8, y = 4 lies in both edge
        // zones, and the bottom one wins because it is tested first.
        if (bottomHits++ > 0) {
            bottomHits = 0;
            goToSpine(spineIndex + 1, false);
        }
    } else if (y <= 5 && spineIndex >= 1) {
        if (topHits++ > 0) {
            topHits = 0;
            goToSpine(spineIndex - 1, true);
        }
    } else {
        // Leaving the edge disarms both counters, so the two reports must come without one from
        // the middle between them.
        bottomHits = 0;
        topHits = 0;
    }
}

void ZInlineEpubWidget::onLoadFinished(bool ok)
{
    // Done even when the load failed, so the sheet does not cover what the view shows instead.
    if (loadingLabel && document)
        loadingLabel->hide();
    if (!ok)
        return;
    navigating = false;
    bottomHits = 0;
    topHits = 0;
    // Opening at the end takes precedence over a restored position. The flag is cleared as it is
    // used, so a later load does not jump to the end.
    if (scrollToEndOnLoad) {
        scrollToEndOnLoad = false;
        view->page()->runJavaScript(QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"),
            QWebEngineScript::ApplicationWorld);
    } else if (pendingScrollFraction >= 0) {
        // Taken and cleared before use, so only one load restores it and later chapters start
        // where they should. The fraction is of the scrollable range: 0.25 of 2000 scrolls to 500.
        // Zero needs no script, as a new page starts at the top.
        const double fraction = pendingScrollFraction;
        pendingScrollFraction = -1.0;
        if (fraction > 0)
            view->page()->runJavaScript(QStringLiteral("(function(){  var r=document.documentElement.scrollHeight-"
                                                       "window.innerHeight;  if(r>0) window.scrollTo(0,r*%1);})()")
                                            .arg(fraction, 0, 'g', -1),
                QWebEngineScript::ApplicationWorld);
    }
}
