/*
 * Checks what ZTreeModel writes into a drag payload and how dropping such a payload, or entries
 * dragged out of a QStandardItemModel, changes the tree. A fixture fills a small tree, mimeData
 * turns chosen cells into a payload, and dropMimeData applies it with an action, a target row, a
 * column and a parent. The results are compared as row names, decoded payload records or
 * describeModel snapshots taken before and after. Two pieces of state matter between the calls:
 * the undo stack, which receives one step per accepted drop, and the replaceOnDrop flag, which is
 * set just before the drop it applies to.
 */
#include "DtagTestSupport.h"
#include "ZDtgStreamReader.h"
#include "ZTreeModelMime.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStandardItemModel>
#include <QUndoStack>

using namespace DtagTest;

namespace {

// The model offers both formats in mimeTypes, this one first. Its own drags carry this one alone;
// the standard one is accepted from Qt item models.
const QString DataTagFormat = QStringLiteral("application/x-ZelmorDataTag");
const QString StandardFormat = QStringLiteral("application/x-qstandarditemmodeldatalist");

// The records of a DataTag payload, one line each: "row <children> <column>
// <field name>" or "link <kind> <file>".
QStringList records(const QByteArray& bytes)
{
    // QBuffer works on a pointer to a non-const array, so the const input is copied first, and the
    // copy has to outlive the reader.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // Set before the first read, because the encoding of Qt types in a QDataStream depends on the
    // version.
    stream.setVersion(ZTreeModel::PayloadStreamVersion);
    ZDtgStreamReader reader(stream);
    QStringList lines;
    // Children are not read recursively. They follow their parent as records of their own, so the
    // result is a flat list in stream order: b with two children gives three lines. The ok() test
    // ends the loop when a read fails before the end of the data.
    while (!reader.atEnd() && reader.ok()) {
        const qint32 tag = reader.readInt32();
        // Zero marks a row: child count, dragged column, then the record itself, read in exactly
        // that order. Any other tag is the link kind and is followed by the file string.
        if (tag == 0) {
            const qint32 children = reader.readInt32();
            const qint32 column = reader.readInt32();
            // A parentless scratch item takes the record, since reading it is what moves the
            // stream on to the next tag; just the text of its first cell is kept.
            ZTreeItem item(nullptr);
            item.readRecord(reader);
            lines << QStringLiteral("row %1 %2 %3").arg(children).arg(column).arg(item.cell(0).text);
        } else {
            lines << QStringLiteral("link %1 %2").arg(tag).arg(reader.readString());
        }
    }
    // A damaged stream fails the calling test but still returns the lines read up to that point.
    EXPECT_TRUE(reader.ok()) << reader.error().toStdString();
    return lines;
}

// A missing payload and one without records both come out empty here, so tests that care about the
// difference check the pointer separately.
QByteArray payloadOf(const QMimeData* data)
{
    return data ? data->data(DataTagFormat) : QByteArray();
}

class TreeDrop : public ::testing::Test
{
protected:
    ZTreeModel* model() const { return tree.model.get(); }
    ZTreeItem* top(int i) const { return tree.top().at(i); }
    QModelIndex cell(ZTreeItem* item, int column) const { return model()->indexOf(item, column); }

    // a, b (children b1, b2), c, d, e, f
    void buildLetters()
    {
        // The letters have to exist before b1 and b2 are added, because root->child(1) is b only
        // then. Rebuilding leaves the undo stack empty, which lets tests expect a count of 0 after
        // a refused drop.
        tree.model->rebuild([](ZTreeItem* root) {
            for (const char* name : {"a", "b", "c", "d", "e", "f"})
                row(QString::fromLatin1(name), root);
            row(QStringLiteral("b1"), root->child(1));
            row(QStringLiteral("b2"), root->child(1));
        });
    }

    // The caller owns the object made by mimeData. A null result is passed through and means there
    // was nothing to drag.
    std::unique_ptr<QMimeData> payload(const QModelIndexList& indexes)
    {
        return std::unique_ptr<QMimeData>(model()->mimeData(indexes));
    }

    // The list is flat and in pre-order, with children indented by two spaces. A position in it
    // therefore equals a top(i) index only as long as no row before it has children.
    QStringList topNames() const { return names(tree.top()); }

