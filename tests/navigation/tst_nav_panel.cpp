// The navigation panel on a real board: its tree rows and their data, the
// placeholders, the highlight of the current ids, clicks and double clicks
// on entries, the play button and the width it asks of the dock.

#include "tst_nav_panel_fixture.h"

#include "ZContrast.h"
#include "ZTheme.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

using namespace NavPanelFixture;

constexpr int RouteRole = Qt::UserRole;
constexpr int SecondRole = Qt::UserRole + 1;
constexpr int ValuesRole = Qt::UserRole + 2;
constexpr int FontRole = Qt::UserRole + 3;

class NavPanel : public NavPanelTest
{
protected:
    // Route ids sort against their names; a waypoint without a name; a
    // playlist of an item, a board waypoint, an inline environment's
    // waypoint and entries that find nothing.
    ZEnvironmentData sample()
    {
        writeTitledItem(QStringLiteral("poster"), QStringLiteral("Poster"), QStringLiteral("standard"));
        ZEnvironmentData data;
        ZWaypointStruct zoo = oneWaypointRoute(QStringLiteral("Zoo"), QStringLiteral("z1"), QPointF(100, 100));
        zoo.waypointOrder.append(QStringLiteral("z2"));
        zoo.waypointViews.insert(QStringLiteral("z2"), {40.0, QPointF(300, 300)});
        QFont bold(QStringLiteral("DejaVu Serif"), 15);
        bold.setBold(true);
        zoo.waypointFonts.insert(QStringLiteral("z1"), bold);
        zoo.waypointColors.insert(QStringLiteral("z1"), QColor(Qt::red));
        data.routes.insert(QStringLiteral("a-route"), zoo);
        data.routes.insert(QStringLiteral("b-route"),
            oneWaypointRoute(QStringLiteral("Avenue"), QStringLiteral("v1"), QPointF(500, 500)));
        ZPlaylistStruct tour;
        tour.playlistName = QStringLiteral("Tour");
        tour.itemOrder = {QStringLiteral("e-item"), QStringLiteral("e-way"), QStringLiteral("e-inline"),
            QStringLiteral("e-lost"), QStringLiteral("e-bare")};
        tour.itemData.insert(QStringLiteral("e-item"), itemEntry(QStringLiteral("poster")));
        tour.itemData.insert(QStringLiteral("e-way"), waypointEntry(QStringLiteral("b-route"), QStringLiteral("v1")));
        tour.itemData.insert(QStringLiteral("e-inline"), waypointEntry(QStringLiteral("sr"), QStringLiteral("s1")));
        tour.waypointEnvRefs.insert(QStringLiteral("e-inline"), QStringLiteral("/boards/studio.env"));
        tour.itemData.insert(QStringLiteral("e-lost"), waypointEntry(QStringLiteral("gone"), QStringLiteral("x")));
        tour.itemColors.insert(QStringLiteral("e-way"), QColor(Qt::darkGreen));
        data.playlists.insert(QStringLiteral("p1"), tour);
        ZPlaylistStruct second;
        second.playlistName = QStringLiteral("Another");
        second.itemOrder = {QStringLiteral("f1")};
        second.itemData.insert(QStringLiteral("f1"), waypointEntry(QStringLiteral("a-route"), QStringLiteral("z2")));
        data.playlists.insert(QStringLiteral("p0"), second);
        return data;
    }

    void addStudioRoutes()
    {
        ZWaypointStruct studio = oneWaypointRoute(QStringLiteral("Stage"), QStringLiteral("s1"), QPointF(50, 50));
        manager->setInlineEnvRoutes({{QStringLiteral("/boards/studio.env"), {{QStringLiteral("sr"), studio}}}});
        panel->refreshPlaylists();
    }

    QTreeWidgetItem* entryRow(const QString& playlistId, const QString& entryId) const
    {
        QTreeWidget* tree = panel->playlistsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            for (int c = 0; c < top->childCount(); ++c) {
                if (top->data(0, RouteRole).toString() == playlistId
                    && top->child(c)->data(0, SecondRole).toString() == entryId)
                    return top->child(c);
            }
        }
        return nullptr;
    }
};

