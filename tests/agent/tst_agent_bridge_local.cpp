// A main window's local model client whose server start is still held
// before its process step: replaced, the dock holds the new client before
// the old one goes and the old start ends without a server; the window
// closed, its start ends the same way and nothing reaches a panel that is
// gone.
#include "ZAgentPanel.h"
#include "ZLlmClientLocal.h"
#include "ZSharedLlamaServer.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZWindow.h"
#include "ZWindowPreferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QTimer>

namespace {

const QString StandIn = QStringLiteral(ZM_STAND_IN_LLAMA_SERVER);
// The window's clients take the default port; a held start never reaches it.
constexpr int Port = ZLlmClientLocal::DefaultPort;
// Generous: a held start parks within moments, even on a loaded machine.
constexpr int ParkLimitMs = 60000;

class AgentBridgeLocal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ZTest::keepUpdateChecksLocal();
        ZTest::skipFirstUseTips();
        m_log = ZTest::scratchDir(QStringLiteral("standin")) + QStringLiteral("/log.txt");
        qputenv("ZM_STANDIN_LOG", m_log.toUtf8());
        const QString model = ZLlmClientLocal::modelDir() + QStringLiteral("bridge.gguf");
        ASSERT_TRUE(ZTest::writeAll(model, "GGUF model"));
        QSettings().setValue(QStringLiteral("agent/localModelPath"), model);
        QSettings().setValue(QStringLiteral("agent/llamaServerPath"), StandIn);
        QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("rules"));
        // Every start parks right before it would hand its process step to
        // the GUI thread, until the test lets it go on.
        ZTestHooks::setLocalServerStartPause([this] {
            m_parked.release();
            m_resume.acquire();
        });
        window = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
        window->show();
        ZTest::pump();
        ASSERT_NE(window->agentPanel(), nullptr);
    }

    void TearDown() override
    {
        ZTestHooks::setLocalServerStartPause({});
        // A test that failed part-way may leave a start parked.
        m_resume.release(8);
        for (ZWindow* open : ZWindow::windows()) {
            open->setWindowModified(false);
            open->close();
        }
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(ZSharedLlamaServer::holders(Port), 0);
        EXPECT_EQ(ZSharedLlamaServer::process(Port), nullptr);
        qunsetenv("ZM_STANDIN_LOG");
        QDir(ZLlmClientLocal::modelDir()).removeRecursively();
        QSettings().clear();
    }

    bool parked() { return m_parked.tryAcquire(1, ParkLimitMs); }
    // Lets the one parked start go on from inside the next event loop that
    // runs: a destructor waiting for that start.
    void resumeFromTheNextLoop(std::function<void()> check = {})
    {
        QTimer::singleShot(0, [this, check] {
            ++m_resumed;
            if (check)
                check();
            m_resume.release();
        });
    }
    // The stand-in writes a line once it runs: no start reached a server.
    bool serverNeverRan() const { return ZTest::readAll(m_log).isEmpty(); }

    ZWindow* window = nullptr;
    int m_resumed = 0;

private:
    QString m_log;
    QSemaphore m_parked;
    QSemaphore m_resume;
};

TEST_F(AgentBridgeLocal, AClientReplacedWhileItsStartIsHeldGoesOnlyOnceTheDockHoldsTheNewOne)
{
    ZAgentPanel* panel = window->agentPanel();
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    window->rebuildAgentLlmClient();
    ASSERT_TRUE(parked());
    ZLlmClient* const first = ZWindowPreferences::client(window);
    ASSERT_NE(dynamic_cast<ZLlmClientLocal*>(first), nullptr);
    ASSERT_EQ(panel->llmClient.get(), first);

    // The held start can only go on from inside the first client's
    // destructor, which waits for it: by then the dock and the window hold
    // the second client.
    bool checked = false;
    resumeFromTheNextLoop([&] {
        checked = true;
        ZLlmClient* held = ZWindowPreferences::client(window);
        EXPECT_NE(held, nullptr);
        EXPECT_NE(held, first);
        EXPECT_EQ(panel->llmClient.get(), held);
    });
    window->rebuildAgentLlmClient();
    EXPECT_TRUE(checked) << "the old client's destructor waited for its start";
    ZLlmClient* const second = ZWindowPreferences::client(window);
    ASSERT_NE(dynamic_cast<ZLlmClientLocal*>(second), nullptr);
    EXPECT_EQ(panel->llmClient.get(), second);
    // The second client's start is held in turn; the first one's ended
    // without a server, and its completion reached the live dock.
    ASSERT_TRUE(parked());
    ZTest::pump();
    EXPECT_TRUE(serverNeverRan());
    EXPECT_EQ(ZSharedLlamaServer::holders(Port), 0);

    // Back to a client without a server: the held start goes the same way.
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("rules"));
    resumeFromTheNextLoop();
    window->rebuildAgentLlmClient();
    EXPECT_EQ(m_resumed, 2);
    EXPECT_EQ(ZWindowPreferences::client(window), nullptr);
    EXPECT_EQ(panel->llmClient, nullptr);
    ZTest::pump();
    EXPECT_TRUE(serverNeverRan());
}

TEST_F(AgentBridgeLocal, ClosingTheWindowWhileItsClientsStartIsHeldEndsCleanly)
{
    // A second window with its own client stays as it is.
    auto* other = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
    ZTest::pump();
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    window->rebuildAgentLlmClient();
    ASSERT_TRUE(parked());

    QPointer<ZWindow> closing(window);
    window->setWindowModified(false);
    ASSERT_TRUE(window->close());
    ASSERT_FALSE(closing.isNull()) << "the window goes on the next deferred delete";
    // Only deferred deletes now: the start goes on from inside the window's
    // destruction, while the client waits for it; its completion must not
    // reach the dock that is gone.
    resumeFromTheNextLoop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(m_resumed, 1);
    window = nullptr;
    ZTest::pump();
    EXPECT_TRUE(serverNeverRan());
    EXPECT_EQ(ZSharedLlamaServer::holders(Port), 0);
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{other});
    EXPECT_EQ(ZWindowPreferences::client(other), nullptr);
    EXPECT_EQ(other->agentPanel()->llmClient, nullptr);
}

} // namespace
