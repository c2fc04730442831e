/*
 * Runs ZTreeModel together with a proxy, a selection and an undo stack, all held by the Tree
 * helper, and lets it read definition files that the tests write first. The tests go from indexes,
 * headers and flags to loading files through the cache and links, then to filling and clearing
 * values, and end with the stream reader behind drops. The file caches are static and shared by
 * all models, so they are reset before each test, and errors the model reports are collected in a
 * list. Undo is checked by comparing full descriptions of the model taken before and after.
 */
#include "DtagTestSupport.h"
#include "ZFileHeader.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTreeModel.h"
#include "ZValueListFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QStandardItem>

using namespace DtagTest;

namespace {

class TreeModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stores outlive a model. Without the reset, a file cached by one test could be served
        // to another that expects a read from disk or an error.
        ZTestHooks::resetTreeModelStores();
        // The model is sender and context object alike, so the connection ends with it. The lambda
        // writes to this fixture, which owns the model through tree.
        QObject::connect(tree.model.get(), &ZTreeModel::fileError, tree.model.get(),
            [this](const QString& title, const QString& message) {
                errors.append({title, message});
            });
    }

    Tree tree;
    QList<std::pair<QString, QString>> errors;
};

} // namespace

TEST_F(TreeModel, ANewModelHasOneNewRowAndItsHeaders)
{
    ZTreeModel& model = *tree.model;
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("New Data"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("New Data"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field"));
    // The orientation is ignored: section 1 is "Value" for a vertical header too.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("Value"));
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::FontRole).isValid());
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal).isValid());
}

// Headers are stored through EditRole and read through DisplayRole. A refused write must stay
// silent, so the single signal belongs to the one accepted change.
TEST_F(TreeModel, HeadersChangeThroughTheEditRoleOnly)
{
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::headerDataChanged);
    EXPECT_FALSE(tree.model->setHeaderData(0, Qt::Horizontal, QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_TRUE(tree.model->setHeaderData(1, Qt::Horizontal, QStringLiteral("Wert"), Qt::EditRole));
    EXPECT_EQ(tree.model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Wert"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(tree.model->setHeaderData(2, Qt::Horizontal, QStringLiteral("x"), Qt::EditRole));
}

// Parent indexes are in column 0, as Qt's item models do by convention, even for a child reached
// through column 1. An invalid index stands for the root in both directions: top rows have an
// invalid parent, and getItem of an invalid index returns the root.
TEST_F(TreeModel, IndexesStayWithinTheTree)
{
    tree.setTopRows({QStringLiteral("a"), QStringLiteral("b")});
    ZTreeItem* child = row(QStringLiteral("child"), tree.top().at(1));
    ZTreeModel& model = *tree.model;
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 2).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.parent(model.index(1, 0)).isValid());
    EXPECT_FALSE(model.parent(QModelIndex()).isValid());

    const QModelIndex childIndex = model.index(0, 1, model.index(1, 0));
    ASSERT_TRUE(childIndex.isValid());
    EXPECT_EQ(model.getItem(childIndex), child);
    EXPECT_EQ(model.parent(childIndex), model.index(1, 0));
    EXPECT_EQ(model.getParentIndex(child), model.index(1, 0));
    EXPECT_FALSE(model.getParentIndex(tree.top().at(0)).isValid());
    EXPECT_EQ(model.rowCount(model.index(1, 1)), 1); // whatever the parent's column
    EXPECT_EQ(model.getItem(QModelIndex()), tree.root());
}

// The signal follows the result of the item's setData. The edit names exactly one cell as both
// corners; the row role returns false and is stored without a signal, and an invalid index changes
// nothing.
TEST_F(TreeModel, SetDataAnnouncesCellChangesButNotRowRoles)
{
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::dataChanged);
    const QModelIndex value = tree.model->index(0, 1);
    EXPECT_TRUE(tree.model->setData(value, QStringLiteral("v"), Qt::EditRole));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toModelIndex(), value);
    EXPECT_EQ(spy.at(0).at(1).toModelIndex(), value);

    EXPECT_FALSE(tree.model->setData(value, QStringLiteral("uuid"), ZTreeItem::FieldUuidRole));
    EXPECT_EQ(tree.top().at(0)->fieldUuid, QStringLiteral("uuid"));
    EXPECT_FALSE(tree.model->setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(spy.count(), 1);
}

