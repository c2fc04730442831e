#pragma once

// Loopback ports for tests that start a server in another process or need a
// port nothing answers on.
#include <QUrl>

#include <QtGlobal>

namespace ZTest {

// A loopback port that was free a moment ago, for a server another process
// will bind. It lies below the kernel's ephemeral range, so no socket of
// another test that listens on port 0 or connects out can be handed it in
// the gap before that server binds it, as it could a port merely closed
// again. 0 when none was found.
quint16 portForAServer();

// A loopback port held by a socket that never listens: connections to it are
// refused, and no other process can take it while it is held.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    bool held() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace ZTest
