/*
 * Runs the frameless web window: one web view beneath a cover, toolbar, close button and spinner,
 * reused from address to address. loadUrl() picks video or plain page mode from the address, and
 * m_videoMode then decides which controls show, under which name the window state is kept, and how
 * wheel, keys, mouse drags and controller buttons act. Events for the view and its child widgets
 * pass through eventFilter() first. Full-screen switches by key, page or controller meet in
 * setWindowFullScreen(). Hiding the window from the program saves its state and swaps the page for
 * a blank one.
 */
#include "ZWebWindow.h"

#include "ZFadeWidget.h"
#include "ZLogging.h"
#include "ZTargetResolve.h"
#include "ZViewerControls.h"
#include "ZViewerWindowState.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"
#include "ZWebVideo.h"
#include "ZWebWindowParts.h"
#include "ZWindowGrab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <cmath>

namespace {

// QSettings cannot be copied; returning it by value works because C++17 builds the object directly
// in the caller.
QSettings appSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

const QString ToolbarHiddenKey = QStringLiteral("web/toolbarHidden");

// Clicks the innermost focused element unless it takes typed text; answers
// whether it clicked.
QString activationScript()
{
    // document.activeElement stops at the host of a shadow root, so the loop walks down to the
    // element that really has the focus. An input without a type attribute counts as text and
    // gives false, while a checkbox is clicked. On false, activateFocusedElement() sends Return
    // instead.
    return QStringLiteral(
        "(function(){var e=document.activeElement;"
        "while(e&&e.shadowRoot&&e.shadowRoot.activeElement){e=e.shadowRoot.activeElement;}"
        "if(!e||e===document.body||e===document.documentElement)return false;"
        "var t=e.tagName;if(t==='TEXTAREA'||t==='SELECT'||e.isContentEditable)return false;"
        "if(t==='INPUT'){var y=(e.getAttribute('type')||'text').toLowerCase();"
        "if(['button','submit','reset','checkbox','radio','image','file','color'].indexOf(y)<0)return false;}"
        "e.click();return true;})()");
}

// Keeps a mouse drag from moving a window that fills the screen.
bool isWholeScreenState(const QWidget* w)
{
    return w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

} // namespace

ZWebWindow::ZWebWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Zelmor Web Viewer"));
    setAcceptDrops(false);
    statusBar()->hide();
    m_toolbarHidden = appSettings().value(ToolbarHiddenKey, false).toBool();

