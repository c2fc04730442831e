/*
 * These tests run JSON commands through the agent's dispatcher and runner and check both the
 * returned results and the files left on disk. Most tests start from a freshly written library,
 * send commands built from JSON text, and then reload items, boards or settings to see what was
 * really stored. The dispatcher tests cover single verbs and how a result is folded back into the
 * run's context. The runner tests add validation by tier, the command limit and stopping from
 * another thread. Refusals are checked by comparing the bytes of the whole library before and
 * after, so a partial write also fails the test.
 */
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZTestSupport.h"
#include "tst_agent_undo_fixture.h"

#include <QSettings>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace AgentUndoTest;
using AgentTest::Title;

namespace {

// The library is rewritten before each test, so a test may patch or rename its items freely. The
// assertions below rely on its contents: items a, b and c, and a board "shelf.2024" that places a,
// b and a again, in that order.
class AgentCommands : public ::testing::Test
{
protected:
    void SetUp() override { writeLibrary(); }
};

// Gives an empty string when the value is not an object or has no such member, so a malformed
// result fails the comparison instead of crashing the test.
QString status(const QJsonValue& result)
{
    return result[QStringLiteral("status")].toString();
}

QString reason(const QJsonValue& result)
{
    return result[QStringLiteral("reason")].toString();
}

} // namespace

// Pins which member of a command becomes the "target" of its result, since callers match results
// to items by that field.
TEST(AgentResults, TargetRule)
{
    struct Case
    {
        const char* command;
        const char* target;
    };
    // The create verbs report the new filename even when a target is given: target "t" with
    // filename "f" yields "f". For patchItem the target wins and the filename is only the
    // fallback. With neither, the target is an empty string, not a missing member.
    const Case cases[] = {
        {R"({"verb":"patchItem"})", R"("")"},
        {R"({"verb":"createItem","target":"t","filename":"f"})", R"("f")"},
        {R"({"verb":"createTemplate","filename":"f"})", R"("f")"},
        {R"({"verb":"patchItem","target":"t","filename":"f"})", R"("t")"},
        {R"({"verb":"patchItem","filename":"f"})", R"("f")"},
        {R"({"verb":"patchItem","target":7})", "7"},
        {R"({})", R"("")"},
    };
    for (const Case& c : cases) {
        const QJsonObject result = makeOkResult(cmd(QLatin1String(c.command)));
        // A JSON document can only hold an array or an object, so the bare value is wrapped in an
        // array. Comparing the serialized text also checks the type: the numeric target 7 must
        // give [7] and not ["7"].
        EXPECT_EQ(QString::fromUtf8(
                      QJsonDocument(QJsonArray{result.value(QStringLiteral("target"))}).toJson(QJsonDocument::Compact)),
            QStringLiteral("[%1]").arg(QLatin1String(c.target)))
            << c.command;
        EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        // This holds for the empty command {} too: the verb member is present even when the
        // command had none.
        EXPECT_TRUE(result.contains(QStringLiteral("verb")));
    }
    const QJsonObject error = makeErrorResult(cmd(QStringLiteral(R"({"verb":"x"})")), QStringLiteral("why"));
    // The whole text can be compared because QJsonObject keeps its keys sorted, whatever order
    // they were inserted in.
    EXPECT_EQ(AgentTest::compact(error), QStringLiteral(R"({"reason":"why","status":"error","target":"","verb":"x"})"));
}

