// The read tools over a small library written by the program's own writers,
// with fake windows standing in for the open boards.
#include "ZAgentSession.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZMcpHost.h"
#include "ZMcpTestResults.h"
#include "ZMcpTestWindows.h"
#include "ZMcpToolNames.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItem>

#include <optional>

namespace {

// Calls the read tools through one ZMcpHost and compares their JSON answers, and the wording of
// their refusals, with fixed expectations. The suite setup writes a small library once, and the
// tests then read boards, items and templates from it. Each test has its own set of fake windows,
// so it starts with none added and decides which boards count as open. Answers go through helpers
// that first check success or failure and then hand back the part to compare. Tests may add items
// to the shared library, but a further board would change the environment list that one test
// compares in full.
const char* const kTitle = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";
const char* const kDescription = "9a2490d8-09ad-4708-8a88-5e878dc02ef8";

// The answer is filled by a callback that captures a local by reference, so this works only when
// callTool answers before it returns. For a tool that answered later, the caller would get an
// empty object and the callback would write to a variable that is gone.
QJsonObject call(const QString& name, const QJsonObject& arguments = {})
{
    // Built on the first call and kept until the program ends, so all tests of this program part
    // talk to the same host. Anything the host remembers carries over from one test to the next.
    static ZMcpHost host(nullptr);
    QJsonObject answer;
    host.callTool(name, arguments, QString(), [&](const QJsonObject& result) { answer = result; });
    return answer;
}

// Uses EXPECT because gtest's ASSERT macros need a void function, so after an unexpected error the
// test goes on with whatever object is there. An answer without isError counts as a success, since
// toBool() on a missing value gives false.
QJsonObject structured(const QJsonObject& result)
{
    EXPECT_FALSE(result.value(QStringLiteral("isError")).toBool())
        << QJsonDocument(result).toJson().left(400).toStdString();
    // A missing structuredContent becomes an empty object, whose fields read as 0, false or an
    // empty string. Where absence must be told from such a value, the tests ask contains() or
    // compare with a QJsonValue.
    return result.value(QStringLiteral("structuredContent")).toObject();
}

// The counterpart of structured() for refusals: a missing isError fails here, as toBool() then
// gives false.
QString errorText(const QJsonObject& result)
{
    EXPECT_TRUE(result.value(QStringLiteral("isError")).toBool());
    return mcpResultText(result);
}

// Only the file and x vary, so x serves the tests as the mark by which they recognise a placement.
QJsonObject placement(const QString& file, int x)
{
    return {{"filename", file}, {"x", x}, {"y", 10}, {"width", 120}, {"height", 90}, {"scale", 1.0}};
}

// Items Lamp, Chair and Rug; "Board" places them 250 times (Lamp once, then
// Chair and Rug in turn) plus one placement of an item without a file.
class McpReadTools : public ::testing::Test
{
protected:
    // gtest runs this once, before the first test of the suite, so the tests share these files and
    // must not depend on finding them rewritten.
    static void SetUpTestSuite()
    {
        // The label and the title differ on purpose of comparison: a test that sees "Brass lamp"
        // knows it got the title value, and one that sees "lamp label" knows it got the label.
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Lamp"}, {"label", "lamp label"},
            {"datatagValues", QJsonObject{{kTitle, "Brass lamp"}, {kDescription, "A lamp of brass"}}}}));
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Chair"}, {"label", "Chair"}, {"targetType", "web"}}));
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Rug"}, {"label", "Rug"}}));
        // The readable rows are Lamp at x 0, then i from 1 to 249: 125 odd values give Chair and
        // 124 even ones give Rug, 250 in all. Ghost yields no row, so each row's x equals its
        // index among the rows, which the paging test relies on.
        QJsonArray items{placement("Lamp", 0), placement("Ghost", 5)};
        for (int i = 1; i < 250; ++i)
            items.append(placement(i % 2 ? QStringLiteral("Chair") : QStringLiteral("Rug"), i));
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Board"}, {"items", items}}));
        ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Empty"}, {"items", QJsonArray()}}));
        ASSERT_TRUE(ZItemJsonApi::saveTemplate({{"filename", "Base"}, {"label", "Base label"}}));
        ASSERT_TRUE(
            ZItemJsonApi::saveTemplate({{"filename", "Child"}, {"templateRef", "Base"}, {"targetType", "pdf"}}));
    }

    // gtest builds a new fixture object for each test, so windows added in one test are not in the
    // set of the next. Tests that expect "No Zelmor window is open" depend on this.
    TestWindows windows;
};

