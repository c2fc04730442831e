// The navigation part of the board's context menu and the launch of the
// waypoint and playlist editors.
#include "ZNavigationManager.h"

#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZNavEditors.h"
#include "ZNavStateCommand.h"
#include "ZPathUtils.h"
#include "ZPrompt.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Compared with an item's whole targetType, case included; any other text leaves the media flag of
// a source row false.
const QString MediaTargetType = QStringLiteral("media (audio/video)");

// Menu texts show names as they are: an ampersand is no mnemonic.
QString menuText(const QString& text)
{
    // "Salt & Pepper" becomes "Salt && Pepper", which a Qt menu draws with a single ampersand.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A tool tip that never renders a name as markup.
QString plainToolTip(const QString& text)
{
    // Qt guesses whether a tool tip is rich text. Wrapping the escaped name in a paragraph settles
    // the guess, so a name such as "<b>" appears as typed, and the pre style keeps its spaces.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Builds one row in the column order that ZPlaylistEditorRequest describes. Without an item the
// row has a null picture, no media flag and the fallback text; with one, the fallback is ignored
// in favour of the item's display name.
QList<QVariant> sourceRow(const QString& filename, const ZItem* item, const QString& fallbackText)
{
    QPixmap picture;
    bool media = false;
    QString text = fallbackText;
    if (item) {
        // A picture that needs a decode is read by the editor on the pool.
        if (const std::optional<QImage> image = item->effectiveImageAtHand(); image && !image->isNull())
            picture = QPixmap::fromImage(*image);
        media = item->targetType == MediaTargetType;
        text = item->displayName();
    }
    return {filename, picture, media, text};
}

} // namespace

// Adds the two edit entries whatever the tables hold, and a submenu only for a table that is not
// empty. The actions keep copies of ids, not references into the tables, because a table may be
// replaced before an action is triggered.
void ZNavigationManager::addWaypointsPlaylistsMenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->addSeparator();
    QAction* addWaypoints = menu->addAction(tr("Add/Edit Waypoints..."));
    connect(addWaypoints, &QAction::triggered, this, &ZNavigationManager::requestAddWaypointDialog);

    if (!waypoints().isEmpty()) {
        auto* waypointsMenu = new QMenu(tr("Waypoints"), menu);
        menu->addMenu(waypointsMenu);
        // One route per name, in name order; of routes sharing a name the
        // current one stands for it, else the one whose id sorts first.
        QHash<QString, QString> byName;
        for (auto it = waypoints().cbegin(); it != waypoints().cend(); ++it) {
            const auto seen = byName.constFind(it->routeName);
            // The result does not depend on hash order. Of "r1" and "r2", both named "Tour", "r1"
            // is listed; if "r2" is current it replaces "r1", and the last condition keeps "r1"
            // from displacing it when it is met later.
            if (seen == byName.cend() || it.key() == currentRouteId()
                || (*seen != currentRouteId() && it.key() < *seen))
                byName.insert(it->routeName, it.key());
        }
        QList<QString> names = byName.keys();
        std::sort(names.begin(), names.end());
        for (const QString& name : std::as_const(names)) {
            const QString routeId = byName.value(name);
            const ZWaypointStruct& route = *waypoints().constFind(routeId);
            auto* routeMenu = new QMenu(menuText(name), waypointsMenu);
            QAction* routeAction = waypointsMenu->addMenu(routeMenu);
            // Only the current route and waypoint are made checkable, so the other entries show no
            // check mark.
            if (routeId == currentRouteId()) {
                routeAction->setCheckable(true);
                routeAction->setChecked(true);
            }
            for (const QString& waypointId : route.waypointOrder) {
                QAction* action = routeMenu->addAction(menuText(route.waypointNames.value(waypointId)));
                const QStringList ids{routeId, waypointId};
                action->setData(ids);
                if (routeId == currentRouteId() && waypointId == currentWaypointId()) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                connect(action, &QAction::triggered, this, [this, ids] { waypointChecked(ids); });
            }
        }
    }

    QAction* addPlaylists = menu->addAction(tr("Add/Edit Playlists..."));
    connect(addPlaylists, &QAction::triggered, this, &ZNavigationManager::requestAddPlaylistDialog);

    const QHash<QString, ZPlaylistStruct>& table = playlists();
    if (table.isEmpty())
        return;
    auto* playlistsMenu = new QMenu(tr("Playlists"), menu);
    menu->addMenu(playlistsMenu);
    QList<QString> ids = table.keys();
    // Names decide, and ids break ties, which gives equal names a fixed order. Unlike routes,
    // playlists that share a name are each listed.
    std::sort(ids.begin(), ids.end(), [&table](const QString& a, const QString& b) {
        const QString& na = table.constFind(a)->playlistName;
        const QString& nb = table.constFind(b)->playlistName;
        return na != nb ? na < nb : a < b;
    });
    for (const QString& playlistId : std::as_const(ids)) {
        const ZPlaylistStruct& playlist = *table.constFind(playlistId);
        auto* listMenu = new QMenu(menuText(playlist.playlistName), playlistsMenu);
        QAction* listAction = playlistsMenu->addMenu(listMenu);
        if (playlistId == currentPlaylistId()) {
            listAction->setCheckable(true);
            listAction->setChecked(true);
        }
        for (const QString& entryId : playlist.itemOrder) {
            // The first value tells the layout: true is followed by an item's file name, false by
            // a route id and a waypoint id. The sizes are checked before the values are read, and
            // an id without data yields an empty list, which is skipped too.
            const QList<QVariant> values = playlist.itemData.value(entryId);
            // Entries without their layout (from outside the editors) are
            // left out; the broken-entries check offers them for removal.
            if (values.size() < 2)
                continue;
            QString text;
            QString toolTip;
            if (values.at(0).toBool()) {
                const QString name = values.at(1).toString();
                // A name that the check rejects is never looked up in the store; the entry is then
                // left out like one whose item is not found.
                const std::shared_ptr<ZItem> item
                    = ZPathUtils::isSafeFileName(name) ? ZItem::getItemFromStore(name) : nullptr;
                if (!item)
                    continue;
                text = item->displayName();
                toolTip = name;
            } else {
                if (values.size() < 3)
                    continue;
                const QString routeId = values.at(1).toString();
                const QString waypointId = values.at(2).toString();
                const QString reference = playlist.waypointEnvRefs.value(entryId);
                const ZWaypointStruct* route = entryRoute(playlist, entryId, routeId);
                // A reference ending in "hall.v2.json" gives the prefix "hall.v2: ", as only the
                // last suffix is cut; with route "Tour" and waypoint "Door" the entry reads
                // "hall.v2: Tour : Door". If the route is not found, the entry stays in the menu
                // as a bare separator.
                if (!reference.isEmpty() && route)
                    text = QFileInfo(reference).completeBaseName() + QStringLiteral(": ");
                if (route)
                    text += route->routeName + QStringLiteral(" : ") + route->waypointNames.value(waypointId);
                else
                    text += QStringLiteral(" : ");
            }
            QAction* action = listMenu->addAction(menuText(text));
            if (!toolTip.isEmpty())
                action->setToolTip(plainToolTip(toolTip));
            const QStringList entryIds{playlistId, entryId};
            action->setData(entryIds);
            // Both ids are compared, so an equal entry id in another playlist is not marked as
            // current.
            if (playlistId == currentPlaylistId() && entryId == currentEntryId()) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            connect(action, &QAction::triggered, this, [this, entryIds] { playlistItemChecked(entryIds); });
        }
    }
}

