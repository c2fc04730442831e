// The one picture reader: each read applies its own cap before decoding,
// readers with different caps run side by side on threads, and none of them
// touches the limit Qt shares across the process.
#include "ZPictureReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <latch>
#include <thread>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray png(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return encoded(image, "PNG");
}

// A portable pixmap header announcing `width` x `height` with no pixels after
// it: "P5" decodes to one byte a pixel, "P6" to four.
QByteArray pnmHeader(const char* magic, int width, int height)
{
    return QByteArray(magic) + '\n' + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n";
}

} // namespace

TEST(PictureReader, TheCapIsCheckedOnTheAnnouncedSizeAndTheFormatItDecodesTo)
{
    const QString refused = QStringLiteral("The picture needs 8 MiB once decoded, more than the 4 MiB allowed");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int capMb;
        QSize picture; // empty when refused
        QString error; // empty when any reason will do
    };
    const QByteArray grey = pnmHeader("P5", 2048, 1024) + QByteArray(2048 * 1024, char(0x80));
    const Case cases[] = {
        // 2048 x 1024 at 4 bytes is 8 MiB, at 1 byte 2 MiB.
        {"RGB header above the cap", pnmHeader("P6", 2048, 1024), 4, {}, refused},
        {"grey header below the cap, no pixels", pnmHeader("P5", 2048, 1024), 4, {}, {}},
        {"grey picture below the cap", grey, 4, {2048, 1024}, {}},
        {"grey picture above a smaller cap", grey, 1, {},
            QStringLiteral("The picture needs 2 MiB once decoded, more than the 1 MiB allowed")},
        {"PNG of 1024 x 1024 at the default cap", png(1024, 1024, Qt::red), ZPictureReader::AllocationLimitMb,
            {1024, 1024}, {}},
        {"PNG of 1024 x 1024 above 3 MiB", png(1024, 1024, Qt::red), 3, {},
            QStringLiteral("The picture needs 4 MiB once decoded, more than the 3 MiB allowed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZPictureReader::Result result = ZPictureReader::readBytes(c.bytes, {.capMb = c.capMb});
        EXPECT_EQ(result.image.size(), c.picture.isEmpty() ? QSize(0, 0) : c.picture);
        if (c.picture.isEmpty()) {
            EXPECT_FALSE(result.error.isEmpty());
            if (!c.error.isEmpty())
                EXPECT_EQ(result.error, c.error);
            else
                EXPECT_NE(result.error, refused);
        }
    }
    EXPECT_EQ(QImageReader::allocationLimit(), ZPictureReader::AllocationLimitMb);
}

TEST(PictureReader, ReadersWithDifferentCapsOnThreadsEachApplyTheirOwn)
{
    // 1024 x 768 ARGB: 3 MiB, above one reader's cap and below the other's.
    const QByteArray bytes = png(1024, 768, Qt::blue);
    constexpr int Rounds = 40;
    std::latch start(2);
    int smallLoaded = 0;
    int largeLoaded = 0;
    QStringList smallErrors;
    const auto decode = [&](int capMb, int* loaded, QStringList* errors) {
        start.arrive_and_wait();
        for (int i = 0; i < Rounds; ++i) {
            const ZPictureReader::Result result = ZPictureReader::readBytes(bytes, {.capMb = capMb});
            if (!result.image.isNull() && result.image.size() == QSize(1024, 768))
                ++*loaded;
            else if (errors)
                errors->append(result.error);
        }
    };
    std::thread small(decode, 2, &smallLoaded, &smallErrors);
    std::thread large(decode, 8, &largeLoaded, nullptr);
    small.join();
    large.join();

    EXPECT_EQ(smallLoaded, 0);
    ASSERT_EQ(smallErrors.size(), Rounds);
    smallErrors.removeDuplicates();
    EXPECT_EQ(
        smallErrors, QStringList{QStringLiteral("The picture needs 3 MiB once decoded, more than the 2 MiB allowed")});
    EXPECT_EQ(largeLoaded, Rounds);
    EXPECT_EQ(QImageReader::allocationLimit(), ZPictureReader::AllocationLimitMb);
}

TEST(PictureReader, APictureLoadsTheSameWhateverWasReadBefore)
{
    const QByteArray bytes = png(1200, 900, Qt::green); // about 4.1 MiB decoded
    const ZPictureReader::Result first = ZPictureReader::readBytes(bytes);
    ASSERT_FALSE(first.image.isNull()) << first.error.toStdString();

    // Small caps, on this thread and another, refuse it for themselves only.
    EXPECT_TRUE(ZPictureReader::readBytes(bytes, {.capMb = 1}).image.isNull());
    std::thread([&bytes] { EXPECT_TRUE(ZPictureReader::readBytes(bytes, {.capMb = 2}).image.isNull()); }).join();
    EXPECT_TRUE(ZPictureReader::readBytes(pnmHeader("P6", 30000, 30000)).image.isNull());

    const ZPictureReader::Result again = ZPictureReader::readBytes(bytes);
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(QImageReader::allocationLimit(), ZPictureReader::AllocationLimitMb);
}