    Tree tree;
};

TEST_F(TreeDrop, ARowDraggedWithItsChildTravelsOnceAsAWholeRow)
{
    buildLetters();
    ZTreeItem* b = top(1);
    // b1 is selected along with its parent, yet it must not be written a second time as a top
    // record. Both cells of b are dragged, which is recorded as column -1; the children below it
    // carry 0.
    const auto data = payload({cell(b, 0), cell(b, 1), cell(b->child(0), 0), cell(b->child(0), 1)});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{DataTagFormat});
    EXPECT_EQ(records(payloadOf(data.get())), (QStringList{"row 2 -1 b", "row 0 0 b1", "row 0 0 b2"}));
}

TEST_F(TreeDrop, TheDraggedColumnIsWrittenForEachTopRecord)
{
    buildLetters();
    // Both cells give -1, the Value cell alone gives 1 and the Field cell alone gives 0.
    EXPECT_EQ(records(payloadOf(payload({cell(top(0), 0), cell(top(0), 1)}).get())), QStringList{"row 0 -1 a"});
    EXPECT_EQ(records(payloadOf(payload({cell(top(2), 1)}).get())), QStringList{"row 0 1 c"});
    EXPECT_EQ(records(payloadOf(payload({cell(top(2), 0)}).get())), QStringList{"row 0 0 c"});
    // A Value cell alone does not take the rows below it along as part of
    // another row.
    EXPECT_EQ(records(payloadOf(payload({cell(top(1), 1), cell(top(1)->child(1), 0)}).get())),
        (QStringList{"row 2 1 b", "row 0 0 b1", "row 0 0 b2", "row 0 0 b2"}));
}

TEST_F(TreeDrop, NothingToDragGivesNoPayload)
{
    buildLetters();
    EXPECT_FALSE(payload({}));
    // An invalid index counts as nothing, so a list holding just that gives null like the empty
    // list does.
    EXPECT_FALSE(payload({QModelIndex()}));
}

TEST_F(TreeDrop, LinkedRowsTravelAsTheirLinkRecordOrNotAtAll)
{
    // Both linked rows carry the kind, but the file is set on the first alone. That first row
    // stands for the link in a payload.
    tree.model->rebuild([](ZTreeItem* root) {
        ZTreeItem* first = row(QStringLiteral("linked1"), root);
        first->linkKind = 1;
        first->linkFile = QStringLiteral("lib.dtg");
        row(QStringLiteral("linked2"), root)->linkKind = 1;
        row(QStringLiteral("own"), root);
    });
    EXPECT_EQ(records(payloadOf(payload({cell(top(0), 0)}).get())), QStringList{"link 1 lib.dtg"});

    // The second row of a link alone: a payload without records, whose drop
    // inserts nothing (an insertion of no rows).
    const auto data = payload({cell(top(1), 0)});
    ASSERT_TRUE(data);
    EXPECT_TRUE(payloadOf(data.get()).isEmpty());
    const QStringList before = describeModel(*model());
    // The drop is still accepted and pushes a step, as the undo text shows, although the tree
    // stays the same.
    EXPECT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_EQ(describeModel(*model()), before);
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Move Item(s)"));
}

TEST_F(TreeDrop, DropsAtMinusOneOrPastTheEndAppendUnderTheParent)
{
    buildLetters();
    const auto data = payload({cell(top(0), 0), cell(top(0), 1)});
    ZTreeItem* b = top(1);
    // b has two children, so -1, 2 and 99 all have to end up at index 2.
    for (const int target : {-1, 2, 99}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, target, -1, cell(b, 0)));
        ASSERT_EQ(b->childCount(), 3);
        EXPECT_EQ(b->child(2)->cell(0).text, QStringLiteral("a"));
        // Undoing inside the loop brings b back to two children, so that 2 is again the end for
        // the next target.
        tree.stack.undo();
        EXPECT_EQ(b->childCount(), 2);
    }
}

TEST_F(TreeDrop, ACopyPastedIntoItsOwnTreeKeepsTheFieldUuid)
{
    buildLetters();
    const QString uuid = top(2)->fieldUuid;
    const auto data = payload({cell(top(2), 0), cell(top(2), 1)});
    // The copy goes in at row 0 and pushes the original c from index 2 to 3. Both then share one
    // fieldUuid, so that value does not identify a single row after a copy.
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, 0, -1, QModelIndex()));
    EXPECT_EQ(topNames().mid(0, 2), (QStringList{"c", "a"}));
    EXPECT_EQ(top(0)->fieldUuid, uuid);
    EXPECT_EQ(top(3)->fieldUuid, uuid);
}

