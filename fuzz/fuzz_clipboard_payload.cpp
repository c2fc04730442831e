// The board's clipboard payload readers over arbitrary bytes: what they
// keep is written back and reads back whole, and no kept record or carried
// file names an unsafe file.
#include "ZClipboardPayload.h"
#include "ZFuzzSupport.h"
#include "ZPathUtils.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace { } // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    zmStartFuzzApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ZItemPlacement> placements = ZClipboardPayload::read(bytes);
    for (const ZItemPlacement& placement : placements) {
        if (!ZPathUtils::isSafeFileName(placement.filename))
            zmFuzzFail("an unsafe item name was kept");
    }
    const QList<ZItemPlacement> again = ZClipboardPayload::read(ZClipboardPayload::write(placements));
    if (again.size() != placements.size())
        zmFuzzFail("what was kept did not read back whole");
    ZClipboardPayload::CarriedFiles files;
    if (ZClipboardPayload::readFiles(bytes, &files)) {
        for (const auto& list : {files.items, files.dataFiles}) {
            for (const auto& [name, content] : list) {
                if (!ZPathUtils::isSafeFileName(name))
                    zmFuzzFail("an unsafe carried file name was kept");
            }
        }
        ZClipboardPayload::CarriedFiles back;
        if (!ZClipboardPayload::readFiles(ZClipboardPayload::writeFiles(files), &back)
            || back.items.size() != files.items.size() || back.dataFiles.size() != files.dataFiles.size())
            zmFuzzFail("the carried files did not read back whole");
    }
    return 0;
}
