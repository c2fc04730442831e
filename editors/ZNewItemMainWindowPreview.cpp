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

void ZNewItemMainWindow::autoFillEnvImage()
{
    const QString target = substituted(settingsWidget->itemTargetPath_lineEdit->text());
    const QString inEnv = dataSubDir(QStringLiteral("env")).filePath(QFileInfo(target).fileName());
    const QString path = QFileInfo::exists(target) ? target : inEnv;
    QFile file(path);
    if (target.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QPixmap picture;
    QDataStream stream(&file);
    if (const auto header = ZEnvironmentSerializer::readHeader(stream)) {
        const QString background = QFileInfo(header->bgFilename).fileName();
        if (!background.isEmpty() && ZPathUtils::isSafeFileName(background)) {
            picture = QPixmap::fromImage(
                ZPictureReader::readFile(dataSubDir(QStringLiteral("env")).filePath(background)).image);
        }
    }
    if (picture.isNull())
        picture = envPlaceholderPixmap();
    itemPixmap = picture;
    imageChanged = true;
    encodePictureLater();
    updatePreviewPixmap();
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    updateSidebarImageStatus();
    setWindowModified(true);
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
