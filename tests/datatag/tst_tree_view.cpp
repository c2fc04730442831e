/*
 * Drives a tree view through its commands and checks the tree, the undo history, the selection,
 * the files written and the questions asked. The fixture loads a shown view with known rows, and
 * tests compare the tree as lists of strings taken before and after a command. A table of commands
 * shares one do, undo, redo cycle, while separate tests cover what the table can't, such as
 * dropped commands, sorting and failed writes. Questions go to a scripted prompt, so an answer has
 * to be queued before the call that asks for it.
 */
#include "tst_tree_view_support.h"

#include "ZAtomicFile.h"
#include "ZFileHeader.h"
#include "ZTestHooks.h"
#include "ZTreeDelegate.h"
#include "ZUndoCellCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ViewTest;

namespace {

// Gives each test its own view and prompt. GoogleTest builds a new fixture object per test, so
// rows, history and recorded questions don't carry over from one test to the next.
class TreeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prompt comes first, so a question raised while the view is built or loaded already
        // lands in it.
        prompt = scriptedPrompt();
        view = std::make_unique<TestView>();
        // A fixed size and a shown window give rows and header sections real positions, which the
        // drop and header click tests need.
        view->resize(600, 400);
        view->show();
        load(*view, fixtureRows());
        // Lets the pending show and layout events run before a test asks for rectangles or clicks.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes while the prompt handler is still installed. The handler and the commit
        // hook are static state that outlives the fixture, so they are reset here; a commit step
        // left behind would make saves fail in later tests. TearDown also runs after a failed
        // ASSERT.
        view.reset();
        ZPrompt::setHandler(nullptr);
        ZTestHooks::setAtomicCommitStep(nullptr);
    }

    QUndoStack& stack() const { return *view->undoStack(); }
    // The snapshot is plain text, detached from the items, so it stays comparable after rows are
    // removed, moved or restored.
    QStringList state() const { return describeModel(*view->treeModel(), true); }
    // Looks the item up by name on every call. The tests use the result at once and don't hold an
    // item pointer across a command.
    ZTreeItem* item(const QString& name) const { return find(*view, name); }

    std::unique_ptr<TestView> view;
    ZScriptedPrompt* prompt = nullptr;
};

