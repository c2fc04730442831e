/*
 * Drives the gamepad start menu without a gamepad: the tests build a real board in a main window,
 * open the menu over it, and call the menu's own stepping, activating and stick methods or send it
 * key events. What comes back is read from the menu's lists and labels, from the board's
 * navigation state and from signal spies. Rows are found by the id stored under Qt::UserRole, so a
 * test can name a row whatever its text says at the moment. The environments page reads real files
 * under the data root, so that folder is emptied around the fixture's tests. Two plain tests at
 * either end check the colour text helper and the separator's painting without a board.
 */
#include "ZBoardNavigation.h"
#include "ZCssRgba.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZGamepadStartMenu.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace {

// Each id doubles as its waypoint's name, and all waypoints share one view, so tests can compare
// ids alone. An empty list gives a route with a name and no waypoints.
ZWaypointStruct route(const QString& name, const QStringList& waypoints)
{
    ZWaypointStruct r;
    r.routeName = name;
    for (const QString& id : waypoints) {
        r.waypointOrder.append(id);
        r.waypointNames.insert(id, id);
        r.waypointViews.insert(id, {50.0, QPointF(10, 20)});
    }
    return r;
}

ZPlaylistStruct playlist(const QString& name, const QStringList& entries)
{
    ZPlaylistStruct p;
    p.playlistName = name;
    p.itemOrder = entries;
    return p;
}

// The window owns the undo stack and the board as its children, so stack, board and nav are plain
// pointers that are dead once the window is gone. The menu is held separately, and a test must
// call open() before it uses the menu or any helper that reads it.
class StartMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        stack = new QUndoStack(window.get());
        board = new ZEnvironmentView(stack, window.get());
        window->setCentralWidget(board);
        window->resize(1200, 900);
        nav = board->navigationManager();
        // A failure here skips the test body, but TearDown still runs; it copes because resetting
        // an empty menu does nothing.
        ASSERT_NE(nav, nullptr);
        clearEnvFolder();
    }

    void TearDown() override
    {
        // The menu goes first because it was built on nav, board and the window, which the next
        // line destroys.
        menu.reset();
        window.reset();
        clearEnvFolder();
    }

    // A folder that does not exist yet lists no files, so this is fine before the first test has
    // created it.
    static void clearEnvFolder()
    {
        QDir env(QDir(ZM::dataRoot()).filePath(QStringLiteral("env")));
        for (const QString& file : env.entryList({QStringLiteral("*.env")}, QDir::Files))
            env.remove(file);
    }

    // An empty goBack gives a main page without the Go Back row. A second call replaces the
    // earlier menu, so signal spies and item pointers must be taken after the call they belong to.
    // The menu is sized by hand to cover the window.
    ZGamepadStartMenu* open(const QString& goBack = QString())
    {
        menu = std::make_unique<ZGamepadStartMenu>(nav, board, true, goBack, window.get());
        menu->resize(window->size());
        return menu.get();
    }

    QStringList ids() const
    {
        QStringList result;
        for (int row = 0; row < menu->mainList()->count(); ++row)
            result.append(menu->mainList()->item(row)->data(Qt::UserRole).toString());
        return result;
    }
    // An id without a row gives an empty string, which fails a comparison with any real label.
    QString label(const QString& id) const
    {
        for (int row = 0; row < menu->mainList()->count(); ++row) {
            if (menu->mainList()->item(row)->data(Qt::UserRole).toString() == id)
                return menu->mainList()->item(row)->text();
        }
        return QString();
    }
    // Sets the row directly, past the menu's own stepping. An unknown id becomes row -1, which
    // leaves no row current.
    void select(const QString& id) { menu->mainList()->setCurrentRow(int(ids().indexOf(id))); }

    std::unique_ptr<QMainWindow> window;
    QUndoStack* stack = nullptr;
    ZEnvironmentView* board = nullptr;
    ZBoardNavigation* nav = nullptr;
    std::unique_ptr<ZGamepadStartMenu> menu;
};

} // namespace

