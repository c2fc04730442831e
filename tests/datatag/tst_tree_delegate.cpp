// The delegate's editors, on a real tree view: which editor a cell gets,
// what it shows when opened and what committing it stores on the undo stack.
#include "DelegateTestSupport.h"
#include "TextEdit.h"
#include "ZDelimitedCompleter.h"
#include "ZTestHooks.h"
#include "ZTreeDelegate.h"
#include "ZValueListFile.h"
#include "tst_tree_view_support.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStandardItem>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace ViewTest;
using namespace DelegateTest;

namespace {

// Fixture for tests that drive the delegate through a shown view. A test calls fill() first, which
// loads the rows and notes where the undo stack stands, then openEditor(), and afterwards reads
// the outcome through stored() and commands(). stackStart is meaningful only after fill(), and a
// second fill() moves it.
class Delegate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lists and hierarchies that were read once are served from a store: a picker test below
        // deletes its file and still gets the rows. Without this reset, a test could see the
        // content of a file written by an earlier one.
        ZTestHooks::resetTreeModelStores();
        // From here on messages go to the scripted prompt, which records them in asked and takes
        // its replies from answers, so no real message box can block the run.
        prompt = scriptedPrompt();
        // A keyword file left by another test would change which keywords count as new, and
        // WithoutAKeywordFileEveryPartIsNew needs it to be absent.
        QFile::remove(dtgPath(QStringLiteral("kw")));
        view = std::make_unique<TestView>();
        view->resize(700, 500);
        view->show();
        // Keyboard focus in Qt belongs to a widget of the active window, and the editors here are
        // driven by keys.
        QApplication::setActiveWindow(view.get());
    }
    void TearDown() override
    {
        // The order matters: the view goes first, events still queued are handled next, and the
        // prompt handler is removed last, so that a message raised on the way still reaches the
        // scripted prompt.
        view.reset();
        ZTest::pump();
        ZPrompt::setHandler(nullptr);
    }

    void fill(const QList<ZTreeItem*>& rows)
    {
        load(*view, rows, QStringLiteral("delegate.dtg"));
        view->setColumnWidth(0, 200);
        // Taken after load(), so that commands() counts what the test itself pushes, whatever the
        // stack held by then.
        stackStart = view->undoStack()->count();
    }

    ZTreeDelegate* delegate() const { return view->treeDelegate(); }
    QModelIndex valueIndex(const QString& name) const { return viewIndex(*view, name, 1); }
    ZTreeItem* rowNamed(const QString& name) const { return find(*view, name); }
    // Reads the value straight from the row's Value cell, not from what the view displays. The
    // name must belong to a loaded row, as the result of the lookup is used unchecked.
    QVariant stored(const QString& name) const { return rowNamed(name)->cell(1).value; }
    // Counts commands on the stack, not its current position: QUndoStack keeps undone commands for
    // redo, so the number stays 1 after a single edit has been undone.
    int commands() const { return view->undoStack()->count() - stackStart; }

    // Starts editing the Value cell the way a user does, and returns the
    // editor the view made.
    QWidget* openEditor(const QString& name)
    {
        const QModelIndex index = valueIndex(name);
        view->setCurrentIndex(index);
        view->edit(index);
        ZTest::pump();
        // Qt reports an open editor through indexWidget() even if that editor is a window of its
        // own. The same call gives null when nothing is being edited, which is how the tests see
        // that an edit has ended.
        return view->indexWidget(index);
    }

    std::unique_ptr<TestView> view;
    ZScriptedPrompt* prompt = nullptr;
    int stackStart = 0;
};

// --- Which editor ---

struct EditorCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only characters that gtest accepts there.
    const char* name;
    QVariantHash type;
    const char* editorClass;
};

// Takes WithParamInterface instead of TestWithParam because Delegate already derives from
// testing::Test, and TestWithParam would bring in a second copy of that base.
class EditorChoice : public Delegate, public ::testing::WithParamInterface<EditorCase>
{
};

TEST_P(EditorChoice, EachValueTypeGetsItsEditor)
{
    const EditorCase c = GetParam();
    // The same string "12" serves as the value for each type, so a difference in editor can come
    // only from the type's properties.
    fill({typed(QStringLiteral("field"), c.type, QStringLiteral("12"))});
    QStyleOptionViewItem option;
    option.rect = view->visualRect(valueIndex(QStringLiteral("field")));
    // Calling createEditor() directly starts no edit in the view, so the test owns the widget. It
    // is destroyed when the test body ends, before TearDown() deletes the viewport that is its
    // parent, and so it is deleted just once.
    std::unique_ptr<QWidget> editor(
        delegate()->createEditor(view->viewport(), option, valueIndex(QStringLiteral("field"))));
    ASSERT_TRUE(editor);
    // inherits() also accepts subclasses, so the delegate may return a specialised line edit or
    // dialog without breaking the test. On a mismatch the actual class name is printed.
    EXPECT_TRUE(editor->inherits(c.editorClass)) << editor->metaObject()->className();
}

