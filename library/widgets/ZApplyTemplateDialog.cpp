/*
 * Lays a DataTag definition out as a tree, puts two check boxes beside each field and shows in the
 * tree how the item will look once the template is applied. The constructor opens the definition,
 * records its default values, then builds the boxes and fills the preview. A click on a field's
 * box runs refreshPreview(), which reads the boxes through overrides() and merges item, template
 * and default values again. A disabled box only informs: the result methods ignore it, even when
 * it is ticked. Placing the boxes also sets the height of the tree and the box column.
 */
#include "ZApplyTemplateDialog.h"

#include "ZDataRoot.h"
#include "ZDatagTree.h"
#include "ZItem.h"
#include "ZPathUtils.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeRowBoxes.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int CheckColumnWidth = 106;
constexpr int BoxSize = 18;
// Horizontal offsets of the two boxes in the check column. The Decoration box ends at 62 + 18 =
// 80, inside the column's width of 106.
constexpr int TextBoxX = 14;
constexpr int DecorationBoxX = 62;
constexpr int StoredValueLength = 4;

// A value that shows over what lies beneath it: a list with elements, or a
// bare value (a hierarchy choice's row ID) that holds something.
bool hasContent(const QVariant& value)
{
    if (!value.isValid())
        return false;
    // Lists are judged by their number of elements alone, so a list holding one empty string still
    // counts as content.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return !value.toList().isEmpty();
    // Numbers take this path too: 0 becomes the text "0" and counts as content, while an empty
    // string does not.
    if (value.canConvert<QString>())
        return !value.toString().isEmpty();
    return !value.isNull();
}

// Sets a box's whole state at once. setChecked() does not emit clicked, the signal
// refreshPreview() is connected to, so setting up the boxes does not start a preview for each one.
void setBox(QCheckBox* box, bool enabled, bool checked, const QString& tip)
{
    box->setEnabled(enabled);
    box->setChecked(checked);
    box->setToolTip(tip);
}

} // namespace

