// The board described as JSON for the agent and the MCP host, and the board
// brought up to date after a batch of their commands changed files.
#include "ZEnvironmentView.h"

#include "ZBackgroundItem.h"
#include "ZBoardCommands.h"
#include "ZBoardNavigation.h"
#include "ZEnvJsonApi.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRename.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZTextSearchSettings.h"
#include "ZTurns.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The longest a refresh holds the window's thread between two turns of its
// event loop while it makes and places new graphics.
constexpr int RefreshTurnMs = 50;

QJsonObject waypointJson(const ZWaypointStruct& route, const QString& id)
{
    QJsonObject waypoint;
    waypoint.insert(QStringLiteral("name"), route.waypointNames.value(id));
    const auto view = route.waypointViews.constFind(id);
    const bool hasView = view != route.waypointViews.cend();
    // "rotation" carries the view percent: the key the environment JSON uses.
    waypoint.insert(QStringLiteral("rotation"), hasView ? view->first : 0.0);
    waypoint.insert(QStringLiteral("x"), hasView ? view->second.x() : 0.0);
    waypoint.insert(QStringLiteral("y"), hasView ? view->second.y() : 0.0);
    if (const auto font = route.waypointFonts.constFind(id); font != route.waypointFonts.cend())
        waypoint.insert(QStringLiteral("font"), font->toString());
    if (const auto colour = route.waypointColors.constFind(id); colour != route.waypointColors.cend())
        waypoint.insert(QStringLiteral("color"), colour->name(QColor::HexRgb));
    if (const auto colour = route.waypointBgColors.constFind(id); colour != route.waypointBgColors.cend())
        waypoint.insert(QStringLiteral("bgColor"), colour->name(QColor::HexRgb));
    return waypoint;
}

// The item graphics (inline children included) of each item file, topmost
// first, made by one walk of the scene and kept while the scene's graphics
// stay: a batch of results costs one walk, not one per result.
class GraphicsByName
{
public:
    explicit GraphicsByName(const ZEnvironmentView* board)
        : m_board(board)
    { }

    ZGraphicsItem* find(const QString& filename) { return copies(filename).value(0); }
    QList<ZGraphicsItem*> copies(const QString& filename)
    {
        if (m_dirty)
            rebuild();
        return m_byName.value(filename);
    }
    void added(ZGraphicsItem* graphic)
    {
        // Added items go on top of the others.
        if (!m_dirty && graphic->item())
            m_byName[graphic->item()->filename].prepend(graphic);
    }
    // Graphics may have been made or dropped: walk again when next asked.
    void invalidate() { m_dirty = true; }

private:
    void rebuild()
    {
        m_byName.clear();
        m_dirty = false;
        if (!m_board->scene())
            return;
        const QList<ZGraphicsItem*> all = m_board->placedGraphics()->allGraphicsTopmostFirst();
        for (ZGraphicsItem* graphic : all) {
            if (graphic->item())
                m_byName[graphic->item()->filename].append(graphic);
        }
    }

    const ZEnvironmentView* m_board;
    QHash<QString, QList<ZGraphicsItem*>> m_byName;
    bool m_dirty = true;
};

// Where the items a run made without a placement go: side by side in rows
// from the top left corner of the part of the board the view shows, then
// from the board's own corner where those rows run off its bottom, never
// over each other while there is room, and always on the board. The point
// of the last context menu (or the view's corner) may lie far off the
// background, and one point for all would stack them.
class NewItemRows
{
public:
    NewItemRows(const QRectF& board, const QRectF& shown)
        : m_board(board.isEmpty() ? shown : board)
    {
        const QRectF visible = shown.intersected(m_board);
        m_rowLeft = (visible.isEmpty() ? m_board : visible).left() + Gap;
        m_next = QPointF(m_rowLeft, (visible.isEmpty() ? m_board : visible).top() + Gap);
    }