    m_view = new QWebEngineView;
    auto* page = new ZWebEnginePage(ZWebProfile::instance(), m_view);
    page->setBackgroundColor(Qt::black);
    m_view->setPage(page);

    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // A failed load must not uncover the view: the cover stays, and the loadingChanged handler
        // below writes the reason on it.
        if (!ok)
            return;
        m_spinner->stop();
        // The cover and the spinner leave in the next turn of the event
        // loop, still before the window is next drawn. A page loaded in the
        // meantime keeps them up, instead of making the window compose the
        // whole web view twice, once without them and once with them again.
        const quint64 load = m_loadCount;
        QMetaObject::invokeMethod(
            this,
            [this, load] {
                // Suppose load 3 has finished and this call is queued with load = 3. If loadUrl()
                // raises the count to 4 before the call runs, the numbers differ and the cover
                // stays up for the new page.
                if (load != m_loadCount)
                    return;
                m_spinner->hide();
                m_cover->hide();
            },
            Qt::QueuedConnection);
    });
    connect(page, &QWebEnginePage::fullScreenRequested, this, &ZWebWindow::onFullScreenRequested);
    connect(m_view, &QWebEngineView::titleChanged, this, &ZWebWindow::setWindowTitle);
    connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        // The signal is connected before setupToolbar() makes the bar, hence the null check. While
        // the bar has the focus its text is left alone, so an address being typed is not
        // overwritten.
        if (m_addressBar && !m_addressBar->hasFocus())
            m_addressBar->setText(url.toDisplayString());
    });

    // Page input lands on child widgets of the view, so the filter goes on each of them;
    // eventFilter() adds those created later.
    watch(m_view);
    for (QObject* child : m_view->children()) {
        if (child->isWidgetType())
            watch(child);
    }

    m_overlay = new ZWebOverlay;
    m_view->setParent(m_overlay);
    m_overlay->view = m_view;

    m_cover = new QWidget(m_overlay);
    m_cover->setAutoFillBackground(true);
    QPalette coverPalette = m_cover->palette();
    coverPalette.setColor(QPalette::Window, Qt::black);
    m_cover->setPalette(coverPalette);
    m_cover->hide();
    m_overlay->cover = m_cover;
    // A page that cannot load says why on the cover, in place of the spinner.
    auto* coverLayout = new QVBoxLayout(m_cover);
    m_loadError = new QLabel(m_cover);
    m_loadError->setAlignment(Qt::AlignCenter);
    m_loadError->setWordWrap(true);
    // The message carries an address and an error text that come from outside; as plain text, any
    // markup in them is shown and not rendered.
    m_loadError->setTextFormat(Qt::PlainText);
    m_loadError->setStyleSheet(QStringLiteral("QLabel { color: #f0f0f0; font-size: 15px; }"));
    m_loadError->hide();
    coverLayout->addWidget(m_loadError);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A load that a newer one stopped (the network's "aborted") says
        // nothing about the page now loading.
        constexpr int Aborted = -3;
        // Domain and code must both match, so a -3 from another error domain is still reported.
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus
            || (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == Aborted))
            return;
        qCWarning(lcMedia).noquote() << "web page did not load:" << info.errorString() << info.errorCode()
                                     << "error page:" << info.isErrorPage();
        m_spinner->stop();
        m_spinner->hide();
        // A user name or password inside the address is left out of the message.
        m_loadError->setText(tr("This page could not be loaded.\n%1\n\n%2")
                                 .arg(info.errorString(), info.url().toDisplayString(QUrl::RemoveUserInfo)));
        m_loadError->show();
        // A link followed inside the page does not go through loadUrl(), so the cover may be
        // hidden by now and has to come back to carry the message.
        m_cover->show();
    });

    setupToolbar();

    m_sizeGrip = new QSizeGrip(m_overlay);
    m_sizeGrip->setStyleSheet(QStringLiteral("QSizeGrip { background: transparent; }"));
    m_overlay->sizeGrip = m_sizeGrip;

    m_closeOverlay = new ZFadeWidget(m_overlay);
    auto* closeLayout = new QHBoxLayout(m_closeOverlay);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->setSpacing(0);
    m_closeButton = viewerCloseButton(tr("Close"), m_closeOverlay);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    closeLayout->addWidget(m_closeButton);
    m_closeOverlay->hide();
    m_closeOverlay->raise();
    m_overlay->closeOverlay = m_closeOverlay;

    m_spinner = new ZWebSpinner(m_overlay);
    m_spinner->raise();
    m_overlay->spinner = m_spinner;
    // Comes after the view, cover, toolbar, size grip, close button and spinner have been handed
    // to the overlay, so the first layout has them all at hand.
    m_overlay->layoutChildren();
    setCentralWidget(m_overlay);

    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { m_view->back(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { m_view->forward(); });
    shortcut(QKeySequence(Qt::Key_F5), [this] { m_view->reload(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { focusAddressBar(); });
    shortcut(QKeySequence(Qt::Key_F11), [this] { setWindowFullScreen(!inOwnFullScreen()); });
    // On macOS Qt maps META to the Control key and CTRL to Command, which makes this the usual
    // full-screen shortcut there.
    shortcut(QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F), [this] { setWindowFullScreen(!inOwnFullScreen()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { setToolbarHidden(!m_toolbarHidden); });
}

void ZWebWindow::watch(QObject* object)
{
    object->installEventFilter(this);
}

QPushButton* ZWebWindow::makeToolbarButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    return viewerIconButton(icon, tooltip, parent);
}

void ZWebWindow::setupToolbar()
{
    m_toolbar = new ZWebControlsBar(m_overlay);
    m_toolbar->raise();
    // Once faded out, the bar is hidden as a widget too; a merely transparent one would still take
    // clicks at the top of the page.
    connect(m_toolbar, &ZFadeWidget::fullyHidden, m_toolbar, &QWidget::hide);
    m_overlay->toolbar = m_toolbar;

    auto* layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    m_back = makeToolbarButton(QStringLiteral("arrow_back"), tr("Back (Alt+Left)"), m_toolbar);
    connect(m_back, &QPushButton::clicked, m_view, &QWebEngineView::back);
    m_forward = makeToolbarButton(QStringLiteral("arrow_forward"), tr("Forward (Alt+Right)"), m_toolbar);
    connect(m_forward, &QPushButton::clicked, m_view, &QWebEngineView::forward);
    m_reload = makeToolbarButton(QStringLiteral("refresh"), tr("Reload (F5)"), m_toolbar);
    connect(m_reload, &QPushButton::clicked, m_view, &QWebEngineView::reload);
    layout->addWidget(m_back);
    layout->addWidget(m_forward);
    layout->addWidget(m_reload);
    layout->addSpacing(6);
    m_separator = new QFrame(m_toolbar);
    m_separator->setFrameShape(QFrame::VLine);
    m_separator->setFixedWidth(1);
    m_separator->setStyleSheet(QStringLiteral("QFrame { color: rgba(255,255,255,40); }"));
    layout->addWidget(m_separator);
    layout->addSpacing(6);

    m_addressBar = new QLineEdit(m_toolbar);
    m_addressBar->setPlaceholderText(tr("Enter URL…"));
    m_addressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addressBar->setStyleSheet(
        QStringLiteral("QLineEdit { color: #e0e0e0; background: rgba(255,255,255,18);  border: 1px solid "
                       "rgba(255,255,255,35); border-radius: 3px; padding: 2px 6px; }"));
    // The bar shares the window's filter for the sake of its focus event; the key handling there
    // checks for it, so typed letters do not become player commands.
    m_addressBar->installEventFilter(this);
    connect(m_addressBar, &QLineEdit::returnPressed, this, [this] {
        // fromUserInput() completes a bare host name with a scheme. This load bypasses loadUrl(),
        // so mode, cover and window state stay as they are.
        m_view->load(QUrl::fromUserInput(m_addressBar->text()));
        m_view->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(m_addressBar, 100);
    layout->addStretch(1);
    auto* close = viewerCloseButton(tr("Close"), m_toolbar);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
}

// Works in a fixed order: controls for the mode, cover and spinner, window state, showing, and the
// load last. With neither flag set, the current or stored full-screen state decides. With both
// set, the window goes full screen but is neither raised nor activated here, since fullScreen is
// tested first and the raise depends on startMinimized.
void ZWebWindow::loadUrl(const QUrl& url, bool fullScreen, bool startMinimized)
{
    const QString s = url.toString();
    m_videoMode = ZTargetResolve::isSingleVideoSiteAddress(s);
    if (m_videoMode) {
        m_toolbar->hide();
        m_closeOverlay->show();
        m_closeOverlay->raise();
    } else {
        m_toolbar->setVisible(!m_toolbarHidden);
        m_closeOverlay->hide();
    }
    for (QWidget* w : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_forward), static_cast<QWidget*>(m_reload),
             static_cast<QWidget*>(m_separator), static_cast<QWidget*>(m_addressBar)})
        w->setVisible(!m_videoMode);

    // The player pages sit on black; a plain page that sets no background
    // of its own shows on white, as in a browser. The black cover hides the
    // view until the page has loaded either way.
    m_view->page()->setBackgroundColor(m_videoMode ? QColor(Qt::black) : QColor(Qt::white));
    // Raised before the new load starts, so a queued uncovering that belongs to the previous page
    // no longer matches.
    ++m_loadCount;
    m_view->show();
    m_loadError->hide();
    m_cover->show();
    m_spinner->setAngle(0);
    m_spinner->show();
    m_spinner->raise();
    m_spinner->start();
    m_view->stop();

    // Videos and plain pages keep separate window states. When a visible page window gets a video,
    // the state is saved as "zweb", the name becomes "zwebvideo", and full screen and geometry are
    // read under the new name. A second page in the same visible window changes neither place nor
    // full screen.
    const QString newName = m_videoMode ? QStringLiteral("zwebvideo") : QStringLiteral("zweb");
    if (isVisible() && newName == m_stateName) {
        if (!fullScreen && !startMinimized)
            fullScreen = inOwnFullScreen();
    } else {
        // Must come before the name changes, or the old window's place would be stored under the
        // new kind.
        if (isVisible() && !m_stateName.isEmpty())
            saveViewerWindowState(this, m_stateName);
        m_stateName = newName;
        if (!fullScreen && !startMinimized)
            fullScreen = viewerWasFullScreen(m_stateName);
        // A window that is full screen and stays so needs no geometry. Otherwise full screen is
        // left first, so that the stored place is applied to a normal window.
        if (!(fullScreen && inOwnFullScreen())) {
            if (inOwnFullScreen())
                setWindowFullScreen(false);
            restoreViewerGeometry(this, m_stateName);
        }
    }

    // Read before setWindowFullScreen(false), which clears the maximized flag; without this copy a
    // maximized window would shrink with each newly opened page.
    const bool wasMaximized = windowState() & Qt::WindowMaximized;
    if (fullScreen) {
        setWindowFullScreen(true);
    } else {
        setWindowFullScreen(false);
        if (!startMinimized && wasMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        if (startMinimized) {
            // Keeps a minimized start from taking the focus; the next normal open clears the
            // attribute again.
            setAttribute(Qt::WA_ShowWithoutActivating, true);
            showMinimized();
        }
    }
    show();
    if (!startMinimized) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        // A window already on top keeps its place: without a window manager
        // a raise would still put it over the spinner's own window, and the
        // spot that uncovers would make the whole window paint again.
        if (!liesOnTop(this, m_spinner->face()))
            raise();
        activateWindow();
    }

    // A video is not loaded from its own address: a page that embeds it is set as HTML, and the
    // base URL is what that page counts as its location.
    if (m_videoMode)
        m_view->setHtml(ZWebVideo::embedHtml(s), QUrl(ZWebVideo::embedBaseUrl()));
    else
        m_view->load(url);
}

// Shows the window with a blank page ahead of the first real request, so that the web engine's
// start-up does not fall into that request. The focus stays where it was. In a window that has had
// no page yet m_stateName is still empty, so the first loadUrl() saves nothing and goes straight
// to the stored state.
void ZWebWindow::prewarm()
{
    m_videoMode = false;
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_view->show();
    show();
    m_view->load(QUrl(QStringLiteral("about:blank")));
}

// With this on, closeEvent() holds back the close until a frame has been taken and sent out.
void ZWebWindow::setCaptureMode(bool on)
{
    m_captureMode = on;
}

// Stores the choice at once, for the constructor of the next window to read. In video mode the bar
// stays hidden even when switched on; the flag then takes effect with the next plain page.
void ZWebWindow::setToolbarHidden(bool hidden)
{
    m_toolbarHidden = hidden;
    appSettings().setValue(ToolbarHiddenKey, hidden);
    if (!hidden) {
        if (!m_videoMode) {
            m_toolbar->show();
            m_toolbar->reveal();
        }
    } else {
        m_toolbar->hide();
    }
    qCInfo(lcMedia).noquote() << "[web] toolbar mode:" << (hidden ? "off" : "auto");
}

void ZWebWindow::revealToolbar()
{
    if (m_toolbar && !m_videoMode && !m_toolbarHidden) {
        m_toolbar->show();
        m_toolbar->raise();
        m_toolbar->reveal();
    }
}

// Sets the bar as mode and user setting demand, used on leaving full screen.
void ZWebWindow::showToolbar()
{
    if (m_videoMode || m_toolbarHidden)
        m_toolbar->hide();
    else
        m_toolbar->show();
}

void ZWebWindow::focusAddressBar()
{
    revealToolbar();
    m_addressBar->setFocus(Qt::OtherFocusReason);
    m_addressBar->selectAll();
}

bool ZWebWindow::inOwnFullScreen() const
{
    return windowState() & Qt::WindowFullScreen;
}

void ZWebWindow::setWindowFullScreen(bool on)
{
    qCInfo(lcMedia).noquote() << "[web-fs] setWindowFullScreen on=" << on << "current=" << inOwnFullScreen()
                              << "visible=" << isVisible();
    const bool wasFullScreen = inOwnFullScreen();
    // Saved while the window still has its normal place, which the way out of full screen
    // restores. A hidden window, or one without a state name, has no place to keep.
    if (on && isVisible() && !wasFullScreen && !m_stateName.isEmpty())
        saveViewerWindowState(this, m_stateName);
    // Every switch forgets who asked for full screen; onFullScreenRequested() sets the mark again
    // after its call. A drag under way ends too, as its starting position means nothing in the new
    // geometry.
    m_heldByPage = false;
    m_pressed = false;
    m_dragging = false;
    // Other flags, such as the active one, are kept; clearing the maximized one makes the result
    // either full screen or normal.
    const Qt::WindowStates plain = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (on) {
        m_toolbar->hide();
        setWindowState(plain | Qt::WindowFullScreen);
    } else {
        showToolbar();
        setWindowState(plain);
        // The place is restored only if full screen was really left. loadUrl() also passes false
        // for a normal window, which must stay where it is.
        if (wasFullScreen && isVisible() && !m_stateName.isEmpty())
            restoreViewerGeometry(this, m_stateName);
        // Takes the page along, or it would keep its full-screen layout in a normal window. The
        // page's answering request finds m_heldByPage false and changes nothing more.
        m_view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    }
    m_overlay->layoutChildren();
}

void ZWebWindow::onFullScreenRequested(QWebEngineFullScreenRequest request)
{
    qCInfo(lcMedia).noquote() << "[web-fs] request toggleOn=" << request.toggleOn() << "windowFS=" << inOwnFullScreen()
                              << "heldByPage=" << m_heldByPage << "video=" << m_videoMode;
    request.accept();
    // A hidden window accepts the request for the page's sake but does not change its own state.
    if (!isVisible()) {
        m_heldByPage = false;
        return;
    }
    if (request.toggleOn()) {
        if (!inOwnFullScreen()) {
            setWindowFullScreen(true);
            // Set after the call, which clears it. It records that the page brought the window to
            // full screen, so only then does the page's exit take the window out: after F11, a
            // page that ends its own full screen leaves the window full.
            m_heldByPage = true;
        } else if (m_videoMode) {
            // A video asking for full screen in a window that already has it is taken as a wish to
            // leave. The switch waits until this handler has returned, because it sends an exit to
            // the very page being answered.
            QTimer::singleShot(0, this, [this] { setWindowFullScreen(false); });
        }
    } else if (m_heldByPage && inOwnFullScreen()) {
        setWindowFullScreen(false);
    }
}

void ZWebWindow::closeEvent(QCloseEvent* event)
{
    // Capture takes two passes. The first close is refused while the page is asked for its playing
    // time; the answer grabs the frame, sets m_captured and calls close() again, which then goes
    // through.
    if (m_captureMode && !m_captured) {
        event->ignore();
        // The answer arrives later, when the window may be gone; the guarded pointer is then null.
        // It is tested again after frameCaptured(), whose receivers may delete the window.
        QPointer<ZWebWindow> self(this);
        m_view->page()->runJavaScript(ZWebVideo::currentTimeJs(), 0, [self](const QVariant& result) {
            if (!self)
                return;
            // A result of -1 tells the receivers that the page gave no time.
            const qint64 seconds = result.isValid() ? result.toLongLong() : -1;
            self->m_closeOverlay->hide();
            self->m_spinner->hide();
            self->m_cover->hide();
            // Hiding the overlays only schedules a repaint; handling the pending events gets the
            // window drawn without them before the grab.
            QCoreApplication::processEvents();
            const QPixmap frame = grabWindowFrame(self, self->m_view);
            self->m_captured = true;
            emit self->frameCaptured(frame, seconds);
            if (self)
                self->close();
        });
        return;
    }
    QMainWindow::closeEvent(event);
}

void ZWebWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimizing, and leaves the
    // page running. A hide by the program, as on closing, goes on to save and unload.
    if (event->spontaneous())
        return;
    if (!m_stateName.isEmpty())
        saveViewerWindowState(this, m_stateName);
    m_view->stop();
    // The blank page ends sound and video of the old one, while the view stays ready for the next
    // loadUrl().
    m_view->load(QUrl(QStringLiteral("about:blank")));
}

bool ZWebWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}

