// The board's clipboard payload reader over arbitrary bytes: what it keeps
// is written back and reads back whole, and no kept record names an unsafe
// file.
#include "ZClipboardPayload.h"
#include "ZFuzzSupport.h"
#include "ZPathUtils.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_clipboard_payload: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_clipboard_payload";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ZItemPlacement> placements = ZClipboardPayload::read(bytes);
    for (const ZItemPlacement& placement : placements) {
        if (!ZPathUtils::isSafeFileName(placement.filename))
            fail("an unsafe item name was kept");
    }
    const QList<ZItemPlacement> again = ZClipboardPayload::read(ZClipboardPayload::write(placements));
    if (again.size() != placements.size())
        fail("what was kept did not read back whole");
    return 0;
}
