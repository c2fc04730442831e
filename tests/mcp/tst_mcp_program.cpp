// The built program as a user runs it, under the X server with "mcp/enabled"
// on and a board open, answering the official MCP SDK client through the
// built zelmor-mcp: what the tools answer is what the files hold, and a
// change request writes nothing.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProgramRig.h"
#include "ZTestSupport.h"
#include "ZTypedItems.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

namespace {

const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

// Runs the SDK client over `calls`, passed in a file: a call of megabytes
// does not fit in the environment. One result a call; a call the server
// refused as JSON-RPC prints {"thrown": {code, message}}.
QList<QJsonObject> callThroughFile(const QString& runtimeRoot, const QJsonArray& calls)
{
    const QString file = ZTest::scratchDir(QStringLiteral("calls")) + QStringLiteral("/calls.json");
    EXPECT_TRUE(ZTest::writeAll(file, QJsonDocument(calls).toJson(QJsonDocument::Compact)));
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_MCP_CLIENTS"), QStringLiteral(ZM_MCP_CLIENTS));
    env.insert(QStringLiteral("ZM_BRIDGE"), QStringLiteral(ZM_BRIDGE_PATH));
    env.insert(QStringLiteral("ZM_RUNTIME_ROOT"), runtimeRoot);
    env.insert(QStringLiteral("ZM_HOST_CALLS_FILE"), file);
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {QStringLiteral(ZM_HOST_SCRIPT)});
    EXPECT_TRUE(node.waitForFinished(300000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    QList<QJsonObject> results;
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            results.append(QJsonDocument::fromJson(line).object());
    }
    return results;
}

// The characters of an answer's text blocks, as a client holds them to the
// tool's declared result size.
qsizetype textChars(const QJsonObject& result)
{
    qsizetype chars = 0;
    for (const QJsonValue& block : result.value("content").toArray())
        chars += block.toObject().value("text").toString().size();
    return chars;
}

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

namespace {

// The largest query and plan an app may send are answered small, within the
// sizes the tools declare, and the same client goes on being answered: a
// query of megabytes is refused by its length, one past the line limit is
// answered under its id, and 200 commands with 30,000-character texts come
// back with each text quoted by its start. Over items another writer made.
TEST_F(ProgramMcp, TheLargestQueryAndPlanAreAnsweredSmallAndTheClientStaysConnected)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    QStringList names;
    QVariantHash titles;
    for (int i = 0; i < 200; ++i) {
        names.append(QStringLiteral("Film%1").arg(i));
        titles.insert(names.last(), QStringLiteral("Film number %1").arg(i));
    }
    ASSERT_TRUE(QDir().mkpath(ZTest::dataRoot() + QStringLiteral("/itm")));
    const QString written = TypedItems::writeWithPyQt6(ZTest::dataRoot() + QStringLiteral("/itm"), names, titles);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    QJsonArray placements;
    for (int i = 0; i < 200; ++i)
        placements.append(
            QJsonObject{{"filename", names.at(i)}, {"x", i * 60}, {"y", 0}, {"width", 50}, {"height", 40}});
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Films"}, {"items", placements}}));
    // Rows of long titles, which a search row shows by their start.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(
            ZItemJsonApi::saveItem({{"filename", QStringLiteral("Poster%1").arg(i)}, {"datatagFilename", "standard"},
                {"datatagValues", QJsonObject{{kTitle, QStringLiteral("Poster %1 ").arg(i) + QString(1000, 'p')}}}}));

