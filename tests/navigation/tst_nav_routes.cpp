// Stepping through routes, going to a waypoint, the waypoint-name label and
// the choice of current ids when the routes are replaced.
#include "tst_nav_fixture.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSignalSpy>

using namespace NavFixture;

namespace {

// Writes what the manager emits into one list of strings, so a test can compare the order of
// different signals, which separate signal spies could not show.
class Routes : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Setting the routes also makes w1, the first waypoint, current. record() comes after
        // this, so nothing emitted while loading gets into a test's list.
        manager->setWaypoints({{QStringLiteral("r"), route(QStringLiteral("Tour"), {"w1", "w2", "w3"})}});
        record();
    }

    // Every request and change signal, in the order emitted.
    void record()
    {
        QObject::connect(manager.get(), &ZNavigationManager::requestStop, [this] { events << "stop"; });
        QObject::connect(manager.get(), &ZNavigationManager::requestClearItemFocus, [this] { events << "clearFocus"; });
        // arg() writes a double in its short form, 201 or 301.5, so the text itself shows whether
        // a centre was rounded.
        QObject::connect(manager.get(), &ZNavigationManager::requestSmoothWaypoint,
            [this](QPointF c, double p) { events << QStringLiteral("fly %1,%2 %3").arg(c.x()).arg(c.y()).arg(p); });
        QObject::connect(manager.get(), &ZNavigationManager::requestJumpToWaypoint,
            [this](QPointF c, double p) { events << QStringLiteral("jump %1,%2 %3").arg(c.x()).arg(c.y()).arg(p); });
        QObject::connect(manager.get(), &ZNavigationManager::currentWaypointChanged,
            [this](const QString& r, const QString& w) { events << QStringLiteral("current %1/%2").arg(r, w); });
    }

    QStringList events;
};

TEST_F(Routes, StepStopsClearsFocusFliesToTheRoundedCentreThenMovesTheCurrentWaypoint)
{
    manager->navigateWaypoint(1);
    // w2's view is 20 % at (201, -41): halves away from zero.
    EXPECT_EQ(events, (QStringList{"stop", "clearFocus", "fly 201,-41 20", "current r/w2"}));
    // The flight is requested before the current id changes; a receiver of the flight signal that
    // asks for the current waypoint still gets the old one.
    EXPECT_EQ(manager->currentWaypointId(), QStringLiteral("w2"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Tour w2"));
}

TEST_F(Routes, StepsClampAtBothEndsAndAnUnlistedWaypointGoesToTheFirst)
{
    struct Case
    {
        const char* from;
        int direction;
        const char* to;
    };
    // The route is w1 w2 w3. Any direction above zero would be next; at either end the step stays
    // where it is instead of wrapping round. An id that the route does not list has no neighbours,
    // so both directions lead to w1.
    const Case cases[] = {
        {"w1", -1, "w1"},
        {"w1", 0, "w1"}, // zero counts as previous
        {"w2", 0, "w1"},
        {"w3", -1, "w2"},
        {"w3", 1, "w3"},
        {"w1", 1, "w2"},
        {"gone", 1, "w1"},
        {"gone", -1, "w1"},
    };
    for (const Case& c : cases) {
        manager->setCurrentWaypoint(QStringLiteral("r"), QString::fromLatin1(c.from));
        // Setting the starting point may emit a signal of its own, which must not count among the
        // four of the step.
        events.clear();
        manager->navigateWaypoint(c.direction);
        EXPECT_EQ(manager->currentWaypointId(), QString::fromLatin1(c.to)) << c.from << " " << c.direction;
        // A clamped step flies to the same waypoint again, with every signal.
        EXPECT_EQ(events.size(), 4) << c.from << " " << c.direction;
    }
}

TEST_F(Routes, NothingMovesWithoutAUsableCurrentWaypoint)
{
    // No current waypoint, a stale route, and an empty route table.
    manager->setCurrentWaypoint(QStringLiteral("r"), QString());
    events.clear();
    manager->navigateWaypoint(1);
    manager->setCurrentWaypoint(QStringLiteral("stale"), QStringLiteral("w1"));
    events.clear();
    manager->navigateWaypoint(1);
    // The two calls differ in which id is wrong: first an unknown route, then an unknown waypoint
    // in a known route. Neither may emit anything, not even the stop.
    manager->navigateToWaypoint(QStringLiteral("stale"), QStringLiteral("w1"));
    manager->navigateToWaypoint(QStringLiteral("r"), QStringLiteral("nope"));
    // gotoWaypoint() tells its caller about an unknown id by returning false, both for a jump and
    // for a smooth flight.
    EXPECT_FALSE(manager->gotoWaypoint({{"route", "r"}, {"waypoint", "nope"}}, false));
    EXPECT_FALSE(manager->gotoWaypoint({{"route", "nope"}, {"waypoint", "w1"}}, true));
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(label->isVisible());
}

TEST_F(Routes, GoingToAWaypointFliesOrJumps)
{
    // Smooth: a rounded flight, the current ids and the highlight stay.
    EXPECT_TRUE(manager->gotoWaypoint({{"route", "r"}, {"waypoint", "w3"}}, true));
    // The saved centre is (301.5, -61.5); halves round away from zero, to 302 and -62.
    EXPECT_EQ(events, QStringList{"fly 302,-62 30"});
    EXPECT_EQ(manager->currentWaypointId(), QStringLiteral("w1"));
    events.clear();
    // A jump moves the highlight first, then the view exactly as saved.
    EXPECT_TRUE(manager->gotoWaypoint({{"route", "r"}, {"waypoint", "w3"}}, false));
    // Unlike the flight, the jump changes the current ids, and the snap below relies on that to
    // return to w3.
    EXPECT_EQ(events, (QStringList{"current r/w3", "jump 301.5,-61.5 30"}));
    EXPECT_FALSE(label->isVisible()) << "going to a waypoint shows no name";
    events.clear();
    // Snapping back flies to the saved centre unrounded and shows the name.
    manager->snapCurrentWaypoint();
    EXPECT_EQ(events, (QStringList{"stop", "fly 301.5,-61.5 30", "current r/w3"}));
    EXPECT_TRUE(label->isVisible());
}

TEST_F(Routes, TheLabelShowsPlainTextForItsTimeThenFadesOutAndHides)
{
    // Text that looks like markup has to appear letter for letter, since waypoint names can hold
    // any characters.
    manager->displayWaypointTextFade(QStringLiteral("<b>A&B</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>A&B</b>"));
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(label->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 10);
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 200));
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));

    // The test moves its own clock, so the moment can be checked to the millisecond: one before
    // the end the shadow is still there, and the next one starts the fade.
    clock.advance(ZNavigationManager::LabelShownMs - 1);
    EXPECT_EQ(label->graphicsEffect(), shadow);
    clock.advance(1);
    // A widget has only one graphics effect, and Qt deletes the old one when another is set. The
    // shadow pointer must not be used from here on.
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    QPropertyAnimation* fade = manager->labelFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 1500);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutQuad);
    // Setting the animation's time by hand makes the result independent of real time. At 750 of
    // 1500 ms OutQuad gives 1 - 0.5 * 0.5 = 0.75, so the opacity has gone from 1 to 0.25.
    fade->setCurrentTime(750);
    EXPECT_NEAR(opacity->opacity(), 0.25, 1e-9); // OutQuad at half time is 0.75 of the way
    EXPECT_TRUE(label->isVisible());
    fade->setCurrentTime(1500);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(Routes, ANameShownDuringTheFadeStaysFullyVisibleForItsOwnTime)
{
    manager->displayWaypointTextFade(QStringLiteral("first"));
    clock.advance(ZNavigationManager::LabelShownMs);
    // Showing another name may delete the running fade, so it is held by a QPointer, which then
    // becomes null. If it still exists, it is run to its end below to show that it no longer hides
    // the label.
    QPointer<QPropertyAnimation> fade = manager->labelFade();
    ASSERT_TRUE(fade);
    manager->displayWaypointTextFade(QString());
    // The shown label lost the opacity effect: the fade can no longer hide it.
    EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(label->graphicsEffect()));
    if (fade)
        fade->setCurrentTime(1500);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QString());
    // The second name gets the full time counted from when it was shown, so one millisecond before
    // that it still has its shadow and no fade.
    clock.advance(ZNavigationManager::LabelShownMs - 1);
    EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(label->graphicsEffect()));
}

