// The MCP host's canvas import and picture making reaching the agent dock of
// a real main window over a real local socket: what the card says, the
// files written once the user presses Apply, read back field by field, and
// that neither run claims an undo it cannot give.
#include "tst_agent_panel_mcp_fixture.h"

#include "ZCanvasImages.h"
#include "ZEnvJsonApi.h"
#include "ZGraphicsItem.h"

#include <QGraphicsScene>
#include <QImage>

#include <cmath>

using namespace PanelRun;

namespace {

const QString kNoMcpEntry = QStringLiteral("No change made over MCP is in this environment's undo history.");

std::shared_ptr<ZItem> readItem(const QString& name)
{
    return ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), name);
}

// The item's record as the library reads it, its picture flag left out.
QJsonObject recordWithoutPicture(const QString& name)
{
    QJsonObject record = ZItemJsonApi::loadItem(name, false);
    record.remove(QStringLiteral("hasImage"));
    return record;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24
        && std::abs(qBlue(a) - qBlue(b)) < 24;
}

class AgentPanelMcpTools : public AgentPanelMcpHost
{
protected:
    // The user lets changes through without asking: these two runs still
    // wait for Apply.
    bool askBeforeApply() const override { return false; }

    // Submits `tool`, checks the card shows `preview` and that nothing was
    // written before Apply, presses Apply and returns the finished state.
    QJsonObject applyOnTheCard(const QString& tool, const QJsonObject& arguments, const QString& preview)
    {
        const QMap<QString, QByteArray> before = AgentUndoTest::libraryBytes();
        const QJsonObject answer = call(tool, arguments);
        const QString runId = structuredOf(answer).value("runId").toString();
        EXPECT_FALSE(runId.isEmpty()) << textOf(answer).toStdString();
        EXPECT_EQ(structuredOf(answer).value("status").toString(), "awaiting_user");
        EXPECT_TRUE(transcriptText().endsWith("Claude Desktop wants to make changes:\n" + preview))
            << transcriptText().toStdString();
        EXPECT_EQ(AgentUndoTest::libraryBytes(), before) << "nothing before Apply";
        if (!cardButton("Apply")) {
            ADD_FAILURE() << "no Apply button on the card";
            return {};
        }
        QTest::mouseClick(cardButton("Apply"), Qt::LeftButton);
        EXPECT_TRUE(waitForStatus(runId, "done")) << QJsonDocument(runState(runId)).toJson().toStdString();
        flushDeletes();
        EXPECT_TRUE(panel->externalConfirmCard.isNull());
        return runState(runId);
    }

    // A run that cannot be undone leaves no entry: the history is as it
    // was, undo over MCP finds nothing to take back, and the run's journal
    // is gone.
    void expectNoUndo(const QJsonObject& state, qsizetype entriesBefore)
    {
        EXPECT_FALSE(state.contains("undoId")) << QJsonDocument(state).toJson().toStdString();
        EXPECT_FALSE(state.value("stopped").toBool());
        EXPECT_EQ(panel->session.undoHistory().size(), entriesBefore);
        const QJsonObject undone = call("undo", {});
        EXPECT_TRUE(undone.value("isError").toBool());
        EXPECT_EQ(textOf(undone), kNoMcpEntry);
        EXPECT_TRUE(journalFiles().isEmpty()) << journalFiles().join(", ").toStdString();
    }
};

