// The one picture reader: each read applies its own cap before decoding,
// readers with different caps run side by side on threads, and none of them
// touches the limit Qt shares across the process.
#include "ZPictureReader.h"
#include "ZTestPictures.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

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

// A picture larger than its use is decoded at the use's size: a PNG row by
// row (10000 x 10000 declared, 381 MiB at full size, refused by a cap it
// would pass once scaled), a JPEG by its own scaled decode, each keeping its
// proportions and colour and saying it was scaled.
TEST(PictureReader, APictureLargerThanItsUseIsDecodedAtThatSize)
{
    QImage photo(3000, 1500, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int fitEdge;
        QSize declared;
        QSize shown;
        QColor colour;
    };
    const Case cases[] = {
        {"PNG of 10000 x 10000", ZTest::uniformPng(10000, 10000, QColor(200, 40, 10)), 400, {10000, 10000}, {400, 400},
            QColor(200, 40, 10)},
        {"PNG wider than tall", ZTest::uniformPng(6000, 1000, QColor(0, 0, 255)), 600, {6000, 1000}, {600, 100},
            QColor(0, 0, 255)},
        {"JPEG", encoded(photo, "JPEG"), 300, {3000, 1500}, {300, 150}, QColor(30, 160, 90)},
        {"PNG that fits", png(200, 100, Qt::red), 400, {200, 100}, {200, 100}, QColor(Qt::red)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZPictureReader::Result result = ZPictureReader::readBytes(c.bytes, {.capMb = 8, .fitEdge = c.fitEdge});
        ASSERT_FALSE(result.image.isNull()) << result.error.toStdString();
        EXPECT_EQ(result.declared, c.declared);
        EXPECT_EQ(result.image.size(), c.shown);
        EXPECT_EQ(result.scaled, c.shown != c.declared);
        const QColor centre = result.image.pixelColor(c.shown.width() / 2, c.shown.height() / 2);
        EXPECT_NEAR(centre.red(), c.colour.red(), 3);
        EXPECT_NEAR(centre.green(), c.colour.green(), 3);
        EXPECT_NEAR(centre.blue(), c.colour.blue(), 3);
    }
    // Without a size to fit, the same PNG is what it declares, over the cap.
    EXPECT_TRUE(ZPictureReader::readBytes(cases[0].bytes, {.capMb = 8}).image.isNull());
}

// Scaled row by row, each pixel is the mean of those it covers, colour
// weighted by alpha: a transparent pixel lends no colour to its neighbour.
TEST(PictureReader, RowByRowScalingAveragesTheCoveredPixelsWeightedByAlpha)
{
    QImage source(4, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(0, 0, QColor(255, 0, 0));
    source.setPixelColor(1, 0, QColor(255, 0, 0));
    source.setPixelColor(0, 1, QColor(0, 0, 255));
    source.setPixelColor(1, 1, QColor(0, 0, 255));
    source.setPixelColor(2, 0, QColor(0, 200, 0)); // the rest of the right half is transparent
    const ZPictureReader::Result result = ZPictureReader::readBytes(encoded(source, "PNG"), {.fitEdge = 2});
    ASSERT_EQ(result.image.size(), QSize(2, 1)) << result.error.toStdString();
    const QColor left = result.image.pixelColor(0, 0);
    const QColor right = result.image.pixelColor(1, 0);
    EXPECT_EQ(left, QColor(128, 0, 128));
    EXPECT_EQ(right.rgb() & 0xffffff, QColor(0, 200, 0).rgb() & 0xffffff);
    EXPECT_EQ(right.alpha(), 64);
}

// The pictures of one job share its budget: a read that finds it full waits
// until a picture held is let go, rather than being refused, so the job
// never holds more than its budget and still reads every picture.
TEST(PictureReader, TheReadsOfOneJobWaitForItsBudgetToComeBack)
{
    const QByteArray bytes = ZTest::uniformPng(4000, 4000, Qt::gray);
    const qint64 each = 400 * 400 * 4;
    // Three fit in the budget, the fourth not beside them.
    ZPictureReader::Budget budget(3 * each + each / 2);
    std::vector<ZPictureReader::Result> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(ZPictureReader::readBytes(bytes, {.fitEdge = 400, .budget = &budget}));
    for (const ZPictureReader::Result& result : held)
        ASSERT_EQ(result.image.size(), QSize(400, 400)) << result.error.toStdString();
    EXPECT_EQ(budget.held(), 3 * each);
    ZPictureReader::Result fourth;
    std::thread reader([&] { fourth = ZPictureReader::readBytes(bytes, {.fitEdge = 400, .budget = &budget}); });
    // Stored: the first picture and its share go.
    held.erase(held.begin());
    reader.join();
    EXPECT_EQ(fourth.image.size(), QSize(400, 400)) << fourth.error.toStdString();
    EXPECT_LE(budget.peak(), budget.total());
    EXPECT_EQ(budget.held(), 3 * each);
    // Copies of a result share its lease: the bytes come back with the last.
    ZPictureReader::Result copy = fourth;
    fourth = {};
    EXPECT_EQ(budget.held(), 3 * each);
    copy = {};
    held.clear();
    EXPECT_EQ(budget.held(), 0);

    // Many readers on many threads, each keeping its picture a while: all
    // read, never more held than the budget.
    std::atomic<int> loaded = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&] {
            const ZPictureReader::Result result = ZPictureReader::readBytes(bytes, {.fitEdge = 400, .budget = &budget});
            if (result.image.size() == QSize(400, 400))
                ++loaded;
            EXPECT_LE(budget.held(), budget.total());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded, 12);
    EXPECT_LE(budget.peak(), budget.total());
    EXPECT_EQ(budget.held(), 0);
}

// A picture larger than its job's whole budget is read scaled down to fit
// it and says so; a reservation taken ahead of a read does the same.
TEST(PictureReader, APictureLargerThanItsJobsBudgetIsReadToFitIt)
{
    const QByteArray bytes = ZTest::uniformPng(3000, 2000, Qt::darkCyan);
    ZPictureReader::Budget budget(1024 * 1024);
    const ZPictureReader::Result read = ZPictureReader::readBytes(bytes, {.budget = &budget});
    ASSERT_FALSE(read.image.isNull()) << read.error.toStdString();
    EXPECT_TRUE(read.scaled);
    EXPECT_EQ(read.declared, QSize(3000, 2000));
    EXPECT_LE(read.image.sizeInBytes(), budget.total());
    EXPECT_GE(read.image.width(), 600) << "scaled no more than it must";
    EXPECT_NEAR(double(read.image.width()) / read.image.height(), 1.5, 0.01);

    ZPictureReader::Budget other(1024 * 1024);
    ZPictureReader::Reservation reservation
        = ZPictureReader::reserve(other, QSize(3000, 2000), {.fitEdge = 2048});
    EXPECT_LT(reservation.options.fitEdge, 2048);
    EXPECT_EQ(reservation.options.budget, nullptr);
    EXPECT_LE(other.held(), other.total());
    EXPECT_GT(other.held(), 0);
    const ZPictureReader::Result reserved = ZPictureReader::readBytes(bytes, reservation.options);
    ASSERT_FALSE(reserved.image.isNull()) << reserved.error.toStdString();
    EXPECT_LE(reserved.image.sizeInBytes(), other.held());
    reservation = {};
    EXPECT_EQ(other.held(), 0);
}

// A thread that must keep answering waits for a full budget in slices: a
// timed take gives nothing while the bytes do not fit, and a reservation
// asks between slices whether to go on, taking its bytes once they come
// back or holding nothing when told to stop.
TEST(PictureReader, AFullBudgetIsWaitedForInSlicesThatCanStop)
{
    ZPictureReader::Budget budget(1024 * 1024);
    std::optional<ZPictureReader::Budget::Lease> first = budget.tryTake(budget.total(), std::chrono::milliseconds(0));
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(budget.tryTake(1, std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(budget.held(), budget.total());

    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "given back while it waits" : "stopped while it waits");
        if (!first)
            first = budget.take(budget.total());
        int asked = 0;
        const ZPictureReader::Reservation reservation
            = ZPictureReader::reserve(budget, QSize(300, 200), {.fitEdge = 2048}, [&] {
                  if (++asked < 3)
                      return true;
                  if (!goOn)
                      return false;
                  first.reset();
                  return true;
              });
        EXPECT_GE(asked, 3);
        EXPECT_EQ(reservation.stopped, !goOn);
        EXPECT_EQ(bool(reservation.hold), goOn);
        EXPECT_EQ(budget.held(), goOn ? qint64(300) * 200 * 4 : budget.total());
    }
    first.reset();
    EXPECT_EQ(budget.held(), 0);
}

// TGA has no signature: it is read as its file's suffix or the name it is
// given says, never by its content alone.
TEST(PictureReader, ATgaIsReadAsItsNameSays)
{
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = 3;
    tga[14] = 1;
    tga[16] = 24;
    for (int i = 0; i < 3; ++i)
        tga.append("\x10\x20\xc0", 3);
    EXPECT_TRUE(ZPictureReader::readBytes(tga).image.isNull());
    const ZPictureReader::Result named = ZPictureReader::readBytes(tga, {.formatHint = "tga"});
    ASSERT_EQ(named.image.size(), QSize(3, 1)) << named.error.toStdString();
    EXPECT_EQ(named.image.pixelColor(0, 0), QColor(0xc0, 0x20, 0x10));
    const QString path = QDir(ZTest::scratchDir()).filePath(QStringLiteral("wall.TGA"));
    ASSERT_TRUE(ZTest::writeAll(path, tga));
    EXPECT_EQ(ZPictureReader::readFile(path).image.size(), QSize(3, 1));
    // Its size is checked against the cap before anything is read.
    QByteArray huge = tga.left(18);
    huge[12] = char(0xff);
    huge[13] = char(0xff);
    huge[14] = char(0xff);
    huge[15] = char(0xff);
    const ZPictureReader::Result refused = ZPictureReader::readBytes(huge, {.capMb = 64, .formatHint = "tga"});
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_TRUE(refused.error.contains(QStringLiteral("MiB"))) << refused.error.toStdString();
}

// An SVG never draws another file: a picture named by an absolute path, a
// relative one or a file: address is left out, read from a file, from bytes
// or compressed; a picture inside the SVG still draws.
TEST(PictureReader, AnSvgDrawsNothingItNamesOutsideItself)
{
    const QDir dir(ZTest::scratchDir());
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(secret));
    QByteArray inlinePng = encoded(red, "PNG").toBase64();
    const auto isRed = [](const QImage& image) {
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        return centre.alpha() > 200 && centre.red() > 200 && centre.green() < 50;
    };
    const auto gzip = [](const QByteArray& bytes) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    };
    const struct
    {
        const char* what;
        QByteArray svg;
        bool drawn;
    } cases[] = {
        {"absolute path", ZTest::svgNaming(secret), false},
        {"file address", ZTest::svgNaming(QUrl::fromLocalFile(secret).toString()), false},
        {"relative path", ZTest::svgNaming(QStringLiteral("secret.png")), false},
        {"compressed, absolute path", gzip(ZTest::svgNaming(secret)), false},
        {"inline data", ZTest::svgNaming(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(inlinePng)),
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("drawing.svg"));
        ASSERT_TRUE(ZTest::writeAll(path, c.svg));
        const ZPictureReader::Result fromFile = ZPictureReader::readFile(path);
        const ZPictureReader::Result fromBytes = ZPictureReader::readBytes(c.svg, {.fitEdge = 50});
        ASSERT_EQ(fromFile.image.size(), QSize(100, 100)) << fromFile.error.toStdString();
        ASSERT_EQ(fromBytes.image.size(), QSize(50, 50)) << fromBytes.error.toStdString();
        EXPECT_EQ(isRed(fromFile.image), c.drawn);
        EXPECT_EQ(isRed(fromBytes.image), c.drawn);
    }
}