// One move among six childless top rows, r0 to r5.
struct MoveCase
{
    // Names of the dragged rows, in drag order; they also index the saved uuids.
    QStringList moved;
    // Whether the Value cell is selected and dragged along with the Field cell, giving two indexes
    // for one row.
    bool bothCells;
    // Drop row as counted before the moved rows are taken out, or -1 for the end.
    int target;
    QStringList order;
};

class TreeMove : public TreeDrop, public ::testing::WithParamInterface<MoveCase>
{
};

// For r1 and r2 dropped at 4, two moved rows lie above the target, so it becomes 2. Taking them
// out leaves r0, r3, r4, r5, and inserting at 2 gives r0, r3, r1, r2, r4, r5.
TEST_P(TreeMove, TheTargetIsLoweredOncePerMovedRowAbove)
{
    tree.setTopRows({"r0", "r1", "r2", "r3", "r4", "r5"});
    const MoveCase& c = GetParam();
    QList<ZTreeItem*> moved;
    QModelIndexList dragged;
    QStringList uuids;
    for (const QString& name : c.moved) {
        // Looking a row up by its place in topNames works here because none of these rows has
        // children.
        ZTreeItem* item = top(int(topNames().indexOf(name)));
        moved << item;
        // Saved as text before the drop; afterwards the rows are found again by name instead of
        // through the old item pointers.
        uuids << item->fieldUuid;
        dragged << cell(item, 0);
        if (c.bothCells)
            dragged << cell(item, 1);
    }
    // The selection is made to match the dragged cells, because a move takes the selected rows
    // away while the payload supplies the rows to insert.
    tree.select(moved, c.bothCells);
    const auto data = payload(dragged);
    const QStringList before = describeModel(*model());
    // The count is taken relative to this point, so the check does not depend on what filling the
    // tree left on the stack.
    const int steps = tree.stack.count();
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::MoveAction, c.target, -1, QModelIndex()));
    EXPECT_EQ(topNames(), c.order);
    EXPECT_EQ(proxyNames(tree.proxy), c.order);
    // The moved rows keep their identities.
    for (int i = 0; i < c.moved.size(); ++i)
        EXPECT_EQ(top(int(c.order.indexOf(c.moved.at(i))))->fieldUuid, uuids.at(i));
    // Removal and insertion are one step.
    EXPECT_EQ(tree.stack.count(), steps + 1);
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Move Item(s)"));
    // Kept so that redo can be compared with the first run, not just undo with the start.
    const QStringList after = describeModel(*model());
    tree.stack.undo();
    EXPECT_EQ(describeModel(*model()), before);
    tree.stack.redo();
    EXPECT_EQ(describeModel(*model()), after);
}

// The second case drags both cells of r3: the target 5 must drop once to 4. Lowering it per cell
// would give 3 and put r3 back where it was. In the third case r4 lies below target 1, which stays
// as it is, and the last case appends.
INSTANTIATE_TEST_SUITE_P(Moves, TreeMove,
    ::testing::Values(MoveCase{{"r1", "r2"}, false, 4, {"r0", "r3", "r1", "r2", "r4", "r5"}},
        MoveCase{{"r3"}, true, 5, {"r0", "r1", "r2", "r4", "r3", "r5"}},
        MoveCase{{"r4"}, false, 1, {"r0", "r4", "r1", "r2", "r3", "r5"}},
        MoveCase{{"r0"}, true, -1, {"r1", "r2", "r3", "r4", "r5", "r0"}}));

TEST_F(TreeDrop, ARowIsNeverMovedIntoItself)
{
    buildLetters();
    ZTreeItem* b = top(1);
    tree.select({b}, true);
    const auto data = payload({cell(b, 0), cell(b, 1)});
    const QStringList before = describeModel(*model());
    // The parent is first b1, a child of the dragged row, and then b itself. Both are refused
    // before anything is removed, so neither the tree nor the undo stack changes.
    EXPECT_FALSE(model()->dropMimeData(data.get(), Qt::MoveAction, 0, -1, cell(b->child(0), 0)));
    EXPECT_FALSE(model()->dropMimeData(data.get(), Qt::MoveAction, 0, -1, cell(b, 0)));
    EXPECT_EQ(describeModel(*model()), before);
    EXPECT_EQ(tree.stack.count(), 0);
}