ZApplyTemplateDialog::ZApplyTemplateDialog(
    std::shared_ptr<ZItem> item, std::shared_ptr<ZItem> templateItem, const QString& templateName, QWidget* parent)
    : QDialog(parent)
    , m_item(item ? std::move(item) : std::make_shared<ZItem>())
    , m_templateItem(templateItem ? std::move(templateItem) : std::make_shared<ZItem>())
    , m_templateName(templateName)
{
    setWindowTitle(tr("Apply Template: %1").arg(templateName));
    setMinimumSize(600, 440);
    // The template contributes its effective values, while the item is read through datatagValues
    // further down, so the two sides do not come from the same call.
    m_templateValues = m_templateItem->effectiveDatatagValues();
    m_itemHasPicture = m_item->hasPicture();

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Empty or default fields take the template's values automatically — the preview "
                                "below already shows the result. Fields where this item has its own value keep "
                                "it; tick Text or Decoration to replace that part with the template's."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const QString itemLayout = m_item->datatagFilename;
    const QString templateLayout = m_templateItem->datatagFilename;
    // Two different names are needed for the note. If either is empty there is nothing to compare,
    // and m_note stays null, which is what layoutNote() then returns.
    if (!itemLayout.isEmpty() && !templateLayout.isEmpty() && itemLayout != templateLayout) {
        m_note = new QLabel(tr("Note: this item uses a different DataTag layout (%1) than the template (%2) — only "
                               "fields shared by both are affected.")
                                .arg(itemLayout, templateLayout),
            this);
        m_note->setWordWrap(true);
        m_note->setStyleSheet(QStringLiteral("font-style: italic;"));
        ZTheme::makeQuiet(m_note);
        layout->addWidget(m_note);
    }

    auto* scroll = new QScrollArea(this);
    // The outer scroll area does the vertical scrolling, so the tree and the box column move
    // together. The tree's own vertical bar is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* container = new QWidget(scroll);
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // No gap between the box column and the tree, so each pair of boxes sits right beside its row.
    row->setSpacing(0);
    m_checkColumn = new QWidget(container);
    m_checkColumn->setFixedWidth(CheckColumnWidth);
    auto* textHeader = new QLabel(tr("Text"), m_checkColumn);
    textHeader->move(10, 4);
    auto* decorationHeader = new QLabel(tr("Decoration"), m_checkColumn);
    decorationHeader->move(46, 4);
    m_tree = new ZTreeView(container);
    row->addWidget(m_checkColumn);
    row->addWidget(m_tree, 1);
    containerLayout->addLayout(row);
    containerLayout->addStretch();
    scroll->setWidget(container);
    layout->addWidget(scroll, 1);

    m_pictureBox = new QCheckBox(this);
    layout->addWidget(m_pictureBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* apply = new QPushButton(tr("Apply Template"), this);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    ZTreeModel* model = m_tree->treeModel();
    // A new tree starts with one blank row; only the definition's rows are
    // fields here.
    if (model->rowCount() > 0) {
        // The rows are selected through the proxy model, the one the view shows, before
        // removeRow() is called. Clearing the undo stack afterwards keeps an undo from bringing
        // the blank row back.
        for (int r = 0; r < model->rowCount(); ++r)
            m_tree->selectionModel()->select(
                m_tree->proxyModel()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_tree->removeRow();
        m_tree->undoStack()->clear();
    }
    model->structureEditable = false;
    model->valuesEditable = true;
    // Rows stay in the order of the definition, without a sort by a click on the header.
    m_tree->setSortingEnabled(false);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    // The item's own layout wins and the template's is used only when the item names none. A name
    // such as "Character" becomes "Character.dtg"; one that already ends in ".dtg" is left as it
    // is.
    QString layoutName = itemLayout.isEmpty() ? templateLayout : itemLayout;
    if (!layoutName.isEmpty() && !layoutName.endsWith(QLatin1String(".dtg")))
        layoutName += QStringLiteral(".dtg");
    // The name comes from an item file: it names a file in the definitions
    // folder and nothing else.
    if (!layoutName.isEmpty() && ZPathUtils::isSafeFileName(layoutName))
        m_tree->open(libraryFolder(QStringLiteral("dtg")).filePath(layoutName), false);
    m_tree->expandAll();
    // Must be read before refreshPreview() writes merged values into the same model, or those
    // values would pass for the definition's defaults.
    m_defaultValues = ZDatagTree::extractValues(model);

    setUpPictureBox();

    // The Text and the Decoration box of each row, centred on it.
    m_rowBoxes = new ZTreeRowBoxes(
        m_tree, m_checkColumn, {{TextBoxX, QSize(BoxSize, BoxSize)}, {DecorationBoxX, QSize(BoxSize, BoxSize)}}, this);
    // The tree shows all its rows unscrolled: it grows to them instead.
    connect(m_rowBoxes, &ZTreeRowBoxes::aboutToPlace, this, [this] {
        m_tree->horizontalScrollBar()->setValue(0);
        m_tree->verticalScrollBar()->setValue(0);
    });
    connect(m_rowBoxes, &ZTreeRowBoxes::placed, this, &ZApplyTemplateDialog::fitHeightToRows);
    // Needs m_rowBoxes, to which it hands the rows, and m_defaultValues, by which it sets the
    // boxes. The preview comes after it because overrides() reads those boxes.
    buildFieldRows();
    refreshPreview();
}

ZApplyTemplateDialog::~ZApplyTemplateDialog() = default;

void ZApplyTemplateDialog::setUpPictureBox()
{
    // Told from the stored pictures' headers: nothing is decoded to ask.
    if (m_templateItem->effectivePictureSize().isEmpty()) {
        m_pictureBox->hide();
        m_pictureBox->setEnabled(false);
        return;
    }
    if (m_itemHasPicture) {
        m_pictureBox->setText(tr("Replace this item's image with the template's image"));
        m_pictureBox->setChecked(false);
        m_pictureBox->setToolTip(tr("Unchecked, the item keeps the image it has now."));
    } else if (m_item->hasImage) {
        m_pictureBox->setText(tr("Template image will be shown (this item has no image of its own)"));
        m_pictureBox->setChecked(true);
        m_pictureBox->setEnabled(false);
    } else {
        m_pictureBox->setText(tr("Display the template's image on this item"));
        m_pictureBox->setChecked(false);
        m_pictureBox->setToolTip(tr("This item currently displays no image."));
    }
}

// Walks the tree depth first, a parent before its children, and gives each row a Text and a
// Decoration box. The box states come from comparing the template's value t, the item's own value
// i and the default d.
void ZApplyTemplateDialog::buildFieldRows()
{
    ZTreeModel* model = m_tree->treeModel();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            FieldRow field;
            field.uuid = index.data(ZTreeItem::FieldUuidRole).toString();
            // A persistent index follows its row when the model changes, which a plain QModelIndex
            // does not.
            field.index = QPersistentModelIndex(index);
            field.text = new QCheckBox(m_checkColumn);
            field.decoration = new QCheckBox(m_checkColumn);
            connect(field.text, &QCheckBox::clicked, this, &ZApplyTemplateDialog::refreshPreview);
            connect(field.decoration, &QCheckBox::clicked, this, &ZApplyTemplateDialog::refreshPreview);

            const QVariant t = m_templateValues.value(field.uuid);
            const QVariant i = m_item->datatagValues.value(field.uuid);
            const QVariant d = m_defaultValues.value(field.uuid);
            // The cases go from the broadest to the narrowest. First the template has nothing to
            // give, then the item has nothing to lose, then the value is a single one, and last
            // come lists, whose text and decoration are judged apart.
            if (ZTemplateApply::isEmptyOrDefault(t, d)) {
                const QString tip = tr("The template has no value for this field.");
                setBox(field.text, false, false, tip);
                setBox(field.decoration, false, false, tip);
            } else if (ZTemplateApply::isEmptyOrDefault(i, d)) {
                const QString tip = tr("This item has no value here — the template's value is used.");
                setBox(field.text, false, true, tip);
                setBox(field.decoration, false, ZTemplateApply::hasDecoration(t), tip);
            } else if (t.isValid() && t.typeId() != QMetaType::QVariantList) {
                setBox(field.text, true, false, tr("Replace this item's value with the template's."));
                setBox(field.decoration, false, false, tr("This field has no separate decoration."));
            } else {
                if (!ZTemplateApply::hasText(t))
                    setBox(field.text, false, false, tr("The template has no text for this field."));
                else if (ZTemplateApply::hasText(i))
                    setBox(field.text, true, false, tr("Replace this item's text with the template's."));
                else
                    setBox(field.text, false, true, tr("This item's text is empty — the template's text is used."));
                if (!ZTemplateApply::hasDecoration(t))
                    setBox(field.decoration, false, false, tr("The template has no decoration for this field."));
                else if (ZTemplateApply::hasDecoration(i))
                    setBox(field.decoration, true, false, tr("Replace this item's decoration with the template's."));
                else
                    setBox(field.decoration, false, true,
                        tr("This item has no decoration here — the template's is used."));
            }
            // Out of sight until placed beside their row.
            field.text->hide();
            field.decoration->hide();
            m_rows.append(field);
            // The row is appended before the walk goes into its children, so m_rows follows the
            // order of the fully expanded tree.
            walk(index);
        }
    };
    walk(QModelIndex());
    QList<ZTreeRowBoxes::Row> rows;
    rows.reserve(m_rows.size());
    for (const FieldRow& field : std::as_const(m_rows))
        rows.append({field.index, {field.text, field.decoration}});
    m_rowBoxes->setRows(std::move(rows));
}

