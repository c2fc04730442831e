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

    // The one rule for a file a document names from its content (a model's
    // texture, a Markdown page's picture or link, a canvas's file): only
    // what lies inside the document's own folder is read. Returns the
    // canonical path (links followed) of `path`, taken relative to `folder`
    // unless absolute, when that file (or folder) exists and lies inside `folder` or
    // one of its subfolders; empty when it is missing, the folder itself,
    // or outside (an absolute path elsewhere, "..", a link leading out).
    static QString fileInsideFolder(const QString& folder, const QString& path);
    // Whether `canonicalPath` lies inside `canonicalFolder` (both canonical,
    // as QFileInfo::canonicalFilePath gives them); false for either empty
    // and for the folder itself.
    static bool isInsideFolder(const QString& canonicalPath, const QString& canonicalFolder);
};
