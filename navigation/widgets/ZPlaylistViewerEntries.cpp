// The playlist editor's entry table: labels and styles of the entries,
// filling, reordering by buttons and drops, removal, the style bar, the
// duration editors and the board preview of waypoint entries.
#include "ZPlaylistViewer.h"

#include "ZDurationEdit.h"
#include "ZEntryDurationReader.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZNavEditOps.h"
#include "ZNavStyleOverride.h"
#include "ZNavigationManager.h"
#include "ZPathUtils.h"
#include "ZPlaylistTable.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QItemSelection>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Compared letter for letter with an item's targetType in entryLabel. A stored type spelled any
// other way leaves the entry's media flag false.
const QString MediaTargetType = QStringLiteral("media (audio/video)");

// Rows inside 0 .. n-1, sorted, each once.
QList<int> normalised(QList<int> rows, int n)
{
    // Callers use these rows as indexes into itemOrder, so out-of-range rows go first. Sorting
    // must come before unique, which drops only neighbouring repeats: rows {2, 0, 2, 5, -1} with n
    // = 4 become {0, 2}.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }), rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

ZNavStyleBar::Styles ZPlaylistViewer::stylesOf(ZPlaylistStruct& playlist)
{
    return ZNavEditOps::stylesOf(playlist);
}

// Reads the entry ID back from the {id, media} list that populateItemTable stores on the column 0
// cell. A row of -1, which is what currentRow() gives when nothing is current, a row past the end
// or a cell without data yields an empty string, so callers test for empty instead of checking the
// row.
QString ZPlaylistViewer::rowItemID(int row) const
{
    const QTableWidgetItem* cell = row >= 0 ? m_table->item(row, 0) : nullptr;
    const QList<QVariant> data = cell ? cell->data(Qt::UserRole).toList() : QList<QVariant>();
    return data.isEmpty() ? QString() : data.first().toString();
}

QString ZPlaylistViewer::currentItemID() const
{
    return rowItemID(m_table->currentRow());
}

// The selection model gives the rows in no promised order. The sort lets removeSelectedItems take
// the first one as the topmost.
QList<int> ZPlaylistViewer::selectedRowList() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(0))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Falls back to the current row when no row is selected, as moving and removing do, so a style
// change still has a target when only the current cell is marked.
QList<QString> ZPlaylistViewer::styleTargetIDs() const
{
    QList<int> rows = selectedRowList();
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows.append(m_table->currentRow());
    QList<QString> ids;
    for (int row : std::as_const(rows)) {
        const QString id = rowItemID(row);
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// An unknown reference gives an empty string just like an empty one. entryLabel then leaves the
// prefix out and shows the bare name.
QString ZPlaylistViewer::inlineEnvLabel(const QString& reference) const
{
    if (reference.isEmpty())
        return QString();
    for (const auto& [ref, label] : inlineEnvironments) {
        if (ref == reference)
            return label;
    }
    return QString();
}

// Relies on the layout of an itemData list: the first value is true for an item, with its file
// name next, and false for a waypoint, with route ID and waypoint ID next. The last value is read
// elsewhere as the duration. Broken or dangling entries get a bracketed text instead of being
// hidden, so the row can still be selected and removed. isMedia may be null.
QString ZPlaylistViewer::entryLabel(const ZPlaylistStruct& playlist, const QString& id, bool* isMedia) const
{
    if (isMedia)
        *isMedia = false;
    const QList<QVariant> values = playlist.itemData.value(id);
    if (values.size() < 2)
        return tr("[corrupt entry]");
    if (values.at(0).toBool()) {
        const QString file = values.at(1).toString();
        const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(file);
        if (!item)
            return tr("[missing: %1]").arg(file);
        if (isMedia)
            *isMedia = item->targetType == MediaTargetType;
        const QString name = ZEnvironmentView::generateItemName(item.get());
        const QString label = inlineEnvLabel(playlist.envRefs.value(id));
        return label.isEmpty() ? name : QStringLiteral("[") + label + QStringLiteral("] ") + name;
    }
    // Two values are enough for an item but not for a waypoint, whose ID is read from index 2
    // below.
    if (values.size() == 2)
        return tr("[corrupt waypoint]");
    const QString routeId = values.at(1).toString();
    const QString waypointId = values.at(2).toString();
    const QString reference = playlist.waypointEnvRefs.value(id);
    const ZWaypointStruct route
        = reference.isEmpty() ? routes.value(routeId) : inlineEnvironmentRoutes.value(reference).value(routeId);
    const QString waypointName = route.waypointNames.value(waypointId);
    // Looking up an unknown route gives a default struct with empty names, so dangling IDs end up
    // here. Both names must be empty: a known route "Tour" whose waypoint is gone still shows as
    // "Tour : ".
    if (route.routeName.isEmpty() && waypointName.isEmpty())
        return tr("[missing waypoint]");
    QString text = route.routeName + QStringLiteral(" : ") + waypointName;
    const QString label = inlineEnvLabel(reference);
    if (!reference.isEmpty() && !label.isEmpty())
        text = label + QStringLiteral(": ") + text;
    return text;
}

// Returns false for item entries, for lists too short to hold a waypoint ID and for waypoints that
// no longer resolve; view is then left untouched. The pair holds the view percent first and the
// centre second. Passing a null view only asks whether the waypoint exists.
bool ZPlaylistViewer::entryWaypoint(
    const ZPlaylistStruct& playlist, const QString& id, std::pair<double, QPointF>* view) const
{
    const QList<QVariant> values = playlist.itemData.value(id);
    if (values.size() < 3 || values.at(0).toBool())
        return false;
    const QString reference = playlist.waypointEnvRefs.value(id);
    const QString routeId = values.at(1).toString();
    const ZWaypointStruct route
        = reference.isEmpty() ? routes.value(routeId) : inlineEnvironmentRoutes.value(reference).value(routeId);
    // The iterator points into the local copy of the route, so the view has to be copied out
    // before returning.
    const auto found = route.waypointViews.constFind(values.at(2).toString());
    if (found == route.waypointViews.cend())
        return false;
    if (view)
        *view = *found;
    return true;
}

void ZPlaylistViewer::applyEntryStyle(QTableWidgetItem* cell, const QString& id, ZPlaylistStruct& playlist) const
{
    const ZNavStyleBar::Styles styles = stylesOf(playlist);
    // Tests contains() because a missing font and a default one look the same through value(). An
    // empty QVariant clears the role, and the cell falls back to the table's own font.
    cell->setData(Qt::FontRole, styles.fonts->contains(id) ? QVariant(styles.fonts->value(id)) : QVariant());
    const QColor bg = styles.bgColors->value(id);
    QColor text = styles.colors->value(id);
    // A background chosen without a text colour gets a contrasting one for display only; nothing
    // is written to the playlist, so the entry still counts as having no text colour of its own.
    if (!text.isValid() && bg.isValid())
        text = readableTextOn(bg);
    cell->setData(Qt::ForegroundRole, text.isValid() ? QVariant(QBrush(text)) : QVariant());
    cell->setData(Qt::BackgroundRole, bg.isValid() ? QVariant(QBrush(bg)) : QVariant());
}

// A file name passes through up to three states: unknown, asked (in m_picturesAsked) and known (in
// m_pictures). The known test comes first, and an asked name returns an empty icon without being
// queued twice, so ten rows with the same file cost one read.
QIcon ZPlaylistViewer::pictureOf(const QString& filename)
{
    const auto known = m_pictures.constFind(filename);
    if (known != m_pictures.cend())
        return *known;
    if (m_picturesAsked.contains(filename))
        return QIcon();
    const std::shared_ptr<ZItem> item
        = ZPathUtils::isSafeFileName(filename) ? ZItem::getItemFromStore(filename) : nullptr;
    if (!item) {
        // The empty icon is remembered too, so later table rebuilds do not look up the same
        // missing item again.
        m_pictures.insert(filename, QIcon());
        return QIcon();
    }
    // No value means the picture still has to be decoded, which is left to the pool. A null image
    // is a final answer: the item has no picture.
    if (const std::optional<QImage> atHand = item->effectiveImageAtHand()) {
        const QIcon icon = atHand->isNull() ? QIcon() : QIcon(QPixmap::fromImage(*atHand));
        m_pictures.insert(filename, icon);
        return icon;
    }
    m_picturesAsked.insert(filename);
    // Only the first name queued starts the timer; the others asked before control returns to the
    // event loop join the same batch. The test must therefore stay ahead of the append below.
    if (m_pictureQueue.isEmpty())
        QTimer::singleShot(0, this, &ZPlaylistViewer::readAskedPictures);
    m_pictureQueue.append(filename);
    return QIcon();
}

void ZPlaylistViewer::readAskedPictures()
{
    // One job reads every picture asked in a turn: a list of thousands of
    // rows is one job, not one per row.
    QList<std::pair<QString, std::shared_ptr<ZItem>>> items;
    for (const QString& filename : std::as_const(m_pictureQueue)) {
        if (std::shared_ptr<ZItem> item = ZItem::getItemFromStore(filename))
            items.append({filename, std::move(item)});
        else
            m_pictures.insert(filename, QIcon());
    }
    // Cleared even when no item was found. A queue left non-empty would keep pictureOf from ever
    // starting the timer again.
    m_pictureQueue.clear();
    if (items.isEmpty())
        return;
    // The watcher is the viewer's: a viewer closed before the job ends is never reached.
    auto* watcher = new QFutureWatcher<QHash<QString, QImage>>(this);
    // Connected before setFuture, so that a job finishing at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        picturesRead(watcher->result());
    });
    // The job works on its own copy of the list, whose shared pointers keep the items alive, and
    // touches no member of the viewer. It returns QImage because QPixmap belongs to the GUI
    // thread; picturesRead converts there.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [items] {
        QHash<QString, QImage> read;
        for (const auto& [filename, item] : items)
            read.insert(filename, item->effectiveImage());
        return read;
    }));
}

