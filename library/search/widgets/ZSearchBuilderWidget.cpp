/*
 * Builds the pages on which a saved search is edited and converts their state to a settings hash
 * and back. Each group pairs its combos with a tree of values and a column of check boxes, and the
 * fields of all the groups' trees together feed the two display lists. loadTemplateIntoGroup() is
 * the hub: it refills a tree, makes new check boxes and updates the lists, so ticks and display
 * order can be restored only after it. Edits by the user end in changed(), while loading and
 * resetting stay silent. The settings are read from the widgets when asked for, not kept in step.
 */
#include "ZSearchBuilderWidget.h"

#include "ZDataRoot.h"
#include "ZDatagTree.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeRowBoxes.h"
#include "ZTreeView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Upper bound in pixels of the minimum height a tree asks for; past it the tree no longer claims
// room for all its rows.
constexpr int MaxTreeHeight = 800;

// `field` holds the name and then the decoration; a shorter list gives empty data. The UUID in
// UserRole is what identifies the entry when lists are refreshed, saved or restored. The item has
// no owner until a list takes it.
QListWidgetItem* fieldItem(const QString& uuid, const QVariantList& field)
{
    auto* item = new QListWidgetItem;
    item->setData(Qt::DisplayRole, field.value(0).toString());
    item->setData(Qt::DecorationRole, field.value(1));
    item->setData(Qt::UserRole, uuid);
    return item;
}

// The label is only shown; the value in UserRole is what gets saved. Rows start checked, so a new
// filter limits nothing.
QStandardItem* filterRow(const QString& label, const QString& value)
{
    auto* row = new QStandardItem(label);
    row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->setData(Qt::Checked, Qt::CheckStateRole);
    row->setData(value, Qt::UserRole);
    return row;
}

// With two of six rows checked this gives "2/6", with all six "All".
QString summaryOf(const QStandardItemModel* model)
{
    int checked = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        checked += model->item(r)->checkState() == Qt::Checked ? 1 : 0;
    if (checked == model->rowCount())
        return ZSearchBuilderWidget::tr("All");
    return QStringLiteral("%1/%2").arg(checked).arg(model->rowCount());
}

// A combo that shows its check-box rows in the pop-up and a summary in its
// read-only line edit.
void setUpFilterCombo(QComboBox* combo, QStandardItemModel* model, const QString& toolTip, QObject* filter)
{
    combo->setModel(model);
    combo->setToolTip(toolTip);
    combo->setMinimumWidth(120);
    // Only an editable combo has a line edit, so this must precede the lineEdit() calls. The line
    // edit then shows the summary in place of the current row's text, which is why both callers
    // write the summary after this set-up.
    combo->setEditable(true);
    combo->lineEdit()->setReadOnly(true);
    combo->lineEdit()->setFocusPolicy(Qt::NoFocus);
    // Mouse releases reach the pop-up's viewport and not the combo, so the filter that toggles
    // rows has to watch the viewport.
    combo->view()->viewport()->installEventFilter(filter);
}

} // namespace

ZSearchBuilderWidget::ZSearchBuilderWidget(QWidget* parent)
    : QWidget(parent)
{
    // The widget itself shows nothing: its two pages are built without a parent, for a host to
    // place.
    hide();
    const QDir folder = libraryFolder(QStringLiteral("dtg"));
    // Only the last suffix is cut off, so "a.b.dtg" is listed as "a.b" and adding ".dtg" again in
    // loadTemplateIntoGroup() gives back the file's name.
    for (const QString& file : folder.entryList({QStringLiteral("*.dtg")}, QDir::Files))
        dtgNames.append(QFileInfo(file).completeBaseName());
    if (dtgNames.contains(QStringLiteral("standard")))
        defaultDtg = QStringLiteral("standard");
    else if (!dtgNames.isEmpty())
        defaultDtg = dtgNames.first();

    // Both pages must exist before the first group: adding it inserts into the criteria page's
    // layout and refreshes the lists of the display page. The default choices come last, as they
    // pick from the boxes and fields that group brought.
    buildCriteriaPage();
    buildDisplayPage();
    addGroup(0);
    selectTitleByDefault();
    selectDefaultDisplayFields();
}

ZSearchBuilderWidget::~ZSearchBuilderWidget()
{
    qDeleteAll(groups);
    // Pages no host adopted are ours to delete.
    for (QWidget* page : {m_criteriaPage.data(), m_displayPage.data()}) {
        // A page with a parent is deleted by that parent, so deleting it here as well would be
        // wrong.
        if (page && !page->parent())
            delete page;
    }
}

