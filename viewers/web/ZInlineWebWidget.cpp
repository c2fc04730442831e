/*
 * Shows a web page or one video inside a host, with a close button laid over it. The host pushes
 * geometry and full-screen state in through slots, and the page's own full-screen wishes go out as
 * signals for the host to act on. Wheel and controller input becomes page scripts, posted keys,
 * history steps or zoom changes. Entering the widget stops the hide timer and fades the button in;
 * leaving starts the timer, whose end begins the fade-out.
 */
#include "ZInlineWebWidget.h"

#include "ZIconUtils.h"
#include "ZViewerCommons.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"
#include "ZWebVideo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QWheelEvent>

#include <cmath>
#include <memory>

ZInlineWebWidget::ZInlineWebWidget(
    const QUrl& url, bool webVideo, const QHash<QString, QVariant>& settings, QWidget* parent)
    : QWidget(parent)
    , m_webVideo(webVideo)
    , m_pictureSize(-1, -1)
{
    m_view = new QWebEngineView(this);
    auto* page = new ZWebEnginePage(ZWebProfile::instance(), m_view);
    m_view->setPage(page);

    m_view->installEventFilter(this);
    // Mouse and key events for the page arrive at the view's child widgets, so the filter must sit
    // on them as well; eventFilter() adds children that come later.
    for (QObject* child : m_view->children()) {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    connect(page, &QWebEnginePage::fullScreenRequested, this, &ZInlineWebWidget::onPageFullScreenRequested);

    const ZViewerOpenContext context = ZViewerOpenContext::resolve(settings);
    if (context.source == ZViewerOpenContext::Thumbnail) {
        const int zoomPercent = context.zoomPercent;
        // std::lround rounds half away from zero.
        const long scrollX = std::lround(double(context.scrollFracX));
        const long scrollY = std::lround(double(context.scrollFrac));
        // The lambda needs the connection to cut itself off, but connect() returns it only after
        // the lambda is made; the shared pointer bridges that gap.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            m_view, &QWebEngineView::loadFinished, this, [this, connection, zoomPercent, scrollX, scrollY](bool ok) {
                // The stored zoom and scroll belong to the first load. Disconnecting before the
                // check of ok means that even a failed first load uses up the one chance, and
                // later pages keep their own position.
                QObject::disconnect(*connection);
                if (!ok)
                    return;
                if (zoomPercent != 100)
                    m_view->setZoomFactor(zoomPercent / 100.0);
                if (scrollX != 0 || scrollY != 0)
                    m_view->page()->runJavaScript(
                        QStringLiteral("window.scrollTo(%1, %2);").arg(scrollX).arg(scrollY), 0);
            });
    }

    if (m_webVideo)
        m_view->setHtml(ZWebVideo::embedHtml(url.toString()), QUrl(ZWebVideo::embedBaseUrl()));
    else
        m_view->load(url);

    m_closeOverlay = new QWidget(this);
    m_closeOverlay->setAttribute(Qt::WA_TranslucentBackground);
    m_closeButton = new QToolButton(m_closeOverlay);
    m_closeButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("close"), Qt::white));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setCursor(Qt::ArrowCursor);
    m_closeButton->setStyleSheet(overlayCloseButtonStyleSheet());
    connect(m_closeButton, &QToolButton::clicked, this, &ZInlineWebWidget::closeRequested);
    auto* layout = new QHBoxLayout(m_closeOverlay);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_closeButton);

    m_effect = new QGraphicsOpacityEffect(m_closeOverlay);
    m_effect->setOpacity(0.0);
    m_closeOverlay->setGraphicsEffect(m_effect);
    m_closeOverlay->hide();
    m_fadeIn = new QPropertyAnimation(m_effect, "opacity", this);
    m_fadeIn->setDuration(FadeInMs);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeOut = new QPropertyAnimation(m_effect, "opacity", this);
    m_fadeOut->setDuration(FadeOutMs);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    // Stopping m_fadeOut midway emits no finished(), so a button brought back by showToolbar() is
    // not hidden afterwards.
    connect(m_fadeOut, &QPropertyAnimation::finished, m_closeOverlay, &QWidget::hide);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(HideDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, &ZInlineWebWidget::beginFadeOut);
}

void ZInlineWebWidget::beginFadeOut()
{
    // Both animations drive the same opacity, so one has to stop before the other starts.
    m_fadeIn->stop();
    m_effect->setOpacity(1.0);
    m_fadeOut->start();
}

void ZInlineWebWidget::showToolbar()
{
    m_fadeOut->stop();
    m_closeOverlay->show();
    m_closeOverlay->raise();
    m_fadeIn->stop();
    m_effect->setOpacity(0.0);
    m_fadeIn->start();
}

void ZInlineWebWidget::onGeometryUpdated(QPoint pos, QSize size)
{
    m_picturePos = pos;
    m_pictureSize = size;
    placeView();
}

