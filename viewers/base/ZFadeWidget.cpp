/*
 * Fades a widget by two timers: the single-shot one measures the quiet time, the repeating one
 * moves the opacity towards m_target. Activity restarts the quiet time and aims at 1, its expiry
 * aims at 0. The step reads the target anew each time, so a fade under way turns round from where
 * it stands.
 */
#include "ZFadeWidget.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTimer>

#include <algorithm>
#include <cmath>

ZFadeWidget::ZFadeWidget(QWidget* parent)
    : QWidget(parent)
    , m_hideTimer(new QTimer(this))
    , m_fadeTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    m_fadeTimer->setInterval(FadeStepMs);
    connect(m_hideTimer, &QTimer::timeout, this, &ZFadeWidget::onHideTimerExpired);
    connect(m_fadeTimer, &QTimer::timeout, this, &ZFadeWidget::onFadeStep);
}

double ZFadeWidget::opacity() const
{
    return m_opacity;
}

void ZFadeWidget::setOpacity(double value)
{
    m_opacity = value;
    if (value >= 1.0) {
        // Fully opaque the effect would only draw the widget as it is.
        if (m_effect) {
            setGraphicsEffect(nullptr); // deletes it
            // A new effect is made only when this is null, so a stale pointer would send the next
            // fade to the deleted one.
            m_effect = nullptr;
        }
        return;
    }
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(value);
}

void ZFadeWidget::reveal()
{
    activity();
}

void ZFadeWidget::activity()
{
    // Starting a running timer restarts it, so the delay counts from the latest activity.
    m_hideTimer->start(HideDelayMs);
    if (m_opacity != 1.0) {
        m_target = 1.0;
        if (!m_fadeTimer->isActive())
            m_fadeTimer->start();
    }
}

void ZFadeWidget::pointerLeft()
{
    // Leaving a child for the widget's own area is no departure: the widget is still under the
    // pointer and the controls stay.
    if (!testAttribute(Qt::WA_UnderMouse))
        m_hideTimer->start(HideDelayMs);
}

void ZFadeWidget::onHideTimerExpired()
{
    m_target = 0.0;
    if (!m_fadeTimer->isActive())
        m_fadeTimer->start();
}

void ZFadeWidget::onFadeStep()
{
    double value = m_opacity;
    // From 1 to 0 takes 17 steps, about 270 ms; from 0 to 1 takes 9, about 145 ms. The last step
    // overshoots and is clamped.
    value += m_target > value ? FadeInStep : -FadeOutStep;
    value = std::clamp(value, 0.0, 1.0);
    // Steps of 0.12 and 0.06 do not land on 0 or 1 exactly in binary; a
    // remainder below a thousandth is the end of the fade.
    if (std::abs(value - m_target) < 1e-3)
        value = m_target;
    setOpacity(value);
    if (value == m_target) {
        // Stopped before the signal, so a slot that calls reveal() can start the timer again
        // without this stop undoing it.
        m_fadeTimer->stop();
        if (value == 0.0)
            emit fullyHidden();
    }
}

bool ZFadeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        activity();
        // activity() has just started the countdown; it must not run while the pointer rests here,
        // so the stop comes second.
        m_hideTimer->stop();
    } else if (event->type() == QEvent::Leave) {
        pointerLeft();
    }
    return QWidget::eventFilter(watched, event);
}

void ZFadeWidget::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Only direct children are watched, not widgets nested deeper.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

void ZFadeWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    activity();
    m_hideTimer->stop();
}

void ZFadeWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pointerLeft();
}

void ZFadeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activity();
}
