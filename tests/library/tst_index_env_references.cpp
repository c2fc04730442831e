// The environment-file services that renames rely on: finding and
// rewriting item references in placements and playlists.
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Each test writes environment files into the library folder, calls ZEnvJsonApi on them, then
// reads the result back from disk. The last test is the exception: it works on a playlist hash in
// memory. The checks separate three outcomes of a rename: rewritten, nothing to do, and refused.
class EnvReferences : public ::testing::Test
{
protected:
    // Several tests write an environment called Trip, so each one starts from a cleared library
    // rather than from what the previous test left.
    void SetUp() override { ZIndexTest::clearLibrary(); }

    // The hash maps old name to new name. It is built on the first call and lives until the
    // program ends, so the returned reference stays valid.
    static const QHash<QString, QString>& treeToOak()
    {
        static const QHash<QString, QString> renames{{QStringLiteral("tree"), QStringLiteral("oak")}};
        return renames;
    }
};

} // namespace

TEST_F(EnvReferences, FindsItemsInPlacementsAndInPlaylistItemEntriesOnly)
{
    const QString placed = ZIndexTest::writeEnv(QStringLiteral("Placed"), {QStringLiteral("tree")});
    // The second list fills the playlist. "tree" is therefore absent from the placements here, and
    // only the playlist lookup can find it.
    const QString listed
        = ZIndexTest::writeEnv(QStringLiteral("Listed"), {QStringLiteral("rock")}, {QStringLiteral("tree")});
    EXPECT_TRUE(ZEnvJsonApi::referencesItems(placed, {QStringLiteral("tree")}));
    // One match is enough: "x" occurs nowhere in the file.
    EXPECT_TRUE(ZEnvJsonApi::referencesItems(listed, {QStringLiteral("tree"), QStringLiteral("x")}));
    EXPECT_FALSE(ZEnvJsonApi::referencesItems(listed, {QStringLiteral("oak")}));
    // The waypoint entry names a route and a waypoint, not items.
    EXPECT_FALSE(ZEnvJsonApi::referencesItems(listed, {QStringLiteral("route"), QStringLiteral("wp")}));
}

TEST_F(EnvReferences, FilesThatAreNoEnvironmentsReferenceNothing)
{
    const QDir env = libraryFolder(QStringLiteral("env"));
    // The file ends right after these four bytes, so there is nothing behind them to read.
    ASSERT_TRUE(ZTest::writeAll(env.filePath(QStringLiteral("short.env")), "ZENV"));
    // The length is given because the literal holds zero bytes; without it QByteArray would stop
    // at the first one, after "ZITM". The 20 bytes are 4 + 4 + 4 and eight x.
    ASSERT_TRUE(
        ZTest::writeAll(env.filePath(QStringLiteral("other.env")), QByteArray("ZITM\0\0\0\4\0\0\0\x14xxxxxxxx", 20)));
    // missing.env is never written, which covers a path that cannot be opened.
    for (const char* name : {"short.env", "other.env", "missing.env"}) {
        const QString path = env.filePath(QString::fromLatin1(name));
        EXPECT_FALSE(ZEnvJsonApi::referencesItems(path, {QStringLiteral("tree")})) << name;
        // False here means the file could not be handled, unlike the true returned when there is
        // merely nothing to rename. The null pointer shows that a caller may leave out the changed
        // flag on this path.
        EXPECT_FALSE(ZEnvJsonApi::renameReferences(path, treeToOak(), QString(), QString(), nullptr)) << name;
    }
    EXPECT_EQ(ZTest::readAll(env.filePath(QStringLiteral("short.env"))), QByteArray("ZENV"));
}