// One line of the flag table. linkFile tells whether the row carries a file name, which separates
// the first row of a link from the further rows that came in with it.
struct FlagCase
{
    const char* name;
    int linkKind;
    bool linkFile;
    int column;
    Qt::ItemFlags expected;
};

class Flags : public TreeModel, public ::testing::WithParamInterface<FlagCase>
{
};

constexpr Qt::ItemFlags Sel = Qt::ItemIsSelectable;
constexpr Qt::ItemFlags Ena = Qt::ItemIsEnabled;
constexpr Qt::ItemFlags Edi = Qt::ItemIsEditable;
constexpr Qt::ItemFlags Drg = Qt::ItemIsDragEnabled;
constexpr Qt::ItemFlags Drp = Qt::ItemIsDropEnabled;

// Link fields are set straight on the item, since flags are worked out from them at each call. The
// row used is the one a new model starts with.
TEST_P(Flags, FollowTheLinkKindWhenTheStructureIsEditable)
{
    const FlagCase& c = GetParam();
    ZTreeItem* item = tree.top().at(0);
    item->linkKind = c.linkKind;
    item->linkFile = c.linkFile ? QStringLiteral("f.dtg") : QString();
    EXPECT_EQ(tree.model->flags(tree.model->index(0, c.column)), c.expected);
}

// A plain row may do everything. Rows of a link refuse drops, and their field cannot be edited
// while their value can. For kind 2 the file name decides: the row that holds it can be edited and
// dragged, whereas an entry without it cannot be dragged, and its value cell has no flags at all,
// not even enabled.
INSTANTIATE_TEST_SUITE_P(Table, Flags,
    ::testing::Values(FlagCase{"plainField", 0, false, 0, Sel | Edi | Drg | Drp | Ena},
        FlagCase{"plainValue", 0, false, 1, Sel | Edi | Drg | Drp | Ena},
        FlagCase{"linkedField", 1, true, 0, Sel | Drg | Ena},
        FlagCase{"linkedFurtherField", 1, false, 0, Sel | Drg | Ena},
        FlagCase{"linkedValue", 1, false, 1, Sel | Edi | Drg | Ena},
        FlagCase{"hierarchyLinkField", 2, true, 0, Sel | Edi | Drg | Ena},
        FlagCase{"hierarchyLinkValue", 2, true, 1, Sel | Edi | Drg | Ena},
        FlagCase{"hierarchyEntryField", 2, false, 0, Sel | Edi | Ena},
        FlagCase{"hierarchyEntryValue", 2, false, 1, Qt::NoItemFlags}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST_F(TreeModel, FlagsWithoutStructureEditingAllowAtMostValueEntry)
{
    ZTreeModel& model = *tree.model;
    // Read while the structure is still editable: the empty area below the rows accepts drops and
    // nothing else.
    EXPECT_EQ(model.flags(QModelIndex()), Drp);
    model.structureEditable = false;
    // Under the table's rules a row of kind 2 without a file would have a dead value cell. With
    // structure editing off both cells are selectable again, and valuesEditable adds editing to
    // column 1 alone.
    tree.top().at(0)->linkKind = 2; // no longer matters
    EXPECT_EQ(model.flags(model.index(0, 0)), Sel | Ena);
    EXPECT_EQ(model.flags(model.index(0, 1)), Sel | Ena);
    model.valuesEditable = true;
    EXPECT_EQ(model.flags(model.index(0, 0)), Sel | Ena);
    EXPECT_EQ(model.flags(model.index(0, 1)), Sel | Ena | Edi);
}

TEST_F(TreeModel, DragAndDropFormats)
{
    EXPECT_EQ(tree.model->mimeTypes(),
        (QStringList{QStringLiteral("application/x-ZelmorDataTag"),
            QStringLiteral("application/x-qstandarditemmodeldatalist")}));
    EXPECT_EQ(tree.model->supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
    // The model has a fixed pair of columns, so inserting and removing columns is refused for any
    // caller that goes through the generic interface.
    EXPECT_FALSE(tree.model->insertColumns(0, 1));
    EXPECT_FALSE(tree.model->removeColumns(0, 1));
    EXPECT_EQ(tree.model->columnCount(), 2);
}

TEST_F(TreeModel, DecorationsAreShownAtTheScreenRatio)
{
    ZTreeItem* item = tree.top().at(0);
    item->cell(1).decoration = picture(10, 10);
    EXPECT_EQ(tree.model->data(tree.model->index(0, 1), Qt::DecorationRole).value<QPixmap>().size(), QSize(10, 10));
    EXPECT_FALSE(tree.model->data(QModelIndex(), Qt::DisplayRole).isValid());
}

// Deleting the file between the two calls shows that the second one is served from the cache. It
// still builds new items, with the same UUIDs, so that each caller can own and change its rows
// without touching the cached ones.
TEST_F(TreeModel, ABareNameIsReadFromDiskOnce)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("once.dtg"), {row(QStringLiteral("a")), row(QStringLiteral("b"))}));
    const auto first = tree.model->decodeFile(QStringLiteral("once.dtg"), 0, -1, tree.root(), false);
    ASSERT_TRUE(QFile::remove(dtgPath(QStringLiteral("once.dtg"))));
    const auto second = tree.model->decodeFile(QStringLiteral("once.dtg"), 0, -1, tree.root(), false);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(first[i].second, second[i].second);
        EXPECT_EQ(first[i].second->fieldUuid, second[i].second->fieldUuid);
    }
    EXPECT_TRUE(errors.isEmpty());
    // A name with a folder never hits the cache.
    const auto byPath = tree.model->decodeFile(dtgPath(QStringLiteral("once.dtg")), 0, -1, tree.root(), false);
    EXPECT_TRUE(byPath.isEmpty());
    EXPECT_EQ(errors.size(), 1);
    // The decoded rows were not put into the tree, so they belong to the caller and are deleted
    // here.
    for (const auto& list : {first, second})
        for (const auto& pair : list)
            delete pair.second;
}

