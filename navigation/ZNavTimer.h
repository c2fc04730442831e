#pragma once

#include <QObject>

#include <functional>
#include <memory>

// A single-shot timer of the navigation manager. The program runs it on a
// QTimer; tests install a manual clock and step it. GUI thread only.
class ZNavTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    // Starts with the current interval; a running timer starts over.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Milliseconds left while active; -1 when not active.
    virtual int remainingTime() const = 0;

    // A new timer, child of `parent`: a QTimer unless a source is installed.
    static ZNavTimer* create(QObject* parent);
    // Tests install a source (an empty function restores QTimer).
    using Source = std::function<ZNavTimer*(QObject* parent)>;
    static void setSource(Source source);

signals:
    void timeout();
};

// A clock that moves only when told: every timer it makes fires when
// advance() carries the clock past its deadline, in deadline order; a
// zero-delay timer started while it fires waits for the next advance(), as
// it would wait for the next turn of the event loop. For tests; GUI thread
// only. Outlives the timers it made or is cleared first.
class ZManualNavClock
{
public:
    ZManualNavClock();
    ~ZManualNavClock();
    ZManualNavClock(const ZManualNavClock&) = delete;
    ZManualNavClock& operator=(const ZManualNavClock&) = delete;

    // Installs this clock as the timer source until it is destroyed.
    void install();
    // Moves the clock on by `ms`, firing every timer that falls due.
    void advance(int ms);
    qint64 now() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
