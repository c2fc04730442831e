// The board and its environment file: open, save, placements to graphics and
// back, the background import and the missing item files dialog.
#include "ZEnvironmentView.h"

#include "ZAtomicFile.h"
#include "ZBackgroundItem.h"
#include "ZBoardNavigation.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentSerializer.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZMissingItemsDialog.h"
#include "ZPathUtils.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZTurns.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsScene>
#include <QHash>
#include <QImageReader>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int MissingItemsDialogDelayMs = 200;
constexpr int PathVariableCheckDelayMs = 150;
constexpr int ProgressMinimumDurationMs = 500;
constexpr int MaxNumberedCopies = 10000;
// The longest the GUI thread makes graphics without turning the event loop.
constexpr int EventTurnMs = 40;
// The longest an open spends putting the graphics it made on the scene
// without turning the event loop; the scene's index takes them in at the
// next turn in about as long again.
constexpr int JoinTurnMs = 15;
// The longest an open spends deleting the graphics of the board it replaces
// without turning the event loop.
constexpr int ReleaseTurnMs = 35;
int eventTurnOverrideMs = -1;

// Keeps the busy cursor up while it lives.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Copies an image into the library's env folder under a name not used there
// yet; the name, or empty when the image is missing or cannot be copied.
QString importBackgroundImage(const QString& imagePath)
{
    const QFileInfo source(imagePath);
    // A file that is no picture would leave the board without background.
    if (!source.isFile() || !QImageReader(imagePath).canRead())
        return QString();
    QFile input(imagePath);
    if (!input.open(QIODevice::ReadOnly))
        return QString();

    QString base = source.fileName();
    if (!ZPathUtils::isSafeFileName(base))
        base = QStringLiteral("background.") + source.suffix();
    if (!ZPathUtils::isSafeFileName(base))
        base = QStringLiteral("background");
    const QDir envDir = libraryDir(QStringLiteral("env"));
    QString name = base;
    for (int n = 1; QFileInfo::exists(envDir.filePath(name)); ++n) {
        if (n > MaxNumberedCopies)
            return QString();
        name = ZPathUtils::numberedFileName(base, n);
    }

    QString error;
    const bool written = writeFileAtomically(
        envDir.filePath(name),
        [&input](QIODevice* device) {
            const QByteArray bytes = input.readAll();
            return input.error() == QFileDevice::NoError && device->write(bytes) == bytes.size();
        },
        &error);
    if (!written) {
        qCWarning(lcEnv).noquote() << "setBackgroundPixmap: could not copy" << imagePath << "-" << error;
        return QString();
    }
    return name;
}

// A board background as stored: no EXIF turn, and within the decode cap
// every outside picture has.
ZPictureReader::Result readBackground(const QString& path)
{
    ZPictureReader::Options options;
    options.upright = false;
    return ZPictureReader::readFile(path, options);
}

// The file a save of the board's `name` writes: a relative name lies in the
// library's env folder.
QString savedPathFor(const QString& name)
{
    const QString path = QFileInfo(name).isAbsolute() ? name : libraryDir(QStringLiteral("env")).filePath(name);
    return QFileInfo(path).absoluteFilePath();
}

// The indexes of `placements` grouped by item name, the groups in the order
// of each item's first placement, each group in file order.
std::vector<qsizetype> orderedByItem(const QList<ZItemPlacement>& placements)
{
    QHash<QString, qsizetype> group;
    std::vector<qsizetype> groupOf(size_t(placements.size()));
    for (qsizetype i = 0; i < placements.size(); ++i) {
        auto found = group.constFind(placements.at(i).filename);
        if (found == group.cend())
            found = group.insert(placements.at(i).filename, group.size());
        groupOf.at(size_t(i)) = found.value();
    }
    std::vector<qsizetype> order(size_t(placements.size()));
    for (qsizetype i = 0; i < placements.size(); ++i)
        order.at(size_t(i)) = i;
    std::stable_sort(order.begin(), order.end(),
        [&groupOf](qsizetype a, qsizetype b) { return groupOf.at(size_t(a)) < groupOf.at(size_t(b)); });
    return order;
}

// The narrowest picture the level of detail holds for a graphic shown at
// `display` at its own size (one placed smaller is brought down further
// once it is on the board) whose stored picture is `stored` large, scaled from `source`
// (the smallest tier, or the picture itself); null without source. Any
// thread.
QImage standInImage(const QImage& source, const QSize& stored, const QSize& display)
{
    if (source.isNull() || display.width() < 1 || display.height() < 1)
        return QImage();
    const int width = std::max(1, std::min(ZLodManager::minimumWidth(display, 1.0), stored.width()));
    const int height = std::max(1, int(std::lround(double(width) * display.height() / display.width())));
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What is read ahead of an item's graphics: the glance at its picture and
// the stand-ins its graphics show, by display size.
struct GlanceAhead
{
    ZItem::PictureGlance glance;
    QHash<QSize, QImage> standIns;
};

// The glances at the pictures of a board's items (their size and smallest
// tier), taken on a pool a few items ahead of the graphics being made, in
// the order they are asked for: a stored picture that declares far more
// than it holds costs its decode there, not on the GUI thread. The pool
// scales the stand-ins too, for the default display size and for each size
// the item's placements give; the smallest tier is then dropped there, so
// the GUI thread neither scales nor frees it.
class GlancesAhead
{
public:
    struct Wanted
    {
        QString name;
        QList<QSize> displays; // the placements' own sizes
    };

    GlancesAhead(QList<Wanted> wanted, int longEdge)
        : m_wanted(std::move(wanted))
        , m_longEdge(longEdge)
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        m_window = 2 * m_pool.maxThreadCount();
    }
    ~GlancesAhead()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }
    GlancesAhead(const GlancesAhead&) = delete;
    GlancesAhead& operator=(const GlancesAhead&) = delete;

    // Whether next() has its glance at hand (or none is left to take).
    bool nextReady()
    {
        startAhead();
        return m_running.empty() || m_running.front().isFinished();
    }

    // The glance at the next name's item file; the events other than the
    // user's go on while it is taken.
    GlanceAhead next()
    {
        startAhead();
        if (m_running.empty())
            return {};
        QFuture<GlanceAhead> future = m_running.front();
        m_running.pop_front();
        ZTurns::waitTurning(future);
        return future.result();
    }