TEST_F(TreeModel, ASavedDefinitionIsReadAgainAlsoThroughLinks)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("part.dtg"), {row(QStringLiteral("old"))}));
    // This definition holds a single link entry, marker 1 and a file name, so all its rows come
    // from part.dtg.
    ASSERT_TRUE(ZTest::writeAll(dtgPath(QStringLiteral("whole.dtg")),
        withHeader(
            ZFileHeader::MagicDataTag, [](QDataStream& out) { out << qint32(1) << QStringLiteral("part.dtg"); })));
    tree.model->openFile(QStringLiteral("whole.dtg"), 0, -1, QModelIndex(), false);
    ASSERT_EQ(names(tree.top()), QStringList{"old"});

    // The view saves by full path and then drops the cached file.
    ASSERT_TRUE(writeDefinition(QStringLiteral("part.dtg"), {row(QStringLiteral("new"))}));
    // The full path has to drop the entry stored under the bare name. It also has to drop
    // whole.dtg, whose cached rows include those of part.dtg; keeping it would show "old" again in
    // the next load.
    ZTreeModel::removeStoredFilename(dtgPath(QStringLiteral("part.dtg")), false);
    EXPECT_FALSE(ZTreeModel::treeStore().contains(QStringLiteral("part.dtg")));
    EXPECT_FALSE(ZTreeModel::treeStore().contains(QStringLiteral("whole.dtg")));
    tree.model->openFile(QStringLiteral("whole.dtg"), 0, -1, QModelIndex(), false);
    EXPECT_EQ(names(tree.top()), QStringList{"new"});
    tree.model->openFile(dtgPath(QStringLiteral("part.dtg")), 0, -1, QModelIndex(), false);
    EXPECT_EQ(names(tree.top()), QStringList{"new"});
}

