// The built program as a user runs it, under the X server with "mcp/enabled"
// on and a board open, answering the official MCP SDK client through the
// built zelmor-mcp: what the tools answer is what the files hold, and a
// change request writes nothing.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProgramRig.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

class ProgramMcp : public ::testing::Test
{
protected:
    void TearDown() override { ZMcpProgramRig::stop(program); }
    QProcess program;
};

TEST_F(ProgramMcp, TheRunningProgramAnswersTheSdkClient)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";

    // The library, written through the JSON writers an outside app uses.
    ASSERT_TRUE(ZItemJsonApi::saveItem(
        {{"filename", "Lamp"}, {"label", "Lamp label"}, {"datatagValues", QJsonObject{{kTitle, "Brass lamp"}}}}));
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(QColor(0, 128, 0, 90));
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Lamp"), picture));
    ASSERT_TRUE(ZItemJsonApi::saveTemplate({{"filename", "Base"}, {"label", "Base label"}}));
    QJsonArray placements;
    for (int i = 0; i < 120; ++i)
        placements.append(QJsonObject{{"filename", "Lamp"}, {"x", i * 60}, {"y", 0}, {"width", 50}, {"height", 40}});
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"}, {"items", placements}}));
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Shelf"}, {"items", QJsonArray{placements.first()}}}));
    const QByteArray itemBytes = ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/Lamp.itm"));
    // An item file that is there but cannot be read.
    const QString broken = ZTest::dataRoot() + QStringLiteral("/itm/Broken.itm");
    ASSERT_TRUE(ZTest::writeAll(broken, QByteArrayLiteral("not an item file at all")));

    // The program's own settings and socket folder, apart from every other test.
    QString runtimeRoot;
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::prepare({}, &runtimeRoot, &env));
    QList<QJsonObject> results;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
        program, env, runtimeRoot, QStringLiteral("Studio"), QJsonArray{"list_environments", QJsonObject()}, &results));
    EXPECT_EQ(results.first().value("structuredContent").toObject().value("environments").toArray(),
        ZEnvJsonApi::listEnvironments());

    const QJsonArray calls{QJsonArray{"get_environment", QJsonObject{{"env", "studio"}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "Studio.ENV"}, {"offset", 100}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "Shelf.env"}}},
        QJsonArray{"get_item", QJsonObject{{"name", "Lamp"}, {"includeImage", true}}},
        QJsonArray{"list_templates", QJsonObject()},
        QJsonArray{"set_item_image_from_file", QJsonObject{{"item", "Lamp"}, {"path", "/etc/hostname"}}},
        QJsonArray{"get_item", QJsonObject{{"name", "Broken"}}}};
    QString error;
    results = ZMcpProgramRig::callThroughBridge(runtimeRoot, calls, &error);
    ASSERT_EQ(results.size(), calls.size()) << error.toStdString();
    const auto structured = [&results](int i) { return results.at(i).value("structuredContent").toObject(); };

    // The open board is matched in any case and read live from its window.
    const QJsonObject live = structured(0);
    EXPECT_TRUE(live.value("live").toBool()) << QJsonDocument(results.at(0)).toJson().left(400).toStdString();
    EXPECT_EQ(live.value("itemCount").toInt(), 120);
    EXPECT_EQ(live.value("nextOffset").toInt(), 100);
    const QJsonObject page = structured(1);
    EXPECT_EQ(page.value("offset").toInt(), 100);
    EXPECT_EQ(page.value("items").toArray().size(), 20);
    EXPECT_FALSE(page.contains("nextOffset"));
    EXPECT_EQ(page.value("items").toArray().first().toObject().value("title").toString(), QStringLiteral("Brass lamp"));
    // A board no window shows is read from its file.
    EXPECT_FALSE(structured(2).value("live").toBool());
    EXPECT_EQ(structured(2).value("itemCount").toInt(), 1);

    const QJsonObject item = structured(3);
    EXPECT_EQ(item.value("label").toString(), QStringLiteral("Lamp label"));
    EXPECT_EQ(item.value("hasCustomIcon"), QJsonValue(false));
    const QJsonArray content = results.at(3).value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    const QImage sent
        = QImage::fromData(QByteArray::fromBase64(content.at(1).toObject().value("data").toString().toLatin1()));
    EXPECT_EQ(sent.size(), QSize(300, 200));
    EXPECT_TRUE(sent.hasAlphaChannel());
    EXPECT_EQ(sent.convertToFormat(QImage::Format_ARGB32), picture) << "a small picture arrives exactly";

    EXPECT_EQ(structured(4).value("templates").toArray(),
        QJsonArray({QJsonObject{{"label", "Base label"}, {"name", "Base"}}}));
    EXPECT_TRUE(results.at(5).value("isError").toBool());
    EXPECT_EQ(ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/Lamp.itm")), itemBytes)
        << "a change request leaves the item file as it was";

    // An unreadable item is not called a missing one.
    EXPECT_TRUE(results.at(6).value("isError").toBool());
    EXPECT_EQ(results.at(6).value("content").toArray().first().toObject().value("text").toString(),
        QStringLiteral("The item file %1 exists but could not be read: it is damaged, from an incompatible version, "
                       "or not readable by this user. Restore it from a backup or replace it; its name stays taken "
                       "until then.")
            .arg(broken));
}

} // namespace
