// A typed request that changes a setting guarding the agent runs as the
// user's own words through a rules-only turn, and is confirmed naming the
// setting; the same commands from anyone else are refused.
#include "ZAgentRunner.h"
#include "tst_agent_plan_fixture.h"

#include <gtest/gtest.h>

// Takes each row down two paths: the prompt through processPrompt, and the same commands handed in
// ready-made. The commands column is both the expected parse of the first and the input of the
// second, so only where they come from differs.
TEST(AgentTypedTurns, SafeguardSettingsFollowTheUsersOwnWords)
{
    PlanTest::writeLibrary();
    ZAgentRunner runner;
    const QJsonObject context = PlanTest::json(R"({"activeEnv":"Space"})");
    const struct
    {
        const char* prompt;
        const char* commands;
        // The whole confirmation, with the JSON value written as text: 5 becomes '5' and false
        // becomes 'false'.
        const char* text;
    } rows[] = {
        {"set confirm threshold to 5", R"([{"verb":"adjustSetting","key":"agent/confirmThreshold","value":5}])",
            "Change the agent's own setting 'agent/confirmThreshold' to '5'\n\nCan be restored with undo."},
        {"disable folder scan", R"([{"verb":"adjustSetting","key":"agent/allowFolderScan","value":false}])",
            "Change the agent's own setting 'agent/allowFolderScan' to 'false'\n\nCan be restored with undo."},
    };
    for (const auto& row : rows) {
        // The runner has no model client, so the commands must come from the rules alone.
        const ZAgentRunner::RunResult typed = runner.processPrompt(QString::fromUtf8(row.prompt), context, {}, {}, {});
        EXPECT_TRUE(typed.error.isEmpty()) << typed.error.toStdString();
        EXPECT_EQ(typed.commands, QJsonDocument::fromJson(row.commands).array()) << row.prompt;
        EXPECT_TRUE(typed.needsConfirmation) << row.prompt;
        EXPECT_EQ(typed.confirmationText.toStdString(), row.text);
        EXPECT_EQ(typed.origin, ZAgentValidator::Origin::UserTyped) << row.prompt;

        // No origin is passed, and the result then reports Model, which is enough to have the
        // setting refused and the command list emptied.
        const ZAgentRunner::RunResult other
            = ZAgentRunner::processCommandsAtTier(QJsonDocument::fromJson(row.commands).array(), context, {}, 3);
        EXPECT_TRUE(other.commands.isEmpty()) << row.prompt;
        EXPECT_TRUE(other.error.contains("guards the agent itself")) << other.error.toStdString();
        EXPECT_EQ(other.origin, ZAgentValidator::Origin::Model) << row.prompt;
    }
}
