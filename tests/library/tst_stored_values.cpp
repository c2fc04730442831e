// The bounded reader of stored values: it must read what Qt's own writer
// wrote, byte for byte, and refuse damaged counts before allocating.
#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"
#include "tst_items_support.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QPixmap>
#include <QUrl>

namespace {

// Runs the callback on a stream of the given version and returns what it wrote. The version is set
// before the callback runs because the encoding depends on it, so bytes made here must be read
// back with the same version.
QByteArray written(int version, const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(version);
    write(out);
    return bytes;
}

// The stream and its buffer die when readBack returns, so the status and the end position are
// captured beside the value.
struct ReadResult
{
    QVariant value;
    QDataStream::Status status;
    // True only when the read consumed the whole input. A reader that stops short can still give
    // the right value and an Ok status, but whatever follows in a stream would then be read from
    // the wrong offset.
    bool atEnd;
};

// Reads one variant through ZStoredValueReader and does not judge the outcome, so tests of good
// and of damaged bytes can share it.
ReadResult readBack(int version, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(version);
    const QVariant value = ZStoredValueReader::readVariant(in);
    return {value, in.status(), buffer.atEnd()};
}

// Sample values chosen for their edges as well as their types. The font sets two families, a style
// name, a weight and absolute letter spacing, so that a lost or misplaced field shows up in the
// comparison.
QList<QVariant> plainValues()
{
    QFont font(QStringLiteral("Sans"), 11);
    font.setFamilies({QStringLiteral("Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleName(QStringLiteral("Oblique"));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    QVariantHash hash{{QStringLiteral("k"), QVariantList{1, QStringLiteral("two")}}};
    QVariantMap map{{QStringLiteral("m"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}};
    // The byte array passes its length, 5, because it starts with a zero byte and would otherwise
    // end there. The shifted qint64 does not fit in 32 bits, the null string also appears inside a
    // string list, and the nested list holds an empty list and a hash. The last entry is an
    // invalid variant, which must round-trip too.
    return {QVariant(true), QVariant(-42), QVariant(quint32(42)), QVariant(qint64(1) << 40), QVariant(3.25),
        QVariant(QStringLiteral("text")), QVariant(QString()),
        QVariant(QStringList{QStringLiteral("x"), QString(), QStringLiteral("z")}),
        QVariant(QByteArray("\x00\x01raw", 5)), QVariant(QDate(2024, 2, 29)), QVariant(QTime(12, 34, 56, 789)),
        QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)),
        QVariant(QUrl(QStringLiteral("https://example.org/a?b=c"))), QVariant(QColor(10, 20, 30, 40)), QVariant(font),
        QVariant(QSize(3, 4)), QVariant(QRectF(1.5, 2.5, 3, 4)),
        QVariant(QVariantList{QVariantList{1, 2}, QVariantList{}, hash}), QVariant(hash), QVariant(map), QVariant()};
}

} // namespace

TEST(StoredValues, ReadsWhatQtWritesAtTheStreamVersionsItemsUse)
{
    for (int version : {int(QDataStream::Qt_5_13), int(QDataStream::Qt_6_0)}) {
        for (const QVariant& value : plainValues()) {
            // Qt's own operator does the writing here, so the reader is checked against Qt's
            // format and not against the project's writer.
            const QByteArray bytes = written(version, [&](QDataStream& s) { s << value; });
            const ReadResult read = readBack(version, bytes);
            EXPECT_EQ(read.status, QDataStream::Ok) << version << " " << value.typeName();
            EXPECT_TRUE(read.atEnd) << version << " " << value.typeName();
            EXPECT_EQ(read.value, value) << version << " " << value.typeName();
        }
    }
}

TEST(StoredValues, PixmapsAndBitmapsBecomeImages)
{
    const QImage image = ItemTest::picture(20, 10);
    for (int version : {int(QDataStream::Qt_5_13), int(QDataStream::Qt_6_0)}) {
        // Three values share one stream, so a picture read with too few or too many bytes also
        // spoils the one after it.
        const QByteArray bytes = written(version, [&](QDataStream& s) {
            s << QVariant(QPixmap::fromImage(image)) << QVariant(image) << QVariant(QPixmap());
        });
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        in.setVersion(version);
        for (int i = 0; i < 3; ++i) {
            const QVariant value = ZStoredValueReader::readVariant(in);
            // A null pixmap must still arrive as a QImage variant, one holding a null image, and
            // not as an invalid variant. The assertion ends the test because later reads would
            // start from an unknown position.
            ASSERT_EQ(value.typeId(), QMetaType::QImage) << version << " " << i;
            if (i < 2) {
                EXPECT_EQ(value.value<QImage>().size(), QSize(20, 10)) << version << " " << i;
            } else {
                EXPECT_TRUE(value.value<QImage>().isNull()) << version;
            }
        }
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_TRUE(buffer.atEnd());
    }
}

TEST(StoredValues, ImpossibleCountsAreRefusedBeforeAllocating)
{
    const int v = QDataStream::Qt_6_0;
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Each case is nine bytes: a four-byte type id, a one-byte null flag and a four-byte count,
    // with no elements behind it. The list, for instance, claims 4294967280 entries while no bytes
    // remain.
    const QList<Case> cases = {
        {"list",
            written(
                v, [](QDataStream& s) { s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0xfffffff0); })},
        {"string list",
            written(
                v, [](QDataStream& s) { s << quint32(QMetaType::QStringList) << qint8(0) << quint32(0x7fffffff); })},
        {"hash",
            written(
                v, [](QDataStream& s) { s << quint32(QMetaType::QVariantHash) << qint8(0) << quint32(0xffffffff); })},
        {"byte array list",
            written(
                v, [](QDataStream& s) { s << quint32(QMetaType::QByteArrayList) << qint8(0) << quint32(0x40000000); })},
    };
    for (const Case& c : cases) {
        const ReadResult read = readBack(v, c.bytes);
        // Any status but Ok passes, so the reader may report either corrupt data or a read past
        // the end.
        EXPECT_NE(read.status, QDataStream::Ok) << c.name;
        EXPECT_FALSE(read.value.isValid()) << c.name;
    }
}

TEST(StoredValues, AFontWithAnImpossibleFamilyCountIsRefused)
{
    const int v = QDataStream::Qt_6_0;
    QByteArray bytes = written(v, [](QDataStream& s) { s << QFont(QStringLiteral("Sans"), 9); });
    // The encoding ends with the family list: a count of one, then "Sans".
    const qsizetype countAt = bytes.size() - 16;
    // The last 16 bytes are four for the count, four for the string length and eight for "Sans" in
    // UTF-16. Checking for the count of one first makes sure the patch below hits the count and
    // not some other field.
    ASSERT_EQ(bytes.mid(countAt, 4), QByteArray("\0\0\0\1", 4));
    bytes.replace(countAt, 4, QByteArray("\xff\xff\xff\xf0", 4));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(v);
    ZStoredValueReader::readFont(in);
    EXPECT_NE(in.status(), QDataStream::Ok);
}

TEST(StoredValues, TypesItemsNeverHoldAreRefused)
{
    const int v = QDataStream::Qt_6_0;
    // Qt itself writes both values and they are well formed, so it is the type that gets them
    // refused and not any damage.
    const QList<QVariant> foreign = {QVariant(QBrush(Qt::red)), QVariant::fromValue(QList<int>{1, 2})};
    for (const QVariant& value : foreign) {
        const ReadResult read = readBack(v, written(v, [&](QDataStream& s) { s << value; }));
        EXPECT_EQ(read.status, QDataStream::ReadCorruptData) << value.typeName();
        EXPECT_FALSE(read.value.isValid()) << value.typeName();
    }
}

TEST(StoredValues, DeeplyNestedListsAreRefused)
{
    QVariant value = QVariantList{1};
    // The starting list plus 100 wrappings gives 101 levels. Every count is one and matches its
    // contents, so a check on counts alone would let this through.
    for (int i = 0; i < 100; ++i)
        value = QVariantList{value};
    const ReadResult read
        = readBack(QDataStream::Qt_6_0, written(QDataStream::Qt_6_0, [&](QDataStream& s) { s << value; }));
    EXPECT_EQ(read.status, QDataStream::ReadCorruptData);
}

TEST(StoredValues, AHashReadsWithItsEntriesAndDropsAllOnDamage)
{
    const int v = QDataStream::Qt_6_0;
    const QVariantHash hash{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariantList{QStringLiteral("x")}}};
    // The hash is streamed bare, without the type id and null flag a variant puts in front, which
    // is the form readVariantHash expects.
    const QByteArray bytes = written(v, [&](QDataStream& s) { s << hash; });
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        in.setVersion(v);
        EXPECT_EQ(ZStoredValueReader::readVariantHash(in), hash);
        EXPECT_EQ(in.status(), QDataStream::Ok);
    }
    {
        QBuffer buffer;
        // Cutting three bytes lands inside the value of the last entry, whichever order the hash
        // was written in: within the four bytes of the integer, or in the "x" and its length. The
        // other entry is complete by then, so an empty result shows that it was dropped as well.
        buffer.setData(bytes.left(bytes.size() - 3));
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        in.setVersion(v);
        EXPECT_TRUE(ZStoredValueReader::readVariantHash(in).isEmpty());
        EXPECT_NE(in.status(), QDataStream::Ok);
    }
}

