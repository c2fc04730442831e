// The container track readers: real files from ffmpeg against ffprobe's
// reading, hand-built boxes and elements for the structures ffmpeg never
// writes, and hostile sizes.
#include "ZContainerTracks.h"
#include "ZTestSupport.h"
#include "tst_media_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

using ZContainerTracks::Track;
namespace CT = ZContainerTracks;

namespace {

// Both formats store numbers big-endian, so the value is swapped on a little-endian host: 0x200
// becomes the bytes 00 00 02 00.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// The size field counts its own 8 header bytes, so an 84-byte payload is written as 92. Exactly
// four bytes of type are copied, so a shorter type has to be padded by the caller, as in "raw ".
QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray tkhd(quint32 id)
{
    // Version 0 layout: flags and two 32-bit times fill the first 12 bytes, which puts the track
    // ID at offset 12. The zero first byte is what selects this version.
    QByteArray p(84, '\0');
    qToBigEndian(id, p.data() + 12);
    return box("tkhd", p);
}

QByteArray hdlr(const char* handler)
{
    // The handler type sits at offset 8, after version, flags and a reserved word. It decides the
    // kind of the track.
    return box("hdlr", QByteArray(8, '\0') + QByteArray(handler, 4) + QByteArray(12, '\0'));
}

// A sound sample entry of version 0 with its configuration boxes.
QByteArray soundEntry(const char* type, quint16 channels, const QByteArray& boxes)
{
    // These fields come to 28 bytes, and the child boxes start right after them. The sample rate
    // is 16.16 fixed point. The unsigned literal matters, because 48000 shifted left by 16 does
    // not fit a signed int.
    QByteArray body = QByteArray(6, '\0') + be16(1) + be16(0) + be16(0) + be32(0) + be16(channels) + be16(16) + be16(0)
        + be16(0) + be32(48000u << 16);
    return box(type, body + boxes);
}

// A zeroed entry without child boxes, for tracks where the tests look at the entry type alone.
QByteArray plainEntry(const char* type)
{
    return box(type, QByteArray(70, '\0'));
}

// Nests the boxes as trak, mdia, minf, stbl, stsd, with one sample entry. A tref box, when given,
// goes between tkhd and mdia; the empty default adds no bytes.
QByteArray trak(quint32 id, const char* handler, const QByteArray& entry, const QByteArray& tref = {})
{
    const QByteArray stsd = box("stsd", QByteArray(4, '\0') + be32(1) + entry);
    return box("trak", tkhd(id) + tref + box("mdia", hdlr(handler) + box("minf", box("stbl", stsd))));
}

// ES_Descriptor holding a DecoderConfigDescriptor with this object type and
// an optional AudioSpecificConfig.
QByteArray esds(quint8 objectType, const QByteArray& specific = {})
{
    // The object type is followed by 12 zero bytes for stream type, buffer size and bit rates.
    // Descriptor lengths are written as one byte, which holds up to 127 because the top bit means
    // that more length bytes follow. With a 2-byte specific config the lengths are 2, 17 and 22
    // from the inside out.
    QByteArray config = QByteArray(1, char(objectType)) + QByteArray(12, '\0');
    if (!specific.isEmpty())
        config += QByteArray(1, char(5)) + QByteArray(1, char(specific.size())) + specific;
    const QByteArray dcd = QByteArray(1, char(4)) + QByteArray(1, char(config.size())) + config;
    const QByteArray es = be16(1) + QByteArray(1, '\0') + dcd;
    return box("esds", QByteArray(4, '\0') + QByteArray(1, char(3)) + QByteArray(1, char(es.size())) + es);
}

// AudioSpecificConfig: object type (5 bits), frequency index 4 (4 bits),
// channel configuration (4 bits).
QByteArray audioSpecific(int objectType, int configuration)
{
    // Object type 2 with configuration 6 gives 0x1000 | 0x200 | 0x30 = 0x1230. The low three bits
    // stay zero. Object type 31 is an escape value, so this form holds only the types below it.
    const quint16 bits = quint16((objectType << 11) | (4 << 7) | (configuration << 3));
    return be16(bits);
}

QByteArray movie(const QByteArray& traks)
{
    return box("ftyp", QByteArray("isom") + be32(0x200)) + box("moov", traks);
}

// The buffer is filled before it is opened, since setData does nothing on an open QBuffer. It goes
// through the device overload of read, so these cases need no file on disk.
QList<Track> readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return CT::read(&buffer);
}

