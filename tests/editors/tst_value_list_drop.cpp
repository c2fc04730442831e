/*
 * Checks how rows enter a value list by paste and by drop, from Qt item models, from the DataTag
 * tree and from other value lists. Two helpers build the payloads; the tests hand them to paste,
 * to dropMimeData or, through DropList, to dropEvent, and then compare row order and undo history.
 * Where the drag came from matters in the event tests: a drag from the list itself moves its rows,
 * while one from elsewhere copies them unless Shift asks for removal at the source.
 */
#include "ValueListTestSupport.h"
#include "tst_tree_view_support.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

using namespace ValueListTest;

namespace {

class DropList : public ZValueTypeList
{
public:
    using ZValueTypeList::dropEvent;
    // A QPointer, so it turns null by itself if the source is destroyed before the list.
    QPointer<QObject> source;

protected:
    // A drop event made by hand belongs to no running drag and so has no source of its own; the
    // test names one here.
    QObject* dropSource(const QDropEvent*) const override { return source.data(); }
};

QPixmap picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    return QPixmap::fromImage(image);
}

// Rows dragged out of a plain QStandardItemModel: the payload Qt writes.
std::unique_ptr<QMimeData> qtItemListPayload(const QStringList& texts, const QList<int>& rows)
{
    // The model and its items end with this function. The payload can outlive them because
    // mimeData writes the item data into a byte array.
    QStandardItemModel model;
    for (const QString& text : texts) {
        auto* item = new QStandardItem(text);
        item->setData(picture(200, 100), Qt::DecorationRole);
        model.appendRow(item);
    }
    QModelIndexList indexes;
    for (int r : rows)
        indexes << model.index(r, 0);
    return std::unique_ptr<QMimeData>(model.mimeData(indexes));
}

// DataTag rows as the tree puts them on the clipboard (stream version 19).
std::unique_ptr<QMimeData> dataTagPayload(const QList<std::pair<QString, int>>& rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Must come before the first write, since the version decides how fonts and other Qt types are
    // laid out in the bytes.
    stream.setVersion(QDataStream::Qt_5_13);
    QList<ZTreeItem*> made;
    QList<ZDtgRecords::Entry> entries;
    for (const auto& [name, column] : rows) {
        ZTreeItem* item = DtagTest::row(name);
        item->cell(1).font = QFont(QStringLiteral("Inter"), 15);
        made << item;
        // The column is the cell that was dragged. The tests use 1 for the value cell and -1 where
        // no single cell is meant.
        entries.append({item, column});
    }
    ZDtgRecords::write(stream, entries);
    // The stream has copied everything by now, so the rows can go.
    qDeleteAll(made);
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(ZTreeModel::DataTagMimeType), bytes);
    return data;
}

TEST(ValueListDrop, PasteOfQtRowsGoesAboveTheCurrentRowAsOneStep)
{
    ZValueTypeList list;
    fill(list, 3);
    list.setCurrentIndex(list.proxyModel()->index(1, 0));
    auto data = qtItemListPayload({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}, {2, 0});
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(data.release());
    list.paste();
    // The rows land above current row 1. They were picked as 2, 0 but arrive as x z, in the order
    // of the source model.
    EXPECT_EQ(order(list), QStringLiteral("0 x z 1 2"));
    ASSERT_EQ(list.undoStack->count(), 1);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Paste Item(s)"));
    // A 200 × 100 decoration gives a 48 × 24 source picture.
    EXPECT_EQ(row(list, 1)->data(267).value<QPixmap>().size(), QSize(48, 24));
    list.undoStack->undo();
    EXPECT_EQ(order(list), QStringLiteral("0 1 2"));
}

TEST(ValueListDrop, PasteWithoutCurrentRowAppends)
{
    ZValueTypeList list;
    fill(list, 2);
    list.setCurrentIndex(QModelIndex());
    QApplication::clipboard()->setMimeData(qtItemListPayload({QStringLiteral("x")}, {0}).release());
    list.paste();
    EXPECT_EQ(order(list), QStringLiteral("0 1 x"));
}

TEST(ValueListDrop, CopyRowThenPasteRoundTripsTheRows)
{
    ZValueTypeList list;
    fill(list, 3);
    select(list, {0, 2});
    list.copyRow();
    // Without a current row the paste goes to the end; otherwise the copies would land among the
    // originals.
    list.setCurrentIndex(QModelIndex());
    list.paste();
    EXPECT_EQ(order(list), QStringLiteral("0 1 2 0 2"));
}

