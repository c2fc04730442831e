#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZPictureCache.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

using ZIndexTest::LogRecorder;

namespace {

constexpr const char* TitleUuid = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";
constexpr const char* DescriptionUuid = "9a2490d8-09ad-4708-8a88-5e878dc02ef8";
constexpr const char* UnknownUuid = "00000000-1111-2222-3333-444444444444";

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class IndexUpdates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        ZItem::clearTemplateStore();
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db")));
        // The title field is known to the index, the description field is not.
        QSqlQuery(repo->database())
            .exec(QStringLiteral("INSERT INTO datag_fields(uid, field, treetype) VALUES('%1', 'Title', 0)")
                      .arg(QLatin1String(TitleUuid)));
    }
    void TearDown() override { repo.reset(); }

    QVariant scalar(const QString& sql, const QVariantList& binds = {}) const
    {
        QSqlQuery query(repo->database());
        query.prepare(sql);
        for (const QVariant& v : binds)
            query.addBindValue(v);
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }
    int count(const QString& sql, const QVariantList& binds = {}) const { return scalar(sql, binds).toInt(); }

    // The value rows of an item as (datag_key or "NULL", value) pairs in key order.
    QList<QPair<QString, QString>> valueRows(const QString& item) const
    {
        QList<QPair<QString, QString>> rows;
        QSqlQuery query(repo->database());
        query.prepare(QStringLiteral("SELECT datag_key, value FROM item_datags WHERE item_key = (SELECT item_key FROM "
                                     "items WHERE filename = ?) ORDER BY datag_key, value"));
        query.addBindValue(item);
        query.exec();
        while (query.next())
            rows.append({query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString(),
                query.value(1).toString()});
        return rows;
    }

    std::unique_ptr<ZItemRepository> repo;
};

} // namespace

TEST_F(IndexUpdates, UpsertKeepsTheItemKeyAndRecordsTheWholeSecondFileTime)
{
    ZItem item = ZIndexTest::saveItem(QStringLiteral("tree"), QStringLiteral("One"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);
    ASSERT_TRUE(ZTest::setFileTime(ZIndexTest::itemPath(QStringLiteral("tree")), when));
    repo->upsertItem(&item);
    const int key = repo->resolveItemKey(QStringLiteral("tree"));
    ASSERT_GE(key, 0);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT last_modified FROM items WHERE filename='tree'")).toLongLong(), 1700000000LL);

    item.label = QStringLiteral("Two");
    item.target = QStringLiteral("data.pdf");
    repo->upsertItem(&item);
    EXPECT_EQ(repo->resolveItemKey(QStringLiteral("tree")), key);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT label FROM items WHERE item_key=?"), {key}).toString(), QStringLiteral("Two"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT target FROM items WHERE item_key=?"), {key}).toString(),
        QStringLiteral("data.pdf"));
}

TEST_F(IndexUpdates, ItemWithoutAFileKeepsLastModifiedAtZero)
{
    ZItem item;
    item.filename = QStringLiteral("unsaved");
    item.datatagFilename = QStringLiteral("books");
    repo->upsertItem(&item);
    EXPECT_EQ(scalar(QStringLiteral("SELECT last_modified FROM items WHERE filename='unsaved'")).toInt(), 0);
}

TEST_F(IndexUpdates, ItemWithoutADefinitionFileIsStillIndexed)
{
    // A null definition name would break the NOT NULL column.
    ZItem item;
    item.filename = QStringLiteral("bare");
    repo->upsertItem(&item);
    EXPECT_EQ(scalar(QStringLiteral("SELECT datag_filename FROM items WHERE filename='bare'")).toString(), QString());
    EXPECT_GE(repo->resolveItemKey(QStringLiteral("bare")), 0);
}

TEST_F(IndexUpdates, NoPictureIsStoredAsNull)
{
    ZItem none = ZIndexTest::saveItem(QStringLiteral("none"), QStringLiteral("n"));
    repo->upsertItem(&none);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT image FROM items WHERE filename='none'")).isNull());
}