TEST_F(TreeModel, AppendingAfterAFurtherLinkRowGoesAfterItsParent)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("linked.dtg"), {row(QStringLiteral("l1")), row(QStringLiteral("l2"))}));
    ASSERT_TRUE(writeDefinition(QStringLiteral("extra.dtg"), {row(QStringLiteral("x"))}));
    ASSERT_TRUE(ZTest::writeAll(
        dtgPath(QStringLiteral("host.dtg")), withHeader(ZFileHeader::MagicDataTag, [](QDataStream& out) {
            ZTreeItem p(nullptr);
            p.setData(QStringLiteral("P"), 0, Qt::EditRole);
            ZTreeItem q(nullptr);
            q.setData(QStringLiteral("Q"), 0, Qt::EditRole);
            // A plain row is written as marker 0, its number of children, a further integer and
            // the item; a link is marker 1 and a file name. The 2 given for P counts the rows that
            // linked.dtg supplies, not the single link entry that follows. That is why Q is read
            // as a top row and not as P's second child.
            out << qint32(0) << qint32(2) << qint32(0) << p;
            out << qint32(1) << QStringLiteral("linked.dtg");
            out << qint32(0) << qint32(0) << qint32(0) << q;
        })));
    tree.model->openFile(QStringLiteral("host.dtg"), 0, -1, QModelIndex(), false);
    ASSERT_EQ(names(tree.top()), (QStringList{"P", "  l1", "  l2", "Q"}));
    const QStringList before = describeModel(*tree.model);

    // l2 came from the link as its second row. Inserting right after it would split the rows of
    // one file or look like part of them, so the new row goes behind the parent P, at the top
    // level.
    ZTreeItem* l2 = tree.top().at(0)->child(1);
    // The index passed is that of the row the file is added after, not of a parent, and the row
    // number is the position behind it.
    tree.model->openFile(QStringLiteral("extra.dtg"), l2->row() + 1, -1, tree.model->indexOf(l2, 0), true);
    EXPECT_EQ(names(tree.top()), (QStringList{"P", "  l1", "  l2", "x", "Q"}));
    EXPECT_EQ(tree.top().at(1)->linkFile, QStringLiteral("extra.dtg"));
    EXPECT_EQ(proxyNames(tree.proxy), names(tree.top()));

    // After a plain row the file goes right after it, at its level.
    ZTreeItem* q = tree.top().at(2);
    tree.model->openFile(QStringLiteral("extra.dtg"), q->row() + 1, -1, tree.model->indexOf(q, 0), true);
    EXPECT_EQ(names(tree.top()), (QStringList{"P", "  l1", "  l2", "x", "Q", "x"}));

    // Three steps: the first load and the two additions. Undoing two of them has to lead back to
    // the description taken after the first load.
    EXPECT_EQ(tree.stack.count(), 3);
    EXPECT_EQ(tree.stack.text(1), QStringLiteral("Move Item(s)"));
    tree.stack.undo();
    tree.stack.undo();
    EXPECT_EQ(describeModel(*tree.model), before);
}

TEST_F(TreeModel, OpeningAFileAnewStartsANewHistory)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("first.dtg"), {row(QStringLiteral("a"))}));
    ASSERT_TRUE(writeDefinition(QStringLiteral("second.dtg"), {row(QStringLiteral("b"))}));
    // A last argument of true adds the rows to the tree as a further step. With false, as below,
    // the tree is reset first.
    tree.model->openFile(QStringLiteral("first.dtg"), 0, -1, QModelIndex(), true);
    tree.model->openFile(QStringLiteral("first.dtg"), 0, -1, QModelIndex(), true);
    ASSERT_EQ(tree.stack.count(), 2);

    tree.model->openFile(QStringLiteral("second.dtg"), 0, -1, QModelIndex(), false);
    EXPECT_EQ(names(tree.top()), QStringList{"b"});
    // The earlier steps named rows the reset deleted; they are gone.
    EXPECT_EQ(tree.stack.count(), 1);
    // Undoing the remaining step empties the tree. It does not bring back the rows of first.dtg,
    // which went with the old history.
    tree.stack.undo();
    EXPECT_TRUE(tree.top().isEmpty());
    EXPECT_FALSE(tree.stack.canUndo());
    tree.stack.redo();
    EXPECT_EQ(names(tree.top()), QStringList{"b"});
    EXPECT_EQ(proxyNames(tree.proxy), QStringList{"b"});
}