// The alpha is written as a whole number from 0 to 255, not as a fraction, and named colours work
// like hex ones: 0x20, 0xA4, 0xF3 become 32, 164, 243.
TEST(StartMenuColours, CssRgbaWritesTheComponentsAndTheAlphaAsGiven)
{
    EXPECT_EQ(cssRgba("#20A4F3", 100), QStringLiteral("rgba(32,164,243,100)"));
    EXPECT_EQ(cssRgba("#0A2239", 255), QStringLiteral("rgba(10,34,57,255)"));
    EXPECT_EQ(cssRgba("white", 0), QStringLiteral("rgba(255,255,255,0)"));
}

TEST_F(StartMenu, TheMainPageHasTenRowsOrElevenWithGoBack)
{
    open();
    EXPECT_EQ(ids(),
        (QStringList{"route", "playlist", "fullscreen", "sidepanels", "minimap", "arrowkeys", "openenv", "separator",
            "closeenv", "quit"}));
    // Nine rows of 46 pixels, the 14 pixel separator and 4 more pixels: 414 + 14 + 4 = 432. The Go
    // Back row below adds another 46, giving 478.
    EXPECT_EQ(menu->mainList()->height(), 432);
    EXPECT_EQ(menu->currentId(), QStringLiteral("route"));
    EXPECT_EQ(label(QStringLiteral("route")), QStringLiteral("Waypoint Route   \u203A   (none)"));
    EXPECT_EQ(label(QStringLiteral("sidepanels")), QStringLiteral("Hide Side Panels"));
    EXPECT_EQ(label(QStringLiteral("arrowkeys")), QStringLiteral("Arrow Keys: Current: Pan Canvas"));
    // Row 7 is the separator; without item flags it can be neither selected nor activated.
    EXPECT_EQ(menu->mainList()->item(7)->flags(), Qt::NoItemFlags);

    open(QStringLiteral("/somewhere/Harbour Walk.env"));
    EXPECT_EQ(ids().size(), 11);
    EXPECT_EQ(label(QStringLiteral("goback")), QStringLiteral("Go Back  (Harbour Walk)"));
    EXPECT_EQ(menu->mainList()->height(), 478);
    EXPECT_EQ(menu->panel()->width(), 420);
}

TEST_F(StartMenu, SteppingSkipsTheSeparatorAndStopsAtTheEnds)
{
    struct Case
    {
        QString goBack;
        QString from;
        int step;
        QString to;
    };
    const Case cases[] = {
        {QString(), "openenv", +1, "closeenv"},
        {"/x/Back.env", "goback", +1, "closeenv"},
        {QString(), "closeenv", -1, "openenv"},
        {QString(), "quit", +1, "quit"},
        {QString(), "route", -1, "route"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        open(c.goBack);
        select(c.from);
        // From openenv in row 6 a single step lands on closeenv in row 8, as the separator in row
        // 7 does not count. At quit and route a step outwards leaves the row as it was.
        menu->stepNavigate(c.step);
        EXPECT_EQ(menu->currentId(), c.to);
    }
}

TEST_F(StartMenu, QuitNeedsASecondAAndMovingDisarmsIt)
{
    open();
    QSignalSpy quit(menu.get(), &ZGamepadStartMenu::requestQuit);
    select(QStringLiteral("quit"));
    menu->activateCurrent();
    EXPECT_TRUE(menu->quitArmed());
    EXPECT_EQ(label(QStringLiteral("quit")), QStringLiteral("Confirm Quit?  (A again)"));
    EXPECT_EQ(menu->mainList()->currentItem()->foreground().color(), QColor(255, 107, 107));

    // Quit is the last row, so one step up and one down ends on it again; the label and colour
    // must be back to normal although the same row is current.
    menu->stepNavigate(-1);
    menu->stepNavigate(+1);
    EXPECT_FALSE(menu->quitArmed());
    EXPECT_EQ(label(QStringLiteral("quit")), QStringLiteral("Quit Zelmor"));
    EXPECT_EQ(menu->mainList()->currentItem()->foreground().color(), QColor(Qt::white));
    menu->activateCurrent();
    EXPECT_TRUE(menu->quitArmed()) << "the A after moving arms again";
    // Two presses have been made on this row by now, but each one armed it afresh, so no request
    // has gone out.
    EXPECT_EQ(quit.count(), 0);
    menu->activateCurrent();
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(StartMenu, RouteAndPlaylistEntriesNeedSomethingToChoose)
{
    open();
    // A new menu starts on the route row, so nothing has to be selected first.
    menu->activateCurrent();
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::MainPage) << "no routes: nothing";
    select(QStringLiteral("playlist"));
    menu->activateCurrent();
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::MainPage) << "no playlists: nothing";
}

