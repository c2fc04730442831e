/*
 * Runs row commands on a small tree and compares the result with lists of expected row names, in
 * which two leading spaces per level show the nesting. A test fills the tree, then selects rows or
 * hands over explicit pairs of number and item, and builds the command through the fixture. A
 * command that should change something goes through pushAndStep, which pushes it on the tree's
 * undo stack and steps back and forth. One that should find nothing to do reports the text "nop",
 * and most such tests read that text without pushing. The tree, its proxy and the undo stack are
 * shared within a test, so later steps start from what earlier ones left.
 */
#include "DtagTestSupport.h"
#include "ZUndoRowCommands.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace DtagTest;
using namespace undoFlags;

namespace {

class RowCommands : public ::testing::Test
{
protected:
    // The command works out its rows from the selection while it is being built, so select first
    // and call this afterwards. The caller gets a bare pointer: a pushed command is left to the
    // stack, and one that is just inspected needs a unique_ptr.
    ZUndoRowCommands* command(UndoRowType type)
    {
        return new ZUndoRowCommands(&tree.proxy, tree.model.get(), type, tree.selection.get());
    }
    ZUndoRowCommands* command(UndoRowType type, const ZUndoRowCommands::RowPairs& pairs)
    {
        return new ZUndoRowCommands(&tree.proxy, tree.model.get(), type, tree.selection.get(), pairs);
    }

    // Pushes the command and checks that undo and redo move the whole tree
    // between the states before and after, and that the proxy saw every
    // change. Returns the names after redo.
    QStringList pushAndStep(ZUndoRowCommands* cmd)
    {
        const QStringList before = describeModel(*tree.model);
        // Pushing already carries the command out once, so the earlier snapshot has to be taken
        // before this and the later one after it.
        tree.stack.push(cmd);
        const QStringList after = describeModel(*tree.model);
        const QStringList namesAfter = names(tree.top());
        EXPECT_EQ(proxyNames(tree.proxy), namesAfter);
        tree.stack.undo();
        EXPECT_EQ(describeModel(*tree.model), before);
        EXPECT_EQ(proxyNames(tree.proxy), names(tree.top()));
        tree.stack.redo();
        EXPECT_EQ(describeModel(*tree.model), after);
        // A second round shows whether the command still holds the right items and positions after
        // it has been undone and redone once.
        tree.stack.undo();
        tree.stack.redo();
        EXPECT_EQ(describeModel(*tree.model), after);
        EXPECT_EQ(proxyNames(tree.proxy), namesAfter);
        return namesAfter;
    }

    // Looks the row up in the tree as it is now, so the same index can name another item after a
    // move or an insertion.
    ZTreeItem* top(int i) const { return tree.top().at(i); }

    Tree tree;
};

// letters(3) gives a, b, c. Up to 26 the names stay single lower-case letters.
QStringList letters(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString(QLatin1Char(char('a' + i)));
    return list;
}

} // namespace

TEST_F(RowCommands, InsertRowAddsARowAfterEachSelectedRow)
{
    tree.setTopRows(letters(7));
    tree.select({top(2), top(5)}, true);
    ZUndoRowCommands* cmd = command(InsertRow);
    ASSERT_EQ(cmd->rows().size(), 2);
    // Rows are counted as they will be after the insertions. The first new row goes after c at 3,
    // which pushes f from 5 to 6, so the second one goes to 7.
    EXPECT_EQ(cmd->rows()[0].first, 3);
    EXPECT_EQ(cmd->rows()[1].first, 7);
    const QStringList after = pushAndStep(cmd);
    EXPECT_EQ(after, (QStringList{"a", "b", "c", "New Data", "d", "e", "f", "New Data", "g"}));
}

TEST_F(RowCommands, InsertChildWithoutSelectionAppendsAtTheTopLevel)
{
    tree.setTopRows(letters(2));
    tree.selection->clearSelection();
    EXPECT_EQ(pushAndStep(command(InsertChild)), (QStringList{"a", "b", "New Data"}));

    // The row added above is still there, because pushAndStep ends with a redo. That is why "New
    // Data" also shows at the end here.
    tree.select({top(0)});
    EXPECT_EQ(pushAndStep(command(InsertChild)), (QStringList{"a", "  New Data", "b", "New Data"}));
}

