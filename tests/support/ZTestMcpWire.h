#pragma once

// The MCP host's side of a test: a private runtime folder for its local
// socket, and a client on that socket speaking the host's wire as
// zelmor-mcp does. Header-only; the test links the host and Qt Network.

#include "ZLocalEndpoint.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace ZTest {

class McpWireClient
{
public:
    bool connectToHost(int timeoutMs = 10000)
    {
        m_socket.connectToServer(ZLocalEndpoint::socketPath(ZMcpWire::serverName()));
        return m_socket.waitForConnected(timeoutMs);
    }

    void abort() { m_socket.abort(); }

    // One tool call; the CallToolResult of its reply, empty when none came
    // within a minute. The host answers from this thread's event loop, which
    // runs meanwhile.
    QJsonObject call(const QString& name, const QJsonObject& arguments, const QString& client)
    {
        const int id = ++m_lastId;
        const QJsonObject line{{QStringLiteral("wire"), 1}, {QStringLiteral("id"), id},
            {QStringLiteral("op"), QStringLiteral("callTool")}, {QStringLiteral("name"), name},
            {QStringLiteral("arguments"), arguments}, {QStringLiteral("client"), client}};
        m_socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QDeadlineTimer deadline(60000);
        QTimer wake;
        wake.start(20);
        while (!m_buffer.contains('\n') && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            m_buffer += m_socket.readAll();
        }
        const qsizetype at = m_buffer.indexOf('\n');
        EXPECT_GE(at, 0) << "no reply to " << name.toStdString();
        if (at < 0)
            return {};
        const QJsonObject reply = QJsonDocument::fromJson(m_buffer.left(at)).object();
        m_buffer.remove(0, at + 1);
        EXPECT_EQ(reply.value(QStringLiteral("id")).toInt(), id);
        return reply.value(QStringLiteral("result")).toObject();
    }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
    int m_lastId = 0;
};

} // namespace ZTest
