// Templates through the item JSON view: listing, reading, writing, patching
// without loss, pictures and decorations, the refusal of damaged files, and
// the template store seeing every write.
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

using namespace ExchangeTest;
using ItemTest::LogRecorder;

namespace {

TEST(Templates, AMissingFolderListsNothingAndIsCreated)
{
    QDir(ZItem::templateDir()).removeRecursively();
    // With the folder gone, listing gives empty results instead of failing, and afterwards the
    // folder is there again.
    EXPECT_TRUE(ZItemJsonApi::listTemplateNames().isEmpty());
    EXPECT_TRUE(ZItemJsonApi::listTemplates().isEmpty());
    EXPECT_TRUE(QFileInfo(ZItem::templateDir().path()).isDir());
}

TEST(Templates, ListAndLoadReadTheTemplateFiles)
{
    // An item and a template share the name, so reading from the wrong folder shows up as the
    // wrong label and title.
    ZItem item = richItem(QStringLiteral("shared"));
    ASSERT_TRUE(writeItem(item));
    ZItem tmpl = richItem(QStringLiteral("shared"));
    tmpl.label = QStringLiteral("template label");
    tmpl.targetType = QStringLiteral("file");
    tmpl.datatagValues.insert(Title, QStringLiteral("Template title"));
    ASSERT_TRUE(writeTemplate(tmpl));
    ZItem second;
    second.filename = QStringLiteral("Another");
    ASSERT_TRUE(writeTemplate(second));

    const QStringList names = ZItemJsonApi::listTemplateNames();
    // Positions are compared with each other and not with fixed numbers, as other tests may leave
    // templates in the same folder.
    EXPECT_GE(names.indexOf("shared"), names.indexOf("Another"));
    bool found = false;
    for (const QJsonValue& entry : ZItemJsonApi::listTemplates()) {
        const QJsonObject summary = entry.toObject();
        if (summary.value("filename") != "shared")
            continue;
        found = true;
        EXPECT_EQ(summary.value("title").toString(), "Template title");
        EXPECT_EQ(summary.value("label").toString(), "template label");
        EXPECT_EQ(summary.value("targetType").toString(), "file");
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(ZItemJsonApi::loadTemplate("shared", false), ZItemJsonApi::loadTemplate("shared.itm", false));
    EXPECT_EQ(ZItemJsonApi::loadTemplate("shared", false).value("label").toString(), "template label");
    EXPECT_TRUE(ZItemJsonApi::loadTemplate("nosuch", false).isEmpty());
    // A file that exists but holds no item loads as an empty object, the same as an unknown name.
    ASSERT_TRUE(ZTest::writeAll(templatePath("notitem"), QByteArray(100, 'x')));
    EXPECT_TRUE(ZItemJsonApi::loadTemplate("notitem", false).isEmpty());
}

TEST(Templates, SaveNeedsANameAndTakesThePicture)
{
    // Without a filename there is nothing to write to, so saving fails.
    EXPECT_FALSE(ZItemJsonApi::saveTemplate({{"label", "x"}}));
    const QImage picture = ItemTest::picture(60, 40);
    ASSERT_TRUE(ZItemJsonApi::saveTemplate(
        {{"filename", "pictured"}, {"hasImage", true}, {"imageBase64", QString::fromLatin1(png(picture).toBase64())}}));
    EXPECT_EQ(ZItemJsonApi::loadTemplateByName("pictured").picture().size(), QSize(60, 40));
}

TEST(Templates, PatchKeepsIconDecorationsAndPictureAndRefreshesTheStore)
{
    ASSERT_TRUE(writeTemplate(richItem(QStringLiteral("films"))));
    const QByteArray before = ZTest::readAll(templatePath("films"));
    const ZItem stored = ZItemJsonApi::loadTemplateByName("films");
    // Reading through the store here loads the template before the patch. The last check of this
    // test then shows that patchTemplate refreshes the store's copy and not just the file.
    ASSERT_EQ(ZItem::getTemplateFromStore("films")->label, stored.label);

    EXPECT_FALSE(ZItemJsonApi::patchTemplate("missing", {{"label", "x"}}));
    QString error;
    EXPECT_FALSE(ZItemJsonApi::patchTemplate("films", {{"labelForeground", "nope"}}, &error));
    EXPECT_TRUE(error.startsWith("labelForeground:"));
    EXPECT_EQ(ZTest::readAll(templatePath("films")), before);

    ASSERT_TRUE(ZItemJsonApi::patchTemplate("films", {{"label", "Films"}}));
    const ZItem patched = ZItemJsonApi::loadTemplateByName("films");
    EXPECT_EQ(patched.label, "Films");
    EXPECT_EQ(png(patched.settings.value("customIcon").value<QImage>()),
        png(stored.settings.value("customIcon").value<QImage>()));
    const QVariantList title = patched.datatagValues.value(Title).toList();
    // The patch names the label alone, so the Title list must come through whole: its text in
    // entry 0 and the three pictures after it.
    ASSERT_EQ(title.size(), 4);
    EXPECT_EQ(title.at(0).toString(), "Dune");
    const QByteArray after = ZTest::readAll(templatePath("films"));
    // Raw bytes are compared, so a picture that was decoded and saved again would fail even if it
    // looked alike.
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(ItemTest::tierBytes(after, tier), ItemTest::tierBytes(before, tier));
    EXPECT_EQ(ZItem::getTemplateFromStore("films")->label, "Films");
}

TEST(Templates, PicturesAndDecorations)
{
    const QString image = ZTest::scratchDir("tmplpic") + "/p.png";
    ASSERT_TRUE(ZTest::writeAll(image, png(ItemTest::picture(90, 30))));
    // No template "newtmpl" has been written before, so the call has to create it.
    ASSERT_TRUE(ZItemJsonApi::setTemplateImageFromFile("newtmpl", image));
    const ZItem created = ZItemJsonApi::loadTemplateByName("newtmpl");
    EXPECT_TRUE(created.hasImage);
    EXPECT_EQ(created.picture().size(), QSize(90, 30));
    EXPECT_FALSE(ZItemJsonApi::getFullImageBytes("newtmpl", true).isEmpty());

    EXPECT_FALSE(ZItemJsonApi::setTemplateFieldDecorationFromFile("newtmpl", QString(), image));
    ASSERT_TRUE(ZItemJsonApi::setTemplateFieldDecorationFromFile("newtmpl", Title, image));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(ZItemJsonApi::getFieldDecorationBytes("newtmpl", Title, true)));
    // The picture comes back as it was set. The copy fitted to 48 pixels would be 48x16.
    EXPECT_EQ(decoded.size(), QSize(90, 30));

    // Eight bytes stand for a damaged template. An absent one may be created, as above, but here
    // the file exists and cannot be read, so writing would destroy whatever it still holds. The
    // call must fail and leave these bytes as they are.
    ASSERT_TRUE(ZTest::writeAll(templatePath("cuttmpl"), QByteArray("ZITM1234")));
    // Set up before the call so that it catches the refusal message.
    LogRecorder log;
    EXPECT_FALSE(ZItemJsonApi::setTemplateImageFromFile("cuttmpl", image));
    EXPECT_TRUE(log.has("refusing to write template \"cuttmpl\" — it exists but is truncated or not a Zelmor item"));
    EXPECT_EQ(ZTest::readAll(templatePath("cuttmpl")), QByteArray("ZITM1234"));
}

} // namespace
