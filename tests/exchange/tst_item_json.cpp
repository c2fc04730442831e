// The item JSON form: conversions both ways, reading and writing by name,
// the refusal to overwrite damaged files, listing, placement sizes, value
// lists and media times, and the round trip of whole libraries.
#include "ZFileHeader.h"
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDirIterator>
#include <QJsonArray>
#include <QPixmap>
#include <QSettings>
#include <QStandardItem>

using namespace ExchangeTest;
using ItemTest::itemPath;
using ItemTest::LogRecorder;

namespace {

TEST(ItemJsonConvert, ToJsonWritesTheJsonFormOfEveryField)
{
    ZItem item = richItem(QStringLiteral("conv"));
    item.settings.insert(QStringLiteral("aList"), QVariantList{1, 2});
    item.settings.insert(QStringLiteral("aMap"), QVariantMap{{QStringLiteral("k"), 1}});
    item.datatagValues.insert(QStringLiteral("f-empty"), QVariantList{});
    const QJsonObject json = ZItemJsonApi::toJson(item, false);

    EXPECT_EQ(json.value("labelForeground").toString(), "#c80a141e");
    EXPECT_EQ(json.value("labelAlignment").toInt(), int(Qt::AlignLeft | Qt::AlignBottom));
    const QJsonObject values = json.value("datatagValues").toObject();
    EXPECT_EQ(values.value(Title).toString(), "Dune");
    EXPECT_EQ(values.value("f-date").toString(), "2021-10-22");
    EXPECT_EQ(values.value("f-count").toDouble(), 7.0);
    EXPECT_EQ(values.value("f-list").toArray(), QJsonArray({"a", "b"}));
    EXPECT_FALSE(values.contains("f-empty"));
    const QJsonObject settings = json.value("settings").toObject();
    EXPECT_EQ(settings.value("mediaStart").toString(), "00:01:30.250");
    EXPECT_FALSE(settings.contains("customIcon"));
    // Every setting appears, lists and maps too.
    EXPECT_EQ(settings.value("aList").toArray(), QJsonArray({1, 2}));
    EXPECT_EQ(settings.value("aMap").toObject(), QJsonObject({{"k", 1}}));
    EXPECT_FALSE(json.contains("imageBase64"));
    EXPECT_TRUE(ZItemJsonApi::toJson(item, true).contains("imageBase64"));

    item.labelForeground = QColor();
    const QJsonObject noColour = ZItemJsonApi::toJson(item, false);
    EXPECT_FALSE(noColour.contains("labelForeground"));
    EXPECT_FALSE(ZItemJsonApi::fromJson(noColour).labelForeground.isValid());
}

TEST(ItemJsonConvert, FromJsonReadsValuesAndDefaults)
{
    const QJsonObject json{
        {"filename", "x"},
        {"datatagValues", QJsonObject{{"n", 5}, {"arr", QJsonArray{"a", 1}}, {"nothing", QJsonValue::Null}}},
        {"settings", QJsonObject{{"mediaStart", "00:01:30"}, {"mediaStop", "1:30"}}},
    };
    const ZItem item = ZItemJsonApi::fromJson(json);
    EXPECT_EQ(item.datatagValues.value("n"), QVariant(QVariantList{5.0}));
    EXPECT_EQ(item.datatagValues.value("arr"), QVariant(QVariantList{QStringList{"a", ""}}));
    EXPECT_FALSE(item.datatagValues.contains("nothing"));
    EXPECT_EQ(item.settings.value("mediaStart"), QVariant(QTime(0, 1, 30)));
    EXPECT_EQ(item.settings.value("mediaStop"), QVariant(QStringLiteral("1:30")));
    EXPECT_EQ(item.labelAlignment, Qt::AlignCenter);
    EXPECT_EQ(item.labelPosition, 1);
    EXPECT_EQ(
        ZItemJsonApi::toJson(item, false).value("settings").toObject().value("mediaStart").toString(), "00:01:30.000");
    EXPECT_EQ(int(ZItemJsonApi::fromJson({{"labelAlignment", 1.5}}).labelAlignment), 0);
    EXPECT_FALSE(ZItemJsonApi::fromJson({{"imageBase64", "bm90IGEgcGljdHVyZQ=="}}).imageChanged);
}

TEST(ItemJsonFiles, NamesAreReducedOnlyByTheExactSuffix)
{
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("reduce"))));
    const QJsonObject plain = ZItemJsonApi::loadItem(QStringLiteral("reduce"), false);
    EXPECT_EQ(plain.value("filename").toString(), "reduce");
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("reduce.itm"), false), plain);
    EXPECT_TRUE(ZItemJsonApi::loadItem(QStringLiteral("reduce.ITM"), false).isEmpty());
}

