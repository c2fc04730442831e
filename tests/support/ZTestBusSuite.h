#pragma once

#include "ZTestBus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace ZTest {

// A suite whose tests share one private bus. Each test takes a round of its
// own: fresh client and service connection names, so a connection a test
// leaves behind is never the next test's.
class PrivateBusSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_bus = new PrivateBus;
        s_address = s_bus->start();
    }

    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
        s_address.clear();
    }

    // Names this test's connections `<prefix>-client-N` and `<prefix>-service-N`;
    // false when there is no bus (dbus-daemon is not available).
    bool beginRound(const QString& prefix)
    {
        if (s_address.isEmpty())
            return false;
        ++s_round;
        m_clientName = QStringLiteral("%1-client-%2").arg(prefix).arg(s_round);
        m_serviceName = QStringLiteral("%1-service-%2").arg(prefix).arg(s_round);
        return true;
    }

    void endRound()
    {
        QDBusConnection::disconnectFromBus(m_clientName);
        QDBusConnection::disconnectFromBus(m_serviceName);
    }

    static bool hasBus() { return !s_address.isEmpty(); }
    QDBusConnection client() { return QDBusConnection::connectToBus(s_address, m_clientName); }
    QDBusConnection service() { return QDBusConnection::connectToBus(s_address, m_serviceName); }

    static inline PrivateBus* s_bus = nullptr;
    static inline QString s_address;
    static inline int s_round = 0;
    QString m_clientName;
    QString m_serviceName;
};

} // namespace ZTest
