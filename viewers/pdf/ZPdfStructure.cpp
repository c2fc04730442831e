#include "ZPdfStructure.h"

#include <QCoreApplication>

#include <poppler-link.h>
#include <poppler-qt6.h>

namespace {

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
            if (entries >= ZPdfStructure::kMaxOutlineEntries) {
                cut = true;
                break;
            }
            ++entries;
            ZPdfOutlineEntry entry;
            entry.title = item.name();
            if (const QSharedPointer<const Poppler::LinkDestination> dest = item.destination()) {
                const int page = dest->pageNumber() - 1;
                entry.page = page >= 0 && page < pageCount ? page : -1;
            }
            if (item.hasChildren()) {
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

ZPdfStructure ZPdfStructure::read(const QString& path)
{
    return check(Poppler::Document::load(path));
}

ZPdfStructure ZPdfStructure::readData(const QByteArray& bytes)
{
    return check(Poppler::Document::loadFromData(bytes));
}

ZPdfStructure ZPdfStructure::check(std::unique_ptr<Poppler::Document> document)
{
    ZPdfStructure result;
    if (!document || document->isLocked())
        return result;
    // Poppler takes the count from the root of the page tree (at most the
    // number of objects in the file) and finds each page with a walk that
    // remembers the nodes it passed: a page it cannot reach is a tree that
    // loops or is cut.
    const int pages = document->numPages();
    if (pages < 1)
        return result;
    for (int i = 0; i < pages; ++i) {
        if (!document->page(i)) {
            result.fault = Fault::DamagedPages;
            return result;
        }
    }
    result.fault = Fault::None;
    result.pageCount = pages;
    OutlineWalk walk;
    walk.pageCount = pages;
    result.outline = walk.take(document->outline(), 0);
    result.outlineCut = walk.cut;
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
    }
    return QString();
}