void ZSearchBuilderWidget::buildCriteriaPage()
{
    criteriaPage = new QWidget;
    m_criteriaPage = criteriaPage;
    auto* layout = new QVBoxLayout(criteriaPage);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* filters = new QHBoxLayout;
    targetTypeModel = new QStandardItemModel(this);
    targetTypeCombo = new QComboBox;
    templateModel = new QStandardItemModel(this);
    templateCombo = new QComboBox;
    buildTargetTypeCombo();
    buildItemTemplateCombo();
    filters->addWidget(new QLabel(tr("Target type:")));
    filters->addWidget(targetTypeCombo);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(tr("Template:")));
    filters->addWidget(templateCombo);
    filters->addStretch();
    layout->addLayout(filters);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    groupsLayout = new QVBoxLayout(list);
    // The stretch stays last and keeps the groups at the top. Groups are inserted before it, so a
    // group's place in the layout equals its index in `groups`.
    groupsLayout->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll);
}

void ZSearchBuilderWidget::buildDisplayPage()
{
    displayPage = new QWidget;
    m_displayPage = displayPage;
    auto* layout = new QHBoxLayout(displayPage);

    auto* left = new QVBoxLayout;
    availableList = new QListWidget;
    left->addWidget(new QLabel(tr("All Available Items:")));
    left->addWidget(availableList);
    layout->addLayout(left);

    auto* middle = new QVBoxLayout;
    const auto button = [this](QStyle::StandardPixmap icon) {
        auto* b = new QToolButton;
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    QToolButton* add = button(QStyle::SP_ArrowRight);
    QToolButton* remove = button(QStyle::SP_ArrowLeft);
    QToolButton* up = button(QStyle::SP_ArrowUp);
    QToolButton* down = button(QStyle::SP_ArrowDown);
    add->setObjectName(QStringLiteral("addDisplayField"));
    remove->setObjectName(QStringLiteral("removeDisplayField"));
    up->setObjectName(QStringLiteral("moveDisplayFieldUp"));
    down->setObjectName(QStringLiteral("moveDisplayFieldDown"));
    middle->addStretch(2);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch(1);
    middle->addWidget(up);
    middle->addWidget(down);
    middle->addStretch(2);
    layout->addLayout(middle);

    auto* right = new QVBoxLayout;
    displayTreeCheck = new QCheckBox(tr("Display Entire Original Datags"));
    displayList = new QListWidget;
    right->addWidget(displayTreeCheck);
    right->addWidget(new QLabel(tr("Items to Display:")));
    right->addWidget(displayList);
    layout->addLayout(right);

    connect(add, &QToolButton::clicked, this, [this] { moveCurrent(availableList, displayList); });
    connect(remove, &QToolButton::clicked, this, [this] { moveCurrent(displayList, availableList); });
    connect(up, &QToolButton::clicked, this, [this] { moveDisplayRow(-1); });
    connect(down, &QToolButton::clicked, this, [this] { moveDisplayRow(1); });
    // Disabling the list leaves its rows in place: the chosen fields are still saved and are there
    // again when the box is unticked.
    connect(displayTreeCheck, &QCheckBox::toggled, this, [this](bool checked) {
        displayList->setEnabled(!checked);
        emit changed();
    });
}

// takeItem() hands the item over without deleting it and addItem() gives it to the other list. A
// field added for display goes to the end, because the order there is the user's; only the
// available list is kept sorted. Without a current row nothing happens.
void ZSearchBuilderWidget::moveCurrent(QListWidget* from, QListWidget* to)
{
    const int row = from->currentRow();
    if (row < 0)
        return;
    to->addItem(from->takeItem(row));
    availableList->sortItems(Qt::AscendingOrder);
    emit changed();
}

void ZSearchBuilderWidget::moveDisplayRow(int step)
{
    const int row = displayList->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= displayList->count())
        return;
    // The target counts in the list without the item: moving A down in A, B, C takes it out,
    // leaving B, C, and inserts it at 1, giving B, A, C. Making it current again lets repeated
    // clicks carry the same field further.
    QListWidgetItem* item = displayList->takeItem(row);
    displayList->insertItem(target, item);
    displayList->setCurrentItem(item);
    emit changed();
}