TEST_F(NavPanel, TreeRowsCarryTheirTextsIdsValuesFontsAndFlags)
{
    openPanel(sample());
    addStudioRoutes();

    EXPECT_EQ(treeTexts(panel->waypointsTree()), QStringList({"Avenue", "  Avenue stop", "Zoo", "  Zoo stop", "  z2"}))
        << "routes by name, whatever their ids; a waypoint without a name shows its id";
    const QTreeWidgetItem* avenue = panel->waypointsTree()->topLevelItem(0);
    EXPECT_EQ(avenue->data(0, RouteRole).toString(), QStringLiteral("b-route"));
    EXPECT_EQ(avenue->flags(), Qt::ItemIsEnabled);
    EXPECT_TRUE(avenue->isExpanded());
    const QTreeWidgetItem* z1 = panel->waypointsTree()->topLevelItem(1)->child(0);
    EXPECT_EQ(z1->data(0, RouteRole).toString(), QStringLiteral("a-route"));
    EXPECT_EQ(z1->data(0, SecondRole).toString(), QStringLiteral("z1"));
    EXPECT_TRUE(z1->data(0, FontRole).value<QFont>().bold());
    EXPECT_EQ(z1->foreground(0).color(), QColor(Qt::red));
    EXPECT_EQ(z1->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(panel->waypointsTree()->topLevelItem(1)->child(1)->data(0, FontRole).value<QFont>(), QFont())
        << "a waypoint without a font carries a default font";

    const QString poster = QStringLiteral("  ")
        + ZEnvironmentView::generateItemName(ZItem::getItemFromStore(QStringLiteral("poster")).get());
    EXPECT_EQ(treeTexts(panel->playlistsTree()),
        QStringList({"Another", "  Zoo : z2", "Tour", poster, "  Avenue : Avenue stop", "  studio: Stage : Stage stop",
            "  e-lost", "  e-bare"}));
    const QTreeWidgetItem* item = entryRow(QStringLiteral("p1"), QStringLiteral("e-item"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data(0, ValuesRole).value<QList<QVariant>>(), itemEntry(QStringLiteral("poster")));
    EXPECT_EQ(entryRow(QStringLiteral("p1"), QStringLiteral("e-bare"))->data(0, ValuesRole).value<QList<QVariant>>(),
        QList<QVariant>());
    EXPECT_EQ(entryRow(QStringLiteral("p1"), QStringLiteral("e-way"))->foreground(0).color(), QColor(Qt::darkGreen));
}

TEST_F(NavPanel, EmptyBoardShowsGreyUnselectablePlaceholdersThatDoNothing)
{
    openPanel(ZEnvironmentData());
    for (QTreeWidget* tree :
        {static_cast<QTreeWidget*>(panel->waypointsTree()), static_cast<QTreeWidget*>(panel->playlistsTree())}) {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* row = tree->topLevelItem(0);
        EXPECT_EQ(row->flags(), Qt::ItemIsEnabled);
    }
    // Quieter than the rows they stand for, and read at 4.5:1 on the tree's
    // ground in both themes, measured on screen.
    for (const bool dark : {false, true}) {
        ZTheme::apply(dark);
        ZTest::pump();
        for (QTreeWidget* tree :
            {static_cast<QTreeWidget*>(panel->waypointsTree()), static_cast<QTreeWidget*>(panel->playlistsTree())}) {
            QTabWidget* tabs = panel->tabWidget();
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(tree))
                    tabs->setCurrentIndex(i);
            }
            ZTest::pump();
            QTreeWidgetItem* row = tree->topLevelItem(0);
            const QRect shown = tree->visualItemRect(row);
            QColor ground;
            const double measured = ZTest::strongestContrast(tree->viewport()->grab().toImage(), shown, &ground);
            EXPECT_GE(measured, 4.5) << row->text(0).toStdString() << (dark ? " dark" : " light");
            EXPECT_LT(ZTest::contrastRatio(row->foreground(0).color(), ground),
                ZTest::contrastRatio(QApplication::palette().color(QPalette::WindowText), ground) - 1);
        }
    }
    ZTheme::apply(false);
    ZTest::pump();
    EXPECT_EQ(panel->waypointsTree()->topLevelItem(0)->text(0), QStringLiteral("No waypoints"));
    EXPECT_EQ(panel->playlistsTree()->topLevelItem(0)->text(0), QStringLiteral("No playlists"));
    QSignalSpy jumps(manager, &ZBoardNavigation::requestSmoothWaypoint);
    QTreeWidget* tree = panel->waypointsTree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, tree->topLevelItem(0)));
    EXPECT_EQ(tree->selectedItems().size(), 0);
    EXPECT_EQ(jumps.count(), 0);
}

