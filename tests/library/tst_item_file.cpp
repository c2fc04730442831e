// The .itm file: header, tier table, tier sizes and encodings (checked with an
// outside decoder), older format versions, single-tier reads, and saves.
#include "ZAtomicFile.h"
#include "ZDisplayScale.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZTestHooks.h"
#include "ZTestPictures.h"
#include "ZTestSupport.h"
#include "tst_items_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace ItemTest;

namespace {

QString scratchFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    ZTest::writeAll(path, bytes);
    return path;
}

// Saves `item` (with a new picture) into a fresh folder and returns the bytes.
QByteArray savedBytes(ZItem& item, QString* folder = nullptr)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("itemfile"));
    item.imageChanged = true;
    EXPECT_TRUE(item.saveToDir(QDir(dir)));
    if (folder)
        *folder = dir;
    return ZTest::readAll(dir + QLatin1Char('/') + item.filename + QStringLiteral(".itm"));
}

struct TierCase
{
    const char* name;
    QSize picture;
    bool alpha;
    std::array<QSize, 4> sizes;
};

void PrintTo(const TierCase& c, std::ostream* os)
{
    *os << c.name;
}

class TierSizes : public ::testing::TestWithParam<TierCase>
{
};

} // namespace

TEST(ItemFile, StartsWithTheItemMagicFormatFourAndTheStreamVersionThisQtEncodes)
{
    ZItem item;
    item.filename = QStringLiteral("header");
    item.image = picture(64, 32);
    const QByteArray bytes = savedBytes(item);
    ASSERT_GE(bytes.size(), 76);
    EXPECT_EQ(bytes.left(4), QByteArray("ZITM"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x00\x00\x00\x04", 4));
    const int version = ZFileHeader::writtenStreamVersion();
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x00\x00\x00", 3) + char(version));
    EXPECT_EQ(version, QDataStream::Qt_DefaultCompiledVersion);
}

TEST_P(TierSizes, EachTierDecodesWithAnOutsideDecoderToItsSizeAndEncoding)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick identify is not installed";
    const TierCase& c = GetParam();
    ZItem item;
    item.filename = QStringLiteral("tiers");
    item.image = picture(c.picture.width(), c.picture.height(), c.alpha);
    QString dir;
    const QByteArray file = savedBytes(item, &dir);
    const int qualities[4] = {85, 90, 90, 95};
    qint64 expectedOffset = 0;
    for (int tier = 0; tier < 4; ++tier) {
        const TierEntry entry = tierTable(file)[tier];
        ASSERT_GT(entry.offset, 0);
        ASSERT_GT(entry.length, 0);
        // Back to back, in tier order, up to the end of the file.
        if (tier > 0) {
            EXPECT_EQ(entry.offset, expectedOffset);
        }
        expectedOffset = entry.offset + entry.length;
        const QString path = scratchFile(dir, QStringLiteral("tier%1").arg(tier), tierBytes(file, tier));
        QProcess process;
        process.start(identify, {QStringLiteral("-format"), QStringLiteral("%m %wx%h %Q"), path});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        const QString size = QStringLiteral("%1x%2").arg(c.sizes[tier].width()).arg(c.sizes[tier].height());
        if (c.alpha) {
            EXPECT_TRUE(out.startsWith(QStringLiteral("PNG ") + size + QLatin1Char(' ')))
                << "tier " << tier << ": " << out.toStdString();
        } else {
            EXPECT_EQ(out, QStringLiteral("JPEG %1 %2").arg(size).arg(qualities[tier]))
                << "tier " << tier << ": " << out.toStdString();
        }
    }
    EXPECT_EQ(expectedOffset, file.size());
}

INSTANTIATE_TEST_SUITE_P(Pictures, TierSizes,
    ::testing::Values(TierCase{"Wide1024x512", {1024, 512}, false, {{{256, 128}, {400, 200}, {800, 400}, {1024, 512}}}},
        TierCase{"Tall300x900", {300, 900}, false, {{{85, 256}, {133, 400}, {266, 800}, {300, 900}}}},
        TierCase{"Small200x200", {200, 200}, false, {{{200, 200}, {200, 200}, {200, 200}, {200, 200}}}},
        TierCase{"Alpha1024x512", {1024, 512}, true, {{{256, 128}, {400, 200}, {800, 400}, {1024, 512}}}}),
    [](const ::testing::TestParamInfo<TierCase>& info) { return std::string(info.param.name); });

// Every channel and the alpha vary on their own, so a swapped channel or a
// lost alpha shows.
QImage channelPicture(QImage::Format format)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, y, (x * 7 + y * 3) % 256, (x + 2 * y) % 256));
    }
    return image.convertToFormat(format);
}

