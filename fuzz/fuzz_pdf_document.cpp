// Bytes as a PDF: our own reading of its page tree and outline, then, when
// that finds them sound (as the viewers do), loaded by QPdfDocument from a
// buffer, and by the link source; then page lookups, link hit tests and a
// selection on the first pages.
//
// The run's time-out per input is long (see pdf_document.cmake), for Qt's
// PDF engine on a loaded machine; our own reading of the bytes (the
// structure walk, the links and the layout) keeps to a far shorter budget
// of its own, so that a slow loop of ours fails as a crash with its input.

#include "ZFuzzSupport.h"
#include "ZPdfLinkSource.h"
#include "ZPdfPageLayout.h"
#include "ZPdfStructure.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfSelection>

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// pdfium and poppler keep caches, some from their own threads, that the leak
// checker cannot trace back to their libraries (their frames carry no unwind
// data); this target checks crashes and memory errors, not leaks.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

namespace {

// What our own code may take of one input, in milliseconds: a few
// milliseconds on a quiet machine for the largest seeds.
constexpr qint64 OwnBudgetMs = 20000;

// The time spent in our own code for the input under way.
qint64 ownMs = 0;

// Runs `work`, counting its time as our own.
template <typename Work> auto own(Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    struct Count
    {
        QElapsedTimer& timer;
        ~Count() { ownMs += timer.elapsed(); }
    } count{timer};
    return work();
}

} // namespace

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
    ownMs = 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ZPdfStructure structure = own([&] { return ZPdfStructure::readData(bytes); });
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
    own([&] { return links.loadData(bytes); });

    if (document.status() == QPdfDocument::Status::Ready) {
        const int pages = std::min(document.pageCount(), 3);
        QList<QSizeF> sizes;
        for (int i = 0; i < document.pageCount() && i < 64; ++i)
            sizes.append(document.pagePointSize(i));
        ZPdfPageLayout layout;
        own([&] {
            layout.setPageSizes(sizes);
            layout.setZoomMode(ZPdfPageLayout::FitToWidth);
            layout.setViewportSize(800, 600);
        });
        for (int i = 0; i < pages; ++i) {
            own([&] {
                const QRectF r = layout.pageRect(i);
                const ZPdfPageHit hit = layout.pageAt(r.center());
                for (const ZPdfLink& link : links.linksOnPage(i))
                    for (const QRectF& rect : link.rectangles)
                        (void)links.linkAt(i, rect.center());
                (void)links.linkAt(i, hit.point);
            });
            const QSizeF pt = document.pagePointSize(i);
            (void)document.getSelection(i, QPointF(0, 0), QPointF(pt.width(), pt.height())).text();
        }
    } else {
        own([&] {
            for (int i = 0; i < 3; ++i)
                (void)links.linksOnPage(i);
        });
    }
    if (ownMs > OwnBudgetMs) {
        std::fprintf(stderr, "our reading of this input took %lld ms, over its budget of %lld ms\n",
            static_cast<long long>(ownMs), static_cast<long long>(OwnBudgetMs));
        std::abort();
    }
    return 0;
}
