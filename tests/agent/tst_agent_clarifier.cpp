// Questions a plan needs answered, the answers written back, and which
// commands the user confirms in what words.
#include "ZAgentClarifier.h"
#include "tst_agent_plan_fixture.h"

#include <QSettings>

#include <gtest/gtest.h>

using PlanTest::json;

namespace {
QJsonArray plan(std::initializer_list<const char*> commands)
{
    QJsonArray out;
    for (const char* c : commands)
        out.append(json(c));
    return out;
}
const QJsonObject TwoEnvs = json(R"({"availableEnvs":["Space","Sea"]})");

// Answers the first request with `answer` and returns the filled plan.
QJsonArray answerFirst(const QJsonArray& commands, const QString& answer)
{
    const auto requests = ZAgentClarifier::identifyGaps(commands, TwoEnvs);
    EXPECT_FALSE(requests.isEmpty());
    if (requests.isEmpty())
        return commands;
    return ZAgentClarifier::fillGaps(commands, requests, {{requests.first().id, answer}}, {});
}
} // namespace

TEST(AgentClarifier, MissingTargets)
{
    struct Row
    {
        const char* command;
        const char* question;
        QStringList options;
    };
    const Row rows[] = {
        {R"({"verb":"patchItem"})", "Which item should I update?", {}},
        {R"({"verb":"fetchMeta","target":""})", "Which item should I look up details for?", {}},
        {R"({"verb":"auditEnv"})", "Which environment should I audit?", {"Space", "Sea"}},
        {R"({"verb":"patchEnv"})", "Which environment should I update?", {"Space", "Sea"}},
    };
    for (const Row& row : rows) {
        const auto requests = ZAgentClarifier::identifyGaps(plan({row.command}), TwoEnvs);
        ASSERT_EQ(requests.size(), 1) << row.command;
        EXPECT_EQ(requests[0].gapType, "MISSING_TARGET");
        EXPECT_EQ(requests[0].question, row.question);
        EXPECT_EQ(requests[0].options, row.options);
        EXPECT_EQ(requests[0].commandIndex, 0);
        EXPECT_FALSE(QUuid::fromString(requests[0].id).isNull());
    }
    EXPECT_TRUE(ZAgentClarifier::identifyGaps(plan({R"({"verb":"patchItem","target":"a"})"}), TwoEnvs).isEmpty());
    const QJsonArray filled = answerFirst(plan({R"({"verb":"patchItem"})"}), " Apollo ");
    EXPECT_EQ(filled[0].toObject().value("target"), " Apollo ");
}

TEST(AgentClarifier, TitleFormatThenTargetInTheNextCycle)
{
    QJsonArray commands = plan({R"({"verb":"cleanTitles"})"});
    auto requests = ZAgentClarifier::identifyGaps(commands, TwoEnvs);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].gapType, "TITLE_FORMAT_PREFERENCE");
    EXPECT_EQ(
        requests[0].options, QStringList({"Include context (series, course, or collection name)", "Item title only"}));
    commands = ZAgentClarifier::fillGaps(commands, requests, {{requests[0].id, requests[0].options[0]}}, {});
    EXPECT_EQ(commands[0].toObject().value("titleFormat"), "full");
    requests = ZAgentClarifier::identifyGaps(commands, TwoEnvs);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].question, "Which environment should I clean up titles in?");
    EXPECT_EQ(
        answerFirst(plan({R"({"verb":"cleanTitles"})"}), "include context")[0].toObject().value("titleFormat"), "bare");
}

