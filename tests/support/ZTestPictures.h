#pragma once

// Pictures that declare more than they take on disk, written row by row so
// that a test never holds the decoded picture: a PNG of `width` x `height`
// in one colour (a few hundred KiB for 10000 x 10000), and the same picture
// as SVG that draws an outside file.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace ZTest {

inline QByteArray pngChunk(const char* kind, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(kind, 4) + data;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    return chunk + crc;
}

// An opaque RGB PNG, not interlaced.
inline QByteArray uniformPng(int width, int height, const QColor& colour)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bits a channel
    header[9] = 2; // RGB
    std::vector<unsigned char> row(size_t(width) * 3 + 1, 0);
    for (int x = 0; x < width; ++x) {
        row[size_t(1 + 3 * x)] = uchar(colour.red());
        row[size_t(2 + 3 * x)] = uchar(colour.green());
        row[size_t(3 + 3 * x)] = uchar(colour.blue());
    }
    z_stream stream{};
    deflateInit(&stream, 9);
    QByteArray compressed;
    std::vector<unsigned char> out(256 * 1024);
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
        + pngChunk("IEND", QByteArray());
}

// An SVG of 100 x 100 whose only content is a picture named by `href`, in
// both the old and the new spelling of the attribute.
inline QByteArray svgNaming(const QString& href)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"100\" height=\"100\"><image x=\"0\" y=\"0\" width=\"100\" height=\"100\" "
                          "xlink:href=\"%1\"/><image x=\"0\" y=\"0\" width=\"100\" height=\"100\" href=\"%1\"/></svg>")
        .arg(href.toHtmlEscaped())
        .toUtf8();
}

} // namespace ZTest
