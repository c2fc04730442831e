#pragma once

#include <QImage>
#include <QString>

#include <functional>

// The picture of an item whose target uses a custom URL scheme: the icon of
// the application the desktop opens such links with. Nothing is cached.
// iconForScheme runs on the GUI thread (other threads use
// protocolIconFromAnyThread); the parsers are pure and safe on any thread.
class ZProtocolIcon
{
public:
    // At most size x size (size clamped to 16..256, never enlarged); null
    // when no application handles the scheme. Takes a scheme, "scheme:" or
    // a whole link.
    static QImage iconForScheme(const QString& scheme, int size);

    // An icon reference ("path,index", quoted or not, "@resource"); false
    // when no path is in it. Each output may be null.
    static bool parseDefaultIcon(const QString& text, QString* path, int* index, bool* isResource);
    // The program part of a stored command line; empty when none. The
    // one-argument form accepts a candidate that is an existing file.
    static QString parseCommandExe(const QString& command);
    static QString parseCommandExe(const QString& command, const std::function<bool(const QString&)>& accept);

    // The scheme part of what iconForScheme is given: blanks, a "://" tail
    // and trailing colons removed.
    static QString cleanScheme(const QString& scheme);
};