TEST(AgentClarifier, ImageSearchScopeAndMode)
{
    const QJsonArray search = plan({R"({"verb":"batchSearchImage","filter":{"envFilename":"Space"}})"});
    const auto requests = ZAgentClarifier::identifyGaps(search, TwoEnvs);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].gapType, "BATCH_IMAGE_SCOPE");

    struct Row
    {
        int option;
        const char* filled;
    };
    const Row rows[] = {
        {0, R"({"verb":"batchSearchImage","filter":{"envFilename":"Space","hasImage":false},"mode":"auto"})"},
        {1, R"({"verb":"batchSearchImage","filter":{"envFilename":"Space","hasImage":true},"replaceExisting":true,"mode":"review"})"},
        {2, R"({"verb":"batchSearchImage","filter":{"envFilename":"Space"},"replaceExisting":true,"mode":"review"})"},
    };
    for (const Row& row : rows) {
        const QJsonArray filled
            = ZAgentClarifier::fillGaps(search, requests, {{requests[0].id, requests[0].options[row.option]}}, {});
        EXPECT_EQ(filled[0].toObject(), json(row.filled)) << row.option;
        // Every answer settles the question: the next cycle asks nothing.
        EXPECT_TRUE(ZAgentClarifier::identifyGaps(filled, TwoEnvs).isEmpty()) << row.option;
    }
    const auto mode = ZAgentClarifier::identifyGaps(
        plan({R"({"verb":"batchSearchImage","filter":{"activeItems":["a"]}})"}), TwoEnvs);
    ASSERT_EQ(mode.size(), 1);
    EXPECT_EQ(mode[0].gapType, "IMAGE_SEARCH_MODE");
    EXPECT_TRUE(ZAgentClarifier::identifyGaps(
        plan({R"({"verb":"batchSearchImage","filter":{"activeItems":["a"]},"mode":"auto"})"}), TwoEnvs)
                    .isEmpty());
}

TEST(AgentClarifier, ModelQuestionsAndPendingCommands)
{
    auto ask = [](const char* command) { return ZAgentClarifier::identifyGaps(plan({command}), TwoEnvs); };
    EXPECT_EQ(
        ask(R"({"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which environment?"})")[0].options,
        QStringList({"Space", "Sea"}));
    EXPECT_TRUE(
        ask(R"({"verb":"needsClarification","gapType":"MISSING_TARGET","answerRole":"item"})")[0].options.isEmpty());
    EXPECT_EQ(ask(R"({"verb":"needsClarification","gapType":"X","pendingVerb":"searchImage"})")[0].options.size(), 5);

    struct Row
    {
        const char* command;
        const char* answer;
        const char* filled; // nullptr: dropped
    };
    const char* undo
        = R"({"verb":"needsClarification","gapType":"VALUE","pendingVerb":"adjustSetting","pendingFields":{"key":"agent/undoDepth"}})";
    const char* dark
        = R"({"verb":"needsClarification","gapType":"VALUE","pendingVerb":"adjustSetting","pendingFields":{"key":"agent/allowFolderScan"}})";
    const char* image
        = R"({"verb":"needsClarification","gapType":"SOURCE","pendingVerb":"searchImage","pendingFields":{"target":"a"}})";
    const Row rows[] = {
        {undo, "about 40 please", R"({"verb":"adjustSetting","key":"agent/undoDepth","value":40})"},
        {undo, "lots", undo},
        {undo, "99999999999", R"({"verb":"adjustSetting","key":"agent/undoDepth","value":0})"},
        {dark, "Yes", R"({"verb":"adjustSetting","key":"agent/allowFolderScan","value":true})"},
        {dark, "re-enable it", R"({"verb":"adjustSetting","key":"agent/allowFolderScan","value":true})"},
        {dark, "disabled", R"({"verb":"adjustSetting","key":"agent/allowFolderScan","value":false})"},
        {dark, "maybe", dark},
        {image, "Memory Alpha (fandom)",
            R"({"verb":"searchImage","target":"a","sources":["fandom"],"fandomWiki":"memory-alpha"})"},
        {image, "any will do", R"({"verb":"searchImage","target":"a","sources":["auto"]})"},
        {image, "fandom", R"({"verb":"searchImage","target":"a","sources":["wikipedia"]})"},
        {image, "TMDb", R"({"verb":"searchImage","target":"a","sources":["tmdb"]})"},
        {R"({"verb":"needsClarification","gapType":"X","pendingVerb":"fetchMeta","pendingFields":{"query":"q"}})",
            "Apollo", R"({"verb":"fetchMeta","query":"q","target":"Apollo"})"},
        {R"({"verb":"needsClarification","gapType":"X"})", "whatever", nullptr},
    };
    for (const Row& row : rows) {
        const QJsonArray filled = answerFirst(plan({row.command}), row.answer);
        if (!row.filled) {
            EXPECT_TRUE(filled.isEmpty()) << row.answer;
            continue;
        }
        ASSERT_EQ(filled.size(), 1) << row.answer;
        EXPECT_EQ(filled[0].toObject(), json(row.filled)) << row.answer;
    }
    // Requests without an answer change nothing.
    const QJsonArray commands = plan({R"({"verb":"patchItem"})", R"({"verb":"needsClarification","gapType":"X"})"});
    EXPECT_EQ(
        ZAgentClarifier::fillGaps(commands, ZAgentClarifier::identifyGaps(commands, TwoEnvs), {{"other", "x"}}, {}),
        commands);
}

