// The desktop portal layer against a real D-Bus daemon of its own, with a
// small stand-in for the portal's Settings service.
#include "ZColorSchemeSource.h"

#include "ZTestBusSuite.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

const char* portalPath()
{
    return "/org/freedesktop/portal/desktop";
}
const char* portalName()
{
    return "org.freedesktop.portal.Desktop";
}

// Answers ReadOne like a current portal.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic because a test sets it from its own thread while ReadOne runs in the service thread.
    std::atomic<uint> colorScheme{1};

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(uint(colorScheme)));
        // Any other setting is answered with an empty string instead of a D-Bus error.
        return QDBusVariant(QVariant::fromValue(QString()));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

// Portals before version 2 only have Read, which wraps the value twice.
class OldFakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<uint> colorScheme{1};

public slots:
    // There is no ReadOne here, so a call to it gets an error reply, and a client has to turn to
    // this method for the value. The arguments are ignored.
    QDBusVariant Read(const QString&, const QString&)
    {
        // A variant inside a variant: the reader has to unwrap twice to reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(colorScheme)))));
    }
};

// Gives each test a bus, a running thread for the portal object, and the application's palette
// back afterwards. A test that never calls servePortal() runs without a portal.
class PortalTest : public ZTest::PrivateBusSuite
{
protected:
    void SetUp() override
    {
        if (!beginRound(QStringLiteral("zm")))
            GTEST_SKIP() << "dbus-daemon is not available";
        m_service.start();
        m_savedPalette = QGuiApplication::palette();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. Then the thread was never started and the
        // palette never saved, so there is nothing to undo.
        if (!hasBus())
            return;
        // Takes the object out of the unique_ptr, which would otherwise delete it in the test's
        // thread. It is null in tests that served no portal.
        if (QObject* portal = m_portalObject.release()) {
            QDBusConnection service(m_serviceName);
            service.unregisterService(QLatin1String(portalName()));
            service.unregisterObject(QLatin1String(portalPath()));
            // The exported object goes in its own thread, as QtDBus expects.
            QMetaObject::invokeMethod(
                portal, [portal] { delete portal; }, Qt::BlockingQueuedConnection);
        }
        endRound();
        // Only now may the event loop end: the blocking deletion above needs it running and would
        // wait forever without it. Waiting for the thread matters as well, since destroying a
        // running QThread aborts the program.
        m_service.quit();
        m_service.wait();
        QGuiApplication::setPalette(m_savedPalette);
    }

    // Serves the object as the portal from its own thread, so the blocking
    // read of the layer under test can be answered.
    template <typename Portal> Portal* servePortal()
    {
        auto* portal = new Portal;
        // Qt can't move an object that has a parent to another thread, so the portal has none and
        // m_portalObject owns it.
        portal->moveToThread(&m_service);
        m_portalObject.reset(portal);
        QDBusConnection service = this->service();
        EXPECT_TRUE(service.isConnected());
        // Exported from its own thread, where its adaptor must live too.
        bool registered = false;
        // The blocking call returns once the lambda has run, so its captures by reference stay
        // valid and the result can be checked below. Called from the service thread itself, it
        // would deadlock.
        QMetaObject::invokeMethod(
            portal,
            [&] {
                // The object is exported before the name is claimed, so whoever sees the name can
                // already reach the object. If the export fails, the name isn't requested.
                registered = service.registerObject(QLatin1String(portalPath()), portal,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
                    && service.registerService(QLatin1String(portalName()));
            },
            Qt::BlockingQueuedConnection);
        EXPECT_TRUE(registered);
        return portal;
    }

    // The portal announces a new value from its own thread.
    static void announce(FakePortal* portal, const char* key, uint value)
    {
        // On return the signal has been emitted, but the client may not have received it yet, so
        // the tests wait on a signal spy before they look.
        QMetaObject::invokeMethod(
            portal,
            [=] {
                emit portal->SettingChanged(QStringLiteral("org.freedesktop.appearance"), QLatin1String(key),
                    QDBusVariant(QVariant::fromValue(value)));
            },
            Qt::BlockingQueuedConnection);
    }

    static void setPaletteLightness(bool dark)
    {
        QPalette palette;
        // Window and text change together, so the contrast always agrees with the name: 30 behind
        // 220 is dark, 240 behind 10 is light.
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        palette.setColor(QPalette::WindowText, dark ? QColor(220, 220, 220) : QColor(10, 10, 10));
        QGuiApplication::setPalette(palette);
    }

    QThread m_service;
    std::unique_ptr<QObject> m_portalObject;
    QPalette m_savedPalette;
};

} // namespace

