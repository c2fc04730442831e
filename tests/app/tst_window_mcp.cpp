// The MCP host sees the program's own windows: their environment names in
// any case, their boards as they stand and the board's search.
#include "ZAgentPanel.h"
#include "ZGraphicsItem.h"
#include "ZMcpHost.h"
#include "ZMcpWindowLink.h"
#include "ZNavEditors.h"
#include "ZNavPanel.h"
#include "ZNavWidgets.h"
#include "ZNavigationManager.h"
#include "ZStandardDataTags.h"
#include "ZStandardFields.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "tst_window_fixtures.h"

#include <QDockWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

using namespace WindowFixture;

namespace {

// Adds nothing to WindowTest; the derived class gives these tests a suite name of their own while
// keeping its set-up.
class WindowMcp : public WindowTest
{
};

// An item of the standard definition with a title, as a library written
// elsewhere holds it.
void writeTitledItem(const QString& name, const QString& title)
{
    // The plain item is written first, then saved again under the same name with the definition
    // and the title. A failed save ends just this helper, because ASSERT_TRUE returns from the
    // function it stands in; the calling test is marked failed but goes on.
    writeItem(name);
    ZItem item(name);
    item.datatagFilename = QStringLiteral("standard");
    // A field's value is a list even when it holds one entry, so the title sits at index 0.
    item.datatagValues.insert(QLatin1String(ZStandardFields::Title), QVariantList{title});
    ASSERT_TRUE(item.saveToFile());
}

// Reads structuredContent.items[].filename in the order of the answer. A missing key reads as an
// empty object or array, so an error or an empty answer gives an empty list; the search test
// relies on that to keep polling.
QStringList foundNames(const QJsonObject& answer)
{
    QStringList names;
    const QJsonArray rows = answer.value(QStringLiteral("structuredContent")).toObject().value("items").toArray();
    for (const QJsonValue& row : rows)
        names.append(row.toObject().value(QStringLiteral("filename")).toString());
    return names;
}

// Clicks the centre of the graphic's picture, taken from item to scene to viewport coordinates, so
// the board's scroll and zoom are accounted for. The graphic has to be in view and uncovered at
// that point for the click to reach it.
void clickOn(ZEnvironmentView* board, ZGraphicsItem* graphic)
{
    const QPoint at = board->mapFromScene(graphic->mapRectToScene(graphic->pictureBounds()).center());
    QWidget* viewport = board->viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    // The last button argument is the state after the event: left held for the press, none for the
    // release. sendEvent delivers before it returns, so events on the stack are fine here; pump()
    // then runs what the click queued.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    pump();
}

TEST_F(WindowMcp, TheHostReadsAnOpenBoardLiveThroughItsWindow)
{
    writeItem(QStringLiteral("Lamp"));
    writeItem(QStringLiteral("Chair"));
    const QString path = writeEnv(envPath(QStringLiteral("Studio.env")), {"Lamp", "Chair"});
    installMcpWindowSource();
    ZWindow* window = windowFor(path);
    pump();
    ASSERT_EQ(window->environmentName().compare(QStringLiteral("Studio"), Qt::CaseInsensitive), 0)
        << window->environmentName().toStdString();

    // The name is asked for in capitals although the file is Studio.env, and the lookup must still
    // give the one window the source lists.
    ZMcpWindow* seen = ZMcpHost::windowForEnv(QStringLiteral("STUDIO"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(ZMcpHost::windowSource()->windows(), QList<ZMcpWindow*>{seen});
    ASSERT_NE(window->agentPanel(), nullptr);
    EXPECT_EQ(seen->agentPanel(), window->agentPanel()->externalRunPanel()) << "the window's own agent panel";
    EXPECT_NE(seen->searchExecutor(), nullptr);

    // The placements come back in the order they were written, so Lamp is first.
    const QJsonArray items = seen->liveEnvData().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Lamp"));
    EXPECT_DOUBLE_EQ(items.at(0).toObject().value(QStringLiteral("x")).toDouble(), 100.0);

    // A source without a custom icon is refused before the panel is asked.
    ZMcpHost host(nullptr);
    QJsonObject answer;
    // The result arrives through the callback and is read straight after the call, so the test
    // needs the tool to answer before callTool returns. With no answer the object stays empty,
    // isError reads as false and the check fails.
    host.callTool(QStringLiteral("copy_item_icon"),
        {{QStringLiteral("source"), QStringLiteral("Lamp")}, {QStringLiteral("targets"), QJsonArray{"Chair"}}},
        QString(), [&answer](const QJsonObject& result) { answer = result; });
    EXPECT_TRUE(answer.value(QStringLiteral("isError")).toBool());

    QJsonObject page;
    host.callTool(QStringLiteral("get_environment"), {{QStringLiteral("env"), QStringLiteral("studio")}}, QString(),
        [&page](const QJsonObject& result) { page = result; });
    const QJsonObject live = page.value(QStringLiteral("structuredContent")).toObject();
    // A missing key would read as false or 0, so these two checks also fail on an error answer.
    EXPECT_TRUE(live.value(QStringLiteral("live")).toBool());
    EXPECT_EQ(live.value(QStringLiteral("itemCount")).toInt(), 2);
    // The window source is shared by the whole process, not held by the host object; it is reset
    // so that later tests start without it.
    ZMcpHost::setWindowSource(nullptr);
}

// A board the window could read only in part: get_environment says so in
// the window's own words, as the user was told when it opened.
TEST_F(WindowMcp, TheHostSaysWhenAnOpenBoardWasReadOnlyInPart)
{
    const QStringList names{"Lamp", "Chair", "Desk"};
    for (const QString& name : names)
        writeItem(name);
    const QString whole = writeEnv(envPath(QStringLiteral("Whole.env")), names);
    // The cut copy gets a file name of its own, and the intact Whole.env stays beside it.
    const QByteArray bytes = ZTest::readAll(whole);
    const QString path = envPath(QStringLiteral("Cut.env"));
    // Inside the last placement's geometry, after its name.
    ASSERT_TRUE(ZTest::writeAll(path, bytes.left(bytes.size() - 5)));
    installMcpWindowSource();
    ZWindow* window = windowFor(path);
    pump();
    // Makes sure the cut really left a partial read; otherwise the note checked below would have
    // nothing to report.
    ASSERT_TRUE(window->board()->holdsPartialRead());

    ZMcpHost host(nullptr);
    QJsonObject page;
    host.callTool(QStringLiteral("get_environment"), {{QStringLiteral("env"), window->environmentName()}}, QString(),
        [&page](const QJsonObject& result) { page = result; });
    const QJsonObject live = page.value(QStringLiteral("structuredContent")).toObject();
    EXPECT_TRUE(live.value(QStringLiteral("live")).toBool());
    EXPECT_EQ(live.value(QStringLiteral("note")).toString(),
        ZEnvironmentView::partialReadMessage(window->board()->partialRead()));
    // The literal pins the wording and the count as well, since the check above would pass with
    // any text both sides share. The count is 3, not 2: Desk's name lies before the cut, so it is
    // counted although its geometry is incomplete.
    EXPECT_EQ(live.value(QStringLiteral("note")).toString(),
        QStringLiteral("Only part of this file could be read (3 items)."));
    ZMcpHost::setWindowSource(nullptr);
}

TEST_F(WindowMcp, ALibraryCopiedWithoutItsDataTagFolderIsSearchedAndShownWithoutAQuestion)
{
    // The items written next still name the "standard" definition, which now has no file in the
    // library.
    QDir(libraryFolder(QStringLiteral("dtg"))).removeRecursively();
    writeTitledItem(QStringLiteral("Lamp"), QStringLiteral("Brass lamp"));
    writeTitledItem(QStringLiteral("Chair"), QStringLiteral("Oak chair"));
    const QString path = writeEnv(envPath(QStringLiteral("Copied.env")), {"Lamp", "Chair"});

    // What the program's start-up does: the data root, then the board's
    // navigation with its side panel.
    ZStandardDataTags::installMissing();
    // The navigation and its editors are registered before the window is created, so that its dock
    // can be built with the panel looked up further down.
    ZNavigationManager::installAsBoardNavigation();
    zmInstallNavigationEditors();
    installMcpWindowSource();
    ZWindow* window = windowFor(path);
    window->setGeometry(50, 50, 1400, 800);
    ZMcpHost host(nullptr);
    // Runs one query and returns its whole answer, so the same call serves both the polling and
    // the exact checks.
    const auto search = [&host](const QString& query) {
        QJsonObject answer;
        host.callTool(QStringLiteral("search_items"), {{QStringLiteral("query"), query}}, QString(),
            [&answer](const QJsonObject& result) { answer = result; });
        return answer;
    };
    // The index comes up to date in slices from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !foundNames(search(QStringLiteral("brass"))).isEmpty(); }, 60000));
    // "brass" occurs in Lamp's title but not in its file name, so this hit shows that stored field
    // values are searched, and without regard to case. Comparing whole lists also rules out extra
    // hits.
    EXPECT_EQ(foundNames(search(QStringLiteral("brass"))), QStringList{QStringLiteral("Lamp")});
    EXPECT_EQ(foundNames(search(QStringLiteral("chair"))), QStringList{QStringLiteral("Chair")});

    // A click shows the item's values in the side panel, and nothing stops to ask.
    window->show();
    pump();
    // The top-most item: the graphics' rectangles reach under their neighbours.
    ZGraphicsItem* chair = window->board()->findSceneItem(QStringLiteral("Chair"));
    ASSERT_NE(chair, nullptr);
    clickOn(window->board(), chair);
    EXPECT_TRUE(chair->isSelected());
    // The cast gives null if the dock holds any other widget, which would mean the registered
    // navigation was not used.
    auto* panel = qobject_cast<ZNavPanel*>(window->navigationDock()->widget());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->shownItem(), nullptr);
    EXPECT_EQ(panel->shownItem()->filename, QStringLiteral("Chair"));
    ZTreeModel* shown = panel->infoTree()->treeModel();
    // Just the title was stored, yet 8 rows are expected: the rows follow the definition,
    // including fields without a value. Column 0 holds the field name and column 1 its value,
    // whose one-entry list displays as plain text.
    ASSERT_EQ(shown->rowCount(), 8) << "the standard definition's fields";
    EXPECT_EQ(shown->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("Title"));
    EXPECT_EQ(shown->index(0, 1).data(Qt::DisplayRole).toString(), QStringLiteral("Oak chair"));
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTitles().join(QStringLiteral(" | ")).toStdString();
    ZMcpHost::setWindowSource(nullptr);
    // The factory and both editors are set through static calls and outlive the window, so empty
    // ones are put back for the tests that follow.
    ZBoardNavigation::setFactory({});
    ZNavEditors::setWaypointEditor({});
    ZNavEditors::setPlaylistEditor({});
}

} // namespace
