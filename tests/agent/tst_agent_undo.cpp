#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZTestSupport.h"
#include "tst_agent_undo_fixture.h"

#include <QBuffer>
#include <QSettings>

#include <gtest/gtest.h>

using namespace AgentUndoTest;
using AgentTest::Title;

namespace {

class AgentUndo : public ::testing::Test
{
protected:
    void SetUp() override { writeLibrary(); }
};

QByteArray png(int w, int h)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AgentTest::picture(w, h).save(&buffer, "PNG");
    return bytes;
}

QString compactState(const QJsonObject& state)
{
    return AgentTest::compact(state);
}

} // namespace

TEST_F(AgentUndo, CaptureRecordsEachValueFromBeforeTheFirstCommand)
{
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"datatagValues":{"%1":"One","0000aaaa-0000-4000-8000-000000000001":"x"}}},
        {"verb":"patchItem","target":"a","patch":{"datatagValues":{"%1":"Two"},"labelForeground":"#ff0000",
                                                 "settings":{"volume":3}}}
    ])")
                                                                            .arg(Title)),
        {});
    const QJsonObject a = state.value(QStringLiteral("a")).toObject();
    const QJsonObject item = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    EXPECT_EQ(a.value(Title), item.value(QStringLiteral("datatagValues")).toObject().value(Title));
    // A field, member and setting the item lacks are recorded as absent.
    EXPECT_TRUE(a.value(QStringLiteral("0000aaaa-0000-4000-8000-000000000001")).isNull());
    EXPECT_TRUE(a.value(QStringLiteral("labelForeground")).isNull());
    EXPECT_TRUE(a.value(QStringLiteral("settings:volume")).isNull());
    EXPECT_EQ(state.size(), 1);
}

TEST_F(AgentUndo, CaptureKeysPerVerb)
{
    struct Case
    {
        const char* command;
        QStringList keys; // the entry's record keys, sorted
        const char* entry;
    };
    const QString description = QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8");
    const QString date = QStringLiteral("b479359a-e3e8-4d0d-98c3-36badb4181cf");
    const QString link = QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6");
    const QString keywords = QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3");
    QStringList five = {description, link, keywords, QStringLiteral("decorationPng"), date};
    five.sort();
    const Case cases[] = {
        {R"({"verb":"fetchMeta","target":"a","fields":["date","link"]})", {date}, "a"},
        {R"({"verb":"fetchMeta","target":"a"})", five, "a"},
        {R"({"verb":"setFieldDecoration","target":"a"})", {QStringLiteral("decorationPng")}, "a"},
        {R"({"verb":"setFieldDecoration","target":"a","fieldUuid":"9a2490d8-09ad-4708-8a88-5e878dc02ef8"})",
            {QStringLiteral("decorationPng:") + description}, "a"},
        {R"({"verb":"applyTemplate","target":"a","templateRef":"t"})", {QStringLiteral("templateRef")}, "a"},
        {R"({"verb":"optimizeNotes","target":"a","notes":"n","notesFormat":"text"})",
            {Notes, QStringLiteral("settings:agentNotes")}, "a"},
        {R"({"verb":"patchItem","target":"a","patch":{"labelStyleFrom":"b"}})",
            {QStringLiteral("labelAlignment"), QStringLiteral("labelBackground"), QStringLiteral("labelFont"),
                QStringLiteral("labelForeground"), QStringLiteral("labelPosition")},
            "a"},
        {R"({"verb":"patchEnv","target":"shelf.2024","patch":{"bgFilename":"x.png","items":[{"filename":"a","instance":1,"x":5},{"filename":"c","x":1}]}})",
            {QStringLiteral("bgFilename"), QStringLiteral("placement:a#1")}, "env:shelf.2024"},
        {R"({"verb":"adjustSetting","key":"  agent/undoDepth ","value":5})", {QStringLiteral("agent/undoDepth")},
            "_settings_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const QJsonObject state = ZAgentDispatcher::captureBeforeState(QJsonArray{cmd(QLatin1String(c.command))}, {});
        QStringList keys = state.value(QLatin1String(c.entry)).toObject().keys();
        EXPECT_EQ(keys, c.keys) << compactState(state).toStdString();
        EXPECT_TRUE(ZAgentDispatcher::commandIsRestorable(cmd(QLatin1String(c.command)), {}));
    }
    // The placement record is the file's second copy of "a", with its number.
    const QJsonObject moved = ZAgentDispatcher::captureBeforeState(QJsonArray{cmd(QLatin1String(cases[7].command))}, {})
                                  .value(QStringLiteral("env:shelf.2024"))
                                  .toObject()
                                  .value(QStringLiteral("placement:a#1"))
                                  .toObject();
    EXPECT_EQ(moved.value(QStringLiteral("instance")).toInt(), 1);
    EXPECT_EQ(moved.value(QStringLiteral("x")).toDouble(), 240.0);
}

TEST_F(AgentUndo, CommandsThatRecordNothingAreNotRestorable)
{
    const char* commands[] = {
        R"({"verb":"createItem","filename":"n"})",
        R"({"verb":"setItemImage","target":"a","path":"/x.png"})",
        R"({"verb":"patchItem","target":"missing","patch":{"label":"x"}})",
        R"({"verb":"patchEnv","target":"nowhere","patch":{"bgFilename":"x"}})",
        R"({"verb":"patchEnv","target":"shelf.2024","patch":{"items":[{"filename":"c","x":1}]}})",
        R"({"verb":"patchItem","target":"_settings_","patch":{"label":"x"}})",
        R"({"verb":"patchItem","target":"../itm/a","patch":{"label":"x"}})",
        R"({"verb":"clearItemIcon","target":"a"})",
        R"(7)",
    };
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        const QJsonObject command = cmd(QLatin1String(c));
        EXPECT_FALSE(ZAgentDispatcher::commandIsRestorable(command, {}));
    }
}