// Checks when counting finished commands raises the stop request. The limit is compared after a
// count, so it never stops a run before its first command.
TEST(AgentResults, ProgressCounting)
{
    struct Case
    {
        int limit;
        // How many commands are counted in this case, which may go past the limit.
        int counts;
        bool stopAfter;
        int stopAt; // the count after which stop is first set, 0 for never
    };
    // With limit 2 and three counts, stop is first seen after count 2, yet the third count still
    // raises done to 3 and stop stays set. Limit 0 stops after the first count, and limit -1 does
    // not stop even after 50.
    const Case cases[] = {{0, 1, true, 1}, {2, 3, true, 2}, {3, 3, true, 3}, {3, 2, false, 0}, {-1, 50, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ZAgentRunProgress progress;
        progress.limit = c.limit;
        int firstStop = 0;
        for (int i = 1; i <= c.counts; ++i) {
            countAgentProgress(&progress);
            if (!firstStop && agentStopRequested(&progress))
                firstStop = i;
        }
        EXPECT_EQ(progress.done.load(), c.counts);
        EXPECT_EQ(agentStopRequested(&progress), c.stopAfter);
        EXPECT_EQ(firstStop, c.stopAt);
    }
    // Running without a progress object is allowed: counting does nothing and no stop is ever
    // requested. Many tests below pass nullptr on that basis.
    countAgentProgress(nullptr);
    EXPECT_FALSE(agentStopRequested(nullptr));
}

// Covers the verbs that only produce a message, and the rule that each command gets one result at
// its own position, even when it is not a JSON object.
TEST_F(AgentCommands, VerbChain)
{
    const QJsonArray results = ZAgentDispatcher::execute(cmds(QStringLiteral(R"([
        {"verb":"notice","message":"Heads up"},
        {"verb":"chat","message":"Hello"},
        {"verb":"chat"},
        {"verb":"needsClarification","gapType":"MISSING_TARGET","context":{"n":1}},
        {"verb":"needsClarification","gapType":"TITLE_FORMAT_PREFERENCE"},
        {"verb":"PatchItem","target":"a"},
        7,
        {"target":"a"}
    ])")),
        {}, nullptr);
    // The size is asserted, not just expected, because the lines below index into the array by
    // position.
    ASSERT_EQ(results.size(), 8);
    EXPECT_EQ(AgentTest::compact(results[0].toObject()),
        QStringLiteral(R"({"message":"Heads up","status":"ok","target":"","verb":"notice"})"));
    EXPECT_EQ(results[1][QStringLiteral("message")].toString(), QStringLiteral("Hello"));
    EXPECT_EQ(results[2][QStringLiteral("message")].toString(), QString());
    EXPECT_EQ(AgentTest::compact(results[3].toObject()),
        QStringLiteral(
            R"({"context":{"n":1},"gapType":"MISSING_TARGET","status":"clarification_needed","target":"","verb":"needsClarification"})"));
    // The context member is copied only when the command carried one; it is left out here instead
    // of being added as null.
    EXPECT_FALSE(results[4].toObject().contains(QStringLiteral("context")));
    // Verbs are matched with their case, so "PatchItem" is unknown although "patchItem" exists.
    EXPECT_EQ(reason(results[5]), QStringLiteral("unknown verb: 'PatchItem'"));
    // The bare number 7 and the object without a verb both read as an empty verb, so they end in
    // the same error.
    EXPECT_EQ(reason(results[6]), QStringLiteral("unknown verb: ''"));
    EXPECT_EQ(reason(results[7]), QStringLiteral("unknown verb: ''"));

    // A stop set before the run starts means no command is run at all. The result is an empty
    // array, not a list of errors.
    ZAgentRunProgress stopped;
    stopped.stop = true;
    EXPECT_TRUE(ZAgentDispatcher::execute(cmds(QStringLiteral(R"([{"verb":"chat"}])")), {}, &stopped).isEmpty());
}

TEST_F(AgentCommands, ItemLabelsAndQueryTitles)
{
    // A title of "UNTITLED" counts as no title whatever its case, so this item falls back to its
    // label.
    AgentTest::ItemFields untitled;
    untitled.name = QStringLiteral("u");
    untitled.title = QStringLiteral("UNTITLED");
    untitled.label = QStringLiteral("star_wars-episode  iv");
    ASSERT_TRUE(AgentTest::writeItem(untitled));
    // The title equals the item's name, so it adds nothing to the target and the result leaves
    // itemLabel out.
    AgentTest::ItemFields same;
    same.name = QStringLiteral("same");
    same.title = QStringLiteral("same");
    ASSERT_TRUE(AgentTest::writeItem(same));
    // The label is itself the placeholder word, so there is no usable text to fall back to and the
    // query title ends up empty.
    AgentTest::ItemFields bare;
    bare.name = QStringLiteral("bare");
    bare.label = QStringLiteral("untitled");
    ASSERT_TRUE(AgentTest::writeItem(bare));

    // Sends an empty patch, because only the itemLabel added to the result matters here.
    auto label = [](const char* target) {
        return ZAgentDispatcher::executeOne(
            cmd(QStringLiteral(R"({"verb":"patchItem","target":"%1","patch":{}})").arg(QLatin1String(target))), {},
            nullptr);
    };
    EXPECT_EQ(label("u")[QStringLiteral("itemLabel")].toString(), QStringLiteral("star_wars-episode  iv"));
    EXPECT_EQ(label("a")[QStringLiteral("itemLabel")].toString(), QStringLiteral("Title a"));
    EXPECT_FALSE(label("same").contains(QStringLiteral("itemLabel")));
    EXPECT_FALSE(label("missing").contains(QStringLiteral("itemLabel")));
    // The label is cleaned for searching: underscores and hyphens become spaces and runs of spaces
    // shrink to one, so "star_wars-episode  iv" gives "star wars episode iv". The itemLabel
    // checked above keeps the raw text.
    EXPECT_EQ(ZAgentDispatcher::resolveQueryTitle(QStringLiteral("u")), QStringLiteral("star wars episode iv"));
    EXPECT_EQ(ZAgentDispatcher::resolveQueryTitle(QStringLiteral("bare")), QString());
    EXPECT_EQ(ZAgentDispatcher::resolveQueryTitle(QStringLiteral("missing")), QString());
    EXPECT_EQ(itemDisplayTitle(QString()), QString());
}

// carryForward edits the run's context in place from one finished result, so that the next command
// sees the library as it now is. The results are written by hand here, which tests the folding
// apart from the commands themselves.
TEST_F(AgentCommands, CarryForward)
{
    QJsonObject context = ZAgentContext::loadEnvSnapshot(QStringLiteral("shelf.2024"), false);
    // The dot belongs to the board's name. Cutting it off as an extension would leave "shelf",
    // which is a different board.
    ASSERT_EQ(contextEnvName(context), QStringLiteral("shelf.2024"));
    // Both entries name "a", but only e1 is marked as an item. The inner "playlists" key is
    // intended: the context member wraps an object that has a member of the same name.
    QJsonObject playlists{{QStringLiteral("playlists"),
        QJsonObject{{QStringLiteral("p1"),
            QJsonObject{{QStringLiteral("items"),
                QJsonObject{{QStringLiteral("e1"),
                                QJsonObject{{QStringLiteral("isItem"), true},
                                    {QStringLiteral("filename"), QStringLiteral("a")}}},
                    {QStringLiteral("e2"),
                        QJsonObject{{QStringLiteral("isItem"), false},
                            {QStringLiteral("filename"), QStringLiteral("a")}}}}}}}}}};
    context.insert(QStringLiteral("playlists"), playlists);

    // A rename, even a partial one, follows the item everywhere it is named.
    QJsonObject renamed = context;
    ZAgentDispatcher::carryForward(
        renamed, cmd(QStringLiteral(R"({"verb":"renameItem","status":"partial","target":"a","newName":"z"})")));
    int zs = 0;
    for (const QJsonValue& p : renamed[QStringLiteral("env")][QStringLiteral("items")].toArray())
        zs += p[QStringLiteral("filename")].toString() == QLatin1String("z");
    // The board places "a" twice, and both copies must take the new name.
    EXPECT_EQ(zs, 2);
    EXPECT_EQ(
        renamed[QStringLiteral("items")].toArray().at(0)[QStringLiteral("filename")].toString(), QStringLiteral("z"));
    const QJsonObject entries = renamed[QStringLiteral("playlists")][QStringLiteral("playlists")][QStringLiteral("p1")]
                                       [QStringLiteral("items")]
                                           .toObject();
    EXPECT_EQ(entries[QStringLiteral("e1")][QStringLiteral("filename")].toString(), QStringLiteral("z"));
    // The entry with isItem false merely shares the filename, so the rename must leave it alone.
    EXPECT_EQ(entries[QStringLiteral("e2")][QStringLiteral("filename")].toString(), QStringLiteral("a"));

    // patchEnv of another board changes nothing; of this one reloads the file's members.
    QJsonObject other = context;
    ZAgentDispatcher::carryForward(other, cmd(QStringLiteral(R"({"verb":"patchEnv","status":"ok","target":"shelf"})")));
    EXPECT_EQ(other, context);
    // Changes the file without touching the context, so "night.png" can only appear below if
    // carryForward reads the board again from disk.
    ASSERT_TRUE(
        ZEnvJsonApi::patchEnv(QStringLiteral("shelf.2024"), cmd(QStringLiteral(R"({"bgFilename":"night.png"})")), {}));
    QJsonObject own = context;
    // Gives the context's board a path with folder and extension. It must still be recognized as
    // "shelf.2024", and the reload must keep this path instead of replacing it with the bare name.
    QJsonObject env = own[QStringLiteral("env")].toObject();
    env.insert(QStringLiteral("filename"), QStringLiteral("dir/shelf.2024.env"));
    own.insert(QStringLiteral("env"), env);
    ZAgentDispatcher::carryForward(
        own, cmd(QStringLiteral(R"({"verb":"patchEnv","status":"ok","target":"shelf.2024"})")));
    EXPECT_EQ(own[QStringLiteral("env")][QStringLiteral("bgFilename")].toString(), QStringLiteral("night.png"));
    EXPECT_EQ(own[QStringLiteral("env")][QStringLiteral("filename")].toString(), QStringLiteral("dir/shelf.2024.env"));

    // A placement replaces every copy of its item, at the end of the list;
    // a failed background is not carried.
    QJsonObject placed = context;
    // The board goes from a, b, a to b and the new a: both old copies are dropped and one is
    // appended, which leaves two placements with the new one at index 1.
    ZAgentDispatcher::carryForward(placed,
        cmd(QStringLiteral(
            R"({"verb":"createItem","status":"ok","env":"shelf.2024","placement":{"filename":"a","x":9}})")));
    const QJsonArray items = placed[QStringLiteral("env")][QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1][QStringLiteral("x")].toInt(), 9);
    QJsonObject failed = context;
    ZAgentDispatcher::carryForward(
        failed, cmd(QStringLiteral(R"({"verb":"setEnvBg","status":"error","env":"shelf.2024","bgFilename":"x.png"})")));
    EXPECT_EQ(failed, context);
    // An empty context and an empty target must not be taken for a matching board; the context has
    // to stay empty.
    QJsonObject none;
    ZAgentDispatcher::carryForward(none, cmd(QStringLiteral(R"({"verb":"patchEnv","status":"ok","target":""})")));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(AgentCommands, PatchItemNotesGuardStyleAndShownValues)
{
    auto run = [](const QString& json) { return ZAgentDispatcher::executeOne(cmd(json), {}, nullptr); };
    // The patch mixes the title's id with an id the library does not know, plus an empty settings
    // object.
    const QJsonObject titled = run(QStringLiteral(
        R"({"verb":"patchItem","target":"a","patch":{"datatagValues":{"%1":"New","0000aaaa-0000-4000-8000-000000000009":"x"},"settings":{}}})")
                                       .arg(Title));
    // The known id is shown by its readable name, while the unknown one keeps the raw id as its
    // key. The empty settings object is not reported as applied.
    EXPECT_EQ(AgentTest::compact(titled[QStringLiteral("patchedValues")].toObject()),
        QStringLiteral(R"({"0000aaaa-0000-4000-8000-000000000009":"x","title":"New"})"));
    EXPECT_FALSE(titled.contains(QStringLiteral("settingsApplied")));

    const QMap<QString, QByteArray> before = libraryBytes();
    // The patch also holds a harmless label. The refusal covers the whole patch, so the label must
    // not reach the file either.
    const QJsonObject unasked
        = run(QStringLiteral(R"({"verb":"patchItem","target":"a","patch":{"label":"L","datatagValues":{"%1":"n"}}})")
                  .arg(Notes));
    EXPECT_EQ(reason(unasked), QStringLiteral("notes are written only when asked for (writeNotes: true)"));
    EXPECT_EQ(libraryBytes(), before);

    // The placeholders take the notes tag's id and the text, both filled in one arg call at each
    // use below.
    const QString notes = QStringLiteral(
        R"({"verb":"patchItem","target":"a","writeNotes":true,"notesFormat":"text","patch":{"datatagValues":{"%1":"%2"}}})");
    EXPECT_EQ(status(run(notes.arg(Notes, QStringLiteral("one")))), QStringLiteral("ok"));
    // An agent write leaves a stamp under settings.agentNotes. The later write of "two" succeeds
    // because the notes are still those the agent stored.
    const QJsonObject stamped = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    EXPECT_FALSE(stamped[QStringLiteral("settings")][QStringLiteral("agentNotes")].toString().isEmpty());
    EXPECT_EQ(status(run(notes.arg(Notes, QStringLiteral("two")))), QStringLiteral("ok"));
    // The user edits the notes: the agent leaves them alone.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("a"),
        QJsonObject{{QStringLiteral("datatagValues"), QJsonObject{{Notes, QStringLiteral("<p>mine</p>")}}}}));
    const QMap<QString, QByteArray> edited = libraryBytes();
    const QJsonObject refused = run(notes.arg(Notes, QStringLiteral("three")));
    EXPECT_EQ(status(refused), QStringLiteral("error"));
    QString guard;
    // Called only to obtain the guard's own wording, so the test does not repeat it. The check
    // that it is not empty matters, since two empty strings would compare equal.
    ZItemJsonApi::notesWritableByAgent(ZItemJsonApi::loadItem(QStringLiteral("a"), false), &guard);
    EXPECT_EQ(reason(refused), guard);
    EXPECT_FALSE(guard.isEmpty());
    EXPECT_EQ(libraryBytes(), edited);

    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("b"),
        cmd(QStringLiteral(R"({"labelFont":"Serif,12","labelForeground":"#112233","labelAlignment":2})"))));
    // The style source is written with spaces around it and a font is given next to it, to test
    // both the lookup and which of the two wins.
    const QJsonObject styled = run(
        QStringLiteral(R"({"verb":"patchItem","target":"c","patch":{"labelStyleFrom":" b ","labelFont":"Mono,9"}})"));
    // The shown text keeps the spaces as typed, although the lookup below found item b without
    // them.
    EXPECT_EQ(AgentTest::compact(styled[QStringLiteral("patchedValues")].toObject()),
        QStringLiteral(R"({"label style":"from  b "})"));
    const QJsonObject c = ZItemJsonApi::loadItem(QStringLiteral("c"), false);
    const QJsonObject b = ZItemJsonApi::loadItem(QStringLiteral("b"), false);
    // A font given in the patch overrides the one copied from b, while color and alignment still
    // come from b. Only the start of the stored font text is compared, so anything after the size
    // is left open.
    EXPECT_TRUE(c[QStringLiteral("labelFont")].toString().startsWith(QLatin1String("Mono,9")));
    EXPECT_EQ(c[QStringLiteral("labelForeground")], b[QStringLiteral("labelForeground")]);
    EXPECT_EQ(c[QStringLiteral("labelAlignment")].toInt(), 2);
    // labelStyleFrom is an instruction to the patch and must not be stored in the item file.
    EXPECT_FALSE(c.contains(QStringLiteral("labelStyleFrom")));

    // A target that leaves the library folder and one that does not exist fail with the same
    // reason.
    EXPECT_EQ(reason(run(QStringLiteral(R"({"verb":"patchItem","target":"../a","patch":{"label":"x"}})"))),
        QStringLiteral("patchItem failed — check item file"));
    EXPECT_EQ(reason(run(QStringLiteral(R"({"verb":"patchItem","target":"missing","patch":{"label":"x"}})"))),
        QStringLiteral("patchItem failed — check item file"));
}

TEST_F(AgentCommands, EnvironmentPatchUsesTheContextOnlyWhileItIsCurrent)
{
    // Taken before any of the changes below, so it can serve first as the context of another board
    // and later as an outdated base.
    const QJsonObject context = ZAgentContext::loadEnvSnapshot(QStringLiteral("shelf.2024"), false);
    ASSERT_TRUE(AgentTest::writeBoard(QStringLiteral("shelf"), {QStringLiteral("c")}));
    // "shelf.2024" names itself: a patch of "shelf" never takes its placements.
    ASSERT_EQ(status(ZAgentDispatcher::executeOne(
                  cmd(QStringLiteral(R"({"verb":"patchEnv","target":"shelf","patch":{"takeOffPct":50}})")), context,
                  nullptr)),
        QStringLiteral("ok"));
    // One placement shows that the patch used the board's own file. Had the context's board been
    // taken as the base, its three placements would have been written here.
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("shelf"))[QStringLiteral("items")].toArray().size(), 1);

    // The board is saved by hand after the snapshot: the stale base is refused.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv(QStringLiteral("shelf.2024"),
        cmd(QStringLiteral(
            R"({"items":[{"filename":"c","instance":0,"x":1,"y":1,"width":10,"height":10,"scale":1}]})")),
        {}));
    const QMap<QString, QByteArray> saved = libraryBytes();
    const QJsonObject stale = ZAgentDispatcher::executeOne(
        cmd(QStringLiteral(R"({"verb":"patchEnv","target":"shelf.2024","patch":{"bgFilename":"x.png"}})")), context,
        nullptr);
    EXPECT_EQ(status(stale), QStringLiteral("error"));
    EXPECT_TRUE(reason(stale).contains(QStringLiteral("changed on disk")));
    EXPECT_EQ(libraryBytes(), saved);
    // Without a context the patch applies to the file as it is.
    EXPECT_EQ(status(ZAgentDispatcher::executeOne(
                  cmd(QStringLiteral(R"({"verb":"patchEnv","target":"shelf.2024","patch":{"bgFilename":"x.png"}})")),
                  {}, nullptr)),
        QStringLiteral("ok"));
    // The board's three placements plus the added copy of c make four, so a patch that only names
    // a background keeps the placements it does not mention.
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"))[QStringLiteral("items")].toArray().size(), 4);
    EXPECT_EQ(
        reason(ZAgentDispatcher::executeOne(
            cmd(QStringLiteral(R"({"verb":"patchEnv","target":"../x","patch":{"bgFilename":"x.png"}})")), {}, nullptr)),
        QStringLiteral("patchEnv failed — check env file"));
}

