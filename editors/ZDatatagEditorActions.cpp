// Which of the field tree and the value list the editor's actions act on,
// and the state of the controls for the current cell.
#include "ZDatatagEditorMainWindow.h"

#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZValueTypeList.h"
#include "ZValueTypeWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QToolBar>

namespace {

// Binds or unbinds one control signal to one target slot; bindings are
// unique, so binding twice adds nothing.
template <class Sender, class Signal, class Target, class Slot>
void bind(bool on, Sender* sender, Signal signal, Target* target, Slot slot)
{
    if (on)
        QObject::connect(sender, signal, target, slot, Qt::UniqueConnection);
    else
        QObject::disconnect(sender, signal, target, slot);
}

template <class Target>
void bindText(Ui::ZDatatagEditorMainWindow& ui, QComboBox* size, QFontComboBox* family, Target* target, bool on)
{
    bind(on, ui.boldAction, &QAction::triggered, target, &Target::setFontBold);
    bind(on, ui.italicAction, &QAction::triggered, target, &Target::setFontItalic);
    bind(on, ui.underlineAction, &QAction::triggered, target, &Target::setFontUnderline);
    bind(on, ui.leftAction, &QAction::triggered, target, &Target::setAlignLeft);
    bind(on, ui.hCenterAction, &QAction::triggered, target, &Target::setAlignHCenter);
    bind(on, ui.rightAction, &QAction::triggered, target, &Target::setAlignRight);
    bind(on, ui.justifyAction, &QAction::triggered, target, &Target::setAlignJustify);
    bind(on, ui.topAction, &QAction::triggered, target, &Target::setAlignTop);
    bind(on, ui.vCenterAction, &QAction::triggered, target, &Target::setAlignVCenter);
    bind(on, ui.bottomAction, &QAction::triggered, target, &Target::setAlignBottom);
    bind(on, size, &QComboBox::textActivated, target, &Target::setFontSize);
    bind(on, family, &QComboBox::textActivated, target, &Target::setFontFamily);
}

template <class Target> void bindEdit(Ui::ZDatatagEditorMainWindow& ui, Target* target, bool on)
{
    bind(on, ui.cutAction, &QAction::triggered, target, &Target::cutRow);
    bind(on, ui.copyAction, &QAction::triggered, target, &Target::copyRow);
    bind(on, ui.pasteAction, &QAction::triggered, target, &Target::paste);
}

// The row actions and the value panel's move buttons on the field tree.
void bindTreeRows(Ui::ZDatatagEditorMainWindow& ui, ZValueTypeWidget* panel, ZTreeView* tree, bool on)
{
    bind(on, ui.insertRowAction, &QAction::triggered, tree, &ZTreeView::insertRow);
    bind(on, ui.insertChildAction, &QAction::triggered, tree, &ZTreeView::insertChild);
    bind(on, ui.removeRowAction, &QAction::triggered, tree, &ZTreeView::removeRow);
    bind(on, ui.moveRowUpAction, &QAction::triggered, tree, &ZTreeView::moveRowUp);
    bind(on, ui.moveRowDownAction, &QAction::triggered, tree, &ZTreeView::moveRowDown);
    bind(on, ui.moveRowInAction, &QAction::triggered, tree, &ZTreeView::moveRowIn);
    bind(on, ui.moveRowOutAction, &QAction::triggered, tree, &ZTreeView::moveRowOut);
    bind(on, panel->moveUp_pushButton, &QPushButton::clicked, tree, &ZTreeView::moveRowUp);
    bind(on, panel->moveDown_pushButton, &QPushButton::clicked, tree, &ZTreeView::moveRowDown);
}

// The row actions a value list has, and the move buttons, on the list.
void bindListRows(Ui::ZDatatagEditorMainWindow& ui, ZValueTypeWidget* panel, ZValueTypeList* list, bool on)
{
    bind(on, ui.insertRowAction, &QAction::triggered, list, &ZValueTypeList::insertRow);
    bind(on, ui.removeRowAction, &QAction::triggered, list, &ZValueTypeList::removeRow);
    bind(on, panel->moveUp_pushButton, &QPushButton::clicked, list, &ZValueTypeList::moveRowUp);
    bind(on, panel->moveDown_pushButton, &QPushButton::clicked, list, &ZValueTypeList::moveRowDown);
}

// The undo and redo actions of `first` go in front of those of `second`.
void putInFront(QWidget* host, QAction* undoFirst, QAction* redoFirst, QAction* undoSecond, QAction* redoSecond)
{
    host->insertAction(undoSecond, undoFirst);
    host->insertAction(redoSecond, redoFirst);
}

} // namespace