namespace {

// Transparent on the left half, opaque red on the right.
QImage halfClear(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        for (int x = w / 2; x < w; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    }
    return image;
}

QImage opaqueWithAlphaChannel(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    return image;
}

bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 12 && qAbs(qGreen(a) - b.green()) < 12 && qAbs(qBlue(a) - b.blue()) < 12;
}

} // namespace

// The items row keeps the picture scaled to fit 150 x 150: as JPEG when it
// is opaque, as PNG when it shows through somewhere, whose clear parts stay
// clear. The same whether the picture is the record's own or read from the
// smallest tier of its file.
TEST_F(IndexUpdates, AnOpaquePictureIsStoredAsJpegAndOneThatShowsThroughAsPng)
{
    struct PictureCase
    {
        const char* what;
        QImage picture;
        bool fromFile;
        const char* signature;
        QSize stored;
    };
    const QList<PictureCase> cases{
        {"opaque, enlarged", filled(40, 20, Qt::green), false, "\xFF\xD8\xFF", {150, 75}},
        {"opaque, from its file", filled(600, 300, Qt::green), true, "\xFF\xD8\xFF", {150, 75}},
        {"an alpha channel, every pixel opaque", opaqueWithAlphaChannel(300, 150), false, "\xFF\xD8\xFF", {150, 75}},
        {"half clear", halfClear(300, 150), false, "\x89PNG", {150, 75}},
        {"half clear, from its file", halfClear(600, 300), true, "\x89PNG", {150, 75}},
        {"half clear, enlarged", halfClear(20, 10), false, "\x89PNG", {150, 75}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("pictured");
        ZItem item;
        item.filename = name;
        item.datatagFilename = QStringLiteral("books");
        item.image = c.picture;
        item.hasImage = true;
        item.imageChanged = true;
        if (c.fromFile) {
            ASSERT_TRUE(item.saveToDir(libraryFolder(QStringLiteral("itm"))));
            ZItem::clearItemStore();
            ZItem read(name);
            ASSERT_TRUE(read.image.isNull()) << "the picture stays in the file";
            repo->upsertItem(&read);
        } else {
            repo->upsertItem(&item);
        }
        const QByteArray bytes
            = scalar(QStringLiteral("SELECT image FROM items WHERE filename=?"), {name}).toByteArray();
        ASSERT_TRUE(bytes.startsWith(c.signature)) << bytes.left(8).toHex().toStdString();
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(bytes));
        EXPECT_EQ(stored.size(), c.stored);
        const QRgb left = stored.pixel(stored.width() / 8, stored.height() / 2);
        const QRgb right = stored.pixel(stored.width() * 7 / 8, stored.height() / 2);
        if (QByteArray(c.signature) == "\x89PNG") {
            EXPECT_TRUE(stored.hasAlphaChannel());
            EXPECT_EQ(qAlpha(left), 0) << "the clear half stays clear, not black";
            EXPECT_EQ(qAlpha(right), 255);
            EXPECT_TRUE(near(right, Qt::red));
        } else {
            const QColor colour = c.picture.pixelColor(c.picture.width() / 2, c.picture.height() / 2);
            EXPECT_TRUE(near(left, colour) && near(right, colour)) << QColor(left).name().toStdString();
        }
    }
}