TEST_F(RowCommands, InsertChildUnderALinkRowIsNop)
{
    tree.setTopRows(letters(2));
    top(0)->linkKind = 1;
    top(0)->linkFile = QStringLiteral("linked.dtg");
    tree.select({top(0)});
    std::unique_ptr<ZUndoRowCommands> cmd(command(InsertChild));
    EXPECT_EQ(cmd->text(), QStringLiteral("nop"));
}

TEST_F(RowCommands, MoveRowUpSkipsRowsBlockedAtTheTop)
{
    tree.setTopRows(letters(4));
    tree.select({top(0), top(2)}, true);
    // The first row has nowhere to go and stays, while c still changes places with b.
    EXPECT_EQ(pushAndStep(command(MoveRowsUp)), (QStringList{"a", "c", "b", "d"}));

    // These are now a and c. The first is stopped by the top and the second by the stopped row
    // above it, so no row is left to move.
    tree.select({top(0), top(1)});
    std::unique_ptr<ZUndoRowCommands> blocked(command(MoveRowsUp));
    EXPECT_EQ(blocked->text(), QStringLiteral("nop"));
    EXPECT_TRUE(blocked->rows().isEmpty());
}

TEST_F(RowCommands, MoveRowDownMovesAdjacentRowsTogether)
{
    tree.setTopRows(letters(4));
    tree.select({top(1), top(2)});
    // Both rows pass d as one block and keep their own order.
    EXPECT_EQ(pushAndStep(command(MoveRowsDown)), (QStringList{"a", "d", "b", "c"}));
    tree.stack.undo();
    EXPECT_EQ(names(tree.top()), (QStringList{"a", "b", "c", "d"}));

    tree.select({top(3)});
    std::unique_ptr<ZUndoRowCommands> blocked(command(MoveRowsDown));
    EXPECT_EQ(blocked->text(), QStringLiteral("nop"));
}

TEST_F(RowCommands, MoveRowInGoesUnderThePreviousSibling)
{
    tree.setTopRows({QStringLiteral("p")});
    for (const QString& name : letters(3))
        row(name, top(0));
    ZTreeItem* p = top(0);
    row(QStringLiteral("bb"), p->child(1));

    // The first child has no sibling above it that could become its parent.
    tree.select({p->child(0)});
    std::unique_ptr<ZUndoRowCommands> first(command(MoveRowsIn));
    EXPECT_EQ(first->text(), QStringLiteral("nop"));

    tree.select({p->child(2)});
    ZUndoRowCommands* cmd = command(MoveRowsIn);
    // The anchor is the new parent's row among its siblings: c is at 2, so b is at 1.
    EXPECT_EQ(cmd->anchorRow(), 1);
    EXPECT_EQ(pushAndStep(cmd), (QStringList{"p", "  a", "  b", "    bb", "    c"}));
    tree.stack.undo();
    EXPECT_EQ(names(tree.top()), (QStringList{"p", "  a", "  b", "    bb", "  c"}));
}

TEST_F(RowCommands, MoveRowInRefusesALinkRowAsNewParent)
{
    tree.setTopRows(letters(2));
    top(0)->linkKind = 1;
    top(0)->linkFile = QStringLiteral("linked.dtg");
    tree.select({top(1)});
    std::unique_ptr<ZUndoRowCommands> cmd(command(MoveRowsIn));
    EXPECT_EQ(cmd->text(), QStringLiteral("nop"));
}

TEST_F(RowCommands, MoveRowOutGoesAfterTheParent)
{
    tree.setTopRows(letters(6));
    row(QStringLiteral("e0"), top(4));
    row(QStringLiteral("e1"), top(4));
    row(QStringLiteral("e2"), top(4));
    tree.select({top(4)->child(1)});
    ZUndoRowCommands* cmd = command(MoveRowsOut);
    // Here the anchor is the old parent's row. With e at 4, the row that moves out lands at 5 and
    // f shifts to 6.
    EXPECT_EQ(cmd->anchorRow(), 4);
    EXPECT_EQ(pushAndStep(cmd), (QStringList{"a", "b", "c", "d", "e", "  e0", "  e2", "e1", "f"}));
    EXPECT_EQ(top(5)->cell(0).text, QStringLiteral("e1"));
    tree.stack.undo();
    // Undo has to return e1 to its old place between e0 and e2, not just to the same parent.
    EXPECT_EQ(top(4)->child(1)->cell(0).text, QStringLiteral("e1"));

    tree.select({top(0)});
    std::unique_ptr<ZUndoRowCommands> topLevel(command(MoveRowsOut));
    EXPECT_EQ(topLevel->text(), QStringLiteral("nop"));
}

