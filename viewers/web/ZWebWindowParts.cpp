#include "ZWebWindowParts.h"

#include "ZViewerWindowState.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QTimer>
#include <QWebEngineView>
#include <QtMath>

namespace {

void paintSpinner(QWidget* widget, int angle)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(widget->rect(), Qt::black);
    painter.setPen(Qt::NoPen);
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    const struct
    {
        int offset;
        QColor colour;
    } dots[] = {
        {0, QColor(0x20, 0xA4, 0xF3, 255)},
        {120, QColor(0xE8, 0x2E, 0xFE, 170)},
        {240, QColor(0x59, 0xF8, 0xE8, 60)},
    };
    for (const auto& dot : dots) {
        const qreal a = qDegreesToRadians(qreal(angle + dot.offset));
        painter.setBrush(dot.colour);
        painter.drawEllipse(QPointF(centre.x() + 18 * qCos(a), centre.y() + 18 * qSin(a)), 5.0, 5.0);
    }
}

// The spinner's own little window: no frame, no focus, no shadow, and
// pointer input passes through to the web window beneath. As a tool window
// of the web window it stays above it and goes with it when minimised.
class SpinnerFace : public QWidget
{
public:
    explicit SpinnerFace(ZWebSpinner* spinner)
        : QWidget(spinner,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                | Qt::NoDropShadowWindowHint)
        , m_spinner(spinner)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(ZWebSpinner::Size, ZWebSpinner::Size);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintSpinner(this, m_spinner->angle()); }

private:
    ZWebSpinner* m_spinner;
};

// Only there are windows put where the program asks.
bool placesWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

ZWebSpinner::ZWebSpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(Size, Size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &ZWebSpinner::turn);
    if (placesWindows())
        m_face = new SpinnerFace(this);
    hide();
}

void ZWebSpinner::turn()
{
    m_angle = (m_angle + 4) % 360;
    repaintFace();
}

void ZWebSpinner::setAngle(int degrees)
{
    m_angle = ((degrees % 360) + 360) % 360;
    repaintFace();
}

void ZWebSpinner::repaintFace()
{
    if (m_face && m_face->isVisible())
        m_face->update();
    else
        update();
}

void ZWebSpinner::start()
{
    m_timer->start();
    // The window may be raised over the face after this; the face goes back
    // on top in the next turn.
    if (m_face && isVisible())
        queueFaceSync();
}

void ZWebSpinner::stop()
{
    m_timer->stop();
}

void ZWebSpinner::paintEvent(QPaintEvent*)
{
    paintSpinner(this, m_angle);
}

void ZWebSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_face)
        return;
    QWidget* host = window();
    if (host != m_host) {
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        if (host != this)
            host->installEventFilter(this);
    }
    // A window shown now is mapped after this event; the face follows in the
    // next turn so that it lies above the window, not under it.
    queueFaceSync();
}

void ZWebSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_face && !m_face->isHidden())
        m_face->hide();
}

void ZWebSpinner::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_face && isVisible())
        queueFaceSync();
}

bool ZWebSpinner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
            queueFaceSync();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZWebSpinner::queueFaceSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QMetaObject::invokeMethod(this, &ZWebSpinner::syncFace, Qt::QueuedConnection);
}

void ZWebSpinner::syncFace()
{
    m_syncQueued = false;
    const QWidget* host = window();
    const bool wanted = isVisible() && host != this && host->isVisible() && !host->isMinimized();
    if (!wanted) {
        if (!m_face->isHidden())
            m_face->hide();
        return;
    }
    m_face->move(mapToGlobal(QPoint(0, 0)));
    if (m_face->isHidden()) {
        m_face->show();
        m_face->update();
    }
    m_face->raise();
}

ZWebOverlay::ZWebOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Window, Qt::black);
    setPalette(p);
}

void ZWebOverlay::layoutChildren()
{
    const int w = width();
    const int h = height();
    const bool whole = window()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect viewRect = whole ? QRect(0, 0, w, h) : QRect(QPoint(4, 0), QPoint(w - 5, h - 5));
    if (view)
        view->setGeometry(viewRect);
    if (cover)
        cover->setGeometry(viewRect);
    if (toolbar)
        toolbar->setGeometry(0, 0, w, ZWebControlsBar::Height);
    if (closeOverlay)
        closeOverlay->setGeometry(w - 42, 4, 36, 36);
    if (sizeGrip)
        sizeGrip->setGeometry(w - 16, h - 16, 16, 16);
    if (spinner)
        spinner->move((w - ZWebSpinner::Size) / 2, (h - ZWebSpinner::Size) / 2);
}

void ZWebOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}