// An item without a picture of its own is indexed with the picture of the
// template it takes it from, however far up the chain, made from that
// template's thumbnail: the saving thread decodes no display picture.
TEST_F(IndexUpdates, TemplatePictureAndValuesShowThroughAnItemThatHasNone)
{
    ZItem shelf;
    shelf.filename = QStringLiteral("Shelf");
    shelf.datatagFilename = QStringLiteral("books");
    shelf.image = filled(1600, 800, Qt::red);
    shelf.imageChanged = true;
    shelf.hasImage = true;
    ASSERT_TRUE(shelf.saveToDir(ZItem::templateDir()));
    ZItem tmpl;
    tmpl.filename = QStringLiteral("Book");
    tmpl.datatagFilename = QStringLiteral("books");
    tmpl.image = filled(900, 1800, Qt::blue);
    tmpl.imageChanged = true;
    tmpl.hasImage = true;
    tmpl.datatagValues.insert(QLatin1String(TitleUuid), QVariantList{QStringLiteral("From template")});
    ASSERT_TRUE(tmpl.saveToDir(ZItem::templateDir()));
    ZItem bare;
    bare.filename = QStringLiteral("Bare");
    bare.datatagFilename = QStringLiteral("books");
    bare.templateRef = QStringLiteral("Shelf");
    ASSERT_TRUE(bare.saveToDir(ZItem::templateDir()));

    struct Case
    {
        const char* templateRef;
        QSize stored;
        QColor colour;
        const char* title;
    };
    for (const Case& c :
        {Case{"Book", {75, 150}, Qt::blue, "From template"}, Case{"Bare", {150, 75}, Qt::red, nullptr}}) {
        SCOPED_TRACE(c.templateRef);
        ZItem::clearTemplateStore();
        ZPictureCache::instance().clear();
        ZItem item;
        item.filename = QStringLiteral("child");
        item.datatagFilename = QStringLiteral("books");
        item.templateRef = QLatin1String(c.templateRef);
        const int decodesHere = ZPictureCache::decodesOnThisThread();
        repo->upsertItem(&item);
        EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a display picture was decoded";
        EXPECT_EQ(scalar(QStringLiteral("SELECT template_ref FROM items WHERE filename='child'")).toString(),
            QLatin1String(c.templateRef));
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(
            scalar(QStringLiteral("SELECT image FROM items WHERE filename='child'")).toByteArray()));
        EXPECT_EQ(stored.size(), c.stored);
        EXPECT_TRUE(near(stored.pixel(stored.width() / 2, stored.height() / 2), c.colour))
            << stored.pixelColor(stored.width() / 2, stored.height() / 2).name().toStdString();
        if (c.title)
            EXPECT_EQ(valueRows(QStringLiteral("child")).value(0).second, QLatin1String(c.title));
    }
}

struct ValueCase
{
    const char* what;
    QVariant stored;
    QString text;
    QSize picture; // invalid: NULL decoration
};

