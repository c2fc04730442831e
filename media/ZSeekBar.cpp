/*
 * Maps milliseconds to pixels and back along a thin track, paints the bar from that and turns
 * mouse input into signals. Duration, position and clip range are pushed in through the slots, but
 * during a left-button drag the pointer owns the position. Pressing and dragging only move the
 * knob; the seek is asked for once, on release. While the duration is 0 or less, places map to the
 * left end and hovering reports nothing.
 */
#include "ZSeekBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Half the knob's diameter, so the knob still fits in the widget when centred on either end of the
// track.
constexpr int Inset = 7;
constexpr int KnobDiameter = 14;

} // namespace

ZSeekBar::ZSeekBar(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ZSeekBar::sizeHint() const
{
    return QSize(200, 18);
}

QSize ZSeekBar::minimumSizeHint() const
{
    return QSize(60, 18);
}

QRect ZSeekBar::trackRect() const
{
    return QRect(Inset, height() / 2 - 2, width() - 2 * Inset, 4);
}

// With a width of 214 the track is 200 long, so 2500 of 10000 ms gives 7 + 50 = 57. The result is
// not clamped to the track.
int ZSeekBar::xFromPos(qint64 ms) const
{
    if (m_duration <= 0)
        return Inset;
    return Inset + int(double(ms) / double(m_duration) * (width() - 2 * Inset));
}

qint64 ZSeekBar::posFromX(int x) const
{
    if (m_duration <= 0)
        return 0;
    // The minimum of 1 avoids a division by zero in a widget no wider than both insets. The clamp
    // below makes a pointer dragged past an end give 0 or the full duration.
    const double length = std::max(1, width() - 2 * Inset);
    const double fraction = std::clamp((x - Inset) / length, 0.0, 1.0);
    return qint64(fraction * double(m_duration));
}

void ZSeekBar::reportHover(int x)
{
    if (m_duration < 1)
        return;
    const qint64 ms = posFromX(x);
    // The x is worked out again from the clamped time, so a pointer at 0 reports 7, the start of
    // the track.
    emit hovered(Inset + int(double(ms) / double(m_duration) * (width() - 2 * Inset)), ms);
}

void ZSeekBar::setDuration(qint64 ms)
{
    m_duration = ms;
    update();
}

void ZSeekBar::setPosition(qint64 ms)
{
    if (m_dragging)
        return;
    m_position = ms;
    update();
}

void ZSeekBar::setClipRange(qint64 startMs, qint64 endMs)
{
    m_clipStart = startMs;
    m_clipEnd = endMs;
    update();
}

void ZSeekBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int length = width() - 2 * Inset;
    const int y = height() / 2 - 2;
    painter.setBrush(QColor(255, 255, 255, 50));
    painter.drawRoundedRect(QRect(Inset, y, length, 4), 2, 2);
    // The default range of -1 to -1 fails this test, while a clip that starts at 0 passes.
    if (m_clipStart >= 0 && m_clipEnd > m_clipStart && m_duration >= 1) {
        const int u = int(double(m_clipStart) / double(m_duration) * length);
        const int t = int(double(m_clipEnd) / double(m_duration) * length);
        QColor band(QStringLiteral("#E82EFE"));
        band.setAlpha(130);
        painter.setBrush(band);
        // The extra pixel keeps a very short clip visible when both ends round to the same place.
        painter.drawRoundedRect(QRect(u + Inset, y, t - u + 1, 4), 2, 2);
    }
    int played = 0;
    if (m_duration >= 1) {
        played = int(double(m_position) / double(m_duration) * length);
        if (played >= 0) {
            painter.setBrush(QColor(QStringLiteral("#20A4F3")));
            painter.drawRoundedRect(QRect(Inset, y, played + 1, 4), 2, 2);
        }
    }
    painter.setBrush(Qt::white);
    // The left edge needs no inset: the centre lies 7 further right, which is where xFromPos()
    // puts the position.
    painter.drawEllipse(
        QRect(m_duration >= 1 ? played : 0, height() / 2 - KnobDiameter / 2, KnobDiameter, KnobDiameter));
}

void ZSeekBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_position = posFromX(qRound(event->position().x()));
    update();
}

void ZSeekBar::mouseMoveEvent(QMouseEvent* event)
{
    const int x = qRound(event->position().x());
    if (m_dragging) {
        m_position = posFromX(x);
        update();
    }
    // Also reported during a drag, so the hovered time follows the knob.
    reportHover(x);
}

void ZSeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the signal, so a slot that answers the seek with setPosition() is not
    // ignored.
    m_dragging = false;
    m_position = posFromX(qRound(event->position().x()));
    update();
    emit seekRequested(m_position);
    // leaveEvent() keeps quiet during a drag, so a release outside the bar has to end the hover
    // here.
    if (!rect().contains(event->position().toPoint()))
        emit hoverEnded();
}

void ZSeekBar::leaveEvent(QEvent* event)
{
    if (!m_dragging)
        emit hoverEnded();
    QWidget::leaveEvent(event);
}

void ZSeekBar::hideEvent(QHideEvent* event)
{
    emit hoverEnded();
    QWidget::hideEvent(event);
}