// Both number cases have the same type and differ only in the k property, which turns the spin box
// into a line edit where a suffix such as 2.5k can be typed. In the same way numlines alone
// decides between the rich-text window and a line edit.
INSTANTIATE_TEST_SUITE_P(Delegate, EditorChoice,
    ::testing::Values(EditorCase{"richText", props({{"type", "text"}, {"numlines", "multiple"}}), "TextEdit"},
        EditorCase{"oneLine", props({{"type", "text"}, {"numlines", "single"}}), "QLineEdit"},
        EditorCase{"keywords", props({{"type", "text"}, {"numlines", "delim"}}), "QLineEdit"},
        EditorCase{"combo", props({{"type", "combo"}}), "QComboBox"},
        EditorCase{"numberInThousands", props({{"type", "number"}, {"k", true}}), "QLineEdit"},
        EditorCase{"number", props({{"type", "number"}}), "QDoubleSpinBox"},
        EditorCase{"dateTime", props({{"type", "datetime"}, {"format", "yyyy-MM-dd"}}), "QDateTimeEdit"},
        EditorCase{"web", props({{"type", "web"}}), "QDialog"},
        // Types without an editor of their own get the standard one.
        EditorCase{"item", props({{"type", "item"}}), "QLineEdit"}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

TEST_F(Delegate, EditorsAreSetUpForTheirType)
{
    fill({typed(QStringLiteral("keywords"), props({{"type", "text"}, {"numlines", "delim"}}), QStringLiteral("a")),
        typed(QStringLiteral("plain"), props({{"type", "text"}}), QStringLiteral("a")),
        typed(QStringLiteral("combo"), props({{"type", "combo"}})),
        typed(QStringLiteral("bounded"), props({{"type", "number"}, {"numDec", 2}, {"min", 1}, {"max", 50}}), 3),
        typed(QStringLiteral("open"), props({{"type", "number"}}), 3),
        typed(QStringLiteral("date"), props({{"type", "datetime"}, {"format", "dd.MM.yyyy"}, {"calendarpopup", true}}),
            QDateTime(QDate(2024, 5, 6), QTime(7, 8)))});
    QStyleOptionViewItem option;
    // Makes an editor without opening it in the view and hands it to the caller, who must let it
    // go before the view is destroyed. Since setEditorData() is not called here, the checks see
    // what createEditor() alone has set up.
    auto make = [&](const char* name) {
        return std::unique_ptr<QWidget>(
            delegate()->createEditor(view->viewport(), option, valueIndex(QString::fromLatin1(name))));
    };

    auto keywords = make("keywords");
    EXPECT_TRUE(qobject_cast<ZDelimitedCompleter*>(static_cast<QLineEdit*>(keywords.get())->completer()));
    auto plain = make("plain");
    EXPECT_EQ(static_cast<QLineEdit*>(plain.get())->completer(), nullptr);
    // No key hint on this platform.
    EXPECT_TRUE(plain->toolTip().isEmpty());
    // Only the start of the style sheet is checked, so the colour itself can change freely as long
    // as it is written in the # form.
    EXPECT_TRUE(plain->styleSheet().startsWith(QStringLiteral("background-color: #")));

    auto combo = make("combo");
    auto* box = static_cast<QComboBox*>(combo.get());
    EXPECT_FALSE(box->hasFrame());
    // Style sheets and findChild() select widgets by object name, so renaming one of these would
    // detach such rules without any error from the compiler.
    EXPECT_EQ(box->objectName(), QStringLiteral("combo"));
    EXPECT_EQ(box->view()->objectName(), QStringLiteral("valueStrComboView"));
    EXPECT_EQ(box->view()->viewport()->objectName(), QStringLiteral("valueStrComboViewport"));

    auto bounded = make("bounded");
    auto* spin = static_cast<QDoubleSpinBox*>(bounded.get());
    EXPECT_EQ(spin->decimals(), 2);
    EXPECT_DOUBLE_EQ(spin->minimum(), 1);
    EXPECT_DOUBLE_EQ(spin->maximum(), 50);
    // A field without limits is open on both sides, not pinned to 0.
    auto open = make("open");
    // A new QDoubleSpinBox accepts 0 to 99.99, so both ends have to be widened explicitly.
    // Otherwise the value 1234567 in the spinBoxWithoutLimits case below could not be entered.
    EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox*>(open.get())->minimum(), -ZTreeDelegate::UnboundedNumber);
    EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox*>(open.get())->maximum(), ZTreeDelegate::UnboundedNumber);

    auto date = make("date");
    auto* edit = static_cast<QDateTimeEdit*>(date.get());
    EXPECT_EQ(edit->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    // The cell's value reaches the editor only in this step. The display format was already there
    // after createEditor(), while the calendar popup is read after both calls, so this test does
    // not tell which of the two turns it on.
    delegate()->setEditorData(edit, valueIndex(QStringLiteral("date")));
    EXPECT_TRUE(edit->calendarPopup());
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
}

// --- Line editors: loading, typing, committing ---

struct TypingCase
{
    const char* name;
    QVariantHash type;
    QVariant value;
    const char* shownWhenOpened;
    const char* typed;
    // An invalid QVariant differs from QVariant(QString()): the latter is valid and means that an
    // empty text is stored with a command, as keywordsWithBracketEmptied expects.
    QVariant expected; // invalid: nothing stored, no command
};

class Typing : public Delegate, public ::testing::WithParamInterface<TypingCase>
{
};

TEST_P(Typing, TypedTextIsStoredAsTheTypeSays)
{
    const TypingCase c = GetParam();
    fill({typed(QStringLiteral("field"), c.type, c.value)});
    QWidget* editor = openEditor(QStringLiteral("field"));
    ASSERT_TRUE(editor);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // A spin box is not a line edit itself but holds one as a child, and that child receives the
    // typed characters.
    if (!edit)
        edit = editor->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shownWhenOpened));

    // With everything selected, the first typed character replaces the old text instead of being
    // added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    // The key goes to the widget the view holds and not to an inner line edit, because Qt's item
    // delegates watch the editor itself for keys. They queue the commit on Return so that the
    // editor can handle the key first, hence the pump() before the result is checked.
    QTest::keyClick(editor, Qt::Key_Return);
    ZTest::pump();
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("field"))));

    if (!c.expected.isValid()) {
        EXPECT_EQ(commands(), 0);
        // Comparing the value as well as the count catches a change written to the cell without
        // passing through the undo stack.
        EXPECT_EQ(stored(QStringLiteral("field")), c.value);
        return;
    }
    EXPECT_EQ(commands(), 1);
    EXPECT_EQ(view->undoStack()->text(view->undoStack()->count() - 1), QStringLiteral("Edit"));
    EXPECT_EQ(stored(QStringLiteral("field")), c.expected);
    // The command must carry the old value too, so undoing it has to bring back exactly what
    // fill() loaded.
    view->undoStack()->undo();
    EXPECT_EQ(stored(QStringLiteral("field")), c.value);
}

