#include "ZScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The window manager's frame around the window. The platform window asks the
// window server when the frame changed; the widget's own figure follows only
// once the window moves.
QMargins frameMargins(const QWidget* window)
{
    if (const QWindow* native = window->windowHandle()) {
        const QMargins margins = native->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

void fitNow(QWidget* window)
{
    if (window->isFullScreen() || window->isMaximized() || window->isMinimized())
        return;
    const QRect area = ZScreenFit::availableArea(window);
    if (area.isEmpty())
        return;
    const QMargins margins = frameMargins(window);
    const QRect client = window->geometry();
    QSize size = client.size().boundedTo(area.size().shrunkBy(margins)).expandedTo(window->minimumSize());
    const QRect frame = QRect(client.topLeft(), size).marginsAdded(margins);
    const QPoint frameAt = ZScreenFit::placedInside(frame, area);
    const QRect wanted(frameAt + QPoint(margins.left(), margins.top()), size);
    if (wanted != client)
        window->setGeometry(wanted);
}

// Waits for the window manager's frame: a window shown before it was framed
// learns its title bar's height only later, and is fitted once more then.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        const QEvent::Type type = event->type();
        // The frame may come without the window itself moving: the first
        // paint after the window manager mapped it asks again.
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show && type != QEvent::Paint
            && type != QEvent::WindowActivate)
            return false;
        if (frameMargins(m_window).isNull())
            return false;
        m_window->removeEventFilter(this);
        QWidget* window = m_window;
        deleteLater();
        fitNow(window);
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

namespace ZScreenFit {

QPoint placedInside(const QRect& rect, const QRect& area)
{
    // Right and bottom limits first, so that the left and top edges win.
    const int x = std::max(area.left(), std::min(rect.left(), area.right() - rect.width() + 1));
    const int y = std::max(area.top(), std::min(rect.top(), area.bottom() - rect.height() + 1));
    return QPoint(x, y);
}

QRect fittedInto(const QRect& rect, const QRect& area)
{
    QRect fitted(rect.topLeft(), rect.size().boundedTo(area.size()));
    fitted.moveTopLeft(placedInside(fitted, area));
    return fitted;
}

QRect availableArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    fitNow(window);
    if (frameMargins(window).isNull() && !window->findChild<FrameWatch*>(QString(), Qt::FindDirectChildrenOnly))
        new FrameWatch(window);
}

} // namespace ZScreenFit
