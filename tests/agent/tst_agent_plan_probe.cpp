// The planning probe, a plain QCoreApplication program, answers each
// request line with one line from the library and settings it is given.
#include "ZTestSupport.h"
#include "tst_agent_plan_fixture.h"
#include "tst_probe_run.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Answers come back in request order, so the tests read answers[n] as the reply to the nth
// request. The settings apply to the whole run, not to a single request.
QList<QJsonObject> ask(const QList<QByteArray>& requests, const QVariantMap& settings)
{
    // A plain QCoreApplication: it needs no display.
    return ProbeRun::answers({QStringLiteral(ZM_AGENT_PLAN_PROBE), requests, settings, {"QT_QPA_PLATFORM"}});
}

} // namespace

TEST(AgentPlanProbe, AnswersEachOp)
{
    // The library has to be written before the probe is asked, because the probe answers from it.
    PlanTest::writeLibrary();
    const auto answers = ask(
        {
            R"({"op":"scope","prompt":"tag the rest","context":{"activeEnv":"Space","activeItem":"Apollo"},"commands":[{"verb":"setEnvBg"},{"verb":"patchEnv","target":"Other"}]})",
            R"({"op":"gaps","commands":[{"verb":"cleanTitles"}],"context":{"availableEnvs":["Space","Bare"]},"answers":["Item title only"]})",
            R"({"op":"confirm","command":{"verb":"patchItem","target":"Apollo","patch":{"label":"x"}},"count":2})",
            R"({"op":"validate","command":{"verb":"clearItemIcon","target":"../outside"}})",
            R"({"op":"validate","command":{"verb":"patchItem","target":"Apollo","patch":{"labelFont":"Open Sans,18,-1,5,700,0,0,0,0,0,0,0,0,0,0,1"}},"tier":1})",
            R"({"op":"validate","command":{"verb":"createItem","filename":"N"}})",
            R"({"op":"validate","command":{"verb":"importFolder","folderPath":"/tmp"},"tier":1})",
            R"(not json)",
            R"({"op":"frob"})",
        },
        {{"agent/confirmThreshold", 2}, {"agent/allowFolderScan", false}});
    // A malformed line and an unknown op get an answer too, which keeps the later indexes aligned.
    // The size is asserted first because the checks below index the list directly.
    ASSERT_EQ(answers.size(), 9);
    // "the rest" widens the scope from the active item Apollo to its environment Space. setEnvBg
    // had no target and gets Space, while patchEnv aimed at Other is dropped and counted in
    // "outside".
    EXPECT_EQ(answers[0],
        PlanTest::json(
            R"({"level":1,"items":[],"env":"Space","widened":true,"commands":[{"verb":"setEnvBg","target":"Space"}],"outside":1})"));
    // cleanTitles lacks both a title format and a target. The format is asked first, the answer
    // "Item title only" is stored as "bare", and the second pass then asks for the target, with
    // availableEnvs as its options.
    const QJsonObject gaps = answers[1];
    EXPECT_EQ(gaps.value("requests").toArray().at(0).toObject().value("gapType"), "TITLE_FORMAT_PREFERENCE");
    // Both sides are compared as arrays; the expected one is wrapped under the key "a" because it
    // is taken out of a parsed object.
    EXPECT_EQ(
        gaps.value("filled"), PlanTest::json(R"({"a":[{"verb":"cleanTitles","titleFormat":"bare"}]})").value("a"));
    EXPECT_EQ(gaps.value("again").toArray().at(0).toObject(),
        PlanTest::json(
            R"({"question":"Which environment should I clean up titles in?","options":["Space","Bare"],"commandIndex":0,"gapType":"MISSING_TARGET"})"));
    // The count equals the threshold here, so the limit is inclusive: 2 items at a threshold of 2
    // already require confirmation.
    EXPECT_EQ(answers[2], PlanTest::json(R"({"required":true,"text":"Update item 'Apollo': set label to 'x'"})"))
        << "the threshold of 2 is reached";
    EXPECT_EQ(answers[3].value("error"), "'target' must be a plain file name: '../outside'");
    EXPECT_EQ(answers[4], PlanTest::json(R"({"ok":true,"error":""})"));
    EXPECT_TRUE(answers[5].value("error").toString().startsWith("'createItem' requires Cloud AI."))
        << "the probe starts at the rules-only tier";
    // This refusal comes from agent/allowFolderScan being false in the settings passed above,
    // which shows that they reach the probe.
    EXPECT_EQ(
        answers[6].value("error"), "importFolder: folder scanning is disabled. It can be enabled in Preferences.");
    EXPECT_TRUE(answers[7].value("error").toString().startsWith("not a JSON object"));
    EXPECT_EQ(answers[8].value("error"), "unknown op: frob");
}

TEST(AgentPlanProbe, ParseGivesEveryFieldByName)
{
    PlanTest::writeLibrary();
    const auto answers = ask(
        {
            R"({"op":"parse","prompt":"set title to Moon Landing and date to 1969-07-20","context":{"activeItem":"Apollo"}})",
            R"({"op":"parse","prompt":"suggest tags","context":{"activeEnv":"Space"}})",
            R"({"op":"parse","prompt":"How do I add a background?","context":{}})",
        },
        {});
    ASSERT_EQ(answers.size(), 3);
    // The whole object is compared, so adding, renaming or dropping a field in the probe's answer
    // breaks this test. Fields with nothing to say are still present as empty lists, empty strings
    // or false.
    EXPECT_EQ(answers[0],
        PlanTest::json(
            R"({"commands":[{"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Moon Landing","b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07-20"}}}],"trace":["compound set: title + date","intent=datatagSet target=Apollo"],"imageSources":[],"reply":"","guideSource":"","guidePassages":[],"isQuestion":false,"auditFocus":false,"verifyLinks":false,"category":5,"requiresCloud":false,"fieldScope":[],"notesEdit":false})"));
    EXPECT_EQ(answers[1].value("category"), 3);
    EXPECT_EQ(answers[1].value("auditFocus"), true);
    EXPECT_EQ(answers[1].value("fieldScope"), QJsonArray{"74804bfd-0a72-448b-9bd5-446179cf4ec3"});
    EXPECT_EQ(answers[2].value("category"), 1);
    EXPECT_EQ(answers[2].value("isQuestion"), true);
    EXPECT_FALSE(answers[2].value("reply").toString().isEmpty());
    // The expected trace is built from the guideSource of the same answer, so the guide can be
    // reorganised without changing this test; only the agreement of the two is fixed.
    EXPECT_EQ(answers[2].value("trace"),
        QJsonArray{QStringLiteral("intent=question answered from ") + answers[2].value("guideSource").toString()});
    EXPECT_FALSE(answers[2].value("guidePassages").toArray().isEmpty());
}