TEST_F(TreeDrop, OnlyCopyAndMoveOfKnownFormatsAreTaken)
{
    buildLetters();
    const auto data = payload({cell(top(0), 0)});
    EXPECT_FALSE(model()->dropMimeData(data.get(), Qt::LinkAction, -1, -1, QModelIndex()));
    // A null payload is refused with false, like an unsupported action.
    EXPECT_FALSE(model()->dropMimeData(nullptr, Qt::CopyAction, -1, -1, QModelIndex()));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    model()->replaceOnDrop = true;
    EXPECT_FALSE(model()->dropMimeData(&text, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_TRUE(model()->replaceOnDrop) << "an unknown format leaves the mode as it was";
    EXPECT_EQ(tree.stack.count(), 0);
}

TEST_F(TreeDrop, AReplacingDropExchangesOneCellAndUndoRestoresItExactly)
{
    buildLetters();
    ZTreeItem* source = top(0);
    source->cell(1).decoration = picture(40, 20);
    source->cell(1).font = QFont(QStringLiteral("Serif"), 20);
    source->cell(1).alignment = Qt::AlignRight | Qt::AlignTop;
    // Dragging the Value cell alone makes the payload describe one cell of a, which then goes into
    // the Value cell of d.
    const auto data = payload({cell(source, 1)});
    ZTreeItem* target = top(3);
    const QStringList before = describeModel(*model(), true);
    // The flag covers a single drop: it is set right before the call, and the drop clears it
    // again.
    model()->replaceOnDrop = true;
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, cell(target, 1)));
    EXPECT_FALSE(model()->replaceOnDrop);
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Replace Item(s)"));
    EXPECT_EQ(target->cell(1).text, QStringLiteral("a value"));
    EXPECT_EQ(target->cell(1).decoration.size(), QSize(40, 20));
    EXPECT_EQ(target->cell(0).text, QStringLiteral("d")) << "the other cell stays";
    // No row was added, which separates a replacement from an insertion.
    EXPECT_EQ(topNames(), (QStringList{"a", "b", "  b1", "  b2", "c", "d", "e", "f"}));
    tree.stack.undo();
    EXPECT_EQ(describeModel(*model(), true), before);
}

TEST_F(TreeDrop, AReplacingDropWithoutATargetCellInsertsTheRows)
{
    buildLetters();
    const auto data = payload({cell(top(0), 0), cell(top(0), 1)});
    model()->replaceOnDrop = true;
    // The invalid parent names no cell to replace, so the copy of a is inserted at row 1. The
    // replace mode is used up all the same.
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, 1, -1, QModelIndex()));
    EXPECT_EQ(topNames().mid(0, 3), (QStringList{"a", "a", "b"}));
    EXPECT_FALSE(model()->replaceOnDrop);
}