TEST(AgentConfirm, WhichCommandsAreConfirmed)
{
    struct Row
    {
        const char* command;
        qint32 count;
        bool required;
    };
    const Row rows[] = {
        {R"({"verb":"patchItem","target":"a","patch":{"label":"x"}})", 5, true},
        {R"({"verb":"patchItem","target":"a","patch":{"label":"x"}})", 2, false},
        {R"({"verb":"patchItem","target":"a","patch":{"label":"x"}})", -1, false},
        {R"({"verb":"patchItem","target":"a","filter":{"filename":"a"},"patch":{"label":"x"}})", 5, false},
        {R"({"verb":"batchPatch","filter":{"activeItems":["a"]},"patch":{"label":"x"}})", 100, false},
        {R"({"verb":"batchPatch","filter":{"envFilename":"e"},"patch":{"label":"x"}})", 0, true},
        {R"({"verb":"renameItem","filter":{"filename":"a"}})", -1, true},
        {R"({"verb":"searchItems"})", 100, false},
        // Changing what an item opens is confirmed whatever the count.
        {R"({"verb":"patchItem","target":"a","patch":{"target":"https://x.org"}})", 1, true},
        {R"({"verb":"patchItem","target":"a","patch":{"targetType":"url"}})", -1, true},
        {R"({"verb":"batchPatch","filter":{"activeItems":["a"]},"patch":{"settings":{"inputParameters":"-x"}}})", 1,
            true},
        {R"({"verb":"createItem","filename":"n","target":"/bin/sh"})", 1, true},
        {R"({"verb":"adjustSetting","key":"agent/confirmThreshold","value":50})", 1, true},
        {R"({"verb":"adjustSetting","key":"agent/undoDepth","value":50})", 1, false},
        // A change that cuts the undo history or swaps the model in use is
        // put to the user whoever asks; setting what is there is not.
        {R"({"verb":"adjustSetting","key":"agent/undoDepth","value":1})", 1, true},
        {R"({"verb":"adjustSetting","key":"agent/localModelId","value":"other.gguf"})", 1, true},
        {R"({"verb":"adjustSetting","key":"agent/model","value":"claude-x"})", 1, true},
        {R"({"verb":"adjustSetting","key":"agent/openrouter/model","value":"a/b"})", 1, true},
        {R"({"verb":"adjustSetting","key":"logLevel","value":"crashdebug"})", 1, true},
        {R"({"verb":"adjustSetting","key":"logLevel","value":"normal"})", 1, false},
        {R"({"verb":"adjustSetting","key":"agent/model","value":"claude-opus-4-7"})", 1, false},
        {R"({"verb":"adjustSetting","key":"darkMode","value":true})", 1, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZAgentClarifier::requiresConfirmation(json(row.command), row.count), row.required) << row.command;

    QSettings settings;
    settings.setValue("agent/confirmThreshold", "lots");
    EXPECT_TRUE(ZAgentClarifier::requiresConfirmation(json(R"({"verb":"patchItem"})"), 0));
    settings.setValue("agent/confirmThreshold", 10);
    EXPECT_FALSE(ZAgentClarifier::requiresConfirmation(json(R"({"verb":"patchItem"})"), 9));
    settings.remove("agent/confirmThreshold");
}

TEST(AgentConfirm, Sentences)
{
    struct Row
    {
        const char* command;
        const char* sentence;
    };
    const Row rows[] = {
        {R"({"verb":"batchPatch","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Hello","74804bfd-0a72-448b-9bd5-446179cf4ec3":""}}})",
            "Clear keywords, set title to 'Hello' — for all items matching the filter"},
        {R"({"verb":"batchPatch","patch":{"settings":{"k":true}}})", "Set k to on — for all items matching the filter"},
        {R"({"verb":"batchPatch","patch":{"label":"","datatagValues":{"00000000-0000-4000-8000-000000000000":["a","https://x.org"]}}})",
            "Set custom field to 'a — https://x.org', clear label — for all items matching the filter"},
        {R"({"verb":"batchPatch","patch":{}})", "Update all items matching the filter"},
        {R"({"verb":"needsClarification"})", "(awaiting clarification)"},
        {R"({"verb":"frobnicate","target":"x"})", "Execute 'frobnicate' on 'x'"},
        {R"({"verb":"applyTemplate","target":"a","template":"Film"})", "Apply template 'Film' to item 'a'"},
        {R"({"verb":"searchItems","query":"moon"})", "Search items for 'moon'"},
        {R"({"verb":"patchItem","target":"a","patch":{"target":"https://x.org/v","settings":{"inputParameters":"-f"}}})",
            "Update item 'a' — it will open 'https://x.org/v', its input parameters become '-f'"},
        // Every field an update writes is named, not only what it opens.
        {R"({"verb":"patchItem","target":"a","patch":{"targetType":"website/webvideo","label":"New","hasLabel":true,
             "datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Better","9a2490d8-09ad-4708-8a88-5e878dc02ef8":""},
             "settings":{"openWithZelmor":false}}})",
            "Update item 'a': clear description, set title to 'Better', set label to 'New', set openWithZelmor to off, "
            "set hasLabel to on — its target type becomes 'website/webvideo'"},
        {R"({"verb":"patchEnv","target":"b","patch":{"takeOffPct":80,"items":[{"filename":"a","x":1,"y":2}]}})",
            "Update environment 'b': place or move 1 item(s), set takeOffPct to '80'"},
        {R"({"verb":"createItem","filename":"n","targetType":"url"})",
            "Create new item 'n' — its target type becomes 'url'"},
        {R"({"verb":"adjustSetting","key":" agent/forceCloud ","value":true})",
            "Change the agent's own setting 'agent/forceCloud' to 'true'"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZAgentClarifier::describeOperation(json(row.command), {}), QString::fromUtf8(row.sentence))
            << row.command;
}

TEST(AgentConfirm, RenameNamesTheBoardsThatChange)
{
    PlanTest::writeLibrary();
    ASSERT_TRUE(PlanTest::writeItem("old", "Old"));
    const auto sentence = [] {
        return ZAgentClarifier::describeOperation(
            json(R"({"verb":"renameItem","target":"old.ITM","newName":"new"})"), {});
    };
    EXPECT_EQ(sentence(), "Rename item 'old' to 'new' (no environment uses it)");
    ASSERT_TRUE(PlanTest::writeBoard("a", QString(), {"old"}));
    ASSERT_TRUE(PlanTest::writeBoard("b", QString(), {"Apollo", "old"}));
    EXPECT_EQ(sentence(), "Rename item 'old' to 'new' — also updates it in: a, b");
    for (const char* name : {"c", "d", "f", "g"})
        ASSERT_TRUE(PlanTest::writeBoard(name, QString(), {"old"}));
    EXPECT_EQ(sentence(), "Rename item 'old' to 'new' — also updates it in 6 environments");
}
