#pragma once

#include <QString>

// Pure helpers for the paths and file names that items and archives store.
// Re-entrant; any thread.
class ZPathUtils
{
public:
    struct LinkedPath
    {
        QString path;
        bool isMount = false;
    };

    static LinkedPath normalizeLinkedPath(const QString& path);
    static QString resolveStoredPath(const QString& stored, bool isMount);
    static bool containsAbsolutePath(const QString& text);
    static bool sameFileContent(const QString& a, const QString& b);
    static QString numberedFileName(const QString& name, int n);
    // Whether `name` may be used as one file name inside a library folder:
    // no separators, no "..", no leading dot, no control characters, no
    // reserved device names, 1 to 200 characters.
    static bool isSafeFileName(const QString& name);
    // Whether a target is a remote stream or page (http, https, rtsp) rather
    // than something on this machine.
    static bool isRemoteUrl(const QString& target);
    // Whether `path` lies inside `folder` (or is it) once both are cleaned
    // and every link on the way is followed: a link that leads out is
    // outside, and so is a path that climbs out with "..". A path that does
    // not exist counts by what it names. The one test for files a file's
    // content names (a canvas's pictures, a card's pictures), which are
    // read only inside the folder of the file that names them.
    static bool isInsideFolder(const QString& path, const QString& folder);
    // The one rule for a file a document names from its content, as a path
    // to open: the canonical path (links followed) of `path`, taken
    // relative to `folder` unless absolute, when that file (or folder)
    // exists and isInsideFolder; empty when it is missing, the folder
    // itself, or outside.
    static QString fileInsideFolder(const QString& folder, const QString& path);
};
