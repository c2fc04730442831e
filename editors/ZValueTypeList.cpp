/*
 * Shows and edits a list of styled rows through a proxy over an item model. Edits turn the
 * selected proxy indexes into source items and push commands onto the undo stack, which runs them
 * at once; nearly all per-row changes share a macro, so one undo reverts them for the whole
 * selection. Opening a file replaces the rows and drops the history, while saving writes all
 * source rows in model order. Drag and drop and paste rely on m_dropFromSelf, which the model
 * queries through a callback.
 */
#include "ZValueTypeList.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZPrompt.h"
#include "ZStandardItemModel.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZUndoValueTypeCommands.h"
#include "ZValueListFile.h"
#include "ZValueTypeListDelegate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QUndoStack>

#include <memory>
#include <vector>

using namespace undoValueFlags;
using ValueCommand = ZUndoValueTypeCommands<QVariant>;
using ListCommand = ZUndoValueTypeCommands<QList<QStandardItem*>>;

namespace {

// Must equal the constant of the same name in ZUndoValueTypeCommands.cpp, whose commands read and
// replace what open stores here.
constexpr int SourceImageRole = 267;

QPixmap pixmapOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A row without a colour starts from a solid brush, so the chosen colour
// shows (a default brush paints nothing).
QBrush brushWithColor(const QVariant& current, const QColor& colour)
{
    QBrush brush = current.value<QBrush>();
    if (brush.style() == Qt::NoBrush)
        brush.setStyle(Qt::SolidPattern);
    brush.setColor(colour);
    return brush;
}

} // namespace

