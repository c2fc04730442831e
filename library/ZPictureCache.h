#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <functional>
#include <list>

// The process-wide cache of decoded item pictures: one picture tier of one
// file per entry, bounded by the bytes of its pixels, the least recently used
// entry dropped first. Any thread may call every function; decoding runs on
// the calling thread outside the lock.
class ZPictureCache
{
public:
    // About 100 display pictures of 400 x 300.
    static constexpr qint64 DefaultBudgetBytes = qint64(48) * 1024 * 1024;
    // Tiers 0 to TierCount - 1 are kept per file.
    static constexpr int TierCount = 4;

    static ZPictureCache& instance();
    explicit ZPictureCache(qint64 budgetBytes = DefaultBudgetBytes);

    // The picture of `tier` of the file at `path`: the cached one, else the
    // one `decode` returns, kept when it fits the budget. Null pictures are
    // never kept, so a later call tries again.
    QImage picture(const QString& path, int tier, const std::function<QImage()>& decode);
    // As picture(), for a decode that also tells the stamp of the stored
    // pictures it read (see keepStamped); 0 for none.
    QImage stampedPicture(const QString& path, int tier, const std::function<QImage(quint64* stamp)>& decode);
    // The cached picture, or null; counts as a use.
    QImage find(const QString& path, int tier);
    void insert(const QString& path, int tier, const QImage& image);
    // Drops every tier of `path` (the file was written with new pictures).
    void forget(const QString& path);
    // The file at `path` was read again and its stored pictures now have
    // `stamp`: the tiers decoded under that stamp stay, every other tier of
    // `path` goes (all of them for stamp 0, a file that could not tell).
    void keepStamped(const QString& path, quint64 stamp);
    // Some tier of `path` is held.
    bool holds(const QString& path) const;
    void clear();

    // Dropping entries until the bytes held fit.
    void setBudget(qint64 bytes);
    qint64 budget() const;
    qint64 bytesHeld() const;
    qint64 pixelsHeld() const;
    int count() const;
    // Pictures decoded through `picture` since the start (misses).
    int decodes() const;
    // Of those, the ones the calling thread made.
    static int decodesOnThisThread();

    // The setting "performance/loadAllImagesInMemory": item records keep
    // their decoded display picture instead of reading it through the
    // cache. Read once from the settings at first use; the setter is for the
    // preferences and tests.
    static bool loadAllImagesInMemory();
    static void setLoadAllImagesInMemory(bool keep);

private:
    struct Entry
    {
        QImage image;
        qint64 bytes = 0;
        std::list<QString>::iterator use;
        // The stamp of the stored pictures it was decoded from; 0 unknown.
        quint64 stamp = 0;
    };
    static QString keyOf(const QString& path, int tier);
    // Caller holds the lock.
    void evictToFit();
    void insertLocked(const QString& key, const QImage& image, quint64 stamp = 0);
    void eraseLocked(QHash<QString, Entry>::iterator it);

    mutable QMutex m_mutex;
    qint64 m_budget;
    qint64 m_bytes = 0;
    qint64 m_pixels = 0;
    int m_decodes = 0;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_uses; // most recent first
};
