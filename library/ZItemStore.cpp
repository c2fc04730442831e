// The process-wide item and template stores and the template chains over them.
#include "ZItem.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPictureCache.h"

#include <QFileInfo>
#include <QRecursiveMutex>

namespace {

using Store = QHash<QString, std::shared_ptr<ZItem>>;

constexpr int MaxTemplateDepth = 15;

// There is no lock here, unlike for the templates, so calls that touch this store must not overlap
// between threads.
Store& itemStore()
{
    static Store store;
    return store;
}

QStringList& missingItems()
{
    static QStringList names;
    return names;
}

Store& templateStore()
{
    static Store store;
    return store;
}

// Recursive because templateChain() holds it while it calls itself and getTemplateFromStore(),
// which lock it again on the same thread.
QRecursiveMutex& templateLock()
{
    static QRecursiveMutex lock;
    return lock;
}

QString storeKey(const QString& name)
{
    // Only the last suffix goes: "card.v2.itm" becomes "card.v2", and a plain "card.v2" stays
    // whole.
    return name.endsWith(QLatin1String(".itm")) ? QFileInfo(name).completeBaseName() : name;
}

// Whether a stored value shows over what lies beneath it: a list with
// elements, or a bare value (a hierarchy choice's UUID) that holds something.
// Empty lists and empty texts leave the inherited value visible.
bool showsOverInherited(const QVariant& value)
{
    if (!value.isValid())
        return false;
    // Lists are judged before texts: a QStringList of two elements also claims to convert to
    // QString but gives an empty text, and would wrongly count as empty.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return !value.toList().isEmpty();
    // Numbers and booleans pass through here too, so 0 ("0") and false ("false") do cover an
    // inherited value.
    if (value.canConvert<QString>())
        return !value.toString().isEmpty();
    return !value.isNull();
}

} // namespace

std::shared_ptr<ZItem> ZItem::getItemFromStore(const QString& name)
{
    const QString key = storeKey(name);
    Store& store = itemStore();
    const auto hit = store.constFind(key);
    if (hit != store.constEnd()) {
        qCDebug(lcFileIO).noquote() << "itemStore hit:" << key;
        const std::shared_ptr<ZItem> item = *hit;
        // An item without a file time is left alone, since reloadIfStale() would take the missing
        // time as stale and reload over what is in memory.
        if (item && item->fileTime.isValid())
            item->reloadIfStale();
        return item;
    }
    const QString path = filePathIn(itemFolderPath(), key);
    if (path.isEmpty()) {
        qCWarning(lcFileIO).noquote() << "itemStore: refusing unsafe item name" << key;
        return nullptr;
    }
    if (QFileInfo::exists(path)) {
        qCDebug(lcFileIO).noquote() << "itemStore miss, loading from disk:" << key;
        std::shared_ptr<ZItem> item = loadFromDir(QDir(itemFolderPath()), key);
        // A failed load is not stored, so the next call tries the disk again; nor is it listed as
        // missing, because the file is there.
        if (item)
            store.insert(key, item);
        return item;
    }
    qCWarning(lcFileIO).noquote() << "Item file not found:" << key;
    if (!missingItems().contains(key))
        missingItems().append(key);
    return nullptr;
}

std::shared_ptr<ZItem> ZItem::peekItemFromStore(const QString& name)
{
    // Neither reads the disk nor checks for a newer file; null when the item is not held.
    return itemStore().value(storeKey(name));
}

void ZItem::insertItemToStore(const QString& name, std::shared_ptr<ZItem> item)
{
    // The name is the key as it stands, without storeKey(), so it must come without ".itm":
    // getItemFromStore() looks up "card.itm" as "card". The same holds for removal,
    // isItemInStore() and the set given to pruneStore().
    itemStore().insert(name, std::move(item));
}

bool ZItem::removeItemFromStore(const QString& name)
{
    return itemStore().remove(name) > 0;
}

bool ZItem::isItemInStore(const QString& name)
{
    return itemStore().contains(name);
}

void ZItem::clearItemStore()
{
    itemStore().clear();
}

void ZItem::pruneStore(const QSet<QString>& keep)
{
    Store& store = itemStore();
    const qsizetype before = store.size();
    qsizetype removed = 0;
    for (auto it = store.begin(); it != store.end();) {
        if (keep.contains(it.key())) {
            ++it;
        } else {
            // erase() gives the next entry, so the loop must not step on as well. Holders of a
            // dropped item keep their object, while the next lookup loads a separate one.
            it = store.erase(it);
            ++removed;
        }
    }
    qCInfo(lcFileIO).noquote() << "pruneStore: size before" << before << "removed" << removed;
}

bool ZItem::reloadIfStale()
{
    const QString path = filePathIn(itemFolderPath(), filename);
    if (path.isEmpty())
        return false;
    const QDateTime onDisk = QFileInfo(path).lastModified();
    // A file that is gone has no valid time, so the item in memory stays. Equal times count as up
    // to date.
    if (!onDisk.isValid() || (fileTime.isValid() && onDisk <= fileTime))
        return false;
    qCInfo(lcFileIO).noquote() << "reloadIfStale: disk newer, reloading" << filename;
    reload();
    // True says that a reload was run, not that it succeeded.
    return true;
}

void ZItem::resetLoadWarnings()
{
    missingItems().clear();
}

QStringList ZItem::takeMissingItems()
{
    // Hands the list over and leaves it empty, so a name comes up again only after another failed
    // lookup.
    return std::exchange(missingItems(), QStringList());
}

QDir ZItem::templateDir()
{
    const QString path = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("templates"));
    QDir().mkpath(path);
    return QDir(path);
}

