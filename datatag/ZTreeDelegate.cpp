// The editing half of the DataTag delegate: an editor per value type, loading
// the stored value into it and turning its state back into undo commands.
// Painting and measuring live in ZTreeDelegatePaint.cpp.
#include "ZTreeDelegate.h"

#include "TextEdit.h"
#include "ZDataRoot.h"
#include "ZDatagValues.h"
#include "ZDelimitedCompleter.h"
#include "ZPrompt.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"
#include "ZUndoCellCommands.h"
#include "ZUndoHierarchyPick.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemEditorFactory>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTextStream>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Holds an int for the two fixed rows (-1 for the sort toggle, 0 for the separator) and the text
// for list entries; ComboSortProxy tells them apart by that type.
constexpr int SortKeyRole = Qt::UserRole + 1;
// Caps the sum of both column widths before 20 pixels are added: columns of 700 and 400 give a
// window 980 + 20 = 1000 wide.
constexpr int PickerMaxColumnsWidth = 980;
constexpr int PickerMaxRows = 10;
constexpr int PickerMaxHeight = 600;
// Marks editors that are windows of their own. eventFilter commits and closes these when they hide
// instead of when they lose the focus.
constexpr const char* WindowEditorProperty = "zmWindowEditor";
// Set on a combo's popup view and on its viewport, pointing back to the combo, so that eventFilter
// can tell popup events from editor events.
constexpr const char* ComboProperty = "zmCombo";
// Has three states on a combo: absent while the list is not built, false once it is loaded, true
// after the user picked an entry. setEditorData tests for presence, setModelData for true.
constexpr const char* ChosenProperty = "zmChosen";
// Set once the picker is filled, sized and moved; from then on neither setEditorData nor
// updateEditorGeometry touches it.
constexpr const char* PlacedProperty = "zmPlaced";

// Creating, loading, storing and placing an editor each switch on this kind and cast the widget to
// match. A new kind needs a branch in createEditor, setEditorData and setModelData, or its value
// is not loaded or stored.
enum class EditorKind { Picker, RichText, Line, Combo, NumberText, NumberSpin, DateTime, Web, Standard };

QVariantHash propertiesOf(const QModelIndex& index)
{
    return index.data(ZTreeItem::ValueTypeRole).toHash();
}

bool hasUnitLetter(const QVariantHash& props)
{
    return props.value(QStringLiteral("k")).toBool() || props.value(QStringLiteral("m")).toBool()
        || props.value(QStringLiteral("b")).toBool();
}

// The link kind is tested first, so a hierarchy link opens the picker whatever its type says. A
// text field with "numlines" set to "delim" is still a Line; the keyword handling is added on top
// of it. An empty property hash or an unknown type ends at Standard.
EditorKind kindOf(const QModelIndex& index)
{
    if (index.data(ZTreeItem::LinkKindRole).toInt() == 2)
        return EditorKind::Picker;
    const QVariantHash props = propertiesOf(index);
    const QString type = props.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("text"))
        return props.value(QStringLiteral("numlines")).toString() == QLatin1String("multiple") ? EditorKind::RichText
                                                                                               : EditorKind::Line;
    if (type == QLatin1String("combo"))
        return EditorKind::Combo;
    if (type == QLatin1String("number"))
        return hasUnitLetter(props) ? EditorKind::NumberText : EditorKind::NumberSpin;
    if (type == QLatin1String("datetime"))
        return EditorKind::DateTime;
    if (type == QLatin1String("web"))
        return EditorKind::Web;
    return EditorKind::Standard;
}

bool isDelimited(const QModelIndex& index)
{
    return propertiesOf(index).value(QStringLiteral("numlines")).toString() == QLatin1String("delim");
}

// The tree model behind any chain of proxies, with the index in it.
std::pair<ZTreeModel*, QModelIndex> sourceOf(const QModelIndex& index)
{
    // The index is mapped one proxy at a time, so index and model stay a matching pair. When the
    // chain does not end in a ZTreeModel, or the index is invalid, the returned model is null and
    // callers must test it.
    const QAbstractItemModel* model = index.model();
    QModelIndex at = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        at = proxy->mapToSource(at);
        model = proxy->sourceModel();
    }
    return {qobject_cast<ZTreeModel*>(const_cast<QAbstractItemModel*>(model)), at};
}

// A bound of a number field; none when the key is absent or not a number.
std::optional<double> numberBound(const QVariantHash& props, const QString& key)
{
    const QVariant value = props.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double bound = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return bound;
}

// Upper and lower case count alike. A digit or any other character gives 1, which callers use as
// "no unit": 'K' gives 1000, '7' and 'x' give 1.
double unitOf(QChar letter)
{
    switch (letter.toLower().unicode()) {
    case 'k':
        return 1000.0;
    case 'm':
        return 1000000.0;
    case 'b':
        return 1000000000.0;
    default:
        return 1.0;
    }
}

