#include "ZAgentContext.h"
#include "ZAgentGuide.h"
#include "ZAgentSession.h"
#include "ZAgentSettingsRegistry.h"
#include "ZTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");

// A live board of three placements (one item placed twice) with its own
// routes and playlists, so no file is read and the text never varies.
QJsonObject fixtureSnapshot()
{
    auto placement = [](const char* name, int x, const char* title) {
        return QJsonObject{{"filename", name}, {"x", x}, {"y", 40}, {"width", 100}, {"height", 60}, {"scale", 1},
            {"label", title}, {"hasImage", false}, {"datatagValues", QJsonObject{{Title, title}}}};
    };
    const QJsonObject live{
        {"filename", "deep_sea"},
        {"label", "Deep Sea"},
        {"bgFilename", "abyss.jpg"},
        {"takeOffPct", 100},
        {"landingPct", 25},
        {"items",
            QJsonArray{placement("angler", 0, "Anglerfish"), placement("squid", 120, "Giant Squid"),
                placement("angler", 240, "Anglerfish"), placement("vent", 360, "Hydrothermal Vent")}},
        {"waypoints", QJsonObject{{"routes", QJsonObject{{"r1", QJsonObject{{"routeName", "Dive"}}}}}}},
        {"playlists", QJsonObject{{"playlists", QJsonObject{}}}},
    };
    return ZAgentContext::buildSnapshot(live, false);
}

ZAgentSession fixtureSession()
{
    ZAgentSession s;
    s.setActiveEnv("deep_sea");
    s.setActiveItem("squid");
    s.setImageSources({"wikipedia", "tmdb"});
    s.setDtlOptions(QJsonObject{{"Role", QJsonArray{"Overview", "Deep Dive"}}, {"Flagged", QJsonArray{"None", 3}}});
    s.addTurn("user", "fill in the squid");
    return s;
}

void setProvider(const QVariant& provider)
{
    if (provider.isValid())
        QSettings().setValue("agent/provider", provider);
    else
        QSettings().remove("agent/provider");
}

QString golden(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(ZM_AGENT_GOLDEN_DIR "/") + name;
    if (qEnvironmentVariableIsSet("ZM_UPDATE_GOLDEN")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing golden file %1>").arg(path);
    return QString::fromUtf8(in.readAll());
}

const char* const OutputInstructions
    = "## Output Instructions\n\n"
      "Output ONLY a valid JSON array of command objects. No prose, no markdown fences, no explanation.\n"
      "Valid:   [{\"verb\":\"patchItem\",\"target\":\"my_item\",\"patch\":{...}}]\n"
      "Invalid: \"I will patch the item: [...]\"\n\n"
      "For any slot you cannot confidently fill, emit:\n"
      "{\"verb\":\"needsClarification\",\"gapType\":\"MISSING_TARGET\",\"context\":\"Which environment?\"}\n\n"
      "For conversational replies — questions about your capabilities, status questions, requests for more "
      "information before acting, or anything that is not a concrete Zelmor operation — emit a single chat command:\n"
      "[{\"verb\":\"chat\",\"message\":\"your reply here\"}]\n\n"
      "If you are a small local model (under 3B parameters) and a request requires deep knowledge, creativity, or "
      "nuanced judgement beyond your capability, say so honestly in the chat message rather than producing "
      "low-quality output. Example:\n"
      "[{\"verb\":\"chat\",\"message\":\"As a small local model I can handle basic metadata edits, but this request "
      "needs more capability than I have. Try a frontier model.\"}]\n\n"
      "Every element in the array must be a command object with a \"verb\" key.\n";

class SystemPrompt : public ::testing::Test
{
protected:
    void TearDown() override { setProvider({}); }
    QString prompt(AgentTaskCategory category, const ZAgentScope& scope = {}) const
    {
        return session.buildSystemPrompt(category, snapshot, scope);
    }
    ZAgentSession session = fixtureSession();
    QJsonObject snapshot = fixtureSnapshot();
};

} // namespace

