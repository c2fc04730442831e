// Typed requests planned end to end without a model, as a turn plans them:
// the parse, the scope and its binding, the questions with their answers,
// the metadata queries, validation at the rules tier as the user's own
// words, and the confirmation text.
#include "tst_agent_plan_pipeline.h"
#include "tst_agent_plan_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Row
{
    const char* prompt;
    const char* context;
    QStringList answers; // in question order
    const char* expected;
};

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(AgentPlanPipeline, TypedRequestsBecomeCheckedCommands)
{
    PlanTest::writeLibrary();
    const QByteArray library = PlanTest::libraryDigest();
    const Row rows[]
        = {
            {"set title to Moon Landing and date to 1969-07-20", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"datatagValues":{"b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07-20","cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Moon Landing"}},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"set batch size to 25", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"key":"agent/auditBatchLimit","value":25,"verb":"adjustSetting"}],"confirm":false})j"},
            {"set confirm threshold to 5", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"key":"agent/confirmThreshold","value":5,"verb":"adjustSetting"}],"confirm":true,"text":"Change the agent's own setting 'agent/confirmThreshold' to '5'\n\nCan be restored with undo."})j"},
            {"use claude", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"key":"agent/provider","value":"anthropic","verb":"adjustSetting"},{"key":"agent/forceCloud","value":true,"verb":"adjustSetting"}],"confirm":true,"text":"Change the agent's own setting 'agent/provider' to 'anthropic'\n\nCan be restored with undo.\n\n---\n\nChange the agent's own setting 'agent/forceCloud' to 'true'\n\nCan be restored with undo."})j"},
            {"switch to local", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"key":"agent/provider","value":"local","verb":"adjustSetting"}],"confirm":true,"text":"Change the agent's own setting 'agent/provider' to 'local'\n\nCan be restored with undo."})j"},
            {"set the undo history size", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j",
                {QStringLiteral("about 40 please")},
                R"j({"commands":[{"key":"agent/undoDepth","value":40,"verb":"adjustSetting"}],"confirm":false,"questions":["What should Undo History Depth be set to? (a number) How many agent runs are kept in the undo history (1\u2013100)."]})j"},
            {"use tmdb images", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {}, R"j({})j"},
            {"check the links", R"j({"availableEnvs":["Space","Bare"]})j", {QStringLiteral("Space")},
                R"j({"questions":["Which environment should I check?"]})j"},
            {"update metadata for these", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j", {},
                R"j({"commands":[{"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"},{"query":"Moon Landing","source":"auto","target":"Moon Landing","verb":"fetchMeta"}],"confirm":false})j"},
            {"fill missing metadata", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j", {},
                R"j({"commands":[{"activeItems":["Apollo","Moon Landing"],"target":"Space","verb":"auditEnv"}],"confirm":false})j"},
            {"what's missing", R"j({"availableEnvs":["Space","Bare"]})j", {QStringLiteral("Space")},
                R"j({"questions":["Which environment should I audit? Found: Space, Bare"]})j"},
            {"suggest tags", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"target":"Space","verb":"auditEnv"}],"confirm":false})j"},
            {"set the poster", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"fields":["decoration"],"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"}],"confirm":false})j"},
            {"set the title image to https://example.org/a.png", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"fieldUuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be","target":"Apollo","url":"https://example.org/a.png","verb":"setFieldDecoration"}],"confirm":true,"text":"Execute 'setFieldDecoration' on 'Apollo'\n\nCan be restored with undo."})j"},
            {"fetch posters for all items", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"filter":{"envFilename":"Space","hasImage":false},"mode":"auto","sources":["auto"],"verb":"batchSearchImage"}],"confirm":true,"text":"Search and set images for all items matching the filter (2 items)\nApollo 11, Moon Landing\n\nCannot be undone."})j"},
            {"find images from memory alpha", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"fandomWiki":"memory-alpha","sources":["fandom"],"target":"Apollo","verb":"searchImage"}],"confirm":false})j"},
            {"find images on fandom", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {QStringLiteral("wikipedia")},
                R"j({"commands":[{"sources":["wikipedia"],"target":"Apollo","verb":"searchImage"}],"confirm":false,"questions":["Which image sources should I use? (wikipedia, tmdb / tvdb, openlibrary, or a fandom wiki \u2014 name it, e.g. 'memory alpha')"]})j"},
            {"replace the image with a better one", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j", {}, R"j({"commands":[{"filter":{"activeItems":["Apollo","Moon Landing"]},"mode":"review","replaceExisting":true,"sources":["auto"],"verb":"batchSearchImage"}],"confirm":false})j"},
            {"get favicons everywhere", R"j({"availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"filter":{"isGlobal":true,"targetType":"website/webvideo"},"verb":"batchFetchFavicon"}],"confirm":true,"text":"Set favicons for matching web items (no items currently match \u2014 nothing would change)\n\nCannot be undone."})j"},
            {"rewrite my notes", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {}, R"j({})j"},
            {"rename to Apollo 11", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"label":"Apollo 11"},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"rename to Apollo", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j",
                {QStringLiteral("Apollo")}, R"j({"questions":["Which item should I rename?"]})j"},
            {"clear the label", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {}, R"j({})j"},
            // The fixture's flag list has no "None", so clearing the flag is refused.
            {"remove the flag", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"None"}},"target":"Apollo","verb":"patchItem"}],"errors":["'None' is not one of the available values for that field. Choose from: Yes, No, Review"]})j"},
            {"clear the description", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"filter":{"envFilename":"Space"},"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":""}},"verb":"batchPatch"}],"confirm":true,"text":"Clear description \u2014 for all items matching the filter (2 items)\nApollo 11, Moon Landing\n\nCan be restored with undo."})j"},
            {"set the date to 1969-07-20", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"datatagValues":{"b479359a-e3e8-4d0d-98c3-36badb4181cf":"1969-07-20"}},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"set the date to last summer", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"fields":["date"],"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"}],"confirm":false})j"},
            {"set title to X for all environments", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"X"}},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"set title to X for all environments", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j",
                {QStringLiteral("Apollo")}, R"j({"questions":["Which item should I update title for?"]})j"},
            {"set the description to Found everywhere in Europe", R"j({"activeItem":"Apollo","activeEnv":"Space"})j",
                {},
                R"j({"commands":[{"patch":{"datatagValues":{"9a2490d8-09ad-4708-8a88-5e878dc02ef8":"Found everywhere in Europe"}},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"update the description", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j", {},
                R"j({"commands":[{"fields":["description"],"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"},{"fields":["description"],"query":"Moon Landing","source":"auto","target":"Moon Landing","verb":"fetchMeta"}],"confirm":false})j"},
            {"set the mood to spring",
                R"j({"activeItem":"Apollo","activeEnv":"Space","datatagFields":[{"name":"Mood","uuid":"11111111-2222-4333-8444-555555555555","type":"date"}]})j",
                {},
                R"j({"commands":[{"fields":["date"],"query":"Apollo 11","source":"auto","target":"Apollo","verb":"fetchMeta"}],"confirm":false})j"},
            {"open these with the default app", R"j({"activeItems":["Apollo","Moon Landing"],"activeEnv":"Space"})j",
                {},
                R"j({"commands":[{"patch":{"settings":{"openWithZelmor":false}},"target":"Apollo","verb":"patchItem"},{"patch":{"settings":{"openWithZelmor":false}},"target":"Moon Landing","verb":"patchItem"}],"confirm":false})j"},
            {"enable play inline", R"j({"activeItem":"Apollo","activeEnv":"Space"})j", {},
                R"j({"commands":[{"patch":{"settings":{"playInline":true}},"target":"Apollo","verb":"patchItem"}],"confirm":false})j"},
            {"set fullscreen to false", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"filter":{"envFilename":"Space"},"patch":{"settings":{"fullscreen":false}},"verb":"batchPatch"}],"confirm":true,"text":"Set fullscreen to off \u2014 for all items matching the filter (2 items)\nApollo 11, Moon Landing\n\nCannot be undone."})j"},
            {"find the Apollo missions in this environment?",
                R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"query":"Apollo missions","scope":"env","target":"Space","verb":"searchItems"}],"confirm":false})j"},
            {"where is moon landing everywhere", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {},
                R"j({"commands":[{"query":"moon landing","scope":"global","verb":"searchItems"}],"confirm":false})j"},
            {"make it look cinematic", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {}, R"j({})j"},
            {"propose names", R"j({"activeEnv":"Space","availableEnvs":["Space","Bare"]})j", {}, R"j({})j"},
        };
    for (const Row& row : rows) {
        const QJsonObject result = PlanPipeline::plan(QString::fromUtf8(row.prompt), PlanTest::json(row.context),
            row.answers, ZAgentValidator::Origin::UserTyped);
        EXPECT_EQ(compact(result).toStdString(), compact(PlanTest::json(row.expected)).toStdString())
            << "request: " << row.prompt;
    }
    EXPECT_EQ(PlanTest::libraryDigest(), library);
}

// The same typed words in a model's answer never change a safeguard.
TEST(AgentPlanPipeline, SafeguardChangesStandOnlyAsTypedWords)
{
    PlanTest::writeLibrary();
    const QJsonObject context = PlanTest::json(R"({"activeEnv":"Space"})");
    for (const char* prompt : {"set confirm threshold to 5", "use claude", "disable folder scan"}) {
        const QJsonObject typed
            = PlanPipeline::plan(QString::fromUtf8(prompt), context, {}, ZAgentValidator::Origin::UserTyped);
        EXPECT_TRUE(typed.value("errors").toArray().isEmpty()) << prompt;
        EXPECT_TRUE(typed.value("confirm").toBool()) << prompt;
        const QJsonObject model
            = PlanPipeline::plan(QString::fromUtf8(prompt), context, {}, ZAgentValidator::Origin::Model);
        EXPECT_FALSE(model.value("errors").toArray().isEmpty()) << prompt;
        for (const QJsonValue& error : model.value("errors").toArray())
            EXPECT_TRUE(error.toString().contains("guards the agent itself")) << error.toString().toStdString();
    }
}