void ZSearchBuilderWidget::buildTargetTypeCombo()
{
    struct Type
    {
        const char* label;
        const char* value;
    };
    // The labels are marked for translation and translated when the rows are made. The values go
    // into saved settings and must stay the same in every language.
    static const Type types[] = {{QT_TR_NOOP("File"), "file"}, {QT_TR_NOOP("Website / Web Video"), "website/webvideo"},
        {QT_TR_NOOP("Media (Audio/Video)"), "media (audio/video)"},
        {QT_TR_NOOP("Document / E-Book"), "document/e-book"}, {QT_TR_NOOP("Item Search"), "item search"},
        {QT_TR_NOOP("3D Model"), "3d model"}};
    targetTypeModel->clear();
    for (const Type& type : types)
        targetTypeModel->appendRow(filterRow(tr(type.label), QString::fromLatin1(type.value)));
    setUpFilterCombo(targetTypeCombo, targetTypeModel, tr("Limit results to selected target types"), this);
    updateTargetTypeText();
}

void ZSearchBuilderWidget::buildItemTemplateCombo()
{
    templateModel->clear();
    // This row's value is saved like a template's name. A filter with only this row checked is
    // therefore a list of one entry, distinct from the empty list that means no filter.
    templateModel->appendRow(filterRow(tr("(No template)"), QString(QLatin1String(""))));
    QStringList names;
    for (const QFileInfo& file : ZItem::templateDir().entryInfoList({QStringLiteral("*.itm")}, QDir::Files))
        names.append(file.completeBaseName());
    names.sort();
    for (const QString& name : names)
        templateModel->appendRow(filterRow(name, name));
    setUpFilterCombo(templateCombo, templateModel,
        tr("Limit results to items using the selected templates (a checked template includes items using any "
           "template that inherits from it)"),
        this);
    updateItemTemplateText();
}

void ZSearchBuilderWidget::updateTargetTypeText()
{
    targetTypeCombo->lineEdit()->setText(summaryOf(targetTypeModel));
}

void ZSearchBuilderWidget::updateItemTemplateText()
{
    templateCombo->lineEdit()->setText(summaryOf(templateModel));
}

