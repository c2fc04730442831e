// The built program as a user runs it, under the X server with a board open,
// taking typed changes from the official MCP SDK client through the built
// zelmor-mcp, on items written by Qt's own data stream through PyQt6: each
// value a change names takes its field's type or the change is refused with
// the field named, every other value keeps its stored type (pictures
// included) through the change and its undo, get_item shows every whole
// number exactly, the standard flags reach the client and can be set, and an
// item whose label font names no family is written back.
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProgramRig.h"
#include "ZTestSupport.h"
#include "ZTypedItems.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char* const kFlag = "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8";

QJsonObject structured(const QJsonObject& result)
{
    return result.value("structuredContent").toObject();
}

std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

class ProgramValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
            << "the pinned MCP clients are not installed; run through ctest";
    }
    void TearDown() override { ZMcpProgramRig::stop(program); }

    // Starts the program on board Studio, placing `names`, runs applied
    // without asking.
    void start(const QStringList& names)
    {
        QJsonArray placements;
        int x = 0;
        for (const QString& name : names)
            placements.append(
                QJsonObject{{"filename", name}, {"x", x += 120}, {"y", 0}, {"width", 100}, {"height", 80}});
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"}, {"items", placements}}));
        QProcessEnvironment env;
        ASSERT_NO_FATAL_FAILURE(
            ZMcpProgramRig::prepare({{QStringLiteral("mcp/askBeforeApply"), false},
                                        {QStringLiteral("agent/provider"), QStringLiteral("rules")}},
                &runtimeRoot, &env));
        QList<QJsonObject> results;
        ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
            program, env, runtimeRoot, QStringLiteral("Studio"), QJsonArray{"get_context", QJsonObject()}, &results));
    }

    QJsonObject call(const QString& name, const QJsonObject& arguments)
    {
        return ZMcpProgramRig::callOne(runtimeRoot, name, arguments);
    }

    // Plans and applies `commands` on Studio; the finished run's state.
    QJsonObject run(const QJsonArray& commands)
    {
        const QJsonObject planned = call("plan",
            {{"scope", QJsonObject{{"level", "environment"}, {"env", "Studio"}}}, {"intent", "typed values"},
                {"commands", commands}});
        const QString planId = structured(planned).value("planId").toString();
        EXPECT_FALSE(planId.isEmpty()) << QJsonDocument(planned).toJson().toStdString();
        const QString runId = structured(call("apply", {{"planId", planId}})).value("runId").toString();
        EXPECT_FALSE(runId.isEmpty());
        QJsonObject state;
        const QDeadlineTimer deadline(120000);
        do {
            state = structured(call("run_status", {{"runId", runId}}));
        } while (
            QStringList{"submitted", "running"}.contains(state.value("status").toString()) && !deadline.hasExpired());
        // QProcess learns of an end only when asked.
        if (program.waitForFinished(0))
            ADD_FAILURE() << "the program ended during the run: exit " << program.exitCode() << ", "
                          << (program.exitStatus() == QProcess::CrashExit ? "crashed" : "normal");
        return state;
    }

    static ZItem item(const QString& name) { return ZItemJsonApi::loadZItemByName(name); }

    QProcess program;
    QString runtimeRoot;
};

QJsonObject patchCommand(const QString& target, const QJsonObject& patch)
{
    return {{"verb", "patchItem"}, {"target", target}, {"patch", patch}};
}

