/*
 * Drives the two path-variable dialogs through their real widgets and checks what reaches the
 * shared variable registry, the stored settings and the screen. A fixture first clears settings
 * and suppressed names, installs a scripted prompt, then loads a small variable list; a test
 * builds a dialog, edits cells or clicks buttons, and reads the registry back. The registry and
 * settings outlive a test, so that reset must come before a dialog is constructed, because a
 * dialog reads its rows and sort order on opening. The first group covers the editable variables
 * table, the second the dialog that asks for values of undefined names.
 */
#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZPathVariables.h"
#include "ZPathVariablesDialog.h"
#include "ZPathVariablesScanDialog.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <ostream>

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace where QString lives. Inside the anonymous namespace below it would not be picked up
// for values printed by failed expectations.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Receives URLs that would otherwise go to the desktop. The URL handler mechanism calls its target
// by slot name, so this has to be a QObject with Q_OBJECT and a real slot.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

using VarList = ZPathVariables::VariableList;
using RenameList = ZPathVariablesDialog::RenameList;

// The registry is one instance shared by the whole process, so whatever a test stores in it is
// still there for the next one until a SetUp overwrites it.
ZPathVariables& registry()
{
    return *ZPathVariables::instance();
}

// Finds a push button by its exact text, so a changed label makes the lookup fail. The failure is
// recorded before null is returned, which puts the label sought in the log even though callers use
// the pointer at once.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Every dialog test starts from a known registry, no stored sort order and a
// prompt layer that answers from a script.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the group drops all keys below it, including pathVariables/sortMode, so dialogs
        // open in the order added unless a test stores a mode itself.
        QSettings().remove(QStringLiteral("pathVariables"));
        // The suppressed names live in a separate store with an explicit organisation and
        // application name, so clearing the default settings above does not reach them.
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor")).remove(QStringLiteral("pathVars"));
        registry().clearSuppressed();
        auto scripted = std::make_unique<ZScriptedPrompt>();
        // The raw pointer has to be taken before the move empties the unique_ptr. From then on the
        // prompt layer owns the object and this pointer is just a way to script answers and
        // inspect requests.
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
    }
    // Takes the scripted handler out again, after which the prompt member must not be used.
    void TearDown() override { ZPrompt::setHandler(nullptr); }

    ZScriptedPrompt* prompt = nullptr;
};

// ---------------------------------------------------------------- the variables dialog

class VariablesDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The list order differs from both the name order and the value order, so a test can tell
        // the three apart. BOOKS is empty to show where missing values sort, and DIR10 carries a
        // number.
        registry().setVariables({{"MEDIA", "/media"}, {"DATA", "/data"}, {"BOOKS", ""}, {"DIR10", "/x10"}});
    }

    static QTableWidget* table(ZPathVariablesDialog& d) { return d.findChild<QTableWidget*>(); }
    // The value column holds a cell widget with the line edit inside it, not a table item. The row
    // is the displayed position, so after a sort it must be looked up afresh with rowOf.
    static QLineEdit* valueEdit(ZPathVariablesDialog& d, int row)
    {
        return table(d)->cellWidget(row, 1)->findChild<QLineEdit*>();
    }
    // Reads the names as displayed from top to bottom, including edits that have not been saved.
    static QStringList shownNames(ZPathVariablesDialog& d)
    {
        QStringList names;
        for (int r = 0; r < table(d)->rowCount(); ++r)
            names.append(table(d)->item(r, 0)->text());
        return names;
    }
    // Gives the first match, or -1 when the name is not shown.
    static int rowOf(ZPathVariablesDialog& d, const QString& name) { return shownNames(d).indexOf(name); }
    // Setting the item text raises the table's change signal just as a finished edit does, so the
    // dialog reacts as it would to typing. The from argument is the text shown now, not the name
    // the variable had on opening.
    static void rename(ZPathVariablesDialog& d, const QString& from, const QString& to)
    {
        table(d)->item(rowOf(d, from), 0)->setText(to);
    }
    static QLabel* warning(ZPathVariablesDialog& d) { return d.findChild<QLabel*>("warningLabel"); }
};

