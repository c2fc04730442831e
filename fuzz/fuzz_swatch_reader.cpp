// The palette's swatch file reader over outside bytes.
#include "ZFuzzSupport.h"
#include "ZSwatchFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto colours = ZSwatchFile::read(&buffer);
    if (colours) {
        // What was accepted holds whole colours only.
        if (quint64(colours->size()) * ZSwatchFile::ColourBytes + 12 > quint64(size))
            __builtin_trap();
        for (const QColor& colour : *colours)
            (void)colour.rgba();
    }
    return 0;
}