// Sees the events of the view, its child widgets and the address bar before they do; true keeps an
// event from its target. The order counts: Escape is decided first, then player wheel and keys,
// the controls brought up by mouse movement, F11, and last the drags and double-clicks of video
// mode.
bool ZWebWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool onAddressBar = watched == m_addressBar;
    const QEvent::Type type = event->type();
    if (onAddressBar && type == QEvent::FocusIn)
        QTimer::singleShot(0, m_addressBar, &QLineEdit::selectAll);
    if (watched == m_view && type == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            watch(child);
    }

    // Escape on the page leaves full screen (the page's own too); then, as
    // every viewer window, the window closes.
    // The controller's View button hands its Escape on, as before.
    bool fromController = false;
    // gamepadView() adds one count for each Escape it posts. The next Escape press uses up one
    // count and skips the leave-or-close step below, so it can reach the page.
    if (m_escapesForPage > 0 && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        --m_escapesForPage;
        fromController = true;
    }
    if (!fromController && !onAddressBar && type == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (inOwnFullScreen())
            setWindowFullScreen(false);
        else
            close();
        return true;
    }

    if (m_videoMode && !onAddressBar) {
        if (type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Taking the event keeps the page from scrolling along; with a modifier held, the
            // wheel is left to the page.
            if (wheel->modifiers() == Qt::NoModifier && wheel->angleDelta().y() != 0) {
                m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(wheel->angleDelta().y() > 0 ? 10 : -10), 0);
                return true;
            }
        }
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool press = type == QEvent::KeyPress;
            QString script;
            bool handled = true;
            switch (key->key()) {
            case Qt::Key_Space:
            case Qt::Key_K:
                script = ZWebVideo::playPauseJs();
                break;
            case Qt::Key_M:
                script = ZWebVideo::muteToggleJs();
                break;
            case Qt::Key_F:
                if (press)
                    setWindowFullScreen(!inOwnFullScreen());
                break;
            case Qt::Key_Escape:
                // A plain Escape press has been dealt with above, so what arrives here is a
                // release, a press with a modifier, or the controller's. Outside full screen it
                // goes on to the page.
                if (!inOwnFullScreen()) {
                    handled = false;
                    break;
                }
                if (press)
                    setWindowFullScreen(false);
                break;
            case Qt::Key_Left:
                script = ZWebVideo::seekJs(-10);
                break;
            case Qt::Key_Right:
                script = ZWebVideo::seekJs(10);
                break;
            case Qt::Key_Up:
                if (press)
                    m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(5), 0);
                break;
            case Qt::Key_Down:
                if (press)
                    m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(-5), 0);
                break;
            default:
                handled = false;
                break;
            }
            // Press and release of a handled key are both swallowed, but only the press acts;
            // otherwise the page would get a release without its press.
            if (handled) {
                if (press && !script.isEmpty())
                    runPlayerScript(m_view, script);
                return true;
            }
        }
    }

    if (type == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_videoMode) {
            m_closeOverlay->reveal();
        } else if (!m_toolbarHidden) {
            // The event may come from any watched widget, so its position is taken from global
            // coordinates into the window's. At 16 pixels from the top or less the bar appears.
            if (mapFromGlobal(mouse->globalPosition().toPoint()).y() <= 16)
                revealToolbar();
        }
    }

    if (!onAddressBar && (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
        // The release is swallowed as well, so that the page sees neither half of the key.
        if (type == QEvent::KeyPress)
            setWindowFullScreen(!inOwnFullScreen());
        return true;
    }

    if (m_videoMode && !onAddressBar) {
        if (type == QEvent::MouseButtonDblClick && watched->isWidgetType()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Dividing by the zoom turns widget pixels into page units: at zoom 2 a widget
                // 1600 wide counts as 800, and a click at 400 as 200. The negated test also
                // catches a factor that is not a number.
                double z = m_view->zoomFactor();
                if (!(z > 0))
                    z = 1;
                const QSizeF size = QSizeF(static_cast<QWidget*>(watched)->size()) / z;
                if (ZWebVideo::isPlayerSurface(size, mouse->position() / z))
                    setWindowFullScreen(!inOwnFullScreen());
            }
            return false;
        }
        if (type == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && !isWholeScreenState(this)) {
                m_pressed = true;
                m_dragging = false;
                // Kept in global coordinates, because the widget under the pointer moves along
                // with the window and its local positions would shift during the drag.
                m_pressPos = mouse->globalPosition().toPoint();
                m_windowStart = pos();
            }
            return false;
        }
        if (type == QEvent::MouseMove && m_pressed) {
            const QPoint offset = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_pressPos;
            // A press becomes a drag once the distance across plus the distance down reaches 7: 3
            // and 4 start it, 3 and 3 are still a click. After that the window follows even back
            // towards the start.
            if (!m_dragging && offset.manhattanLength() >= 7)
                m_dragging = true;
            if (m_dragging)
                move(m_windowStart + offset);
            return false;
        }
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool wasDragging = m_dragging;
            m_pressed = false;
            m_dragging = false;
            // The release that ends a drag is kept from the player, which would otherwise take it
            // for a click; after a plain click it passes.
            return wasDragging;
        }
    }
    return false;
}