QPixmap pixmapOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QPixmap:
        return value.value<QPixmap>();
    case QMetaType::QImage:
        return QPixmap::fromImage(value.value<QImage>());
    case QMetaType::QIcon: {
        const QIcon icon = value.value<QIcon>();
        // An icon holds no single size, so the last one it lists is taken; an icon that lists none
        // gives a null pixmap, as does a value of any other type.
        const QList<QSize> sizes = icon.availableSizes();
        return sizes.isEmpty() ? QPixmap() : icon.pixmap(sizes.last());
    }
    default:
        return {};
    }
}

// A relative name such as "colours.txt" is looked up in the dtg library folder; an absolute or
// empty one stays as it is. setComboBoxEditorData uses the result as the key into the shared list
// store.
QString resolvedListPath(const QString& name)
{
    if (name.isEmpty() || !QFileInfo(name).isRelative())
        return name;
    return libraryFolder(QStringLiteral("dtg")).filePath(name);
}

// The list's sort toggle and separator stay on top whatever the order; the
// entries sort by their text.
class ComboSortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        const bool fixedA = a.typeId() == QMetaType::Int;
        const bool fixedB = b.typeId() == QMetaType::Int;
        // A fixed row comes before every text row, and two fixed rows compare by number, so the
        // toggle (-1) precedes the separator (0). This keeps them on top in ascending order, the
        // one toggleComboSort asks for; a descending sort would send them to the bottom.
        if (fixedA || fixedB)
            return fixedA && (!fixedB || a.toInt() < b.toInt());
        return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
    }
};

QComboBox* comboOf(QObject* object)
{
    return qobject_cast<QComboBox*>(object->property(ComboProperty).value<QObject*>());
}

} // namespace

// The undo stack may be null: a hierarchy pick is then applied directly, while the other editors
// store nothing.
ZTreeDelegate::ZTreeDelegate(QObject* parent, QUndoStack* undoStack)
    : QStyledItemDelegate(parent)
    , m_undoStack(undoStack)
{ }

ZTreeDelegate::~ZTreeDelegate() = default;

// --- Keywords ---

QStringList ZTreeDelegate::keywords()
{
    // Read from disk on each call, once when a delimited editor opens and again when it is stored,
    // so a changed file takes effect at the next call. A file that cannot be opened counts as an
    // empty list.
    QFile file(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("kw")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    QStringList lines;
    QSet<QString> seen;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The set answers whether a line was seen, the list keeps the file's order; of repeated
        // lines the first stays.
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        lines << line;
    }
    return lines;
}

// Trims the parts and drops blank ones: " a ; b;; " becomes "a;b". A single part that starts with
// '[' makes the whole result empty, so "a;[b" gives an empty string.
QString ZTreeDelegate::normalizedKeywords(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('[')))
            return QString();
    }
    // Done after trimming, because a part made of spaces only becomes empty there; skipping empty
    // parts in split would let it through.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(';'));
}

// --- Editors ---

void ZTreeDelegate::configEditor(QWidget* editor, const QModelIndex& index) const
{
    if (!editor)
        return;
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid())
        editor->setFont(font.value<QFont>());
    QPalette palette = editor->palette();
    const QBrush foreground = index.data(Qt::ForegroundRole).value<QBrush>();
    // A role that is not set arrives as a brush without style and leaves the editor's own colour
    // in place. The text colour goes through shownColour first, the background is used as stored.
    if (foreground.style() != Qt::NoBrush)
        palette.setBrush(QPalette::All, QPalette::Text, QBrush(shownColour(foreground.color(), index, palette)));
    const QBrush background = index.data(Qt::BackgroundRole).value<QBrush>();
    if (background.style() != Qt::NoBrush)
        palette.setBrush(QPalette::All, QPalette::Base, QBrush(background.color()));
    editor->setPalette(palette);
}

QDialog* ZTreeDelegate::webEdit(QWidget* parent, QString name, QString url) const
{
    auto* dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Display Name : "), dialog));
    auto* nameEdit = new QLineEdit(name, dialog);
    // setModelData finds the two fields by these object names, "name" and "address"; renaming one
    // here without the other would store a blank side.
    nameEdit->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(nameEdit);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(new QLabel(tr("Url : "), dialog));
    auto* urlEdit = new QLineEdit(url, dialog);
    urlEdit->setObjectName(QStringLiteral("address"));
    urlRow->addWidget(urlEdit);
    // The box must stay a direct child of the dialog, since accept() reaches the dialog through
    // the parent of its sender.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addLayout(nameRow);
    layout->addLayout(urlRow);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZTreeDelegate::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setMaximumHeight(dialog->sizeHint().height());
    dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dialog->setModal(true);
    return dialog;
}

