// Header walking for MP4/QuickTime boxes and Matroska EBML elements. Every
// size read from the file is checked, in 64 bits, against what remains of
// its parent and of the file before anything is read, allocated or sought,
// so a hostile size can only end a branch early.
#include "ZContainerTracks.h"

#include <QBuffer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace ZContainerTracks {

namespace {

// The track id sits within the first 24 bytes, so a short cap is enough; payload() returns nothing
// for a larger box.
constexpr qint64 TkhdCap = 256;
constexpr qint64 SmallBoxCap = 4096;
constexpr qint64 StsdCap = 1024 * 1024;
constexpr qint64 MatroskaCap = 16 * 1024 * 1024;
// How many boxes readMp4() steps past the first one while looking for "moov".
constexpr int MaxTopBoxes = 64;
constexpr int MaxChildren = 4096;
constexpr int MaxTopElements = 64;
constexpr int MaxChannels = 64;
// Nested "wave" and "sinf" boxes are entered from depths 0 to 2, which bounds the recursion.
constexpr int MaxNesting = 2;

// These ids include their length marker bits, just as readElementHeader() returns them: 0x4DBB
// starts with the bits 01, the mark of a two-byte id.
constexpr quint32 EbmlId = 0x1A45DFA3;
constexpr quint32 SegmentId = 0x18538067;
constexpr quint32 TracksId = 0x1654AE6B;
constexpr quint32 ClusterId = 0x1F43B675;
constexpr quint32 SeekHeadId = 0x114D9B74;
constexpr quint32 SeekId = 0x4DBB;
constexpr quint32 SeekIdId = 0x53AB;
constexpr quint32 SeekPositionId = 0x53AC;
constexpr quint32 TrackEntryId = 0xAE;
constexpr quint32 TrackTypeId = 0x83;
constexpr quint32 CodecIdId = 0x86;
constexpr quint32 AudioId = 0xE1;
constexpr quint32 ChannelsId = 0x9F;

// Gives 0 when the four bytes are not all there, so a caller that must tell this from a real 0
// checks the length first. Bytes 00 00 01 00 give 256.
quint32 be32(const QByteArray& data, qint64 at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
    // Widened before the shift: a plain byte promotes to int, and 0x80 or more shifted by 24 would
    // not fit it.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 be16(const QByteArray& data, qint64 at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
    return quint16((p[0] << 8) | p[1]);
}

// Big-endian unsigned integer of up to eight bytes; false when longer.
bool beUnsigned(const QByteArray& data, quint64* value)
{
    if (data.size() > 8)
        return false;
    // Empty data leaves 0 and counts as success; bytes 01 02 give 258.
    quint64 v = 0;
    for (const char c : data)
        v = (v << 8) | uchar(c);
    *value = v;
    return true;
}

// ---- MP4 boxes

struct Box
{
    // The range covers the payload only: start lies after the header and end is one past the last
    // byte, both as device positions.
    QByteArray type;
    qint64 start = 0;
    qint64 end = 0;
};

// Expects the device to stand at pos already. limit is the end of the parent, or of the file at
// top level.
bool readBoxHeader(QIODevice* device, qint64 pos, qint64 limit, Box* box)
{
    if (limit - pos < 8)
        return false;
    const QByteArray head = device->read(8);
    if (head.size() < 8)
        return false;
    const quint32 size32 = be32(head, 0);
    qint64 headerLength = 8;
    qint64 size = 0;
    // A 32-bit size of 1 says that the real size follows as 64 bits, which makes the header 16
    // bytes long.
    if (size32 == 1) {
        const QByteArray large = device->read(8);
        if (large.size() < 8)
            return false;
        const quint64 size64 = (quint64(be32(large, 0)) << 32) | be32(large, 4);
        // A size beyond what remains can never be valid; compared unsigned
        // so a value above the signed range is refused too.
        if (size64 > quint64(limit - pos))
            return false;
        size = qint64(size64);
        headerLength = 16;
    } else if (size32 == 0) {
        // Size 0 means that the box reaches to the end of its parent.
        size = limit - pos;
    } else {
        size = size32;
    }
    // The lower bound makes each box end beyond its own start, so a walk over siblings always
    // moves forward. Comparing with the remainder avoids a sum that could overflow.
    if (size > limit - pos || size < headerLength)
        return false;
    box->type = head.mid(4, 4);
    box->start = pos + headerLength;
    box->end = pos + size;
    return true;
}

// Lists the direct children without reading their payloads. A damaged header ends the walk, and
// the boxes found before it are kept; at the parent's end, fewer than 8 bytes remain and the walk
// stops the same way.
QList<Box> children(QIODevice* device, const Box& parent)
{
    QList<Box> list;
    qint64 pos = parent.start;
    while (list.size() < MaxChildren) {
        // Needed each time round, as reading a header leaves the device at the child's payload.
        if (!device->seek(pos))
            break;
        Box child;
        if (!readBoxHeader(device, pos, parent.end, &child))
            break;
        list.append(child);
        pos = child.end;
    }
    return list;
}

// By value: callers often search a list that is a temporary.
std::optional<Box> firstOfType(const QList<Box>& boxes, const char* type)
{
    for (const Box& box : boxes) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// The payload when it is at most `cap` bytes; empty otherwise.
QByteArray payload(QIODevice* device, const Box& box, qint64 cap)
{
    const qint64 length = box.end - box.start;
    if (length <= 0 || length > cap || !device->seek(box.start))
        return QByteArray();
    // Can return fewer bytes than asked if the device ends early, so callers check the size they
    // get.
    return device->read(length);
}

// The first box of a file has to be one of these, otherwise readMp4() takes it for something else.
const QSet<QByteArray>& topLevelTypes()
{
    static const QSet<QByteArray> types{"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    return types;
}

// Reads an MPEG-4 descriptor tag and its expandable length at `pos`; true
// when the whole descriptor fits in `data`.
bool readDescriptor(const QByteArray& data, qint64* pos, int* tag, qint64* length)
{
    // On success pos stands at the first payload byte. It also moves on failure, so a caller has
    // to give up then.
    if (*pos >= data.size())
        return false;
    *tag = uchar(data[*pos]);
    ++*pos;
    qint64 value = 0;
    // Seven bits per byte, with the top bit saying that another follows: 0x81 0x05 gives 1 * 128 +
    // 5 = 133. The fourth byte ends the length whatever its top bit, so the value stays below
    // 2^28.
    for (int i = 0; i < 4; ++i) {
        if (*pos >= data.size())
            return false;
        const uchar byte = uchar(data[*pos]);
        ++*pos;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80) || i == 3)
            break;
    }
    *length = value;
    return *pos + value <= data.size();
}

// Reads bit fields, highest bit first. It keeps a reference to the data, which must outlive it,
// and start and length must lie inside that data, as take() checks only against the end given.
class BitReader
{
public:
    BitReader(const QByteArray& data, qint64 start, qint64 length)
        : m_data(data)
        , m_pos(start * 8)
        , m_end((start + length) * 8)
    { }
    quint32 take(int bits)
    {
        quint32 value = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos >= m_end) {
                // The flag stays set, so a caller can take several fields and ask ranOut() once at
                // the end.
                m_ranOut = true;
                return 0;
            }
            const uchar byte = uchar(m_data[m_pos / 8]);
            value = (value << 1) | ((byte >> (7 - m_pos % 8)) & 1);
            ++m_pos;
        }
        return value;
    }
    bool ranOut() const { return m_ranOut; }

