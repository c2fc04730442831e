#include "ZClipboardPayload.h"

#include "ZEnvironmentSerializer.h"
#include "ZFileHeader.h"
#include "ZLogging.h"

#include <QDataStream>
#include <QIODevice>

QByteArray ZClipboardPayload::write(const QList<ZItemPlacement>& placements)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(ZFileHeader::writtenStreamVersion());
    for (const ZItemPlacement& placement : placements)
        ZEnvironmentSerializer::writeItem(out, placement);
    return bytes;
}

QList<ZItemPlacement> ZClipboardPayload::read(const QByteArray& bytes)
{
    QList<ZItemPlacement> placements;
    QDataStream in(bytes);
    in.setVersion(ZFileHeader::writtenStreamVersion());
    while (!in.atEnd()) {
        ZItemPlacement placement = ZEnvironmentSerializer::readItem(in);
        if (in.status() != QDataStream::Ok) {
            qCWarning(lcEnv).noquote() << "pasteItems: damaged clipboard payload, keeping the" << placements.size()
                                       << "record(s) before it";
            break;
        }
        // An unsafe name came back empty (the record reader logged it).
        if (!placement.filename.isEmpty())
            placements.append(std::move(placement));
    }
    return placements;
}