// Amounts shown in thousands with limits of 0 and 1500000. Typing "2 m" gives 2 × 1000000 =
// 2000000, which is cut to 1500000, and "-3k" gives -3000, which is raised to 0.
const QVariantHash Thousands
    = props({{"type", "number"}, {"display", "currency"}, {"k", true}, {"m", true}, {"min", 0}, {"max", 1500000}});
// The same kind of field without limits and without the m property: "2 m" is still understood and
// stored as 2000000, and "-2 k" stays -2000.
const QVariantHash OpenThousands = props({{"type", "number"}, {"display", "currency"}, {"k", true}});

// The stored 1500 opens as 1500 / 1000 = "1.5K", and the suffix is read in either case, with or
// without a blank before it. Keywords are split at semicolons, trimmed and rejoined without empty
// parts, so "red; blue;;green " becomes "red;blue;green". A bracket in one keyword empties the
// whole value, not just that keyword.
INSTANTIATE_TEST_SUITE_P(Delegate, Typing,
    ::testing::Values(TypingCase{"thousandsOpenInTheirUnit", Thousands, 1500.0, "1.5K", "2.5k", 2500.0},
        TypingCase{"millionsWithBlankClampedToMax", Thousands, 1500.0, "1.5K", "2 m", 1500000.0},
        TypingCase{"millionsWithBlank", OpenThousands, 1500.0, "1.5K", "2 m", 2000000.0},
        TypingCase{"belowMinClamped", Thousands, 1500.0, "1.5K", "-3k", 0.0},
        TypingCase{"notANumberStoresNothing", Thousands, 1500.0, "1.5K", "lots", QVariant()},
        TypingCase{"emptyStoresNothing", Thousands, 1500.0, "1.5K", "", QVariant()},
        // Without limits a typed value is kept as typed, also below 0.
        TypingCase{"noLimitsNoClamp", OpenThousands, 1500.0, "1.5K", "-2 k", -2000.0},
        TypingCase{"sameValueNoCommand", Thousands, 1500.0, "1.5K", "1.5K", QVariant()},
        TypingCase{"spinBoxWithoutLimits", props({{"type", "number"}}), 3.0, "3", "1234567", 1234567.0},
        TypingCase{"oneLineText", props({{"type", "text"}}), QStringLiteral("old"), "old", "new text",
            QStringLiteral("new text")},
        TypingCase{"keywordsNormalised", props({{"type", "text"}, {"numlines", "delim"}}), QStringLiteral("x"), "x",
            "red; blue;;green ", QStringLiteral("red;blue;green")},
        TypingCase{"keywordsWithBracketEmptied", props({{"type", "text"}, {"numlines", "delim"}}), QStringLiteral("x"),
            "x", "red; [draft]", QString()}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(Delegate, KeywordsNotInTheKeywordFileBecomePending)
{
    // The file has an empty line and lists blue twice; keywords() must drop the first and fold the
    // second, leaving two entries for the completer to offer.
    ASSERT_TRUE(ZTest::writeAll(dtgPath(QStringLiteral("kw")), "blue\n\nred\nblue\n"));
    fill({typed(QStringLiteral("tags"), props({{"type", "text"}, {"numlines", "delim"}}), QStringLiteral("x"))});
    EXPECT_EQ(ZTreeDelegate::keywords(), (QStringList{"blue", "red"}));
    auto* edit = qobject_cast<QLineEdit*>(openEditor(QStringLiteral("tags")));
    ASSERT_TRUE(edit);
    auto* completer = qobject_cast<ZDelimitedCompleter*>(edit->completer());
    ASSERT_TRUE(completer);
    EXPECT_EQ(completer->model()->rowCount(), 2);

    edit->selectAll();
    // Only red is in the file. The blank before green has to be trimmed before the lookup, or the
    // pending set would hold " green" instead of "green".
    QTest::keyClicks(edit, QStringLiteral("red; green;gold"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ZTest::pump();
    EXPECT_EQ(stored(QStringLiteral("tags")), QStringLiteral("red;green;gold"));
    EXPECT_EQ(view->treeModel()->pendingKeywords, (QSet<QString>{"green", "gold"}));

    // Only known keywords: the pending set empties.
    edit = qobject_cast<QLineEdit*>(openEditor(QStringLiteral("tags")));
    ASSERT_TRUE(edit);
    edit->selectAll();
    // The second commit has to replace green and gold from the first one. If new keywords were
    // only ever added to the set, it could not become empty here.
    QTest::keyClicks(edit, QStringLiteral("blue"));
    QTest::keyClick(edit, Qt::Key_Return);
    ZTest::pump();
    EXPECT_TRUE(view->treeModel()->pendingKeywords.isEmpty());
}

TEST_F(Delegate, WithoutAKeywordFileEveryPartIsNew)
{
    fill({typed(QStringLiteral("tags"), props({{"type", "text"}, {"numlines", "delim"}}), QStringLiteral("x"))});
    auto* edit = qobject_cast<QLineEdit*>(openEditor(QStringLiteral("tags")));
    ASSERT_TRUE(edit);
    // The completer is present even without a keyword file; only its model is empty.
    EXPECT_EQ(edit->completer()->model()->rowCount(), 0);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("a;b"));
    QTest::keyClick(edit, Qt::Key_Return);
    ZTest::pump();
    EXPECT_EQ(view->treeModel()->pendingKeywords, (QSet<QString>{"a", "b"}));
}

// --- Value-list combo ---

class Combo : public Delegate
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as it resets the stores and creates the view; the list
        // file is written after that.
        Delegate::SetUp();
        QList<QStandardItem*> entries;
        for (const char* text : {"red", "blue", "apple"})
            entries << new QStandardItem(QString::fromLatin1(text));
        // Only red gets a colour, a picture and a bold font, so a look that turns up in the cell
        // after a choice can have come from that entry alone.
        entries.at(0)->setForeground(QColor(200, 0, 0));
        entries.at(0)->setData(picture(30, 20), Qt::DecorationRole);
        QFont bold(QStringLiteral("Inter"), 15);
        bold.setBold(true);
        entries.at(0)->setFont(bold);
        ASSERT_TRUE(ZValueListFile::write(dtgPath(QStringLiteral("colours.dtl")), entries));
        // The items belong to this function and no model took them over, so they are deleted here.
        // The tests read the entries back from the file.
        qDeleteAll(entries);
    }

    QComboBox* openCombo(const QVariant& value)
    {
        // The second row gives Tab a further row to move on to. Each call loads the view anew and
        // restarts the command count.
        fill({typed(QStringLiteral("colour"), props({{"type", "combo"}, {"comboItemsFilename", "colours.dtl"}}), value),
            row(QStringLiteral("other"))});
        return qobject_cast<QComboBox*>(openEditor(QStringLiteral("colour")));
    }

    static QStringList texts(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    }

    void clickRow(QComboBox* combo, int row)
    {
        QAbstractItemView* popup = combo->view();
        // The row counts the two fixed rows at the top, the sort toggle at 0 and the blank at 1,
        // so the list's own entries start at 2. The popup must already be showing, since the click
        // is aimed at the row's place in it.
        const QRect rect = popup->visualRect(popup->model()->index(row, 0));
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, rect.center());
        ZTest::pump();
    }
};