// Builds an expected row. An empty codec compares equal to a null QString, so it also matches a
// track whose codec was never set.
Track track(CT::Kind kind, const char* codec, int channels)
{
    return Track{kind, QString::fromLatin1(codec), channels};
}

// ---- EBML

QByteArray vint(quint64 size)
{
    // An EBML size in its 8-byte form: the first byte 0x01 marks the length and the other seven
    // hold the value, which must be below 2^56. Using the long form for every size keeps element
    // headers at a fixed length.
    QByteArray b(8, '\0');
    qToBigEndian(size, b.data());
    b[0] = char(0x01);
    return b;
}

QByteArray idBytes(quint32 id)
{
    // Element IDs are given with their length marker included, so dropping the leading zero bytes
    // yields the stored form: 0x83 takes one byte, 0x4282 two and 0x1654AE6B four.
    QByteArray b = be32(id);
    while (b.size() > 1 && b[0] == '\0')
        b.remove(0, 1);
    return b;
}

QByteArray element(quint32 id, const QByteArray& payload)
{
    return idBytes(id) + vint(quint64(payload.size())) + payload;
}

QByteArray unknownSized(quint32 id, const QByteArray& payload)
{
    // All value bits set means that the size is unknown. Nothing marks the end of such an element,
    // so callers put it last.
    return idBytes(id) + QByteArray::fromHex("01FFFFFFFFFFFFFF") + payload;
}

// The value takes 8 bytes whatever its size, so the element's length does not depend on the
// number. tracksAfterClusters relies on this.
QByteArray uintElement(quint32 id, quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return element(id, b);
}

// A null codecId leaves the CodecID element out, while an empty but non-null one would still write
// it. Negative channels leave out the whole Audio element, which is not the same as writing a
// count of 0.
QByteArray trackEntry(quint64 type, const QByteArray& codecId, int channels = -1)
{
    QByteArray body = uintElement(0x83, type);
    if (!codecId.isNull())
        body += element(0x86, codecId);
    if (channels >= 0)
        body += element(0xE1, uintElement(0x9F, quint64(channels)));
    return element(0xAE, body);
}

QByteArray ebmlHeader()
{
    return element(0x1A45DFA3, element(0x4282, "matroska"));
}

QByteArray cluster()
{
    // A timestamp of 0 and one block of filler; the tests never look at the media data.
    return element(0x1F43B675, uintElement(0xE7, 0) + element(0xA3, QByteArray(64, 'x')));
}

// A segment whose SeekHead points to Tracks placed after the first Cluster.
QByteArray tracksAfterClusters(bool withSeekHead, const QByteArray& tracks)
{
    // A Void element ahead of the Cluster, so a walk through the segment also has to step over an
    // element of no interest.
    const QByteArray voidFiller = element(0xEC, QByteArray(4, '\0'));
    QByteArray seekHead;
    const QByteArray body = voidFiller + cluster();
    if (withSeekHead) {
        // The SeekHead's own length is fixed, so the position can be computed first.
        const int seekHeadSize = int(
            element(0x114D9B74, element(0x4DBB, element(0x53AB, idBytes(0x1654AE6B)) + uintElement(0x53AC, 0))).size());
        // SeekPosition counts from the start of the segment's payload, not from the start of the
        // file. The SeekHead is 54 bytes, the Void 13 and the Cluster 102, so Tracks is at 54 +
        // 115 = 169.
        seekHead = element(0x114D9B74,
            element(0x4DBB,
                element(0x53AB, idBytes(0x1654AE6B)) + uintElement(0x53AC, quint64(seekHeadSize + body.size()))));
    }
    return ebmlHeader() + unknownSized(0x18538067, seekHead + body + element(0x1654AE6B, tracks));
}

} // namespace

