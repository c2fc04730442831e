// The DataTag editor window as a user reaches it: from the main window's
// Settings menu and from the item editor's Data Tags tab. A field given a
// value type there is offered, with that type's editor, by the item editors
// opened after the definition was saved, and its value reaches the item.
#include "tst_window_fixtures.h"

#include "ZDatatagEditorMainWindow.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureReader.h"
#include "ZRibbonSidebar.h"
#include "ZScreenFit.h"
#include "ZTestHooks.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZValueTypeWidget.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTabWidget>

using namespace WindowFixture;

namespace {

const QString FieldName = QStringLiteral("Due Date");

QDir dtg()
{
    return libraryFolder(QStringLiteral("dtg"));
}

// The DataTag editor windows now open (item editors are built on the same
// class and are left out).
QList<ZDatatagEditorMainWindow*> datatagEditors()
{
    QList<ZDatatagEditorMainWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<ZDatatagEditorMainWindow*>(widget);
        if (editor && !qobject_cast<ZNewItemMainWindow*>(widget) && editor->isVisible())
            found.append(editor);
    }
    return found;
}

// The Value cell of the top-level field `name` in a field tree, as a view index.
QModelIndex valueCell(ZTreeView* tree, const QString& name)
{
    QAbstractItemModel* proxy = tree->model();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (proxy->index(row, 0).data(Qt::EditRole).toString() == name)
            return proxy->index(row, 1);
    }
    return {};
}

// Adds the field `name` to the open definition and makes it a date through
// the value-type panel, as a user does: a new row, its name typed, the Value
// cell chosen, "Date / Time" picked and Set Current pressed; then saves.
void defineDateField(ZDatatagEditorMainWindow* editor, const QString& name)
{
    ZTreeView* tree = editor->treeview;
    tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    editor->insertRowAction->trigger();
    const QModelIndex added = tree->selectionModel()->currentIndex();
    ASSERT_TRUE(added.isValid());
    tree->model()->setData(added.siblingAtColumn(0), name, Qt::EditRole);
    tree->selectionModel()->setCurrentIndex(added.siblingAtColumn(1), QItemSelectionModel::ClearAndSelect);
    QComboBox* types = editor->valueTypeWidget->value_comboBox;
    types->setCurrentIndex(types->findText(QStringLiteral("Date / Time")));
    editor->valueTypeWidget->value_setCurrent_pushButton->click();
    ASSERT_TRUE(editor->saveAction->isEnabled());
    editor->saveAction->trigger();
    EXPECT_FALSE(editor->isWindowModified());
}

// The item editor offers the field as a date: its Value cell edits with a
// date editor. Fills it with `when`.
void expectDateFieldFilled(ZNewItemMainWindow* item, const QString& name, const QDateTime& when)
{
    ZTreeView* tree = item->treeview;
    const QModelIndex cell = valueCell(tree, name);
    ASSERT_TRUE(cell.isValid()) << "the item editor offers no field " << name.toStdString();
    EXPECT_EQ(cell.data(ZTreeItem::ValueTypeRole).toHash().value(QStringLiteral("type")).toString(),
        QStringLiteral("datetime"));
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    std::unique_ptr<QWidget> editor(tree->itemDelegate()->createEditor(tree->viewport(), option, cell));
    auto* dates = qobject_cast<QDateTimeEdit*>(editor.get());
    ASSERT_NE(dates, nullptr) << "the field edits without a date editor";
    dates->setDateTime(when);
    tree->itemDelegate()->setModelData(dates, tree->model(), cell);
    EXPECT_EQ(cell.data(Qt::EditRole).toDateTime(), when);
}

QString fieldUuid(ZTreeView* tree, const QString& name)
{
    return valueCell(tree, name).siblingAtColumn(0).data(ZTreeItem::FieldUuidRole).toString();
}

class WindowDatatagEditor : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const QString& name : dtg().entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dtg().filePath(name));
        ZTestHooks::resetTreeModelStores();
    }
    void TearDown() override
    {
        for (ZDatatagEditorMainWindow* editor : datatagEditors()) {
            editor->setWindowModified(false);
            editor->close();
        }
        flushDeletes();
        WindowTest::TearDown();
    }
};

} // namespace