void ZDatatagEditorMainWindow::enableTextActions(bool enable)
{
    for (QAction* a :
        {boldAction, italicAction, underlineAction, leftAction, hCenterAction, rightAction, justifyAction})
        a->setEnabled(enable);
    colorPalette->setEnabled(enable);
    fontFamily_comboBox->setEnabled(enable);
    fontSize_comboBox->setEnabled(enable);
}

void ZDatatagEditorMainWindow::enableOtherActions(bool enable)
{
    for (QAction* a : {topAction, vCenterAction, bottomAction, cutAction, copyAction, pasteAction})
        a->setEnabled(enable);
    colorPalette->setEnabled(enable);
}

void ZDatatagEditorMainWindow::enableAllActions(bool enable)
{
    enableTextActions(enable);
    enableOtherActions(enable);
}

void ZDatatagEditorMainWindow::connectEditActions(ZTreeView* tree)
{
    ZValueTypeList* list = valueList();
    if (editActionsOnList == 1) {
        putInFront(menuEdit, tree->undoAction, tree->redoAction, list->undoAction, list->redoAction);
        putInFront(editToolbar, tree->undoAction, tree->redoAction, list->undoAction, list->redoAction);
        disconnectEditActions(list);
    }
    bindEdit(*this, tree, true);
    bind(true, copyItemAction, &QAction::triggered, tree, &ZTreeView::copyItem);
    editActionsOnList = 0;
}

void ZDatatagEditorMainWindow::connectEditActions(ZValueTypeList* list)
{
    if (editActionsOnList == 0) {
        putInFront(menuEdit, list->undoAction, list->redoAction, treeview->undoAction, treeview->redoAction);
        putInFront(editToolbar, list->undoAction, list->redoAction, treeview->undoAction, treeview->redoAction);
        disconnectEditActions(treeview);
    }
    bindEdit(*this, list, true);
    editActionsOnList = 1;
}

void ZDatatagEditorMainWindow::disconnectEditActions(ZTreeView* tree) const
{
    menuEdit->removeAction(tree->undoAction);
    menuEdit->removeAction(tree->redoAction);
    editToolbar->removeAction(tree->undoAction);
    editToolbar->removeAction(tree->redoAction);
    auto& ui = const_cast<ZDatatagEditorMainWindow&>(*this);
    bindEdit(ui, tree, false);
    bind(false, copyItemAction, &QAction::triggered, tree, &ZTreeView::copyItem);
}

void ZDatatagEditorMainWindow::disconnectEditActions(ZValueTypeList* list) const
{
    menuEdit->removeAction(list->undoAction);
    menuEdit->removeAction(list->redoAction);
    editToolbar->removeAction(list->undoAction);
    editToolbar->removeAction(list->redoAction);
    bindEdit(const_cast<ZDatatagEditorMainWindow&>(*this), list, false);
}

void ZDatatagEditorMainWindow::connectTextActions(ZTreeView* tree)
{
    ribbonSidebar->updateImageStatus(trainingModeTree_checkBox->isChecked());
    bindText(*this, fontSize_comboBox, fontFamily_comboBox, tree, true);
    if (textActionsOnList == 1)
        disconnectTextActions(valueList());
    textActionsOnList = 0;
}

void ZDatatagEditorMainWindow::connectTextActions(ZValueTypeList* list)
{
    ribbonSidebar->updateImageStatus(valueTypeWidget->trainingModeList_checkBox->isChecked());
    bindText(*this, fontSize_comboBox, fontFamily_comboBox, list, true);
    if (textActionsOnList == 0)
        disconnectTextActions(treeview);
    textActionsOnList = 1;
}

void ZDatatagEditorMainWindow::disconnectTextActions(ZTreeView* tree) const
{
    bindText(const_cast<ZDatatagEditorMainWindow&>(*this), fontSize_comboBox, fontFamily_comboBox, tree, false);
}

void ZDatatagEditorMainWindow::disconnectTextActions(ZValueTypeList* list) const
{
    bindText(const_cast<ZDatatagEditorMainWindow&>(*this), fontSize_comboBox, fontFamily_comboBox, list, false);
}