void ZInlineWebWidget::placeView()
{
    // The size starts as (-1, -1), which makes the view fill the widget until the host sends a
    // geometry. A size of 0 by 0 counts as sent.
    if (m_pictureSize.width() >= 0 && m_pictureSize.height() >= 0)
        m_view->setGeometry(QRect(m_picturePos, m_pictureSize));
    else
        m_view->setGeometry(rect());
}

void ZInlineWebWidget::onFullScreenChanged(bool on)
{
    // The flag changes first: a toggle-off request that the page sends in answer to the exit then
    // finds it false and is not signalled back to the host.
    m_hostFullScreen = on;
    if (!on)
        m_view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
}

void ZInlineWebWidget::onPageFullScreenRequested(QWebEngineFullScreenRequest request)
{
    request.accept();
    if (request.toggleOn()) {
        // If the host already fills the screen, a video asking for full screen is taken as a wish
        // to leave it. The signal waits for the next turn of the event loop, after this request
        // has been dealt with.
        if (!m_hostFullScreen)
            emit fullScreenRequested(true);
        else if (m_webVideo)
            QTimer::singleShot(0, this, [this] { emit fullScreenRequested(false); });
    } else if (m_hostFullScreen) {
        emit fullScreenRequested(false);
    }
}

void ZInlineWebWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hideTimer->stop();
    showToolbar();
}

void ZInlineWebWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hideTimer->start();
}

void ZInlineWebWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeView();
    // The size is settled first because the position is worked out from it.
    m_closeOverlay->adjustSize();
    m_closeOverlay->move(width() - m_closeOverlay->width() - 8, 8);
    m_closeOverlay->raise();
}

void ZInlineWebWidget::closeEvent(QCloseEvent* event)
{
    // Closing is left to the host: the widget asks through the signal and refuses the event
    // itself.
    emit closeRequested();
    event->ignore();
}

bool ZInlineWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
    }
    if (m_webVideo && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // One wheel event is one step whatever its size: deltas of 15 and 120 both give +10. A
        // wheel turn with a modifier held, or purely sideways, goes on to the page.
        if (wheel->modifiers() == Qt::NoModifier && wheel->angleDelta().y() != 0) {
            m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(wheel->angleDelta().y() > 0 ? 10 : -10), 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZInlineWebWidget::postKeyToView(QWebEngineView* view, int key)
{
    view->setFocus(Qt::OtherFocusReason);
    // The widget that renders the page takes typed keys; the view itself
    // would drop them.
    QWidget* receiver = view->focusProxy() ? view->focusProxy() : view;
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1));
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1));
}

void ZInlineWebWidget::zoomBy(double factor)
{
    // Factors multiply onto the current zoom: 1.04 applied at 2.0 gives 2.08. The bounds are the
    // range the view accepts.
    m_view->setZoomFactor(qBound(0.25, m_view->zoomFactor() * factor, 5.0));
}

void ZInlineWebWidget::gamepadUp()
{
    if (m_webVideo)
        m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(5), 0);
    else
        postKeyToView(m_view, Qt::Key_Up);
}

void ZInlineWebWidget::gamepadDown()
{
    if (m_webVideo)
        m_view->page()->runJavaScript(ZWebVideo::ytpVolumeStepJs(-5), 0);
    else
        postKeyToView(m_view, Qt::Key_Down);
}

void ZInlineWebWidget::gamepadLeft()
{
    postKeyToView(m_view, Qt::Key_Left);
}

void ZInlineWebWidget::gamepadRight()
{
    postKeyToView(m_view, Qt::Key_Right);
}

void ZInlineWebWidget::gamepadA()
{
    postKeyToView(m_view, Qt::Key_Return);
}

void ZInlineWebWidget::gamepadLB()
{
    if (m_view->history()->canGoBack())
        m_view->back();
}

void ZInlineWebWidget::gamepadRB()
{
    if (m_view->history()->canGoForward())
        m_view->forward();
}

void ZInlineWebWidget::gamepadLeftStick(float x, float y)
{
    // Small drift around the centre is ignored. Beyond it a full push scrolls 20 pixels per call,
    // so x = 0.5 and y = -1 give 10 and -20.
    if (std::fabs(x) < 0.05f && std::fabs(y) < 0.05f)
        return;
    m_view->page()->runJavaScript(
        QStringLiteral("window.scrollBy(%1, %2);").arg(std::lround(double(x) * 20)).arg(std::lround(double(y) * 20)),
        0);
}

void ZInlineWebWidget::gamepadLeftTrigger(float value)
{
    if (value > 0.05f)
        zoomBy(1 - 0.04 * value);
}

void ZInlineWebWidget::gamepadRightTrigger(float value)
{
    if (value > 0.05f)
        zoomBy(1 + 0.04 * value);
}
