#pragma once

#include "ZNavigationStructs.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTime>

class QMediaPlayer;

// Reads the duration of a playlist entry's media file with a silent media
// player and writes it into the editor's working copy. Only the last
// request waits; an answer for it may arrive more than once (each updates
// the entry again). GUI thread only; the working copy is not owned and must
// outlive the reader.
class ZEntryDurationReader : public QObject
{
    Q_OBJECT

public:
    ZEntryDurationReader(QHash<QString, ZPlaylistStruct>* workingCopy, QObject* parent = nullptr);

    // Starts reading the duration of the entry's item file; does nothing for
    // a missing entry, a waypoint entry, an unknown item or an empty target.
    // Returns the file it asked for (empty when none).
    QString requestFileDuration(const QString& playlistId, const QString& entryId);
    // The duration player's answer: writes a positive duration into the pending entry.
    void onDurationChanged(qint64 milliseconds);


signals:
    // The entry's stored duration became `duration`.
    void durationApplied(const QString& playlistId, const QString& entryId, QTime duration);

private:
    QHash<QString, ZPlaylistStruct>* m_workingCopy;
    QMediaPlayer* m_player;
    QString m_pendingPlaylist;
    QString m_pendingEntry;
};
