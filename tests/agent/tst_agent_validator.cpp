// The verb table and the command validator: one table of commands with the
// exact refusal each must get, on a small library written by our writers.
#include "ZAgentOutsideFiles.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentValidator.h"
#include "ZAgentVerbs.h"
#include "ZDataRoot.h"
#include "ZPathVariables.h"
#include "tst_agent_plan_fixture.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Origin = ZAgentValidator::Origin;

namespace {

class AgentValidator : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { PlanTest::writeLibrary(); }
};

} // namespace

TEST(AgentVerbTable, QueriesFollowTheTable)
{
    const QStringList verbs = allVerbs();
    EXPECT_EQ(verbs.size(), 31);
    EXPECT_EQ(QSet<QString>(verbs.begin(), verbs.end()).size(), 31) << "verb names are unique";
    const QStringList cloud{
        "createItem", "createEnv", "optimizeNotes", "suggestTemplate", "createTemplate", "renameItem"};
    EXPECT_EQ(verbsAboveTier(1), cloud);
    EXPECT_EQ(verbsAboveTier(2), cloud);
    EXPECT_TRUE(verbsAboveTier(3).isEmpty());
    EXPECT_EQ(verbsAboveTier(0), allVerbs());
    EXPECT_EQ(readOnlyVerbs(),
        QStringList({"auditEnv", "searchItems", "suggestTemplate", "needsClarification", "notice", "chat"}));
    EXPECT_FALSE(allVerbs().contains("patchitem"));
    EXPECT_FALSE(allVerbs().contains("PatchItem"));
    EXPECT_FALSE(readOnlyVerbs().contains("restoreDecoration"));
    EXPECT_FALSE(verbsAboveTier(1).contains("restoreDecoration"));
}

TEST(AgentVerbTable, EditDistances)
{
    struct Pair
    {
        const char* a;
        const char* b;
        int levenshtein;
        int alignment;
    };
    const Pair pairs[] = {
        {"", "", 0, 0},
        {"", "abc", 3, 3},
        {"abc", "", 3, 3},
        {"ca", "abc", 3, 3},
        {"ab", "ba", 2, 1},
        {"kitten", "sitting", 3, 3},
        {"abcd", "acbd", 2, 1},
        {"patchItem", "patchitem", 1, 1},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(levenshteinDistance(p.a, p.b), p.levenshtein) << p.a << " / " << p.b;
        EXPECT_EQ(optimalAlignmentDistance(p.a, p.b), p.alignment) << p.a << " / " << p.b;
    }
}

TEST(AgentValidatorTier, StartsAtRulesOnlyAndClamps)
{
    // Before any call the tier is 1: a cloud verb is refused without a tier.
    EXPECT_EQ(ZAgentValidator::activeTier(), 1);
    const QJsonObject create = PlanTest::json(R"({"verb":"createItem","filename":"New One"})");
    EXPECT_FALSE(ZAgentValidator::validate(create).ok);
    ZAgentValidator::setActiveTier(0);
    EXPECT_EQ(ZAgentValidator::activeTier(), 1);
    ZAgentValidator::setActiveTier(7);
    EXPECT_EQ(ZAgentValidator::activeTier(), 3);
    EXPECT_TRUE(ZAgentValidator::validate(create).ok) << ZAgentValidator::validate(create).error.toStdString();
    ZAgentValidator::setActiveTier(1);
}

TEST(AgentValidatorSuggest, NearestCandidateWithinTwoEdits)
{
    const QStringList words{"alpha", "alps", "beta"};
    EXPECT_EQ(ZAgentValidator::appendDidYouMean("m", "ALPHA", words), "m — did you mean 'alpha'?");
    EXPECT_EQ(ZAgentValidator::appendDidYouMean("m", "alp", words), "m — did you mean 'alps'?");
    EXPECT_EQ(ZAgentValidator::appendDidYouMean("m", "alpx", words), "m — did you mean 'alps'?")
        << "equally near: the first met stays";
    EXPECT_EQ(ZAgentValidator::appendDidYouMean("m", "zzzzz", words), "m");
    EXPECT_EQ(ZAgentValidator::appendDidYouMean("m", "", QStringList{"ab"}), "m — did you mean 'ab'?");
}

