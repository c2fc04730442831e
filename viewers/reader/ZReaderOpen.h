#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>

class ZReaderDocument;

// Picks and opens the reader document for a file: a Markdown book for
// Markdown files, an EPUB book for everything else.
class ZReaderOpen
{
public:
    // Null when the document could not be opened.
    static std::shared_ptr<ZReaderDocument> open(const QString& path);
    // True for the documents opened on the thread pool (Markdown, whose
    // rendering grows with the file); false for EPUB books, which open
    // bounded on the caller's thread.
    static bool opensInBackground(const QString& path);
    // `open` on the thread pool; the document is the caller's once the
    // future is done. For a path that `opensInBackground`.
    static QFuture<std::shared_ptr<ZReaderDocument>> openInBackground(const QString& path);
    // ZMarkdownBook::openEntry on the thread pool.
    static QFuture<std::shared_ptr<ZReaderDocument>> openMarkdownEntryInBackground(
        const QString& folder, const QString& relativePath);
    // By the file's suffix only ("epub", "md", "markdown").
    static bool isSupported(const QString& path);
};

// The colour style block that makes EPUB pages follow the reader's light or
// dark page theme.
class ZReaderTheme
{
public:
    static QByteArray bookStylesheet(bool dark);
    static QByteArray applyToPage(const QByteArray& page, bool dark);
    static bool isPageMime(const QString& mimeType);
};