class StoredValue : public IndexUpdates, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(StoredValue, IsIndexedAsPlainTextWithItsPicture)
{
    const ValueCase& c = GetParam();
    ZItem item;
    item.filename = QStringLiteral("valued");
    item.datatagFilename = QStringLiteral("books");
    item.datatagValues.insert(QLatin1String(TitleUuid), c.stored);
    repo->upsertItem(&item);
    QSqlQuery query(repo->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT value, decoration FROM item_datags")));
    ASSERT_TRUE(query.next()) << c.what;
    EXPECT_EQ(query.value(0).toString(), c.text) << c.what;
    if (!c.picture.isValid()) {
        EXPECT_TRUE(query.value(1).isNull()) << c.what;
    } else {
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(query.value(1).toByteArray(), "PNG")) << c.what;
        EXPECT_EQ(picture.size(), c.picture) << c.what;
    }
    EXPECT_FALSE(query.next()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Values, StoredValue,
    ::testing::Values(ValueCase{"plain string", QVariant(QStringLiteral("Dune")), QStringLiteral("Dune"), QSize()},
        ValueCase{"one-element list", QVariant(QVariantList{QStringLiteral("Dune")}), QStringLiteral("Dune"), QSize()},
        ValueCase{"letters beyond ASCII and beyond 16 bits",
            QVariant(QStringLiteral("\u00c6r\u00f8sk\u00f8bing \U0001D11E \u65e5\u672c")),
            QStringLiteral("\u00c6r\u00f8sk\u00f8bing \U0001D11E \u65e5\u672c"), QSize()},
        ValueCase{"rich text", QVariant(QVariantList{QStringLiteral("<p><b>Fish</b> &amp; <i>Chips</i></p>")}),
            QStringLiteral("Fish & Chips"), QSize()},
        ValueCase{"web pair",
            QVariant(QVariantList{QVariant(QStringList{QStringLiteral("Home"), QStringLiteral("https://x.org")})}),
            QStringLiteral("Home — https://x.org"), QSize()},
        ValueCase{"sized picture fits",
            QVariant(QVariantList{QStringLiteral("cover"), filled(800, 480, Qt::red), filled(100, 60, Qt::blue),
                filled(48, 29, Qt::blue)}),
            QStringLiteral("cover"), QSize(100, 60)},
        ValueCase{"sized picture too large",
            QVariant(QVariantList{QStringLiteral("cover"), filled(600, 400, Qt::red), filled(300, 200, Qt::blue),
                filled(48, 32, Qt::blue)}),
            QStringLiteral("cover"), QSize(150, 100)}));

TEST_F(IndexUpdates, ValueRowsFollowTheItemAndNeverPileUp)
{
    ZItem item;
    item.filename = QStringLiteral("book");
    item.datatagFilename = QStringLiteral("books");
    item.datatagValues.insert(QLatin1String(TitleUuid), QVariantList{QStringLiteral("Dune")});
    item.datatagValues.insert(QLatin1String(DescriptionUuid), QVariantList{QStringLiteral("sand")});
    item.datatagValues.insert(QLatin1String(UnknownUuid), QVariantList{QStringLiteral("other")});
    for (int i = 0; i < 3; ++i)
        repo->upsertItem(&item);
    const QString titleKey
        = scalar(QStringLiteral("SELECT datag_key FROM datag_fields WHERE uid=?"), {QLatin1String(TitleUuid)})
              .toString();
    const QString none = QStringLiteral("NULL");
    // Unknown fields keep a NULL key, one row each however often the item is written.
    EXPECT_EQ(valueRows(QStringLiteral("book")),
        (QList<QPair<QString, QString>>{
            {none, QStringLiteral("other")}, {none, QStringLiteral("sand")}, {titleKey, QStringLiteral("Dune")}}));

    // A changed value replaces its row; a field the item lost loses its row,
    // so a search no longer finds the item by it.
    item.datatagValues.insert(QLatin1String(TitleUuid), QVariantList{QStringLiteral("Dune Messiah")});
    item.datatagValues.remove(QLatin1String(DescriptionUuid));
    repo->upsertItem(&item);
    EXPECT_EQ(valueRows(QStringLiteral("book")),
        (QList<QPair<QString, QString>>{{none, QStringLiteral("other")}, {titleKey, QStringLiteral("Dune Messiah")}}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE value = 'sand'")), 0);
}

TEST_F(IndexUpdates, ResolvingAnUnknownNameIndexesItsFileOrWarns)
{
    ZIndexTest::saveItem(QStringLiteral("ondisk"), QStringLiteral("Disk"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
    EXPECT_GE(repo->resolveItemKey(QStringLiteral("ondisk")), 0);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT label FROM items WHERE filename='ondisk'")).toString(), QStringLiteral("Disk"));

    LogRecorder log;
    EXPECT_EQ(repo->resolveItemKey(QStringLiteral("nowhere")), -1);
    EXPECT_EQ(log.starting(QStringLiteral("resolveItemKey: no indexed item and no .itm on disk for")).size(), 1);
    // A name that is not a file name never reaches the disk.
    EXPECT_EQ(repo->resolveItemKey(QStringLiteral("../itm/ondisk")), -1);
}

TEST_F(IndexUpdates, PlacementsAreRecordedOnlyForRegisteredEnvironments)
{
    ZIndexTest::saveItem(QStringLiteral("a"), QStringLiteral("A"));
    const QString trip = ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("a")});
    const QString untitled = ZIndexTest::writeEnv(QStringLiteral("Untitled"), {QStringLiteral("a")});

    repo->addItemToEnv(QStringLiteral("a"), untitled);
    repo->addItemToEnv(QStringLiteral("a"), trip); // never registered
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 0);

    repo->registerEnvironmentFromFile(untitled);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_names")), 0);

    repo->registerEnvironmentFromFile(trip);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("a")), QList<QString>{QStringLiteral("Trip")});

