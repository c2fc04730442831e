// The dock's chat after many outside runs: each adds its turns, yet what the
// next request of the user's sends the local model (the stand-in llama
// server, which logs every request) fits the window the server is started
// with, with room for the answer, newest turns first; the system prompt is
// the local model's short shape; the stored chat stays bounded.
#include "tst_agent_panel_mcp_fixture.h"

#include "ZEnvironmentFile.h"
#include "ZLlmClientLocal.h"
#include "ZTypedItems.h"

#include <QFuture>
#include <QTcpServer>

using namespace PanelRun;

namespace {

class AgentPanelMcpChat : public AgentPanelMcpHost
{
protected:
    bool askBeforeApply() const override { return false; }

    void TearDown() override
    {
        if (panel)
            panel->setLlmClient(nullptr);
        qunsetenv("ZM_STANDIN_LOG");
        AgentPanelMcpHost::TearDown();
    }

    // The bodies of the chat requests the stand-in was sent, oldest first.
    QList<QJsonObject> modelRequests() const
    {
        QList<QJsonObject> bodies;
        for (const QByteArray& line : ZTest::readAll(log).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 4 && parts.at(0) == "request" && parts.at(2).endsWith("/chat/completions"))
                bodies.append(QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(3))).object());
        }
        return bodies;
    }

    QString log;
};

TEST_F(AgentPanelMcpChat, AfterManyOutsideRunsTheModelIsSentWhatFitsItsWindow)
{
    const QString written = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), {"typed"});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    ZItemPlacement placement;
    placement.filename = QStringLiteral("typed");
    placement.pos = QPointF(30, 40);
    placement.size = QSize(-1, -1);
    ASSERT_TRUE(ZEnvironmentFile::write(AgentTest::envPath("typed board"), ZEnvironmentData(), {placement}));
    window->openEnvironment(AgentTest::envPath("typed board"), false);
    ASSERT_TRUE(waitUntil([&] { return window->environmentName() == "typed board"; }));

    const QString intent
        = QStringLiteral("give the typed item a title that says which of the many outside runs wrote it, run ");
    for (int i = 1; i <= 300; ++i) {
        const QJsonObject planned = structuredOf(call("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", "typed board"}}}, {"intent", intent + QString::number(i)},
                {"commands", batch("[" + titlePatch("typed", QStringLiteral("Run %1").arg(i)) + "]")}}));
        const QString runId
            = structuredOf(call("apply", {{"planId", planned.value("planId").toString()}})).value("runId").toString();
        ASSERT_TRUE(waitForStatus(runId, "done")) << "run " << i;
    }
    EXPECT_LE(panel->session.history().size(), ZAgentSession::MaxStoredTurns);

    log = ZTest::scratchDir(QStringLiteral("standin")) + QStringLiteral("/log.txt");
    qputenv("ZM_STANDIN_LOG", log.toUtf8());
    const QString model = ZLlmClientLocal::modelDir() + QStringLiteral("chat.gguf");
    ASSERT_TRUE(ZTest::writeAll(model, "GGUF model"));
    QSettings().setValue(QStringLiteral("agent/llamaServerPath"), QStringLiteral(ZM_STAND_IN_LLAMA_SERVER));
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto client = std::make_shared<ZLlmClientLocal>(model, port);
    // The server starts on the pool and hands its process step to this thread.
    QFuture<bool> started = client->startAsync();
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    ASSERT_TRUE(started.result()) << client->lastError().toStdString();
    panel->setLlmClient(client);
    panel->input->setPlainText(QStringLiteral("write a short poem about the shelf and what is on it"));
    panel->sendPrompt();
    ASSERT_TRUE(waitUntil([&] { return !modelRequests().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !panel->runWatcher->isRunning() && panel->input->isEnabled(); }));

    const QJsonObject body = modelRequests().last();
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.first().toObject().value("role").toString(), "system");
    EXPECT_TRUE(messages.last().toObject().value("content").toString().contains("write a short poem"));
    // What the program itself sends: its system prompt, the request and the
    // schema; the turns of the chat take only the room these and the answer
    // leave in the server's window (three characters a token at least).
    const qsizetype own = messages.first().toObject().value("content").toString().size()
        + messages.last().toObject().value("content").toString().size()
        + QJsonDocument(body.value("response_format").toObject()).toJson(QJsonDocument::Compact).size();
    qsizetype turns = 0;
    bool newestRun = false;
    bool firstRun = false;
    for (qsizetype i = 1; i + 1 < messages.size(); ++i) {
        const QString content = messages.at(i).toObject().value("content").toString();
        turns += content.size();
        newestRun = newestRun || content.contains(intent + "300");
        firstRun = firstRun || content.endsWith(intent + "1");
    }
    const int window = ZLlmClientLocal::contextSizeForPath(model);
    const qsizetype room = qMax<qsizetype>(0, window - body.value("max_tokens").toInt() - own / 3);
    EXPECT_LE(turns / 3, room) << messages.size() << " messages, " << turns << " characters of turns";
    // The whole request and the answer's room fit the window; the program's
    // own part is the local model's shape of the system prompt, whatever
    // provider the settings name.
    EXPECT_TRUE(messages.first().toObject().value("content").toString().startsWith("You are the Zelmor agent."));
    EXPECT_LE((own + turns) / 3 + body.value("max_tokens").toInt(), window)
        << own << " characters of the program's own, " << turns << " of turns";
    EXPECT_FALSE(firstRun) << "the oldest turns are left out";
    if (messages.size() > 2)
        EXPECT_TRUE(newestRun) << "the turns sent are the newest";
}

// The turns a request takes are the newest that fit, from a user's turn on.
TEST(AgentChatHistory, TheNewestTurnsThatFitStartingAtTheUsersTurn)
{
    const auto turn = [](const char* role, int chars) {
        return QJsonObject{{"role", role}, {"content", QString(chars, QLatin1Char('x'))}};
    };
    // Each turn of 296 characters takes 100 tokens by the rule.
    const QJsonArray history{turn("user", 296), turn("assistant", 296), turn("user", 296), turn("assistant", 296)};
    EXPECT_EQ(ZAgentRunner::historyWithin(history, 1000), history);
    EXPECT_EQ(ZAgentRunner::historyWithin(history, 300), (QJsonArray{history.at(2), history.at(3)}))
        << "three fit, but the oldest of them is the model's";
    EXPECT_EQ(ZAgentRunner::historyWithin(history, 199), QJsonArray()) << "the newest alone is the model's";
    EXPECT_EQ(ZAgentRunner::historyWithin(history, 0), QJsonArray());
}

} // namespace