private:
    const QByteArray& m_data;
    qint64 m_pos;
    qint64 m_end;
    bool m_ranOut = false;
};

// Indexed by the four-bit channel configuration: 2 gives 2 and 7 gives 8. An entry of 0 leaves the
// count found earlier in place.
constexpr std::array<int, 16> AacChannels{0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
// Counts without the low-frequency channel, which the callers add from a bit of its own.
constexpr std::array<int, 8> Ac3Channels{2, 1, 2, 3, 3, 4, 4, 5};

// Refines the codec name and channel count from an "esds" payload. Both arrive with values from
// the sample entry, and an early return leaves whatever has not been improved on.
void parseEsds(const QByteArray& p, QString* codec, int* channels)
{
    if (p.size() < 6)
        return;
    // The first four bytes are the version and flags.
    qint64 pos = 4;
    int tag = 0;
    qint64 length = 0;
    if (!readDescriptor(p, &pos, &tag, &length))
        return;
    // Descriptor 3 wraps descriptor 4; a bare 4 is accepted as well.
    if (tag == 3) {
        if (length < 3)
            return;
        // Skips the two-byte stream id to reach the flags.
        pos += 2;
        if (pos >= p.size())
            return;
        const uchar flags = uchar(p[pos]);
        ++pos;
        if (flags & 0x80)
            pos += 2;
        // This optional field is a string led by its length byte, so that byte has to be present
        // before it is read.
        if (flags & 0x40) {
            if (pos >= p.size())
                return;
            pos += 1 + uchar(p[pos]);
        }
        // The skips may run past the data; readDescriptor() then fails on its first check.
        if (flags & 0x20)
            pos += 2;
        if (!readDescriptor(p, &pos, &tag, &length) || tag != 4)
            return;
    } else if (tag != 4) {
        return;
    }
    // The fixed fields of descriptor 4 take 13 bytes, and the nested descriptor follows them. This
    // also guarantees the byte read below.
    if (length < 13)
        return;
    const qint64 config = pos;
    // Only the AAC values go on to the decoder configuration. The others settle the name and keep
    // the sample entry's channel count, and an unknown value keeps its name too.
    switch (uchar(p[config])) {
    case 0x40:
    case 0x66:
    case 0x67:
    case 0x68:
        *codec = QStringLiteral("AAC");
        break;
    case 0x69:
    case 0x6B:
        *codec = QStringLiteral("MP3");
        return;
    case 0xA5:
        *codec = QStringLiteral("AC3");
        return;
    case 0xA6:
        *codec = QStringLiteral("E-AC3");
        return;
    case 0xA9:
        *codec = QStringLiteral("DTS");
        return;
    case 0xAD:
        *codec = QStringLiteral("Opus");
        return;
    case 0xDD:
        *codec = QStringLiteral("Vorbis");
        return;
    default:
        return;
    }
    qint64 infoPos = config + 13;
    if (!readDescriptor(p, &infoPos, &tag, &length) || tag != 5)
        return;
    // Bytes 0x12 0x10 split into 00010, 0100 and 0010: object type 2, rate index 4, channel
    // configuration 2, so stereo.
    BitReader bits(p, infoPos, length);
    quint32 objectType = bits.take(5);
    // 31 is an escape: six more bits follow, and a 5 in them means type 37.
    if (objectType == 31)
        objectType = 32 + bits.take(6);
    // Rate index 15 says that the rate itself follows in 24 bits. It is read only to get past it.
    if (bits.take(4) == 15)
        bits.take(24);
    const quint32 configuration = bits.take(4);
    // One check covers all the fields above, as a reader that ran out returns zeros.
    if (bits.ranOut())
        return;
    // Object type 29 is parametric stereo: one coded channel that plays as two.
    const int count = (configuration == 1 && objectType == 29) ? 2 : AacChannels[configuration & 15];
    if (count > 0)
        *channels = count;
}

// Walks the boxes inside an audio sample entry from offset on. codec and channels come in with
// what the entry's fixed fields say, and a box found here may overrule them.
void parseAudioConfig(const QByteArray& entry, int offset, QString* codec, int* channels, int depth)
{
    qint64 pos = offset;
    if (entry.size() < pos + 8)
        return;
    while (entry.size() - pos >= 4) {
        const qint64 size = be32(entry, pos);
        // Refusing sizes below 8 keeps the walk moving forward and ends it at a zero terminator.
        // The size is held in 64 bits, so the sum cannot wrap.
        if (size < 8 || pos + size > entry.size())
            return;
        const QByteArray type = entry.mid(pos + 4, 4);
        const QByteArray p = entry.mid(pos + 8, size - 8);
        if (type == "esds") {
            parseEsds(p, codec, channels);
        } else if (type == "dac3") {
            if (p.size() >= 2) {
                // 0x3C, for example, has 7 in bits 5 to 3 and a set bit 2: 5 channels plus the
                // low-frequency one make 6.
                const uchar b = uchar(p[1]);
                *channels = Ac3Channels[(b >> 3) & 7] + ((b >> 2) & 1);
            }
        } else if (type == "dec3") {
            if (p.size() >= 4) {
                // This byte describes the first substream only, so a higher count from the sample
                // entry is kept.
                const uchar b = uchar(p[3]);
                *channels = std::max(*channels, Ac3Channels[(b >> 1) & 7] + (b & 1));
            }
        } else if (type == "dOps") {
            // A count of 0 says nothing useful and does not replace the entry's own.
            if (p.size() >= 2 && uchar(p[1]) != 0)
                *channels = uchar(p[1]);
        } else if (type == "frma") {
            // Holds the original type of a wrapped entry. An encrypted "enca" entry has no name in
            // the table, so the name comes from here.
            if (codec->isEmpty() && p.size() >= 4)
                *codec = mp4CodecName(p.left(4));
        } else if (type == "wave" || type == "sinf") {
            // These boxes hold nothing but further boxes, so the walk starts at offset 0 of the
            // payload.
            if (depth <= MaxNesting)
                parseAudioConfig(p, 0, codec, channels, depth + 1);
        }
        // Fewer than 8 bytes cannot hold another box header.
        if (entry.size() - (pos + size) < 8)
            return;
        pos += size;
    }
}

Kind kindOfHandler(const QByteArray& hdlr)
{
    // The type follows four bytes of version and flags and four more bytes. An empty payload, such
    // as one over the cap, ends up as Other.
    if (hdlr.size() < 12)
        return Other;
    const QByteArray type = hdlr.mid(8, 4);
    if (type == "soun")
        return Audio;
    if (type == "vide")
        return Video;
    if (type == "sbtl" || type == "text" || type == "subt" || type == "clcp")
        return Subtitle;
    return Other;
}

void readSampleDescription(QIODevice* device, const Box& stsd, Track* track)
{
    // Drops the version, flags and entry count; only the first entry is looked at.
    QByteArray data = payload(device, stsd, StsdCap).mid(8);
    if (data.size() < 4)
        return;
    const qint64 entrySize = be32(data, 0);
    if (entrySize < 8 || entrySize > data.size())
        return;
    const QByteArray entry = data.left(entrySize);
    // Empty for a type not in the table, which lets a "frma" box supply the name later.
    track->codec = mp4CodecName(entry.mid(4, 4));
    // The fixed audio fields fill 36 bytes, which the reads below rely on. For other kinds the
    // name is all that is needed.
    if (track->kind != Audio || entry.size() <= 35)
        return;
    // The box header and the common sample entry fields take 16 bytes, so the version stands at 16
    // and the channel count at 24.
    const int version = be16(entry, 16);
    int channels = be16(entry, 24);
    int offset = 36;
    // QuickTime's version 1 adds 16 bytes of fields, so the nested boxes begin at 52 instead of
    // 36.
    if (version == 1) {
        offset = 52;
    } else if (version == 2) {
        // Version 2 stores the count as 32 bits at offset 48. It is clamped before the cast, so a
        // huge value cannot turn negative.
        channels = entry.size() <= 51 ? 0 : int(std::min<quint32>(be32(entry, 48), MaxChannels));
        offset = 72;
    }
    parseAudioConfig(entry, offset, &track->codec, &channels, 0);
    track->channels = channels;
}

QList<Track> readMp4(QIODevice* device)
{
    const qint64 limit = device->size();
    if (!device->seek(0))
        return {};
    Box box;
    // The type of the first box decides whether this is an MP4 at all, which matters because
    // read() sends everything without the EBML id here.
    if (!readBoxHeader(device, 0, limit, &box) || !topLevelTypes().contains(box.type))
        return {};
    int further = 0;
    // Hops from header to header, so a large "mdat" ahead of "moov" costs one seek.
    while (box.type != "moov") {
        if (further++ >= MaxTopBoxes)
            return {};
        // Saved first, as readBoxHeader() overwrites box.
        const qint64 next = box.end;
        if (!device->seek(next) || !readBoxHeader(device, next, limit, &box))
            return {};
    }

    QList<Track> tracks;
    // Runs parallel to tracks: the same index means the same track, so both are appended together.
    QList<quint32> trackIds;
    QSet<quint32> chapterIds;
    for (const Box& trak : children(device, box)) {
        if (trak.type != "trak")
            continue;
        Track track;
        quint32 trackId = 0;
        const QList<Box> parts = children(device, trak);
        if (const std::optional<Box> tkhd = firstOfType(parts, "tkhd")) {
            const QByteArray p = payload(device, *tkhd, TkhdCap);
            if (!p.isEmpty()) {
                const int version = uchar(p[0]);
                // The id comes after two time stamps: at 4 + 4 + 4 = 12 with the 32-bit ones of
                // version 0, and at 4 + 8 + 8 = 20 with the 64-bit ones of version 1.
                if (version == 0 && p.size() >= 16)
                    trackId = be32(p, 12);
                else if (version == 1 && p.size() >= 24)
                    trackId = be32(p, 20);
            }
        }
        // A "chap" reference lists the ids of the tracks that hold this track's chapter titles,
        // four bytes each.
        if (const std::optional<Box> tref = firstOfType(parts, "tref")) {
            for (const Box& chap : children(device, *tref)) {
                if (chap.type != "chap")
                    continue;
                const QByteArray p = payload(device, chap, SmallBoxCap);
                for (qint64 at = 0; at + 4 <= p.size(); at += 4)
                    chapterIds.insert(be32(p, at));
            }
        }
        if (const std::optional<Box> mdia = firstOfType(parts, "mdia")) {
            const QList<Box> media = children(device, *mdia);
            if (const std::optional<Box> hdlr = firstOfType(media, "hdlr"))
                track.kind = kindOfHandler(payload(device, *hdlr, SmallBoxCap));
            if (const std::optional<Box> minf = firstOfType(media, "minf")) {
                if (const std::optional<Box> stbl = firstOfType(children(device, *minf), "stbl")) {
                    if (const std::optional<Box> stsd = firstOfType(children(device, *stbl), "stsd"))
                        readSampleDescription(device, *stsd, &track);
                }
            }
        }
        // Added even if parts were missing or unreadable, so the list follows the order of the
        // "trak" boxes.
        tracks.append(track);
        trackIds.append(trackId);
    }
    // Done after all tracks are read, because a chapter track can come before the track that
    // refers to it. Without this, chapter titles would show up as subtitles.
    for (int i = 0; i < tracks.size(); ++i) {
        if (tracks[i].kind == Subtitle && chapterIds.contains(trackIds[i]))
            tracks[i].kind = Other;
    }
    return tracks;
}

// ---- Matroska elements

struct Element
{
    // The id keeps its marker bits. size is -1 when the file does not state it, so unknownSize has
    // to be tested before size is used; dataStart is a position in the device.
    quint32 id = 0;
    qint64 size = -1;
    bool unknownSize = false;
    qint64 dataStart = 0;
};

// Length of an EBML number from the place of the first set bit: 0x80 and above give 1, 0x1A
// (00011010) gives 4. 0 means no marker within the allowed classes.
int markerLength(uchar first, int classes)
{
    for (int length = 1; length <= classes; ++length) {
        if (first & (0x80 >> (length - 1)))
            return length;
    }
    return 0;
}

// Reads from the device's current position and leaves it at the element's data. The size is not
// compared with what remains; that is up to the callers.
bool readElementHeader(QIODevice* device, Element* element)
{
    char c = 0;
    if (!device->getChar(&c))
        return false;
    const int idLength = markerLength(uchar(c), 4);
    if (idLength == 0)
        return false;
    quint32 id = uchar(c);
    for (int i = 1; i < idLength; ++i) {
        if (!device->getChar(&c))
            return false;
        id = (id << 8) | uchar(c);
    }
    if (!device->getChar(&c))
        return false;
    const int sizeLength = markerLength(uchar(c), 8);
    if (sizeLength == 0)
        return false;
    // Unlike the id, the size loses its marker bit: 0x40 0x02 is a two-byte size with value 2.
    quint64 size = uchar(c) & (0xFF >> sizeLength);
    // Built alongside the size: a size whose value bits are all ones, such as the single byte
    // 0xFF, means "unknown".
    quint64 allOnes = 0xFF >> sizeLength;
    for (int i = 1; i < sizeLength; ++i) {
        if (!device->getChar(&c))
            return false;
        size = (size << 8) | uchar(c);
        allOnes = (allOnes << 8) | 0xFF;
    }
    element->id = id;
    element->dataStart = device->pos();
    if (size == allOnes) {
        element->size = -1;
        element->unknownSize = true;
        return true;
    }
    if (size > (quint64(1) << 56))
        return false;
    // Eight size bytes carry at most 56 value bits, so the signed type holds the value.
    element->size = qint64(size);
    element->unknownSize = false;
    return true;
}

// Hands each child's id and data to handle, in file order. The first malformed, oversized or
// unknown-size child ends the walk, while the ones before it have already been handled. Handlers
// call this again for nested elements.
void forEachChild(const QByteArray& data, const std::function<void(quint32, const QByteArray&)>& handle)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    Element element;
    while (readElementHeader(&buffer, &element) && !element.unknownSize) {
        if (element.size > buffer.size() - buffer.pos())
            return;
        const QByteArray bytes = buffer.read(element.size);
        if (bytes.size() < element.size)
            return;
        handle(element.id, bytes);
    }
}

