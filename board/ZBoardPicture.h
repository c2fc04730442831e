#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

// The picture of a board that no window shows (an environment item's
// picture), made from the board's file without building a board: the
// background and each placement's picture, bottom-most first, in one
// picture whose longer side is LongSide pixels. Each picture is read from
// its file at the size it takes in that picture (an item file's smallest
// tier that is large enough, the background decoded scaled down), so no
// more than the finished picture and a few placements' pictures are held
// at once. A placement whose item has no picture to show (an inline board,
// a picture that cannot be read) is a flat block of its size; an item file
// that is missing or unreadable is left out, as the board leaves it out.
// Labels, badges and glows are not drawn: at the scale of a board's picture
// their text is too small to read.
// Any thread (QImage only); a large board takes a second or more, so the
// program makes it on the thread pool.
namespace ZBoardPicture {

constexpr int LongSide = 1920;

// The colour of a placement drawn as a block.
QColor blockColour();

// The size of the picture of a board whose scene is `rect`: the longer side
// LongSide, the other in proportion (at least 1); empty for an empty `rect`.
QSize pictureSize(const QRectF& rect);

struct Result
{
    // 32-bit ARGB, transparent where neither background nor placement
    // lies; null when the file cannot be read or the board shows nothing.
    QImage image;
    // The file's reason when it could not be read.
    QString error;
    // Placements drawn from their picture, as blocks, and left out.
    qsizetype pictures = 0;
    qsizetype blocks = 0;
    qsizetype leftOut = 0;
};

// The picture of the environment file at `path`. Reads the item files and
// pictures on the calling thread and a few threads of its own.
Result paint(const QString& path);

} // namespace ZBoardPicture
