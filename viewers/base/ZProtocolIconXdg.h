#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The freedesktop side of protocol icons: the default handler of
// x-scheme-handler/<scheme> as xdg-mime answers it (an argument list and a
// bounded wait, never a shell), that application's desktop file in the XDG
// data folders, its Icon= value, and the icon from the hicolor theme, the
// pixmaps folder, the current icon theme or an absolute path.
// iconForScheme runs on the GUI thread; the readers on any thread.
class ZProtocolIconXdg
{
public:
    static constexpr int QueryTimeoutMs = 3000;
    static constexpr qint64 MaxDesktopFileBytes = 256 * 1024;

    // Null when no application or no icon is found.
    static QImage iconForScheme(const QString& scheme, int size);

    // A URL scheme as RFC 3986 allows it: a letter, then letters, digits, "+", "-", ".".
    static bool isValidScheme(const QString& scheme);
    // The desktop file id xdg-mime names for the scheme; empty when none.
    static QString defaultHandler(const QString& scheme);
    // The desktop file of an id in the XDG data folders; empty when none.
    static QString findDesktopFile(const QString& desktopId);
    // The value of `key` in the [Desktop Entry] group of desktop-file bytes
    // (string escapes undone); empty when absent. Bounded; any bytes.
    static QString desktopEntryValue(const QByteArray& content, const QString& key);
    // A desktop-entry string value with its escapes (\s \n \t \r \\) undone.
    static QString unescapeValue(const QString& value);
    // The icon an Icon= value names, at about `size` pixels; null when none.
    static QImage loadIcon(const QString& iconValue, int size);

    // $XDG_DATA_HOME, then $XDG_DATA_DIRS, with their defaults.
    static QStringList dataDirs();
};