private:
    void startAhead()
    {
        while (m_started < m_wanted.size() && qsizetype(m_running.size()) < m_window) {
            const Wanted& wanted = m_wanted.at(m_started++);
            QString name = wanted.name;
            if (name.endsWith(QLatin1String(".itm")))
                name.chop(4);
            const QString file = name + QStringLiteral(".itm");
            const QString path
                = ZPathUtils::isSafeFileName(file) ? libraryDir(QStringLiteral("itm")).filePath(file) : QString();
            m_running.push_back(QtConcurrent::run(&m_pool,
                [path, displays = wanted.displays, longEdge = m_longEdge] { return read(path, displays, longEdge); }));
        }
    }

    static GlanceAhead read(const QString& path, const QList<QSize>& displays, int longEdge)
    {
        GlanceAhead ahead{ZItem::glanceFile(path), {}};
        const QSize stored = ahead.glance.size;
        if (stored.isEmpty() || ahead.glance.thumbnail.isNull())
            return ahead;
        const auto scale = [&](const QSize& display) {
            if (display.width() >= 1 && display.height() >= 1 && !ahead.standIns.contains(display))
                ahead.standIns.insert(display, standInImage(ahead.glance.thumbnail, stored, display));
        };
        // A graphic first shows its picture at the default size, then at
        // its placement's size when it has one.
        scale(ZGraphicsItem::defaultDisplaySize(stored, longEdge));
        for (const QSize& display : displays)
            scale(display);
        ahead.glance.thumbnail = QImage();
        return ahead;
    }

    const QList<Wanted> m_wanted;
    const int m_longEdge;
    qsizetype m_started = 0;
    qsizetype m_window = 1;
    std::deque<QFuture<GlanceAhead>> m_running;
    QThreadPool m_pool;
};

} // namespace

namespace {

// A graphic the view does not show, or shows no wider than the narrowest
// picture of a graphic at its display size, needs no more than its own
// narrowest picture: the level of detail brings it to the width it covers
// once it is settled. Measured against the display size, not the graphic's
// own narrowest width, so that a graphic placed small is not given its
// whole display picture while the board opens.
bool needsOnlyLowestDetail(const ZGraphicsItem* graphic, const QRectF& inView, double viewScale)
{
    const bool seen = graphic->mapRectToScene(graphic->boundingRect()).intersects(inView);
    const double onScreen = graphic->displaySize().width() * std::abs(graphic->sceneTransform().m11()) * viewScale;
    return !seen || onScreen <= ZLodManager::minimumWidth(graphic->displaySize(), 1.0);
}

} // namespace

void ZTestHooks::setBoardEventTurnMs(int ms)
{
    eventTurnOverrideMs = ms;
}

ZGraphicsItem* ZEnvironmentView::createSceneItem(const ZItemPlacement& placement)
{
    return createSceneItem(placement, ZItem::getItemFromStore(placement.filename));
}

