// Sidecar subtitle bytes: decoding, parsing and the text at the cue edges.
#include "ZFuzzSupport.h"
#include "ZSubtitleFile.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const ZSubtitleFile::Track track(ZSubtitleFile::parse(ZSubtitleFile::decode(bytes)));
    for (const ZSubtitleFile::Cue& cue : track.cues) {
        (void)track.textAt(cue.start);
        (void)track.textAt(cue.end);
        (void)track.textAt(cue.start - 1);
    }
    return 0;
}
