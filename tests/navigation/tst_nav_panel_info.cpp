// The panel's Info tab on a real board: the selected item's DataTag values,
// when the definition is read again, the edit-mode hint and buttons, and
// which tab a selection brings forward.

#include "tst_nav_panel_fixture.h"

#include "ZContrast.h"
#include "ZStandardDataTags.h"
#include "ZTheme.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

using namespace NavPanelFixture;

class NavPanelInfo : public NavPanelTest
{
protected:
    void SetUp() override
    {
        NavPanelTest::SetUp();
        writeTitledItem(QStringLiteral("first"), QStringLiteral("First title"), QStringLiteral("standard"));
        writeTitledItem(QStringLiteral("second"), QStringLiteral("Second title"), QStringLiteral("standard"));
        ZEnvironmentData data;
        ZPlaylistStruct list;
        list.playlistName = QStringLiteral("Show");
        list.itemOrder = {QStringLiteral("e1")};
        list.itemData.insert(QStringLiteral("e1"), itemEntry(QStringLiteral("second")));
        data.playlists.insert(QStringLiteral("p1"), list);
        openPanel(data,
            {placed(QStringLiteral("first"), QPointF(100, 100)), placed(QStringLiteral("second"), QPointF(900, 500))});
    }

    ZGraphicsItem* graphic(const QString& name) const
    {
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->item()->filename == name)
                return g;
        }
        return nullptr;
    }
    void clickItem(const QString& name)
    {
        ZGraphicsItem* g = graphic(name);
        ASSERT_NE(g, nullptr);
        const QPoint at = board->mapFromScene(g->sceneBoundingRect().center());
        QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, at);
        pump();
    }
    // The Value cell of the row named `field`.
    QString value(const QString& field) const
    {
        QAbstractItemModel* model = panel->infoTree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == field)
                return model->index(row, 1).data().toString();
        }
        return QStringLiteral("<no field>");
    }
    static int openEditors()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QStringLiteral("ZNewItemMainWindow") && w->isVisible();
        return n;
    }
};

TEST_F(NavPanelInfo, StartsWithNoItemAndSelectingOneBringsTheInfoTabForward)
{
    EXPECT_FALSE(panel->noItemText()->isHidden());
    EXPECT_EQ(panel->noItemText()->text(), QStringLiteral("No item selected"));
    EXPECT_TRUE(panel->infoTree()->isHidden());
    clickItem(QStringLiteral("first"));
    ASSERT_NE(panel->shownItem(), nullptr);
    EXPECT_EQ(panel->activeTab(), ZNavPanel::InfoTab);
    EXPECT_FALSE(panel->infoTree()->isHidden());
    EXPECT_TRUE(panel->noItemText()->isHidden());
    EXPECT_EQ(value(QStringLiteral("Title")), QStringLiteral("First title"));
    EXPECT_EQ(panel->hintText()->text(), QStringLiteral("Switch to edit mode to edit"));
    EXPECT_TRUE(panel->editItemBtn()->isHidden());
    EXPECT_FALSE(panel->infoTree()->model()->flags(panel->infoTree()->model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(NavPanelInfo, TheDefinitionIsReadAgainOnlyWhenTheItemsDefinitionChanges)
{
    QSignalSpy resets(panel->infoTree()->treeModel(), &QAbstractItemModel::modelReset);
    clickItem(QStringLiteral("first"));
    ASSERT_EQ(resets.count(), 1) << "the first item reads its definition";
    EXPECT_EQ(panel->loadedDefinition(), QStringLiteral("standard"));
    panel->setCurrentTab(ZNavPanel::WaypointsTab);
    panel->showItemDatatag(panel->shownItem());
    EXPECT_EQ(panel->activeTab(), ZNavPanel::WaypointsTab) << "the same item again changes nothing";

    clickItem(QStringLiteral("second"));
    EXPECT_EQ(value(QStringLiteral("Title")), QStringLiteral("Second title"));
    EXPECT_EQ(resets.count(), 1) << "same definition: only the values are filled again";

    writeDefinition(QStringLiteral("other"));
    writeTitledItem(QStringLiteral("third"), QStringLiteral("Third"), QStringLiteral("other"));
    panel->showItemDatatag(ZItem::getItemFromStore(QStringLiteral("third")));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(panel->loadedDefinition(), QStringLiteral("other"));
}

TEST_F(NavPanelInfo, DeselectingShowsThePlaceholderAndHidesEditItemEvenInEditMode)
{
    board->setEditMode(true);
    clickItem(QStringLiteral("first"));
    EXPECT_FALSE(panel->editItemBtn()->isHidden());
    EXPECT_EQ(panel->hintText()->text(), QStringLiteral("Double-click to edit"));
    board->scene()->clearSelection();
    pump();
    EXPECT_EQ(panel->shownItem(), nullptr);
    EXPECT_FALSE(panel->noItemText()->isHidden());
    EXPECT_TRUE(panel->hintText()->isHidden());
    EXPECT_TRUE(panel->editItemBtn()->isHidden());
    EXPECT_EQ(panel->activeTab(), ZNavPanel::InfoTab) << "the tab stays";
}

TEST_F(NavPanelInfo, DoubleClicksOpenTheItemEditorOnlyInEditMode)
{
    clickItem(QStringLiteral("first"));
    ZTreeView* tree = panel->infoTree();
    const QPoint cell = tree->visualRect(tree->model()->index(0, 1)).center();
    doubleClick(tree->viewport(), cell);
    pump();
    EXPECT_EQ(openEditors(), 0) << "outside edit mode nothing opens";

    board->setEditMode(true);
    EXPECT_EQ(panel->hintText()->text(), QStringLiteral("Double-click to edit")) << "the hint follows the mode";
    EXPECT_FALSE(panel->editItemBtn()->isHidden());
    doubleClick(tree->viewport(), cell);
    pump();
    EXPECT_EQ(openEditors(), 1);
}

TEST_F(NavPanelInfo, AnItemEntryClickedOnThePlaylistsTabSelectsTheItemButKeepsTheTab)
{
    panel->setCurrentTab(ZNavPanel::PlaylistsTab);
    QTreeWidget* tree = panel->playlistsTree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, tree->topLevelItem(0)->child(0)));
    pump();
    ASSERT_NE(panel->shownItem(), nullptr);
    EXPECT_EQ(panel->shownItem()->filename, QStringLiteral("second"));
    EXPECT_EQ(panel->activeTab(), ZNavPanel::PlaylistsTab);
}

TEST_F(NavPanelInfo, RefreshByFileNameTouchesOnlyTheShownItem)
{
    clickItem(QStringLiteral("first"));
    std::shared_ptr<ZItem> shown = panel->shownItem();
    shown->datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{QStringLiteral("Renamed")});
    panel->refreshCurrentItemIfFilename(QStringLiteral("second"));
    EXPECT_EQ(value(QStringLiteral("Title")), QStringLiteral("First title"));
    panel->refreshCurrentItem();
    EXPECT_EQ(value(QStringLiteral("Title")), QStringLiteral("Renamed"));
}

