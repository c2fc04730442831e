// The environment object: reading by name, whole saves, placement patches
// by (file, instance), refused patches, unsafe names, the format version the
// content asks for, and the list of environments.
#include "tst_env_fixtures.h"
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace ExchangeTest;
using ItemTest::LogRecorder;

namespace {

QJsonObject element(const char* file, int instance, double x)
{
    // Only x is given, so a patch built from this has to leave y and the size of an existing copy
    // alone.
    return QJsonObject{{"filename", file}, {"instance", instance}, {"x", x}};
}

TEST(EnvJson, LoadByNameAndRefuseUnreadableFiles)
{
    ASSERT_TRUE(writeBoard("load", sampleBoard()));
    const QJsonObject env = ZEnvJsonApi::loadEnv("load");
    EXPECT_EQ(env, ZEnvJsonApi::loadEnv("load.env"));
    EXPECT_EQ(env.value("filename").toString(), "load");
    EXPECT_EQ(env.value("bgFilename").toString(), "meadow.jpg");
    EXPECT_EQ(env.value("takeOffPct").toDouble(), 90);
    const QJsonArray items = env.value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(compact(items.at(1).toObject()),
        compact({{"filename", "rock"}, {"x", 3}, {"y", 4}, {"width", 100}, {"height", 50}, {"scale", 1}}));

    // Two ways to be unreadable: eight bytes with nothing after them, and 64 bytes that do not
    // start like an environment file. Both must load as an empty object, just like a missing name
    // or one that climbs out of the folder.
    ASSERT_TRUE(ZTest::writeAll(envPath("short"), "ZENV0000"));
    ASSERT_TRUE(ZTest::writeAll(envPath("magic"), QByteArray(64, 'x')));
    for (const char* name : {"missing", "short", "magic", "../load"})
        EXPECT_TRUE(ZEnvJsonApi::loadEnv(name).isEmpty()) << name;
    // The marker value shows that a failed load leaves the caller's struct as it was.
    ZEnvironmentData data;
    data.bgFilename = "untouched";
    EXPECT_FALSE(ZEnvJsonApi::loadEnvironmentData("magic", data));
    EXPECT_EQ(data.bgFilename, "untouched");
    ASSERT_TRUE(ZEnvJsonApi::loadEnvironmentData("load", data));
    EXPECT_EQ(data, sampleBoard().header);

    // A file that exists but cannot be read must not be taken for a new board, or a patch or save
    // would replace its content. The byte comparison at the end proves that nothing was written.
    LogRecorder log;
    EXPECT_FALSE(ZEnvJsonApi::patchEnv("magic", {{"bgFilename", "x.png"}}, {}));
    EXPECT_FALSE(ZEnvJsonApi::saveEnv({{"filename", "magic"}}));
    EXPECT_TRUE(log.has("patchEnv: refusing to overwrite an env that exists but could not be read: \"magic\""));
    EXPECT_TRUE(log.has("saveEnv: refusing to overwrite an env that exists but could not be read: \"magic\""));
    EXPECT_EQ(ZTest::readAll(envPath("magic")), QByteArray(64, 'x'));
}

TEST(EnvJson, SaveReplacesPlacementsAndKeepsNavigation)
{
    EXPECT_FALSE(ZEnvJsonApi::saveEnv({}));
    EXPECT_FALSE(ZEnvJsonApi::saveEnv({{"filename", ""}}));
    ASSERT_TRUE(writeBoard("save", sampleBoard()));
    // A whole save with only a name empties the placements and the background and sets the
    // percentages to 100 and 25 instead of keeping 90 and 30. Routes and playlists are not part of
    // that replacement and survive.
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "save.env"}}));
    const ZEnvironmentFile saved = readBoard("save");
    EXPECT_TRUE(saved.placements.isEmpty());
    EXPECT_TRUE(saved.header.bgFilename.isEmpty());
    EXPECT_EQ(saved.header.takeOffPct, 100);
    EXPECT_EQ(saved.header.landingPct, 25);
    EXPECT_EQ(saved.header.routes, sampleBoard().header.routes);
    EXPECT_EQ(saved.header.playlists, sampleBoard().header.playlists);

    // A width of 0 is a real value and must be stored as 0, not treated as absent.
    ASSERT_TRUE(ZEnvJsonApi::saveEnv(
        {{"filename", "save"}, {"items", QJsonArray{QJsonObject{{"filename", "a"}, {"width", 0}, {"height", 7}}}}}));
    ASSERT_EQ(readBoard("save").placements.size(), 1);
    EXPECT_EQ(readBoard("save").placements.at(0).size, QSize(0, 7));
}

