#pragma once

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;
class QWidget;
class ZFaviconSource;
class ZGraphicsItem;
class ZMediaFrameSource;
class ZThumbnailSource;

// The picture sources of the item editor that live in higher layers: the
// picture of another board, the capture windows of the viewers, canvas cards, the
// online image search and the capture services (ZCaptureSources.h). The program fills the table once at start-up (tests
// fill it with doubles); an empty entry means the source is not available,
// and the editor then does nothing for it. GUI thread only.
namespace ZPictureSources {

// A frame and its position (milliseconds for the player, whole seconds for
// the web video window).
using FrameAt = std::function<void(const QPixmap& frame, qint64 position)>;
// A picture made off the GUI thread, handed over on it.
using PictureDone = std::function<void(const QImage& picture)>;
// A picture of a 3D view and its camera.
using ViewAt = std::function<void(const QImage& image, const QMap<QString, QVariant>& camera)>;

// An open reader window and the questions asked of it when it closes.
struct ReaderCapture
{
    QWidget* window = nullptr;
    std::function<int()> spineIndex;
    std::function<double()> scrollFraction;
    std::function<QPixmap()> grab;
};

struct Table
{
    // The picture of the environment at `path` (longer side 1920), made off
    // the GUI thread: `done` gets it later on the GUI thread, unless
    // `context` is gone by then; null when the file cannot be read or the
    // board shows nothing.
    std::function<void(const QString& path, QObject* context, PictureDone done)> environmentImage;
    // A web video window in capture mode, a child of `parent` that deletes
    // itself on close, placed at `geometry` and loading `url`; `done` gets
    // the frame and the player's second (-1 unknown).
    std::function<QWidget*(QWidget* parent, const QUrl& url, const QRect& geometry, FrameAt done)> webVideo;
    // The media player in capture mode from `startMs`, deleting itself on
    // close; `done` gets a non-null frame and its position in milliseconds.
    std::function<QWidget*(QWidget* parent, const QString& path, qint64 startMs, FrameAt done)> player;
    // The 3D viewer in capture mode, deleting itself on close, opened at
    // `camera`; `done` gets the view and its camera when it closes.
    std::function<QWidget*(QWidget* parent, const QString& path, const QMap<QString, QVariant>& camera, ViewAt done)>
        model3d;
    // A reader window (a child of `parent`, not yet shown) on the book at `path`.
    std::function<ReaderCapture(QWidget* parent, const QString& path)> reader;
    // Whether the item settings mark a canvas text card, and its picture
    // rendered from the Markdown file at `size` (null when unreadable).
    std::function<bool(const QHash<QString, QVariant>& settings, const QString& path)> isCanvasCard;
    std::function<QImage(const QString& path, const QSize& size, const QHash<QString, QVariant>& settings)> canvasCard;
    // The size a board graphic has on its board.
    std::function<QSize(ZGraphicsItem* graphic)> graphicSize;
    // The content kind ("book", "music", "movie", "tv", "game", "auto") for
    // an item's target, type, keywords and role.
    std::function<QString(const QString& target, const QString& type, const QString& keywords, const QString& role)>
        contentTypeForTarget;
    // The modal image search; the picture chosen, or nothing when cancelled.
    std::function<std::optional<QPixmap>(const QString& title, const QString& contentType, QWidget* parent)>
        imageSearch;
    // The editor's own capture services, children of `parent`: the target's
    // icon, pictures of pages, videos and books, and media frames.
    std::function<ZFaviconSource*(QObject* parent)> favicons;
    std::function<ZThumbnailSource*(QObject* parent)> thumbnails;
    std::function<ZMediaFrameSource*(QObject* parent)> mediaFrames;
};

Table& table();

} // namespace ZPictureSources
