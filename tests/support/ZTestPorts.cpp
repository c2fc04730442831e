#include "ZTestPorts.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZTest {

namespace {

// The first port the kernel hands out on its own; Linux's default when the
// setting can't be read.
int ephemeralStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok && low > 1024)
            return low;
    }
    return 32768;
}

int boundLoopbackSocket(quint16 port, quint16* boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *boundPort = ntohs(address.sin_port);
    return fd;
}

} // namespace

quint16 portForAServer()
{
    // Below the ephemeral range and above the ports well-known services and
    // most local daemons take; a random start keeps parallel tests apart.
    const int high = ephemeralStart() - 1;
    const int low = std::min(20000, high - 1000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto candidate = quint16(QRandomGenerator::global()->bounded(low, high + 1));
        quint16 bound = 0;
        const int fd = boundLoopbackSocket(candidate, &bound);
        if (fd >= 0) {
            ::close(fd);
            return bound;
        }
    }
    return 0;
}

RefusingPort::RefusingPort()
{
    m_socket = boundLoopbackSocket(0, &m_port);
    if (m_socket < 0)
        m_port = 0;
}

RefusingPort::~RefusingPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

} // namespace ZTest