TEST_F(McpReadTools, ListsTheEnvironmentsOfTheLibrary)
{
    const QJsonObject answer = structured(call(QStringLiteral("list_environments")));
    EXPECT_EQ(answer.value(QStringLiteral("count")).toInt(), 2);
    // Arrays compare element by element, so the order is checked as well as the names.
    EXPECT_EQ(answer.value(QStringLiteral("environments")).toArray(), QJsonArray({"Board", "Empty"}));
}

// One get_environment request on "Board" and the page it must give back.
struct PageCase
{
    QJsonValue offset;
    QJsonValue limit;
    // Equals the offset, as x is the row index. With no rows there is nothing to compare, and the
    // -1 in that case is never read.
    int firstX;
    int rows;
    // The offset the answer must repeat. One past the end is repeated unchanged: 400 stays 400 and
    // is not pulled back to 250.
    int offsetBack;
    // Without a value, the answer must have no nextOffset key at all, which is how a caller learns
    // that it has reached the last page.
    std::optional<int> nextOffset;
};

// The next offset is the offset plus the rows returned, given only while rows remain. From 100,
// the default 100 rows lead to 200; from 200, just 50 of the 250 are left and no next offset
// follows. The limit of 300 is accepted in the table while 301 is refused below, which pins the
// bound from both sides.
TEST_F(McpReadTools, EnvironmentPagesFollowOffsetAndLimit)
{
    // 250 readable rows; the Ghost placement has no item file and no row.
    const QList<PageCase> cases = {
        {QJsonValue(), QJsonValue(), 0, 100, 0, 100},
        {100, QJsonValue(), 100, 100, 100, 200},
        {200, QJsonValue(), 200, 50, 200, std::nullopt},
        {0, 10, 0, 10, 0, 10},
        {0, 1, 0, 1, 0, 1},
        {0, 300, 0, 250, 0, std::nullopt},
        {10, 300, 10, 240, 10, std::nullopt},
        {400, 5, -1, 0, 400, std::nullopt},
    };
    for (const PageCase& c : cases) {
        QJsonObject arguments{{"env", "Board"}};
        if (!c.offset.isUndefined())
            arguments.insert("offset", c.offset);
        if (!c.limit.isUndefined())
            arguments.insert("limit", c.limit);
        const QJsonObject answer = structured(call(QStringLiteral("get_environment"), arguments));
        const std::string label = QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString();
        // The count is that of the whole board whatever the page, so it stays 250 even where the
        // page has no rows.
        EXPECT_EQ(answer.value("itemCount").toInt(), 250) << label;
        const QJsonArray items = answer.value("items").toArray();
        EXPECT_EQ(items.size(), c.rows) << label;
        // first() must not be called on an empty array, and the page at offset 400 is one.
        if (c.rows > 0)
            EXPECT_EQ(items.first().toObject().value("x").toInt(), c.firstX) << label;
        EXPECT_EQ(answer.value("offset").toInt(), c.offsetBack) << label;
        // The key's presence is checked apart from its value, because a missing nextOffset would
        // read as 0 with toInt().
        EXPECT_EQ(answer.contains("nextOffset"), c.nextOffset.has_value()) << label;
        if (c.nextOffset)
            EXPECT_EQ(answer.value("nextOffset").toInt(), *c.nextOffset) << label;
        // No window is added in this test, so the board comes from its saved file and can have no
        // unsaved changes.
        EXPECT_FALSE(answer.value("live").toBool());
        EXPECT_FALSE(answer.value("unsavedChanges").toBool());
        EXPECT_FALSE(answer.contains("waypoints"));
    }

    // Values outside the advertised bounds are refused, not clamped.
    const QList<QPair<QJsonObject, QString>> refused = {
        {{{"env", "Board"}, {"offset", -1}}, QStringLiteral("argument 'offset' must be at least 0, got -1")},
        {{{"env", "Board"}, {"limit", 0}}, QStringLiteral("argument 'limit' must be at least 1, got 0")},
        {{{"env", "Board"}, {"limit", 301}}, QStringLiteral("argument 'limit' must be at most 300, got 301")},
    };
    for (const auto& [arguments, problem] : refused)
        EXPECT_EQ(errorText(call(QStringLiteral("get_environment"), arguments)),
            QStringLiteral("Invalid arguments for get_environment: %1.").arg(problem));
}

