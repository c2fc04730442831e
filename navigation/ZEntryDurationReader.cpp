/*
 * Finds out how long an item's media file lasts and stores that as the duration of its playlist
 * entry. A request resolves the entry to a file, notes the entry as pending and hands the file to
 * the player; the answer comes later through the player's signal and is written to the pending
 * entry. The working copy is shared with its owner and may change between the two, so the answer
 * looks the entry up again instead of keeping a pointer to it.
 */
#include "ZEntryDurationReader.h"

#include "ZDataRoot.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZNavEditOps.h"
#include "ZPathUtils.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

ZEntryDurationReader::ZEntryDurationReader(QHash<QString, ZPlaylistStruct>* workingCopy, QObject* parent)
    : QObject(parent)
    , m_workingCopy(workingCopy)
    , m_player(new QMediaPlayer(this))
{
    // The player only loads files; GStreamer answers the duration of a
    // pipeline only when its audio is linked somewhere, so it gets a muted
    // output (no sound, no video).
    auto* output = new QAudioOutput(this);
    output->setMuted(true);
    output->setVolume(0);
    m_player->setAudioOutput(output);
    connect(m_player, &QMediaPlayer::durationChanged, this, &ZEntryDurationReader::onDurationChanged);
}

QString ZEntryDurationReader::requestFileDuration(const QString& playlistId, const QString& entryId)
{
    // The old source and the pending ids go before any check, so a request that fails leaves
    // nothing waiting and an earlier file cannot answer for it.
    m_player->setSource(QUrl());
    m_pendingPlaylist.clear();
    m_pendingEntry.clear();
    if (!m_workingCopy)
        return QString();
    const auto playlist = m_workingCopy->constFind(playlistId);
    if (playlist == m_workingCopy->cend())
        return QString();
    const QList<QVariant> values = playlist->itemData.value(entryId);
    // The first value is true for an item and false for a waypoint, which has no file to measure.
    if (values.size() < 2 || !values.at(0).toBool())
        return QString();
    const QString name = values.at(1).toString();
    // The name is checked before it is used to look up the store; a refused name ends like an
    // unknown item.
    const std::shared_ptr<ZItem> item = ZPathUtils::isSafeFileName(name) ? ZItem::getItemFromStore(name) : nullptr;
    if (!item || item->target.isEmpty())
        return QString();
    QDir data(QDir(ZM::dataRoot()).absoluteFilePath(QStringLiteral("itm/data")));
    data.mkpath(QStringLiteral("."));
    // A relative target is taken from the data folder, while absoluteFilePath returns an absolute
    // one unchanged. A link is then replaced by the file it points to.
    QString file = data.absoluteFilePath(item->target);
    const QFileInfo info(file);
    if (info.isSymLink())
        file = info.symLinkTarget();
    // The pending ids are set before the source, as durationChanged may be emitted as soon as the
    // player has the file.
    m_pendingPlaylist = playlistId;
    m_pendingEntry = entryId;
    m_player->setSource(QUrl::fromLocalFile(file));
    return file;
}

void ZEntryDurationReader::onDurationChanged(qint64 milliseconds)
{
    // Clearing the source can report a duration of 0, which must not overwrite a stored one.
    if (milliseconds < 1 || m_pendingEntry.isEmpty() || !m_workingCopy)
        return;
    const auto playlist = m_workingCopy->find(m_pendingPlaylist);
    if (playlist == m_workingCopy->end())
        return;
    const auto values = playlist->itemData.find(m_pendingEntry);
    if (values == playlist->itemData.end() || values->isEmpty())
        return;
    const QTime duration = ZNavEditOps::durationFromMs(milliseconds);
    // The duration is the last value in both entry layouts. For an item, [true, file, 00:00:10]
    // with an answer of 3725000 ms becomes [true, file, 01:02:05].
    values->last() = duration;
    qCDebug(lcNav) << "onDurationChanged: itemID=" << m_pendingEntry << "ms=" << milliseconds;
    emit durationApplied(m_pendingPlaylist, m_pendingEntry, duration);
}