TEST_F(TreeDrop, DamagedRowPayloadsInsertNothing)
{
    buildLetters();
    // Taken from b with its two children, so that cutting the payload in half breaks off a real
    // series of records.
    QByteArray bytes = payloadOf(payload({cell(top(1), 0), cell(top(1), 1)}).get());
    const QList<QByteArray> damaged{
        bytes.left(bytes.size() / 2),
        QByteArray::fromHex("00000000"
                            "7fffffff"
                            "ffffffff"
                            "ffffffff"),
        QByteArray::fromHex("00000000"
                            "ffffffff"
                            "ffffffff"),
    };
    const QStringList before = describeModel(*model());
    for (const QByteArray& body : damaged) {
        QMimeData data;
        data.setData(DataTagFormat, body);
        // A damaged body in a known format still returns true, unlike an unknown format. What
        // counts is that the tree stays as it was, without a partly inserted row.
        EXPECT_TRUE(model()->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
        EXPECT_EQ(describeModel(*model()), before);
    }
}

// Value-list entries as Qt's own item model puts them in a drag.
class StandardItemDrop : public TreeDrop
{
protected:
    void SetUp() override
    {
        buildLetters();
        // The first entry sets every property that is checked after the drop, while Jazz and Folk
        // are plain. The list model takes ownership of the items in appendRow.
        auto* first = new QStandardItem(QStringLiteral("Rock"));
        first->setFont(QFont(QStringLiteral("Serif"), 17, QFont::Bold));
        first->setForeground(QBrush(Qt::darkRed));
        first->setBackground(QBrush(Qt::yellow));
        first->setTextAlignment(Qt::AlignRight | Qt::AlignBottom);
        first->setToolTip(QStringLiteral("loud"));
        first->setStatusTip(QStringLiteral("status"));
        first->setData(picture(96, 48), Qt::DecorationRole);
        list.appendRow(first);
        list.appendRow(new QStandardItem(QStringLiteral("Jazz")));
        list.appendRow(new QStandardItem(QStringLiteral("Folk")));
    }

    // The indexes keep the order given in rows, which lets a test imitate a selection made out of
    // order.
    std::unique_ptr<QMimeData> dragged(const QList<int>& rows)
    {
        QModelIndexList indexes;
        for (int r : rows)
            indexes << list.index(r, 0);
        return std::unique_ptr<QMimeData>(list.mimeData(indexes));
    }

    QStandardItemModel list;
};

TEST_F(StandardItemDrop, EntriesBecomeNewLastChildrenWithTheirLookInTheValueCell)
{
    const auto data = dragged({0, 1});
    ASSERT_TRUE(data->hasFormat(StandardFormat));
    ZTreeItem* b = top(1);
    // Row -1 under b appends after b1 and b2, so Rock becomes child 2 and Jazz child 3. Column 1
    // picks the Value cell for the entry, and the Field cell gets the placeholder text.
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, -1, 1, cell(b, 0)));
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Move Item(s)"));
    ASSERT_EQ(b->childCount(), 4);
    const ZTreeItem* rock = b->child(2);
    EXPECT_EQ(rock->cell(1).text, QStringLiteral("Rock"));
    EXPECT_EQ(rock->cell(1).value, QVariant(QStringLiteral("Rock")));
    EXPECT_EQ(rock->cell(0).text, QStringLiteral("New Data"));
    EXPECT_EQ(rock->cell(1).font.family(), QStringLiteral("Serif"));
    EXPECT_EQ(rock->cell(1).font.pointSize(), 17);
    EXPECT_EQ(rock->cell(1).font.weight(), QFont::Bold);
    EXPECT_EQ(rock->cell(1).foreground.color(), QColor(Qt::darkRed));
    EXPECT_EQ(rock->cell(1).background.color(), QColor(Qt::yellow));
    EXPECT_EQ(rock->cell(1).alignment, int(Qt::AlignRight | Qt::AlignBottom));
    EXPECT_EQ(rock->cell(1).toolTip, QStringLiteral("loud"));
    EXPECT_EQ(rock->cell(1).statusTip, QStringLiteral("status"));
    EXPECT_EQ(rock->cell(1).decoration.size(), QSize(96, 48));
    // The small picture is scaled with its proportions kept: 96 by 48 becomes 48 by 24.
    EXPECT_EQ(rock->cell(1).smallDecoration.size(), QSize(48, 24));
    EXPECT_TRUE(rock->cell(1).originalImage.isNull());
    EXPECT_EQ(b->child(3)->cell(1).text, QStringLiteral("Jazz"));
    tree.stack.undo();
    EXPECT_EQ(b->childCount(), 2);
}

TEST_F(StandardItemDrop, EntriesKeepTheirListOrderWhateverTheSelectionOrder)
{
    // Qt writes the dragged items last first; they arrive in list order.
    const auto data = dragged({2, 0, 1});
    // With no column given the entries land in the Field cell.
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, 0, -1, QModelIndex()));
    EXPECT_EQ(topNames().mid(0, 4), (QStringList{"Rock", "Jazz", "Folk", "a"}));
    // The cell that did not receive the entry holds the placeholder, here the Value cell.
    EXPECT_EQ(top(0)->cell(1).text, QStringLiteral("New Data"));
}

TEST_F(StandardItemDrop, AReplacingDropTakesTheLastEntryIntoTheTargetCell)
{
    // Two entries meet one target cell: Folk, the later in list order, stays, and Jazz leaves no
    // trace as a row or a child.
    const auto data = dragged({1, 2});
    ZTreeItem* target = top(2);
    const QStringList before = describeModel(*model(), true);
    model()->replaceOnDrop = true;
    ASSERT_TRUE(model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, cell(target, 1)));
    EXPECT_FALSE(model()->replaceOnDrop);
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Replace Item(s)"));
    EXPECT_EQ(target->cell(1).text, QStringLiteral("Folk"));
    EXPECT_EQ(target->childCount(), 0);
    tree.stack.undo();
    EXPECT_EQ(describeModel(*model(), true), before);
}

