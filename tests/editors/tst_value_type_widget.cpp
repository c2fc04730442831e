/*
 * Works a ZValueTypeWidget through its own controls against a small tree and checks both
 * directions: Set Current turns the form into a property hash on the selected value cells, and
 * Load from Current turns a cell's hash back into a form. Tables of cases feed the parameterised
 * tests, which share one fixture. The combo entry takes a longer path, because an unsaved list
 * must first be saved through scripted dialogs before its file name can go into the cell. The last
 * tests cover the panel's list: its unsaved sign, opening, sorting and the enabling of controls.
 */
#include "ValueListTestSupport.h"
#include "ZDataRoot.h"
#include "ZValueTypeWidget.h"
#include "tst_tree_view_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>

#include <functional>

namespace {

class ValueTypePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ViewTest::load(tree, ViewTest::fixtureRows());
        panel.treeView = &tree;
        selectValues({QStringLiteral("gamma")});
    }
    // Selects the value cells, in column 1, of the named rows. The first name also becomes the
    // current cell; NoUpdate keeps that step from changing the selection just built. Clearing
    // resets the current cell too, so an empty list leaves none.
    void selectValues(const QStringList& names)
    {
        tree.selectionModel()->clear();
        for (const QString& name : names)
            tree.selectionModel()->select(ViewTest::viewIndex(tree, name, 1), QItemSelectionModel::Select);
        if (!names.isEmpty())
            tree.selectionModel()->setCurrentIndex(
                ViewTest::viewIndex(tree, names.first(), 1), QItemSelectionModel::NoUpdate);
    }
    QVariantHash written(const QString& name) { return ViewTest::find(tree, name)->cell(1).typeProperties; }

    // Members are destroyed in reverse order, so the panel goes before the tree it points to, and
    // the prompt outlives both.
    EditorsTest::ScriptedPrompt prompt;
    ViewTest::TestView tree;
    ZValueTypeWidget panel;
};

using Hash = QVariantHash;
QVariant s(const char* text)
{
    return QString::fromLatin1(text);
}

struct SetCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits or underscores.
    const char* name;
    std::function<void(ZValueTypeWidget&)> form;
    Hash expected;
};

class ValueTypeSetCurrent : public ValueTypePanel, public ::testing::WithParamInterface<SetCase>
{
};

// The whole hash is compared, so a key too many fails just as a missing one does.
TEST_P(ValueTypeSetCurrent, WritesExactlyTheFormsProperties)
{
    GetParam().form(panel);
    // Created after the form is filled in, so that only signals sent by the click are counted.
    QSignalSpy changed(&panel, &ZValueTypeWidget::indexChanged);
    panel.value_setCurrent_pushButton->click();
    EXPECT_EQ(written(QStringLiteral("gamma")), GetParam().expected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tree.undoStack()->text(tree.undoStack()->count() - 1), QStringLiteral("Change Value Data Type"));
}