// Collects just the choices the user made. Ticked but disabled boxes mark values that are taken
// anyway and are left out, and a field with neither part chosen gets no entry.
QHash<QString, ZTemplateApply::Overrides> ZApplyTemplateDialog::overrides() const
{
    QHash<QString, ZTemplateApply::Overrides> result;
    for (const FieldRow& row : m_rows) {
        ZTemplateApply::Overrides o;
        o.overrideText = row.text->isEnabled() && row.text->isChecked();
        o.overrideDecoration = row.decoration->isEnabled() && row.decoration->isChecked();
        if (o.overrideText || o.overrideDecoration)
            result.insert(row.uuid, o);
    }
    return result;
}

// True only for an item with its own picture. showImage() requires the opposite, so the two are
// never true together.
bool ZApplyTemplateDialog::replaceImage() const
{
    return m_itemHasPicture && m_pictureBox->isChecked();
}

bool ZApplyTemplateDialog::showImage() const
{
    return !m_itemHasPicture && m_pictureBox->isEnabled() && m_pictureBox->isChecked();
}

// Builds the preview in two layers, first the template's values and then the merged ones over
// them. A merged value without content does not cover the template's value for the same field.
void ZApplyTemplateDialog::refreshPreview()
{
    const QHash<QString, QVariant> merged
        = ZTemplateApply::resolveValues(m_item->datatagValues, m_templateValues, m_defaultValues, overrides());
    // Merged values over the template's, as the item will show them. Bare
    // values (a hierarchy choice) count as much as lists.
    QHash<QString, QVariant> shown;
    for (auto it = m_templateValues.cbegin(); it != m_templateValues.cend(); ++it) {
        if (hasContent(it.value()))
            shown.insert(it.key(), it.value());
    }
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (hasContent(it.value()))
            shown.insert(it.key(), it.value());
    }
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (it->typeId() != QMetaType::QVariantList)
            continue;
        // toList() returns a copy, so the padded list has to be written back. A list of two
        // elements gains two null pixmaps; one with four or more is unchanged.
        QVariantList list = it->toList();
        while (list.size() < StoredValueLength)
            list.append(QPixmap());
        *it = list;
    }
    m_tree->treeModel()->insertItemData(shown);
}

void ZApplyTemplateDialog::fitHeightToRows()
{
    const int lowest = std::max(0, m_rowBoxes->rowsBottom());
    // A horizontal scroll bar of the tree takes room from the last rows.
    const QScrollBar* across = m_tree->horizontalScrollBar();
    const int scrollBar = across->isVisible() ? across->height() : 0;
    // With rows ending at 300, a frame of 1, a header of 24 and no scroll bar, this gives 300 + 2
    // + 24 + 8 = 334. Rows ending at 2000 would give 2034 and are held to 1600.
    const int height
        = std::min(lowest + 2 * m_tree->frameWidth() + m_tree->header()->height() + 8 + scrollBar, int(MaxTreeHeight));
    // Both get the same height, so the column reaches as far down as the tree beside it.
    m_tree->setMinimumHeight(height);
    m_checkColumn->setMinimumHeight(height);
}