// Works only as a slot of the button box, as it finds the dialog through sender(); called directly
// it does nothing.
void ZTreeDelegate::accept()
{
    auto* buttons = qobject_cast<QWidget*>(sender());
    auto* dialog = buttons ? qobject_cast<QDialog*>(buttons->parentWidget()) : nullptr;
    if (!dialog)
        return;
    // Accepting hides the dialog, and the hide makes eventFilter commit at once. Setting the
    // result first makes sure that setModelData already reads Accepted at that moment and does not
    // take the edit for a cancelled one.
    dialog->setResult(QDialog::Accepted);
    dialog->accept();
}

TextEdit* ZTreeDelegate::textEdit(QWidget* parent, const QString& html) const
{
    auto* window = new TextEdit(parent);
    window->textArea->setHtml(html);
    // Cleared after the text is loaded, so that the flag reports changes made from here on.
    window->textArea->document()->setModified(false);
    window->adjustSize();
    return window;
}

QComboBox* ZTreeDelegate::createComboBoxEditor(QWidget* parent, const QItemEditorFactory& factory, bool named) const
{
    QWidget* widget = factory.createEditor(QMetaType::Bool, parent);
    auto* combo = qobject_cast<QComboBox*>(widget);
    // The factory is asked for a bool editor, which by Qt's default is a combo box. Should it
    // supply another widget, that one is deleted and a plain combo takes its place, so the result
    // is never null.
    if (!combo) {
        delete widget;
        combo = new QComboBox(parent);
    }
    combo->setFrame(false);
    connect(combo, &QComboBox::currentIndexChanged, this, &ZTreeDelegate::updateComboBox);
    // handleComboPopupEvent tells view and viewport apart by these names; without them the sort
    // toggle reacts to neither mouse nor keys.
    if (named) {
        combo->view()->setObjectName(QStringLiteral("valueStrComboView"));
        combo->view()->viewport()->setObjectName(QStringLiteral("valueStrComboViewport"));
    }
    combo->setObjectName(QStringLiteral("combo"));
    return combo;
}

// Builds the source model only: row 0 is the sort toggle, the list entries follow. The separator
// is added later by setEditorData, once the combo shows the model. A widget that is not a combo
// gives two null pointers.
std::pair<QComboBox*, QStandardItemModel*> ZTreeDelegate::setComboBoxEditorData(
    QWidget* widget, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo)
        return {nullptr, nullptr};
    auto* model = new QStandardItemModel(combo);
    auto* sortItem = new QStandardItem(tr("Sort Items (A-Z)"));
    sortItem->setCheckable(true);
    sortItem->setCheckState(Qt::Unchecked);
    const QFont comboFont = combo->font();
    // The toggle row copies the combo's font in simplified form: weights up to Medium become 400
    // and heavier ones 700, so DemiBold (600) turns into 700, and any slanted style counts as
    // italic.
    QFont font(comboFont.family(), comboFont.pointSize(), comboFont.weight() <= QFont::Medium ? 400 : 700,
        comboFont.style() != QFont::StyleNormal);
    font.setUnderline(comboFont.underline());
    sortItem->setFont(font);
    sortItem->setData(-1, SortKeyRole);
    model->appendRow(sortItem);

    QAbstractItemView* view = combo->view();
    view->setProperty(ComboProperty, QVariant::fromValue<QObject*>(combo));
    view->viewport()->setProperty(ComboProperty, QVariant::fromValue<QObject*>(combo));
    // Both need the filter, since key presses reach the view while mouse events reach its
    // viewport. The cast is needed because this method is const and installing a filter takes a
    // non-const object.
    view->installEventFilter(const_cast<ZTreeDelegate*>(this));
    view->viewport()->installEventFilter(const_cast<ZTreeDelegate*>(this));

    const QString name = propertiesOf(index).value(QStringLiteral("comboItemsFilename")).toString();
    const QString path = resolvedListPath(name);
    // The tree model's reader fills the shared store (and reports a file it
    // cannot read), so every tree sees the same entries.
    if (ZTreeModel* tree = sourceOf(index).first; tree && !path.isEmpty())
        tree->loadListFile(name);
    const auto& store = ZTreeModel::listStore();
    if (store.contains(path)) {
        for (QStandardItem* entry : store.value(path)) {
            // The sort key is set on the shared entry before it is cloned, so the clone carries
            // it. A clone is appended because a QStandardItem can belong to one model only, and
            // the stored entry has to serve later editors too.
            entry->setData(entry->text(), SortKeyRole);
            model->appendRow(entry->clone());
        }
    }
    return {combo, model};
}