TEST_F(StartMenu, ChoosingARouteFliesToItsFirstWaypointAndNamesItOnTheMainPage)
{
    QHash<QString, ZWaypointStruct> routes;
    // The routes go into a hash, which has no order of its own, so the order on the page must come
    // from the menu's sorting. The two called Beach make the id decide: r-b comes before r-c.
    routes.insert(QStringLiteral("r-b"), route(QStringLiteral("Beach"), {QStringLiteral("w1"), QStringLiteral("w2")}));
    routes.insert(QStringLiteral("r-a"), route(QStringLiteral("<b>Alps</b>"), {}));
    routes.insert(QStringLiteral("r-c"), route(QStringLiteral("Beach"), {QStringLiteral("w9")}));
    nav->reloadTables(routes, nav->playlists());
    nav->setCurrentWaypoint(QStringLiteral("r-c"), QString());
    open();
    QSignalSpy flights(nav, &ZBoardNavigation::requestSmoothWaypoint);
    QSignalSpy context(menu.get(), &ZGamepadStartMenu::contextSelected);
    menu->activateCurrent();
    ASSERT_EQ(menu->page(), ZGamepadStartMenu::RoutePage);
    QStringList names;
    for (int row = 0; row < menu->routeList()->count(); ++row)
        names.append(menu->routeList()->item(row)->text());
    EXPECT_EQ(names, (QStringList{"<b>Alps</b>", "Beach", "Beach"})) << "by name, then id; names as plain text";
    // The current route r-c is marked by colour. Finding the mark in row 2 also proves which of
    // the two Beach rows is which.
    EXPECT_EQ(menu->routeList()->item(2)->foreground().color(), QColor(QStringLiteral("#20A4F3")));
    EXPECT_EQ(menu->routeList()->height(), 46 * 3 + 4);
    EXPECT_EQ(menu->hintLabel()->text(), QStringLiteral("A / Start  Select Route    B  Back"));

    menu->routeList()->setCurrentRow(1);
    menu->activateCurrent();
    EXPECT_EQ(nav->currentRouteId(), QStringLiteral("r-b"));
    EXPECT_EQ(nav->currentWaypointId(), QStringLiteral("w1"));
    EXPECT_EQ(flights.count(), 1);
    EXPECT_EQ(context.count(), 1);
    // The signal's argument tells the kind of context: 0 for a route here, 1 for a playlist in the
    // playlist test.
    EXPECT_EQ(context.first().first().toInt(), 0);
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::MainPage);
    EXPECT_EQ(label(QStringLiteral("route")), QStringLiteral("Waypoint Route   \u203A   Beach"));

    // A route without waypoints becomes current without a flight.
    select(QStringLiteral("route"));
    menu->activateCurrent();
    menu->routeList()->setCurrentRow(0);
    menu->activateCurrent();
    EXPECT_EQ(nav->currentRouteId(), QStringLiteral("r-a"));
    EXPECT_TRUE(nav->currentWaypointId().isEmpty());
    EXPECT_EQ(flights.count(), 1);

    // A route deleted while its page is shown is not chosen.
    select(QStringLiteral("route"));
    menu->activateCurrent();
    menu->routeList()->setCurrentRow(1);
    // The row is picked while r-b still exists and the table is replaced afterwards, so the choice
    // refers to an id that nav no longer knows. The page must stay open and r-a must stay current.
    routes.remove(QStringLiteral("r-b"));
    nav->reloadTables(routes, nav->playlists());
    menu->activateCurrent();
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::RoutePage);
    EXPECT_EQ(nav->currentRouteId(), QStringLiteral("r-a"));
}