// Turns the payload of a Tracks element into a list, one item per track entry that names its
// codec.
QList<Track> parseMatroskaTracks(const QByteArray& tracksPayload)
{
    QList<Track> tracks;
    forEachChild(tracksPayload, [&tracks](quint32 id, const QByteArray& entry) {
        if (id != TrackEntryId)
            return;
        quint64 type = 0;
        QString codecId;
        // Matroska's default when the element is absent, so a mono track may well leave it out.
        quint64 channels = 1;
        forEachChild(entry, [&](quint32 childId, const QByteArray& bytes) {
            if (childId == TrackTypeId) {
                if (!beUnsigned(bytes, &type))
                    type = 0;
            } else if (childId == CodecIdId) {
                // Strings may be padded with zero bytes, which would otherwise end up in the name.
                const qsizetype zero = bytes.indexOf('\0');
                codecId = QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
            } else if (childId == AudioId) {
                forEachChild(bytes, [&channels](quint32 audioId, const QByteArray& value) {
                    if (audioId != ChannelsId)
                        return;
                    quint64 count = 0;
                    // Clamped so that the later cast to int is exact; a value longer than eight
                    // bytes counts as the maximum.
                    channels = beUnsigned(value, &count) ? std::min<quint64>(count, MaxChannels) : MaxChannels;
                });
            }
        });
        if (codecId.isEmpty())
            return;
        Track track;
        track.kind = type == 1 ? Video : type == 2 ? Audio : type == 17 ? Subtitle : Other;
        track.codec = matroskaCodecName(codecId);
        // 0 for other kinds, which channelsName() shows as an empty string.
        track.channels = track.kind == Audio ? int(channels) : 0;
        tracks.append(track);
    });
    return tracks;
}