// A board that differs from its file (moved copies, sizes the file does not
// hold) is a base while its file is the one the run read; the run's own
// writes, a rename among them, keep it so for the run's next command.
TEST_F(AgentCommands, ALiveBoardStaysABaseThroughTheRunsOwnWrites)
{
    QJsonObject live = ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"));
    QJsonArray items = live[QStringLiteral("items")].toArray();
    // toObject returns a copy, so each changed placement has to be put back into the array, and
    // the array into the board after the loop.
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject placement = items.at(i).toObject();
        placement.insert(QStringLiteral("x"), placement[QStringLiteral("x")].toDouble() + 5);
        placement.insert(QStringLiteral("width"), 240);
        placement.insert(QStringLiteral("height"), 180);
        placement.insert(QStringLiteral("label"), QStringLiteral("shown"));
        items[i] = placement;
    }
    live.insert(QStringLiteral("items"), items);
    // Names the file behind the live board, which links the snapshot to the file it is later
    // compared with.
    live.insert(QStringLiteral("filename"), AgentTest::envPath(QStringLiteral("shelf.2024")));
    const QJsonObject context = ZAgentContext::buildSnapshot(live, false);

    // The middle command also rewrites the board file, because the board places b. If the context
    // did not follow that write, the third command would find a file it does not recognize and be
    // refused as stale.
    const QJsonArray results = ZAgentDispatcher::execute(cmds(QStringLiteral(R"([
        {"verb":"patchEnv","target":"shelf.2024","patch":{"takeOffPct":90}},
        {"verb":"renameItem","target":"b","newName":"b2"},
        {"verb":"patchEnv","target":"shelf.2024","patch":{"landingPct":4}}])")),
        context, nullptr);
    ASSERT_EQ(results.size(), 3);
    for (const QJsonValue& result : results)
        EXPECT_EQ(status(result), QStringLiteral("ok")) << AgentTest::compact(result.toObject()).toStdString();
    const QJsonObject file = ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"));
    EXPECT_EQ(file[QStringLiteral("takeOffPct")].toDouble(), 90);
    EXPECT_EQ(file[QStringLiteral("landingPct")].toDouble(), 4);
    QStringList names;
    for (const QJsonValue& placement : file[QStringLiteral("items")].toArray()) {
        names.append(placement[QStringLiteral("filename")].toString());
        EXPECT_EQ(placement[QStringLiteral("width")].toInt(), 240) << "the board's placements are written";
    }
    // Order and both copies of a survive, and the second patch did not bring back the old name b
    // from the live board.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b2"), QStringLiteral("a")}));
}

