#pragma once

// A real main window with its agent dock, the MCP host listening on a
// private local socket, and a client on that socket speaking the host's wire
// as zelmor-mcp does, named "Claude Desktop".

#include "tst_agent_panel_run_fixture.h"

#include "ZLocalEndpoint.h"
#include "ZMcpHost.h"
#include "ZMcpWindowLink.h"
#include "ZMcpWire.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

namespace PanelRun {

// The text of a tool answer's first content block.
inline QString textOf(const QJsonObject& result)
{
    return result.value("content").toArray().first().toObject().value("text").toString();
}

inline QJsonObject structuredOf(const QJsonObject& result)
{
    return result.value("structuredContent").toObject();
}

class AgentPanelMcpHost : public AgentPanelRun
{
protected:
    // The user's "mcp/askBeforeApply" for the test.
    virtual bool askBeforeApply() const { return true; }

    void SetUp() override
    {
        AgentPanelRun::SetUp();
        const QString root = ZTest::scratchDir(QStringLiteral("runtime"));
        ZLocalEndpoint::setRootsForTesting(root, root);
        const QString runtime = root + QLatin1Char('/') + QString::number(::getuid());
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QSettings settings;
        settings.setValue(QStringLiteral("mcp/enabled"), true);
        settings.setValue(QStringLiteral("mcp/askBeforeApply"), askBeforeApply());
        installMcpWindowSource();
        host = std::make_unique<ZMcpHost>(nullptr);
        host->applySettings();
        ASSERT_TRUE(host->isListening()) << host->statusText().toStdString();
        socket.connectToServer(ZLocalEndpoint::socketPath(ZMcpWire::serverName()));
        ASSERT_TRUE(socket.waitForConnected(10000));
    }

    void TearDown() override
    {
        socket.abort();
        host.reset();
        ZMcpHost::setWindowSource(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
        ZLocalEndpoint::setRootsForTesting(QString(), QString());
        AgentPanelRun::TearDown();
    }

    // Calls the tool and waits for its answer's result.
    QJsonObject call(const QString& name, const QJsonObject& arguments = {})
    {
        const int id = ++lastId;
        const QJsonObject line{{"wire", 1}, {"id", id}, {"op", "callTool"}, {"name", name}, {"arguments", arguments},
            {"client", "Claude Desktop"}};
        socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        EXPECT_TRUE(waitUntil([this] {
            buffer += socket.readAll();
            return buffer.contains('\n');
        })) << "no reply to "
            << name.toStdString();
        const qsizetype at = buffer.indexOf('\n');
        if (at < 0)
            return {};
        const QJsonObject reply = QJsonDocument::fromJson(buffer.left(at)).object();
        buffer.remove(0, at + 1);
        EXPECT_EQ(reply.value("id").toInt(), id);
        return reply.value("result").toObject();
    }

    QJsonObject runState(const QString& runId) const { return host->runs().value(runId).state; }

    bool waitForStatus(const QString& runId, const QString& status)
    {
        return waitUntil([&] { return runState(runId).value("status").toString() == status; });
    }

    // The button of the approval card showing `text`; null without card or button.
    QPushButton* cardButton(const QString& text) const
    {
        if (!panel->externalConfirmCard)
            return nullptr;
        for (QPushButton* button : panel->externalConfirmCard->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    std::unique_ptr<ZMcpHost> host;
    QLocalSocket socket;
    QByteArray buffer;
    int lastId = 0;
};

} // namespace PanelRun
