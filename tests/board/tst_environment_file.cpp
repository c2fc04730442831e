/*
 * Tests the reader and the writer of environment files separately before testing them together.
 * Files of a chosen version come from fileOfVersion and are read through readAllOf; files from the
 * program's writer come from written and are taken apart by parse, so a mistake shared by the
 * program's reader and writer does not cancel out. Round trips then join both, in memory and
 * through ZEnvironmentFile on disk. The last part feeds foreign, short and cut input and checks
 * the status, the log text and the defaults that remain.
 */
#include "tst_env_fixtures.h"

#include "ZAtomicFile.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentSerializer.h"
#include "ZFileHeader.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>

using namespace EnvFixture;

namespace {

class EnvironmentFile : public ::testing::Test
{
protected:
    // One line per placement read or written would drown the test output.
    static void SetUpTestSuite() { QLoggingCategory::setFilterRules(QStringLiteral("zm.env.debug=false")); }
};

// header is empty when the file head was refused; then no record is read and placements stays
// empty. status is taken after the last read, so it covers the header and the records.
struct ReadBack
{
    ZEnvironmentSerializer::ReadResult header;
    QList<ZItemPlacement> placements;
    QDataStream::Status status = QDataStream::Ok;
};

// Reads the way the board does: the header, then records while the device
// is not at its end. Guards against a reader that stops consuming bytes.
ReadBack readAllOf(const QByteArray& bytes)
{
    ReadBack result;
    QDataStream in(bytes);
    result.header = ZEnvironmentSerializer::readHeader(in);
    if (result.header) {
        // Every call that consumes at least one byte brings the end nearer, so no more than
        // bytes.size() calls can be needed. Passing that limit means the device stands still, and
        // the break turns an endless loop into a failure.
        int guard = 0;
        while (!in.atEnd()) {
            result.placements.append(ZEnvironmentSerializer::readItem(in));
            if (++guard > bytes.size() + 1) {
                ADD_FAILURE() << "readItem stopped consuming bytes";
                break;
            }
        }
    }
    result.status = in.status();
    return result;
}

// Expects the write to succeed, so a test of a refused write has to set up its own stream.
QByteArray written(const ZEnvironmentData& data, const QList<ZItemPlacement>& items = {})
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    ZEnvironmentSerializer::writeHeader(out, data);
    for (const ZItemPlacement& item : items)
        ZEnvironmentSerializer::writeItem(out, item);
    EXPECT_EQ(out.status(), QDataStream::Ok);
    return bytes;
}

