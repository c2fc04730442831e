#include "ZPictureCache.h"

#include <QMutexLocker>
#include <QSettings>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// -1 until read from the settings, else 0 or 1.
std::atomic_int& keepAllFlag()
{
    static std::atomic_int flag{-1};
    return flag;
}

thread_local int decodesHere = 0;

qint64 bytesOf(const QImage& image)
{
    return image.sizeInBytes();
}

} // namespace

ZPictureCache& ZPictureCache::instance()
{
    static ZPictureCache cache;
    return cache;
}

ZPictureCache::ZPictureCache(qint64 budgetBytes)
    : m_budget(std::max<qint64>(0, budgetBytes))
{
#if defined(__GLIBC__)
    // Decoded pictures are large buffers that come and go as the cache turns
    // over, on many threads. glibc raises its mmap threshold after the first
    // such buffer is freed and then keeps later ones in its heaps, where
    // freed pictures stay resident; a fixed threshold keeps every buffer of
    // a picture's size mapped, so a dropped picture goes back to the system.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
    Q_UNUSED(fixed);
#endif
}

QString ZPictureCache::keyOf(const QString& path, int tier)
{
    return QString::number(tier) + QLatin1Char(':') + path;
}

QImage ZPictureCache::find(const QString& path, int tier)
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(keyOf(path, tier));
    if (it == m_entries.end())
        return QImage();
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return it->image;
}

QImage ZPictureCache::picture(const QString& path, int tier, const std::function<QImage()>& decode)
{
    return stampedPicture(path, tier, [&decode](quint64*) { return decode ? decode() : QImage(); });
}

QImage ZPictureCache::stampedPicture(const QString& path, int tier, const std::function<QImage(quint64* stamp)>& decode)
{
    if (const QImage hit = find(path, tier); !hit.isNull())
        return hit;
    // Two threads may decode the same picture at once; the second insert
    // replaces the first, which costs a decode but holds one copy.
    quint64 stamp = 0;
    const QImage decoded = decode ? decode(&stamp) : QImage();
    ++decodesHere;
    const QMutexLocker lock(&m_mutex);
    ++m_decodes;
    if (!decoded.isNull())
        insertLocked(keyOf(path, tier), decoded, stamp);
    return decoded;
}

void ZPictureCache::insert(const QString& path, int tier, const QImage& image)
{
    if (image.isNull())
        return;
    const QMutexLocker lock(&m_mutex);
    insertLocked(keyOf(path, tier), image);
}

void ZPictureCache::eraseLocked(QHash<QString, Entry>::iterator it)
{
    m_bytes -= it->bytes;
    m_pixels -= qint64(it->image.width()) * it->image.height();
    m_uses.erase(it->use);
    m_entries.erase(it);
}

void ZPictureCache::insertLocked(const QString& key, const QImage& image, quint64 stamp)
{
    const qint64 bytes = bytesOf(image);
    if (const auto old = m_entries.find(key); old != m_entries.end())
        eraseLocked(old);
    // A picture larger than the whole budget would only push everything out.
    if (bytes > m_budget)
        return;
    m_uses.push_front(key);
    m_entries.insert(key, Entry{image, bytes, m_uses.begin(), stamp});
    m_bytes += bytes;
    m_pixels += qint64(image.width()) * image.height();
    evictToFit();
}

void ZPictureCache::evictToFit()
{
    while (m_bytes > m_budget && !m_uses.empty()) {
        const auto it = m_entries.find(m_uses.back());
        m_uses.pop_back();
        if (it == m_entries.end())
            continue;
        m_bytes -= it->bytes;
        m_pixels -= qint64(it->image.width()) * it->image.height();
        m_entries.erase(it);
    }
}

void ZPictureCache::forget(const QString& path)
{
    keepStamped(path, 0);
}

void ZPictureCache::keepStamped(const QString& path, quint64 stamp)
{
    const QMutexLocker lock(&m_mutex);
    for (int tier = 0; tier < TierCount; ++tier) {
        const auto it = m_entries.find(keyOf(path, tier));
        if (it != m_entries.end() && (stamp == 0 || it->stamp != stamp))
            eraseLocked(it);
    }
}

bool ZPictureCache::holds(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    for (int tier = 0; tier < TierCount; ++tier) {
        if (m_entries.contains(keyOf(path, tier)))
            return true;
    }
    return false;
}

void ZPictureCache::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
    m_pixels = 0;
}

void ZPictureCache::setBudget(qint64 bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_budget = std::max<qint64>(0, bytes);
    evictToFit();
}

qint64 ZPictureCache::budget() const
{
    const QMutexLocker lock(&m_mutex);
    return m_budget;
}

qint64 ZPictureCache::bytesHeld() const
{
    const QMutexLocker lock(&m_mutex);
    return m_bytes;
}

qint64 ZPictureCache::pixelsHeld() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pixels;
}

int ZPictureCache::count() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

int ZPictureCache::decodes() const
{
    const QMutexLocker lock(&m_mutex);
    return m_decodes;
}

bool ZPictureCache::loadAllImagesInMemory()
{
    int flag = keepAllFlag().load();
    if (flag < 0) {
        const QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
        flag = settings.value(QStringLiteral("performance/loadAllImagesInMemory"), false).toBool() ? 1 : 0;
        keepAllFlag().store(flag);
    }
    return flag == 1;
}

void ZPictureCache::setLoadAllImagesInMemory(bool keep)
{
    keepAllFlag().store(keep ? 1 : 0);
}

int ZPictureCache::decodesOnThisThread()
{
    return decodesHere;
}
