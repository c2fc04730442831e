/*
 * Reads and writes a list of colours as a magic number, a version and Qt's own list stream.
 * Reading consumes the device in order and stops at the first mismatch, handing back no partial
 * list; writing streams the same layout through writeFileAtomically.
 */
#include "ZSwatchFile.h"

#include "ZAtomicFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ZSwatchFile", text);
}

std::optional<QList<QColor>> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

std::optional<QList<QColor>> ZSwatchFile::read(QIODevice* device, QString* error)
{
    QDataStream stream(device);
    // Pinned to the same value in read and write, so the byte layout does not follow the Qt the
    // program is built with.
    stream.setVersion(QDataStream::Qt_5_13);
    qint32 magic = 0;
    qint32 version = 0;
    quint32 count = 0;
    stream >> magic >> version;
    if (stream.status() != QDataStream::Ok || magic != Magic)
        return refuse(error, tr("not a swatch file"));
    if (version != Version)
        return refuse(error, tr("swatch file version %1").arg(version));
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return refuse(error, tr("the colour count is missing"));
    const qint64 left = device->bytesAvailable();
    // Widened to 64 bits so the product cannot wrap: a count of 3 needs 33 bytes and is refused
    // with 32 left. This also bounds the reserve below.
    if (quint64(count) * ColourBytes > quint64(left))
        return refuse(error, tr("%1 colours do not fit in %2 bytes").arg(count).arg(left));
    QList<QColor> colours;
    colours.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        // Only the colour specs Qt knows are handed to its reader.
        char spec = 0;
        // peek leaves the byte in the device, so the colour's reader still starts at it.
        if (device->peek(&spec, 1) != 1 || spec < QColor::Invalid || spec > QColor::ExtendedRgb)
            return refuse(error, tr("colour %1 has an unknown kind").arg(i + 1));
        QColor colour;
        stream >> colour;
        if (stream.status() != QDataStream::Ok)
            return refuse(error, tr("colour %1 is damaged").arg(i + 1));
        colours.append(colour);
    }
    return colours;
}

bool ZSwatchFile::write(const QString& path, const QList<QColor>& colours, QString* error)
{
    return writeFileAtomically(
        path,
        [&](QIODevice* device) {
            QDataStream stream(device);
            stream.setVersion(QDataStream::Qt_5_13);
            stream << Magic << Version << colours;
            return stream.status() == QDataStream::Ok;
        },
        error);
}