TEST(EnvJson, PatchesAddressCopiesByFileAndInstance)
{
    // Items with and without a picture give the default sizes of new copies.
    ZItem pictured;
    pictured.filename = "pictured";
    pictured.image = QImage(800, 600, QImage::Format_RGB32);
    pictured.image.fill(Qt::green);
    // The image is assigned straight to the field, so both flags are set by hand before saving.
    // The item must be on disk before the patch, which takes the default size of new copies from
    // it.
    pictured.hasImage = pictured.imageChanged = true;
    ASSERT_TRUE(pictured.saveToFile());

    // There is no board yet, so each element adds a copy, and the one with an empty file name is
    // passed over: four elements, three placements. The 800 x 600 picture gives 400 x 300, while
    // "plain" has no saved item and gets -1 x -1.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("created",
        {{"items",
            QJsonArray{element("pictured", 0, 1), element("pictured", 1, 2), element("plain", 0, 3),
                QJsonObject{{"filename", ""}}}}},
        {}));
    ZEnvironmentFile file = readBoard("created");
    ASSERT_EQ(file.placements.size(), 3);
    EXPECT_EQ(file.placements.at(0).size, QSize(400, 300));
    EXPECT_EQ(file.placements.at(1).pos.x(), 2);
    EXPECT_EQ(file.placements.at(2).size, QSize(-1, -1));

    ASSERT_TRUE(writeBoard("copies", sampleBoard()));
    LogRecorder log;
    // The board holds tree, rock, tree. Rock 0 moves from x 3 to 30 and keeps y 4; rock 1 is the
    // next free instance and is appended; tree 3 would leave a gap after instances 0 and 1, so it
    // is skipped with a log line; tree 1 at index 2 moves from 5 to 50. Four placements remain,
    // and the call still succeeds despite the skipped element.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("copies",
        {{"items",
            QJsonArray{
                element("rock", 0, 30), element("rock", 1, 31), element("tree", 3, 99), element("tree", 1, 50)}}},
        {}));
    EXPECT_TRUE(log.has("patchEnv: no copy 3 of \"tree\" (it has 2 ) - skipped"));
    file = readBoard("copies");
    ASSERT_EQ(file.placements.size(), 4);
    EXPECT_EQ(file.placements.at(1).pos, QPointF(30, 4));
    EXPECT_EQ(file.placements.at(1).size, QSize(100, 50));
    EXPECT_EQ(file.placements.at(2).pos.x(), 50);
    EXPECT_EQ(file.placements.at(3).filename, "rock");
    EXPECT_EQ(file.placements.at(3).pos.x(), 31);
    EXPECT_EQ(file.header.routes, sampleBoard().header.routes);

    // Instances count over the list the base leaves.
    const QJsonObject base{
        {"items", QJsonArray{QJsonObject{{"filename", "A"}, {"x", 1}}, QJsonObject{{"filename", "B"}}}}};
    // The base first replaces the four placements with A and B, and only then is A 0 looked up, so
    // its x goes from 1 to 77 and B stays second.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("copies", {{"items", QJsonArray{element("A", 0, 77)}}}, base));
    file = readBoard("copies");
    ASSERT_EQ(file.placements.size(), 2);
    EXPECT_EQ(file.placements.at(0).pos.x(), 77);
    EXPECT_EQ(file.placements.at(1).filename, "B");

    // Instances count per file name in list order, so A, B, A, A gives 0, 0, 1, 2.
    EXPECT_EQ(ZEnvJsonApi::placementInstances(QJsonArray{QJsonObject{{"filename", "A"}}, QJsonObject{{"filename", "B"}},
                  QJsonObject{{"filename", "A"}}, QJsonObject{{"filename", "A"}}}),
        QList<int>({0, 0, 1, 2}));
}

TEST(EnvJson, RefusedPatchesChangeNoByte)
{
    ASSERT_TRUE(writeBoard("strict", sampleBoard()));
    const QByteArray before = ZTest::readAll(envPath("strict"));
    const struct
    {
        // Each row is one patch with its base and the start of the expected message, which names
        // the field and the zero-based element index. In the items[1].x row the first element is
        // valid, so the patch has to be checked as a whole before anything is written. The last
        // row has a valid patch over a faulty base, which is reported with the prefix "base".
        QJsonObject patch;
        QJsonObject base;
        const char* error;
    } rows[] = {
        {{{"bgFilename", 3}}, {}, "bgFilename:"},
        {{{"bgFilename", "../../x.png"}}, {}, "bgFilename: is not a safe file name"},
        {{{"takeOffPct", "90"}}, {}, "takeOffPct:"},
        {{{"items", QJsonObject{}}}, {}, "items:"},
        {{{"items", QJsonArray{5}}}, {}, "items[0]:"},
        {{{"items", QJsonArray{QJsonObject{{"filename", "tree"}, {"instance", 1.5}}}}}, {}, "items[0].instance:"},
        {{{"items", QJsonArray{QJsonObject{{"filename", "tree"}, {"instance", "1"}}}}}, {}, "items[0].instance:"},
        {{{"items", QJsonArray{QJsonObject{{"filename", "tree"}, {"width", 10.5}}}}}, {}, "items[0].width:"},
        {{{"items", QJsonArray{QJsonObject{{"filename", "../tree"}}}}}, {}, "items[0].filename:"},
        {{{"items", QJsonArray{QJsonObject{{"filename", "rock"}}, QJsonObject{{"filename", "tree"}, {"x", "1"}}}}}, {},
            "items[1].x:"},
        {{{"bgFilename", "fine.png"}}, {{"landingPct", true}}, "base landingPct:"},
    };
    for (const auto& row : rows) {
        QString error;
        EXPECT_FALSE(ZEnvJsonApi::patchEnv("strict", row.patch, row.base, &error)) << row.error;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(row.error))) << error.toStdString();
        // Compared inside the loop, so a failure names the row that changed the file.
        EXPECT_EQ(ZTest::readAll(envPath("strict")), before) << row.error;
    }
}