ZValueTypeList::ZValueTypeList(QWidget* parent)
    : QListView(parent)
{
    fileName = QStringLiteral("Untitled");
    undoStack = new QUndoStack(this);
    // Has to be set while the stack is still empty. A macro counts as one step towards the limit.
    undoStack->setUndoLimit(100);
    undoAction = undoStack->createUndoAction(this, tr("&Undo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    redoAction = undoStack->createRedoAction(this, tr("&Redo"));
    redoAction->setShortcuts(QKeySequence::Redo);
    m_model = new ZStandardItemModel(undoStack, this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    // Only after setModel, because the view creates a new selection model there and an earlier
    // pointer would refer to the wrong one.
    m_model->selectionModel = selectionModel();
    m_model->proxyModel = m_proxy;
    // Evaluated at the time of each call, so the model sees the flag as dropEvent or paste has
    // just set it.
    m_model->isOwnDrag = [this](const QMimeData*) { return m_dropFromSelf; };
    // Rows the model wants removed go through removeRow and so stay undoable.
    m_model->removeSelectedRows = [this] { removeRow(); };
    m_delegate = new ZValueTypeListDelegate(this, undoStack);
    setItemDelegate(m_delegate);
    savedIndex = undoStack->index();
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 turns sorting off, and the proxy shows the rows in the model's order.
    m_proxy->sort(-1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Falls back to the current row when nothing is selected. Without a current row the list holds a
// single null, which the row command takes as "insert at the top" for an insertion and as nothing
// to do for the other kinds.
QList<QStandardItem*> ZValueTypeList::selectedRows() const
{
    QList<QStandardItem*> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (QStandardItem* item = m_model->itemFromIndex(m_proxy->mapToSource(index)))
            rows.append(item);
    }
    if (rows.isEmpty())
        rows.append(m_model->itemFromIndex(m_proxy->mapToSource(currentIndex())));
    return rows;
}

void ZValueTypeList::setTrainingMode(bool on)
{
    m_delegate->trainingMode = on;
    // The delegate draws differently without any data having changed, so the view is made to lay
    // out its rows again.
    emit m_proxy->layoutChanged();
}

bool ZValueTypeList::open(const QString& name)
{
    if (name.isEmpty())
        return false;
    QList<QStandardItem*> entries;
    QString error;
    // Read everything first: a file that cannot be read leaves the list,
    // its name and its history as they were.
    if (!ZValueListFile::readFile(name, &entries, &error)) {
        qCWarning(lcDtag).noquote() << "open: unable to open" << quoted(name) << quoted(error);
        ZPrompt::information(this, tr("Unable to open file"), error);
        return false;
    }
    // The keys are item pointers of the old rows, which are deleted further down.
    m_derivedSources.clear();
    for (QStandardItem* entry : std::as_const(entries)) {
        // A row that carries its source picture keeps it (it scales better);
        // otherwise a 48-pixel copy of the decoration stands in for it.
        const QPixmap shown = pixmapOf(entry->data(Qt::DecorationRole));
        // Rows without a picture need no source, and a source that came with the file is kept.
        if (shown.isNull() || entry->data(SourceImageRole).isValid())
            continue;
        // The aspect ratio is kept within the square: a decoration of 96 by 64 gives a source of
        // 48 by 32.
        const QPixmap source = shown.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        entry->setData(source, SourceImageRole);
        m_derivedSources.insert(entry, source.cacheKey());
    }
    // The history goes first: its commands may hold rows of the old list.
    undoStack->clear();
    m_model->removeRows(0, m_model->rowCount());
    // All rows in one insertion: one notification for the view and proxy.
    m_model->invisibleRootItem()->appendRows(entries);
    qCInfo(lcDtag).noquote() << "open:" << quoted(name) << entries.size() << "items loaded";
    savedIndex = undoStack->index();
    fileName = name;
    return true;
}

bool ZValueTypeList::save()
{
    if (fileName.isEmpty())
        return false;
    QList<QStandardItem*> rows;
    std::vector<std::unique_ptr<QStandardItem>> stripped;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStandardItem* row = m_model->item(r);
        // A source made up by open is not written to the file. If the picture was replaced the key
        // differs and the new source is saved; after an undo the old pixmap is back with its old
        // key and is left out again.
        const auto derived = m_derivedSources.constFind(row);
        if (derived != m_derivedSources.constEnd()
            && pixmapOf(row->data(SourceImageRole)).cacheKey() == derived.value()) {
            // The role is cleared on a copy, because the row in the list still needs its source
            // for scaling. The copies must live until the write is done, hence the vector outside
            // the loop.
            stripped.emplace_back(row->clone());
            stripped.back()->setData(QVariant(), SourceImageRole);
            row = stripped.back().get();
        }
        rows.append(row);
    }
    qCInfo(lcDtag).noquote() << "save:" << quoted(fileName) << rows.size() << "items";
    QString error;
    if (!ZValueListFile::write(fileName, rows, &error)) {
        qCWarning(lcDtag).noquote() << "save: unable to open" << quoted(fileName) << quoted(error);
        ZPrompt::information(this, tr("Unable to save file"), error);
        return false;
    }
    // Changed only once the write has succeeded, so a failed save leaves the list marked as it
    // was.
    untitled = false;
    savedIndex = undoStack->index();
    return true;
}

bool ZValueTypeList::saveAs()
{
    const QDir folder = libraryFolder(QStringLiteral("dtg"));
    const QString chosen = ZPrompt::saveFileName(this, tr("Save File"), folder.path(), tr("Data Tag Files (*.dtl)"));
    if (chosen.isEmpty())
        return false;
    qCInfo(lcDtag).noquote() << "saveAs: renaming from" << quoted(fileName) << "to" << quoted(chosen);
    // save writes to fileName, so the new name is put in place first and the old one returns if
    // the write fails.
    const QString old = fileName;
    fileName = chosen;
    if (!save()) {
        fileName = old;
        return false;
    }
    return true;
}

void ZValueTypeList::cutRow()
{
    // Copying comes first, as it reads the selection that the removal takes away. The macro makes
    // undo bring the rows back in one step; the clipboard keeps its content.
    undoStack->beginMacro(tr("Cut Row"));
    copyRow();
    removeRow();
    undoStack->endMacro();
}

void ZValueTypeList::copyRow()
{
    QApplication::clipboard()->setMimeData(m_proxy->mimeData(selectionModel()->selectedIndexes()));
}

void ZValueTypeList::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    const QModelIndex current = currentIndex();
    // The clipboard may hold rows copied from this very list, yet a paste must not count as a drag
    // within it.
    m_dropFromSelf = false;
    undoStack->beginMacro(tr("Paste Item(s)"));
    m_proxy->dropMimeData(data, Qt::CopyAction, current.row(), current.column(), current.parent());
    undoStack->endMacro();
}

// Builds the command from the selection and pushes it, which also runs it. A command with nothing
// to do is deleted unless keepNop is set; if kept, it goes on the stack under its own "nop" text
// instead of the given one.
void ZValueTypeList::pushRowCommand(int kind, const QString& text, bool keepNop)
{
    auto* command = new ListCommand(selectedRows(), selectionModel(), m_proxy, m_model, UndoValueType(kind));
    if (command->isNop() && !keepNop) {
        delete command;
        return;
    }
    if (!command->isNop())
        command->setText(text);
    undoStack->push(command);
}

void ZValueTypeList::insertRow()
{
    setFocus();
    pushRowCommand(InsertRows, tr("Insert Row"), true);
}

void ZValueTypeList::removeRow()
{
    setFocus();
    pushRowCommand(RemoveRows, tr("Remove Row"), true);
}

void ZValueTypeList::moveRowUp()
{
    // Rows already packed at the top produce no command, so repeated presses do not fill the
    // history.
    pushRowCommand(MoveRowsUp, tr("Move Row Up"), false);
}

void ZValueTypeList::moveRowDown()
{
    pushRowCommand(MoveRowsDown, tr("Move Row Down"), false);
}

// Collects the source items before the first push, since a change to a row may alter what the
// proxy shows and with it the selection. Unlike selectedRows it does not fall back to the current
// row, and an empty selection returns before a macro is opened, leaving no empty step in the
// history.
void ZValueTypeList::pushPerRow(const QString& text, const std::function<void(QStandardItem*)>& push)
{
    QList<QStandardItem*> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (QStandardItem* item = m_model->itemFromIndex(m_proxy->mapToSource(index)))
            rows.append(item);
    }
    if (rows.isEmpty())
        return;
    undoStack->beginMacro(text);
    for (QStandardItem* item : std::as_const(rows))
        push(item);
    undoStack->endMacro();
}

// Starts from each row's own font and alters one attribute, so rows that differ in family or size
// keep those differences. The command stores the whole font, whichever font kind is given.
void ZValueTypeList::changeFont(const QString& text, int kind, const std::function<void(QFont&)>& change)
{
    pushPerRow(text, [&](QStandardItem* item) {
        QFont font = item->font();
        change(font);
        undoStack->push(new ValueCommand(item, font, UndoValueType(kind)));
    });
}

void ZValueTypeList::setFontBold(bool on)
{
    changeFont(tr("Bold ") + (on ? tr("On") : tr("Off")), FontBold,
        [on](QFont& f) { f.setWeight(on ? QFont::Bold : QFont::Normal); });
}

void ZValueTypeList::setFontItalic(bool on)
{
    changeFont(tr("Italic ") + (on ? tr("On") : tr("Off")), FontItalic, [on](QFont& f) { f.setItalic(on); });
}

void ZValueTypeList::setFontUnderline(bool on)
{
    changeFont(tr("Underline ") + (on ? tr("On") : tr("Off")), FontUnderline, [on](QFont& f) { f.setUnderline(on); });
}

void ZValueTypeList::setFontSize(const QString& size)
{
    bool ok = false;
    const double points = size.toDouble(&ok);
    if (!ok || points <= 0)
        return;
    changeFont(tr("Change FontSize"), FontSize, [points](QFont& f) { f.setPointSizeF(points); });
}

void ZValueTypeList::setFontFamily(const QString& family)
{
    // Capturing by reference is fine here, because changeFont calls the function before it
    // returns.
    changeFont(tr("Change Font Name"), FontFamily, [&family](QFont& f) { f.setFamily(family); });
}

// kept masks the axis that must survive and added supplies the new flag for the other one.
// Centring a row that is right-aligned and vertically centred (0x82) horizontally keeps 0x80 and
// adds 0x04, giving 0x84.
void ZValueTypeList::changeAlignment(const QString& text, int kept, int added)
{
    pushPerRow(text, [&](QStandardItem* item) {
        const int alignment = (valueRowAlignment(item) & kept) | added;
        undoStack->push(new ValueCommand(item, alignment, Alignment));
    });
}

void ZValueTypeList::setAlignLeft()
{
    changeAlignment(tr("Align Left"), Qt::AlignVertical_Mask, Qt::AlignLeft);
}

void ZValueTypeList::setAlignHCenter()
{
    changeAlignment(tr("Align Horizontal Center"), Qt::AlignVertical_Mask, Qt::AlignHCenter);
}

void ZValueTypeList::setAlignRight()
{
    changeAlignment(tr("Align Right"), Qt::AlignVertical_Mask, Qt::AlignRight);
}

void ZValueTypeList::setAlignJustify()
{
    changeAlignment(tr("Align Justify"), Qt::AlignVertical_Mask, Qt::AlignJustify);
}

void ZValueTypeList::setAlignTop()
{
    // The vertical setters keep the horizontal bits instead, so a justified row stays justified.
    changeAlignment(tr("Align Top"), Qt::AlignHorizontal_Mask, Qt::AlignTop);
}

void ZValueTypeList::setAlignVCenter()
{
    changeAlignment(tr("Align Vertical Center"), Qt::AlignHorizontal_Mask, Qt::AlignVCenter);
}

void ZValueTypeList::setAlignBottom()
{
    changeAlignment(tr("Align Bottom"), Qt::AlignHorizontal_Mask, Qt::AlignBottom);
}

void ZValueTypeList::setForegroundColor(const QColor& colour)
{
    pushPerRow(tr("Change Foreground Color"), [&](QStandardItem* item) {
        // Built on the row's present brush, so an existing pattern stays and only its colour
        // changes.
        undoStack->push(new ValueCommand(item, brushWithColor(item->data(Qt::ForegroundRole), colour), Foreground));
    });
}

void ZValueTypeList::setBackgroundColor(const QColor& colour)
{
    pushPerRow(tr("Change Background Color"), [&](QStandardItem* item) {
        undoStack->push(new ValueCommand(item, brushWithColor(item->data(Qt::BackgroundRole), colour), Background));
    });
}

void ZValueTypeList::clearColors()
{
    pushPerRow(tr("Clear Colors"), [&](QStandardItem* item) {
        // An invalid value makes the command remove the role, so the row has no colour of its own
        // any more. Both commands sit in the same macro, and one undo restores the two brushes.
        undoStack->push(new ValueCommand(item, QVariant(), Foreground));
        undoStack->push(new ValueCommand(item, QVariant(), Background));
    });
}

void ZValueTypeList::setDecoration(const QPixmap& image)
{
    pushPerRow(tr("Change Decoration Image"), [&](QStandardItem* item) {
        undoStack->push(new ZUndoValueTypeCommands<QPixmap>(item, image, DecorationImage));
    });
}

void ZValueTypeList::setDecorationSize(int width, int height, bool flag)
{
    pushPerRow(tr("Change Decoration Size"), [&](QStandardItem* item) {
        // Each row is scaled from its own source picture. A width or height of zero or less leaves
        // the row without a visible decoration.
        undoStack->push(new ZUndoValueTypeCommands<QSize>(item, QSize(width, height), flag, DecorationSize));
    });
}

// Width over height of the decoration as shown, not of its source: 48 by 32 gives 1.5. Without a
// picture the result is 0.0, which callers must not divide by.
double ZValueTypeList::decorationRatio(const QModelIndex& index) const
{
    const QPixmap shown = pixmapOf(index.data(Qt::DecorationRole));
    if (shown.isNull() || shown.height() == 0)
        return 0.0;
    return double(shown.width()) / shown.height();
}

QObject* ZValueTypeList::dropSource(const QDropEvent* event) const
{
    // Null when the drag comes from another application.
    return event->source();
}

void ZValueTypeList::dropEvent(QDropEvent* event)
{
    QObject* source = dropSource(event);
    // Drags from elsewhere copy by default, so their source keeps its rows unless Shift asks for a
    // move below.
    if (source != this && source != viewport())
        event->setDropAction(Qt::CopyAction);
    // Reset on every drop, or an earlier Alt drop would still affect this one.
    m_model->singleColumnDrop = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Compared for equality, so a combination such as Ctrl+Shift matches no branch and keeps the
    // action chosen so far.
    if (modifiers == Qt::ShiftModifier) {
        event->setDropAction(Qt::MoveAction);
    } else if (modifiers == Qt::ControlModifier) {
        event->setDropAction(Qt::CopyAction);
    } else if (modifiers == Qt::AltModifier) {
        event->setDropAction(Qt::CopyAction);
        m_model->singleColumnDrop = true;
    }
    // Must be set before the base class handles the drop, since the model asks for it through
    // isOwnDrag.
    m_dropFromSelf = source == this || source == viewport();
    const bool moving = event->dropAction() == Qt::MoveAction;
    bool removedAtSource = false;
    if (moving && !m_dropFromSelf) {
        auto* tree = qobject_cast<ZTreeView*>(source);
        auto* list = qobject_cast<ZValueTypeList*>(source);
        // The source of a drag may be a view or its viewport, so the parent is tried when the
        // object itself is neither kind of list.
        if (!tree && source)
            tree = qobject_cast<ZTreeView*>(source->parent());
        if (!list && source)
            list = qobject_cast<ZValueTypeList*>(source->parent());
        if (tree && event->mimeData()->hasFormat(QLatin1String(ZTreeModel::DataTagMimeType))) {
            // The source view removes its own selected rows, which puts the removal on that view's
            // undo stack and not on this one's. The dropped data is held by the event's mime data.
            tree->removeRow();
            removedAtSource = true;
        } else if (list && event->mimeData()->hasFormat(QLatin1String(ZTreeModel::StandardItemMimeType))) {
            list->removeRow();
            removedAtSource = true;
        }
    }
    QListView::dropEvent(event);
    // The rows have left their source already (through its undo stack): the
    // drag must not remove them a second time.
    if (moving && event->isAccepted() && (m_dropFromSelf || removedAtSource))
        event->setDropAction(Qt::CopyAction);
    // Cleared so that a later call to isOwnDrag outside a drop does not see the outcome of this
    // one.
    m_dropFromSelf = false;
}