TEST(PictureReader, AnSvgIsWrittenAgainWithoutWhatLeadsOutOfIt)
{
    const struct
    {
        const char* what;
        QByteArray svg;
        QStringList kept;
        QStringList gone;
    } cases[] = {
        {"a use of another file, a use of its own part",
            "<svg xmlns='http://www.w3.org/2000/svg'><rect id='r' width='5' height='5'/>"
            "<use href='other.svg#r'/><use href='#r'/></svg>",
            {QStringLiteral("href=\"#r\""), QStringLiteral("<rect")}, {QStringLiteral("other.svg")}},
        {"an outside entity",
            "<!DOCTYPE svg [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><svg xmlns='http://www.w3.org/2000/svg'>"
            "<text>&e;</text></svg>",
            {QStringLiteral("<text")}, {QStringLiteral("ENTITY"), QStringLiteral("hostname")}},
        {"an own entity",
            "<!DOCTYPE svg [<!ENTITY w '7'>]><svg xmlns='http://www.w3.org/2000/svg'><rect width='&w;'/></svg>",
            {QStringLiteral("width=\"7\"")}, {QStringLiteral("DOCTYPE")}},
        {"a style sheet to fetch", "<?xml-stylesheet href='/tmp/look.css'?><svg xmlns='http://www.w3.org/2000/svg'/>",
            {QStringLiteral("<svg")}, {QStringLiteral("look.css")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString clean = QString::fromUtf8(ZPictureReaderDetail::withoutOutsideReferences(c.svg));
        for (const QString& text : c.kept)
            EXPECT_TRUE(clean.contains(text)) << text.toStdString() << " in " << clean.toStdString();
        for (const QString& text : c.gone)
            EXPECT_FALSE(clean.contains(text)) << text.toStdString() << " in " << clean.toStdString();
    }
    // Expansion without end is no drawing at all.
    QByteArray laughs = "<!DOCTYPE svg [<!ENTITY a 'hahahahahahahahaha'>";
    for (char name = 'b'; name <= 'k'; ++name) {
        const QByteArray previous(1, char(name - 1));
        laughs += "<!ENTITY " + QByteArray(1, name) + " '" + ("&" + previous + ";").repeated(10) + "'>";
    }
    laughs += "]><svg xmlns='http://www.w3.org/2000/svg'><text>&k;</text></svg>";
    EXPECT_TRUE(ZPictureReaderDetail::withoutOutsideReferences(laughs).isEmpty());
    EXPECT_TRUE(ZPictureReader::readBytes(laughs).image.isNull());
}

// The file a drawing names is never opened, to draw it or to tell the
// drawing's size: named here is a pipe nobody writes, which would hold the
// reader forever.
TEST(PictureReader, AFileADrawingNamesIsNeverOpened)
{
    const QDir dir(ZTest::scratchDir(QStringLiteral("named-pipe")));
    const QString pipe = dir.filePath(QStringLiteral("waiting.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray svg = ZTest::svgNaming(pipe);
    const QString path = dir.filePath(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(ZTest::writeAll(path, svg));
    EXPECT_EQ(ZPictureReader::declaredSize(path), QSize(100, 100));
    EXPECT_EQ(ZPictureReader::declaredSize(svg), QSize(100, 100));
    EXPECT_EQ(ZPictureReader::readFile(path).image.size(), QSize(100, 100));
    EXPECT_EQ(ZPictureReader::readBytes(svg, {.fitEdge = 40}).image.size(), QSize(40, 40));
}