TEST(ItemFile, PictureTiersWithAlphaArePngStreamsOfThePicturesOwnPixels)
{
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(int(format));
        ZItem item;
        item.filename = QStringLiteral("channels");
        item.image = channelPicture(format);
        const QByteArray file = savedBytes(item);
        for (int tier = 0; tier < 4; ++tier)
            EXPECT_TRUE(tierBytes(file, tier).startsWith("\x89PNG\r\n\x1a\n")) << tier;
        const QImage full = QImage::fromData(tierBytes(file, 3), "PNG");
        ASSERT_EQ(full.size(), QSize(300, 200));
        EXPECT_TRUE(full.convertToFormat(QImage::Format_ARGB32) == item.image.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(QImage::fromData(tierBytes(file, 0), "PNG").size(), QSize(256, 170));
        EXPECT_EQ(QImage::fromData(tierBytes(file, 1), "PNG").size(), QSize(300, 200));
    }
}

TEST(ItemFile, APngOfAnOpaquePictureHasNoAlphaChannelAndTheSamePixels)
{
    // Opaque formats of every depth the program draws in, and one with alpha.
    const struct
    {
        QImage::Format format;
        bool alpha;
    } cases[] = {{QImage::Format_RGB32, false}, {QImage::Format_RGB888, false}, {QImage::Format_RGB16, false},
        {QImage::Format_ARGB32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        QImage picture = channelPicture(QImage::Format_ARGB32);
        if (!c.alpha)
            picture = picture.convertToFormat(QImage::Format_RGB32);
        picture = picture.convertToFormat(c.format);
        const QByteArray png = ZItem::encodePng(picture);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        // The colour type in the header: 2 is RGB, 6 is RGB with alpha.
        EXPECT_EQ(int(quint8(png.at(25))), c.alpha ? 6 : 2);
        const QImage read = QImage::fromData(png, "PNG");
        EXPECT_EQ(read.hasAlphaChannel(), c.alpha);
        EXPECT_TRUE(read.convertToFormat(QImage::Format_ARGB32) == picture.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_TRUE(ZItem::encodePng(QImage()).isEmpty());
}

TEST(ItemFile, TiersHandedOverWithAPictureAreWrittenOnlyWhileThePictureIsTheirs)
{
    const int edge = defaultItemLongEdge();
    const struct
    {
        const char* what;
        int encodedEdge;
        std::function<void(ZItem&)> change;
        bool handedOverWritten;
    } cases[] = {
        {"unchanged", edge, [](ZItem&) {}, true},
        {"another picture", edge, [](ZItem& item) { item.image = picture(120, 80, true); }, false},
        {"pixels painted over", edge, [](ZItem& item) { item.image.setPixel(0, 0, qRgba(1, 2, 3, 4)); }, false},
        {"another display edge", edge + 1, [](ZItem&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZItem::EncodedPicture handed;
        handed.image = picture(300, 200, true);
        handed.longEdge = c.encodedEdge;
        handed.tiers = {QByteArray("t0"), QByteArray("t1"), QByteArray("t2"), QByteArray("t3")};
        ZItem item;
        item.filename = QStringLiteral("handed");
        item.setEncodedPicture(handed);
        EXPECT_TRUE(item.imageChanged);
        c.change(item);
        const QByteArray file = savedBytes(item);
        if (c.handedOverWritten) {
            for (int tier = 0; tier < 4; ++tier)
                EXPECT_EQ(tierBytes(file, tier), handed.tiers[tier]) << tier;
        } else {
            const QImage full = QImage::fromData(tierBytes(file, 3), "PNG");
            EXPECT_TRUE(
                full.convertToFormat(QImage::Format_ARGB32) == item.image.convertToFormat(QImage::Format_ARGB32));
        }
    }
}

TEST(ItemFile, AnItemWithoutAPictureHasATableOfZerosAndNoTierBytes)
{
    ZItem item;
    item.filename = QStringLiteral("nopicture");
    item.label = QStringLiteral("no picture");
    QString dir;
    const QByteArray bytes = savedBytes(item, &dir);
    for (const TierEntry& entry : tierTable(bytes)) {
        EXPECT_EQ(entry.offset, 0);
        EXPECT_EQ(entry.length, 0);
    }
    const auto loaded = ZItem::loadFromDir(QDir(dir), QStringLiteral("nopicture"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->picture().isNull());
    EXPECT_FALSE(loaded->hasPicture());
    EXPECT_EQ(loaded->label, QStringLiteral("no picture"));
}

TEST(ItemFile, LoadingKeepsOnlyTheDisplayTierAndReadsOneTierWithoutTheOthers)
{
    ZItem item;
    item.filename = QStringLiteral("onetier");
    item.image = picture(1024, 512);
    QString dir;
    QByteArray bytes = savedBytes(item, &dir);

    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->picture().size(), QSize(400, 200));
    EXPECT_EQ(loaded->fullImage(QDir(dir)).size(), QSize(1024, 512));

    // Spoil every other tier: tier 1 still decodes, the spoiled ones do not.
    for (int tier : {0, 2, 3}) {
        const TierEntry entry = tierTable(bytes)[tier];
        bytes.replace(entry.offset, entry.length, QByteArray(entry.length, '\x5a'));
    }
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/onetier.itm"), bytes));
    EXPECT_EQ(loaded->loadTier(1, QDir(dir)).size(), QSize(400, 200));
    for (int tier : {0, 2, 3})
        EXPECT_TRUE(loaded->loadTier(tier, QDir(dir)).isNull()) << tier;
    EXPECT_TRUE(loaded->loadTier(4, QDir(dir)).isNull());
    EXPECT_TRUE(loaded->loadTier(-1, QDir(dir)).isNull());
    // The picture in memory stands in for an unreadable full-size tier.
    EXPECT_EQ(loaded->fullImage(QDir(dir)).size(), QSize(400, 200));
}

// A file written by another writer whose tiers each hold a picture of
// 10000 x 10000 (a few hundred KiB on disk, 381 MiB decoded): every tier
// shown is decoded no larger than its bound, the full-size tier stays as it
// is, and a save of the item keeps the stored bytes.
TEST(ItemFile, StoredTiersLargerThanTheirSizesAreShownScaledAndKeptAsStored)
{
    const QByteArray huge = ZTest::uniformPng(10000, 10000, QColor(10, 120, 200));
    ZItem::EncodedPicture handed;
    handed.image = picture(300, 300);
    handed.longEdge = defaultItemLongEdge();
    handed.tiers = {huge, huge, huge, huge};
    ZItem item;
    item.filename = QStringLiteral("declaresmore");
    item.setEncodedPicture(handed);
    QString dir;
    savedBytes(item, &dir);

    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(loaded);
    const int display = ZItem::tierBound(1);
    EXPECT_EQ(display, 2 * defaultItemLongEdge());
    EXPECT_EQ(loaded->picture().size(), QSize(display, display));
    EXPECT_EQ(loaded->picture().pixelColor(display / 2, display / 2), QColor(10, 120, 200));
    EXPECT_EQ(loaded->loadTier(0, QDir(dir)).size(), QSize(ZItem::tierBound(0), ZItem::tierBound(0)));
    EXPECT_EQ(loaded->loadTier(2, QDir(dir)).size(), QSize(ZItem::tierBound(2), ZItem::tierBound(2)));
    const ZItem::PictureGlance glance = loaded->glancePicture();
    EXPECT_EQ(glance.size, QSize(display, display));
    EXPECT_EQ(glance.thumbnail.size(), QSize(ZItem::tierBound(0), ZItem::tierBound(0)));

    // Without its display tier, the full-size tier stands in at the same bound.
    QByteArray bytes = ZTest::readAll(dir + QStringLiteral("/declaresmore.itm"));
    const TierEntry entry = tierTable(bytes)[1];
    bytes.replace(entry.offset, entry.length, QByteArray(entry.length, '\x5a'));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/declaresmore.itm"), bytes));
    const auto withoutDisplay = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(withoutDisplay);
    EXPECT_EQ(withoutDisplay->picture().size(), QSize(display, display));

    withoutDisplay->label = QStringLiteral("renamed");
    ASSERT_TRUE(withoutDisplay->saveToDir(QDir(dir)));
    const QByteArray after = ZTest::readAll(dir + QStringLiteral("/declaresmore.itm"));
    for (int tier : {0, 2, 3})
        EXPECT_EQ(tierBytes(after, tier), huge) << tier;
}

// Each tier of one colour, so the colour read back tells the tier read.
TEST(ItemFile, APictureToShowIsReadFromTheSmallestTierThatCoversItAtThatSize)
{
    const auto solid = [](QSize size, const QColor& colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return ZItem::encodePng(image);
    };
    ZItem::EncodedPicture handed;
    handed.image = picture(1600, 800);
    handed.longEdge = defaultItemLongEdge();
    handed.tiers = {solid({256, 128}, Qt::red), solid({400, 200}, Qt::green), solid({800, 400}, Qt::blue),
        solid({1600, 800}, Qt::yellow)};
    ZItem item;
    item.filename = QStringLiteral("coloured");
    item.setEncodedPicture(handed);
    QString dir;
    QByteArray bytes = savedBytes(item, &dir);
    const QString path = dir + QStringLiteral("/coloured.itm");

    struct Case
    {
        QSize shown;
        QColor tier;
        QSize read;
    };
    const Case cases[] = {
        {{100, 50}, Qt::red, {100, 50}},
        {{256, 128}, Qt::red, {256, 128}},
        {{300, 150}, Qt::green, {300, 150}},
        {{300, 400}, Qt::blue, {400, 200}}, // a stretched placement: the tall side decides
        {{800, 400}, Qt::blue, {800, 400}},
        {{1000, 500}, Qt::yellow, {1000, 500}},
        {{4000, 2000}, Qt::yellow, {1600, 800}},
    };
    for (const Case& c : cases) {
        const QImage read = ZItem::fileTierToShow(path, c.shown);
        EXPECT_EQ(read.size(), c.read) << c.shown.width();
        EXPECT_EQ(read.pixelColor(read.width() / 2, read.height() / 2), c.tier) << c.shown.width();
    }

    // Without its larger tiers the file gives the largest it has.
    for (int tier : {2, 3}) {
        const TierEntry entry = tierTable(bytes)[tier];
        bytes.replace(entry.offset, entry.length, QByteArray(entry.length, '\x5a'));
    }
    ASSERT_TRUE(ZTest::writeAll(path, bytes));
    const QImage largest = ZItem::fileTierToShow(path, {4000, 2000});
    EXPECT_EQ(largest.size(), QSize(400, 200));
    EXPECT_EQ(largest.pixelColor(200, 100), QColor(Qt::green));

    ZItem bare;
    bare.filename = QStringLiteral("bare");
    QString bareDir;
    savedBytes(bare, &bareDir);
    EXPECT_TRUE(ZItem::fileTierToShow(bareDir + QStringLiteral("/bare.itm"), {100, 100}).isNull()) << "no picture";
    EXPECT_TRUE(ZItem::fileTierToShow(dir + QStringLiteral("/gone.itm"), {100, 100}).isNull()) << "no file";
    EXPECT_TRUE(ZItem::fileTierToShow(scratchFile(dir, QStringLiteral("junk.itm"), "ZITM and nothing else"), {100, 100})
                    .isNull());
    EXPECT_TRUE(ZItem::fileTierToShow(path, QSize()).isNull()) << "nothing to show";
}

TEST(ItemFile, ATableThatPointsOutsideTheFileGivesNullTiersAndFalseRawBytes)
{
    ZItem item;
    item.filename = QStringLiteral("badtable");
    item.image = picture(300, 300);
    QString dir;
    QByteArray bytes = savedBytes(item, &dir);
    // Tier 3 claims a length far beyond the end of the file.
    const QByteArray huge = QByteArray::fromHex("7fffffffffffff00");
    bytes.replace(12 + 16 * 3 + 8, 8, huge);
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/badtable.itm"), bytes));
    EXPECT_TRUE(item.loadTier(3, QDir(dir)).isNull());
    QByteArray raw[4];
    EXPECT_FALSE(item.loadRawTierBytes(raw, QDir(dir)));
    EXPECT_FALSE(item.loadTier(0, QDir(dir)).isNull());
}

namespace {

// An item body in an older format version, written field by field the way
// the format lays it out, with tier 1 only.
QByteArray legacyItemFile(quint32 formatVersion, const QByteArray& tier1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(0x5A49544D) << formatVersion << quint32(QDataStream::Qt_6_0);
    for (int i = 0; i < 8; ++i)
        out << qint64(0);
    out << QStringLiteral("file") << QStringLiteral("${MUSIC}/a.mp3") << QStringLiteral("A label")
        << QFont(QStringLiteral("Sans"), 13) << QColor(Qt::red) << QColor() << qint32(Qt::AlignLeft | Qt::AlignTop)
        << qint32(3) << qint8(1) << QStringLiteral("books");
    QHash<QString, QVariant> values;
    values.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{QStringLiteral("Alpha")});
    out << values << qint8(1) << qint8(0);
    QHash<QString, QVariant> settings;
    settings.insert(QStringLiteral("pageNum"), 7);
    out << settings;
    if (formatVersion >= 3)
        out << QStringLiteral("Base template");
    const qint64 offset = buffer.pos();
    out.writeRawData(tier1.constData(), int(tier1.size()));
    buffer.seek(12 + 16);
    out << offset << qint64(tier1.size());
    return bytes;
}

QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

TEST(ItemFile, OlderFormatVersionsReadWithTheSameLayout)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("legacy"));
    for (quint32 version : {2u, 3u}) {
        const QString name = QStringLiteral("legacy%1").arg(version);
        ASSERT_TRUE(ZTest::writeAll(
            dir + QLatin1Char('/') + name + QStringLiteral(".itm"), legacyItemFile(version, jpeg(picture(120, 60)))));
        const auto item = ZItem::loadFromDir(QDir(dir), name);
        ASSERT_TRUE(item) << version;
        EXPECT_EQ(item->targetType, QStringLiteral("file"));
        EXPECT_EQ(item->target, QStringLiteral("${MUSIC}/a.mp3"));
        EXPECT_EQ(item->label, QStringLiteral("A label"));
        EXPECT_EQ(item->labelFont.family(), QStringLiteral("Sans"));
        EXPECT_EQ(item->labelFont.pointSize(), 13);
        EXPECT_EQ(item->labelForeground, QColor(Qt::red));
        EXPECT_FALSE(item->labelBackground.isValid());
        EXPECT_EQ(item->labelAlignment, Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(item->labelPosition, 3);
        EXPECT_TRUE(item->lockAspectRatio);
        EXPECT_EQ(item->datatagFilename, QStringLiteral("books"));
        EXPECT_EQ(itemTitleValue(*item), QStringLiteral("Alpha"));
        EXPECT_TRUE(item->hasImage);
        EXPECT_FALSE(item->hasLabel);
        EXPECT_EQ(item->settings.value(QStringLiteral("pageNum")).toInt(), 7);
        EXPECT_EQ(item->templateRef, version >= 3 ? QStringLiteral("Base template") : QString());
        EXPECT_EQ(item->picture().size(), QSize(120, 60));
    }
}

class HeaderStreamVersion : public ::testing::TestWithParam<int>
{
};

TEST_P(HeaderStreamVersion, ABodyDecodesWhateverStreamVersionTheHeaderNames)
{
    ZItem item;
    item.filename = QStringLiteral("streamversion");
    item.label = QStringLiteral("label");
    item.labelFont = QFont(QStringLiteral("Serif"), 17);
    item.labelBackground = QColor(10, 20, 30);
    item.datatagValues.insert(QStringLiteral("f"), QVariantList{QStringLiteral("value")});
    item.templateRef = QStringLiteral("tmpl");
    item.image = picture(500, 250);
    QString dir;
    QByteArray bytes = savedBytes(item, &dir);
    bytes[11] = char(GetParam());
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/streamversion.itm"), bytes));
    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->label, item.label);
    EXPECT_EQ(loaded->labelFont.family(), QStringLiteral("Serif"));
    EXPECT_EQ(loaded->labelBackground, item.labelBackground);
    EXPECT_EQ(loaded->datatagValues, item.datatagValues);
    EXPECT_EQ(loaded->templateRef, item.templateRef);
    EXPECT_EQ(loaded->picture().size(), QSize(400, 200));
}

INSTANTIATE_TEST_SUITE_P(Versions, HeaderStreamVersion, ::testing::Values(20, 22, 24));

namespace {

class ItemSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZTestHooks::setSleeper([this](int ms) { sleeps.append(ms); });
    }
    void TearDown() override
    {
        ZTestHooks::setSleeper(nullptr);
        ZTestHooks::setAtomicCommitStep(nullptr);
    }

    // An item with a 1024 x 512 picture saved into the item folder and read
    // back, as the program holds it.
    std::shared_ptr<ZItem> storedItem(const QString& name, const QImage& image = picture(1024, 512))
    {
        ZItem item;
        item.filename = name;
        item.label = QStringLiteral("first");
        item.image = image;
        item.hasImage = true;
        item.imageChanged = true;
        EXPECT_TRUE(item.saveToFile());
        return ZItem::loadFromDir(QDir(itemFolder()), name);
    }

    QList<int> sleeps;
};

} // namespace

TEST_F(ItemSave, AMetadataOnlySaveKeepsEveryTierByteIdentical)
{
    const auto item = storedItem(QStringLiteral("metaonly"));
    ASSERT_TRUE(item);
    const QByteArray before = ZTest::readAll(itemPath(item->filename));
    ASSERT_EQ(item->picture().size(), QSize(400, 200));

    LogRecorder log;
    item->label = QStringLiteral("second");
    item->settings.insert(QStringLiteral("pageNum"), 12);
    ASSERT_TRUE(item->saveToFile());
    EXPECT_TRUE(log.has(QStringLiteral("saveToDir (metadata-only, tiers preserved): metaonly")));

    const QByteArray after = ZTest::readAll(itemPath(item->filename));
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(tierBytes(after, tier), tierBytes(before, tier)) << tier;
    const auto reread = ZItem::loadFromDir(QDir(itemFolder()), item->filename);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->label, QStringLiteral("second"));
    EXPECT_EQ(reread->fullImage().size(), QSize(1024, 512));
}

