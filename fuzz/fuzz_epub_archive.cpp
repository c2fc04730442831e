// The EPUB book over outside bytes taken as the zip archive: open, then the
// contents and every spine file.
#include "ZEpubBook.h"
#include "ZFuzzSupport.h"
#include "ZReaderFuzz.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* buffer = new QBuffer;
    buffer->setData(reinterpret_cast<const char*>(data), qsizetype(size));
    ZEpubBook book;
    if (book.openDevice(buffer, QStringLiteral("fuzz")))
        zmWalkDocument(book);
    return 0;
}
