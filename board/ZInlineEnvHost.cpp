#include "ZInlineEnvHost.h"

#include "ZPlacedGraphics.h"

#include "ZDisplayScale.h"
#include "ZEnvironmentSerializer.h"
#include "ZEnvironmentView.h"
#include "ZFileHeader.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"
#include "ZTestHooks.h"

#include <QCache>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// The linked file's header with the stream positioned at the first placement.
struct LinkedFile
{
    QFile file;
    QDataStream stream;
    ZEnvironmentSerializer::ReadResult header;

    explicit LinkedFile(const QString& path)
        : file(path)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        stream.setDevice(&file);
        header = ZEnvironmentSerializer::readHeader(stream);
    }

    bool isOpen() const { return file.isOpen(); }
    bool atEnd() const { return stream.status() != QDataStream::Ok || stream.atEnd(); }
};

// A few decoded backgrounds, so that switching edit mode or showing one
// environment in several items does not decode the same large picture each
// time (the board's own background is cached the same way by QPixmap).
struct CachedBackground
{
    QDateTime modified;
    qint64 size = -1;
    QImage image;
};

constexpr int CachedBackgrounds = 4;

// The background named in a linked file: its picture when decoded before
// (unchanged since), else only its size, read from the picture's header; an
// invalid size when the name is not a safe file name or the picture cannot
// be read. GUI thread only.
struct LinkedBackground
{
    QString path;
    QSize size;
    QImage image;
};

QCache<QString, CachedBackground>& backgroundCache()
{
    static QCache<QString, CachedBackground> cache(CachedBackgrounds);
    return cache;
}

LinkedBackground linkedBackground(const QString& name)
{
    if (!ZPathUtils::isSafeFileName(name))
        return {};
    const QString path = libraryDir(QStringLiteral("env")).filePath(name);
    const QFileInfo info(path);
    if (const CachedBackground* hit = backgroundCache().object(path);
        hit && hit->modified == info.lastModified() && hit->size == info.size())
        return {path, hit->image.size(), hit->image};
    return {path, ZPictureReader::declaredSize(path), QImage()};
}

// The hosts waiting for each background being decoded, by path and the
// file's stamp when asked: a board whose inline boards show one linked board
// many times over (or many boards on one picture) decodes each picture once,
// however many hosts ask for it before it is read, and holds one copy of it,
// not one per host. A file changed since a read began is read again.
struct BackgroundRead
{
    QDateTime modified;
    qint64 size = -1;
    QList<std::function<void(const QImage&)>> waiting;
};

QHash<QString, BackgroundRead>& backgroundReads()
{
    static QHash<QString, BackgroundRead> reads;
    return reads;
}

std::function<void(const QString&)>& backgroundReadStarting()
{
    static std::function<void(const QString&)> starting;
    return starting;
}

// Decodes the background at `path` on the pool, as the board's own is read
// (within the decode cap, as stored), and hands it to `read` on the GUI
// thread, cached, unless `ticket` moved on from `asked` or `context` is gone
// (the host was cleared, reloaded or deleted meanwhile). A read of the same
// unchanged file already under way is joined, not started again.
void readLinkedBackground(QObject* context, const QString& path, const std::weak_ptr<quint64>& ticket, quint64 asked,
    std::function<void(const QImage&)> read)
{
    auto deliver = [guard = QPointer<QObject>(context), ticket, asked, read](const QImage& image) {
        const std::shared_ptr<quint64> current = ticket.lock();
        if (!guard || !current || *current != asked)
            return;
        read(image);
    };
    const QFileInfo info(path);
    const QString key = path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch())
        + QLatin1Char('\n') + QString::number(info.size());
    auto& reads = backgroundReads();
    if (const auto under = reads.find(key); under != reads.end()) {
        under->waiting.append(std::move(deliver));
        return;
    }
    reads.insert(key, {info.lastModified(), info.size(), {std::move(deliver)}});
    if (backgroundReadStarting())
        backgroundReadStarting()(path);
    // Owned by the application, not by the host that asked first: the
    // others still wait for it when that one goes.
    auto* watcher = new QFutureWatcher<QImage>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, path, key] {
        watcher->deleteLater();
        const BackgroundRead done = backgroundReads().take(key);
        const QImage image = watcher->result();
        if (image.isNull()) {
            qCWarning(lcEnv).noquote() << "loadInlineEnv: background unreadable:" << path;
            return;
        }
        // Stamped as the file was when the read began: a file changed
        // meanwhile is read again next time.
        backgroundCache().insert(path, new CachedBackground{done.modified, done.size, image});
        for (const auto& deliver : done.waiting)
            deliver(image);
    });
    watcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), [path] { return ZPictureReader::readFile(path, {.upright = false}).image; }));
}