ZGraphicsItem* ZEnvironmentView::createSceneItem(const ZItemPlacement& placement, const std::shared_ptr<ZItem>& item)
{
    if (!item)
        return nullptr;
    if (item->target == QLatin1String("-1") || item->targetType == QLatin1String("-1"))
        return nullptr;
    auto* graphic = new ZGraphicsItem(item, m_currentScale, this);

    graphic->setScale(placement.scale);
    graphic->takePlacementSize(placement.size);

    graphic->setPos(placement.pos);
    graphic->setFlag(QGraphicsItem::ItemIsSelectable);
    graphic->setFlag(QGraphicsItem::ItemIsFocusable);
    if (!graphic->parentItem()) {
        graphic->setFlag(QGraphicsItem::ItemIsMovable, m_editMode);
        graphic->setFlag(QGraphicsItem::ItemSendsGeometryChanges, m_editMode);
    }
    graphic->setCursor(m_editMode ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    // A graphic an open makes keeps its stand-in in view too: the open's
    // first level-of-detail pass scales its picture on the pool, where its
    // display picture is decoded. Decoded here, a few large stored pictures
    // would hold the window for seconds before it first shows. A graphic
    // pasted in view shows its display picture from the start, as one made
    // at any other time does.
    if (graphic->standInShown() && !(m_opening && m_opening->detailOnPool)
        && !needsOnlyLowestDetail(graphic, mapToScene(viewport()->rect()).boundingRect(), std::abs(transform().m11())))
        graphic->showDisplayPicture();
    return graphic;
}

// A build of graphics made a slice at a time: what the graphics of the item
// made last share, and the glances read ahead for those to come.
struct ZEnvironmentView::SceneItemsBuild
{
    QList<ZItemPlacement> placements;
    std::vector<qsizetype> creationOrder;
    std::vector<ZGraphicsItem*> graphics;
    qsizetype next = 0;
    OpeningPictures opening;
    std::optional<GlancesAhead> glances;
    QString storeName;
    std::shared_ptr<ZItem> storeItem;

    ~SceneItemsBuild()
    {
        // Taken or never: what a build left unfinished made is its own.
        for (ZGraphicsItem* graphic : graphics)
            delete graphic;
    }
};

std::shared_ptr<ZEnvironmentView::SceneItemsBuild> ZEnvironmentView::startSceneItems(
    const QList<ZItemPlacement>& placements, bool detailOnPool)
{
    auto build = std::make_shared<SceneItemsBuild>();
    build->placements = placements;
    const qsizetype total = placements.size();
    // The graphics of one item are made one after another, so its picture is
    // decoded once and found in the picture cache for its other placements
    // (in placement order, more items than the cache holds would decode it
    // again for each); items come in the order of their first placement.
    // The caller adds them to the scene in placement order, which is their
    // stacking order.
    build->creationOrder = orderedByItem(placements);
    build->graphics.assign(size_t(total), nullptr);
    build->opening.longEdge = defaultItemLongEdge();
    build->opening.detailOnPool = detailOnPool;
    // One look into the store per item: each look checks the item's file.
    if (!m_offscreen && !ZPictureCache::loadAllImagesInMemory()) {
        QList<GlancesAhead::Wanted> wanted;
        for (qsizetype n = 0; n < total; ++n) {
            const ZItemPlacement& placement = placements.at(build->creationOrder.at(size_t(n)));
            if (n == 0 || placement.filename != wanted.last().name)
                wanted.append({placement.filename, {}});
            if (placement.size.width() >= 1 && placement.size.height() >= 1
                && !wanted.last().displays.contains(placement.size))
                wanted.last().displays.append(placement.size);
        }
        build->glances.emplace(std::move(wanted), build->opening.longEdge);
    }
    return build;
}

ZEnvironmentView::SliceEnd ZEnvironmentView::continueSceneItems(
    SceneItemsBuild& build, int budgetMs, bool waitForGlances, const std::function<void(qsizetype)>& made)
{
    // The build's shared state is the board's for this slice only: another
    // build made between two slices keeps its own.
    std::optional<OpeningPictures> outer = std::exchange(m_opening, std::move(build.opening));
    QElapsedTimer slice;
    slice.start();
    const qsizetype total = build.placements.size();
    SliceEnd end = SliceEnd::Done;
    const qsizetype first = build.next;
    while (build.next < total) {
        const qsizetype n = build.next;
        if (n > first && slice.elapsed() >= budgetMs) {
            end = SliceEnd::OutOfTime;
            break;
        }
        const qsizetype i = build.creationOrder.at(size_t(n));
        const ZItemPlacement& placement = build.placements.at(i);
        const bool newItem = n == 0 || placement.filename != build.storeName;
        // A glance not read yet ends the slice rather than wait for it.
        if (newItem && !waitForGlances && build.glances && !build.glances->nextReady()) {
            end = SliceEnd::Waiting;
            break;
        }
        if (newItem) {
            build.storeName = placement.filename;
            build.storeItem = ZItem::getItemFromStore(build.storeName);
            GlanceAhead ahead = build.glances ? build.glances->next() : GlanceAhead();
            // Taken from the file the store read, for an item whose picture
            // stays there; any other item glances at its own.
            const std::shared_ptr<ZItem>& storeItem = build.storeItem;
            if (storeItem && storeItem->image.isNull() && !storeItem->imageChanged && storeItem->hasPicture()
                && !ahead.glance.size.isEmpty()) {
                m_opening->item = storeItem.get();
                m_opening->pictureSize = ahead.glance.size;
                m_opening->thumbnail = std::move(ahead.glance.thumbnail);
                m_opening->standIns.clear();
                m_opening->standInsAhead = std::move(ahead.standIns);
            }
        }
        if (ZGraphicsItem* graphic = createSceneItem(placement, build.storeItem)) {
            // One at a time, before the next is built.
            trimHeldPictures({graphic});
            build.graphics.at(size_t(i)) = graphic;
        }
        ++build.next;
        if (made)
            made(n);
    }
    build.opening = std::move(*m_opening);
    m_opening = std::move(outer);
    return end;
}

int ZEnvironmentView::boardSliceMs(int usualMs)
{
    return eventTurnOverrideMs >= 0 ? eventTurnOverrideMs : usualMs;
}

std::vector<ZGraphicsItem*> ZEnvironmentView::takeSceneItems(SceneItemsBuild& build)
{
    return std::exchange(build.graphics, {});
}

std::vector<ZGraphicsItem*> ZEnvironmentView::createSceneItems(
    const QList<ZItemPlacement>& placements, const std::function<void(qsizetype)>& made, bool detailOnPool)
{
    const std::shared_ptr<SceneItemsBuild> build = startSceneItems(placements, detailOnPool);
    // Thousands of graphics take a second or more to make: an open's window
    // answers, and draws, between slices of them. Typed keys and clicks wait
    // until the graphics are made. Another build started meanwhile (an
    // inline board's children) has its own state.
    const int turnMs = boardSliceMs(EventTurnMs);
    ZTurns::inTurns(
        [&](const QElapsedTimer&) { return continueSceneItems(*build, turnMs, true, made) == SliceEnd::Done; });
    return takeSceneItems(*build);
}

ZEnvironmentView::OpeningPicture ZEnvironmentView::openingPicture(const ZItem& item)
{
    if (!m_opening || m_offscreen || ZPictureCache::loadAllImagesInMemory())
        return {};
    if (m_opening->item != &item) {
        ZItem::PictureGlance glance = item.glancePicture();
        m_opening->item = &item;
        m_opening->pictureSize = glance.size;
        m_opening->thumbnail = std::move(glance.thumbnail);
        m_opening->standIns.clear();
        m_opening->standInsAhead.clear();
    }
    return {m_opening->pictureSize, m_opening->longEdge};
}

QPixmap ZEnvironmentView::openingStandIn(const ZItem& item, const QSize& display)
{
    if (!m_opening || m_opening->item != &item || display.width() < 1 || display.height() < 1)
        return QPixmap();
    if (const auto found = m_opening->standIns.constFind(display); found != m_opening->standIns.cend())
        return found.value();
    // As showLowestDetail() would hold it, scaled on the pool when the size
    // was foreseen; else from the smallest tier, or the picture held in
    // memory.
    QPixmap standIn;
    if (const auto ahead = m_opening->standInsAhead.constFind(display); ahead != m_opening->standInsAhead.cend()) {
        standIn = QPixmap::fromImage(ahead.value());
    } else {
        const QImage source = m_opening->thumbnail.isNull() ? item.effectiveImage() : m_opening->thumbnail;
        standIn = QPixmap::fromImage(standInImage(source, m_opening->pictureSize, display));
    }
    m_opening->standIns.insert(display, standIn);
    return standIn;
}

std::shared_ptr<ZLabelItem> ZEnvironmentView::openingLabelLayout(const ZLabelContent& content, int width, int position)
{
    if (!m_opening)
        return nullptr;
    // The graphics of one item are made one after another.
    if (!(m_opening->labelContent == content)) {
        m_opening->labelContent = content;
        m_opening->labelLayouts.clear();
    }
    const std::pair<int, int> key(width, width < 0 ? 0 : position);
    std::shared_ptr<ZLabelItem>& laidOut = m_opening->labelLayouts[key];
    if (!laidOut) {
        laidOut = std::make_shared<ZLabelItem>();
        const bool beside = position == 2 || position == 3;
        laidOut->apply(content, width >= 0 && !beside ? double(width) : -1.0);
        laidOut->layOut(width, position);
    }
    return laidOut;
}

void ZEnvironmentView::trimHeldPictures(const QList<ZGraphicsItem*>& graphics)
{
    if (m_offscreen || graphics.isEmpty())
        return;
    const QRectF inView = mapToScene(viewport()->rect()).boundingRect();
    const double viewScale = std::abs(transform().m11());
    for (ZGraphicsItem* graphic : graphics) {
        // In view, the narrowest picture is enough while the screen shows
        // the graphic no wider than it.
        if (needsOnlyLowestDetail(graphic, inView, viewScale))
            graphic->showLowestDetail();
    }
}

ZGraphicsItem* ZEnvironmentView::loadZGraphicsItem(QDataStream& stream)
{
    const ZItemPlacement placement = ZEnvironmentSerializer::readItem(stream);
    if (placement.filename.isEmpty())
        return nullptr;
    return createSceneItem(placement);
}

ZItemPlacement ZEnvironmentView::placementOf(const ZGraphicsItem* graphic)
{
    ZItemPlacement placement;
    placement.filename = graphic->item() ? graphic->item()->filename : QString();
    placement.scale = graphic->scale();
    placement.size = graphic->pictureItem() ? graphic->displaySize() : QSize(-1, -1);
    placement.pos = graphic->pos();
    return placement;
}

void ZEnvironmentView::saveZGraphicsItem(ZGraphicsItem* graphic, QDataStream& stream)
{
    ZEnvironmentSerializer::writeItem(stream, placementOf(graphic));
}

ZEnvironmentData ZEnvironmentView::currentHeader() const
{
    ZEnvironmentData header = keptNavigation;
    header.bgFilename = m_bgFilename;
    if (m_navigationManager) {
        header.routes = m_navigationManager->waypoints();
        header.currentRoute = m_navigationManager->currentRouteId();
        header.currentWaypointId = m_navigationManager->currentWaypointId();
        header.playlists = m_navigationManager->playlists();
        header.currentPlaylistId = m_navigationManager->currentPlaylistId();
        header.currentItemId = m_navigationManager->currentEntryId();
    }
    header.takeOffPct = m_takeOffPct;
    header.landingPct = m_landingPct;
    header.roundTrip = m_roundTrip;
    return header;
}

void ZEnvironmentView::emptyScene()
{
    cancelPastes();
    m_backgroundItem = nullptr;
    m_movingItems.clear();
    m_moveStartPositions.clear();
    if (QGraphicsScene* shown = scene()) {
        // Each selected graphic deleted alone tells the selection again, and
        // whoever follows it reads all of it each time: emptying a board of
        // thousands of selected graphics would cost the square of their number.
        const SelectionStep step(this);
        shown->clear();
    }
}

void ZEnvironmentView::emptySceneForClose()
{
    QGraphicsScene* shown = scene();
    if (!shown) {
        emptyScene();
        return;
    }
    // Each graphic holds the lists weakly: with the lists gone first, none
    // looks itself up in them on its way out.
    std::shared_ptr<ZPlacedGraphics> lists = std::exchange(placed, std::make_shared<ZPlacedGraphics>());
    placed->setScene(shown);
    lists.reset();
    // Nothing listens for what the scene changes on the way: the window goes.
    const QSignalBlocker quiet(shown);
    emptyScene();
}

bool ZEnvironmentView::releaseGraphicsInSlices(quint64 openSerial)
{
    QGraphicsScene* shown = scene();
    if (!shown || m_offscreen)
        return true;
    cancelPastes();
    m_movingItems.clear();
    m_moveStartPositions.clear();
    {
        // One notice of the selection for all of it, not one a graphic.
        const SelectionStep step(this);
        shown->clearSelection();
    }
    // The topmost first: each leaves the end of the scene's list of its
    // items, which renumbers only those after it.
    QList<ZGraphicsItem*> graphics = placed->boardGraphics();
    std::reverse(graphics.begin(), graphics.end());
    const int turnMs = boardSliceMs(ReleaseTurnMs);
    loadingPlacements = true;
    qsizetype next = 0;
    const bool released = ZTurns::inTurns(
        [&](const QElapsedTimer& turn) {
            for (const qsizetype first = next; next < graphics.size(); ++next) {
                if (next > first && turn.elapsed() >= turnMs)
                    return false;
                // A graphic deleted with another since is no longer the board's.
                if (placed->holds(graphics.at(next)))
                    delete graphics.at(next);
            }
            return true;
        },
        // Another open that ran meanwhile let go of the rest, and the list
        // may name graphics made since.
        [&] { return m_openSerial == openSerial; });
    loadingPlacements = false;
    return released;
}

QThreadPool* ZEnvironmentView::fileThread()
{
    if (!m_fileThread) {
        m_fileThread = std::make_unique<QThreadPool>();
        m_fileThread->setMaxThreadCount(1);
        m_fileThread->setExpiryTimeout(-1);
    }
    return m_fileThread.get();
}

std::optional<ZEnvironmentFile> ZEnvironmentView::parseEnvironmentFile(QByteArray bytes)
{
    const auto parse = [](QByteArray bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return ZEnvironmentFile::read(&buffer);
    };
    if (m_offscreen)
        return parse(std::move(bytes));
    // Parsed on the board's file thread, idle now (the saves were waited
    // for), the window answering meanwhile.
    const QFuture<std::optional<ZEnvironmentFile>> parsed = QtConcurrent::run(
        fileThread(), [parse, bytes = std::move(bytes)]() mutable { return parse(std::move(bytes)); });
    ZTurns::waitTurning(parsed);
    return parsed.result();
}

void ZEnvironmentView::cancelOpen()
{
    ++m_openSerial;
}

bool ZEnvironmentView::open(const QString& path, bool isImport)
{
    qCInfo(lcEnv).noquote() << "open:" << path;
    ZItem::resetLoadWarnings();

    m_openError.clear();
    // A save still writing may be writing this very file, and the board it
    // carries is about to go: it ends first.
    waitForSaves();
    // Another open that replaces the board while this one turns the event
    // loop, or a window that closes meanwhile, ends this one.
    const quint64 serialAtStart = m_openSerial;
    const auto givenUp = [&path] {
        qCInfo(lcEnv).noquote() << "open: given up, the board was replaced or closed meanwhile:" << path;
        return false;
    };

    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (readable)
        bytes = file.readAll();
    if (!readable || file.error() != QFileDevice::NoError) {
        qCWarning(lcEnv).noquote() << "open: failed to read" << path << "-" << file.errorString();
        m_openError = QFileInfo::exists(path)
            ? tr("The file %1 could not be read (%2). Check that you may read it.").arg(path, file.errorString())
            : tr("The file %1 does not exist. It may have been moved, renamed or deleted, or its drive may not be "
                 "connected.")
                  .arg(path);
        return false;
    }
    file.close();

    // The whole file is read before the board lets go of what it shows, so a
    // refused file leaves the board, its background and its undo history as
    // they were.
    // The index's first pass waits while the event loop turns for the
    // parse as it waits for the graphics; a refused file lets it start.
    const bool wasLoading = std::exchange(loadingPlacements, true);
    std::optional<ZEnvironmentFile> read = parseEnvironmentFile(std::move(bytes));
    loadingPlacements = wasLoading;
    if (!wasLoading && reconcileDeferred && (m_openSerial != serialAtStart || !read)) {
        reconcileDeferred = false;
        QTimer::singleShot(0, this, &ZEnvironmentView::startIndexReconcile);
    }
    if (m_openSerial != serialAtStart)
        return givenUp();
    if (!read) {
        qCWarning(lcEnv).noquote() << "open: refused, not an environment file:" << path;
        m_openError
            = tr("The file %1 is not an environment file, or it is damaged or from an incompatible version.").arg(path);
        return false;
    }
    const ZEnvironmentData header = std::move(read->header);
    const QList<ZItemPlacement> placements = std::move(read->placements);
    PartialRead partial;
    if (read->damaged) {
        partial.path = savedPathFor(path);
        partial.placementsRead = placements.size();
        partial.placementsInFile = placements.size() + read->lostPlacements;
        qCWarning(lcEnv).noquote() << "open: damaged body, showing the" << placements.size()
                                   << "placements that could be read from" << path;
    }

    const BusyCursor busy;
    const quint64 serial = ++m_openSerial;
    const auto stillThisOpen = [this, serial] { return m_openSerial == serial; };
    closeInlinePlayer();
    // Commands may refer to the graphics that go with the scene.
    if (m_undoStack)
        m_undoStack->clear();
    // Thousands of graphics take a while to delete too.
    if (!releaseGraphicsInSlices(serial))
        return givenUp();
    emptyScene();
    clearMiniMap();
    m_editMode = false;
    m_modeGiven = false; // every graphic is made in view mode below

    m_bgFilename = header.bgFilename;
    ++m_backgroundTicket;
    QSize awaited;
    if (!m_bgFilename.isEmpty()) {
        const QString backgroundPath = libraryDir(QStringLiteral("env")).filePath(m_bgFilename);
        // The name stays in the file; the user learns why the board shows
        // none when the picture is there but cannot be shown (too large,
        // damaged). A picture that is not there at all is only logged, as
        // before: a board copied without its background opens quietly.
        const auto notShown = [this, backgroundPath](const QString& error) {
            if (m_offscreen)
                return;
            if (!QFileInfo::exists(backgroundPath)) {
                qCInfo(lcEnv).noquote() << "open: background not found:" << backgroundPath;
                return;
            }
            qCWarning(lcEnv).noquote() << "open: background not shown:" << backgroundPath << "-" << error;
            QTimer::singleShot(0, this, [this, backgroundPath, error] {
                ZPrompt::warning(this, tr("Background Not Shown"),
                    tr("The background picture %1 of this environment could not be shown: %2.\n\nThe environment "
                       "keeps it. Replace the file with a smaller or undamaged copy, or choose another background.")
                        .arg(QDir::toNativeSeparators(backgroundPath), error));
            });
        };
        // Where the picture is read loadBackground decides: the window's
        // board reads it on the pool, whatever its header tells, and stands
        // meanwhile on the size the header declares, so that a large
        // background does not hold the window while the items are made; the
        // off-screen board reads it at once for the render that follows.
        if (!m_offscreen)
            awaited = ZPictureReader::declaredSize(backgroundPath);
        installBackground(QPixmap(), awaited);
        if (!QFileInfo::exists(backgroundPath)) {
            notShown(QString());
        } else {
            loadBackground(backgroundPath, false, [this, notShown](const QImage& image, const QString& error) {
                const QPixmap pixmap = QPixmap::fromImage(image);
                if (pixmap.isNull()) {
                    m_backgroundItem->awaitPicture(QSize());
                    setBoardRect(m_backgroundItem->boundingRect());
                    notShown(error);
                    return;
                }
                showBackground(pixmap);
                viewport()->update();
            });
        }
    } else {
        installBackground(QPixmap());
    }
    qCDebug(lcEnv).noquote() << "open: bgFilename=" << m_bgFilename << "awaited=" << awaited
                             << "shown=" << !m_backgroundItem->pixmap().isNull();

    keptNavigation = header;
    if (m_navigationManager) {
        m_navigationManager->setWaypoints(header.routes);
        m_navigationManager->setCurrentWaypoint(header.currentRoute, header.currentWaypointId);
        m_navigationManager->setPlaylists(header.playlists);
        m_navigationManager->setCurrentPlaylistItem(header.currentPlaylistId, header.currentItemId);
    }

    m_takeOffPct = header.takeOffPct;
    m_landingPct = header.landingPct;
    m_roundTrip = header.roundTrip;
    emit zoomLevelsChanged();

    ZProgressDialog progress(
        tr("Loading environment..."), QString(), 0, 100, isVisible() ? this : QApplication::activeWindow());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressMinimumDurationMs);
    int loaded = 0;
    const qsizetype total = placements.size();
    loadingPlacements = true;
    // The dialog runs the event loop on each new value, and each turn walks
    // every graphic already in the scene: once per percent, not per placement.
    int shownPercent = -1;
    m_unloadedPlacements.clear();
    // The window's board brings what is in view to its detail once it has
    // fitted the view (fitToTakeOff, below).
    const bool detailOnPool = !m_offscreen;
    const std::shared_ptr<SceneItemsBuild> build = startSceneItems(placements, detailOnPool);
    const auto made = [&](qsizetype n) {
        const int percent = int(n * 100 / total);
        if (percent != shownPercent) {
            shownPercent = percent;
            progress.setValue(percent);
        }
    };
    // Thousands of graphics take a second or more to make: the window
    // answers, and draws, between slices of them. They join the scene in
    // their placements' order, the order they stack in, a slice at a time
    // from the turn after the last slice of making them: the scene takes
    // each graphic it is given into its index at the next turn, and a whole
    // large board joining at once held the window for a third of a second.
    // Taking the bounds of every graphic the scene then holds is a turn of
    // its own.
    enum class Stage { Make, Join, Bounds };
    Stage stage = Stage::Make;
    std::vector<ZGraphicsItem*> graphics;
    qsizetype joined = 0;
    const int makeMs = boardSliceMs(EventTurnMs);
    const int joinMs = boardSliceMs(JoinTurnMs);
    const bool built = ZTurns::inTurns(
        [&](const QElapsedTimer& turn) {
            switch (stage) {
            case Stage::Make:
                if (continueSceneItems(*build, makeMs, true, made) != SliceEnd::Done)
                    return false;
                graphics = takeSceneItems(*build);
                stage = Stage::Join;
                return false;
            case Stage::Join:
                for (const qsizetype first = joined; joined < total; ++joined) {
                    if (joined > first && turn.elapsed() >= joinMs)
                        return false;
                    const ZItemPlacement& placement = placements.at(joined);
                    if (ZGraphicsItem* graphic = graphics.at(size_t(joined))) {
                        scene()->addItem(graphic);
                        ++loaded;
                        if (isImport)
                            recordPlacedInIndex(placement.filename, path);
                    } else {
                        // An item on a drive that is not connected today keeps its place.
                        m_unloadedPlacements.append({joined, placement});
                    }
                }
                progress.setValue(100);
                loadingPlacements = false;
                stage = Stage::Bounds;
                return false;
            case Stage::Bounds:
                break;
            }
            return true;
        },
        stillThisOpen);
    if (!built) {
        // What joined the scene went with the board the other open let go
        // of; what had not joined yet is this open's own.
        for (size_t i = size_t(joined); i < graphics.size(); ++i)
            delete graphics.at(i);
        loadingPlacements = false;
        return givenUp();
    }
    fitViewToGraphics();
    qCInfo(lcEnv).noquote() << "open: loaded" << loaded << "items from" << path;

    // The off-screen board only renders a picture; offering to rewrite the
    // file is the window's board's business.
    const QStringList missing = ZItem::takeMissingItems();
    if (!missing.isEmpty() && !m_offscreen) {
        QTimer::singleShot(ZTestHooks::scaledMs(MissingItemsDialogDelayMs), this,
            [this, missing] { showMissingItemsDialog(missing); });
    }
    rebuildInlineEnvWaypoints();
    if (!m_offscreen)
        QTimer::singleShot(ZTestHooks::scaledMs(PathVariableCheckDelayMs), this, &ZEnvironmentView::checkPathVariables);
    resizeMiniMapKeepingY();
    m_fileName = path;
    m_partialRead = partial;
    if (!m_offscreen)
        QTimer::singleShot(0, this, &ZEnvironmentView::fitToTakeOff);
    if (reconcileDeferred) {
        reconcileDeferred = false;
        QTimer::singleShot(0, this, &ZEnvironmentView::startIndexReconcile);
    }
    return true;
}

