#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>

namespace Poppler {
class Document;
}

// One link of a page, as plain values. A link goes either to a web address
// (url valid) or to a place in the same document (page >= 0).
struct ZPdfLink
{
    // 0-based target page, -1 for none.
    int page = -1;
    // Target location in points from the target page's top-left corner.
    QPointF location;
    // Target zoom factor; 0 keeps the current zoom.
    double zoom = 0;
    QUrl url;
    // Where the link is active, in points from its own page's top-left corner.
    QList<QRectF> rectangles;

    bool isValid() const { return page >= 0 || url.isValid(); }
};

// The links of a PDF file, read through poppler (Qt's own link model is not
// public in this Qt). Pages are read on first use and cached. A file that
// poppler refuses has no links. GUI thread only.
class ZPdfLinkSource
{
public:
    ZPdfLinkSource();
    ~ZPdfLinkSource();
    ZPdfLinkSource(const ZPdfLinkSource&) = delete;
    ZPdfLinkSource& operator=(const ZPdfLinkSource&) = delete;

    // Replaces what was loaded; false (and no links) when poppler refuses
    // the file or it is locked.
    bool load(const QString& path);
    bool loadData(const QByteArray& bytes);
    // Takes the links from a document already read (the structure check's),
    // so that the file is not read again.
    bool use(std::shared_ptr<Poppler::Document> document);
    void clear();
    // Clears, and hands over the document read so far instead of freeing it
    // here.
    std::shared_ptr<Poppler::Document> take();

    // Empty for a page that does not exist.
    QList<ZPdfLink> linksOnPage(int page) const;
    // The link whose rectangle holds the point (page coordinates, edges
    // included); the last one wins where links overlap. Invalid when none.
    ZPdfLink linkAt(int page, QPointF point) const;

private:
    std::shared_ptr<Poppler::Document> m_document;
    mutable QHash<int, QList<ZPdfLink>> m_cache;
};