TEST_F(PortalTest, ReadsThePortalsPreferenceAndFollowsItsChanges)
{
    FakePortal* portal = servePortal<FakePortal>();
    setPaletteLightness(false);
    ZPortalColorScheme scheme(client());
    // The portal says 1 (dark) while the palette is light, so this also shows that the portal goes
    // before the palette.
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Dark);

    QSignalSpy changed(&scheme, &ZColorSchemeSource::colorSchemeChanged);
    // Another key of the same namespace, then the colour scheme itself.
    announce(portal, "accent-color", 2);
    announce(portal, "color-scheme", 2);
    // The time is an upper limit in milliseconds; wait() returns as soon as the signal arrives.
    ASSERT_TRUE(changed.wait(60000));
    // The accent colour was announced first and over the same connection, so a reaction to it
    // would have been counted by now.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ZColorScheme>(), ZColorScheme::Light);
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Light);

    // "No preference" hands the decision back to the starting palette (light).
    announce(portal, "color-scheme", 1);
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Dark);
    // The step through dark makes the fallback visible. Straight from 2 the scheme would be light
    // before and after, with no change to wait for.
    announce(portal, "color-scheme", 0);
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Light);
}

TEST_F(PortalTest, AnOlderPortalIsReadThroughRead)
{
    servePortal<OldFakePortal>();
    setPaletteLightness(false);
    ZPortalColorScheme scheme(client());
    // The palette is light, so Dark can only come from the value that Read returned.
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Dark);
}

TEST_F(PortalTest, NoPreferenceFallsBackToThePalettesLightness)
{
    FakePortal* portal = servePortal<FakePortal>();
    portal->colorScheme = 0;
    setPaletteLightness(true);
    // The portal answers 0 throughout, so the palette alone accounts for the two results. Each
    // source is built after the palette it is meant to start from has been set.
    ZPortalColorScheme dark(client());
    EXPECT_EQ(dark.systemScheme(), ZColorScheme::Dark);
    setPaletteLightness(false);
    ZPortalColorScheme light(client());
    EXPECT_EQ(light.systemScheme(), ZColorScheme::Light);
}

TEST_F(PortalTest, WithoutAPortalThePaletteDecides)
{
    setPaletteLightness(true);
    // The bus is there, but nobody owns the portal's name, so there is no preference to read.
    ZPortalColorScheme scheme(client());
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Dark);

    // A name that no connection was opened under gives a disconnected QDBusConnection, so this
    // covers a missing bus as well as a missing portal.
    ZPortalColorScheme unconnected(QDBusConnection(QStringLiteral("zm-no-such-connection")));
    EXPECT_EQ(unconnected.systemScheme(), ZColorScheme::Dark);
}

// Needs no bus and so doesn't use the fixture; it runs even where the tests above are skipped.
TEST(ColorSchemeSource, ARequestedSchemeHidesTheSystemsUntilItIsDropped)
{
    ZFakeColorScheme scheme(ZColorScheme::Light);
    EXPECT_EQ(scheme.colorScheme(), ZColorScheme::Light);
    scheme.setColorScheme(ZColorScheme::Dark);
    EXPECT_EQ(scheme.colorScheme(), ZColorScheme::Dark);
    // The request covers the system's scheme without overwriting it, so dropping the request with
    // Unknown brings Light back.
    EXPECT_EQ(scheme.systemScheme(), ZColorScheme::Light);
    scheme.setColorScheme(ZColorScheme::Unknown);
    EXPECT_EQ(scheme.colorScheme(), ZColorScheme::Light);
    EXPECT_EQ(ZPortalColorScheme::schemeFromPortalValue(1), ZColorScheme::Dark);
    EXPECT_EQ(ZPortalColorScheme::schemeFromPortalValue(2), ZColorScheme::Light);
    EXPECT_EQ(ZPortalColorScheme::schemeFromPortalValue(0), ZColorScheme::Unknown);
    // A number outside the known values is treated like 0, no preference, and not as an error.
    EXPECT_EQ(ZPortalColorScheme::schemeFromPortalValue(7), ZColorScheme::Unknown);
}

#include "tst_color_scheme_portal.moc"
