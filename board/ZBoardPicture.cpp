#include "ZBoardPicture.h"

#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentFile.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZPictureReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The decoded pictures of one batch of placements together hold at most
// about this many pixels (a single larger one is a batch of its own).
constexpr qint64 BatchPixels = qint64(16) * 1024 * 1024;
// Threads that read the pictures of a batch.
constexpr int ReaderThreads = 4;

struct Placed
{
    QString path;
    std::shared_ptr<ZItem> item;
    QRectF rect; // in scene units
    bool block = false;
    QRectF target; // in the picture's pixels
};

// The item record of the library file at `path`, null when it is missing or
// cannot be read.
std::shared_ptr<ZItem> readRecord(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return nullptr;
    return ZItem::loadFromDir(QDir(file.absolutePath()), file.completeBaseName());
}

// The pixels placement `one` covers in the picture; one larger than the
// picture is read no larger than the picture and drawn enlarged.
QSize shownSize(const Placed& one)
{
    const QSize covered(
        std::max(1, int(std::ceil(std::min(one.target.width(), 1e6)))),
        std::max(1, int(std::ceil(std::min(one.target.height(), 1e6)))));
    return ZPictureReader::fitted(covered, QSize(ZBoardPicture::LongSide, ZBoardPicture::LongSide));
}

// What placement `one` shows of its item, read at the size it has in the
// picture: its own picture, else the one its templates give it.
QImage pictureOf(const Placed& one)
{
    QImage image = ZItem::fileTierToShow(one.path, shownSize(one));
    if (image.isNull() && !one.item->templateRef.isEmpty())
        image = one.item->effectiveImage();
    return image;
}

} // namespace

QColor ZBoardPicture::blockColour()
{
    return QColor(160, 160, 160);
}

QSize ZBoardPicture::pictureSize(const QRectF& rect)
{
    if (rect.isEmpty())
        return QSize();
    int width = LongSide;
    int height = LongSide;
    if (rect.width() > rect.height())
        height = int(std::lround(LongSide / (rect.width() / rect.height())));
    else
        width = int(std::lround(LongSide * rect.width() / rect.height()));
    return QSize(std::max(width, 1), std::max(height, 1));
}

ZBoardPicture::Result ZBoardPicture::paint(const QString& path)
{
    Result result;
    std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path, &result.error);
    if (!file)
        return result;

    // The records first: without a background the placements' bounds are
    // the board's rectangle, and without a stored size an item shows its
    // picture at the default size.
    const int longEdge = defaultItemLongEdge();
    QThreadPool readers;
    readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, ReaderThreads));
    // Each item's record once, read by the reader threads.
    QHash<QString, std::shared_ptr<ZItem>> records;
    QList<QString> paths;
    for (const ZItemPlacement& placement : std::as_const(file->placements)) {
        const QString itemPath = ZItem::libraryFilePath(placement.filename);
        if (!itemPath.isEmpty() && !records.contains(itemPath)) {
            records.insert(itemPath, nullptr);
            paths.append(itemPath);
        }
    }
    const QList<std::shared_ptr<ZItem>> read = QtConcurrent::blockingMapped<QList<std::shared_ptr<ZItem>>>(
        &readers, paths, [](const QString& itemPath) { return readRecord(itemPath); });
    for (qsizetype n = 0; n < paths.size(); ++n)
        records[paths.at(n)] = read.at(n);

    std::vector<Placed> placed;
    placed.reserve(size_t(file->placements.size()));
    QRectF bounds;
    for (const ZItemPlacement& placement : std::as_const(file->placements)) {
        Placed one;
        one.path = ZItem::libraryFilePath(placement.filename);
        one.item = records.value(one.path);
        const bool placeable = std::isfinite(placement.pos.x()) && std::isfinite(placement.pos.y())
            && std::isfinite(placement.scale) && placement.scale > 0;
        if (!one.item || !placeable) {
            ++result.leftOut;
            continue;
        }
        QSize size = placement.size;
        const bool sized = size.width() >= 1 && size.height() >= 1;
        if (!one.item->hasImage) {
            // A label alone has no size of its own in the file.
            if (!sized) {
                ++result.leftOut;
                continue;
            }
            one.block = true;
        } else if (!sized) {
            const QSize stored = ZItem::glanceFile(one.path).size;
            if (stored.isEmpty()) {
                ++result.leftOut;
                continue;
            }
            size = ZGraphicsItem::defaultDisplaySize(stored, longEdge);
        }
        one.rect = QRectF(placement.pos, QSizeF(size) * placement.scale);
        bounds |= one.rect;
        placed.push_back(std::move(one));
    }

    // The background, when it can be shown, is the board's rectangle and
    // fills the whole picture: it is read at the picture's size.
    QImage background;
    QRectF board = bounds;
    if (!file->header.bgFilename.isEmpty()) {
        const QString backgroundPath = libraryFolder(QStringLiteral("env")).filePath(file->header.bgFilename);
        const QSize declared = ZPictureReader::declaredSize(backgroundPath);
        if (!declared.isEmpty()) {
            ZPictureReader::Options options;
            options.upright = false;
            options.fitEdge = LongSide;
            background = ZPictureReader::readFile(backgroundPath, options).image;
            if (!background.isNull())
                board = QRectF(QPointF(0, 0), QSizeF(declared));
        }
    }
    const QSize size = pictureSize(board);
    if (size.isEmpty())
        return result;

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const double ratio = std::min(size.width() / board.width(), size.height() / board.height());
    const QTransform toPicture = QTransform::fromTranslate(-board.left(), -board.top()) * QTransform::fromScale(ratio, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!background.isNull())
        painter.drawImage(toPicture.mapRect(board), background);

    // What lies wholly outside the picture (beyond the background) is not read.
    const QRectF inPicture(image.rect());
    std::erase_if(placed, [&toPicture, &inPicture](Placed& one) {
        one.target = toPicture.mapRect(one.rect);
        return !one.target.intersects(inPicture);
    });

    const qsizetype total = qsizetype(placed.size());
    qsizetype next = 0;
    while (next < total) {
        // A batch of placements whose pictures together stay within the bound.
        QList<qsizetype> batch;
        qint64 pixels = 0;
        while (next < total) {
            const Placed& one = placed.at(size_t(next));
            const QSize read = one.block ? QSize(0, 0) : shownSize(one);
            const qint64 shown = qint64(read.width()) * read.height();
            if (!batch.isEmpty() && pixels + shown > BatchPixels)
                break;
            pixels += shown;
            batch.append(next++);
        }
        const QList<QImage> pictures = QtConcurrent::blockingMapped<QList<QImage>>(&readers, batch,
            [&placed](qsizetype at) {
                const Placed& one = placed.at(size_t(at));
                return one.block ? QImage() : pictureOf(one);
            });
        for (qsizetype n = 0; n < batch.size(); ++n) {
            const Placed& one = placed.at(size_t(batch.at(n)));
            const QImage& picture = pictures.at(n);
            if (picture.isNull()) {
                painter.fillRect(one.target, blockColour());
                ++result.blocks;
            } else {
                painter.drawImage(one.target, picture);
                ++result.pictures;
            }
        }
    }
    painter.end();
    result.image = std::move(image);
    return result;
}