    // The top left corner of the next item of `size` (scene units).
    QPointF place(const QSizeF& size)
    {
        for (;;) {
            if (m_next.x() + size.width() > m_board.right() && m_next.x() > m_rowLeft) {
                m_next = QPointF(m_rowLeft, m_next.y() + m_rowHeight + Gap);
                m_rowHeight = 0;
            }
            if (m_next.y() + size.height() > m_board.bottom()) {
                if (m_wrapped)
                    break; // the board is full: the last place is taken again
                m_wrapped = true;
                m_rowLeft = m_board.left() + Gap;
                m_next = QPointF(m_rowLeft, m_board.top() + Gap);
                m_rowHeight = 0;
                continue;
            }
            const QRectF wanted(m_next, size);
            const auto taken = std::find_if(
                m_placed.cbegin(), m_placed.cend(), [&wanted](const QRectF& r) { return r.intersects(wanted); });
            if (taken == m_placed.cend())
                break;
            m_next.setX(taken->right() + Gap);
        }
        const QPointF at(within(m_next.x(), size.width(), m_board.left(), m_board.right()),
            within(m_next.y(), size.height(), m_board.top(), m_board.bottom()));
        m_placed.append(QRectF(at, size));
        m_next.setX(at.x() + size.width() + Gap);
        m_rowHeight = std::max(m_rowHeight, size.height());
        return at;
    }

private:
    static constexpr double Gap = 20.0;

    // `start` moved so that [start, start + length] lies in [low, high], or
    // `low` where it is longer.
    static double within(double start, double length, double low, double high)
    {
        return std::max(low, std::min(start, high - length));
    }

    QRectF m_board;
    double m_rowLeft = 0;
    QPointF m_next;
    double m_rowHeight = 0;
    bool m_wrapped = false;
    QList<QRectF> m_placed;
};

// What an applied result changed, read the same way by the board's refresh
// and by the index.
enum class Change {
    Item, // one item file, the target
    Batch, // item files the result does not list
    Favicon, // one item file, or with an empty target item files it does not list
    Created, // item files it lists, placed on the environment it names
    Navigation, // the routes or playlists of the environment named
    Environment, // the placements of the environment named
    NewEnvironment, // a new environment file
    Background, // the background of the environment named
    Rename, // an item file renamed to "newName"
    Search, // nothing on disk: a search to show
    Other,
};

Change changeOf(const QString& verb)
{
    static const QHash<QString, Change> changes{
        {QStringLiteral("patchItem"), Change::Item},
        {QStringLiteral("setItemImage"), Change::Item},
        {QStringLiteral("applyTemplate"), Change::Item},
        {QStringLiteral("fetchMeta"), Change::Item},
        {QStringLiteral("setFieldDecoration"), Change::Item},
        {QStringLiteral("restoreDecoration"), Change::Item},
        {QStringLiteral("searchImage"), Change::Item},
        {QStringLiteral("setItemIcon"), Change::Item},
        {QStringLiteral("clearItemIcon"), Change::Item},
        {QStringLiteral("optimizeNotes"), Change::Item},
        {QStringLiteral("batchPatch"), Change::Batch},
        {QStringLiteral("batchSearchImage"), Change::Batch},
        {QStringLiteral("cleanTitles"), Change::Batch},
        {QStringLiteral("batchFetchFavicon"), Change::Favicon},
        {QStringLiteral("createItem"), Change::Created},
        {QStringLiteral("importFolder"), Change::Created},
        {QStringLiteral("patchWaypoints"), Change::Navigation},
        {QStringLiteral("patchPlaylists"), Change::Navigation},
        {QStringLiteral("patchEnv"), Change::Environment},
        {QStringLiteral("createEnv"), Change::NewEnvironment},
        {QStringLiteral("setEnvBg"), Change::Background},
        {QStringLiteral("searchEnvBg"), Change::Background},
        {QStringLiteral("renameItem"), Change::Rename},
        {QStringLiteral("searchItems"), Change::Search},
    };
    return changes.value(verb, Change::Other);
}

// A result element the board acts on: an object whose "status", "verb" and
// "target" are strings, with status "ok" or "partial".
bool usableResult(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject result = value.toObject();
    const QJsonValue status = result.value(QStringLiteral("status"));
    if (!status.isString() || !result.value(QStringLiteral("verb")).isString()
        || !result.value(QStringLiteral("target")).isString())
        return false;
    return status.toString() == QLatin1String("ok") || status.toString() == QLatin1String("partial");
}

// One applied result of an agent batch, as the board and the index read it.
struct AppliedResult
{
    QJsonObject object;
    QString verb;
    QString target;
    Change change = Change::Other;
};

