#include "ZWindowGrab.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

QPixmap grabWindowFrame(QWidget* window, QWidget* fallback)
{
    QPixmap frame;
    if (window) {
        QScreen* screen = window->screen();
        if (screen && window->winId())
            frame = screen->grabWindow(window->winId());
    }
    if (frame.isNull() && fallback)
        frame = fallback->grab();
    return frame;
}