TEST(AgentValidatorSuggest, UuidIsLowerCaseOnly)
{
    EXPECT_TRUE(ZAgentValidator::isUuid("cd76c8f0-7c32-45cd-b325-9b26e57f08be"));
    EXPECT_FALSE(ZAgentValidator::isUuid("CD76C8F0-7C32-45CD-B325-9B26E57F08BE"));
    EXPECT_FALSE(ZAgentValidator::isUuid("{cd76c8f0-7c32-45cd-b325-9b26e57f08be}"));
    EXPECT_FALSE(ZAgentValidator::isUuid("cd76c8f0-7c32-45cd-b325-9b26e57f08be\n"));
}

namespace {
struct Case
{
    const char* command;
    int tier;
    const char* error; // "" = accepted
};

const char* const NotesText = "the NOTES field is written only when the user explicitly asks for notes: add "
                              "\"writeNotes\": true to the patchItem (Cloud AI only). Notes the user wrote are "
                              "never replaced";

void runCases(const std::vector<Case>& cases, Origin origin = Origin::Model)
{
    for (const Case& c : cases) {
        const QJsonObject command = QJsonDocument::fromJson(QByteArray(c.command)).object();
        const ZAgentValidator::Result result = ZAgentValidator::validate(command, c.tier, origin);
        const QString expected = QString::fromUtf8(c.error);
        EXPECT_EQ(result.ok, expected.isEmpty()) << c.command << " at " << c.tier << ": " << result.error.toStdString();
        EXPECT_EQ(result.error, expected) << c.command << " at tier " << c.tier;
    }
}
} // namespace

TEST_F(AgentValidator, GeneralChecks)
{
    runCases({
        {R"({"target":"Apollo"})", 3, "command is missing 'verb'"},
        {R"({"verb":12})", 3, "command is missing 'verb'"},
        {R"({"verb":"patchitem"})", 3, "unknown verb: 'patchitem' — did you mean 'patchItem'?"},
        {R"({"verb":"xyzzyplugh"})", 3, "unknown verb: 'xyzzyplugh'"},
        {R"({"verb":"createItem","filename":"New"})", 2,
            "'createItem' requires Cloud AI. With the current model I can enrich datatags, find images, apply "
            "templates, and run batch settings — but item/environment creation and layout design need a cloud model. "
            "Ask 'what can you do' to see everything available right now."},
        {R"({"verb":"renameItem","target":"Apollo","newName":"Apollo 2"})", 0,
            "'renameItem' requires Cloud AI. With the current model I can enrich datatags, find images, apply "
            "templates, and run batch settings — but item/environment creation and layout design need a cloud model. "
            "Ask 'what can you do' to see everything available right now."},
        {R"({"verb":"createItem","filename":"New"})", 3, ""},
        {R"({"verb":"notice"})", 1, ""},
        {R"({"verb":"restoreDecoration"})", -1, ""},
    });
}

