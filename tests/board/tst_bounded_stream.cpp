/*
 * Exercises ZBoundedStream by encoding bytes with Qt's own operators, opening a QDataStream on
 * them and reading through the wrapper. The tests judge a read by its return value, by the status
 * left on the wrapped stream and by the value in the target. Version, byte order and precision are
 * set on the QDataStream before the wrapper reads, and have to match the writing side wherever the
 * layout depends on them.
 */
#include "ZBoundedStream.h"
#include "ZStoredValueWriter.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QPointF>
#include <QTime>
#include <QVariant>

#include <functional>

namespace {

QByteArray bytesOf(const std::function<void(QDataStream&)>& write, int version = QDataStream::Qt_6_0,
    QDataStream::ByteOrder order = QDataStream::BigEndian)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out.setByteOrder(order);
    write(out);
    return bytes;
}

} // namespace

// The smallest stored string is a bare 4-byte length, and 12 bytes follow the count. A count of 3
// needs at least 3 x 4 = 12 bytes and fits; a count of 4 would need 16 and is refused.
TEST(BoundedStream, TakesACountThatFitsTheBytesLeftAndRefusesOneMore)
{
    // Three strings of 4 bytes each follow the count.
    for (const quint32 count : {3u, 4u}) {
        const QByteArray bytes = bytesOf([count](QDataStream& out) {
            out << count << QStringLiteral("") << QStringLiteral("") << QStringLiteral("");
        });
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        ZBoundedStream bounded(in);
        QList<QString> list{QStringLiteral("untouched")};
        const bool read = bounded.read(list);
        EXPECT_EQ(read, count == 3) << count;
        if (count == 3) {
            EXPECT_EQ(list.size(), 3);
        } else {
            EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
            EXPECT_EQ(list, QList<QString>{QStringLiteral("untouched")});
            // Refused from the count alone, before any element was read.
            EXPECT_EQ(in.device()->pos(), 4);
        }
    }
}

// The count 0xFFFFFFF0 asks for far more than the 12 bytes behind it (a 4-byte length and four
// 2-byte characters). Those 12 bytes are a well-formed string, so the second read can fail only
// because the first one left the stream damaged.
TEST(BoundedStream, RefusesEveryReadOnceTheStreamIsDamaged)
{
    const QByteArray bytes = bytesOf([](QDataStream& out) { out << quint32(0xFFFFFFF0) << QStringLiteral("next"); });
    QDataStream in(bytes);
    ZBoundedStream bounded(in);
    QSet<QString> set;
    EXPECT_FALSE(bounded.read(set));
    QString next;
    EXPECT_FALSE(bounded.read(next));
    EXPECT_TRUE(next.isNull());
    EXPECT_FALSE(in.atEnd());
    // A refused read leaves bytes behind, so a loop that runs until atEnd would not finish;
    // skipRest takes the device to its end.
    bounded.skipRest();
    EXPECT_TRUE(in.atEnd());
}

// A null string or byte array is stored with the length 0xFFFFFFFF, an empty one with 0, and the
// two must not merge. The non-ASCII text checks the byte order inside the characters as well as in
// the lengths.
TEST(BoundedStream, KeepsNullAndEmptyTextsApartInBothByteOrders)
{
    for (const auto order : {QDataStream::BigEndian, QDataStream::LittleEndian}) {
        const QString text = QStringLiteral("Grüße \u2603");
        const QByteArray bytes = bytesOf(
            [&](QDataStream& out) {
                out << QString() << QStringLiteral("") << text << QByteArray() << QByteArray("b");
            },
            QDataStream::Qt_6_0, order);
        QDataStream in(bytes);
        in.setByteOrder(order);
        ZBoundedStream bounded(in);
        // The targets whose null state is checked start as the opposite of what they should
        // become.
        QString null = QStringLiteral("x");
        QString empty;
        QString read;
        QByteArray nullBytes("x");
        QByteArray someBytes;
        ASSERT_TRUE(bounded.read(null) && bounded.read(empty) && bounded.read(read) && bounded.read(nullBytes)
            && bounded.read(someBytes));
        EXPECT_TRUE(null.isNull());
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_FALSE(empty.isNull());
        EXPECT_EQ(read, text);
        EXPECT_TRUE(nullBytes.isNull());
        EXPECT_EQ(someBytes, QByteArray("b"));
        EXPECT_TRUE(in.atEnd());
    }
}

