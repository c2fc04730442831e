// Bytes as a PDF: our own reading of its page tree and outline, then, when
// that finds them sound (as the viewers do), loaded by QPdfDocument from a
// buffer, and by the link source; then page lookups, link hit tests and a
// selection on the first pages.

#include "ZFuzzSupport.h"
#include "ZPdfLinkSource.h"
#include "ZPdfPageLayout.h"
#include "ZPdfStructure.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfSelection>

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>

// pdfium and poppler keep caches, some from their own threads, that the leak
// checker cannot trace back to their libraries (their frames carry no unwind
// data); this target checks crashes and memory errors, not leaks.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zmSilenceQtMessages();
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    __lsan::ScopedDisabler notTracked;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ZPdfStructure structure = ZPdfStructure::readData(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    if (structure.isSafe())
        document.load(&buffer);
    // Loading from a device finishes on the event loop.
    for (int round = 0; round < 100 && document.status() == QPdfDocument::Status::Loading; ++round)
        QCoreApplication::processEvents();

    ZPdfLinkSource links;
    links.loadData(bytes);

    if (document.status() == QPdfDocument::Status::Ready) {
        const int pages = std::min(document.pageCount(), 3);
        QList<QSizeF> sizes;
        for (int i = 0; i < document.pageCount() && i < 64; ++i)
            sizes.append(document.pagePointSize(i));
        ZPdfPageLayout layout;
        layout.setPageSizes(sizes);
        layout.setZoomMode(ZPdfPageLayout::FitToWidth);
        layout.setViewportSize(800, 600);
        for (int i = 0; i < pages; ++i) {
            const QRectF r = layout.pageRect(i);
            const ZPdfPageHit hit = layout.pageAt(r.center());
            for (const ZPdfLink& link : links.linksOnPage(i))
                for (const QRectF& rect : link.rectangles)
                    (void)links.linkAt(i, rect.center());
            (void)links.linkAt(i, hit.point);
            const QSizeF pt = document.pagePointSize(i);
            (void)document.getSelection(i, QPointF(0, 0), QPointF(pt.width(), pt.height())).text();
        }
    } else {
        for (int i = 0; i < 3; ++i)
            (void)links.linksOnPage(i);
    }
    return 0;
}