// ---- Tables of names

TEST(ContainerCodecNames, MatroskaPrefixesGiveTheirNamesInTableOrder)
{
    // "A_AAC/MPEG4/LC" shows that a prefix is enough. The longer DTS names must therefore win over
    // plain "A_DTS", or DTS Express would be reported as DTS. The last rows expect an empty name
    // for a video codec, for lower case and for no ID.
    const QList<std::pair<const char*, const char*>> rows = {{"A_AAC", "AAC"}, {"A_EAC3", "E-AC3"}, {"A_AC3", "AC3"},
        {"A_DTS/EXPRESS", "DTS Express"}, {"A_DTS/LOSSLESS", "DTS-HD MA"}, {"A_DTS", "DTS"}, {"A_TRUEHD", "TrueHD"},
        {"A_MLP", "MLP"}, {"A_FLAC", "FLAC"}, {"A_OPUS", "Opus"}, {"A_VORBIS", "Vorbis"}, {"A_MPEG/L3", "MP3"},
        {"A_MPEG/L2", "MP2"}, {"A_MPEG/L1", "MP1"}, {"A_PCM", "PCM"}, {"A_ALAC", "ALAC"}, {"A_WAVPACK4", "WavPack"},
        {"A_TTA1", "TTA"}, {"S_TEXT/UTF8", "SRT"}, {"S_TEXT/ASCII", "SRT"}, {"S_TEXT/SSA", "SSA"},
        {"S_TEXT/ASS", "ASS"}, {"S_SSA", "SSA"}, {"S_ASS", "ASS"}, {"S_TEXT/WEBVTT", "WebVTT"}, {"S_HDMV/PGS", "PGS"},
        {"S_HDMV/TEXTST", "TextST"}, {"S_VOBSUB", "VobSub"}, {"S_DVBSUB", "DVB"}, {"S_ARIBSUB", "ARIB"},
        {"S_KATE", "Kate"}, {"A_AAC/MPEG4/LC", "AAC"}, {"A_PCM/INT/LIT", "PCM"}, {"V_MPEG4/ISO/AVC", ""}, {"a_aac", ""},
        {"", ""}};
    for (const auto& [id, name] : rows)
        EXPECT_EQ(CT::matroskaCodecName(QString::fromLatin1(id)), QString::fromLatin1(name)) << id;
}

TEST(ContainerCodecNames, Mp4TypesMatchExactlyByteForByte)
{
    // The last rows differ from known types only in case, in a missing space or in an extra one,
    // and must get no name: "raw " is PCM but "raw" is not.
    const QList<std::pair<const char*, const char*>> rows = {{"mp4a", "AAC"}, {"ac-3", "AC3"}, {"ec-3", "E-AC3"},
        {"ac-4", "AC-4"}, {"Opus", "Opus"}, {"fLaC", "FLAC"}, {"alac", "ALAC"}, {".mp3", "MP3"}, {"dtsc", "DTS"},
        {"dtse", "DTS Express"}, {"dtsh", "DTS-HD"}, {"dtsl", "DTS-HD MA"}, {"dtsx", "DTS:X"}, {"mlpa", "TrueHD"},
        {"samr", "AMR"}, {"lpcm", "PCM"}, {"sowt", "PCM"}, {"twos", "PCM"}, {"in24", "PCM"}, {"in32", "PCM"},
        {"fl32", "PCM"}, {"fl64", "PCM"}, {"ipcm", "PCM"}, {"fpcm", "PCM"}, {"raw ", "PCM"}, {"tx3g", "Timed Text"},
        {"text", "Timed Text"}, {"wvtt", "WebVTT"}, {"stpp", "TTML"}, {"c608", "CEA-608"}, {"c708", "CEA-708"},
        {"MP4A", ""}, {"opus", ""}, {"raw", ""}, {"avc1", ""}, {"mp4a ", ""}};
    for (const auto& [type, name] : rows)
        EXPECT_EQ(CT::mp4CodecName(QByteArray(type)), QString::fromLatin1(name)) << type;
}

