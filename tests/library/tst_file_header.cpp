/*
 * Checks the 12-byte header in front of a file's body: magic, format version and stream version,
 * each a big-endian 32-bit number. ZFileHeader::read compares the magic with the expected one and
 * sets the stream's version for the body, so it has to run before any body field is read. Most
 * tests build the header by hand, which keeps read apart from write.
 */
#include "ZFileHeader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QtTest/QTest>

namespace {

QByteArray header(quint32 magic, quint32 format, quint32 stream)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << magic << format << stream;
    return bytes;
}

} // namespace

TEST(FileHeader, WritesMagicFormatAndTheStreamVersionThisQtEncodes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Starts from an old version, so the check of out.version() below shows that write itself
    // changed it.
    out.setVersion(QDataStream::Qt_5_0);
    ZFileHeader::write(out, ZFileHeader::MagicItem, 4);

    ASSERT_EQ(bytes.size(), 12);
    EXPECT_EQ(bytes.left(4), QByteArray("ZITM"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray::fromHex("00000004"));
    // The version is this Qt's own but at most 24: min(24, 20) = 20.
    const int expected = std::min<int>(24, QDataStream::Qt_DefaultCompiledVersion);
    EXPECT_EQ(bytes.mid(8, 4), header(0, 0, quint32(expected)).mid(8, 4));
    EXPECT_EQ(out.version(), expected);
    EXPECT_EQ(expected, 20) << "Qt 6.4 encodes stream version 20";
}

TEST(FileHeader, ReadsBackVersionsAndSetsTheBodyVersion)
{
    QByteArray bytes = header(ZFileHeader::MagicDataTag, 1, 19);
    QDataStream in(bytes);
    const auto versions = ZFileHeader::read(in, ZFileHeader::MagicDataTag);
    ASSERT_TRUE(versions.has_value());
    EXPECT_EQ(versions->formatVersion, 1u);
    EXPECT_EQ(versions->streamVersion, 19u);
    EXPECT_EQ(in.version(), 19);
}

TEST(FileHeader, BodyFromANewerQtStillDecodes)
{
    // Both numbers are above the 20 this Qt encodes. The body is written with this Qt's version,
    // so read has to report the number named in the header and still leave the stream able to
    // decode.
    for (quint32 named : {22u, 24u}) {
        QByteArray bytes = header(ZFileHeader::MagicItem, 4, named);
        {
            QDataStream body(&bytes, QIODevice::Append);
            body.setVersion(QDataStream::Qt_DefaultCompiledVersion);
            body << QStringLiteral("label") << 2.5;
        }
        QDataStream in(bytes);
        const auto versions = ZFileHeader::read(in, ZFileHeader::MagicItem);
        ASSERT_TRUE(versions.has_value());
        EXPECT_EQ(versions->streamVersion, named);
        QString label;
        double scale = 0;
        in >> label >> scale;
        EXPECT_EQ(in.status(), QDataStream::Ok) << named;
        EXPECT_EQ(label, QStringLiteral("label"));
        EXPECT_EQ(scale, 2.5);
    }
}

TEST(FileHeader, RefusesWrongMagicWithTheExactLogText)
{
    // The magic differs from the expected one in its last byte only, 0x47 against 0x4C. The stream
    // itself is whole, so the failed status checked at the end is set by read.
    QByteArray bytes = header(ZFileHeader::MagicDataTag, 1, 20);
    QDataStream in(bytes);
    QTest::ignoreMessage(QtCriticalMsg,
        "ZFileHeader: magic mismatch — expected 0x5A44544C, got 0x5A445447. Wrong file type "
        "or corrupt file.");
    EXPECT_FALSE(ZFileHeader::read(in, ZFileHeader::MagicValueList).has_value());
    EXPECT_NE(in.status(), QDataStream::Ok);
}

TEST(FileHeader, RefusesAnEmptyFileShowingZeroMagic)
{
    QByteArray bytes;
    QDataStream in(bytes);
    // QDataStream gives 0 for a number it cannot read, so an empty file is refused by the magic
    // check.
    QTest::ignoreMessage(QtCriticalMsg,
        "ZFileHeader: magic mismatch — expected 0x5A49544D, got 0x00000000. Wrong file type "
        "or corrupt file.");
    EXPECT_FALSE(ZFileHeader::read(in, ZFileHeader::MagicItem).has_value());
}

TEST(FileHeader, TruncatedHeaderAfterMagicGivesZerosAndAFailedStream)
{
    // Six bytes hold the whole magic and half of the format number. The magic matches, so read
    // still returns a value, and a caller has to check the stream's status before relying on the
    // versions.
    QByteArray bytes = header(ZFileHeader::MagicEnvironment, 7, 20).left(6);
    QDataStream in(bytes);
    const auto versions = ZFileHeader::read(in, ZFileHeader::MagicEnvironment);
    ASSERT_TRUE(versions.has_value());
    EXPECT_EQ(versions->formatVersion, 0u);
    EXPECT_EQ(versions->streamVersion, 0u);
    EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
}

TEST(FileHeader, HierarchyMagicIsTheDefinitionMagicPlusOne)
{
    EXPECT_EQ(header(ZFileHeader::MagicHierarchy, 0, 0).left(4), QByteArray("ZDTH"));
    EXPECT_EQ(header(ZFileHeader::MagicValueList, 0, 0).left(4), QByteArray("ZDTL"));
    EXPECT_EQ(header(ZFileHeader::MagicEnvironment, 0, 0).left(4), QByteArray("ZENV"));
}
