#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The local pictures of a Markdown file that is copied into the library:
// each one named by a relative path inside the file's folder goes along,
// at the same relative place beside the copy, so the copy shows what the
// original shows. Static functions; any thread.
class ZMarkdownPictures
{
public:
    struct Outcome
    {
        // Relative paths as written in the Markdown.
        QStringList copied;
        // Already beside the copy with the same bytes.
        QStringList present;
        // Written name -> the free name the picture got beside the copy
        // because another file holds its name; the copy names the new one.
        QHash<QString, QString> renamed;
        // Not copied: missing, not a file, outside the folder, an unsafe
        // name, too large, or a clash the copy may not be rewritten for.
        QStringList skipped;
    };

    // More than this many bytes is not copied.
    static constexpr qint64 MaxPictureBytes = 104857600;
    // Pictures past this many in one file are not copied.
    static constexpr int MaxPictures = 1000;

    static bool isMarkdownPath(const QString& path);
    // The picture sources the Markdown names (image syntax, reference
    // definitions used by images, HTML img tags), in order, each once, as
    // written; URLs, absolute paths and bare anchors are left out.
    static QStringList localSources(const QByteArray& markdown);
    // Copies the pictures `sourcePath` names beside `copyPath` (the file's
    // copy). With `mayRewrite`, a picture whose name is taken by other bytes
    // gets a free name and `copyPath` is rewritten to name it; without, it
    // is skipped.
    static Outcome copyAlong(const QString& sourcePath, const QString& copyPath, bool mayRewrite);
};