TEST(ContainerCodecNames, ChannelCountsHaveTheirNames)
{
    // Counts with a usual layout name get it, while others such as 3, 4 and 24 fall back to the
    // number with "ch".
    const QList<std::pair<int, const char*>> rows = {{0, ""}, {1, "Mono"}, {2, "Stereo"}, {3, "3 ch"}, {4, "4 ch"},
        {6, "5.1"}, {7, "6.1"}, {8, "7.1"}, {24, "24 ch"}};
    for (const auto& [count, name] : rows)
        EXPECT_EQ(CT::channelsName(count), QString::fromLatin1(name)) << count;
}

// ---- Hand-built structures

struct BuiltCase
{
    // Printed when the comparison fails, since the test itself is known only by its index.
    const char* name;
    QByteArray bytes;
    QList<Track> expected;
};

// The parameter is an index into cases(), not the case itself, so every test builds the list
// again. The order of the list therefore has to be the same on each call.
class ContainerStructures : public ::testing::TestWithParam<int>
{
public:
    // Also called while the suite is registered, before main runs, so it must not need an
    // application object or anything set up later.
    static QList<BuiltCase> cases()
    {
        // The sample entry says 2 channels and the AudioSpecificConfig says configuration 6. The
        // cases expect 6, so the configuration has to win over the entry.
        const QByteArray aac51 = trak(1, "soun", soundEntry("mp4a", 2, esds(0x40, audioSpecific(2, 6))));
        QList<BuiltCase> list;
        list.append({"moov first box is read at once", box("moov", aac51), {track(CT::Audio, "AAC", 6)}});
        // A 32-bit size of 1 means that the real size follows the type as 64 bits. Here 0x410 is
        // the 16-byte header plus 0x400 bytes of data.
        list.append({"moov after a 64-bit mdat is reached by seeking",
            box("ftyp", "isom") + be32(1) + QByteArray("mdat") + QByteArray::fromHex("0000000000000410")
                + QByteArray(0x400, 'm') + box("moov", aac51),
            {track(CT::Audio, "AAC", 6)}});
        list.append({"size-0 box runs to the end of its parent",
            box("ftyp", "isom") + be32(0) + QByteArray("moov") + aac51, {track(CT::Audio, "AAC", 6)}});
        list.append({"text file gives nothing", QByteArray("Just some text that is not a movie at all."), {}});
        // The length is passed explicitly because the literal starts with NUL bytes, which would
        // otherwise end it at once.
        list.append({"shorter than a box header", QByteArray("\0\0\0\x08mo", 6), {}});
        // A good moov follows, yet nothing is expected: the type of the first box decides whether
        // the data is taken for a movie at all.
        list.append({"unknown first box type", box("abcd", QByteArray(8, '\0')) + box("moov", aac51), {}});
        list.append({"box larger than the file", be32(0x7FFFFFF0) + QByteArray("moov") + aac51, {}});
        // Read as a signed number this size is -16, so it has to be refused before it is used to
        // work out an offset.
        list.append({"64-bit size beyond the signed range",
            be32(1) + QByteArray("moov") + QByteArray::fromHex("FFFFFFFFFFFFFFF0") + aac51, {}});
        // Track 1 names track 3 in its chap reference, and that alone turns track 3 into Other.
        // The reference comes before the track it names, so kinds can be settled only once all
        // tracks are known.
        list.append({"chapter text track is Other, a tx3g track stays Subtitle",
            movie(trak(1, "vide", plainEntry("avc1"), box("tref", box("chap", be32(3))))
                + trak(2, "sbtl", plainEntry("tx3g")) + trak(3, "text", plainEntry("text"))),
            {track(CT::Video, "", 0), track(CT::Subtitle, "Timed Text", 0), track(CT::Other, "Timed Text", 0)}});
        // No AudioSpecificConfig here, so the 2 channels come from the sample entry.
        list.append({"mp4a with object type 0x6B is MP3", movie(trak(1, "soun", soundEntry("mp4a", 2, esds(0x6B)))),
            {track(CT::Audio, "MP3", 2)}});
        // Object type 29 is AAC with parametric stereo, which decodes one coded channel into two.
        // Both the entry and the configuration say 1, but 2 is expected.
        list.append({"parametric stereo on one channel configuration gives two",
            movie(trak(1, "soun", soundEntry("mp4a", 1, esds(0x40, audioSpecific(29, 1))))),
            {track(CT::Audio, "AAC", 2)}});
        // The second byte is 0x3C: acmod 7 in bits 5 to 3 means five full channels, and bit 2 adds
        // the LFE. The resulting 6 replaces the 2 of the sample entry.
        list.append({"ac-3 acmod 7 with LFE has six channels",
            movie(trak(1, "soun",
                soundEntry("ac-3", 2,
                    box("dac3",
                        QByteArray::fromHex("10") + QByteArray(1, char((7 << 3) | (1 << 2))) + QByteArray(1, '\0'))))),
            {track(CT::Audio, "AC3", 6)}});
        // The fourth byte holds acmod 2 (stereo) without LFE, which would give 2 channels; the 6
        // from the sample entry has to stay.
        list.append({"ec-3 never lowers a count already found",
            movie(trak(1, "soun",
                soundEntry("ec-3", 6,
                    box("dec3", QByteArray::fromHex("000000") + QByteArray(1, char(2 << 1)) + QByteArray(1, '\0'))))),
            {track(CT::Audio, "E-AC3", 6)}});
        // The entry type enca only says that the sound is encrypted; frma holds the type it had
        // before.
        list.append({"protected entry named by its frma box",
            movie(trak(1, "soun", soundEntry("enca", 2, box("sinf", box("frma", "mp4a"))))),
            {track(CT::Audio, "AAC", 2)}});
        list.append({"video track has no codec name and no channels", movie(trak(1, "vide", plainEntry("avc1"))),
            {track(CT::Video, "", 0)}});
        // The entry claims 65,536 bytes where 48 are present. The track is still listed, with its
        // kind from hdlr, but without codec or channels.
        list.append({"sample entry larger than stsd leaves the defaults",
            movie(trak(1, "soun", be32(0x10000) + QByteArray("mp4a") + QByteArray(40, '\0'))),
            {track(CT::Audio, "", 0)}});
        // Also covers two limits: a count of 200 is expected as 64, and a CodecID ends at its
        // first NUL, so the 16 bytes passed here still read as "S_TEXT/UTF8".
        list.append({"Matroska Tracks after the Clusters found through the SeekHead",
            tracksAfterClusters(true,
                trackEntry(1, "V_MPEG4/ISO/AVC") + trackEntry(2, "A_DTS/EXPRESS", 6) + trackEntry(2, "A_DTS", 200)
                    + trackEntry(17, QByteArray("S_TEXT/UTF8\0junk", 16))),
            {track(CT::Video, "", 0), track(CT::Audio, "DTS Express", 6), track(CT::Audio, "DTS", 64),
                track(CT::Subtitle, "SRT", 0)}});
        // The same layout without the pointer: the search is expected to end at the first Cluster
        // and not to walk through the media data.
        list.append({"Matroska Tracks after a Cluster without SeekHead gives nothing",
            tracksAfterClusters(false, trackEntry(2, "A_AAC", 2)), {}});
        // Only the entry without a codec ID disappears. One with an unknown ID and an unhandled
        // track type is kept as Other, so later tracks keep their place.
        list.append({"TrackEntry without CodecID is left out",
            ebmlHeader()
                + element(0x18538067,
                    element(0x1654AE6B,
                        trackEntry(2, QByteArray()) + trackEntry(2, "A_OPUS", 2) + trackEntry(3, "B_COMPLEX"))),
            {track(CT::Audio, "Opus", 2), track(CT::Other, "", 0)}});
        // Matroska defines 1 as the default for a missing Channels element.
        list.append({"audio without a Channels element counts one",
            ebmlHeader() + element(0x18538067, element(0x1654AE6B, trackEntry(2, "A_FLAC"))),
            {track(CT::Audio, "FLAC", 1)}});
        // The segment claims 16 bytes, enough for the 12-byte Tracks header, and Tracks then
        // claims 2^40.
        list.append({"Matroska element larger than the file",
            ebmlHeader() + idBytes(0x18538067) + vint(16) + idBytes(0x1654AE6B) + vint(1ull << 40)
                + trackEntry(2, "A_AAC", 2),
            {}});
        // A size that starts with a zero byte has no length marker and is invalid. A readable moov
        // follows, so a second attempt as MP4 would wrongly return a track.
        list.append({"EBML magic but broken header is not retried as MP4",
            QByteArray::fromHex("1A45DFA300") + box("moov", aac51), {}});
        return list;
    }
};

