// A mouse's double click on a graphics item, as the view receives it.
#pragma once

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QMouseEvent>

namespace ZTest {

// Press, release, double click, release at the item's centre, sent to the
// view's viewport. False (and nothing sent) when the centre lies outside it.
inline bool doubleClickItem(QGraphicsView* view, const QGraphicsItem* item)
{
    QWidget* viewport = view->viewport();
    const QPoint at = view->mapFromScene(item->sceneBoundingRect().center());
    if (!viewport->rect().contains(at))
        return false;
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    return true;
}

} // namespace ZTest
