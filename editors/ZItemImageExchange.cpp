// The item picture and the desktop: drops on the preview and on the target
// field, and the preview's menu to copy, paste and save the picture.

#include "ZAtomicFile.h"
#include "ZCaptureSources.h"
#include "ZIconUtils.h"
#include "ZImageSuffix.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureDataCopy.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"
#include "ZTurns.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <tuple>
#include <utility>

namespace {

// The local file a drag's text names as a URL; empty when it names none.
QString localFileOf(const QMimeData* data)
{
    // QMimeData also reports text for a drag that carries just URLs, so files from a file manager
    // pass this test.
    if (!data || !data->hasText())
        return QString();
    return QUrl(data->text().trimmed(), QUrl::TolerantMode).toLocalFile();
}

} // namespace

// Connects the capture sources to their handlers and routes events of the target field and the
// preview through eventFilter. Both sources are optional.
void ZNewItemMainWindow::setUpPictureExchange()
{
    // The unique connection keeps a repeated call from doubling the handler. On a second delivery
    // the pending kind would already be None, and a cover would be applied without waiting for the
    // user's choice.
    if (thumbnailGenerator)
        connect(thumbnailGenerator, &ZThumbnailSource::captured, this, &ZNewItemMainWindow::onThumbnailCaptured,
            Qt::UniqueConnection);
    if (frameGrabber)
        connect(frameGrabber, &ZMediaFrameSource::grabbed, this, &ZNewItemMainWindow::onMediaFrameGrabbed,
            Qt::UniqueConnection);
    for (QWidget* widget : {static_cast<QWidget*>(settingsWidget->itemTargetPath_lineEdit),
             static_cast<QWidget*>(settingsWidget->itemImage_label)}) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }
}

// Handles events for the form, the reader window, the target field and the preview. Returning true
// keeps an event from the watched widget; what is not handled goes to the base class. The pointer
// tests come first because events can arrive while a member is still unset.
bool ZNewItemMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only notes the request and falls through, as the form must still receive it to lay itself
    // out.
    if (settingsWidget && watched == settingsWidget && event->type() == QEvent::LayoutRequest)
        scheduleFormGrowth();
    if (epubCaptureWindow && watched == epubCaptureWindow && event->type() == QEvent::Close) {
        // finishReaderCapture hides the window and schedules its deletion, so the event stops here
        // and the window does not go through its own closing as well.
        finishReaderCapture();
        event->accept();
        return true;
    }
    if (settingsWidget && watched == settingsWidget->itemTargetPath_lineEdit) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData()->hasText())
                drag->acceptProposedAction();
            // Returned whether or not the drag was accepted, so that the line edit's own drop
            // handling does not insert the text at the cursor.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasText())
                return true;
            drop->acceptProposedAction();
            const QString path = localFileOf(drop->mimeData());
            if (!path.isEmpty()) {
                settingsWidget->itemTargetPath_lineEdit->setText(path);
                // The type controls depend on the target, so they are refreshed after the new path
                // is in the field.
                targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
            }
            return true;
        }
    }
    if (settingsWidget && watched == settingsWidget->itemImage_label) {
        switch (event->type()) {
        case QEvent::ContextMenu:
            showPreviewMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::Drop:
            dropOnPreview(static_cast<QDropEvent*>(event));
            return true;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            const QMimeData* data = drag->mimeData();
            // The same test as in dropOnPreview. A drag that is not accepted on entry brings no
            // drop, so the two tests must stay alike.
            if (ZPictureReader::hasPicture(data) || isImageSuffix(QFileInfo(localFileOf(data)).suffix()))
                drag->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return ZDatatagEditorMainWindow::eventFilter(watched, event);
}

// Takes picture data or an image file. The decision here rests on the offered formats and the file
// suffix; whether the content decodes shows later, on the pool.
void ZNewItemMainWindow::dropOnPreview(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QString path = localFileOf(data);
    const bool imageFile = isImageSuffix(QFileInfo(path).suffix());
    const bool carriesPicture = ZPictureReader::hasPicture(data);
    if (!carriesPicture && !imageFile)
        return;
    event->acceptProposedAction();
    // Picture data is read first, as it is what a browser drags; a picture
    // that does not decode is refused with the reader's reason, like a file.
    // The drop's data goes with the event: its picture is copied for the pool.
    const std::shared_ptr<const QMimeData> dropped
        = carriesPicture ? ZPictureReader::copyPictureData(data) : std::shared_ptr<const QMimeData>();
    readLater(
        [dropped, path = imageFile ? path : QString()] { return ZPictureReader::readCopiedOrFile(dropped, path); },
        [this, source = imageFile ? path : tr("(dropped picture data)")](const ZPictureReader::Result& picture) {
            if (picture.image.isNull()) {
                ZPrompt::warning(this, tr("Image Load Failed"),
                    tr("Could not load the dropped image:\n%1\n\nReason: %2\n\nThe file may be corrupt or truncated — "
                       "for example, an incomplete PNG missing its end-of-file marker.")
                        .arg(source, picture.error));
                return;
            }
            takePicture(QPixmap::fromImage(picture.image));
        });
}

// exec() blocks until the menu closes and the chosen action has run, so the menu can live on the
// stack. Copy and paste are enabled by the state at opening.
void ZNewItemMainWindow::showPreviewMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("content_copy")), tr("Copy Image"));
    copy->setEnabled(!itemPixmap.isNull());
    QAction* paste = menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("content_paste")), tr("Paste Image"));
    paste->setEnabled(ZPictureReader::hasPicture(QGuiApplication::clipboard()->mimeData()));
    QAction* save = menu.addAction(ZIconUtils::loadSvgIcon(QStringLiteral("save")), tr("Save Image"));
    connect(copy, &QAction::triggered, this, &ZNewItemMainWindow::copyImage);
    connect(paste, &QAction::triggered, this, &ZNewItemMainWindow::pasteImage);
    connect(save, &QAction::triggered, this, &ZNewItemMainWindow::saveImage);
    menu.exec(globalPos);
}