// Uses TEST and a view of its own, because the fixture's load() would replace the starting row and
// hide the defaults checked here.
TEST(TreeViewStart, ANewViewHoldsOneCurrentRowAndAnEmptyHistory)
{
    ZTreeView view;
    EXPECT_EQ(topNames(view), QStringList{"New Data"});
    // Qt tracks the current index apart from the selection, so both are checked.
    EXPECT_EQ(view.currentIndex(), view.model()->index(0, 0));
    EXPECT_TRUE(view.selectionModel()->isSelected(view.model()->index(0, 0)));
    EXPECT_TRUE(view.untitled);
    EXPECT_EQ(view.fileName, QStringLiteral("Untitled"));
    EXPECT_FALSE(view.pickerMode);
    // Zero is also the index of an empty undo stack, so a new view starts with the saved position
    // equal to the current one.
    EXPECT_EQ(view.savedIndex, 0);
    // QUndoStack accepts a limit only while it is empty, so the limit has to be set before the
    // first command is pushed. Past 100 steps the oldest one is dropped.
    EXPECT_EQ(view.undoStack()->undoLimit(), 100);
    EXPECT_EQ(view.undoAction->text(), QStringLiteral("&Undo"));
    EXPECT_EQ(view.redoAction->text(), QStringLiteral("&Redo"));
    EXPECT_EQ(view.undoAction->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(view.redoAction->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_FALSE(view.undoAction->icon().isNull());
    EXPECT_FALSE(view.redoAction->icon().isNull());
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field"));
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    EXPECT_EQ(view.treeModel()->selectionModel, view.selectionModel());
    EXPECT_TRUE(qobject_cast<ZTreeDelegate*>(view.itemDelegate()));
    EXPECT_EQ(view.header()->minimumSectionSize(), 80);
    EXPECT_TRUE(view.header()->sectionsClickable());
    EXPECT_EQ(view.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
}

// --- The command table ---

struct CommandCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Runs before the history is counted, so it may push steps of its own; run must then push
    // exactly one more.
    std::function<void(TestView&)> prepare;
    std::function<void(TestView&)> run;
    QString undoText;
    // A formatting macro: the commands inside it carry no text of their own.
    bool plainChildren = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the fixture for its SetUp and TearDown, and the interface for GetParam().
class CommandTable : public TreeView, public ::testing::WithParamInterface<CommandCase>
{
};

// The contract shared by the commands in the table: one new step with the right text, whose undo
// and redo restore both states exactly, twice over.
TEST_P(CommandTable, PushesOneStepWithItsTextThatUndoesAndRedoesTheWholeTree)
{
    const CommandCase& c = GetParam();
    c.prepare(*view);
    // Taken after prepare, so one undo must lead back to the prepared tree, not to the fixture's.
    // For boldOff, prepare pushes Bold On and the count is 1; run makes it 2, and the undo has to
    // return to bold cells.
    const QStringList before = state();
    const int steps = stack().count();
    c.run(*view);
    const QStringList after = state();
    // Fatal on purpose: with no step or two steps pushed, the undo calls below would act on the
    // wrong command.
    ASSERT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(stack().undoText(), c.undoText);
    // A command that did nothing would pass the undo and redo checks trivially, as both states
    // would be equal.
    EXPECT_NE(after, before) << "the command changed nothing";
    if (c.plainChildren) {
        // The newest command sits at count() - 1, since nothing has been undone yet.
        const QUndoCommand* macro = stack().command(stack().count() - 1);
        // With no children the loop below would pass without checking anything.
        ASSERT_GT(macro->childCount(), 0);
        for (int i = 0; i < macro->childCount(); ++i)
            EXPECT_TRUE(macro->child(i)->text().isEmpty());
    }
    // The second round catches a command whose redo builds something its next undo no longer
    // matches.
    stack().undo();
    EXPECT_EQ(state(), before);
    stack().redo();
    EXPECT_EQ(state(), after);
    stack().undo();
    EXPECT_EQ(state(), before);
    stack().redo();
    EXPECT_EQ(state(), after);
    // The cases don't sort, so the order on screen must equal the model's order. A difference
    // means the model changed without the view being told.
    EXPECT_EQ(shownNames(*view), topNames(*view)) << "the view saw every change";
}

// Returns a closure for the table. Rows and column are captured by value because the closure is
// kept in a static list, long after the arguments are gone.
auto selecting(QStringList rows, int column = -1)
{
    return [rows, column](TestView& v) { select(v, rows, column); };
}

// Chains two steps on the same view, usually a selection followed by a command that sets up the
// state to be changed. Both are captured by value for the same reason as in selecting().
auto then(std::function<void(TestView&)> first, std::function<void(TestView&)> second)
{
    return [first, second](TestView& v) {
        first(v);
        second(v);
    };
}

void dropOnOwnRow(TestView& v)
{
    // One cell dragged out of the view and dropped on the other cell of its
    // own row.
    v.startDrag(Qt::MoveAction);
    // A hand-built QDropEvent has no running drag behind it, so the view has to be named as the
    // source here.
    v.source = &v;
    // The table case selects column 1, so dropping on column 0 swaps value and name within one
    // row.
    const QRect target = v.visualRect(viewIndex(v, QStringLiteral("alpha"), 0));
    // mimeData() hands over a new object. The event keeps only a pointer to it, so the owner is
    // declared first and outlives the event.
    std::unique_ptr<QMimeData> data(v.model()->mimeData(v.selectedIndexes()));
    QDropEvent drop(target.center(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The event allows both copy and move, so the move is chosen explicitly.
    drop.setDropAction(Qt::MoveAction);
    v.dropEvent(&drop);
}

// The list is built once, on first use, so it doesn't depend on the order in which globals are
// initialised. Pictures are made inside the lambdas, so none is created before its test runs.
const QList<CommandCase>& commandCases()
{
    static const QList<CommandCase> cases{
        {"insertRow", selecting({"beta"}), [](TestView& v) { v.insertRow(); }, "Insert Row"},
        {"insertChild", selecting({"beta"}), [](TestView& v) { v.insertChild(); }, "Insert Child"},
        {"removeRow", selecting({"gamma", "b1"}), [](TestView& v) { v.removeRow(); }, "Remove Row"},
        {"moveRowUp", selecting({"gamma"}), [](TestView& v) { v.moveRowUp(); }, "Move Row Up"},
        {"moveRowDown", selecting({"alpha"}), [](TestView& v) { v.moveRowDown(); }, "Move Row Down"},
        {"moveRowIn", selecting({"gamma"}), [](TestView& v) { v.moveRowIn(); }, "Move Row In"},
        {"moveRowOut", selecting({"b1"}), [](TestView& v) { v.moveRowOut(); }, "Move Row Out"},
        {"cutRow", selecting({"gamma"}), [](TestView& v) { v.cutRow(); }, "Cut Row"},
        {"pasteRows",
            then(selecting({"gamma"}),
                [](TestView& v) {
                    // gamma is copied while it is still selected; only then does alpha become
                    // current, as the place to paste.
                    v.copyRow();
                    setCurrent(v, QStringLiteral("alpha"));
                }),
            [](TestView& v) { v.paste(); }, "Paste Item(s)"},
        {"pasteText",
            [](TestView& v) {
                // Plain text on the clipboard sends paste() down its text path, hence a different
                // step text than for copied rows.
                QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
                setCurrent(v, QStringLiteral("alpha"), 0);
            },
            [](TestView& v) { v.paste(); }, "Paste Value Text"},
        {"setDecoration", selecting({"alpha", "gamma"}, 1), [](TestView& v) { v.setDecoration(picture(64, 32)); },
            "Change Decoration Image", true},
        {"pasteImage",
            then(selecting({"alpha"}, 1),
                [](TestView&) {
                    auto* data = new QMimeData;
                    // Image data makes the same paste() act as a decoration change, so the
                    // expected text is that of setDecoration.
                    data->setImageData(picture(30, 60).toImage());
                    setClipboard(data);
                }),
            [](TestView& v) { v.paste(); }, "Change Decoration Image", true},
        {"setDecorationSize",
            then(selecting({"alpha", "gamma"}, 1), [](TestView& v) { v.setDecoration(picture(200, 100)); }),
            [](TestView& v) { v.setDecorationSize(50, 50, true); }, "Change Decoration Size"},
        {"setForegroundColor", selecting({"alpha", "gamma"}),
            [](TestView& v) { v.setForegroundColor(Qt::darkMagenta); }, "Change Foreground Color", true},
        {"setBackgroundColor", selecting({"alpha", "gamma"}), [](TestView& v) { v.setBackgroundColor(Qt::cyan); },
            "Change Background Color", true},
        {"boldOn", selecting({"alpha", "b2"}), [](TestView& v) { v.setFontBold(true); }, "Bold On", true},
        {"boldOff", then(selecting({"alpha", "b2"}), [](TestView& v) { v.setFontBold(true); }),
            [](TestView& v) { v.setFontBold(false); }, "Bold Off", true},
        {"italicOn", selecting({"alpha"}), [](TestView& v) { v.setFontItalic(true); }, "Italic On", true},
        {"italicOff", then(selecting({"alpha"}), [](TestView& v) { v.setFontItalic(true); }),
            [](TestView& v) { v.setFontItalic(false); }, "Italic Off", true},
        {"underlineOn", selecting({"alpha"}), [](TestView& v) { v.setFontUnderline(true); }, "Underline On", true},
        {"underlineOff", then(selecting({"alpha"}), [](TestView& v) { v.setFontUnderline(true); }),
            [](TestView& v) { v.setFontUnderline(false); }, "Underline Off", true},
        {"setFontSize", selecting({"alpha", "delta"}), [](TestView& v) { v.setFontSize(QStringLiteral("18.5")); },
            "Change FontSize", true},
        {"setFontFamily", selecting({"alpha"}), [](TestView& v) { v.setFontFamily(QStringLiteral("Serif")); },
            "Change Font Name", true},
        {"alignLeft", then(selecting({"alpha"}), [](TestView& v) { v.setAlignRight(); }),
            [](TestView& v) { v.setAlignLeft(); }, "Align Left", true},
        {"alignHCenter", selecting({"alpha"}), [](TestView& v) { v.setAlignHCenter(); }, "Align Horizontal Center",
            true},
        {"alignRight", selecting({"alpha"}), [](TestView& v) { v.setAlignRight(); }, "Align Right", true},
        {"alignJustify", selecting({"alpha"}), [](TestView& v) { v.setAlignJustify(); }, "Align Justify", true},
        {"alignTop", selecting({"alpha"}), [](TestView& v) { v.setAlignTop(); }, "Align Top", true},
        {"alignVCenter", then(selecting({"alpha"}), [](TestView& v) { v.setAlignTop(); }),
            [](TestView& v) { v.setAlignVCenter(); }, "Align Vertical Center", true},
        {"alignBottom", selecting({"alpha"}), [](TestView& v) { v.setAlignBottom(); }, "Align Bottom", true},
        {"changeDataType", selecting({"alpha", "gamma"}, 1),
            [](TestView& v) {
                v.changeDataType({{QStringLiteral("type"), QStringLiteral("web")}});
            },
            "Change Value Data Type", true},
        {"swapColumns", selecting({"alpha"}, 1), dropOnOwnRow, "Swap Column"},
    };
    return cases;
}

// Names the tests after their entries, such as boldOn; without the generator they would be
// numbered, and the numbers would shift when an entry is inserted.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(commandCases()),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// --- Row commands that find nothing to do ---

TEST_F(TreeView, RowCommandsWithNothingToDoAreDroppedExceptInsertAndRemove)
{
    // alpha is the first top-level row: there is no row above to swap with or move into, and no
    // parent to leave. delta, the last one, has nothing below it.
    select(*view, {"alpha"});
    view->moveRowUp();
    view->moveRowIn();
    view->moveRowOut();
    select(*view, {"delta"});
    view->moveRowDown();
    EXPECT_EQ(stack().count(), 0);

    // clear() drops the current index as well as the selection, so the commands have no row at all
    // to work from.
    view->selectionModel()->clear();
    const QStringList before = state();
    view->insertRow();
    view->removeRow();
    // Insert and remove push their step even though the tree stays the same, unlike the moves
    // above.
    EXPECT_EQ(stack().count(), 2);
    EXPECT_EQ(stack().text(0), QStringLiteral("Insert Row"));
    EXPECT_EQ(stack().text(1), QStringLiteral("Remove Row"));
    EXPECT_EQ(state(), before);
    stack().undo();
    stack().undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TreeView, InsertChildWithNothingSelectedAppendsAtTheTopLevel)
{
    view->selectionModel()->clear();
    view->insertChild();
    // topNames() indents nested rows, as in "  b1", so the bare name proves the new row is at the
    // top level.
    EXPECT_EQ(topNames(*view).last(), QStringLiteral("New Data"));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Insert Child"));
}

// --- Formatting ---

TEST_F(TreeView, BoldOnCellsOfDifferentFontsKeepsEachFamilyAndSize)
{
    // The fonts are written straight into the items, bypassing the history, so the single step
    // counted below is the bold command.
    item("alpha")->cell(0).font = QFont(QStringLiteral("Serif"), 9);
    item("b1")->cell(1).font = QFont(QStringLiteral("Mono"), 21);
    item("delta")->cell(0).font = QFont(QStringLiteral("Sans"), 14);
    QItemSelectionModel* selection = view->selectionModel();
    selection->clearSelection();
    // Plain Select adds one cell without clearing the others or widening to the row, giving three
    // cells that differ in column and depth.
    selection->select(viewIndex(*view, "alpha", 0), QItemSelectionModel::Select);
    selection->select(viewIndex(*view, "b1", 1), QItemSelectionModel::Select);
    selection->select(viewIndex(*view, "delta", 0), QItemSelectionModel::Select);
    const QStringList before = state();
    view->setFontBold(true);
    EXPECT_EQ(stack().count(), 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Bold On"));
    const QList<std::tuple<const char*, int, const char*, int>> expected{
        {"alpha", 0, "Serif", 9}, {"b1", 1, "Mono", 21}, {"delta", 0, "Sans", 14}};
    for (const auto& [name, column, family, size] : expected) {
        const QFont font = item(QString::fromLatin1(name))->cell(column).font;
        // Bold must be applied to each cell's own font. Copying one font to the whole selection
        // would also give every cell the same family and size.
        EXPECT_EQ(font.weight(), QFont::Bold) << name;
        EXPECT_EQ(font.family(), QString::fromLatin1(family)) << name;
        EXPECT_EQ(font.pointSize(), size) << name;
    }
    EXPECT_EQ(item("alpha")->cell(1).font.weight(), QFont::Normal) << "unselected cells stay";
    stack().undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TreeView, AlignmentCommandsKeepTheOtherDirection)
{
    select(*view, {"alpha"}, 1);
    // One integer holds a horizontal and a vertical flag, and a command may replace only its own
    // half. Right|VCenter becomes Right|Top after setAlignTop(), then Left|Top after
    // setAlignLeft(), and the last two commands give Justify|Bottom.
    item("alpha")->cell(1).alignment = int(Qt::AlignRight | Qt::AlignVCenter);
    view->setAlignTop();
    EXPECT_EQ(item("alpha")->cell(1).alignment, int(Qt::AlignRight | Qt::AlignTop));
    view->setAlignLeft();
    EXPECT_EQ(item("alpha")->cell(1).alignment, int(Qt::AlignLeft | Qt::AlignTop));
    view->setAlignJustify();
    view->setAlignBottom();
    EXPECT_EQ(item("alpha")->cell(1).alignment, int(Qt::AlignJustify | Qt::AlignBottom));
}

TEST_F(TreeView, AFontSizeThatIsNoNumberChangesNoSizeButIsStillAStep)
{
    select(*view, {"alpha", "gamma"});
    const QStringList before = state();
    // Text that doesn't parse as a number still pushes a step, so here the history grows while the
    // tree stays equal.
    view->setFontSize(QStringLiteral("abc"));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change FontSize"));
    EXPECT_EQ(state(), before);
    view->setFontSize(QStringLiteral("30"));
    EXPECT_EQ(item("gamma")->cell(1).font.pointSizeF(), 30.0);
}

TEST_F(TreeView, FormattingWithoutAnEditableSelectedCellPushesNothing)
{
    view->selectionModel()->clear();
    view->setFontBold(true);
    view->setDecoration(picture(5, 5));
    view->setDecorationSize(5, 5, true);
    view->changeDataType({{QStringLiteral("type"), QStringLiteral("number")}});
    EXPECT_EQ(stack().count(), 0);

    // In value entry only the Value column is editable.
    view->treeModel()->structureEditable = false;
    // With the structure locked, column 0 is read-only and column 1 stays open.
    view->treeModel()->valuesEditable = true;
    // Only the read-only name cell is selected, so no cell is left to format and no step is
    // pushed.
    select(*view, {"alpha"}, 0);
    view->setFontItalic(true);
    EXPECT_EQ(stack().count(), 0);
    // Now the selection reaches the value cell too: that cell turns italic, while the name cell is
    // left out.
    select(*view, {"alpha"});
    view->setFontItalic(true);
    ASSERT_EQ(stack().count(), 1);
    EXPECT_TRUE(item("alpha")->cell(1).font.italic());
    EXPECT_FALSE(item("alpha")->cell(0).font.italic());
}

TEST_F(TreeView, EditableIndexesKeepsValidEditableCellsInOrder)
{
    view->treeModel()->structureEditable = false;
    view->treeModel()->valuesEditable = true;
    const QModelIndex a1 = viewIndex(*view, "alpha", 1);
    const QModelIndex g1 = viewIndex(*view, "gamma", 1);
    // The result keeps the order of the argument, not of the tree: gamma comes before alpha
    // although it lies below it. The invalid index and the read-only name cell drop out.
    EXPECT_EQ(
        view->editableIndexes({g1, QModelIndex(), viewIndex(*view, "alpha", 0), a1}), (QList<QModelIndex>{g1, a1}));
}

TEST_F(TreeView, DecorationSizesAreReadFromTheOriginalPicture)
{
    select(*view, {"alpha"}, 1);
    view->setDecoration(picture(300, 150));
    // Fitting 300x150 into 60x60 with the ratio kept scales by the smaller of 60/300 and 60/150,
    // which is 0.2, and gives 60x30. The raw size must stay 300x150, so that later resizes don't
    // start from the shrunken picture.
    view->setDecorationSize(60, 60, true);
    const QModelIndex cell = viewIndex(*view, "alpha", 1);
    EXPECT_EQ(view->rawDecorationSize(cell), QSize(300, 150));
    EXPECT_DOUBLE_EQ(view->decorationRatio(cell), 2.0);
    // An invalid index yields QSize(-1, -1), the same as a default-built QSize, so isValid() tells
    // it apart.
    EXPECT_EQ(view->rawDecorationSize(QModelIndex()), QSize(-1, -1));
    EXPECT_EQ(item("alpha")->cell(1).decoration.size(), QSize(60, 30));
}

TEST_F(TreeView, TrainingModeSetsTheDelegateFlagAndLaysEveryRowOutAgain)
{
    // The spy must be connected before the call, as it sees only signals emitted afterwards.
    QSignalSpy layout(view->model(), &QAbstractItemModel::layoutChanged);
    view->setTrainingMode(true);
    EXPECT_TRUE(view->treeDelegate()->trainingMode);
    EXPECT_EQ(layout.count(), 1);
    view->setTrainingMode(false);
    EXPECT_FALSE(view->treeDelegate()->trainingMode);
}

TEST_F(TreeView, ThePageStepIsAFifthOfTheViewport)
{
    view->resize(500, 351);
    // The resize has to be handled first, because the view's own geometry update sets the page
    // step as well.
    QApplication::processEvents();
    view->changePageStep();
    // Computed from the viewport, since the header's height depends on the style. The division is
    // an integer one: a height of 323 gives 64.
    EXPECT_EQ(view->verticalScrollBar()->pageStep(), view->viewport()->height() / 5);
}

// --- Sorting ---

TEST_F(TreeView, HeaderClicksCycleAscendingDescendingAndFileOrder)
{
    // The mixed case matters: by character code "C" would come before "a" and "b", so the expected
    // a, b, C shows that sorting ignores case.
    load(*view, {row("b"), row("C"), row("a")}, QStringLiteral("sort.dtg"));
    QHeaderView* head = view->header();
    // Clicks 10 pixels inside the section, clear of the edge where a press would start a resize.
    // The section's viewport position takes scrolling into account.
    auto click = [&](int section) {
        QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(head->sectionViewportPosition(section) + 10, head->height() / 2));
    };
    const QStringList fileOrder{"b", "C", "a"};
    click(0);
    EXPECT_EQ(shownNames(*view), (QStringList{"a", "b", "C"}));
    EXPECT_TRUE(head->isSortIndicatorShown());
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::AscendingOrder);
    click(0);
    EXPECT_EQ(shownNames(*view), (QStringList{"C", "b", "a"}));
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::DescendingOrder);
    click(0);
    EXPECT_EQ(shownNames(*view), fileOrder);
    EXPECT_FALSE(head->isSortIndicatorShown());
    // The third click hides the indicator but keeps the stored order at descending, and the next
    // click on the same column starts again at ascending.
    EXPECT_EQ(view->currentSortOrder(), int(Qt::DescendingOrder));
    click(0);
    EXPECT_EQ(shownNames(*view), (QStringList{"a", "b", "C"}));
    // Another column starts ascending.
    click(1);
    EXPECT_EQ(view->currentSortedColumn(), 1);
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(topNames(*view), fileOrder) << "sorting never reorders the model";
}

// --- Files ---

TEST_F(TreeView, SaveWritesTheTopRowsInTheOrderShownAndChildrenInTheirOwn)
{
    // Two calls sort column 0 in descending order, so the rows are shown as gamma, delta, beta,
    // alpha.
    view->sortColumn(0);
    view->sortColumn(0);
    const QString path = dtgPath(QStringLiteral("sorted.dtg"));
    view->fileName = path;
    ASSERT_TRUE(view->save(false));
    EXPECT_FALSE(view->untitled);
    EXPECT_EQ(view->savedIndex, stack().index());

    // A second view reads the file back, so the check rests on what was written and not on the
    // first view's memory. b1 stays before b2, as the sort order applies to the top rows only.
    ZTreeView reopened;
    ASSERT_TRUE(reopened.open(path));
    EXPECT_EQ(topNames(reopened), (QStringList{"gamma", "delta", "beta", "  b1", "  b2", "alpha"}));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(TreeView, SaveWithoutAFileNameSaysSoAndWritesNothing)
{
    view->fileName.clear();
    EXPECT_FALSE(view->save(false));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Filename is Empty!"));
    EXPECT_EQ(prompt->asked.first().text, QStringLiteral("Filename is Empty!"));
    // A successful save clears this flag, so it must still be set.
    EXPECT_TRUE(view->untitled);
}

TEST_F(TreeView, AFailedWriteIsReportedAndNothingCountsAsSaved)
{
    const QString path = dtgPath(QStringLiteral("kept.dtg"));
    view->fileName = path;
    // Puts a good file on disk first, to show later that the failed write leaves it untouched.
    ASSERT_TRUE(view->save(false));
    const QByteArray original = ZTest::readAll(path);
    select(*view, {"alpha"});
    view->insertRow();
    // The first save cleared the flag, so it is set again. The inserted row also moves the stack
    // index to 1 while savedIndex stays 0, so a failed save that wrongly counted as saved would
    // show in both.
    view->untitled = true;
    const int saved = view->savedIndex;

    // Makes the commit step report failure. QSaveFile replaces the target only on commit, so the
    // old bytes must survive.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(view->save(false));
    EXPECT_EQ(view->savedIndex, saved);
    EXPECT_TRUE(view->untitled);
    EXPECT_EQ(ZTest::readAll(path), original);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Unable to save file: ") + path);
    EXPECT_FALSE(prompt->asked.first().text.isEmpty());
}

TEST_F(TreeView, TheMagicWrittenFollowsTheSuffixSoTheFileOpensAgain)
{
    struct Case
    {
        const char* bare;
        bool asHierarchy;
        quint32 magic;
    };
    // The first two cases pair a suffix with the opposite flag: .dtg saved as a hierarchy still
    // gets the data tag magic, and .dtgh saved as a tree gets the hierarchy one. The third has
    // both in agreement.
    for (const Case& c : {Case{"as-hierarchy.dtg", true, ZFileHeader::MagicDataTag},
             Case{"as-tree.dtgh", false, ZFileHeader::MagicHierarchy},
             Case{"plain.dtgh", true, ZFileHeader::MagicHierarchy}}) {
        SCOPED_TRACE(c.bare);
        const QString path = dtgPath(QString::fromLatin1(c.bare));
        view->fileName = path;
        ASSERT_TRUE(view->save(c.asHierarchy));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // QDataStream reads big-endian by default, so this takes the first four bytes of the file
        // as the magic.
        QDataStream in(&file);
        quint32 magic = 0;
        in >> magic;
        EXPECT_EQ(magic, c.magic);
        ZTreeView reopened;
        reopened.open(path);
        EXPECT_EQ(topNames(reopened), topNames(*view));
    }
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(TreeView, SaveAsOffersTheKindsFilterInTheDefinitionsFolder)
{
    // Removing the folder first proves that saveAs() creates it.
    ASSERT_TRUE(QDir(dtgFolder()).removeRecursively());
    // No file answer is queued, so the prompt acts as a cancelled dialog and saveAs() returns
    // false.
    EXPECT_FALSE(view->saveAs(true));
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    const ZPrompt::FileRequest& request = prompt->fileRequests.first();
    EXPECT_EQ(request.mode, ZPrompt::FileRequest::Mode::Save);
    EXPECT_EQ(request.caption, QStringLiteral("Save File"));
    EXPECT_EQ(request.filter, QStringLiteral("Data Tag Hierarchy Files (*.dtgh)"));
    // Comparing absolute paths keeps a trailing slash or a relative form from failing the test.
    EXPECT_EQ(QDir(request.directory).absolutePath(), QDir(dtgFolder()).absolutePath());
    EXPECT_TRUE(QDir(dtgFolder()).exists()) << "made even though the dialog was cancelled";

    view->saveAs(false);
    EXPECT_EQ(prompt->fileRequests.last().filter, QStringLiteral("Data Tag Files (*.dtg)"));
}

TEST_F(TreeView, SaveAsStoresTheChosenNameAndAFailureKeepsTheOldOne)
{
    const QString before = view->fileName;
    view->untitled = true;
    // The folder in this path doesn't exist, so the write fails after a name was chosen; the old
    // name and the untitled flag must both be kept.
    prompt->fileAnswers << QStringList{ZTest::scratchDir() + QStringLiteral("/missing/folder/x.dtg")};
    EXPECT_FALSE(view->saveAs(false));
    EXPECT_EQ(view->fileName, before);
    EXPECT_TRUE(view->untitled);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_TRUE(prompt->asked.first().title.startsWith(QStringLiteral("Unable to save file: ")));

    // The name has no suffix, so saveAs(true) has to add one: "chosen" becomes "chosen.dtgh".
    const QString chosen = dtgPath(QStringLiteral("chosen"));
    prompt->fileAnswers << QStringList{chosen};
    EXPECT_TRUE(view->saveAs(true));
    EXPECT_EQ(view->fileName, chosen + QStringLiteral(".dtgh"));
    EXPECT_FALSE(view->untitled);
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral(".dtgh")));
}

TEST_F(TreeView, AReplacingOpenStartsAFreshHistoryInFileOrder)
{
    // Leaves a step in the history and an active sort, so that open() has something to reset.
    select(*view, {"alpha"});
    view->insertRow();
    view->sortColumn(0);
    writeDefinition(QStringLiteral("fresh.dtg"), {row("z"), row("y")});
    ASSERT_TRUE(view->open(dtgPath(QStringLiteral("fresh.dtg"))));
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(view->savedIndex, 0);
    EXPECT_EQ(view->fileName, dtgPath(QStringLiteral("fresh.dtg")));
    EXPECT_FALSE(view->header()->isSortIndicatorShown());
    EXPECT_EQ(shownNames(*view), (QStringList{"z", "y"}));
    // It starts on its first cell alone, as a new tree does.
    EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{view->model()->index(0, 0)});
    EXPECT_EQ(view->currentIndex(), view->model()->index(0, 0));
    // An empty path, as from a cancelled dialog, returns false and leaves the loaded tree alone.
    EXPECT_FALSE(view->open(QString()));
    EXPECT_EQ(shownNames(*view), (QStringList{"z", "y"}));
}

TEST_F(TreeView, AnAppendedFileGoesRightAfterTheCurrentRowOfASortedTree)
{
    writeDefinition(QStringLiteral("extra.dtg"), {row("x1"), row("x2")});
    view->sortColumn(0);
    view->sortColumn(0);
    // The current row is a nested one, so the new rows must become its siblings: x1 and x2 go
    // between b1 and b2 under beta, in file order, although the top level is sorted descending.
    setCurrent(*view, QStringLiteral("b1"));
    const QStringList before = state();
    ASSERT_TRUE(view->open(dtgPath(QStringLiteral("extra.dtg")), true));
    EXPECT_EQ(topNames(*view), (QStringList{"alpha", "beta", "  b1", "  x1", "  x2", "  b2", "gamma", "delta"}));
    // The append is a single step, so one undo takes out both rows.
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Item(s)"));
    stack().undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TreeView, AFileThatCannotBeReadIsShownAsTheModelReportsIt)
{
    // The result is true although the file doesn't exist; the failure is reported through the
    // prompt. The title carries the bare file name, not the path passed in.
    EXPECT_TRUE(view->open(dtgPath(QStringLiteral("nowhere.dtg"))));
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Unable to open file nowhere.dtg"));
    EXPECT_TRUE(prompt->asked.first().text.endsWith(QStringLiteral("\nNote: All datags must be in the same folder")));
}

} // namespace
