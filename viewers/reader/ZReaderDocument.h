#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// A document the reader shows: chapters in reading order (the spine), a
// table of contents, a few metadata strings and a character count per
// chapter from which progress "locations" are derived. Held through a
// std::shared_ptr by the reader widget and the scheme handler. GUI thread.
class ZReaderDocument
{
public:
    struct SpineItem
    {
        QString idref;
        bool linear = true;
    };

    struct TocEntry
    {
        QString title;
        // A book path, optionally followed by "#" and a fragment; may be empty.
        QString href;
        QList<TocEntry> children;
    };

    // One location is this many counted characters.
    static constexpr int CharsPerLocation = 150;
    // No file of a book is read into memory past this size.
    static constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;
    // At open, chapters are read and counted up to this many bytes in all;
    // the ones after are taken as readable, with no characters counted.
    static constexpr qint64 MaxCountedBytes = 4 * MaxFileBytes;

    virtual ~ZReaderDocument() = default;

    QString title;
    QString creator;
    QString language;
    QString identifier;
    QList<SpineItem> spine;
    QList<TocEntry> toc;
    QList<int> spineLengths;
    int totalChars = 0;
    // How many spine files could be read at open (or were past the counted
    // bytes); none means the book shows nothing at all.
    int readableChapters = 0;
    bool dark = false;
    // The URL host the scheme handler serves this document under, so that
    // two readers on two books each get their own files.
    QString host = QStringLiteral("book");

    virtual bool isOpen() const = 0;
    // True with the bytes in `out`; false leaves `out` as it was.
    virtual bool readFile(const QString& bookPath, QByteArray& out) const = 0;
    virtual QString mimeTypeFor(const QString& bookPath, const QByteArray& bytes) const;
    virtual QString spineItemPath(int index) const = 0;
    // True when pages carry their own complete styling (no reader theme).
    virtual bool pagesAreStyled() const;

    QUrl urlForPath(const QString& bookPath, const QString& fragment) const;
    QUrl urlForSpineIndex(int index) const;
    int spineIndexForUrl(const QUrl& url) const;
    int totalLocations() const;
    int locationAt(int spineIndex, double fraction) const;
    int chapterLocations(int spineIndex) const;

    // The book path a URL names: the decoded path without its leading "/",
    // percent-decoded once more. The host and the fragment are not looked at.
    static QString bookPathForUrl(const QUrl& url);
    static int countTextChars(const QByteArray& page);

protected:
    void clearDocument();
    void buildSpineLengths();
};