void ZTreeDelegate::setComboBoxEditorModel(QComboBox* combo, QStandardItemModel* model) const
{
    // The proxy starts unsorted and so shows the rows in file order until the toggle is checked.
    // Proxy and completer have the combo as parent and go with it.
    auto* proxy = new ComboSortProxy(combo);
    proxy->setSourceModel(model);
    proxy->setSortRole(SortKeyRole);
    // Comes before setCompleter, since a completer works on the line edit that only an editable
    // combo has.
    combo->setEditable(true);
    combo->setModel(proxy);
    auto* completer = new QCompleter(proxy, combo);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    combo->setCompleter(completer);

    QStyle* style = combo->style();
    // Room beside text and picture for the scroll bar, the focus margins on both sides and 10
    // pixels more.
    const int extra = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo)
        + 2 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, combo) + 10;
    QSize iconSize(0, 0);
    int width = 0;
    int height = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem* item = model->item(row);
        const QVariant fontValue = item->data(Qt::FontRole);
        const QFontMetrics metrics(fontValue.isValid() ? fontValue.value<QFont>() : combo->font());
        const QRect bounds = metrics.boundingRect(item->text());
        const QPixmap pixmap = pixmapOf(item->data(Qt::DecorationRole));
        iconSize = iconSize.expandedTo(pixmap.size());
        // The widest row decides. With an extra of 30, a text of 80 and a picture of 16 need 126
        // pixels; the toggle row also needs room for its check box and the spacing beside it.
        int rowWidth = bounds.width() + pixmap.width() + extra;
        if (row == 0)
            rowWidth += style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, combo)
                + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, combo);
        width = std::max(width, rowWidth);
        height = std::max({height, bounds.height(), pixmap.height()});
    }
    // Width and height are collected separately, so pictures of 16 x 32 and 48 x 8 give an icon
    // size of 48 x 32. Without pictures the combo keeps its default size.
    if (iconSize.width() >= 1 && iconSize.height() >= 1)
        combo->setIconSize(iconSize);
    combo->resize(width, height);
}

// Lets the closed combo look like its current entry. It runs on each change of the index,
// including the one setEditorData makes, and ignores -1, which means no entry.
void ZTreeDelegate::updateComboBox(int index)
{
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo || index < 0)
        return;
    const QVariant font = combo->itemData(index, Qt::FontRole);
    if (font.isValid())
        combo->setFont(font.value<QFont>());
    combo->setIconSize(pixmapOf(combo->itemData(index, Qt::DecorationRole)).size());
}

void ZTreeDelegate::toggleComboSort(QComboBox* combo)
{
    // The check mark lives on the source item while the order belongs to the proxy, so both must
    // be reached and kept in step.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(combo->model());
    auto* model = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!model || !model->item(0))
        return;
    QStandardItem* toggle = model->item(0);
    if (toggle->checkState() == Qt::Checked) {
        toggle->setCheckState(Qt::Unchecked);
        // Sorting by column -1 returns the proxy to the order of its source, which is the order of
        // the list file.
        proxy->sort(-1);
    } else {
        toggle->setCheckState(Qt::Checked);
        proxy->sort(0, Qt::AscendingOrder);
    }
}

// Turns a click or Return on row 0 into a change of the sort order. Returning true stops the event
// there, so the combo does not take the toggle as a choice and close its popup; the other rows
// keep the combo's normal handling.
bool ZTreeDelegate::handleComboPopupEvent(QObject* object, QEvent* event)
{
    QComboBox* combo = comboOf(object);
    if (!combo)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(combo->view());
    if (object->objectName() == QLatin1String("valueStrComboViewport")) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (view && view->indexAt(at).isValid() && view->indexAt(at).row() == 0) {
                toggleComboSort(combo);
                return true;
            }
        }
        return false;
    }
    if (object->objectName() == QLatin1String("valueStrComboView")) {
        // Consumed here, so the popup view does not receive it.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view && view->selectionModel()) {
                QModelIndexList selected = view->selectionModel()->selectedIndexes();
                // The selection comes in no promised order; after sorting, the first index is the
                // topmost row.
                std::sort(selected.begin(), selected.end());
                if (!selected.isEmpty() && selected.first().row() == 0) {
                    toggleComboSort(combo);
                    return true;
                }
            }
        }
    }
    return false;
}

bool ZTreeDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Tested first: the popup's view and viewport are not editors, and the base filter, which
    // commits and closes editors, must not handle them.
    if (object->property(ComboProperty).isValid())
        return handleComboPopupEvent(object, event);
    // Window editors end the edit when they hide, whatever has the focus:
    // what is stored then depends on the window's own outcome.
    if (object->property(WindowEditorProperty).toBool()) {
        auto* editor = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Hide && editor && editor->isWindow()) {
            // Commit goes before close, because after closing the view gives the editor up and its
            // contents could no longer be stored. setModelData decides from the window's outcome
            // whether anything is stored.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return false;
        }
        // Kept from the base filter, which would end the edit as soon as the focus moves
        // elsewhere.
        if (event->type() == QEvent::FocusOut)
            return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Creates the widget and applies what depends on the field's definition; the value mostly follows
