// Item pictures, custom icons and field decorations, from files, bytes and
// downloads served by a loopback server (pictures, garbage, empty bodies,
// errors, a stalled reply, oversized bodies, refused schemes).
#include "ZNetworkAccess.h"
#include "ZTestHooks.h"
#include "tst_exchange_fixtures.h"
#include "tst_exchange_http.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

using namespace ExchangeTest;
using ItemTest::itemPath;

namespace {

QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    return image;
}

LoopbackHttp::Answer ok(const QByteArray& body)
{
    return LoopbackHttp::Answer{200, body, false};
}

// Serves known replies and writes an 800x600 item "photo" for each test. The pointer is static so
// that the static url() can reach it, yet the server itself lives for one test.
class ItemDownloads : public ::testing::Test
{
protected:
    // A server of each test's own: one that is still working through the
    // refused downloads of an earlier test (slow on a busy machine) would
    // keep the next test's requests waiting past their time-out.
    void SetUp() override
    {
        // Some replies isolate one cause of failure: /missing.png carries a real picture under a
        // 404, so it is the status that must refuse it, /huge is one byte over MaxImageBytes, and
        // /stall has the flag set that the other answers leave false.
        server = new LoopbackHttp({
            {"/640x640.png", ok(png(solid(640, 640)))},
            {"/1000x500.jpg", ok(jpeg(solid(1000, 500)))},
            {"/600x800.png", ok(png(solid(600, 800)))},
            {"/garbage", ok("this is not a picture at all")},
            {"/empty", ok(QByteArray())},
            {"/missing.png", LoopbackHttp::Answer{404, png(solid(5, 5)), false}},
            {"/stall", LoopbackHttp::Answer{200, QByteArray(), true}},
            {"/huge", ok(QByteArray(ZItemJson::MaxImageBytes + 1, 'x'))},
            // Asked for through the server as a proxy, so the site's own host
            // and port-less icon address reach it.
            {"http://favicons.test/favicon.ico", ok(png(solid(48, 48)))},
        });
        ZItem item;
        item.filename = QStringLiteral("photo");
        item.image = solid(800, 600);
        item.hasImage = item.imageChanged = true;
        ASSERT_TRUE(item.saveToFile());
        before = ZTest::readAll(itemPath(QStringLiteral("photo")));
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the server is freed in that
    // case too.
    void TearDown() override
    {
        delete server;
        server = nullptr;
    }
    static QString url(const char* path) { return server->url(QString::fromLatin1(path)); }

    static LoopbackHttp* server;
    QByteArray before;
};

LoopbackHttp* ItemDownloads::server = nullptr;

TEST_F(ItemDownloads, UpgradeReplacesOnlyALargerPicture)
{
    // The stored picture has 800x600 = 480,000 pixels. 640x640 has 409,600 and is refused, 600x800
    // ties at 480,000 and is refused as well, and 1000x500 has 500,000 and is taken although it is
    // less tall. The row that succeeds stands last because it replaces the picture the others are
    // measured against.
    const struct
    {
        const char* path;
        // 0 means replaced, 1 means downloaded but not larger, and 2, seen in the failure test,
        // means that no usable picture arrived.
        int status;
        QSize newSize;
    } rows[] = {
        {"/640x640.png", 1, QSize(640, 640)},
        {"/600x800.png", 1, QSize(600, 800)},
        {"/1000x500.jpg", 0, QSize(1000, 500)},
    };
    for (const auto& row : rows) {
        const auto result = ZItemJsonApi::setItemImageFromUrlIfLarger(QStringLiteral("photo"), url(row.path));
        EXPECT_EQ(result.status, row.status) << row.path;
        // newSize is the size of the download, reported even when it is turned down.
        EXPECT_EQ(result.newSize, row.newSize) << row.path;
        if (row.status == 1) {
            EXPECT_EQ(result.oldSize, QSize(800, 600));
            EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("photo"))), before) << row.path;
        }
    }
    EXPECT_EQ(ZItemJsonApi::loadZItemByName(QStringLiteral("photo")).fullImage().size(), QSize(1000, 500));
    EXPECT_TRUE(server->userAgents().contains(QString::fromLatin1(ZNetworkAccess::userAgent())));

    // Without the has-picture flag any download replaces.
    ZItem flagless;
    flagless.filename = QStringLiteral("flagless");
    // At 2000x2000 a comparison of sizes would refuse the 640x640 download, so status 0 shows that
    // hasImage decides whether there is a picture to compare with.
    flagless.image = solid(2000, 2000);
    flagless.imageChanged = true;
    ASSERT_TRUE(flagless.saveToFile());
    EXPECT_EQ(ZItemJsonApi::setItemImageFromUrlIfLarger(QStringLiteral("flagless"), url("/640x640.png")).status, 0);
}

