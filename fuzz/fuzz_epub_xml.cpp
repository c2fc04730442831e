// The container, package, navigation and NCX readers over raw XML: the
// input is split at NUL bytes into container.xml, the package, the nav
// document and the NCX, which are packed into a small archive and opened.
#include "ZEpubBook.h"
#include "ZFuzzSupport.h"
#include "ZReaderFuzz.h"

#include <QBuffer>
#include <QCoreApplication>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString names[] = {QStringLiteral("META-INF/container.xml"), QStringLiteral("OEBPS/content.opf"),
        QStringLiteral("OEBPS/nav.xhtml"), QStringLiteral("OEBPS/toc.ncx")};
    QByteArray archive;
    {
        QBuffer out(&archive);
        QuaZip zip(&out);
        if (!zip.open(QuaZip::mdCreate))
            return 0;
        for (int i = 0; i < 4 && i < parts.size(); ++i) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(names[i]), nullptr, 0, 8, 1))
                return 0;
            file.write(parts[i]);
            file.close();
        }
        zip.close();
    }
    auto* buffer = new QBuffer;
    buffer->setData(archive);
    ZEpubBook book;
    if (book.openDevice(buffer, QStringLiteral("fuzz")))
        zmWalkDocument(book);
    return 0;
}