void ZWebWindow::runPlayerScript(QWebEngineView* view, const QString& script)
{
    view->page()->runJavaScript(ZWebVideo::ytpCall(script), 0);
}

void ZWebWindow::sendKeyToView(QWebEngineView* view, int key, const QString& text)
{
    view->setFocus(Qt::OtherFocusReason);
    // The focus proxy is the child widget that takes the page's keys. Posted keys pass through
    // eventFilter() like typed ones, and Qt deletes them after delivery.
    QWidget* receiver = view->focusProxy() ? view->focusProxy() : view;
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, false, 1));
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1));
}

void ZWebWindow::activateFocusedElement()
{
    QPointer<ZWebWindow> self(this);
    m_view->page()->runJavaScript(activationScript(), 0, [self](const QVariant& result) {
        // Only a clear false, meaning that nothing was clicked, leads to Return. Without a usable
        // answer nothing is sent, and a window destroyed in the meantime is left alone.
        if (self && result.isValid() && result.typeId() == QMetaType::Bool && !result.toBool())
            self->sendKeyToView(self->m_view, Qt::Key_Return, QStringLiteral("\r"));
    });
}

void ZWebWindow::zoomBy(double factor)
{
    // The bounds are the zoom range the view accepts, so a trigger held down comes to rest at 0.25
    // or 5.0.
    m_view->setZoomFactor(qBound(0.25, m_view->zoomFactor() * factor, 5.0));
}