void ZEnvironmentView::showMissingItemsDialog(const QStringList& missing)
{
    ZMissingItemsDialog dialog(missing, this);
    dialog.exec();
    // Only what the user removed leaves the file; the rest keeps its place
    // for the day its item files are back.
    if (dialog.saveRequested()) {
        removeUnloadedPlacements(dialog.checkedNames());
        save();
    }
}

void ZEnvironmentView::removeUnloadedPlacements(const QStringList& names)
{
    // The missing list names items as the store does, without ".itm". The
    // placements after a removed one move up a place in the file.
    QList<std::pair<qsizetype, ZItemPlacement>> kept;
    qsizetype removed = 0;
    for (const auto& [index, placement] : std::as_const(m_unloadedPlacements)) {
        QString name = placement.filename;
        if (name.endsWith(QLatin1String(".itm")))
            name.chop(4);
        if (names.contains(name))
            ++removed;
        else
            kept.append({index - removed, placement});
    }
    m_unloadedPlacements = kept;
}

QString ZEnvironmentView::partialReadMessage(const PartialRead& read)
{
    if (read.placementsInFile > read.placementsRead) {
        return tr("Only %1 of %2 items could be read from this file.")
            .arg(read.placementsRead)
            .arg(read.placementsInFile);
    }
    // The damage fell where no placement can be told apart (in the header,
    // or after the last item name).
    return read.placementsRead == 1 ? tr("Only part of this file could be read (1 item).")
                                    : tr("Only part of this file could be read (%1 items).").arg(read.placementsRead);
}

