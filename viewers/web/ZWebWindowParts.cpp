#include "ZWebWindowParts.h"

#include "ZViewerWindowState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QTimer>
#include <QWebEngineView>
#include <QtMath>

ZWebSpinner::ZWebSpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(Size, Size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 4) % 360;
        update();
    });
    hide();
}

void ZWebSpinner::setAngle(int degrees)
{
    m_angle = ((degrees % 360) + 360) % 360;
    update();
}

void ZWebSpinner::start()
{
    m_timer->start();
}

void ZWebSpinner::stop()
{
    m_timer->stop();
}

void ZWebSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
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
        const qreal a = qDegreesToRadians(qreal(m_angle + dot.offset));
        painter.setBrush(dot.colour);
        painter.drawEllipse(QPointF(centre.x() + 18 * qCos(a), centre.y() + 18 * qSin(a)), 5.0, 5.0);
    }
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
