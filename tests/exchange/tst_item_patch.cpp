// Patching items: refused patches change no byte, good ones change only what
// they name and keep the tiers, the custom icon and decoration pictures. The
// notes guard and the notes formats.
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace ExchangeTest;
using ItemTest::itemPath;

namespace {

QByteArray iconBytes(const ZItem& item)
{
    return png(item.settings.value("customIcon").value<QImage>());
}

// Joins a field's pictures into one comparable byte string. Entry 0 of the stored list is the
// field's text, so the loop starts at 1; an absent field yields an empty list and therefore empty
// bytes.
QByteArray decorationBytes(const ZItem& item, const QString& field)
{
    const QVariantList list = item.datatagValues.value(field).toList();
    QByteArray out;
    for (int i = 1; i < list.size(); ++i)
        out += png(list.at(i).value<QImage>());
    return out;
}

// Each test starts from a newly written item "patched" and compares against two references taken
// before its patch: the raw file bytes, to show that nothing changed, and the loaded item, for
// single members.
class ItemPatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeItem(richItem(QStringLiteral("patched"))));
        before = ZTest::readAll(itemPath(QStringLiteral("patched")));
        stored = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
    }
    QByteArray now() const { return ZTest::readAll(itemPath(QStringLiteral("patched"))); }
    // Compares the four tiers as raw bytes, so even a re-encoding that looks the same fails, while
    // icon and decorations are compared after loading because the data around them may change. The
    // Title decoration must still be there, so call this before a patch removes that field.
    void expectPicturesKept()
    {
        const QByteArray after = now();
        for (int tier = 0; tier < 4; ++tier)
            EXPECT_EQ(ItemTest::tierBytes(after, tier), ItemTest::tierBytes(before, tier)) << tier;
        const ZItem item = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
        EXPECT_EQ(iconBytes(item), iconBytes(stored));
        EXPECT_EQ(decorationBytes(item, Title), decorationBytes(stored, Title));
    }

    QByteArray before;
    ZItem stored;
};

TEST_F(ItemPatch, RefusedPatchesNameTheMemberAndChangeNoByte)
{
    // The first string fails at decoding, '@' and spaces being outside the Base64 alphabet. The
    // second decodes well but holds text, so it fails at reading the picture. The two stages have
    // messages of their own.
    const QString notBase64 = QStringLiteral("@@not base64@@");
    const QString notPicture = QString::fromLatin1(QByteArray("plain text").toBase64());
    // Each row pairs a patch with the start of its expected message, which is the path of the
    // refused member, such as settings.volume. The value 4294967296 is 2^32, which a plain cut to
    // 32 bits would turn into 0, so it tests the range check and not the type check.
    const struct
    {
        QJsonObject patch;
        const char* member;
    } rows[] = {
        {{{"label", 5}}, "label:"},
        {{{"hasLabel", "yes"}}, "hasLabel:"},
        {{{"labelForeground", "no-such-colour"}}, "labelForeground:"},
        {{{"labelBackground", ""}}, "labelBackground:"},
        {{{"labelAlignment", 1.5}}, "labelAlignment:"},
        {{{"labelPosition", 4294967296.0}}, "labelPosition:"},
        {{{"labelPosition", "3"}}, "labelPosition:"},
        {{{"datatagValues", 5}}, "datatagValues:"},
        {{{"datatagValues", QJsonObject{{Title, QJsonObject{{"a", 1}}}}}}, "datatagValues.cd76c8f0"},
        {{{"datatagValues", QJsonObject{{"f-list", QJsonArray{"a", 1}}}}}, "datatagValues.f-list:"},
        {{{"settings", QJsonObject{{"volume", QJsonArray{true}}}}}, "settings.volume:"},
        {{{"settings", QJsonObject{{"customIcon", "icon.png"}}}}, "settings.customIcon:"},
        {{{"imageBase64", notBase64}}, "imageBase64: is not Base64"},
        {{{"imageBase64", notPicture}}, "imageBase64: is not a picture"},
        {{{"filename", "other"}}, "filename:"},
        {{{"filename", QJsonValue::Null}}, "filename:"},
        // A sound member does not carry a bad one through.
        {{{"label", "fine"}, {"labelForeground", "#zz0000"}}, "labelForeground:"},
    };
    for (const auto& row : rows) {
        // Fresh for each row, so a message left by an earlier one cannot pass the check.
        QString error;
        EXPECT_FALSE(ZItemJsonApi::patchItem(QStringLiteral("patched"), row.patch, &error))
            << compact(row.patch).toStdString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(row.member))) << error.toStdString();
        EXPECT_EQ(now(), before) << compact(row.patch).toStdString();
    }
    EXPECT_FALSE(QFile::exists(itemPath(QStringLiteral("other"))));
}