bool ZEnvironmentView::save()
{
    if (m_fileName.isEmpty())
        return false;
    // Writing over a file that was read only in part would drop whatever
    // could not be read; that file stays as it is unless the user names it.
    if (holdsPartialRead() && savedPathFor(m_fileName) == m_partialRead.path) {
        qCInfo(lcEnv).noquote() << "save: not replacing the partly read" << m_fileName << "- asking for a new name";
        return saveAs();
    }
    return writeToFileName();
}

bool ZEnvironmentView::writeToFileName()
{
    if (m_fileName.isEmpty())
        return false;
    queueSave();
    return waitForSaves();
}

bool ZEnvironmentView::saveInBackground()
{
    if (m_fileName.isEmpty())
        return false;
    if (holdsPartialRead() && savedPathFor(m_fileName) == m_partialRead.path) {
        qCInfo(lcEnv).noquote() << "save: not replacing the partly read" << m_fileName << "- asking for a new name";
        return saveAs();
    }
    queueSave();
    return true;
}

void ZEnvironmentView::queueSave()
{
    qCInfo(lcEnv).noquote() << "save:" << m_fileName;
    PendingSave pending;
    pending.serial = ++m_saveSerial;
    pending.shownName = m_fileName;
    pending.path
        = QFileInfo(m_fileName).isAbsolute() ? m_fileName : libraryDir(QStringLiteral("env")).filePath(m_fileName);

    // Only the copy is made here; encoding and writing, with its syncs, run
    // on the writer, and the board may change meanwhile.
    QList<ZItemPlacement> placements;
    const QList<ZGraphicsItem*> items = boardItems();
    placements.reserve(items.size() + m_unloadedPlacements.size());
    for (const ZGraphicsItem* graphic : items)
        placements.append(placementOf(graphic));
    // Unloaded placements go back where they stood in the file, so a file
    // nothing was changed in is written as it was read.
    for (const auto& [index, placement] : std::as_const(m_unloadedPlacements))
        placements.insert(std::min(index, placements.size()), placement);
    pending.placements = placements.size();

    pending.written = QtConcurrent::run(
        fileThread(), [path = pending.path, header = currentHeader(), placements = std::move(placements)] {
            SaveOutcome outcome;
            if (!ZEnvironmentFile::write(path, header, placements, &outcome.error)) {
                if (outcome.error.isEmpty())
                    outcome.error = QStringLiteral("the file could not be written");
                return outcome;
            }
            outcome.items.reserve(placements.size());
            for (const ZItemPlacement& placement : placements)
                outcome.items.insert(placement.filename);
            return outcome;
        });
    auto* watcher = new QFutureWatcher<SaveOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial = pending.serial] {
        watcher->deleteLater();
        settleSavesUpTo(serial);
    });
    watcher->setFuture(pending.written);
    m_pendingSaves.push_back(std::move(pending));
}

