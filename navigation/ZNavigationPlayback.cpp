// Playlist playback: executing an entry, advancing, stepping, pausing and
// resuming, starting at an entry, the end of an opened target, stopping.
#include "ZNavigationManager.h"

#include "ZItem.h"
#include "ZLogging.h"
#include "ZNavTimer.h"
#include "ZPathUtils.h"

#include <QTime>

#include <algorithm>

namespace {

// Scopes a public command: inner steps leave the announcement to it.
class CommandScope
{
public:
    explicit CommandScope(int& depth)
        : m_depth(depth)
    {
        // A depth count, not a flag, so that leaving a nested scope does not end the outer one.
        ++m_depth;
    }
    ~CommandScope() { --m_depth; }
    // A copy would lower the depth a second time when destroyed.
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    int& m_depth;
};

} // namespace

// The last value of an entry is its duration, held as a time of day: 00:01:30 gives 90000 ms. An
// empty list, or a value that is no valid time, gives 0.
int ZNavigationManager::playTimeMs(const QList<QVariant>& values)
{
    if (values.isEmpty())
        return 0;
    const QTime time = values.last().toTime();
    return time.isValid() ? QTime(0, 0).msecsTo(time) : 0;
}

// An entry that waits for its target has no running timer but still counts as playing.
bool ZNavigationManager::isPlaylistActive() const
{
    return m_playlistTimer->isActive() || m_waitingForFinish;
}

void ZNavigationManager::announceState()
{
    // Stored before the signal, so a listener that calls back in sees the new state. The signal
    // goes out even when the state did not change.
    m_announcedActive = isPlaylistActive();
    emit playlistStateChanged(m_announcedActive);
}

// Reports only the change from announced active to inactive. Inside a public command it stays
// silent, because the command announces the final state itself.
void ZNavigationManager::settleInactive()
{
    if (m_commandDepth > 0 || !m_announcedActive || isPlaylistActive())
        return;
    m_announcedActive = false;
    emit playlistStateChanged(false);
}

// Looks in the shared waypoint table unless the entry names an inline one. A named table that does
// not exist gives null instead of falling back to the shared one. The result points into the
// table, so it must not be kept across a change to it.
const ZWaypointStruct* ZNavigationManager::entryRoute(
    const ZPlaylistStruct& playlist, const QString& entryId, const QString& routeId) const
{
    const QString reference = playlist.waypointEnvRefs.value(entryId);
    const QHash<QString, ZWaypointStruct>* table = &waypoints();
    if (!reference.isEmpty()) {
        const auto inlineTable = inlineEnvRoutes().constFind(reference);
        if (inlineTable == inlineEnvRoutes().cend())
            return nullptr;
        table = &*inlineTable;
    }
    const auto route = table->constFind(routeId);
    return route == table->cend() ? nullptr : &*route;
}

