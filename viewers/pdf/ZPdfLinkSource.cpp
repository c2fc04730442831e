#include "ZPdfLinkSource.h"

#include <poppler-link.h>
#include <poppler-qt6.h>

#include <utility>

ZPdfLinkSource::ZPdfLinkSource() = default;
ZPdfLinkSource::~ZPdfLinkSource() = default;

bool ZPdfLinkSource::use(std::shared_ptr<Poppler::Document> document)
{
    clear();
    if (!document || document->isLocked())
        return false;
    m_document = std::move(document);
    return true;
}

bool ZPdfLinkSource::load(const QString& path)
{
    return use(Poppler::Document::load(path));
}

bool ZPdfLinkSource::loadData(const QByteArray& bytes)
{
    return use(Poppler::Document::loadFromData(bytes));
}

void ZPdfLinkSource::clear()
{
    m_document.reset();
    m_cache.clear();
}

std::shared_ptr<Poppler::Document> ZPdfLinkSource::take()
{
    m_cache.clear();
    return std::exchange(m_document, nullptr);
}

QList<ZPdfLink> ZPdfLinkSource::linksOnPage(int page) const
{
    if (!m_document || page < 0 || page >= m_document->numPages())
        return {};
    const auto cached = m_cache.constFind(page);
    if (cached != m_cache.constEnd())
        return *cached;

    QList<ZPdfLink> links;
    const std::unique_ptr<Poppler::Page> p = m_document->page(page);
    if (p) {
        // Poppler gives areas and targets as fractions of the page as it is
        // shown (rotation applied); points follow from the shown size.
        const QSizeF size = p->pageSizeF();
        for (const std::unique_ptr<Poppler::Link>& link : p->links()) {
            if (!link)
                continue;
            ZPdfLink value;
            const QRectF area = link->linkArea().normalized();
            if (area.isEmpty())
                continue;
            value.rectangles.append(QRectF(area.left() * size.width(), area.top() * size.height(),
                area.width() * size.width(), area.height() * size.height()));
            if (link->linkType() == Poppler::Link::Browse) {
                const auto* browse = static_cast<const Poppler::LinkBrowse*>(link.get());
                value.url = QUrl(browse->url(), QUrl::StrictMode);
                if (!value.url.isValid())
                    continue;
            } else if (link->linkType() == Poppler::Link::Goto) {
                const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
                if (go->isExternal())
                    continue;
                const Poppler::LinkDestination dest = go->destination();
                const int target = dest.pageNumber() - 1;
                if (target < 0 || target >= m_document->numPages())
                    continue;
                value.page = target;
                const std::unique_ptr<Poppler::Page> targetPage = m_document->page(target);
                const QSizeF targetSize = targetPage ? targetPage->pageSizeF() : size;
                value.location = QPointF(dest.isChangeLeft() ? dest.left() * targetSize.width() : 0.0,
                    dest.isChangeTop() ? dest.top() * targetSize.height() : 0.0);
                value.zoom = dest.isChangeZoom() && dest.zoom() > 0 ? dest.zoom() : 0.0;
            } else {
                continue;
            }
            links.append(value);
        }
    }
    m_cache.insert(page, links);
    return links;
}

ZPdfLink ZPdfLinkSource::linkAt(int page, QPointF point) const
{
    const QList<ZPdfLink> links = linksOnPage(page);
    for (auto it = links.crbegin(); it != links.crend(); ++it)
        for (const QRectF& r : it->rectangles)
            if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom())
                return *it;
    return {};
}
