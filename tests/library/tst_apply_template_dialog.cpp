/*
 * Drives the dialog that applies a template to an item and checks which boxes it offers, what it
 * previews, what it reports back and how it is laid out. A test writes a field definition to disk,
 * fills item and templ, and then calls open(), which builds the dialog from them; a later change
 * to either is followed by another open(). Fields are found by the UUIDs that writeDefinition()
 * returns. The user's choices are read through overrides(), replaceImage() and showImage(), while
 * the item itself stays untouched. Two tables hold the rules for the text and decoration boxes and
 * for the picture box.
 */
#include "ZApplyTemplateDialog.h"
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZItem.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stored values carry pictures as images too; these can be made before the
// application object exists (the case tables are built then).
QImage picture(QColor colour)
{
    QImage pixmap(20, 10, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled, so the fill is what makes pictures of
    // two colours reliably different.
    pixmap.fill(colour);
    return pixmap;
}

QImage image(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    return picture;
}

// Writes a definition of fields named as given (each default value
// "<name> default") and returns their UUIDs by name.
QHash<QString, QString> writeDefinition(const QString& name, const QStringList& fields)
{
    QHash<QString, QString> uuids;
    QList<ZTreeItem*> rows;
    for (const QString& field : fields) {
        // The rows have no parent, so this function owns them and frees them once the file is
        // saved.
        auto* row = new ZTreeItem(nullptr);
        row->setData(field, 0, Qt::EditRole);
        // Column 0 holds the field's name and column 1 its default value. The Boxes table relies
        // on this exact wording: "Field default" stands there for a value equal to the default.
        row->setData(field + QStringLiteral(" default"), 1, Qt::EditRole);
        // The UUID belongs to the row object, so it has to be noted before the rows are deleted.
        // Tests look it up by name instead of expecting a fixed one.
        uuids.insert(field, row->fieldUuid);
        rows << row;
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(ZDtgRecords::saveFile(
        libraryFolder(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg")), rows, false));
    qDeleteAll(rows);
    return uuids;
}

// Holds the two sides and the dialog between them. Both sides start out empty and share one layout
// name, so a test sets only what it is about.
class ApplyTemplate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests write different definitions under the one name "fields", so the tree model stores
        // are reset before each of them.
        ZTestHooks::resetTreeModelStores();
        ZPrompt::setHandler(std::make_unique<ZScriptedPrompt>());
        item = std::make_shared<ZItem>();
        templ = std::make_shared<ZItem>();
        item->datatagFilename = QStringLiteral("fields");
        templ->datatagFilename = QStringLiteral("fields");
    }
    void TearDown() override
    {
        // The dialog goes first, while the scripted prompt handler is still in place for anything
        // it might ask as it closes.
        dialog.reset();
        ZPrompt::setHandler(nullptr);
    }

    // Builds and shows a dialog for the current item and templ. A second call replaces the first
    // dialog, so row pointers and references taken before it must not be used afterwards.
    ZApplyTemplateDialog& open()
    {
        dialog = std::make_unique<ZApplyTemplateDialog>(item, templ, QStringLiteral("Base"));
        dialog->show();
        // Handles the pending show and layout events; without this, visibility and geometry could
        // be read before they are settled.
        ZTest::pump();
        return *dialog;
    }
    // Finds a field's boxes by UUID and returns null when the dialog has no such row. The pointer
    // is good only as long as the current dialog.
    const ZApplyTemplateDialog::FieldRow* rowFor(const QString& uuid) const
    {
        for (const auto& row : dialog->fieldRows())
            if (row.uuid == uuid)
                return &row;
        return nullptr;
    }
    QString shownValue(const QString& uuid) const
    {
        const auto* row = rowFor(uuid);
        // siblingAtColumn() belongs to QModelIndex, hence the conversion. A missing row gives a
        // null text, which fails against any non-empty expectation.
        return row ? QModelIndex(row->index).siblingAtColumn(1).data(Qt::DisplayRole).toString() : QString();
    }

    std::shared_ptr<ZItem> item;
    std::shared_ptr<ZItem> templ;
    std::unique_ptr<ZApplyTemplateDialog> dialog;
};

// One situation of template and item for a single field, with the expected state of its two boxes.
// Each pair of flags is enabled, then checked.
struct BoxCase
{
    // Becomes the test's suffix, so it must be unique and made of letters, digits and underscores.
    const char* name;
    QVariant templateValue; // invalid: none
    QVariant itemValue;
    bool textEnabled, textChecked, decorationEnabled, decorationChecked;
    const char* textTip;
    const char* decorationTip;
};

// ApplyTemplate already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Boxes : public ApplyTemplate, public ::testing::WithParamInterface<BoxCase>
{
};

TEST_P(Boxes, FollowWhatEachSideHas)
{
    const BoxCase c = GetParam();
    const auto uuids = writeDefinition(QStringLiteral("fields"), {QStringLiteral("Field")});
    const QString uuid = uuids.value(QStringLiteral("Field"));
    // An invalid value is not inserted at all, so "none" means a missing key and not a key with an
    // empty value.
    if (c.templateValue.isValid())
        templ->datatagValues.insert(uuid, c.templateValue);
    if (c.itemValue.isValid())
        item->datatagValues.insert(uuid, c.itemValue);
    open();
    const auto* row = rowFor(uuid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text->isEnabled(), c.textEnabled);
    EXPECT_EQ(row->text->isChecked(), c.textChecked);
    EXPECT_EQ(row->decoration->isEnabled(), c.decorationEnabled);
    EXPECT_EQ(row->decoration->isChecked(), c.decorationChecked);
    // The tips contain a dash outside ASCII, so they are read as UTF-8.
    EXPECT_EQ(row->text->toolTip(), QString::fromUtf8(c.textTip));
    EXPECT_EQ(row->decoration->toolTip(), QString::fromUtf8(c.decorationTip));
    // Boxes that cannot be changed say nothing about what is replaced.
    EXPECT_TRUE(dialog->overrides().isEmpty());

    // Each row with an enabled text box expects it unticked at first, so a single click ticks it.
    if (c.textEnabled) {
        QTest::mouseClick(row->text, Qt::LeftButton);
        ASSERT_TRUE(dialog->overrides().contains(uuid));
        EXPECT_TRUE(dialog->overrides().value(uuid).overrideText);
        // In itemLacksDecoration the decoration box is ticked but disabled. It must still not be
        // reported, since nothing of the item's is being replaced there.
        EXPECT_FALSE(dialog->overrides().value(uuid).overrideDecoration);
    }
}

// Entry 0 is the text and entry 1 the decoration. The item's list below has another text and
// another colour, so the two sides differ in both parts.
const QVariantList TextAndPicture{QStringLiteral("T text"), picture(Qt::red)};
const QVariantList ItemTextAndPicture{QStringLiteral("own text"), picture(Qt::blue)};

// The rows follow one rule per part. If both sides have it, the box is enabled and unticked; if
// only the template has it, the box is disabled and ticked; if the template lacks it, the box is
// disabled and unticked. A value equal to the field's default counts as none on either side, so
// "Field default" in the item behaves like no value.
INSTANTIATE_TEST_SUITE_P(ApplyTemplate, Boxes,
    ::testing::Values(
        BoxCase{"templateHasNothing", QVariant(), QVariantList{QStringLiteral("own")}, false, false, false, false,
            "The template has no value for this field.", "The template has no value for this field."},
        BoxCase{"templateEqualsDefault", QVariantList{QStringLiteral("Field default")}, QVariantList{"own"}, false,
            false, false, false, "The template has no value for this field.",
            "The template has no value for this field."},
        BoxCase{"itemHasNothing", TextAndPicture, QVariant(), false, true, false, true,
            "This item has no value here — the template's value is used.",
            "This item has no value here — the template's value is used."},
        BoxCase{"itemHasOnlyTheDefault", QVariantList{QStringLiteral("T text")}, QVariantList{"Field default"}, false,
            true, false, false, "This item has no value here — the template's value is used.",
            "This item has no value here — the template's value is used."},
        BoxCase{"bareTemplateValue", QStringLiteral("bare"), QVariantList{QStringLiteral("own")}, true, false, false,
            false, "Replace this item's value with the template's.", "This field has no separate decoration."},
        BoxCase{"bothHaveBoth", TextAndPicture, ItemTextAndPicture, true, false, true, false,
            "Replace this item's text with the template's.", "Replace this item's decoration with the template's."},
        BoxCase{"itemLacksDecoration", TextAndPicture, QVariantList{QStringLiteral("own")}, true, false, false, true,
            "Replace this item's text with the template's.",
            "This item has no decoration here — the template's is used."},
        BoxCase{"itemLacksText", TextAndPicture, QVariantList{QString(), picture(Qt::blue)}, false, true, true, false,
            "This item's text is empty — the template's text is used.",
            "Replace this item's decoration with the template's."},
        BoxCase{"templateLacksText", QVariantList{QString(), picture(Qt::red)}, ItemTextAndPicture, false, false, true,
            false, "The template has no text for this field.", "Replace this item's decoration with the template's."},
        BoxCase{"templateLacksDecoration", QVariantList{QStringLiteral("T text")}, ItemTextAndPicture, true, false,
            false, false, "Replace this item's text with the template's.",
            "The template has no decoration for this field."}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// One combination of pictures, with the box it should give and what the dialog reports after a
// click.
struct PictureCase
{
    const char* name;
    bool templateImage;
    bool itemImage;
    // Goes into hasImage, which is separate from whether the item holds a picture:
    // itemShowsNoOwnPicture has it set with no picture of its own.
    bool itemShowsImage;
    bool visible, enabled, checked;
    const char* text;
    const char* tip;
    // Where the box is hidden or disabled there is no click, so both of these stay false.
    bool replaceWhenTicked, showWhenTicked;
};

class PictureBox : public ApplyTemplate, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P(PictureBox, MeansWhatTheItemsOwnPictureAllows)
{
    const PictureCase c = GetParam();
    writeDefinition(QStringLiteral("fields"), {QStringLiteral("Field")});
    if (c.templateImage)
        templ->image = image(40, 30);
    if (c.itemImage)
        item->image = image(30, 30);
    item->hasImage = c.itemShowsImage;
    open();
    QCheckBox* box = dialog->pictureCheckBox();
    EXPECT_EQ(box->isVisible(), c.visible);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(box->toolTip(), QString::fromUtf8(c.tip));
    // Checked before the click for each row, also where the box starts ticked: that tick tells the
    // user what happens anyway and is not a choice to report.
    EXPECT_FALSE(dialog->replaceImage());
    EXPECT_FALSE(dialog->showImage());
    // The click aims at the indicator near the left edge. The default point is the widget's
    // centre, which may lie beyond the label when the box is stretched.
    if (c.visible && c.enabled)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // The same box has two meanings. With a picture of the item's own a tick reports
    // replaceImage(); when the item shows none it reports showImage().
    EXPECT_EQ(dialog->replaceImage(), c.replaceWhenTicked);
    EXPECT_EQ(dialog->showImage(), c.showWhenTicked);
}

INSTANTIATE_TEST_SUITE_P(ApplyTemplate, PictureBox,
    ::testing::Values(PictureCase{"templateChainHasNone", false, true, true, false, false, false, "", "", false, false},
        PictureCase{"itemShowsNoOwnPicture", true, false, true, true, false, true,
            "Template image will be shown (this item has no image of its own)", "", false, false},
        PictureCase{"itemShowsNoPicture", true, false, false, true, true, false,
            "Display the template's image on this item", "This item currently displays no image.", false, true},
        PictureCase{"itemHasItsOwn", true, true, true, true, true, false,
            "Replace this item's image with the template's image", "Unchecked, the item keeps the image it has now.",
            true, false}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST_F(ApplyTemplate, TickingTextPreviewsTheTemplatesText)
{
    const auto uuids = writeDefinition(
        QStringLiteral("fields"), {QStringLiteral("Title"), QStringLiteral("Inherited"), QStringLiteral("Untouched")});
    const QString title = uuids.value(QStringLiteral("Title"));
    templ->datatagValues.insert(title, QVariantList{QStringLiteral("Template title")});
    item->datatagValues.insert(title, QVariantList{QStringLiteral("Own title")});
    templ->datatagValues.insert(
        uuids.value(QStringLiteral("Inherited")), QVariantList{QStringLiteral("From template")});
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Apply Template: Base"));
    // The three fields show the order of precedence: the item's own value, then the template's for
    // Inherited, then the definition's default for Untouched.
    EXPECT_EQ(shownValue(title), QStringLiteral("Own title"));
    EXPECT_EQ(shownValue(uuids.value(QStringLiteral("Inherited"))), QStringLiteral("From template"));
    EXPECT_EQ(shownValue(uuids.value(QStringLiteral("Untouched"))), QStringLiteral("Untouched default"));
    // defaultValues() still gives the definition's default although both sides have a value for
    // this field.
    EXPECT_EQ(dialog->defaultValues().value(title).toList().value(0), QStringLiteral("Title default"));

    QTest::mouseClick(rowFor(title)->text, Qt::LeftButton);
    EXPECT_EQ(shownValue(title), QStringLiteral("Template title"));
    // The second click unticks the box, and the preview has to return to the item's own text.
    QTest::mouseClick(rowFor(title)->text, Qt::LeftButton);
    EXPECT_EQ(shownValue(title), QStringLiteral("Own title"));
    // The item itself is not touched.
    EXPECT_EQ(item->datatagValues.value(title).toList().value(0), QStringLiteral("Own title"));
}

// A bare value under the template (a hierarchy choice's row ID is stored
// so) shows in the preview like any other.
TEST_F(ApplyTemplate, PreviewKeepsBareTemplateValues)
{
    const auto uuids = writeDefinition(QStringLiteral("fields"), {QStringLiteral("Choice")});
    // The text is stored without a list around it, so a preview that took entry 0 of a list would
    // show nothing here.
    templ->datatagValues.insert(uuids.value(QStringLiteral("Choice")), QStringLiteral("bare choice"));
    open();
    EXPECT_EQ(shownValue(uuids.value(QStringLiteral("Choice"))), QStringLiteral("bare choice"));
}

TEST_F(ApplyTemplate, BoxesSitBesideTheirRows)
{
    const auto uuids = writeDefinition(QStringLiteral("fields"), {"A", "B", "C"});
    open();
    ZTest::pump();
    ASSERT_EQ(dialog->fieldRows().size(), 3);
    ZTreeView* tree = dialog->tree();
    for (const auto& row : dialog->fieldRows()) {
        // The row's index belongs to the source model, while the tree displays the proxy;
        // visualRect() needs the proxy's index.
        const QRect rect = tree->visualRect(tree->proxyModel()->mapFromSource(row.index));
        // Boxes and tree rows lie in different widgets, so both centres are turned into global
        // coordinates before they are compared.
        const QPoint rowCentre = tree->viewport()->mapToGlobal(rect.center());
        const QPoint boxCentre = row.text->mapToGlobal(QPoint(9, 9));
        // One pixel is allowed for rounding: a row 20 pixels high from y = 0 has its centre at
        // 9.5, and QRect::center() gives 9.
        EXPECT_LE(std::abs(rowCentre.y() - boxCentre.y()), 1);
        EXPECT_EQ(row.text->geometry().left(), 14);
        EXPECT_EQ(row.decoration->geometry().left(), 62);
        EXPECT_EQ(row.text->size(), QSize(18, 18));
        EXPECT_TRUE(row.text->isVisible());
    }
}

TEST_F(ApplyTemplate, BoxesFollowTheirRowsWhenAGroupIsFoldedOrOpened)
{
    // A group of two fields above a third: folding the group moves the third
    // field's row up, and its boxes must move with it.
    auto* group = new ZTreeItem(nullptr);
    // writeDefinition() makes flat lists, so the nested definition is built by hand.
    group->setData(QStringLiteral("Group"), 0, Qt::EditRole);
    QHash<QString, QString> uuids;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto* child = new ZTreeItem(group);
        child->setData(name, 0, Qt::EditRole);
        child->setData(name + QStringLiteral(" default"), 1, Qt::EditRole);
        // Passing the group to the constructor is followed by appendChild(), so that the link
        // exists from the child's side and from the group's.
        group->appendChild(child);
        uuids.insert(name, child->fieldUuid);
    }
    auto* last = new ZTreeItem(nullptr);
    last->setData(QStringLiteral("C"), 0, Qt::EditRole);
    last->setData(QStringLiteral("C default"), 1, Qt::EditRole);
    uuids.insert(QStringLiteral("C"), last->fieldUuid);
    ASSERT_TRUE(ZDtgRecords::saveFile(
        libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("fields.dtg")), {group, last}, false));
    delete group;
    delete last;
    open();
    ZTest::pump();
    ZTreeView* tree = dialog->tree();
    const auto* c = rowFor(uuids.value(QStringLiteral("C")));
    ASSERT_TRUE(c);
    // The group is reached from C: both are top-level rows and the group is the first. The index
    // is mapped to the proxy because collapse() and expand() act on the tree's own model.
    const QModelIndex groupIndex = tree->proxyModel()->mapFromSource(QModelIndex(c->index).siblingAtRow(0));
    const auto besideItsRow = [&](const auto* row) {
        const QRect rect = tree->visualRect(tree->proxyModel()->mapFromSource(row->index));
        return std::abs(tree->viewport()->mapToGlobal(rect.center()).y() - row->text->mapToGlobal(QPoint(9, 9)).y())
            <= 1;
    };
    // Folding comes first, then opening, so the boxes have to follow in both directions.
    for (const bool folded : {true, false}) {
        SCOPED_TRACE(folded ? "folded" : "opened again");
        if (folded)
            tree->collapse(groupIndex);
        else
            tree->expand(groupIndex);
        ZTest::pump();
        EXPECT_TRUE(besideItsRow(c));
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            const auto* child = rowFor(uuids.value(name));
            // The fields of a folded group keep their entries in fieldRows(); just their boxes are
            // hidden.
            ASSERT_TRUE(child);
            EXPECT_EQ(child->text->isVisible(), !folded) << qPrintable(name);
            // Rows inside a folded group have no rectangle on screen, so there is no position to
            // compare.
            if (!folded) {
                EXPECT_TRUE(besideItsRow(child)) << qPrintable(name);
            }
        }
    }
}

TEST_F(ApplyTemplate, TallDefinitionsStopAtSixteenHundredPixels)
{
    QStringList many;
    // 150 rows pass 1600 pixels as soon as a row is higher than about 10.7 pixels, so the limit is
    // reached with ordinary row heights.
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral("Field %1").arg(i);
    writeDefinition(QStringLiteral("fields"), many);
    open();
    ZTest::pump();
    EXPECT_EQ(dialog->tree()->minimumHeight(), ZApplyTemplateDialog::MaxTreeHeight);
    // The column of boxes must be as high as the tree, or the boxes could not stand beside the
    // lower rows.
    EXPECT_EQ(dialog->checkColumn()->minimumHeight(), ZApplyTemplateDialog::MaxTreeHeight);

    // A short one asks for its rows only.
    writeDefinition(QStringLiteral("short"), {"A", "B"});
    item->datatagFilename = QStringLiteral("short");
    templ->datatagFilename = QStringLiteral("short");
    open();
    ZTest::pump();
    EXPECT_LT(dialog->tree()->minimumHeight(), 200);
    // More than the header's height means that some room is asked for the rows as well.
    EXPECT_GT(dialog->tree()->minimumHeight(), dialog->tree()->header()->height());
}

TEST_F(ApplyTemplate, DifferentLayoutsShowANoteAndTheItemsFields)
{
    writeDefinition(QStringLiteral("fields"), {"Mine"});
    writeDefinition(QStringLiteral("other"), {"Theirs", "More"});
    templ->datatagFilename = QStringLiteral("other");
    open();
    ASSERT_TRUE(dialog->layoutNote());
    EXPECT_TRUE(dialog->layoutNote()->text().contains(QStringLiteral("(fields) than the template (other)")));
    // The item's definition has one field and the template's two, so the count shows whose layout
    // is used.
    EXPECT_EQ(dialog->fieldRows().size(), 1);
    EXPECT_EQ(dialog->fieldRows().at(0).index.data().toString(), QStringLiteral("Mine"));

    // Without a layout of its own the item shows the template's.
    item->datatagFilename.clear();
    open();
    // With no layout of its own the item has nothing that differs from the template's, so the note
    // is absent and the template's two fields appear.
    EXPECT_FALSE(dialog->layoutNote());
    EXPECT_EQ(dialog->fieldRows().size(), 2);
}

TEST_F(ApplyTemplate, NoLayoutMeansNoFieldsButThePictureStillWorks)
{
    item->datatagFilename.clear();
    templ->datatagFilename.clear();
    templ->image = image(20, 20);
    open();
    EXPECT_EQ(dialog->tree()->model()->rowCount(), 0);
    EXPECT_TRUE(dialog->fieldRows().isEmpty());
    EXPECT_TRUE(dialog->overrides().isEmpty());
    QTest::mouseClick(
        dialog->pictureCheckBox(), Qt::LeftButton, {}, QPoint(6, dialog->pictureCheckBox()->height() / 2));
    // hasImage is not set here, so this relies on a new item showing no picture, as in the
    // itemShowsNoPicture row.
    EXPECT_TRUE(dialog->showImage());
}

TEST_F(ApplyTemplate, ALayoutNameThatIsNoFileNameOpensNothing)
{
    writeDefinition(QStringLiteral("fields"), {"A"});
    // Seen from the dtg folder this path leads back to the fields.dtg just written. An empty tree
    // therefore means that the name was turned down, not that the file was missing, and that the
    // template's valid layout was not used instead.
    item->datatagFilename = QStringLiteral("../dtg/fields");
    open();
    EXPECT_EQ(dialog->tree()->model()->rowCount(), 0);
}

} // namespace