TEST_F(AgentPanelMcpTools, ImportCanvasWritesANewBoardOfCardsOnceApplied)
{
    // An app hands over its files in the library's export folder.
    const QString folder = libraryFolder(QStringLiteral("mcp_exports")).absolutePath();
    const QString path = folder + QStringLiteral("/Ideas.canvas");
    const QByteArray canvas = R"({"nodes":[
        {"id":"n1","type":"text","text":"# Garden\nbeans and peas","x":0,"y":0,"width":240,"height":120},
        {"id":"n2","type":"text","text":"Shed","x":400,"y":200,"width":200,"height":160,"color":"4"}],
        "edges":[{"id":"e1","fromNode":"n1","toNode":"n2"}]})";
    ASSERT_TRUE(ZTest::writeAll(path, canvas));
    // The cards' texts live below the item folder, which the fixture does
    // not empty: an earlier run's texts would rename this run's.
    QDir texts(libraryFolder(QStringLiteral("itm/data")));
    for (const QString& old : texts.entryList({QStringLiteral("Plot - *.md")}, QDir::Files))
        texts.remove(old);
    const QMap<QString, QByteArray> library = AgentUndoTest::libraryBytes();
    const qsizetype entries = panel->session.undoHistory().size();

    const QJsonObject state = applyOnTheCard("import_canvas", {{"path", path}, {"name", "Plot"}},
        QStringLiteral("Create a new environment \"Plot\" from the JSON Canvas %1 — 2 node(s), 1 connection(s) (kept "
                       "for export, not drawn).\n\nCannot be undone — delete the environment to remove it.")
            .arg(path));
    EXPECT_TRUE(transcriptText().contains("import the JSON Canvas Ideas.canvas")) << transcriptText().toStdString();
    const QJsonArray results = state.value("results").toArray();
    ASSERT_EQ(results.size(), 1) << QJsonDocument(state).toJson().toStdString();
    const QJsonObject result = results.first().toObject();
    EXPECT_EQ(result.value("verb").toString(), "createEnv");
    EXPECT_EQ(result.value("status").toString(), "ok") << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(result.value("target").toString(), "Plot");
    EXPECT_EQ(result.value("message").toString(),
        "Imported as environment \"Plot\": 2 text, 0 file, 0 link, 0 group node(s); 1 connection(s) kept for export.");
    const QStringList items = {QStringLiteral("Plot - Garden"), QStringLiteral("Plot - Shed")};
    EXPECT_EQ(result.value("items").toArray(), QJsonArray::fromStringList(items));

    // The board places both cards at their canvas sizes over a background
    // written beside it, and keeps the canvas for a later export.
    const QJsonObject env = ZEnvJsonApi::loadEnv(QStringLiteral("Plot"));
    const QJsonArray placements = env.value("items").toArray();
    ASSERT_EQ(placements.size(), 2) << QJsonDocument(env).toJson().toStdString();
    const QList<QSize> sizes = {QSize(240, 120), QSize(200, 160)};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject placement = placements.at(i).toObject();
        EXPECT_EQ(placement.value("filename").toString(), items.at(i));
        EXPECT_EQ(QSize(placement.value("width").toInt(), placement.value("height").toInt()), sizes.at(i));
    }
    const QString background = env.value("bgFilename").toString();
    EXPECT_FALSE(QImage(libraryFolder(QStringLiteral("env")).filePath(background)).isNull())
        << background.toStdString();
    EXPECT_TRUE(
        ZEnvJsonApi::loadRoundTrip(QStringLiteral("Plot"), QStringLiteral("jsoncanvas")).contains(canvas.toBase64()));

    // Each card is a Markdown item with its text beside the library, its
    // node id, its title and its picture in every tier.
    const QStringList cardTexts = {QStringLiteral("# Garden\nbeans and peas"), QStringLiteral("Shed")};
    const QStringList titles = {QStringLiteral("Garden"), QStringLiteral("Shed")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(items.at(i).toStdString());
        const std::shared_ptr<ZItem> item = readItem(items.at(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->targetType, "document/e-book");
        EXPECT_EQ(item->target, items.at(i) + ".md");
        EXPECT_EQ(
            ZTest::readAll(libraryFolder(QStringLiteral("itm/data")).filePath(item->target)), cardTexts.at(i).toUtf8());
        EXPECT_EQ(item->settings.value("canvasNodeId").toString(), QStringLiteral("n%1").arg(i + 1));
        EXPECT_EQ(itemTitleValue(*item), titles.at(i));
        EXPECT_TRUE(item->hasImage);
        // Cards are drawn sharper than their board size.
        const double scale = ZCanvasImages::renderScale(sizes.at(i));
        EXPECT_EQ(item->loadTier(3).size(),
            QSize(int(std::ceil(sizes.at(i).width() * scale)), int(std::ceil(sizes.at(i).height() * scale))));
        for (int tier = 0; tier < ZItem::TierCount; ++tier)
            EXPECT_FALSE(item->loadTier(tier).isNull()) << "tier " << tier;
    }
    EXPECT_EQ(readItem(items.at(1))->settings.value("canvasColor").toString(), "4");

    // Nothing that was there before is touched.
    const QMap<QString, QByteArray> after = AgentUndoTest::libraryBytes();
    for (auto file = library.cbegin(); file != library.cend(); ++file)
        EXPECT_EQ(after.value(file.key()), file.value()) << file.key().toStdString();

    expectNoUndo(state, entries);
    EXPECT_FALSE(ZEnvJsonApi::loadEnv(QStringLiteral("Plot")).isEmpty());
    EXPECT_NE(readItem(items.at(0)), nullptr);
}