TEST_F(AgentCommands, AdjustSetting)
{
    // The previous value comes from the settings file as stored on disk.
    {
        // The scope ends this object before the setting is read again through a new one.
        QSettings settings;
        settings.setValue(QStringLiteral("darkMode"), false);
        settings.sync();
    }
    QSettings reread(QSettings().fileName(), QSettings::IniFormat);
    ASSERT_EQ(reread.value(QStringLiteral("darkMode")).toString(), QStringLiteral("false"));
    // The origin decides what a command may change. It defaults to the model's, which is the
    // restricted case for most calls below.
    auto run = [](const QString& json, ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model) {
        return ZAgentDispatcher::executeOne(cmd(json), {}, nullptr, origin);
    };
    const QJsonObject dark = run(QStringLiteral(R"({"verb":"adjustSetting","key":" darkMode ","value":true})"));
    // The delimiter J is needed because the text itself contains a closing parenthesis followed by
    // a quote, which would end a plain raw string. The key comes back trimmed, and this verb's
    // result has no target member.
    EXPECT_EQ(AgentTest::compact(dark),
        QStringLiteral(
            R"J({"key":"darkMode","patchedValues":{"Dark Mode":"enabled (was disabled)"},"previousValue":false,"status":"ok","verb":"adjustSetting"})J"));
    EXPECT_TRUE(QSettings().value(QStringLiteral("darkMode")).toBool());
    EXPECT_FALSE(QSettings().contains(QStringLiteral(" darkMode ")));

    const QJsonObject depth = run(QStringLiteral(R"({"verb":"adjustSetting","key":"agent/undoDepth","value":12})"));
    // The setting had never been stored, so previousValue is present as null and the shown text
    // has no "(was ...)" part.
    EXPECT_TRUE(depth[QStringLiteral("previousValue")].isNull());
    EXPECT_EQ(
        depth[QStringLiteral("patchedValues")][QStringLiteral("Undo History Depth")].toString(), QStringLiteral("12"));
    const QJsonObject again = run(QStringLiteral(R"({"verb":"adjustSetting","key":"agent/undoDepth","value":20})"));
    EXPECT_EQ(again[QStringLiteral("previousValue")].toInt(), 12);
    EXPECT_EQ(again[QStringLiteral("patchedValues")][QStringLiteral("Undo History Depth")].toString(),
        QStringLiteral("20 (was 12)"));
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/undoDepth")).toInt(), 20);

    // The depth must be a whole number. 2.5 is refused outright, not rounded, and the stored 20
    // stays.
    const QJsonObject fraction = run(QStringLiteral(R"({"verb":"adjustSetting","key":"agent/undoDepth","value":2.5})"));
    EXPECT_EQ(status(fraction), QStringLiteral("error"));
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/undoDepth")).toInt(), 20);

    // The agent's own safeguards stay the user's.
    for (const char* key : {"agent/allowFolderScan", " agent/provider", "agent/confirmThreshold"}) {
        for (auto origin : {ZAgentValidator::Origin::Model, ZAgentValidator::Origin::OutsideClient}) {
            const QJsonObject refused = run(
                QStringLiteral(R"({"verb":"adjustSetting","key":"%1","value":true})").arg(QLatin1String(key)), origin);
            EXPECT_EQ(status(refused), QStringLiteral("error")) << key;
            // Looks for the trimmed key, the name a write would really have used.
            EXPECT_FALSE(QSettings().contains(QString::fromLatin1(key).trimmed())) << key;
        }
    }
    // The same refusal must hold for a batch run through execute, and its reason has to tell that
    // the setting guards the agent.
    EXPECT_TRUE(ZAgentDispatcher::execute(
        cmds(QStringLiteral(R"([{"verb":"adjustSetting","key":"agent/allowFolderScan","value":true}])")), {},
        nullptr)[0][QStringLiteral("reason")]
                    .toString()
                    .contains(QStringLiteral("guards the agent")));
    // The identical command succeeds when the user typed it, so the guard depends on who asks and
    // not on the key alone.
    EXPECT_EQ(status(run(QStringLiteral(R"({"verb":"adjustSetting","key":"agent/allowFolderScan","value":true})"),
                  ZAgentValidator::Origin::UserTyped)),
        QStringLiteral("ok"));
}