TEST_F(ItemDownloads, FailedDownloadsWriteNothing)
{
    // A fiftieth of the normal waiting time, so that /stall runs into its time-out quickly in each
    // of the five calls below.
    ZTestHooks::setTimeScale(0.02);
    const char* failing[] = {"/garbage", "/empty", "/missing.png", "/stall", "/huge"};
    for (const char* path : failing) {
        const auto result = ZItemJsonApi::setItemImageFromUrlIfLarger(QStringLiteral("photo"), url(path));
        EXPECT_EQ(result.status, 2) << path;
        // Both sizes stay invalid on failure, so a caller must look at status before using them.
        EXPECT_EQ(result.oldSize, QSize(-1, -1));
        EXPECT_EQ(result.newSize, QSize(-1, -1));
        EXPECT_FALSE(ZItemJsonApi::setItemImageFromUrl(QStringLiteral("photo"), url(path))) << path;
        EXPECT_FALSE(ZItemJsonApi::setItemIconFromUrl(QStringLiteral("photo"), url(path))) << path;
        EXPECT_FALSE(ZItemJsonApi::setTitleDecorationFromUrl(QStringLiteral("photo"), url(path))) << path;
        EXPECT_FALSE(ZItemJsonApi::setTemplateImageFromUrl(QStringLiteral("failtmpl"), url(path))) << path;
    }
    ZTestHooks::setTimeScale(1.0);
    EXPECT_FALSE(QFileInfo::exists(templatePath(QStringLiteral("failtmpl")))) << "a failed download makes no template";
    // Other schemes are never fetched, local files included.
    const QString local = ZTest::scratchDir(QStringLiteral("local")) + QStringLiteral("/p.png");
    ASSERT_TRUE(ZTest::writeAll(local, png(solid(3000, 3000))));
    // The file and the data address hold a valid 3000x3000 picture, larger than the stored one, so
    // status 2 comes from the scheme and not from the size. The last address has an accepted
    // scheme and covers a failed connection instead.
    for (const QString& other : {QUrl::fromLocalFile(local).toString(), QStringLiteral("qrc:/x.png"),
             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(solid(3000, 3000)).toBase64()),
             QStringLiteral("http://127.0.0.1:1/unreachable.png")})
        EXPECT_EQ(ZItemJsonApi::setItemImageFromUrlIfLarger(QStringLiteral("photo"), other).status, 2);
    EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("photo"))), before);
}

TEST_F(ItemDownloads, DownloadsSetPicturesIconsAndDecorations)
{
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromUrl(QStringLiteral("photo"), url("/640x640.png")));
    // 640x640 is reduced to the icon limit of 192 pixels a side.
    EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("photo")).size(), QSize(192, 192));
    ASSERT_TRUE(ZItemJsonApi::setTitleDecorationFromUrl(QStringLiteral("photo"), url("/1000x500.jpg")));
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("photo"), Title));
    // Neither touched the picture.
    const QByteArray after = ZTest::readAll(itemPath(QStringLiteral("photo")));
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(ItemTest::tierBytes(after, tier), ItemTest::tierBytes(before, tier));
    // No item "fresh" has been written before, so setting the picture also has to create the item.
    ASSERT_TRUE(ZItemJsonApi::setItemImageFromUrl(QStringLiteral("fresh"), url("/600x800.png")));
    const ZItem fresh = ZItemJsonApi::loadZItemByName(QStringLiteral("fresh"));
    EXPECT_TRUE(fresh.hasImage);
    EXPECT_EQ(fresh.fullImage().size(), QSize(600, 800));
    // A template gets its picture the same way.
    ASSERT_TRUE(ZItemJsonApi::setTemplateImageFromUrl(QStringLiteral("webtmpl"), url("/1000x500.jpg")));
    EXPECT_TRUE(ZItemJsonApi::loadTemplateByName(QStringLiteral("webtmpl")).hasImage);
    QImage stored;
    // The flag true reads the template of that name and not an item. The bytes must decode to the
    // full 1000x500 picture, not to a reduced one.
    ASSERT_TRUE(stored.loadFromData(ZItemJsonApi::getFullImageBytes(QStringLiteral("webtmpl"), true)));
    EXPECT_EQ(stored.size(), QSize(1000, 500));
}