// A length counts bytes and each UTF-16 unit takes two, so 3 cannot be right. Four bytes follow,
// enough for 3, which is why the status has to be ReadCorruptData and not ReadPastEnd.
TEST(BoundedStream, RefusesAnOddTextLengthAsCorrupt)
{
    const QByteArray bytes = bytesOf([](QDataStream& out) { out << quint32(3) << quint32(0); });
    QDataStream in(bytes);
    ZBoundedStream bounded(in);
    QString text;
    EXPECT_FALSE(bounded.read(text));
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);
}

// The expected value is Qt's own reading of the same bytes, not the font that was written, because
// an older stream version may not carry every property.
TEST(BoundedStream, ReadsFontsExactlyAsQtDoesInEveryStreamVersion)
{
    QFont custom(QStringLiteral("DejaVu Sans"));
    custom.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    custom.setStyleName(QStringLiteral("Bold"));
    custom.setPointSizeF(13.5);
    custom.setItalic(true);
    custom.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    custom.setCapitalization(QFont::SmallCaps);
    for (const int version :
        {int(QDataStream::Qt_5_6), int(QDataStream::Qt_5_12), int(QDataStream::Qt_5_15), int(QDataStream::Qt_6_0)}) {
        for (const auto precision : {QDataStream::DoublePrecision, QDataStream::SinglePrecision}) {
            QByteArray bytes;
            {
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out.setVersion(version);
                out.setFloatingPointPrecision(precision);
                // The second font and the marker byte follow without a gap, so a first font read
                // one byte too long or too short spoils them.
                out << custom << QFont() << quint8(0x5A);
            }
            QFont expected;
            QFont expectedDefault;
            {
                QDataStream qt(bytes);
                qt.setVersion(version);
                qt.setFloatingPointPrecision(precision);
                qt >> expected >> expectedDefault;
            }
            QDataStream in(bytes);
            in.setVersion(version);
            in.setFloatingPointPrecision(precision);
            ZBoundedStream bounded(in);
            QFont first;
            QFont second;
            ASSERT_TRUE(bounded.read(first) && bounded.read(second)) << version;
            EXPECT_EQ(first, expected) << version;
            EXPECT_EQ(first.families(), expected.families()) << version;
            EXPECT_EQ(second, expectedDefault) << version;
            quint8 marker = 0;
            in >> marker;
            EXPECT_EQ(marker, 0x5A) << "aligned after the fonts, version " << version;
        }
    }
}

TEST(BoundedStream, GivesAFontStoredWithoutFamiliesAFamilyQtCanWriteBack)
{
    QFont font(QStringLiteral("Named"));
    QByteArray bytes = bytesOf([&](QDataStream& out) { out << font; });
    // The encoding ends with the family list: count 1, "Named".
    bytes.chop(4 + 4 + 10);
    // Of the 18 bytes cut off, 4 were the count, 4 the length of the name and 10 its five
    // characters. Four zero bytes take their place as a count of 0, which makes a font with an
    // empty family list.
    bytes.append(QByteArray(4, '\0'));
    QDataStream in(bytes);
    ZBoundedStream bounded(in);
    QFont read;
    ASSERT_TRUE(bounded.read(read));
    EXPECT_EQ(read.families().size(), 1);
    QByteArray again;
    QDataStream out(&again, QIODevice::WriteOnly);
    out << read;
    EXPECT_EQ(out.status(), QDataStream::Ok);
    EXPECT_FALSE(ZStoredValueWriter::streamableFont([] {
        QFont bare;
        bare.setFamilies({});
        return bare;
    }())
                     .families()
                     .isEmpty());
}

