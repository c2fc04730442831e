// The navigation panel in a main window's navigation dock: it follows the
// board's selection and edit mode, the window cycles its tabs, and its
// edit buttons open the editors.

#include "tst_window_fixtures.h"

#include "ZContrast.h"
#include "ZNavEditors.h"
#include "ZNavPanel.h"
#include "ZNavWidgets.h"
#include "ZNavigationManager.h"
#include "ZTheme.h"
#include "ZTreeView.h"
#include "ZWaypointViewer.h"
#include "ZWindowAgentBridge.h"

#include <QDockWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTreeWidgetItemIterator>

namespace {

using namespace WindowFixture;

// Checks a main window's navigation panel from outside, through real clicks, scene selection and
// files on disk. The set-up installs the panel factory and the editors before a test builds its
// window, since the dock's widget is expected to be a ZNavPanel. Each test then writes a one-item
// board, opens it, finds the panel through the dock and compares what it shows after a change to
// the board, its file or the theme. Events are pumped between a change and most checks, because
// updates may arrive through the event loop.
class WindowNavPanel : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ZNavigationManager::installAsBoardNavigation();
        zmInstallNavigationEditors();
    }
    void TearDown() override
    {
        // The base class tears down while the hooks are still installed, so whatever it closes can
        // still reach them.
        WindowTest::TearDown();
        // These setters are static: without the resets, what SetUp installed would stay in place
        // for later tests in the same process.
        ZBoardNavigation::setFactory({});
        ZNavEditors::setWaypointEditor({});
        ZNavEditors::setPlaylistEditor({});
    }
};

TEST_F(WindowNavPanel, TheDockHoldsThePanelWiredToTheBoard)
{
    writeItem(QStringLiteral("lamp"));
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Lamp.env")), {QStringLiteral("lamp")}));
    window->setGeometry(50, 50, 1400, 800);
    window->show();
    pump();
    auto* panel = qobject_cast<ZNavPanel*>(window->navigationDock()->widget());
    ASSERT_NE(panel, nullptr);
    // isHidden() reads the button's own hidden flag, so the answer holds even when its tab or the
    // dock is not on screen; isVisible() would be false in both cases.
    EXPECT_TRUE(panel->editWaypointsBtn()->isHidden()) << "an opened board starts in view mode";
    window->board()->setEditMode(true);
    EXPECT_FALSE(panel->editWaypointsBtn()->isHidden()) << "the panel follows the board's edit mode";

    // The first call has to leave the dock visible on Info, the second moves on to Waypoints.
    // Ending there matters to the selection check below.
    window->cycleNavPanelTab();
    pump();
    EXPECT_TRUE(window->navigationDock()->isVisible());
    EXPECT_EQ(panel->activeTab(), ZNavPanel::InfoTab);
    window->cycleNavPanelTab();
    EXPECT_EQ(panel->activeTab(), ZNavPanel::WaypointsTab);

    // The board's selection reaches the Info tab.
    for (QGraphicsItem* item : window->board()->scene()->items()) {
        // An item with nothing stored under key 0 returns an invalid QVariant, which converts to
        // false and is skipped.
        if (item->data(0).toBool())
            item->setSelected(true);
    }
    pump();
    ASSERT_NE(panel->shownItem(), nullptr);
    EXPECT_EQ(panel->shownItem()->filename, QStringLiteral("lamp"));
    // The panel was on Waypoints before the selection, so Info here shows that selecting an item
    // switches the tab.
    EXPECT_EQ(panel->activeTab(), ZNavPanel::InfoTab);

    // "Edit Waypoints..." opens the editor through the board.
    panel->setCurrentTab(ZNavPanel::WaypointsTab);
    // The click must return with the editor still open; a dialog run by exec() would hold the test
    // on this line.
    QTest::mouseClick(panel->editWaypointsBtn(), Qt::LeftButton);
    pump();
    ZWaypointViewer* editor = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The editor is looked up among the application's top-level widgets, as the panel hands
        // back no pointer to it. Hidden ones don't count.
        if (auto* found = qobject_cast<ZWaypointViewer*>(widget); found && found->isVisible())
            editor = found;
    }
    ASSERT_NE(editor, nullptr);
    editor->reject();
    flushDeletes();
}