TEST_F(McpReadTools, EnvironmentRowsDescribeEachPlacedItem)
{
    // The name is sent with spaces around it and the suffix in capitals; both must be stripped,
    // while "Board" itself keeps its exact case.
    const QJsonObject answer
        = structured(call(QStringLiteral("get_environment"), {{"env", " Board.ENV "}, {"limit", 3}}));
    EXPECT_EQ(answer.value("environment").toString(), QStringLiteral("Board"));
    // Ghost was saved between Lamp and Chair but takes up no row, so the three rows are Lamp,
    // Chair and Rug.
    const QJsonArray items = answer.value("items").toArray();
    const QJsonObject lamp = items.at(0).toObject();
    EXPECT_EQ(lamp.value("filename").toString(), QStringLiteral("Lamp"));
    EXPECT_EQ(lamp.value("title").toString(), QStringLiteral("Brass lamp"));
    EXPECT_EQ(lamp.value("description").toString(), QStringLiteral("A lamp of brass"));
    EXPECT_EQ(lamp.value("width").toInt(), 120);
    EXPECT_FALSE(lamp.contains("copies")) << "Lamp is placed once";
    const QJsonObject chair = items.at(1).toObject();
    EXPECT_EQ(chair.value("targetType").toString(), QStringLiteral("web"));
    // Copies are counted over the whole board, not the page: only one Chair is among these three
    // rows, yet the count is 125.
    EXPECT_EQ(chair.value("copies").toInt(), 125);
    EXPECT_EQ(chair.value("instance").toInt(), 0);
    EXPECT_EQ(items.at(2).toObject().value("filename").toString(), QStringLiteral("Rug"));
    // The board was saved with nothing but a name and items, so this key has to be there even when
    // the caller of the writer never gave it.
    EXPECT_TRUE(answer.value("settings").toObject().contains("bgFilename"));

    // "Empty" was saved without waypoints or playlists, and both must still come back as objects
    // once navigation is asked for.
    const QJsonObject navigation
        = structured(call(QStringLiteral("get_environment"), {{"env", "Empty"}, {"includeNavigation", true}}));
    EXPECT_TRUE(navigation.value("waypoints").isObject());
    EXPECT_TRUE(navigation.value("playlists").isObject());
    EXPECT_EQ(navigation.value("itemCount").toInt(), 0);
}

TEST_F(McpReadTools, EnvironmentNameErrorsAreExact)
{
    // Windows match names ignoring case; files are found by their exact name.
    EXPECT_EQ(errorText(call(QStringLiteral("get_environment"), {{"env", "board"}})),
        QStringLiteral("No environment named 'board'. list_environments shows them all."));
    // The expected message is built with trimmedBaseName, so it quotes the name as left after
    // trimming rather than as sent.
    for (const QString& name :
        {QStringLiteral(""), QStringLiteral(".env"), QStringLiteral("../Board"), QStringLiteral("a:b")}) {
        EXPECT_EQ(errorText(call(QStringLiteral("get_environment"), {{"env", name}})),
            QStringLiteral("'%1' is not a valid environment name — give the base name only (no folders, drive or "
                           "path separators).")
                .arg(trimmedBaseName(name, QStringLiteral(".env"))))
            << name.toStdString();
    }
}