// Looks the ids up again, since the routes may have changed after the menu was built. If the route
// no longer lists the waypoint, the current waypoint id becomes empty and no view is requested,
// but the change is still announced.
void ZNavigationManager::waypointChecked(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    const QString routeId = ids.first();
    const QString waypointId = ids.last();
    const auto route = waypoints().constFind(routeId);
    const bool listed = route != waypoints().cend() && route->waypointOrder.contains(waypointId);
    const std::pair<double, QPointF> view
        = listed ? route->waypointViews.value(waypointId, {0.0, QPointF()}) : std::pair<double, QPointF>{0.0, {}};
    storeCurrentWaypoint(routeId, listed ? waypointId : QString());
    if (listed)
        emit requestSmoothWaypoint(QPointF(view.second.toPoint()), view.first);
    emit currentWaypointChanged(currentRouteId(), currentWaypointId());
}

void ZNavigationManager::playlistItemChecked(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    playlistExec(ids.first(), ids.last(), false);
}

// Only builds the step, and the caller takes it over. The present tables are recorded here and the
// new ones go in when redo() runs, which QUndoStack::push() does at once; so make no other
// navigation change between this call and the push.
QUndoCommand* ZNavigationManager::makeEditCommand(const QHash<QString, ZWaypointStruct>& newWaypoints,
    const QHash<QString, ZPlaylistStruct>& newPlaylists, const QString& text)
{
    return new ZNavStateCommand(this, newWaypoints, newPlaylists, text);
}