// Calls `visit` with each result of the batch that applied, in its order.
template <typename Visit> void forEachApplied(const QJsonArray& results, Visit&& visit)
{
    for (const QJsonValue& value : results) {
        if (!usableResult(value))
            continue;
        AppliedResult result;
        result.object = value.toObject();
        result.verb = result.object.value(QStringLiteral("verb")).toString();
        result.target = result.object.value(QStringLiteral("target")).toString();
        result.change = changeOf(result.verb);
        visit(result);
    }
}

// The item files a createItem or importFolder result made.
QStringList itemsCreatedBy(const QJsonObject& result)
{
    QStringList names;
    const QString first = result.contains(QStringLiteral("itemFilename"))
        ? result.value(QStringLiteral("itemFilename")).toString()
        : result.value(QStringLiteral("filename")).toString();
    if (!first.isEmpty())
        names.append(first);
    const QJsonArray created = result.value(QStringLiteral("createdItems")).toArray();
    for (const QJsonValue& name : created) {
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

} // namespace

QJsonArray ZEnvironmentView::currentPlacementsJson() const
{
    QJsonArray items;
    const QList<ZGraphicsItem*> graphics = boardItems();
    for (const ZGraphicsItem* graphic : graphics) {
        if (!graphic->item() || graphic->item()->filename.isEmpty())
            continue;
        items.append(QJsonObject{
            {QStringLiteral("filename"), graphic->item()->filename},
            {QStringLiteral("x"), graphic->pos().x()},
            {QStringLiteral("y"), graphic->pos().y()},
            {QStringLiteral("width"), graphic->displaySize().width()},
            {QStringLiteral("height"), graphic->displaySize().height()},
            {QStringLiteral("scale"), graphic->scale()},
        });
    }
    return items;
}

QJsonObject ZEnvironmentView::currentEnvJson() const
{
    return QJsonObject{
        {QStringLiteral("filename"), isUntitled() ? QString() : m_fileName},
        {QStringLiteral("bgFilename"), m_bgFilename},
        {QStringLiteral("takeOffPct"), m_takeOffPct},
        {QStringLiteral("landingPct"), m_landingPct},
        {QStringLiteral("items"), currentPlacementsJson()},
    };
}

QJsonObject ZEnvironmentView::currentWaypointsJson() const
{
    if (!m_navigationManager)
        return QJsonObject();
    QJsonObject routes;
    for (auto it = m_navigationManager->waypoints().cbegin(); it != m_navigationManager->waypoints().cend(); ++it) {
        QJsonArray order;
        QJsonObject waypoints;
        for (const QString& id : it->waypointOrder) {
            order.append(id);
            waypoints.insert(id, waypointJson(*it, id));
        }
        routes.insert(it.key(),
            QJsonObject{
                {QStringLiteral("routeName"), it->routeName},
                {QStringLiteral("waypointOrder"), order},
                {QStringLiteral("waypoints"), waypoints},
            });
    }
    return QJsonObject{
        {QStringLiteral("currentRoute"), m_navigationManager->currentRouteId()},
        {QStringLiteral("currentWaypointId"), m_navigationManager->currentWaypointId()},
        {QStringLiteral("routes"), routes},
    };
}

QJsonObject ZEnvironmentView::currentPlaylistsJson() const
{
    if (!m_navigationManager)
        return QJsonObject();
    return ZEnvJsonApi::playlistsJson(m_navigationManager->playlists(),
        {m_navigationManager->currentPlaylistId(), m_navigationManager->currentEntryId()});
}

std::vector<ZGraphicsItem*> ZEnvironmentView::makeGraphicsAsOpened(const QList<ZItemPlacement>& placements)
{
    if (placements.isEmpty())
        return {};
    // Made as an opened board makes its graphics: each shows a stand-in from
    // its smallest tier, read ahead on a pool, until the level of detail
    // scales its display picture on the pool; none is decoded here. The
    // event loop turns between slices, and this returns once all are made:
    // the results that follow read the board as this one leaves it.
    // A board opened meanwhile ends the making: the build deletes what it made.
    const std::shared_ptr<SceneItemsBuild> build = startSceneItems(placements, true);
    const int turnMs = boardSliceMs(RefreshTurnMs);
    const quint64 serial = m_openSerial;
    if (!ZTurns::inTurns([&](const QElapsedTimer&) { return continueSceneItems(*build, turnMs, true) == SliceEnd::Done; },
            [&] { return m_openSerial == serial; }))
        return {};
    return takeSceneItems(*build);
}

void ZEnvironmentView::refreshEnvPlacements(const QString& env)
{
    const QJsonObject file = ZEnvJsonApi::loadEnv(env);
    if (file.isEmpty())
        return;

    QHash<QString, QList<ZGraphicsItem*>> byName;
    const QList<ZGraphicsItem*> graphics = boardItems();
    for (ZGraphicsItem* graphic : graphics) {
        if (graphic->item())
            byName[graphic->item()->filename].append(graphic);
    }

    const QJsonArray items = file.value(QStringLiteral("items")).toArray();
    const QList<int> instances = ZEnvJsonApi::placementInstances(items);
    QList<ZItemPlacement> added;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ZItemPlacement placement = ZEnvJsonApi::placementFromJson(items.at(i).toObject());
        // The name comes from a file the agent wrote: it becomes a path in the item store.
        if (placement.filename.isEmpty() || !ZPathUtils::isSafeFileName(placement.filename))
            continue;
        const QList<ZGraphicsItem*>& copies = byName[placement.filename];
        const int instance = i < instances.size() ? instances.at(i) : 0;
        if (instance < copies.size()) {
            ZGraphicsItem* graphic = copies.at(instance);
            graphic->setScale(placement.scale);
            graphic->applyPlacement(placement.pos, placement.size);
            trimHeldPictures({graphic});
            continue;
        }
        added.append(placement);
    }
    // The new placements, in file order, which is their stacking order.
    const quint64 serial = m_openSerial;
    const std::vector<ZGraphicsItem*> made = makeGraphicsAsOpened(added);
    if (m_openSerial != serial)
        return;
    const QRectF inView = mapToScene(viewport()->rect()).boundingRect();
    for (qsizetype i = 0; i < added.size(); ++i) {
        ZGraphicsItem* graphic = made.at(size_t(i));
        if (!graphic)
            continue;
        trimHeldPictures({graphic});
        scene()->addItem(graphic);
        if (graphic->standInShown() && graphic->sceneBoundingRect().intersects(inView))
            queueLodRefresh(graphic);
        if (m_itemIndex)
            m_itemIndex->addItemToEnv(added.at(i).filename, m_fileName);
    }
    refreshMiniMap();

    const double takeOff = file.value(QStringLiteral("takeOffPct")).toDouble(m_takeOffPct);
    const double landing = file.value(QStringLiteral("landingPct")).toDouble(m_landingPct);
    if (takeOff != m_takeOffPct || landing != m_landingPct) {
        m_takeOffPct = takeOff;
        m_landingPct = landing;
        emit zoomLevelsChanged();
    }

    const QString background = file.value(QStringLiteral("bgFilename")).toString();
    if (!background.isEmpty())
        applyEnvBackground(background);
}