TEST_F(StandardItemDrop, DamagedEntriesAreRefusedWhole)
{
    QByteArray good = dragged({0, 1})->data(StandardFormat);
    // The first body loses its last three bytes and the third has extra bytes after complete
    // entries. Neither may insert the entries that could still be read, so the payload has to be
    // checked to its end before the tree changes.
    const QList<QByteArray> damaged{
        good.left(good.size() - 3),
        QByteArray::fromHex("00000000"
                            "00000000"
                            "7fffffff"),
        good + QByteArray::fromHex("00000001"),
    };
    const QStringList before = describeModel(*model());
    for (const QByteArray& body : damaged) {
        QMimeData data;
        data.setData(StandardFormat, body);
        EXPECT_TRUE(model()->dropMimeData(&data, Qt::CopyAction, -1, 1, QModelIndex()));
        EXPECT_EQ(describeModel(*model()), before);
    }
}

// A view straight over the model, as a read-only or picker tree may show it:
// the drag and the drop are the model's own, reached through the plain item
// model interface every view uses.
class TreeWithoutProxy : public ::testing::Test
{
protected:
    TreeWithoutProxy()
        : model(headers, &stack)
        , selection(&model)
    {
        // The model is given the selection directly, as there is no proxy or view to supply it. A
        // move relies on it to find the rows to take away.
        model.selectionModel = &selection;
        model.rebuild([](ZTreeItem* root) {
            for (const char* name : {"a", "b", "c"})
                row(QString::fromLatin1(name), root);
            row(QStringLiteral("b1"), root->child(1));
        });
    }
    // Members are destroyed in reverse order of declaration, so the stack outlives the model.
    // Clearing it here destroys the undo steps while the model and its rows still exist.
    ~TreeWithoutProxy() override { stack.clear(); }

    ZTreeItem* top(int i) const { return model.getItem(QModelIndex())->child(i); }
    // The rows in pre-order, children indented.
    QStringList topNames() const { return names(model.getItem(QModelIndex())->children()); }

    // The stack and the headers are declared ahead of the model because its constructor receives
    // both, and the selection comes last because it is built on the model.
    QUndoStack stack;
    QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    TestModel model;
    QItemSelectionModel selection;
};

TEST_F(TreeWithoutProxy, DragsTheRecordsAndTakesThemBack)
{
    // Calls go through the base class, so the overridden virtual functions are what is tested.
    QAbstractItemModel& viewModel = model;
    EXPECT_EQ(viewModel.mimeTypes(), QStringList({DataTagFormat, StandardFormat}));
    EXPECT_EQ(viewModel.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);

    const QModelIndexList dragged{model.indexOf(top(1), 0), model.indexOf(top(1), 1)};
    const std::unique_ptr<QMimeData> data(viewModel.mimeData(dragged));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList({DataTagFormat}));
    EXPECT_EQ(records(payloadOf(data.get())), QStringList({"row 1 -1 b", "row 0 0 b1"}));

    EXPECT_TRUE(viewModel.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(viewModel.canDropMimeData(data.get(), Qt::LinkAction, -1, -1, QModelIndex()));
    ASSERT_TRUE(viewModel.dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_EQ(topNames(), QStringList({"a", "b", "  b1", "c", "b", "  b1"}));
    // The copy of b is appended as the fourth top row, index 3, and shares the fieldUuid of the
    // original at index 1.
    EXPECT_EQ(top(3)->fieldUuid, top(1)->fieldUuid);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Move Item(s)"));
    stack.undo();
    EXPECT_EQ(topNames(), QStringList({"a", "b", "  b1", "c"}));
}

TEST_F(TreeWithoutProxy, AMoveTakesTheSelectedRowsAwayInTheSameStep)
{
    QAbstractItemModel& viewModel = model;
    selection.select(model.indexOf(top(0), 0), QItemSelectionModel::Select);
    const std::unique_ptr<QMimeData> data(viewModel.mimeData({model.indexOf(top(0), 0)}));
    // Row 3 is the end of three top rows. Taking a out from above lowers it to 2, which places a
    // after c. One selected cell is enough to move the whole row.
    ASSERT_TRUE(viewModel.dropMimeData(data.get(), Qt::MoveAction, 3, -1, QModelIndex()));
    EXPECT_EQ(topNames(), QStringList({"b", "  b1", "c", "a"}));
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(topNames(), QStringList({"a", "b", "  b1", "c"}));
}

} // namespace