// Proves which source is read by giving the window content that the saved board does not have,
// then closing the window and asking again.
TEST_F(McpReadTools, AnOpenBoardIsReadLiveWithItsUnsavedChanges)
{
    TestWindow* window = windows.add(QStringLiteral("Board"));
    window->modified = true;
    // The saved x values run from 0 to 249, so 777 can come only from the window. Of these keys,
    // just the label and the zoom may appear under settings; the others have their own place in
    // the answer or are left out.
    window->live
        = {{"filename", "Board"}, {"label", "Live board"}, {"zoom", 1.5}, {"items", QJsonArray{placement("Rug", 777)}},
            {"waypoints", QJsonObject{{"routes", QJsonObject()}}}, {"playlists", QJsonObject()}};
    // The window's name matches in any case; the saved file is not read.
    QJsonObject answer = structured(call(QStringLiteral("get_environment"), {{"env", "BOARD"}}));
    EXPECT_TRUE(answer.value("live").toBool());
    EXPECT_TRUE(answer.value("unsavedChanges").toBool());
    EXPECT_EQ(answer.value("itemCount").toInt(), 1);
    EXPECT_EQ(answer.value("items").toArray().first().toObject().value("x").toInt(), 777);
    EXPECT_EQ(answer.value("settings").toObject(), QJsonObject({{"label", "Live board"}, {"zoom", 1.5}}));
    EXPECT_FALSE(answer.contains("waypoints"));
    EXPECT_FALSE(answer.contains("playlists"));
    answer = structured(call(QStringLiteral("get_environment"), {{"env", "Board"}, {"includeNavigation", true}}));
    EXPECT_TRUE(answer.value("waypoints").toObject().contains("routes"));

    // With the window closed the same request must fall back to the file, so the 250 saved rows
    // return and both flags drop to false.
    windows.close(window);
    answer = structured(call(QStringLiteral("get_environment"), {{"env", "Board"}}));
    EXPECT_FALSE(answer.value("live").toBool());
    EXPECT_FALSE(answer.value("unsavedChanges").toBool());
    EXPECT_EQ(answer.value("itemCount").toInt(), 250);
}