void ZEnvironmentView::reloadNavigationFromFile()
{
    if (!m_navigationManager)
        return;
    // The routes and playlists as the agent left them in the board's file;
    // the current choice stays where it still exists.
    ZEnvironmentData data;
    if (!ZEnvJsonApi::loadEnvironmentData(m_fileName, data))
        return;
    // The navigation panel lists them afresh.
    m_navigationManager->reloadTables(data.routes, data.playlists);
}

void ZEnvironmentView::applyEnvBackground(const QString& name)
{
    if (!ZPathUtils::isSafeFileName(name)) {
        qCWarning(lcEnv).noquote() << "refresh: background name refused:" << name;
        return;
    }
    // The file is already in the env folder: show it under its own name
    // rather than importing a numbered copy of it on every refresh.
    const QString path = libraryDir(QStringLiteral("env")).filePath(name);
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcEnv).noquote() << "refresh: background not found:" << name;
        return;
    }
    // Decoded on the pool: a large picture would hold the window for as long
    // as its decode takes. An open or another background chosen meanwhile
    // wins over this one.
    ++m_backgroundTicket;
    loadBackground(path, false, [this, name](const QImage& image, const QString&) {
        const QPixmap pixmap = QPixmap::fromImage(image);
        if (pixmap.isNull()) {
            qCWarning(lcEnv).noquote() << "refresh: background unreadable:" << name;
            return;
        }
        m_bgFilename = name;
        showBackground(pixmap);
    });
}

