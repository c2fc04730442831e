#pragma once

// Picture fixtures of the item picture tests: files in every format the
// editor reads, a JPEG with an EXIF orientation, and hostile payloads (a
// PNG that declares a huge canvas, a cut JPEG, random bytes).

#include "ZTestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

namespace PictureTest {

// A w × h picture: red with a blue top-left quarter.
inline QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::blue);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A JPEG whose EXIF block asks for a quarter turn clockwise (orientation 6).
inline QByteArray jpegTurnedByExif(int w, int h)
{
    const QByteArray plain = encoded(sample(w, h), "jpeg");
    QByteArray tiff("II*\0", 4);
    auto u16 = [](QByteArray& out, quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    auto u32 = [&u16](QByteArray& out, quint32 v) {
        u16(out, quint16(v & 0xffff));
        u16(out, quint16(v >> 16));
    };
    u32(tiff, 8); // first directory
    u16(tiff, 1); // one entry
    u16(tiff, 0x0112); // orientation
    u16(tiff, 3); // SHORT
    u32(tiff, 1);
    u16(tiff, 6);
    u16(tiff, 0);
    u32(tiff, 0); // no next directory
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(app1.size() + 2);
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment += app1;
    return plain.left(2) + segment + plain.mid(2);
}

// A 40 × 20 GIF (Qt has no GIF writer): red with a blue top-left quarter.
inline QByteArray gif40x20()
{
    return QByteArray::fromHex(
        "47494638396128001400f00000ff00000000ff21f90400000000002c00000000280014000002318c8f99c0ed"
        "ff9494b0d6898fdd2d67ce7918b889136999140aa90adbba081cc91a8de7facef7fe0f0c0a87c4a2f1"
        "082a00003b");
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    quint32 length = qToBigEndian(quint32(data.size()));
    chunk.append(reinterpret_cast<const char*>(&length), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    quint32 crc = qToBigEndian(crc32(body));
    chunk.append(reinterpret_cast<const char*>(&crc), 4);
    return chunk;
}

// A PNG of a hundred bytes that declares a 50000 × 50000 RGBA canvas.
inline QByteArray pngBomb()
{
    QByteArray header;
    const quint32 side = qToBigEndian(quint32(50000));
    header.append(reinterpret_cast<const char*>(&side), 4);
    header.append(reinterpret_cast<const char*>(&side), 4);
    header.append(char(8)); // bit depth
    header.append(char(6)); // RGBA
    header.append(3, char(0));
    // A zlib stream of one empty stored block: small, valid, far too short.
    const QByteArray idat = QByteArray::fromHex("789c030000000001");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
        + pngChunk("IEND", QByteArray());
}

inline QByteArray truncatedPng()
{
    const QByteArray whole = encoded(sample(64, 48), "png");
    return whole.left(whole.size() / 2);
}

inline QByteArray truncatedJpeg()
{
    const QByteArray whole = encoded(sample(64, 48), "jpeg");
    return whole.left(whole.size() / 3);
}

inline QByteArray randomBytes(int size = 4096)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(23);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    ZTest::writeAll(path, bytes);
    return path;
}

} // namespace PictureTest