TEST_F(EnvReferences, NothingToRenameWritesNothing)
{
    const QString path = ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("rock")});
    // A fixed time in the past: any rewrite would stamp the file with the current time and fail
    // the comparison below.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(1600000000);
    ASSERT_TRUE(ZTest::setFileTime(path, before));
    // Starts as true so that the false checked below must have been set by the call.
    bool changed = true;
    EXPECT_TRUE(ZEnvJsonApi::renameReferences(path, treeToOak(), QString(), QString(), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
    // An empty old background never matches, even an empty background.
    EXPECT_TRUE(ZEnvJsonApi::renameReferences(path, {}, QString(), QStringLiteral("new.jpg"), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(ZEnvironmentFile::read(path)->header.bgFilename, QString());
}

TEST_F(EnvReferences, RenamesEveryPlacementPlaylistItemAndTheBackground)
{
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("old.jpg");
    ZPlaylistStruct playlist;
    playlist.itemOrder = {QStringLiteral("a"), QStringLiteral("b")};
    playlist.itemData.insert(QStringLiteral("a"), {true, QStringLiteral("tree"), QTime(0, 0, 5)});
    // The item entry above has its name at index 1. This entry has a name there too, so a rename
    // that ignores the leading flag would wrongly change it.
    playlist.itemData.insert(
        QStringLiteral("b"), {false, QStringLiteral("tree"), QStringLiteral("tree"), QTime(0, 0, 5)});
    playlist.envRefs.insert(QStringLiteral("a"), QStringLiteral("tree"));
    header.playlists.insert(QStringLiteral("p"), playlist);
    QList<ZItemPlacement> placements(3);
    placements[0].filename = QStringLiteral("tree");
    placements[1].filename = QStringLiteral("rock");
    placements[2].filename = QStringLiteral("tree");
    // A value other than the name, to show that the rest of a renamed placement survives the
    // rewrite. 2.5 is exact in binary, so plain equality works.
    placements[2].scale = 2.5;
    const QString path = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Trip.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, header, placements));

    bool changed = false;
    ASSERT_TRUE(ZEnvJsonApi::renameReferences(
        path, treeToOak(), QStringLiteral("old.jpg"), QStringLiteral("new.jpg"), &changed));
    EXPECT_TRUE(changed);
    const auto file = ZEnvironmentFile::read(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header.bgFilename, QStringLiteral("new.jpg"));
    EXPECT_EQ(file->placements.at(0).filename, QStringLiteral("oak"));
    EXPECT_EQ(file->placements.at(1).filename, QStringLiteral("rock"));
    EXPECT_EQ(file->placements.at(2).filename, QStringLiteral("oak"));
    EXPECT_EQ(file->placements.at(2).scale, 2.5);
    // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the test.
    const ZPlaylistStruct& read = file->header.playlists.value(QStringLiteral("p"));
    EXPECT_EQ(read.itemData.value(QStringLiteral("a")).at(1).toString(), QStringLiteral("oak"));
    // Waypoint entries and environment references are not item references.
    EXPECT_EQ(read.itemData.value(QStringLiteral("b")).at(1).toString(), QStringLiteral("tree"));
    EXPECT_EQ(read.itemData.value(QStringLiteral("b")).at(2).toString(), QStringLiteral("tree"));
    EXPECT_EQ(read.envRefs.value(QStringLiteral("a")), QStringLiteral("tree"));
}

TEST_F(EnvReferences, ADamagedFileIsNotRewrittenSoNothingOfItIsLost)
{
    const QString path = ZIndexTest::writeEnv(
        QStringLiteral("Trip"), {QStringLiteral("tree"), QStringLiteral("rock"), QStringLiteral("x")});
    QByteArray bytes = ZTest::readAll(path);
    bytes.chop(5); // the last placement record is cut short
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    // Searching tolerates the damage, as "tree" is the first placement and still whole. Renaming
    // is stricter, because writing back only the readable records would drop the one cut short.
    EXPECT_TRUE(ZEnvJsonApi::referencesItems(path, {QStringLiteral("tree")}));
    bool changed = true;
    EXPECT_FALSE(ZEnvJsonApi::renameReferences(path, treeToOak(), QString(), QString(), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(ZTest::readAll(path), bytes);
}

TEST_F(EnvReferences, PlaylistRenameReportsWhetherAnythingChanged)
{
    QHash<QString, ZPlaylistStruct> playlists;
    ZPlaylistStruct playlist;
    playlist.itemData.insert(QStringLiteral("a"), {true, QStringLiteral("rock"), QTime(0, 0, 5)});
    // This entry has no index 1, so the rename has to check the length before it looks for a name.
    playlist.itemData.insert(QStringLiteral("short"), {true});
    playlists.insert(QStringLiteral("p"), playlist);
    // The playlist names only "rock", which is not a key of the hash, so nothing changes. The next
    // call does have that key and edits the same playlists in place.
    EXPECT_FALSE(ZEnvJsonApi::renamePlaylistItems(playlists, treeToOak()));
    EXPECT_TRUE(ZEnvJsonApi::renamePlaylistItems(playlists, {{QStringLiteral("rock"), QStringLiteral("stone")}}));
    EXPECT_EQ(playlists.value(QStringLiteral("p")).itemData.value(QStringLiteral("a")).at(1).toString(),
        QStringLiteral("stone"));
}