TEST_F(AgentValidator, ItemTargetsAndPatches)
{
    runCases({
        {R"({"verb":"clearItemIcon"})", 1, "'target' is required and must be non-empty"},
        {R"({"verb":"clearItemIcon","target":"  My Item.ITM "})", 1, ""},
        {R"({"verb":"clearItemIcon","target":"Nobody"})", 1, "item not found: 'Nobody'"},
        {R"({"verb":"clearItemIcon","target":"../outside"})", 1, "'target' must be a plain file name: '../outside'"},
        {R"({"verb":"patchItem","target":"Apollo"})", 1, "'patch' must be an object"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{}})", 1, "'patch' must not be empty"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"lable":"x"}})", 1,
            "unknown patch field: 'lable' — did you mean 'label'?"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{}}})", 1,
            "'datatagValues' must not be empty when present — omit the key entirely to make no DataTag changes"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"CD76C8F0-7C32-45CD-B325-9B26E57F08BE":"x"}}})",
            1, "datatagValues key is not a valid UUID: 'CD76C8F0-7C32-45CD-B325-9B26E57F08BE'"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":" review "}}})",
            1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"Maybe"}}})",
            1, "'Maybe' is not one of the available values for that field. Choose from: Yes, No, Review"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789":"Main"}}})",
            1, "'Main' is not one of the available values for that field. Choose from: Overview, Detail"},
        {R"({"verb":"patchItem","target":"Apollo","writeNotes":true,"patch":{"datatagValues":{"4432d787-0b0d-4249-9d49-bf4b78f2170c":"n"}}})",
            3, ""},
        {R"({"verb":"patchItem","target":"Apollo","writeNotes":true,"patch":{"datatagValues":{"4432d787-0b0d-4249-9d49-bf4b78f2170c":"n"}}})",
            2, NotesText},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"datatagValues":{"4432d787-0b0d-4249-9d49-bf4b78f2170c":"n"}}})",
            3, NotesText},
        {R"({"verb":"batchPatch","filter":{"isGlobal":true},"patch":{"datatagValues":{"4432d787-0b0d-4249-9d49-bf4b78f2170c":"n"}},"writeNotes":true})",
            3, NotesText},
        {R"({"verb":"patchItem","target":"Apollo","notesFormat":"rtf","patch":{"label":"x"}})", 1,
            "'notesFormat' must be \"text\" (the default), \"markdown\" or \"html\""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"settings":{"mediaStart":21}}})", 1,
            "'mediaStart' must be a time as \"HH:MM:SS\" (e.g. \"00:21:13\"), got '21'"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"settings":{"mediaStart":"  ","mediaStop":null}}})", 1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"settings":{"mediaStop":"00:21:13.5"}}})", 1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"settings":{"fullScreen":true}}})", 1,
            "unknown settings key: 'fullScreen'. Allowed: openWithZelmor, playInline, fullscreen, isLink, "
            "inputParameters, mediaStart, mediaStop — did you mean 'fullscreen'?"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"settings":[]}})", 1, "'settings' must be an object"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelForeground":"#ffaa0000","labelPosition":3,"labelAlignment":1.5}})",
            1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelForeground":"reddish"}})", 1,
            "'labelForeground' must be a colour like \"#ffaa0000\" (#AARRGGBB; alpha 00 = transparent)"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelAlignment":-4}})", 1,
            "'labelAlignment' must be a number (Qt alignment flags, e.g. 132 = centred), as get_item shows it"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelPosition":4}})", 1,
            "'labelPosition' must be 0 (above), 1 (below), 2 (left) or 3 (right)"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelStyleFrom":"Film"}})", 1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelStyleFrom":"Ghost"}})", 1,
            "'labelStyleFrom' names no item or template: 'Ghost'"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelStyleFrom":"../outside"}})", 1,
            "'labelStyleFrom' must be a plain file name: '../outside'"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"templateRef":"../outside"}})", 1,
            "'templateRef' must be a plain file name: '../outside'"},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelFont":"Open Sans,18,-1,5,700,0,0,0,0,0,0,0,0,0,0,1"}})",
            1, ""},
        {R"({"verb":"patchItem","target":"Apollo","patch":{"labelFont":"a,b,c"}})", 1,
            "'labelFont' must be a font as get_item shows it, e.g. \"Open Sans,18,-1,5,700,0,0,0,0,0,0,0,0,0,0,1\""},
    });
}