// A tree nobody can edit (a search result's) loads without a history: its
// undo action stays off, and a later load into an editable tree has one.
TEST_F(TreeModel, AReadOnlyTreeLoadsFilesWithoutAHistory)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("shown.dtg"), {row(QStringLiteral("a")), row(QStringLiteral("b"))}));
    // The spy catches more than a count of zero would: a step pushed and then cleared would leave
    // the stack empty, but canUndo would have changed on the way.
    QSignalSpy canUndo(&tree.stack, &QUndoStack::canUndoChanged);
    tree.model->structureEditable = false;
    tree.model->valuesEditable = false;
    tree.model->openFile(QStringLiteral("shown.dtg"), 0, -1, QModelIndex(), false);
    tree.model->openFile(QStringLiteral("shown.dtg"), 0, -1, QModelIndex(), true);
    EXPECT_EQ(names(tree.top()), (QStringList{"a", "b", "a", "b"}));
    EXPECT_EQ(proxyNames(tree.proxy), (QStringList{"a", "b", "a", "b"}));
    EXPECT_EQ(tree.stack.count(), 0);
    EXPECT_TRUE(canUndo.isEmpty());

    // Editable values are enough to bring the history back, although the structure is still
    // locked. The load replaces the four rows with two and leaves one step.
    tree.model->valuesEditable = true;
    tree.model->openFile(QStringLiteral("shown.dtg"), 0, -1, QModelIndex(), false);
    EXPECT_EQ(names(tree.top()), (QStringList{"a", "b"}));
    EXPECT_EQ(tree.stack.count(), 1);
}

// Built with a list of headers and nothing else, so openFile must cope without an undo stack and
// without a selection to update.
TEST_F(TreeModel, AHeadlessModelLoadsFilesWithoutStackOrSelection)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("headless.dtg"), {row(QStringLiteral("a"))}));
    QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    ZTreeModel model(headers, nullptr);
    model.openFile(QStringLiteral("headless.dtg"), 0, -1, QModelIndex(), false);
    EXPECT_EQ(names(model.getItem(QModelIndex())->children()), QStringList{"a"});
}

namespace {

// Five fields, one of them a hierarchy link to "shades.dtgh".
struct ValueTree
{
    // Filled in a fixed order that the tests index by number: 0 Title, 1 Year, 2 Notes, 3 the
    // Shade link, 4 Nested, which sits under Title.
    QStringList uuids;
    QString lightUuid;
    QString darkUuid;

    explicit ValueTree(Tree& tree)
    {
        ZTreeItem* shades = row(QStringLiteral("Shade"));
        ZTreeItem* light = row(QStringLiteral("Light"), shades);
        ZTreeItem* dark = row(QStringLiteral("Dark"), shades);
        // The UUIDs are noted before the rows are handed to writeDefinition, and the rows are not
        // touched after that call.
        lightUuid = light->fieldUuid;
        darkUuid = dark->fieldUuid;
        EXPECT_TRUE(writeDefinition(QStringLiteral("shades.dtgh"), {shades}, true));

        tree.model->rebuild([&](ZTreeItem* root) {
            for (const char* name : {"Title", "Year", "Notes"})
                uuids << row(QString::fromLatin1(name), root)->fieldUuid;
            ZTreeItem* link = row(QStringLiteral("Shade"), root);
            // Kind 2 with a file name makes this the row whose value is chosen from the entries of
            // shades.dtgh.
            link->linkKind = 2;
            link->linkFile = QStringLiteral("shades.dtgh");
            uuids << link->fieldUuid;
            uuids << row(QStringLiteral("Nested"), root->child(0))->fieldUuid;
        });
    }
};

} // namespace