TEST_F(StartMenu, ChoosingAPlaylistMakesItsFirstEntryCurrentWithoutPlaying)
{
    QHash<QString, ZPlaylistStruct> playlists;
    playlists.insert(
        QStringLiteral("p1"), playlist(QStringLiteral("Tour"), {QStringLiteral("e1"), QStringLiteral("e2")}));
    playlists.insert(QStringLiteral("p2"), playlist(QStringLiteral("Empty"), {}));
    nav->reloadTables(nav->waypoints(), playlists);
    open();
    QSignalSpy context(menu.get(), &ZGamepadStartMenu::contextSelected);
    select(QStringLiteral("playlist"));
    menu->activateCurrent();
    ASSERT_EQ(menu->page(), ZGamepadStartMenu::PlaylistPage);
    // Sorted by name, Empty is row 0 and Tour is row 1.
    menu->playlistList()->setCurrentRow(1);
    menu->activateCurrent();
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("p1"));
    EXPECT_EQ(nav->currentEntryId(), QStringLiteral("e1"));
    ASSERT_EQ(context.count(), 1);
    EXPECT_EQ(context.first().first().toInt(), 1);
    EXPECT_EQ(label(QStringLiteral("playlist")), QStringLiteral("Playlist   \u203A   Tour"));

    select(QStringLiteral("playlist"));
    menu->activateCurrent();
    menu->playlistList()->setCurrentRow(0);
    menu->activateCurrent();
    EXPECT_EQ(context.count(), 2) << "an empty playlist is still a choice of context";
    // Unlike a route without waypoints, an empty playlist does not become current: the context
    // signal goes out, but p1 stays.
    EXPECT_EQ(nav->currentPlaylistId(), QStringLiteral("p1"));
}

TEST_F(StartMenu, HoldingTheDpadRepeatsOnTheScheduleAndReleaseStopsIt)
{
    open();
    menu->navigateDown();
    EXPECT_EQ(menu->currentId(), QStringLiteral("playlist")) << "the press steps at once";
    ASSERT_TRUE(menu->repeatTimer()->isActive());
    QList<int> stepsAt{0};
    int now = 0;
    while (now < 1000) {
        // Time is added up from the timer's intervals instead of waited for. The interval is read
        // before each tick because a tick may shorten the next one: 350 first, then three of 120,
        // then 80.
        now += menu->repeatTimer()->interval();
        if (now >= 1000)
            break;
        menu->onRepeatTick();
        stepsAt.append(now);
    }
    EXPECT_EQ(stepsAt, (QList<int>{0, 350, 470, 590, 710, 790, 870, 950}));
    // The press and seven ticks make eight steps, exactly the number from route to quit with the
    // separator left out.
    EXPECT_EQ(menu->currentId(), QStringLiteral("quit")) << "the separator skipped, no wrap";
    menu->dpadReleased();
    EXPECT_FALSE(menu->repeatTimer()->isActive());

    // The stick counts only past half way, and only a change of direction steps.
    menu->leftStickMoved(0.0f, -0.6f);
    EXPECT_EQ(menu->currentId(), QStringLiteral("closeenv"));
    // Still upwards, so the larger push and the sideways part change nothing: no step, and the
    // interval remains at the first delay of 350.
    menu->leftStickMoved(0.9f, -0.9f);
    EXPECT_EQ(menu->currentId(), QStringLiteral("closeenv"));
    EXPECT_EQ(menu->repeatTimer()->interval(), 350);
    // 0.2 is inside the half-way limit and counts as letting go, which stops the repeat.
    menu->leftStickMoved(0.0f, 0.2f);
    EXPECT_FALSE(menu->repeatTimer()->isActive());
    menu->activateCurrent();
}