void ZPlaylistViewer::picturesRead(const QHash<QString, QImage>& read)
{
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        m_picturesAsked.remove(it.key());
        // A picture that could not be read is stored as an empty icon, which keeps it from being
        // asked for again on each rebuild.
        m_pictures.insert(it.key(), it.value().isNull() ? QIcon() : QIcon(QPixmap::fromImage(it.value())));
    }
    // The rows showing now get their pictures, whatever was rebuilt meanwhile.
    const ZPlaylistStruct playlist = playlists.value(currentPlaylistID());
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* cell = m_table->item(row, 0);
        if (!cell)
            continue;
        const QList<QVariant> entry = playlist.itemData.value(rowItemID(row));
        // Rows are matched by file name through the current playlist, not by a remembered row
        // number, since the table may have been reordered or switched to another playlist during
        // the read. Waypoint entries are skipped because their second value is a route ID.
        if (entry.size() >= 2 && entry.at(0).toBool() && read.contains(entry.at(1).toString()))
            cell->setIcon(m_pictures.value(entry.at(1).toString()));
    }
    for (int row = 0; row < m_itemSources->count(); ++row) {
        QListWidgetItem* source = m_itemSources->item(row);
        const QList<QVariant> values = source->data(Qt::UserRole).toList();
        if (values.size() >= 2 && read.contains(values.at(1).toString()))
            source->setIcon(m_pictures.value(values.at(1).toString()));
    }
}