TEST_F(McpReadTools, GetItemGivesTheFieldsAndNeverTheImageText)
{
    // The file suffix is accepted on item names too.
    const QJsonObject lamp = structured(call(QStringLiteral("get_item"), {{"name", "Lamp.itm"}}));
    EXPECT_EQ(lamp.value("label").toString(), QStringLiteral("lamp label"));
    EXPECT_EQ(lamp.value("datatagValues").toObject().value(kTitle).toString(), QStringLiteral("Brass lamp"));
    EXPECT_EQ(lamp.value("fieldNames").toObject().size(), 8);
    EXPECT_EQ(lamp.value("fieldNames").toObject().value("notes").toString(),
        QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c"));
    // Compared as QJsonValue so that a missing field fails: an undefined value is not equal to
    // false, while toBool() would have made the two look alike. The two decoration fields below
    // are compared in the same way with an empty string.
    EXPECT_EQ(lamp.value("hasCustomIcon"), QJsonValue(false));
    EXPECT_EQ(lamp.value("titleDecoration"), QJsonValue(QString()));
    EXPECT_EQ(lamp.value("descriptionDecoration"), QJsonValue(QString()));
    EXPECT_FALSE(lamp.contains("imageBase64"));

    const QJsonObject base = structured(call(QStringLiteral("get_item"), {{"name", "Base"}, {"template", true}}));
    EXPECT_EQ(base.value("label").toString(), QStringLiteral("Base label"));
    EXPECT_TRUE(base.contains("fieldNames"));
    // These fields belong to items only, and a template's answer must not carry them even as empty
    // values.
    for (const char* key : {"hasCustomIcon", "titleDecoration", "descriptionDecoration", "imageBase64"})
        EXPECT_FALSE(base.contains(QLatin1String(key))) << key;

    EXPECT_EQ(errorText(call(QStringLiteral("get_item"), {{"name", "Nope"}})),
        QStringLiteral("No item named 'Nope'. search_items or get_environment shows item filenames."));
    EXPECT_EQ(errorText(call(QStringLiteral("get_item"), {{"name", "Nope"}, {"template", true}})),
        QStringLiteral("No template named 'Nope'. list_templates shows them."));
    // A file that is there but cannot be read is not a missing name.
    for (const bool isTemplate : {false, true}) {
        // An item and a template are kept in different folders, so the same broken name is written
        // once to each. Both files stay there for the tests that follow, which therefore look up
        // names instead of counting files.
        const QString broken = (isTemplate ? ZItem::templateDir() : libraryFolder(QStringLiteral("itm")))
                                   .filePath(QStringLiteral("Broken.itm"));
        ASSERT_TRUE(ZTest::writeAll(broken, QByteArrayLiteral("not an item file at all")));
        EXPECT_EQ(errorText(call(QStringLiteral("get_item"), {{"name", "Broken"}, {"template", isTemplate}})),
            QStringLiteral("The %1 file %2 exists but could not be read: it is damaged, from an incompatible version, "
                           "or not readable by this user. Restore it from a backup or replace it; its name stays "
                           "taken until then.")
                .arg(isTemplate ? QStringLiteral("template") : QStringLiteral("item"), broken));
    }
    EXPECT_TRUE(errorText(call(QStringLiteral("get_item"), {{"name", "a/b"}, {"template", true}}))
                    .startsWith(QStringLiteral("'a/b' is not a valid template name")));
    EXPECT_TRUE(errorText(call(QStringLiteral("get_item"), {{"name", ".."}}))
                    .startsWith(QStringLiteral("'..' is not a valid item name")));
}

TEST_F(McpReadTools, GetItemSendsItsPictureAsABoundedImageBlock)
{
    // Without a picture the structured result comes alone.
    QJsonObject result = call(QStringLiteral("get_item"), {{"name", "Rug"}, {"includeImage", true}});
    // The content holds one block for the structured result; a picture would be the second.
    EXPECT_EQ(result.value("content").toArray().size(), 1);

    // A 4 to 1 picture, wider than the 768 limit and partly transparent, so that size, proportions
    // and transparency can each be checked in what is sent.
    QImage picture(4000, 1000, QImage::Format_ARGB32);
    picture.fill(QColor(200, 100, 50, 100));
    ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Poster"}, {"label", "Poster"}}));
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Poster"), picture));
    result = call(QStringLiteral("get_item"), {{"name", "Poster"}, {"includeImage", true}});
    const QJsonArray content = result.value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_FALSE(result.value("structuredContent").toObject().contains("imageBase64"));
    const QJsonObject block = content.at(1).toObject();
    EXPECT_EQ(block.value("mimeType").toString(), QStringLiteral("image/png"));
    const QImage sent = QImage::fromData(QByteArray::fromBase64(block.value("data").toString().toLatin1()));
    // The item keeps its own reduced copy; the block is that copy, bounded.
    const QImage stored = QImage::fromData(QByteArray::fromBase64(
        ZItemJsonApi::loadItem(QStringLiteral("Poster"), true).value("imageBase64").toString().toLatin1()));
    // The expected size starts from the stored copy, so the test does not depend on how far the
    // item reduced the picture. The guard is needed because QSize::scale also enlarges: a 400 by
    // 100 copy must be sent as it is, not as 768 by 192.
    QSize expected = stored.size();
    if (expected.width() > 768 || expected.height() > 768)
        expected.scale(768, 768, Qt::KeepAspectRatio);
    EXPECT_EQ(sent.size(), expected);
    // Compares the proportions by multiplying crosswise, without rounding: 768 by 192 gives 768000
    // on both sides.
    EXPECT_EQ(sent.width() * 1000, sent.height() * 4000);
    // Also fails when the data did not decode, as a null QImage has no alpha channel.
    EXPECT_TRUE(sent.hasAlphaChannel());

    // Without includeImage the picture stays home.
    result = call(QStringLiteral("get_item"), {{"name", "Poster"}});
    EXPECT_EQ(result.value("content").toArray().size(), 1);
}

TEST_F(McpReadTools, TemplatesListTheirParentOnlyWhenTheyHaveOne)
{
    const QJsonArray templates = structured(call(QStringLiteral("list_templates"))).value("templates").toArray();
    // Keyed by name, so neither the order of the list nor further templates in the folder affect
    // the checks.
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue& value : templates)
        byName.insert(value.toObject().value("name").toString(), value.toObject());
    // These must stop the test: value() on a missing key gives an empty object, on which the
    // checks for an absent parent and target type would pass.
    ASSERT_TRUE(byName.contains("Base"));
    ASSERT_TRUE(byName.contains("Child"));
    EXPECT_FALSE(byName.value("Base").contains("parent"));
    EXPECT_FALSE(byName.value("Base").contains("targetType"));
    EXPECT_EQ(byName.value("Child").value("parent").toString(), QStringLiteral("Base"));
    EXPECT_EQ(byName.value("Child").value("targetType").toString(), QStringLiteral("pdf"));
    EXPECT_EQ(byName.value("Base").value("label").toString(), QStringLiteral("Base label"));
}