TEST_F(Combo, OpensOnThePresentValueAndStoresNothingUnlessChosen)
{
    QComboBox* combo = openCombo(QStringLiteral("blue"));
    ASSERT_TRUE(combo);
    // The file's entries follow the two fixed rows in the order they were written, unsorted.
    EXPECT_EQ(texts(combo), (QStringList{"Sort Items (A-Z)", "", "red", "blue", "apple"}));
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("blue"));

    // Leaving without a choice (Tab to the next cell): the cell keeps its
    // value and its look.
    const QString before = describeCell(rowNamed(QStringLiteral("colour"))->cell(1), true);
    // Qt's standard delegate commits on Tab before it moves on, so an untouched combo can pass
    // through a commit too. The description taken before covers a case the value alone would miss:
    // the look being overwritten while "blue" stays the same.
    QTest::keyClick(combo, Qt::Key_Tab);
    ZTest::pump();
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("colour"))));
    EXPECT_EQ(commands(), 0);
    EXPECT_EQ(describeCell(rowNamed(QStringLiteral("colour"))->cell(1), true), before);
}

TEST_F(Combo, ChoosingAnEntryStoresItsValueAndLookInOneStep)
{
    QComboBox* combo = openCombo(QStringLiteral("blue"));
    ASSERT_TRUE(combo);
    combo->showPopup();
    ZTest::pump();
    // Row 2 is red, the first entry after the toggle and the blank.
    clickRow(combo, 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("red"));
    // Clicking an entry only makes it current in the combo; Return ends the edit and stores it.
    QTest::keyClick(combo, Qt::Key_Return);
    ZTest::pump();

    // Value, colour, font and picture must share one command, otherwise the single undo below
    // would leave part of the new look behind.
    ASSERT_EQ(commands(), 1);
    EXPECT_EQ(view->undoStack()->text(view->undoStack()->count() - 1), QStringLiteral("Edit"));
    const ZTreeItem::Cell& cell = rowNamed(QStringLiteral("colour"))->cell(1);
    EXPECT_EQ(cell.value, QStringLiteral("red"));
    EXPECT_EQ(cell.foreground.color(), QColor(200, 0, 0));
    EXPECT_TRUE(cell.font.bold());
    EXPECT_EQ(cell.originalImage.size(), QSize(30, 20));
    view->undoStack()->undo();
    EXPECT_EQ(rowNamed(QStringLiteral("colour"))->cell(1).value, QStringLiteral("blue"));
    EXPECT_TRUE(rowNamed(QStringLiteral("colour"))->cell(1).originalImage.isNull());
}

