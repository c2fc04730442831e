/*
 * Edits and draws the rows of a list view. An editor takes on the row's font, colours and text;
 * committing it turns a changed text into a command on the shared undo stack instead of a direct
 * write to the model. Painting and measuring take the normal styled path until trainingMode is
 * set; then both use the same stripped-down option, so a row's size hint agrees with what is
 * drawn.
 */
#include "ZValueTypeListDelegate.h"

#include "ZUndoValueTypeCommands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QUndoStack>

ZValueTypeListDelegate::ZValueTypeListDelegate(QObject* parent, QUndoStack* undoStack)
    : QStyledItemDelegate(parent)
    , undoStack(undoStack)
{ }

void ZValueTypeListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant font = index.data(Qt::FontRole);
    editor->setFont(font.isValid() ? font.value<QFont>() : QApplication::font());
    // A row without a colour of its own keeps the editor's: a default brush
    // would paint black text on a dark base.
    QPalette palette = editor->palette();
    const QBrush text = index.data(Qt::ForegroundRole).value<QBrush>();
    const QBrush base = index.data(Qt::BackgroundRole).value<QBrush>();
    // A palette keeps separate brushes for each group, so all three are set or the editor would
    // change its look when the window loses focus. Only the brush's colour is used; a pattern
    // becomes a solid fill.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (text.style() != Qt::NoBrush)
            palette.setBrush(group, QPalette::Text, QBrush(text.color()));
        if (base.style() != Qt::NoBrush)
            palette.setBrush(group, QPalette::Base, QBrush(base.color()));
    }
    editor->setPalette(palette);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::EditRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void ZValueTypeListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    const QString text = line->text();
    // Committing unchanged text must not add an undo step: opening "Red" and pressing Enter ends
    // here, while "Red" to "Blue" goes on.
    if (text == index.data(Qt::DisplayRole).toString())
        return;
    QModelIndex source = index;
    const QAbstractItemModel* itemModel = model;
    // The index belongs to the sort proxy, but the command works on the item itself. Once sorted,
    // view row 0 may be source row 3, so the item is looked up with the mapped index.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model)) {
        source = proxy->mapToSource(index);
        itemModel = proxy->sourceModel();
    }
    auto* standard = qobject_cast<const QStandardItemModel*>(itemModel);
    QStandardItem* item = standard ? standard->itemFromIndex(source) : nullptr;
    if (!item || !undoStack)
        return;
    auto* command = new ZUndoValueTypeCommands<QVariant>(item, text, undoValueFlags::Text);
    command->setText(tr("Edit"));
    // Pushing runs the command's redo() at once; nothing else in this method changes the row.
    undoStack->push(command);
}

// Starts from the view's font and palette and never calls initStyleOption(), so the row's own
// font, colours, alignment and icon have no way in; only its display text is read. The state flags
// come from the caller, so selection and focus still reach the style.
QStyleOptionViewItem ZValueTypeListDelegate::plainOption(
    const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QPalette viewPalette = view ? view->palette() : QApplication::palette();
    const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    plain.font = view ? view->font() : QApplication::font();
    plain.fontMetrics = QFontMetrics(plain.font);
    plain.displayAlignment = Qt::AlignLeft;
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        plain.palette.setBrush(g, QPalette::Text, viewPalette.brush(group, QPalette::WindowText));
    plain.index = index;
    plain.icon = QIcon();
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    plain.decorationSize = QSize(-1, -1);
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        plain.text = displayText(value, plain.locale);
        plain.features |= QStyleOptionViewItem::HasDisplay;
    }
    plain.backgroundBrush = viewPalette.brush(group, QPalette::Base);
    return plain;
}

void ZValueTypeListDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!trainingMode) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem plain = plainOption(option, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
}

QSize ZValueTypeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!trainingMode)
        return QStyledItemDelegate::sizeHint(option, index);
    const QStyleOptionViewItem plain = plainOption(option, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &plain, QSize(-1, -1), option.widget);
}