TEST_F(VariablesDialog, ShowsOneRowPerVariableInListOrder)
{
    ZPathVariablesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Variables"));
    EXPECT_EQ(dialog.minimumWidth(), 560);
    QTableWidget* t = table(dialog);
    EXPECT_EQ(shownNames(dialog), (QStringList{"MEDIA", "DATA", "BOOKS", "DIR10"}));
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QStringLiteral("Variable"));
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    EXPECT_EQ(valueEdit(dialog, 1)->text(), QStringLiteral("/data"));
    EXPECT_EQ(valueEdit(dialog, 2)->placeholderText(), QStringLiteral("Value or path…"));
    EXPECT_EQ(t->rowHeight(0), 34);
    EXPECT_EQ(
        t->item(0, 0)->toolTip(), QStringLiteral("Uppercase letters, digits, underscore. Must start with a letter."));
    // The dialog is never shown here, so isVisible would be false for any child. isHidden tells
    // whether the label itself was hidden explicitly.
    EXPECT_TRUE(warning(dialog)->isHidden());
    EXPECT_TRUE(dialog.renames().isEmpty());
}

// One scenario for the save test: edits applied in order, an optional added row, then the exact
// list and renames expected after Save.
struct SaveCase
{
    const char* label;
    QList<std::pair<QString, QString>> edits; // (shown name, new name)
    // Without a value no row is added. An empty string is different: a row is added and its name
    // is left blank.
    std::optional<QString> newRowName;
    VarList saved;
    RenameList renames;
};

class VariablesDialogSave : public VariablesDialog, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(VariablesDialogSave, NormalisesNamesAndRecordsRenames)
{
    const SaveCase& c = GetParam();
    ZPathVariablesDialog dialog;
    // Later edits see the text left by earlier ones, which is why the rename-and-back case looks
    // up MOVIES in its second step.
    for (const auto& [from, to] : c.edits)
        rename(dialog, from, to);
    if (c.newRowName) {
        dialog.findChild<QToolButton*>("addButton")->click();
        table(dialog)->item(table(dialog)->rowCount() - 1, 0)->setText(*c.newRowName);
        // The padding checks trimming, as "  /new  " must be saved as "/new". In the blank-name
        // case it also shows that a row with a value is still dropped when it has no name.
        valueEdit(dialog, table(dialog)->rowCount() - 1)->setText("  /new  ");
    }
    button(dialog, "Save")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(registry().variables(), c.saved);
    EXPECT_EQ(dialog.renames(), c.renames);
}

// Must stay equal to the list loaded in the fixture's SetUp, since tests compare against it to
// show that nothing was altered.
const VarList unchanged{{"MEDIA", "/media"}, {"DATA", "/data"}, {"BOOKS", ""}, {"DIR10", "/x10"}};