// A batch of values is called restorable from its selection alone, without
// the capture reading each item: the answer must be the capture's.
TEST_F(AgentUndo, ABatchIsRestorableExactlyWhenItsCaptureRecordsSomething)
{
    const struct
    {
        const char* command;
        bool restorable;
    } cases[] = {
        {R"({"verb":"batchPatch","filter":{"envFilename":"shelf.2024"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"x"}}})",
            true},
        {R"({"verb":"batchPatch","filter":{"filename":"a"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"x"}}})",
            true},
        {R"({"verb":"batchPatch","filter":{"envFilename":"shelf.2024"},"patch":{"label":"x"}})", false},
        {R"({"verb":"batchPatch","filter":{"envFilename":"shelf.2024"},"patch":{"datatagValues":{}}})", false},
        {R"({"verb":"batchPatch","filter":{"envFilename":"nowhere"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"x"}}})",
            false},
        {R"({"verb":"batchPatch","filter":{"filename":"missing"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"x"}}})",
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QJsonObject command = cmd(QLatin1String(c.command));
        const QJsonObject state = ZAgentDispatcher::captureBeforeState(QJsonArray{command}, {});
        bool recorded = false;
        for (const QJsonValue& entry : state)
            recorded = recorded || !entry.toObject().isEmpty();
        EXPECT_EQ(recorded, c.restorable) << compactState(state).toStdString();
        EXPECT_EQ(ZAgentDispatcher::commandIsRestorable(command, {}), c.restorable);
    }
}

TEST_F(AgentUndo, IconSnapshotListsItemsWithoutAnIcon)
{
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage(QStringLiteral("b"), AgentTest::picture(32, 32)));
    const QJsonArray restore = ZAgentDispatcher::snapshotIconRestore(cmds(QStringLiteral(R"([
        {"verb":"setItemIcon","target":"a"}, {"verb":"setItemIcon","target":"a"},
        {"verb":"setItemIcon","target":"b"}, {"verb":"setItemIcon","target":""},
        {"verb":"clearItemIcon","target":"c"},
        {"verb":"batchFetchFavicon","filter":{"filename":"c"}}
    ])")));
    EXPECT_EQ(AgentTest::compact(QJsonObject{{QStringLiteral("r"), restore}}),
        QStringLiteral(R"({"r":[{"target":"a","verb":"clearItemIcon"},{"target":"a","verb":"clearItemIcon"},)"
                       R"({"target":"c","verb":"clearItemIcon"}]})"));
    EXPECT_TRUE(
        ZAgentDispatcher::commandIsRestorable(cmd(QStringLiteral(R"({"verb":"setItemIcon","target":"a"})")), {}));
    EXPECT_FALSE(
        ZAgentDispatcher::commandIsRestorable(cmd(QStringLiteral(R"({"verb":"setItemIcon","target":"b"})")), {}));
}

// A mixed run undone at once: every file equal field by field to before,
// files the undo did not need byte-identical, settings as before; redo gives
// the after values back.
TEST_F(AgentUndo, MixedRunUndoneAndRedoneFieldByField)
{
    QSettings().setValue(QStringLiteral("darkMode"), false);
    const QJsonArray batch = cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"label":"New A","labelForeground":"#ff0000",
            "datatagValues":{"%1":"New title","0000aaaa-0000-4000-8000-000000000001":"added"},"settings":{"volume":4}}},
        {"verb":"patchItem","target":"b","writeNotes":true,"notesFormat":"text",
            "patch":{"label":"New B","datatagValues":{"%2":"agent notes"}}},
        {"verb":"patchEnv","target":"shelf.2024","patch":{"bgFilename":"night.png",
            "items":[{"filename":"a","instance":1,"x":700,"y":70}]}},
        {"verb":"setFieldDecoration","target":"a"},
        {"verb":"adjustSetting","key":"darkMode","value":true},
        {"verb":"adjustSetting","key":"agent/undoDepth","value":9}
    ])")
                                      .arg(Title, Notes));
    const QMap<QString, QJsonObject> beforeJson = libraryJson();
    const QMap<QString, QByteArray> beforeBytes = libraryBytes();
    const QJsonObject context = ZAgentContext::loadEnvSnapshot(QStringLiteral("shelf.2024"), false);
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(batch, context);

    const QJsonArray results = ZAgentDispatcher::execute(batch, context, nullptr);
    ASSERT_EQ(results.size(), 6);
    for (int i : {0, 1, 2})
        EXPECT_EQ(results.at(i)[QStringLiteral("status")].toString(), QStringLiteral("ok")) << i;
    // The decoration verb belongs elsewhere; the run's picture is set here.
    ASSERT_TRUE(ZItemJsonApi::setFieldDecorationFromBytes(QStringLiteral("a"), Title, png(16, 16)));
    for (int i : {4, 5})
        EXPECT_EQ(results.at(i)[QStringLiteral("status")].toString(), QStringLiteral("ok")) << i;
    const QMap<QString, QJsonObject> afterJson = libraryJson();
    ASSERT_NE(afterJson, beforeJson);

    const QJsonArray deltas = ZAgentDispatcher::computeDeltas(state);
    const QJsonArray undone = ZAgentDispatcher::applyDeltas(deltas, false);
    for (const QJsonValue& r : undone)
        EXPECT_EQ(r[QStringLiteral("status")].toString(), QStringLiteral("ok"))
            << AgentTest::compact(r.toObject()).toStdString();

    const QMap<QString, QJsonObject> restored = libraryJson();
    for (auto it = beforeJson.begin(); it != beforeJson.end(); ++it)
        EXPECT_EQ(restored.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(restored.keys(), beforeJson.keys());
    EXPECT_EQ(libraryBytes().value(QStringLiteral("itm/c.itm")), beforeBytes.value(QStringLiteral("itm/c.itm")));
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("darkMode")).toBool(), false);
    EXPECT_FALSE(settings.contains(QStringLiteral("agent/undoDepth")));

    ZAgentDispatcher::applyDeltas(deltas, true);
    const QMap<QString, QJsonObject> redone = libraryJson();
    for (auto it = afterJson.begin(); it != afterJson.end(); ++it)
        EXPECT_EQ(redone.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/undoDepth")).toInt(), 9);
}

