// The DataTag tree view's clipboard: rows, values and pictures.
#include "ZTreeView.h"

#include "ZPictureDataCopy.h"
#include "ZPictureReader.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZUndoCellCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QUndoStack>
#include <QUrl>

namespace {

// The suffix is lowered before the lookup, so "photo.PNG" counts as a picture; a name without a
// suffix does not.
bool isPictureSuffix(const QString& suffix)
{
    static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("svg")};
    return suffixes.contains(suffix.toLower());
}

// Either format is enough. paste() asks twice: to keep row payloads out of its text branch, and to
// stop before it opens an undo step for a payload it cannot take.
bool carriesRows(const QMimeData* data)
{
    return data->hasFormat(QString::fromLatin1(ZTreeModel::DataTagMimeType))
        || data->hasFormat(QString::fromLatin1(ZTreeModel::StandardItemMimeType));
}

// The one local picture file the payload names, by suffix; empty otherwise.
QString pictureFileOf(const QMimeData* data)
{
    if (!data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    // Two picture files at once, or a web address, give an empty path and so no picture.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    const QFileInfo info(path);
    // Only a regular file: a device or pipe named like a picture would
    // block the reader.
    return isPictureSuffix(info.suffix()) && info.isFile() ? path : QString();
}

} // namespace

// Looks only at what the payload offers, not at whether it can be decoded, so callers still test
// the pixmap they get for null. Null data gives false.
bool ZTreeView::carriesPicture(const QMimeData* data)
{
    return data && (ZPictureReader::hasPicture(data) || !pictureFileOf(data).isEmpty());
}

// Returns a null pixmap for null data, for a payload without a picture and for a failed read.
// Callers guard the view with a QPointer across this call and must test it before touching a
// member again.
QPixmap ZTreeView::pixmapFromMimeData(const QMimeData* data)
{
    if (!data)
        return QPixmap();
    // The payload stays with the window's thread: its picture is copied out.
    const std::shared_ptr<const QMimeData> offered
        = ZPictureReader::hasPicture(data) ? ZPictureReader::copyPictureData(data) : nullptr;
    const QString path = pictureFileOf(data);
    if (!offered && path.isEmpty())
        return QPixmap();
    // The lambda captures the shared copy and the path by value, so it refers neither to the
    // payload nor to this frame.
    const ZPictureReader::Result read
        = ZPictureReader::readWaiting([offered, path] { return ZPictureReader::readCopiedOrFile(offered, path); });
    return QPixmap::fromImage(read.image);
}

void ZTreeView::copyRow()
{
    treeModel()->replaceOnDrop = false;
    // The clipboard takes ownership of the payload. When the model returns none, the old clipboard
    // content stays.
    if (QMimeData* data = model()->mimeData(selectedIndexes()))
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ZTreeView::copyItem()
{
    // copyRow() clears replaceOnDrop, so the flag must be set after this call. The payload is the
    // same as for a copied row; only the later paste() differs.
    copyRow();
    treeModel()->replaceOnDrop = true;
}

void ZTreeView::cutRow()
{
    treeModel()->replaceOnDrop = false;
    // The macro makes the cut one undo step. The payload is built before removeRow(), while the
    // selection still names the rows; undoing does not bring back the old clipboard content.
    undoStack()->beginMacro(tr("Cut Row"));
    if (QMimeData* data = model()->mimeData(selectedIndexes()))
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    removeRow();
    undoStack()->endMacro();
}

void ZTreeView::copyValue()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    QString text = current.data(Qt::DisplayRole).toString();
    // A cell that displays no text still gives its stored value.
    if (text.isEmpty())
        text = current.data(Qt::EditRole).toString();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void ZTreeView::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;

    // A picture is tried first, then plain text, then rows. A picture that turns out null falls
    // through to the other two.
    if (carriesPicture(data)) {
        const QPointer<ZTreeView> self(this);
        const QPixmap picture = pixmapFromMimeData(data);
        if (!self)
            return;
        if (!picture.isNull()) {
            setDecoration(picture);
            return;
        }
    }

    if (data->hasText() && !carriesRows(data)) {
        const QModelIndex current = selectionModel()->currentIndex();
        if (!current.isValid())
            return;
        // Text goes into the value column: with column 0 of a row current, the target is column 1
        // of that same row.
        const QModelIndex target = current.column() == 1 ? current : current.siblingAtColumn(1);
        if (editableIndexes({target}).isEmpty())
            return;
        // The command takes an index of the tree model, hence toModel(). push() runs its redo(),
        // which is what writes the value.
        auto* command = new ZUndoSetDataCommand(toModel(target), Qt::EditRole, QVariant(data->text()), treeModel());
        command->setText(tr("Paste Value Text"));
        undoStack()->push(command);
        return;
    }

    // Nothing the tree could take: no step in the history.
    if (!carriesRows(data))
        return;
    const QModelIndex current = selectionModel()->currentIndex();
    // Opened only after the checks above, since even an empty macro adds a step to the history. In
    // the calls below, row and column -1 mean on the cell itself, while a current row 2 inserts at
    // row 3 under the same parent.
    undoStack()->beginMacro(tr("Paste Item(s)"));
    // Replacing needs a current cell; without one the rows are inserted at
    // the top.
    if (treeModel()->replaceOnDrop && current.isValid())
        model()->dropMimeData(data, Qt::CopyAction, -1, -1, current);
    else if (current.isValid())
        model()->dropMimeData(data, Qt::CopyAction, current.row() + 1, current.column(), current.parent());
    else
        model()->dropMimeData(data, Qt::CopyAction, 0, -1, QModelIndex());
    undoStack()->endMacro();
}
