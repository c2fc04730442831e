/*
 * Compares the program's folder with a build folder as cleaned path text.
 */
#include "ZBuildTree.h"

#include <QCoreApplication>
#include <QDir>

bool zmRunsFromBuildTree(const QString& tree)
{
    if (tree.isEmpty())
        return false;
    const QString root = QDir::cleanPath(tree);
    const QString app = QDir::cleanPath(QCoreApplication::applicationDirPath());
    // The added slash keeps /a/build2 from counting as inside /a/build.
    return app == root || app.startsWith(root + QLatin1Char('/'));
}
