/*
 * Turns awake levels into idle inhibits on the session bus. inhibit() hands out a local handle at
 * once and sends the D-Bus call; onReply() later files the cookie under that handle, and release()
 * sends the cookie back or, while the reply is pending, only marks the hold. The map of holds is
 * the shared state: an entry lives from the call until it is released, refused, or dropped because
 * its service left the bus. Replies arrive as signals, so cookies come in only while the event
 * loop runs.
 */
#include "ZPowerInhibit.h"

#include "ZLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString AppName = QStringLiteral("Zelmor");
const QString Reason = QStringLiteral("Zelmor is playing media");

struct Service
{
    QString name;
    QString path;
    QString interface;
};

Service serviceFor(ZAwakeRule::Level level)
{
    if (level == ZAwakeRule::Level::Display)
        return {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver")};
    return {QStringLiteral("org.freedesktop.PowerManagement"),
        QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
        QStringLiteral("org.freedesktop.PowerManagement.Inhibit")};
}

} // namespace

namespace ZAwakeRule {

// The order of the checks matters: a held level must win before playing is looked at, since
// playing is false during a reopen. A player that held nothing falls through, so (None, reopening,
// not playing) gives None.
Level next(Level current, bool reopening, bool playing, bool hasVideo)
{
    if (reopening && current != Level::None)
        return current;
    if (!playing)
        return Level::None;
    return hasVideo ? Level::Display : Level::System;
}

} // namespace ZAwakeRule

ZPowerInhibit* ZPowerInhibit::shared()
{
    // Allocated once and never deleted, so this object does no D-Bus work during static
    // destruction.
    static ZDBusPowerInhibit* inhibit = new ZDBusPowerInhibit(QDBusConnection::sessionBus());
    return inhibit;
}

ZDBusPowerInhibit::ZDBusPowerInhibit(const QDBusConnection& connection, QObject* parent)
    : ZPowerInhibit(parent)
    , m_connection(connection)
{
    // Without a bus there is nothing to watch, but inhibit() still hands out handles.
    if (!m_connection.isConnected())
        return;
    // A service that leaves the bus takes its inhibits with it.
    auto* watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(m_connection);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    watcher->addWatchedService(serviceFor(ZAwakeRule::Level::Display).name);
    watcher->addWatchedService(serviceFor(ZAwakeRule::Level::System).name);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        // Only two names are watched, so a name that is not the display service must be the system
        // one.
        serviceLeft(name == serviceFor(ZAwakeRule::Level::Display).name ? ZAwakeRule::Level::Display
                                                                        : ZAwakeRule::Level::System);
    });
}

ZDBusPowerInhibit::~ZDBusPowerInhibit()
{
    // The keys are copied first because release() can erase from m_holds during the loop.
    const QList<quint64> handles = m_holds.keys();
    for (const quint64 handle : handles)
        release(handle);
}

quint64 ZDBusPowerInhibit::inhibit(ZAwakeRule::Level level)
{
    if (level == ZAwakeRule::Level::None)
        return 0;
    // Counting starts at 1, which leaves 0 free to mean that nothing was asked for.
    const quint64 handle = m_nextHandle++;
    // No hold is stored on this path, so a later release() of the handle finds nothing and
    // returns.
    if (!m_connection.isConnected()) {
        noteUnavailable(QStringLiteral("no session bus"));
        return handle;
    }
    Hold hold;
    hold.level = level;
    // The hold goes in before the call is sent, so release() can find and mark it while the answer
    // is outstanding.
    m_holds.insert(handle, hold);
    const Service service = serviceFor(level);
    QDBusMessage call
        = QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("Inhibit"));
    call << AppName << Reason;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // The lambda keeps the handle, not an iterator, because the hash may change before the reply
    // comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handle](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        onReply(handle, !reply.isError(), reply.isError() ? 0 : reply.value(), reply.error().message());
    });
    return handle;
}

void ZDBusPowerInhibit::release(quint64 handle)
{
    const auto it = m_holds.find(handle);
    if (it == m_holds.end())
        return;
    if (!it->answered) {
        // The reply releases it when it comes, so no inhibit is left behind.
        it->released = true;
        return;
    }
    // Copied out, since erasing the entry invalidates the iterator.
    const Hold hold = *it;
    m_holds.erase(it);
    sendUnInhibit(hold.level, hold.cookie);
}

// Settles a pending hold in one of three ways: a refusal drops it, a release made meanwhile sends
// the fresh cookie straight back, and otherwise the cookie is kept for release().
void ZDBusPowerInhibit::onReply(quint64 handle, bool ok, uint cookie, const QString& error)
{
    const auto it = m_holds.find(handle);
    if (it == m_holds.end())
        return;
    if (!ok) {
        m_holds.erase(it);
        noteUnavailable(error);
        return;
    }
    if (it->released) {
        const ZAwakeRule::Level level = it->level;
        m_holds.erase(it);
        sendUnInhibit(level, cookie);
        return;
    }
    it->answered = true;
    it->cookie = cookie;
}

void ZDBusPowerInhibit::sendUnInhibit(ZAwakeRule::Level level, uint cookie)
{
    if (!m_connection.isConnected())
        return;
    const Service service = serviceFor(level);
    QDBusMessage call
        = QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("UnInhibit"));
    call << cookie;
    m_connection.call(call, QDBus::NoBlock);
}

void ZDBusPowerInhibit::serviceLeft(ZAwakeRule::Level level)
{
    // Its cookies mean nothing to a later owner of the name.
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        // Unanswered holds stay, because their reply is still to come and onReply() settles them.
        if (it->level == level && it->answered)
            it = m_holds.erase(it);
        else
            ++it;
    }
}

void ZDBusPowerInhibit::noteUnavailable(const QString& why)
{
    // One flag covers both a missing bus and refused calls, so only the first reason is logged.
    if (m_noted)
        return;
    m_noted = true;
    qCInfo(lcMedia) << "Cannot keep the screen awake:" << why;
}
