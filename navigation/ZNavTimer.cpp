/*
 * Supplies the navigation timers from a replaceable source: create() asks the installed function,
 * or wraps a QTimer when there is none. The manual clock installs a source whose timers share one
 * State with it, so that advance() can move time and fire what is due. Timers made before
 * install() are not driven by the clock.
 */
#include "ZNavTimer.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

class RealTimer final : public ZNavTimer
{
public:
    explicit RealTimer(QObject* parent)
        : ZNavTimer(parent)
        , m_timer(new QTimer(this))
    {
        // A QTimer repeats by default; the timers here fire once per start().
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &ZNavTimer::timeout);
    }
    void setInterval(int ms) override { m_timer->setInterval(ms); }
    int interval() const override { return m_timer->interval(); }
    void start() override { m_timer->start(); }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }
    int remainingTime() const override { return m_timer->remainingTime(); }

private:
    QTimer* m_timer;
};

ZNavTimer::Source& installedSource()
{
    static ZNavTimer::Source source;
    return source;
}

} // namespace

// Shared by the clock, the source function and each manual timer, so it lives as long as its last
// user. The guarded pointers turn null when a timer is deleted by its parent.
struct ZManualNavClock::State
{
    qint64 now = 0;
    bool advancing = false;
    std::vector<QPointer<ZNavTimer>> timers;
};

class ManualTimer final : public ZNavTimer
{
public:
    ManualTimer(QObject* parent, std::shared_ptr<ZManualNavClock::State> state)
        : ZNavTimer(parent)
        , m_state(std::move(state))
    { }
    void setInterval(int ms) override { m_interval = std::max(0, ms); }
    int interval() const override { return m_interval; }
    void start() override
    {
        m_active = true;
        // The deadline is absolute: started at 500 with an interval of 200 it is 700, and a later
        // setInterval() counts only from the next start().
        m_deadline = m_state->now + m_interval;
        // As a zero-delay timer waits for the next turn of the event loop,
        // one started while the clock fires waits for the next advance().
        m_deferred = m_state->advancing && m_interval == 0;
    }
    bool deferred() const { return m_deferred; }
    void undefer() { m_deferred = false; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int remainingTime() const override { return m_active ? int(std::max<qint64>(0, m_deadline - m_state->now)) : -1; }
    qint64 deadline() const { return m_deadline; }
    // Fires when due; single shot.
    void fire()
    {
        // Cleared before the signal, so that a slot calling start() leaves the timer active.
        m_active = false;
        emit timeout();
    }

private:
    std::shared_ptr<ZManualNavClock::State> m_state;
    int m_interval = 0;
    bool m_active = false;
    bool m_deferred = false;
    qint64 m_deadline = 0;
};

ZNavTimer* ZNavTimer::create(QObject* parent)
{
    if (const Source& source = installedSource())
        return source(parent);
    return new RealTimer(parent);
}

void ZNavTimer::setSource(Source source)
{
    installedSource() = std::move(source);
}

ZManualNavClock::ZManualNavClock()
    : m_state(std::make_shared<State>())
{ }

ZManualNavClock::~ZManualNavClock()
{
    ZNavTimer::setSource({});
}

void ZManualNavClock::install()
{
    std::shared_ptr<State> state = m_state;
    // The function captures the State and not the clock, and records each new timer where
    // advance() looks for it.
    ZNavTimer::setSource([state](QObject* parent) {
        auto* timer = new ManualTimer(parent, state);
        state->timers.emplace_back(timer);
        return timer;
    });
}

void ZManualNavClock::advance(int ms)
{
    // A negative step counts as 0, which can still fire timers already due.
    const qint64 target = m_state->now + std::max(0, ms);
    m_state->advancing = true;
    // Fire due timers one at a time, earliest first; a fired timer may
    // start itself or others again, which then count from the time it fired.
    for (;;) {
        // The choice is made afresh on every pass, since a slot may start, stop, create or delete
        // timers. With advance(100) from 0, a 40 ms timer that restarts itself fires at 40 and 80,
        // and its next deadline of 120 stays pending.
        ManualTimer* next = nullptr;
        auto& timers = m_state->timers;
        // Deleted timers leave null pointers, which must go before the loop below dereferences
        // them.
        timers.erase(std::remove_if(timers.begin(), timers.end(), [](const QPointer<ZNavTimer>& t) { return !t; }),
            timers.end());
        qint64 best = std::numeric_limits<qint64>::max();
        for (const QPointer<ZNavTimer>& timer : timers) {
            auto* manual = static_cast<ManualTimer*>(timer.data());
            // The strict comparison lets the timer created first win when deadlines are equal.
            if (manual->isActive() && !manual->deferred() && manual->deadline() <= target
                && manual->deadline() < best) {
                best = manual->deadline();
                next = manual;
            }
        }
        if (!next)
            break;
        // A deferred timer can have a deadline behind the clock; the maximum keeps time from
        // running backwards.
        m_state->now = std::max(m_state->now, best);
        next->fire();
    }
    m_state->now = target;
    m_state->advancing = false;
    for (const QPointer<ZNavTimer>& timer : m_state->timers) {
        if (timer)
            static_cast<ManualTimer*>(timer.data())->undefer();
    }
}

qint64 ZManualNavClock::now() const
{
    return m_state->now;
}