void ZDatatagEditorMainWindow::connectRowActions(ZTreeView* tree)
{
    bindTreeRows(*this, valueTypeWidget, tree, true);
    if (rowActionsOnList == 1)
        disconnectRowActions(valueList());
    rowActionsOnList = 0;
}

void ZDatatagEditorMainWindow::connectRowActions(ZValueTypeList* list)
{
    bindListRows(*this, valueTypeWidget, list, true);
    if (rowActionsOnList == 0)
        disconnectRowActions(treeview);
    rowActionsOnList = 1;
}

void ZDatatagEditorMainWindow::disconnectRowActions(ZTreeView* tree)
{
    bindTreeRows(*this, valueTypeWidget, tree, false);
}

void ZDatatagEditorMainWindow::disconnectRowActions(ZValueTypeList* list)
{
    bindListRows(*this, valueTypeWidget, list, false);
}

void ZDatatagEditorMainWindow::setupSelectionModelConnections()
{
    connect(treeview->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &ZDatatagEditorMainWindow::updateControlsConfig);
    connect(treeview->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ZDatatagEditorMainWindow::updateActions);
    connect(valueTypeWidget, &ZValueTypeWidget::indexChanged, this, &ZDatatagEditorMainWindow::updateControlsConfig);
    connect(valueList()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ZDatatagEditorMainWindow::updateActions);
}

