#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// From an item's target, target type and settings to what the rest of the
// program acts on: a URL or local path, the data file it keeps in the
// library, its arguments, its custom scheme and its site icon. Static
// functions, no state; any thread (url() may create a library folder).
class ZTargetResolve
{
public:
    // A local file for the file-like types, the web address (with the
    // item's clip or captured position) for web targets, else empty.
    static QUrl url(const QString& target, const QString& targetType, const QHash<QString, QVariant>& settings);
    // The name of the item's data file in itm/data, or empty.
    static QString dataFileName(
        const QString& target, const QString& targetType, const QHash<QString, QVariant>& settings);
    static bool isRemoteUrl(const QString& target);
    // The "inputParameters" setting split into arguments (never a shell).
    static QStringList arguments(const QHash<QString, QVariant>& settings);
    // The target's scheme when it is neither http, https, file nor a drive letter.
    static QString customScheme(const QString& target);
    // scheme://host/favicon.ico of a web target; empty otherwise.
    static QString faviconUrl(const QString& target);

    // "file", "document/e-book", "media (audio/video)" or "3d model".
    static bool isFileLikeType(const QString& targetType);
    // The last three characters, lower-cased, are "env" (no dot needed).
    static bool endsInEnv(const QString& text);
    // A single video of the video site: one of its two address prefixes
    // (case-sensitive) and no playlist.
    static bool isSingleVideoSiteAddress(const QString& text);
};

// The in-application viewer for a resolved target. Static; any thread.
class ZTargetRoute
{
public:
    enum Viewer : int {
        External = 0,
        Web = 1,
        Media = 2,
        Pdf = 3,
        Reader = 4,
        Model3d = 5,
    };
    static constexpr int ViewerCount = 6;

    static Viewer viewerFor(const QString& targetType, const QUrl& url);
};