void ZNavigationManager::playlistExec(const QString& playlistId, const QString& entryId, bool forcePlay)
{
    // Read before anything below stops the timer or clears the wait. Without forcePlay a paused
    // playlist stays paused on the new entry.
    const bool running = forcePlay || m_playlistTimer->isActive() || m_waitingForFinish;
    storeCurrentEntry(playlistId, entryId);
    emit currentPlaylistItemChanged(playlistId, entryId);

    // Looked up after the signal, so that a listener that edits the playlists cannot leave this
    // iterator stale.
    const auto playlist = playlists().constFind(playlistId);
    const QList<QVariant> values
        = playlist == playlists().cend() ? QList<QVariant>() : playlist->itemData.value(entryId);
    if (values.isEmpty()) {
        qCWarning(lcNav) << "playlistExec: no entry data for itemID=" << entryId << "- stopping";
        m_playlistTimer->stop();
        m_waitingForFinish = false;
        // With no executed entry remembered, a later resume tries the current entry again instead
        // of restarting the timer for it.
        m_executedPlaylist.clear();
        m_executedEntry.clear();
        settleInactive();
        return;
    }
    const int playTime = playTimeMs(values);
    const bool isItem = values.value(0).toBool();
    // Only item entries can wait for a finish; for a waypoint entry the mark is ignored and its
    // duration counts.
    m_entryAdvancesOnFinish = isItem && playlist->advanceOnFinish.contains(entryId);
    m_entryFinished = false;
    if (m_entryAdvancesOnFinish) {
        qCInfo(lcNav) << "playlistExec: playlistID=" << playlistId << "itemID=" << entryId << "advances when finished";
    } else {
        qCInfo(lcNav) << "playlistExec: playlistID=" << playlistId << "itemID=" << entryId
                      << "timerInterval=" << playTime << "ms";
    }
    // Set even for an entry that waits to finish: playlistItemUntracked falls back to this
    // interval.
    m_playlistTimer->setInterval(playTime);
    if (m_entryAdvancesOnFinish) {
        m_playlistTimer->stop();
        // When paused, the entry is opened but not waited for; pauseResumePlaylist turns the wait
        // on later.
        m_waitingForFinish = running;
    } else {
        m_waitingForFinish = false;
        if (running)
            m_playlistTimer->start();
    }
    // The whole state is in place before the requests below, so a listener may report the target
    // finished or untracked straight from the signal.
    m_executedPlaylist = playlistId;
    m_executedEntry = entryId;

    if (isItem) {
        const QString name = values.value(1).toString();
        // Names from files become paths only when they are safe.
        std::shared_ptr<ZItem> item;
        // A name that fails the check leaves the item null, and the request still goes out with
        // it.
        if (ZPathUtils::isSafeFileName(name))
            item = ZItem::getItemFromStore(name);
        emit requestExecuteTarget(item);
        return;
    }
    const QString routeId = values.value(1).toString();
    const QString waypointId = values.value(2).toString();
    const ZWaypointStruct* route = entryRoute(*playlist, entryId, routeId);
    // An unknown route or waypoint requests no flight and shows no name; the
    // entry still runs its duration.
    if (!route || !route->waypointOrder.contains(waypointId))
        return;
    const auto view = route->waypointViews.constFind(waypointId);
    if (view == route->waypointViews.cend())
        return;
    emit requestSmoothWaypoint(QPointF(view->second.toPoint()), view->first);
    displayWaypointTextFade(route->waypointNames.value(waypointId));
}

// Runs the entry after the current one. An entry or playlist that can no longer be found gives
// index -1 and is treated like the end.
void ZNavigationManager::advancePlaylist()
{
    const bool wasWaiting = m_waitingForFinish;
    const auto playlist = playlists().constFind(currentPlaylistId());
    const qsizetype i = playlist == playlists().cend() ? -1 : playlist->itemOrder.indexOf(currentEntryId());
    if (i >= 0 && i < playlist->itemOrder.size() - 1) {
        // Forced, because on a resume after a finished entry neither the timer nor the wait is on,
        // and the next entry would otherwise start paused.
        playlistExec(currentPlaylistId(), playlist->itemOrder.at(i + 1), true);
        return;
    }
    // The end: no wrap-around. Listeners hear of it once, whether the last
    // entry was timed or waited for its target.
    m_waitingForFinish = false;
    // The wait is tested as well, since a waiting entry may have been started without an
    // announcement. Within a command the closing announceState does this job.
    if (m_commandDepth == 0 && (m_announcedActive || wasWaiting)) {
        m_announcedActive = false;
        emit playlistStateChanged(false);
    }
}

void ZNavigationManager::navigatePlaylist(int direction)
{
    if (playlists().isEmpty() || currentPlaylistId().isEmpty())
        return;
    const auto playlist = playlists().constFind(currentPlaylistId());
    if (playlist == playlists().cend() || playlist->itemOrder.isEmpty())
        return;
    const QList<QString>& order = playlist->itemOrder;
    const qsizetype i = order.indexOf(currentEntryId());
    // Clamped at both ends, where the first or last entry is executed again: with four entries, a
    // step forward from index 3 gives min(4, 3) = 3. A current entry not in the list has index -1
    // and leads to the first entry either way. Direction 0 counts as back.
    const qsizetype target = direction <= 0 ? (i <= 1 ? 0 : i - 1) : std::min(i + 1, order.size() - 1);
    playlistExec(currentPlaylistId(), order.at(target), false);
}