TEST_F(AgentCommands, AdjustSettingReadsPreviousValuesFromTheSettingsFile)
{
    // The settings file as another run of the program left it: every value
    // is text there.
    const QString path = QSettings().fileName();
    // QSettings objects for the same file share their values within a process. Clearing and
    // syncing first leaves no pending or cached value that could mix with the file written next.
    QSettings().clear();
    QSettings().sync();
    ASSERT_TRUE(ZTest::writeAll(path, QByteArrayLiteral("[General]\ndarkMode=true\n\n[agent]\nundoDepth=7\n")));
    // Makes the shared settings pick up the file just written from outside.
    QSettings().sync();
    struct Case
    {
        const char* command;
        // The expected previous value as JSON text, so true and "true" are told apart.
        const char* previous;
        const char* shown;
    };
    // The file holds the text "true" and "7", but the results must carry a JSON boolean and a
    // number. The shown text is built from them: 7 followed by 30 gives "30 (was 7)".
    const Case cases[] = {
        {R"({"verb":"adjustSetting","key":"darkMode","value":false})", "true", "disabled (was enabled)"},
        {R"({"verb":"adjustSetting","key":"agent/undoDepth","value":30})", "7", "30 (was 7)"},
    };
    for (const Case& c : cases) {
        const QJsonObject result = ZAgentDispatcher::executeOne(cmd(QLatin1String(c.command)), {}, nullptr);
        EXPECT_EQ(
            QString::fromUtf8(
                QJsonDocument(QJsonArray{result[QStringLiteral("previousValue")]}).toJson(QJsonDocument::Compact)),
            QStringLiteral("[%1]").arg(QLatin1String(c.previous)))
            << c.command;
        // Takes the first entry without naming it, so this test does not depend on the setting's
        // display name.
        EXPECT_EQ(
            result[QStringLiteral("patchedValues")].toObject().begin().value().toString(), QLatin1String(c.shown));
    }
}