TEST_F(AgentUndo, HandEditAfterTheRunSurvivesUndo)
{
    const QJsonArray batch = cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"datatagValues":{"%1":"Run title"}}}
    ])")
                                      .arg(Title));
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(batch, {});
    const QJsonValue oldTitle
        = ZItemJsonApi::loadItem(QStringLiteral("a"), false)[QStringLiteral("datatagValues")][Title];
    ZAgentDispatcher::execute(batch, {}, nullptr);
    const QJsonArray deltas = ZAgentDispatcher::computeDeltas(state);
    // The user edits another field after the run.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("a"), cmd(QStringLiteral(R"({"label":"Typed by hand"})"))));
    ZAgentDispatcher::applyDeltas(deltas, false);
    const QJsonObject a = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    EXPECT_EQ(a[QStringLiteral("label")].toString(), QStringLiteral("Typed by hand"));
    EXPECT_EQ(a[QStringLiteral("datatagValues")][Title], oldTitle);
}

TEST_F(AgentUndo, ALaunchChangeIsTakenBackWithTheRest)
{
    // What the item opens, its kind, the aspect lock and the DataTag file
    // are patched like the label, and undo gives every one of them back.
    const QJsonArray batch = cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"target":"https://example.org/elsewhere",
            "targetType":"website/webvideo","lockAspectRatio":true,"datatagFilename":"other.dtg","label":"Moved"}}
    ])"));
    const QJsonObject before = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    const QByteArray otherBytes = libraryBytes().value(QStringLiteral("itm/b.itm"));
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(batch, {});
    QStringList keys = state.value(QStringLiteral("a")).toObject().keys();
    keys.sort();
    EXPECT_EQ(keys,
        (QStringList{QStringLiteral("datatagFilename"), QStringLiteral("label"), QStringLiteral("lockAspectRatio"),
            QStringLiteral("target"), QStringLiteral("targetType")}));

    const QJsonArray results = ZAgentDispatcher::execute(batch, {}, nullptr);
    ASSERT_EQ(results.at(0)[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    const QJsonObject changed = ZItemJsonApi::loadItem(QStringLiteral("a"), false);
    ASSERT_EQ(changed[QStringLiteral("target")].toString(), QStringLiteral("https://example.org/elsewhere"));

    ZAgentDispatcher::applyDeltas(ZAgentDispatcher::computeDeltas(state), false);
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("a"), false), before);
    EXPECT_EQ(libraryBytes().value(QStringLiteral("itm/b.itm")), otherBytes);
}

