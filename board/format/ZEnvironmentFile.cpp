/*
 * Ties the record serializer to whole files. Reading by path opens the file and passes the device
 * on to the other overload, which takes the header first and then placements until the stream ends
 * or fails. Writing sends the same sequence through the atomic writer, so the two directions must
 * keep one order.
 */
#include "ZEnvironmentFile.h"

#include "ZAtomicFile.h"
#include "ZEnvironmentSerializer.h"

#include <QDataStream>
#include <QFile>

std::optional<ZEnvironmentFile> ZEnvironmentFile::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return read(&file, error);
}

std::optional<ZEnvironmentFile> ZEnvironmentFile::read(QIODevice* device, QString* error)
{
    QDataStream stream(device);
    ZEnvironmentSerializer::ReadResult header = ZEnvironmentSerializer::readHeader(stream);
    if (!header) {
        if (error)
            *error = QStringLiteral("not an environment file");
        return std::nullopt;
    }
    ZEnvironmentFile result;
    result.header = std::move(*header);
    while (stream.status() == QDataStream::Ok && !stream.atEnd()) {
        ZItemPlacement placement = ZEnvironmentSerializer::readItem(stream);
        // A record cut short still counts with its defaults; one without a
        // (safe) item name places nothing.
        if (!placement.filename.isEmpty())
            result.placements.append(std::move(placement));
        else if (stream.status() != QDataStream::Ok)
            ++result.lostPlacements;
    }
    // The status covers header and items alike: a header damaged in its body leaves the stream not
    // Ok, the loop above never runs, and the file comes back with no placements but marked
    // damaged.
    result.damaged = stream.status() != QDataStream::Ok;
    if (result.damaged && error)
        *error = QStringLiteral("damaged environment file (stream status %1)").arg(int(stream.status()));
    return result;
}

bool ZEnvironmentFile::write(
    const QString& path, const ZEnvironmentData& header, const QList<ZItemPlacement>& placements, QString* error)
{
    return writeFileAtomically(
        path,
        [&header, &placements](QIODevice* device) {
            QDataStream stream(device);
            ZEnvironmentSerializer::writeHeader(stream, header);
            for (const ZItemPlacement& placement : placements)
                ZEnvironmentSerializer::writeItem(stream, placement);
            // A playlist value that writeHeader refuses shows up only in this status, and
            // returning it makes the whole write fail.
            return stream.status() == QDataStream::Ok;
        },
        error);
}
