#include "ZScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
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
// No event tells the window that its frame arrived, so besides its own
// events a short timer asks, for a few seconds at most.
class FrameWatch : public QObject
{
public:
    // The name that marks a window already watched (the class has no meta
    // object of its own to look it up by).
    static constexpr const char* Name = "zmScreenFitFrameWatch";

    explicit FrameWatch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (++m_ticks > 100)
                finish(false);
            else
                check();
        });
        m_timer.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (watched == m_window && m_window->isVisible())
            check();
        return false;
    }

private:
    void check()
    {
        if (m_window && m_window->isVisible() && !frameMargins(m_window).isNull())
            finish(true);
    }
    void finish(bool fit)
    {

        m_timer.stop();
        QWidget* window = m_window;
        if (window)
            window->removeEventFilter(this);
        deleteLater();
        if (fit && window)
            fitNow(window);
    }

    QPointer<QWidget> m_window;
    QTimer m_timer;
    int m_ticks = 0;
};

constexpr const char* LeftInPlace = "zmScreenFitLeftInPlace";

// Fits each window and dialog as it is shown.
class ShowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->property(LeftInPlace).toBool())
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet)
            ZScreenFit::keepOnScreen(widget);
        return false;
    }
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

void centreOn(QWidget* window, const QWidget* near)
{
    if (!window)
        return;
    const QWidget* shown = near && near->window()->isVisible() ? near->window() : nullptr;
    const QRect area = availableArea(shown ? shown : window);
    if (area.isEmpty())
        return;
    QRect place(QPoint(), window->size());
    place.moveCenter(shown ? shown->frameGeometry().center() : area.center());
    window->setGeometry(fittedInto(place, area));
}

void fitEveryWindow()
{
    static QPointer<ShowWatch> watch;
    if (watch || !qApp)
        return;
    watch = new ShowWatch(qApp);
    qApp->installEventFilter(watch);
}

void setLeftInPlace(QWidget* window, bool on)
{
    if (window)
        window->setProperty(LeftInPlace, on ? QVariant(true) : QVariant());
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    fitNow(window);
    if (frameMargins(window).isNull()
        && !window->findChild<QObject*>(QLatin1String(FrameWatch::Name), Qt::FindDirectChildrenOnly))
        new FrameWatch(window);
}

} // namespace ZScreenFit