void ZEnvironmentView::settleSavesUpTo(quint64 serial)
{
    while (!m_pendingSaves.empty() && m_pendingSaves.front().serial <= serial)
        settleOldestSave();
}

void ZEnvironmentView::settleOldestSave()
{
    // Off the queue before anything is shown: the message turns the event
    // loop, and the next write may end meanwhile.
    PendingSave done = std::move(m_pendingSaves.front());
    m_pendingSaves.pop_front();
    const SaveOutcome outcome = done.written.result();
    const QString& error = outcome.error;
    m_lastSaveWritten = error.isEmpty();
    if (!m_lastSaveWritten) {
        qCWarning(lcEnv).noquote() << "save: failed to write" << done.path << "-" << error;
        emit saveWritten(done.path, false);
        ZPrompt::information(this, tr("Unable to save file: ") + done.shownName,
            tr("The environment could not be written to %1: %2.\n\nThe file on disk is as it was. Free some space "
               "on its disk or check that you may write to its folder, then save again, or save it elsewhere with "
               "Save As.")
                .arg(QDir::toNativeSeparators(done.path), error));
        return;
    }
    if (done.shownName == m_fileName)
        markSaved();
    qCInfo(lcEnv).noquote() << "save: wrote" << done.placements << "items to" << done.shownName;
    registerSavedInIndex(done.path, outcome.items);
    emit saveWritten(done.path, true);
}