// Watches the viewports of the group trees and of the two filter pop-ups. A resize is acted on and
// then passed on, so the tree still handles it; a release in a pop-up is kept from the view, even
// where it hits no row.
bool ZSearchBuilderWidget::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (const Group* group : std::as_const(groups)) {
            if (object == group->tree->viewport()) {
                fitColumns(group->tree);
                break;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QComboBox* combo : {targetTypeCombo, templateCombo}) {
            if (object != combo->view()->viewport())
                continue;
            const QModelIndex index = combo->view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (index.isValid()) {
                auto* model = static_cast<QStandardItemModel*>(combo->model());
                QStandardItem* row = model->itemFromIndex(index);
                // The view never sees the release and so cannot toggle the box itself; it is done
                // here, after which the summary has to be rewritten by hand.
                row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                if (combo == targetTypeCombo)
                    updateTargetTypeText();
                else
                    updateItemTemplateText();
                emit changed();
            }
            // Consumed, so the pop-up stays open for further clicks.
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

// Makes a group at `index`, clamped to the valid range, and loads the definition its combo shows.
// It does not emit changed(), so the constructor and the loading of settings can use it silently;
// the "+" button emits the signal itself.
ZSearchBuilderWidget::Group* ZSearchBuilderWidget::addGroup(int index)
{
    index = qBound(0, index, int(groups.size()));
    auto* group = new Group;
    group->container = new QWidget;
    auto* layout = new QVBoxLayout(group->container);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    // The combiner joins a group to the one before it, so the first group has none and its pointer
    // stays null. Code that uses the combo has to test for that.
    if (index > 0) {
        group->combinerCombo = new QComboBox;
        group->combinerCombo->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
        connect(group->combinerCombo, &QComboBox::currentTextChanged, this, [this] { emit changed(); });
        top->addWidget(group->combinerCombo);
    }
    group->operatorCombo = new QComboBox;
    group->operatorCombo->addItems({QStringLiteral("Contains"), QStringLiteral("Equals"),
        QStringLiteral("Does Not Contain"), QStringLiteral("Any")});
    connect(group->operatorCombo, &QComboBox::currentTextChanged, this, [this] { emit changed(); });
    top->addWidget(group->operatorCombo);
    group->datatagCombo = new QComboBox;
    group->datatagCombo->addItems(dtgNames);
    // Set before the combo's signal is connected, so choosing the default does not load the
    // definition; the call at the end of this method does so once.
    if (!defaultDtg.isEmpty())
        group->datatagCombo->setCurrentText(defaultDtg);
    top->addWidget(group->datatagCombo);
    auto* plus = new QPushButton(QStringLiteral("+"));
    plus->setToolTip(tr("Add another search field"));
    auto* minus = new QPushButton(QStringLiteral("-"));
    minus->setToolTip(tr("Remove this search field"));
    top->addWidget(plus);
    top->addWidget(minus);
    top->addStretch();
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    group->checkColumn = new QWidget;
    // A temporary check box gives the width the current style needs for one without text.
    group->checkColumn->setFixedWidth(QCheckBox().sizeHint().width());
    body->addWidget(group->checkColumn);
    group->tree = newTree();
    body->addWidget(group->tree, 1);
    layout->addLayout(body);

    // The button is captured and not an index, because adding and removing groups shifts the
    // indexes; the group is looked up at the click.
    connect(plus, &QPushButton::clicked, this, [this, plus] {
        addGroup(groupIndexForButton(plus) + 1);
        emit changed();
    });
    connect(minus, &QPushButton::clicked, this, [this, minus] { removeGroupForButton(minus); });
    // The new definition starts without values and with new, unticked boxes; ticks set for the
    // previous one are not carried over. Loading is silent, hence the signal here.
    connect(group->datatagCombo, &QComboBox::currentTextChanged, this, [this, group](const QString& name) {
        loadTemplateIntoGroup(group, name, {});
        emit changed();
    });

    // Layout and list take the group at the same index. The load follows because
    // refreshDisplayFields(), which it calls, reads the fields of the groups in the list and would
    // miss this one otherwise.
    groupsLayout->insertWidget(index, group->container);
    groups.insert(index, group);
    loadTemplateIntoGroup(group, group->datatagCombo->currentText(), {});
    return group;
}

ZTreeView* ZSearchBuilderWidget::newTree()
{
    auto* tree = new ZTreeView;
    // The columns fit the viewport's width as it changes.
    tree->viewport()->installEventFilter(this);
    tree->header()->setStretchLastSection(true);
    // The rows come from the definition and stay as they are; only the values to search for can be
    // typed.
    tree->treeModel()->structureEditable = false;
    tree->treeModel()->valuesEditable = true;
    tree->setSortingEnabled(false);
    // Value edits are undo commands on the tree's stack.
    connect(tree->undoStack(), &QUndoStack::indexChanged, this, [this] {
        // Changes of the stack while loadTemplateIntoGroup() fills the tree are not the user's
        // edits and are not reported.
        if (!m_loading)
            emit changed();
    });
    return tree;
}

void ZSearchBuilderWidget::replaceTree(Group* group)
{
    // An empty tree in place of the old one: the model has no way to drop
    // its rows without reading a file.
    ZTreeView* empty = newTree();
    ZTreeView* old = group->tree;
    // The tree sits in a row nested in the container's layout, so the search for it has to be
    // recursive. The replaced layout item is handed to the caller, who must delete it; that does
    // not delete the old tree.
    if (QLayout* layout = old->parentWidget() ? old->parentWidget()->layout() : nullptr) {
        if (QLayoutItem* item = layout->replaceWidget(old, empty, Qt::FindChildrenRecursively))
            delete item;
    }
    group->tree = empty;
    // Hidden at once so that it does not linger on screen. The deletion is put off: the row boxes
    // made for the old tree are deleted only further on in loadTemplateIntoGroup().
    old->hide();
    old->deleteLater();
}

// Finds the group whose container holds the widget, at any depth, and returns its present index.
// The result is -1 for an object that is no widget or lies in none of the groups.
int ZSearchBuilderWidget::groupIndexForButton(QObject* widget) const
{
    auto* w = qobject_cast<QWidget*>(widget);
    if (!w)
        return -1;
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i)->container == w || groups.at(i)->container->isAncestorOf(w))
            return i;
    }
    return -1;
}

