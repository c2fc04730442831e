#pragma once

// Waits until a widget has painted what it holds now. A picture taken right
// after a change (a tab shown, a theme switched) would otherwise show the
// widget before its layout and repaint had run, or show it only on a machine
// quick enough.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace ZTest {

// Asks `widget` to repaint and runs the event loop until it has: the paint
// comes after whatever was queued before it (layouts, resizes, style
// changes), and its flush to the screen ends in the same turn. False when no
// paint came within `timeoutMs`.
inline bool waitUntilPainted(QWidget* widget, int timeoutMs = 30000)
{
    class PaintSeen : public QObject
    {
    public:
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen = true;
            return false;
        }
    };
    PaintSeen spy;
    QPointer<QWidget> watched(widget);
    widget->installEventFilter(&spy);
    widget->update();
    const bool painted = QTest::qWaitFor([&] { return spy.seen || !watched; }, timeoutMs) && spy.seen;
    if (watched)
        watched->removeEventFilter(&spy);
    return painted;
}

} // namespace ZTest
