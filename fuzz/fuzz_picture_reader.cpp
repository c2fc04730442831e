// The picture reader over clipboard and drop payloads: arbitrary bytes under
// one of the image types a drag or the clipboard offers (the first byte
// picks it, and the size the picture is read to fit), read as the item
// editor reads a paste or a drop and as tiers and canvas pictures are read
// to their size. Every picture it gives back stays within the reader's
// allocation limit and the size asked; the reader decides the format from
// the bytes, so drawings (SVG, compressed or not) are read under any type.
#include "ZFuzzSupport.h"
#include "ZPictureReader.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A lower limit than the program's keeps each run small; the checks the
// reader makes are the same.
constexpr int FuzzAllocationLimitMb = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    zmStartFuzzApplication<QGuiApplication>();
    ZPictureReader::setProcessLimit(FuzzAllocationLimitMb);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const formats[]
        = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff", "image/webp", "image/x-unknown"};
    constexpr int formatCount = int(sizeof(formats) / sizeof(formats[0]));
    const char* format = formats[data[0] % formatCount];
    static const int fits[] = {0, 64, 400, 2048};
    const int fitEdge = fits[(data[0] / formatCount) % 4];
    QMimeData mime;
    mime.setData(QString::fromLatin1(format), QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const ZPictureReader::Result result
        = ZPictureReader::readMimeData(&mime, {.capMb = FuzzAllocationLimitMb, .fitEdge = fitEdge});
    if (result.image.isNull()) {
        if (result.error.isEmpty())
            zmFuzzFail("a refusal without a reason");
        return 0;
    }
    if (result.image.sizeInBytes() > qsizetype(FuzzAllocationLimitMb) * 1024 * 1024)
        zmFuzzFail("a picture above the allocation limit");
    if (fitEdge > 0 && (result.image.width() > fitEdge || result.image.height() > fitEdge))
        zmFuzzFail("a picture larger than the size asked");
    return 0;
}