TEST(ItemJsonFiles, DamagedFilesReadAsEmptyAndAreNeverOverwritten)
{
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("good"))));
    QByteArray good = ZTest::readAll(itemPath(QStringLiteral("good")));
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* warning;
    } rows[] = {
        {"short75", good.left(75), "truncated or not a Zelmor item; not overwriting it"},
        {"magic", wrongMagic, "truncated or not a Zelmor item; not overwriting it"},
        {"ten", good.left(10), "truncated or not a Zelmor item; not overwriting it"},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        ASSERT_TRUE(ZTest::writeAll(itemPath(name), row.bytes));
        EXPECT_TRUE(ZItemJsonApi::loadItem(name, true).isEmpty()) << row.name;
        LogRecorder log;
        ZItem out;
        out.label = QStringLiteral("untouched");
        EXPECT_FALSE(ZItemJsonApi::loadZItemForWrite(name, out)) << row.name;
        EXPECT_EQ(out.label, "untouched");
        EXPECT_TRUE(log.has(QStringLiteral("refusing to write \"%1\"").arg(name))) << row.name;
        EXPECT_TRUE(log.has(QString::fromLatin1(row.warning))) << row.name;
        // Every changing function goes through the same refusal.
        EXPECT_FALSE(ZItemJsonApi::patchItem(name, {{"label", "x"}}));
        EXPECT_FALSE(ZItemJsonApi::saveItem({{"filename", name}, {"label", "x"}}));
        EXPECT_FALSE(ZItemJsonApi::setItemImage(name, ItemTest::picture(10, 10)));
        EXPECT_EQ(ZTest::readAll(itemPath(name)), row.bytes) << row.name;
    }
    ZItem fresh;
    EXPECT_TRUE(ZItemJsonApi::loadZItemForWrite(QStringLiteral("nofile"), fresh));
    EXPECT_EQ(fresh.filename, "nofile");
    EXPECT_FALSE(QFile::exists(itemPath(QStringLiteral("nofile"))));
}

TEST(ItemJsonFiles, SaveItemNeedsAFileNameAndStripsRegisteredDefaults)
{
    EXPECT_FALSE(ZItemJsonApi::saveItem({{"label", "x"}}));
    EXPECT_FALSE(ZItemJsonApi::saveItem({{"filename", ""}}));

    ZItemJsonApi::registerDtgDefaults(QStringLiteral("withdefaults"), {{"f-kind", QVariantList{"book"}}});
    const QJsonObject json{{"filename", "stripped"}, {"datatagFilename", "withdefaults"},
        {"datatagValues", QJsonObject{{"f-kind", "book"}, {"f-other", "x"}}}, {"hasImage", true}};
    ASSERT_TRUE(ZItemJsonApi::saveItem(json));
    const QJsonObject values
        = ZItemJsonApi::loadItem(QStringLiteral("stripped"), false).value("datatagValues").toObject();
    EXPECT_FALSE(values.contains("f-kind"));
    EXPECT_EQ(values.value("f-other").toString(), "x");
    // A new name without imageBase64 gets no picture, whatever hasImage says.
    EXPECT_TRUE(ItemTest::tierTable(ZTest::readAll(itemPath("stripped")))[1].length == 0);
}

// Every field the JSON form carries survives load -> save in place, and the
// four tiers stay byte-identical although the JSON sent the display picture.
void expectRoundTrip(const QString& name)
{
    const QByteArray before = ZTest::readAll(itemPath(name));
    const QJsonObject json = ZItemJsonApi::loadItem(name, true);
    ASSERT_FALSE(json.isEmpty()) << name.toStdString();
    QString error;
    ASSERT_TRUE(ZItemJsonApi::saveItem(json, &error)) << name.toStdString() << error.toStdString();
    QJsonObject withoutPicture = json;
    withoutPicture.remove("imageBase64");
    EXPECT_EQ(compact(ZItemJsonApi::loadItem(name, false)), compact(withoutPicture)) << name.toStdString();
    const QByteArray after = ZTest::readAll(itemPath(name));
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(ItemTest::tierBytes(after, tier), ItemTest::tierBytes(before, tier)) << name.toStdString() << tier;
}

TEST(ItemJsonFiles, RoundTripKeepsEveryFieldAndTheTiers)
{
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("rt-photo"))));
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("rt-alpha"), ItemTest::picture(1200, 500, true))));
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("rt-small"), ItemTest::picture(40, 30))));
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("rt-none"), QImage())));
    for (const char* name : {"rt-photo", "rt-alpha", "rt-small", "rt-none"})
        expectRoundTrip(QString::fromLatin1(name));
}

TEST(ItemJsonFiles, RoundTripOfAnOutsideLibrary)
{
    const QString folder = qEnvironmentVariable("ZELMOR_JSON_ROUNDTRIP");
    if (folder.isEmpty())
        GTEST_SKIP() << "ZELMOR_JSON_ROUNDTRIP names no library";
    // Copied into the test's own data root, so the library itself is never written.
    QStringList names;
    QDirIterator files(folder, {QStringLiteral("*.itm")}, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QStringLiteral("outside-") + QFileInfo(path).completeBaseName();
        if (!ZPathUtils::isSafeFileName(name) || !QFile::copy(path, itemPath(name)))
            continue;
        names.append(name);
    }
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        expectRoundTrip(name);
}