TEST_F(ItemSave, ANewPictureIsEncodedAndClearsTheChangedFlag)
{
    const auto item = storedItem(QStringLiteral("newpicture"));
    ASSERT_TRUE(item);
    LogRecorder log;
    item->image = picture(640, 640);
    item->imageChanged = true;
    ASSERT_TRUE(item->saveToFile());
    EXPECT_FALSE(item->imageChanged);
    EXPECT_TRUE(log.has(QStringLiteral("saveToDir (tiers recomputed): newpicture")));
    EXPECT_EQ(item->fullImage().size(), QSize(640, 640));
    EXPECT_EQ(item->loadTier(1).size(), QSize(400, 400));
}

TEST_F(ItemSave, SavingIntoTheItemFolderRecordsTheFileTimeAndElsewhereDoesNot)
{
    const auto item = storedItem(QStringLiteral("filetime"));
    ASSERT_TRUE(item);
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    item->fileTime = old;
    ASSERT_TRUE(item->saveToDir(QDir(ZTest::scratchDir(QStringLiteral("elsewhere")))));
    EXPECT_EQ(item->fileTime, old);
    ASSERT_TRUE(item->saveToFile());
    EXPECT_EQ(item->fileTime, QFileInfo(itemPath(QStringLiteral("filetime"))).lastModified());
}

