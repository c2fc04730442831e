/*
 * A PDF is vetted in stages, each of which can end the read with its own fault. The raw bytes go
 * first to the page tree reader, then poppler loads the file, each page is fetched once, and last
 * the outline is copied into plain values within fixed bounds. Both entry points feed the same
 * check() and differ only in where the bytes come from and how poppler is given them. A result
 * starts out as unreadable and becomes faultless only after the last page has been found.
 */
#include "ZPdfStructure.h"

#include "ZPdfPageTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <poppler-link.h>
#include <poppler-qt6.h>

namespace {

// One walk serves the whole outline: the entry count and the cut flag are shared by all levels of
// the recursion, so the limit holds for the tree and not for each list.
struct OutlineWalk
{
    int pageCount = 0;
    int entries = 0;
    bool cut = false;

    // Poppler stops a list at an item it has already read in it or above
    // it; the depth and the count bound what is left, a tree of shared
    // subtrees included.
    QList<ZPdfOutlineEntry> take(const QVector<Poppler::OutlineItem>& items, int depth)
    {
        QList<ZPdfOutlineEntry> out;
        for (const Poppler::OutlineItem& item : items) {
            // Tested before counting, so exactly kMaxOutlineEntries are kept; one more sets the
            // flag, and each level above stops at its next item.
            if (entries >= ZPdfStructure::kMaxOutlineEntries) {
                cut = true;
                break;
            }
            ++entries;
            ZPdfOutlineEntry entry;
            entry.title = item.name();
            if (const QSharedPointer<const Poppler::LinkDestination> dest = item.destination()) {
                // Poppler counts pages from 1. In a document of 10 pages, destination 10 becomes
                // 9, while 0 and 11 both become -1.
                const int page = dest->pageNumber() - 1;
                entry.page = page >= 0 && page < pageCount ? page : -1;
            }
            if (item.hasChildren()) {
                // The top level has depth 0, so a limit of 32 keeps depths 0 to 31. An entry at
                // the last depth stays, without its children.
                if (depth + 1 < ZPdfStructure::kMaxOutlineDepth)
                    entry.children = take(item.children(), depth + 1);
                else
                    cut = true;
            }
            out.append(std::move(entry));
        }
        return out;
    }
};

} // namespace

ZPdfStructure ZPdfStructure::read(const QString& path, const Progress& progress)
{
    // Mapped, not read: the tree reader looks at a small part of a large
    // file, and poppler reads the file itself.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1)
        return ZPdfStructure();
    const uchar* mapped = file.map(0, file.size());
    // Not every file can be mapped. The copy then holds the bytes, and like the mapping, which
    // ends with `file`, it has to live until check() returns.
    QByteArray copy;
    if (!mapped) {
        copy = file.readAll();
        mapped = reinterpret_cast<const uchar*>(copy.constData());
    }
    const QByteArrayView bytes(mapped, copy.isEmpty() ? file.size() : copy.size());
    return check(
        bytes, [&] { return Poppler::Document::load(path); }, progress);
}

ZPdfStructure ZPdfStructure::readData(const QByteArray& bytes, const Progress& progress)
{
    return check(
        bytes, [&] { return Poppler::Document::loadFromData(bytes); }, progress);
}

ZPdfStructure ZPdfStructure::check(
    QByteArrayView bytes, const std::function<std::unique_ptr<Poppler::Document>()>& load, const Progress& progress)
{
    ZPdfStructure result;
    bool stopped = false;
    // A stop is final: once the callback has said false it is not asked again, and each later call
    // reports the stop too. With no callback the read is never stopped.
    const auto told = [&](int permille) {
        stopped = stopped || (progress && !progress(permille));
        return !stopped;
    };
    // The reader's callback has the opposite sense, true to stop, hence the negation. No share is
    // known yet, so it reports 0.
    const ZPdfPageTree::Shape shape = ZPdfPageTree::measure(bytes, [&] { return !told(0); });
    switch (shape.verdict) {
    case ZPdfPageTree::Verdict::Cancelled:
        result.fault = Fault::Cancelled;
        return result;
    case ZPdfPageTree::Verdict::TooDeep:
        result.fault = Fault::DeepPages;
        return result;
    case ZPdfPageTree::Verdict::TooManyPages:
        result.fault = Fault::TooManyPages;
        return result;
    case ZPdfPageTree::Verdict::Sound:
    // The reader could not judge the tree; poppler and the page loop below decide.
    case ZPdfPageTree::Verdict::Unknown:
        break;
    }
    // Tested before load(), so poppler is not given such a file.
    if (shape.encryption == ZPdfPageTree::Encryption::Other) {
        result.fault = Fault::UnknownEncryption;
        return result;
    }
    std::unique_ptr<Poppler::Document> document = load();
    // The fault still has its initial value, Unreadable.
    if (!document)
        return result;
    if (document->isLocked()) {
        result.fault = Fault::Locked;
        return result;
    }
    // Poppler takes the count from the root of the page tree (at most the
    // number of objects in the file) and finds each page with a walk that
    // remembers the nodes it passed: a page it cannot reach is a tree that
    // loops or is cut.
    const int pages = document->numPages();
    if (pages < 1)
        return result;
    if (pages > ZPdfPageTree::kMaxPages) {
        result.fault = Fault::TooManyPages;
        return result;
    }
    for (int i = 0; i < pages; ++i) {
        // Asked at every 256th page, the first included. With 1000 pages the calls report 0, 256,
        // 512 and 768. The product is taken in 64 bits so that a high page number cannot overflow
        // int.
        if (i % 256 == 0 && !told(int(qint64(i) * 1000 / pages))) {
            result.fault = Fault::Cancelled;
            return result;
        }
        if (!document->page(i)) {
            result.fault = Fault::DamagedPages;
            return result;
        }
    }
    // From here the result counts as usable, so every test that can refuse the file has to come
    // before this line.
    result.fault = Fault::None;
    result.pageCount = pages;
    OutlineWalk walk;
    walk.pageCount = pages;
    result.outline = walk.take(document->outline(), 0);
    result.outlineCut = walk.cut;
    // Moved last, because the outline is still read from it just above.
    result.document = std::move(document);
    return result;
}

QString ZPdfStructure::faultText(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Unreadable:
        return QCoreApplication::translate("ZPdfStructure", "The file is missing, unreadable, or not a valid PDF.");
    case Fault::DamagedPages:
        return QCoreApplication::translate(
            "ZPdfStructure", "Its list of pages is damaged (it loops or names pages that are not there).");
    case Fault::Locked:
        return QCoreApplication::translate("ZPdfStructure", "It is locked with a password.");
    case Fault::UnknownEncryption:
        return QCoreApplication::translate("ZPdfStructure", "It is encrypted in a way Zelmor cannot open.");
    case Fault::DeepPages:
        return QCoreApplication::translate("ZPdfStructure", "Its list of pages is nested more than %1 levels deep.")
            .arg(ZPdfPageTree::kMaxDepth);
    case Fault::TooManyPages:
        return QCoreApplication::translate("ZPdfStructure", "It has more than %1 pages.")
            .arg(QLocale().toString(ZPdfPageTree::kMaxPages));
    case Fault::Cancelled:
        return QCoreApplication::translate("ZPdfStructure", "Opening it was cancelled.");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // point out a fault without a text.
    return QString();
}
