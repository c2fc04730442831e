// A mixed playlist played through as a user does: an entry chosen from the
// board's context menu, then Play; waypoint entries fly and show their name,
// the item entry opens its viewer window and moves on when it is closed.
// Set ZM_NAV_SCREENSHOT to a file path to keep the board's picture with the
// waypoint name shown.
#include "tst_nav_board_fixture.h"

#include "ZNavTimer.h"
#include "ZViewerRegistry.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace NavBoard;

namespace {

class NavShowcase : public NavBoardTest
{
protected:
    ZManualNavClock clock;
};

QAction* findAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* found = findAction(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

TEST_F(NavShowcase, AMixedPlaylistPlaysThroughFromTheContextMenu)
{
    clock.install();
    ZViewerRegistry::clear();
    QPointer<QWidget> viewer;
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Pdf, [&](const ZViewerOpenRequest& r) -> QWidget* {
        QWidget* window = ZViewerRegistry::ensureWindow(r, QStringLiteral("znavshowcase"), [](QWidget* parent) {
            auto* w = new QWidget(parent, Qt::Window);
            w->resize(300, 200);
            return w;
        });
        window->show();
        viewer = window;
        return window;
    });
    ItemSpec paper;
    paper.image = solidImage(QSize(300, 150), QColor(60, 90, 160));
    paper.title = QStringLiteral("Paper");
    paper.target = QStringLiteral("/d/paper.pdf");
    paper.targetType = QStringLiteral("document/e-book");
    paper.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("isLink"), true}};
    writeItem(QStringLiteral("paper"), paper);

    ZEnvironmentData data;
    ZWaypointStruct tour;
    tour.routeName = QStringLiteral("Tour");
    tour.waypointOrder = {"hall", "garden"};
    tour.waypointNames = {{"hall", QStringLiteral("The <b>Hall</b> & Stairs")}, {"garden", QStringLiteral("Garden")}};
    tour.waypointViews = {{"hall", {40.0, QPointF(500, 300)}}, {"garden", {60.0, QPointF(1400, 700)}}};
    data.routes.insert("tour", tour);
    ZPlaylistStruct show;
    show.playlistName = QStringLiteral("Evening show");
    show.itemOrder = {"e1", "e2", "e3"};
    show.itemData.insert("e1", {false, QStringLiteral("tour"), QStringLiteral("hall"), QTime(0, 0, 4)});
    show.itemData.insert("e2", {true, QStringLiteral("paper"), QTime(0, 0, 6)});
    show.itemData.insert("e3", {false, QStringLiteral("tour"), QStringLiteral("garden"), QTime(0, 0, 3)});
    show.advanceOnFinish = {"e2"};
    data.playlists.insert("show", show);
    ZNavigationManager* manager = openBoard(data, {placed("paper", QPointF(900, 400), QSize(300, 150))});
    ASSERT_TRUE(manager);

    QMenu menu;
    manager->addWaypointsPlaylistsMenu(&menu);
    QAction* first = findAction(&menu, QStringLiteral("Tour : The <b>Hall</b> && Stairs"));
    ASSERT_TRUE(first);
    first->trigger();
    pump();
    EXPECT_TRUE(board->waypointLabel()->isVisible());
    EXPECT_EQ(board->waypointLabel()->text(), QStringLiteral("The <b>Hall</b> & Stairs"));
    const QImage shot = window->grab().toImage();
    const QString keep = qEnvironmentVariable("ZM_NAV_SCREENSHOT");
    if (!keep.isEmpty())
        shot.save(keep);

    // Play (Space) goes on from the chosen entry: its time, the viewer, the garden.
    board->setFocus();
    QTest::keyClick(board, Qt::Key_Space);
    EXPECT_TRUE(manager->isPlaylistActive());
    clock.advance(4000);
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2"));
    ASSERT_TRUE(viewer && viewer->isVisible());
    clock.advance(60000);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e2")) << "waits for the viewer";
    viewer->close();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("e3"));
    EXPECT_EQ(board->waypointLabel()->text(), QStringLiteral("Garden"));
    clock.advance(3000);
    EXPECT_FALSE(manager->isPlaylistActive());
    delete viewer.data();
    ZViewerRegistry::clear();
}

} // namespace