// Compares field by field so that a failure points to the field and to the route or playlist. A
// failed ASSERT leaves only this helper; the calling test goes on.
void expectSameHeader(const ZEnvironmentData& actual, const ZEnvironmentData& expected)
{
    EXPECT_EQ(actual.bgFilename, expected.bgFilename);
    // Equal counts together with a lookup of each expected key show that the key sets match.
    EXPECT_EQ(actual.routes.keys().size(), expected.routes.keys().size());
    for (auto it = expected.routes.cbegin(); it != expected.routes.cend(); ++it) {
        ASSERT_TRUE(actual.routes.contains(it.key())) << it.key().toStdString();
        const ZWaypointStruct& a = actual.routes[it.key()];
        const ZWaypointStruct& e = it.value();
        EXPECT_EQ(a.routeName, e.routeName);
        EXPECT_EQ(a.waypointOrder, e.waypointOrder);
        EXPECT_TRUE(a.waypointNames == e.waypointNames) << "names of " << it.key().toStdString();
        EXPECT_TRUE(a.waypointViews == e.waypointViews) << "views of " << it.key().toStdString();
        EXPECT_TRUE(a.waypointFonts == e.waypointFonts) << "fonts of " << it.key().toStdString();
        EXPECT_TRUE(a.waypointColors == e.waypointColors) << "colours of " << it.key().toStdString();
        EXPECT_TRUE(a.waypointBgColors == e.waypointBgColors) << "backgrounds of " << it.key().toStdString();
    }
    EXPECT_EQ(actual.currentRoute, expected.currentRoute);
    EXPECT_EQ(actual.currentWaypointId, expected.currentWaypointId);
    EXPECT_EQ(actual.playlists.size(), expected.playlists.size());
    for (auto it = expected.playlists.cbegin(); it != expected.playlists.cend(); ++it) {
        ASSERT_TRUE(actual.playlists.contains(it.key())) << it.key().toStdString();
        const ZPlaylistStruct& a = actual.playlists[it.key()];
        const ZPlaylistStruct& e = it.value();
        EXPECT_EQ(a.playlistName, e.playlistName);
        EXPECT_EQ(a.itemOrder, e.itemOrder);
        EXPECT_TRUE(a.itemData == e.itemData) << "entries of " << it.key().toStdString();
        EXPECT_TRUE(a.itemFonts == e.itemFonts) << "fonts of " << it.key().toStdString();
        EXPECT_TRUE(a.itemColors == e.itemColors) << "colours of " << it.key().toStdString();
        EXPECT_TRUE(a.itemBgColors == e.itemBgColors) << "backgrounds of " << it.key().toStdString();
        EXPECT_TRUE(a.envRefs == e.envRefs) << "env refs of " << it.key().toStdString();
        EXPECT_TRUE(a.waypointEnvRefs == e.waypointEnvRefs) << "waypoint env refs of " << it.key().toStdString();
        EXPECT_TRUE(a.advanceOnFinish == e.advanceOnFinish) << "advance set of " << it.key().toStdString();
    }
    EXPECT_EQ(actual.currentPlaylistId, expected.currentPlaylistId);
    EXPECT_EQ(actual.currentItemId, expected.currentItemId);
    EXPECT_EQ(actual.takeOffPct, expected.takeOffPct);
    EXPECT_EQ(actual.landingPct, expected.landingPct);
    EXPECT_TRUE(actual.roundTrip == expected.roundTrip);
    EXPECT_TRUE(actual == expected);
}

// The size check has to end the helper on a mismatch, because the loop indexes actual by the
// length of expected.
void expectSamePlacements(const QList<ZItemPlacement>& actual, const QList<ZItemPlacement>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].filename, expected[i].filename) << i;
        EXPECT_EQ(actual[i].scale, expected[i].scale) << i;
        EXPECT_EQ(actual[i].size, expected[i].size) << i;
        EXPECT_EQ(actual[i].pos, expected[i].pos) << i;
    }
}

QString scratchFile(const QString& name)
{
    return QDir(ZTest::scratchDir(QStringLiteral("env"))).filePath(name);
}

} // namespace

// --- Reading every format version -------------------------------------------

class EnvironmentFileVersion : public EnvironmentFile, public ::testing::WithParamInterface<quint32>
{
};

TEST_P(EnvironmentFileVersion, ReadsFieldByFieldWithDefaultsForWhatTheVersionLacks)
{
    // A field read under a wrong version limit shows as a table filled or empty by mistake, or as
    // a shift of what follows. Placements are the same in each version, so finding them intact
    // shows that the header ended at the right byte.
    const quint32 version = GetParam();
    const QByteArray bytes = fileOfVersion(version, sampleHeader(), samplePlacements());
    const ReadBack back = readAllOf(bytes);

    ASSERT_TRUE(back.header.has_value());
    EXPECT_EQ(back.status, QDataStream::Ok);
    expectSameHeader(*back.header, carriedBy(sampleHeader(), version));
    expectSamePlacements(back.placements, samplePlacements());
}

// 8 stands for a file newer than the limits known here: it has the layout of 7 and must be read
// like 7. The names, such as Version3, consist of letters and digits because GoogleTest accepts no
// spaces or punctuation there.
INSTANTIATE_TEST_SUITE_P(FormatVersions, EnvironmentFileVersion, ::testing::Values(3u, 4u, 5u, 6u, 7u, 8u),
    [](const auto& info) { return "Version" + std::to_string(info.param); });