// Null resets a plain member or removes a map entry, a value replaces, and the nested objects are
// merged key by key.
TEST_F(ItemPatch, MembersReplaceRemoveOrMerge)
{
    // A value equal to a registered default is left out of the file, so the defaults are emptied
    // first to keep the result independent of earlier registrations.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("patched.itm"),
        {{"label", QJsonValue::Null}, {"labelFont", QJsonValue::Null}, {"imageWidth", 400}, {"targetType", "file"},
            {"datatagValues", QJsonObject{{Title, "Dune Part Two"}, {"f-count", QJsonValue::Null}}},
            {"settings", QJsonObject{{"mediaStart", "00:00:10"}, {"volume", QJsonValue::Null}}}}));
    const ZItem item = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
    EXPECT_TRUE(item.label.isEmpty());
    // Null puts back the value of a newly constructed ZItem.
    EXPECT_EQ(item.labelFont, ZItem().labelFont);
    EXPECT_EQ(item.targetType, "file");
    EXPECT_EQ(item.target, stored.target);
    EXPECT_EQ(item.labelForeground, stored.labelForeground);
    const QVariantList title = item.datatagValues.value(Title).toList();
    // Title was patched with a plain string, yet the list keeps its length: the text in entry 0 is
    // swapped and the three pictures behind it stay.
    ASSERT_EQ(title.size(), 4);
    EXPECT_EQ(title.at(0).toString(), "Dune Part Two");
    EXPECT_FALSE(item.datatagValues.contains("f-count"));
    // Values the patch does not name stay as stored, type included.
    EXPECT_EQ(item.datatagValues.value("f-date"), QVariant(QDate(2021, 10, 22)));
    EXPECT_EQ(item.datatagValues.value("f-list"), stored.datatagValues.value("f-list"));
    // The patch carries text but the setting is a QTime, so "00:00:10" has to come back as ten
    // seconds past midnight and not as a string.
    EXPECT_EQ(item.settings.value("mediaStart"), QVariant(QTime(0, 0, 10)));
    EXPECT_FALSE(item.settings.contains("volume"));
    EXPECT_EQ(item.settings.value("isLink"), QVariant(false));
    expectPicturesKept();
}

TEST_F(ItemPatch, NullObjectsAndRemovedFieldsAndTheCustomIcon)
{
    // Null for the whole settings object keeps the number of settings, and the custom icon with
    // them.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("patched"), {{"settings", QJsonValue::Null}}));
    EXPECT_EQ(ZItemJsonApi::loadZItemByName(QStringLiteral("patched")).settings.keys().size(), stored.settings.size());
    expectPicturesKept();

    // Null for datatagValues goes further: the fields are dropped except Title, which keeps its
    // pictures and loses just its text.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("patched"), {{"datatagValues", QJsonValue::Null}}));
    ZItem item = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
    ASSERT_EQ(item.datatagValues.keys(), QStringList{Title});
    EXPECT_FALSE(item.datatagValues.value(Title).toList().at(0).isValid());
    EXPECT_EQ(decorationBytes(item, Title), decorationBytes(stored, Title));

    // Naming the key itself with null does remove it, pictures included, for a field as well as
    // for the custom icon.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("patched"),
        {{"datatagValues", QJsonObject{{Title, QJsonValue::Null}}},
            {"settings", QJsonObject{{"customIcon", QJsonValue::Null}}}}));
    item = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
    EXPECT_FALSE(item.datatagValues.contains(Title));
    EXPECT_FALSE(item.settings.contains("customIcon"));
}

TEST_F(ItemPatch, PicturesAreRebuiltOnlyFromANewPicture)
{
    // The display picture sent back unchanged is no new picture.
    const QJsonObject withPicture = ZItemJsonApi::loadItem(QStringLiteral("patched"), true);
    ASSERT_TRUE(ZItemJsonApi::patchItem(
        QStringLiteral("patched"), {{"imageBase64", withPicture.value("imageBase64")}, {"label", "same picture"}}));
    expectPicturesKept();

    const QImage other = ItemTest::picture(500, 500, true);
    ASSERT_TRUE(ZItemJsonApi::patchItem(
        QStringLiteral("patched"), {{"imageBase64", QString::fromLatin1(png(other).toBase64())}}));
    const ZItem item = ZItemJsonApi::loadZItemByName(QStringLiteral("patched"));
    EXPECT_EQ(item.fullImage().size(), QSize(500, 500));
    // One tier that differs is enough to show the rebuild. The icon is a picture of its own and
    // must not follow.
    EXPECT_NE(ItemTest::tierBytes(now(), 3), ItemTest::tierBytes(before, 3));
    EXPECT_EQ(iconBytes(item), iconBytes(stored));
}

TEST_F(ItemPatch, RegisteredDefaultsAreNotWritten)
{
    // The default is registered as a list while the patch sends a plain string. "Sea" still counts
    // as equal to the default, so the patch succeeds and no field is stored.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {{Description, QVariantList{QStringLiteral("Sea")}}});
    ASSERT_TRUE(
        ZItemJsonApi::patchItem(QStringLiteral("patched"), {{"datatagValues", QJsonObject{{Description, "Sea"}}}}));
    EXPECT_FALSE(ZItemJsonApi::loadZItemByName(QStringLiteral("patched")).datatagValues.contains(Description));
    // Registrations outlive the test, so they are cleared for the tests that follow.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
}