// However narrow the dock is made, every tab's name shows whole: none
// scrolls away behind the bar's arrows.
TEST_F(NavPanel, ANarrowPanelStillShowsEveryTabWhole)
{
    openPanel(ZEnvironmentData());
    panel->resize(60, 480);
    pump();
    QTabBar* bar = panel->tabWidget()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            << bar->tabText(i).toStdString();
    }
    EXPECT_EQ(bar->tabText(0), QStringLiteral("Waypoints"));
    EXPECT_GE(panel->width(), bar->sizeHint().width());
}

TEST_F(NavPanel, HighlightSelectsTheCurrentRowSilentlyAndKeepsItForAnEmptyId)
{
    openPanel(sample());
    QTreeWidget* tree = panel->waypointsTree();
    QSignalSpy selection(tree, &QTreeWidget::itemSelectionChanged);
    QSignalSpy current(tree, &QTreeWidget::currentItemChanged);
    QSignalSpy flights(manager, &ZBoardNavigation::requestSmoothWaypoint);
    panel->highlightCurrentWaypoint(QStringLiteral("a-route"), QStringLiteral("z2"));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->data(0, SecondRole).toString(), QStringLiteral("z2"));
    EXPECT_TRUE(tree->currentItem()->isSelected());
    panel->highlightCurrentWaypoint(QStringLiteral("a-route"), QString());
    panel->highlightCurrentWaypoint(QStringLiteral("nope"), QStringLiteral("z1"));
    EXPECT_EQ(tree->currentItem()->data(0, SecondRole).toString(), QStringLiteral("z2"));
    EXPECT_EQ(selection.count() + current.count() + flights.count(), 0);

    // The manager's own announcements reach the tree the same way.
    manager->setCurrentWaypoint(QStringLiteral("b-route"), QStringLiteral("v1"));
    EXPECT_EQ(tree->currentItem()->data(0, SecondRole).toString(), QStringLiteral("v1"));
}

TEST_F(NavPanel, ClickingAWaypointFliesThereAndARouteRowDoesNothing)
{
    openPanel(sample());
    QTreeWidget* tree = panel->waypointsTree();
    QSignalSpy flights(manager, &ZBoardNavigation::requestSmoothWaypoint);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, tree->topLevelItem(1)));
    EXPECT_EQ(flights.count(), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, tree->topLevelItem(1)->child(1)));
    ASSERT_EQ(flights.count(), 1);
    EXPECT_EQ(flights.at(0).at(0).toPointF(), QPointF(300, 300));
    EXPECT_EQ(manager->currentWaypointId(), QStringLiteral("z2"));
}

TEST_F(NavPanel, SingleClicksWaitWhilePlayingAndADoubleClickPlaysFromThatEntry)
{
    openPanel(sample());
    addStudioRoutes();
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    QTreeWidget* tree = panel->playlistsTree();
    QSignalSpy flights(manager, &ZBoardNavigation::requestSmoothWaypoint);

    QTreeWidgetItem* way = entryRow(QStringLiteral("p1"), QStringLiteral("e-way"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, way));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e-way"));
    ASSERT_EQ(flights.count(), 1) << "a waypoint entry flies to its waypoint";
    EXPECT_EQ(flights.at(0).at(0).toPointF(), QPointF(500, 500));

    manager->playFrom(QStringLiteral("p0"), QString());
    ASSERT_TRUE(manager->isPlaylistActive());
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Pause"));
    const QString playing = manager->currentEntryId();
    flights.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, way));
    EXPECT_EQ(manager->currentEntryId(), playing) << "a single click changes nothing while playing";
    EXPECT_EQ(flights.count(), 0);

    QTreeWidgetItem* inlineEntry = entryRow(QStringLiteral("p1"), QStringLiteral("e-inline"));
    doubleClick(tree->viewport(), rowCentre(tree, inlineEntry));
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p1"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e-inline"));
    EXPECT_TRUE(manager->isPlaylistActive());

    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_FALSE(manager->isPlaylistActive());
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Play"));
}