// A download on the GUI thread runs no other event meanwhile (an MCP call or
// an edit could otherwise change the same item), and every download makes
// one manager through the factory.
TEST_F(ItemDownloads, WaitingRunsNoOtherEvents)
{
    int managers = 0;
    ZTestHooks::setNetworkManagerHook([&managers](QNetworkAccessManager*) { ++managers; });
    bool ran = false;
    // A zero timer is due at once, so a turn of the event loop during the downloads would set ran.
    QTimer::singleShot(0, [&ran] { ran = true; });
    ZTestHooks::setTimeScale(0.02);
    // One download that times out and one that succeeds, since both ways of ending the wait must
    // hold back other events.
    EXPECT_FALSE(ZItemJsonApi::setItemImageFromUrl(QStringLiteral("photo"), url("/stall")));
    ZTestHooks::setTimeScale(1.0);
    EXPECT_TRUE(ZItemJsonApi::setItemImageFromUrl(QStringLiteral("photo"), url("/640x640.png")));
    EXPECT_FALSE(ran);
    EXPECT_EQ(managers, 2);
    // The hook refers to the local counter, so it is removed before the test ends.
    ZTestHooks::setNetworkManagerHook(nullptr);
    // Running the events now shows that the timer was truly pending; without this, ran being false
    // would prove nothing.
    ZTest::pump();
    EXPECT_TRUE(ran);
}

TEST_F(ItemDownloads, AWebItemTakesTheIconAtItsSitesRoot)
{
    ZItem site;
    site.filename = QStringLiteral("site");
    site.targetType = QStringLiteral("website/webvideo");
    site.target = QStringLiteral("http://favicons.test:8123/articles/one?x=1");
    ASSERT_TRUE(site.saveToFile());
    // The icon address keeps scheme and host and drops port 8123, path and query.
    EXPECT_EQ(ZItemJsonApi::faviconUrlForTarget(site.target), QStringLiteral("http://favicons.test/favicon.ico"));

    // The made-up host needs no name lookup here: an HTTP proxy is sent the full address in the
    // request, which is the key this reply is served under. The port is taken from the server's
    // own address.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), QUrl(server->url({})).port());
    ZTestHooks::setNetworkManagerHook([&proxy](QNetworkAccessManager* manager) { manager->setProxy(proxy); });
    const bool fetched = ZItemJsonApi::fetchFaviconFromTarget(QStringLiteral("site"));
    // Removed before the assertion, because the hook refers to the local proxy and an early return
    // would leave it behind.
    ZTestHooks::setNetworkManagerHook(nullptr);
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(server->requests().contains(QStringLiteral("GET http://favicons.test/favicon.ico")));
    const auto read = ZItem::loadFromDir(QFileInfo(itemPath(QStringLiteral("site"))).dir(), QStringLiteral("site"));
    ASSERT_TRUE(read);
    // The fetched icon is stored as the item's picture, so hasImage and the full image are checked
    // and not the custom icon.
    EXPECT_TRUE(read->hasImage);
    EXPECT_EQ(read->fullImage().size(), QSize(48, 48));
}