// States the outcome directly instead of through carriedBy, so a wrong limit shared by carriedBy
// and fileOfVersion would be noticed.
TEST_F(EnvironmentFile, VersionThreeHasNoStylesAndVersionFourNoEnvironmentReferences)
{
    const ReadBack three = readAllOf(fileOfVersion(3, sampleHeader(), {}));
    ASSERT_TRUE(three.header);
    EXPECT_TRUE(three.header->routes[QStringLiteral("r1")].waypointFonts.isEmpty());
    EXPECT_TRUE(three.header->playlists[QStringLiteral("p1")].itemColors.isEmpty());

    const ReadBack four = readAllOf(fileOfVersion(4, sampleHeader(), {}));
    ASSERT_TRUE(four.header);
    const ZPlaylistStruct& show = four.header->playlists[QStringLiteral("p1")];
    EXPECT_FALSE(show.itemFonts.isEmpty());
    EXPECT_TRUE(show.envRefs.isEmpty());
    EXPECT_TRUE(show.waypointEnvRefs.isEmpty());
    EXPECT_TRUE(show.advanceOnFinish.isEmpty());
    EXPECT_TRUE(four.header->roundTrip.isEmpty());
}

TEST_F(EnvironmentFile, StartsFromTheDefaultZoomLimits)
{
    const ZEnvironmentData defaults;
    EXPECT_EQ(defaults.takeOffPct, 100.0);
    EXPECT_EQ(defaults.landingPct, 25.0);
    // A body cut right after the background keeps them.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The file ends where the list of route keys should begin. The header is still returned, with
    // what was read and defaults for the rest.
    out << Magic << quint32(5) << quint32(StreamVersion) << QStringLiteral("bg.png");
    const ReadBack back = readAllOf(bytes);
    ASSERT_TRUE(back.header);
    EXPECT_EQ(back.header->bgFilename, QStringLiteral("bg.png"));
    EXPECT_EQ(back.header->takeOffPct, 100.0);
    EXPECT_EQ(back.header->landingPct, 25.0);
}

// --- Writing ----------------------------------------------------------------

struct VersionCase
{
    const char* name;
    bool roundTrip;
    bool advance;
    quint32 expected;
};

class EnvironmentFileWriterVersion : public EnvironmentFile, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(EnvironmentFileWriterVersion, PicksTheVersionByContentAndWritesOnlyItsFields)
{
    const VersionCase c = GetParam();
    ZEnvironmentData data = sampleHeader();
    if (!c.roundTrip)
        data.roundTrip.clear();
    for (ZPlaylistStruct& playlist : data.playlists) {
        if (!c.advance)
            playlist.advanceOnFinish.clear();
    }
    const QByteArray bytes = written(data);
    // Asked from the program, since the writer may use another stream version than the fixtures'
    // StreamVersion.
    const quint32 streamVersion = quint32(ZFileHeader::writtenStreamVersion());
    QByteArray expectedHead;
    QDataStream head(&expectedHead, QIODevice::WriteOnly);
    head << Magic << c.expected << streamVersion;
    EXPECT_EQ(bytes.left(12).toHex(), expectedHead.toHex());

    // The layout parser ends exactly at the end: no round-trip table in
    // version 5, a set in every playlist record in version 7 (also the empty
    // set of the second playlist).
    const Parsed parsed = parse(bytes);
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.placements.isEmpty());
    // carriedBy takes nothing away here, since the tables the version lacks are already empty in
    // data: the chosen version must lose no content.
    expectSameHeader(parsed.header, carriedBy(data, c.expected));
}