// Qt's reader of date-times in streams before Qt 5.2 converts the stored
// time spec without checking it, and crashes on values it does not know.
TEST(StoredValues, AnOldDateTimeWithAnUnknownTimeSpecIsRefused)
{
    // Builds the old layout by hand, since Qt would not write an unknown spec: a Julian day, the
    // milliseconds since midnight and one byte for the time spec. Day 2458851 is 2 January 2020,
    // and 11045000 ms is 03:04:05.
    const auto variantOfSpec = [](qint8 spec) {
        return written(QDataStream::Qt_5_0, [spec](QDataStream& out) {
            out << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2458851) << quint32(11045000) << spec;
        });
    };
    const ReadResult refused = readBack(QDataStream::Qt_5_0, variantOfSpec(42));
    EXPECT_FALSE(refused.value.isValid());
    EXPECT_NE(refused.status, QDataStream::Ok);

    // The same bytes with a known spec must read correctly, which shows that the value 42 alone
    // caused the refusal above.
    const ReadResult utc = readBack(QDataStream::Qt_5_0, variantOfSpec(qint8(Qt::UTC)));
    ASSERT_EQ(utc.status, QDataStream::Ok);
    EXPECT_EQ(utc.value.toDateTime().toUTC(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// Qt's own writer crashes on a font without families; ours gives it one empty
// family at every stream version, wherever in a value the font sits.
TEST(StoredValues, AFontWithoutFamiliesIsWrittenAtEveryVersionAndPlace)
{
    QFont bare(QStringLiteral("Sans"), 9);
    bare.setFamilies({});
    const QVariant font = QVariant(bare);
    const QVariant named = QVariant(QFont(QStringLiteral("Named"), 9));
    // Each hash and map has a single entry, so its order is fixed and the encodings can be
    // compared byte for byte. The last shape places a font with a family beside the bare one.
    const QList<std::pair<const char*, QVariant>> shapes = {{"alone", font},
        {"in a list", QVariantList{1, font}}, {"in a hash", QVariantHash{{QStringLiteral("f"), font}}},
        {"in a map in a list", QVariantList{QVariantMap{{QStringLiteral("f"), font}}, named}}};
    for (int version : {int(QDataStream::Qt_5_13), int(QDataStream::Qt_5_15), int(QDataStream::Qt_6_0),
             int(QDataStream::Qt_DefaultCompiledVersion)}) {
        for (const auto& [name, value] : shapes) {
            SCOPED_TRACE(testing::Message() << name << " at version " << version);
            const QByteArray bytes
                = written(version, [&](QDataStream& s) { ZStoredValueWriter::writeVariant(s, value); });
            const ReadResult read = readBack(version, bytes);
            ASSERT_EQ(read.status, QDataStream::Ok);
            EXPECT_TRUE(read.atEnd);
            const QVariant back = ZStoredValueWriter::streamableValue(value);
            EXPECT_EQ(read.value.typeId(), value.typeId());
            // The value written is the streamable one, and reads back as such.
            QByteArray again = written(version, [&](QDataStream& s) { s << back; });
            // Equal bytes mean writeVariant gives the same result as passing the value through
            // streamableValue and then using Qt's operator.
            EXPECT_EQ(bytes, again);
        }
    }
    // A value holding no such font is given back untouched.
    EXPECT_EQ(ZStoredValueWriter::streamableValue(named), named);
    EXPECT_EQ(ZStoredValueWriter::streamableFont(bare).families(), QStringList{QString()});
}