TEST_F(AgentUndo, NotesComeBackWithTheirFingerprintAndNeverBlockTheRestOfTheItem)
{
    // Notes the agent wrote earlier, then a run that rewrites them with a
    // new title: undo must restore both, and a later agent write must be
    // allowed again, as it was before the run.
    ASSERT_EQ(
        ZAgentDispatcher::executeOne(
            cmd(QStringLiteral(
                R"({"verb":"patchItem","target":"a","writeNotes":true,"notesFormat":"text","patch":{"datatagValues":{"%1":"first"}}})")
                    .arg(Notes)),
            {}, nullptr)[QStringLiteral("status")]
            .toString(),
        QStringLiteral("ok"));
    const QJsonObject before = ZItemJsonApi::loadItem(QStringLiteral("a"), true);
    const QJsonArray batch = cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","writeNotes":true,"notesFormat":"markdown",
         "patch":{"datatagValues":{"%1":"**second**","%2":"New"}}}])")
                                      .arg(Notes, Title));
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(batch, {});
    ZAgentDispatcher::execute(batch, {}, nullptr);
    ZAgentDispatcher::applyDeltas(ZAgentDispatcher::computeDeltas(state), false);
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("a"), true), before);
    QString why;
    EXPECT_TRUE(ZItemJsonApi::notesWritableByAgent(ZItemJsonApi::loadItem(QStringLiteral("a"), false), &why))
        << why.toStdString();
}