TEST_F(ItemSave, SaveAsTemplateOverAnotherFileTakesTheItemsOwnPictures)
{
    // A template of that name already exists, with a different picture.
    ZItem other;
    other.filename = QStringLiteral("saveas-target");
    other.image = picture(600, 600);
    other.imageChanged = true;
    const QString templates = ZTest::scratchDir(QStringLiteral("templates"));
    ASSERT_TRUE(other.saveToDir(QDir(templates)));

    const auto item = storedItem(QStringLiteral("saveas-source"));
    ASSERT_TRUE(item);
    const QByteArray source = ZTest::readAll(itemPath(QStringLiteral("saveas-source")));
    ZItem copy = *item;
    copy.filename = QStringLiteral("saveas-target");
    ASSERT_TRUE(copy.saveToDir(QDir(templates)));
    const QByteArray written = ZTest::readAll(templates + QStringLiteral("/saveas-target.itm"));
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(tierBytes(written, tier), tierBytes(source, tier)) << tier;
}

TEST_F(ItemSave, SavingIntoAnEmptyFolderKeepsTheFullSizeTier)
{
    const auto item = storedItem(QStringLiteral("emptyfolder"));
    ASSERT_TRUE(item);
    const QString folder = ZTest::scratchDir(QStringLiteral("fresh"));
    ASSERT_TRUE(item->saveToDir(QDir(folder)));
    EXPECT_EQ(item->fullImage(QDir(folder)).size(), QSize(1024, 512));
}