TEST_F(AgentCommands, OptimizeNotesAndImportFolder)
{
    // Stores an unrelated setting first, to show that stamping the notes merges into the settings
    // instead of replacing them.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("a"), cmd(QStringLiteral(R"({"settings":{"volume":3}})"))));
    const QJsonObject done = ZAgentDispatcher::executeOne(
        cmd(QStringLiteral(
            R"({"verb":"optimizeNotes","target":"a","notes":"  **Bold** notes ","notesFormat":"markdown"})")),
        {}, nullptr);
    EXPECT_EQ(status(done), QStringLiteral("ok"));
    const QJsonObject a = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    const QString html = a[QStringLiteral("datatagValues")][Notes].toString();
    // The expected HTML is made from the trimmed text, so the spaces around the notes must be gone
    // before conversion.
    EXPECT_EQ(html, ZItemJsonApi::notesHtml(QStringLiteral("**Bold** notes"), QStringLiteral("markdown")));
    EXPECT_EQ(a[QStringLiteral("settings")][QStringLiteral("volume")].toInt(), 3);
    // Stamped, so a later agent notes patch is not told the user wrote them.
    QString why;
    EXPECT_TRUE(ZItemJsonApi::notesWritableByAgent(a, &why)) << why.toStdString();
    // The target lies in a folder that is not there, so the write fails and the verb reports its
    // own reason.
    EXPECT_EQ(reason(ZAgentDispatcher::executeOne(
                  cmd(QStringLiteral(R"({"verb":"optimizeNotes","target":"gone/x","notes":"n","notesFormat":"text"})")),
                  {}, nullptr)),
        QStringLiteral("optimizeNotes: failed to write item"));

    const QJsonObject import = ZAgentDispatcher::executeOne(
        cmd(QStringLiteral(R"({"verb":"importFolder","folderPath":"/tmp","topicLabel":"t"})")), {}, nullptr);
    EXPECT_EQ(status(import), QStringLiteral("error"));
    EXPECT_FALSE(reason(import).isEmpty());
}

