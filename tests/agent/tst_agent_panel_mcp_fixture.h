#pragma once

// A real main window with its agent dock, the MCP host listening on a
// private local socket, and a client on that socket speaking the host's wire
// as zelmor-mcp does, named "Claude Desktop".

#include "tst_agent_panel_run_fixture.h"

#include "ZMcpHost.h"
#include "ZMcpWindowLink.h"
#include "ZTestHooks.h"
#include "ZTestMcpWire.h"

#include <QJsonDocument>
#include <QPushButton>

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
        ZTest::usePrivateRuntime();
        QSettings settings;
        settings.setValue(QStringLiteral("mcp/enabled"), true);
        settings.setValue(QStringLiteral("mcp/askBeforeApply"), askBeforeApply());
        installMcpWindowSource();
        host = std::make_unique<ZMcpHost>(nullptr);
        host->applySettings();
        ASSERT_TRUE(host->isListening()) << host->statusText().toStdString();
        ASSERT_TRUE(wire.connectToHost());
    }

    void TearDown() override
    {
        wire.abort();
        host.reset();
        ZMcpHost::setWindowSource(nullptr);
        QSettings().remove(QStringLiteral("mcp"));
        ZTestHooks::setLocalEndpointRoots(QString(), QString());
        AgentPanelRun::TearDown();
    }

    QJsonObject call(const QString& name, const QJsonObject& arguments = {})
    {
        return wire.call(name, arguments, QStringLiteral("Claude Desktop"));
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
    ZTest::McpWireClient wire;
};

} // namespace PanelRun