TEST_F(AgentUndo, DeltaShapes)
{
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("a"), cmd(QStringLiteral(R"({"labelForeground":"#00ff00"})"))));
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"labelForeground":null,"datatagValues":{"0000aaaa-0000-4000-8000-000000000002":null}}},
        {"verb":"setFieldDecoration","target":"b"}])")),
        {});
    EXPECT_TRUE(ZAgentDispatcher::computeDeltas(state).isEmpty()) << "nothing has run yet";
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("a"), cmd(QStringLiteral(R"({"labelForeground":null})"))));
    ASSERT_TRUE(ZItemJsonApi::setFieldDecorationFromBytes(QStringLiteral("b"), Title, png(8, 8)));
    const QJsonArray deltas = ZAgentDispatcher::computeDeltas(state);
    ASSERT_EQ(deltas.size(), 2);
    EXPECT_EQ(deltas[0][QStringLiteral("target")].toString(), QStringLiteral("a"));
    EXPECT_FALSE(deltas[0].toObject().contains(QStringLiteral("after"))) << "a cleared colour has no after";
    EXPECT_EQ(deltas[1][QStringLiteral("fieldKey")].toString(), QStringLiteral("decorationPng"));
    EXPECT_EQ(deltas[1][QStringLiteral("before")].toString(), QString());
    EXPECT_FALSE(deltas[1][QStringLiteral("after")].toString().isEmpty());
    // An item deleted after the run yields no deltas.
    QFile::remove(itemPath(QStringLiteral("b")));
    EXPECT_EQ(ZAgentDispatcher::computeDeltas(state).size(), 1);
    EXPECT_TRUE(ZAgentDispatcher::computeDeltas({}).isEmpty());
}

TEST_F(AgentUndo, BadDeltaListsWriteNothingAndNothingOutsideTheLibrary)
{
    const QMap<QString, QByteArray> before = libraryBytes();
    const QString outside = ZTest::scratchDir(QStringLiteral("outside"));
    const QJsonArray bad = cmds(QStringLiteral(R"([
        7, "x", null, [], {}, {"target":"a"}, {"fieldKey":"label"},
        {"target":"../../x","fieldKey":"label","before":"p"},
        {"target":"env:../../x","fieldKey":"bgFilename","before":"p"},
        {"target":"env:","fieldKey":"bgFilename","before":"p"},
        {"target":"/tmp/abs","fieldKey":"label","before":"p"},
        {"target":"_renames_","fieldKey":"label","before":"p"},
        {"target":"x","fieldKey":"filename","before":"../a","after":"x"},
        {"target":"a","fieldKey":"decorationPng","before":"!!notbase64"}
    ])"));
    const QJsonArray results = ZAgentDispatcher::applyDeltas(bad, false);
    for (const QJsonValue& r : results)
        EXPECT_NE(r[QStringLiteral("status")].toString(), QStringLiteral("ok"))
            << AgentTest::compact(r.toObject()).toStdString();
    EXPECT_EQ(libraryBytes(), before);
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(ZAgentDispatcher::applyDeltas({}, false).isEmpty());
    // A damaged before-state reads as nothing recorded.
    EXPECT_TRUE(ZAgentDispatcher::computeDeltas(
        cmd(QStringLiteral(
            R"({"../a":{"label":"x"},"env:../x":{"bgFilename":"y"},"_renames_":{"../a":"b"},"_settings_":7})")))
                    .isEmpty());
}
