/*
 * Checks ZDtgStreamReader against bytes that are mostly produced by Qt's own QDataStream writers.
 * The encoded helper makes the bytes at a chosen stream version, and Read places a reader over
 * them at a version that has to match, because the bytes do not carry it. Intact values must come
 * back as written; damaged ones must leave both the reader and its stream in an error state.
 */
#include "DtagTestSupport.h"
#include "ZDtgStreamReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QConicalGradient>
#include <QDataStream>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QStandardItem>
#include <QUrl>
#include <QUuid>

namespace {

// Bytes as Qt's own writer encodes them at the given stream version.
template <typename Write> QByteArray encoded(int version, Write write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    write(out);
    return bytes;
}

// Keeps buffer, stream and reader alive together. Members are initialised in declaration order, so
// buffer and stream exist before prepare runs for owned, and owned is set before reader refers to
// it; reordering them would break this.
struct Read
{
    QBuffer buffer;
    QDataStream stream;
    std::unique_ptr<ZDtgStreamReader> owned;
    ZDtgStreamReader& reader;

    Read(const QByteArray& bytes, int version)
        : owned(prepare(bytes, version))
        , reader(*owned)
    { }
    // Leftover bytes count as a failure too, which catches a value that was read too short without
    // an error.
    bool consumedAll() const { return reader.ok() && buffer.atEnd(); }

private:
    std::unique_ptr<ZDtgStreamReader> prepare(const QByteArray& bytes, int version)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        stream.setDevice(&buffer);
        // Set before the reader is made, because the reader already checks the version when it is
        // constructed.
        stream.setVersion(version);
        return std::make_unique<ZDtgStreamReader>(stream);
    }
};

// Sets more than family and size, to cover fields that stream versions store differently: the
// second family, for example, is lost before 5.13.
QFont sampleFont()
{
    QFont font(QStringLiteral("Inter"), 13, QFont::Bold, true);
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    font.setUnderline(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    font.setCapitalization(QFont::SmallCaps);
    return font;
}

// Unequal sides make a swap of width and height visible.
QImage sampleImage()
{
    return DtagTest::picture(7, 5).toImage();
}

class EveryVersion : public ::testing::TestWithParam<int>
{
};

} // namespace

