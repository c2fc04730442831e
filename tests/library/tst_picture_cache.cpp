// The process-wide cache of decoded pictures, and item records that read
// their picture through it instead of holding it.
#include "tst_items_support.h"

#include "ZPictureCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace ItemTest;

namespace {

// 100 x 100 ARGB32 pictures: 40,000 bytes each.
constexpr qint64 PictureBytes = 100 * 100 * 4;

// Each call allocates its own pixels, so two decodes give images with different cacheKey() values
// even when the colours match.
QImage square(const QColor& colour)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Counts calls and returns a square.
struct Decoder
{
    int calls = 0;
    // The returned function keeps a pointer to this Decoder, which must outlive it. Functions made
    // from one Decoder add to the same count, whatever their colour.
    std::function<QImage()> of(const QColor& colour)
    {
        return [this, colour] {
            ++calls;
            return square(colour);
        };
    }
};

} // namespace

TEST(PictureCache, DropsTheLeastRecentlyUsedPictureOnceTheBudgetIsFull)
{
    // Three pictures fill the budget to the byte (120,000), so a cache that is exactly full still
    // keeps everything. The fourth would bring it to 160,000 and has to push one out.
    ZPictureCache cache(3 * PictureBytes);
    Decoder decoder;
    for (const char* path : {"a", "b", "c"})
        cache.picture(QString::fromLatin1(path), 1, decoder.of(Qt::red));
    ASSERT_EQ(cache.count(), 3);
    // "a" is used again, so "b" is now the least recently used.
    EXPECT_FALSE(cache.find(QStringLiteral("a"), 1).isNull());
    cache.picture(QStringLiteral("d"), 1, decoder.of(Qt::blue));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytesHeld(), 3 * PictureBytes);
    EXPECT_EQ(cache.pixelsHeld(), 3 * 100 * 100);
    EXPECT_FALSE(cache.find(QStringLiteral("a"), 1).isNull());
    EXPECT_TRUE(cache.find(QStringLiteral("b"), 1).isNull());
    EXPECT_FALSE(cache.find(QStringLiteral("c"), 1).isNull());
    EXPECT_FALSE(cache.find(QStringLiteral("d"), 1).isNull());
    // The count stays at the four first requests: find() is given no decoder, so the miss on "b"
    // cannot bring it back.
    EXPECT_EQ(decoder.calls, 4);
}

TEST(PictureCache, AHitDecodesNothingAndTiersAreSeparateEntries)
{
    ZPictureCache cache(10 * PictureBytes);
    Decoder decoder;
    const QImage first = cache.picture(QStringLiteral("x"), 1, decoder.of(Qt::red));
    // Passing a green decoder for a path held as red shows which one answered. The equal
    // cacheKey() below means the same pixel data came back, not an equal copy.
    const QImage again = cache.picture(QStringLiteral("x"), 1, decoder.of(Qt::green));
    EXPECT_EQ(decoder.calls, 1);
    EXPECT_EQ(again.cacheKey(), first.cacheKey());
    cache.picture(QStringLiteral("x"), 2, decoder.of(Qt::green));
    EXPECT_EQ(decoder.calls, 2);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.decodes(), 2);
}

TEST(PictureCache, ForgettingAFileDropsEveryTierOfItOnly)
{
    ZPictureCache cache(10 * PictureBytes);
    Decoder decoder;
    for (int tier = 0; tier < ZPictureCache::TierCount; ++tier)
        cache.picture(QStringLiteral("x"), tier, decoder.of(Qt::red));
    // "y" sits at a tier that "x" also fills, so its survival shows that forget() matches on the
    // path and not on the tier.
    cache.picture(QStringLiteral("y"), 1, decoder.of(Qt::red));
    cache.forget(QStringLiteral("x"));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytesHeld(), PictureBytes);
    EXPECT_FALSE(cache.find(QStringLiteral("y"), 1).isNull());
}

TEST(PictureCache, NullAndOversizedPicturesAreReturnedButNotKept)
{
    // The budget is 20,000 bytes and one square takes 40,000, so it could not fit even in an empty
    // cache. The caller still gets the picture.
    ZPictureCache cache(PictureBytes / 2);
    int calls = 0;
    const QImage big = cache.picture(QStringLiteral("big"), 1, [] { return square(Qt::red); });
    EXPECT_FALSE(big.isNull());
    EXPECT_EQ(cache.count(), 0);
    for (int i = 0; i < 2; ++i)
        cache.picture(QStringLiteral("missing"), 1, [&calls] {
            ++calls;
            return QImage();
        });
    EXPECT_EQ(calls, 2); // a failed decode is tried again
    EXPECT_EQ(cache.bytesHeld(), 0);
}