TEST_F(AgentValidator, OtherItemVerbs)
{
    runCases({
        {R"({"verb":"fetchMeta","target":"Apollo"})", 1, "'query' is required and must be non-empty for fetchMeta"},
        {R"({"verb":"fetchMeta","target":"Apollo","fields":["date"]})", 1, ""},
        {R"({"verb":"fetchMeta","target":"Apollo","dateOnly":true})", 1, ""},
        {R"({"verb":"fetchMeta","target":"Apollo","query":"q","source":"wikipeda"})", 1,
            "unknown fetchMeta source: 'wikipeda' — did you mean 'wikipedia'?"},
        {R"({"verb":"fetchMeta","target":"Apollo","query":"q","source":"fandom"})", 1,
            "'fandomWiki' is required when fetchMeta source is 'fandom'"},
        {R"({"verb":"fetchMeta","target":"Apollo","query":"q","source":"fandom","fandomWiki":"Star-Wars"})", 1,
            "'fandomWiki' must be a valid Fandom wiki name (lowercase letters, digits, hyphens only): 'Star-Wars'"},
        {R"({"verb":"fetchMeta","target":"Apollo","query":"q","source":"fandom","fandomWiki":"star-wars2"})", 1, ""},
        {R"({"verb":"setItemIcon","target":"Apollo","url":"http://example.org/i.png"})", 1,
            "URL must start with 'https://'"},
        {R"({"verb":"setItemIcon","target":"Apollo","url":"https://example.org/i.png"})", 1, ""},
        {R"({"verb":"setItemImage","target":"Apollo"})", 1, "URL is empty"},
        {R"({"verb":"setItemImage","target":"Apollo","path":"/a.png","url":"https://x.org"})", 1,
            "setItemImage takes 'url' OR 'path', not both"},
        {R"({"verb":"setItemImage","target":"Apollo","path":"/no/such.png"})", 1,
            "'path' is not a readable image: '/no/such.png'"},
        {R"({"verb":"setItemImage","target":"Apollo","path":"  "})", 1, "'path' must be a local image file"},
        {R"({"verb":"searchImage","target":"Apollo","sources":[]})", 1, "'sources' must not be empty"},
        {R"({"verb":"searchImage","target":"Apollo","sources":"auto"})", 1, "'sources' must be an array"},
        {R"({"verb":"searchImage","target":"Apollo","sources":["tmbd"]})", 1,
            "unknown source: 'tmbd' — did you mean 'tmdb'?"},
        {R"({"verb":"searchImage","target":"Apollo","sources":["fandom"]})", 1,
            "'fandomWiki' is required when sources contains 'fandom'"},
        {R"({"verb":"setFieldDecoration","target":"Apollo","fieldUuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be","clear":true,"url":"https://x.org/a.png"})",
            1, "setFieldDecoration with 'clear' takes no 'url' or 'path'"},
        {R"({"verb":"setFieldDecoration","target":"Apollo","fieldUuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be","clear":true})",
            1, ""},
        {R"({"verb":"setFieldDecoration","target":"Apollo","fieldUuid":"74804bfd-0a72-448b-9bd5-446179cf4ec3"})", 1,
            "'fieldUuid' must be the TITLE or DESCRIPTION UUID — '74804bfd-0a72-448b-9bd5-446179cf4ec3' is not "
            "allowed"},
        {R"({"verb":"applyTemplate","target":"Apollo","template":"Film"})", 1, ""},
        {R"({"verb":"applyTemplate","target":"Apollo","template":"Ghost"})", 1, "template not found: 'Ghost'"},
        {R"({"verb":"applyTemplate","target":"Apollo","template":"../Film"})", 1,
            "'template' must be a plain file name: '../Film'"},
        {R"({"verb":"optimizeNotes","target":"Apollo","notes":" "})", 3,
            "'notes' is required and must be non-empty for optimizeNotes"},
        {R"({"verb":"renameItem","target":"Apollo","newName":"Apollo"})", 3, "the item is already named 'Apollo'"},
        {R"({"verb":"renameItem","target":"Apollo"})", 3,
            "'newName' is required — the item's new file name, without .itm"},
    });
}

TEST_F(AgentValidator, EnvironmentVerbs)
{
    runCases({
        {R"({"verb":"suggestTemplate","target":"Nowhere"})", 3, "environment not found: 'Nowhere'"},
        {R"({"verb":"cleanTitles"})", 1, "'target' (environment filename) is required for cleanTitles"},
        {R"({"verb":"cleanTitles","target":"Space.env"})", 1, ""},
        {R"({"verb":"auditEnv","target":"anything at all"})", 1, ""},
        {R"({"verb":"patchEnv","target":"Space","patch":{"takeoffPct":5}})", 1,
            "unknown env patch field: 'takeoffPct' — did you mean 'takeOffPct'?"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"items":[{"filename":"Apollo","instance":1.5}]}})", 1,
            "patchEnv items: 'instance' for 'Apollo' must be a whole number from 0 (which copy of the item; "
            "get_environment lists it)"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"items":[{"filename":"Apollo","instance":-1}]}})", 1,
            "patchEnv items: 'instance' for 'Apollo' must be a whole number from 0 (which copy of the item; "
            "get_environment lists it)"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"items":[{"filename":"Apollo","instance":"2"}]}})", 1,
            "patchEnv items: 'instance' for 'Apollo' must be a whole number from 0 (which copy of the item; "
            "get_environment lists it)"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"items":[{"filename":"Apollo","instance":0},{"filename":"Apollo","instance":3},{"filename":"Moon Landing"}]}})",
            1, ""},
        {R"({"verb":"patchEnv","target":"Space","patch":{"items":[{"filename":"../outside"}]}})", 1,
            "'filename' must be a plain file name: '../outside'"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"bgFilename":"a..b.png"}})", 1,
            "'bgFilename' must not contain path traversal sequences"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"bgFilename":"\\x.png"}})", 1,
            "'bgFilename' must not contain path traversal sequences"},
        {R"({"verb":"patchEnv","target":"Space","patch":{"bgFilename":"sub/x.png"}})", 1,
            "'bgFilename' must be a plain file name: 'sub/x.png'"},
        {R"({"verb":"patchWaypoints","target":"Space","patch":{"anything":1}})", 1, ""},
        {R"({"verb":"searchEnvBg","target":"Space","query":""})", 1,
            "searchEnvBg requires 'query' (descriptive search string)"},
        {R"({"verb":"setEnvBg","target":"Space","path":"/p.png","url":"https://x.org"})", 1,
            "setEnvBg takes 'url' OR 'path', not both"},
    });
}

