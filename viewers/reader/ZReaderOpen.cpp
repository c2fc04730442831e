/*
 * Opens a path as a Markdown or an EPUB document, on the caller's thread or on the pool, and
 * recolours EPUB pages for the light or dark theme. A book is handed out only after its own open
 * succeeded, so callers have just null to check for. The theme half works on page bytes alone:
 * applyToPage wraps bookStylesheet in a style block and inserts it.
 */
#include "ZReaderOpen.h"

#include "ZEpubBook.h"
#include "ZMarkdownBook.h"
#include "ZViewerCommons.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

std::shared_ptr<ZReaderDocument> ZReaderOpen::open(const QString& path)
{
    if (ZMarkdownBook::isMarkdownPath(path)) {
        auto book = std::make_shared<ZMarkdownBook>();
        if (book->open(path))
            return book;
        // A Markdown file that fails is not tried as an EPUB.
        return nullptr;
    }
    auto book = std::make_shared<ZEpubBook>();
    if (book->open(path))
        return book;
    return nullptr;
}

bool ZReaderOpen::opensInBackground(const QString& path)
{
    return ZMarkdownBook::isMarkdownPath(path);
}

QFuture<std::shared_ptr<ZReaderDocument>> ZReaderOpen::openInBackground(const QString& path)
{
    // The path is captured by value, as the task can outlive the caller's string.
    return QtConcurrent::run([path] { return open(path); });
}

QFuture<std::shared_ptr<ZReaderDocument>> ZReaderOpen::openMarkdownEntryInBackground(
    const QString& folder, const QString& relativePath)
{
    // The return type is spelled out because the two returns, a book pointer and nullptr, would
    // not deduce to one type.
    return QtConcurrent::run([folder, relativePath]() -> std::shared_ptr<ZReaderDocument> {
        auto book = std::make_shared<ZMarkdownBook>();
        if (book->openEntry(folder, relativePath))
            return book;
        return nullptr;
    });
}

bool ZReaderOpen::isSupported(const QString& path)
{
    return readerViewerDescriptor().suffixes.contains(QFileInfo(path).suffix().toLower());
}

QByteArray ZReaderTheme::bookStylesheet(bool dark)
{
    // !important makes these colours beat the book's ordinary rules. The link rule has to stay
    // last: it is as specific as "body *", so order alone keeps links from inheriting the text
    // colour.
    static const QString kSheet = QStringLiteral(
        "html{background:%1 !important;color-scheme:%5;}body{background:transparent !important;color:%2 "
        "!important;}body *{color:inherit !important;background-color:transparent !important;border-color:%3 "
        "!important;}a,a *{color:%4 !important;}");
    if (dark)
        return kSheet
            .arg(QStringLiteral("#0E1A26"), QStringLiteral("#E6EDF3"), QStringLiteral("#2A3B4D"),
                QStringLiteral("#20A4F3"), QStringLiteral("dark"))
            .toUtf8();
    return kSheet
        .arg(QStringLiteral("#FFFFFF"), QStringLiteral("#1F2328"), QStringLiteral("#D1D9E0"), QStringLiteral("#0B6FB0"),
            QStringLiteral("light"))
        .toUtf8();
}

QByteArray ZReaderTheme::applyToPage(const QByteArray& page, bool dark)
{
    const QByteArray block = "<style type=\"text/css\" id=\"zelmor-reader-theme\">" + bookStylesheet(dark) + "</style>";
    // Lower-casing keeps the length, so positions found here hold for the page itself.
    const QByteArray lower = page.toLower();
    // The end of the head comes after the styles the book has there, so this block wins ties with
    // them.
    qsizetype at = lower.indexOf("</head>");
    if (at < 0) {
        at = 0;
        qsizetype from = 0;
        for (;;) {
            const qsizetype body = lower.indexOf("<body", from);
            if (body < 0)
                break;
            const qsizetype next = body + 5;
            if (next < lower.size()) {
                const char c = lower.at(next);
                // The tag name has to end here, or a longer name starting with "body" would match.
                // With no match the block goes to the very front.
                if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>') {
                    at = body;
                    break;
                }
            }
            from = body + 1;
        }
    }
    QByteArray out = page;
    out.insert(at, block);
    return out;
}

// Compared whole: a type with a charset parameter is not taken for a page.
bool ZReaderTheme::isPageMime(const QString& mimeType)
{
    return mimeType == QLatin1String("text/html") || mimeType == QLatin1String("application/xhtml+xml");
}