TEST_F(Combo, SortToggleKeepsThePopupOpenAndTheCurrentEntry)
{
    QComboBox* combo = openCombo(QStringLiteral("red"));
    ASSERT_TRUE(combo);
    combo->showPopup();
    ZTest::pump();
    ASSERT_TRUE(combo->view()->isVisible());

    // A click in a combo popup normally picks the row and closes the popup, while row 0 has to
    // toggle the sorting and leave it open. Red moves from row 2 to row 4, so the current entry
    // must be found again by what it is and not by its row number.
    clickRow(combo, 0);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(texts(combo), (QStringList{"Sort Items (A-Z)", "", "apple", "blue", "red"}));
    EXPECT_EQ(combo->itemData(0, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(combo->currentText(), QStringLiteral("red"));

    // Turning the toggle off has to restore the order of the file, so sorting must not lose it.
    clickRow(combo, 0);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(texts(combo), (QStringList{"Sort Items (A-Z)", "", "red", "blue", "apple"}));
    EXPECT_EQ(combo->itemData(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Return on the toggle row sorts too.
    combo->view()->setCurrentIndex(combo->view()->model()->index(0, 0));
    // Sent to the popup's view and not to the combo. There is no pump() before the checks, so the
    // sorting must be done by the time the key has been handled.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(combo->itemText(2), QStringLiteral("apple"));
    EXPECT_EQ(commands(), 0);
}

TEST_F(Combo, DamagedListLeavesTheComboEmptyWithAMessage)
{
    ASSERT_TRUE(ZTest::writeAll(dtgPath(QStringLiteral("colours.dtl")), "ZDTL-broken"));
    // Makes sure that the combo reads the broken file and not a list remembered from before.
    ZTestHooks::resetTreeModelStores();
    QComboBox* combo = openCombo(QStringLiteral("blue"));
    ASSERT_TRUE(combo);
    // Only the fixed rows remain, and the cell's own value "blue" is not added as an entry.
    EXPECT_EQ(texts(combo), (QStringList{"Sort Items (A-Z)", ""}));
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_EQ(prompt->asked.last().title, QStringLiteral("Unable to open file"));
    EXPECT_TRUE(prompt->asked.last().text.startsWith(QStringLiteral("Unable to open file: ")));
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(commands(), 0);
    EXPECT_EQ(stored(QStringLiteral("colour")), QStringLiteral("blue"));
}

// --- Web dialog ---

struct WebCase
{
    const char* name;
    const char* displayName;
    const char* address;
    bool ok;
    // A list of two empty strings is not an empty list, so bothEmpty still expects a command and a
    // stored pair.
    QStringList expected; // empty: unchanged
};

class WebDialog : public Delegate, public ::testing::WithParamInterface<WebCase>
{
};

TEST_P(WebDialog, StoresTheFilledPairOnlyOnOk)
{
    const WebCase c = GetParam();
    const QStringList old{QStringLiteral("Home"), QStringLiteral("https://example.org")};
    fill({typed(QStringLiteral("site"), props({{"type", "web"}}), old)});
    auto* dialog = qobject_cast<QDialog*>(openEditor(QStringLiteral("site")));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // The fields are found by object name, so these two names are part of what the dialog has to
    // provide.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
    ASSERT_TRUE(name && address);
    EXPECT_EQ(name->text(), QStringLiteral("Home"));
    EXPECT_EQ(address->text(), QStringLiteral("https://example.org"));

    name->setText(QString::fromUtf8(c.displayName));
    address->setText(QString::fromUtf8(c.address));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    // Both buttons end the edit, so the editor must be gone either way; only what was stored
    // differs.
    QTest::mouseClick(buttons->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    ZTest::pump();
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("site"))));
    if (c.expected.isEmpty()) {
        EXPECT_EQ(commands(), 0);
        EXPECT_EQ(stored(QStringLiteral("site")), old);
    } else {
        EXPECT_EQ(commands(), 1);
        EXPECT_EQ(stored(QStringLiteral("site")).toStringList(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Delegate, WebDialog,
    ::testing::Values(WebCase{"both", "Docs", "https://docs.example", true, {"Docs", "https://docs.example"}},
        WebCase{"emptyNameTakesTheUrl", "", "https://x.example", true, {"https://x.example", "https://x.example"}},
        WebCase{"bothEmpty", "", "", true, {"", ""}}, WebCase{"cancelled", "Docs", "https://y", false, {}}),
    [](const ::testing::TestParamInfo<WebCase>& info) { return std::string(info.param.name); });

// --- Hierarchy picker ---

class Picker : public Delegate
{
protected:
    // A hierarchy of `entries` entries (one with a child of its own) and a
    // definition whose "Shade" row links it; with `extraTop`, that many more
    // top-level rows after the first.
    void makeTree(int entries, int extraTop = 0)
    {
        ZTreeItem* top = row(QStringLiteral("Shade"));
        for (int i = 0; i < entries; ++i)
            uuids << row(QStringLiteral("Entry %1").arg(i), top)->fieldUuid;
        // Hangs a second level below the first entry, so entries must be at least 1.
        deepUuid = row(QStringLiteral("Deep"), top->child(0))->fieldUuid;
        QList<ZTreeItem*> tops{top};
        for (int i = 0; i < extraTop; ++i)
            tops << row(QStringLiteral("Top %1").arg(i));
        ASSERT_TRUE(writeDefinition(QStringLiteral("shades.dtgh"), tops, true));
        // The link row has the same name as the first top-level row of the hierarchy file, and
        // linkFile names that file.
        ZTreeItem* link = row(QStringLiteral("Shade"));
        link->linkKind = 2;
        link->linkFile = QStringLiteral("shades.dtgh");
        fill({row(QStringLiteral("Title")), link});
    }

    ZTreeView* openPicker() { return qobject_cast<ZTreeView*>(openEditor(QStringLiteral("Shade"))); }

    QStringList uuids;
    QString deepUuid;
};

TEST_F(Picker, ChoosingAnEntryIsOneUndoableEdit)
{
    makeTree(3);
    // The pointer is kept through the edit, the undo and the redo, so the test also relies on the
    // row being changed in place and not replaced.
    ZTreeItem* link = rowNamed(QStringLiteral("Shade"));
    const QString oldId = link->rowId;
    const QString oldText = link->cell(1).text;
    ZTreeView* picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isWindow());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(picker->treeModel()->structureEditable);
    // shownNames() indents by two blanks per level. Deep is listed, so the picker opens with its
    // branches expanded.
    EXPECT_EQ(shownNames(*picker), (QStringList{"Shade", "  Entry 0", "    Deep", "  Entry 1", "  Entry 2"}));

    const QModelIndex deep = viewIndex(*picker, QStringLiteral("Deep"));
    picker->setCurrentIndex(deep);
    QTest::mouseDClick(picker->viewport(), Qt::LeftButton, {}, picker->visualRect(deep).center());
    ZTest::pump();
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("Shade"))));

    // A choice stores two things, the entry's uuid as the row's id and its name as the cell's
    // text, and undo has to take back both.
    EXPECT_EQ(link->rowId, deepUuid);
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Deep"));
    ASSERT_EQ(commands(), 1);
    // With the stack away from savedIndex, the view counts as changed since the last save.
    EXPECT_NE(view->undoStack()->index(), view->savedIndex);
    view->undoStack()->undo();
    EXPECT_EQ(link->rowId, oldId);
    EXPECT_EQ(link->cell(1).text, oldText);
    view->undoStack()->redo();
    EXPECT_EQ(link->rowId, deepUuid);
}

TEST_F(Picker, ClosingWithoutAChoiceStoresNothing)
{
    makeTree(3);
    ZTreeView* picker = openPicker();
    ASSERT_TRUE(picker);
    picker->close();
    ZTest::pump();
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("Shade"))));
    EXPECT_EQ(commands(), 0);
}