TEST_F(Routes, ReplacingTheRoutesKeepsCurrentIdsThatStillExist)
{
    manager->setCurrentWaypoint(QStringLiteral("r"), QStringLiteral("w2"));
    const auto table = [](std::initializer_list<std::pair<const char*, ZWaypointStruct>> routes) {
        QHash<QString, ZWaypointStruct> t;
        for (const auto& [id, r] : routes)
            t.insert(QString::fromLatin1(id), r);
        return t;
    };
    struct Case
    {
        QHash<QString, ZWaypointStruct> routes;
        const char* route;
        const char* waypoint;
    };
    // The cases build on each other, each starting from the ids the one before left. In the third,
    // r is gone and b is chosen, first by id and by name, though zz was put in before it. A route
    // without waypoints leaves the waypoint id empty, and an empty table clears both ids.
    const QList<Case> cases = {
        {table({{"r", route("Tour", {"w1", "w2"})}, {"a", route("A", {"x"})}}), "r", "w2"},
        {table({{"r", route("Tour", {"w1", "w3"})}}), "r", "w1"}, // waypoint gone: the route's first
        {table({{"zz", route("Z", {"z1"})}, {"b", route("B", {"b1"})}, {"c", route("C", {})}}), "b", "b1"},
        {table({{"e", route("E", {})}}), "e", ""},
        {{}, "", ""},
    };
    // The spies are made after w2 was set as current, so that change is not counted.
    QSignalSpy changed(manager.get(), &ZNavigationManager::waypointsChanged);
    QSignalSpy current(manager.get(), &ZNavigationManager::currentWaypointChanged);
    for (const Case& c : cases) {
        manager->setWaypoints(c.routes);
        EXPECT_EQ(manager->currentRouteId(), QString::fromLatin1(c.route));
        EXPECT_EQ(manager->currentWaypointId(), QString::fromLatin1(c.waypoint));
    }
    EXPECT_EQ(changed.count(), cases.size());
    // The ids do change in several cases, but only waypointsChanged tells of it, once for each
    // replacement. A listener that keeps the current ids has to read them again on that signal.
    EXPECT_EQ(current.count(), 0);
}

} // namespace