// in setEditorData. The web dialog and the rich text window are exceptions: they get their
// contents here, so a later reload does not overwrite what was typed.
QWidget* ZTreeDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QItemEditorFactory* factory = QItemEditorFactory::defaultFactory();
    const QVariantHash props = propertiesOf(index);
    switch (kindOf(index)) {
    case EditorKind::Picker: {
        auto* picker = new ZTreeView(nullptr);
        picker->pickerMode = true;
        picker->setProperty(WindowEditorProperty, true);
        // The cell's place on the screen is noted now, because setEditorData, which moves the
        // window, is not given the style option.
        picker->setProperty("treepos", parent ? parent->mapToGlobal(option.rect.topLeft()) : option.rect.topLeft());
        // A window without parent: it goes when the tree it edits goes.
        if (parent)
            connect(parent, &QObject::destroyed, picker, &QObject::deleteLater);
        return picker;
    }
    case EditorKind::RichText: {
        TextEdit* window = textEdit(parent, index.data(Qt::EditRole).toString());
        window->setProperty(WindowEditorProperty, true);
        return window;
    }
    case EditorKind::Line: {
        auto* edit = qobject_cast<QLineEdit*>(factory->createEditor(QMetaType::QString, parent));
        if (!edit)
            edit = new QLineEdit(parent);
        const QPalette parentPalette = parent ? parent->palette() : QApplication::palette();
        const QColor base = parentPalette.color(QPalette::Base);
        // The editor lies over the painted cell, so it fills its whole area with the base colour;
        // otherwise the cell's own text could show through.
        edit->setAutoFillBackground(true);
        edit->setAttribute(Qt::WA_OpaquePaintEvent, true);
        edit->setAttribute(Qt::WA_NoSystemBackground, false);
        QPalette palette = parentPalette;
        palette.setBrush(QPalette::All, QPalette::Base, QBrush(base));
        palette.setBrush(QPalette::All, QPalette::Window, QBrush(base));
        palette.setBrush(QPalette::All, QPalette::Text, QBrush(parentPalette.color(QPalette::Text)));
        edit->setPalette(palette);
        edit->clear();
        edit->setStyleSheet(QStringLiteral("background-color: ") + base.name() + QStringLiteral(";"));
#ifdef Q_OS_MACOS
        edit->setToolTip(tr("Tip: press Control+Command+Space to insert emoji"));
#endif
        // The keyword list is read as the editor opens; keywords added to the file later are
        // offered the next time.
        if (isDelimited(index))
            new ZDelimitedCompleter(keywords(), edit);
        return edit;
    }
    case EditorKind::Combo: {
        QComboBox* combo = createComboBoxEditor(parent, QItemEditorFactory(), true);
        return combo;
    }
    case EditorKind::NumberText:
    case EditorKind::NumberSpin: {
        // Filled in for the alignment alone, so that the number stands in the editor where it
        // stands in the cell.
        QStyleOptionViewItem shown(option);
        initStyleOption(&shown, index);
        if (kindOf(index) == EditorKind::NumberText) {
            QWidget* editor = factory->createEditor(QMetaType::QString, parent);
            if (auto* edit = qobject_cast<QLineEdit*>(editor))
                edit->setAlignment(shown.displayAlignment);
            return editor;
        }
        QWidget* editor = factory->createEditor(QMetaType::Double, parent);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
            spin->setFrame(false);
            // Set before the range, because the spin box rounds its bounds to the decimals in
            // force: with the default of two, a minimum of 0.126 would become 0.13. Without
            // "numDec" the field has no decimals.
            spin->setDecimals(props.value(QStringLiteral("numDec")).toInt());
            // A side without a limit stays open instead of pinning every
            // value to 0.
            spin->setRange(numberBound(props, QStringLiteral("min")).value_or(-UnboundedNumber),
                numberBound(props, QStringLiteral("max")).value_or(UnboundedNumber));
            spin->setAlignment(shown.displayAlignment);
        }
        return editor;
    }
    case EditorKind::DateTime: {
        QWidget* editor = factory->createEditor(QMetaType::QDateTime, parent);
        if (auto* edit = qobject_cast<QDateTimeEdit*>(editor)) {
            edit->setFrame(false);
            edit->setDisplayFormat(props.value(QStringLiteral("format")).toString());
        }
        return editor;
    }
    case EditorKind::Web: {
        // Takes the raw strings rather than webValuePair, so a side that is blank in the stored
        // value also shows blank. The other side's text is filled in only when the dialog is
        // stored.
        const QStringList pair = datatagValueStrings(index.data(Qt::EditRole));
        QDialog* dialog = webEdit(parent, pair.value(0), pair.value(1));
        dialog->setProperty(WindowEditorProperty, true);
        return dialog;
    }
    case EditorKind::Standard:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// A view may call this again while the editor is open, for instance when the model reports changed