TEST_F(Picker, OpensOnTheLastChoiceAndReadsTheFileOnce)
{
    makeTree(3);
    ZTreeView* picker = openPicker();
    ASSERT_TRUE(picker);
    const QModelIndex second = viewIndex(*picker, QStringLiteral("Entry 1"));
    picker->setCurrentIndex(second);
    QTest::mouseDClick(picker->viewport(), Qt::LeftButton, {}, picker->visualRect(second).center());
    ZTest::pump();

    // The file is gone, yet the picker still offers its rows: from the store.
    ASSERT_TRUE(QFile::remove(dtgPath(QStringLiteral("shades.dtgh"))));
    picker = openPicker();
    ASSERT_TRUE(picker);
    // Row counts cover one level only: Shade is the single top-level row and the entries lie below
    // it.
    EXPECT_EQ(picker->model()->rowCount(), 1);
    EXPECT_EQ(picker->currentIndex().data().toString(), QStringLiteral("Entry 1"));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(Picker, SizedForTenRowsAndKeptOnTheScreen)
{
    makeTree(1, 24);
    ZTreeView* picker = openPicker();
    ASSERT_TRUE(picker);
    // One linked row and 24 extra ones make 25 at the top level, well above the ten rows that the
    // height is worked out for.
    ASSERT_EQ(picker->model()->rowCount(), 25);
    // The picker keeps the global position it was opened at in this property, and that must be the
    // top left corner of the cell being edited.
    const QPoint at = picker->property("treepos").toPoint();
    EXPECT_EQ(at, view->viewport()->mapToGlobal(view->visualRect(valueIndex(QStringLiteral("Shade"))).topLeft()));
    EXPECT_EQ(picker->pos(), at);
    // Header, ten rows and 20 pixels of extra room, cut at 600. sizeHintForRow() counts rows under
    // the root, so these are the first ten top-level rows.
    int expected = picker->header()->height() + 20;
    for (int r = 0; r < 10; ++r)
        expected += picker->sizeHintForRow(r);
    EXPECT_EQ(picker->height(), std::min(expected, 600));
    EXPECT_LE(picker->width(), 1000);
    picker->close();
    ZTest::pump();

    // Near the bottom of the screen the picker stops 40 pixels above it.
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    // The distance from the window's top to the cell. y() and move() both include the window
    // frame, so it can be subtracted below to bring the cell itself to 100 pixels above the
    // bottom.
    const int cellTop
        = view->viewport()->mapToGlobal(view->visualRect(valueIndex(QStringLiteral("Shade"))).topLeft()).y()
        - view->y();
    view->move(0, available - 100 - cellTop);
    ZTest::pump();
    picker = openPicker();
    ASSERT_TRUE(picker);
    const int y = picker->property("treepos").toPoint().y();
    // Guards the check that follows: the limit matters only if the full height would run off the
    // screen. With the cell at available - 100, the picker is left 100 - 40 = 60 pixels. y is read
    // back from the picker in case the window ended up elsewhere.
    ASSERT_GT(y + expected, available);
    EXPECT_EQ(picker->height(), available - y - 40);
}

TEST_F(Picker, DamagedHierarchyLeavesThePickerEmptyWithAMessage)
{
    makeTree(2);
    // Drops whatever was remembered of the hierarchy, so that the picker has to read the broken
    // file written next.
    ZTestHooks::resetTreeModelStores();
    ASSERT_TRUE(ZTest::writeAll(dtgPath(QStringLiteral("shades.dtgh")), "ZDTH and then nothing sensible"));
    ZTreeView* picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->model()->rowCount(), 0);
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_TRUE(prompt->asked.last().title.startsWith(QStringLiteral("Unable to open file")));
    picker->close();
    ZTest::pump();
    EXPECT_EQ(commands(), 0);
}