TEST_P(ContainerStructures, GivesTheTracksOfTheStructure)
{
    const BuiltCase c = cases().at(GetParam());
    EXPECT_EQ(readBytes(c.bytes), c.expected) << c.name;
}

// The range comes from the list itself, so a new case is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerStructures, ::testing::Range(0, int(ContainerStructures::cases().size())));

TEST(ContainerTracks, RefusesMissingClosedAndSequentialDevices)
{
    EXPECT_TRUE(CT::read(QString()).isEmpty());
    EXPECT_TRUE(CT::read(QStringLiteral("/no/such/file.mp4")).isEmpty());
    // The cast picks the device overload, because a bare nullptr could also be meant as a QString.
    EXPECT_TRUE(CT::read(static_cast<QIODevice*>(nullptr)).isEmpty());
    QBuffer closed;
    EXPECT_TRUE(CT::read(&closed).isEmpty());
}

TEST(ContainerTracks, OfKindKeepsTheOrder)
{
    const QList<Track> tracks{track(CT::Audio, "AAC", 2), track(CT::Video, "", 0), track(CT::Audio, "AC3", 6)};
    EXPECT_EQ(CT::ofKind(tracks, CT::Audio), (QList<Track>{tracks[0], tracks[2]}));
    EXPECT_TRUE(CT::ofKind(tracks, CT::Subtitle).isEmpty());
}

