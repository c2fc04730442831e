#pragma once

#include "ZReaderDocument.h"

// The reader document of a Markdown file: the opened file is the entry, its
// folder the book, and every page is rendered and styled on request. No
// path leaves the book's folder. GUI thread.
class ZMarkdownBook : public ZReaderDocument
{
public:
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
    QString rootDir;
    QString entryPath;
};
