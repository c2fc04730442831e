#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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
// guard, so a page tree that loops makes its load spin for good and an
// outline that loops overflows the stack. Poppler walks them with a
// record of what it has seen; this adds a bound on the depth and the
// number of outline entries. Any thread; one read per call.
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
    };

    static constexpr int kMaxOutlineDepth = 32;
    static constexpr int kMaxOutlineEntries = 20000;

    static ZPdfStructure read(const QString& path);
    static ZPdfStructure readData(const QByteArray& bytes);

    // The sentence for the user that says why a file was refused; empty for
    // Fault::None.
    static QString faultText(Fault fault);

    Fault fault = Fault::Unreadable;
    int pageCount = 0;
    QList<ZPdfOutlineEntry> outline;
    // True when the outline went deeper or on longer than the bounds; the
    // entries past them are left out.
    bool outlineCut = false;

    bool isSafe() const { return fault == Fault::None; }

private:
    static ZPdfStructure check(std::unique_ptr<Poppler::Document> document);
};