// ---- Real files against ffprobe

namespace {

// A codec missing from this map gives an empty name, so a new encoder in the fixtures needs its
// row here or the comparison fails.
QString nameOfProbedCodec(const QString& codec)
{
    static const QHash<QString, QString> names{{"aac", "AAC"}, {"ac3", "AC3"}, {"eac3", "E-AC3"}, {"opus", "Opus"},
        {"flac", "FLAC"}, {"mp3", "MP3"}, {"alac", "ALAC"}, {"pcm_s16le", "PCM"}, {"pcm_s16be", "PCM"},
        {"mov_text", "Timed Text"}, {"subrip", "SRT"}};
    return names.value(codec);
}

struct FixtureCase
{
    const char* encoder;
    const char* container;
    int channels;
    // Adds faststart, which moves moov ahead of the media data. Without it ffmpeg writes moov
    // last, and the reader has to get past mdat to reach it.
    bool moovFirst;
};

} // namespace

class ContainerFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(ContainerFixtures, AgreesWithFfprobe)
{
    const FixtureCase c = GetParam();
    const QString path = ZTest::scratchDir() + QStringLiteral("/clip.") + QLatin1String(c.container);
    // One video and two sine inputs, each mapped by hand because ffmpeg would otherwise keep a
    // single audio stream. The -strict -2 option allows encoder and container pairs that ffmpeg
    // treats as experimental.
    QStringList options{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=s=64x36:r=1:d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=d=2:frequency=880"), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
        QStringLiteral("1"), QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-c:v"),
        QStringLiteral("libx264"), QStringLiteral("-c:a"), QLatin1String(c.encoder), QStringLiteral("-ac"),
        QString::number(c.channels), QStringLiteral("-strict"), QStringLiteral("-2")};
    if (c.moovFirst)
        options += {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    QString error;
    ASSERT_TRUE(ZMediaFixtures::ffmpeg(options, path, &error)) << error.toStdString();

    QList<Track> expected;
    for (const QJsonValue& value : ZMediaFixtures::probeStreams(path).object().value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value("codec_type").toString();
        Track t;
        t.kind = type == "video" ? CT::Video
            : type == "audio"    ? CT::Audio
            : type == "subtitle" ? CT::Subtitle
                                 : CT::Other;
        // The reader gives video tracks no codec name and non-audio tracks 0 channels, so
        // ffprobe's values are cut down to the same form before comparing.
        t.codec = t.kind == CT::Video ? QString() : nameOfProbedCodec(stream.value("codec_name").toString());
        t.channels = t.kind == CT::Audio ? stream.value("channels").toInt() : 0;
        expected.append(t);
    }
    // Without this check a failed probe and a failed read would both give empty lists and pass as
    // equal.
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(CT::read(path), expected) << c.encoder << " in " << c.container;
}

// The rows mix mono, stereo and 5.1 with both moov positions. The moov flag stays false for mkv,
// which has no such box.
INSTANTIATE_TEST_SUITE_P(Files, ContainerFixtures,
    ::testing::Values(FixtureCase{"aac", "mp4", 2, true}, FixtureCase{"aac", "mov", 6, false},
        FixtureCase{"aac", "mkv", 1, false}, FixtureCase{"ac3", "mp4", 6, false}, FixtureCase{"ac3", "mov", 2, true},
        FixtureCase{"ac3", "mkv", 6, false}, FixtureCase{"eac3", "mp4", 6, true}, FixtureCase{"eac3", "mkv", 2, false},
        FixtureCase{"libopus", "mp4", 2, false}, FixtureCase{"libopus", "mkv", 6, false},
        FixtureCase{"flac", "mp4", 2, true}, FixtureCase{"flac", "mkv", 2, false},
        FixtureCase{"libmp3lame", "mp4", 2, false}, FixtureCase{"libmp3lame", "mov", 1, false},
        FixtureCase{"libmp3lame", "mkv", 2, false}, FixtureCase{"alac", "mov", 2, false},
        FixtureCase{"alac", "mp4", 2, true}, FixtureCase{"alac", "mkv", 2, false},
        FixtureCase{"pcm_s16le", "mov", 2, false}, FixtureCase{"pcm_s16le", "mkv", 2, false}));

TEST(ContainerFixtureFiles, TimedTextAndSrtSubtitleTracksAreNamed)
{
    const QString dir = ZTest::scratchDir();
    const QString srt = dir + QStringLiteral("/s.srt");
    ASSERT_TRUE(ZTest::writeAll(srt, "1\n00:00:00,500 --> 00:00:01,500\nHello\n"));
    for (const auto& [container, codec] : {std::pair{QStringLiteral("mp4"), QStringLiteral("mov_text")},
             std::pair{QStringLiteral("mkv"), QStringLiteral("srt")}}) {
        const QString path = dir + QStringLiteral("/sub.") + container;
        QString error;
        // Without -map ffmpeg picks one video and one subtitle stream, video first, so the
        // subtitle is tracks[1].
        ASSERT_TRUE(ZMediaFixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=64x36:r=1:d=2"), QStringLiteral("-i"), srt, QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-c:s"), codec},
            path, &error))
            << error.toStdString();
        const QList<Track> tracks = CT::read(path);
        // Has to stop the test on a mismatch, as the next line indexes the second track.
        ASSERT_EQ(tracks.size(), 2) << container.toStdString();
        EXPECT_EQ(tracks[1], track(CT::Subtitle, container == QLatin1String("mp4") ? "Timed Text" : "SRT", 0));
    }
}