TEST(PictureCache, LoweringTheBudgetDropsOldestFirst)
{
    ZPictureCache cache(4 * PictureBytes);
    Decoder decoder;
    for (const char* path : {"a", "b", "c", "d"})
        cache.picture(QString::fromLatin1(path), 1, decoder.of(Qt::red));
    // The lower budget takes effect at once, without waiting for the next insertion: 160,000 bytes
    // held must come down to 80,000, so "a" and "b", the first stored, go.
    cache.setBudget(2 * PictureBytes);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.find(QStringLiteral("a"), 1).isNull());
    EXPECT_FALSE(cache.find(QStringLiteral("d"), 1).isNull());
}

// Item records read from files, with and without every picture in memory.
class ItemPictures : public ::testing::TestWithParam<bool>
{
protected:
    // Writes a fresh 1600 x 1200 record in the mode under test. The cache is cleared again after
    // the save so that a test starts from a count of 0, whatever saving left there. A test may
    // call this again to put the file back.
    void SetUp() override
    {
        ZPictureCache::setLoadAllImagesInMemory(GetParam());
        ZPictureCache::instance().clear();
        ZItem item;
        item.filename = QStringLiteral("pictured");
        item.targetType = QStringLiteral("none");
        item.hasImage = true;
        item.image = picture(1600, 1200);
        item.imageChanged = true;
        ASSERT_TRUE(item.saveToFile());
        ZPictureCache::instance().clear();
    }
    // The mode is shared by the process, so it is reset here to keep later tests from inheriting
    // it.
    void TearDown() override { ZPictureCache::setLoadAllImagesInMemory(false); }
};

TEST_P(ItemPictures, TheDisplayPictureIsHeldOnlyWhenEveryPictureStaysInMemory)
{
    const bool keepAll = GetParam();
    const ZItem item(QStringLiteral("pictured"));
    EXPECT_EQ(item.image.isNull(), !keepAll);
    EXPECT_TRUE(item.hasPicture());
    EXPECT_EQ(ZPictureCache::instance().count(), 0); // reading the record decoded nothing into the cache
    const QImage shown = item.effectiveImage();
    EXPECT_EQ(shown.size(), QSize(400, 300));
    // With every picture in memory the record itself supplies the display picture and the cache
    // stays empty. Otherwise effectiveImage() goes through the cache and leaves one entry.
    EXPECT_EQ(ZPictureCache::instance().count(), keepAll ? 0 : 1);
    // Tiers 2 and 3 always come through the cache.
    EXPECT_EQ(item.cachedTier(2).size(), QSize(800, 600));
    EXPECT_EQ(item.cachedTier(3).size(), QSize(1600, 1200));
    // Entries are keyed by the path of the record's file, which is how a test can look one up
    // without the record.
    EXPECT_FALSE(ZPictureCache::instance().find(itemPath(QStringLiteral("pictured")), 3).isNull());
}

TEST_P(ItemPictures, SavingANewPictureReplacesTheCachedOne)
{
    ZItem item(QStringLiteral("pictured"));
    ASSERT_EQ(item.effectiveImage().size(), QSize(400, 300));
    // This and the line before make sure the old picture has been read, so there is something
    // stale to replace.
    ASSERT_EQ(item.cachedTier(3).width(), 1600);
    item.image = picture(300, 600);
    item.imageChanged = true;
    ASSERT_TRUE(item.saveToFile());
    // The old entry must be gone as soon as the save returns, before anything reads the new
    // picture.
    EXPECT_TRUE(ZPictureCache::instance().find(itemPath(QStringLiteral("pictured")), 3).isNull());
    const ZItem again(QStringLiteral("pictured"));
    // The display picture's longer edge comes down to 400: 300 x 600 becomes 200 x 400, as 1600 x
    // 1200 became 400 x 300. Tier 3 keeps the full size.
    EXPECT_EQ(again.effectiveImage().size(), QSize(200, 400));
    EXPECT_EQ(again.cachedTier(3).size(), QSize(300, 600));
}

