// Keeping the machine awake: the level rule as a table, the keep-awake
// object over a recording inhibitor, and the desktop inhibitor against fake
// ScreenSaver and PowerManagement services on a bus of the test's own.
#include "ZKeepAwake.h"
#include "ZMediaReconnect.h"
#include "ZPowerInhibit.h"
#include "ZTestBusSuite.h"
#include "ZTestSupport.h"
#include "tst_media_fixtures.h"
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMediaPlayer>
#include <functional>
#include <gtest/gtest.h>

using Level = ZAwakeRule::Level;

namespace {

// An inhibitor held in memory. Handles count up from 1 and are not reused, so a test can tell a
// renewed inhibit from one that was kept, and last doubles as the number of inhibits taken.
class RecordingInhibit : public ZPowerInhibit
{
public:
    quint64 inhibit(Level level) override
    {
        // Level None holds nothing and is answered with 0, which is never a real handle here.
        if (level == Level::None)
            return 0;
        held.insert(++last, level);
        return last;
    }
    void release(quint64 handle) override { held.remove(handle); }
    QHash<quint64, Level> held;
    quint64 last = 0;
};

// Answers Inhibit with a fresh cookie, or holds the answer back until the
// test sends it; records every call.
class FakeInhibitService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeInhibitService(QDBusConnection connection)
        : m_connection(connection)
    { }

public slots:
    // Qt D-Bus fills in the trailing QDBusMessage itself; it is not part of the method's signature
    // on the bus, so callers send two strings.
    uint Inhibit(const QString& app, const QString& reason, const QDBusMessage& message)
    {
        calls.append(QStringLiteral("Inhibit %1|%2").arg(app, reason));
        const uint cookie = ++lastCookie;
        // The cookie counts as active even while its reply is held back. An inhibit whose caller
        // has not yet learned its cookie therefore still shows up as a leak.
        active.insert(cookie);
        if (holdReplies) {
            // After setDelayedReply the slot's return value is not sent, so the 0 below never
            // reaches the caller. The message is kept because the later reply has to be created
            // from it.
            message.setDelayedReply(true);
            pending.append({message, cookie});
            return 0;
        }
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
        active.remove(cookie);
    }

public:
    // Sends the held replies in the order of the calls, each with the cookie given out at the
    // time.
    void answerAll()
    {
        for (const auto& [message, cookie] : pending)
            m_connection.send(message.createReply(QVariant::fromValue(cookie)));
        pending.clear();
    }

    QDBusConnection m_connection;
    QStringList calls;
    QSet<uint> active;
    uint lastCookie = 0;
    bool holdReplies = false;
    QList<std::pair<QDBusMessage, uint>> pending;
};

// The same service under the power-management interface name.
class FakePowerService : public FakeInhibitService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    using FakeInhibitService::FakeInhibitService;
};

