// The official MCP SDK client, through the built zelmor-mcp, against the
// program's real MCP host over a library written by the exchange writers:
// what the tools answer is what the files hold.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZLocalEndpoint.h"
#include "ZMcpHost.h"
#include "ZMcpTestWindows.h"
#include "ZMcpWire.h"
#include "ZTestHooks.h"
#include "ZTestMcpWire.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key under which an item's title is stored in datatagValues; get_environment gives the value
// back as "title".
const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

// Runs the SDK client over `calls` against the host on this thread; one
// result a call. The calls go through a file: a megabyte argument does not
// fit in the environment.
QList<QJsonObject> runClient(const QString& root, const QJsonArray& calls)
{
    // Returns the results in the order of the calls, so result i answers calls.at(i). The checks
    // are EXPECT and not ASSERT, because googletest's fatal checks need a function that returns
    // void.
    const QString file = ZTest::scratchDir(QStringLiteral("calls")) + QStringLiteral("/calls.json");
    EXPECT_TRUE(ZTest::writeAll(file, QJsonDocument(calls).toJson(QJsonDocument::Compact)));
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_MCP_CLIENTS"), QStringLiteral(ZM_MCP_CLIENTS));
    env.insert(QStringLiteral("ZM_BRIDGE"), QStringLiteral(ZM_BRIDGE_PATH));
    env.insert(QStringLiteral("ZM_RUNTIME_ROOT"), root);
    env.insert(QStringLiteral("ZM_HOST_CALLS_FILE"), file);
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {QStringLiteral(ZM_HOST_SCRIPT)});
    EXPECT_TRUE(node.waitForStarted(20000));
    // The host answers on this thread: run the event loop until node ends.
    QDeadlineTimer deadline(180000);
    QTimer wake;
    // Wakes the loop while node is silent, so the deadline is still checked.
    wake.start(50);
    while (node.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(node.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    QList<QJsonObject> results;
    // The script prints one JSON object a line. The empty piece after the last newline is skipped;
    // a line of anything else becomes an empty object and still counts, so callers compare the
    // number of results first.
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            results.append(QJsonDocument::fromJson(line).object());
    }
    return results;
}

// A missing step on the way gives an empty string rather than a crash, so a reply of the wrong
// shape shows up as a failed comparison.
QString firstText(const QJsonObject& result)
{
    return result.value("content").toArray().first().toObject().value("text").toString();
}

