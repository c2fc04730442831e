/*
 * Turns the name of a launcher variable into program paths to try. On macOS the candidates are
 * bundle paths, plus a PATH search for the e-book viewer; elsewhere each one comes from a walk
 * over the PATH folders. Both finders share the same folder list, so the order of PATH decides
 * which copy of a program wins.
 */
#include "ZPlatformDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Empty entries are dropped, so "/usr/bin::/opt/bin" gives two folders; an unset PATH gives none,
// and both finders then return an empty string.
QStringList searchPathFolders()
{
    return qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace

QStringList ZPlatformDefaults::seededNames()
{
    return {QStringLiteral("MEDIAPLAYERPATH"), QStringLiteral("PDF_PATH"), QStringLiteral("EBOOK_PATH")};
}

QStringList ZPlatformDefaults::seedCandidates(const QString& name)
{
#ifdef Q_OS_MACOS
    if (name == QLatin1String("MEDIAPLAYERPATH"))
        return {QStringLiteral("/Applications/VLC.app/Contents/MacOS/VLC")};
    if (name == QLatin1String("PDF_PATH"))
        return {QStringLiteral("/Applications/Adobe Acrobat DC/Adobe Acrobat.app/Contents/MacOS/AdobeAcrobat"),
            QStringLiteral("/Applications/Adobe Acrobat Reader.app/Contents/MacOS/AdobeReader")};
    if (name == QLatin1String("EBOOK_PATH"))
        return {QStringLiteral("/Applications/calibre.app/Contents/MacOS/ebook-viewer"), findEbookViewerOnSearchPath()};
#else
    // Programs here are installed by the package manager onto PATH, so the
    // candidates are looked up there instead of in fixed bundle folders.
    if (name == QLatin1String("MEDIAPLAYERPATH"))
        return {findOnSearchPath(QStringLiteral("vlc")), findOnSearchPath(QStringLiteral("mpv"))};
    if (name == QLatin1String("PDF_PATH"))
        return {findOnSearchPath(QStringLiteral("evince")), findOnSearchPath(QStringLiteral("okular"))};
    // A finder that comes up empty still fills its place in the list: with only foliate installed
    // this gives an empty string, then foliate's path.
    if (name == QLatin1String("EBOOK_PATH"))
        return {findEbookViewerOnSearchPath(), findOnSearchPath(QStringLiteral("foliate"))};
#endif
    return {};
}

QString ZPlatformDefaults::findOnSearchPath(const QString& program)
{
    for (const QString& folder : searchPathFolders()) {
        const QFileInfo candidate(QDir(folder), program);
        // Folders usually carry the execute bit too, hence the isFile test beside it.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

QString ZPlatformDefaults::findEbookViewerOnSearchPath()
{
    for (const QString& folder : searchPathFolders()) {
        const QDir dir(folder);
        const QString viewer = dir.filePath(QStringLiteral("ebook-viewer"));
        if (QFileInfo::exists(viewer))
            return viewer;
        // Both names are tried before the next folder, so an "ebook-viewer.exe" in an early
        // Calibre folder wins over a plain "ebook-viewer" in a later one.
        if (folder.contains(QLatin1String("Calibre"), Qt::CaseInsensitive)) {
            const QString windowsViewer = dir.filePath(QStringLiteral("ebook-viewer.exe"));
            if (QFileInfo::exists(windowsViewer))
                return windowsViewer;
        }
    }
    return {};
}