// The Tracks element at the device position, or nothing.
std::optional<QList<Track>> readTracksAt(QIODevice* device, const Element& element, qint64 segmentEnd)
{
    // The device must stand at the element's data. The size tests come before the read, which
    // takes the whole element into memory.
    if (element.unknownSize || element.size > MatroskaCap || element.size > segmentEnd - element.dataStart)
        return std::nullopt;
    const QByteArray bytes = device->read(element.size);
    if (bytes.size() < element.size)
        return std::nullopt;
    return parseMatroskaTracks(bytes);
}

// Looks for the Tracks element in two ways: first by walking the segment from its start, then at
// the position a SeekHead gave. The walk notes that position as it passes, so files with their
// tracks behind the media are covered too.
QList<Track> readMatroska(QIODevice* device)
{
    const qint64 fileSize = device->size();
    Element element;
    if (!device->seek(0) || !readElementHeader(device, &element) || element.id != EbmlId || element.unknownSize)
        return {};
    // Steps over the EBML header's content; the segment has to follow directly.
    if (element.size > fileSize - element.dataStart || !device->seek(element.dataStart + element.size))
        return {};
    if (!readElementHeader(device, &element) || element.id != SegmentId)
        return {};
    const qint64 segmentStart = element.dataStart;
    // The end of the file bounds a segment of unknown size, or one that claims more than the file
    // holds.
    qint64 segmentEnd = fileSize;
    if (!element.unknownSize && element.size < fileSize - segmentStart)
        segmentEnd = segmentStart + element.size;
    qint64 tracksPosition = -1;

    qint64 pos = segmentStart;
    for (int count = 0; count < MaxTopElements && pos < segmentEnd; ++count) {
        if (!device->seek(pos) || !readElementHeader(device, &element))
            break;
        if (element.id == TracksId) {
            if (const auto tracks = readTracksAt(device, element, segmentEnd))
                return *tracks;
            return {};
        }
        // The media data starts with the first cluster, so the walk ends here, and an element of
        // unknown size cannot be stepped over.
        if (element.id == ClusterId || element.unknownSize)
            break;
        if (element.size > segmentEnd - element.dataStart)
            break;
        // An oversized SeekHead is passed by without being read.
        if (element.id == SeekHeadId && element.size <= MatroskaCap) {
            const QByteArray bytes = device->read(element.size);
            if (bytes.size() == element.size) {
                // Each Seek entry pairs an element id with a position counted from the start of
                // the segment's data: 4096 in a segment whose data starts at 59 means file
                // position 4155.
                forEachChild(bytes, [&](quint32 id, const QByteArray& seek) {
                    if (id != SeekId)
                        return;
                    quint64 seekId = 0;
                    qint64 seekPosition = -1;
                    forEachChild(seek, [&](quint32 childId, const QByteArray& value) {
                        quint64 number = 0;
                        // The stored id includes its marker bits, so it can be compared with
                        // TracksId directly.
                        if (childId == SeekIdId && beUnsigned(value, &number))
                            seekId = number;
                        else if (childId == SeekPositionId && beUnsigned(value, &number)
                            && number < quint64(segmentEnd - segmentStart))
                            seekPosition = qint64(number);
                    });
                    // The first usable entry wins.
                    if (seekId == TracksId && seekPosition >= 0 && tracksPosition < 0)
                        tracksPosition = segmentStart + seekPosition;
                });
            }
        }
        // Counted from the header, not from the device position, which differs after a SeekHead
        // has been read.
        pos = element.dataStart + element.size;
    }
    // The position came from the file, so the element found there has to prove its id before it is
    // read.
    if (tracksPosition < 0 || !device->seek(tracksPosition) || !readElementHeader(device, &element)
        || element.id != TracksId)
        return {};
    if (const auto tracks = readTracksAt(device, element, segmentEnd))
        return *tracks;
    return {};
}

} // namespace

