#include "ZEnvArchive.h"

#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QFileInfo>

QList<ZEnvArchive::DataFile> ZEnvArchive::dataFiles(const QString& environmentFile)
{
    QList<DataFile> files;
    const std::optional<ZEnvironmentFile> environment = ZEnvironmentFile::read(environmentFile);
    if (!environment)
        return files;
    const QDir itemFolder = libraryFolder(QStringLiteral("itm"));
    const QDir dataFolder = libraryFolder(QStringLiteral("itm/data"));
    QSet<QString> seenItems;
    QSet<QString> seenFiles;
    for (const ZItemPlacement& placement : environment->placements) {
        if (seenItems.contains(placement.filename))
            continue;
        seenItems.insert(placement.filename);
        const std::shared_ptr<ZItem> item = ZItem::loadFromDir(itemFolder, placement.filename);
        if (!item || !ZPathUtils::isSafeFileName(item->target) || seenFiles.contains(item->target))
            continue;
        const QFileInfo info(dataFolder.filePath(item->target));
        if (!info.isFile() || QFileInfo(info.absolutePath()) != QFileInfo(dataFolder.absolutePath()))
            continue;
        seenFiles.insert(item->target);
        files.append({item->target, info.size()});
    }
    return files;
}