// Our reader walks Qt's encodings without Qt's unchecked allocations; each
// value written by Qt at every supported version must read back whole.
TEST_P(EveryVersion, ReadsWhatQtWrites)
{
    const int version = GetParam();
    QLinearGradient linear(0, 0, 10, 10);
    linear.setColorAt(0, Qt::red);
    linear.setColorAt(1, Qt::blue);
    QRadialGradient radial(5, 5, 3, 4, 4);
    radial.setColorAt(0.5, Qt::green);
    const QConicalGradient conical(1, 2, 30);
    QBrush texture(Qt::yellow);
    texture.setTextureImage(sampleImage());
    QBrush transformed(Qt::magenta, Qt::Dense3Pattern);
    transformed.setTransform(QTransform::fromScale(2, 3));

    const QVariantHash hash{
        {QStringLiteral("type"), QStringLiteral("number")}, {QStringLiteral("max"), 3.5}, {QStringLiteral("k"), true}};
    // A null variant and a null string stand among the normal values, and lists and hashes are
    // nested, so reading a value is also tested from inside another value.
    const QVariantList values{QVariant(), QStringLiteral("text"), QString(), 42, qint64(-7), 2.25, true,
        QStringList{QStringLiteral("Home"), QStringLiteral("https://example.org")},
        QVariantList{1, QStringLiteral("two"), QVariantList{3.0}}, QVariant(hash),
        QVariantMap{{QStringLiteral("a"), 1}}, QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58)), QDate(1999, 12, 31),
        QUrl(QStringLiteral("https://example.org/x?y=1")), QUuid::createUuid(), QByteArray("\0raw", 4),
        QColor(10, 20, 30, 40), QSize(3, 4), QPointF(1.5, -2.5), sampleFont(), QBrush(Qt::cyan), sampleImage()};

    // First come the variants, each with its type in front, then bare values without one. The
    // reads below must follow exactly this order, and the string at the end shows that the reader
    // is still in step.
    const QByteArray bytes = encoded(version, [&](QDataStream& out) {
        for (const QVariant& value : values)
            out << value;
        out << hash << sampleFont() << QFont() << QBrush(Qt::red) << QBrush(Qt::NoBrush) << QBrush(linear)
            << QBrush(radial) << QBrush(conical) << texture << transformed << sampleImage() << QImage()
            << QStringLiteral("tail");
    });
    Read read(bytes, version);
    for (const QVariant& expected : values) {
        const QVariant value = read.reader.readVariant();
        // Stops at the first failure, since later reads would start at the wrong place.
        ASSERT_TRUE(read.reader.ok()) << read.reader.error().toStdString() << " at " << expected.typeName();
        EXPECT_EQ(value.typeId(), expected.typeId()) << expected.typeName();
        if (expected.typeId() == QMetaType::QImage) {
            // Pictures travel as PNG and may come back in another pixel format, so both sides are
            // converted before they are compared.
            EXPECT_EQ(value.value<QImage>().convertToFormat(QImage::Format_ARGB32),
                expected.value<QImage>().convertToFormat(QImage::Format_ARGB32));
        } else if (expected.typeId() == QMetaType::QFont) {
            // Streams before Qt 5.13 keep one family, before 5.6 no
            // capitalization.
            const QFont font = value.value<QFont>();
            EXPECT_EQ(font.family(), sampleFont().family());
            EXPECT_EQ(font.pointSize(), 13);
            if (version >= QDataStream::Qt_5_13) {
                EXPECT_EQ(font, sampleFont());
            }
        } else {
            EXPECT_EQ(value, expected) << expected.typeName();
        }
    }
    EXPECT_EQ(read.reader.readVariantHash(), hash);
    const QFont font = read.reader.readFont();
    EXPECT_EQ(font.family(), sampleFont().family());
    EXPECT_EQ(font.bold(), true);
    EXPECT_EQ(font.italic(), true);
    EXPECT_EQ(font.underline(), true);
    if (version >= QDataStream::Qt_5_13) { // older streams keep one family
        EXPECT_EQ(font.families(), sampleFont().families());
    }
    EXPECT_EQ(read.reader.readFont(), QFont());
    EXPECT_EQ(read.reader.readBrush(), QBrush(Qt::red));
    EXPECT_EQ(read.reader.readBrush().style(), Qt::NoBrush);
    EXPECT_EQ(read.reader.readBrush(), QBrush(linear));
    const QBrush radialRead = read.reader.readBrush();
    EXPECT_EQ(radialRead.style(), Qt::RadialGradientPattern);
    EXPECT_EQ(radialRead.gradient()->stops(), radial.stops());
    EXPECT_EQ(read.reader.readBrush(), QBrush(conical));
    const QBrush textureRead = read.reader.readBrush();
    EXPECT_EQ(textureRead.style(), Qt::TexturePattern);
    EXPECT_EQ(textureRead.textureImage().size(), QSize(7, 5));
    const QBrush transformedRead = read.reader.readBrush();
    EXPECT_EQ(transformedRead, transformed);
    EXPECT_EQ(read.reader.readImage().size(), QSize(7, 5));
    EXPECT_TRUE(read.reader.readImage().isNull());
    EXPECT_EQ(read.reader.readString(), QStringLiteral("tail"));
    EXPECT_TRUE(read.consumedAll()) << read.reader.error().toStdString();
}

// The versions stand on both sides of format changes: 5.4 and 5.6 around the font's
// capitalization, 5.12 and 5.13 around its full family list.
INSTANTIATE_TEST_SUITE_P(StreamVersions, EveryVersion,
    ::testing::Values(int(QDataStream::Qt_5_0), int(QDataStream::Qt_5_4), int(QDataStream::Qt_5_6),
        int(QDataStream::Qt_5_12), int(QDataStream::Qt_5_13), int(QDataStream::Qt_6_0)));