    ZIndexTest::saveItem(QStringLiteral("b"), QStringLiteral("B"));
    repo->addItemToEnv(QStringLiteral("b"), trip);
    repo->addItemToEnv(QStringLiteral("b"), trip);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 2);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("b")), QList<QString>{QStringLiteral("Trip")});

    repo->removeItemFromEnv(QStringLiteral("b"), trip);
    EXPECT_TRUE(repo->envsContainingItem(QStringLiteral("b")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 1);
}

TEST_F(IndexUpdates, RegisteringReplacesTheMembershipAndRecordsTheFileTime)
{
    for (const char* name : {"a", "b", "c"})
        ZIndexTest::saveItem(QString::fromLatin1(name), QString::fromLatin1(name));
    const QString path = ZIndexTest::writeEnv(
        QStringLiteral("Trip.2024"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    ASSERT_TRUE(ZTest::setFileTime(path, QDateTime::fromSecsSinceEpoch(1650000000)));
    repo->registerEnvironmentFromFile(path);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 2);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT last_modified FROM environment_names WHERE env_name='Trip.2024'")).toLongLong(),
        1650000000LL);

    ZIndexTest::writeEnv(QStringLiteral("Trip.2024"), {QStringLiteral("c"), QStringLiteral("missing")});
    LogRecorder log;
    repo->registerEnvironmentFromFile(path);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("c")), QList<QString>{QStringLiteral("Trip.2024")});
    EXPECT_TRUE(repo->envsContainingItem(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 1);
    EXPECT_EQ(log.starting(QStringLiteral("resolveItemKey:")).size(), 1);
}

TEST_F(IndexUpdates, AFileThatIsNoEnvironmentKeepsTheOldMembership)
{
    ZIndexTest::saveItem(QStringLiteral("a"), QStringLiteral("A"));
    const QString path = ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("a")});
    repo->registerEnvironmentFromFile(path);
    ASSERT_TRUE(ZTest::writeAll(path, QByteArray("ZITM\0\0\0\4\0\0\0\x14 not an environment", 32)));
    LogRecorder log;
    repo->registerEnvironmentFromFile(path);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("a")), QList<QString>{QStringLiteral("Trip")});
    EXPECT_EQ(log.starting(QStringLiteral("registerEnvironmentFromFile: cannot open")).size(), 1);

    const QString missing = QDir(ZM::dataRoot()).filePath(QStringLiteral("env/Gone.env"));
    repo->registerEnvironmentFromFile(missing);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_names WHERE env_name='Gone'")), 1);
    EXPECT_EQ(log.starting(QStringLiteral("registerEnvironmentFromFile: cannot open")).size(), 2);
}

TEST_F(IndexUpdates, RenamingARowKeepsItsKeyAndRefusesATakenName)
{
    for (const char* name : {"old", "taken"}) {
        ZItem item = ZIndexTest::saveItem(QString::fromLatin1(name), QString::fromLatin1(name));
        repo->upsertItem(&item);
    }
    const int key = repo->resolveItemKey(QStringLiteral("old"));
    LogRecorder log;
    repo->renameItem(QStringLiteral("old"), QStringLiteral("new"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT item_key FROM items WHERE filename='new'")).toInt(), key);
    EXPECT_EQ(log.starting(QStringLiteral("renameItem: old -> new")).size(), 1);

    repo->renameItem(QStringLiteral("old"), QStringLiteral("new"));
    EXPECT_EQ(log.starting(QStringLiteral("renameItem: old -> new")).size(), 2);

    repo->renameItem(QStringLiteral("new"), QStringLiteral("taken"));
    EXPECT_EQ(log.starting(QStringLiteral("renameItem failed: new -> taken")).size(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT item_key FROM items WHERE filename='new'")).toInt(), key);
}
