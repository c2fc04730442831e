#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace ZAwakeRule {

// What a playing player keeps awake: nothing, the system (audio only) or
// the display too (video).
enum class Level {
    None = 0,
    System = 1,
    Display = 2,
};

// The level for the player's state. While a failed file is reopened, a
// held level stays, though the player itself has stopped.
Level next(Level current, bool reopening, bool playing, bool hasVideo);

} // namespace ZAwakeRule

// Holds and releases the desktop's idle inhibits. A handle stands for one
// inhibit from the moment it is asked for, so it can be released before
// the desktop has answered. GUI thread only.
class ZPowerInhibit : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for an inhibit of System or Display level; returns its handle
    // (never 0). Nothing is asked for None, which gives 0.
    virtual quint64 inhibit(ZAwakeRule::Level level) = 0;
    // Releases a handle from inhibit(); 0 and unknown handles do nothing.
    virtual void release(quint64 handle) = 0;

    // The process-wide inhibitor on the session bus.
    static ZPowerInhibit* shared();
};

// The freedesktop services: org.freedesktop.ScreenSaver for the display,
// org.freedesktop.PowerManagement.Inhibit for the system. Calls are
// asynchronous; a missing bus or service is a no-op with one info line.
class ZDBusPowerInhibit : public ZPowerInhibit
{
    Q_OBJECT
public:
    explicit ZDBusPowerInhibit(const QDBusConnection& connection, QObject* parent = nullptr);
    ~ZDBusPowerInhibit() override;

    quint64 inhibit(ZAwakeRule::Level level) override;
    void release(quint64 handle) override;

    // Handles asked for and not yet released (answered or not).
    int heldCount() const { return int(m_holds.size()); }
    // Whether the desktop has given the handle its cookie.
    bool isAnswered(quint64 handle) const { return m_holds.value(handle).answered; }

private:
    struct Hold
    {
        ZAwakeRule::Level level = ZAwakeRule::Level::None;
        bool answered = false;
        bool released = false;
        uint cookie = 0;
    };

    void onReply(quint64 handle, bool ok, uint cookie, const QString& error);
    void sendUnInhibit(ZAwakeRule::Level level, uint cookie);
    void serviceLeft(ZAwakeRule::Level level);
    void noteUnavailable(const QString& why);

    QDBusConnection m_connection;
    QHash<quint64, Hold> m_holds;
    quint64 m_nextHandle = 1;
    bool m_noted = false;
};