bool waitFor(const std::function<bool()>& done)
{
    // A fail-safe against a hang, not a timing check: each turn waits for
    // bus traffic.
    QDeadlineTimer limit(30000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing events.
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

TEST(KeepAwakeRule, LevelFollowsPlaybackAndHoldsThroughReopen)
{
    struct Row
    {
        Level current;
        bool reopening, playing, hasVideo;
        Level next;
    };
    // Playing decides first, even while reopening: video gives Display, audio alone gives System.
    // When nothing plays, reopening keeps the current level, so Display stays Display and None
    // stays None. Without reopening the level drops to None, whether or not there is video.
    const QList<Row> rows = {
        {Level::None, false, true, true, Level::Display},
        {Level::None, false, true, false, Level::System},
        {Level::System, false, true, true, Level::Display},
        {Level::Display, false, false, true, Level::None},
        {Level::Display, true, false, false, Level::Display},
        {Level::System, true, false, true, Level::System},
        {Level::None, true, true, true, Level::Display},
        {Level::None, true, false, false, Level::None},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZAwakeRule::next(row.current, row.reopening, row.playing, row.hasVideo), row.next)
            << int(row.current) << row.reopening << row.playing << row.hasVideo;
}

TEST(KeepAwake, SetLevelSwapsOneInhibitAndDestructionReleases)
{
    RecordingInhibit inhibit;
    {
        // The inhibitor is borrowed, not owned. It is declared outside this block so that it can
        // still be inspected after the object is gone.
        ZKeepAwake awake(nullptr, nullptr, &inhibit, nullptr);
        EXPECT_TRUE(inhibit.held.isEmpty());
        awake.setLevel(Level::System);
        EXPECT_EQ(inhibit.held.values(), QList<Level>{Level::System});
        awake.setLevel(Level::System);
        // Setting the same level again must not take a second inhibit; the handle counter stays at
        // 1.
        EXPECT_EQ(inhibit.last, 1u);
        awake.setLevel(Level::Display);
        // A single entry shows that the System inhibit was released when Display was taken.
        EXPECT_EQ(inhibit.held.values(), QList<Level>{Level::Display});
        awake.setLevel(Level::None);
        EXPECT_TRUE(inhibit.held.isEmpty());
        awake.setLevel(Level::Display);
        EXPECT_EQ(inhibit.held.size(), 1);
        // Without a player nothing plays: update drops the level.
        awake.update();
        EXPECT_EQ(awake.level(), Level::None);
        // Raises the level again so that the destructor has something to release; otherwise the
        // last check would hold without it.
        awake.setLevel(Level::Display);
    }
    EXPECT_TRUE(inhibit.held.isEmpty());
}

TEST(KeepAwake, RealPlaybackHoldsTheLevelOfWhatPlays)
{
    const QString dir = ZTest::scratchDir();
    const QString video = dir + QStringLiteral("/film.mp4");
    const QString audio = dir + QStringLiteral("/song.wav");
    ASSERT_TRUE(ZMediaFixtures::makeVideo(video, 30, 64, 48));
    // The sine source produces thirty seconds of tone and no video stream, which is what should
    // lead to System instead of Display.
    ASSERT_TRUE(ZMediaFixtures::ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=30")}, audio));

    RecordingInhibit inhibit;
    QMediaPlayer player;
    ZMediaReconnect reconnect(&player, nullptr);
    // Declared last, so it is destroyed first, while the player, the reconnect object and the
    // inhibitor it points to still exist.
    ZKeepAwake awake(&player, &reconnect, &inhibit, nullptr);
    EXPECT_EQ(awake.level(), Level::None);

    player.setSource(QUrl::fromLocalFile(video));
    reconnect.play();
    ASSERT_TRUE(waitFor([&] { return awake.level() == Level::Display; }));
    EXPECT_EQ(inhibit.held.values(), QList<Level>{Level::Display});
    // Remembered to show that resuming after a pause takes a fresh inhibit and does not revive the
    // released one.
    const quint64 first = inhibit.held.keys().value(0);

    reconnect.pause();
    ASSERT_TRUE(waitFor([&] { return awake.level() == Level::None; }));
    EXPECT_TRUE(inhibit.held.isEmpty());
    reconnect.play();
    ASSERT_TRUE(waitFor([&] { return awake.level() == Level::Display; }));
    EXPECT_NE(inhibit.held.keys().value(0), first);

    // Audio alone holds the system level only.
    player.stop();
    // Waiting for None first makes sure that the System level seen next comes from the audio file.
    ASSERT_TRUE(waitFor([&] { return awake.level() == Level::None; }));
    player.setSource(QUrl::fromLocalFile(audio));
    reconnect.play();
    ASSERT_TRUE(waitFor([&] { return awake.level() == Level::System; }));
    EXPECT_EQ(inhibit.held.values(), QList<Level>{Level::System});
    player.stop();
    ASSERT_TRUE(waitFor([&] { return inhibit.held.isEmpty(); }));
}

// Uses two connections to a private bus: service() carries the fakes and client() the inhibitor
// under test, so calls travel over the bus as they would between two programs.
class PowerInhibitBus : public ZTest::PrivateBusSuite
{
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body, but TearDown still runs and so has to check
        // that a bus exists.
        if (!beginRound(QStringLiteral("zm-inhibit")))
            GTEST_SKIP() << "dbus-daemon is not available";
        m_service = service();
        ASSERT_TRUE(m_service.isConnected());
        m_screen = std::make_unique<FakeInhibitService>(m_service);
        m_power = std::make_unique<FakePowerService>(m_service);
        // Exporting the objects does not yet claim the service names. That is left to offer(), so
        // each test chooses which services can be found.
        ASSERT_TRUE(m_service.registerObject(
            QStringLiteral("/org/freedesktop/ScreenSaver"), m_screen.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), m_power.get(),
            QDBusConnection::ExportAllSlots));
    }

    void TearDown() override
    {
        if (hasBus())
            endRound();
    }

    // A failed ASSERT returns from this helper and marks the test as failed, but the calling test
    // body carries on.
    void offer(bool screen, bool power)
    {
        if (screen) {
            ASSERT_TRUE(m_service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        }
        if (power) {
            ASSERT_TRUE(m_service.registerService(QStringLiteral("org.freedesktop.PowerManagement")));
        }
    }

    // QDBusConnection has no default constructor, so the member starts as a placeholder that SetUp
    // replaces.
    QDBusConnection m_service{QString()};
    std::unique_ptr<FakeInhibitService> m_screen;
    std::unique_ptr<FakePowerService> m_power;
};

TEST_F(PowerInhibitBus, EachLevelCallsItsServiceAndReleasesItsCookie)
{
    offer(true, true);
    ZDBusPowerInhibit inhibit(client());
    const quint64 display = inhibit.inhibit(Level::Display);
    // This shows that the service has seen the call, not that its reply has reached the client.
    ASSERT_TRUE(waitFor([&] { return m_screen->active.size() == 1; }));
    EXPECT_EQ(m_screen->calls, QStringList{"Inhibit Zelmor|Zelmor is playing media"});
    // Display goes to the screen saver service alone; the System request further down goes to
    // power management.
    EXPECT_TRUE(m_power->calls.isEmpty());

    const quint64 system = inhibit.inhibit(Level::System);
    ASSERT_TRUE(waitFor([&] { return m_power->active.size() == 1; }));
    EXPECT_EQ(m_power->calls, QStringList{"Inhibit Zelmor|Zelmor is playing media"});
    EXPECT_EQ(inhibit.inhibit(Level::None), 0u);

    // Both cookies must have arrived before the release, or the release would take the deferred
    // path that the next test covers.
    ASSERT_TRUE(waitFor([&] { return inhibit.isAnswered(display) && inhibit.isAnswered(system); }));
    inhibit.release(display);
    ASSERT_TRUE(waitFor([&] { return m_screen->active.isEmpty(); }));
    // The fakes are built anew for each test, so the first cookie is 1.
    EXPECT_EQ(m_screen->calls.last(), QStringLiteral("UnInhibit 1"));
    EXPECT_EQ(m_power->active.size(), 1);
    inhibit.release(system);
    ASSERT_TRUE(waitFor([&] { return m_power->active.isEmpty(); }));
    inhibit.release(system); // twice is harmless
    EXPECT_EQ(inhibit.heldCount(), 0);
}

TEST_F(PowerInhibitBus, ReleaseBeforeTheReplyLeaksNothing)
{
    offer(true, false);
    m_screen->holdReplies = true;
    ZDBusPowerInhibit inhibit(client());
    const quint64 handle = inhibit.inhibit(Level::Display);
    // At this point the service counts cookie 1 as active while the client does not know its
    // number.
    ASSERT_TRUE(waitFor([&] { return m_screen->pending.size() == 1; }));
    inhibit.release(handle);
    // The release above had no cookie to send. When the late reply brings it, the client must give
    // it back at once, which is the UnInhibit 1 checked below.
    m_screen->answerAll();
    ASSERT_TRUE(waitFor([&] { return m_screen->active.isEmpty(); }));
    EXPECT_EQ(m_screen->calls.last(), QStringLiteral("UnInhibit 1"));
    EXPECT_EQ(inhibit.heldCount(), 0);
}

TEST_F(PowerInhibitBus, MissingBusOrServiceIsQuiet)
{
    // No service on the bus: the call fails and the handle is forgotten.
    ZDBusPowerInhibit inhibit(client());
    const quint64 handle = inhibit.inhibit(Level::System);
    // The call is asynchronous, so a handle is given out before the failure is known. It is
    // forgotten once the error reply arrives, and releasing it afterwards has no effect.
    EXPECT_NE(handle, 0u);
    ASSERT_TRUE(waitFor([&] { return inhibit.heldCount() == 0; }));
    inhibit.release(handle);

    // No bus at all.
    ZDBusPowerInhibit unconnected(QDBusConnection(QStringLiteral("zm-no-such-bus")));
    // A name that was never connected gives a disconnected QDBusConnection. The handle is still
    // not 0, and releasing it clears the count without waiting for any events.
    const quint64 other = unconnected.inhibit(Level::Display);
    EXPECT_NE(other, 0u);
    unconnected.release(other);
    EXPECT_EQ(unconnected.heldCount(), 0);
}

TEST_F(PowerInhibitBus, AServiceLeavingDropsItsCookies)
{
    offer(true, false);
    ZDBusPowerInhibit inhibit(client());
    const quint64 handle = inhibit.inhibit(Level::Display);
    ASSERT_TRUE(waitFor([&] { return m_screen->active.size() == 1; }));
    // The handle must hold a cookie before the name goes away, or this would test an unanswered
    // call instead.
    ASSERT_TRUE(waitFor([&] { return inhibit.isAnswered(handle); }));
    ASSERT_TRUE(m_service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
    // The client has to notice by itself that the name lost its owner, since nothing has been
    // released yet.
    ASSERT_TRUE(waitFor([&] { return inhibit.heldCount() == 0; }));
    // A later owner of the name never hears of the old cookie.
    offer(true, false);
    inhibit.release(handle);
    // Gives a stray UnInhibit time to arrive. It would appear as a second entry in calls, and with
    // a new owner the number 1 could belong to someone else's inhibit.
    ZTest::pump();
    EXPECT_EQ(m_screen->calls, QStringList{"Inhibit Zelmor|Zelmor is playing media"});
}

#include "tst_keep_awake.moc"