TEST_F(NavPanel, DoubleClickOnAPlaylistRowExpandsItAndStartsAtItsFirstEntry)
{
    openPanel(sample());
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    QTreeWidget* tree = panel->playlistsTree();
    QTreeWidgetItem* another = tree->topLevelItem(0);
    another->setExpanded(false);
    doubleClick(tree->viewport(), rowCentre(tree, another));
    EXPECT_TRUE(another->isExpanded());
    EXPECT_TRUE(manager->isPlaylistActive());
    EXPECT_EQ(manager->currentPlaylistId(), QStringLiteral("p0"));
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("f1"));
    manager->stopPlaylist();
}

TEST_F(NavPanel, EditButtonsAskTheManagerForTheEditorsOnlyInEditMode)
{
    openPanel(sample());
    EXPECT_TRUE(panel->editWaypointsBtn()->isHidden());
    EXPECT_TRUE(panel->editPlaylistsBtn()->isHidden());
    board->setEditMode(true);
    EXPECT_FALSE(panel->editWaypointsBtn()->isHidden());
    QSignalSpy waypoints(manager, &ZBoardNavigation::requestAddWaypointDialog);
    QSignalSpy playlists(manager, &ZBoardNavigation::requestAddPlaylistDialog);
    ZNavEditors::setWaypointEditor([](const ZWaypointEditorRequest&) {});
    ZNavEditors::setPlaylistEditor([](const ZPlaylistEditorRequest&) {});
    QTest::mouseClick(panel->editWaypointsBtn(), Qt::LeftButton);
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    QTest::mouseClick(panel->editPlaylistsBtn(), Qt::LeftButton);
    EXPECT_EQ(waypoints.count(), 1);
    EXPECT_EQ(playlists.count(), 1);
}

TEST_F(NavPanel, TabsAndPreferredWidthAreThereForTheWindow)
{
    openPanel(sample());
    QSignalSpy tabs(panel.data(), &ZNavPanel::navTabChanged);
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    EXPECT_EQ(panel->activeTab(), 1);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.at(0).at(0).toInt(), 1);
    const int width = panel->preferredContentWidth();
    EXPECT_GT(width, panel->playlistsTree()->contentHintForColumn(0));
    EXPECT_EQ(panel->property("preferredContentWidth").toInt(), width);
    panel->setCurrentTab(ZNavPanel::InfoTab);
    EXPECT_EQ(panel->preferredContentWidth(), -1);
    panel->playlistsTree()->clear();
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    EXPECT_EQ(panel->preferredContentWidth(), -1) << "an empty tree asks for nothing";
    EXPECT_EQ(panel->minimumSizeHint(), QSize(0, 0));

    // "Style" sits in the tab bar's corner, visible whatever the tab.
    EXPECT_EQ(panel->tabWidget()->cornerWidget(Qt::TopRightCorner), panel->styleToolButton());
    for (int tab = 0; tab < 3; ++tab) {
        panel->setCurrentTab(tab);
        EXPECT_TRUE(panel->styleToolButton()->isVisible()) << tab;
    }
    EXPECT_EQ(panel->styleToolButton()->text(), QStringLiteral("Style"));
}

TEST_F(NavPanel, RefreshFollowsTheManagersTables)
{
    openPanel(sample());
    QHash<QString, ZWaypointStruct> routes = manager->waypoints();
    routes.remove(QStringLiteral("a-route"));
    manager->setWaypoints(routes);
    EXPECT_EQ(treeTexts(panel->waypointsTree()), QStringList({"Avenue", "  Avenue stop"}));
    manager->setPlaylists({});
    EXPECT_EQ(treeTexts(panel->playlistsTree()), QStringList({"No playlists"}));
}

} // namespace