TEST_F(WindowDatatagEditor, TheSettingsMenuOpensTheEditorWhoseDateFieldTheItemEditorThenOffers)
{
    ZWindow* window = newWindow();
    window->show();
    auto* entry = window->findChild<QAction*>(QStringLiteral("datatagEditorAction"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Data Tag Editor…"));
    entry->trigger();
    pump();
    ASSERT_EQ(datatagEditors().size(), 1);
    ZDatatagEditorMainWindow* editor = datatagEditors().first();
    // It opens the library's standard definition, in the library's folder.
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("standard[*]"));
    EXPECT_EQ(QFileInfo(editor->treeview->fileName).absoluteFilePath(),
        QFileInfo(dtg().filePath(QStringLiteral("standard.dtg"))).absoluteFilePath());
    // Its title bar is on the screen (the test screen is smaller than the
    // window's least size, so the top and left edges are what can fit).
    EXPECT_TRUE(ZScreenFit::availableArea(editor).contains(editor->frameGeometry().topLeft()));

    defineDateField(editor, FieldName);
    editor->close();
    flushDeletes();
    EXPECT_TRUE(datatagEditors().isEmpty());

    ZNewItemMainWindow item(nullptr);
    QSignalSpy added(&item, &ZNewItemMainWindow::addNewItem);
    const QDateTime when(QDate(2027, 3, 14), QTime(9, 30));
    expectDateFieldFilled(&item, FieldName, when);
    const QString uuid = fieldUuid(item.treeview, FieldName);
    ASSERT_FALSE(uuid.isEmpty());
    item.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("None"));
    item.okButton->click();
    ASSERT_EQ(added.size(), 1);
    const auto saved = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
    ASSERT_NE(saved, nullptr);
    const QVariantList value = saved->datatagValues.value(uuid).toList();
    ASSERT_FALSE(value.isEmpty());
    EXPECT_EQ(value.first().toDateTime(), when);
    EXPECT_EQ(value.first().typeId(), QMetaType::QDateTime);
}

TEST_F(WindowDatatagEditor, TheItemEditorsDataTagsTabOpensTheEditorAndOffersTheSavedFieldAtOnce)
{
    ZNewItemMainWindow item(nullptr);
    item.show();
    item.tabWidget->setCurrentIndex(1);
    auto* button = item.findChild<QPushButton*>(QStringLiteral("openDatatagEditorButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(valueCell(item.treeview, FieldName).isValid());
    button->click();
    pump();
    ASSERT_EQ(datatagEditors().size(), 1);
    ZDatatagEditorMainWindow* editor = datatagEditors().first();
    defineDateField(editor, FieldName);
    editor->close();
    flushDeletes();
    // Back in the item editor, the definition in use was read again.
    expectDateFieldFilled(&item, FieldName, QDateTime(QDate(2026, 12, 24), QTime(18, 0)));
    item.setWindowModified(false);
}

// A picture loaded from the ribbon becomes the decoration of the field the
// user chose, decoded off the window's thread, and the saved definition
// keeps it: the editor opened again shows it at its own size.
TEST_F(WindowDatatagEditor, APictureLoadedFromTheRibbonDecoratesTheChosenFieldAndIsSaved)
{
    const QString picture = ZTest::scratchDir() + QStringLiteral("/decoration.png");
    QImage drawn(300, 200, QImage::Format_ARGB32);
    drawn.fill(QColor(20, 140, 60));
    ASSERT_TRUE(drawn.save(picture, "PNG"));

    ZWindow* window = newWindow();
    window->show();
    auto* entry = window->findChild<QAction*>(QStringLiteral("datatagEditorAction"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    pump();
    ASSERT_EQ(datatagEditors().size(), 1);
    ZDatatagEditorMainWindow* editor = datatagEditors().first();
    defineDateField(editor, FieldName);
    ZTreeView* tree = editor->treeview;
    const QModelIndex cell = valueCell(tree, FieldName);
    ASSERT_TRUE(cell.isValid());
    tree->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);

    prompt->fileAnswers = {{picture}};
    const int readsHere = ZPictureReader::readsOnThisThread();
    editor->ribbonSidebar->loadButton->click();
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the picture was decoded on the window's thread";
    EXPECT_EQ(tree->rawDecorationSize(valueCell(tree, FieldName)), QSize(300, 200));
    ASSERT_TRUE(editor->saveAction->isEnabled());
    editor->saveAction->trigger();
    EXPECT_FALSE(editor->isWindowModified());
    editor->close();
    flushDeletes();

    ZTestHooks::resetTreeModelStores();
    entry->trigger();
    pump();
    ASSERT_EQ(datatagEditors().size(), 1);
    ZTreeView* reopened = datatagEditors().first()->treeview;
    EXPECT_EQ(reopened->rawDecorationSize(valueCell(reopened, FieldName)), QSize(300, 200));
}
