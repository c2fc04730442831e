// The Markdown renderer over outside bytes: front matter, heading ids (which
// must stay unique within one page) and the page wrapper.
#include "ZFuzzSupport.h"
#include "ZMarkdownRenderer.h"
#include "ZReaderDocument.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = ZMarkdownRenderer::render(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QSet<QString> ids;
    for (const auto& h : result.headings) {
        if (ids.contains(h.id) || h.level < 1 || h.level > 6)
            __builtin_trap();
        ids.insert(h.id);
    }
    const QByteArray page = ZMarkdownRenderer::page(result, QStringLiteral("fallback"), size % 2 == 1);
    volatile int sink = ZReaderDocument::countTextChars(page);
    (void)sink;
    return 0;
}
