// Routes and playlists as JSON: export, patches that create and change
// routes, waypoints, playlists and entries, bases that replace whole tables,
// durations with milliseconds, and refused patches.
#include "tst_env_fixtures.h"
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace ExchangeTest;

namespace {

QJsonObject routesPatch(const char* route, const QJsonObject& waypoints, QJsonObject extra = {})
{
    extra.insert("waypoints", waypoints);
    return QJsonObject{{"routes", QJsonObject{{route, extra}}}};
}

QJsonObject entryPatch(const char* playlist, const char* id, const QJsonObject& entry, QJsonObject extra = {})
{
    extra.insert("items", QJsonObject{{id, entry}});
    return QJsonObject{{"playlists", QJsonObject{{playlist, extra}}}};
}

QHash<QString, ZPlaylistStruct> sampleBoardWith1500ms()
{
    QHash<QString, ZPlaylistStruct> playlists = sampleBoard().header.playlists;
    playlists["p1"].itemData["e1"][2] = QTime(0, 0, 1, 500);
    return playlists;
}

class Navigation : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(writeBoard("nav", sampleBoard())); }
    ZEnvironmentData header() const { return readBoard("nav").header; }
};

TEST_F(Navigation, ExportsRoutesAndPlaylists)
{
    const QJsonObject routes = ZEnvJsonApi::loadWaypoints("nav.env");
    const QJsonObject route = routes.value("routes").toObject().value("r1").toObject();
    EXPECT_EQ(route.value("routeName").toString(), "Tour");
    EXPECT_EQ(compact(route.value("waypoints").toObject().value("w1").toObject()),
        compact({{"name", "Start"}, {"rotation", 40}, {"x", 10}, {"y", 20}, {"color", "#ff0000"}}));

    const QJsonObject items = ZEnvJsonApi::loadPlaylists("nav")
                                  .value("playlists")
                                  .toObject()
                                  .value("p1")
                                  .toObject()
                                  .value("items")
                                  .toObject();
    EXPECT_EQ(compact(items.value("e1").toObject()),
        compact({{"isItem", true}, {"filename", "tree"}, {"routeId", ""}, {"waypointId", ""}, {"duration", "00:00:07"},
            {"envRef", ""}, {"waypointEnvRef", ""}, {"advanceOnFinish", false}, {"color", "#0000ff"}}));
    EXPECT_EQ(items.value("e2").toObject().value("routeId").toString(), "r1");
    EXPECT_FALSE(items.value("e2").toObject().contains("advanceOnFinish"));
    EXPECT_TRUE(ZEnvJsonApi::loadWaypoints("missing").isEmpty());
    EXPECT_TRUE(ZEnvJsonApi::loadPlaylists("missing").isEmpty());
}

TEST_F(Navigation, WaypointPatchesCreateAndRestyle)
{
    ASSERT_TRUE(ZEnvJsonApi::patchWaypoints("nav", routesPatch("r1", {{"w2", QJsonObject{{"name", "Next"}}}}), {}));
    ZWaypointStruct route = header().routes.value("r1");
    EXPECT_EQ(route.waypointOrder, QList<QString>({"w1", "w2"}));
    EXPECT_EQ(route.waypointViews.value("w2"), std::make_pair(0.0, QPointF(0, 0)));

    ASSERT_TRUE(ZEnvJsonApi::patchWaypoints("nav", routesPatch("r1", {{"w1", QJsonObject{{"color", ""}}}}), {}));
    EXPECT_FALSE(header().routes.value("r1").waypointColors.contains("w1"));
    ASSERT_TRUE(ZEnvJsonApi::patchWaypoints("nav", routesPatch("r1", {{"w1", QJsonObject{{"bgColor", "navy"}}}}), {}));
    EXPECT_EQ(header().routes.value("r1").waypointBgColors.value("w1"), QColor("navy"));

    ASSERT_TRUE(ZEnvJsonApi::patchWaypoints(
        "nav", routesPatch("fresh", {{"a", QJsonObject{{"rotation", 12.5}}}}), {{"currentRoute", "fresh"}}));
    EXPECT_EQ(header().routes.value("fresh").routeName, "fresh");
    EXPECT_EQ(header().routes.value("fresh").waypointViews.value("a").first, 12.5);
    EXPECT_EQ(header().currentRoute, "fresh");
    EXPECT_TRUE(header().routes.contains("r1"));

    EXPECT_FALSE(ZEnvJsonApi::patchWaypoints("missing", {{"currentRoute", "x"}}, {}));
    EXPECT_FALSE(QFile::exists(envPath("missing")));
}

