#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Poppler {
class Document;
}

// One entry of a PDF's outline (its bookmarks), as plain values.
struct ZPdfOutlineEntry
{
    QString title;
    // 0-based page the entry goes to, -1 for none.
    int page = -1;
    QList<ZPdfOutlineEntry> children;
};

// Our own reading of a PDF's page tree and outline, through poppler, before
// Qt's PDF engine is given the file: that engine walks both without a
// guard, so a page tree that loops or nests too deep makes it wait for a
// page for good and an outline that loops overflows the stack. Our page
// tree reader bounds the tree's depth and page count, poppler walks the
// tree and outline with a record of what it has seen, and this bounds the
// outline's depth and number of entries. The poppler document it read is
// kept for the links. Any thread; one read per call.
class ZPdfStructure
{
public:
    enum class Fault {
        None,
        // Not a PDF poppler can read, locked by a password, or without a
        // page count.
        Unreadable,
        // The page tree loops or names pages that are not there.
        DamagedPages,
        // Locked by a password.
        Locked,
        // Encrypted by a security handler other than the standard one,
        // which neither reader is given.
        UnknownEncryption,
        // The page tree nests deeper than ZPdfPageTree::kMaxDepth.
        DeepPages,
        // More pages than ZPdfPageTree::kMaxPages.
        TooManyPages,
        // The caller stopped the read.
        Cancelled,
    };

    // Told the share done, 0 to 1000, now and then; false stops the read.
    using Progress = std::function<bool(int permille)>;

    static constexpr int kMaxOutlineDepth = 32;
    static constexpr int kMaxOutlineEntries = 20000;

    static ZPdfStructure read(const QString& path, const Progress& progress = {});
    static ZPdfStructure readData(const QByteArray& bytes, const Progress& progress = {});

    // The sentence for the user that says why a file was refused; empty for
    // Fault::None.
    static QString faultText(Fault fault);

    Fault fault = Fault::Unreadable;
    int pageCount = 0;
    QList<ZPdfOutlineEntry> outline;
    // True when the outline went deeper or on longer than the bounds; the
    // entries past them are left out.
    bool outlineCut = false;
    // What poppler read, when the file is safe; shared with the link source.
    std::shared_ptr<Poppler::Document> document;

    bool isSafe() const { return fault == Fault::None; }

private:
    static ZPdfStructure check(QByteArrayView bytes, const std::function<std::unique_ptr<Poppler::Document>()>& load,
        const Progress& progress);
};