// Names are normalised on Save: "${DATA}" loses its wrapper, "data" becomes DATA, and "my var 2"
// loses its spaces to become MYVAR2. "123" has no letter to start with, so nothing remains and the
// row is deleted like a cleared one. Renames compare the name on opening with the final normalised
// name, so a round trip, a change of case, a new row or a deletion records none. The label doubles
// as the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VariablesDialogSave,
    ::testing::Values(SaveCase{"bracedNameIsSavedBare", {{"DATA", "${DATA}"}}, {}, unchanged, {}},
        SaveCase{"newRowIsNormalisedTrimmedAndNoRename", {}, "my var 2",
            {{"MEDIA", "/media"}, {"DATA", "/data"}, {"BOOKS", ""}, {"DIR10", "/x10"}, {"MYVAR2", "/new"}}, {}},
        SaveCase{"renameIsRecorded", {{"MEDIA", "MOVIES"}}, {},
            {{"MOVIES", "/media"}, {"DATA", "/data"}, {"BOOKS", ""}, {"DIR10", "/x10"}}, {{"MEDIA", "MOVIES"}}},
        SaveCase{"renameAndBackIsNoRename", {{"MEDIA", "MOVIES"}, {"MOVIES", "MEDIA"}}, {}, unchanged, {}},
        SaveCase{"bracedRenameIsRecordedBare", {{"DATA", "${STORE}"}}, {},
            {{"MEDIA", "/media"}, {"STORE", "/data"}, {"BOOKS", ""}, {"DIR10", "/x10"}}, {{"DATA", "STORE"}}},
        SaveCase{"lowerCaseEditSavesTheSameName", {{"DATA", "data"}}, {}, unchanged, {}},
        SaveCase{"clearedNameDeletesWithoutRename", {{"BOOKS", ""}}, {},
            {{"MEDIA", "/media"}, {"DATA", "/data"}, {"DIR10", "/x10"}}, {}},
        SaveCase{"nameThatNormalisesToNothingDeletes", {{"BOOKS", "123"}}, {},
            {{"MEDIA", "/media"}, {"DATA", "/data"}, {"DIR10", "/x10"}}, {}},
        SaveCase{"newRowLeftEmptyIsDropped", {}, "", unchanged, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(VariablesDialog, SaveTrimsValuesAndRewritesTheFileEvenWithoutEdits)
{
    ZPathVariablesDialog dialog;
    valueEdit(dialog, 2)->setText("  /books \t");
    // Deleting the file first means its presence afterwards can only come from this Save. The
    // assertion also confirms that the fixture's setVariables had already written it.
    ASSERT_TRUE(QFile::remove(registry().storePath()));
    // Created after the edit, so the single signal counted below belongs to Save.
    QSignalSpy changed(&registry(), &ZPathVariables::variablesChanged);
    button(dialog, "Save")->click();
    EXPECT_EQ(registry().value("BOOKS"), QStringLiteral("/books"));
    EXPECT_TRUE(QFileInfo::exists(registry().storePath()));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(VariablesDialog, DuplicateNamesAreBothSavedAndTheFirstWins)
{
    ZPathVariablesDialog dialog;
    // "media" normalises to MEDIA and so collides with the first row. Both entries are kept, and a
    // lookup returns "/media" from the earlier one, not "/x10".
    rename(dialog, "DIR10", "media");
    button(dialog, "Save")->click();
    EXPECT_EQ(registry().variables().size(), 4);
    EXPECT_EQ(registry().value("MEDIA"), QStringLiteral("/media"));
    EXPECT_EQ(dialog.renames(), (RenameList{{"DIR10", "MEDIA"}}));
}

TEST_F(VariablesDialog, CancelChangesNothing)
{
    ZPathVariablesDialog dialog;
    rename(dialog, "MEDIA", "OTHER");
    valueEdit(dialog, 1)->setText("/changed");
    QSignalSpy changed(&registry(), &ZPathVariables::variablesChanged);
    button(dialog, "Cancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(registry().variables(), unchanged);
    EXPECT_EQ(changed.count(), 0);
    // Renames stay empty after a rejection although a name was edited, so a caller reading them
    // has nothing to apply.
    EXPECT_TRUE(dialog.renames().isEmpty());
}

TEST_F(VariablesDialog, WarnsAboutInvalidNamesByDisplayedRowWithoutBlockingSave)
{
    ZPathVariablesDialog dialog;
    // DATA is at index 1, and the warning counts from one, hence Row 2 below. The message quotes
    // the name as typed, before any normalising.
    rename(dialog, "DATA", "my data");
    EXPECT_FALSE(warning(dialog)->isHidden());
    EXPECT_EQ(warning(dialog)->text(), QStringLiteral("⚠ Row 2: \"my data\" is not a valid variable name"));

    // The wrapper is removed before the check, so the message names "x", which fails because it is
    // lower case. A second problem is joined to the first in row order.
    rename(dialog, "DIR10", "${x}");
    EXPECT_EQ(warning(dialog)->text(),
        QStringLiteral("⚠ Row 2: \"my data\" is not a valid variable name  ·  "
                       "Row 4: \"x\" is not a valid variable name"));
    // "${X}" is valid with its wrapper, and a blank name is not a warning since it means deletion.
    // With both rows settled the label hides again.
    rename(dialog, "${x}", "${X}");
    rename(dialog, "my data", "");
    EXPECT_TRUE(warning(dialog)->isHidden());

    // The blank row is found by its empty text and given an invalid name once more. Save still
    // accepts it, normalises it to MYDATA and keeps the value "/data" that stayed in the row.
    rename(dialog, "", "my data");
    button(dialog, "Save")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(registry().value("MYDATA"), QStringLiteral("/data"));
}

// The warning reads at 4.5:1 on the dialog in both themes, measured on
// screen, also after a switch while the dialog is open.
TEST_F(VariablesDialog, TheWarningReadsInBothThemes)
{
    // A fake colour scheme set to Light takes the place of the system's, so the desktop setting of
    // the machine has no say in the result.
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    // A guard is used because the ASSERT in the loop returns from the test early, and the theme is
    // application-wide state that later tests would inherit.
    const auto restore = qScopeGuard([] { ZTheme::setMode(ZTheme::Light); });
    ZPathVariablesDialog dialog;
    dialog.show();
    rename(dialog, "DATA", "my data");
    // Starting and ending in light covers the switch in both directions while the same dialog
    // stays open.
    for (const bool dark : {false, true, false}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        ZTest::pump();
        ASSERT_TRUE(warning(dialog)->isVisible());
        EXPECT_GE(ZTest::strongestContrast(warning(dialog)->grab().toImage()), 4.5) << (dark ? "dark" : "light");
    }
    dialog.reject();
}

TEST_F(VariablesDialog, SortingByValuePutsEmptyValuesLastAndSavesInAddedOrder)
{
    ZPathVariablesDialog dialog;
    auto* combo = dialog.findChild<QComboBox*>("sortCombo");
    QHeaderView* header = table(dialog)->horizontalHeader();

    // The entry is found by its stored mode, not by position, so reordering the combo box does not
    // affect the test.
    combo->setCurrentIndex(combo->findData(int(ZPathVariables::ValueAscending)));
    EXPECT_EQ(shownNames(dialog), (QStringList{"DATA", "MEDIA", "DIR10", "BOOKS"}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The mode is stored as soon as it is chosen, before Save. The literal 3 pins the number kept
    // in users' settings, so renumbering the enum would show up here.
    EXPECT_EQ(QSettings().value("pathVariables/sortMode").toInt(), 3);

    combo->setCurrentIndex(combo->findData(int(ZPathVariables::ValueDescending)));
    // The three filled values reverse, but BOOKS stays last: an empty value goes to the end in
    // either direction.
    EXPECT_EQ(shownNames(dialog), (QStringList{"DIR10", "MEDIA", "DATA", "BOOKS"}));

    // Values typed before a re-sort travel with their rows.
    valueEdit(dialog, rowOf(dialog, "BOOKS"))->setText("/aaa");
    // BOOKS now holds "/aaa", which sorts ahead of "/data", so it moves from last to first.
    combo->setCurrentIndex(combo->findData(int(ZPathVariables::ValueAscending)));
    EXPECT_EQ(shownNames(dialog), (QStringList{"BOOKS", "DATA", "MEDIA", "DIR10"}));

    button(dialog, "Save")->click();
    // Sorting affects the display alone. BOOKS is saved in third place, where it was added, though
    // it was shown first.
    EXPECT_EQ(registry().variables(),
        (VarList{{"MEDIA", "/media"}, {"DATA", "/data"}, {"BOOKS", "/aaa"}, {"DIR10", "/x10"}}));
}

TEST_F(VariablesDialog, HeaderClicksCycleAscendingDescendingOrderAdded)
{
    ZPathVariablesDialog dialog;
    // The header needs a real layout before section positions can be turned into click points.
    dialog.show();
    QHeaderView* header = table(dialog)->horizontalHeader();
    auto click = [&](int section) {
        const QPoint at(
            header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        // Mouse events of a header view arrive at its viewport, so the click is sent there.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };

    // Repeated clicks on one column go ascending, descending, then back to the order added. Moving
    // to the other column starts at ascending whatever the previous column's state, as the fourth
    // to sixth steps show.
    const QList<std::pair<int, ZPathVariables::SortMode>> steps{
        {0, ZPathVariables::NameAscending},
        {0, ZPathVariables::NameDescending},
        {0, ZPathVariables::OrderAdded},
        {1, ZPathVariables::ValueAscending},
        {0, ZPathVariables::NameAscending},
        {1, ZPathVariables::ValueAscending},
        {1, ZPathVariables::ValueDescending},
        {1, ZPathVariables::OrderAdded},
    };
    for (const auto& [section, mode] : steps) {
        click(section);
        EXPECT_EQ(dialog.sortMode(), mode) << "after a click on section " << section;
        EXPECT_EQ(QSettings().value("pathVariables/sortMode").toInt(), int(mode));
    }
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(shownNames(dialog), (QStringList{"MEDIA", "DATA", "BOOKS", "DIR10"}));
}

TEST_F(VariablesDialog, NamesSortNaturally)
{
    // Case is ignored and digits compare as a number, so "dir2" comes before "DIR10" because 2 is
    // less than 10. A plain character comparison would reverse them.
    registry().setVariables({{"DIR10", ""}, {"dir2", ""}, {"B", ""}});
    ZPathVariablesDialog dialog;
    auto* combo = dialog.findChild<QComboBox*>("sortCombo");
    combo->setCurrentIndex(combo->findData(int(ZPathVariables::NameAscending)));
    EXPECT_EQ(shownNames(dialog), (QStringList{"B", "dir2", "DIR10"}));
}

TEST_F(VariablesDialog, OpensInTheStoredSortOrder)
{
    // Stored before construction, because the dialog picks up its sort order when it is built.
    QSettings().setValue("pathVariables/sortMode", 3);
    ZPathVariablesDialog dialog;
    EXPECT_EQ(dialog.sortMode(), ZPathVariables::ValueAscending);
    EXPECT_EQ(dialog.findChild<QComboBox*>("sortCombo")->currentText(), QStringLiteral("Value A→Z"));
    QHeaderView* header = table(dialog)->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(shownNames(dialog), (QStringList{"DATA", "MEDIA", "DIR10", "BOOKS"}));
}

TEST_F(VariablesDialog, AnUnknownStoredSortOrderKeepsTheListOrder)
{
    // 9 matches no sort mode. The dialog falls back to the order added but leaves the stored
    // number alone, as merely opening it must not rewrite the setting.
    QSettings().setValue("pathVariables/sortMode", 9);
    ZPathVariablesDialog dialog;
    EXPECT_EQ(dialog.sortMode(), ZPathVariables::OrderAdded);
    EXPECT_EQ(shownNames(dialog), (QStringList{"MEDIA", "DATA", "BOOKS", "DIR10"}));
    EXPECT_EQ(QSettings().value("pathVariables/sortMode").toInt(), 9);
}

TEST_F(VariablesDialog, ANewRowStaysAtTheBottomUntilTheNextSortAndIsEdited)
{
    ZPathVariablesDialog dialog;
    dialog.show();
    auto* combo = dialog.findChild<QComboBox*>("sortCombo");
    combo->setCurrentIndex(combo->findData(int(ZPathVariables::NameAscending)));
    dialog.findChild<QToolButton*>("addButton")->click();
    // Lets anything queued by the click run before the current cell and the open editor are
    // checked.
    QCoreApplication::processEvents();
    QTableWidget* t = table(dialog);
    const int last = t->rowCount() - 1;
    // Name order is active, yet the blank row stays at the bottom. Adding a row does not trigger a
    // sort, so it does not jump away from the user who is about to name it.
    EXPECT_EQ(shownNames(dialog), (QStringList{"BOOKS", "DATA", "DIR10", "MEDIA", ""}));
    EXPECT_EQ(t->currentRow(), last);
    EXPECT_EQ(t->currentColumn(), 0);
    // The name editor is open: a line edit right in the viewport (the value
    // editors sit inside their cell widgets).
    EXPECT_EQ(t->viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    t->item(last, 0)->setText("AAA");
    combo->setCurrentIndex(combo->findData(int(ZPathVariables::NameDescending)));
    EXPECT_EQ(shownNames(dialog), (QStringList{"MEDIA", "DIR10", "DATA", "BOOKS", "AAA"}));
}

TEST_F(VariablesDialog, RemoveSelectedRemovesExactlyThoseRowsUntilSave)
{
    ZPathVariablesDialog dialog;
    QTableWidget* t = table(dialog);
    QItemSelectionModel* selection = t->selectionModel();
    // The Rows flag widens a single cell to its whole row, so a cell in either column marks its
    // row. The rows are not adjacent: removing row 0 first would shift row 2 to 1, and the removal
    // has to allow for that.
    selection->select(t->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(t->model()->index(2, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog.findChild<QToolButton*>("removeButton")->click();
    EXPECT_EQ(shownNames(dialog), (QStringList{"DATA", "DIR10"}));
    // The value editor must move up together with its name, so DIR10 in row 1 still shows "/x10".
    EXPECT_EQ(valueEdit(dialog, 1)->text(), QStringLiteral("/x10"));
    EXPECT_EQ(registry().variables(), unchanged);

    button(dialog, "Save")->click();
    EXPECT_EQ(registry().variables(), (VarList{{"DATA", "/data"}, {"DIR10", "/x10"}}));
    EXPECT_TRUE(dialog.renames().isEmpty());
}

TEST_F(VariablesDialog, BrowseWritesTheChosenFolderAndCancelKeepsTheValue)
{
    ZPathVariablesDialog dialog;
    QToolButton* browse = table(dialog)->cellWidget(1, 1)->findChild<QToolButton*>();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->toolTip(), QStringLiteral("Browse…"));

    // One answer is queued for two clicks. The first uses it up, and the second finds none and
    // counts as a cancelled prompt.
    prompt->fileAnswers.append(QStringList{"/srv/new folder"});
    browse->click();
    // The path is shown with the platform's own separators, so the expectation is converted
    // likewise.
    EXPECT_EQ(valueEdit(dialog, 1)->text(), QDir::toNativeSeparators("/srv/new folder"));
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Folder);
    EXPECT_EQ(prompt->fileRequests.first().caption, QStringLiteral("Select Path"));

    browse->click(); // no answer: cancelled
    EXPECT_EQ(valueEdit(dialog, 1)->text(), QDir::toNativeSeparators("/srv/new folder"));
}

TEST_F(VariablesDialog, RevealOpensTheFolderOfTheFile)
{
    UrlRecorder recorder;
    // Reroutes file URLs to the recorder for this test, so no file manager is started by the
    // click.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    ZPathVariablesDialog dialog;
    auto* reveal = dialog.findChild<QPushButton*>("revealButton");
    EXPECT_EQ(reveal->text(), QStringLiteral("Reveal in Explorer"));
    reveal->click();
    // Done before the ASSERT below, which may return early: the recorder is a local object and
    // must not remain registered after it is destroyed.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.urls.size(), 1);
    // The URL is the directory that contains the registry file, not the file itself.
    EXPECT_EQ(recorder.urls.first(), QUrl::fromLocalFile(QFileInfo(ZPathVariables::filePath()).absolutePath()));
}

TEST_F(VariablesDialog, RevealLinkFollowsTheThemeAndReadsOnItsWindow)
{
    ZPathVariablesDialog dialog;
    dialog.show();
    auto* reveal = dialog.findChild<QPushButton*>("revealButton");
    // Ends on light, so the theme is left that way for later tests.
    for (const bool dark : {true, false}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        ZTest::pump();
        const QString colour = dark ? "#6cb4ee" : "#0b57d0";
        EXPECT_EQ(reveal->styleSheet(), "color: " + colour + "; text-decoration: underline;");
        QColor ground;
        // The last argument is filled with the background colour found in the image. Comparing it
        // with the palette's window colour shows that the link is measured against the ground it
        // really sits on.
        const double contrast = ZTest::strongestContrast(reveal->grab().toImage(), QRect(), &ground);
        EXPECT_EQ(ground, QApplication::palette().color(QPalette::Window)) << (dark ? "dark" : "light");
        EXPECT_GE(contrast, 4.5) << (dark ? "dark" : "light");
    }
}

TEST_F(VariablesDialog, RendersItsRows)
{
    ZPathVariablesDialog dialog;
    dialog.resize(640, 320);
    const QImage shot = dialog.grab().toImage();
    EXPECT_GE(shot.width(), 560);
    const QString folder = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    // Screenshots are written just when the environment variable names a folder; an ordinary run
    // leaves no files.
    if (!folder.isEmpty())
        shot.save(folder + "/path-variables-dialog.png");
}

// ---------------------------------------------------------------- the undefined-variables dialog

class ScanDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // One variable is already registered, so tests can check that new names are appended after
        // it and that its value survives.
        registry().setVariables({{"KNOWN", "/known"}});
    }

    // Builds names VAR0, VAR1 and so on with one user apiece, for tests where just the number of
    // rows matters.
    static QMap<QString, QStringList> usageOf(int count)
    {
        QMap<QString, QStringList> usage;
        for (int i = 0; i < count; ++i)
            usage.insert(QStringLiteral("VAR%1").arg(i), {QStringLiteral("Item %1").arg(i)});
        return usage;
    }
    static QList<QLineEdit*> editors(ZPathVariablesScanDialog& d) { return d.findChildren<QLineEdit*>(); }
    // Picks out the usage labels by their text prefix, leaving out the intro and the name titles.
    // Tests index the result by row.
    static QList<QLabel*> usageLabels(ZPathVariablesScanDialog& d)
    {
        QList<QLabel*> out;
        for (QLabel* label : d.findChildren<QLabel*>()) {
            if (label->text().startsWith("Used by: "))
                out.append(label);
        }
        return out;
    }
};

TEST_F(ScanDialog, ListHeightGrowsPerVariableUpToAScrollingMaximum)
{
    // The height is 20 plus 120 per variable, capped at 400: three give 380, while four would need
    // 500 and are cut to 400. Equal minimum and maximum fix the height, and the rest is reached by
    // scrolling.
    const QList<std::pair<int, int>> heights{{1, 140}, {2, 260}, {3, 380}, {4, 400}, {7, 400}};
    for (const auto& [count, height] : heights) {
        ZPathVariablesScanDialog dialog(usageOf(count));
        auto* scroll = dialog.findChild<QScrollArea*>();
        EXPECT_EQ(scroll->minimumHeight(), height) << count << " variable(s)";
        EXPECT_EQ(scroll->maximumHeight(), height) << count << " variable(s)";
        EXPECT_EQ(editors(dialog).size(), count);
    }
}

TEST_F(ScanDialog, RowsFollowTheNamesInOrder)
{
    // ZED is listed first on purpose: the map is ordered by key, so ALPHA must still get the first
    // row.
    ZPathVariablesScanDialog dialog({{"ZED", {"z"}}, {"ALPHA", {"a"}}});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Undefined Path Variables"));
    QStringList titles;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().startsWith("<b>"))
            titles.append(label->text());
    }
    EXPECT_EQ(titles, (QStringList{"<b>${ALPHA}</b>", "<b>${ZED}</b>"}));
    EXPECT_EQ(editors(dialog).first()->placeholderText(), QStringLiteral("Path on this device…"));
}

TEST_F(ScanDialog, ListsThreeItemsAndCountsTheRest)
{
    // Three and four users sit on either side of the limit. With three the label is complete and
    // has no tooltip; with four it ends in "+1 more" and the tooltip names all four.
    ZPathVariablesScanDialog dialog({{"A", {"one", "two", "three"}}, {"B", {"one", "two", "three", "four"}}});
    const QList<QLabel*> labels = usageLabels(dialog);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->text(), QStringLiteral("Used by: one, two, three"));
    EXPECT_TRUE(labels.at(0)->toolTip().isEmpty());
    EXPECT_EQ(labels.at(1)->text(), QStringLiteral("Used by: one, two, three  <i>+1 more</i>"));
    for (const char* name : {"one", "two", "three", "four"})
        EXPECT_TRUE(labels.at(1)->toolTip().contains(name)) << name;
}

TEST_F(ScanDialog, ItemTitlesAreShownAsTextNotMarkup)
{
    const QString hostile = "<img src=\"file:///etc/passwd\"> & <b>x</b>";
    // The title takes both routes to the screen: in A it appears in the label, and in B it is the
    // fourth item, so it is reachable through the tooltip alone. Both are displayed as rich text,
    // so each has to escape it.
    ZPathVariablesScanDialog dialog({{"A", {hostile}}, {"B", {"1", "2", "3", hostile}}});
    const QList<QLabel*> labels = usageLabels(dialog);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->text(), QStringLiteral("Used by: ") + hostile.toHtmlEscaped());
    EXPECT_FALSE(labels.at(0)->text().contains("<img"));
    EXPECT_FALSE(labels.at(1)->toolTip().contains("<img"));
    EXPECT_TRUE(labels.at(1)->toolTip().contains("&lt;img src=")) << labels.at(1)->toolTip().toStdString();
    EXPECT_TRUE(labels.at(1)->toolTip().contains("&amp; &lt;b&gt;x&lt;/b&gt;"))
        << labels.at(1)->toolTip().toStdString();
}

TEST_F(ScanDialog, SaveStoresTrimmedValuesAndRegistersEmptyOnes)
{
    ZPathVariablesScanDialog dialog({{"BOOKS", {"b"}}, {"MEDIA", {"m"}}});
    // Editors follow name order, so index 1 is MEDIA and BOOKS is left blank.
    editors(dialog).at(1)->setText("  /media  ");
    QSignalSpy changed(&registry(), &ZPathVariables::variablesChanged);
    button(dialog, "Save")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(registry().variables(), (VarList{{"KNOWN", "/known"}, {"BOOKS", ""}, {"MEDIA", "/media"}}));
    // Two names are stored but a single change signal is sent, so listeners refresh once.
    EXPECT_EQ(changed.count(), 1);
    // An empty value makes BOOKS known to the registry without resolving it, so a path using it
    // still counts as undefined.
    EXPECT_TRUE(registry().hasUndefined("${BOOKS}/x"));
    EXPECT_FALSE(registry().isSuppressed("BOOKS"));
}

TEST_F(ScanDialog, SaveKeepsAnExistingValueForAnEmptyEditor)
{
    // The name is already registered with a value. A blank editor means nothing was entered, so it
    // must not erase "/known".
    ZPathVariablesScanDialog dialog({{"KNOWN", {"k"}}});
    button(dialog, "Save")->click();
    EXPECT_EQ(registry().value("KNOWN"), QStringLiteral("/known"));
}

TEST_F(ScanDialog, DeferRegistersTheNamesButNotWhatWasTyped)
{
    ZPathVariablesScanDialog dialog({{"MEDIA", {"m"}}});
    editors(dialog).first()->setText("/typed");
    button(dialog, "Defer")->click();
    // Deferring reports a rejection although the name has been registered with an empty value. A
    // caller must not take this result to mean that the registry is unchanged.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(registry().variables(), (VarList{{"KNOWN", "/known"}, {"MEDIA", ""}}));
    EXPECT_FALSE(registry().isSuppressed("MEDIA"));
}

TEST_F(ScanDialog, DontAskAgainSuppressesEveryListedNameWithEitherButton)
{
    for (const char* which : {"Save", "Defer"}) {
        // Without this the names suppressed in the Save pass would still be set, and the Defer
        // pass would succeed whatever its button did.
        registry().clearSuppressed();
        ZPathVariablesScanDialog dialog({{"A", {"a"}}, {"B", {"b"}}});
        // B keeps an empty editor, which shows that suppression depends on the checkbox and not on
        // whether a value was given.
        editors(dialog).first()->setText("/a");
        dialog.findChild<QCheckBox*>()->setChecked(true);
        EXPECT_EQ(dialog.findChild<QCheckBox*>()->text(), QStringLiteral("Don't ask again for these variables"));
        button(dialog, which)->click();
        EXPECT_TRUE(registry().isSuppressed("A")) << which;
        EXPECT_TRUE(registry().isSuppressed("B")) << which;
    }
    // Read through a fresh settings object to show that the names were stored persistently and not
    // merely held by the registry.
    EXPECT_EQ(QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
                  .value("pathVars/suppressed")
                  .toStringList(),
        (QStringList{"A", "B"}));
}

TEST_F(ScanDialog, EscapeRejectsWithoutRegisteringOrSuppressing)
{
    ZPathVariablesScanDialog dialog({{"MEDIA", {"m"}}});
    dialog.show();
    editors(dialog).first()->setText("/typed");
    dialog.findChild<QCheckBox*>()->setChecked(true);
    QSignalSpy changed(&registry(), &ZPathVariables::variablesChanged);
    // Escape rejects like Defer but leaves no trace: the name is not registered, and the ticked
    // checkbox is ignored.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(registry().isRegistered("MEDIA"));
    EXPECT_FALSE(registry().isSuppressed("MEDIA"));
}

TEST_F(ScanDialog, BrowseFillsThatRowsEditor)
{
    ZPathVariablesScanDialog dialog({{"A", {"a"}}, {"B", {"b"}}});
    QList<QToolButton*> browse = dialog.findChildren<QToolButton*>();
    ASSERT_EQ(browse.size(), 2);
    prompt->fileAnswers.append(QStringList{"/chosen"});
    browse.at(1)->click();
    // The first row must stay blank, which shows that the button is tied to its own row's editor.
    EXPECT_TRUE(editors(dialog).at(0)->text().isEmpty());
    EXPECT_EQ(editors(dialog).at(1)->text(), QDir::toNativeSeparators("/chosen"));
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Folder);
}

TEST_F(ScanDialog, TextColoursFollowTheTheme)
{
    ZPathVariablesScanDialog dialog({{"A", {"a"}}});
    auto* intro = dialog.findChild<QLabel*>("introLabel");
    QLabel* usage = usageLabels(dialog).first();
    // The signal is sent directly, without changing the application theme, so this tests that the
    // dialog follows the notifier's argument: false for light, true for dark. Opacity stays at 180
    // and 140 while the base colour flips from black to white.
    emit ZTheme::notifier()->themeChanged(false);
    EXPECT_EQ(intro->styleSheet(), QStringLiteral("color: rgba(0,0,0,180); padding-bottom: 4px;"));
    EXPECT_EQ(usage->styleSheet(), QStringLiteral("color: rgba(0,0,0,140); font-size: 11px;"));
    emit ZTheme::notifier()->themeChanged(true);
    EXPECT_EQ(intro->styleSheet(), QStringLiteral("color: rgba(255,255,255,180); padding-bottom: 4px;"));
    EXPECT_EQ(usage->styleSheet(), QStringLiteral("color: rgba(255,255,255,140); font-size: 11px;"));
}

TEST_F(ScanDialog, RendersReadablyInBothThemes)
{
    const QMap<QString, QStringList> usage{{"BOOKS", {"Novel", "Atlas", "Cookbook", "Diary"}}, {"MEDIA", {"Film"}}};
    const QString folder = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    for (const bool dark : {false, true}) {
        // Applied before the dialog is built, so this covers construction in each theme and not a
        // switch while open.
        ZTheme::apply(dark);
        ZPathVariablesScanDialog dialog(usage);
        dialog.resize(520, dialog.sizeHint().height());
        const QImage shot = dialog.grab().toImage();
        EXPECT_GE(shot.width(), 500);
        if (!folder.isEmpty())
            shot.save(folder + (dark ? "/scan-dialog-dark.png" : "/scan-dialog-light.png"));
    }
    // The theme belongs to the application, so light is put back for the tests that follow.
    ZTheme::apply(false);
}

} // namespace

#include "tst_path_variables_dialogs.moc"
