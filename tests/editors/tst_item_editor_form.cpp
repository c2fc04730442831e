/*
 * Checks how ZNewItemMainWindow carries an item into its form and back out. Most tests prepare an
 * item, and where needed a template, field definition or environment file in the test library,
 * then build the editor on it, and let populateItemFromUI write the form into a separate ZItem
 * that is compared with what is expected. The library has to be filled before the editor is
 * constructed. Some tests change the form or the editor's members in between, to see which stored
 * values survive, are dropped or are refused. Messages to the user land in the fixture's scripted
 * prompt.
 */
#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZEnvironmentSerializer.h"
#include "ZItem.h"
#include "ZItemSettingTypes.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZSearchBuilderWidget.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

using namespace ItemEditorTest;

namespace {

// GoogleTest builds a new fixture object for each test, so the list of questions asked starts
// afresh, and SetUp resets the library so that templates and definitions written by one test do
// not reach the next.
class ItemEditorForm : public ::testing::Test
{
protected:
    void SetUp() override { resetLibrary(); }
    EditorsTest::ScriptedPrompt prompt;
};

// Key of the title field in datatagValues. The value under it is a list, which is why the tests
// wrap a single title in a QVariantList and read entry 0 back.
const QString TitleUuid = QString::fromLatin1(ZItem::TitleFieldUuid);

TEST_F(ItemEditorForm, ALoadedItemReadsBackIntoAnEqualRecord)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    item->labelPosition = 3;
    item->labelForeground = QColor(10, 20, 30);
    item->labelBackground = QColor(200, 210, 220);
    item->labelAlignment = Qt::AlignLeft | Qt::AlignTop;
    item->settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true},
        {QStringLiteral("isLink"), true}, {QStringLiteral("mediaStop"), QTime(0, 3, 0)}};
    item->datatagValues = {{TitleUuid, QVariantList{QStringLiteral("A title")}}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    // The record starts blank and apart from the item, so what it holds afterwards was put there
    // by populateItemFromUI.
    ZItem record;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_EQ(record.target, item->target);
    EXPECT_EQ(record.targetType, QStringLiteral("media (audio/video)"));
    EXPECT_EQ(record.label, item->label);
    EXPECT_EQ(record.labelPosition, 3);
    EXPECT_EQ(record.labelForeground, item->labelForeground);
    EXPECT_EQ(record.labelBackground, item->labelBackground);
    EXPECT_EQ(record.labelAlignment, item->labelAlignment);
    EXPECT_TRUE(record.hasLabel);
    EXPECT_FALSE(record.hasImage);
    EXPECT_EQ(record.datatagFilename, QStringLiteral("standard"));
    EXPECT_EQ(record.datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("A title"));
    EXPECT_TRUE(record.settings.value(QStringLiteral("openWithZelmor")).toBool());
    EXPECT_TRUE(record.settings.value(QStringLiteral("playInline")).toBool());
    EXPECT_TRUE(record.settings.value(QStringLiteral("isLink")).toBool());
    EXPECT_EQ(record.settings.value(QStringLiteral("mediaStop")).toTime(), QTime(0, 3, 0));
    // A missing key also reads as false here, so this allows the setting to be absent or stored as
    // false. The check after it is stricter and demands that the key is absent.
    EXPECT_FALSE(record.settings.value(QStringLiteral("isPDF")).toBool());
    EXPECT_FALSE(record.settings.contains(QStringLiteral("keepImageInMemory"))); // no picture
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// Label colours another writer left unset: the preview draws no box behind
// the label, as the board does, and the save gives them back unset.
TEST_F(ItemEditorForm, UnsetLabelColoursShowNoBoxAndReadBackUnset)
{
    auto item = mediaItem(QStringLiteral("Unset"));
    item->labelForeground = QColor();
    item->labelBackground = QColor();
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QLabel* preview = editor.settingsWidget->itemLabel_label;
    // The label gets a fixed size and is rendered with grab(), which works without showing the
    // window.
    preview->resize(400, 24);
    const QImage shown = preview->grab().toImage();
    // Sampled near the left edge at half height, taken from the image's own height so that a
    // scaled screen does not shift the row.
    const QRgb edge = shown.pixel(2, shown.height() / 2);
    // An invalid QColor still reports black as its components, so painting with one unchecked
    // would give an opaque, near-black pixel. A transparent or lighter pixel passes.
    EXPECT_FALSE(qAlpha(edge) > 200 && qRed(edge) < 40 && qGreen(edge) < 40 && qBlue(edge) < 40)
        << "a black box behind the label";
    ZItem record;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_FALSE(record.labelBackground.isValid());
    EXPECT_FALSE(record.labelForeground.isValid());
}

TEST_F(ItemEditorForm, LabelAndPictureBothMissingFailTheBlankCheckOutsideTemplates)
{
    auto item = mediaItem(QStringLiteral("Blank"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    // The item has no picture, so unticking its label leaves nothing to display.
    editor.settingsWidget->itemDisplayLabel_checkBox->setChecked(false);
    ZItem record;
    EXPECT_FALSE(editor.populateItemFromUI(&record));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Item Save Error"));
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Both Item Label and Image Can't Be Blank."));

    // Any picture passes.
    editor.itemPixmap = QPixmap::fromImage(solid(QSize(8, 8), Qt::red));
    // The label stays unticked, so the picture alone has to satisfy the check. The same record is
    // filled again after the refused attempt.
    editor.settingsWidget->itemDisplayImage_checkBox->setChecked(true);
    EXPECT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_TRUE(record.hasImage);
    EXPECT_EQ(record.image.size(), QSize(8, 8));
}

TEST_F(ItemEditorForm, ATemplateWithNeitherLabelNorPictureIsFilledWithoutComplaint)
{
    ZItem templ = labelledItem(QStringLiteral("Bare"), QString());
    // Neither label nor picture, the state refused for an ordinary item above. Here the editor is
    // opened on the written template, and filling must succeed without a message.
    templ.hasLabel = false;
    ZNewItemMainWindow editor(writeTemplate(templ), nullptr);
    ZItem record;
    EXPECT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(ItemEditorForm, AValueEqualToTheDefaultIsDroppedUnlessTheTemplateGivesAnother)
{
    // The item's title below equals this definition's default text, which makes it redundant when
    // no template is involved.
    writeOtherDefinition(QStringLiteral("defaults"), QStringLiteral("Default"));
    auto item = mediaItem(QStringLiteral("Plain"));
    item->datatagFilename = QStringLiteral("defaults");
    item->datatagValues = {{TitleUuid, QVariantList{QStringLiteral("Default")}}};
    {
        // The first editor lives only in this block, so it is gone before the template is written
        // and the item is pointed at it.
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        ZItem record;
        ASSERT_TRUE(editor.populateItemFromUI(&record));
        EXPECT_FALSE(record.datatagValues.contains(TitleUuid));
    }
    // Under a template that says otherwise, dropping the default would
    // inherit the template's value: the item keeps it.
    ZItem templ = labelledItem(QStringLiteral("Loud"), QStringLiteral("t"));
    templ.datatagFilename = QStringLiteral("defaults");
    // Three values now compete: the definition's "Default", the template's "From template" and the
    // item's own "Default". Leaving the item's out would turn its title into "From template".
    templ.datatagValues = {{TitleUuid, QVariantList{QStringLiteral("From template")}}};
    writeTemplate(templ);
    // The reference is by the template's label, and it is set before the second editor is built
    // because the editor compares against the template's values.
    item->templateRef = QStringLiteral("Loud");
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZItem record;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_EQ(record.datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("Default"));
    EXPECT_EQ(record.templateRef, QStringLiteral("Loud"));
}

TEST_F(ItemEditorForm, AnEnvironmentRouteRenamedElsewhereKeepsTheStoredRoute)
{
    // The environment file needs only its header here: one route with id r-tour, shown name "Tour"
    // and two waypoints.
    ZEnvironmentData data;
    ZWaypointStruct tour;
    tour.routeName = QStringLiteral("Tour");
    tour.waypointOrder = {QStringLiteral("w1"), QStringLiteral("w2")};
    data.routes = {{QStringLiteral("r-tour"), tour}};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    ZEnvironmentSerializer::writeHeader(out, data);
    // Without the file the form would have no route to offer, so a failed write ends the test
    // here.
    ASSERT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("h.env")), bytes));

    auto item = mediaItem(QStringLiteral("House"));
    item->targetType = QStringLiteral("file");
    // A bare file name, matching the file written into the library's env folder above.
    item->target = QStringLiteral("h.env");
    item->settings
        = {{QStringLiteral("route"), QStringLiteral("r-tour")}, {QStringLiteral("waypoint"), QStringLiteral("w2")}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZItem record;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    // The settings hold the ids of route and waypoint, not the name "Tour" that the route bears.
    EXPECT_EQ(record.settings.value(QStringLiteral("route")).toString(), QStringLiteral("r-tour"));
    EXPECT_EQ(record.settings.value(QStringLiteral("waypoint")).toString(), QStringLiteral("w2"));
    // The item did not set a display mode; the form supplies this one.
    EXPECT_EQ(record.settings.value(QStringLiteral("envDisplayMode")).toString(), QStringLiteral("window"));

    // The route now bears another name in the environment.
    editor.envRoutes[QStringLiteral("r-tour")].routeName = QStringLiteral("Renamed");
    // This record arrives with its own route and waypoint. After the rename they must stay "old"
    // and "o", neither erased nor replaced by r-tour and w2.
    ZItem older;
    older.settings
        = {{QStringLiteral("route"), QStringLiteral("old")}, {QStringLiteral("waypoint"), QStringLiteral("o")}};
    ASSERT_TRUE(editor.populateItemFromUI(&older));
    EXPECT_EQ(older.settings.value(QStringLiteral("route")).toString(), QStringLiteral("old"));
    EXPECT_EQ(older.settings.value(QStringLiteral("waypoint")).toString(), QStringLiteral("o"));
}

TEST_F(ItemEditorForm, AWebsiteTurnedIntoAFileLosesItsCustomIcon)
{
    auto item = mediaItem(QStringLiteral("Site"));
    item->targetType = QStringLiteral("website/webvideo");
    item->target = QStringLiteral("https://example.org/");
    item->settings = {{QStringLiteral("customIcon"), solid(QSize(16, 16), Qt::green)}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    EXPECT_TRUE(editor.hasCustomBadge);
    // A copy of the item, so the icon is in the record from the start. The last check therefore
    // proves that the key is taken out of an existing record, not merely left unwritten.
    ZItem record = *item;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_FALSE(record.settings.value(QStringLiteral("customIcon")).value<QImage>().isNull());
    // Only the type changes; the icon is not cleared by hand, so its removal follows from the
    // type.
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_FALSE(record.settings.contains(QStringLiteral("customIcon")));
}

TEST_F(ItemEditorForm, ACapturedPositionBecomesTheStartWhenAlwaysOpenAtThisViewIsTicked)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    // No mediaStart is given. It has to be derived from the captured position: 90000 ms are 90
    // seconds, so the start becomes 0:01:30.
    item->settings = {{QStringLiteral("openWithZelmor"), true},
        {QStringLiteral("thumbState"), QVariantMap{{QStringLiteral("playbackMs"), qint64(90000)}}},
        {QStringLiteral("useThumbPosition"), true}};
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    ZItem record;
    ASSERT_TRUE(editor.populateItemFromUI(&record));
    EXPECT_EQ(record.settings.value(QStringLiteral("mediaStart")).toTime(), QTime(0, 1, 30));
    // The tick and the captured position themselves must also survive the save, beside the start
    // time derived from them.
    EXPECT_TRUE(record.settings.value(QStringLiteral("useThumbPosition")).toBool());
    EXPECT_EQ(
        record.settings.value(QStringLiteral("thumbState")).toMap().value(QStringLiteral("playbackMs")).toLongLong(),
        90000);
}

// The form writes each setting it writes in the type the settings table
// declares, the table a patch from outside types its settings by, for
// every kind of target.
TEST_F(ItemEditorForm, EverySettingTheFormWritesIsDeclaredInItsTypeForEveryKindOfTarget)
{
    // The stored type names, each with a target that suits it. The last two have no target.
    const struct
    {
        const char* type;
        const char* target;
    } kinds[] = {
        {"media (audio/video)", "/media/clip.ogg"},
        {"document/e-book", "/books/novel.epub"},
        {"website/webvideo", "https://example.org/page"},
        {"3d model", "/models/cube.glb"},
        {"document/pdf", "/docs/paper.pdf"},
        {"file", "/boards/tour.env"},
        {"item search", ""},
        {"none", ""},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        auto item = mediaItem(QStringLiteral("Kind"));
        item->targetType = QLatin1String(kind.type);
        item->target = QLatin1String(kind.target);
        // Each kind starts with a captured state and the open-inside setting, so the settings that
        // depend on them can be written too.
        item->settings = {{QStringLiteral("thumbState"), QVariantMap{{QStringLiteral("page"), 4}}},
            {QStringLiteral("openWithZelmor"), true}};
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        // A picture is supplied because some settings, such as keepImageInMemory, are left out
        // without one.
        editor.itemPixmap = QPixmap::fromImage(solid(QSize(8, 8), Qt::red));
        ZItem record;
        ASSERT_TRUE(editor.populateItemFromUI(&record));
        // A search item also stores its search criteria among the settings. Those keys are
        // collected here and skipped below; for the other kinds the hash is empty and nothing is
        // skipped.
        const QHash<QString, QVariant> criteria = QLatin1String(kind.type) == QLatin1String("item search")
            ? editor.searchBuilder->toSettingsHash()
            : QHash<QString, QVariant>();
        for (auto it = record.settings.cbegin(); it != record.settings.cend(); ++it) {
            if (criteria.contains(it.key()))
                continue;
            // Adds the key to the failure message, beneath the kind of target traced above.
            SCOPED_TRACE(it.key().toStdString());
            // Needed beside the next check: an invalid QVariant also has the unknown type, so an
            // undeclared key holding one would compare equal there.
            EXPECT_NE(ZItemSettingTypes::declaredType(it.key()), int(QMetaType::UnknownType));
            EXPECT_EQ(it.value().typeId(), ZItemSettingTypes::declaredType(it.key()));
        }
    }
}

} // namespace