// --- Rich-text window as the cell's editor ---

struct RichCase
{
    const char* name;
    int ending; // 0 OK, 1 Cancel, 2 window close, 3 Quit
    bool stored;
};

class RichTextCell : public Delegate, public ::testing::WithParamInterface<RichCase>
{
};

TEST_P(RichTextCell, OnlyOkHandsTheHtmlBack)
{
    const RichCase c = GetParam();
    const QString old = QStringLiteral("<p>old text</p>");
    fill({typed(QStringLiteral("notes"), props({{"type", "text"}, {"numlines", "multiple"}}), old)});
    // A QPointer turns null when its object is deleted, which lets the test check the deletion at
    // the end without touching freed memory.
    QPointer<TextEdit> window = qobject_cast<TextEdit*>(openEditor(QStringLiteral("notes")));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->textArea->toPlainText(), QStringLiteral("old text"));

    window->textArea->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->textArea, QStringLiteral(" and more"));
    // Queued before the window is ended, because a question about the typed change would be asked
    // while the ending is still being handled.
    prompt->answers << ZPrompt::Discard;
    switch (c.ending) {
    case 0:
        QTest::mouseClick(window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        break;
    case 1:
        QTest::mouseClick(window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        break;
    case 2:
        window->close();
        break;
    default:
        window->actionQuit->trigger();
        break;
    }
    ZTest::pump();
    // The edit has ended and the delegate's view deleted the window.
    EXPECT_FALSE(view->indexWidget(valueIndex(QStringLiteral("notes"))));
    // Objects released with deleteLater() may outlive ordinary event processing, so their delete
    // events are sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    if (c.stored) {
        EXPECT_EQ(commands(), 1);
        // QTextEdit returns a whole HTML page with its own styles, so the stored markup cannot
        // equal the short input. Loading it into a document compares the text that a reader would
        // see.
        QTextDocument shown;
        shown.setHtml(stored(QStringLiteral("notes")).toString());
        EXPECT_EQ(shown.toPlainText(), QStringLiteral("old text and more"));
    } else {
        EXPECT_EQ(commands(), 0);
        EXPECT_EQ(stored(QStringLiteral("notes")), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Delegate, RichTextCell,
    ::testing::Values(RichCase{"ok", 0, true}, RichCase{"cancel", 1, false}, RichCase{"windowClosed", 2, false},
        RichCase{"quit", 3, false}),
    [](const ::testing::TestParamInfo<RichCase>& info) { return std::string(info.param.name); });

} // namespace
