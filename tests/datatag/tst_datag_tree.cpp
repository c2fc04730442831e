/*
 * Checks how a tree of rows is turned into hashes keyed by the rows' fieldUuid: stored values,
 * display values, and names with pictures. The fixture builds one tree with a row for each special
 * case, and the tests look the rows up again by uuid. A plain row gives a list, whereas a link row
 * gives only its rowId in the two value forms. The last test saves the same rows to a definition
 * file and expects the default values read from it to have the stored form again.
 */
#include "DtagTestSupport.h"
#include "ZDatagTree.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace DtagTest;

namespace {

// The tree has seven rows counting nested ones: Title, Empty, L1, L2, L3, Shade and Plain. The
// size checks below depend on that number.
class DatagTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZTestHooks::resetTreeModelStores();
        tree.model->rebuild([this](ZTreeItem* root) {
            title = row(QStringLiteral("Title"), root);
            // The pictures differ in size so that a value read from the wrong slot or the wrong
            // column is noticed.
            title->cell(0).decoration = picture(16, 16);
            title->cell(1).originalImage = picture(80, 40);
            title->cell(1).decoration = picture(40, 20);
            title->cell(1).smallDecoration = picture(48, 24);
            empty = row(QStringLiteral("Empty"), root);
            // Replaces the text that row() put there with an invalid QVariant, which is not the
            // same as an empty string.
            empty->setData(QVariant(), 1, Qt::EditRole);
            ZTreeItem* level1 = row(QStringLiteral("L1"), root);
            ZTreeItem* level2 = row(QStringLiteral("L2"), level1);
            deep = row(QStringLiteral("L3"), level2);
            deep->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("text")},
                              {QStringLiteral("numlines"), QStringLiteral("delim")}},
                1, ZTreeItem::ValueTypeRole);
            deep->setData(QStringLiteral("red;blue"), 1, Qt::EditRole);
            link = row(QStringLiteral("Shade"), root);
            link->linkKind = 2;
            link->linkFile = QStringLiteral("shades.dtgh");
            link->rowId = QStringLiteral("chosen-entry");
            noNumlines = row(QStringLiteral("Plain"), root);
            // Assigned to the cell directly, so the hash holds the type and nothing else; in
            // particular it has no numlines entry.
            noNumlines->cell(1).typeProperties = {{QStringLiteral("type"), QStringLiteral("number")}};
        });
    }

    Tree tree;
    // These point into the tree and do not own the rows. They are valid only until the model is
    // rebuilt or the rows are deleted.
    ZTreeItem* title = nullptr;
    ZTreeItem* empty = nullptr;
    ZTreeItem* deep = nullptr;
    ZTreeItem* link = nullptr;
    ZTreeItem* noNumlines = nullptr;
};

} // namespace

TEST_F(DatagTree, ExtractValuesGivesTheStoredFormOfEveryRow)
{
    const QHash<QString, QVariant> values = ZDatagTree::extractValues(tree.model.get());
    EXPECT_EQ(values.size(), 7);
    const QVariantList titleValue = values.value(title->fieldUuid).toList();
    // The four entries are value, original image, decoration and small decoration, in that order.
    ASSERT_EQ(titleValue.size(), 4);
    EXPECT_EQ(titleValue[0].toString(), QStringLiteral("Title value"));
    EXPECT_EQ(titleValue[1].value<QPixmap>().size(), QSize(80, 40));
    EXPECT_EQ(titleValue[2].value<QPixmap>().size(), QSize(40, 20));
    EXPECT_EQ(titleValue[3].value<QPixmap>().size(), QSize(48, 24));

    const QVariantList emptyValue = values.value(empty->fieldUuid).toList();
    ASSERT_EQ(emptyValue.size(), 4);
    EXPECT_FALSE(emptyValue[0].isValid());
    // A missing picture is stored as a null QPixmap, not as an invalid variant, so the list keeps
    // its four places.
    EXPECT_EQ(emptyValue[1].typeId(), QMetaType::QPixmap);
    EXPECT_TRUE(emptyValue[1].value<QPixmap>().isNull());

    // This row sits three levels down, so the walk must go through the children as well.
    EXPECT_EQ(values.value(deep->fieldUuid).toList().value(0).toString(), QStringLiteral("red;blue"));
    EXPECT_EQ(values.value(link->fieldUuid), QVariant(QStringLiteral("chosen-entry")));
}