// The branches are ordered: what is running gets paused first, and only then is the kind of resume
// chosen. The state is announced at the end even if nothing could be started.
void ZNavigationManager::pauseResumePlaylist()
{
    const CommandScope scope(m_commandDepth);
    if (m_playlistTimer->isActive()) {
        const int remaining = std::max(0, m_playlistTimer->remainingTime());
        qCDebug(lcNav) << "pauseResumePlaylist: pausing, remaining ms=" << remaining;
        m_playlistTimer->stop();
        // The rest becomes the interval, so the next start runs only what was left: a 10 s entry
        // paused after 4 s resumes with 6000 ms. playlistExec sets the full duration again.
        m_playlistTimer->setInterval(remaining);
    } else if (m_waitingForFinish) {
        qCDebug(lcNav) << "pauseResumePlaylist: pausing an entry that waits to finish";
        // Only the wait ends. The entry keeps its mode, so a finish reported during the pause is
        // remembered and the resume moves on.
        m_waitingForFinish = false;
    } else if (m_entryAdvancesOnFinish && m_entryFinished) {
        qCDebug(lcNav) << "pauseResumePlaylist: resuming after the entry finished";
        advancePlaylist();
    } else if (m_entryAdvancesOnFinish) {
        qCDebug(lcNav) << "pauseResumePlaylist: resuming, waiting for the entry to finish";
        m_waitingForFinish = true;
    } else if (m_executedPlaylist != currentPlaylistId() || m_executedEntry != currentEntryId()) {
        // Nothing of the current entry ran yet (a fresh board, after a stop
        // or another entry chosen): play it rather than skip to the next.
        qCDebug(lcNav) << "pauseResumePlaylist: resuming at the current entry";
        const auto playlist = playlists().constFind(currentPlaylistId());
        if (playlist != playlists().cend() && !currentEntryId().isEmpty()
            && playlist->itemOrder.contains(currentEntryId()))
            playlistExec(currentPlaylistId(), currentEntryId(), true);
    } else {
        qCDebug(lcNav) << "pauseResumePlaylist: resuming";
        // The interval is either the rest kept by a pause or the full duration of an entry stepped
        // to while paused.
        m_playlistTimer->start();
    }
    announceState();
}

// An empty entryId means the first entry. An unknown playlist or entry returns before anything
// changes, and nothing is announced.
void ZNavigationManager::playFrom(const QString& playlistId, const QString& entryId)
{
    const CommandScope scope(m_commandDepth);
    const auto playlist = playlists().constFind(playlistId);
    if (playlist == playlists().cend())
        return;
    const QList<QString>& order = playlist->itemOrder;
    QString start = entryId;
    if (start.isEmpty()) {
        if (order.isEmpty() || order.first().isEmpty())
            return;
        start = order.first();
    }
    if (!order.contains(start))
        return;
    qCInfo(lcNav) << "playFrom: playlistID=" << playlistId << "itemID=" << start;
    playlistExec(playlistId, start, true);
    announceState();
}

void ZNavigationManager::playlistItemFinished()
{
    // Timed entries ignore the report, and a repeated one must not skip a further entry.
    if (!m_entryAdvancesOnFinish || m_entryFinished)
        return;
    m_entryFinished = true;
    qCInfo(lcNav) << "playlistItemFinished: itemID=" << currentEntryId()
                  << (m_waitingForFinish ? "- moving on" : "- paused, remembered");
    if (m_waitingForFinish)
        advancePlaylist();
}

void ZNavigationManager::playlistItemUntracked()
{
    if (!m_entryAdvancesOnFinish)
        return;
    qCInfo(lcNav) << "playlistItemUntracked: itemID=" << currentEntryId()
                  << "- Zelmor cannot see it finish; using its duration";
    // From here on the entry is a timed one, and a late finish report is ignored. If it is paused,
    // the timer stays off until pauseResumePlaylist starts it with the interval already set.
    m_entryAdvancesOnFinish = false;
    if (m_waitingForFinish) {
        m_waitingForFinish = false;
        m_playlistTimer->start();
    }
}

void ZNavigationManager::stopPlaylist()
{
    qCDebug(lcNav) << "stopPlaylist: stopping playlist timer";
    m_playlistTimer->stop();
    m_waitingForFinish = false;
    m_entryAdvancesOnFinish = false;
    m_entryFinished = false;
    // The current entry stays selected, but without an executed one the next resume plays it from
    // its beginning.
    m_executedPlaylist.clear();
    m_executedEntry.clear();
    settleInactive();
}