QString entryLabel(const QString& filename)
{
    const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(filename);
    if (item && !item->label.isEmpty())
        return item->label;
    return filename;
}

} // namespace

ZInlineEnvHost::ZInlineEnvHost(ZGraphicsItem* owner)
    : m_owner(owner)
{ }

QString ZInlineEnvHost::linkedPath() const
{
    const QString local = m_owner->m_targetUrl.toLocalFile();
    return local.isEmpty() ? QString() : QFileInfo(local).absoluteFilePath();
}

bool ZInlineEnvHost::isInlineEnv() const
{
    const ZItem* item = m_owner->m_item.get();
    if (!item || suppressed || item->targetType != QLatin1String("file"))
        return false;
    if (QFileInfo(m_owner->m_targetUrl.toLocalFile()).suffix().toLower() != QLatin1String("env"))
        return false;
    return item->settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline");
}

int ZInlineEnvHost::countItems() const
{
    LinkedFile linked(linkedPath());
    if (!linked.isOpen() || !linked.header)
        return 0;
    int count = 0;
    while (!linked.atEnd()) {
        ZEnvironmentSerializer::readItem(linked.stream);
        if (linked.stream.status() != QDataStream::Ok)
            break;
        ++count;
    }
    return count;
}

void ZInlineEnvHost::notifyBoard()
{
    if (auto record = m_owner->m_placedRecord.lock())
        record->inlineChanged(m_owner);
}

void ZInlineEnvHost::clear()
{
    const bool held = !children.isEmpty() || !routes.isEmpty() || !playlists.isEmpty() || !entries.isEmpty();
    const QList<QGraphicsItem*> gone = std::exchange(children, {});
    for (QGraphicsItem* child : gone)
        delete child;
    routes.clear();
    playlists.clear();
    entries.clear();
    scaleF = 1.0;
    // A background still being read for what was shown is not shown now.
    ++*m_backgroundTicket;
    m_owner->setHandlesChildEvents(true);
    if (held)
        notifyBoard();
}

bool ZInlineEnvHost::shownByAncestor() const
{
    const QString path = linkedPath();
    for (QGraphicsItem* at = m_owner->parentItem(); at; at = at->parentItem()) {
        auto* ancestor = dynamic_cast<ZGraphicsItem*>(at);
        if (ancestor && ancestor->m_inlineHost.isInlineEnv() && ancestor->m_inlineHost.linkedPath() == path)
            return true;
    }
    return false;
}

int ZInlineEnvHost::depth() const
{
    int levels = 0;
    for (QGraphicsItem* at = m_owner->parentItem(); at; at = at->parentItem()) {
        if (dynamic_cast<ZGraphicsItem*>(at))
            ++levels;
    }
    return levels;
}

QString ZInlineEnvHost::boundReason() const
{
    if (depth() >= MaxDepth)
        return QCoreApplication::translate(
            "ZInlineEnvHost", "Shown as its picture: boards inside boards are shown %1 levels deep at most.")
            .arg(MaxDepth);
    const std::shared_ptr<ZPlacedGraphics> record = m_owner->m_placedRecord.lock();
    if (record && record->innerSize() + countItems() > MaxInnerGraphics)
        return QCoreApplication::translate(
            "ZInlineEnvHost", "Shown as its picture: the boards inside this board already show %1 items.")
            .arg(MaxInnerGraphics);
    return QString();
}

void ZTestHooks::setInlineBackgroundReadStarting(std::function<void(const QString&)> starting)
{
    backgroundReadStarting() = std::move(starting);
}