// Each call gets one step further than the one before, which pins the order of the checks: the
// query, the form of the board name, whether that board exists, and last whether a window can
// search.
TEST_F(McpReadTools, SearchChecksItsArgumentsAndNeedsAWindow)
{
    // Both arguments are bad here, and the empty query has to be the one reported.
    EXPECT_EQ(errorText(call(QStringLiteral("search_items"), {{"query", "   "}, {"env", "a/b"}})),
        QStringLiteral("query is empty"));
    EXPECT_TRUE(errorText(call(QStringLiteral("search_items"), {{"query", "lamp"}, {"env", "a/b"}}))
                    .startsWith(QStringLiteral("'a/b' is not a valid environment name")));
    EXPECT_EQ(errorText(call(QStringLiteral("search_items"), {{"query", "lamp"}, {"env", "Missing"}})),
        QStringLiteral("No environment named 'Missing'."));
    EXPECT_EQ(errorText(call(QStringLiteral("search_items"), {{"query", "lamp"}, {"env", "Board"}})),
        QStringLiteral("No Zelmor window is open to search from."));
    windows.add(QStringLiteral("Board"));
    EXPECT_EQ(errorText(call(QStringLiteral("search_items"), {{"query", "lamp"}})),
        QStringLiteral("No Zelmor window is open to search from."))
        << "a window without a board's search cannot search";
}

TEST_F(McpReadTools, HistoryComesFromTheOpenWindowsPanel)
{
    EXPECT_EQ(errorText(call(QStringLiteral("get_history"))), QStringLiteral("No Zelmor window is open."));
    // The window is given only a pointer to this, so it must live through all the calls below.
    TestPanel panel;
    // 60 entries are more than the highest limit of 50, so in every answer it is the limit that
    // cuts the list.
    for (int i = 0; i < 60; ++i)
        panel.history.append(QJsonObject{{"id", QString::number(i)}});
    windows.add(QStringLiteral("Board"), &panel);
    windows.add(QStringLiteral("Other"));
    // Makes "Board" the active window although "Other" was added after it; the call without a name
    // must answer for the active one.
    windows.active = windows.list.front().get();

    QJsonObject answer = structured(call(QStringLiteral("get_history")));
    EXPECT_EQ(answer.value("environment").toString(), QStringLiteral("Board"));
    // With no limit given, 20 entries come back.
    EXPECT_EQ(answer.value("entries").toArray().size(), 20);
    answer = structured(call(QStringLiteral("get_history"), {{"env", "board.env"}, {"limit", 50}}));
    EXPECT_EQ(answer.value("entries").toArray().size(), 50);
    answer = structured(call(QStringLiteral("get_history"), {{"env", "Board"}, {"limit", 1}}));
    EXPECT_EQ(answer.value("entries").toArray().size(), 1);
    EXPECT_EQ(errorText(call(QStringLiteral("get_history"), {{"env", "Board"}, {"limit", 51}})),
        QStringLiteral("Invalid arguments for get_history: argument 'limit' must be at most 50, got 51."));
    EXPECT_EQ(errorText(call(QStringLiteral("get_history"), {{"env", "Board"}, {"limit", 0}})),
        QStringLiteral("Invalid arguments for get_history: argument 'limit' must be at least 1, got 0."));

    EXPECT_EQ(errorText(call(QStringLiteral("get_history"), {{"env", "Empty"}})),
        QStringLiteral("Environment 'Empty' is not open in Zelmor — its history is shown only while it is open."));
    // "Other" is open but has no panel to take a history from, and it gets the same message as
    // when no window is open at all.
    EXPECT_EQ(errorText(call(QStringLiteral("get_history"), {{"env", "Other"}})),
        QStringLiteral("No Zelmor window is open."));
}