TEST(ItemPictures, SetImageAndIcons)
{
    EXPECT_FALSE(ZItemJsonApi::setItemImage(QStringLiteral("nullpic"), QImage()));
    EXPECT_FALSE(QFile::exists(itemPath(QStringLiteral("nullpic"))));
    // The name may carry .itm. An unknown one creates an item that has a picture and an empty
    // label.
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("onlypic.itm"), solid(30, 20)));
    const ZItem only = ZItemJsonApi::loadZItemByName(QStringLiteral("onlypic"));
    EXPECT_TRUE(only.hasImage);
    EXPECT_TRUE(only.label.isEmpty());
    EXPECT_EQ(only.picture().size(), QSize(30, 20));

    // Icons are fitted into 192x192 with their proportions kept: 512x256 shrinks by 0.375 to
    // 192x96, 100x300 by 0.64 to 64x192. 150x150 already fits and is not enlarged.
    const struct
    {
        QSize in, out;
    } rows[] = {{{512, 256}, {192, 96}}, {{100, 300}, {64, 192}}, {{150, 150}, {150, 150}}};
    for (const auto& row : rows) {
        ASSERT_TRUE(
            ZItemJsonApi::setItemIconFromImage(QStringLiteral("onlypic"), solid(row.in.width(), row.in.height())));
        EXPECT_EQ(ZItemJsonApi::itemIcon(QStringLiteral("onlypic")).size(), row.out);
    }
    EXPECT_TRUE(ZItemJsonApi::hasCustomIcon(QStringLiteral("onlypic")));
    ASSERT_TRUE(ZItemJsonApi::clearItemIcon(QStringLiteral("onlypic")));
    EXPECT_FALSE(ZItemJsonApi::hasCustomIcon(QStringLiteral("onlypic")));
    // Clearing an icon that is not there succeeds and leaves the same bytes.
    const QByteArray without = ZTest::readAll(itemPath(QStringLiteral("onlypic")));
    EXPECT_TRUE(ZItemJsonApi::clearItemIcon(QStringLiteral("onlypic")));
    EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("onlypic"))), without);
    // The first 40 bytes stand for a file cut short. Clearing must report failure there, unlike
    // the case of an intact item without an icon.
    ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("cut")), without.left(40)));
    EXPECT_FALSE(ZItemJsonApi::clearItemIcon(QStringLiteral("cut")));
    EXPECT_EQ(ZItemJsonApi::getFullImageBytes(QStringLiteral("onlypic"), false).isEmpty(), false);
    EXPECT_TRUE(ZItemJsonApi::getFullImageBytes(QStringLiteral("nothing-here"), false).isEmpty());
}

TEST(ItemPictures, FieldDecorations)
{
    ZItem item;
    item.filename = QStringLiteral("deco");
    item.datatagValues.insert(Title, QStringLiteral("Dune"));
    ASSERT_TRUE(item.saveToFile());
    ASSERT_TRUE(ZItemJsonApi::setTitleDecorationFromBytes(QStringLiteral("deco"), png(solid(300, 150))));
    QVariantList stored = ZItemJsonApi::loadZItemByName(QStringLiteral("deco")).datatagValues.value(Title).toList();
    // Decorating a plain string turns it into a list of four: the text, the picture as given, one
    // fitted to 120 and one to 48 pixels. 300x150 thus gives 120x60 and 48x24.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored.at(0).toString(), "Dune");
    EXPECT_EQ(stored.at(1).value<QImage>().size(), QSize(300, 150));
    EXPECT_EQ(stored.at(2).value<QImage>().size(), QSize(120, 60));
    EXPECT_EQ(stored.at(3).value<QImage>().size(), QSize(48, 24));
    EXPECT_FALSE(ZItemJsonApi::getTitleDecorationBytes(QStringLiteral("deco")).isEmpty());

    ASSERT_TRUE(ZItemJsonApi::setFieldDecorationFromBytes(QStringLiteral("deco"), Description, png(solid(10, 10))));
    stored = ZItemJsonApi::loadZItemByName(QStringLiteral("deco")).datatagValues.value(Description).toList();
    // The field did not exist, so its text slot is filled with an empty string, which is a valid
    // QVariant.
    EXPECT_EQ(stored.at(0), QVariant(QString()));
    EXPECT_FALSE(ZItemJsonApi::setFieldDecorationFromBytes(QStringLiteral("deco"), Description, "junk"));
    EXPECT_FALSE(ZItemJsonApi::setFieldDecorationFromBytes(QStringLiteral("deco"), QString(), png(solid(10, 10))));

    ASSERT_TRUE(ZItemJsonApi::clearTitleDecoration(QStringLiteral("deco")));
    // Clearing drops the pictures but keeps the list form, so the text comes back as a list of one
    // entry and not as the plain string first stored.
    EXPECT_EQ(ZItemJsonApi::loadZItemByName(QStringLiteral("deco")).datatagValues.value(Title),
        QVariant(QVariantList{QStringLiteral("Dune")}));
    const QByteArray cleared = ZTest::readAll(itemPath(QStringLiteral("deco")));
    // Nothing to clear counts as success, for a field without pictures as for one that does not
    // exist. An empty field name is an error.
    EXPECT_TRUE(ZItemJsonApi::clearTitleDecoration(QStringLiteral("deco")));
    EXPECT_TRUE(ZItemJsonApi::clearFieldDecoration(QStringLiteral("deco"), QStringLiteral("no-field")));
    EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("deco"))), cleared);
    EXPECT_FALSE(ZItemJsonApi::clearFieldDecoration(QStringLiteral("deco"), QString()));
}

