// Outside bytes: oversized counts, unsafe names, failed saves, and the seed
// files of the reader's fuzz target.
#include "tst_env_fixtures.h"

#include "ZAtomicFile.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentSerializer.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>

#include <functional>

using namespace EnvFixture;

namespace {

class EnvironmentFileDamage : public ::testing::Test
{
protected:
    // The filter rule is process-wide and set once per suite. OversizedCount derives from this
    // fixture, so its cases run under the same rule.
    static void SetUpTestSuite() { QLoggingCategory::setFilterRules(QStringLiteral("zm.env.debug=false")); }
};

// Only builds a path and creates nothing on disk. A name may hold a subfolder, as
// "missing/folder.env" does further down, and that subfolder is not made either.
QString scratchFile(const QString& name)
{
    return QDir(ZTest::scratchDir(QStringLiteral("damage"))).filePath(name);
}

using BodyWriter = std::function<void(QDataStream&)>;

// A version 7 file whose body `body` writes, followed by bytes that no count
// or length could fit in.
QByteArray fileWithBody(const BodyWriter& body)
{
    // The stream writes straight into `bytes`, so the filler can be appended to the array itself
    // once `body` has finished with the stream.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << Magic << quint32(7) << quint32(StreamVersion);
    body(out);
    // Four of these bytes read as a big-endian count give 0xABABABAB, about 2.9 billion, with at
    // most 64 bytes left to satisfy it. A reader that runs past the damage therefore cannot find a
    // believable small count here.
    bytes.append(QByteArray(64, char(0xAB)));
    return bytes;
}

// Both the poisoned bodies and the check on the header that was read use this one value, so the
// two cannot drift apart.
const QString& bg()
{
    static const QString name = QStringLiteral("bg.png");
    return name;
}

// Background, one route "r" named "R" with one waypoint "w", up to (not
// including) its views.
void routeUpToViews(QDataStream& out)
{
    // The order of the writes is the order in which the reader consumes them. A value left out or
    // added here would shift the later ones, and each case built on top would damage a different
    // field than its name says.
    out << bg() << QStringList{QStringLiteral("r")} << QStringLiteral("R") << QStringList{QStringLiteral("w")}
        << QHash<QString, QString>{{QStringLiteral("w"), QStringLiteral("W")}};
}

// Background, no routes, no current ids, one playlist "p" up to its entries.
void playlistUpToEntries(QDataStream& out)
{
    // The two empty strings are the current ids. They have to be written although there are no
    // routes, because the playlist keys come after them.
    out << bg() << QStringList{} << QString() << QString() << QStringList{QStringLiteral("p")} << QStringLiteral("P")
        << QStringList{QStringLiteral("e")};
}

// Takes a real encoded font and replaces only its last part, so everything before the family list
// stays valid and the damage lies in the count alone.
QByteArray fontWithFamilyCount(quint32 count)
{
    QFont font(QStringLiteral("F"));
    // Fixes the list at exactly one family, which the number of bytes cut off below depends on: 4
    // for the count, 4 for the string length and 2 for the single UTF-16 character.
    font.setFamilies({QStringLiteral("F")});
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << font;
    // The encoding ends with the family list: count 1, then "F".
    bytes.chop(4 + 4 + 2);
    // A plain quint32 has the same four bytes in every stream version, so this second stream needs
    // no setVersion.
    QDataStream tail(&bytes, QIODevice::Append);
    tail << count;
    return bytes;
}

struct Poison
{
    // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    BodyWriter body;
    // False where the damage lies in the background name itself, the first value of the body. The
    // header must then come back with an empty name instead of bg().
    bool backgroundRead = true;
};

// Each body is valid up to one bad value, so the reader has to get through all earlier fields
// before it meets the damage. OddStringLength is small but impossible: QString data is UTF-16, so
// a length of 3 bytes cannot be right.
std::vector<Poison> poisons()
{
    // Lies just below 0xFFFFFFFE and 0xFFFFFFFF, which QDataStream can treat as markers for an
    // extended size and for null. Huge is thus read as an ordinary count of 4294967280, and the
    // two markers get cases of their own.
    constexpr quint32 Huge = 0xFFFFFFF0u;
    return {
        {"RouteKeyCount", [](QDataStream& out) { out << bg() << Huge; }},
        {"ExtendedRouteKeyCount", [](QDataStream& out) { out << bg() << quint32(0xFFFFFFFE) << (qint64(1) << 40); }},
        {"NullMarkerAsCount", [](QDataStream& out) { out << bg() << quint32(0xFFFFFFFF); }},
        {"BackgroundLength", [](QDataStream& out) { out << quint32(0x7FFFFFF0); }, false},
        {"OddStringLength", [](QDataStream& out) { out << quint32(3) << quint32(0); }, false},
        {"WaypointOrder",
            [](QDataStream& out) { out << bg() << QStringList{QStringLiteral("r")} << QStringLiteral("R") << Huge; }},
        {"WaypointViews",
            [](QDataStream& out) {
                routeUpToViews(out);
                // Claims 268435456 views. Each needs at least 28 bytes, 4 for the key's length and
                // 24 for three doubles, so reserving room from the count alone would ask for more
                // than 7 GB.
                out << quint32(0x10000000);
            }},
        {"WaypointFonts",
            [](QDataStream& out) {
                routeUpToViews(out);
                // The empty views table is a valid count of zero, which lets the reader move on to
                // the fonts before it meets the bad count.
                out << QHash<QString, std::pair<double, QPointF>>() << quint32(0x10000000);
            }},
        {"FontFamilyList",
            [](QDataStream& out) {
                routeUpToViews(out);
                // One font under the key "w" is a believable count, so a check on the table's size
                // passes and the damage is met only inside the font value.
                out << QHash<QString, std::pair<double, QPointF>>() << quint32(1) << QStringLiteral("w");
                const QByteArray font = fontWithFamilyCount(Huge);
                // Raw bytes are needed because streaming a QByteArray would put its length in
                // front, and the reader would take that for the start of the font.
                out.writeRawData(font.constData(), int(font.size()));
            }},
        {"PlaylistKeys", [](QDataStream& out) { out << bg() << QStringList{} << QString() << QString() << Huge; }},
        {"EntryValueList",
            [](QDataStream& out) {
                playlistUpToEntries(out);
                // The table holds one key, and the bad number is the length of that key's value
                // list: 536870912 values.
                out << quint32(1) << QStringLiteral("e") << quint32(0x20000000);
            }},
        {"EntryValueHoldingAHugeStringList",
            [](QDataStream& out) {
                playlistUpToEntries(out);
                out << quint32(1) << QStringLiteral("e") << quint32(1);
                // Spells out a QVariant by hand: type id, null flag, then the data. Table and list
                // both hold one element, so the oversized count sits a level deeper, in the string
                // list within the value.
                out << quint32(QMetaType::QStringList) << qint8(0) << Huge;
            }},
        {"EntryValueOfANamedType",
            [](QDataStream& out) {
                playlistUpToEntries(out);
                out << quint32(1) << QStringLiteral("e") << quint32(1);
                // With a user type the variant carries a type name, and QVariant's own reader
                // would look that name up and load a value of that type. All counts here are
                // small, so this case is about the type and not about a size.
                out << quint32(QMetaType::User) << qint8(0) << QByteArray("QImage");
            }},
        {"AdvanceSet",
            [](QDataStream& out) {
                playlistUpToEntries(out);
                // An empty table is just a count of zero whatever its value type, so three bare
                // zeros fill three tables without their types being spelled out.
                out << QHash<QString, QList<QVariant>>() << quint32(0) << quint32(0) << quint32(0)
                    << QHash<QString, QString>() << QHash<QString, QString>() << Huge;
            }},
        {"RoundTripCount",
            [](QDataStream& out) {
                // Everything ahead of the count is present and valid, down to the two doubles, so
                // the first thing to go wrong is the number of round-trip entries.
                out << bg() << QStringList{} << QString() << QString() << QStringList{} << QString() << QString()
                    << 100.0 << 25.0 << Huge;
            }},
        {"RoundTripValueLength",
            [](QDataStream& out) {
                // The count of one and the key "k" are fine, but the value claims 2147483632
                // bytes. The key has already been read by then, and the test still expects an
                // empty table, so a half-read pair must not be kept.
                out << bg() << QStringList{} << QString() << QString() << QStringList{} << QString() << QString()
                    << 100.0 << 25.0 << quint32(1) << QStringLiteral("k") << quint32(0x7FFFFFF0);
            }},
    };
}

// TestWithParam derives from Test on its own and cannot be combined with a fixture that does so
// too. WithParamInterface adds the parameter and keeps the fixture's suite setup.
class OversizedCount : public EnvironmentFileDamage, public ::testing::WithParamInterface<Poison>
{
};

} // namespace