TEST_F(McpReadTools, ContextDescribesTheWindowsAndTheActiveSelection)
{
    // With no window open the tool still succeeds: the list is empty, a note explains it, and the
    // selection is left out rather than sent empty.
    QJsonObject answer = structured(call(QStringLiteral("get_context")));
    EXPECT_EQ(answer.value("windows").toArray(), QJsonArray());
    EXPECT_EQ(answer.value("note").toString(), QStringLiteral("No Zelmor window is open."));
    EXPECT_FALSE(answer.contains("selection"));
    EXPECT_TRUE(answer.value("askBeforeApply").toBool());

    TestPanel panel;
    // The panel's own activeEnv must not reach the answer, where the active environment comes from
    // the window. Its busy value appears there under the name agentBusy.
    panel.context = {{"selection", QJsonArray{"Lamp", "Chair"}}, {"busy", true}, {"awaitingApproval", false},
        {"activeEnv", "ignored"}};
    TestWindow* other = windows.add(QStringLiteral("Empty"));
    other->modified = true;
    windows.add(QStringLiteral("Board"), &panel);
    answer = structured(call(QStringLiteral("get_context")));
    EXPECT_EQ(answer.value("activeEnvironment").toString(), QStringLiteral("Board"));
    EXPECT_TRUE(answer.value("agentBusy").toBool());
    EXPECT_FALSE(answer.value("awaitingApproval").toBool());
    EXPECT_FALSE(answer.contains("note"));
    // The selection holds bare file names, and the answer adds the titles. Lamp shows its title
    // value, "Brass lamp"; Chair was saved without one and shows "Chair", which is both its label
    // and its file name.
    EXPECT_EQ(answer.value("selection").toArray(),
        QJsonArray({QJsonObject{{"filename", "Lamp"}, {"title", "Brass lamp"}},
            QJsonObject{{"filename", "Chair"}, {"title", "Chair"}}}));
    // The windows are listed in the order they were added, with the active one marked instead of
    // moved to the front.
    EXPECT_EQ(answer.value("windows").toArray(),
        QJsonArray({QJsonObject{{"active", false}, {"environment", "Empty"}, {"unsavedChanges", true}},
            QJsonObject{{"active", true}, {"environment", "Board"}, {"unsavedChanges", false}}}));
}

TEST_F(McpReadTools, TheGuideListsTheStandardValueListsBeforeTheMcpSection)
{
    // Builds a value list file in memory, the header first and then one streamed QStandardItem per
    // value, and returns whether it was written.
    const auto writeList = [](const QString& file, const QStringList& values) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        ZFileHeader::write(stream, ZFileHeader::MagicValueList, 1);
        for (const QString& value : values) {
            QStandardItem entry(value);
            stream << entry;
        }
        QDir().mkpath(ZTest::dataRoot() + QStringLiteral("/dtg"));
        return ZTest::writeAll(ZTest::dataRoot() + QStringLiteral("/dtg/") + file, bytes);
    };
    // Written in the opposite order to the one expected, since the guide must put Collection Role
    // before Flagged. The headings match the file names without "standard_" and the suffix:
    // collection_role becomes "Collection Role".
    ASSERT_TRUE(writeList(QStringLiteral("standard_flagged.dtl"), {"Yes", "No"}));
    ASSERT_TRUE(writeList(QStringLiteral("standard_collection_role.dtl"), {"Main", "Extra"}));
    const QString guide
        = call(QStringLiteral("get_guide")).value("content").toArray().first().toObject().value("text").toString();
    // The whole text is compared, so the lists must stand exactly between the reference guide and
    // the section on the tools, with nothing else added.
    EXPECT_EQ(guide,
        ZAgentSession::referenceGuide()
            + QStringLiteral("## Valid option values\n\nCollection Role: Main | Extra\nFlagged: Yes | No\n\n")
            + mcpGuideSection());
    // Removes the lists so that they do not show up in the guide for later users of the same data
    // root. The comparison above is an EXPECT, so this runs even when it fails.
    QFile::remove(ZTest::dataRoot() + QStringLiteral("/dtg/standard_flagged.dtl"));
    QFile::remove(ZTest::dataRoot() + QStringLiteral("/dtg/standard_collection_role.dtl"));
}

} // namespace