void ZWebWindow::gamepadUp()
{
    if (m_videoMode)
        m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(5), 0);
    else
        sendKeyToView(m_view, Qt::Key_Up, QString());
}

void ZWebWindow::gamepadDown()
{
    if (m_videoMode)
        m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(-5), 0);
    else
        sendKeyToView(m_view, Qt::Key_Down, QString());
}

void ZWebWindow::gamepadLeft()
{
    if (m_videoMode)
        runPlayerScript(m_view, ZWebVideo::seekJs(-10));
    else
        sendKeyToView(m_view, Qt::Key_Left, QString());
}

void ZWebWindow::gamepadRight()
{
    if (m_videoMode)
        runPlayerScript(m_view, ZWebVideo::seekJs(10));
    else
        sendKeyToView(m_view, Qt::Key_Right, QString());
}

void ZWebWindow::gamepadA()
{
    if (m_videoMode)
        runPlayerScript(m_view, ZWebVideo::playPauseJs());
    else
        activateFocusedElement();
}

void ZWebWindow::gamepadX()
{
    // Tab moves the page's focus to the next element, which gamepadA() can then activate on a
    // plain page.
    sendKeyToView(m_view, Qt::Key_Tab, QStringLiteral("\t"));
}

void ZWebWindow::gamepadY()
{
    setWindowFullScreen(!inOwnFullScreen());
}