std::shared_ptr<ZItem> ZItem::getTemplateFromStore(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // Held through the load from disk, so two threads asking for one template get the same object.
    QMutexLocker lock(&templateLock());
    Store& store = templateStore();
    // Templates already held are found before the name is checked, and are not compared with their
    // file: they stay until replaced or cleared.
    const auto hit = store.constFind(name);
    if (hit != store.constEnd())
        return *hit;
    // Template names come from item files, the agent and MCP calls.
    if (!ZPathUtils::isSafeFileName(name)) {
        qCWarning(lcFileIO).noquote() << "getTemplateFromStore: refusing unsafe template name" << name;
        return nullptr;
    }
    const QDir folder = templateDir();
    if (!QFileInfo::exists(filePathIn(folder.path(), name))) {
        qCWarning(lcFileIO).noquote() << "Template not found:" << name;
        return nullptr;
    }
    std::shared_ptr<ZItem> item = loadFromDir(folder, name);
    if (item) {
        qCDebug(lcFileIO).noquote() << "Loaded template:" << name;
        store.insert(name, item);
    }
    return item;
}

void ZItem::insertTemplateToStore(const QString& name, std::shared_ptr<ZItem> item)
{
    QMutexLocker lock(&templateLock());
    templateStore().insert(name, std::move(item));
}

int ZItem::templateStoreSize()
{
    QMutexLocker lock(&templateLock());
    return int(templateStore().size());
}

void ZItem::clearTemplateStore()
{
    QMutexLocker lock(&templateLock());
    // Chains already handed out hold their own pointers and stay usable.
    templateStore().clear();
    qCInfo(lcFileIO) << "clearTemplateStore: cleared";
}

QList<std::shared_ptr<ZItem>> ZItem::templateChain(const QString& name, int depth)
{
    // The depth limit also ends reference cycles: a cycle of two templates
    // gives sixteen entries that alternate between them.
    if (depth > MaxTemplateDepth || name.isEmpty())
        return {};
    // Locked for the whole walk, so that no other thread can clear or replace templates between
    // two steps.
    QMutexLocker lock(&templateLock());
    const std::shared_ptr<ZItem> entry = getTemplateFromStore(name);
    if (!entry)
        return {};
    // The ancestors come first: if B refers to A, the chain for B is A, B. A parent that cannot be
    // loaded just ends the chain, and the nearer templates remain.
    QList<std::shared_ptr<ZItem>> chain = templateChain(entry->templateRef, depth + 1);
    chain.append(entry);
    return chain;
}

QImage ZItem::effectiveImage() const
{
    if (const QImage own = picture(); !own.isNull())
        return own;
    if (!templateRef.isEmpty()) {
        const auto chain = templateChain(templateRef, 0);
        // Walked backwards, so the nearest template with a picture wins.
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            if (const QImage inherited = (*it)->picture(); !inherited.isNull())
                return inherited;
        }
    }
    // Null by now, since picture() would have returned a filled image above.
    return image;
}

// Searches in the same order as effectiveImage(), and the two must stay in step for the size to
// belong to the picture shown. ownPictureSize() needs only a cached picture or a stored header, so
// no pixels are decoded.
QSize ZItem::effectivePictureSize() const
{
    if (const QSize own = ownPictureSize(); !own.isEmpty())
        return own;
    if (!templateRef.isEmpty()) {
        const auto chain = templateChain(templateRef, 0);
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            if (const QSize inherited = (*it)->ownPictureSize(); !inherited.isEmpty())
                return inherited;
        }
    }
    return image.size();
}

// Answers without reading a file. No value means that the picture would have to be read first; a
// null image means that there is none.
std::optional<QImage> ZItem::effectiveImageAtHand() const
{
    if (!image.isNull())
        return image;
    if (m_pictureInFile && !imageChanged && !m_sourcePath.isEmpty()) {
        // Tier 1 under the source path is the entry picture() fills, so a picture shown before is
        // found here.
        if (QImage cached = ZPictureCache::instance().find(m_sourcePath, 1); !cached.isNull())
            return cached;
        return std::nullopt;
    }
    // A template's picture may have to be read.
    if (!templateRef.isEmpty())
        return std::nullopt;
    return image;
}

QHash<QString, QVariant> ZItem::effectiveDatatagValues() const
{
    // Without a usable template the item's own values go out unfiltered, empty ones included; the
    // layering below drops empty ones.
    if (templateRef.isEmpty())
        return datatagValues;
    const auto chain = templateChain(templateRef, 0);
    if (chain.isEmpty())
        return datatagValues;
    QHash<QString, QVariant> values;
    const auto layOver = [&values](const QHash<QString, QVariant>& layer) {
        for (auto it = layer.constBegin(); it != layer.constEnd(); ++it) {
            if (showsOverInherited(it.value()))
                values.insert(it.key(), it.value());
        }
    };
    // From the farthest template to the nearest, then the item itself, each overwriting the last.
    // With "x" in A, an empty text in B and nothing in the item, the result is "x".
    for (const auto& entry : chain)
        layOver(entry->datatagValues);
    layOver(datatagValues);
    return values;
}

bool ZItem::templateChainHasImage(const QString& name)
{
    if (name.isEmpty())
        return false;
    const auto chain = templateChain(name, 0);
    return std::any_of(chain.cbegin(), chain.cend(),
        [](const std::shared_ptr<ZItem>& entry) { return entry->hasImage && entry->hasPicture(); });
}

QImage ZItem::templateChainFullImage(const QString& name)
{
    const auto chain = templateChain(name, 0);
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        if ((*it)->hasPicture())
            return (*it)->fullImage(templateDir());
    }
    return QImage();
}