    // The other test's unreadable item file keeps the running program from
    // indexing the library at all; this test is about the answers' sizes.
    QFile::remove(ZTest::dataRoot() + QStringLiteral("/itm/Broken.itm"));
    QString runtimeRoot;
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::prepare({}, &runtimeRoot, &env));
    QList<QJsonObject> results;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
        program, env, runtimeRoot, QStringLiteral("Films"), QJsonArray{"get_context", QJsonObject()}, &results));
    // The board brings the index up to date with the library after it opens.
    const QDeadlineTimer indexed(120000);
    while (ZMcpProgramRig::callOne(runtimeRoot, "search_items", {{"query", "Poster 199 "}})
                .value("structuredContent")
                .toObject()
                .value("count")
                .toInt()
            == 0
        && !indexed.hasExpired())
        QThread::msleep(200);

    QJsonArray commands;
    for (const QString& name : names)
        commands.append(QJsonObject{{"verb", "patchItem"}, {"target", name},
            {"patch", QJsonObject{{"datatagValues", QJsonObject{{"description", QString(30000, QLatin1Char('d'))}}}}}});
    const QJsonArray calls{QJsonArray{"search_items", QJsonObject{{"query", QString(1 << 20, QLatin1Char('q'))}}},
        QJsonArray{"search_items", QJsonObject{{"query", QString(16 << 20, QLatin1Char('q'))}}},
        QJsonArray{"plan",
            QJsonObject{{"commands", commands}, {"scope", QJsonObject{{"level", "environment"}, {"env", "Films"}}},
                {"intent", "describe every film"}}},
        QJsonArray{"search_items", QJsonObject{{"query", "Poster"}, {"limit", 200}}},
        QJsonArray{"get_context", QJsonObject()}};
    results = callThroughFile(runtimeRoot, calls);
    ASSERT_EQ(results.size(), calls.size());

    EXPECT_TRUE(results.at(0).value("isError").toBool());
    EXPECT_EQ(mcpResultText(results.at(0)),
        "query is 1048576 characters long; search with at most 2000 (a few words match best).");
    EXPECT_EQ(results.at(1).value("thrown").toObject().value("code").toInt(), -32600)
        << QJsonDocument(results.at(1)).toJson().left(300).toStdString();
    EXPECT_TRUE(results.at(1).value("thrown").toObject().value("message").toString().contains("Request too large"));

    const QJsonObject plan = results.at(2).value("structuredContent").toObject();
    EXPECT_FALSE(plan.value("planId").toString().isEmpty()) << mcpResultText(results.at(2)).left(300).toStdString();
    EXPECT_LE(textChars(results.at(2)), 200000);
    EXPECT_EQ(plan.value("commandsShortened").toInt(), 200);
    const QJsonArray echoed = plan.value("commands").toArray();
    ASSERT_FALSE(echoed.isEmpty());
    EXPECT_EQ(echoed.size() + plan.value("commandsTruncated").toInt(), 200);

    const QJsonObject found = results.at(3).value("structuredContent").toObject();
    EXPECT_EQ(found.value("query").toString(), "Poster");
    ASSERT_EQ(found.value("items").toArray().size(), 200) << mcpResultText(results.at(3)).left(400).toStdString();
    EXPECT_EQ(found.value("items").toArray().first().toObject().value("title").toString().size(), 300);
    EXPECT_LE(textChars(results.at(3)), 100000);
    EXPECT_EQ(results.at(4).value("structuredContent").toObject().value("activeEnvironment").toString(), "Films")
        << "the client is still answered";
}

} // namespace