TEST_F(AgentCommands, RunnerValidatesEveryCommandAtItsTier)
{
    ZAgentRunner runner;
    // Six verbs that change or suggest something, followed by a plain notice. Called without an
    // explicit tier, the runner must reject the first six and still go on to the last.
    const QJsonArray sixVerbs = cmds(QStringLiteral(R"([
        {"verb":"createItem","filename":"n","label":"N"}, {"verb":"createEnv","filename":"e"},
        {"verb":"optimizeNotes","target":"a","notes":"n","notesFormat":"text"}, {"verb":"suggestTemplate","target":"shelf.2024"},
        {"verb":"createTemplate","filename":"t"}, {"verb":"renameItem","target":"a","newName":"z"},
        {"verb":"notice","message":"still runs"}
    ])"));
    const QMap<QString, QByteArray> before = libraryBytes();
    const QJsonArray results = runner.executeCommands(sixVerbs, {});
    ASSERT_EQ(results.size(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(status(results[i]), QStringLiteral("error")) << i;
        // A command rejected by validation never reaches the dispatcher, so its result lacks the
        // target member that dispatched commands carry. The verb is still echoed, which lets the
        // caller match it to its command.
        EXPECT_FALSE(results[i].toObject().contains(QStringLiteral("target")));
        EXPECT_EQ(results[i][QStringLiteral("verb")].toString(), sixVerbs[i][QStringLiteral("verb")].toString());
        EXPECT_FALSE(reason(results[i]).isEmpty());
    }
    EXPECT_EQ(status(results[6]), QStringLiteral("ok"));
    EXPECT_EQ(libraryBytes(), before);

    // Limit 2 stops after the second command; a rejected one is not counted.
    ZAgentRunProgress progress;
    progress.limit = 2;
    const QJsonArray limited = runner.executeCommandsAtTier(cmds(QStringLiteral(R"([
        {"verb":"bogus"}, {"verb":"notice","message":"1"}, {"verb":"notice","message":"2"}, {"verb":"notice","message":"3"}
    ])")),
        {}, 2, &progress);
    // "bogus" is rejected and leaves the count at 0, notices 1 and 2 raise it to 2 and set stop,
    // and notice 3 is never run. That gives three results for a count of two.
    ASSERT_EQ(limited.size(), 3);
    EXPECT_EQ(status(limited[0]), QStringLiteral("error"));
    EXPECT_EQ(progress.done.load(), 2);
    EXPECT_TRUE(progress.stop.load());
    // The stop request outlives the batch: the same progress object blocks the next one entirely,
    // so a new run needs a fresh object.
    EXPECT_TRUE(
        runner.executeCommandsAtTier(cmds(QStringLiteral(R"([{"verb":"notice"}])")), {}, 3, &progress).isEmpty());
    EXPECT_TRUE(runner.executeCommandsAtTier({}, {}, 3, nullptr).isEmpty());

    // The run's context is carried between commands: the second patch's base
    // holds what the first wrote, so it is not stale.
    const QJsonObject context = ZAgentContext::loadEnvSnapshot(QStringLiteral("shelf.2024"), false);
    const QJsonArray chained = runner.executeCommandsAtTier(cmds(QStringLiteral(R"([
        {"verb":"patchEnv","target":"shelf.2024","patch":{"bgFilename":"one.png"}},
        {"verb":"patchEnv","target":"shelf.2024","patch":{"items":[{"filename":"a","instance":1,"x":5}]}}
    ])")),
        context, 2, nullptr);
    ASSERT_EQ(chained.size(), 2);
    EXPECT_EQ(status(chained[1]), QStringLiteral("ok")) << reason(chained[1]).toStdString();
    // The background from the first patch is still there after the second, which changed only one
    // placement.
    EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("shelf.2024"))[QStringLiteral("bgFilename")].toString(),
        QStringLiteral("one.png"));
}

