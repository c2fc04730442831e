/*
 * Registers each bundled font with Qt and collects family names in the order ZResources lists the
 * paths.
 */
#include "ZApplicationFonts.h"

#include "ZLogging.h"
#include "ZResources.h"

#include <QFontDatabase>

QStringList ZApplicationFonts::registerAll()
{
    QStringList families;
    for (const QString& path : ZResources::applicationFontPaths()) {
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList added = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (added.isEmpty()) {
            qCWarning(lcUI) << "font not loaded:" << path;
            continue;
        }
        // A font may report several families; only the first is listed.
        families.append(added.constFirst());
    }
    return families;
}
