#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// The picture of a document file: the cover stored in an EPUB or MOBI book,
// or one rendered page of a PDF. A null image when none can be had; no
// error text. No state; any thread.
class ZDocumentCover
{
public:
    ZDocumentCover() = delete;

    static QImage epub(const QString& path);
    static QImage mobi(const QString& path);
    // Page `page` (from 0) rendered with its longer side `longEdge` pixels,
    // on white.
    static QImage pdf(const QString& path, int page, int longEdge);
    // A page as a document viewer showed it, from a grab of the viewer: the
    // viewer's dark backdrop (and the page's shadow on it) cut off at every
    // edge, so that the picture holds the page alone. The grab itself when
    // no backdrop shows.
    static QImage pageAlone(const QImage& grab);

    // The same readers over an open device holding the whole file (the
    // fuzz targets feed them memory).
    static QImage epub(QIODevice* device);
    static QImage mobi(QIODevice* device);

    // The most bytes read for one archive entry or one MOBI record.
    static constexpr qint64 MaxEntryBytes = qint64(32) << 20;
};