// Refills the table from the working copy and drops selection and scroll position;
// rebuildItemTable wraps it where those must survive.
void ZPlaylistViewer::populateItemTable()
{
    const QString playlistId = currentPlaylistID();
    ZPlaylistStruct empty;
    const auto found = playlists.find(playlistId);
    // An unknown playlist ID shows an empty table. Using find() avoids the blank playlist that
    // operator[] would add to the working copy.
    ZPlaylistStruct& playlist = found != playlists.end() ? *found : empty;
    // Going through zero rows deletes the old cells and duration editors, so none stays bound to
    // an earlier entry.
    m_table->setRowCount(0);
    m_table->setRowCount(int(playlist.itemOrder.size()));
    for (int i = 0; i < playlist.itemOrder.size(); ++i) {
        const QString id = playlist.itemOrder.at(i);
        bool media = false;
        const QString label = entryLabel(playlist, id, &media);
        auto* cell = new QTableWidgetItem(label);
        cell->setToolTip(label);
        cell->setFlags(ZPlaylistTable::rowFlags());
        cell->setData(Qt::UserRole, QList<QVariant>{id, media});
        const QList<QVariant> entry = playlist.itemData.value(id);
        if (entry.size() >= 2 && entry.at(0).toBool())
            cell->setIcon(pictureOf(entry.at(1).toString()));
        applyEntryStyle(cell, id, playlist);
        m_table->setItem(i, 0, cell);
        auto* durationCell = new QTableWidgetItem;
        durationCell->setFlags(ZPlaylistTable::rowFlags());
        m_table->setItem(i, 1, durationCell);
        const QList<QVariant> values = playlist.itemData.value(id);
        const QTime duration = values.isEmpty() ? QTime() : values.last().toTime();
        // The column 0 cell has to be in place by now: syncTimeEdit reads the ID from it and finds
        // the editor through the cell widget that addTimeEdit sets.
        addTimeEdit(i, playlistId, id, duration);
        syncTimeEdit(i);
    }
    updateAdvanceBox();
}