void ZInlineEnvHost::suppress(const QString& reason)
{
    if (reason.isEmpty())
        qCInfo(lcEnv).noquote() << "loadInlineEnv: already shown by an enclosing item, keeping the picture:"
                                << linkedPath();
    else
        qCInfo(lcEnv).noquote() << "loadInlineEnv:" << reason << linkedPath();
    clear();
    suppressed = true;
    m_owner->setToolTip(reason);
    m_owner->updateFromItem();
    notifyBoard();
}

void ZInlineEnvHost::showPicture(const QPixmap& pixmap, const QImage& lodSource)
{
    ZGraphicsItem* g = m_owner;
    g->prepareGeometryChange();
    if (!g->m_pictureItem) {
        g->m_pictureItem = new ZPictureItem(g);
        g->m_pictureItem->setFlag(QGraphicsItem::ItemStacksBehindParent);
    }
    g->m_pictureItem->setPos(0, 0);
    g->m_pictureItem->setTransform(QTransform());
    g->m_pictureItem->setPixmap(pixmap);
    g->m_displaySize = pixmap.size();
    g->m_badgePixmap = QPixmap();
    delete g->m_badgeItem;
    g->m_badgeItem = nullptr;
    g->m_lod.reset(lodSource, pixmap.width());
    g->layoutLabelAndBadge();
}

void ZInlineEnvHost::load(std::function<void()> perItem)
{
    if (flat || !isInlineEnv())
        return;
    if (shownByAncestor()) {
        suppress();
        return;
    }
    if (const QString reason = boundReason(); !reason.isEmpty()) {
        suppress(reason);
        return;
    }
    clear();
    const QString path = linkedPath();
    qCInfo(lcEnv).noquote() << "loadInlineEnv: opening" << path;
    LinkedFile linked(path);
    if (!linked.isOpen() || !linked.header) {
        qCWarning(lcEnv).noquote() << "loadInlineEnv: cannot open file" << path;
        return;
    }
    const ZEnvironmentData& header = *linked.header;
    qCInfo(lcEnv).noquote() << "loadInlineEnv: bgFilename=" << header.bgFilename << "waypoints=" << header.routes.size()
                            << "playlists=" << header.playlists.size();
    routes = header.routes;
    playlists = header.playlists;

    const LinkedBackground background = linkedBackground(header.bgFilename);
    if (!background.size.isValid() || background.size.width() < 1 || background.size.height() < 1) {
        qCWarning(lcEnv).noquote() << "loadInlineEnv: background image null for" << header.bgFilename;
        return;
    }
    ZGraphicsItem* g = m_owner;
    const QSize display = (g->m_displaySize.width() >= 1 && g->m_displaySize.height() >= 1)
        ? g->m_displaySize
        : defaultItemSize(background.size);
    if (!background.image.isNull()) {
        showPicture(ZGraphicsItem::scaledPicture(background.image, display), background.image);
    } else {
        // Decoded on the pool: a large background would hold the window for
        // as long as its decode takes. The children stand on the size its
        // header tells, on a clear picture until it is read.
        QPixmap clear(display);
        clear.fill(Qt::transparent);
        showPicture(clear, QImage());
        readLinkedBackground(g->m_view, background.path, m_backgroundTicket, *m_backgroundTicket,
            [this, display](const QImage& image) { showPicture(ZGraphicsItem::scaledPicture(image, display), image); });
    }
    scaleF = double(display.width()) / background.size.width();

    QList<ZItemPlacement> placements;
    while (!linked.atEnd()) {
        ZItemPlacement placement = ZEnvironmentSerializer::readItem(linked.stream);
        if (!placement.filename.isEmpty())
            placements.append(std::move(placement));
    }
    // Made as the board makes the graphics of a file it opens: the children's
    // pictures are glanced at on a pool, each child shows a stand-in, and the
    // level of detail scales its picture on the pool once it is seen, so a
    // linked board of large pictures does not hold the window while it is
    // built. Inside another build the board's own state is in use: made here.
    ZEnvironmentView* board = g->m_view;
    const bool fromBoard = board && !board->sharesOpeningLabels();
    std::vector<ZGraphicsItem*> made;
    if (fromBoard) {
        // The event loop turns while they are made: what this host shows
        // may be cleared meanwhile, or the host go with its graphic.
        const std::weak_ptr<quint64> ticket = m_backgroundTicket;
        const quint64 asked = *m_backgroundTicket;
        made = board->createSceneItems(placements, {}, true);
        const std::shared_ptr<quint64> still = ticket.lock();
        if (!still || *still != asked) {
            for (ZGraphicsItem* child : made)
                delete child;
            return;
        }
    }
    for (qsizetype i = 0; i < placements.size(); ++i) {
        const ZItemPlacement& placement = placements.at(i);
        ZGraphicsItem* child = nullptr;
        if (fromBoard) {
            child = made.at(size_t(i));
        } else if (std::shared_ptr<ZItem> item = ZItem::getItemFromStore(placement.filename)) {
            child = new ZGraphicsItem(item, 1.0, board, nullptr);
            if (item->targetType == QLatin1String("-1")) {
                delete child;
                child = nullptr;
            }
        }
        if (!child)
            continue;
        const std::shared_ptr<ZItem>& item = child->m_item;
        child->setFlag(QGraphicsItem::ItemIsSelectable);
        child->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
        child->setFlag(QGraphicsItem::ItemIsMovable, false);
        child->setFlag(QGraphicsItem::ItemIsFocusable);
        child->setCursor(Qt::PointingHandCursor);
        // Placed before it joins the item, so an inline environment inside
        // it loads at its final size.
        child->applyPlacement(placement.pos * scaleF, placement.size);
        child->setScale(scaleF * placement.scale);
        child->setParentItem(g);
        children.append(child);
        entries.append({placement.filename, item->label.isEmpty() ? placement.filename : item->label});
        if (perItem)
            perItem();
        // A child still on its stand-in is brought to its detail if it is
        // in view, whether or not a pass over the view comes.
        if (board && child->standInShown())
            board->queueLodRefresh(child);
    }
    g->setHandlesChildEvents(false);
    notifyBoard();
    qCInfo(lcEnv).noquote() << "loadInlineEnv: loaded" << children.size() << "inline items, scaleF=" << scaleF;
}