TEST_F(Navigation, PlaylistEntriesChangeKindDurationAndAdvance)
{
    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists(
        "nav", entryPatch("p1", "e1", {{"isItem", false}, {"routeId", "r1"}, {"waypointId", "w1"}}), {}));
    EXPECT_EQ(header().playlists.value("p1").itemData.value("e1"),
        QList<QVariant>({false, QStringLiteral("r1"), QStringLiteral("w1"), QTime(0, 0, 5)}));

    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("nav", entryPatch("p1", "e2", {{"duration", "00:01:30"}}), {}));
    EXPECT_EQ(header().playlists.value("p1").itemData.value("e2"),
        QList<QVariant>({false, QStringLiteral("r1"), QStringLiteral("w1"), QTime(0, 1, 30)}));

    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("nav", entryPatch("p1", "e2", {{"advanceOnFinish", true}}), {}));
    EXPECT_FALSE(header().playlists.value("p1").advanceOnFinish.contains("e2"));

    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("nav", entryPatch("p2", "x", {{"filename", "rock"}}), {}));
    EXPECT_TRUE(header().playlists.value("p2").playlistName.isEmpty());
    EXPECT_EQ(header().playlists.value("p2").itemData.value("x"),
        QList<QVariant>({true, QStringLiteral("rock"), QTime(0, 0, 5)}));
}

TEST_F(Navigation, MillisecondsSurviveAReadModifyWrite)
{
    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("nav", entryPatch("p1", "e1", {{"duration", "00:00:01.500"}}), {}));
    const QJsonObject playlists = ZEnvJsonApi::loadPlaylists("nav");
    const QJsonObject e1 = playlists.value("playlists")
                               .toObject()
                               .value("p1")
                               .toObject()
                               .value("items")
                               .toObject()
                               .value("e1")
                               .toObject();
    EXPECT_EQ(e1.value("duration").toString(), "00:00:01.500");
    // The agent's way of changing one thing: the whole table as the base.
    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("nav", {{"currentItemId", "e1"}}, playlists));
    EXPECT_EQ(header().playlists.value("p1").itemData.value("e1").value(2), QVariant(QTime(0, 0, 1, 500)));
    EXPECT_EQ(header().playlists, sampleBoardWith1500ms());
}

TEST_F(Navigation, BasesReplaceWholeTables)
{
    ZPlaylistStruct orphan;
    orphan.itemOrder = {"lonely"};
    ZEnvironmentFile file = sampleBoard();
    file.header.playlists.insert("p3", orphan);
    ASSERT_TRUE(writeBoard("nav", file));
    const QJsonObject lonely = ZEnvJsonApi::loadPlaylists("nav")
                                   .value("playlists")
                                   .toObject()
                                   .value("p3")
                                   .toObject()
                                   .value("items")
                                   .toObject()
                                   .value("lonely")
                                   .toObject();
    EXPECT_FALSE(lonely.value("isItem").toBool());
    EXPECT_EQ(lonely.value("duration").toString(), "00:00:05");

    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists(
        "nav", entryPatch("new", "n1", {{"filename", "a"}}), {{"playlists", QJsonObject{}}}));
    EXPECT_EQ(header().playlists.keys(), QList<QString>{"new"});
    ASSERT_TRUE(ZEnvJsonApi::patchWaypoints("nav", {}, {{"routes", QJsonObject{{"k", QJsonObject{}}}}}));
    EXPECT_EQ(header().routes.keys(), QList<QString>{"k"});
    EXPECT_EQ(header().routes.value("k").routeName, "k");
}

TEST_F(Navigation, RefusedPatchesChangeNoByte)
{
    const QByteArray before = ZTest::readAll(envPath("nav"));
    const struct
    {
        bool playlists;
        QJsonObject patch;
        const char* error;
    } rows[] = {
        {false, {{"currentRoute", 1}}, "currentRoute:"},
        {false, {{"routes", QJsonArray{}}}, "routes:"},
        {false, {{"routes", QJsonObject{{"r1", 5}}}}, "routes.r1:"},
        {false, routesPatch("r1", {{"w1", QJsonObject{{"color", "not a colour"}}}}), "routes.r1.waypoints.w1.color:"},
        {false, routesPatch("r1", {{"w1", QJsonObject{{"x", "3"}}}}), "routes.r1.waypoints.w1.x:"},
        {false, routesPatch("r1", {}, {{"waypointOrder", QJsonArray{1}}}), "routes.r1.waypointOrder:"},
        {true, entryPatch("p1", "e1", {{"duration", "1:30"}}), "playlists.p1.items.e1.duration:"},
        {true, entryPatch("p1", "e1", {{"isItem", "no"}}), "playlists.p1.items.e1.isItem:"},
        {true, entryPatch("p1", "e1", {{"filename", "../../etc/x"}}), "playlists.p1.items.e1.filename:"},
        {true, entryPatch("p1", "e1", {{"bgColor", "#12"}}), "playlists.p1.items.e1.bgColor:"},
        {true, {{"playlists", QJsonObject{{"p1", QJsonObject{{"itemOrder", "e1"}}}}}}, "playlists.p1.itemOrder:"},
    };
    for (const auto& row : rows) {
        QString error;
        const bool ok = row.playlists ? ZEnvJsonApi::patchPlaylists("nav", row.patch, {}, &error)
                                      : ZEnvJsonApi::patchWaypoints("nav", row.patch, {}, &error);
        EXPECT_FALSE(ok) << row.error;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(row.error))) << error.toStdString();
        EXPECT_EQ(ZTest::readAll(envPath("nav")), before) << row.error;
    }
}

} // namespace