// A run of the agent that writes the board's routes and playlists: the
// panel lists what the file now holds.
TEST_F(WindowNavPanel, RoutesAndPlaylistsAnAgentRunWritesAreListedInThePanel)
{
    writeItem(QStringLiteral("lamp"));
    const QString path = writeEnv(envPath(QStringLiteral("Lamp.env")), {QStringLiteral("lamp")});
    ZWindow* window = windowFor(path);
    window->show();
    pump();
    auto* panel = qobject_cast<ZNavPanel*>(window->navigationDock()->widget());
    ASSERT_NE(panel, nullptr);
    // Flattens a tree depth first, each parent followed by its children, collapsed or not. The
    // iterator takes a non-const tree, hence the cast; nothing is changed.
    const auto texts = [](const QTreeWidget* tree) {
        QStringList shown;
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
            shown.append((*it)->text(0));
        return shown;
    };
    EXPECT_EQ(texts(panel->waypointsTree()), QStringList{QStringLiteral("No waypoints")});

    // The file is read, extended and written back with its own placements, so routes and playlists
    // are all that differ.
    std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
    ASSERT_TRUE(file);
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Harbour tour");
    // The same key, "w1", has to appear in the order, the names and the views to describe one
    // waypoint.
    route.waypointOrder = {QStringLiteral("w1")};
    route.waypointNames.insert(QStringLiteral("w1"), QStringLiteral("Pier"));
    route.waypointViews.insert(QStringLiteral("w1"), {40.0, QPointF(10, 20)});
    file->header.routes.insert(QStringLiteral("r1"), route);
    ZPlaylistStruct playlist;
    playlist.playlistName = QStringLiteral("Evening");
    playlist.itemOrder = {QStringLiteral("e1")};
    playlist.itemData.insert(QStringLiteral("e1"), {true, QStringLiteral("lamp"), QTime(0, 0, 7)});
    file->header.playlists.insert(QStringLiteral("p1"), playlist);
    ASSERT_TRUE(ZEnvironmentFile::write(path, file->header, file->placements));

    // No agent runs here: the window is handed the results such a run would report, after the file
    // is already written. The target is the board's name without its extension.
    ZWindowAgentBridge::onAgentCommandsExecuted(window,
        QJsonArray{QJsonObject{{"status", "ok"}, {"verb", "patchWaypoints"}, {"target", "Lamp"}},
            QJsonObject{{"status", "ok"}, {"verb", "patchPlaylists"}, {"target", "Lamp"}}});
    pump();
    EXPECT_EQ(texts(panel->waypointsTree()), (QStringList{QStringLiteral("Harbour tour"), QStringLiteral("Pier")}));
    EXPECT_EQ(texts(panel->playlistsTree()).value(0), QStringLiteral("Evening"));
    // Two rows: the playlist and its single entry.
    EXPECT_EQ(texts(panel->playlistsTree()).size(), 2);
}

// A theme switch with the panel open: each of the three trees takes the
// new theme's ground along with its text colour, so the text reads (4.5:1)
// on what is drawn behind it, in both directions of the switch.
TEST_F(WindowNavPanel, EveryTreeFollowsAThemeSwitchWithoutARestart)
{
    writeItem(QStringLiteral("lamp"));
    // Starting in light makes the loop's first pass, to dark, a real switch, and its second the
    // way back.
    ZTheme::setMode(ZTheme::Light);
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Lamp.env")), {QStringLiteral("lamp")}));
    window->setGeometry(50, 50, 1400, 800);
    window->show();
    window->navigationDock()->show();
    pump();
    auto* panel = qobject_cast<ZNavPanel*>(window->navigationDock()->widget());
    ASSERT_NE(panel, nullptr);
    for (QGraphicsItem* item : window->board()->scene()->items()) {
        if (item->data(0).toBool())
            item->setSelected(true);
    }
    pump();
    // The trees are held by their common view class, which is enough to reach the viewport and
    // palette.
    const std::pair<ZNavPanel::Tab, QAbstractItemView*> trees[] = {{ZNavPanel::WaypointsTab, panel->waypointsTree()},
        {ZNavPanel::PlaylistsTab, panel->playlistsTree()}, {ZNavPanel::InfoTab, panel->infoTree()}};
    for (const ZTheme::Mode mode : {ZTheme::Dark, ZTheme::Light}) {
        ZTheme::setMode(mode);
        pump();
        const QString theme = mode == ZTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QColor themeGround = QApplication::palette().color(QPalette::Window);
        for (const auto& [tab, tree] : trees) {
            panel->setCurrentTab(tab);
            pump();
            const QImage shot = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The ground is measured from drawn pixels, not the palette, so a tree that still
            // paints its old background is caught even if its palette has changed.
            const QColor ground = ZTest::groundColour(shot, QRect());
            const QColor text = tree->palette().color(QPalette::Text);
            // Lightness runs from 0 to 255. A ground left at 240 when the theme's is 40 differs by
            // 200 and fails, while a slight shade of 24 or less passes.
            EXPECT_LE(std::abs(ground.lightness() - themeGround.lightness()), 24)
                << "tab " << int(tab) << " keeps a ground of " << ground.name().toStdString() << " in the "
                << theme.toStdString() << " theme";
            EXPECT_GE(ZTest::contrastRatio(text, ground), 4.5)
                << "tab " << int(tab) << " text " << text.name().toStdString() << " on " << ground.name().toStdString()
                << " in the " << theme.toStdString() << " theme";
            // The checks above don't stop the test on failure, so a picture is handed over for
            // each of the three tabs in both themes, six in all.
            ZTest::keepScreenshot(window->grab().toImage(),
                QStringLiteral("navigation-panel-after-switch-tab%1-%2").arg(int(tab)).arg(theme));
        }
    }
}

} // namespace
