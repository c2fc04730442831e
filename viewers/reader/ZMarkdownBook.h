#pragma once

#include "ZMarkdownRenderer.h"
#include "ZReaderDocument.h"

#include <QDateTime>

// The reader document of a Markdown file: the opened file is the entry, its
// folder the book, and every page is rendered and styled on request. No
// path leaves the book's folder. Opened on any thread (a large file is
// rendered off the GUI thread), then used on the GUI thread only.
class ZMarkdownBook : public ZReaderDocument
{
public:
    // The contents list holds the first this many headings (of levels 1 to
    // 3); a file of a million headings would otherwise build a list no one
    // can use, at the cost of seconds.
    static constexpr int MaxTocEntries = 5000;
    // The page shows at most this many bytes of the rendered file, cut
    // before a heading (or a line) with a note that the rest is not shown:
    // the web view takes minutes and gigabytes over a page of millions of
    // elements.
    static constexpr qsizetype MaxPageBytes = 4 * 1024 * 1024;

    static bool isMarkdownPath(const QString& path);
    // A quick look without reading: a readable regular file of a Markdown
    // name, no larger than a file of a book may be. What `open` refuses
    // past this is refused after its read.
    static bool mayOpen(const QString& path);

    bool open(const QString& path);
    // Opens the book of `folder` on its file `relativePath`: what a link
    // from one of the book's files to another opens, so the book's folder
    // stays the same and links back keep working.
    bool openEntry(const QString& folder, const QString& relativePath);
    QString folder() const;
    bool setEntry(const QString& relativePath);
    QString resolve(const QString& relativePath) const;
    QString entryFilePath() const;

    bool isOpen() const override;
    bool readFile(const QString& bookPath, QByteArray& out) const override;
    QString mimeTypeFor(const QString& bookPath, const QByteArray& bytes) const override;
    QString spineItemPath(int index) const override;
    bool pagesAreStyled() const override;

private:
    // The entry as rendered when it was set, with the size and time of the
    // file then: counting it and showing it again reuse this while the
    // file is unchanged. Its headings are dropped once the contents list
    // is built (a million of them would cost a GUI-thread pause to free),
    // and the last page served is kept, so serving it again copies nothing.
    struct Rendered
    {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        ZMarkdownRenderer::Result result;
        QByteArray page;
        bool pageDark = false;
    };

    QString rootDir;
    QString entryPath;
    // Mutable for the page kept by `readFile`.
    mutable Rendered entry;
};
