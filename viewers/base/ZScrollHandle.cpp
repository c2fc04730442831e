/*
 * Turns a bound scroll bar's range into a painted thumb, and mouse input on that thumb back into
 * bar values. The bar holds the only scroll position: the thumb's size and place are computed from
 * it on each call, and its change signals cause the repaint. A left press either pages and starts
 * the repeat timer or begins a drag, and the release ends both.
 */
#include "ZScrollHandle.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

ZScrollHandle::ZScrollHandle(QScrollBar* bar, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_orientation(orientation)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    if (orientation == Qt::Vertical)
        setFixedWidth(Thickness);
    else
        setFixedHeight(Thickness);
    // The QPointer turns null if the bar is destroyed first, so the methods below test it again.
    if (bar) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { update(); });
    }
}

int ZScrollHandle::extent() const
{
    return m_orientation == Qt::Vertical ? height() : width();
}

// The thumb takes the share of the track that one page takes of the whole: a 400 px track, maximum
// 900 and page step 100 give 400 * 100 / 1000 = 40 px. A maximum of 9900 would give 4 px, which is
// raised to MinimumThumb.
int ZScrollHandle::handleSize() const
{
    const int length = extent();
    if (!m_bar)
        return length;
    const double total = double(m_bar->maximum()) + m_bar->pageStep();
    if (total < 1)
        return length;
    const int size = int(double(length) * m_bar->pageStep() / total);
    return std::max(size, MinimumThumb);
}

int ZScrollHandle::handlePos() const
{
    if (!m_bar || m_bar->maximum() <= 0)
        return 0;
    const int travel = extent() - handleSize();
    if (travel <= 0)
        return 0;
    // With 360 px of travel, value 450 of 900 gives 180. The 64-bit product cannot overflow on
    // long ranges.
    return int(qint64(travel) * m_bar->value() / m_bar->maximum());
}

int ZScrollHandle::along(const QPointF& point) const
{
    return int(std::lround(m_orientation == Qt::Vertical ? point.y() : point.x()));
}

void ZScrollHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bar) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = along(event->position());
    const int pos = handlePos();
    if (at < pos || at >= pos + handleSize()) {
        m_repeatAction = at < pos ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd;
        m_bar->triggerAction(m_repeatAction);
        if (!m_repeatTimer) {
            m_repeatTimer = new QTimer(this);
            connect(m_repeatTimer, &QTimer::timeout, this, &ZScrollHandle::onRepeat);
        }
        // The timer is reused and an earlier hold may have left it repeating, so each press sets
        // the long first delay again.
        m_repeatTimer->setSingleShot(true);
        m_repeatTimer->start(FirstRepeatMs);
        return;
    }
    m_dragging = true;
    m_dragOrigin = at;
    m_dragStartValue = m_bar->value();
}

void ZScrollHandle::onRepeat()
{
    if (!m_bar || !m_repeatTimer)
        return;
    // A timer tick brings no mouse event, so the pointer is asked for. Paging pauses once the
    // thumb reaches it, but the timer runs on until the release.
    const int at = along(mapFromGlobal(QCursor::pos()));
    const int pos = handlePos();
    if (m_repeatAction == QAbstractSlider::SliderPageStepAdd && at >= pos + handleSize())
        m_bar->triggerAction(m_repeatAction);
    else if (m_repeatAction == QAbstractSlider::SliderPageStepSub && at < pos)
        m_bar->triggerAction(m_repeatAction);
    if (m_repeatTimer->isSingleShot()) {
        m_repeatTimer->setSingleShot(false);
        m_repeatTimer->start(RepeatMs);
    }
}

void ZScrollHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_bar || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int travel = extent() - handleSize();
    if (travel <= 0)
        return;
    // Measured from the press, not the last move, so rounding does not add up: 36 px over 360 px
    // of travel moves a maximum of 900 by 90.
    const qint64 value = m_dragStartValue + qint64(along(event->position()) - m_dragOrigin) * m_bar->maximum() / travel;
    m_bar->setValue(int(std::clamp<qint64>(value, m_bar->minimum(), m_bar->maximum())));
}

void ZScrollHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (m_repeatTimer) {
        m_repeatTimer->stop();
        m_repeatAction = QAbstractSlider::SliderNoAction;
    }
}

void ZScrollHandle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ZScrollHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ZScrollHandle::paintEvent(QPaintEvent*)
{
    if (!m_bar || m_bar->maximum() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hovered ? QColor(85, 85, 85, 215) : QColor(112, 112, 112, 172));
    const int inset = m_hovered ? 0 : 1;
    const int across = Thickness - 2 * inset;
    const QRect thumb = m_orientation == Qt::Vertical ? QRect(inset, handlePos(), across, handleSize())
                                                      : QRect(handlePos(), inset, handleSize(), across);
    painter.drawRoundedRect(thumb, 3, 3);
}