TEST(ReferenceGuide, BeginsWithTheSchemaAndEndsWithTheSettings)
{
    const QString guide = ZAgentSession::referenceGuide();
    EXPECT_TRUE(guide.startsWith("## Command Schema (one example per verb)\n\n"));
    EXPECT_TRUE(guide.endsWith(ZAgentSettingsRegistry::toPromptSection()));
    EXPECT_TRUE(guide.contains("\n\n**Always Use Cloud AI**  key: `agent/forceCloud`"));
    EXPECT_TRUE(guide.endsWith("bypassing Tier 1 rule-matching entirely.\n\n"));
    EXPECT_FALSE(guide.contains("skip confirmation")) << "no text tells a model how to lower a safeguard";
    EXPECT_EQ(guide, ZAgentSession::referenceGuide()) << "no session or board data: always the same text";
    EXPECT_GT(guide.toUtf8().size(), 22000);
}

TEST(ReferenceGuide, BlocksInOrderEachEndingInABlankLine)
{
    using B = ZAgentGuide::Block;
    const struct
    {
        B block;
        const char* heading;
    } blocks[] = {
        {B::CommandSchema, "## Command Schema (one example per verb)"},
        {B::UuidReference, "## DataTag UUID Reference"},
        {B::HardConstraints, "## Hard Constraints — never violate these"},
        {B::FieldQualityRules, "## Field Quality Rules"},
        {B::AuditBehavior, "## Audit Behavior"},
        {B::LayoutDesign, "## Layout Design Principles"},
        {B::EnvironmentDesign, "## Environment Design Principles"},
        {B::ComposingEnvironment, "## Composing a themed environment"},
    };
    QString joined;
    for (const auto& b : blocks) {
        const QString text = ZAgentGuide::block(b.block);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(b.heading) + "\n\n")) << b.heading;
        EXPECT_TRUE(text.endsWith("\n\n") && !text.endsWith("\n\n\n")) << b.heading;
        joined += text;
    }
    EXPECT_EQ(joined + ZAgentSettingsRegistry::toPromptSection(), ZAgentSession::referenceGuide());
    // The blocks quoted word for word have their stored lengths.
    EXPECT_EQ(ZAgentGuide::block(B::HardConstraints).toUtf8().size(), 4394);
    EXPECT_EQ(ZAgentGuide::block(B::AuditBehavior).toUtf8().size(), 1042);
    EXPECT_EQ(ZAgentGuide::block(B::LayoutDesign).toUtf8().size(), 594);
    EXPECT_EQ(ZAgentGuide::block(B::EnvironmentDesign).toUtf8().size(), 2179);
}

TEST(ReferenceGuide, EverySchemaExampleIsOneCompactCommand)
{
    const QStringList lines = ZAgentGuide::block(ZAgentGuide::Block::CommandSchema).split('\n').mid(2);
    QStringList verbs;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("// "))
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(doc.isArray()) << line.toStdString();
        ASSERT_EQ(doc.array().size(), 1) << line.toStdString();
        const QJsonObject command = doc.array().first().toObject();
        ASSERT_TRUE(command.value("verb").isString()) << line.toStdString();
        EXPECT_EQ(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)).size(), line.size())
            << "compact: " << line.toStdString();
        verbs << command.value("verb").toString();
        EXPECT_FALSE(command.value("verb") == "adjustSetting"
            && ZAgentSettingsRegistry::isSafeguardKey(command.value("key").toString()))
            << "no example changes a safeguard: " << line.toStdString();
    }
    EXPECT_EQ(verbs.size(), 31);
    EXPECT_EQ(verbs.first(), "patchItem");
    EXPECT_EQ(verbs.last(), "needsClarification");
    const QSet<QString> distinct(verbs.begin(), verbs.end());
    EXPECT_EQ(distinct.size(), 25) << "patchItem, fetchMeta and adjustSetting have three examples each";
}