TEST(McpHostSdk, TheSdkClientReadsTheLibraryThroughTheBridge)
{
    const QString clients = QStringLiteral(ZM_MCP_CLIENTS);
    ASSERT_TRUE(QFile::exists(clients + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the pinned MCP clients are not installed; run through ctest";

    // The library.
    ASSERT_TRUE(ZItemJsonApi::saveItem(
        {{"filename", "Lamp"}, {"label", "Lamp label"}, {"datatagValues", QJsonObject{{kTitle, "Brass lamp"}}}}));
    // Wider than the 768 pixels checked further down, so the size limit has something to act on,
    // and half transparent, so a lost alpha channel is noticed.
    QImage picture(1600, 400, QImage::Format_ARGB32);
    picture.fill(QColor(0, 128, 0, 90));
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Lamp"), picture));
    ASSERT_TRUE(ZItemJsonApi::saveTemplate({{"filename", "Base"}, {"label", "Base label"}}));
    // More placements than one page holds, with x counting up from 0.
    QJsonArray placements;
    for (int i = 0; i < 120; ++i)
        placements.append(QJsonObject{{"filename", "Lamp"}, {"x", i}, {"y", 0}, {"width", 50}, {"height", 40}});
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"}, {"items", placements}}));
    // Taken after the last change the test itself makes to Lamp, so a later difference can only
    // come from the calls.
    const QHash<QString, QByteArray> itemBytes
        = {{"Lamp", ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/Lamp.itm"))}};

    // The host, on a runtime folder of its own, with one open board.
    const QString root = ZTest::usePrivateRuntime();
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    TestWindows windows;
    // No file of this name is saved, so the board can only be answered from the window. Its single
    // item at x 9 and the modified flag are what the reply has to show.
    TestWindow* live = windows.add(QStringLiteral("Live board"));
    live->modified = true;
    live->live = {{"filename", "Live board"},
        {"items", QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 9}, {"y", 9}, {"width", 10}, {"height", 10}}}}};
    ZMcpHost host(nullptr);
    host.applySettings();
    ASSERT_TRUE(host.isListening());

    // Each entry is a tool name and its arguments. The checks below go by position, so a call
    // added in the middle moves the indexes after it.
    const QJsonArray calls{QJsonArray{"list_environments", QJsonObject()},
        QJsonArray{"get_environment", QJsonObject{{"env", "studio.ENV"}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "Studio.ENV"}, {"offset", 100}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "LIVE BOARD"}}},
        QJsonArray{"get_item", QJsonObject{{"name", "Lamp"}, {"includeImage", true}}},
        QJsonArray{"list_templates", QJsonObject()},
        QJsonArray{"set_item_image_from_file", QJsonObject{{"item", "Lamp"}, {"path", "/etc/hostname"}}}};
    const QList<QJsonObject> results = runClient(root, calls);
    // Fatal, because the checks after it index into results and would run past the end of a
    // shorter list.
    ASSERT_EQ(results.size(), calls.size());
    const auto structured = [&results](int i) { return results.at(i).value("structuredContent").toObject(); };

    // The expected list is read straight from the library, so the bridge and the host may neither
    // drop nor change an entry.
    EXPECT_EQ(structured(0).value("environments").toArray(), ZEnvJsonApi::listEnvironments());
    // Linux file names are case-sensitive: the file is found by its exact name only.
    EXPECT_TRUE(results.at(1).value("isError").toBool());
    // The ending is cut in any case, but the name keeps the case it came in: "studio.ENV" is
    // looked up as 'studio' and misses the file Studio, while "Studio.ENV" in the next call finds
    // it.
    EXPECT_EQ(results.at(1).value("content").toArray().first().toObject().value("text").toString(),
        QStringLiteral("No environment named 'studio'. list_environments shows them all."));
    const QJsonObject page = structured(2);
    EXPECT_EQ(page.value("itemCount").toInt(), 120);
    // Offset 100 of 120 leaves 20 items. That is the end of the board, so no nextOffset may be
    // offered; one would send a client after an empty page.
    EXPECT_EQ(page.value("offset").toInt(), 100);
    EXPECT_EQ(page.value("items").toArray().size(), 20);
    EXPECT_FALSE(page.contains("nextOffset"));
    // The title comes from the item's own file, by way of the value stored under kTitle, and not
    // from its label, "Lamp label".
    EXPECT_EQ(page.value("items").toArray().first().toObject().value("title").toString(), QStringLiteral("Brass lamp"));
    // An open window's board is matched in any case and read live.
    const QJsonObject board = structured(3);
    EXPECT_TRUE(board.value("live").toBool());
    EXPECT_TRUE(board.value("unsavedChanges").toBool());
    EXPECT_EQ(board.value("items").toArray().first().toObject().value("x").toInt(), 9);

    const QJsonObject item = structured(4);
    EXPECT_EQ(item.value("label").toString(), QStringLiteral("Lamp label"));
    // Compared as a JSON value because toBool() would also give false if the field were missing.
    EXPECT_EQ(item.value("hasCustomIcon"), QJsonValue(false));
    const QJsonArray content = results.at(4).value("content").toArray();
    // The text comes first and the picture second, so the image is the block at index 1.
    ASSERT_EQ(content.size(), 2);
    const QJsonObject block = content.at(1).toObject();
    EXPECT_EQ(block.value("mimeType").toString(), QStringLiteral("image/png"));
    const QImage sent = QImage::fromData(QByteArray::fromBase64(block.value("data").toString().toLatin1()));
    EXPECT_LE(std::max(sent.width(), sent.height()), 768);
    EXPECT_TRUE(sent.hasAlphaChannel());
    const QImage stored = QImage::fromData(QByteArray::fromBase64(
        ZItemJsonApi::loadItem(QStringLiteral("Lamp"), true).value("imageBase64").toString().toLatin1()));
    // A stored picture beyond 768 pixels has to be scaled for sending and cannot match exactly, so
    // only a smaller one is compared. Both are brought to one format first, since QImage's
    // comparison also depends on the format.
    if (std::max(stored.width(), stored.height()) <= 768) {
        EXPECT_EQ(sent.convertToFormat(QImage::Format_ARGB32), stored.convertToFormat(QImage::Format_ARGB32))
            << "a small picture arrives exactly, alpha included";
    }

    // The whole array is compared, so a further template or an extra field would fail as well.
    EXPECT_EQ(structured(5).value("templates").toArray(),
        QJsonArray({QJsonObject{{"label", "Base label"}, {"name", "Base"}}}));
    // The refusal alone would not show that nothing was written, so the item file is compared byte
    // for byte too.
    EXPECT_TRUE(results.at(6).value("isError").toBool());
    EXPECT_EQ(ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/itm/Lamp.itm")), itemBytes.value("Lamp"))
        << "a change request leaves every item file as it was";

    QSettings().remove(QStringLiteral("mcp"));
    ZTestHooks::setLocalEndpointRoots(QString(), QString());
}

