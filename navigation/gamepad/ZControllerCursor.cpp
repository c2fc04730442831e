/*
 * Balances one override cursor against the hidden flag: hide pushes it, restore pops it. While
 * hidden, both the application-wide event filter and the timer can notice the mouse; whichever
 * comes second finds the flag cleared and does nothing.
 */
#include "ZControllerCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

ZControllerCursor* ZControllerCursor::instance()
{
    // The guarded pointer turns null when the application deletes its child, so a later call
    // creates a new object instead of returning a dangling one.
    static QPointer<ZControllerCursor> cursor;
    if (cursor.isNull())
        cursor = new ZControllerCursor(QCoreApplication::instance());
    return cursor;
}

ZControllerCursor::ZControllerCursor(QObject* parent)
    : QObject(parent)
    , posSource([] { return QCursor::pos(); })
    , checkTimer(new QTimer(this))
{
    checkTimer->setInterval(100);
    connect(checkTimer, &QTimer::timeout, this, &ZControllerCursor::checkMoved);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ZControllerCursor::~ZControllerCursor()
{
    if (hidden && QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

void ZControllerCursor::hide()
{
    if (hidden)
        return;
    hidden = true;
    hiddenAt = posSource();
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    checkTimer->start();
}

void ZControllerCursor::show()
{
    restore();
}

void ZControllerCursor::restore()
{
    if (!hidden)
        return;
    hidden = false;
    checkTimer->stop();
    QGuiApplication::restoreOverrideCursor();
}

void ZControllerCursor::setPosSource(std::function<QPoint()> source)
{
    if (source)
        posSource = std::move(source);
}

void ZControllerCursor::checkMoved()
{
    if (hidden && posSource() != hiddenAt)
        restore();
}

bool ZControllerCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (hidden) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::NonClientAreaMouseButtonPress:
            // Presses the program sends itself are not spontaneous and leave the pointer hidden.
            if (event->spontaneous())
                restore();
            break;
        case QEvent::MouseMove:
        case QEvent::TabletMove:
        case QEvent::NonClientAreaMouseMove:
            // A move event can arrive without the pointer having moved, so the position decides.
            if (posSource() != hiddenAt)
                restore();
            break;
        default:
            break;
        }
    }
    // The base returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