TEST_F(ItemSave, ARenamedItemStillFindsItsOwnTiers)
{
    const auto item = storedItem(QStringLiteral("rename-old"));
    ASSERT_TRUE(item);
    const QByteArray before = ZTest::readAll(itemPath(QStringLiteral("rename-old")));
    ASSERT_TRUE(QFile::rename(itemPath(QStringLiteral("rename-old")), itemPath(QStringLiteral("rename-new"))));
    item->filename = QStringLiteral("rename-new");
    item->label = QStringLiteral("renamed");
    ASSERT_TRUE(item->saveToFile());
    const QByteArray after = ZTest::readAll(itemPath(QStringLiteral("rename-new")));
    EXPECT_EQ(tierBytes(after, 3), tierBytes(before, 3));
}

TEST_F(ItemSave, AnOwnFileWhosePicturesCannotBeReadIsNotOverwrittenByASmallerPicture)
{
    const auto item = storedItem(QStringLiteral("damaged"));
    ASSERT_TRUE(item);
    const QByteArray damaged = ZTest::readAll(itemPath(item->filename)).left(200);
    ASSERT_TRUE(ZTest::writeAll(itemPath(item->filename), damaged));
    LogRecorder log;
    item->label = QStringLiteral("changed");
    EXPECT_FALSE(item->saveToFile());
    EXPECT_EQ(ZTest::readAll(itemPath(item->filename)), damaged);
    EXPECT_TRUE(log.has(QStringLiteral("saveToDir: could not write damaged")));
    EXPECT_TRUE(log.has(QStringLiteral("— original left untouched")));
    // A new picture is the user's choice to replace them.
    item->image = picture(300, 200);
    item->imageChanged = true;
    EXPECT_TRUE(item->saveToFile());
}