TEST_F(ProgramValues, EveryValueKeepsOrTakesItsTypeThroughAChangeAndItsUndo)
{
    const QString problem = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("Typed"), QStringLiteral("Other")});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const ZItem before = item("Typed");
    const QByteArray otherBytes = ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath("Other.itm"));
    start({"Typed", "Other"});
    if (HasFatalFailure())
        return;

    // get_item shows every whole number exactly, the unsigned 64-bit one too.
    const QJsonObject shown = structured(call("get_item", {{"name", "Typed"}})).value("datatagValues").toObject();
    EXPECT_EQ(shown.value(TypedItems::field("f-uint64")).toDouble(), 18000000000000000000.0)
        << QJsonDocument(shown).toJson().toStdString();
    EXPECT_EQ(shown.value(TypedItems::field("f-int64")).toDouble(), 5000000000.0);
    EXPECT_EQ(shown.value(TypedItems::field("f-uint")).toDouble(), 4000000000.0);

    // The client learns the flags the standard list holds, and sets one.
    const QString guide = call("get_guide", {}).value("content").toArray().first().toObject().value("text").toString();
    EXPECT_TRUE(guide.contains("Flagged: None | Unread | Review | Outdated")) << guide.right(400).toStdString();
    const QJsonObject done = run({patchCommand("Typed",
        {{"label", "New label"},
            {"datatagValues", QJsonObject{{TypedItems::field("f-colour"), "#ff0000"}, {kFlag, "Review"}}},
            {"settings", QJsonObject{{"openWithZelmor", true}}}})});
    ASSERT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
    ASSERT_EQ(done.value("counts").toObject().value("failed").toInt(), 0) << QJsonDocument(done).toJson().toStdString();
    const ZItem after = item("Typed");
    EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field("f-colour"))),
        TypedItems::describe(QColor(255, 0, 0)));
    EXPECT_EQ(after.datatagValues.value(kFlag), QVariant(QVariantList{QStringLiteral("Review")}));
    EXPECT_EQ(TypedItems::describe(after.settings.value("openWithZelmor")), TypedItems::describe(QVariant(true)));
    // Every value the change did not name, pictures stored as QImage and
    // null pictures included, is stored as it was.
    EXPECT_EQ(text(TypedItems::differences(before, after,
                  {"label", QStringLiteral("value:") + TypedItems::field("f-colour"), QStringLiteral("value:") + kFlag,
                      "setting:openWithZelmor"})),
        "");

    // What does not fit its field refuses the change with the field named.
    const QByteArray changed = ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath("Typed.itm"));
    const struct
    {
        QJsonObject patch;
        QString reason;
    } refusals[] = {
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int"), 3.5}}}},
            QStringLiteral("datatagValues.") + TypedItems::field("f-int")
                + ": must be a whole number from -2147483648 to 2147483647"},
        {{{"label", "x"}, {"settings", QJsonObject{{"openWithZelmor", 1}}}},
            "settings.openWithZelmor: must be true or false"},
        {{{"settings", QJsonObject{{"isLink", "yes"}}}}, "settings.isLink: must be true or false"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.reason.toStdString());
        const QJsonObject state = run({patchCommand("Typed", refusal.patch)});
        const QString reason = state.value("results").toArray().first().toObject().value("reason").toString();
        EXPECT_TRUE(reason.contains(refusal.reason)) << QJsonDocument(state).toJson().toStdString();
        EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath("Typed.itm")), changed);
    }

    // Undo gives back every value as it was stored, type included.
    const QJsonObject undone = call("undo", {{"undoId", done.value("undoId").toString()}});
    EXPECT_FALSE(undone.value("isError").toBool()) << mcpResultText(undone).toStdString();
    EXPECT_EQ(text(TypedItems::differences(before, item("Typed"))), "");
    EXPECT_EQ(ZTest::readAll(libraryFolder(QStringLiteral("itm")).filePath("Other.itm")), otherBytes);
}

