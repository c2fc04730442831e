#pragma once

#include <QHash>
#include <QImage>
#include <QSize>

class QPdfDocument;

// Rendered PDF pages shared by every page view of the process, kept under
// one byte budget: the least recently drawn pages go first, but never a page
// drawn in the frame now being painted, so a view always shows what it has
// just rendered even when that alone is over the budget. GUI thread only.
class ZPdfPageCache
{
public:
    static constexpr qint64 DefaultBudgetBytes = qint64(32) << 20;

    explicit ZPdfPageCache(qint64 budgetBytes = DefaultBudgetBytes);

    // The cache of all page views.
    static ZPdfPageCache& shared();

    // Starts a frame: pages found or inserted until the next frame stay.
    void beginFrame() { ++m_frame; }
    // The page rendered at `pixelSize`, or a null image.
    QImage find(const QPdfDocument* document, int page, QSize pixelSize);
    void insert(const QPdfDocument* document, int page, QSize pixelSize, const QImage& image);
    // Drops a document's pages (it closed, reloaded or went away).
    void drop(const QPdfDocument* document);
    void clear();

    qint64 budget() const { return m_budget; }
    void setBudget(qint64 bytes);
    qint64 bytes() const { return m_bytes; }
    int count() const { return int(m_entries.size()); }

private:
    struct Key
    {
        const QPdfDocument* document;
        int page;
        QSize size;
        bool operator==(const Key& other) const
        {
            return document == other.document && page == other.page && size == other.size;
        }
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, key.document, key.page, key.size.width(), key.size.height());
    }
    struct Entry
    {
        QImage image;
        quint64 used = 0;
    };
    void trim();

    QHash<Key, Entry> m_entries;
    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_frame = 1;
};
