/*
 * Copies compiled-in files into a library folder, one name at a time. Each name from fileNames
 * serves twice, as the resource to read and as the file to write. A file that fails does not stop
 * the ones after it, and since only absent names are written, a later call tries again just what
 * is still missing.
 */
#include "ZStandardDataTags.h"

#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

QStringList ZStandardDataTags::fileNames()
{
    return {QStringLiteral("standard.dtg"), QStringLiteral("standard_collection_role.dtl"),
        QStringLiteral("standard_flagged.dtl")};
}

QString ZStandardDataTags::resourcePath(const QString& name)
{
    return QStringLiteral(":/dtg/") + name;
}

QStringList ZStandardDataTags::installMissing(const QDir& folder)
{
    QStringList written;
    for (const QString& name : fileNames()) {
        const QString path = folder.filePath(name);
        const QFileInfo target(path);
        // A dangling link counts as present: writing through it would put the
        // file wherever the link points.
        if (target.exists() || target.isSymLink())
            continue;
        QFile resource(resourcePath(name));
        if (!resource.open(QIODevice::ReadOnly)) {
            qCWarning(lcFileIO).noquote() << "installMissing: this program carries no" << resource.fileName();
            continue;
        }
        const QByteArray bytes = resource.readAll();
        QString error;
        // The callback answers false on a short write, so a partly written file is not reported as
        // complete.
        const bool saved = writeFileAtomically(
            path, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); }, &error);
        if (!saved) {
            qCWarning(lcFileIO).noquote() << "installMissing: could not write" << path << error;
            continue;
        }
        // Reached only after a successful save: with one of the three files already present and
        // the other two saved, the result holds two names.
        written.append(name);
    }
    // A run that wrote nothing logs no such line.
    if (!written.isEmpty())
        qCInfo(lcFileIO).noquote() << "Installed the standard DataTag files" << written.join(QStringLiteral(", "))
                                   << "in" << folder.path();
    return written;
}

QStringList ZStandardDataTags::installMissing()
{
    return installMissing(libraryFolder(QStringLiteral("dtg")));
}
