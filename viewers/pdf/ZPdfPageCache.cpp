/*
 * Stores rendered page images in a table keyed by document pointer, page number and pixel size, so
 * one page at two sizes takes two entries. m_bytes tracks the summed image sizes; insert and
 * setBudget call trim, which evicts by the frame number that find and insert stamp on an entry.
 */
#include "ZPdfPageCache.h"

ZPdfPageCache::ZPdfPageCache(qint64 budgetBytes)
    : m_budget(budgetBytes)
{ }

ZPdfPageCache& ZPdfPageCache::shared()
{
    static ZPdfPageCache cache;
    return cache;
}

QImage ZPdfPageCache::find(const QPdfDocument* document, int page, QSize pixelSize)
{
    const auto it = m_entries.find(Key{document, page, pixelSize});
    if (it == m_entries.end())
        return {};
    it->used = m_frame;
    return it->image;
}

void ZPdfPageCache::insert(const QPdfDocument* document, int page, QSize pixelSize, const QImage& image)
{
    if (image.isNull())
        return;
    const Key key{document, page, pixelSize};
    const auto old = m_entries.constFind(key);
    // A replaced image's bytes come off first, or they would stay counted for good.
    if (old != m_entries.cend())
        m_bytes -= old->image.sizeInBytes();
    m_entries.insert(key, Entry{image, m_frame});
    m_bytes += image.sizeInBytes();
    trim();
}

// Entries know a document by its address alone, so they must go before another document can be
// created at that address.
void ZPdfPageCache::drop(const QPdfDocument* document)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().document == document) {
            m_bytes -= it->image.sizeInBytes();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void ZPdfPageCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void ZPdfPageCache::setBudget(qint64 bytes)
{
    m_budget = bytes;
    trim();
}

void ZPdfPageCache::trim()
{
    // A handful of pages fit any sensible budget, so a scan for the oldest
    // costs less than keeping an ordered list beside the table.
    while (m_bytes > m_budget) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->used != m_frame && (oldest == m_entries.end() || it->used < oldest->used))
                oldest = it;
        // All that is left was used in this frame, so the cache stays over budget for now.
        if (oldest == m_entries.end())
            return;
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
}