namespace {

// The answer with every quoted path put as '…': what is left is what the
// app learns beyond the path it sent.
QString withoutPaths(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    QString out = text;
    return out.replace(quoted, QStringLiteral("'…'"));
}

// An app driving the real program through zelmor-mcp learns nothing of a
// path outside the library and the user's folders: a picture, another file,
// a folder and nothing at all get the same answer, from the file tool, the
// canvas import and a plan's setItemImage alike; inside the library it is
// told what is wrong. Over an item another writer made.
TEST_F(ProgramMcp, AnAppLearnsNothingOfFilesOutsideTheLibrary)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    ASSERT_TRUE(QDir().mkpath(ZTest::dataRoot() + QStringLiteral("/itm")));
    const QString written = TypedItems::writeWithPyQt6(ZTest::dataRoot() + QStringLiteral("/itm"), {"typed"});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Desk"},
        {"items", QJsonArray{QJsonObject{{"filename", "typed"}, {"x", 0}, {"y", 0}, {"width", 50}, {"height", 40}}}}}));
    QFile::remove(ZTest::dataRoot() + QStringLiteral("/itm/Broken.itm"));
    const QByteArray itemBefore = ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/typed.itm"));

    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString elsewhere = ZTest::scratchDir(QStringLiteral("elsewhere"));
    const QString exports = ZTest::dataRoot() + QStringLiteral("/mcp_exports");
    ASSERT_TRUE(QDir().mkpath(exports));
    for (const QString& folder : {elsewhere, exports}) {
        ASSERT_TRUE(picture.save(folder + "/p.png"));
        ASSERT_TRUE(ZTest::writeAll(folder + "/words.png", "just words"));
        ASSERT_TRUE(ZTest::writeAll(folder + "/p.canvas", R"({"nodes":[]})"));
    }
    const QStringList outside{elsewhere + "/p.png", elsewhere + "/words.png", elsewhere + "/missing.png", elsewhere};
    QJsonArray calls;
    for (const QString& path : outside)
        calls.append(QJsonArray{"set_item_image_from_file", QJsonObject{{"item", "typed"}, {"path", path}}});
    for (const QString& path : {elsewhere + "/p.canvas", elsewhere + "/missing.canvas"})
        calls.append(QJsonArray{"import_canvas", QJsonObject{{"path", path}}});
    for (const QString& path : {elsewhere + "/p.png", elsewhere + "/missing.png"}) {
        calls.append(QJsonArray{"plan",
            QJsonObject{
                {"commands", QJsonArray{QJsonObject{{"verb", "setItemImage"}, {"target", "typed"}, {"path", path}}}},
                {"scope", QJsonObject{{"level", "environment"}, {"env", "Desk"}}}, {"intent", "set the picture"}}});
    }
    const qsizetype inside = calls.size();
    for (const QString& name : {"missing.png", "words.png", "p.png"})
        calls.append(
            QJsonArray{"set_item_image_from_file", QJsonObject{{"item", "typed"}, {"path", exports + "/" + name}}});

    QString runtimeRoot;
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::prepare({}, &runtimeRoot, &env));
    QList<QJsonObject> results;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
        program, env, runtimeRoot, QStringLiteral("Desk"), QJsonArray{"get_context", QJsonObject()}, &results));
    QString error;
    results = ZMcpProgramRig::callThroughBridge(runtimeRoot, calls, &error);
    ASSERT_EQ(results.size(), calls.size()) << error.toStdString();

    const QString first = withoutPaths(mcpResultText(results.at(0)));
    EXPECT_TRUE(first.startsWith("Zelmor does not read '…' for an outside app")) << first.toStdString();
    for (qsizetype i = 0; i < 6; ++i) {
        EXPECT_TRUE(results.at(i).value("isError").toBool()) << i;
        EXPECT_EQ(withoutPaths(mcpResultText(results.at(i))), first) << i;
    }
    QStringList planErrors;
    for (qsizetype i = 6; i < 8; ++i) {
        const QJsonArray errors = results.at(i).value("structuredContent").toObject().value("errors").toArray();
        ASSERT_EQ(errors.size(), 1) << mcpResultText(results.at(i)).left(300).toStdString();
        planErrors.append(withoutPaths(errors.first().toObject().value("error").toString()));
    }
    EXPECT_EQ(planErrors.at(0), "'…': " + first);
    EXPECT_EQ(planErrors.at(1), planErrors.at(0));

    EXPECT_EQ(withoutPaths(mcpResultText(results.at(inside))), "No file at '…' (give an absolute path).");
    EXPECT_EQ(withoutPaths(mcpResultText(results.at(inside + 1))), "'…' is not an image Zelmor can read.");
    EXPECT_FALSE(results.at(inside + 2).value("isError").toBool())
        << mcpResultText(results.at(inside + 2)).toStdString();
    EXPECT_EQ(results.at(inside + 2).value("structuredContent").toObject().value("status").toString(), "awaiting_user");
    EXPECT_EQ(ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/typed.itm")), itemBefore)
        << "nothing is written before the user approves";
}

} // namespace