// The highest feature in use decides. With advanceOnFinish alone the version is 7, and the
// round-trip table is written empty, because version 7 includes what version 6 has.
INSTANTIATE_TEST_SUITE_P(Content, EnvironmentFileWriterVersion,
    ::testing::Values(VersionCase{"Plain", false, false, 5}, VersionCase{"RoundTripOnly", true, false, 6},
        VersionCase{"AdvanceOnly", false, true, 7}, VersionCase{"Both", true, true, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentFile, WritesAnEmptyEnvironmentAsVersionFiveWithoutRoundTrip)
{
    // Null strings and empty tables take 4 bytes each, so the sum below is 56; a round-trip count
    // would make it 60.
    const QByteArray bytes = written(ZEnvironmentData());
    const Parsed parsed = parse(bytes);
    EXPECT_EQ(parsed.version, 5u);
    EXPECT_TRUE(parsed.ok) << "no trailing round-trip count";
    // magic, version, stream version, null background, no routes, two null
    // ids, no playlists, two null ids, two doubles.
    EXPECT_EQ(bytes.size(), 12 + 4 + 4 + 8 + 4 + 8 + 16);
}

TEST_F(EnvironmentFile, WritesRouteKeysSortedIgnoringCaseAndPlacementsInOrder)
{
    ZEnvironmentData data;
    for (const char* key : {"b", "A", "c"}) {
        ZWaypointStruct route;
        route.routeName = QString::fromLatin1(key).toUpper();
        data.routes.insert(QString::fromLatin1(key), route);
    }
    const QList<ZItemPlacement> items = samplePlacements();
    const Parsed parsed = parse(written(data, items));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.routeKeys, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    expectSamePlacements(parsed.placements, items);
}

// Compares the parsed orders and not the raw bytes, so nothing is promised about the order inside
// the other tables.
TEST_F(EnvironmentFile, WritingTwiceGivesTheSameRouteAndPlacementOrder)
{
    const QByteArray first = written(sampleHeader(), samplePlacements());
    const QByteArray second = written(sampleHeader(), samplePlacements());
    EXPECT_EQ(parse(first).routeKeys, parse(second).routeKeys);
    expectSamePlacements(parse(second).placements, samplePlacements());
}

// --- Round trips --------------------------------------------------------------

TEST_F(EnvironmentFile, AFileWrittenAndReadBackIsEqualFieldByField)
{
    // Runs through a real file and ZEnvironmentFile with the sample as it is, so this covers
    // version 7; the next test covers 5 and 6.
    const QString path = scratchFile(QStringLiteral("board.env"));
    QString error;
    ASSERT_TRUE(ZEnvironmentFile::write(path, sampleHeader(), samplePlacements(), &error)) << error.toStdString();

    const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(path, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_FALSE(back->damaged);
    expectSameHeader(back->header, sampleHeader());
    expectSamePlacements(back->placements, samplePlacements());
}

TEST_F(EnvironmentFile, VersionFiveAndSixContentRoundTripsToo)
{
    // With advanceOnFinish cleared in both playlists the writer picks 5 without the round-trip
    // table and 6 with it.
    for (const bool keepRoundTrip : {false, true}) {
        ZEnvironmentData data = sampleHeader();
        for (ZPlaylistStruct& playlist : data.playlists)
            playlist.advanceOnFinish.clear();
        if (!keepRoundTrip)
            data.roundTrip.clear();
        const ReadBack back = readAllOf(written(data, samplePlacements()));
        ASSERT_TRUE(back.header);
        expectSameHeader(*back.header, data);
        expectSamePlacements(back.placements, samplePlacements());
    }
}

TEST_F(EnvironmentFile, ABoardWithoutItemsReadsWithoutPlacements)
{
    // The bytes end with the header, so the device must be at its end and the status still Ok:
    // reaching the end there is no error.
    const ReadBack back = readAllOf(written(sampleHeader()));
    ASSERT_TRUE(back.header);
    EXPECT_TRUE(back.placements.isEmpty());
    EXPECT_EQ(back.status, QDataStream::Ok);
}

TEST_F(EnvironmentFile, APlacementWithoutPictureKeepsTheInvalidSize)
{
    const ZItemPlacement noPicture{QStringLiteral("bare"), 2.0, QSize(-1, -1), QPointF(3, 4)};
    const ReadBack back = readAllOf(written(ZEnvironmentData(), {noPicture}));
    ASSERT_EQ(back.placements.size(), 1);
    EXPECT_FALSE(back.placements[0].size.isValid());
    EXPECT_EQ(back.placements[0].size, QSize(-1, -1));
    // The defaults of a new placement matter too, as a record cut short falls back on them.
    EXPECT_EQ(ZItemPlacement().size, QSize(-1, -1));
    EXPECT_EQ(ZItemPlacement().scale, 1.0);
}

TEST_F(EnvironmentFile, DropsNamesAndViewsOfWaypointsOutsideTheRouteButKeepsTheirStyles)
{
    // ghost goes into four tables but not into waypointOrder. fileOfVersion writes the tables as
    // given, so the entries reach the reader, which must drop the name and the view and keep the
    // font and the colour.
    ZEnvironmentData data = sampleHeader();
    ZWaypointStruct& tour = data.routes[QStringLiteral("r1")];
    tour.waypointNames.insert(QStringLiteral("ghost"), QStringLiteral("Gone"));
    tour.waypointViews.insert(QStringLiteral("ghost"), {5.0, QPointF(1, 1)});
    tour.waypointFonts.insert(QStringLiteral("ghost"), labelFont(QStringLiteral("DejaVu Sans"), 30));
    tour.waypointColors.insert(QStringLiteral("ghost"), QColor(9, 9, 9));

    const ReadBack back = readAllOf(fileOfVersion(5, data, {}));
    ASSERT_TRUE(back.header);
    const ZWaypointStruct& read = back.header->routes[QStringLiteral("r1")];
    EXPECT_FALSE(read.waypointNames.contains(QStringLiteral("ghost")));
    EXPECT_FALSE(read.waypointViews.contains(QStringLiteral("ghost")));
    EXPECT_EQ(read.waypointNames.size(), 2);
    EXPECT_TRUE(read.waypointFonts.contains(QStringLiteral("ghost")));
    EXPECT_EQ(read.waypointColors.value(QStringLiteral("ghost")), QColor(9, 9, 9));
}

TEST_F(EnvironmentFile, AFontWithoutFamiliesIsWrittenAndReadBackWithoutCrashing)
{
    // Qt cannot stream a font whose family list is empty.
    QFont bare;
    bare.setFamilies({});
    ZEnvironmentData data;
    ZWaypointStruct route;
    route.waypointOrder = {QStringLiteral("w")};
    route.waypointFonts.insert(QStringLiteral("w"), bare);
    data.routes.insert(QStringLiteral("r"), route);

    const ReadBack back = readAllOf(written(data));
    ASSERT_TRUE(back.header);
    const QFont read = back.header->routes[QStringLiteral("r")].waypointFonts.value(QStringLiteral("w"));
    EXPECT_EQ(read.families().size(), 1);
    // And what was read can be written again.
    const ReadBack again = readAllOf(written(*back.header));
    EXPECT_EQ(again.status, QDataStream::Ok);
}

TEST_F(EnvironmentFile, RefusesToWriteAnEntryValueItCouldNotReadBack)
{
    ZEnvironmentData data = sampleHeader();
    // Adds a list as a fourth value to e1. ZBoundedStream refuses a QVariant that holds a list, so
    // a file with it could not be read back; the writer must fail and not produce such a file.
    data.playlists[QStringLiteral("p1")].itemData[QStringLiteral("e1")].append(QVariant(QVariantList{1, 2}));
    LogCapture log;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    ZEnvironmentSerializer::writeHeader(out, data);
    EXPECT_EQ(out.status(), QDataStream::WriteFailed);
    EXPECT_TRUE(log.hasPrefix(QStringLiteral("writeHeader: playlist entry value of a type that cannot be stored:")));
}

// --- Refusals and damage ----------------------------------------------------------

TEST_F(EnvironmentFile, RefusesAnotherMagicWithTheExactLogTextAndReadsNothingFurther)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    ZFileHeader::write(out, ZFileHeader::MagicItem, 4);
    out << QStringLiteral("an item, not a board");

    LogCapture log;
    // A device of its own, so that its position can be checked: 4 means that only the magic was
    // read and neither version was touched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    EXPECT_FALSE(ZEnvironmentSerializer::readHeader(in).has_value());
    EXPECT_TRUE(log.has(QStringLiteral(
        "ZFileHeader: magic mismatch — expected 0x5A454E56, got 0x5A49544D. Wrong file type or corrupt file.")));
    EXPECT_EQ(buffer.pos(), 4);

    const QString path = scratchFile(QStringLiteral("item.env"));
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    QString error;
    EXPECT_FALSE(ZEnvironmentFile::read(path, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(EnvironmentFile, RefusesAnEmptyFileAndAFileHeaderCutShort)
{
    // Lengths 0, 4 and 8 all fall short of the 12-byte head. The second holds the right magic and
    // the third also version 5, so neither is refused for its type.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("ZENV"), QByteArray::fromHex("5A454E5600000005")}) {
        LogCapture log;
        QDataStream in(bytes);
        EXPECT_FALSE(ZEnvironmentSerializer::readHeader(in).has_value()) << bytes.toHex().constData();
    }
}

TEST_F(EnvironmentFile, EveryTruncationReadsWhatItCanWithoutCrashing)
{
    const QByteArray whole = written(sampleHeader(), samplePlacements());
    // The same header written without placements has the length of the header in whole. It splits
    // the cuts into three ranges: below 12 no header, below headerEnd a header with an error, from
    // there on a whole header with up to three records.
    const qsizetype headerEnd = written(sampleHeader()).size();
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        LogCapture log;
        const ReadBack back = readAllOf(whole.left(cut));
        if (cut < 12) {
            EXPECT_FALSE(back.header.has_value()) << cut;
            continue;
        }
        ASSERT_TRUE(back.header.has_value()) << cut;
        // Only an upper bound: a cut between two records ends cleanly, while one inside a record
        // still gives a record with defaults.
        EXPECT_LE(back.placements.size(), samplePlacements().size()) << cut;
        if (cut < headerEnd) {
            EXPECT_NE(back.status, QDataStream::Ok) << cut;
            // Empty placements show that a broken header leaves the device at its end; otherwise
            // the loop of readAllOf would take the remaining bytes for records.
            EXPECT_TRUE(back.placements.isEmpty()) << cut;
            EXPECT_TRUE(log.hasPrefix(QStringLiteral("readHeader: stream error after reading, status="))) << cut;
        }
    }
}

TEST_F(EnvironmentFile, ARecordCutShortKeepsTheDefaultsOfItsMissingFields)
{
    const QByteArray whole = written(ZEnvironmentData(), {{QStringLiteral("cut"), 3.0, QSize(5, 6), QPointF(7, 8)}});
    // Name and scale survive, the size loses its height.
    const qsizetype nameAndScale = 4 + 2 * 3 + 8;
    // The name takes 4 + 6 bytes and the scale 8, which makes 18; 4 more keep the width. The empty
    // header has 56 bytes, which puts the cut at 78.
    const qsizetype cut = written(ZEnvironmentData()).size() + nameAndScale + 4;
    const ReadBack back = readAllOf(whole.left(cut));
    ASSERT_EQ(back.placements.size(), 1);
    EXPECT_EQ(back.placements[0].filename, QStringLiteral("cut"));
    EXPECT_EQ(back.placements[0].scale, 3.0);
    // The width 5 was still in the file, yet the size is not (5, -1): a half-read field keeps its
    // whole default.
    EXPECT_EQ(back.placements[0].size, QSize(-1, -1));
    EXPECT_EQ(back.placements[0].pos, QPointF());
    EXPECT_EQ(back.status, QDataStream::ReadPastEnd);
}

TEST_F(EnvironmentFile, AWholeFileReadTellsADamagedBody)
{
    const QByteArray whole = written(sampleHeader(), samplePlacements());
    const QString path = scratchFile(QStringLiteral("cut.env"));
    // The last record ends with a position of two 8-byte doubles, so 3 bytes less damages only its
    // second coordinate.
    ASSERT_TRUE(ZTest::writeAll(path, whole.left(whole.size() - 3)));
    QString error;
    LogCapture log;
    const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(path, &error);
    // Damage in the body still gives a value. A caller has to look at damaged and not only at
    // has_value, unlike with a foreign magic, where nothing is returned.
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->damaged);
    EXPECT_FALSE(error.isEmpty());
    expectSameHeader(back->header, sampleHeader());
    EXPECT_EQ(back->placements.size(), samplePlacements().size()) << "the last record, cut short, keeps its name";
}