void ZInlineEnvHost::leaveFlatForEditor(const QSize& display)
{
    if (!flat)
        return;
    flat = false;
    ZGraphicsItem* g = m_owner;
    const std::shared_ptr<ZItem> item = g->m_item;
    if (!item || !g->m_pictureItem || display.width() < 1 || display.height() < 1)
        return;
    ++*m_backgroundTicket;
    const std::weak_ptr<quint64> ticket = m_backgroundTicket;
    const quint64 asked = *m_backgroundTicket;
    QObject* context = g->m_view ? static_cast<QObject*>(g->m_view) : QCoreApplication::instance();
    auto* watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, ticket, asked, g] {
        watcher->deleteLater();
        const std::shared_ptr<quint64> current = ticket.lock();
        // The ticket lives in the graphic: while it answers, the graphic is there.
        if (!current || *current != asked || !g->m_pictureItem)
            return;
        g->m_pictureItem->setPixmap(QPixmap::fromImage(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [item, display] {
        return item->effectiveImage().scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }));
}

void ZInlineEnvHost::setFlatMode(bool on, std::function<void()> perItem)
{
    if (!isInlineEnv())
        return;
    ZGraphicsItem* g = m_owner;
    if (!on) {
        if (!flat && g->m_pictureItem)
            return;
        flat = false;
        flatPixmap = QPixmap();
        load(std::move(perItem));
        keptItems.clear();
        qCInfo(lcEnv).noquote() << "setInlineFlatMode(false): reloaded inline env at" << g->m_displaySize;
        return;
    }
    if (flat && !flatPixmap.isNull())
        return;
    flat = true;
    QList<std::shared_ptr<ZItem>> kept;
    for (QGraphicsItem* child : std::as_const(children)) {
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(child); graphic && graphic->m_item)
            kept.append(graphic->m_item);
    }
    keptItems = kept;
    clear();

    LinkedFile linked(linkedPath());
    LinkedBackground background;
    QSize display = g->m_displaySize;
    if (linked.isOpen() && linked.header) {
        routes = linked.header->routes;
        background = linkedBackground(linked.header->bgFilename);
        if (!(display.width() >= 1 && display.height() >= 1))
            display = defaultItemSize(background.size);
        if (background.size.width() >= 1) {
            scaleF = double(display.width()) / background.size.width();
            qCInfo(lcEnv).noquote() << "setInlineFlatMode: inlineScaleF=" << scaleF << "effectiveDisplay=" << display
                                    << "bgWidth=" << background.size.width();
        } else {
            qCWarning(lcEnv).noquote() << "setInlineFlatMode: could not compute inlineScaleF —"
                                       << "bgSize=" << background.size << "displaySize=" << g->m_displaySize;
        }
        while (!linked.atEnd()) {
            const ZItemPlacement placement = ZEnvironmentSerializer::readItem(linked.stream);
            if (!placement.filename.isEmpty())
                entries.append({placement.filename, entryLabel(placement.filename)});
        }
    }

    const bool shown = display.width() >= 1 && display.height() >= 1;
    const auto showFlat = [this, g](const QImage& picture) {
        flatPixmap = QPixmap::fromImage(picture);
        if (!g->m_pictureItem) {
            g->m_pictureItem = new ZPictureItem(g);
            g->m_pictureItem->setFlag(QGraphicsItem::ItemStacksBehindParent);
            g->m_pictureItem->setPos(0, 0);
        }
        g->applyResizePixmap(flatPixmap);
    };
    // Without a picture of its own, the linked background, read on the pool
    // unless it is held already.
    const auto showBackground = [this, g, showFlat, background, display] {
        if (background.size.width() < 1)
            return;
        if (!background.image.isNull()) {
            showFlat(background.image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            return;
        }
        readLinkedBackground(g->m_view, background.path, m_backgroundTicket, *m_backgroundTicket,
            [showFlat, display](const QImage& image) {
                showFlat(image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            });
    };
    QString itemFile = g->m_item ? g->m_item->filename : QString();
    if (!itemFile.endsWith(QLatin1String(".itm")))
        itemFile += QStringLiteral(".itm");
    const QString itemPath = g->m_item && !g->m_item->filename.isEmpty() && ZPathUtils::isSafeFileName(itemFile)
        ? libraryDir(QStringLiteral("itm")).filePath(itemFile)
        : QString();
    if (shown && !itemPath.isEmpty()) {
        // The item's own picture of the linked board is read and scaled on
        // the pool: edit mode on a board of many inline boards decodes none
        // of them on the window's thread. A clear stand-in of the shown
        // size holds its place meanwhile; a read that ends after the host
        // was cleared or reloaded is dropped.
        QImage standIn(display, QImage::Format_ARGB32_Premultiplied);
        standIn.fill(Qt::transparent);
        showFlat(standIn);
        const std::weak_ptr<quint64> ticket = m_backgroundTicket;
        const quint64 asked = *m_backgroundTicket;
        QObject* context = g->m_view ? static_cast<QObject*>(g->m_view) : QCoreApplication::instance();
        auto* watcher = new QFutureWatcher<QImage>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, ticket, asked, showFlat, showBackground] {
                watcher->deleteLater();
                const std::shared_ptr<quint64> current = ticket.lock();
                if (!current || *current != asked)
                    return;
                const QImage picture = watcher->result();
                if (!picture.isNull())
                    showFlat(picture);
                else
                    showBackground();
            });
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [itemPath, display] {
            const QImage stored = ZPictureCache::instance().picture(itemPath, 1, [&itemPath] {
                QFile file(itemPath);
                if (!file.open(QIODevice::ReadOnly))
                    return QImage();
                QDataStream stream(&file);
                if (!ZFileHeader::read(stream, ZFileHeader::MagicItem))
                    return QImage();
                return ZItem::loadTierFromStream(stream, 1);
            });
            return stored.isNull() ? stored : stored.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }));
    } else if (shown) {
        showBackground();
    }
    notifyBoard();
    qCInfo(lcEnv).noquote() << "setInlineFlatMode(true): flat pixmap" << flatPixmap.size()
                            << (itemPath.isEmpty() ? "(bg fallback)" : "(stored composite, read on the pool)");
}
