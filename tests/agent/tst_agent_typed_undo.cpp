// Agent runs over items holding a value of every stored type, written by our
// writer and by Qt's own data stream through PyQt6: a run changes only what
// its commands name, and undo and redo give back exactly what was stored,
// type included, whether the commands came from the user or an outside
// client.
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZAgentValidator.h"
#include "ZDataRoot.h"
#include "ZItemJsonApi.h"
#include "ZTestSupport.h"
#include "ZTypedItems.h"
#include "tst_agent_undo_fixture.h"

#include <gtest/gtest.h>

using namespace AgentUndoTest;

namespace {

// Picks in SetUp who writes the item files, so the same expectations run over both encodings of
// the stored values.
enum class Writer { Ours, PyQt6 };

// One combination to run; the origin is passed on to the runner with every batch.
struct Param
{
    Writer writer;
    ZAgentValidator::Origin origin;
};

// Gives each case a cleared library with two items, t1 and t2, built from the same typed fields,
// so that one can be changed widely and the other barely.
class AgentTypedUndo : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        clearLibrary();
        // Empties the registered defaults first. A test that stops at an ASSERT never reaches its
        // own reset, and its defaults would otherwise carry over into the next case.
        ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
        const QStringList names{QStringLiteral("t1"), QStringLiteral("t2")};
        if (GetParam().writer == Writer::Ours) {
            for (const QString& name : names)
                ASSERT_TRUE(TypedItems::typedItem(name).saveToFile());
        } else {
            // Returns a description of what went wrong; an empty text means both items were
            // written.
            const QString problem
                = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), names);
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
    }
    // Loads the item by name at each call, so a test has to take its "before" copy ahead of the
    // run.
    static ZItem item(const QString& name) { return ZItemJsonApi::loadZItemByName(name); }
};

// The fixture's short field names in a command text as their UUIDs.
QByteArray withUuids(QString commands)
{
    // Replaces a name only together with its quotes, so "f-date" is exchanged as a key or as a
    // whole value, while the same letters inside a longer name or text stay.
    for (auto it = TypedItems::fieldUuids().cbegin(); it != TypedItems::fieldUuids().cend(); ++it)
        commands.replace(
            QLatin1Char('"') + it.key() + QLatin1Char('"'), QLatin1Char('"') + it.value() + QLatin1Char('"'));
    return commands.toUtf8();
}