bool ZDatatagEditorMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    ZValueTypeList* list = valueList();
    if (event->type() == QEvent::FocusIn) {
        if (watched == treeview || watched == treeview->viewport()) {
            connectEditActions(treeview);
            connectTextActions(treeview);
            connectRowActions(treeview);
            updateActions();
        } else if (watched == list) {
            connectEditActions(list);
            connectTextActions(list);
            connectRowActions(list);
            updateActions();
        }
    } else if (event->type() == QEvent::ContextMenu && watched == list) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (list->indexAt(list->viewport()->mapFrom(list, menuEvent->pos())).isValid()) {
            // Made for this request and freed with it.
            QMenu menu(this);
            menu.addActions(menuEdit->actions());
            menu.addSeparator();
            menu.addActions(menuActions->actions());
            menu.exec(menuEvent->globalPos());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ZDatatagEditorMainWindow::updateActions()
{
    const bool onList = textActionsOnList == 1;
    QItemSelectionModel* selection = onList ? valueList()->selectionModel() : treeview->selectionModel();
    ZValueTypeWidget* panel = valueTypeWidget;
    if (selection->hasSelection()) {
        for (QWidget* w :
            {static_cast<QWidget*>(panel->moveUp_pushButton), static_cast<QWidget*>(panel->moveDown_pushButton)})
            w->setEnabled(true);
        for (QAction* a : {moveRowUpAction, moveRowDownAction, removeRowAction, insertRowAction})
            a->setEnabled(true);
        for (QAction* a : {moveRowInAction, moveRowOutAction, insertChildAction})
            a->setEnabled(!onList);
        panel->moveIn_pushButton->setEnabled(!onList);
        panel->moveOut_pushButton->setEnabled(!onList);
        updateControlsConfig(selection->currentIndex());
        return;
    }
    for (QAction* a :
        {removeRowAction, insertRowAction, moveRowUpAction, moveRowDownAction, moveRowInAction, moveRowOutAction})
        a->setEnabled(false);
    for (QPushButton* b :
        {panel->moveUp_pushButton, panel->moveDown_pushButton, panel->moveIn_pushButton, panel->moveOut_pushButton})
        b->setEnabled(false);
    enableTextActions(false);
    enableOtherActions(false);
}

void ZDatatagEditorMainWindow::updateControlsConfig(const QModelIndex& current, const QModelIndex&)
{
    if (!current.isValid())
        return;
    const bool onList = textActionsOnList == 1;
    QAbstractItemView* view = onList ? static_cast<QAbstractItemView*>(valueList()) : treeview;
    // An editor open on the cell is closed, except the one whose commit this
    // follows: the view closes that itself, and closing it here first made
    // the view warn that the editor was not its own.
    if (!m_followingChange && view->isPersistentEditorOpen(current))
        view->closePersistentEditor(current);

    QString suffix = QStringLiteral(", (Item)");
    bool linkedField = false;
    const int linkKind = current.data(ZTreeItem::LinkKindRole).toInt();
    if (linkKind != 0) {
        ZValueTypeWidget* panel = valueTypeWidget;
        for (QPushButton* b :
            {panel->moveUp_pushButton, panel->moveDown_pushButton, panel->moveIn_pushButton, panel->moveOut_pushButton})
            b->setEnabled(false);
        for (QAction* a : {moveRowInAction, moveRowOutAction, moveRowUpAction, moveRowDownAction, insertChildAction})
            a->setEnabled(false);
        const bool carriesLink = !current.data(ZTreeItem::LinkFileRole).toString().isEmpty();
        insertRowAction->setEnabled(carriesLink);
        removeRowAction->setEnabled(carriesLink);
        linkedField = current.column() == 0;
        QModelIndex walk = current;
        while (walk.isValid() && walk.data(ZTreeItem::LinkFileRole).toString().isEmpty())
            walk = walk.parent();
        if (!walk.isValid())
            return;
        const int kind = walk.data(ZTreeItem::LinkKindRole).toInt();
        suffix = QStringLiteral(", Name: ")
            + QFileInfo(walk.data(ZTreeItem::LinkFileRole).toString()).completeBaseName()
            + (kind % 2 == 1 ? QStringLiteral(" (Tree)") : QStringLiteral(" (Hierarchy)"));
    }
    const QString position = current.parent().isValid()
        ? tr("Position: (%1,%2)").arg(current.row()).arg(current.column())
        : tr("Position: (%1,%2) in top level").arg(current.row()).arg(current.column());
    statusbar->showMessage(position + suffix);

    const bool hidden
        = onList ? valueTypeWidget->trainingModeList_checkBox->isChecked() : trainingModeTree_checkBox->isChecked();
    if (hidden || linkedField) {
        enableTextActions(false);
        enableOtherActions(false);
        return;
    }
    enableOtherActions(true);

    const QFont font = current.data(Qt::FontRole).value<QFont>();
    boldAction->setChecked(font.weight() > QFont::Medium);
    italicAction->setChecked(font.style() != QFont::StyleNormal);
    underlineAction->setChecked(font.underline());
    fontFamily_comboBox->setCurrentIndex(
        fontFamily_comboBox->findText(font.family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    static const QRegularExpression sizePattern(QStringLiteral("(\\d+)(\\.[1-9])?"));
    const QString size = sizePattern.match(QString::number(font.pointSizeF(), 'f', 1)).captured(0);
    fontSize_comboBox->lineEdit()->setText(size);

    const QBrush foreground = current.data(Qt::ForegroundRole).value<QBrush>();
    const QBrush background = current.data(Qt::BackgroundRole).value<QBrush>();
    colorPalette->setForegroundColorDisplay(foreground.color());
    colorPalette->setBackgroundColorDisplay(
        background.style() == Qt::NoBrush ? QColor(0, 0, 0, 0) : background.color());

    const int alignment = current.data(Qt::TextAlignmentRole).toInt();
    // The action of each part of the alignment the cell holds alone.
    const std::pair<Qt::Alignment, QAction*> shown[] = {{Qt::AlignLeft, leftAction}, {Qt::AlignRight, rightAction},
        {Qt::AlignHCenter, hCenterAction}, {Qt::AlignJustify, justifyAction}, {Qt::AlignTop, topAction},
        {Qt::AlignBottom, bottomAction}, {Qt::AlignVCenter, vCenterAction}};
    for (const auto& [flag, action] : shown) {
        const int mask = (flag & Qt::AlignHorizontal_Mask) ? Qt::AlignHorizontal_Mask : Qt::AlignVertical_Mask;
        if ((alignment & mask) == int(flag))
            action->setChecked(true);
    }

    if (ribbonSidebar) {
        const QPixmap image = current.data(Qt::DecorationRole).value<QPixmap>();
        if (image.isNull())
            ribbonSidebar->updateImageStatus(true);
        else
            ribbonSidebar->updateImageStatus(false, (QSizeF(image.size()) / image.devicePixelRatio()).toSize());
    }

    if (onList) {
        enableTextActions(true);
        for (QAction* a : {topAction, vCenterAction, bottomAction})
            a->setEnabled(false);
        return;
    }
    const QVariantHash type = current.data(ZTreeItem::ValueTypeRole).toHash();
    const QString kind = type.value(QStringLiteral("type")).toString();
    const bool plainText = !((kind == QLatin1String("text")
                                 && type.value(QStringLiteral("numlines")).toString() == QLatin1String("multiple"))
        || kind == QLatin1String("combo") || kind == QLatin1String("item"));
    enableTextActions(plainText);
}