TEST_P(ItemPictures, AMetadataSaveOfARecordThatHoldsNoPictureKeepsEveryTier)
{
    QFile before(itemPath(QStringLiteral("pictured")));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Read before the save, which writes to the same path.
    const QByteArray original = before.readAll();
    before.close();
    ZItem item(QStringLiteral("pictured"));
    item.label = QStringLiteral("renamed label");
    ASSERT_TRUE(item.saveToFile());
    QFile after(itemPath(QStringLiteral("pictured")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray written = after.readAll();
    // Only the stored tiers are compared, since the new label changes other parts of the file.
    // Through the cache the record holds no image, yet its save must still write these bytes
    // unchanged.
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(tierBytes(written, tier), tierBytes(original, tier)) << tier;
    EXPECT_EQ(ZItem(QStringLiteral("pictured")).effectiveImage().size(), QSize(400, 300));
}

TEST_P(ItemPictures, AReloadReadsThePictureTheFileHoldsNow)
{
    ZItem shown(QStringLiteral("pictured"));
    ASSERT_EQ(shown.effectiveImage().size(), QSize(400, 300));
    ZItem writer(QStringLiteral("pictured"));
    writer.image = picture(600, 300);
    writer.imageChanged = true;
    ASSERT_TRUE(writer.saveToFile());
    shown.reload();
    EXPECT_EQ(shown.effectiveImage().size(), QSize(400, 200));
}

// A record read again (its own reload, a new record, the store's read)
// keeps what the cache decoded of the file while the file stores the same
// pictures, a metadata save included; a file that stores another picture,
// even one of the same size, is decoded again.
TEST_P(ItemPictures, ReadingARecordAgainDecodesItsPicturesAgainOnlyWhenTheyChanged)
{
    const QString name = QStringLiteral("pictured");
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        bool picturesChanged;
    };
    const QList<Change> changes{
        {"nothing", [] {}, false},
        {"a metadata save of another record",
            [&] {
                ZItem writer(name);
                writer.label = QStringLiteral("edited elsewhere");
                ASSERT_TRUE(writer.saveToFile());
            },
            false},
        {"a new picture of the same size",
            [&] {
                ZItem writer(name);
                QImage other = picture(1600, 1200);
                // Inverting keeps the size at 1600 x 1200, so only the content tells the two
                // pictures apart.
                other.invertPixels();
                writer.image = other;
                writer.imageChanged = true;
                ASSERT_TRUE(writer.saveToFile());
            },
            true},
    };
    using Reread = std::function<QImage(ZItem&)>;
    const QList<std::pair<const char*, Reread>> rereads{
        {"reload",
            [](ZItem& shown) {
                shown.reload();
                return shown.effectiveImage();
            }},
        {"a new record", [&](ZItem&) { return ZItem(name).effectiveImage(); }},
        {"the store's read", [&](ZItem&) { return ZItem::loadFromDir(QDir(itemFolder()), name)->effectiveImage(); }},
    };
    ZPictureCache& cache = ZPictureCache::instance();
    for (const Change& change : changes) {
        for (const auto& [way, reread] : rereads) {
            SCOPED_TRACE(std::string(change.name) + ", then " + way);
            // Run for each pair, because the previous change rewrote the file and its reads filled
            // the cache.
            SetUp();
            ZItem shown(name);
            const QImage before = shown.effectiveImage();
            ASSERT_FALSE(shown.cachedTier(2).isNull());
            const int decodes = cache.decodes();
            // An ASSERT inside the function leaves only that function; this wrapper ends the test
            // as well.
            ASSERT_NO_FATAL_FAILURE(change.apply());
            // The writer's own reads are no part of what is counted.
            const int afterChange = cache.decodes();
            const QImage after = reread(shown);
            const QImage larger = ZItem(name).cachedTier(2);
            ASSERT_FALSE(after.isNull());
            ASSERT_FALSE(larger.isNull());
            if (change.picturesChanged) {
                // Tier 2 is decoded through the cache in both modes. The display picture adds a
                // second decode only when records do not hold it themselves.
                EXPECT_GE(cache.decodes() - afterChange, GetParam() ? 1 : 2);
                EXPECT_NE(after.pixel(200, 150), before.pixel(200, 150));
            } else {
                // Compared with the count taken before the change, so a metadata save that decoded
                // a picture through the cache would fail here too.
                EXPECT_EQ(cache.decodes(), decodes);
                EXPECT_EQ(after.pixel(200, 150), before.pixel(200, 150));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ItemPictures, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AllInMemory" : "ThroughTheCache"; });