namespace {

using namespace NavPanelFixture;

TEST_F(NavPanelTest, EnteringThePlaylistsTabChecksBrokenEntriesOncePerRefresh)
{
    ZEnvironmentData linked;
    linked.bgFilename = QStringLiteral("board.png");
    ItemSpec leaf;
    leaf.image = solidImage(QSize(40, 40), Qt::blue);
    writeItem(QStringLiteral("leaf"), leaf);
    const QString linkedPath = writeEnv(QStringLiteral("Linked.env"), linked, {placed("leaf", QPointF(0, 0))});
    writeItem(QStringLiteral("portal"), inlineEnvItem(linkedPath));
    ZEnvironmentData data;
    ZPlaylistStruct p;
    p.playlistName = QStringLiteral("Tour");
    p.itemOrder = {QStringLiteral("gone")};
    p.itemData.insert(QStringLiteral("gone"), itemEntry(QStringLiteral("tulip")));
    p.envRefs.insert(QStringLiteral("gone"), linkedPath);
    data.playlists.insert(QStringLiteral("p"), p);
    openPanel(data, {placed("portal", QPointF(100, 100), QSize(400, 200))});
    ASSERT_TRUE(board->findSceneItem("portal")->isInlineEnv());

    const auto checks = [this] {
        int n = 0;
        for (const ZPrompt::Message& m : prompt->asked)
            n += m.title == QStringLiteral("Broken Playlist Items");
        return n;
    };
    prompt->asked.clear();
    prompt->answers = {ZPrompt::Cancel};
    QTest::mouseClick(panel->tabWidget()->tabBar(), Qt::LeftButton, {},
        panel->tabWidget()->tabBar()->tabRect(ZNavPanel::PlaylistsTab).center());
    ASSERT_EQ(checks(), 1);
    panel->setCurrentTab(ZNavPanel::WaypointsTab);
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    EXPECT_EQ(checks(), 1) << "\"Keep\" is not asked again before a refresh";
    panel->refreshPlaylists();
    panel->setCurrentTab(ZNavPanel::WaypointsTab);
    prompt->answers = {ZPrompt::Discard};
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    ASSERT_EQ(checks(), 2);
    EXPECT_TRUE(manager->playlists().value("p").itemOrder.isEmpty()) << "\"Remove All\" removed the entry";
    EXPECT_EQ(treeTexts(panel->playlistsTree()), QStringList({"Tour"}));
    EXPECT_EQ(stack->count(), 1) << "as one undo step";
}

} // namespace

// A waypoint with a background of its own but no text colour is drawn in a
// text colour that reads on that background, in either theme; route rows
// read on the panel's own background.
TEST_F(NavPanel, RowsReadOnTheirOwnBackgroundsInBothThemes)
{
    struct Case
    {
        bool dark;
        QColor background;
    };
    const Case cases[] = {{true, QColor(255, 236, 179)}, {false, QColor(20, 30, 90)}, {true, QColor(40, 40, 40)}};
    for (const Case& c : cases) {
        ZTheme::apply(c.dark);
        ZEnvironmentData data;
        ZWaypointStruct route = oneWaypointRoute(QStringLiteral("Gallery"), QStringLiteral("g1"), QPointF(100, 100));
        route.waypointBgColors.insert(QStringLiteral("g1"), c.background);
        data.routes.insert(QStringLiteral("r"), route);
        delete panel;
        openPanel(data);
        QTreeWidget* tree = panel->waypointsTree();
        QTreeWidgetItem* header = tree->topLevelItem(0);
        QTreeWidgetItem* stop = header->child(0);
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
        pump();
        const QImage shot = tree->viewport()->grab().toImage();
        const auto strongest = [&shot](const QRect& rect, const QColor& ground) {
            double best = 1.0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right() && x < shot.width(); ++x)
                    best = std::max(best, ZTest::contrastRatio(shot.pixelColor(x, y), ground));
            return best;
        };
        EXPECT_GE(ZTest::contrastRatio(stop->foreground(0).color(), c.background), 4.5) << "dark " << c.dark;
        EXPECT_GE(strongest(tree->visualItemRect(stop), c.background), 4.5) << "dark " << c.dark;
        const QColor base = tree->palette().color(QPalette::Base);
        EXPECT_GE(strongest(tree->visualItemRect(header), base), 4.5) << "route row, dark " << c.dark;
        ZTest::keepScreenshot(shot,
            QStringLiteral("nav-panel-own-background-%1-%2")
                .arg(c.dark ? QStringLiteral("dark") : QStringLiteral("light"), c.background.name().mid(1)));
    }
    ZTheme::apply(false);
}
