#include "ZAgentContext.h"
#include "ZAgentSession.h"
#include "ZTestSupport.h"
#include "tst_agent_fixtures.h"
#include "tst_probe_run.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

// Runs the probe over the requests, with the program's settings file in a
// config folder of its own holding `settings`, and returns its answer lines.
QList<QJsonObject> ask(const QList<QByteArray>& requests, const QVariantMap& settings)
{
    return ProbeRun::answers({QStringLiteral(ZM_AGENT_PROBE), requests, settings, {}});
}

} // namespace

TEST(AgentProbe, AnswersEachRequestOnOneLineFromTheLibraryAndSettings)
{
    ASSERT_TRUE(writeItem({.name = "pr_a", .title = "Alpha", .link = {}}));
    ASSERT_TRUE(writeItem({.name = "pr_b", .title = "Untitled", .label = "Beta", .role = ""}));
    ASSERT_TRUE(writeBoard("probe", {"pr_a", "pr_b", "pr_a"}, true, false));
    ZAgentSession state;
    state.setActiveEnv("probe");
    const QByteArray stateJson = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    const QList<QJsonObject> answers = ask(
        {
            R"({"op":"audit","env":"probe","items":[]})",
            R"({"op":"audit","env":"probe","items":["pr_b"]})",
            R"({"op":"gaps","env":"probe","filter":[]})",
            R"({"op":"snapshot","env":"probe"})",
            R"({"op":"guide"})",
            R"({"op":"prompt","category":"Audit","state":)" + stateJson
                + R"(,"activeItems":["pr_a","pr_b"],"dtlOptions":{"Role":["Overview"]},)"
                  R"("scope":{"level":0,"items":["pr_a"],"env":"probe"},"env":"probe"})",
            R"({"op":"prompt","category":"Settings"})",
            R"({"op":"nonsense"})",
            "not json",
        },
        {{"agent/provider", "local"}});
    ASSERT_EQ(answers.size(), 9);

    EXPECT_EQ(answers[0]["result"].toObject(), ZAgentContext::auditEnv("probe", QStringList()));
    EXPECT_EQ(strings(answers[1]["result"].toObject()["missingTitle"]), QStringList{"Beta"});
    EXPECT_EQ(strings(answers[2]["result"]), QStringList{"pr_a"});
    EXPECT_EQ(answers[3]["result"].toObject(), ZAgentContext::loadEnvSnapshot("probe", false));
    EXPECT_EQ(answers[4]["result"].toString(), ZAgentSession::referenceGuide());

    ZAgentSession expected = ZAgentSession::fromJson(state.toJson());
    expected.setActiveItems({"pr_a", "pr_b"});
    expected.setDtlOptions(QJsonObject{{"Role", QJsonArray{"Overview"}}});
    ZAgentScope scope;
    scope.level = ZAgentScope::Items;
    scope.items = {"pr_a"};
    scope.env = "probe";
    QSettings().setValue("agent/provider", "local");
    EXPECT_EQ(answers[5]["result"].toString(),
        expected.buildSystemPrompt(AgentTaskCategory::Audit, ZAgentContext::loadEnvSnapshot("probe", false), scope));
    EXPECT_TRUE(answers[5]["result"].toString().contains("\"itemCount\":2")) << "two copies of the one scoped item";
    EXPECT_EQ(answers[6]["result"].toString(), ZAgentSession().buildSystemPrompt(AgentTaskCategory::Settings, {}, {}));
    QSettings().remove("agent/provider");
    EXPECT_TRUE(answers[7]["error"].toString().startsWith("unknown op"));
    EXPECT_TRUE(answers[8].contains("error"));
}