TEST_F(AgentCommands, StopFromTheInterfaceThreadWhileAWorkerRuns)
{
    // Each command writes its own index as the label of the same item, so the label left on disk
    // tells which command ran last. The batch is long so that the stop arrives while many commands
    // remain.
    QJsonArray batch;
    for (int i = 0; i < 400; ++i) {
        batch.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
            {QStringLiteral("target"), QStringLiteral("a")},
            {QStringLiteral("patch"), QJsonObject{{QStringLiteral("label"), QString::number(i)}}}});
    }
    ZAgentRunner runner;
    ZAgentRunProgress progress;
    // The lambda captures the runner, batch and progress by reference. They must outlive the
    // worker, which the blocking call to result() below ensures.
    QFuture<QJsonArray> run = QtConcurrent::run([&] { return runner.executeCommandsAtTier(batch, {}, 2, &progress); });
    // Waits until three commands are done, so the stop lands in the middle of the run. The
    // isFinished check ends the wait if the worker returns early with fewer.
    while (progress.done.load() < 3 && !run.isFinished())
        QThread::yieldCurrentThread();
    progress.stop = true;
    const QJsonArray results = run.result();
    // Each command that ran was counted once and left one result. A command under way when stop is
    // set still finishes and is included.
    EXPECT_EQ(results.size(), progress.done.load());
    EXPECT_GE(results.size(), 3);
    // Fewer results than commands proves that the stop took effect before the batch ran out.
    EXPECT_LT(results.size(), batch.size());
    // Labels start at 0, so after five results the item must read "4". A higher number would mean
    // that a command wrote to disk without being reported.
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("a"), false)[QStringLiteral("label")].toString(),
        QString::number(results.size() - 1));
}