// Values are matched to rows by field UUID. An entry may be a bare value or a list of text,
// original, shown and small picture; the small one may arrive as a QImage. A key that fits no row
// is skipped without an error.
TEST_F(TreeModel, InsertItemDataFillsOnlyTheNamedValueCells)
{
    ValueTree fields(tree);
    QStringList before = describeModel(*tree.model);
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::dataChanged);

    const QPixmap original = picture(80, 40);
    QHash<QString, QVariant> values;
    values.insert(
        fields.uuids[0], QVariantList{QStringLiteral("Dune"), original, picture(40, 20), picture(48, 24).toImage()});
    values.insert(fields.uuids[2], QStringLiteral("bare text"));
    values.insert(QStringLiteral("unknown-field"), QStringLiteral("ignored"));
    tree.model->insertItemData(values);

    const QStringList after = describeModel(*tree.model);
    // Counting lines that differ catches a write to any other cell as well. The lists can be
    // compared by position because filling values adds and removes no rows.
    int changed = 0;
    for (int i = 0; i < after.size(); ++i)
        changed += after[i] != before[i];
    EXPECT_EQ(changed, 2);
    const ZTreeItem* title = tree.top().at(0);
    EXPECT_EQ(title->cell(1).text, QStringLiteral("Dune"));
    // An equal cacheKey shows that the original is kept as it was given, with no scaling or
    // conversion.
    EXPECT_EQ(title->cell(1).originalImage.cacheKey(), original.cacheKey());
    EXPECT_EQ(title->cell(1).decoration.size(), QSize(40, 20));
    EXPECT_EQ(title->cell(1).smallDecoration.size(), QSize(48, 24));
    const ZTreeItem* notes = tree.top().at(2);
    EXPECT_EQ(notes->cell(1).text, QStringLiteral("bare text"));
    EXPECT_TRUE(notes->cell(1).decoration.isNull());
    // Every announcement names one of the two Value cells.
    ASSERT_FALSE(spy.isEmpty());
    for (const QList<QVariant>& call : spy) {
        const QModelIndex index = call.at(0).toModelIndex();
        EXPECT_EQ(index, call.at(1).toModelIndex());
        EXPECT_EQ(index.column(), 1);
        EXPECT_TRUE(index.row() == 0 || index.row() == 2) << index.row();
    }
}