TEST_F(AgentValidator, CreationVerbs)
{
    const char* outside = "placement x=901 y=0 width=100 falls outside the board — its background is 1000×800 pixels";
    runCases({
        {R"({"verb":"createItem","filename":"Neu.itm"})", 3, "'filename' must not include the file extension"},
        {R"({"verb":"createItem","filename":"Neu.ITM"})", 3, ""},
        {R"({"verb":"createItem","filename":".."})", 3, "'filename' must not be '.' or '..'"},
        {R"({"verb":"createItem","filename":"a/b"})", 3, "'filename' must not contain path separators"},
        {R"({"verb":"createItem","filename":"a\u0000b"})", 3, "'filename' must not contain null bytes"},
        {R"({"verb":"createItem","filename":".hidden"})", 3, "'filename' must be a plain file name: '.hidden'"},
        {R"({"verb":"createItem","filename":"Apollo"})", 3,
            "an item named 'Apollo' already exists — creating it would overwrite it. Choose another name, or edit the "
            "existing item."},
        {R"({"verb":"createItem","filename":"N","datatagValues":{}})", 3, ""},
        {R"({"verb":"createItem","filename":"N","hasLabel":"yes"})", 3, "'hasLabel' must be true or false"},
        {R"({"verb":"createItem","filename":"N","env":"Mars"})", 3,
            "environment not found: 'Mars' — create it first (createEnv, applied in its own plan)"},
        {R"({"verb":"createItem","filename":"N","env":"../outside"})", 3,
            "'env' must be a plain file name: '../outside'"},
        {R"({"verb":"createItem","filename":"N","placement":{"x":1,"y":1,"width":10}})", 3,
            "'placement' needs the environment the item is placed on"},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":900,"y":0,"width":100}})", 3, ""},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":901,"y":0,"width":100}})", 3, outside},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":0,"y":799,"width":100}})", 3, ""},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":0,"y":800,"width":100}})", 3,
            "placement x=0 y=800 width=100 falls outside the board — its background is 1000×800 pixels"},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":0,"y":0,"width":7.9}})", 3,
            "'placement.width' must be at least 8 pixels"},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":0,"y":0,"width":50,"height":9}})", 3,
            "unknown placement field: 'height' (use x, y, width — height follows the picture)"},
        {R"({"verb":"createItem","filename":"N","env":"Space","placement":{"x":"0","y":0,"width":50}})", 3,
            "'placement' must be {\"x\": number, \"y\": number, \"width\": number} — the top-left corner on the board "
            "and the item's width there, in background pixels"},
        {R"({"verb":"createItem","filename":"N","env":"Bare","placement":{"x":0,"y":0,"width":50}})", 3,
            "environment 'Bare' has no background yet — set it first (createEnv with backgroundPath/backgroundUrl, or "
            "setEnvBg), then place items in its pixel coordinates"},
        {R"({"verb":"createItem","filename":"N","settings":{"mediaStart":true}})", 3,
            "'mediaStart' must be a time as \"HH:MM:SS\" (e.g. \"00:21:13\"), got 'true'"},
        {R"({"verb":"createEnv","filename":"Space"})", 3,
            "an environment named 'Space' already exists — creating it would overwrite it."},
        {R"({"verb":"createEnv","filename":"Mars","backgroundPath":"/a.png","backgroundUrl":"https://x.org"})", 3,
            "createEnv takes 'backgroundPath' OR 'backgroundUrl', not both"},
        {R"({"verb":"createTemplate","filename":"T"})", 3, "'label' is required for createTemplate"},
        {R"({"verb":"createTemplate","filename":"T","label":"L","templateRef":"T"})", 3,
            "createTemplate: a template cannot be its own parent (templateRef)"},
        {R"({"verb":"createTemplate","filename":"T","label":"L","templateRef":"Ghost"})", 3,
            "createTemplate: parent template not found: 'Ghost'"},
        {R"({"verb":"createTemplate","filename":"T","label":"L","templateRef":"Film","imagePath":""})", 3,
            "'imagePath' file not found: ''"},
        {R"({"verb":"createTemplate","filename":"T","label":"L","fieldDecorations":{"74804bfd-0a72-448b-9bd5-446179cf4ec3":"/x"}})",
            3,
            "fieldDecorations key must be the TITLE or DESCRIPTION UUID — '74804bfd-0a72-448b-9bd5-446179cf4ec3' is "
            "not allowed"},
    });
}