void ZPlaylistViewer::rebuildItemTable(const QList<QString>& selectIds, const QString& currentId)
{
    // Read before refilling, as emptying the table resets the scroll bar.
    const int scroll = m_table->verticalScrollBar()->value();
    populateItemTable();
    QItemSelection selection;
    int current = -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString id = rowItemID(row);
        if (selectIds.contains(id))
            selection.select(m_table->model()->index(row, 0), m_table->model()->index(row, m_table->columnCount() - 1));
        if (current < 0 && !currentId.isEmpty() && id == currentId)
            current = row;
    }
    QItemSelectionModel* model = m_table->selectionModel();
    // NoUpdate moves the current row without selecting it, leaving the selection to the next call.
    // The old scroll position is restored afterwards, and scrollTo then shifts the view only if
    // the current row lies outside it.
    if (current >= 0)
        model->setCurrentIndex(m_table->model()->index(current, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    m_table->verticalScrollBar()->setValue(scroll);
    if (current >= 0)
        m_table->scrollTo(m_table->model()->index(current, 0));
    updateFontBar();
    // populateItemTable already did this, but before the current row was restored, so it has to be
    // repeated.
    updateAdvanceBox();
}

void ZPlaylistViewer::moveSelectedItems(int direction)
{
    const QString playlistId = currentPlaylistID();
    if (playlistId.isEmpty() || !playlists.contains(playlistId))
        return;
    QList<int> rows = selectedRowList();
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows.append(m_table->currentRow());
    if (rows.isEmpty())
        return;
    ZPlaylistStruct& playlist = playlists[playlistId];
    const int n = int(playlist.itemOrder.size());
    // Row numbers mean nothing for itemOrder when the counts differ. The table is refilled and the
    // move dropped rather than applied to the wrong entries.
    if (n != m_table->rowCount()) {
        populateItemTable();
        return;
    }
    rows = normalised(rows, n);
    const QList<QString> moved = ZNavEditOps::moveSelectedBlock(playlist.itemOrder, rows, direction);
    if (moved == playlist.itemOrder)
        return;
    QList<QString> ids;
    // The IDs must be collected while itemOrder still has the old order that the row numbers refer
    // to.
    for (int row : std::as_const(rows))
        ids.append(playlist.itemOrder.at(row));
    const QString current = currentItemID();
    playlist.itemOrder = moved;
    rebuildItemTable(ids, current);
}

// Moves the rows as one block, in their present order, to the gap before row target; a target
// equal to the row count means the end. Rows need not be adjacent.
void ZPlaylistViewer::moveRowsTo(const QList<int>& rowsIn, int target)
{
    const QString playlistId = currentPlaylistID();
    if (playlistId.isEmpty() || rowsIn.isEmpty() || !playlists.contains(playlistId))
        return;
    ZPlaylistStruct& playlist = playlists[playlistId];
    const int n = int(playlist.itemOrder.size());
    if (n != m_table->rowCount()) {
        populateItemTable();
        return;
    }
    const QList<int> rows = normalised(rowsIn, n);
    if (rows.isEmpty())
        return;
    const int clamped = std::clamp(target, 0, n);
    QList<QString> block;
    QList<QString> kept;
    int above = 0;
    for (int i = 0; i < n; ++i) {
        if (rows.contains(i)) {
            block.append(playlist.itemOrder.at(i));
            above += i < clamped ? 1 : 0;
        } else {
            kept.append(playlist.itemOrder.at(i));
        }
    }
    // The target counts rows that have just been taken out, so those above it are subtracted. With
    // A B C D E, rows {1, 3} and target 4, kept is A C E, above is 2 and the block goes in at 2: A
    // C B D E.
    const int insertAt = clamped - above;
    QList<QString> order = kept;
    for (int i = 0; i < block.size(); ++i)
        order.insert(insertAt + i, block.at(i));
    if (order == playlist.itemOrder)
        return;
    const QString current = currentItemID();
    playlist.itemOrder = order;
    rebuildItemTable(block, block.contains(current) ? current : block.first());
}

void ZPlaylistViewer::removeSelectedItems()
{
    const QString playlistId = currentPlaylistID();
    if (playlistId.isEmpty() || !playlists.contains(playlistId))
        return;
    QList<int> rows = selectedRowList();
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows.append(m_table->currentRow());
    if (rows.isEmpty())
        return;
    ZPlaylistStruct& playlist = playlists[playlistId];
    QList<QString> removed;
    // The table is not rebuilt until the end, so its rows keep giving the right IDs while
    // itemOrder shrinks. An ID must leave each per-entry container, or its settings would remain
    // in the playlist without an entry.
    for (int row : std::as_const(rows)) {
        const QString id = rowItemID(row);
        if (id.isEmpty())
            continue;
        playlist.itemOrder.removeAll(id);
        playlist.itemData.remove(id);
        playlist.envRefs.remove(id);
        playlist.waypointEnvRefs.remove(id);
        playlist.advanceOnFinish.remove(id);
        removed.append(id);
    }
    ZNavStyleBar::clear(removed, stylesOf(playlist));
    if (playlist.itemOrder.isEmpty()) {
        rebuildItemTable({}, QString());
        return;
    }
    // Selects the entry that moved into the topmost removed row, or the last one if none did:
    // removing rows 3 and 4 of five leaves three, and min(3, 2) picks row 2.
    const QString next = playlist.itemOrder.at(std::min<qsizetype>(rows.first(), playlist.itemOrder.size() - 1));
    rebuildItemTable({next}, next);
}

// The bar shows the style of the current entry alone, though a change goes to the whole selection
// given by styleTargetIDs.
void ZPlaylistViewer::updateFontBar()
{
    const QString id = currentItemID();
    const auto playlist = playlists.constFind(currentPlaylistID());
    if (id.isEmpty() || !m_nameList->currentItem() || playlist == playlists.cend()) {
        m_styleBar->setEnabled(false);
        return;
    }
    m_styleBar->setEnabled(true);
    m_styleBar->showStyle(playlist->itemFonts.contains(id), playlist->itemFonts.value(id),
        playlist->itemColors.value(id), playlist->itemBgColors.value(id), m_table->font());
}

// Restyles the cells in place, so selection, scroll position and duration editors stay as they
// are.
void ZPlaylistViewer::repaintRows(const QList<QString>& ids)
{
    const auto playlist = playlists.find(currentPlaylistID());
    if (playlist == playlists.end())
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* cell = m_table->item(row, 0);
        if (cell && ids.contains(rowItemID(row)))
            applyEntryStyle(cell, rowItemID(row), *playlist);
    }
}