TEST_F(DatagTree, ExtractValuesDisplayGivesValueTextAndLineMode)
{
    const QHash<QString, QVariant> display = ZDatagTree::extractValuesDisplay(tree.model.get());
    // The entries are value, shown text and line mode. The mode is the row's numlines property:
    // "delim" here, and invalid for Plain, which has none.
    EXPECT_EQ(display.value(deep->fieldUuid).toList(),
        (QVariantList{QStringLiteral("red;blue"), QStringLiteral("red;blue"), QStringLiteral("delim")}));
    EXPECT_EQ(display.value(title->fieldUuid).toList().value(2).toString(), QStringLiteral("single"));
    const QVariantList plain = display.value(noNumlines->fieldUuid).toList();
    ASSERT_EQ(plain.size(), 3);
    EXPECT_FALSE(plain[2].isValid());
    EXPECT_EQ(display.value(link->fieldUuid).toString(), QStringLiteral("chosen-entry"));
}

TEST_F(DatagTree, ExtractFieldsGivesNameAndPicture)
{
    const QHash<QString, QVariant> fields = ZDatagTree::extractFields(tree.model.get());
    EXPECT_EQ(fields.size(), 7);
    const QVariantList titleField = fields.value(title->fieldUuid).toList();
    EXPECT_EQ(titleField.value(0).toString(), QStringLiteral("Title"));
    EXPECT_EQ(titleField.value(1).value<QPixmap>().size(), QSize(16, 16));
    // Unlike in the value forms, a link row is treated like other rows here and gives a list with
    // its name first.
    EXPECT_EQ(fields.value(link->fieldUuid).toList().value(0).toString(), QStringLiteral("Shade"));
}

TEST_F(DatagTree, ALaterRowWithTheSameUuidWins)
{
    // L3 comes after Title in pre-order, so its "red;blue" replaces "Title value" under the shared
    // uuid.
    deep->fieldUuid = title->fieldUuid;
    const QHash<QString, QVariant> values = ZDatagTree::extractValues(tree.model.get());
    EXPECT_EQ(values.value(title->fieldUuid).toList().value(0).toString(), QStringLiteral("red;blue"));
    // The casts choose between the model and the view overload, as a bare nullptr would fit both.
    EXPECT_TRUE(ZDatagTree::extractValues(static_cast<ZTreeModel*>(nullptr)).isEmpty());
    EXPECT_TRUE(ZDatagTree::extractValues(static_cast<ZTreeView*>(nullptr)).isEmpty());
}

TEST_F(DatagTree, DefaultValuesComeFromTheDefinitionFile)
{
    EXPECT_TRUE(ZDatagTree::dtgDefaultValues(QString()).isEmpty());
    EXPECT_TRUE(ZDatagTree::dtgDefaultValues(dtgPath(QStringLiteral("absent.dtg"))).isEmpty());

    // The list has to be copied before the rows are detached, because afterwards the root has no
    // children to list. Detaching is needed since writeDefinition deletes the rows, and the tree
    // would otherwise delete them a second time.
    QList<ZTreeItem*> rows = tree.top();
    tree.root()->detachChildren();
    // Read now because the rows, and with them the fixture's pointers, are gone after the write.
    // The second uuid belongs to L3, reached through L1 and L2.
    const QStringList uuids{rows[0]->fieldUuid, rows[2]->children().at(0)->children().at(0)->fieldUuid};
    ASSERT_TRUE(writeDefinition(QStringLiteral("defaults.dtg"), rows));
    const QHash<QString, QVariant> defaults = ZDatagTree::dtgDefaultValues(dtgPath(QStringLiteral("defaults.dtg")));
    EXPECT_EQ(defaults.size(), 7);
    EXPECT_EQ(defaults.value(uuids[0]).toList().value(0).toString(), QStringLiteral("Title value"));
    EXPECT_EQ(defaults.value(uuids[0]).toList().value(1).value<QPixmap>().size(), QSize(80, 40));
    EXPECT_EQ(defaults.value(uuids[1]).toList().value(0).toString(), QStringLiteral("red;blue"));
}