// For a hierarchy link the value handed in is the UUID of an entry. It ends up in rowId, and the
// Value cell shows the entry's name.
TEST_F(TreeModel, InsertItemDataShowsTheChosenHierarchyEntry)
{
    ValueTree fields(tree);
    ZTreeItem* link = tree.top().at(3);
    tree.model->insertItemData({{fields.uuids[3], fields.darkUuid}});
    EXPECT_EQ(link->rowId, fields.darkUuid);
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Dark"));

    // An unknown entry shows the hierarchy's first entry and takes its UUID.
    tree.model->insertItemData({{fields.uuids[3], QStringLiteral("no-such-entry")}});
    EXPECT_EQ(link->rowId, fields.lightUuid);
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Light"));

    // Not cached yet: the hierarchy is read first.
    ZTestHooks::resetTreeModelStores();
    tree.model->insertItemData({{fields.uuids[3], fields.darkUuid}});
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Dark"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TreeModel, ClearItemValuesEmptiesTheValueColumnOnly)
{
    ValueTree fields(tree);
    tree.model->insertItemData({{fields.uuids[0], QVariantList{QStringLiteral("Dune"), picture(8, 8), picture(4, 4)}},
        {fields.uuids[3], fields.darkUuid}});
    QStringList fieldsBefore;
    // A std::function captured by reference lets the lambda call itself, so nested rows are
    // visited too.
    std::function<void(const QList<ZTreeItem*>&)> collect = [&](const QList<ZTreeItem*>& rows) {
        for (const ZTreeItem* r : rows) {
            // The row id is added to the field's description, so the comparison also shows that
            // clearing values keeps the chosen entry's id on the hierarchy link.
            fieldsBefore << describeCell(r->cell(0), false) + r->rowId;
            collect(r->children());
        }
    };
    collect(tree.top());
    const QStringList kept = fieldsBefore;
    QSignalSpy spy(tree.model.get(), &QAbstractItemModel::dataChanged);

    tree.model->clearItemValues();

    fieldsBefore.clear();
    collect(tree.top());
    EXPECT_EQ(fieldsBefore, kept);
    std::function<void(const QList<ZTreeItem*>&)> check = [&](const QList<ZTreeItem*>& rows) {
        for (const ZTreeItem* r : rows) {
            EXPECT_FALSE(r->cell(1).value.isValid());
            EXPECT_TRUE(r->cell(1).text.isEmpty());
            EXPECT_TRUE(r->cell(1).decoration.isNull() && r->cell(1).originalImage.isNull()
                && r->cell(1).smallDecoration.isNull());
            check(r->children());
        }
    };
    check(tree.top());
    // One signal covers the block of four top rows and both columns, from (0,0) to (3,1), instead
    // of one signal per cell.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toModelIndex(), tree.model->index(0, 0));
    EXPECT_EQ(spy.at(0).at(1).toModelIndex(), tree.model->index(3, 1));
}

TEST_F(TreeModel, AValueListThatCannotBeReadIsReportedEachTime)
{
    // A failed read leaves nothing in the store, so the second call tries the disk again and
    // reports again. Caching the failure would hide a file that turns up later.
    tree.model->loadListFile(QStringLiteral("nolist.dtl"));
    tree.model->loadListFile(QStringLiteral("nolist.dtl"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].first, QStringLiteral("Unable to open file"));
    EXPECT_EQ(errors[0].second,
        QStringLiteral("Unable to open file: ") + dtgPath(QStringLiteral("nolist.dtl"))
            + QStringLiteral("   No such file or directory"));

    // A relative name stays inside the definitions folder.
    tree.model->loadListFile(QStringLiteral("../outside.dtl"));
    EXPECT_EQ(errors.size(), 3);
    EXPECT_TRUE(ZTreeModel::listStore().isEmpty());

    QStandardItem entry(QStringLiteral("One"));
    ASSERT_TRUE(ZValueListFile::write(dtgPath(QStringLiteral("ok.dtl")), {&entry}));
    tree.model->loadListFile(QStringLiteral("ok.dtl"));
    // The bare name and the full path of the same file lead to one entry, so the store still holds
    // a single list.
    tree.model->loadListFile(dtgPath(QStringLiteral("ok.dtl")));
    EXPECT_EQ(ZTreeModel::listStore().size(), 1);
    EXPECT_EQ(errors.size(), 3);
}

// The rows are copied in front of the existing one, in the order given and with their children.
// The copies keep the UUIDs but are new objects, so the caller still owns the originals and
// deletes them at the end.
TEST_F(TreeModel, InsertRowsFromCopyPutsCopiesOnTopAndSelectsThem)
{
    ZTreeItem* source = row(QStringLiteral("entry"));
    row(QStringLiteral("sub"), source);
    ZTreeItem* other = row(QStringLiteral("other"));
    tree.model->insertRows_fromCopy({source, other}, &tree.proxy);
    EXPECT_EQ(names(tree.top()), (QStringList{"entry", "  sub", "other", "New Data"}));
    EXPECT_EQ(tree.top().at(0)->fieldUuid, source->fieldUuid);
    EXPECT_NE(tree.top().at(0), source);
    EXPECT_TRUE(tree.selection->isSelected(tree.viewIndex(tree.top().at(0))));
    EXPECT_TRUE(tree.selection->isSelected(tree.viewIndex(tree.top().at(1))));
    EXPECT_EQ(proxyNames(tree.proxy), names(tree.top()));
    delete source;
    delete other;
}

// In the replacing mode loadData inserts nothing. It returns holders, rows without children whose
// cell 1 carries what is to be put into the target, and leaves applying and deleting them to the
// caller.
TEST_F(TreeModel, LoadDataInTheReplacingModeHandsCellsToHolders)
{
    tree.setTopRows({QStringLiteral("target")});
    ZTreeItem* target = tree.top().at(0);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Writer and reader must set the same stream version, since Qt's types are encoded
        // differently from one version to another.
        out.setVersion(QDataStream::Qt_5_13);
        ZTreeItem whole(nullptr);
        whole.setData(QStringLiteral("whole field"), 0, Qt::EditRole);
        whole.setData(QStringLiteral("whole value"), 1, Qt::EditRole);
        ZTreeItem child(nullptr);
        ZTreeItem field(nullptr);
        field.setData(QStringLiteral("single field"), 0, Qt::EditRole);
        // The integer before the item picks the cell in this mode. With -1 the row was taken
        // whole, and its cell for the requested column 1 is used, "whole value". With 0 its field
        // cell is used, so "single field" lands in cell 1 of the holder.
        out << qint32(0) << qint32(1) << qint32(-1) << whole;
        out << qint32(0) << qint32(0) << qint32(0) << child;
        out << qint32(0) << qint32(0) << qint32(0) << field;
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_13);
    tree.model->replaceOnDrop = true;
    const ZTreeModel::RowPairs pairs = tree.model->loadData(0, 1, target, in);
    // Three records give two holders: the middle one is the child announced by the first record's
    // count of 1. It must still be read, or the stream would not stand at the next record.
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second->parentItem(), target);
    EXPECT_EQ(pairs[0].second->childCount(), 0);
    EXPECT_EQ(pairs[0].second->cell(1).text, QStringLiteral("whole value"));
    EXPECT_EQ(pairs[1].second->cell(1).text, QStringLiteral("single field"));
    for (const auto& pair : pairs)
        delete pair.second;

    // The root holds the headers: no replacing there, rows are inserted.
    QDataStream again(bytes);
    again.setVersion(QDataStream::Qt_5_13);
    // replaceOnDrop is still on, but the root is the target, so ordinary rows come back. The
    // number in a pair is now the row, 4 here, where it was 1 before, and the child stays attached
    // to its parent.
    const ZTreeModel::RowPairs rows = tree.model->loadData(4, 1, tree.root(), again);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].first, 4);
    EXPECT_EQ(rows[0].second->childCount(), 1);
    for (const auto& pair : rows)
        delete pair.second;
}