TEST_F(ItemSave, ACommitThatKeepsFailingLeavesTheOldFileAndRetriesWithTheSetDelays)
{
    const auto item = storedItem(QStringLiteral("commitfail"));
    ASSERT_TRUE(item);
    const QByteArray before = ZTest::readAll(itemPath(item->filename));
    int attempts = 0;
    ZTestHooks::setAtomicCommitStep([&attempts](QSaveFile& file) {
        ++attempts;
        file.cancelWriting();
        return false;
    });
    LogRecorder log;
    item->image = picture(200, 100);
    item->imageChanged = true;
    const QDateTime time = item->fileTime;
    EXPECT_FALSE(item->saveToFile());
    EXPECT_EQ(attempts, 6);
    EXPECT_EQ(sleeps, (QList<int>{25, 50, 100, 200, 400}));
    EXPECT_EQ(ZTest::readAll(itemPath(item->filename)), before);
    EXPECT_TRUE(item->imageChanged);
    EXPECT_EQ(item->fileTime, time);
    EXPECT_TRUE(log.has(QStringLiteral("saveToDir: could not write commitfail")));
}

TEST_F(ItemSave, AWriterFailureLeavesTheOldFileAndReportsAStreamError)
{
    const auto item = storedItem(QStringLiteral("writerfail"));
    ASSERT_TRUE(item);
    const QByteArray before = ZTest::readAll(itemPath(item->filename));
    item->image = picture(2000, 1500);
    item->imageChanged = true;

    // Cap the size of files this process may write, so the body's writes fail.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit capped = saved;
    capped.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    LogRecorder log;
    const bool saved_ok = item->saveToFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(
        log.has(QStringLiteral("saveToDir: could not write writerfail stream error — original left untouched")));
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_EQ(ZTest::readAll(itemPath(item->filename)), before);
    EXPECT_TRUE(item->imageChanged);
}

