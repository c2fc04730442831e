#include "ZPictureSourceSetup.h"

#include "Z3dWindow.h"
#include "ZBoardPicture.h"
#include "ZCanvasImages.h"
#include "ZCaptureServices.h"
#include "ZEpubWindow.h"
#include "ZGraphicsItem.h"
#include "ZImageSearchDialog.h"
#include "ZMetaFetcher.h"
#include "ZPictureSources.h"
#include "ZPlayerWindow.h"
#include "ZWebWindow.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrentRun>

void zmRegisterPictureSources()
{
    ZPictureSources::Table& sources = ZPictureSources::table();

    // Made from the board's file on the pool; a missing or damaged file is
    // no picture, not a question for the user.
    sources.environmentImage = [](const QString& path, QObject* context, ZPictureSources::PictureDone done) {
        auto* watcher = new QFutureWatcher<QImage>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            done(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path] {
            return QFileInfo(path).isFile() ? ZBoardPicture::paint(path).image : QImage();
        }));
    };

    sources.webVideo = [](QWidget* parent, const QUrl& url, const QRect& geometry, ZPictureSources::FrameAt done) {
        auto* window = new ZWebWindow(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setCaptureMode(true);
        QObject::connect(window, &ZWebWindow::frameCaptured, parent,
            [done](const QPixmap& frame, qint64 seconds) { done(frame, seconds); });
        window->setGeometry(geometry);
        window->loadUrl(url, false, false);
        return static_cast<QWidget*>(window);
    };

    sources.reader = [](QWidget* parent, const QString& path) {
        auto* window = new ZEpubWindow(parent);
        // Picking a picture never moves the user's reading place.
        window->setPickingCapture(true);
        window->openBook(path, {});
        ZPictureSources::ReaderCapture capture;
        capture.window = window;
        capture.spineIndex = [window] { return window->currentSpineIndex(); };
        capture.scrollFraction = [window] { return window->currentScrollFraction(); };
        capture.grab = [window] { return window->grabContentPixmap(); };
        return capture;
    };

    sources.model3d = [](QWidget* parent, const QString& path, const QMap<QString, QVariant>& camera,
                          ZPictureSources::ViewAt done) {
        auto* window = new Z3dWindow(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->captureMode = true;
        QObject::connect(window, &Z3dWindow::frameCaptured, parent,
            [done](const QImage& image, const QVariantMap& view) { done(image, view); });
        window->openFile(path, camera);
        return static_cast<QWidget*>(window);
    };

    sources.player = [](QWidget* parent, const QString& path, qint64 startMs, ZPictureSources::FrameAt done) {
        auto* window = new ZPlayerWindow(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setCaptureMode(true);
        QObject::connect(window, &ZPlayerWindow::frameCaptured, parent,
            [done](const QPixmap& frame, qint64 positionMs) { done(frame, positionMs); });
        window->setClipMode(startMs, -1);
        window->openFile(path, {});
        window->launch();
        return static_cast<QWidget*>(window);
    };

    sources.isCanvasCard = &ZCanvasImages::isCanvasCard;
    sources.canvasCard = &ZCanvasImages::cardForItem;
    sources.graphicSize = [](ZGraphicsItem* graphic) { return graphic ? graphic->displaySize() : QSize(); };

    sources.favicons = [](QObject* parent) -> ZFaviconSource* { return new ZFaviconFetcher(parent); };
    sources.thumbnails = [](QObject* parent) -> ZThumbnailSource* { return new ZThumbnailGenerator(parent); };
    sources.mediaFrames = [](QObject* parent) -> ZMediaFrameSource* { return new ZMediaFrameGrabber(parent); };

    sources.contentTypeForTarget = &ZMetaFetcher::contentTypeForTarget;
    sources.imageSearch
        = [](const QString& title, const QString& contentType, QWidget* parent) -> std::optional<QPixmap> {
        ZImageSearchDialog dialog(title, contentType, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.chosenImage().isNull())
            return std::nullopt;
        return dialog.chosenImage();
    };
}