void ZSearchBuilderWidget::removeGroupForButton(QObject* button)
{
    // The last group cannot be removed; reset() and loadFromSettingsHash() count on a first group
    // being there.
    if (groups.size() < 2)
        return;
    const int index = groupIndexForButton(button);
    if (index < 0)
        return;
    Group* group = groups.takeAt(index);
    groupsLayout->removeWidget(group->container);
    group->container->hide();
    // The button that asked is inside; it goes once its click is over.
    group->container->deleteLater();
    delete group;
    // When the first group goes, the second takes its place and has nothing before it to join. Its
    // combiner is deleted and the pointer cleared, which later code tests.
    if (index == 0 && groups.first()->combinerCombo) {
        delete groups.first()->combinerCombo;
        groups.first()->combinerCombo = nullptr;
    }
    // Fields that only the removed group offered leave both display lists; those another group's
    // definition also has stay where they are.
    refreshDisplayFields();
    emit changed();
}

// Fills the group's tree from a definition, lays the given values over it and builds one check box
// for each top-level row. The boxes start unticked and changed() is not emitted, so callers set
// the ticks afterwards and report the change where it is the user's.
void ZSearchBuilderWidget::loadTemplateIntoGroup(
    Group* group, const QString& definitionName, const QHash<QString, QVariant>& values)
{
    m_loading = true;
    group->tree->clearSelection();
    // Stored names come from item files: only a plain name of a file in the
    // definitions folder is read; anything else leaves the tree empty.
    const QString file = definitionName + QStringLiteral(".dtg");
    if (!definitionName.isEmpty() && ZPathUtils::isSafeFileName(file)
        && QFileInfo::exists(libraryFolder(QStringLiteral("dtg")).filePath(file))) {
        // A tree emptied by the branch below has had its error reports disconnected. A real file
        // gets a fresh tree, whose errors are reported again.
        if (group->tree->property("silenced").toBool())
            replaceTree(group);
        group->tree->open(file);
    } else {
        if (!definitionName.isEmpty())
            qCWarning(lcDtag).noquote() << "Search builder: no DataTag definition" << definitionName;
        // A fresh model holds one blank row; reading no file empties it. The
        // reader's complaint about the missing name is logged, not shown.
        replaceTree(group);
        disconnect(group->tree->treeModel(), &ZTreeModel::fileError, group->tree, nullptr);
        group->tree->setProperty("silenced", true);
        group->tree->treeModel()->openFile(QString(), 0, -1, QModelIndex(), false);
    }
    ZTreeView* tree = group->tree;
    ZTreeModel* model = tree->treeModel();
    // Values go in after the definition is read, since reading a file replaces the model's rows.
    if (!values.isEmpty())
        model->insertItemData(values);

    // The row boxes object was handed pointers to the check boxes, so it goes first and never
    // holds pointers to deleted ones. The check boxes belong to the rows just replaced and cannot
    // be reused.
    delete group->rowBoxes;
    qDeleteAll(group->checkBoxes);
    group->checkBoxes.clear();
    group->titleRow = -1;

    const int headerHeight = tree->header()->sizeHint().height();
    // The view may show the model through a proxy. Indexes passed to the view must then be mapped,
    // while those used on the model must not.
    const QSortFilterProxyModel* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
    int boxesHeight = 0;
    QList<ZTreeRowBoxes::Row> rows;
    for (int i = 0; i < model->rowCount(QModelIndex()); ++i) {
        const QModelIndex field = model->index(i, 0, QModelIndex());
        const QString uuid = field.data(ZTreeItem::FieldUuidRole).toString();
        // The first row named Title wins, in any letter case; -1 remains when there is none.
        if (group->titleRow < 0
            && field.data(Qt::DisplayRole).toString().compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
            group->titleRow = i;
        auto* box = new QCheckBox(group->checkColumn);
        // Ticks are saved and restored by this UUID, not by row, so they still fit when a
        // definition's rows change order.
        box->setProperty("uid", uuid);
        // Out of sight until placed beside its row.
        box->hide();
        const auto hint = [&](int column) {
            const QModelIndex source = model->index(i, column, QModelIndex());
            return tree->sizeHintForIndex(proxy ? proxy->mapFromSource(source) : source).height();
        };
        // A row is as high as its highest cell: the tree asks for room for
        // all of them before it is laid out.
        boxesHeight += std::max(hint(0), hint(1));
        // clicked() is emitted for the user's clicks but not for setChecked(), so restoring ticks
        // in code reports no change.
        connect(box, &QCheckBox::clicked, this, [this] { emit changed(); });
        // One box is appended for each row in order, so a box's index equals its row number;
        // `titleRow` is used as an index into this list.
        group->checkBoxes.append(box);
        rows.append({QPersistentModelIndex(field), {box}});
    }
    group->rowBoxes = new ZTreeRowBoxes(tree, group->checkColumn, {ZTreeRowBoxes::Slot()}, group->container);
    group->rowBoxes->setRows(std::move(rows));
    // With a header of 25 and ten rows of 20 the tree asks for 25 + 5 + 200 = 230 pixels; with
    // fifty such rows the sum is 1030 and the limit of 800 applies.
    tree->setMinimumHeight(qMin(headerHeight + 5 + boxesHeight, MaxTreeHeight));
    // The tree sized its Field column to the names as it read them.
    tree->setProperty("namesWidth", tree->header()->sectionSize(0));
    // This may narrow the names column, so its natural width had to be stored first; later calls
    // start from the stored width and can widen the column again. The check boxes are placed once
    // the columns are set.
    fitColumns(tree);
    group->rowBoxes->placeNow();
    m_loading = false;
    refreshDisplayFields();
}

void ZSearchBuilderWidget::fitColumns(ZTreeView* tree)
{
    // The field names stay in sight: at most half the width goes to them,
    // the values take the rest.
    const int width = tree->viewport()->width();
    QHeaderView* header = tree->header();
    // With a viewport of 400 and a minimum section of 30, names needing 150 get 150 and the values
    // 250. Names needing 260 are cut to 200, leaving 200. Neither column goes below the minimum,
    // even when the viewport is narrower than both together.
    const int names = std::max(header->minimumSectionSize(), tree->property("namesWidth").toInt());
    const int cap = std::max(header->minimumSectionSize(), width / 2);
    const int first = std::min(names, cap);
    // A section that already has its size is left alone, so a resize event that leads back here
    // through eventFilter() changes nothing more.
    if (header->sectionSize(0) != first)
        header->resizeSection(0, first);
    const int rest = std::max(header->minimumSectionSize(), width - first);
    if (header->count() > 1 && header->sectionSize(1) != rest)
        header->resizeSection(1, rest);
    tree->horizontalScrollBar()->setValue(0);
}

// Brings both display lists in line with the fields the groups now offer, keeping the user's
// choice and its order. With A, B, C on offer, A available and B, D displayed, D is deleted and C
// becomes available. It emits nothing; callers report the change.
void ZSearchBuilderWidget::refreshDisplayFields()
{
    QHash<QString, QVariant> fields;
    // Keyed by UUID, so a field that several groups offer is listed once.
    for (const Group* group : std::as_const(groups))
        fields.insert(ZDatagTree::extractFields(group->tree->treeModel()));
    for (QListWidget* list : {availableList, displayList}) {
        // Walked from the end because taking a row out shifts those after it. A field found in a
        // list is struck from `fields`, so what is left after both lists is new, and a second
        // entry for the same field would be dropped.
        for (int i = list->count() - 1; i >= 0; --i) {
            const QString uuid = list->item(i)->data(Qt::UserRole).toString();
            if (fields.contains(uuid))
                fields.remove(uuid);
            else
                delete list->takeItem(i);
        }
    }
    QStringList uuids = fields.keys();
    // QHash gives its keys in no fixed order; sorted, the same fields are added in the same order
    // each time.
    uuids.sort();
    for (const QString& uuid : uuids)
        availableList->addItem(fieldItem(uuid, fields.value(uuid).toList()));
    availableList->sortItems(Qt::AscendingOrder);
}

// Moves the named fields to the display list in this order, whatever their place in the sorted
// available list. A name no field has is skipped, and of several fields with the same name only
// the first is moved.
void ZSearchBuilderWidget::selectDefaultDisplayFields()
{
    for (const char* name : {"Title", "Description", "Keywords"}) {
        for (int i = 0; i < availableList->count(); ++i) {
            if (availableList->item(i)->text().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                displayList->addItem(availableList->takeItem(i));
                break;
            }
        }
    }
}

void ZSearchBuilderWidget::selectTitleByDefault()
{
    if (groups.isEmpty())
        return;
    const Group* first = groups.first();
    if (first->titleRow >= 0 && first->titleRow < first->checkBoxes.size())
        first->checkBoxes.at(first->titleRow)->setChecked(true);
}

void ZSearchBuilderWidget::focusSearchValue()
{
    if (groups.isEmpty())
        return;
    const Group* first = groups.first();
    // Without a Title row the first row is used. The check below returns when the tree is empty,
    // as it is when no definition could be read.
    const int row = first->titleRow >= 0 ? first->titleRow : 0;
    ZTreeModel* model = first->tree->treeModel();
    if (row >= model->rowCount(QModelIndex()))
        return;
    // Column 1 holds the value, column 0 the field's name.
    const QModelIndex source = model->index(row, 1, QModelIndex());
    const auto* proxy = qobject_cast<QSortFilterProxyModel*>(first->tree->model());
    const QModelIndex value = proxy ? proxy->mapFromSource(source) : source;
    first->tree->setFocus(Qt::OtherFocusReason);
    first->tree->setCurrentIndex(value);
    first->tree->edit(value);
    // Going to the value must not scroll the field names away, in the tree
    // nor in the page around the groups when the dock is narrower than it.
    first->tree->horizontalScrollBar()->setValue(0);
    // Stops at the nearest scroll area, the one buildCriteriaPage() puts around the groups; scroll
    // areas of a host further out are left as they are.
    for (QWidget* up = first->tree->parentWidget(); up; up = up->parentWidget()) {
        if (auto* page = qobject_cast<QScrollArea*>(up)) {
            page->horizontalScrollBar()->setValue(0);
            break;
        }
    }
}

// The values of the checked rows, or an empty list when all are checked. A search saved with every
// template checked thus names none, and on loading it also covers templates added since.
QStringList ZSearchBuilderWidget::checkedValues(const QStandardItemModel* model)
{
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->item(r)->checkState() == Qt::Checked)
            values.append(model->item(r)->data(Qt::UserRole).toString());
    }
    if (values.size() == model->rowCount())
        return {};
    return values;
}