TEST(StreamReader, KeepsTextNullOrEmptyAsWritten)
{
    const QByteArray bytes
        = encoded(QDataStream::Qt_6_0, [](QDataStream& out) { out << QString() << QStringLiteral(""); });
    Read read(bytes, QDataStream::Qt_6_0);
    // Qt writes a null string with a special length and an empty one with length 0; the reader
    // must keep the two apart.
    EXPECT_TRUE(read.reader.readString().isNull());
    const QString empty = read.reader.readString();
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(StreamReader, ReadsPixmapValuesAsPixmapsOrImagesAsAsked)
{
    const QByteArray bytes = encoded(QDataStream::Qt_6_0,
        [](QDataStream& out) { out << QVariant(DtagTest::picture(4, 3)) << QVariant(DtagTest::picture(4, 3)); });
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    ZDtgStreamReader asPixmap(stream);
    EXPECT_EQ(asPixmap.readVariant().typeId(), QMetaType::QPixmap);
    // Takes over the stream where asPixmap stopped, which works only if that reader used up
    // exactly one value. Both values have the same bytes; the option changes the type that comes
    // back.
    ZDtgStreamReader asImage(stream, ZDtgStreamReader::Pictures::AsImage);
    const QVariant image = asImage.readVariant();
    EXPECT_EQ(image.typeId(), QMetaType::QImage);
    EXPECT_EQ(image.value<QImage>().size(), QSize(4, 3));
}

// Pairs damaged bytes with the read call that must refuse them. Both are functions that run inside
// the test, since the pixmaps some of them build need a running application.
struct RefusalCase
{
    const char* name;
    std::function<void(QDataStream&)> write;
    std::function<void(ZDtgStreamReader&)> read;
};

class Refuses : public ::testing::TestWithParam<RefusalCase>
{
};

// Damaged or hostile counts are refused before anything is allocated, and the
// stream is left marked.
TEST_P(Refuses, WithoutAllocatingFromTheCount)
{
    const RefusalCase& c = GetParam();
    const QByteArray bytes = encoded(QDataStream::Qt_6_0, c.write);
    Read read(bytes, QDataStream::Qt_6_0);
    c.read(read.reader);
    EXPECT_FALSE(read.reader.ok());
    EXPECT_FALSE(read.reader.error().isEmpty());
    // The stream is marked as well, so code that goes on using it directly also sees the failure.
    EXPECT_NE(read.stream.status(), QDataStream::Ok);
}

// Positive even as a signed 32-bit number, so a check for negative counts alone would not catch
// it.
const quint32 Huge = 0x7ffffff0u;

// A string's length is given in bytes of UTF-16: 2000 is refused because only two bytes follow,
// and 3 because it is odd, although four bytes are there.
INSTANTIATE_TEST_SUITE_P(Cases, Refuses,
    ::testing::Values(RefusalCase{"stringLongerThanData", [](QDataStream& out) { out << quint32(2000) << quint16(65); },
                          [](ZDtgStreamReader& r) { r.readString(); }},
        RefusalCase{"oddStringLength", [](QDataStream& out) { out << quint32(3) << quint32(0); },
            [](ZDtgStreamReader& r) { r.readString(); }},
        RefusalCase{"hugeVariantList",
            [](QDataStream& out) { out << quint32(QMetaType::QVariantList) << quint8(0) << Huge; },
            [](ZDtgStreamReader& r) { r.readVariant(); }},
        RefusalCase{"hugeStringList",
            [](QDataStream& out) { out << quint32(QMetaType::QStringList) << quint8(0) << Huge; },
            [](ZDtgStreamReader& r) { r.readVariant(); }},
        RefusalCase{"hugeHash", [](QDataStream& out) { out << Huge << quint32(0); },
            [](ZDtgStreamReader& r) { r.readVariantHash(); }},
        RefusalCase{"hugeFontFamilyList",
            [](QDataStream& out) {
                // With one family, the encoded font ends in the list count (4 bytes), the string
                // length (4) and two bytes per character. The chop below removes that tail, and
                // Huge takes the place of the count.
                QByteArray font = encoded(QDataStream::Qt_6_0, [](QDataStream& f) { f << QFont(); });
                // The family list count is the last word before the list.
                font.chop(4 + 4 + 2 * int(QFont().family().size()));
                out.writeRawData(font.constData(), int(font.size()));
                out << Huge;
            },
            [](ZDtgStreamReader& r) { r.readFont(); }},
        RefusalCase{"hugeGradientStops",
            [](QDataStream& out) {
                // Style, colour and four integers come before the number of stops, so the reader
                // gets as far as that count.
                out << quint8(Qt::LinearGradientPattern) << QColor(Qt::red) << qint32(0) << qint32(0) << qint32(0)
                    << qint32(0) << Huge;
            },
            [](ZDtgStreamReader& r) { r.readBrush(); }},
        RefusalCase{"unknownBrushStyle", [](QDataStream& out) { out << quint8(99) << QColor(Qt::red); },
            [](ZDtgStreamReader& r) { r.readBrush(); }},
        RefusalCase{"unsupportedValueType",
            [](QDataStream& out) {
                // Qt can write a list of ints as a variant, but the reader does not take this
                // type.
                out << QVariant::fromValue(QList<int>{1, 2});
            },
            [](ZDtgStreamReader& r) { r.readVariant(); }},
        RefusalCase{"userType",
            [](QDataStream& out) { out << quint32(QMetaType::User) << quint8(0) << QByteArray("Evil"); },
            [](ZDtgStreamReader& r) { r.readVariant(); }},
        RefusalCase{"pictureNotPng", [](QDataStream& out) { out << qint32(1) << QByteArray("BM not a png at all"); },
            [](ZDtgStreamReader& r) { r.readImage(); }},
        RefusalCase{"truncatedPng",
            [](QDataStream& out) {
                QByteArray image = encoded(QDataStream::Qt_6_0, [](QDataStream& i) { i << DtagTest::picture(30, 30); });
                // A PNG ends with a closing chunk of 12 bytes, so cutting 40 also damages what
                // stands before it, while the signature stays.
                image.chop(40);
                out.writeRawData(image.constData(), int(image.size()));
            },
            [](ZDtgStreamReader& r) { r.readImage(); }},
        RefusalCase{"nestedTooDeeply",
            [](QDataStream& out) {
                // The loop includes the limit and so nests one list more than MaxValueDepth, each
                // with one element. The int at the centre completes the data, which leaves the
                // depth as the only reason to refuse.
                for (int i = 0; i <= ZDtgStreamReader::MaxValueDepth; ++i)
                    out << quint32(QMetaType::QVariantList) << quint8(0) << quint32(1);
                out << quint32(QMetaType::Int) << quint8(0) << qint32(1);
            },
            [](ZDtgStreamReader& r) { r.readVariant(); }},
        RefusalCase{"hugeStandardItem", [](QDataStream& out) { out << Huge; },
            [](ZDtgStreamReader& r) {
                QStandardItem item;
                r.readStandardItem(&item);
            }},
        RefusalCase{
            "truncatedInt", [](QDataStream& out) { out << quint16(1); }, [](ZDtgStreamReader& r) { r.readInt32(); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(StreamReader, RefusesStreamsItCannotReadInPlaceOrTooOld)
{
    QByteArray bytes("abcd");
    QDataStream sequential(bytes); // over a buffer: fine
    // Stream version 12 is just below Qt_5_0, which is 13. The reader refuses it on construction,
    // before anything is read, and names the version in its message.
    sequential.setVersion(12);
    ZDtgStreamReader old(sequential);
    EXPECT_FALSE(old.ok());
    EXPECT_NE(old.error().indexOf(QStringLiteral("12")), -1);

    QDataStream none;
    ZDtgStreamReader noDevice(none);
    EXPECT_FALSE(noDevice.ok());
}

TEST(StreamReader, ReadsAStandardItemAsQtWritesIt)
{
    QStandardItem item(QStringLiteral("Red"));
    item.setData(QFont(QStringLiteral("Inter"), 9), Qt::FontRole);
    item.setData(QBrush(Qt::red), Qt::ForegroundRole);
    item.setData(DtagTest::picture(6, 4), Qt::DecorationRole);
    // Leaves out editing, dragging and dropping, which a new item allows by default, so the copy's
    // flags match only if they were really read.
    item.setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QByteArray bytes = encoded(QDataStream::Qt_6_0, [&](QDataStream& out) { item.write(out); });
    Read read(bytes, QDataStream::Qt_6_0);
    QStandardItem copy;
    ASSERT_TRUE(read.reader.readStandardItem(&copy)) << read.reader.error().toStdString();
    EXPECT_TRUE(read.consumedAll());
    EXPECT_EQ(copy.text(), QStringLiteral("Red"));
    EXPECT_EQ(copy.font().pointSize(), 9);
    EXPECT_EQ(copy.foreground(), QBrush(Qt::red));
    EXPECT_EQ(copy.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(6, 4));
    EXPECT_EQ(copy.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST(StreamReader, AFontWithoutFamiliesKeepsItsFamilyName)
{
    // Qt 6 writes the family, then the whole family list; a list emptied by
    // hand would give a font Qt's writer crashes on.
    QByteArray bytes = encoded(QDataStream::Qt_6_0, [](QDataStream& out) { out << QFont(QStringLiteral("Inter")); });
    // The tail is the list count (4 bytes), the length of the one family (4) and its five
    // characters at two bytes each, 18 bytes in all. The four zero bytes appended next are the
    // count of an empty list.
    bytes.chop(4 + 4 + 2 * 5);
    bytes.append(QByteArray(4, '\0'));
    Read read(bytes, QDataStream::Qt_6_0);
    const QFont font = read.reader.readFont();
    ASSERT_TRUE(read.consumedAll()) << read.reader.error().toStdString();
    // The reader fills the empty list from the family name stored ahead of it, so the font can be
    // written again.
    EXPECT_EQ(font.families(), QStringList{QStringLiteral("Inter")});
}

TEST(StreamReader, RefusesAnOldDateTimeWithAnUnknownTimeSpec)
{
    const QByteArray bytes = encoded(QDataStream::Qt_5_0, [](QDataStream& out) {
        // At this version a date-time is stored as day, time of day and a time spec byte.
        // Qt::TimeSpec runs from 0 to 3, so 42 must be refused and not turned into some default.
        out << quint32(QMetaType::QDateTime) << qint8(0) << qint64(0) << quint32(0) << qint8(42);
    });
    Read read(bytes, QDataStream::Qt_5_0);
    EXPECT_FALSE(read.reader.readVariant().isValid());
    EXPECT_FALSE(read.reader.ok());
}