TEST_F(SystemPrompt, LocalSettingsPromptIsTheQuotedText)
{
    setProvider("local");
    const QString expected
        = QStringLiteral("You are the Zelmor agent. Translate the user's request into a JSON command array.\n"
                         "Output ONLY a valid JSON array of command objects with a \"verb\" key.\n"
                         "For conversational replies emit: [{\"verb\":\"chat\",\"message\":\"...\"}]\n\n"
                         "[{\"verb\":\"adjustSetting\",\"key\":\"performance/loadAllImagesInMemory\",\"value\":true}]\n"
                         "[{\"verb\":\"adjustSetting\",\"key\":\"agent/auditBatchLimit\",\"value\":25}]\n\n")
        + ZAgentSettingsRegistry::toPromptSection() + QString::fromUtf8(OutputInstructions);
    EXPECT_EQ(prompt(AgentTaskCategory::Settings), expected);
    EXPECT_EQ(session.buildSystemPrompt(AgentTaskCategory::Settings, {}, {}), expected)
        << "neither session context nor board";
}

TEST_F(SystemPrompt, LocalShapesMatchTheirGoldenTexts)
{
    setProvider("local");
    const struct
    {
        AgentTaskCategory category;
        const char* file;
    } cases[] = {
        {AgentTaskCategory::General, "local_general.txt"},
        {AgentTaskCategory::GuideQuestion, "local_guide.txt"},
        {AgentTaskCategory::Audit, "local_audit.txt"},
        {AgentTaskCategory::Images, "local_images.txt"},
        {AgentTaskCategory::Enrichment, "local_enrich.txt"},
        {AgentTaskCategory::Creative, "local_creative.txt"},
        {AgentTaskCategory::Search, "local_search.txt"},
    };
    for (const auto& c : cases) {
        const QString text = prompt(c.category);
        EXPECT_EQ(text, golden(c.file, text)) << c.file;
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(OutputInstructions))) << c.file;
    }
    EXPECT_EQ(prompt(AgentTaskCategory::Search), prompt(AgentTaskCategory::General));
    EXPECT_EQ(prompt(AgentTaskCategory(42)), prompt(AgentTaskCategory::General));
}

TEST_F(SystemPrompt, LocalShapesCarryTheirGuideBlocksVerbatim)
{
    setProvider("local");
    using B = ZAgentGuide::Block;
    const struct
    {
        AgentTaskCategory category;
        QList<B> blocks;
        QList<B> absent;
    } cases[] = {
        {AgentTaskCategory::Audit, {B::HardConstraints, B::FieldQualityRules, B::AuditBehavior},
            {B::LayoutDesign, B::CommandSchema}},
        {AgentTaskCategory::Enrichment, {B::HardConstraints, B::FieldQualityRules}, {B::AuditBehavior}},
        {AgentTaskCategory::Creative, {B::LayoutDesign, B::EnvironmentDesign}, {B::HardConstraints}},
        {AgentTaskCategory::General, {B::HardConstraints}, {B::FieldQualityRules}},
        {AgentTaskCategory::Images, {}, {B::HardConstraints}},
    };
    for (const auto& c : cases) {
        const QString text = prompt(c.category);
        for (B b : c.blocks)
            EXPECT_EQ(text.count(ZAgentGuide::block(b)), 1) << int(c.category) << " block " << int(b);
        for (B b : c.absent)
            EXPECT_FALSE(text.contains(ZAgentGuide::block(b).section('\n', 0, 0))) << int(c.category);
    }
}

TEST_F(SystemPrompt, CloudShapeForEveryProviderButExactlyLocal)
{
    setProvider("rules");
    const QString cloud = prompt(AgentTaskCategory::Settings);
    EXPECT_EQ(cloud, golden("cloud.txt", cloud));
    EXPECT_TRUE(cloud.contains(ZAgentSession::referenceGuide()));
    EXPECT_EQ(prompt(AgentTaskCategory::Audit), cloud) << "the cloud shape ignores the category";
    for (const QVariant& provider : {QVariant("Local"), QVariant(), QVariant("anthropic"), QVariant(" local")}) {
        setProvider(provider);
        EXPECT_EQ(prompt(AgentTaskCategory::Creative), cloud) << provider.toString().toStdString();
    }
}