// The reverse of checkedValues(): an empty list checks every row. Values for which there is no
// row, such as those of a template since deleted, are ignored.
void ZSearchBuilderWidget::checkValues(QStandardItemModel* model, const QStringList& values)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* row = model->item(r);
        const bool on = values.isEmpty() || values.contains(row->data(Qt::UserRole).toString());
        row->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Writes three parallel lists with one entry for each group: ticks, values and criteria. Entry g
// of each belongs to group g, and loadFromSettingsHash() pairs them by that index.
QHash<QString, QVariant> ZSearchBuilderWidget::toSettingsHash() const
{
    QHash<QString, QVariant> settings;
    settings.insert(QStringLiteral("isSearchDisplayTree"), displayTreeCheck->isChecked());
    QVariantList filtered, data, criteria;
    for (int g = 0; g < groups.size(); ++g) {
        const Group* group = groups.at(g);
        QHash<QString, QVariant> ticks;
        for (const QCheckBox* box : group->checkBoxes)
            ticks.insert(box->property("uid").toString(), box->isChecked());
        filtered.append(QVariant(ticks));
        data.append(QVariant(ZDatagTree::extractValuesDisplay(group->tree->treeModel())));
        const QString combiner
            = g == 0 || !group->combinerCombo ? QString(QLatin1String("")) : group->combinerCombo->currentText();
        // The explicit QVariant keeps the three texts together as one entry; a bare QVariantList
        // would be appended element by element.
        criteria.append(
            QVariant(QVariantList{combiner, group->operatorCombo->currentText(), group->datatagCombo->currentText()}));
    }
    settings.insert(QStringLiteral("searchDataFiltered"), filtered);
    settings.insert(QStringLiteral("searchData"), data);
    settings.insert(QStringLiteral("searchCriteria"), criteria);
    // The order of the rows is saved with them and is restored on loading.
    QStringList display;
    for (int i = 0; i < displayList->count(); ++i)
        display.append(displayList->item(i)->data(Qt::UserRole).toString());
    settings.insert(QStringLiteral("searchDisplay"), display);
    // Every one or none checked is no filter.
    QStringList types = checkedValues(targetTypeModel);
    QStringList templates = checkedValues(templateModel);
    settings.insert(QStringLiteral("searchTargetTypes"), types.isEmpty() ? QStringList() : types);
    settings.insert(QStringLiteral("searchTemplateRefs"), templates.isEmpty() ? QStringList() : templates);
    return settings;
}

