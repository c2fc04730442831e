#pragma once

#include <QString>
#include <QStringList>

// Where the compiled-in files live. The paths name what the .qrc files of
// this folder hold; callers never spell them out themselves. Any thread.
namespace ZResources {

// ":/icons/icons/<name>.svg", the monochrome icon of that name.
QString iconPath(const QString& name);

// The program's own fonts, in the order the start-up registers them.
QStringList applicationFontPaths();

} // namespace ZResources