void ZNavigationManager::addWaypoint(double scale, QPointF sceneCenter)
{
    ZWaypointEditorRequest request;
    request.routes = waypoints();
    request.viewPercent = scale;
    request.centre = sceneCenter;
    request.manager = this;
    request.parent = qobject_cast<QWidget*>(parent());
    // The slot is an empty function until an editor registers, and calling an empty std::function
    // throws, hence the test.
    if (const ZNavEditors::WaypointEditor& editor = ZNavEditors::waypointEditor())
        editor(request);
    else
        qCWarning(lcNav) << "addWaypoint: no waypoint editor in this program";
}

// Sorts the board's items into plain source rows and inline environments, converts the routes of
// those environments to board terms, and hands all of it to the playlist editor together with the
// present tables.
void ZNavigationManager::addPlaylist(
    QList<QGraphicsItem*> sceneItems, QGraphicsItem* bgItem, double currScale, QPointF currPoint)
{
    ZPlaylistEditorRequest request;
    // Without a background the width counts as 1, so the division further down has no effect.
    const double bgWidth = bgItem ? bgItem->boundingRect().width() : 1.0;
    QSet<QString> rowTexts;
    QSet<QString> references;
    QHash<QString, QHash<QString, ZWaypointStruct>> inlineTables;
    for (QGraphicsItem* sceneItem : std::as_const(sceneItems)) {
        // Only top-level items whose data(0) is true are considered. The null test has to come
        // first, as the later ones dereference the pointer.
        if (!sceneItem || sceneItem == bgItem || sceneItem->parentItem() || !sceneItem->data(0).toBool())
            continue;
        auto* graphic = dynamic_cast<ZGraphicsItem*>(sceneItem);
        if (!graphic || !graphic->item())
            continue;
        if (graphic->isInlineEnv()) {
            const QString reference = graphic->item()->target;
            // An environment placed twice is offered once, and the first placement in the list
            // decides where its waypoints lie on the board.
            if (references.contains(reference))
                continue;
            references.insert(reference);
            QString label = itemTitleValue(*graphic->item());
            if (label.isEmpty())
                label = QFileInfo(reference).completeBaseName();
            // This list and inlineEnvironmentRows are matched by index. Each environment must
            // append to both, so nothing may skip the rest of the pass between the two appends.
            request.inlineEnvironments.append({reference, label});
            QList<QList<QVariant>> rows;
            for (const auto& [filename, text] : graphic->inlineEnv().entries) {
                const std::shared_ptr<ZItem> placed
                    = ZPathUtils::isSafeFileName(filename) ? ZItem::getItemFromStore(filename) : nullptr;
                // An entry whose item cannot be found still gets a row, showing the text stored
                // with the environment.
                rows.append(sourceRow(filename, placed.get(), text));
            }
            request.inlineEnvironmentRows.append(rows);
            const double scaleF = graphic->inlineEnv().scaleF;
            qCInfo(lcNav) << "addPlaylist: inline env" << label << "inlineScaleF=" << scaleF
                          << "routes=" << graphic->inlineEnv().routes.size();
            // A copy, so the views rewritten below do not alter the routes the graphic holds, and
            // a later call starts again from the raw values.
            QHash<QString, ZWaypointStruct> converted = graphic->inlineEnv().routes;
            for (ZWaypointStruct& route : converted) {
                for (const QString& id : std::as_const(route.waypointOrder)) {
                    const auto view = route.waypointViews.find(id);
                    if (view == route.waypointViews.end())
                        continue;
                    // Copied out because both halves of the view are overwritten while the log
                    // line still needs the old ones.
                    const std::pair<double, QPointF> raw = *view;
                    // The zoom shrinks with the share of the background width that the environment
                    // covers: a raw 100 on a graphic with scale 0.5 and display width 400, over a
                    // background 1000 wide, becomes 100 * 0.5 * 400 / 1000 = 20. A background of
                    // zero width leaves the zoom as it was.
                    if (bgWidth > 0)
                        view->first = raw.first * graphic->scale() * graphic->displaySize().width() / bgWidth;
                    // The point is first brought to the graphic's own coordinates, then to the
                    // scene's. With scaleF 0.5, (200, 100) becomes (100, 50); a graphic at (10,
                    // 20) with scale 2, no rotation and its transform origin at (0, 0) maps that
                    // to (210, 120).
                    view->second = graphic->mapToScene(raw.second * scaleF);
                    qCDebug(lcNav) << "  wp" << id << "rawScale=" << raw.first << "→" << view->first
                                   << "rawPos=" << raw.second << "→" << view->second;
                }
            }
            if (!converted.isEmpty())
                inlineTables.insert(reference, converted);
            continue;
        }
        const ZItem& item = *graphic->item();
        const QString labelText = graphic->labelItem() ? graphic->labelItem()->plainText() : QString();
        // This text is also the key for duplicates: items with the same title, label and target
        // type give one row, that of the first. Title "Lamp" and label "Desk" start it as "Lamp
        // (Desk)".
        const QString text = itemTitleValue(item) + QStringLiteral(" (") + labelText + QStringLiteral(") [")
            + item.targetType + QStringLiteral("]");
        if (rowTexts.contains(text))
            continue;
        rowTexts.insert(text);
        QList<QVariant> row = sourceRow(item.filename, &item, text);
        // Replaces the display name that sourceRow() puts there for a given item, so the row shows
        // the text by which duplicates were told apart.
        row[3] = text;
        request.boardRows.append(row);
    }

    // Tested before the manager's inline table is updated, so a board with nothing to offer leaves
    // it unchanged. An inline environment counts even if it has neither entries nor routes.
    if (waypoints().size() + playlists().size() + request.boardRows.size() + request.inlineEnvironments.size() == 0) {
        ZPrompt::warning(nullptr, tr("No Content to Create Playlist With"),
            tr("No Waypoints, Playlists, or Items in this Environment to create a Playlist with. Create some "
               "content and then try again"),
            ZPrompt::Ok);
        return;
    }
    // Merged rather than replaced: environments found now overwrite their earlier routes, while
    // those absent from this call keep theirs, so playlist entries that refer to them can still be
    // resolved.
    QHash<QString, QHash<QString, ZWaypointStruct>> known = inlineEnvRoutes();
    for (auto it = inlineTables.cbegin(); it != inlineTables.cend(); ++it)
        known.insert(it.key(), it.value());
    setInlineEnvWaypoints(known);
    request.routes = waypoints();
    request.playlists = playlists();
    // The editor gets only the environments found in this call, not the merged table.
    request.inlineEnvironmentRoutes = inlineTables;
    request.viewPercent = currScale;
    request.centre = currPoint;
    request.manager = this;
    request.parent = qobject_cast<QWidget*>(parent());
    if (const ZNavEditors::PlaylistEditor& editor = ZNavEditors::playlistEditor())
        editor(request);
    else
        qCWarning(lcNav) << "addPlaylist: no playlist editor in this program";
}