// The criteria decide how many groups there are; missing entries in the other lists count as no
// values or no ticks. When the settings hold no criteria, the default group left by reset() stays.
void ZSearchBuilderWidget::loadFromSettingsHash(const QHash<QString, QVariant>& settings)
{
    reset();
    {
        // Loading is no edit of the user's: nothing here emits changed().
        const QSignalBlocker blocker(displayTreeCheck);
        const bool tree = settings.value(QStringLiteral("isSearchDisplayTree")).toBool();
        displayTreeCheck->setChecked(tree);
        // The blocked check box does not run the handler that normally enables or disables the
        // list, so it is done here.
        displayList->setEnabled(!tree);
    }
    const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
    const QVariantList data = settings.value(QStringLiteral("searchData")).toList();
    const QVariantList filtered = settings.value(QStringLiteral("searchDataFiltered")).toList();
    for (int p = 0; p < criteria.size(); ++p) {
        // reset() leaves exactly one group, which takes the first entry. Each later one is
        // appended, since p then equals the number of groups.
        Group* group = p == 0 ? groups.first() : addGroup(p);
        const QVariantList entry = criteria.at(p).toList();
        const auto setText = [](QComboBox* combo, const QString& text) {
            if (!combo)
                return;
            // Blocked so that choosing a definition neither loads it without its values nor emits
            // changed(). A text the combo does not offer leaves its choice as it is.
            const QSignalBlocker blocker(combo);
            const int at = combo->findText(text);
            if (at >= 0)
                combo->setCurrentIndex(at);
        };
        setText(group->combinerCombo, entry.value(0).toString());
        setText(group->operatorCombo, entry.value(1).toString());
        setText(group->datatagCombo, entry.value(2).toString());
        // Loaded explicitly, as the combo's own handler was blocked, and before the ticks, because
        // it makes the boxes they are set on. A box without a saved tick is unticked, which also
        // undoes the default tick on Title.
        loadTemplateIntoGroup(group, entry.value(2).toString(), data.value(p).toHash());
        const QHash<QString, QVariant> ticks = filtered.value(p).toHash();
        for (QCheckBox* box : std::as_const(group->checkBoxes))
            box->setChecked(ticks.value(box->property("uid").toString()).toBool());
    }
    checkValues(targetTypeModel, settings.value(QStringLiteral("searchTargetTypes")).toStringList());
    updateTargetTypeText();
    checkValues(templateModel, settings.value(QStringLiteral("searchTemplateRefs")).toStringList());
    updateItemTemplateText();

    const QStringList display = settings.value(QStringLiteral("searchDisplay")).toStringList();
    if (!display.isEmpty()) {
        // The default choice is dropped first; the refresh then finds those fields in neither list
        // and makes them available again. The loop can so pick from all fields, in the saved
        // order, and passes over UUIDs that no group offers any more.
        displayList->clear();
        refreshDisplayFields();
        for (const QString& uuid : display) {
            for (int i = 0; i < availableList->count(); ++i) {
                if (availableList->item(i)->data(Qt::UserRole).toString() == uuid) {
                    displayList->addItem(availableList->takeItem(i));
                    break;
                }
            }
        }
    }
}

