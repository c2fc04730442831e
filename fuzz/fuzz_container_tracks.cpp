// The container track readers over arbitrary bytes, through a QBuffer as
// the player's worker reads a file.
#include "ZContainerTracks.h"
#include "ZFuzzSupport.h"

#include <QBuffer>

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
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const QList<ZContainerTracks::Track> tracks = ZContainerTracks::read(&buffer);
    for (const ZContainerTracks::Track& track : tracks)
        (void)ZContainerTracks::channelsName(track.channels);
    return 0;
}