TEST_F(RowCommands, RemoveRowsTakesSubtreesOnceAndUndoRestoresThem)
{
    tree.setTopRows(letters(3));
    ZTreeItem* child = row(QStringLiteral("b0"), top(1));
    row(QStringLiteral("b00"), child);
    tree.select({top(1), child, top(2)}, true);
    ZUndoRowCommands* cmd = command(RemoveRows);
    EXPECT_EQ(cmd->rows().size(), 2); // the child goes with its parent
    EXPECT_EQ(pushAndStep(cmd), QStringList{"a"});
}

TEST_F(RowCommands, RemovingInsideALinkDoesNothingButRemovingItsRootRowTakesItsSubtree)
{
    tree.setTopRows({QStringLiteral("plain")});
    // The rebuild starts from an empty root: "plain" appears once in the names expected at the
    // end.
    tree.model->rebuild([](ZTreeItem* root) {
        row(QStringLiteral("plain"), root);
        ZTreeItem* link = row(QStringLiteral("link"), root);
        link->linkKind = 1;
        link->linkFile = QStringLiteral("linked.dtg");
        ZTreeItem* inner = row(QStringLiteral("inner"), link);
        inner->linkKind = 1;
        ZTreeItem* further = row(QStringLiteral("further"), root);
        further->linkKind = 1;
    });
    const QStringList before = describeModel(*tree.model);
    // Both selected rows have a link kind but no link file, unlike the row "link", which carries
    // the file and can be removed.
    tree.select({top(1)->child(0), top(2)});
    ZUndoRowCommands* inert = command(RemoveRows);
    EXPECT_EQ(inert->text(), QStringLiteral("nop"));
    tree.stack.push(inert);
    EXPECT_EQ(describeModel(*tree.model), before);

    tree.select({top(1)});
    EXPECT_EQ(pushAndStep(command(RemoveRows)), (QStringList{"plain", "further"}));
}

TEST_F(RowCommands, RemovingAHierarchyEntryShowsTheEntryAboveInTheLinkRow)
{
    tree.model->rebuild([](ZTreeItem* root) {
        ZTreeItem* link = row(QStringLiteral("Shade"), root);
        link->linkKind = 2;
        link->linkFile = QStringLiteral("shades.dtgh");
        ZTreeItem* entry = row(QStringLiteral("Dark"), link);
        entry->linkKind = 2;
        ZTreeItem* sub = row(QStringLiteral("Darker"), entry);
        sub->linkKind = 2;
    });
    ZTreeItem* link = top(0);
    ZTreeItem* entry = link->child(0);
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::dataChanged);
    // Darker goes, so Dark, the entry above it, becomes the value shown in the link row's second
    // cell.
    tree.stack.push(command(RemoveRows, {{0, entry->child(0)}}));
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Dark"));
    EXPECT_EQ(spy.count(), 1);
    // Undo brings the entry back and leaves the link row's value.
    tree.stack.undo();
    EXPECT_EQ(entry->childCount(), 1);
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Dark"));

    // Removing the link row itself copies nothing into it.
    const ZTreeItem::Cell kept = link->cell(1);
    tree.stack.push(command(RemoveRows, {{0, link}}));
    // The link pointer is read again below, which relies on undo putting the same item object
    // back.
    tree.stack.undo();
    EXPECT_EQ(describeCell(link->cell(1), false), describeCell(kept, false));
}