TEST_F(ItemSave, UnsafeAndEmptyNamesAreRefusedBeforeAnythingIsWritten)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("unsafe"));
    for (const QString& name : {QStringLiteral("CON"), QStringLiteral("a..b"), QStringLiteral("x/y"),
             QStringLiteral(".hidden"), QStringLiteral("../escape")}) {
        LogRecorder log;
        ZItem item;
        item.filename = name;
        EXPECT_FALSE(item.saveToDir(QDir(dir))) << name.toStdString();
        EXPECT_TRUE(log.has(QStringLiteral("saveToDir: refusing unsafe item name ") + name)) << name.toStdString();
    }
    LogRecorder log;
    ZItem unnamed;
    EXPECT_FALSE(unnamed.saveToDir(QDir(dir)));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(QFileInfo(dir).path() + QStringLiteral("/escape.itm")));
}

TEST_F(ItemSave, AnItemWhoseLabelFontNamesNoFamilyIsReadAndWrittenBack)
{
    // One font names its family only before an empty family list (as no
    // writer of ours stores it); the other has no family at all, as a font
    // made in a process without a GUI font has. Qt's own font writer fails
    // on both; the item is read, saved and read again.
    ZItem named;
    named.filename = QStringLiteral("nofamily");
    named.label = QStringLiteral("Label");
    named.labelFont.setFamilies({QStringLiteral("Arial")});
    ASSERT_TRUE(named.saveToFile());
    const QString path = itemFolder() + QStringLiteral("/nofamily.itm");
    QByteArray bytes = ZTest::readAll(path);
    const QByteArray list = QByteArray::fromHex("00000001") + QByteArray::fromHex("0000000a0041007200690061006c");
    const qsizetype at = bytes.indexOf(list);
    ASSERT_GT(at, 0);
    bytes.replace(at, list.size(), QByteArray::fromHex("00000000"));
    ASSERT_TRUE(ZTest::writeAll(path, bytes));

    std::shared_ptr<ZItem> read = ZItem::loadFromDir(QDir(itemFolder()), QStringLiteral("nofamily"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->labelFont.family(), QStringLiteral("Arial")) << "the family named first is kept";
    read->label = QStringLiteral("Renamed");
    ASSERT_TRUE(read->saveToFile());
    read = ZItem::loadFromDir(QDir(itemFolder()), QStringLiteral("nofamily"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->label, QStringLiteral("Renamed"));
    EXPECT_EQ(read->labelFont.family(), QStringLiteral("Arial"));

    ZItem bare;
    bare.filename = QStringLiteral("nofamily-bare");
    bare.labelFont.setFamilies({});
    bare.datatagValues.insert(QStringLiteral("font"), bare.labelFont);
    ASSERT_TRUE(bare.labelFont.families().isEmpty());
    ASSERT_TRUE(bare.saveToFile());
    read = ZItem::loadFromDir(QDir(itemFolder()), QStringLiteral("nofamily-bare"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->labelFont.pointSizeF(), bare.labelFont.pointSizeF());
    EXPECT_EQ(read->datatagValues.value(QStringLiteral("font")).typeId(), QMetaType::QFont);
    ASSERT_TRUE(read->saveToFile()) << "what was read is written back";
}