// Each body is read twice: directly through the serializer, to see the stream's state and the
// partly filled header, and then from disk, to see what a caller of ZEnvironmentFile gets.
TEST_P(OversizedCount, IsRefusedAsDamageWithoutAllocatingOrCrashing)
{
    const QByteArray bytes = fileWithBody(GetParam().body);
    LogCapture log;
    QDataStream in(bytes);
    const ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(in);
    // Damage behind a valid magic and version does not make the header fail. The caller gets the
    // fields read so far with defaults for the rest, and must look at the stream's status to learn
    // of the damage.
    ASSERT_TRUE(header.has_value());
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_TRUE(log.hasPrefix(QStringLiteral("readHeader: stream error after reading, status=")));
    EXPECT_EQ(header->bgFilename, GetParam().backgroundRead ? bg() : QString());
    // Bodies that break off before the two doubles must still show 100.0 here, not zero or a value
    // taken from the filler.
    EXPECT_EQ(header->takeOffPct, 100.0);
    EXPECT_TRUE(header->roundTrip.isEmpty());
    // A reader that loops until the end stops at once.
    EXPECT_TRUE(in.atEnd());

    const QString path = scratchFile(QStringLiteral("poisoned.env"));
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    const std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
    ASSERT_TRUE(file.has_value());
    // At this level the flag replaces the stream status: the file is still returned, marked as
    // damaged.
    EXPECT_TRUE(file->damaged);
    // The filler after the damage must not be taken for placement records.
    EXPECT_TRUE(file->placements.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Counts, OversizedCount, ::testing::ValuesIn(poisons()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentFileDamage, AnOversizedPlacementNameStopsTheRecordLoop)
{
    // A sound version 5 file with one placement, so the loop has a good record to return before it
    // reaches the bad one.
    QByteArray bytes = EnvFixture::fileOfVersion(5, ZEnvironmentData(), {{QStringLiteral("first"), 1, {}, {}}});
    QDataStream tail(&bytes, QIODevice::Append);
    // A name length of 2147483632 bytes with only 40 bytes behind it.
    tail << quint32(0x7FFFFFF0);
    bytes.append(QByteArray(40, 'x'));

    LogCapture log;
    QDataStream in(bytes);
    // Must come first, since it leaves the stream at the first placement record.
    ASSERT_TRUE(ZEnvironmentSerializer::readHeader(in).has_value());
    QList<ZItemPlacement> placements;
    // The first pass returns "first". The second meets the bad length, returns a placement without
    // a name and leaves the stream at its end, so the size is 2. The cap of 10 turns a reader that
    // never reaches the end into a failed count instead of a hang.
    for (int guard = 0; !in.atEnd() && guard < 10; ++guard)
        placements.append(ZEnvironmentSerializer::readItem(in));
    ASSERT_EQ(placements.size(), 2);
    EXPECT_EQ(placements[0].filename, QStringLiteral("first"));
    EXPECT_TRUE(placements[1].filename.isEmpty());
    EXPECT_TRUE(in.atEnd());
}

// --- Names that become paths ------------------------------------------------------

TEST_F(EnvironmentFileDamage, SkipsPlacementsWhoseItemNameIsNotASafeFileName)
{
    // Positions differ from record to record, so comparing with stored[0] and stored[5] proves
    // which two survived. "NUL" has no separator or dot but is a reserved device name on Windows.
    const QList<ZItemPlacement> stored = {
        {QStringLiteral("ok-1"), 1.0, QSize(10, 10), QPointF(1, 1)},
        {QStringLiteral("../escape"), 1.0, QSize(10, 10), QPointF(2, 2)},
        {QStringLiteral("sub/dir"), 1.0, QSize(10, 10), QPointF(3, 3)},
        {QStringLiteral(".hidden"), 1.0, QSize(10, 10), QPointF(4, 4)},
        {QStringLiteral("NUL"), 1.0, QSize(10, 10), QPointF(5, 5)},
        {QStringLiteral("ok-2"), 2.0, QSize(20, 20), QPointF(6, 6)},
    };
    const QString path = scratchFile(QStringLiteral("names.env"));
    // Writing accepts these names; they are filtered when the file is read.
    ASSERT_TRUE(ZEnvironmentFile::write(path, ZEnvironmentData(), stored));

    LogCapture log;
    const std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
    ASSERT_TRUE(file.has_value());
    // An unsafe name is not damage: the record is well formed and only its content is turned down.
    EXPECT_FALSE(file->damaged);
    ASSERT_EQ(file->placements.size(), 2);
    EXPECT_EQ(file->placements[0], stored[0]);
    // This record follows four skipped ones, so it can only match if each of them was consumed to
    // its last byte.
    EXPECT_EQ(file->placements[1], stored[5]);
    EXPECT_TRUE(log.has(QStringLiteral("readItem: unsafe item file name skipped: \"../escape\"")));
    EXPECT_TRUE(log.has(QStringLiteral("readItem: unsafe item file name skipped: \"sub/dir\"")));
}

TEST_F(EnvironmentFileDamage, DropsAnUnsafeBackgroundAndUnsafePlaylistItemNames)
{
    ZEnvironmentData data = sampleHeader();
    data.bgFilename = QStringLiteral("../../outside.png");
    ZPlaylistStruct& show = data.playlists[QStringLiteral("p1")];
    // Index 1 holds the file name in an item entry but the route id in a waypoint entry, so the
    // reader must look at the flag at index 0 before it judges the text.
    show.itemData[QStringLiteral("e1")][1] = QStringLiteral("../../secret");
    // A waypoint entry's route id never becomes a path.
    show.itemData[QStringLiteral("e2")][1] = QStringLiteral("route/with/slashes");

    LogCapture log;
    const QByteArray bytes = EnvFixture::fileOfVersion(7, data, {});
    QDataStream in(bytes);
    const ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(in);
    ASSERT_TRUE(header.has_value());
    // Dropped names leave the stream in good order, so reading goes on to the end of the header.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(header->bgFilename.isEmpty());
    // The header is const, so operator[] returns a copy, which the reference keeps alive. A
    // missing "p1" would give an empty playlist here rather than insert one.
    const ZPlaylistStruct& read = header->playlists[QStringLiteral("p1")];
    // Only the name is blanked. The entry keeps its place, its flag and its 10 seconds.
    EXPECT_EQ(read.itemData[QStringLiteral("e1")], (QList<QVariant>{true, QString(), QTime(0, 0, 10)}));
    EXPECT_EQ(read.itemData[QStringLiteral("e2")][1].toString(), QStringLiteral("route/with/slashes"));
    EXPECT_TRUE(log.has(QStringLiteral("readHeader: unsafe background file name dropped: \"../../outside.png\"")));
    EXPECT_TRUE(
        log.has(QStringLiteral("readHeader: unsafe item file name dropped from a playlist entry: \"../../secret\"")));
}

// --- Failed saves -------------------------------------------------------------------

namespace {

// The hook is global, so it is cleared in the destructor, which also runs when an assertion leaves
// the scope early. It is reset to null and not to an earlier step, so guards must not be nested.
struct CommitStepGuard
{
    explicit CommitStepGuard(std::function<bool(QSaveFile&)> step) { ZTestHooks::setAtomicCommitStep(std::move(step)); }
    ~CommitStepGuard() { ZTestHooks::setAtomicCommitStep(nullptr); }
};

} // namespace

// Makes the save fail at three points: at the commit, while the values are streamed, and when the
// target's folder does not exist. Each must return false and fill in the error text.
TEST_F(EnvironmentFileDamage, AFailedSaveReturnsFalseAndLeavesTheOldFileByteIdentical)
{
    const QString path = scratchFile(QStringLiteral("kept.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, sampleHeader(), samplePlacements()));
    const QByteArray before = ZTest::readAll(path);
    ZEnvironmentData changed = sampleHeader();
    // Makes the new content differ from the old, so a save that got through would show up in the
    // byte comparison.
    changed.bgFilename = QStringLiteral("other.png");

    {
        // The disk refuses every commit.
        CommitStepGuard guard([](QSaveFile& file) {
            // Discards what was written to the temporary file, so the target is never replaced.
            // Returning false reports the commit as failed.
            file.cancelWriting();
            return false;
        });
        QString error;
        EXPECT_FALSE(ZEnvironmentFile::write(path, changed, {}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ZTest::readAll(path), before);
    }
    {
        // The stream refuses a value.
        ZEnvironmentData unstorable = changed;
        // A string list is not a value that a playlist entry can store, so the save must fail
        // before any commit. The hook is already cleared by now and plays no part.
        unstorable.playlists[QStringLiteral("p1")].itemData[QStringLiteral("e1")].append(QVariant(QStringList{}));
        LogCapture log;
        QString error;
        EXPECT_FALSE(ZEnvironmentFile::write(path, unstorable, {}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ZTest::readAll(path), before);
    }
    QString error;
    // Saving does not create missing parent folders. The fresh `error` above makes sure that the
    // text comes from this call.
    EXPECT_FALSE(ZEnvironmentFile::write(scratchFile(QStringLiteral("missing/folder.env")), changed, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// --- Playlist entries ---------------------------------------------------------------

struct EntryCase
{
    const char* name;
    // Ordered as {true, file name, duration} for an item and {false, route id, waypoint id,
    // duration} for a waypoint, possibly cut short at the end.
    QList<QVariant> values;
    ZPlaylistEntry expected;
};

class PlaylistEntryLayout : public ::testing::TestWithParam<EntryCase>
{
};

// Compares field by field, so a failure shows which position was misread. The duration is at index
// 2 for an item and at index 3 for a waypoint.
TEST_P(PlaylistEntryLayout, ReadsByPositionWithDefaultsForAShortList)
{
    const ZPlaylistEntry entry = ZPlaylistEntry::fromValues(GetParam().values);
    EXPECT_EQ(entry.isItem, GetParam().expected.isItem);
    EXPECT_EQ(entry.filename, GetParam().expected.filename);
    EXPECT_EQ(entry.routeId, GetParam().expected.routeId);
    EXPECT_EQ(entry.waypointId, GetParam().expected.waypointId);
    EXPECT_EQ(entry.duration, GetParam().expected.duration);
}

namespace {

// The default of 5 seconds is also what the reader must fill in for a missing duration: {true,
// "a"} has to equal itemEntry("a").
ZPlaylistEntry itemEntry(const QString& name, QTime duration = QTime(0, 0, 5))
{
    ZPlaylistEntry e;
    e.isItem = true;
    e.filename = name;
    e.duration = duration;
    return e;
}

// Leaves isItem at its default, which must be false for the waypoint cases to hold. The "Empty"
// case uses it too: a list without values reads as a waypoint entry with empty ids and 5 seconds.
ZPlaylistEntry waypointEntry(const QString& route, const QString& waypoint, QTime duration = QTime(0, 0, 5))
{
    ZPlaylistEntry e;
    e.routeId = route;
    e.waypointId = waypoint;
    e.duration = duration;
    return e;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Lists, PlaylistEntryLayout,
    ::testing::Values(EntryCase{"Empty", {}, waypointEntry({}, {})}, EntryCase{"ItemFlagOnly", {true}, itemEntry({})},
        EntryCase{"ItemWithoutDuration", {true, QStringLiteral("a")}, itemEntry(QStringLiteral("a"))},
        EntryCase{"Item", {true, QStringLiteral("a"), QTime(0, 0, 9)}, itemEntry(QStringLiteral("a"), QTime(0, 0, 9))},
        EntryCase{"WaypointWithoutWaypoint", {false, QStringLiteral("r")}, waypointEntry("r", {})},
        EntryCase{"Waypoint", {false, QStringLiteral("r"), QStringLiteral("w"), QTime(0, 2, 0)},
            waypointEntry("r", "w", QTime(0, 2, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaylistEntry, WritesTheLayoutItReads)
{
    for (const ZPlaylistEntry& entry : {itemEntry(QStringLiteral("a"), QTime(0, 0, 1)), waypointEntry("r", "w")})
        EXPECT_EQ(ZPlaylistEntry::fromValues(entry.toValues()), entry);
    // The sizes are checked separately because the reader fills gaps with defaults, so a missing
    // 5-second duration would go unnoticed in the comparison above.
    EXPECT_EQ(itemEntry(QStringLiteral("a")).toValues().size(), 3);
    EXPECT_EQ(waypointEntry("r", "w").toValues().size(), 4);
}

// --- Seed files of the reader's fuzz target ----------------------------------------------

// Writes a few real files (set ZM_ENV_SEED_DIR to keep them, e.g. for the
// fuzz corpus) and checks that each reads back as written.
TEST_F(EnvironmentFileDamage, SeedFilesReadBackAsWritten)
{
    const QString target = qEnvironmentVariable("ZM_ENV_SEED_DIR");
    // An unset and an empty variable both select the scratch folder. A folder named by the
    // variable must already exist, since it is not created here.
    const QDir dir(target.isEmpty() ? ZTest::scratchDir(QStringLiteral("seeds")) : target);
    ASSERT_TRUE(dir.exists());

    // Strips the sample of its round-trip values and advance sets, then puts the first back for
    // `roundTrip`. With the full sample this gives three headers of growing content, which the
    // seed names pair with layouts 5, 6 and 7.
    ZEnvironmentData plain = sampleHeader();
    plain.roundTrip.clear();
    // Iterates by reference; with a copy, the sets in `plain` would stay filled.
    for (ZPlaylistStruct& playlist : plain.playlists)
        playlist.advanceOnFinish.clear();
    ZEnvironmentData roundTrip = plain;
    roundTrip.roundTrip = sampleHeader().roundTrip;

    struct Seed
    {
        QString name;
        ZEnvironmentData header;
        QList<ZItemPlacement> placements;
    };
    const QList<Seed> seeds = {
        {QStringLiteral("empty-v5.env"), ZEnvironmentData(), {}},
        {QStringLiteral("board-v5.env"), plain, samplePlacements()},
        {QStringLiteral("roundtrip-v6.env"), roundTrip, samplePlacements()},
        {QStringLiteral("advance-v7.env"), sampleHeader(), samplePlacements()},
    };
    for (const Seed& seed : seeds) {
        const QString path = dir.filePath(seed.name);
        ASSERT_TRUE(ZEnvironmentFile::write(path, seed.header, seed.placements));
        const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(path);
        ASSERT_TRUE(back.has_value()) << seed.name.toStdString();
        EXPECT_FALSE(back->damaged);
        EXPECT_TRUE(back->header == seed.header) << seed.name.toStdString();
        EXPECT_EQ(back->placements, seed.placements) << seed.name.toStdString();
    }
    // Older layouts, for the reader's version branches.
    for (const quint32 version : {3u, 4u}) {
        const QString path = dir.filePath(QStringLiteral("legacy-v%1.env").arg(version));
        // ZEnvironmentFile::write takes no version, so the old layouts are built by the fixture
        // and stored as raw bytes.
        ASSERT_TRUE(ZTest::writeAll(path, EnvFixture::fileOfVersion(version, sampleHeader(), samplePlacements())));
        const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(path);
        ASSERT_TRUE(back.has_value());
        // An old layout cannot be compared with the whole sample, so the expected header is what
        // carriedBy returns for that version.
        EXPECT_TRUE(back->header == carriedBy(sampleHeader(), version));
    }
}