void ZEnvironmentView::adoptItemRename(const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty() || newName.isEmpty() || oldName == newName)
        return;
    ZItemRename::adoptInApp(oldName, newName, m_itemIndex);
    placed->renamed(oldName, newName);
    if (m_searchExecutor)
        m_searchExecutor->itemRenamed(oldName, newName);

    if (m_navigationManager) {
        QHash<QString, ZPlaylistStruct> renamed = m_navigationManager->playlists();
        if (ZEnvJsonApi::renamePlaylistItems(renamed, {{oldName, newName}})) {
            const QString playlist = m_navigationManager->currentPlaylistId();
            const QString entry = m_navigationManager->currentEntryId();
            m_navigationManager->setPlaylists(renamed);
            if (renamed.contains(playlist)) {
                m_navigationManager->setCurrentPlaylistItem(playlist, entry);
            }
            if (ZBoardNavPanel* panel = navPanel())
                panel->refreshPlaylists();
        }
    }
    if (ZBoardNavPanel* panel = navPanel())
        panel->refreshCurrentItemIfFilename(newName);

    QList<QString> selected;
    bool showsNew = false;
    const QList<QGraphicsItem*> selection = scene()->selectedItems();
    for (QGraphicsItem* candidate : selection) {
        auto* graphic = dynamic_cast<ZGraphicsItem*>(candidate);
        if (!graphic || !graphic->item() || !candidate->data(0).toBool())
            continue;
        selected.append(graphic->item()->filename);
        showsNew = showsNew || graphic->item()->filename == newName;
    }
    if (showsNew)
        emit itemsSelected(selected);
}

void ZEnvironmentView::refreshAfterAgentCommands(const QJsonArray& results)
{
    // A refresh turns the event loop while it makes thousands of graphics. A
    // batch reported meanwhile is applied after it, in the order reported,
    // before the first call returns: each reads the board as the one before
    // left it.
    m_agentRefreshQueue.append(results);
    if (m_agentRefreshQueue.size() > 1)
        return;
    while (!m_agentRefreshQueue.isEmpty()) {
        applyAgentResults(m_agentRefreshQueue.first());
        m_agentRefreshQueue.removeFirst();
    }
}

