// The waypoint editor: routes and their unique names, the waypoint list's
// additions, removals, moves and views, the style bar, previews on the
// board, the commit and the dialog's lifetime.

#include "tst_nav_editor_fixture.h"

#include "ZNavWidgets.h"
#include "ZWaypointViewer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

namespace {

using namespace NavEditorFixture;

ZWaypointStruct threeStops()
{
    ZWaypointStruct r;
    r.routeName = QStringLiteral("Tour");
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("w%1").arg(i);
        r.waypointOrder.append(id);
        r.waypointNames.insert(id, QStringLiteral("Stop %1").arg(i));
        r.waypointViews.insert(id, {10.0 * (i + 1), QPointF(100 * i, 50 * i)});
    }
    r.waypointColors.insert(QStringLiteral("w1"), QColor(Qt::red));
    r.waypointFonts.insert(QStringLiteral("w2"), QFont(QStringLiteral("DejaVu Serif"), 17));
    return r;
}

class WaypointEditor : public NavEditorTest
{
protected:
    void SetUp() override
    {
        NavEditorTest::SetUp();
        openManager(ZEnvironmentData());
    }
    void TearDown() override
    {
        for (ZWaypointViewer* dialog : liveTopLevels<ZWaypointViewer>())
            delete dialog;
        NavEditorTest::TearDown();
    }
    ZWaypointViewer* open(const QHash<QString, ZWaypointStruct>& routes)
    {
        auto* dialog = new ZWaypointViewer(routes, 42.0, QPointF(9, 9), manager, board);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(ZTest::activateAndWait(dialog));
        pump();
        return dialog;
    }
    static void selectRows(ZWaypointViewer* dialog, const QList<int>& rows)
    {
        QListWidget* list = dialog->waypointList();
        list->clearSelection();
        for (int row : rows)
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(list->item(row)).center());
    }
    static QStringList order(const ZWaypointViewer* dialog, const QString& route = QStringLiteral("t"))
    {
        return dialog->workingRoutes().value(route).waypointOrder;
    }
};

TEST_F(WaypointEditor, NewRoutesCountNamesCaseSensitivelyAndGoToTheEnd)
{
    ZWaypointStruct a;
    a.routeName = QStringLiteral("New Route");
    ZWaypointStruct b;
    b.routeName = QStringLiteral("New Route2");
    ZWaypointStruct c;
    c.routeName = QStringLiteral("new route");
    ZWaypointStruct z;
    z.routeName = QStringLiteral("Zoo");
    ZWaypointViewer* dialog = open({{"a", a}, {"b", b}, {"c", c}, {"z", z}});
    EXPECT_EQ(listTexts(dialog->routeList()), QStringList({"New Route", "New Route2", "Zoo", "new route"}));
    QTest::mouseClick(dialog->addRouteButton(), Qt::LeftButton);
    EXPECT_EQ(listTexts(dialog->routeList()).last(), QStringLiteral("New Route1"));
    EXPECT_NE(qobject_cast<QLineEdit*>(dialog->focusWidget()), nullptr);
    EXPECT_EQ(dialog->workingRoutes().value(dialog->currentRouteID()).routeName, QStringLiteral("New Route1"));
    EXPECT_EQ(dialog->waypointList()->count(), 0);
    EXPECT_FALSE(dialog->setToViewButton()->isEnabled());
    // The route list has no move buttons: routes are kept without an order.
    QStringList tips;
    for (const QToolButton* button : dialog->findChildren<QToolButton*>())
        tips.append(button->toolTip());
    EXPECT_EQ(tips.count(QStringLiteral("Move up")), 1);
    EXPECT_EQ(tips.count(QStringLiteral("Move down")), 1);
    EXPECT_EQ(dialog->routeList()->toolTip(), QStringLiteral("Tip: while renaming, you can paste emoji"));
}

TEST_F(WaypointEditor, F2RenamesTheCurrentRouteAndRemovingOneAsksFirst)
{
    ZWaypointStruct other;
    other.routeName = QStringLiteral("Zoo");
    ZWaypointViewer* dialog = open({{"t", threeStops()}, {"z", other}});
    QSignalSpy commits(manager, &ZBoardNavigation::navEditCommitted);
    dialog->routeList()->setFocus();
    dialog->routeList()->setCurrentRow(0);
    ASSERT_EQ(dialog->currentRouteID(), QStringLiteral("t"));
    QTest::keyClick(dialog->routeList(), Qt::Key_F2);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "F2 opens the name for typing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Harbour"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    pump();
    EXPECT_EQ(dialog->workingRoutes().value("t").routeName, QStringLiteral("Harbour"));
    EXPECT_EQ(dialog->workingRoutes().value("t").waypointOrder, threeStops().waypointOrder);
    EXPECT_TRUE(dialog->isVisible()) << "Return ends the rename, it does not save";
    EXPECT_EQ(commits.count(), 0);

    // "No" keeps the route; "Yes" takes it and its row out.
    QToolButton* remove = nullptr;
    for (QToolButton* button : dialog->findChildren<QToolButton*>()) {
        if (button->toolTip() == QStringLiteral("Remove route"))
            remove = button;
    }
    ASSERT_NE(remove, nullptr);
    prompt->answers = {ZPrompt::No, ZPrompt::Yes};
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(prompt->asked.last().text, QStringLiteral("Remove this route and all its waypoints?"));
    EXPECT_TRUE(dialog->workingRoutes().contains("t"));
    EXPECT_EQ(dialog->routeList()->count(), 2);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_FALSE(dialog->workingRoutes().contains("t"));
    EXPECT_EQ(listTexts(dialog->routeList()), QStringList{QStringLiteral("Zoo")});
}