TEST_F(TreeModel, LoadDataRefusesDamagedRows)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_13);
        ZTreeItem item(nullptr);
        out << qint32(0) << qint32(0) << qint32(-1) << item;
    }
    // Cutting the tail leaves the header integers whole and breaks the item in its middle. The
    // damage shows in the stream's status, and no half-read row may be returned.
    bytes.chop(10);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_13);
    EXPECT_TRUE(tree.model->loadData(0, -1, tree.root(), in).isEmpty());
    EXPECT_NE(in.status(), QDataStream::Ok);
}

// The position is given by the child's index and column 1, and what gets replaced is cell 1 of the
// child's parent p. Just that cell's content changes, so the names stay "p" and "child", and a
// single undo restores the whole description.
TEST_F(TreeModel, OpenFileInTheReplacingModeIsOneUndoableReplace)
{
    ZTreeItem* source = row(QStringLiteral("from file"));
    ASSERT_TRUE(writeDefinition(QStringLiteral("replace.dtg"), {source}));
    tree.setTopRows({QStringLiteral("p")});
    ZTreeItem* p = tree.top().at(0);
    ZTreeItem* child = row(QStringLiteral("child"), p);
    const QStringList before = describeModel(*tree.model);

    tree.model->replaceOnDrop = true;
    tree.model->openFile(QStringLiteral("replace.dtg"), child->row() + 1, 1, tree.model->indexOf(child, 0), true);
    EXPECT_EQ(tree.stack.text(0), QStringLiteral("Replace Item(s)"));
    EXPECT_EQ(p->cell(1).text, QStringLiteral("from file value"));
    EXPECT_EQ(names(tree.top()), (QStringList{"p", "  child"}));
    tree.stack.undo();
    EXPECT_EQ(describeModel(*tree.model), before);

    // Between rows (column -1) the rows are inserted instead.
    tree.model->openFile(QStringLiteral("replace.dtg"), child->row() + 1, -1, tree.model->indexOf(child, 0), true);
    // Still step 0: the replace had been undone, and QUndoStack discards undone steps when a new
    // one is pushed.
    EXPECT_EQ(tree.stack.text(0), QStringLiteral("Move Item(s)"));
    EXPECT_EQ(names(tree.top()), (QStringList{"p", "  child", "  from file"}));
}
