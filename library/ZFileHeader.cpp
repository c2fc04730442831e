#include "ZFileHeader.h"

#include "ZLogging.h"

#include <QDataStream>

#include <algorithm>

int ZFileHeader::writtenStreamVersion()
{
    return std::min<int>(24, QDataStream::Qt_DefaultCompiledVersion);
}

void ZFileHeader::write(QDataStream& stream, quint32 magic, quint32 formatVersion)
{
    const int version = writtenStreamVersion();
    stream << magic << formatVersion << quint32(version);
    stream.setVersion(version);
}

std::optional<ZFileHeader::Versions> ZFileHeader::read(QDataStream& stream, quint32 expectedMagic)
{
    quint32 magic = 0;
    quint32 formatVersion = 0;
    quint32 streamVersion = 0;
    stream >> magic;
    if (magic != expectedMagic) {
        qCCritical(lcFileIO,
            "ZFileHeader: magic mismatch — expected 0x%08X, got 0x%08X. Wrong file type or corrupt file.",
            expectedMagic, magic);
        stream.setStatus(QDataStream::ReadCorruptData);
        return std::nullopt;
    }
    stream >> formatVersion >> streamVersion;
    // A body written by a newer Qt is decoded with the newest encoding this
    // Qt knows; older versions are used as they stand.
    stream.setVersion(int(std::min<quint32>(streamVersion, quint32(QDataStream::Qt_DefaultCompiledVersion))));
    return Versions{formatVersion, streamVersion};
}
