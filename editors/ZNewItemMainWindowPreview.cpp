// The item editor's picture preview: fitted to its place, badged with the
// target type, and an environment's background or placeholder picture.

#include "ZEnvironmentSerializer.h"
#include "ZIconUtils.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPathUtils.h"
#include "ZPictureReader.h"

#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace ZNewItemTypes;

QPixmap ZNewItemMainWindow::envPlaceholderPixmap() const
{
    QPixmap canvas(512, 384);
    canvas.fill(QColor(60, 70, 80));
    const QPixmap tile = ZIconUtils::zelmorTypeIcon(QStringLiteral("file"), QStringLiteral("env"));
    if (tile.isNull())
        return canvas;
    const QPixmap scaled = tile.scaled(QSize(160, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap((512 - scaled.width()) / 2, (384 - scaled.height()) / 2, scaled);
    return canvas;
}

namespace {

// The background picture of the environment file at `path`, read whole
// from `envDir`: null without one or when it does not decode; an error
// when the environment itself cannot be read. Any thread.
ZPictureReader::Result envBackground(const QString& path, const QDir& envDir)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ZPictureReader::Result none;
        none.error = file.errorString();
        return none;
    }
    QDataStream stream(&file);
    if (const auto header = ZEnvironmentSerializer::readHeader(stream)) {
        const QString background = QFileInfo(header->bgFilename).fileName();
        if (!background.isEmpty() && ZPathUtils::isSafeFileName(background)) {
            ZPictureReader::Result read = ZPictureReader::readFile(envDir.filePath(background));
            if (!read.image.isNull())
                return read;
        }
    }
    return {};
}

} // namespace

void ZNewItemMainWindow::autoFillEnvImage()
{
    const QString typed = settingsWidget->itemTargetPath_lineEdit->text();
    const QString target = substituted(typed);
    if (target.isEmpty())
        return;
    const QDir envDir = dataSubDir(QStringLiteral("env"));
    const QString path = QFileInfo::exists(target) ? target : envDir.filePath(QFileInfo(target).fileName());
    if (!QFileInfo(path).isFile())
        return;
    setWindowModified(true);
    // The form refreshes again when its target is set: one read is enough.
    if (m_pictureRead && m_envPictureTarget == path)
        return;
    readLater([path, envDir] { return envBackground(path, envDir); },
        [this, typed](const ZPictureReader::Result& read) {
            m_envPictureTarget.clear();
            // Not when the item was given a picture or another target meanwhile.
            if (!itemPixmap.isNull() || settingsWidget->itemTargetPath_lineEdit->text() != typed
                || (read.image.isNull() && !read.error.isEmpty()))
                return;
            itemPixmap = read.image.isNull() ? envPlaceholderPixmap() : QPixmap::fromImage(read.image);
            imageChanged = true;
            encodePictureLater();
            updatePreviewPixmap();
            // The picture's coming is no edit of its own: the form is as
            // modified as it was.
            const bool modified = isWindowModified();
            targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
            setWindowModified(modified);
            updateSidebarImageStatus();
        });
    m_envPictureTarget = path;
}

void ZNewItemMainWindow::redrawTypeIcon()
{
    if (itemPixmap.isNull())
        return;
    QPixmap shown = scaledPreview();
    if (shown.isNull() || shown.width() <= 0 || shown.height() <= 0)
        return;
    if (!typeBadgePixmap.isNull()) {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(0, 0, typeBadgePixmap.scaled(QSize(48, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    settingsWidget->itemImage_label->setPixmap(shown);
}

QPixmap ZNewItemMainWindow::scaledPreview() const
{
    QSize target = pictureFit(itemPixmap.size());
    const QSize room = settingsWidget->itemImage_label->size();
    if (room.width() < target.width() || room.height() < target.height())
        target = target.scaled(room, Qt::KeepAspectRatio);
    if (target.isEmpty())
        return {};
    return itemPixmap.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ZNewItemMainWindow::updatePreviewPixmap()
{
    if (itemPixmap.isNull())
        return;
    settingsWidget->itemImage_label->setPixmap(scaledPreview());
}