TEST_F(AgentPanelMcpTools, GenerateItemImageDrawsOnlyTheItemsItCanOnceApplied)
{
    // c and b show picture files, but b already has a picture; a opens a
    // video, whose picture only a viewer can capture.
    QImage source(640, 480, QImage::Format_RGB32);
    source.fill(Qt::yellow);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixel(x, y, qRgb(200, 0, 0));
    const QString file = ZTest::scratchDir(QStringLiteral("pictures")) + QStringLiteral("/shed photo.png");
    ASSERT_TRUE(source.save(file));
    QImage green(300, 200, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString greenFile = ZTest::scratchDir(QStringLiteral("pictures")) + QStringLiteral("/green.png");
    ASSERT_TRUE(green.save(greenFile));
    for (const auto& [name, target] :
        {std::pair{QStringLiteral("c"), file}, std::pair{QStringLiteral("b"), greenFile}}) {
        const std::shared_ptr<ZItem> item = readItem(name);
        ASSERT_NE(item, nullptr);
        item->target = target;
        ASSERT_TRUE(item->saveToDir(libraryFolder(QStringLiteral("itm"))));
    }
    QImage old(50, 50, QImage::Format_RGB32);
    old.fill(Qt::blue);
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("b"), old));
    const QJsonObject cBefore = recordWithoutPicture(QStringLiteral("c"));
    const QByteArray aBefore = ZTest::readAll(AgentUndoTest::itemPath("a"));
    const QByteArray bBefore = ZTest::readAll(AgentUndoTest::itemPath("b"));
    const qsizetype entries = panel->session.undoHistory().size();

    const QJsonObject state = applyOnTheCard("generate_item_image", {{"items", QJsonArray{"c", "b", "a.itm"}}},
        QStringLiteral("Make the image of 1 item(s) from its own content:\nTitle c\n2 item(s) left as they are.\n\n"
                       "Cannot be undone."));
    const QJsonArray expected{
        QJsonObject{{"verb", "setItemImage"}, {"target", "b"}, {"status", "error"},
            {"reason", "Title b: it already has an image (pass replaceExisting only if the user asked to replace it)"}},
        QJsonObject{{"verb", "setItemImage"}, {"target", "a"}, {"status", "error"},
            {"reason",
                "Title a: its picture is captured from the viewer — the user can do that with Generate Image "
                "in the item's edit dialog"}},
        QJsonObject{{"verb", "setItemImage"}, {"target", "c"}, {"status", "ok"}}};
    EXPECT_EQ(state.value("results").toArray(), expected) << QJsonDocument(state).toJson().toStdString();

    // c keeps every field and gains the file's picture in all four tiers.
    EXPECT_EQ(recordWithoutPicture(QStringLiteral("c")), cBefore);
    const std::shared_ptr<ZItem> drawn = readItem(QStringLiteral("c"));
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->hasImage);
    const QList<QSize> tiers = {QSize(256, 192), QSize(400, 300), QSize(640, 480), QSize(640, 480)};
    for (int tier = 0; tier < ZItem::TierCount; ++tier) {
        const QImage picture = drawn->loadTier(tier);
        ASSERT_EQ(picture.size(), tiers.at(tier)) << "tier " << tier;
        const double scale = picture.width() / 640.0;
        EXPECT_TRUE(near(picture.pixel(int(10 * scale), int(10 * scale)), qRgb(200, 0, 0))) << "tier " << tier;
        EXPECT_TRUE(near(picture.pixel(picture.width() - 5, picture.height() - 5), qRgb(255, 255, 0)))
            << "tier " << tier;
    }
    EXPECT_EQ(ZTest::readAll(AgentUndoTest::itemPath("a")), aBefore);
    EXPECT_EQ(ZTest::readAll(AgentUndoTest::itemPath("b")), bBefore);

    expectNoUndo(state, entries);
    EXPECT_TRUE(readItem(QStringLiteral("c"))->hasImage);
    EXPECT_EQ(readItem(QStringLiteral("c"))->loadTier(3).size(), QSize(640, 480));

    // Asked to replace it, b on the open board gets its file's picture, and
    // the board shows it.
    const QJsonObject replaced
        = applyOnTheCard("generate_item_image", {{"items", QJsonArray{"b"}}, {"replaceExisting", true}},
            QStringLiteral("Make the image of 1 item(s) from its own content:\nTitle b\n\nCannot be undone."));
    const QJsonArray replacedResults{QJsonObject{{"verb", "setItemImage"}, {"target", "b"}, {"status", "ok"}}};
    EXPECT_EQ(replaced.value("results").toArray(), replacedResults);
    EXPECT_EQ(readItem(QStringLiteral("b"))->loadTier(3).size(), QSize(300, 200));
    ZTest::pump();
    int shown = 0;
    for (QGraphicsItem* graphic : window->board()->scene()->items()) {
        auto* placed = dynamic_cast<ZGraphicsItem*>(graphic);
        if (!placed || !placed->item() || placed->item()->filename != QLatin1String("b"))
            continue;
        ++shown;
        const QImage picture = placed->item()->picture();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(near(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 255, 0)));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(panel->session.undoHistory().size(), entries);
}

} // namespace