void ZPlaylistViewer::connectStyleBar()
{
    // The playlist ID is passed as a callback, not a value, so the binding follows the user from
    // one playlist to the next.
    ZNavStyleScope scope = navStyleScope(
        playlists, [this] { return currentPlaylistID(); }, &ZPlaylistStruct::itemOrder);
    scope.chosen = [this] { return styleTargetIDs(); };
    scope.repaint = [this](const QList<QString>& ids) { repaintRows(ids); };
    scope.font = [this] { return m_table->font(); };
    scope.refresh = [this] { updateFontBar(); };
    bindStyleBar(m_styleBar, scope);
}

void ZPlaylistViewer::previewEntry(const QModelIndex& index)
{
    const auto playlist = playlists.constFind(currentPlaylistID());
    if (!index.isValid() || playlist == playlists.cend())
        return;
    std::pair<double, QPointF> view;
    // Item entries fail entryWaypoint and do nothing here. The signal takes the centre first, the
    // reverse of the stored pair.
    if (entryWaypoint(*playlist, rowItemID(index.row()), &view) && navManager)
        emit navManager->requestJumpToWaypoint(view.second, view.first);
}

// ---- Entry timing

void ZPlaylistViewer::addTimeEdit(int row, const QString& playlistId, const QString& entryId, const QTime& duration)
{
    auto* editor = new ZDurationEdit;
    editor->setProperty("playlist", playlistId);
    editor->setProperty("id", entryId);
    // Set before timeChanged is connected, so filling the table does not write back into the
    // playlist.
    if (duration.isValid())
        editor->setTime(duration);
    editor->installEventFilter(this);
    m_table->setCellWidget(row, 1, editor);
    connect(editor, &QTimeEdit::timeChanged, this, [this, editor](QTime t) {
        // Playlist and entry are looked up again on each change through the editor's properties. A
        // pointer kept from creation could dangle once the hashes change, and an entry removed
        // meanwhile is simply ignored.
        const auto playlist = playlists.find(editor->property("playlist").toString());
        if (playlist == playlists.end())
            return;
        const auto values = playlist->itemData.find(editor->property("id").toString());
        if (values != playlist->itemData.end() && !values->isEmpty())
            values->last() = t;
    });
}