// Given the model it goes to, the shape is that model's whatever the
// setting names: a local model in use under another provider's name gets
// the short shape.
TEST_F(SystemPrompt, TheShapeOfTheModelItGoesToWinsOverTheSetting)
{
    setProvider("local");
    const QString local = prompt(AgentTaskCategory::Creative);
    setProvider("rules");
    const QString cloud = prompt(AgentTaskCategory::Creative);
    ASSERT_NE(local, cloud);
    for (const QVariant& provider : {QVariant("rules"), QVariant("local"), QVariant("anthropic")}) {
        setProvider(provider);
        EXPECT_EQ(session.buildSystemPrompt(AgentTaskCategory::Creative, snapshot, {}, true), local)
            << provider.toString().toStdString();
        EXPECT_EQ(session.buildSystemPrompt(AgentTaskCategory::Creative, snapshot, {}, false), cloud)
            << provider.toString().toStdString();
    }
}

TEST_F(SystemPrompt, ItemsScopeListsOnlyTheSelectedItemsAndCountsCopies)
{
    ZAgentScope scope;
    scope.level = ZAgentScope::Items;
    scope.items = {"angler", "vent"};
    const QString cloud = prompt(AgentTaskCategory::General, scope);
    const qsizetype at = cloud.indexOf("## Environment Snapshot\n\n");
    ASSERT_GE(at, 0);
    const QString json = cloud.mid(at).section('\n', 4, 4);
    const QJsonObject piece = QJsonDocument::fromJson(json.toUtf8()).object();
    ASSERT_FALSE(piece.isEmpty()) << json.toStdString();
    QStringList names;
    for (const QJsonValue& item : piece["items"].toArray())
        names << item["filename"].toString();
    EXPECT_EQ(names, (QStringList{"angler", "angler", "vent"}));
    EXPECT_TRUE(json.contains(R"("env":{"filename":"deep_sea","label":"Deep Sea","bgFilename":"abyss.jpg",)"
                              R"("takeOffPct":100,"landingPct":25,"itemCount":3})"))
        << json.toStdString();
    EXPECT_EQ(piece["audit"].toObject()["placementCount"].toInt(), 4) << "the audit stays the whole board's";

    setProvider("local");
    EXPECT_TRUE(
        prompt(AgentTaskCategory::Audit, scope)
            .contains(
                "## Environment Context\n\n{\"env\":{\"filename\":\"deep_sea\",\"label\":\"Deep Sea\",\"bgFilename\":"
                "\"abyss.jpg\",\"takeOffPct\":100,\"landingPct\":25,\"itemCount\":3}}\n\n"));
}

TEST_F(SystemPrompt, MissingPiecesLeaveNoHeadings)
{
    snapshot = {};
    session = ZAgentSession();
    const QString cloud = prompt(AgentTaskCategory::General);
    EXPECT_FALSE(cloud.contains("## Environment Snapshot"));
    EXPECT_FALSE(cloud.contains("\n## Valid option values\n"));
    EXPECT_FALSE(cloud.contains("Active item"));
    EXPECT_TRUE(cloud.contains("## Session Context\n\nActive environment: \n\n## Conversation History"));
    setProvider("local");
    for (AgentTaskCategory c : {AgentTaskCategory::Audit, AgentTaskCategory::Creative, AgentTaskCategory::General})
        EXPECT_FALSE(prompt(c).contains("## Environment Context")) << int(c);

    EXPECT_EQ(ZAgentSession::envSummary({}), (QJsonObject{{"itemCount", 0}}));
    EXPECT_EQ(ZAgentSession::envContextSection({}), "");
}

TEST_F(SystemPrompt, SessionContextSection)
{
    EXPECT_EQ(session.sessionContextSection(),
        "## Session Context\n\nActive environment: deep_sea\nActive item (single-item scope): squid — unless "
        "the user explicitly names other targets, apply all operations to this item only.\nImage sources: "
        "wikipedia, tmdb\n\n## Valid option values\n\nFlagged: None | \nRole: Overview | Deep Dive\n\n");
}
