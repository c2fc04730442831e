#pragma once

// The cover fuzz targets' one step: outside bytes taken as the whole book
// file, handed to one cover reader.
#include "ZFuzzSupport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

inline void zmStartCoverFuzz()
{
    zmStartFuzzApplication<QGuiApplication>();
    zmSilenceQtMessages();
}

inline int zmFuzzCover(QImage (*read)(QIODevice*), const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage cover = read(&buffer);
    (void)cover.isNull();
    return 0;
}