TEST_F(NavPanelInfo, AnUnsafeDefinitionNameIsNotOpenedAndShowsNoFields)
{
    clickItem(QStringLiteral("first"));
    auto rogue = std::make_shared<ZItem>(*panel->shownItem());
    rogue->filename = QStringLiteral("rogue");
    rogue->datatagFilename = QStringLiteral("../../outside");
    panel->showItemDatatag(rogue);
    EXPECT_EQ(panel->infoTree()->model()->rowCount(), 0);
    EXPECT_TRUE(panel->loadedDefinition().isEmpty());
}

} // namespace

// The colours stored with the shipped definition were chosen on the light
// theme (the first start installs them whatever the theme); every value and
// hint of the Info tab is drawn so that it reads at 4.5:1 on its ground in
// both themes, the file left as it is.
TEST_F(NavPanelInfo, StoredValueColoursReadInBothThemesAndStayInTheFile)
{
    const QString definition = libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard.dtg"));
    QFile shipped(ZStandardDataTags::resourcePath(QStringLiteral("standard.dtg")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray bytes = shipped.readAll();
    ASSERT_TRUE(ZTest::writeAll(definition, bytes));
    clickItem(QStringLiteral("first"));
    ZTreeView* tree = panel->infoTree();
    QAbstractItemModel* model = tree->model();
    ASSERT_GT(model->rowCount(), 3);
    for (const bool dark : {false, true}) {
        ZTheme::apply(dark);
        pump();
        const QImage shot = tree->viewport()->grab().toImage();
        int measured = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, 1);
            const QRect shown = tree->visualRect(cell).intersected(shot.rect());
            const bool blank = cell.data(Qt::DisplayRole).toString().trimmed().isEmpty()
                && cell.data(Qt::ToolTipRole).toString().trimmed().isEmpty();
            if (shown.height() < 4 || blank)
                continue;
            const QString field = model->index(row, 0).data().toString();
            EXPECT_GE(ZTest::strongestContrast(shot, shown.adjusted(2, 1, -2, -1)), 4.5)
                << field.toStdString() << (dark ? " dark" : " light");
            ++measured;
        }
        EXPECT_GT(measured, 3);
        ZTest::keepScreenshot(
            tree->grab().toImage(), QStringLiteral("nav-info-values-%1").arg(dark ? "dark" : "light"));
    }
    ZTheme::apply(false);
    QFile file(definition);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}