TEST_F(StartMenu, TheEnvironmentsPageListsEnvFilesAndScrollsPastEight)
{
    open();
    select(QStringLiteral("openenv"));
    menu->activateCurrent();
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::EnvPage);
    EXPECT_EQ(menu->envList()->count(), 0);
    // An empty list keeps the height of one row: 46 + 4 = 50.
    EXPECT_EQ(menu->envList()->height(), 50);
    menu->dismiss();
    EXPECT_EQ(menu->page(), ZGamepadStartMenu::MainPage);
    EXPECT_EQ(menu->currentId(), QStringLiteral("openenv")) << "the main page keeps its row";

    const QDir env(QDir(ZM::dataRoot()).filePath(QStringLiteral("env")));
    QDir().mkpath(env.path());
    // Written from 11 down to 0, so a list in order of creation would fail. The padding to two
    // digits makes the order by text the same as by number.
    for (int i = 11; i >= 0; --i)
        ASSERT_TRUE(ZTest::writeAll(env.filePath(QStringLiteral("Place %1.env").arg(i, 2, 10, QLatin1Char('0'))), "x"));
    ASSERT_TRUE(ZTest::writeAll(env.filePath(QStringLiteral("notes.txt")), "x"));
    // The openenv row is still current after going back, and entering the page again must pick up
    // the new files.
    menu->activateCurrent();
    ASSERT_EQ(menu->envList()->count(), 12);
    // Twelve entries, but the height stops at eight rows: 8 * 46 + 4 = 372. The rest is reached by
    // scrolling.
    EXPECT_EQ(menu->envList()->height(), 372);
    EXPECT_EQ(menu->envList()->item(0)->text(), QStringLiteral("Place 00"));

    QSignalSpy opened(menu.get(), &ZGamepadStartMenu::requestOpenEnvironment);
    QSignalSpy closed(menu.get(), &ZGamepadStartMenu::closed);
    menu->envList()->setCurrentRow(3);
    menu->activateCurrent();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), env.absoluteFilePath(QStringLiteral("Place 03.env")));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(StartMenu, ArrowKeysTogglesTheBoardModeInPlaceAndTheMenuStays)
{
    open();
    QSignalSpy closed(menu.get(), &ZGamepadStartMenu::closed);
    select(QStringLiteral("arrowkeys"));
    menu->activateCurrent();
    EXPECT_TRUE(board->arrowNavMode());
    EXPECT_EQ(label(QStringLiteral("arrowkeys")), QStringLiteral("Arrow Keys: Current: Navigate Items"));
    menu->activateCurrent();
    EXPECT_FALSE(board->arrowNavMode());
    EXPECT_EQ(label(QStringLiteral("arrowkeys")), QStringLiteral("Arrow Keys: Current: Pan Canvas"));
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(StartMenu, KeysDriveTheMenuAndEscapeOnTheMainPageCloses)
{
    open();
    QSignalSpy closed(menu.get(), &ZGamepadStartMenu::closed);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent delivers the key directly and returns once it is handled, so the menu needs no
    // keyboard focus and the result can be checked at once.
    QCoreApplication::sendEvent(menu.get(), &down);
    EXPECT_EQ(menu->currentId(), QStringLiteral("playlist"));
    QKeyEvent repeatedEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(menu.get(), &repeatedEscape);
    EXPECT_EQ(closed.count(), 0) << "an auto-repeated Escape is ignored";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(menu.get(), &escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(StartMenu, APanelTallerThanTheMenuIsStillCentred)
{
    open(QStringLiteral("/x/y.env"));
    menu->resize(800, 300);
    // Called by hand because a widget that is not visible gets its resize event only when it is
    // shown.
    menu->positionPanel();
    EXPECT_EQ(menu->panel()->x(), (800 - 420) / 2);
    // With eleven rows the main list alone is 478 high in a menu of 300, so centring puts the
    // panel's top above the menu instead of stopping at 0.
    EXPECT_LT(menu->panel()->y(), 0);
    EXPECT_EQ(menu->panel()->y(), (300 - menu->panel()->height()) / 2);
}

TEST(StartMenuLook, TheSeparatorLineRunsFromATenthToNineTenthsOfTheWidth)
{
    MenuListDelegate delegate;
    QListWidget list;
    auto* item = new QListWidgetItem(QString(), &list);
    item->setData(Qt::UserRole, QStringLiteral("separator"));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 14);
    EXPECT_EQ(delegate.sizeHint(option, list.model()->index(0, 0)), QSize(0, 14));

    QImage image(400, 14, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, list.model()->index(0, 0));
    }
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        // Row 6 is the middle of a 14 pixel high row, where the line is drawn; the scan notes the
        // first and last pixel that is not fully transparent.
        if (qAlpha(image.pixel(x, 6)) > 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    EXPECT_EQ(first, 40);
    // 400 / 10 = 40 and 400 * 9 / 10 = 360; the end pixel belongs to the line.
    EXPECT_EQ(last, 360);
    EXPECT_EQ(qAlpha(image.pixel(200, 6)), 55);
}
