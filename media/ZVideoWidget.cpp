/*
 * Reports mouse input as signals and then passes each event on to the base class. It keeps no drag
 * state of its own: whether a move belongs to a drag is read from the buttons held.
 */
#include "ZVideoWidget.h"

#include <QMouseEvent>

ZVideoWidget::ZVideoWidget(QWidget* parent)
    : QVideoWidget(parent)
{
    // Moves without a pressed button must arrive too, since they are reported as activity.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAspectRatioMode(Qt::IgnoreAspectRatio);
}

void ZVideoWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit mouseActivity();
        emit dragStarted(event->globalPosition().toPoint());
    }
    QVideoWidget::mousePressEvent(event);
}

void ZVideoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit dragEnded();
    QVideoWidget::mouseReleaseEvent(event);
}

void ZVideoWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    QVideoWidget::mouseDoubleClickEvent(event);
}

void ZVideoWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseActivity();
    // buttons() is the held state; button() is always NoButton for a move.
    if (event->buttons() & Qt::LeftButton)
        emit dragMoved(event->globalPosition().toPoint());
    QVideoWidget::mouseMoveEvent(event);
}

void ZVideoWidget::enterEvent(QEnterEvent* event)
{
    emit mouseActivity();
    QVideoWidget::enterEvent(event);
}
