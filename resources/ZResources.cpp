/*
 * Gives the Qt resource paths of icons and fonts as plain strings, without checking that the
 * resource exists.
 */
#include "ZResources.h"

QString ZResources::iconPath(const QString& name)
{
    // The name comes without folder or suffix: "add" gives ":/icons/icons/add.svg".
    return QStringLiteral(":/icons/icons/") + name + QStringLiteral(".svg");
}

QStringList ZResources::applicationFontPaths()
{
    return {
        QStringLiteral(":/fonts/fonts/Raleway-Regular.ttf"),
        QStringLiteral(":/fonts/fonts/Raleway-Light.ttf"),
        QStringLiteral(":/fonts/fonts/Inter-Regular.ttf"),
        QStringLiteral(":/fonts/fonts/Inter-Medium.ttf"),
        QStringLiteral(":/fonts/fonts/OpenSans-Regular.ttf"),
        QStringLiteral(":/fonts/fonts/RobotoSlab-Medium.ttf"),
    };
}