TEST(ItemJsonList, ListsEveryFileReadableOrNot)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("list"));
    ZItem a = richItem(QStringLiteral("Beta"));
    ASSERT_TRUE(a.saveToDir(QDir(dir)));
    ZItem b;
    b.filename = QStringLiteral("alpha");
    b.label = QStringLiteral("A");
    b.targetType = QStringLiteral("file");
    b.datatagValues.insert(Title, QStringLiteral("Bare title"));
    ASSERT_TRUE(b.saveToDir(QDir(dir)));
    ASSERT_TRUE(ZTest::writeAll(dir + "/broken.itm", "ZITM"));
    ASSERT_TRUE(ZTest::writeAll(dir + "/.hidden.itm", "x"));
    const QJsonArray list = ZItemJson::listItemSummaries(QDir(dir));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(compact(list.at(0).toObject()),
        compact({{"filename", "alpha"}, {"title", "Bare title"}, {"label", "A"}, {"targetType", "file"}}));
    EXPECT_EQ(list.at(1).toObject().value("title").toString(), "Dune");
    EXPECT_EQ(list.at(1).toObject().value("label").toString(), "Label of Beta");
    EXPECT_EQ(compact(list.at(2).toObject()),
        compact({{"filename", "broken"}, {"title", ""}, {"label", ""}, {"targetType", ""}}));
}

TEST(ItemJsonPlacement, DefaultSizeFitsThePictureToTheLongEdge)
{
    const struct
    {
        int w, h, ew, eh;
    } rows[] = {{800, 600, 400, 300}, {300, 900, 133, 400}, {1, 10000, 1, 400}, {10000, 1, 400, 1}};
    for (const auto& row : rows) {
        const QString name = QStringLiteral("size-%1x%2").arg(row.w).arg(row.h);
        ZItem item;
        item.filename = name;
        item.image = QImage(row.w, row.h, QImage::Format_RGB32);
        item.image.fill(Qt::red);
        item.hasImage = item.imageChanged = true;
        ASSERT_TRUE(item.saveToFile());
        EXPECT_EQ(ZItemJsonApi::defaultPlacementSize(name), QSize(row.ew, row.eh)) << name.toStdString();
    }
    ASSERT_TRUE(writeItem(richItem(QStringLiteral("size-none"), QImage())));
    EXPECT_EQ(ZItemJsonApi::defaultPlacementSize(QStringLiteral("size-none")), QSize(-1, -1));
    EXPECT_EQ(ZItemJsonApi::defaultPlacementSize(QStringLiteral("size-missing")), QSize(-1, -1));
}

TEST(ItemJsonMediaTime, AcceptsOnlyTheTwoDigitForms)
{
    const struct
    {
        const char* text;
        QTime expected;
    } rows[] = {
        {"00:21:13", QTime(0, 21, 13)},
        {"00:21:13.5", QTime(0, 21, 13, 500)},
        {"00:21:13.123", QTime(0, 21, 13, 123)},
        {"0:21:13", QTime()},
        {"00:21:13.1234", QTime()},
        {"00:21", QTime()},
        {"24:00:00", QTime()},
        {" 00:21:13", QTime()},
        {"00:21:13\n", QTime()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseMediaTime(QString::fromLatin1(row.text)), row.expected) << row.text;
}

TEST(ItemJsonRegistry, DefaultsAreCopiesAndPixmapsBecomeImages)
{
    EXPECT_TRUE(ZItemJsonApi::dtgDefaults(QStringLiteral("never")).isEmpty());
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::blue);
    const QHash<QString, QVariant> safe
        = ZItemJsonApi::workerSafeDefaults({{"list", QVariantList{QStringLiteral("text"), pixmap}}, {"bare", pixmap}});
    const QVariantList list = safe.value("list").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).toString(), "text");
    EXPECT_EQ(list.at(1).typeId(), QMetaType::QImage);
    EXPECT_EQ(safe.value("bare").typeId(), QMetaType::QPixmap);
}

TEST(ItemJsonValueLists, ReadsTheOptionTextsOfAValueList)
{
    EXPECT_TRUE(ZItemJsonApi::dtlOptions(QStringLiteral("missing.dtl")).isEmpty());
    EXPECT_TRUE(ZItemJsonApi::dtlOptions(QStringLiteral("../escape.dtl")).isEmpty());
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        ZFileHeader::write(stream, ZFileHeader::MagicValueList, 1);
        for (const char* text : {"red", "green", "blue"}) {
            QStandardItem entry(QString::fromLatin1(text));
            entry.setData(42, Qt::UserRole);
            stream << entry;
        }
    }
    const QString dtg = libraryFolder(QStringLiteral("dtg")).path();
    ASSERT_TRUE(ZTest::writeAll(dtg + "/colours.dtl", bytes));
    EXPECT_EQ(ZItemJsonApi::dtlOptions(QStringLiteral("colours.dtl")), QStringList({"red", "green", "blue"}));
    bytes[0] = 'X';
    ASSERT_TRUE(ZTest::writeAll(dtg + "/bad.dtl", bytes));
    EXPECT_TRUE(ZItemJsonApi::dtlOptions(QStringLiteral("bad.dtl")).isEmpty());
}

} // namespace
