// The panel's Info tab: the DataTag values of the item selected on the
// board, read-only, and the edit-mode state behind the panel's edit buttons.
#include "ZNavPanel.h"

#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZTheme.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QWidget* ZNavPanel::buildInfoPage()
{
    auto* page = new QWidget;
    noItemLabel = new QLabel(QStringLiteral("No item selected"), page);
    noItemLabel->setAlignment(Qt::AlignCenter);
    noItemLabel->setStyleSheet(QStringLiteral("font-style: italic;"));
    ZTheme::makeQuiet(noItemLabel);

    datatagTree = new ZTreeView(page);
    // Read-only: every row only selectable and enabled.
    datatagTree->treeModel()->structureEditable = false;
    datatagTree->treeModel()->valuesEditable = false;
    datatagTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    datatagTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    datatagTree->hide();
    connect(datatagTree, &QAbstractItemView::doubleClicked, this, [this] { onDatatagDoubleClicked(); });

    hintLabel = new QLabel(page);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setStyleSheet(QStringLiteral("font-style: italic; font-size: 10px;"));
    ZTheme::makeQuiet(hintLabel);
    hintLabel->hide();

    editItemButton = new QPushButton(QStringLiteral("Edit Item..."), page);
    connect(editItemButton, &QPushButton::clicked, this, &ZNavPanel::onDatatagDoubleClicked);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(noItemLabel);
    layout->addWidget(datatagTree, 1);
    layout->addWidget(hintLabel);
    layout->addWidget(editItemButton);
    return page;
}

void ZNavPanel::updateEditModeButtons()
{
    editWaypointsButton->setVisible(editMode);
    editPlaylistsButton->setVisible(editMode);
    editItemButton->setVisible(editMode && currentItem);
}

void ZNavPanel::onEditModeChanged(bool on)
{
    editMode = on;
    updateEditModeButtons();
    if (currentItem && !hintLabel->isHidden())
        hintLabel->setText(
            editMode ? QStringLiteral("Double-click to edit") : QStringLiteral("Switch to edit mode to edit"));
}

void ZNavPanel::onItemSelected(std::shared_ptr<ZItem> item)
{
    showItemDatatag(std::move(item));
}

void ZNavPanel::showItemDatatag(std::shared_ptr<ZItem> item)
{
    if (item == currentItem)
        return;
    currentItem = std::move(item);
    if (!currentItem) {
        datatagTree->hide();
        hintLabel->hide();
        noItemLabel->show();
        updateEditModeButtons();
        return;
    }
    noItemLabel->hide();
    datatagTree->show();

    ZTreeModel* model = datatagTree->treeModel();
    const QString definition = currentItem->datatagFilename;
    if (!ZPathUtils::isSafeFileName(definition)) {
        // A name that would leave the DataTag folder is not opened: the item
        // shows as having no definition.
        qCWarning(lcNav) << "Info tab: unsafe DataTag file name refused:" << definition;
        model->removeAllRows();
        loadedDatatagFile.clear();
    } else if (definition == loadedDatatagFile) {
        model->clearItemValues();
    } else {
        const QString path = libraryFolder(QStringLiteral("dtg")).filePath(definition + QStringLiteral(".dtg"));
        model->openFile(path, 0, -1, QModelIndex(), false);
        loadedDatatagFile = definition;
    }
    model->insertItemData(currentItem->effectiveDatatagValues());
    datatagTree->resizeColumnToContents(0);

    hintLabel->setText(
        editMode ? QStringLiteral("Double-click to edit") : QStringLiteral("Switch to edit mode to edit"));
    hintLabel->show();
    updateEditModeButtons();
    if (!revealingFromPanel)
        tabs->setCurrentIndex(InfoTab);
}

void ZNavPanel::refreshCurrentItem()
{
    if (currentItem)
        refreshCurrentItemIfFilename(currentItem->filename);
}

void ZNavPanel::refreshCurrentItemIfFilename(const QString& fileName)
{
    if (!currentItem || currentItem->filename != fileName)
        return;
    ZTreeModel* model = datatagTree->treeModel();
    model->clearItemValues();
    model->insertItemData(currentItem->effectiveDatatagValues());
    datatagTree->resizeColumnToContents(0);
}

void ZNavPanel::onDatatagDoubleClicked()
{
    if (!editMode || !currentItem || !envView || !envView->scene())
        return;
    if (ZGraphicsItem* graphic = envView->findSceneItem(currentItem->filename))
        graphic->modifyItem(false);
}