bool ZWebWindow::gamepadView()
{
    // Counted before the key is posted, because eventFilter() looks for the count when the key
    // arrives; uncounted, this Escape would leave full screen or close the window.
    ++m_escapesForPage;
    sendKeyToView(m_view, Qt::Key_Escape, QString());
    return true;
}

void ZWebWindow::gamepadLB()
{
    // Seeks three times as far as left and right do; on a plain page the button goes back in the
    // history, if there is an entry.
    if (m_videoMode)
        runPlayerScript(m_view, ZWebVideo::seekJs(-30));
    else if (m_view->history()->canGoBack())
        m_view->back();
}

void ZWebWindow::gamepadRB()
{
    if (m_videoMode)
        runPlayerScript(m_view, ZWebVideo::seekJs(30));
    else if (m_view->history()->canGoForward())
        m_view->forward();
}

void ZWebWindow::gamepadLeftStick(float x, float y)
{
    // The stick acts as soon as one axis reaches 0.05. With x = 0.02 and y = 0.5 the products are
    // 0.4 and 10, rounded to a scroll of 0 and 10 pixels.
    if (std::fabs(x) < 0.05f && std::fabs(y) < 0.05f)
        return;
    m_view->page()->runJavaScript(
        QStringLiteral("window.scrollBy(%1, %2);").arg(std::lround(double(x) * 20)).arg(std::lround(double(y) * 20)),
        0);
}

void ZWebWindow::gamepadLeftTrigger(float value)
{
    // Each call shrinks the zoom by up to 4 percent: a half-pressed trigger gives a factor of
    // 0.98, a full one 0.96.
    if (value > 0.05f)
        zoomBy(1 - 0.04 * value);
}

void ZWebWindow::gamepadRightTrigger(float value)
{
    // The mirror of the left trigger: a full press gives 1.04, so one call each way from 1.0 ends
    // at 0.9984, not exactly 1.
    if (value > 0.05f)
        zoomBy(1 + 0.04 * value);
}
