#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>

#include "ZPictureReader.h"

// The pictures that stand for JSON Canvas content on a board: Markdown cards,
// translucent group frames and the dotted board background, plus the canvas
// colour attribute read as a colour. Static functions, no state; each call
// draws a new image in the current theme's colours. Any thread, with an
// application object (rich text layout uses the application's fonts).
class ZCanvasImages
{
public:
    ZCanvasImages() = delete;

    // "1" to "6" (trimmed) are the format's six preset colours; a text
    // beginning with "#" is parsed as a colour; anything else is invalid.
    static QColor canvasColor(const QString& code);
    // 2048 over the longer side (below 2 counts as 1), kept within 1 to 4.
    static double renderScale(const QSize& size);
    // A card draws at most this much of its text (more never fits on it).
    static constexpr int MaxCardCharacters = 32 * 1024;
    // Picture files a canvas names are read up to this size.
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

    // A rounded card of at least 24 x 24 logical units showing the Markdown,
    // tinted and outlined in the canvas colour when the code names one. The
    // pictures the Markdown shows are drawn when they are files inside
    // `pictureFolder` (relative addresses start there); no folder, no pictures.
    static QImage markdownCard(
        const QString& markdown, const QSize& size, const QString& colorCode, const QString& pictureFolder = QString());
    // An item made from a canvas text node (or Markdown file node).
    static bool isCanvasCard(const QHash<QString, QVariant>& settings, const QString& targetPath);
    // The card of the Markdown file's text; null when it cannot be read.
    static QImage cardForItem(const QString& markdownPath, const QSize& size, const QHash<QString, QVariant>& settings);
    // A canvas group: faint tint, coloured outline and, when `imagePath`
    // reads, the image inside ("repeat" tiles, "ratio" fits, else covers).
    static QImage frame(const QSize& size, const QString& colorCode, const QString& imagePath, const QString& fillMode);
    // Opaque dots on a 24-unit grid, exactly `size` pixels.
    static QImage background(const QSize& size);

    // Whether `path` names a regular file once links are followed (not a
    // device, a pipe or a folder).
    static bool isRegularFile(const QString& path);
    // At most `maxBytes` of a regular file; null for anything else or a
    // failed read. `whole`, when given, tells whether the file ended there.
    static QByteArray readRegularFile(const QString& path, qint64 maxBytes, bool* whole = nullptr);
    // The picture of a regular file of at most MaxPictureBytes, turned as
    // its own orientation says, through the bounded picture reader: no
    // larger than `fitEdge` on its long side (0: its own size), an SVG
    // without what it names outside itself. `bytes`, when given, gets the
    // file's bytes.
    static ZPictureReader::Result readPicture(const QString& path, int fitEdge, QByteArray* bytes = nullptr);
    // Whether a regular file's first bytes (and its suffix) say it is a picture.
    static bool isPictureFile(const QString& path);
};
