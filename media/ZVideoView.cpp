/*
 * Stacks everything the player shows in one scene whose rectangle matches the widget, so one scene
 * unit is one view pixel. Mouse events on the view count as activity, which fades the bar in and
 * restarts the hide timer; when that runs out, the fade timer steps the opacity down to zero, and
 * the last step may hide the pointer. Until embedControls has run there is no bar, so the code
 * that lays out, fades or hit-tests it checks for null first. Stacking runs from the video (0)
 * through album art, bar, and chip or status label to the bubble (4).
 */
#include "ZVideoView.h"

#include "ZPlayerControls.h"
#include "ZSeekBubble.h"
#include "ZViewerCommons.h"

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int HideMs = 3000;
constexpr int FadeTickMs = 16;
constexpr int ResumeChipMs = 5000;
// Opacity change per tick. Going from 0 to 1 takes 9 ticks (about 144 ms) and from 1 to 0 takes 17
// (about 272 ms), so the bar appears faster than it goes.
constexpr double FadeInStep = 0.12;
constexpr double FadeOutStep = -0.06;
constexpr int OverlayInset = 12;

} // namespace

ZVideoView::ZVideoView(QWidget* parent)
    : QGraphicsView(parent)
{
    // Without tracking, moves may arrive only while a button is held, and a plain move could not
    // bring the bar back.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(Qt::black);
    setRenderHint(QPainter::Antialiasing);

    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    m_videoItem = new QGraphicsVideoItem;
    m_videoItem->setZValue(0);
    m_videoItem->setAspectRatioMode(Qt::KeepAspectRatio);
    m_scene->addItem(m_videoItem);
    m_albumArtItem = new QGraphicsPixmapItem;
    m_albumArtItem->setZValue(1);
    m_albumArtItem->hide();
    m_scene->addItem(m_albumArtItem);

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(HideMs);
    connect(m_hideTimer, &QTimer::timeout, this, &ZVideoView::onHideTimerExpired);
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(FadeTickMs);
    connect(m_fadeTimer, &QTimer::timeout, this, &ZVideoView::onFadeStep);
}

QObject* ZVideoView::videoOutput() const
{
    return m_videoItem;
}

// Recursive, but it covers only the children that exist at the time of the call; a widget added to
// the bar later is not filtered.
void ZVideoView::filterTree(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        filterTree(child);
}

void ZVideoView::embedControls(ZPlayerControls* controls)
{
    m_controls = controls;
    m_controlsProxy = m_scene->addWidget(controls);
    // Lets layoutItems make the bar narrower than the widget's own minimum when the view is small.
    m_controlsProxy->setMinimumSize(0, 0);
    m_controlsProxy->setZValue(2);
    m_controlsProxy->setOpacity(1);
    filterTree(controls);
    m_bubble = new ZSeekBubble;
    m_bubble->setZValue(4);
    m_scene->addItem(m_bubble);
    connect(controls, &ZPlayerControls::seekHovered, this, [this](QPoint trackPoint, qint64 ms) {
        m_bubble->showAt(
            ZPlayerControls::formatTime(ms), m_controlsProxy->mapToScene(QPointF(trackPoint)), m_scene->sceneRect());
    });
    connect(controls, &ZPlayerControls::seekHoverEnded, this, [this] { m_bubble->hide(); });
    layoutItems();
}

// Keeps the scene the size of the view and puts the bar, at its hinted height, along the bottom
// edge: in a view 450 high a 50 high bar starts at y = 400.
void ZVideoView::layoutItems()
{
    m_scene->setSceneRect(0, 0, width(), height());
    m_videoItem->setSize(QSizeF(size()));
    if (m_controls && m_controlsProxy) {
        const int barHeight = m_controls->sizeHint().height();
        m_controlsProxy->setPos(0, height() - barHeight);
        m_controlsProxy->resize(width(), barHeight);
    }
    // The shown pixmap was scaled for the previous size, so visible art is scaled again from the
    // stored original.
    if (m_albumArtItem->isVisible() && !m_albumArt.isNull())
        setAlbumArt(m_albumArt);
}