bool ZEnvironmentView::waitForSaves()
{
    if (m_pendingSaves.empty())
        return m_lastSaveWritten;
    const BusyCursor busy;
    while (!m_pendingSaves.empty()) {
        m_pendingSaves.front().written.waitForFinished();
        settleOldestSave();
    }
    return m_lastSaveWritten;
}

bool ZEnvironmentView::saveAs()
{
    const QString chosen = ZPrompt::saveFileName(
        this, tr("Save File"), libraryDir(QStringLiteral("env")).path(), QStringLiteral("Environment Files (*.env)"));
    if (chosen.isEmpty())
        return false;
    return saveTo(chosen);
}

bool ZEnvironmentView::saveTo(const QString& path)
{
    const QString previous = m_fileName;
    m_fileName = path;
    // A name chosen here is the user's own choice, the partly read file's
    // included; what is written is whole.
    if (writeToFileName()) {
        m_partialRead = PartialRead();
        return true;
    }
    m_fileName = previous;
    return false;
}

bool ZEnvironmentView::setBackgroundPixmap(const QString& imagePath)
{
    // Decoded at once, before anything is copied: a picture too large or
    // damaged to show is refused with its reason, and the board keeps its
    // background.
    ZPictureReader::Result picture;
    loadBackground(imagePath, true, [&picture](const QImage& image, const QString& error) {
        picture.image = image;
        picture.error = error;
    });
    if (picture.image.isNull()) {
        qCWarning(lcEnv).noquote() << "setBackgroundPixmap: refused" << imagePath << "-" << picture.error;
        ZPrompt::warning(this, tr("Background Not Changed"),
            tr("The picture %1 cannot be used as the background: %2.\n\nChoose a smaller picture, or scale this one "
               "down and choose it again.")
                .arg(QDir::toNativeSeparators(imagePath), picture.error));
        return false;
    }
    const QString name = importBackgroundImage(imagePath);
    if (name.isEmpty()) {
        ZPrompt::warning(this, QStringLiteral("Open Item Error"),
            QStringLiteral("File could not be opened. Make sure it isn't open in another application"));
        return false;
    }
    m_bgFilename = name;
    ++m_backgroundTicket;
    showBackground(QPixmap::fromImage(picture.image));
    return true;
}

void ZEnvironmentView::showBackground(const QPixmap& pixmap)
{
    if (m_backgroundItem) {
        m_backgroundItem->setPixmap(pixmap);
        m_backgroundItem->awaitPicture(QSize());
        if (m_backgroundItem->boundingRect() != m_boardRect)
            setBoardRect(m_backgroundItem->boundingRect());
    } else {
        installBackground(pixmap);
    }
    resizeMiniMapKeepingY();
}

void ZEnvironmentView::loadBackground(
    const QString& path, bool now, std::function<void(const QImage& image, const QString& error)> shown)
{
    if (now || m_offscreen) {
        const ZPictureReader::Result result = readBackground(path);
        shown(result.image, result.error);
        return;
    }
    const quint64 ticket = m_backgroundTicket;
    ++m_backgroundReads;
    auto* watcher = new QFutureWatcher<ZPictureReader::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, shown = std::move(shown)] {
        watcher->deleteLater();
        --m_backgroundReads;
        if (ticket != m_backgroundTicket)
            return;
        const ZPictureReader::Result result = watcher->result();
        shown(result.image, result.error);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path] { return readBackground(path); }));
}