TEST(BoundedStream, ReadsPlainValuesAndRefusesContainersAndNamedTypes)
{
    // The outer list is the caller's own QList<QVariant>, which is readable; refused below is a
    // list held inside a single QVariant.
    const QList<QVariant> plain = {QVariant(), true, 42, qlonglong(-7), 2.5, QStringLiteral("text"),
        QByteArray("bytes"), QTime(0, 0, 5), QDate(2024, 2, 29), QChar(u'z'), QColor(Qt::red), QPointF(1, 2)};
    const QByteArray bytes = bytesOf([&](QDataStream& out) { out << plain; });
    QDataStream in(bytes);
    ZBoundedStream bounded(in);
    QList<QVariant> read;
    ASSERT_TRUE(bounded.read(read));
    EXPECT_EQ(read, plain);

    for (const QVariant& refused : {QVariant(QVariantList{1}), QVariant(QStringList{QStringLiteral("a")}),
             QVariant(QVariantHash{}), QVariant(QBrush(Qt::red)), QVariant(QFont())}) {
        const QByteArray other = bytesOf([&](QDataStream& out) { out << refused; });
        QDataStream otherIn(other);
        ZBoundedStream otherBounded(otherIn);
        QVariant value(QStringLiteral("untouched"));
        EXPECT_FALSE(otherBounded.read(value)) << refused.metaType().name();
        EXPECT_EQ(otherIn.status(), QDataStream::ReadCorruptData);
        EXPECT_EQ(value, QVariant(QStringLiteral("untouched")));
        EXPECT_FALSE(ZBoundedStream::isPlainVariantType(refused.metaType().id()));
    }
}

TEST(BoundedStream, ReadsHashesWithTheLastDuplicateWinning)
{
    // The count of 3 covers the duplicate too: a, b, a gives two entries, and (3, 3, 3) replaces
    // (1, 1, 1).
    const QByteArray bytes = bytesOf([](QDataStream& out) {
        out << quint32(3) << QStringLiteral("a") << QColor(1, 1, 1) << QStringLiteral("b") << QColor(2, 2, 2)
            << QStringLiteral("a") << QColor(3, 3, 3);
    });
    QDataStream in(bytes);
    ZBoundedStream bounded(in);
    QHash<QString, QColor> colors;
    ASSERT_TRUE(bounded.read(colors, 4));
    EXPECT_EQ(colors.size(), 2);
    EXPECT_EQ(colors.value(QStringLiteral("a")), QColor(3, 3, 3));
}

TEST(BoundedStream, RefusesAnOldDateTimeWithAnUnknownTimeSpec)
{
    // Lays out a QVariant by hand: type id, null flag, Julian day (2458851 is 2 January 2020),
    // milliseconds since midnight and the time spec. The two calls differ only in that last byte,
    // so the refusal of -7 rests on the spec alone.
    const auto variantOfSpec = [](qint8 spec) {
        return bytesOf(
            [spec](QDataStream& out) {
                out << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2458851) << quint32(0) << spec;
            },
            QDataStream::Qt_5_1);
    };
    QByteArray bad = variantOfSpec(-7);
    QDataStream in(bad);
    in.setVersion(QDataStream::Qt_5_1);
    ZBoundedStream stream(in);
    QVariant value;
    EXPECT_FALSE(stream.read(value));
    EXPECT_FALSE(stream.ok());

    QByteArray good = variantOfSpec(qint8(Qt::LocalTime));
    QDataStream goodIn(good);
    goodIn.setVersion(QDataStream::Qt_5_1);
    ZBoundedStream goodStream(goodIn);
    ASSERT_TRUE(goodStream.read(value));
    EXPECT_EQ(value.toDateTime().date(), QDate(2020, 1, 2));
}