void ZEnvironmentView::applyAgentResults(const QJsonArray& results)
{
    const QString base = QFileInfo(m_fileName).completeBaseName();
    const QString envName = base.isEmpty() ? m_fileName : base;
    const auto matchesBoard = [&](const QString& target) { return target == envName || target == m_fileName; };
    // A refresh turns the event loop while it makes graphics; a board
    // opened, or the window closed, meanwhile ends it: the rest of the batch
    // named the board that went, and the opened one read the files as the
    // batch left them.
    const quint64 serial = m_openSerial;
    const auto boardGone = [&] { return m_openSerial != serial; };
    // One scene walk serves every result that names an item.
    GraphicsByName graphics(this);
    // Graphics added, reloaded or renamed by a batch of any size change the
    // selection as one step.
    const SelectionStep step(this);

    // The topmost graphic re-reads the item, the other graphics of the same
    // shared item redraw from it.
    const auto reloadCopies = [&](const QString& name) {
        const QList<ZGraphicsItem*> copies = graphics.copies(name);
        if (copies.isEmpty())
            return;
        ZGraphicsItem* graphic = copies.first();
        const bool inlineEnv = graphic->isInlineEnv();
        graphic->reloadItem();
        for (ZGraphicsItem* other : copies) {
            if (other != graphic && other->item() == graphic->item())
                other->updateFromItem();
        }
        trimHeldPictures(copies);
        // An inline environment rebuilds its children.
        if (inlineEnv || graphic->isInlineEnv())
            graphics.invalidate();
    };

    // Item results are gathered and each named item reloads once, before the
    // next result of another kind and at the end: a reload reads the item's
    // file as the batch left it, so a second one would show the same.
    QStringList pendingItems;
    QSet<QString> pendingSet;
    const auto reloadPending = [&] {
        for (const QString& name : std::as_const(pendingItems)) {
            reloadCopies(name);
            if (ZBoardNavPanel* panel = navPanel())
                panel->refreshCurrentItemIfFilename(name);
        }
        pendingItems.clear();
        pendingSet.clear();
    };

    std::optional<NewItemRows> rows;

    // The items a run made are gathered as the item results are, and their
    // graphics made together, before the next result of another kind and
    // at the end: as an opened board makes them, so that no display
    // picture of thousands is decoded here.
    struct NewGraphic
    {
        ZItemPlacement placement;
        bool placed = false;
        QString undoText;
    };
    QList<NewGraphic> pendingNew;
    QSet<QString> pendingNewSet;
    const auto makePendingNew = [&] {
        if (pendingNew.isEmpty())
            return;
        QList<ZItemPlacement> placements;
        placements.reserve(pendingNew.size());
        for (const NewGraphic& wanted : std::as_const(pendingNew))
            placements.append(wanted.placement);
        // One sliced loop makes them, as an opened board does, then places
        // and pushes them in placement order, their stacking order: the
        // event loop turns between slices of either, and a turn that ends
        // the making goes on to place what its budget leaves room for.
        const std::shared_ptr<SceneItemsBuild> build = startSceneItems(placements, true);
        std::vector<ZGraphicsItem*> made;
        bool allMade = false;
        qsizetype next = 0;
        // Made and not placed when the board went: this refresh's own.
        const auto dropUnplaced = qScopeGuard([&] {
            for (size_t i = size_t(next); i < made.size(); ++i)
                delete made.at(i);
        });
        const int turnMs = boardSliceMs(RefreshTurnMs);
        ZTurns::inTurns([&](const QElapsedTimer& turn) {
            bool worked = false;
            if (!allMade) {
                allMade = continueSceneItems(*build, turnMs, true) == SliceEnd::Done;
                if (!allMade)
                    return false;
                made = takeSceneItems(*build);
                worked = true;
            }
            // Where the view looks now: it may have moved while the loop turned.
            const QRectF inView = mapToScene(viewport()->rect()).boundingRect();
            for (; next < pendingNew.size(); ++next) {
                ZGraphicsItem* graphic = made.at(size_t(next));
                if (!graphic)
                    continue;
                // At least one a turn.
                if (worked && turn.elapsed() >= turnMs)
                    return false;
                worked = true;
                const NewGraphic& wanted = pendingNew.at(next);
                applyModeFlags(graphic);
                graphic->setCursor(m_editMode ? Qt::SizeAllCursor : Qt::PointingHandCursor);
                if (!wanted.placed) {
                    if (!rows)
                        rows.emplace(m_boardRect, inView);
                    graphic->setPos(rows->place(graphic->mapRectToScene(graphic->boundingRect()).size()));
                }
                if (m_undoStack) {
                    auto* add = new ZAddItemCommand(this, graphic, wanted.undoText);
                    add->setSelectsItem(false);
                    m_undoStack->push(add);
                } else {
                    scene()->addItem(graphic);
                }
                trimHeldPictures({graphic});
                if (graphic->standInShown() && graphic->sceneBoundingRect().intersects(inView))
                    queueLodRefresh(graphic);
                graphics.added(graphic);
            }
            return true;
        }, [&] { return !boardGone(); });
        pendingNew.clear();
        pendingNewSet.clear();
    };

    forEachApplied(results, [&](const AppliedResult& applied) {
        if (boardGone())
            return;
        const QJsonObject& result = applied.object;
        const QString& verb = applied.verb;
        const QString& target = applied.target;

        if (applied.change == Change::Item) {
            if (ZPathUtils::isSafeFileName(target) && !pendingSet.contains(target)) {
                pendingSet.insert(target);
                pendingItems.append(target);
            }
            return;
        }
        reloadPending();
        if (applied.change != Change::Created)
            makePendingNew();
        if (boardGone())
            return;
        if (applied.change == Change::Batch) {
            reloadAllSceneItems();
            graphics.invalidate();
            if (ZBoardNavPanel* panel = navPanel())
                panel->refreshCurrentItem();
        } else if (applied.change == Change::Created) {
            const QStringList names = itemsCreatedBy(result);
            const QString env = result.value(QStringLiteral("env")).toString();
            if (!env.isEmpty() && env != envName)
                return;
            const QString undoText
                = verb == QLatin1String("createItem") ? tr("Agent: Add Item") : tr("Agent: Import Folder");
            const bool placementGiven = result.value(QStringLiteral("placementGiven")).toBool();
            for (const QString& name : std::as_const(names)) {
                if (name.isEmpty() || !ZPathUtils::isSafeFileName(name) || pendingNewSet.contains(name)
                    || graphics.find(name))
                    continue;
                NewGraphic wanted;
                wanted.placed = placementGiven;
                wanted.undoText = undoText;
                if (placementGiven) {
                    wanted.placement
                        = ZEnvJsonApi::placementFromJson(result.value(QStringLiteral("placement")).toObject());
                } else {
                    // At its picture's default size, as large on screen at
                    // any zoom; its place comes once its size is known.
                    wanted.placement.scale = m_currentScale > 0 ? 1.0 / m_currentScale : 1.0;
                }
                wanted.placement.filename = name;
                pendingNewSet.insert(name);
                pendingNew.append(std::move(wanted));
            }
        } else if (applied.change == Change::Navigation) {
            if (matchesBoard(target))
                reloadNavigationFromFile();
        } else if (applied.change == Change::Favicon) {
            if (target.isEmpty()) {
                reloadAllSceneItems();
                graphics.invalidate();
            } else if (ZPathUtils::isSafeFileName(target)) {
                reloadCopies(target);
                if (ZBoardNavPanel* panel = navPanel())
                    panel->refreshCurrentItemIfFilename(target);
            }
        } else if (applied.change == Change::Environment) {
            if (matchesBoard(target)) {
                refreshEnvPlacements(target == m_fileName ? envName : target);
                graphics.invalidate();
            }
        } else if (applied.change == Change::Background) {
            if (matchesBoard(target)) {
                const QJsonObject env = ZEnvJsonApi::loadEnv(target == m_fileName ? envName : target);
                const QString background = env.value(QStringLiteral("bgFilename")).toString();
                if (!env.isEmpty() && !background.isEmpty())
                    applyEnvBackground(background);
            }
        } else if (applied.change == Change::Rename) {
            const QString newName = result.value(QStringLiteral("newName")).toString();
            if (ZPathUtils::isSafeFileName(target) && ZPathUtils::isSafeFileName(newName)) {
                adoptItemRename(target, newName);
                graphics.invalidate();
            }
        } else if (applied.change == Change::Search) {
            // The panel shows the criteria it ran, so the user can refine them.
            const QHash<QString, QVariant> criteria = textSearchSettings(
                result.value(QStringLiteral("query")).toString(),
                result.value(QStringLiteral("scope")).toString() == QLatin1String("env"), QStringLiteral("standard"));
            if (ZSearchPanel* panel = m_searchExecutor ? m_searchExecutor->searchPanel() : nullptr)
                panel->loadCriteria(criteria);
            runQuickSearch(criteria);
        }
    });
    if (boardGone())
        return;
    reloadPending();
    makePendingNew();
}