TEST_F(RowCommands, SwapColumnsTwiceRestoresBothCells)
{
    tree.setTopRows(letters(2));
    top(0)->cell(1).decoration = picture(4, 4);
    const QStringList before = describeModel(*tree.model);
    tree.select({top(0)});
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::dataChanged);
    ZUndoRowCommands* cmd = command(SwapColumns);
    pushAndStep(cmd);
    ASSERT_GE(spy.count(), 1);
    // One signal spans both columns of the row, from 0 to 1.
    EXPECT_EQ(spy.at(0).at(0).toModelIndex(), tree.model->index(0, 0));
    EXPECT_EQ(spy.at(0).at(1).toModelIndex(), tree.model->index(0, 1));
    EXPECT_EQ(top(0)->cell(0).text, QStringLiteral("a value"));
    EXPECT_FALSE(top(0)->cell(0).decoration.isNull());
    tree.stack.undo();
    EXPECT_EQ(describeModel(*tree.model), before);
}

TEST_F(RowCommands, ReplaceItemExchangesOneCellExactly)
{
    tree.setTopRows(letters(2));
    // The holder is built on the row to change, and the number in the pair picks the column: 1
    // replaces b's second cell and leaves its first alone.
    auto* holder = new ZTreeItem(top(1));
    ZTreeItem::Cell& dropped = holder->cell(1);
    dropped.text = QStringLiteral("dropped");
    dropped.value = QStringLiteral("dropped");
    dropped.font = QFont(QStringLiteral("Inter"), 20, QFont::Bold);
    dropped.foreground = QBrush(Qt::red);
    dropped.background = QBrush(Qt::yellow);
    dropped.decoration = picture(5, 5);
    dropped.alignment = int(Qt::AlignRight);
    dropped.typeProperties = {{QStringLiteral("type"), QStringLiteral("combo")}};
    const QString fieldBefore = describeCell(top(1)->cell(0), false);
    // Described before the push, so that the comparison need not read the holder once the command
    // has it.
    const QString droppedCell = describeCell(dropped, false);

    pushAndStep(command(ReplaceItem, {{1, holder}}));
    EXPECT_EQ(describeCell(top(1)->cell(1), false), droppedCell);
    EXPECT_EQ(describeCell(top(1)->cell(0), false), fieldBefore);
    EXPECT_EQ(top(0)->cell(1).text, QStringLiteral("a value"));
}

TEST_F(RowCommands, ReplaceItemNeverTouchesTheHeadersOrBetweenRows)
{
    tree.setTopRows(letters(1));
    // A holder built on the root has no row as its target, and its text must not end up in the
    // column header.
    auto* onRoot = new ZTreeItem(tree.root());
    onRoot->cell(0).text = QStringLiteral("evil");
    auto* between = new ZTreeItem(top(0));
    between->cell(0).text = QStringLiteral("evil");
    const QStringList before = describeModel(*tree.model);
    tree.stack.push(command(ReplaceItem, {{0, onRoot}}));
    tree.stack.push(command(ReplaceItem, {{-1, between}}));
    EXPECT_EQ(tree.model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field"));
    EXPECT_EQ(describeModel(*tree.model), before);
}

TEST_F(RowCommands, DecodedRowsAreInsertedOnceEach)
{
    tree.setTopRows(letters(1));
    auto* a = new ZTreeItem(tree.root());
    a->cell(0).text = QStringLiteral("x");
    auto* b = new ZTreeItem(tree.root());
    b->cell(0).text = QStringLiteral("y");
    // The item a is listed three times but can sit in one place, so its first entry counts: a goes
    // to 1 and b to 2.
    ZUndoRowCommands* cmd = command(InsertChild, {{1, a}, {1, a}, {2, a}, {2, b}});
    ASSERT_EQ(cmd->rows().size(), 2);
    EXPECT_EQ(pushAndStep(cmd), (QStringList{"a", "x", "y"}));
}

TEST_F(RowCommands, CommandsWithoutSelectionModelAreNop)
{
    ZUndoRowCommands cmd(nullptr, tree.model.get(), InsertRow, nullptr);
    EXPECT_EQ(cmd.text(), QStringLiteral("nop"));
    cmd.redo();
    cmd.undo();
    // A fresh tree starts with this single row, so neither redo nor undo has changed it.
    EXPECT_EQ(names(tree.top()), QStringList{"New Data"});
}