TEST(EnvJson, UnsafeNamesWriteNothingAnywhere)
{
    // The picture is written after this snapshot and still does not upset the final comparison,
    // because snapshotAround leaves scratch paths out.
    const auto before = snapshotAround();
    const QString image = ZTest::scratchDir("unsafe") + "/bg.png";
    QImage(4, 4, QImage::Format_RGB32).save(image);
    // The names cover climbing out, the parent folder itself, a subfolder, a leading dot, a colon
    // and a device name reserved on Windows. The picture is a real one, so setEnvBgFromFile has
    // only the name to object to.
    for (const char* name : {"../outside", "..", "sub/board", ".hidden", "a:b", "CON"}) {
        EXPECT_FALSE(ZEnvJsonApi::patchEnv(name, {{"bgFilename", "x.png"}}, {})) << name;
        EXPECT_FALSE(ZEnvJsonApi::saveEnv({{"filename", name}})) << name;
        EXPECT_FALSE(ZEnvJsonApi::setEnvBgFromFile(name, image, {})) << name;
        EXPECT_FALSE(ZEnvJsonApi::setEnvBgFromUrl(name, "http://127.0.0.1:1/x.png", {})) << name;
        EXPECT_FALSE(ZEnvJsonApi::saveRoundTrip(name, "k", "v")) << name;
    }
    EXPECT_EQ(snapshotAround(), before);
}

TEST(EnvJson, WrittenVersionFollowsTheContent)
{
    ZEnvironmentFile plain;
    plain.placements = {placed("a", 0, 0)};
    ASSERT_TRUE(writeBoard("version", plain));
    // The version is the lowest one that the content needs: 5 for this plain board, 6 once
    // round-trip data is stored, 7 once a playlist entry has advanceOnFinish.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("version", {{"bgFilename", "b.png"}}, {}));
    EXPECT_EQ(formatVersion("version"), 5u);
    ASSERT_TRUE(ZEnvJsonApi::saveRoundTrip("version", "jsoncanvas", "{}"));
    EXPECT_EQ(formatVersion("version"), 6u);
    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("version",
        {{"playlists",
            QJsonObject{{"p",
                QJsonObject{
                    {"items", QJsonObject{{"e", QJsonObject{{"filename", "a"}, {"advanceOnFinish", true}}}}}}}}}},
        {}));
    EXPECT_EQ(formatVersion("version"), 7u);
    // This patch touches no playlist, yet the version stays 7, because it follows everything in
    // the file and not just the patched field.
    ASSERT_TRUE(ZEnvJsonApi::patchEnv("version", {{"takeOffPct", 80}}, {}));
    EXPECT_EQ(formatVersion("version"), 7u);
    // The base with an empty playlists object removes the playlist, which takes the version back
    // to 6 because the round-trip data is still there.
    ASSERT_TRUE(ZEnvJsonApi::patchPlaylists("version", {}, {{"playlists", QJsonObject{}}}));
    EXPECT_EQ(formatVersion("version"), 6u);
    // Saving empty bytes drops the stored data, so the version returns to 5. The background set at
    // the start must have outlived all these rewrites.
    ASSERT_TRUE(ZEnvJsonApi::saveRoundTrip("version", "jsoncanvas", QByteArray()));
    EXPECT_EQ(formatVersion("version"), 5u);
    EXPECT_EQ(readBoard("version").header.bgFilename, "b.png");
}

TEST(EnvJson, ListEnvironmentsSortedWithoutSuffix)
{
    // With the folder gone, the list must be empty rather than fail, and the folder must exist
    // again afterwards.
    QDir(libraryFolder("env").path()).removeRecursively();
    EXPECT_TRUE(ZEnvJsonApi::listEnvironments().isEmpty());
    EXPECT_TRUE(QFileInfo(libraryFolder("env").path()).isDir());
    // "beta" is written before "Alpha", so a list in order of writing would not pass.
    for (const char* name : {"beta", "Alpha", "gamma"})
        ASSERT_TRUE(writeBoard(name, ZEnvironmentFile()));
    // One file has the right suffix but a leading dot, the other a visible name but the wrong
    // suffix; neither may be listed.
    ASSERT_TRUE(ZTest::writeAll(libraryFolder("env").filePath(".hidden.env"), "x"));
    ASSERT_TRUE(ZTest::writeAll(libraryFolder("env").filePath("notes.txt"), "x"));
    EXPECT_EQ(ZEnvJsonApi::listEnvironments(), QJsonArray({"Alpha", "beta", "gamma"}));
}

} // namespace