// data. The picker and the combo therefore load only once, guarded by their properties, so that a
// second call does not discard the user's choice.
void ZTreeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case EditorKind::Picker: {
        auto* picker = qobject_cast<ZTreeView*>(editor);
        if (!picker || picker->property(PlacedProperty).toBool())
            return;
        const QList<ZTreeItem*> rows = decodeHierarchyFile(index.data(ZTreeItem::LinkFileRole).toString());
        picker->resize(1, 1);
        ZTreeModel* model = picker->treeModel();
        // A new view starts with one blank row; the picker shows the file only.
        if (model->rowCount() > 0) {
            // removeRow works on the selection, so all top-level rows are selected first. Clearing
            // the undo stack afterwards keeps an undo inside the picker from bringing the blank
            // row back.
            picker->selectionModel()->clear();
            for (int row = 0; row < model->rowCount(); ++row)
                picker->selectionModel()->select(
                    picker->proxyModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            picker->removeRow();
            picker->undoStack()->clear();
        }
        picker->selectionModel()->clear();
        model->insertRows_fromCopy(rows, picker->proxyModel());
        picker->selectionModel()->clear();
        picker->show();
        // Expanded before the columns are measured, so that nested rows count towards the widths.
        picker->expandAll();
        picker->resizeColumnToContents(0);
        picker->resizeColumnToContents(1);

        const int width = std::min(picker->columnWidth(0) + picker->columnWidth(1), PickerMaxColumnsWidth) + 20;
        int height = picker->header()->height() + 20;
        // Only top-level rows are counted, ten at most. With a header of 24 and rows of 22, three
        // rows give 24 + 20 + 66 = 110 pixels, and ten or more give 264.
        const int shownRows = std::min(model->rowCount(), PickerMaxRows);
        for (int row = 0; row < shownRows; ++row)
            height += picker->sizeHintForRow(row);
        const QPoint at = picker->property("treepos").toPoint();
        QScreen* screen = QGuiApplication::screenAt(at);
        // No screen contains the point when the cell's corner lies outside them all; the primary
        // screen then supplies the height.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().height() : PickerMaxHeight;
        height = at.y() + height > available ? available - at.y() - 40 : std::min(height, PickerMaxHeight);
        picker->resize(width, height);
        picker->move(at);
        picker->setProperty(PlacedProperty, true);

        // Switched off only after the rows are in place; from here on the tree is there to choose
        // from.
        model->structureEditable = false;
        model->valuesEditable = false;
        // Opens on the entry chosen last time when the file still has it.
        QModelIndex current = picker->proxyModel()->index(0, 0);
        const QString rowId = index.data(ZTreeItem::RowIdRole).toString();
        if (ZTreeItem* chosen
            = rowId.isEmpty() ? nullptr : ZTreeModel::findItemByID(model->getItem({})->children(), rowId)) {
            // The item is found in the source model, while the view works with proxy indexes. If
            // the proxy does not show it, the first row stays current.
            const QModelIndex found = picker->proxyModel()->mapFromSource(model->indexOf(chosen, 0));
            if (found.isValid())
                current = found;
        }
        // NoUpdate moves the current row without selecting it. setModelData later reads the
        // current row as the choice.
        picker->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        return;
    }
    case EditorKind::Combo: {
        auto* combo = qobject_cast<QComboBox*>(editor);
        // Once the property exists the list is built; building it again would reset the combo and
        // lose a pick already made.
        if (!combo || combo->property(ChosenProperty).isValid())
            return;
        const auto [box, model] = setComboBoxEditorData(combo, index);
        setComboBoxEditorModel(combo, model);
        // Row 1 lies between the toggle and the first entry as long as the proxy is unsorted,
        // which it still is here. The key 0 then holds the separator in that place when sorting is
        // switched on.
        combo->insertSeparator(1);
        combo->setItemData(1, 0, SortKeyRole);
        // Opens on the present value when the list has it; nothing is stored
        // unless the user picks an entry.
        int current = combo->count() > 2 ? 2 : -1;
        const QString present = datatagValueText(index.data(Qt::EditRole));
        if (!present.isEmpty()) {
            for (int row = 2; row < combo->count(); ++row) {
                if (combo->itemText(row) == present) {
                    current = row;
                    break;
                }
            }
        }
        combo->setCurrentIndex(current);
        // Set after setCurrentIndex and before any user action. The activated signal comes from
        // the user's choice and not from setCurrentIndex, so the preselected entry alone never
        // counts as chosen.
        combo->setProperty(ChosenProperty, false);
        connect(combo, &QComboBox::activated, combo, [combo] { combo->setProperty(ChosenProperty, true); });
        return;
    }
    case EditorKind::NumberText: {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        configEditor(editor, index);
        const QString shown = index.data(Qt::DisplayRole).toString();
        // The line edit stays empty for an empty cell, and setModelData ignores empty text, so
        // closing it stores nothing.
        if (!edit || shown.isEmpty())
            return;
        const double value = index.data(Qt::EditRole).toDouble();
        const QChar last = shown.back().toLower();
        // The unit follows the cell's display text: 1500 shown as "1.5K" is loaded as 1500 / 1000
        // with the letter, again "1.5K". A display text ending in a digit gives unit 1 and the
        // plain number.
        const double unit = unitOf(last);
        if (unit > 1.0)
            edit->setText(QString::number(value / unit, 'g', 6) + last.toUpper());
        else
            edit->setText(QString::number(value, 'g', 6));
        return;
    }
    case EditorKind::NumberSpin:
        configEditor(editor, index);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
            spin->setValue(index.data(Qt::EditRole).toDouble());
        return;
    case EditorKind::DateTime:
        configEditor(editor, index);
        if (auto* edit = qobject_cast<QDateTimeEdit*>(editor)) {
            edit->setDateTime(index.data(Qt::EditRole).toDateTime());
            edit->setCalendarPopup(propertiesOf(index).value(QStringLiteral("calendarpopup")).toBool());
        }
        return;
    case EditorKind::Web:
        // The fields were filled at creation, so only showing remains; once the dialog is visible,
        // a repeated call changes nothing.
        if (editor && !editor->isVisible())
            editor->show();
        return;
    case EditorKind::RichText:
        if (auto* window = qobject_cast<TextEdit*>(editor)) {
            // Font and colours go to the text area inside the window, not to the window around it.
            configEditor(window->textArea, index);
            if (!window->isVisible())
                window->show();
        }
        return;
    case EditorKind::Line:
        configEditor(editor, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(index.data(Qt::EditRole).toString());
            // A cell without a stored alignment gives 0, that is, no alignment flags.
            edit->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
        }
        return;
    case EditorKind::Standard:
        // Loaded, so that opening and closing without typing changes nothing.
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
}