void ZVideoView::revealControls()
{
    if (m_cursorHidden) {
        viewport()->unsetCursor();
        m_cursorHidden = false;
    }
    startFadeTo(1.0);
    m_hideTimer->start();
}

// A fade already running is only given a new target and goes on from the current opacity, so
// turning round halfway causes no jump.
void ZVideoView::startFadeTo(double opacity)
{
    m_targetOpacity = opacity;
    if (!m_fadeTimer->isActive())
        m_fadeTimer->start();
}

void ZVideoView::onHideTimerExpired()
{
    startFadeTo(0.0);
}

void ZVideoView::onFadeStep()
{
    if (!m_controlsProxy) {
        m_fadeTimer->stop();
        return;
    }
    const double current = m_controlsProxy->opacity();
    const bool rising = current < m_targetOpacity;
    // The direction comes from comparing the current opacity with the target. A step that reaches
    // or passes the target is replaced by it: 0.96 + 0.12 gives 1.08, which becomes 1.0. Starting
    // at the target also ends here, after one tick.
    double next = current + (rising ? FadeInStep : FadeOutStep);
    if ((rising && next >= m_targetOpacity) || (!rising && next <= m_targetOpacity)) {
        m_fadeTimer->stop();
        next = m_targetOpacity;
        // The pointer goes only when a fade-out has finished, and the flag lets revealControls
        // restore it once.
        if (m_targetOpacity == 0.0 && !m_cursorHidden && hideCursorWhenIdle && cursorOverContent()) {
            viewport()->setCursor(Qt::BlankCursor);
            m_cursorHidden = true;
        }
    }
    m_controlsProxy->setOpacity(next);
    if (m_bubble)
        m_bubble->setOpacity(next);
}

// The position alone would also match when another window covers the picture, hence the underMouse
// check.
bool ZVideoView::cursorOverContent() const
{
    return viewport()->underMouse() && viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()));
}

// Watches the bar's widgets without consuming their events. Entering one stops the hide countdown.
// A Leave also comes when the pointer passes from one child to another, so the countdown restarts
// only if the pointer is really outside the bar.
bool ZVideoView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_controls && (watched == m_controls || m_controls->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        if (event->type() == QEvent::Enter) {
            m_hideTimer->stop();
            startFadeTo(1.0);
        } else if (event->type() == QEvent::Leave) {
            const QPoint inBar = m_controls->mapFromGlobal(QCursor::pos());
            if (!m_controls->rect().contains(inBar))
                m_hideTimer->start();
        }
        return false;
    }
    return QGraphicsView::eventFilter(watched, event);
}

void ZVideoView::activity()
{
    emit mouseActivity();
    revealControls();
}

// A left press counts as a click on the picture unless it hits the visible resume chip or a child
// widget of the bar; the bare background of the bar still counts as picture.
void ZVideoView::mousePressEvent(QMouseEvent* event)
{
    activity();
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        bool onControl = onResumeChip(point);
        if (!onControl && inControlsArea(point)) {
            const QPoint inBar = m_controlsProxy->mapFromScene(mapToScene(point)).toPoint();
            onControl = m_controls->childAt(inBar) != nullptr;
        }
        if (!onControl) {
            const QWidget* top = window();
            // A maximized or full-screen window starts no drag, but the click is still reported.
            if (!top->isMaximized() && !top->isFullScreen()) {
                m_dragging = true;
                emit dragStarted(event->globalPosition().toPoint());
            }
            emit videoAreaClicked();
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void ZVideoView::mouseMoveEvent(QMouseEvent* event)
{
    activity();
    if (m_dragging)
        emit dragMoved(event->globalPosition().toPoint());
    QGraphicsView::mouseMoveEvent(event);
}

void ZVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag pairs dragEnded with an earlier dragStarted; releasing another button leaves the
    // drag running.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        emit dragEnded();
    }
    QGraphicsView::mouseReleaseEvent(event);
}