// Each form starts from a fresh panel, which is why the first case can do nothing and still expect
// single-line text. Values a form leaves alone show up as the panel's starting ones, such as
// numDec 0, min 0.0 and max 10.0.
INSTANTIATE_TEST_SUITE_P(Table, ValueTypeSetCurrent,
    ::testing::Values(SetCase{"singleLine", [](ZValueTypeWidget&) {},
                          Hash{{"type", s("text")}, {"numlines", s("single")}}},
        SetCase{"delimited", [](ZValueTypeWidget& p) { p.value_comboBox->setCurrentIndex(2); },
            Hash{{"type", s("text")}, {"numlines", s("delim")}}},
        SetCase{"currencyWithKAndB",
            [](ZValueTypeWidget& p) {
                p.value_comboBox->setCurrentIndex(4);
                p.valueNum_numDec_spinBox->setValue(2);
                p.valueNum_min_doubleSpinBox->setValue(-5);
                p.valueNum_max_doubleSpinBox->setValue(1000);
                p.valueNum_currency_radioButton->setChecked(true);
                p.valueNum_thousand_checkBox->setChecked(true);
                p.valueNum_billion_checkBox->setChecked(true);
            },
            Hash{{"type", s("number")}, {"numDec", 2}, {"min", -5.0}, {"max", 1000.0}, {"display", s("currency")},
                {"k", true}, {"m", false}, {"b", true}, {"visaid", false}}},
        SetCase{"percentageHasNoAbbreviations",
            [](ZValueTypeWidget& p) {
                p.value_comboBox->setCurrentIndex(4);
                // This tick must have no effect: k, m and b are written for currency, and the
                // percentage hash expected below has none of them.
                p.valueNum_thousand_checkBox->setChecked(true);
                p.valueNum_percentage_radioButton->setChecked(true);
                p.valueNum_visAid_checkBox->setChecked(true);
                p.valueNum_slider_radioButton->setChecked(true);
            },
            Hash{{"type", s("number")}, {"numDec", 0}, {"min", 0.0}, {"max", 10.0}, {"display", s("percent")},
                {"visaid", true}, {"vis", s("slider")}}},
        SetCase{"visualAidOff",
            [](ZValueTypeWidget& p) {
                // With the visual aid off the hash holds visaid as false and no vis key at all;
                // the case above, with it on, has both.
                p.value_comboBox->setCurrentIndex(4);
                p.valueNum_ratio_radioButton->setChecked(true);
            },
            Hash{{"type", s("number")}, {"numDec", 0}, {"min", 0.0}, {"max", 10.0}, {"display", s("ratio")},
                {"visaid", false}}},
        SetCase{"dateTime",
            [](ZValueTypeWidget& p) {
                p.value_comboBox->setCurrentIndex(5);
                p.valueDateTime_calendarpopup_checkBox->setChecked(true);
            },
            Hash{{"type", s("datetime")}, {"format", s("hh:mm:ss MMMM dd, yyyy")}, {"calendarpopup", true}}},
        SetCase{"web", [](ZValueTypeWidget& p) { p.value_comboBox->setCurrentIndex(6); }, Hash{{"type", s("web")}}},
        SetCase{"item", [](ZValueTypeWidget& p) { p.value_comboBox->setCurrentIndex(7); }, Hash{{"type", s("item")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValueTypePanel, TwoCellsChangeInOneUndoStep)
{
    selectValues({QStringLiteral("alpha"), QStringLiteral("gamma")});
    panel.value_comboBox->setCurrentIndex(7);
    // Counted from here, so that anything already on the stack does not matter. Two changed cells
    // must add 1, not 2, and a single undo must bring back alpha's old hash.
    const int before = tree.undoStack()->count();
    const Hash oldAlpha = written(QStringLiteral("alpha"));
    panel.value_setCurrent_pushButton->click();
    EXPECT_EQ(tree.undoStack()->count(), before + 1);
    EXPECT_EQ(written(QStringLiteral("alpha")).value(QStringLiteral("type")), s("item"));
    EXPECT_EQ(written(QStringLiteral("gamma")).value(QStringLiteral("type")), s("item"));
    tree.undoStack()->undo();
    EXPECT_EQ(written(QStringLiteral("alpha")), oldAlpha);
}

// Set Current types values only: a field name selected with its value (a
// click on the row selects both) keeps its text and its type.
TEST_F(ValueTypePanel, ANameCellSelectedWithItsValueKeepsItsType)
{
    selectValues({QStringLiteral("gamma")});
    // This plain QModelIndex is read again after the click, which works only as long as setting a
    // type does not insert, remove or move rows.
    const QModelIndex name = ViewTest::viewIndex(tree, QStringLiteral("gamma"), 0);
    tree.selectionModel()->select(name, QItemSelectionModel::Select);
    const Hash nameBefore = ViewTest::find(tree, QStringLiteral("gamma"))->cell(0).typeProperties;
    const QString nameText = name.data(Qt::DisplayRole).toString();
    panel.value_comboBox->setCurrentIndex(5);
    panel.value_setCurrent_pushButton->click();
    EXPECT_EQ(written(QStringLiteral("gamma")).value(QStringLiteral("type")), s("datetime"));
    EXPECT_EQ(ViewTest::find(tree, QStringLiteral("gamma"))->cell(0).typeProperties, nameBefore);
    EXPECT_EQ(name.data(Qt::DisplayRole).toString(), nameText);

    // Only the name selected: nothing to type, nothing on the undo stack.
    tree.selectionModel()->clear();
    // Now column 0 is the whole selection, and the clear above has removed the current cell as
    // well, so no value cell can be picked up from either.
    tree.selectionModel()->select(name, QItemSelectionModel::Select);
    const int steps = tree.undoStack()->count();
    panel.value_setCurrent_pushButton->click();
    EXPECT_EQ(tree.undoStack()->count(), steps);
    EXPECT_EQ(ViewTest::find(tree, QStringLiteral("gamma"))->cell(0).typeProperties, nameBefore);
}

struct ComboCase
{
    const char* name;
    // Given in turn to the questions asked; each case here needs one, for Save Changes.
    QList<ZPrompt::Button> answers;
    bool saveInDtgFolder; // the file dialog's answer, when it is asked
    bool saveDialogCancelled;
    const char* expectedType; // empty: nothing written
};

class ValueTypeComboSetCurrent : public ValueTypePanel, public ::testing::WithParamInterface<ComboCase>
{
};

TEST_P(ValueTypeComboSetCurrent, SecuresASavedListFirst)
{
    const ComboCase& c = GetParam();
    const Hash before = written(QStringLiteral("gamma"));
    panel.value_comboBox->setCurrentIndex(3);
    panel.valueStr_checkBox->setChecked(true);
    prompt->answers = c.answers;
    // Decides how the file is stored in the cell. Saved in the dtg folder, the hash gets
    // colours.dtl; saved in the scratch folder, it gets the full path. The label shows colours
    // both times.
    const QString folder = c.saveInDtgFolder ? libraryFolder(QStringLiteral("dtg")).path() : ZTest::scratchDir();
    const QString file = folder + QStringLiteral("/colours.dtl");
    if (!c.saveDialogCancelled)
        prompt->fileAnswers = {{file}};
    panel.value_setCurrent_pushButton->click();
    ASSERT_GE(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Changes?"));
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Do You Want to Save the Changes to Untitled?"));
    const Hash after = written(QStringLiteral("gamma"));
    if (QByteArray(c.expectedType).isEmpty()) {
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(after.value(QStringLiteral("type")), s(c.expectedType));
    // Wrapped in QByteArray to compare text; two const char pointers would be compared by address.
    if (QByteArray(c.expectedType) == "combo") {
        EXPECT_EQ(after.value(QStringLiteral("editable")), true);
        // Inside the definitions folder the bare name, so the library can move.
        EXPECT_EQ(after.value(QStringLiteral("comboItemsFilename")).toString(),
            c.saveInDtgFolder ? QStringLiteral("colours.dtl") : file);
        EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("colours"));
    }
}

// No does not stop Set Current: the cell is still written, but as text instead of combo. Cancel,
// and Yes followed by a cancelled file dialog, leave the old hash in place. In the first three
// cases the folder flag has no effect, since no file answer is scripted.
INSTANTIATE_TEST_SUITE_P(Table, ValueTypeComboSetCurrent,
    ::testing::Values(ComboCase{"noWritesSingleLine", {ZPrompt::No}, true, true, "text"},
        ComboCase{"cancelWritesNothing", {ZPrompt::Cancel}, true, true, ""},
        ComboCase{"yesButSaveCancelledWritesNothing", {ZPrompt::Yes}, true, true, ""},
        ComboCase{"yesSavedInLibrary", {ZPrompt::Yes}, true, false, "combo"},
        ComboCase{"yesSavedElsewhere", {ZPrompt::Yes}, false, false, "combo"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadCase
{
    const char* name;
    // When empty, the cell's properties are cleared directly on the item instead of being set
    // through the tree.
    Hash stored;
    int entry;
    // May be null, for cases where the entry and its page say enough.
    std::function<void(const ZValueTypeWidget&)> check;
};

class ValueTypeLoadFromCurrent : public ValueTypePanel, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(ValueTypeLoadFromCurrent, ShowsTheCellsType)
{
    const LoadCase& c = GetParam();
    // Starts on an entry that most cases must leave, so a load that does nothing is noticed. The
    // case with unknown lines expects 5 because the form must stay put; dateTime expects 5 as
    // well, so its check looks at the format text and the calendar box.
    panel.value_comboBox->setCurrentIndex(5);
    if (!c.stored.isEmpty())
        tree.changeDataType(c.stored);
    else
        ViewTest::find(tree, QStringLiteral("gamma"))->cell(1).typeProperties.clear();
    panel.loadFromCurrent_pushButton->click();
    EXPECT_EQ(panel.value_comboBox->currentIndex(), c.entry);
    EXPECT_EQ(panel.pages->currentIndex(), c.entry);
    if (c.check)
        c.check(panel);
}

// The two unknown values end differently. An unknown type falls back to entry 0, as a cell without
// properties does, while a text type with an unknown numlines leaves the form on entry 5.
INSTANTIATE_TEST_SUITE_P(Table, ValueTypeLoadFromCurrent,
    ::testing::Values(LoadCase{"noHash", {}, 0, nullptr},
        LoadCase{"multiLine", Hash{{"type", s("text")}, {"numlines", s("multiple")}}, 1, nullptr},
        LoadCase{"unknownLinesKeepsTheForm", Hash{{"type", s("text")}, {"numlines", s("other")}}, 5, nullptr},
        LoadCase{"web", Hash{{"type", s("web")}}, 6, nullptr},
        LoadCase{"unknownType", Hash{{"type", s("colour")}}, 0, nullptr},
        LoadCase{"combo", Hash{{"type", s("combo")}, {"editable", true}, {"comboItemsFilename", s("x.dtl")}}, 3,
            [](const ZValueTypeWidget& p) {
                EXPECT_TRUE(p.valueStr_checkBox->isChecked());
                // Loading takes over the editable box but not the stored x.dtl; the label goes on
                // naming the list held by the panel.
                EXPECT_EQ(p.valueStr_filename_label->text(), QStringLiteral("Untitled"));
            }},
        LoadCase{"number",
            Hash{{"type", s("number")}, {"numDec", 3}, {"min", -2.0}, {"max", 7.5}, {"display", s("currency")},
                {"visaid", true}, {"vis", s("progbar")}},
            4,
            [](const ZValueTypeWidget& p) {
                EXPECT_EQ(p.valueNum_numDec_spinBox->value(), 3);
                EXPECT_EQ(p.valueNum_min_doubleSpinBox->value(), -2.0);
                // A QDoubleSpinBox rounds to its number of decimals, so numDec has to take effect
                // before the limits: at 0 decimals, 7.5 would lose its half.
                EXPECT_EQ(p.valueNum_max_doubleSpinBox->value(), 7.5);
                EXPECT_TRUE(p.valueNum_currency_radioButton->isChecked());
                EXPECT_TRUE(p.valueNum_thousand_checkBox->isEnabled());
                EXPECT_TRUE(p.valueNum_visAid_checkBox->isChecked());
                EXPECT_TRUE(p.valueNum_progbar_radioButton->isChecked());
            }},
        LoadCase{"dateTime", Hash{{"type", s("datetime")}, {"format", s("yyyy")}, {"calendarpopup", true}}, 5,
            [](const ZValueTypeWidget& p) {
                EXPECT_EQ(p.valueDateTime_lineEdit->text(), QStringLiteral("yyyy"));
                EXPECT_TRUE(p.valueDateTime_calendarpopup_checkBox->isChecked());
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValueTypePanel, UnsavedSignFollowsTheUndoIndex)
{
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("Untitled"));
    panel.valueStr_add_pushButton->click();
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("Untitled*"));
    EXPECT_TRUE(panel.valueStr_save_pushButton->isEnabled());
    EXPECT_TRUE(panel.valueStr_listView->modified);
    panel.valueStr_listView->undoStack->undo();
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("Untitled"));
    EXPECT_FALSE(panel.valueStr_save_pushButton->isEnabled());

    // After a save, undo shows unsaved changes and redo shows none again.
    panel.valueStr_add_pushButton->click();
    prompt->fileAnswers = {{libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("sign.dtl"))}};
    ASSERT_TRUE(panel.saveList());
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("sign"));
    // The save was made after the Add, so that position now counts as unchanged. Undo steps off it
    // and brings the star back; redo returns to it and the star goes.
    panel.valueStr_listView->undoStack->undo();
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("sign*"));
    panel.valueStr_listView->undoStack->redo();
    EXPECT_EQ(panel.valueStr_filename_label->text(), QStringLiteral("sign"));
}

TEST_F(ValueTypePanel, OpenAsksFirstAndStopsWhenTheSaveDidNotHappen)
{
    panel.valueStr_add_pushButton->click();
    // Yes leads on to the save dialog, which has no scripted answer and so counts as cancelled. A
    // second file request would mean that the open dialog had still been shown.
    prompt->answers = {ZPrompt::Yes};
    panel.openList(); // the save dialog is cancelled: Open stops
    EXPECT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.at(0).caption, QStringLiteral("Save File"));
    // The row a new list starts with plus the one added above, so nothing was replaced.
    EXPECT_EQ(panel.valueStr_listView->listModel()->rowCount(), 2);
}

TEST_F(ValueTypePanel, SortingChangesOnlyTheViewAndOffRestoresTheListsOrder)
{
    ZValueTypeList* list = panel.valueStr_listView;
    // Empties the list first, so that the three rows below are its whole content.
    ValueListTest::fill(*list, 0);
    for (const char* text : {"b", "C", "a"})
        list->listModel()->appendRow(new QStandardItem(QLatin1String(text)));
    auto shown = [list] {
        QStringList texts;
        for (int r = 0; r < list->proxyModel()->rowCount(); ++r)
            texts << list->proxyModel()->index(r, 0).data().toString();
        return texts.join(QLatin1Char(' '));
    };
    panel.enableSorting_checkBox->click();
    EXPECT_TRUE(panel.sortOrder_groupBox->isEnabled());
    // Case is ignored here. By character code C (67) would come before a (97) and b (98), giving C
    // a b.
    EXPECT_EQ(shown(), QStringLiteral("a b C"));
    panel.descending_radioButton->click();
    EXPECT_EQ(shown(), QStringLiteral("C b a"));
    panel.enableSorting_checkBox->click();
    EXPECT_EQ(shown(), QStringLiteral("b C a"));
    // The view was checked through the proxy; this looks at the list itself, whose order sorting
    // must never touch, as it is the order to go back to.
    EXPECT_EQ(ValueListTest::order(*list), QStringLiteral("b C a"));
}

TEST_F(ValueTypePanel, EnablingRulesFollowTheirBoxes)
{
    EXPECT_FALSE(panel.valueNum_million_checkBox->isEnabled());
    panel.valueNum_currency_radioButton->setChecked(true);
    EXPECT_TRUE(panel.valueNum_million_checkBox->isEnabled());
    panel.valueNum_visAid_checkBox->click();
    EXPECT_TRUE(panel.valueNum_visAid_groupBox->isEnabled());
    panel.valueNum_numDec_spinBox->setValue(3);
    // The limit follows the chosen number of decimals, so a maximum can be entered as finely as
    // the values it bounds.
    EXPECT_EQ(panel.valueNum_max_doubleSpinBox->decimals(), 3);
    panel.value_comboBox->setCurrentIndex(4);
    EXPECT_EQ(panel.pages->currentIndex(), 4);
}

} // namespace