// Opens the file for the length of the call. One that cannot be opened gives an empty list, the
// same as one without tracks.
QList<Track> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return read(&file);
}

QList<Track> read(QIODevice* device)
{
    // The readers jump back and forth, so a sequential device such as a socket is refused. An
    // accepted device is left at some other position.
    if (!device || !device->isOpen() || device->isSequential() || !device->seek(0))
        return {};
    // Peeking does not move the device. Anything without the EBML id is tried as MP4, which turns
    // away foreign files by their first box.
    const QByteArray magic = device->peek(4);
    if (magic.size() == 4 && be32(magic, 0) == EbmlId)
        return readMatroska(device);
    return readMp4(device);
}

// Keeps the order, so the n-th result is the n-th listed track of that kind.
QList<Track> ofKind(const QList<Track>& tracks, Kind kind)
{
    QList<Track> result;
    for (const Track& track : tracks) {
        if (track.kind == kind)
            result.append(track);
    }
    return result;
}

QString matroskaCodecName(const QString& codecId)
{
    // Matched by prefix from top to bottom, so a longer id has to stand before its own prefix:
    // after "A_DTS", the entry "A_DTS/LOSSLESS" would not be reached. "A_AAC/MPEG4/LC" becomes
    // "AAC".
    static const std::pair<const char*, const char*> table[] = {
        {"A_AAC", "AAC"},
        {"A_EAC3", "E-AC3"},
        {"A_AC3", "AC3"},
        {"A_DTS/EXPRESS", "DTS Express"},
        {"A_DTS/LOSSLESS", "DTS-HD MA"},
        {"A_DTS", "DTS"},
        {"A_TRUEHD", "TrueHD"},
        {"A_MLP", "MLP"},
        {"A_FLAC", "FLAC"},
        {"A_OPUS", "Opus"},
        {"A_VORBIS", "Vorbis"},
        {"A_MPEG/L3", "MP3"},
        {"A_MPEG/L2", "MP2"},
        {"A_MPEG/L1", "MP1"},
        {"A_PCM", "PCM"},
        {"A_ALAC", "ALAC"},
        {"A_WAVPACK4", "WavPack"},
        {"A_TTA1", "TTA"},
        {"S_TEXT/UTF8", "SRT"},
        {"S_TEXT/ASCII", "SRT"},
        {"S_TEXT/SSA", "SSA"},
        {"S_TEXT/ASS", "ASS"},
        {"S_SSA", "SSA"},
        {"S_ASS", "ASS"},
        {"S_TEXT/WEBVTT", "WebVTT"},
        {"S_HDMV/PGS", "PGS"},
        {"S_HDMV/TEXTST", "TextST"},
        {"S_VOBSUB", "VobSub"},
        {"S_DVBSUB", "DVB"},
        {"S_ARIBSUB", "ARIB"},
        {"S_KATE", "Kate"},
    };
    for (const auto& [prefix, name] : table) {
        if (codecId.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(name);
    }
    return QString();
}

// Takes the four-character type of a sample entry. The name is a first answer: "mp4a" gives AAC
// here, and parseEsds() may change it to MP3, for example.
QString mp4CodecName(const QByteArray& fourcc)
{
    // The whole type has to match, including case and the space that fills up "raw ". An unknown
    // type gives an empty string.
    static const std::pair<const char*, const char*> table[] = {
        {"mp4a", "AAC"},
        {"ac-3", "AC3"},
        {"ec-3", "E-AC3"},
        {"ac-4", "AC-4"},
        {"Opus", "Opus"},
        {"fLaC", "FLAC"},
        {"alac", "ALAC"},
        {".mp3", "MP3"},
        {"dtsc", "DTS"},
        {"dtse", "DTS Express"},
        {"dtsh", "DTS-HD"},
        {"dtsl", "DTS-HD MA"},
        {"dtsx", "DTS:X"},
        {"mlpa", "TrueHD"},
        {"samr", "AMR"},
        {"lpcm", "PCM"},
        {"sowt", "PCM"},
        {"twos", "PCM"},
        {"in24", "PCM"},
        {"in32", "PCM"},
        {"fl32", "PCM"},
        {"fl64", "PCM"},
        {"ipcm", "PCM"},
        {"fpcm", "PCM"},
        {"raw ", "PCM"},
        {"tx3g", "Timed Text"},
        {"text", "Timed Text"},
        {"wvtt", "WebVTT"},
        {"stpp", "TTML"},
        {"c608", "CEA-608"},
        {"c708", "CEA-708"},
    };
    for (const auto& [type, name] : table) {
        if (fourcc == type)
            return QString::fromLatin1(name);
    }
    return QString();
}

// 0 stands for "no count known" and gives no text. 6, 7 and 8 are taken as layouts with one
// low-frequency channel, so 6 reads "5.1"; 3 reads "3 ch".
QString channelsName(int channels)
{
    switch (channels) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    case 6:
        return QStringLiteral("5.1");
    case 7:
        return QStringLiteral("6.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QStringLiteral("%1 ch").arg(channels);
    }
}

} // namespace ZContainerTracks