TEST(ValueListDrop, DataTagRowsGiveNameAndValueRowsOrOnlyTheDraggedCell)
{
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single column" : "both columns");
        ZValueTypeList list;
        fill(list, 1);
        list.listModel()->singleColumnDrop = single;
        auto data = dataTagPayload({{QStringLiteral("Title"), 1}, {QStringLiteral("Notes"), -1}});
        ASSERT_TRUE(list.listModel()->dropMimeData(data.get(), Qt::CopyAction, -1, 0, QModelIndex()));
        // With both columns each entry gives a name row and a value row. With a single column
        // Title, dragged by cell 1, gives its value only, and Notes, which has no dragged cell,
        // gives nothing.
        EXPECT_EQ(order(list),
            single ? QStringLiteral("0 Title value") : QStringLiteral("0 Title Title value Notes Notes value"));
        EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Move Item(s)"));
        // The value of Title is row 1 when it comes alone and row 2 when its name comes first.
        const QStandardItem* value = row(list, single ? 1 : 2);
        EXPECT_EQ(value->font().pointSize(), 15);
        EXPECT_EQ(value->data(Qt::TextAlignmentRole).toInt(), 129);
        EXPECT_FALSE(value->data(270).isValid()); // no row ID
        EXPECT_FALSE(value->isDropEnabled());
    }
}