void ZEnvironmentView::indexAfterAgentCommands(const QJsonArray& results)
{
    if (!m_itemIndex)
        return;
    QStringList items;
    QStringList envs;
    QSet<QString> seenItems;
    QSet<QString> seenEnvs;
    bool manyItems = false;
    // In the batch's order, each name once: a batch can name thousands.
    const auto addName = [](QStringList& names, QSet<QString>& seen, const QString& name) {
        if (!name.isEmpty() && ZPathUtils::isSafeFileName(name) && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    };
    forEachApplied(results, [&](const AppliedResult& applied) {
        const QJsonObject& result = applied.object;
        const QString& target = applied.target;
        if (applied.change == Change::Item) {
            addName(items, seenItems, target);
        } else if (applied.change == Change::Batch || applied.change == Change::Favicon) {
            // These name no item list in their result; the files they wrote
            // are newer than the index says.
            manyItems = true;
        } else if (applied.change == Change::Created) {
            for (const QString& name : itemsCreatedBy(result))
                addName(items, seenItems, name);
            addName(envs, seenEnvs, result.value(QStringLiteral("env")).toString());
        } else if (applied.change == Change::NewEnvironment || applied.change == Change::Environment) {
            addName(envs, seenEnvs, target);
        }
    });
    const QDir itemFolder = libraryDir(QStringLiteral("itm"));
    for (const QString& name : std::as_const(items)) {
        if (!QFileInfo::exists(itemFolder.filePath(name + QStringLiteral(".itm"))))
            continue;
        ZItem item(name);
        m_itemIndex->upsertItem(&item);
    }
    const QDir envFolder = libraryDir(QStringLiteral("env"));
    for (const QString& env : std::as_const(envs)) {
        const QString path
            = envFolder.filePath(env.endsWith(QLatin1String(".env")) ? env : env + QStringLiteral(".env"));
        if (QFileInfo(path).isFile())
            m_itemIndex->registerEnvironmentLater(path);
    }
    if (manyItems)
        scheduleIndexReconcile();
}