TEST_F(ProgramValues, GetItemShowsEveryValueWithItsTypeAndTheClientWritesItBackUnchanged)
{
    const QString problem = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("Typed")}, {}, {}, true);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const ZItem before = item("Typed");
    start({"Typed"});
    if (HasFatalFailure())
        return;

    // What the SDK client read: every value under its field with its type,
    // a whole number beyond 2^53 as its exact text.
    const QJsonObject shown = structured(call("get_item", {{"name", "Typed"}}));
    const QJsonObject values = shown.value("datatagValues").toObject();
    const QJsonObject types = shown.value("datatagTypes").toObject();
    for (auto it = before.datatagValues.cbegin(); it != before.datatagValues.cend(); ++it) {
        EXPECT_TRUE(values.contains(it.key())) << it.key().toStdString();
        EXPECT_FALSE(types.value(it.key()).toString().isEmpty()) << it.key().toStdString();
    }
    EXPECT_EQ(values.value(TypedItems::field("f-int64-big")), QJsonValue("9007199254740993"));
    EXPECT_EQ(types.value(TypedItems::field("f-int64-big")), QJsonValue("qlonglong"));
    EXPECT_EQ(values.value(TypedItems::field("f-colour")), QJsonValue("#78123456"));
    EXPECT_EQ(types.value(TypedItems::field("f-colour")), QJsonValue("QColor"));

    // Every value written back as read, and a flag typed in lower case:
    // nothing but the flag changes, and it takes the list's own entry.
    QJsonObject patchValues = values;
    patchValues.insert(QLatin1String(kFlag), "review");
    const QJsonObject done = run({patchCommand("Typed", {{"datatagValues", patchValues}})});
    ASSERT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
    ASSERT_EQ(done.value("counts").toObject().value("failed").toInt(), 0) << QJsonDocument(done).toJson().toStdString();
    const ZItem after = item("Typed");
    EXPECT_EQ(after.datatagValues.value(QLatin1String(kFlag)), QVariant(QVariantList{QStringLiteral("Review")}));
    EXPECT_EQ(text(TypedItems::differences(before, after, {QStringLiteral("value:") + kFlag})), "");

    // The big number changed by the client comes back exact.
    const QJsonObject bigger = run({patchCommand(
        "Typed", {{"datatagValues", QJsonObject{{TypedItems::field("f-int64-big"), "9007199254740995"}}}})});
    ASSERT_EQ(bigger.value("counts").toObject().value("failed").toInt(), 0)
        << QJsonDocument(bigger).toJson().toStdString();
    EXPECT_EQ(TypedItems::describe(item("Typed").datatagValues.value(TypedItems::field("f-int64-big"))),
        TypedItems::describe(QVariant(qint64(9007199254740995LL))));
}

TEST_F(ProgramValues, AnItemWhoseLabelFontNamesNoFamilyIsWrittenBack)
{
    // Our writer's item with its font's family list emptied, as an outside
    // writer may leave it: the family is named once, the list holds none.
    ZItem lamp;
    lamp.filename = QStringLiteral("Lamp");
    lamp.label = QStringLiteral("Old label");
    lamp.hasLabel = true;
    lamp.labelFont.setFamilies({QStringLiteral("Arial")});
    ASSERT_TRUE(lamp.saveToFile());
    const QString path = libraryFolder(QStringLiteral("itm")).filePath("Lamp.itm");
    QByteArray bytes = ZTest::readAll(path);
    const QByteArray list = QByteArray::fromHex("000000010000000a0041007200690061006c");
    const qsizetype at = bytes.indexOf(list);
    ASSERT_GT(at, 0);
    bytes.replace(at, list.size(), QByteArray::fromHex("00000000"));
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    start({"Lamp"});
    if (HasFatalFailure())
        return;

    const QJsonObject done = run({patchCommand("Lamp", {{"label", "New label"}})});
    ASSERT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
    EXPECT_EQ(done.value("counts").toObject().value("ok").toInt(), 1) << QJsonDocument(done).toJson().toStdString();
    ASSERT_FALSE(program.waitForFinished(0)) << "the program is still running";
    const ZItem after = item("Lamp");
    EXPECT_EQ(after.label, QStringLiteral("New label"));
    EXPECT_EQ(after.labelFont.family(), QStringLiteral("Arial"));
    EXPECT_EQ(structured(call("get_item", {{"name", "Lamp"}})).value("label").toString(), "New label");
}

} // namespace
