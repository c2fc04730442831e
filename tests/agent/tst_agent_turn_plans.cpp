/*
 * Checks how the runner turns a list of agent commands into a result or a plan: field names, gaps,
 * validation, confirmation texts and scope rules. Two ways in are covered: processCommands() with
 * applyClarification() for a turn in the app, and planCommands() for a plan with a declared scope.
 * Most cases are tables of a command text and the exact outcome. The AgentTurnPlans cases share
 * one small library, written once for the suite, and the expected counts and titles depend on
 * exactly those items. A case that wrote to it would therefore change the results of others.
 */
#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZItemJsonApi.h"
#include "tst_agent_plan_fixture.h"
#include "tst_agent_scripted_llm.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by the namespace of its argument, so this has to stand in the namespace
// of QString. The macros open one only if Qt was built with a namespace. Without the function a
// failed comparison would not show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}
QT_END_NAMESPACE

using namespace PlanTest;

namespace {

const QString Keywords = QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3");
const QString Link = QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6");

// Saves one item whose label is its file name and whose title is stored apart as a tag value.
// Previews that show "Seven 1" and not "s1" thus prove that the title was used. A web video gets
// an address as its target, all other types a path. Returns whether the file could be saved.
bool writeTagged(const QString& name, const QString& title, const QString& keywords, const QString& type)
{
    ZItem item;
    item.filename = name;
    item.label = name;
    item.targetType = type;
    item.target = type == QLatin1String("website/webvideo") ? QStringLiteral("https://example.org/") + name
                                                            : QStringLiteral("/media/") + name;
    item.datatagValues.insert(Title, QVariantList{title});
    item.datatagValues.insert(Keywords, QVariantList{keywords});
    return item.saveToFile();
}

class AgentTurnPlans : public ::testing::Test
{
protected:
    // Runs once before the first case of the suite. A failed ASSERT here means that the library is
    // incomplete and the counts below cannot be relied on.
    static void SetUpTestSuite()
    {
        writeLibrary();
        // Seven items are two more than the five titles a preview names, which gives the ending
        // "and 2 more" in the confirmation text.
        for (int i = 1; i <= 7; ++i)
            ASSERT_TRUE(writeTagged(QStringLiteral("s%1").arg(i), QStringLiteral("Seven %1").arg(i),
                QStringLiteral("sevens;x"), QStringLiteral("file")));
        // Five items are exactly as many as a preview names, so all of them are listed and no such
        // ending appears.
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(writeTagged(QStringLiteral("f%1").arg(i), QStringLiteral("Five %1").arg(i),
                QStringLiteral("fives"), QStringLiteral("file")));
        // The keyword is in capitals so that the filter "solo" can show that case is ignored. This
        // is also the only web video in the library, which the favicon count of 1 depends on.
        ASSERT_TRUE(writeTagged(QStringLiteral("w1"), QStringLiteral("Web One"), QStringLiteral("SOLO"),
            QStringLiteral("website/webvideo")));
        // A board that exists but holds nothing, to tell "no items placed" from "no board given".
        ASSERT_TRUE(writeBoard(QStringLiteral("Empty"), QString(), {}));
        // Three copies of one item and a single copy of another, for the cases where a command has
        // to say which copy it means.
        ASSERT_TRUE(writeBoard(QStringLiteral("Copies"), QString(), {"Apollo", "Apollo", "Apollo", "Moon Landing"}));
    }
};

// The patch stays the same in every use, so the confirmation texts differ only through what the
// filter matches.
QJsonObject batchPatch(const char* filter)
{
    QJsonObject command = json(R"({"verb":"batchPatch","patch":{"hasLabel":true}})");
    command.insert(QStringLiteral("filter"), json(filter));
    return command;
}

// Gives one line per error or warning, as index, verb and text with bars between them, in the
// order of the plan. The index points into the commands as the caller sent them. An error about
// the whole plan has index -1 and no verb, so its line starts with "-1||".
QString texts(const QJsonArray& entries, const char* key)
{
    QStringList out;
    for (const QJsonValue& entry : entries) {
        out.append(QStringLiteral("%1|%2|%3")
                       .arg(entry[QStringLiteral("index")].toInt())
                       .arg(entry[QStringLiteral("verb")].toString(), entry[QLatin1String(key)].toString()));
    }
    return out.join(QLatin1Char('\n'));
}

// Text that is not valid JSON, or not an array, gives an empty array without any complaint. A
// typing error in a table row therefore shows up as a plan without commands.
QJsonArray array(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

ZAgentScope scopeOf(qint32 level, const QStringList& items, const QString& env)
{
    ZAgentScope scope;
    scope.level = level;
    scope.items = items;
    scope.env = env;
    return scope;
}

} // namespace

TEST(AgentTurnResult, DefaultRecordIsEmpty)
{
    const ZAgentRunner::RunResult result;
    EXPECT_TRUE(result.message.isEmpty() && result.answerSource.isEmpty() && result.imageSources.isEmpty());
    EXPECT_TRUE(result.commands.isEmpty() && result.clarifications.isEmpty() && result.confirmationText.isEmpty());
    EXPECT_TRUE(result.error.isEmpty() && result.followUpMessage.isEmpty() && result.snapshot.isEmpty());
    EXPECT_TRUE(result.requestedFields.isEmpty());
    EXPECT_FALSE(result.needsConfirmation || result.reviewPatches);
}

TEST(AgentHumanize, FirstRowInTableOrderReplacesTheWholeMessage)
{
    // The first message holds two known phrases. The field answer wins although "item not found"
    // comes first in the text, so the order of the table decides and not the position. The same
    // holds for the notes row. Capitals make no difference, and a message that no row knows is
    // passed on as it is.
    const struct
    {
        const char* message;
        const char* starts; // of the expected text
    } cases[] = {
        {"item not found: 'X'; 'zz' is not a valid UUID", "I don't recognise one of the fields"},
        {"ITEM NOT FOUND: 'X'", "I couldn't find that item."},
        {"environment not found: 'Nowhere'", "I couldn't find that environment."},
        {"folder scanning is disabled", "Folder importing is turned off. Enable \"Allow the agent"},
        {"'target' is required", "I need to know which item you mean \u2014 select one"},
        {"the NOTES field is written only when asked; item not found", "I only write notes when you ask"},
        {"unknown verb: 'x'; bad value", "unknown verb: 'x'; bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(
            ZAgentRunner::humanizeValidatorError(QString::fromUtf8(c.message)).startsWith(QString::fromUtf8(c.starts)));
    }
}

// The rule's own hint takes the place of the general advice, and a reason
// many commands share is said once with their number.
TEST(AgentHumanize, KeepsTheRulesHintAndSaysARepeatedReasonOnce)
{
    // The first two rows are the same reason with and without a count: the part after the dash
    // stays as the advice, and "(48 commands)" becomes a closing sentence. The third has no hint
    // of its own, so the general advice is kept before that sentence.
    const struct
    {
        const char* message;
        const char* text;
    } cases[] = {
        {"environment not found: 'Plans' \u2014 create it first (createEnv, applied in its own plan)",
            "I couldn't find that environment \u2014 create it first (createEnv, applied in its own plan)."},
        {"environment not found: 'Plans' \u2014 create it first (createEnv, applied in its own plan) (48 commands)",
            "I couldn't find that environment \u2014 create it first (createEnv, applied in its own plan). The same "
            "holds for all 48 commands."},
        {"item not found: 'X' (3 commands)",
            "I couldn't find that item. Check the name, or select it and try again. The same holds for all 3 "
            "commands."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentRunner::humanizeValidatorError(QString::fromUtf8(c.message)), QString::fromUtf8(c.text))
            << c.message;
}

TEST_F(AgentTurnPlans, ProcessCommandsOutcomes)
{
    ZAgentRunner runner; // no client: tier 1
    {
        const auto result = runner.processCommands(array(R"([{"verb":"chat","message":"hi"}])"), {}, {});
        EXPECT_EQ(result.message, QStringLiteral("hi"));
        EXPECT_TRUE(result.commands.isEmpty() && result.error.isEmpty() && !result.needsConfirmation);
    }
    {
        // A message that is not text counts as empty. The command is still taken as a chat answer,
        // so no error is raised either.
        const auto result = runner.processCommands(array(R"([{"verb":"chat","message":5}])"), {}, {});
        EXPECT_TRUE(result.message.isEmpty() && result.error.isEmpty());
    }
    {
        // Only the exact verb is a chat answer; "Chat" is validated.
        const auto result = runner.processCommands(array(R"([{"verb":"Chat","message":"hi"}])"), {}, {});
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_TRUE(result.error.contains(QStringLiteral("unknown verb"))) << result.error.toStdString();
    }
    {
        const auto result = runner.processCommands(
            array(R"([{"verb":"auditEnv","target":"Space"},{"verb":"chat","message":"hi"}])"), {}, {});
        // The chat shortcut is for a list with one single command. Next to another command the
        // chat stays in the list and the message remains empty.
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_EQ(result.commands.size(), 2);
    }
    {
        // A gap is asked before anything is validated.
        const auto result = runner.processCommands(
            array(R"([{"verb":"patchItem","patch":{"label":"x"}},{"verb":"noSuchVerb"}])"), {}, {});
        // Both commands come back, even the one with the unknown verb, because the caller needs
        // the full list to hand it to applyClarification() with the answer. The unknown verb is
        // reported only once no gap is left.
        ASSERT_EQ(result.clarifications.size(), 1);
        EXPECT_EQ(result.clarifications.first().gapType, QStringLiteral("MISSING_TARGET"));
        EXPECT_EQ(result.commands.size(), 2);
        EXPECT_TRUE(result.error.isEmpty());
    }
    {
        const auto result = runner.processCommands(
            array(R"([{"verb":"patchItem","target":"Nobody","patch":{"label":"x"}},{"verb":"noSuchVerb"}])"), {}, {});
        // One bad command means that none are returned. The known phrase "item not found" replaces
        // the whole joined text, so the unknown verb of the second command is not mentioned.
        EXPECT_TRUE(result.commands.isEmpty());
        EXPECT_EQ(
            result.error, QStringLiteral("I couldn't find that item. Check the name, or select it and try again."));
    }
    {
        const auto result = runner.processCommands(array(R"([{"verb":"noSuchVerb"},{"verb":"otherVerb"}])"), {}, {});
        // Neither reason is known to the table of friendly texts, so both remain, joined once by
        // "; " and in the order of the commands.
        EXPECT_EQ(result.error.count(QStringLiteral("; ")), 1) << result.error.toStdString();
        EXPECT_LT(
            result.error.indexOf(QStringLiteral("noSuchVerb")), result.error.indexOf(QStringLiteral("otherVerb")));
    }
}

TEST_F(AgentTurnPlans, SizeLimitIsTwoHundredCommands)
{
    ZAgentRunner runner;
    QJsonArray commands;
    // The same valid command 200 times, so nothing but the size of the list can decide the
    // outcome.
    for (int i = 0; i < 200; ++i)
        commands.append(json(R"({"verb":"auditEnv","target":"Space"})"));
    const auto accepted = runner.processCommands(commands, {}, {});
    EXPECT_TRUE(accepted.error.isEmpty()) << accepted.error.toStdString();
    EXPECT_EQ(accepted.commands.size(), 200);
    // The extra command has no target and would normally raise a question. That no question comes
    // back shows that the size is checked before gaps are looked for.
    commands.append(json(R"({"verb":"patchItem"})"));
    const auto refused = runner.processCommands(commands, {}, {});
    EXPECT_EQ(refused.error,
        QStringLiteral("Command array too large: 201 commands (maximum 200). Break the request "
                       "into smaller steps."));
    EXPECT_TRUE(refused.commands.isEmpty() && refused.clarifications.isEmpty());
}

TEST_F(AgentTurnPlans, ValidationUsesTheClientsTierEachTime)
{
    // A safeguard setting from a model is refused at every tier; the tier
    // of the client decides, not the process-wide one left by another call.
    ZAgentRunner runner;
    auto client = std::make_shared<AgentTurnTest::ScriptedClient>();
    client->tierValue = 2;
    runner.setLlmClient(client, 2);
    // The process-wide tier is given another value after the client is in place, so the two differ
    // when processCommands() starts.
    ZAgentValidator::setActiveTier(3);
    const QJsonArray commands = array(R"([{"verb":"auditEnv","target":"Space"}])");
    EXPECT_TRUE(runner.processCommands(commands, {}, {}).error.isEmpty());
    // The key has spaces on both sides: the refusal has to work on the trimmed key and not on the
    // text as sent.
    const QJsonArray safeguard = array(R"([{"verb":"adjustSetting","key":" agent/allowFolderScan ","value":true}])");
    EXPECT_FALSE(runner.processCommands(safeguard, {}, {}).error.isEmpty());
}

TEST(AgentFieldNames, WordsBecomeUuids)
{
    // Two words can name the same field. "desc" sorts before "description", takes the UUID, and
    // the second word stays as written so that its value is not lost. A UUID that is already
    // present likewise keeps its value against the word "title". Words are matched trimmed and
    // without regard to case, both inside "patch" and directly on the command. The expected texts
    // have sorted keys because QJsonObject writes them so.
    const struct
    {
        const char* what;
        const char* in;
        const char* out;
    } cases[] = {
        {"desc and tags", R"([{"verb":"patchItem","patch":{"datatagValues":{"Desc":"d","tags":"k"},"label":"L"}}])",
            R"([{"patch":{"datatagValues":{"74804bfd-0a72-448b-9bd5-446179cf4ec3":"k","9a2490d8-09ad-4708-8a88-5e878dc02ef8":"d"},"label":"L"},"verb":"patchItem"}])"},
        {"first word in key order wins", R"([{"datatagValues":{"desc":"a","description":"b"}}])",
            R"([{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"a","description":"b"}}])"},
        {"uuid kept, later word stays",
            R"([{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"u","title":"w"}}])",
            R"([{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"u","title":"w"}}])"},
        {"trimmed key", R"([{"datatagValues":{" Title ":"t"}}])",
            R"([{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"t"}}])"},
        {"both places", R"([{"patch":{"datatagValues":{"url":"u"}},"datatagValues":{"flag":"Yes"}}])",
            R"([{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"Yes"},"patch":{"datatagValues":{"37688c0d-a2b7-493f-9e6c-a531d9240fc6":"u"}}}])"},
        {"non-object element", R"(["x",3])", R"([{},{}])"},
        {"non-object values", R"([{"datatagValues":"title"}])", R"([{"datatagValues":{}}])"},
        {"unknown word kept as written", R"([{"datatagValues":{"Genre":"g"}}])",
            R"([{"datatagValues":{"Genre":"g"}}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QJsonDocument(ZAgentRunner::translateFieldNames(array(c.in))).toJson(QJsonDocument::Compact),
            QByteArray(c.out));
    }
}

TEST_F(AgentTurnPlans, BatchFilterMatching)
{
    const QJsonObject item = ZItemJsonApi::loadItem(QStringLiteral("w1"), false);
    ASSERT_FALSE(item.isEmpty());
    // A filter matches if nothing in it speaks against the item, so the empty filter matches.
    // Keywords ignore case, while targetType and filename must be exact, and the file name is
    // given without its extension. An empty activeItems list sets no limit, but in a filled one an
    // element that is not text matches nothing.
    const struct
    {
        const char* filter;
        bool matches;
    } cases[] = {
        {"{}", true},
        {R"({"keywords":"solo"})", true},
        {R"({"keywords":""})", true},
        {R"({"keywords":7})", true}, // a non-string reads as empty text
        {R"({"keywords":"other"})", false},
        {R"({"role":""})", true},
        {R"({"role":"Overview"})", false},
        {R"({"hasImage":false})", true},
        {R"({"hasImage":"yes"})", true}, // a non-bool reads as false
        {R"({"targetType":"website/webvideo"})", true},
        {R"({"targetType":"Website/webvideo"})", false},
        {R"({"filename":"w1"})", true},
        {R"({"filename":"w1.itm"})", false},
        {R"({"activeItems":[]})", true},
        {R"({"activeItems":["s1","w1"]})", true},
        {R"({"activeItems":["s1",5]})", false},
        {R"({"isGlobal":true,"envFilename":"Nowhere"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(itemMatchesBatchFilter(item, json(c.filter)), c.matches);
    }
    // An empty set means that the filter sets no limit by board. A board without items must not
    // look the same, so it gives a set with one null name, which no item has. Code that reads this
    // result has to keep the two apart, or a filter on an empty board would reach the whole
    // library.
    EXPECT_TRUE(envPlacedItemNames(json("{}")).isEmpty());
    EXPECT_EQ(envPlacedItemNames(json(R"({"envFilename":"Space"})")), (QSet<QString>{"Apollo", "Moon Landing"}));
    EXPECT_EQ(envPlacedItemNames(json(R"({"envFilename":"Empty"})")), QSet<QString>{QString()});
    // A crafted name reads nothing and matches nothing.
    EXPECT_EQ(envPlacedItemNames(json(R"({"envFilename":"../env/Space"})")), QSet<QString>{QString()});
    // Without a filter the favicon command is limited to web videos. A targetType that is given
    // stays as it is, even an empty one.
    EXPECT_EQ(
        faviconBatchFilter(json(R"({"verb":"batchFetchFavicon"})")), json(R"({"targetType":"website/webvideo"})"));
    EXPECT_EQ(faviconBatchFilter(json(R"({"filter":{"targetType":""}})")), json(R"({"targetType":""})"));
}

TEST_F(AgentTurnPlans, PreviewCountsAndNames)
{
    // The count covers every match, while at most five titles are returned. -1 means that the
    // number cannot be known before the command runs, which is not the same as 0. Verbs that are
    // not batch commands give 0, and so does "BatchPatch", since verbs are compared exactly. The
    // background command counts as one change without a title.
    const struct
    {
        const char* command;
        int count;
        const char* titles;
    } cases[] = {
        {R"({"verb":"batchPatch","filter":{"keywords":"sevens"}})", 7, "Seven 1,Seven 2,Seven 3,Seven 4,Seven 5"},
        {R"({"verb":"batchSearchImage","filter":{"keywords":"fives"}})", 5, "Five 1,Five 2,Five 3,Five 4,Five 5"},
        {R"({"verb":"batchFetchFavicon","filter":{"isGlobal":true}})", 1, "Web One"},
        {R"({"verb":"batchPatch","filter":{"envFilename":"Empty"}})", 0, ""},
        {R"({"verb":"batchPatch","filter":{"envFilename":"Space"}})", 2, "Apollo 11,Moon Landing"},
        {R"({"verb":"setEnvBg","target":"Space"})", 1, ""},
        {R"({"verb":"importFolder"})", -1, ""},
        {R"({"verb":"cleanTitles"})", -1, ""},
        {R"({"verb":"patchItem","target":"Apollo"})", 0, ""},
        {R"({"verb":"BatchPatch","filter":{}})", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto preview = ZAgentDispatcher::previewBatch(json(c.command));
        EXPECT_EQ(preview.count, c.count);
        EXPECT_EQ(preview.sampleTitles.join(QLatin1Char(',')), QString::fromUtf8(c.titles));
    }
}

TEST_F(AgentTurnPlans, ConfirmationTextsByteForByte)
{
    const QJsonObject context;
    // The description and the undo check come from the real functions, so a new wording there does
    // not break this case. What is fixed here is the layout: description, count and titles, an
    // empty line, then what undo can do.
    auto expected = [&](const QJsonObject& command, const QString& middle) {
        const QString verb = command.value(QStringLiteral("verb")).toString();
        // This only matters for commands that cannot be restored. Items made on a board can still
        // be taken off it by the normal undo, so a plain "Cannot be undone." would be wrong for
        // them.
        const bool madeItems = verb == QLatin1String("createItem") || verb == QLatin1String("importFolder");
        return ZAgentClarifier::describeOperation(command, context) + middle + QStringLiteral("\n\n")
            + (ZAgentDispatcher::commandIsRestorable(command, QJsonObject())
                    ? QStringLiteral("Can be restored with undo.")
                    : madeItems ? QStringLiteral("Edit > Undo takes each new item off the open board; the item "
                                                 "files stay in the library.")
                                : QStringLiteral("Cannot be undone."));
    };
    const QJsonObject seven = batchPatch(R"({"keywords":"sevens","isGlobal":true})");
    const QJsonObject five = batchPatch(R"({"keywords":"fives","isGlobal":true})");
    const QJsonObject one = batchPatch(R"({"keywords":"solo","isGlobal":true})");
    const QJsonObject none = batchPatch(R"({"keywords":"nothing at all","isGlobal":true})");
    const QJsonObject import = json(R"({"verb":"importFolder","path":"/tmp/x"})");
    const QJsonObject background = json(R"({"verb":"setEnvBg","target":"Space","path":"/tmp/x.png"})");
    // The rows cover each form of the count: more titles than fit, exactly five, the singular "1
    // item", no match, and an unknown count. A filter without a match still asks, with a text
    // saying that nothing would change. Several commands become one text with a line of dashes
    // between the parts.
    const struct
    {
        const char* what;
        QJsonArray commands;
        QString text;
    } cases[] = {
        {"seven", {seven}, expected(seven, " (7 items)\nSeven 1, Seven 2, Seven 3, Seven 4, Seven 5, and 2 more")},
        {"five", {five}, expected(five, " (5 items)\nFive 1, Five 2, Five 3, Five 4, Five 5")},
        {"one", {one}, expected(one, " (1 item)\nWeb One")},
        {"no match", {none}, expected(none, " (no items currently match \u2014 nothing would change)")},
        {"unknown count", {import}, expected(import, " (item count unknown until scan)")},
        {"background", {background}, expected(background, " (1 item)")},
        {"two paragraphs", {seven, one},
            expected(seven, " (7 items)\nSeven 1, Seven 2, Seven 3, Seven 4, Seven 5, and 2 more")
                + QStringLiteral("\n\n---\n\n") + expected(one, " (1 item)\nWeb One")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto confirmation = ZAgentRunner::buildConfirmation(c.commands, context, QJsonObject());
        EXPECT_TRUE(confirmation.needsConfirmation);
        // Compared as UTF-8 bytes, so dashes and line breaks have to be the same too.
        EXPECT_EQ(confirmation.text.toUtf8(), c.text.toUtf8());
    }
    // Neither an empty list nor a command that only inspects a board may bring up a question, and
    // the text then has to be empty as well.
    for (const QJsonArray& quiet : {QJsonArray(), array(R"([{"verb":"auditEnv","target":"Space"}])")}) {
        const auto confirmation = ZAgentRunner::buildConfirmation(quiet, context, QJsonObject());
        EXPECT_FALSE(confirmation.needsConfirmation);
        EXPECT_TRUE(confirmation.text.isEmpty());
    }
}

TEST_F(AgentTurnPlans, ClarificationAnswers)
{
    ZAgentRunner runner;
    const QJsonObject context = json(R"({"activeEnv":"Space","availableEnvs":["Space","Bare"]})");
    // cleanTitles lacks its titleFormat here, a gap that the runner asks about before it goes on.
    const QJsonArray pending = array(R"([{"verb":"cleanTitles"}])");
    const auto asked = runner.processCommands(pending, context, {});
    ASSERT_EQ(asked.clarifications.size(), 1);
    // The id of the question links an answer to its gap, and the answer used below is one of the
    // options the question itself offered.
    const ClarificationRequest question = asked.clarifications.first();

    // No usable answer: the same question again becomes the no-progress error.
    const auto stuck
        = runner.applyClarification({}, pending, asked.clarifications, context, QStringLiteral("clean titles"));
    // The answers were empty, so the same question would come up again. It is compared with the
    // questions already asked and turned into an error, which keeps the user from being asked the
    // same thing without end.
    EXPECT_TRUE(stuck.clarifications.isEmpty());
    EXPECT_EQ(stuck.error,
        QStringLiteral("I couldn't resolve that from your answer \u2014 please use the exact "
                       "environment or item name as it appears in Zelmor."));

    // With no question asked before, every new question is returned.
    const auto fresh = runner.applyClarification({}, pending, {}, context, QStringLiteral("clean titles"));
    // Same commands and same empty answer, but an empty list of earlier questions. Only that list
    // makes the difference between asking and giving up.
    EXPECT_EQ(fresh.clarifications.size(), 1);
    EXPECT_TRUE(fresh.error.isEmpty());

    // Answered: no questions, the commands validated.
    const auto answered = runner.applyClarification({{question.id, question.options.value(1)}}, pending,
        asked.clarifications, context, QStringLiteral("clean titles"));
    EXPECT_TRUE(answered.clarifications.isEmpty());
    // What is fixed here is that an error never comes together with commands; either of the two
    // may be empty.
    EXPECT_TRUE(answered.error.isEmpty() || answered.commands.isEmpty()) << answered.error.toStdString();
}

TEST_F(AgentTurnPlans, ClarificationPlacingNotice)
{
    ZAgentRunner runner;
    // Board commands naming another board than the open one are dropped.
    const QJsonObject context = json(R"({"activeEnv":"Space"})");
    // One and three dropped commands check the number in the notice together with the singular and
    // the plural of the word.
    for (const auto& [count, word] : {std::pair{1, "change"}, std::pair{3, "changes"}}) {
        QJsonArray pending;
        for (int i = 0; i < count; ++i)
            pending.append(json(R"({"verb":"suggestTemplate","target":"Bare"})"));
        const auto result = runner.applyClarification({}, pending, {}, context, QStringLiteral("rename these"));
        const QString notice = QStringLiteral("Couldn't place %1 suggested %2 \u2014 the AI named items outside your "
                                              "selection. Select the items you mean, or name them in the prompt.")
                                   .arg(count)
                                   .arg(QString::fromLatin1(word));
        // The commands that named the board "Bare" are gone, but the list is not empty: the notice
        // is added as its last command. The ASSERT has to come first because last() needs an
        // element.
        ASSERT_FALSE(result.commands.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.commands.last().toObject().value(QStringLiteral("message")).toString(), notice);
    }
}

TEST_F(AgentTurnPlans, PlanWholePlanChecks)
{
    const ZAgentScope env = scopeOf(ZAgentScope::Environment, {}, QStringLiteral("Space"));
    // None of the 201 elements is a command object. A single error about the number shows that the
    // elements are not looked at once the list is too long.
    QJsonArray many;
    for (int i = 0; i < 201; ++i)
        many.append(QStringLiteral("not even an object"));
    // These faults concern the plan and not one command, so each gives a single line with index -1
    // and no verb. An environment scope needs a name and an items scope at least one item, even if
    // the commands themselves would be valid.
    const struct
    {
        const char* what;
        QJsonArray commands;
        ZAgentScope scope;
        const char* errors;
    } cases[] = {
        {"empty", QJsonArray(), env, "-1||no commands \u2014 pass at least one command object"},
        {"201", many, env,
            "-1||too many commands: 201 (maximum 200). Split the work into several plans; each one is applied before "
            "the next is planned."},
        {"env without name", array(R"([{"verb":"auditEnv"}])"), scopeOf(ZAgentScope::Environment, {}, QString()),
            "-1||scope.level \"environment\" needs scope.env (an environment name from list_environments)"},
        {"items without items", array(R"([{"verb":"auditEnv"}])"), scopeOf(ZAgentScope::Items, {}, QString()),
            "-1||scope.level \"items\" needs a non-empty scope.items list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = ZAgentRunner::planCommands(c.commands, c.scope, {}, {}, 3);
        EXPECT_EQ(texts(plan.errors, "error"), QString::fromUtf8(c.errors));
        EXPECT_TRUE(plan.commands.isEmpty());
    }
}

TEST_F(AgentTurnPlans, PlanPerCommandRules)
{
    // Stands for the contents of the board "Space". A target counts as placed if its name is in
    // this list, which is how "My Item" is refused at environment scope.
    const QJsonObject spaceData = json(R"({"items":[{"filename":"Apollo"},{"filename":"Moon Landing"}]})");
    // The endings ".ENV" and ".ITM" are written in capitals on purpose: scope names are cut to the
    // bare name in any case, and the messages below show 'Space' and 'Apollo'.
    const ZAgentScope env = scopeOf(ZAgentScope::Environment, {}, QStringLiteral("Space.ENV"));
    const ZAgentScope items = scopeOf(ZAgentScope::Items, {"Apollo.ITM", "Moon Landing"}, QString());
    const ZAgentScope global = scopeOf(ZAgentScope::Global, {}, QString());
    // Errors come in two passes, which explains the order in the first row. Elements that are no
    // object and the verbs for the in-app talk are sorted out first, so index 3 comes before index
    // 2. The rest is then validated, and its positions are turned back into those of the list as
    // sent. In the gap row "cleanTitles" is the second command left, yet it is reported as 3.
    const struct
    {
        const char* what;
        const char* commands;
        ZAgentScope scope;
        // A null pointer means that some error must come but its wording is left open.
        const char* errors;
    } cases[] = {
        {"not an object and in-app verb", R"([5,{"verb":"auditEnv"},{"verb":"x"},{"verb":"notice","message":"m"}])",
            env,
            "0||not a command object\n3|notice|'notice' is how the in-app agent talks to its user. Over MCP, ask or "
            "tell the user in your own reply instead.\n2|x|unknown verb: 'x'"},
        {"review mode exact", R"([{"verb":"searchImage","target":"Apollo","mode":"review"}])", env,
            "0|searchImage|mode \"review\" opens an interactive picker in the Zelmor window. Use find_art to get the "
            "candidates, let the user choose, then setItemImage with the chosen URL \u2014 or use mode \"auto\"."},
        {"not placed", R"([{"verb":"patchItem","target":"My Item.itm","patch":{"label":"x"}}])", env,
            "0|patchItem|target 'My Item' is not placed in environment 'Space'. Use scope.level \"items\" or "
            "\"global\" for items outside it."},
        {"outside items", R"([{"verb":"setItemImage","target":"My Item","url":"https://x.org/a.png"}])", items,
            "0|setItemImage|target 'My Item' is outside the declared scope (items: Apollo, Moon Landing). Add it to "
            "scope.items, or use environment/global scope."},
        {"no target", R"([{"verb":"patchItem","patch":{"label":"x"}}])", items,
            "0|patchItem|'target' is required (an item filename)"},
        {"createItem at global", R"([{"verb":"createItem","label":"n"}])", global,
            "0|createItem|createItem needs scope.level \"environment\" with scope.env \u2014 the board the new item is "
            "placed on"},
        {"createItem on another board", R"([{"verb":"createItem","label":"n","env":"Bare"}])", env,
            "0|createItem|env 'Bare' is outside the declared scope (environment 'Space')"},
        {"board verb on another board", R"([{"verb":"suggestTemplate","target":"Bare"}])", env,
            "0|suggestTemplate|target 'Bare' is outside the declared scope (environment 'Space')"},
        {"board verb at items", R"([{"verb":"suggestTemplate"}])", items,
            "0|suggestTemplate|environment commands need scope.level \"environment\" (or \"global\" with a target)"},
        {"board verb at global without target", R"([{"verb":"suggestTemplate"}])", global,
            "0|suggestTemplate|'target' is required (an environment name)"},
        {"gap index across dropped commands",
            R"([{"verb":"notice"},{"verb":"auditEnv"},{"verb":"chat"},{"verb":"cleanTitles"}])", env,
            "0|notice|'notice' is how the in-app agent talks to its user. Over MCP, ask or tell the user in your own "
            "reply instead.\n2|chat|'chat' is how the in-app agent talks to its user. Over MCP, ask or tell the user "
            "in your own reply instead.\n3|cleanTitles|"},
        {"safeguard from outside", R"([{"verb":"adjustSetting","key":"agent/allowFolderScan","value":true}])", global,
            nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A digest of the library before planning. Comparing it afterwards shows that planning
        // alone writes nothing, even when commands are refused.
        const QByteArray before = libraryDigest();
        const auto plan = ZAgentRunner::planCommands(array(c.commands), c.scope, {}, spaceData, 3);
        if (c.errors == nullptr) {
            EXPECT_FALSE(plan.errors.isEmpty());
        } else if (std::string(c.what) == "gap index across dropped commands") {
            const QString got = texts(plan.errors, "error");
            // Only the beginning and the end are compared, as the words between them come from the
            // question for the missing titleFormat.
            EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.errors))) << got.toStdString();
            EXPECT_TRUE(got.endsWith(QStringLiteral(" Set \"titleFormat\": \"full\" (include series/course/collection "
                                                    "context) or \"bare\" (the item's own title only).")));
        } else {
            EXPECT_EQ(texts(plan.errors, "error"), QString::fromUtf8(c.errors));
        }
        // One refused command empties the whole plan. In the first row "auditEnv" is valid, and
        // still it is not returned.
        EXPECT_TRUE(plan.commands.isEmpty());
        EXPECT_TRUE(plan.confirmationText.isEmpty());
        EXPECT_EQ(libraryDigest(), before);
    }
}

TEST_F(AgentTurnPlans, PlanAcceptsAndBinds)
{
    const QJsonObject spaceData = json(R"({"items":[{"filename":"Apollo"},{"filename":"Moon Landing"}]})");
    {
        const auto plan = ZAgentRunner::planCommands(
            array(
                R"([{"verb":"patchItem","patch":{"datatagValues":{"desc":"d"}}},{"verb":"fetchMeta","target":"Apollo.itm"}])"),
            scopeOf(ZAgentScope::Items, {"Apollo.ITM"}, QString()), {}, {}, 3);
        ASSERT_TRUE(plan.errors.isEmpty()) << texts(plan.errors, "error").toStdString();
        // The first command names no target. With exactly one item in the scope it is bound to
        // that item; with two, as in the rules above, the same command is refused. The bound name
        // is "Apollo", without the ending used in the scope.
        EXPECT_EQ(plan.commands.at(0)[QStringLiteral("target")].toString(), QStringLiteral("Apollo"));
        EXPECT_EQ(plan.commands.at(0)[QStringLiteral("patch")][QStringLiteral("datatagValues")][Description].toString(),
            QStringLiteral("d"));
        // fetchMeta was sent without a query, and planning has filled one in, so the command that
        // is run can differ from the one that was sent.
        EXPECT_FALSE(plan.commands.at(1)[QStringLiteral("query")].toString().isEmpty());
    }
    {
        const auto plan = ZAgentRunner::planCommands(
            array(
                R"([{"verb":"suggestTemplate"},{"verb":"searchImage","target":"Apollo","mode":"Review","sources":["wikipedia"]}])"),
            scopeOf(ZAgentScope::Environment, {}, QStringLiteral("Space")), {}, spaceData, 3);
        // Only the exact mode "review" is refused as an interactive picker; "Review" with a
        // capital passes. Compare the row for that mode in the rules above.
        EXPECT_TRUE(plan.errors.isEmpty()) << texts(plan.errors, "error").toStdString();
        ASSERT_EQ(plan.commands.size(), 2);
        // A board command without a target gets the board of the scope. At global scope there is
        // none to take, so there the target is required.
        EXPECT_EQ(plan.commands.at(0)[QStringLiteral("target")].toString(), QStringLiteral("Space"));
    }
    {
        // A filter that matches nothing warns and still plans.
        const auto plan = ZAgentRunner::planCommands(
            array(R"([{"verb":"batchPatch","filter":{"keywords":"no such words"},"patch":{"hasLabel":true}}])"),
            scopeOf(ZAgentScope::Global, {}, QString()), {}, {}, 3);
        EXPECT_TRUE(plan.errors.isEmpty()) << texts(plan.errors, "error").toStdString();
        // The warning has the index and the verb of its command, like an error, but leaves the
        // plan usable. The caller has to look at both lists.
        EXPECT_EQ(texts(plan.warnings, "warning"),
            QStringLiteral("0|batchPatch|no items currently match this filter in the declared scope \u2014 it would "
                           "change nothing"));
        ASSERT_EQ(plan.commands.size(), 1);
    }
}

TEST_F(AgentTurnPlans, PlanCopiesOnABoard)
{
    const ZAgentScope scope = scopeOf(ZAgentScope::Global, {}, QString());
    // Copies are counted from 0, and the number just past the last one places a new copy. "Moon
    // Landing" has one copy: 0 is that one, 1 adds another, and 2 would leave a gap and is
    // refused. "Apollo" has three, so 0 to 2 exist and 3 adds one. Leaving the instance out is
    // refused there, because it would not be clear which copy is meant.
    const struct
    {
        const char* entries;
        const char* error;
    } cases[] = {
        {R"([{"filename":"Moon Landing","instance":1,"x":5}])", ""},
        {R"([{"filename":"Moon Landing","instance":2,"x":5}])",
            "0|patchEnv|'Moon Landing' has 1 copy on 'Copies', so instance 2 does not exist (1 places another copy)"},
        {R"([{"filename":"Apollo","x":5}])",
            "0|patchEnv|'Apollo' is placed 3 times on 'Copies': say which copy with \"instance\" (0 to 2, as "
            "get_environment lists them), or 3 to place another copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        QJsonObject command = json(R"({"verb":"patchEnv","target":"Copies"})");
        // The entries are placed inside the patch here, so a table row shows only what differs.
        command.insert(QStringLiteral("patch"), QJsonObject{{QStringLiteral("items"), array(c.entries)}});
        const auto plan = ZAgentRunner::planCommands(QJsonArray{command}, scope, {}, {}, 3);
        const QString copyErrors = texts(plan.errors, "error");
        // An empty text asks only that no error speaks of an instance. Other errors are not looked
        // at, so this row does not claim that the whole plan is accepted.
        if (*c.error == '\0')
            EXPECT_FALSE(copyErrors.contains(QStringLiteral("instance"))) << copyErrors.toStdString();
        else
            EXPECT_TRUE(copyErrors.contains(QString::fromUtf8(c.error))) << copyErrors.toStdString();
    }
}