void ZNewItemMainWindow::copyImage()
{
    if (!itemPixmap.isNull())
        QGuiApplication::clipboard()->setPixmap(itemPixmap, QClipboard::Clipboard);
}

// The clipboard belongs to the GUI thread and may change at once, so its picture data is copied
// here. The shared pointer held by the work function keeps that copy alive until it has been read.
void ZNewItemMainWindow::pasteImage()
{
    const std::shared_ptr<const QMimeData> pasted
        = ZPictureReader::copyPictureData(QGuiApplication::clipboard()->mimeData());
    readLater([pasted] { return ZPictureReader::readMimeData(pasted.get()); },
        [this](const ZPictureReader::Result& picture) {
            if (picture.image.isNull()) {
                ZPrompt::warning(this, tr("Image Load Failed"),
                    tr("Could not load the pasted image.\n\nReason: %1").arg(picture.error));
                return;
            }
            takePicture(QPixmap::fromImage(picture.image));
        });
}

// Saves in three steps: choose the path, encode into memory, then write the file in one go. A
// failure in the later two leaves its reason in error and ends at the shared warning, while a
// cancelled dialog or a refused overwrite ends silently.
void ZNewItemMainWindow::saveImage()
{
    const QString path = ZPrompt::saveFileName(this, tr("Save Image"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        tr("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)"), false);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)
        && ZPrompt::question(this, QStringLiteral("Do you want to overwrite?"),
               QStringLiteral("The file: ") + path + QStringLiteral(" already exists. Would you like to overwrite?"),
               ZPrompt::Buttons(ZPrompt::Yes | ZPrompt::No))
            != ZPrompt::Yes)
        return;

    // Encoded in memory first, so a picture the format cannot take never
    // touches an existing file.
    QString error;
    QByteArray bytes;
    if (itemPixmap.isNull()) {
        // The format comes from the suffix, "png" for "cat.png", because the writer works on a
        // buffer and has no file name to judge by.
        error = tr("The item has no picture.");
    } else if (const QByteArray format = QFileInfo(path).suffix().toLocal8Bit(); format.isEmpty()) {
        error = tr("The file name has no picture format suffix.");
    } else {
        // Encoded on the pool, the window waiting: a large picture at full
        // quality takes a while.
        const QPointer<ZNewItemMainWindow> self(this);
        std::tie(bytes, error) = ZTurns::waitedResult(ZTurns::onPool<std::pair<QByteArray, QString>>(
            [image = itemPixmap.toImage(), format] {
                QByteArray encoded;
                QBuffer buffer(&encoded);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, format);
                writer.setQuality(100);
                // A failed write returns no bytes along with the writer's reason, so half-encoded
                // data does not reach the file step.
                if (!writer.write(image))
                    return std::pair{QByteArray(), writer.errorString()};
                return std::pair{encoded, QString()};
            },
            ZTurns::UserWaitsPriority));
        // The editor may be destroyed during the wait. The check comes before members are used
        // again or a warning gets this window as its parent.
        if (!self)
            return;
    }
    if (error.isEmpty()) {
        // A write that takes fewer bytes than were encoded counts as failed. The reason goes into
        // error for the warning below.
        if (writeFileAtomically(
                path, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); }, &error))
            return;
    }
    ZPrompt::warning(this, tr("Save Image Failed"), tr("Could not save the image to:\n%1\n\n%2").arg(path, error));
}