// What the SDK client gets back stays small and true whatever it sends: a
// name of megabytes is quoted by its start (an answer over 10 MiB would
// close this client's transport for good), a NUL in a query is refused, a
// damaged board says so, a refused setting key suggests no safeguard, and
// an answer over the tool's declared size is refused as such.
TEST(McpHostSdk, RefusalsStayShortAndAnswersKeepToTheirDeclaredSize)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";

    // Ten placements, each of an item that exists, so a shorter count or a note can only come from
    // the damage done to the file below.
    QJsonArray placements;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("Item%1").arg(i);
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", name}}));
        placements.append(QJsonObject{{"filename", name}, {"x", i * 60}, {"y", 0}, {"width", 50}, {"height", 40}});
    }
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Whole"}, {"items", placements}}));
    // The damaged board is this same content less its last 5 bytes; the whole one stays beside it
    // for comparison.
    const QByteArray whole = ZTest::readAll(ZTest::dataRoot() + QStringLiteral("/env/Whole.env"));
    // Cut inside the last placement's geometry, after its name.
    ASSERT_TRUE(ZTest::writeAll(ZTest::dataRoot() + QStringLiteral("/env/Damaged.env"), whole.left(whole.size() - 5)));
    // An item whose answer is longer than get_item may return.
    ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Long"}, {"label", QString(250000, QLatin1Char('L'))}}));

    const QString root = ZTest::usePrivateRuntime();
    QSettings().setValue(QStringLiteral("mcp/enabled"), true);
    TestWindows windows;
    TestPanel panel;
    windows.add(QStringLiteral("Live board"), &panel);
    ZMcpHost host(nullptr);
    host.applySettings();
    ASSERT_TRUE(host.isListening());

    // 1 << 20 is 1,048,576 characters of one byte each. 12 << 20 is 12,582,912, more than the
    // client's 10 MiB (10,485,760), so quoting that name in full would end the connection.
    const QString mebibyte(1 << 20, QLatin1Char('n'));
    const QString beyondTheClientsBuffer(12 << 20, QLatin1Char('n'));
    // Builds a plan of one command in which only the key differs, so a difference between the
    // answers comes from the key.
    const auto adjust = [](const char* key) {
        return QJsonObject{{"commands", QJsonArray{QJsonObject{{"verb", "adjustSetting"}, {"key", key}, {"value", 5}}}},
            {"scope", QJsonObject{{"level", "global"}}}, {"intent", "tune a setting"}};
    };
    // The huge names come first on purpose: if an answer to them broke the transport, the calls
    // after them would have no result.
    const QJsonArray calls{QJsonArray{"get_item", QJsonObject{{"name", mebibyte}}},
        QJsonArray{"get_item", QJsonObject{{"name", beyondTheClientsBuffer}}},
        QJsonArray{"get_environment", QJsonObject{{"env", mebibyte}}},
        QJsonArray{"search_items", QJsonObject{{"query", QStringLiteral("a") + QChar(0) + QStringLiteral("zzzz")}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "Damaged"}}},
        QJsonArray{"get_environment", QJsonObject{{"env", "Whole"}}},
        QJsonArray{"plan", adjust("Agent/ConfirmThreshold")}, QJsonArray{"plan", adjust("agent/confirmTreshold")},
        QJsonArray{"plan", adjust("darkMod")}, QJsonArray{"get_item", QJsonObject{{"name", "Long"}}},
        QJsonArray{"list_environments", QJsonObject()},
        QJsonArray{"plan",
            QJsonObject{{"commands", QJsonArray{QJsonObject{{"verb", mebibyte}}}},
                {"scope", QJsonObject{{"level", "global"}}}, {"intent", "x"}}}};
    const QList<QJsonObject> results = runClient(root, calls);
    ASSERT_EQ(results.size(), calls.size()) << "every call after the long ones is still answered";

    // A quoted name is cut to 60 characters: 57 of its own and three dots.
    const QString cut = QString(57, QLatin1Char('n')) + QStringLiteral("...");
    // One name is twelve times as long as the other, yet the two answers must be the same to the
    // letter.
    for (int i : {0, 1}) {
        EXPECT_TRUE(results.at(i).value("isError").toBool());
        EXPECT_EQ(firstText(results.at(i)),
            QStringLiteral("'%1' is not a valid item name — give the base name only (no folders, drive or path "
                           "separators).")
                .arg(cut));
    }
    EXPECT_TRUE(firstText(results.at(2)).startsWith(QStringLiteral("'%1' is not a valid environment name").arg(cut)));
    // Measures the whole result and not just its text, so the name cannot come back at full length
    // in some other field either.
    EXPECT_LT(QJsonDocument(results.at(2)).toJson().size(), 1000);

    EXPECT_TRUE(results.at(3).value("isError").toBool());
    EXPECT_EQ(firstText(results.at(3)),
        QStringLiteral("query contains a NUL character, which no item text holds; leave it out."));

    // The cut falls after the tenth placement's name, so that item still counts and the note says
    // 10, not 9.
    const QJsonObject damaged = results.at(4).value("structuredContent").toObject();
    EXPECT_EQ(damaged.value("note").toString(), QStringLiteral("Only part of this file could be read (10 items)."))
        << QJsonDocument(damaged).toJson().left(600).toStdString();
    // The counterpart to the damaged board: a note added to every answer would pass the check
    // above but fail here.
    EXPECT_FALSE(results.at(5).value("structuredContent").toObject().contains("note")) << "a whole board has no note";

    // Takes the first error of a plan's answer. A missing field on the way gives an empty string,
    // which then fails the comparison.
    const auto planError = [&results](int i) {
        return results.at(i)
            .value("structuredContent")
            .toObject()
            .value("errors")
            .toArray()
            .first()["error"]
            .toString();
    };
    // Full equality matters here: it rules out anything added after the key, a suggestion
    // included.
    EXPECT_EQ(planError(6), QStringLiteral("setting key not allowed: 'Agent/ConfirmThreshold'"))
        << QJsonDocument(results.at(6)).toJson().toStdString();
    // The misspelt key is one letter short of a real setting's name and still gets no "did you
    // mean". The hint for 'darkMod' below shows that suggestions do work for ordinary settings.
    EXPECT_EQ(planError(7), QStringLiteral("setting key not allowed: 'agent/confirmTreshold'"));
    EXPECT_EQ(planError(8), QStringLiteral("setting key not allowed: 'darkMod' — did you mean 'darkMode'?"));

    EXPECT_TRUE(results.at(9).value("isError").toBool());
    // The label alone has 250,000 characters, over the 200,000 the tool may return. The answer is
    // replaced by an error that gives the limit, not cut short.
    EXPECT_TRUE(firstText(results.at(9)).startsWith(QStringLiteral("The answer of get_item would be ")))
        << firstText(results.at(9)).left(200).toStdString();
    EXPECT_TRUE(firstText(results.at(9)).contains(QStringLiteral("more than the 200000 this tool may return")));
    // An ordinary call straight after the oversized answer still succeeds, so the refusal
    // concerned that one answer and not the connection.
    EXPECT_FALSE(results.at(10).value("isError").toBool());
    const QString verbError = planError(11);
    // The verb is a mebibyte long, so only the start of the message is compared; the limit of 500
    // characters shows that the verb was cut when quoted.
    EXPECT_TRUE(verbError.startsWith(QStringLiteral("unknown verb: 'nnn"))) << verbError.left(100).toStdString();
    EXPECT_LE(verbError.size(), 500);

    // The setting and the folder override are shared by the whole process, so they are taken back
    // for the tests that follow.
    QSettings().remove(QStringLiteral("mcp"));
    ZTestHooks::setLocalEndpointRoots(QString(), QString());
}

} // namespace