void ZPlaylistViewer::syncTimeEdit(int row)
{
    auto* editor = qobject_cast<QTimeEdit*>(m_table->cellWidget(row, 1));
    const QString id = rowItemID(row);
    if (!editor || id.isEmpty())
        return;
    // The properties must name the right entry before setTime below, whose timeChanged writes to
    // whichever entry they name.
    editor->setProperty("playlist", currentPlaylistID());
    editor->setProperty("id", id);
    const ZPlaylistStruct playlist = playlists.value(currentPlaylistID());
    const QList<QVariant> values = playlist.itemData.value(id);
    if (!values.isEmpty() && values.last().toTime().isValid())
        editor->setTime(values.last().toTime());
    if (playlist.advanceOnFinish.contains(id)) {
        // Only the editor is locked; the stored duration stays, as it is still the fallback.
        editor->setEnabled(false);
        editor->setToolTip(tr("Moves on when the item finishes. This duration is used only when Zelmor cannot "
                              "follow what the item opens."));
    } else {
        editor->setEnabled(true);
        editor->setToolTip(QString());
    }
}

void ZPlaylistViewer::updateAdvanceBox()
{
    const QString id = currentItemID();
    const ZPlaylistStruct playlist = playlists.value(currentPlaylistID());
    const QList<QVariant> values = playlist.itemData.value(id);
    const bool enabled = !id.isEmpty() && !values.isEmpty() && values.first().toBool();
    // Without the blocker, merely showing another entry's state would emit toggled as if the user
    // had clicked.
    const QSignalBlocker blocker(m_advanceBox);
    m_advanceBox->setEnabled(enabled);
    m_advanceBox->setChecked(enabled && playlist.advanceOnFinish.contains(id));
}

void ZPlaylistViewer::onAdvanceToggled(bool on)
{
    const QString id = currentItemID();
    const auto playlist = playlists.find(currentPlaylistID());
    if (id.isEmpty() || !m_nameList->currentItem() || playlist == playlists.end())
        return;
    if (on)
        playlist->advanceOnFinish.insert(id);
    else
        playlist->advanceOnFinish.remove(id);
    // Locks or unlocks the duration editor to match. Only the current entry is changed, even when
    // several rows are selected.
    syncTimeEdit(m_table->currentRow());
}

void ZPlaylistViewer::setCurrentItemDurationToFileDuration()
{
    requestFileDuration(currentPlaylistID(), rowItemID(m_table->currentRow()));
}

void ZPlaylistViewer::requestFileDuration(const QString& playlistId, const QString& entryId)
{
    m_durations->requestFileDuration(playlistId, entryId);
}

void ZPlaylistViewer::onDurationApplied(const QString& playlistId, const QString& entryId, QTime duration)
{
    // Entries of a playlist not on show have no row here; populateItemTable reads their durations
    // when that playlist is next displayed.
    if (playlistId != currentPlaylistID())
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (rowItemID(row) != entryId)
            continue;
        if (auto* editor = qobject_cast<QTimeEdit*>(m_table->cellWidget(row, 1))) {
            // Blocked so that the editor's timeChanged handler does not run; this method changes
            // only what is displayed, not itemData.
            const QSignalBlocker blocker(editor);
            editor->setDisplayFormat(ZDurationEdit::formatFor(duration));
            editor->setTime(duration);
        }
        return;
    }
}
