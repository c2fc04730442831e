// The MCP host sees the program's own windows: their environment names in
// any case, their boards as they stand and the board's search.
#include "ZAgentPanel.h"
#include "ZMcpHost.h"
#include "ZMcpWindowLink.h"
#include "tst_window_fixtures.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace WindowFixture;

namespace {

class WindowMcp : public WindowTest
{
};

TEST_F(WindowMcp, TheHostReadsAnOpenBoardLiveThroughItsWindow)
{
    writeItem(QStringLiteral("Lamp"));
    writeItem(QStringLiteral("Chair"));
    const QString path = writeEnv(envPath(QStringLiteral("Studio.env")), {"Lamp", "Chair"});
    installMcpWindowSource();
    ZWindow* window = windowFor(path);
    pump();
    ASSERT_EQ(window->environmentName().compare(QStringLiteral("Studio"), Qt::CaseInsensitive), 0)
        << window->environmentName().toStdString();

    ZMcpWindow* seen = ZMcpHost::windowForEnv(QStringLiteral("STUDIO"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(ZMcpHost::windowSource()->windows(), QList<ZMcpWindow*>{seen});
    ASSERT_NE(window->agentPanel(), nullptr);
    EXPECT_EQ(seen->agentPanel(), window->agentPanel()->externalRunPanel()) << "the window's own agent panel";
    EXPECT_NE(seen->searchExecutor(), nullptr);

    const QJsonArray items = seen->liveEnvData().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Lamp"));
    EXPECT_DOUBLE_EQ(items.at(0).toObject().value(QStringLiteral("x")).toDouble(), 100.0);

    // A source without a custom icon is refused before the panel is asked.
    ZMcpHost host(nullptr);
    QJsonObject answer;
    host.callTool(QStringLiteral("copy_item_icon"),
        {{QStringLiteral("source"), QStringLiteral("Lamp")}, {QStringLiteral("targets"), QJsonArray{"Chair"}}},
        QString(), [&answer](const QJsonObject& result) { answer = result; });
    EXPECT_TRUE(answer.value(QStringLiteral("isError")).toBool());

    QJsonObject page;
    host.callTool(QStringLiteral("get_environment"), {{QStringLiteral("env"), QStringLiteral("studio")}}, QString(),
        [&page](const QJsonObject& result) { page = result; });
    const QJsonObject live = page.value(QStringLiteral("structuredContent")).toObject();
    EXPECT_TRUE(live.value(QStringLiteral("live")).toBool());
    EXPECT_EQ(live.value(QStringLiteral("itemCount")).toInt(), 2);
    ZMcpHost::setWindowSource(nullptr);
}

} // namespace