TEST_F(WaypointEditor, AddWaypointInsertsAfterTheCurrentRowWithItsStyleAndTheOpeningView)
{
    ZWaypointViewer* dialog = open({{"t", threeStops()}});
    selectRows(dialog, {1});
    QTest::mouseClick(dialog->addWaypointButton(), Qt::LeftButton);
    QStringList now = order(dialog);
    ASSERT_EQ(now.size(), 4);
    const QString added = now.at(2);
    const ZWaypointStruct route = dialog->workingRoutes().value("t");
    EXPECT_EQ(route.waypointNames.value(added), QStringLiteral("New Waypoint"));
    EXPECT_EQ(route.waypointColors.value(added), QColor(Qt::red)) << "the style of the row before";
    EXPECT_FALSE(route.waypointFonts.contains(added));
    EXPECT_EQ(route.waypointViews.value(added), std::make_pair(42.0, QPointF(9, 9)));
    EXPECT_EQ(dialog->waypointList()->currentRow(), 2);
    ASSERT_NE(qobject_cast<QLineEdit*>(dialog->focusWidget()), nullptr) << "open for typing its name";
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);

    // Without a current row it goes to the end, styled like the last one.
    dialog->waypointList()->setCurrentItem(nullptr);
    dialog->waypointList()->clearSelection();
    QTest::mouseClick(dialog->addWaypointButton(), Qt::LeftButton);
    now = order(dialog);
    ASSERT_EQ(now.size(), 5);
    EXPECT_EQ(
        dialog->workingRoutes().value("t").waypointFonts.value(now.last()).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(dialog->workingRoutes().value("t").waypointNames.value(now.last()), QStringLiteral("New Waypoint"));
}

TEST_F(WaypointEditor, SetToViewStoresTheOpeningViewEvenAfterHoveringOthers)
{
    ZWaypointViewer* dialog = open({{"t", threeStops()}});
    QSignalSpy jumps(manager, &ZBoardNavigation::requestJumpToWaypoint);
    QListWidget* list = dialog->waypointList();
    QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(1)).center());
    QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(2)).center());
    // The pointer moves on the X server; its events come back in their own time.
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(200, 100)));
    ASSERT_GE(jumps.count(), 1);
    EXPECT_EQ(jumps.last().at(0).toPointF(), QPointF(200, 100));
    QTest::mouseMove(dialog->saveButton(), QPoint(4, 4));
    ASSERT_TRUE(waitForJumpTo(jumps, QPointF(9, 9))) << "leaving the list jumps back";
    EXPECT_EQ(jumps.last().at(0).toPointF(), QPointF(9, 9)) << "leaving the list jumps back";
    selectRows(dialog, {0});
    QTest::mouseClick(dialog->setToViewButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->workingRoutes().value("t").waypointViews.value("w0"), std::make_pair(42.0, QPointF(9, 9)));
}

TEST_F(WaypointEditor, RemovalReselectsAndRemovingTheLastDisablesViewAndStyle)
{
    ZWaypointViewer* dialog = open({{"t", threeStops()}});
    prompt->answers = {ZPrompt::Yes, ZPrompt::Yes};
    selectRows(dialog, {1, 2});
    QTest::mouseClick(dialog->removeWaypointButton(), Qt::LeftButton);
    EXPECT_EQ(prompt->asked.last().text, QStringLiteral("Remove these 2 waypoints?"));
    EXPECT_EQ(prompt->asked.last().defaultButton, ZPrompt::No);
    EXPECT_EQ(order(dialog), QStringList({"w0"}));
    EXPECT_EQ(dialog->waypointList()->currentRow(), 0);
    EXPECT_TRUE(dialog->waypointList()->item(0)->isSelected());
    EXPECT_FALSE(dialog->workingRoutes().value("t").waypointColors.contains("w1"));
    QTest::mouseClick(dialog->removeWaypointButton(), Qt::LeftButton);
    EXPECT_EQ(prompt->asked.last().text, QStringLiteral("Remove this waypoint?"));
    EXPECT_TRUE(order(dialog).isEmpty());
    EXPECT_FALSE(dialog->setToViewButton()->isEnabled());
    EXPECT_FALSE(dialog->styleBar()->isEnabled());
    // "No" keeps everything.
    ZWaypointViewer* second = open({{"t", threeStops()}});
    prompt->answers = {ZPrompt::No};
    selectRows(second, {0});
    QTest::mouseClick(second->removeWaypointButton(), Qt::LeftButton);
    EXPECT_EQ(order(second).size(), 3);
}