TEST(ValueListDrop, DamagedPayloadsInsertNothing)
{
    ZValueTypeList list;
    fill(list, 2);
    auto items = qtItemListPayload({QStringLiteral("x"), QStringLiteral("y")}, {0, 1});
    const QString listFormat = QLatin1String(ZTreeModel::StandardItemMimeType);
    QMimeData cut;
    // Only the last five bytes are missing, yet nothing may be inserted: a payload is taken whole
    // or not at all.
    cut.setData(listFormat, items->data(listFormat).chopped(5));
    auto tree = dataTagPayload({{QStringLiteral("Title"), -1}});
    QMimeData cutTree;
    cutTree.setData(
        QLatin1String(ZTreeModel::DataTagMimeType), tree->data(QLatin1String(ZTreeModel::DataTagMimeType)).chopped(3));
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    // The return value tells whether the format is one the model handles, not whether rows were
    // inserted: true for the two damaged payloads, false for plain text.
    EXPECT_TRUE(list.listModel()->dropMimeData(&cut, Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_TRUE(list.listModel()->dropMimeData(&cutTree, Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(list.listModel()->dropMimeData(&text, Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_EQ(order(list), QStringLiteral("0 1"));
    EXPECT_EQ(list.undoStack->count(), 0);
}

class ValueListDropEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.resize(240, 400);
        // The list has to be laid out, as dropBelow takes its position from the rectangle of a
        // visible row.
        list.show();
        fill(list, 6);
    }
    // Drops below the row at `row` (the bottom edge of its rectangle).
    void dropBelow(int row, const QMimeData* data, Qt::KeyboardModifiers modifiers, Qt::DropAction proposed)
    {
        const QRect rect = list.visualRect(list.proxyModel()->index(row, 0));
        // One pixel above the bottom edge is still inside the row but close enough to the edge to
        // count as below it.
        QDropEvent event(QPointF(rect.center().x(), rect.bottom() - 1), Qt::CopyAction | Qt::MoveAction, data,
            Qt::LeftButton, modifiers);
        event.setDropAction(proposed);
        list.dropEvent(&event);
        // What the list leaves in the event is what the drag's source would get back, and a source
        // removes its rows after a move.
        lastAction = event.dropAction();
    }

    DropList list;
    Qt::DropAction lastAction = Qt::IgnoreAction;
};

TEST_F(ValueListDropEvents, MovingRowsBelowThemselvesLeavesTheOrderAsOneStep)
{
    select(list, {3, 4});
    list.source = &list;
    auto data = std::unique_ptr<QMimeData>(list.proxyModel()->mimeData(list.selectionModel()->selectedIndexes()));
    dropBelow(4, data.get(), Qt::NoModifier, Qt::MoveAction);
    // Rows 3 and 4 are dropped right below 4, where they already are. The order stays, but the
    // drop still counts as a step.
    EXPECT_EQ(order(list), QStringLiteral("0 1 2 3 4 5"));
    ASSERT_EQ(list.undoStack->count(), 1);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Move Item(s)"));
    // The rows left through the list's own history: the drag removes nothing.
    EXPECT_EQ(lastAction, Qt::CopyAction);
}

TEST_F(ValueListDropEvents, MovingRowsDownTheListIsUndoable)
{
    select(list, {0, 1});
    // The viewport counts as the list itself, just as the list does in the test above.
    list.source = list.viewport();
    auto data = std::unique_ptr<QMimeData>(list.proxyModel()->mimeData(list.selectionModel()->selectedIndexes()));
    dropBelow(3, data.get(), Qt::NoModifier, Qt::MoveAction);
    EXPECT_EQ(order(list), QStringLiteral("2 3 0 1 4 5"));
    // Removal and insertion are one step, so a single undo brings the rows back to the top.
    list.undoStack->undo();
    EXPECT_EQ(order(list), QStringLiteral("0 1 2 3 4 5"));
}

struct ModifierCase
{
    const char* name;
    Qt::KeyboardModifiers modifiers;
    const char* listAfter;
    const char* treeAfter;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class ValueListTreeDrops : public ValueListDropEvents, public ::testing::WithParamInterface<ModifierCase>
{
};

TEST_P(ValueListTreeDrops, FollowTheModifierRules)
{
    const ModifierCase& c = GetParam();
    ViewTest::TestView tree;
    ViewTest::load(tree, ViewTest::fixtureRows());
    tree.selectionModel()->select(
        ViewTest::viewIndex(tree, QStringLiteral("gamma"), 1), QItemSelectionModel::ClearAndSelect);
    auto data = std::unique_ptr<QMimeData>(tree.proxyModel()->mimeData(tree.selectionModel()->selectedIndexes()));
    list.source = &tree;
    // Replaces the fixture's six rows by a single one, so that the expected strings stay short.
    fill(list, 1);
    dropBelow(0, data.get(), c.modifiers, Qt::MoveAction);
    EXPECT_EQ(order(list), QLatin1String(c.listAfter));
    QStringList top;
    // An invalid index gives the root item, whose children are the tree's top-level rows.
    for (ZTreeItem* r : tree.treeModel()->getItem(QModelIndex())->children())
        top << r->cell(0).text;
    EXPECT_EQ(top.join(QLatin1Char(' ')), QLatin1String(c.treeAfter));
}

// The proposed action is a move each time, so the modifiers alone decide. Without one, or with
// Control, name and value are copied; Alt takes only the dragged cell; Shift also removes the row
// from the tree; Shift and Alt together act like a plain copy.
INSTANTIATE_TEST_SUITE_P(Table, ValueListTreeDrops,
    ::testing::Values(ModifierCase{"none", Qt::NoModifier, "0 gamma gamma value", "alpha beta gamma delta"},
        ModifierCase{"control", Qt::ControlModifier, "0 gamma gamma value", "alpha beta gamma delta"},
        ModifierCase{"alt", Qt::AltModifier, "0 gamma value", "alpha beta gamma delta"},
        ModifierCase{"shift", Qt::ShiftModifier, "0 gamma gamma value", "alpha beta delta"},
        ModifierCase{"shiftAlt", Qt::ShiftModifier | Qt::AltModifier, "0 gamma gamma value", "alpha beta gamma delta"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValueListDropEvents, ShiftDropFromAnotherListRemovesTheRowsThere)
{
    ZValueTypeList other;
    fill(other, 3);
    select(other, {1});
    auto data = std::unique_ptr<QMimeData>(other.proxyModel()->mimeData(other.selectionModel()->selectedIndexes()));
    list.source = other.viewport();
    dropBelow(0, data.get(), Qt::ShiftModifier, Qt::MoveAction);
    EXPECT_EQ(order(list), QStringLiteral("0 1 1 2 3 4 5"));
    EXPECT_EQ(order(other), QStringLiteral("0 2"));
    // The removal is recorded in the other list's own history, so it is undone there and not in
    // the list that received the row.
    EXPECT_EQ(other.undoStack->text(0), QStringLiteral("Remove Row"));
}

} // namespace