TEST(ItemPatchMissing, NoFileIsCreated)
{
    QString error;
    EXPECT_FALSE(ZItemJsonApi::patchItem(QStringLiteral("ghost"), {{"label", "x"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(itemPath(QStringLiteral("ghost"))));
}

TEST(ItemNotes, TextBecomesParagraphsAndFormatsAreChecked)
{
    // Outer spaces are trimmed, the blank line splits paragraphs and the single newline becomes a
    // line break: "a" is the first paragraph, "b" and "c" share the second.
    EXPECT_EQ(ZItemJsonApi::notesHtmlFromText(QStringLiteral("  a\n\nb\nc  ")), "<p>a</p><p>b<br>c</p>");
    EXPECT_EQ(ZItemJsonApi::notesHtmlFromText(QStringLiteral("1 < 2")), "<p>1 &lt; 2</p>");
    // Format names are matched by exact case, so "HTML" is not "html" and the input is escaped as
    // plain text instead of being passed on as markup.
    EXPECT_EQ(
        ZItemJsonApi::notesHtml(QStringLiteral("<b>x</b>"), QStringLiteral("HTML")), "<p>&lt;b&gt;x&lt;/b&gt;</p>");
    const QString html
        = ZItemJsonApi::notesHtml(QStringLiteral("<p>see <img src=\"file:///etc/x.png\"> this</p>"), "html");
    EXPECT_FALSE(html.contains("<img", Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains("this"));
    EXPECT_TRUE(ZItemJsonApi::notesHtml(QStringLiteral("**bold** ![i](x.png)"), "markdown").contains("font-weight"));
    EXPECT_FALSE(ZItemJsonApi::notesHtml(QStringLiteral("![i](x.png)"), "markdown").contains("<img"));

    for (const QJsonValue& bad : {QJsonValue("Markdown"), QJsonValue(3), QJsonValue(""), QJsonValue(true)})
        EXPECT_FALSE(ZItemJsonApi::notesFormatError(bad).isEmpty());
    // Null and undefined both count as no format given; QJsonObject::value() returns Undefined for
    // an absent key.
    for (const QJsonValue& good : {QJsonValue(), QJsonValue(QJsonValue::Undefined), QJsonValue("text"),
             QJsonValue("markdown"), QJsonValue("html")})
        EXPECT_TRUE(ZItemJsonApi::notesFormatError(good).isEmpty());
}

TEST(ItemNotes, FingerprintAndTheGuard)
{
    // The two differ in tags, style block and white space but read the same, "Tom & Jerry", so
    // their fingerprints must match.
    const QString a = QStringLiteral("<html><head><style>p{}</style></head><p>Tom &amp; Jerry</p></html>");
    const QString b = QStringLiteral("<div>Tom   &amp;\nJerry</div>");
    EXPECT_EQ(ZItemJsonApi::notesFingerprint(a), ZItemJsonApi::notesFingerprint(b));
    EXPECT_EQ(ZItemJsonApi::notesFingerprint(a).size(), 40);
    EXPECT_EQ(ZItemJsonApi::notesFingerprint(a), ZItemJsonApi::notesFingerprint(a).toLower());
    EXPECT_TRUE(ZItemJsonApi::notesBlank(QStringLiteral("<p> &nbsp; </p>")));

    const auto itemWith = [](const QString& notes, const QString& agentNotes) {
        QJsonObject settings;
        if (!agentNotes.isEmpty())
            settings.insert("agentNotes", agentNotes);
        return QJsonObject{{"datatagValues", QJsonObject{{Notes, notes}}}, {"settings", settings}};
    };
    QString error;
    // Blank notes may be written without a fingerprint, while text without one counts as the
    // user's.
    EXPECT_TRUE(ZItemJsonApi::notesWritableByAgent(itemWith("<p> </p>", ""), &error));
    EXPECT_FALSE(ZItemJsonApi::notesWritableByAgent(itemWith("<p>mine</p>", ""), &error));
    EXPECT_TRUE(error.startsWith("the notes on this item were written by the user"));
    const QString fingerprint = ZItemJsonApi::notesFingerprint("<p>agent text</p>");
    // Added bold leaves the text and so the fingerprint alike, but one more word breaks the match
    // and locks the notes. The error pointer may be null.
    EXPECT_TRUE(ZItemJsonApi::notesWritableByAgent(itemWith("<p>agent <b>text</b></p>", fingerprint), nullptr));
    EXPECT_FALSE(ZItemJsonApi::notesWritableByAgent(itemWith("<p>agent text, edited</p>", fingerprint), nullptr));
}

} // namespace
