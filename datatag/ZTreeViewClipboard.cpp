// The DataTag tree view's clipboard: rows, values and pictures.
#include "ZTreeView.h"

#include "ZPictureReader.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZUndoCellCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>

namespace {

bool isPictureSuffix(const QString& suffix)
{
    static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("svg")};
    return suffixes.contains(suffix.toLower());
}

bool carriesRows(const QMimeData* data)
{
    return data->hasFormat(QString::fromLatin1(ZTreeModel::DataTagMimeType))
        || data->hasFormat(QString::fromLatin1(ZTreeModel::StandardItemMimeType));
}

} // namespace

QPixmap ZTreeView::pixmapFromMimeData(const QMimeData* data)
{
    if (!data)
        return QPixmap();
    if (data->hasImage()) {
        const QVariant value = data->imageData();
        const QImage image
            = value.typeId() == QMetaType::QPixmap ? value.value<QPixmap>().toImage() : value.value<QImage>();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.size() == 1 && urls.first().isLocalFile()) {
            const QString path = urls.first().toLocalFile();
            const QFileInfo info(path);
            // Only a regular file: a device or pipe named like a picture
            // would block the reader.
            if (isPictureSuffix(info.suffix()) && info.isFile()) {
                const QPixmap picture = QPixmap::fromImage(ZPictureReader::readFile(path).image);
                if (!picture.isNull())
                    return picture;
            }
        }
    }
    return QPixmap();
}

void ZTreeView::copyRow()
{
    treeModel()->replaceOnDrop = false;
    if (QMimeData* data = model()->mimeData(selectedIndexes()))
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ZTreeView::copyItem()
{
    copyRow();
    treeModel()->replaceOnDrop = true;
}

void ZTreeView::cutRow()
{
    treeModel()->replaceOnDrop = false;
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
    if (text.isEmpty())
        text = current.data(Qt::EditRole).toString();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void ZTreeView::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;

    const QPixmap picture = pixmapFromMimeData(data);
    if (!picture.isNull()) {
        setDecoration(picture);
        return;
    }

    if (data->hasText() && !carriesRows(data)) {
        const QModelIndex current = selectionModel()->currentIndex();
        if (!current.isValid())
            return;
        const QModelIndex target = current.column() == 1 ? current : current.siblingAtColumn(1);
        if (editableIndexes({target}).isEmpty())
            return;
        auto* command = new ZUndoSetDataCommand(toModel(target), Qt::EditRole, QVariant(data->text()), treeModel());
        command->setText(tr("Paste Value Text"));
        undoStack()->push(command);
        return;
    }

    // Nothing the tree could take: no step in the history.
    if (!carriesRows(data))
        return;
    const QModelIndex current = selectionModel()->currentIndex();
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