TEST_F(WaypointEditor, MovesShiftSelectedBlocksOnePlace)
{
    ZWaypointStruct five = threeStops();
    for (const char* id : {"w3", "w4"}) {
        five.waypointOrder.append(id);
        five.waypointNames.insert(id, id);
    }
    ZWaypointViewer* dialog = open({{"t", five}});
    selectRows(dialog, {0, 1, 3});
    QTest::mouseClick(dialog->waypointUpButton(), Qt::LeftButton);
    EXPECT_EQ(order(dialog), QStringList({"w0", "w1", "w3", "w2", "w4"}));
    EXPECT_EQ(listTexts(dialog->waypointList()).at(2), QStringLiteral("w3"));
    selectRows(dialog, {3, 4});
    QTest::mouseClick(dialog->waypointDownButton(), Qt::LeftButton);
    EXPECT_EQ(order(dialog), QStringList({"w0", "w1", "w3", "w2", "w4"})) << "a block at the end stays";
}

TEST_F(WaypointEditor, TheStyleBarStylesTheSelectedWaypoints)
{
    ZWaypointViewer* dialog = open({{"t", threeStops()}});
    selectRows(dialog, {0});
    ASSERT_TRUE(dialog->styleBar()->isEnabled());
    selectRows(dialog, {0, 1});
    QTest::mouseClick(dialog->styleBar()->boldButton(), Qt::LeftButton);
    const ZWaypointStruct route = dialog->workingRoutes().value("t");
    EXPECT_TRUE(route.waypointFonts.value("w0").bold());
    EXPECT_TRUE(route.waypointFonts.value("w1").bold());
    EXPECT_EQ(route.waypointFonts.value("w2").family(), QStringLiteral("DejaVu Serif")) << "not selected";
    EXPECT_TRUE(dialog->waypointList()->item(0)->font().bold()) << "the row shows its new style";
    QTest::mouseClick(dialog->styleBar()->resetButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->workingRoutes().value("t").waypointFonts.contains("w0"));
    EXPECT_FALSE(dialog->workingRoutes().value("t").waypointColors.contains("w1"));
}

TEST_F(WaypointEditor, SaveCommitsOnceAsOneUndoStepAndCancelLeavesTheBoardAlone)
{
    manager->setWaypoints({{"t", threeStops()}});
    stack->clear();
    ZNavEditors::setWaypointEditor({});
    zmInstallNavigationEditors();
    QSignalSpy commits(manager, &ZBoardNavigation::navEditCommitted);
    emit manager->requestAddWaypointDialog();
    pump();
    QList<ZWaypointViewer*> dialogs = liveTopLevels<ZWaypointViewer>();
    ASSERT_EQ(dialogs.size(), 1);
    QTest::mouseClick(dialogs.first()->addRouteButton(), Qt::LeftButton);
    QTest::keyClick(dialogs.first()->focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(dialogs.first()->cancelButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(manager->waypoints().size(), 1);

    emit manager->requestAddWaypointDialog();
    pump();
    dialogs = liveTopLevels<ZWaypointViewer>();
    ASSERT_EQ(dialogs.size(), 1);
    QTest::mouseClick(dialogs.first()->saveButton(), Qt::LeftButton);
    flushDeletes();
    ASSERT_EQ(commits.count(), 1) << "Save commits even without a change";
    EXPECT_EQ(commits.at(0).at(2).toString(), QStringLiteral("Edit Waypoints"));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Edit Waypoints"));
}

TEST_F(WaypointEditor, OpeningAndClosingLeavesNoDialogBehind)
{
    ZNavEditors::setWaypointEditor({});
    zmInstallNavigationEditors();
    for (int i = 0; i < 20; ++i) {
        emit manager->requestAddWaypointDialog();
        pump(2);
        QList<ZWaypointViewer*> dialogs = liveTopLevels<ZWaypointViewer>();
        ASSERT_EQ(dialogs.size(), 1) << i;
        if (i % 2)
            QTest::keyClick(dialogs.first(), Qt::Key_Escape);
        else
            dialogs.first()->close();
        flushDeletes();
    }
    EXPECT_TRUE(liveTopLevels<ZWaypointViewer>().isEmpty());
}

} // namespace
