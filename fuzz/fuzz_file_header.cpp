#include "ZFileHeader.h"
#include "ZFuzzSupport.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QDataStream in(bytes);
    if (const auto header = ZFileHeader::read(in, ZFileHeader::MagicItem)) {
        QString s;
        in >> s;
    }
    return 0;
}