// Returns to one group with the default definition, no values, Title ticked, both filters open and
// the default fields displayed, without emitting changed().
void ZSearchBuilderWidget::reset()
{
    while (groups.size() > 1) {
        Group* group = groups.takeLast();
        groupsLayout->removeWidget(group->container);
        delete group->container;
        delete group;
    }
    Group* first = groups.first();
    {
        // Blocked to stay silent and to keep the definition combo from loading its file a second
        // time; the load follows below.
        const QSignalBlocker operatorBlocker(first->operatorCombo);
        const QSignalBlocker datatagBlocker(first->datatagCombo);
        first->operatorCombo->setCurrentIndex(0);
        if (!defaultDtg.isEmpty())
            first->datatagCombo->setCurrentText(defaultDtg);
    }
    loadTemplateIntoGroup(first, defaultDtg, {});
    // Emptied before the refresh further down, which puts the removed fields back into the
    // available list. The default fields are looked up there, so they must be chosen after it.
    displayList->clear();
    {
        const QSignalBlocker blocker(displayTreeCheck);
        displayTreeCheck->setChecked(false);
        displayList->setEnabled(true);
    }
    checkValues(targetTypeModel, {});
    checkValues(templateModel, {});
    updateTargetTypeText();
    updateItemTemplateText();
    refreshDisplayFields();
    selectTitleByDefault();
    selectDefaultDisplayFields();
}