// Turns the editor's state into undo commands on the source tree model; the model passed in is not
// written to directly. The picker and the combo push their own commands and return, while the
// other kinds set a value that the shared end of the method compares and pushes. Each early return
// leaves the cell as it was.
void ZTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(model);
    const auto [tree, source] = sourceOf(index);
    if (!tree || !source.isValid() || !editor)
        return;
    const QVariantHash props = source.data(ZTreeItem::ValueTypeRole).toHash();
    QVariant value;

    switch (kindOf(source)) {
    case EditorKind::Picker: {
        auto* picker = qobject_cast<ZTreeView*>(editor);
        // Without this property the window was closed with no choice made, and the link keeps its
        // old row.
        if (!picker || !picker->property("isSelected").toBool())
            return;
        const QModelIndex chosenIndex = picker->proxyModel()->mapToSource(picker->currentIndex());
        ZTreeItem* chosen = chosenIndex.isValid() ? picker->treeModel()->getItem(chosenIndex) : nullptr;
        ZTreeItem* row = tree->getItem(source);
        // The root is excluded because getItem returns it for an index that names no row; it must
        // not receive the pick.
        if (!chosen || !row || row == tree->getItem({}))
            return;
        // One undoable step, so the window shows the change as unsaved.
        auto* command = new ZUndoHierarchyPickCommand(tree, row, chosen->fieldUuid, chosen->cell(0));
        command->setText(tr("Edit"));
        // push() runs the command's redo() and takes ownership. Without a stack both fall to this
        // method, so it applies the command once and deletes it.
        if (m_undoStack)
            m_undoStack->push(command);
        else {
            command->redo();
            delete command;
        }
        return;
    }
    case EditorKind::Combo: {
        auto* combo = qobject_cast<QComboBox*>(editor);
        // Stores nothing unless the user picked an entry; index 0 is the toggle and -1 means
        // nothing is current.
        if (!combo || !combo->property(ChosenProperty).toBool() || combo->currentIndex() <= 0)
            return;
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(combo->model());
        auto* items = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
        if (!items)
            return;
        // With sorting on, a row in the combo differs from the row in the list, so the entry is
        // looked up through the proxy.
        const QModelIndex at = proxy->mapToSource(proxy->index(combo->currentIndex(), 0));
        QStandardItem* entry = items->itemFromIndex(at);
        // The toggle and the separator are rows of the same model but not values; Qt marks a combo
        // separator by this accessible description.
        if (!entry || at.row() == 0
            || entry->data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
            return;
        if (!m_undoStack)
            return;
        // The macro joins style, picture and text into one undo step, so a single undo restores
        // the whole cell.
        m_undoStack->beginMacro(tr("Edit"));
        for (int role :
            {int(Qt::ForegroundRole), int(Qt::BackgroundRole), int(Qt::FontRole), int(Qt::TextAlignmentRole)}) {
            const QVariant roleValue = entry->data(role);
            // A role the entry does not set is left alone, so the cell keeps its former colour,
            // font or alignment there.
            if (roleValue.isValid())
                m_undoStack->push(new ZUndoSetDataCommand(source, role, roleValue, tree));
        }
        // Pushed for each pick, unlike the roles above: an entry without a picture passes a null
        // pixmap.
        m_undoStack->push(new ZUndoImageCommand(source, pixmapOf(entry->data(Qt::DecorationRole)), tree));
        m_undoStack->push(new ZUndoSetDataCommand(source, Qt::EditRole, entry->text(), tree));
        m_undoStack->endMacro();
        return;
    }
    case EditorKind::NumberText: {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            return;
        QString text = edit->text().remove(QLatin1Char(' '));
        if (text.isEmpty())
            return;
        double unit = 1.0;
        // "1.5 K" has lost its space by now; the last character gives 1000 and is cut off, and 1.5
        // x 1000 stores 1500. An unknown letter counts as 1, so "12x" stores 12. Text that is
        // still no number stores nothing.
        if (!text.back().isDigit()) {
            unit = unitOf(text.back());
            text.chop(1);
        }
        bool ok = false;
        double number = text.toDouble(&ok);
        if (!ok)
            return;
        number *= unit;
        // The bounds apply to the full number, after the unit: with a maximum of 1000, "1.5K"
        // becomes 1000. The minimum is applied last, so it wins if the two bounds cross.
        if (const auto max = numberBound(props, QStringLiteral("max")))
            number = std::min(number, *max);
        if (const auto min = numberBound(props, QStringLiteral("min")))
            number = std::max(number, *min);
        value = number;
        break;
    }
    case EditorKind::NumberSpin: {
        auto* spin = qobject_cast<QDoubleSpinBox*>(editor);
        if (!spin)
            return;
        value = spin->value();
        break;
    }
    case EditorKind::DateTime: {
        auto* edit = qobject_cast<QDateTimeEdit*>(editor);
        if (!edit)
            return;
        value = edit->dateTime();
        break;
    }
    case EditorKind::Web: {
        auto* dialog = qobject_cast<QDialog*>(editor);
        // Cancelling or closing the dialog leaves another result, and the stored pair stays.
        if (!dialog || dialog->result() != QDialog::Accepted)
            return;
        const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
        const auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
        // A blank name takes the address and a blank address takes the name, so one filled field
        // is enough for a full pair.
        value = fillWebPair(name ? name->text() : QString(), address ? address->text() : QString());
        break;
    }
    case EditorKind::RichText: {
        auto* window = qobject_cast<TextEdit*>(editor);
        // The window also commits when it is closed without being accepted; its text is dropped
        // then.
        if (!window || !window->accepted)
            return;
        value = window->textArea->toHtml();
        break;
    }
    case EditorKind::Line: {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            return;
        QString text = edit->text();
        if (isDelimited(source)) {
            text = normalizedKeywords(text);
            QSet<QString> parts;
            for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                parts.insert(part);
            const QStringList known = keywords();
            // What remains are the entered keywords the file does not list: with "a" in the file,
            // "a;b" leaves only "b". The set replaces the previous one on each commit, even when
            // the text is unchanged, and is in place before the command is pushed.
            for (const QString& line : known)
                parts.remove(line);
            tree->pendingKeywords = parts;
        }
        value = text;
        break;
    }
    case EditorKind::Standard: {
        // The user property is the one Qt defines as a widget's editable value, such as the text
        // of a line edit. An editor class without one stores nothing.
        const QByteArray name = editor->metaObject()->userProperty().name();
        if (name.isEmpty())
            return;
        value = editor->property(name.constData());
        break;
    }
    }

    // An unchanged value pushes nothing, so opening and closing an editor adds no undo step.
    // Without an undo stack the value is not stored at all.
    if (!value.isValid() || value == index.data(Qt::EditRole) || !m_undoStack)
        return;
    auto* command = new ZUndoSetDataCommand(source, Qt::EditRole, value, tree);
    command->setText(tr("Edit"));
    m_undoStack->push(command);
}

void ZTreeDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case EditorKind::Web:
    case EditorKind::RichText:
        // These are windows, so the cell's rectangle, given in viewport coordinates, does not suit
        // them; they open at the mouse pointer.
        editor->move(QCursor::pos());
        return;
    case EditorKind::DateTime:
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // The base class fits the editor to the cell; the width then follows the editor's own
        // hint, so a narrow column does not cut off the date.
        editor->resize(editor->sizeHint().width(), editor->height());
        return;
    case EditorKind::Picker:
        // Once sized and placed below its cell, a relayout of the tree does
        // not throw the window onto the cell's viewport coordinates.
        if (editor->property(PlacedProperty).toBool())
            return;
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    default:
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
}

// Returns the top-level rows of a hierarchy file through the model's file cache. A failure gives
// an empty list, after a message if the reader supplied a title or text. The list is copied, but
// the ZTreeItem objects it points to are not.
QList<ZTreeItem*> ZTreeDelegate::decodeHierarchyFile(const QString& path) const
{
    QString title;
    QString message;
    const auto rows = ZTreeModel::cachedFile(path, true, &title, &message);
    if (!rows) {
        if (!title.isEmpty() || !message.isEmpty())
            ZPrompt::information(nullptr, title, message, ZPrompt::Ok);
        return {};
    }
    return *rows;
}