TEST(ItemPictures, InheritedDecorationsAndCopiesFromTemplates)
{
    ZItem tmpl;
    tmpl.filename = QStringLiteral("decotmpl");
    const QImage deco = solid(200, 100);
    tmpl.datatagValues.insert(Title, QVariantList{QStringLiteral("T"), deco, deco, deco});
    tmpl.datatagValues.insert(Description, QVariantList{QStringLiteral("D"), deco, deco, deco});
    ASSERT_TRUE(writeTemplate(tmpl));
    // Empties the store so that lookups from here on cannot use templates it held before this one
    // was written.
    ZItem::clearTemplateStore();

    ZItem item;
    item.filename = QStringLiteral("heir");
    item.templateRef = QStringLiteral("decotmpl");
    // The 5x5 pictures and the text "own" tell the item's own decoration from the template's
    // 200x100 one.
    item.datatagValues.insert(Description, QVariantList{QStringLiteral("own"), solid(5, 5), solid(5, 5), solid(5, 5)});
    ASSERT_TRUE(item.saveToFile());
    // hasFieldDecoration also finds what comes through templateRef, whereas
    // getFieldDecorationBytes with false gives nothing for an inherited picture.
    EXPECT_TRUE(ZItemJsonApi::hasFieldDecoration(QStringLiteral("heir"), Title));
    EXPECT_TRUE(ZItemJsonApi::getFieldDecorationBytes(QStringLiteral("heir"), Title, false).isEmpty());
    EXPECT_FALSE(ZItemJsonApi::getFieldDecorationBytes(QStringLiteral("decotmpl"), Title, true).isEmpty());

    // Naming no template succeeds, naming an unknown one fails.
    EXPECT_TRUE(ZItemJsonApi::copyTemplateFieldDecorations(QStringLiteral("heir"), QString()));
    EXPECT_FALSE(ZItemJsonApi::copyTemplateFieldDecorations(QStringLiteral("heir"), QStringLiteral("unknown")));
    ASSERT_TRUE(ZItemJsonApi::copyTemplateFieldDecorations(QStringLiteral("heir"), QStringLiteral("decotmpl")));
    const ZItem copied = ZItemJsonApi::loadZItemByName(QStringLiteral("heir"));
    const QVariantList title = copied.datatagValues.value(Title).toList();
    ASSERT_EQ(title.size(), 4);
    // Just the pictures are copied: the text slot is empty and does not hold the template's "T".
    // Description has a decoration of its own and stays as it was.
    EXPECT_EQ(title.at(0), QVariant(QString()));
    EXPECT_EQ(title.at(1).value<QImage>().size(), QSize(200, 100));
    const QVariantList description = copied.datatagValues.value(Description).toList();
    EXPECT_EQ(description.at(0).toString(), "own");
    EXPECT_EQ(description.at(1).value<QImage>().size(), QSize(5, 5));
}

TEST(ItemPictures, FaviconNeedsAWebTarget)
{
    ZItem item;
    item.filename = QStringLiteral("doc");
    // The target is a web address, so it is the type "file" that makes the fetch refuse.
    item.targetType = QStringLiteral("file");
    item.target = QStringLiteral("https://example.org/x");
    ASSERT_TRUE(item.saveToFile());
    const QByteArray before = ZTest::readAll(itemPath(QStringLiteral("doc")));
    EXPECT_FALSE(ZItemJsonApi::fetchFaviconFromTarget(QStringLiteral("doc")));
    EXPECT_FALSE(ZItemJsonApi::fetchFaviconFromTarget(QStringLiteral("missing")));
    EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("doc"))), before);
}

} // namespace