// Qt sends press, release, double click, release, so a double click on the picture has already
// emitted videoAreaClicked once. Here the whole bar is excluded, its background included.
void ZVideoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!inControlsArea(event->position().toPoint()))
        emit doubleClicked();
    QGraphicsView::mouseDoubleClickEvent(event);
}

void ZVideoView::enterEvent(QEnterEvent* event)
{
    activity();
    QGraphicsView::enterEvent(event);
}

void ZVideoView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    layoutItems();
}

bool ZVideoView::onResumeChip(const QPoint& viewPoint) const
{
    return m_resumeChipProxy && m_resumeChipProxy->isVisible()
        && m_resumeChipProxy->sceneBoundingRect().contains(mapToScene(viewPoint));
}

bool ZVideoView::inControlsArea(const QPoint& viewPoint) const
{
    return m_controlsProxy && m_controlsProxy->sceneBoundingRect().contains(mapToScene(viewPoint));
}

void ZVideoView::setAlbumArt(const QPixmap& picture)
{
    m_albumArt = picture;
    if (picture.isNull())
        return;
    // Fits the picture inside the view and centres it: 1000x500 in an 800x600 view becomes 800x400
    // at (0, 100).
    const QPixmap scaled = picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_albumArtItem->setPixmap(scaled);
    m_albumArtItem->setPos((width() - scaled.width()) * 0.5, (height() - scaled.height()) * 0.5);
}

void ZVideoView::showAlbumArt(bool on)
{
    m_albumArtItem->setVisible(on);
}

void ZVideoView::showResumeNotice(const QString& time)
{
    // The chip, its proxy and its timer are created together on first use and then reused, so
    // later calls only change the text and restart the 5 s.
    if (!m_resumeChip) {
        m_resumeChip = new QToolButton;
        m_resumeChip->setStyleSheet(overlayButtonStyleSheet());
        m_resumeChip->setCursor(Qt::PointingHandCursor);
        m_resumeChip->setFocusPolicy(Qt::NoFocus);
        m_resumeChip->setToolTip(tr("Play from the beginning (Home)"));
        connect(m_resumeChip, &QToolButton::clicked, this, &ZVideoView::startOver);
        m_resumeChipProxy = m_scene->addWidget(m_resumeChip);
        m_resumeChipProxy->setZValue(3);
        m_resumeChipProxy->setPos(OverlayInset, OverlayInset);
        m_resumeChipTimer = new QTimer(this);
        m_resumeChipTimer->setSingleShot(true);
        m_resumeChipTimer->setInterval(ResumeChipMs);
        connect(m_resumeChipTimer, &QTimer::timeout, this, [this] { m_resumeChipProxy->hide(); });
    }
    m_resumeChip->setText(tr("Resumed at %1  \u00b7  Start over").arg(time));
    m_resumeChip->adjustSize();
    m_resumeChipProxy->show();
    m_resumeChipTimer->start();
}

void ZVideoView::startOver()
{
    if (m_resumeChipProxy)
        m_resumeChipProxy->hide();
    emit startOverRequested();
}

void ZVideoView::showStatus(const QString& text)
{
    if (text.isEmpty()) {
        if (m_statusProxy)
            m_statusProxy->hide();
        return;
    }
    if (!m_statusLabel) {
        m_statusLabel = new QLabel;
        m_statusLabel->setStyleSheet(overlayLabelStyleSheet());
        m_statusProxy = m_scene->addWidget(m_statusLabel);
        m_statusProxy->setAcceptedMouseButtons(Qt::NoButton);
        m_statusProxy->setZValue(3);
        m_statusProxy->setPos(OverlayInset, OverlayInset);
    }
    // Both sit in the same corner, so the chip has to give way to the status text.
    if (m_resumeChipProxy)
        m_resumeChipProxy->hide();
    m_statusLabel->setText(text);
    m_statusLabel->adjustSize();
    m_statusProxy->show();
}
