#pragma once

#include "ZMarkdownRenderer.h"
#include "ZReaderDocument.h"

#include <QDateTime>

// The reader document of a Markdown file: the opened file is the entry, its
// folder the book, and every page is rendered and styled on request. No
// path leaves the book's folder. GUI thread.
class ZMarkdownBook : public ZReaderDocument
{
public:
    // The contents list holds the first this many headings (of levels 1 to
    // 3); a file of a million headings would otherwise build a list no one
    // can use, at the cost of seconds.
    static constexpr int MaxTocEntries = 5000;

    static bool isMarkdownPath(const QString& path);

    bool open(const QString& path);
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
    // file is unchanged.
    struct Rendered
    {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        ZMarkdownRenderer::Result result;
    };

    QString rootDir;
    QString entryPath;
    Rendered entry;
};
