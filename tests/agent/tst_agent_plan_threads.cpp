// Eight threads planning from a cold start get the serial results: the
// tables and expressions built on first use are built once, whole.
#include "ZAgentClarifier.h"
#include "ZAgentParser.h"
#include "ZAgentScope.h"
#include "ZAgentValidator.h"
#include "tst_agent_plan_fixture.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Most of these are misspelled, incomplete or wrongly typed, which leads the validator and the
// clarifier through their error and question texts as well as the plain path.
const char* const Commands[] = {
    R"({"verb":"patchitem"})",
    R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"Maybe"}}})",
    R"({"verb":"searchImage","target":"Apollo","sources":["tmbd"]})",
    R"({"verb":"fetchMeta","target":"Apollo","query":"q","source":"fandom","fandomWiki":"Bad Name"})",
    R"({"verb":"patchItem","target":"CD76C8F0","patch":{"settings":{"fullScreen":1}}})",
    R"({"verb":"adjustSetting","key":"agent/undoDept","value":3})",
    R"({"verb":"cleanTitles"})",
    R"({"verb":"batchSearchImage","filter":{"envFilename":"Space"}})",
    R"({"verb":"batchPatch","filter":{"keyword":"x"},"patch":{}})",
    R"({"verb":"auditEnv","target":"x","activeItems":["y"]})",
};

// Requests that reach every rule of the parser, and a question.
const char* const Prompts[] = {
    "set batch size to 25",
    "use claude",
    "set the undo history size",
    "use memory alpha and wikipedia for pictures",
    "check the links",
    "update metadata for these",
    "suggest tags",
    "set the title image to https://example.org/a.png",
    "fetch posters for all items",
    "find images on fandom",
    "rewrite my notes",
    "set title to Moon Landing and date to 1969-07-20",
    "set the mood to spring",
    "get favicons everywhere",
    "open these with the default app",
    "turn off inline",
    "find the Apollo missions in this environment?",
    "make it look cinematic",
    "fetch the imgae",
    "How do I add a background?",
    "do something nice",
};

// Each flag that is set adds its own letter after the JSON, so a question that also wants a notes
// edit ends in "?n". The context is fixed, which leaves the prompt as the only input that varies.
QString parsed(const char* prompt)
{
    const QJsonObject context = PlanTest::json(
        R"({"activeItem":"Apollo","activeEnv":"Space","datatagFields":[{"name":"Mood","uuid":"11111111-2222-4333-8444-555555555555","type":"date"}]})");
    const AgentParseResult r = ZAgentParser::parse(QString::fromUtf8(prompt), context);
    return PlanTest::compactText(QJsonObject{{"commands", r.commands}, {"trace", QJsonArray::fromStringList(r.trace)},
               {"sources", QJsonArray::fromStringList(r.imageSources)}, {"answer", r.answer},
               {"category", qint32(r.category)}, {"fields", QJsonArray::fromStringList(r.requestedFields)}})
        + (r.isQuestion ? "?" : "") + (r.wantsEnrichment ? "e" : "") + (r.verifyLinks ? "l" : "")
        + (r.cloudOnly ? "c" : "") + (r.wantsNotesEdit ? "n" : "");
}

// Runs every prompt and command in a fixed order and collects the output as text, so two runs can
// be compared as whole lists.
QStringList planAll()
{
    QStringList out;
    for (const char* prompt : Prompts)
        out << parsed(prompt);
    // The result of this first call is replaced at once; the call is made so that the widening
    // phrases are resolved too. The binding below uses the scope of "tag them".
    ZAgentScope scope = ZAgentScope::resolve("tag the rest everywhere", PlanTest::json(R"({"activeItem":"Apollo"})"));
    scope = ZAgentScope::resolve("tag them", PlanTest::json(R"({"activeItem":"Apollo","activeEnv":"Space"})"));
    out << ZAgentScope::stripTrailingScopePhrase("fill keywords for all items.");
    for (const char* text : Commands) {
        const QJsonObject command = PlanTest::json(text);
        const auto result = ZAgentValidator::validate(command, 3);
        out << result.error;
        // If binding drops the command, at(0) is out of range and yields an undefined value, which
        // becomes an empty object. The list then gets "{}" at that place.
        out << PlanTest::compactText(scope.bindAll(QJsonArray{command}).at(0).toObject());
        for (const auto& request : ZAgentClarifier::identifyGaps(QJsonArray{command}, {}))
            out << request.question << request.options.join('|');
        out << ZAgentClarifier::describeOperation(command, {});
    }
    return out;
}

} // namespace

TEST(AgentPlanThreads, ColdStartGivesTheSerialResults)
{
    PlanTest::writeLibrary();
    // All slots exist before the first thread starts and the vector is not resized afterwards.
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<QStringList> results(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i while the threads run.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = planAll(); });
    // The results may be read only after every join, and a std::thread destroyed while still
    // joinable would end the program.
    for (auto& thread : threads)
        thread.join();
    // The serial run must come after the threads. Run earlier, it would build the first-use tables
    // itself and the threads would no longer start cold.
    const QStringList serial = planAll();
    for (const QStringList& result : results)
        EXPECT_EQ(result, serial);
}