TEST_F(AgentValidator, MalformedHttpsPrefixIsRefused)
{
    const auto result = ZAgentValidator::validate(
        PlanTest::json(R"({"verb":"createEnv","filename":"Mars","backgroundUrl":"https://"})"), 3);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith("URL is malformed: ")) << result.error.toStdString();
}

TEST_F(AgentValidator, BatchSearchAndConversation)
{
    runCases({
        {R"({"verb":"batchPatch","filter":{},"patch":{"label":"x"}})", 1, "'filter' must not be empty"},
        {R"({"verb":"batchPatch","filter":{"keyword":"x"},"patch":{"label":"x"}})", 1,
            "unknown filter key: 'keyword' — did you mean 'keywords'?"},
        {R"({"verb":"batchPatch","filter":{"envFilename":"../x"},"patch":{"label":"x"}})", 1,
            "'envFilename' must be a plain file name: '../x'"},
        {R"({"verb":"batchPatch","filter":{"isGlobal":true},"patch":{"label":"x"}})", 1, ""},
        {R"({"verb":"batchSearchImage","filter":{"isGlobal":true},"sources":["auto"]})", 1, ""},
        {R"({"verb":"batchFetchFavicon"})", 1, ""},
        {R"({"verb":"batchFetchFavicon","filter":[]})", 1, "'filter' must be an object"},
        {R"({"verb":"searchItems","query":"moon"})", 1, "searchItems 'scope' must be 'env' or 'global'"},
        {R"({"verb":"searchItems","query":"moon","scope":"env"})", 1,
            "searchItems with scope 'env' requires 'target' (the environment)"},
        {R"({"verb":"searchItems","query":" ","scope":"global"})", 1,
            "searchItems requires 'query' (the text to find)"},
        {R"({"verb":"searchItems","query":"moon","scope":"env","target":"Anywhere"})", 1, ""},
        {R"({"verb":"needsClarification"})", 1, "'gapType' is required for needsClarification"},
        {R"({"verb":"chat","message":"  "})", 1, "'message' is required and must be non-empty for chat"},
        {R"({"verb":"chat","message":"hi"})", 1, ""},
    });
}

TEST_F(AgentValidator, SafeguardSettingsOnlyFromTheUsersOwnWords)
{
    const QStringList guarded{"agent/confirmThreshold", "agent/allowFolderScan", "agent/folderScanRoot",
        "agent/provider", "agent/forceCloud"};
    for (const QString& key : guarded) {
        QJsonObject command{{"verb", "adjustSetting"}, {"key", " " + key + " "}, {"value", true}};
        for (int tier = -1; tier <= 4; ++tier) {
            for (const Origin origin : {Origin::Model, Origin::OutsideClient}) {
                const auto result = ZAgentValidator::validate(command, tier, origin);
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error,
                    QStringLiteral("setting '%1' guards the agent itself and is changed only in "
                                   "Preferences, never by an agent command")
                        .arg(key));
            }
        }
        // Without an origin a command counts as a model's.
        EXPECT_FALSE(ZAgentValidator::validate(command, 3).ok);
        EXPECT_FALSE(ZAgentValidator::validate(command).ok);
        const auto typed = ZAgentValidator::validate(command, 1, Origin::UserTyped);
        EXPECT_FALSE(typed.error.contains("guards the agent itself")) << key.toStdString();
    }
    const QJsonObject threshold{{"verb", "adjustSetting"}, {"key", "agent/confirmThreshold"}, {"value", 5}};
    EXPECT_TRUE(ZAgentValidator::validate(threshold, 1, Origin::UserTyped).ok)
        << ZAgentValidator::validate(threshold, 1, Origin::UserTyped).error.toStdString();
}

TEST_F(AgentValidator, AdjustSettingChecks)
{
    const auto& first = ZAgentSettingsRegistry::all();
    ASSERT_FALSE(first.isEmpty());
    QString key;
    for (const auto& entry : first) {
        if (!ZAgentSettingsRegistry::isSafeguardKey(entry.key)) {
            key = entry.key;
            break;
        }
    }
    ASSERT_FALSE(key.isEmpty());
    const QString typo = key.left(key.size() - 1) + (key.endsWith('x') ? "y" : "x");
    const auto nearly
        = ZAgentValidator::validate(QJsonObject{{"verb", "adjustSetting"}, {"key", typo}, {"value", 1}}, 1);
    EXPECT_EQ(nearly.error, QStringLiteral("setting key not allowed: '%1' — did you mean '%2'?").arg(typo, key));
    const auto null
        = ZAgentValidator::validate(QJsonObject{{"verb", "adjustSetting"}, {"key", key}, {"value", QJsonValue()}}, 1);
    EXPECT_EQ(null.error, "'value' is required for adjustSetting");
    EXPECT_EQ(ZAgentValidator::validate(PlanTest::json(R"({"verb":"adjustSetting"})"), 1).error,
        "'key' is required for adjustSetting");
}

TEST_F(AgentValidator, ImportFolderStaysInsideItsRoot)
{
    QTemporaryDir area;
    ASSERT_TRUE(area.isValid());
    const QDir base(area.path());
    ASSERT_TRUE(base.mkpath("A/sub"));
    ASSERT_TRUE(base.mkpath("A-old"));
    QSettings settings;
    settings.setValue("agent/folderScanRoot", base.filePath("A"));
    const auto import = [](const QString& folder) {
        return ZAgentValidator::validate(QJsonObject{{"verb", "importFolder"}, {"folderPath", folder}}, 1);
    };
    EXPECT_TRUE(import(base.filePath("A/sub")).ok) << import(base.filePath("A/sub")).error.toStdString();
    EXPECT_TRUE(import(base.filePath("A")).ok);
    EXPECT_EQ(import(base.filePath("A-old")).error,
        QStringLiteral("importFolder: '%1' is outside the allowed folder scan area ('%2'). The area is set in "
                       "Preferences.")
            .arg(base.filePath("A-old"), base.filePath("A")));
    EXPECT_EQ(import(base.filePath("A/sub/../../A-old")).ok, false);
    // Outside the area a folder gets the same answer whether it is there or not.
    EXPECT_EQ(import(base.filePath("nothing")).error,
        QStringLiteral("importFolder: '%1' is outside the allowed folder scan area ('%2'). The area is set in "
                       "Preferences.")
            .arg(base.filePath("nothing"), base.filePath("A")));
    EXPECT_EQ(import(base.filePath("A/nothing")).error,
        QStringLiteral("importFolder: folder not found: '%1'").arg(base.filePath("A/nothing")));
    EXPECT_EQ(import("a\nb").error, "importFolder: 'folderPath' contains invalid characters");
    const auto longLabel = ZAgentValidator::validate(
        QJsonObject{{"verb", "importFolder"}, {"folderPath", base.filePath("A")}, {"topicLabel", QString(101, 'x')}},
        1);
    EXPECT_EQ(longLabel.error, "importFolder: 'topicLabel' must not exceed 100 characters");
    settings.setValue("agent/folderScanRoot", base.filePath("gone"));
    EXPECT_EQ(import(base.filePath("A")).error,
        QStringLiteral("importFolder: configured folder scan root does not exist: '%1'").arg(base.filePath("gone")));
    settings.setValue("agent/allowFolderScan", false);
    EXPECT_EQ(import(base.filePath("A")).error,
        "importFolder: folder scanning is disabled. It can be enabled in Preferences.");
    settings.remove("agent/allowFolderScan");
    settings.remove("agent/folderScanRoot");
}

// Every key through which an outside application names a file: outside the
// library and the folders the user chose, one answer whatever is at the path
// (a picture, another file, a folder, nothing, a link out of the library);
// inside them the usual checks; the dock's own planners are not held to it.
TEST_F(AgentValidator, AnOutsideAppNamesFilesOnlyInTheFoldersTheUserAllows)
{
    QTemporaryDir elsewhere;
    QTemporaryDir scanArea;
    QTemporaryDir variableFolder;
    ASSERT_TRUE(elsewhere.isValid() && scanArea.isValid() && variableFolder.isValid());
    const auto picture = [](const QString& path) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    };
    const QString outsidePicture = picture(elsewhere.filePath("p.png"));
    const QString outsideText = elsewhere.filePath("words.png");
    ASSERT_TRUE(QFile(outsideText).open(QIODevice::WriteOnly));
    const QString library = libraryFolder(QString()).absolutePath();
    const QString linkOut = library + "/link-out.png";
    QFile::remove(linkOut);
    ASSERT_TRUE(QFile::link(outsidePicture, linkOut));
    const QStringList outside{outsidePicture, outsideText, elsewhere.filePath("missing.png"), elsewhere.path(), linkOut,
        library + "/../" + QFileInfo(elsewhere.path()).fileName() + "/p.png", "relative/p.png", "//nas/photos/p.png"};

    QSettings().setValue("agent/folderScanRoot", scanArea.path());
    ZPathVariables::instance()->setVariable("ZM_TEST_PICTURES", variableFolder.path());
    const QStringList inside{picture(library + "/inside.png"), picture(scanArea.filePath("area.png")),
        picture(variableFolder.filePath("variable.png"))};
    EXPECT_EQ(
        ZAgentOutsideFiles::allowedFolders(), QStringList({ZM::dataRoot(), scanArea.path(), variableFolder.path()}));

    struct Key
    {
        const char* key;
        const char* command; // %1 stands for the path
        const char* missingInside; // the refusal of a missing file in the library
    };
    const Key keys[] = {
        {"path", R"({"verb":"setItemImage","target":"Apollo","path":%1})", "'path' is not a readable image: '%1'"},
        {"path", R"({"verb":"setEnvBg","target":"Space","path":%1})", "'path' is not a readable image: '%1'"},
        {"path",
            R"({"verb":"setFieldDecoration","target":"Apollo","fieldUuid":"cd76c8f0-7c32-45cd-b325-9b26e57f08be","path":%1})",
            "'path' file not found: '%1'"},
        {"imagePath", R"({"verb":"createItem","filename":"Fresh","imagePath":%1})",
            "'imagePath' is not a readable image: '%1'"},
        {"backgroundPath", R"({"verb":"createEnv","filename":"Mars","backgroundPath":%1})",
            "'backgroundPath' is not a readable image: '%1'"},
        {"imagePath", R"({"verb":"createTemplate","filename":"T","label":"L","imagePath":%1})",
            "'imagePath' file not found: '%1'"},
        {"fieldDecorations",
            R"({"verb":"createTemplate","filename":"T","label":"L","fieldDecorations":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":%1}})",
            "fieldDecorations file not found for 'cd76c8f0-7c32-45cd-b325-9b26e57f08be': '%1'"},
    };
    const auto command = [](const Key& key, const QString& path) {
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact));
        return PlanTest::json(
            QString::fromUtf8(key.command).arg(quoted.mid(1, quoted.size() - 2)).toUtf8().constData());
    };
    for (const Key& key : keys) {
        for (const QString& path : outside) {
            const auto result = ZAgentValidator::validate(command(key, path), 3, Origin::OutsideClient);
            EXPECT_EQ(result.error, QStringLiteral("'%1': %2").arg(key.key, ZAgentOutsideFiles::refusal(path)))
                << key.command << " " << path.toStdString();
        }
        for (const QString& path : inside) {
            const auto result = ZAgentValidator::validate(command(key, path), 3, Origin::OutsideClient);
            EXPECT_TRUE(result.ok) << key.command << " " << path.toStdString() << ": " << result.error.toStdString();
        }
        const QString missing = library + "/missing.png";
        EXPECT_EQ(ZAgentValidator::validate(command(key, missing), 3, Origin::OutsideClient).error,
            QString::fromUtf8(key.missingInside).arg(missing))
            << key.command;
        const auto model = ZAgentValidator::validate(command(key, outsidePicture), 3, Origin::Model);
        EXPECT_TRUE(model.ok) << key.command << ": " << model.error.toStdString();
    }
    ZPathVariables::instance()->removeVariable("ZM_TEST_PICTURES");
    QSettings().remove("agent/folderScanRoot");
    for (const QString& path : inside + QStringList{linkOut})
        QFile::remove(path);
}

TEST_F(AgentValidator, ValidationWritesNothing)
{
    const QByteArray before = PlanTest::libraryDigest();
    for (const char* text : {R"({"verb":"patchItem","target":"Apollo","patch":{"label":"x"}})",
             R"({"verb":"createItem","filename":"Fresh","env":"Space","placement":{"x":1,"y":1,"width":9}})",
             R"({"verb":"renameItem","target":"Apollo","newName":"Other"})",
             R"({"verb":"clearItemIcon","target":"../outside"})"}) {
        ZAgentValidator::validate(PlanTest::json(text), 3);
    }
    EXPECT_EQ(PlanTest::libraryDigest(), before);
}