// Makes an empty list of differences equal to "", and lets a failure print the differences line by
// line.
std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Works in a fixed order: copy the items, capture the state, run, compare, compute the deltas,
// undo, redo. After the run only the named parts may differ; after undo and redo nothing may.
TEST_P(AgentTypedUndo, ARunChangesWhatItNamesAndUndoAndRedoGiveBackWhatWasStored)
{
    // With the definition's defaults registered a patch drops an empty text,
    // which undo of a run over such a field must give back; a decoration set
    // on a value padded with null pictures goes back to those pictures.
    ZItemJsonApi::registerDtgDefaults(
        QStringLiteral("standard"), {{TypedItems::field("f-new-date"), QVariantList{QDate(2000, 1, 1)}}});
    // Inside the library: an outside app may name no file elsewhere.
    const QString png = libraryFolder(QStringLiteral("mcp_exports")).filePath(QStringLiteral("dot.png"));
    // The picture has to exist before the run, as two of the commands name its path.
    ASSERT_TRUE(TypedItems::swatch().save(png));
    // The title field and the path are filled in first, then the short field names are exchanged
    // for UUIDs. t1 gets a wide patch and a decoration on a field that had none, t2 only a label
    // and a decoration on its title.
    const QJsonArray batch = QJsonDocument::fromJson(withUuids(QStringLiteral(R"([
        {"verb":"patchItem","target":"t1","patch":{"label":"New label",
            "datatagValues":{"%1":"New title","f-date":"2000-02-02","f-int64":7000000000,
                "f-colour":"#ff0000","f-picture":null,"f-added":"added","f-blank":"now filled"},
            "settings":{"mediaStart":"00:00:07.250","isLink":true,"mediaStop":"00:10:00"}}},
        {"verb":"setFieldDecoration","target":"t1","fieldUuid":"f-undecorated","path":"%2"},
        {"verb":"patchItem","target":"t2","patch":{"label":"Only the label"}},
        {"verb":"setFieldDecoration","target":"t2","fieldUuid":"%1","path":"%2"}
    ])")
                                                                   .arg(AgentTest::Title, png)))
                                 .array();
    const ZItem before1 = item(QStringLiteral("t1"));
    const ZItem before2 = item(QStringLiteral("t2"));
    // Must come before the run, because undo can only give back what was captured here.
    const QJsonObject state = ZAgentDispatcher::captureBeforeState(batch, {});

    ZAgentRunner runner;
    const QJsonArray results = runner.executeCommandsAtTier(batch, {}, 3, nullptr, GetParam().origin);
    // One result for each command, in a batch of four.
    ASSERT_EQ(results.size(), 4);
    for (const QJsonValue& r : results)
        ASSERT_EQ(r[QStringLiteral("status")].toString(), QStringLiteral("ok"))
            << AgentTest::compact(r.toObject()).toStdString();

    const ZItem after1 = item(QStringLiteral("t1"));
    const ZItem after2 = item(QStringLiteral("t2"));
    // The third argument lists what is allowed to differ; anything else comes back as text. It
    // does not prove that the listed parts did change, so the checks below do that separately.
    EXPECT_EQ(text(TypedItems::differences(
                  before2, after2, {QStringLiteral("label"), QStringLiteral("value:") + AgentTest::Title})),
        "");
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("t2"), AgentTest::Title));
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("t1"), TypedItems::field("f-undecorated")));
    EXPECT_EQ(after2.label, QStringLiteral("Only the label"));
    // Everything the two commands for t1 name. The decorated field is listed as a value, since its
    // decoration counts as a change to that value.
    const QStringList named{QStringLiteral("label"), QStringLiteral("value:") + AgentTest::Title,
        QStringLiteral("value:") + TypedItems::field("f-date"), QStringLiteral("value:") + TypedItems::field("f-int64"),
        QStringLiteral("value:") + TypedItems::field("f-colour"),
        QStringLiteral("value:") + TypedItems::field("f-picture"),
        QStringLiteral("value:") + TypedItems::field("f-added"),
        QStringLiteral("value:") + TypedItems::field("f-blank"),
        QStringLiteral("value:") + TypedItems::field("f-undecorated"), QStringLiteral("setting:mediaStart"),
        QStringLiteral("setting:isLink"), QStringLiteral("setting:mediaStop")};
    EXPECT_EQ(text(TypedItems::differences(before1, after1, named)), "");
    EXPECT_EQ(after1.datatagValues.value(TypedItems::field("f-date")), QVariant(QDate(2000, 2, 2)));
    // 7000000000 is beyond the 32-bit range, whose unsigned end is 4294967295, so a narrower
    // integer on the way would show here.
    EXPECT_EQ(after1.datatagValues.value(TypedItems::field("f-int64")), QVariant(qint64(7000000000LL)));
    // The patch text "00:00:07.250" is stored as a time, with its 250 milliseconds kept.
    EXPECT_EQ(after1.settings.value(QStringLiteral("mediaStart")), QVariant(QTime(0, 0, 7, 250)));
    EXPECT_EQ(TypedItems::describe(after1.datatagValues.value(TypedItems::field("f-colour"))),
        TypedItems::describe(QColor(255, 0, 0)))
        << "a colour field given a colour text holds a colour";

    // Gets only the earlier state, so it has to be called while the library still holds the result
    // of the run. After an undo there would be no change left to find. The same deltas then serve
    // both directions: false goes back, true goes forward.
    const QJsonArray deltas = ZAgentDispatcher::computeDeltas(state);
    for (const QJsonValue& r : ZAgentDispatcher::applyDeltas(deltas, false))
        EXPECT_EQ(r[QStringLiteral("status")].toString(), QStringLiteral("ok"))
            << AgentTest::compact(r.toObject()).toStdString();
    // No exceptions are passed this time, so every part of the item has to match its first copy.
    EXPECT_EQ(text(TypedItems::differences(before1, item(QStringLiteral("t1")))), "") << "undo";
    EXPECT_EQ(text(TypedItems::differences(before2, item(QStringLiteral("t2")))), "") << "undo";

    for (const QJsonValue& r : ZAgentDispatcher::applyDeltas(deltas, true))
        EXPECT_EQ(r[QStringLiteral("status")].toString(), QStringLiteral("ok"))
            << AgentTest::compact(r.toObject()).toStdString();
    // Compared with the copies taken right after the run, which hold the converted values and not
    // the texts from the patch.
    EXPECT_EQ(text(TypedItems::differences(after1, item(QStringLiteral("t1")))), "") << "redo";
    EXPECT_EQ(text(TypedItems::differences(after2, item(QStringLiteral("t2")))), "") << "redo";
    // Takes back the default registered at the start of this test.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
}

// The patch pairs a usable label with a date that cannot be read. The label must not be written
// either, so the command takes effect as a whole or not at all.
TEST_P(AgentTypedUndo, AValueThatDoesNotFitItsFieldFailsTheCommandAndWritesNothing)
{
    // Raw file bytes, so a rewrite that kept the values but encoded them differently would be
    // noticed as well.
    const QByteArray bytes = ZTest::readAll(itemPath(QStringLiteral("t1")));
    const QJsonArray batch = QJsonDocument::fromJson(
        withUuids(QStringLiteral(
            R"([{"verb":"patchItem","target":"t1","patch":{"label":"x","datatagValues":{"f-date":"next week"}}}])")))
                                 .array();
    ZAgentRunner runner;
    const QJsonArray results = runner.executeCommandsAtTier(batch, {}, 3, nullptr, GetParam().origin);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0][QStringLiteral("status")].toString(), QStringLiteral("error"));
    // The reason gives the path to the field by its UUID, followed by the form the value should
    // have.
    EXPECT_TRUE(results[0][QStringLiteral("reason")].toString().contains(QStringLiteral("datatagValues.")
        + TypedItems::field("f-date") + QStringLiteral(": must be a date text (yyyy-MM-dd)")))
        << results[0][QStringLiteral("reason")].toString().toStdString();
    EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("t1"))), bytes);
}

// Runs three of the four possible pairs; our own writer is combined only with typed commands.
INSTANTIATE_TEST_SUITE_P(WritersAndOrigins, AgentTypedUndo,
    ::testing::Values(Param{Writer::Ours, ZAgentValidator::Origin::UserTyped},
        Param{Writer::PyQt6, ZAgentValidator::Origin::UserTyped},
        Param{Writer::PyQt6, ZAgentValidator::Origin::OutsideClient}),
    [](const ::testing::TestParamInfo<Param>& info) {
        // Builds a distinct name of letters and digits for each pair, as test names require:
        // OurWriterTyped, PyQt6WriterTyped and PyQt6WriterOverMcp.
        return std::string(info.param.writer == Writer::Ours ? "OurWriter" : "PyQt6Writer")
            + (info.param.origin == ZAgentValidator::Origin::OutsideClient ? "OverMcp" : "Typed");
    });
