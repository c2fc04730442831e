#pragma once

#include "ZContainerTracks.h"
#include "ZMediaTrackRules.h"
#include "ZSubtitleFile.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QMediaPlayer;
class ZPlayerControls;

// The audio and subtitle track model of one player: menu names decorated
// from the container, sidecar subtitles drawn into the player's video sink,
// and the starting tracks chosen once per file from the preferred
// languages. GUI thread only; the file scan runs on the global thread pool
// and its result is dropped when another source was set meanwhile.
class ZMediaTracks : public QObject
{
    Q_OBJECT
public:
    // `player` is not owned and must outlive this object.
    ZMediaTracks(QMediaPlayer* player, QObject* parent);

    // isStream: HTTP, HTTPS and RTSP sources, which get no scan.
    void setSource(const QString& path, bool isStream);
    void bindControls(ZPlayerControls* controls);

    QStringList audioLabels() const;
    QStringList subtitleLabels() const;
    int activeAudio() const;
    // Embedded tracks first, then sidecars; -1 for off.
    int activeSubtitle() const;
    void selectAudio(int index);
    void selectSubtitle(int index);

    // The sidecars offered for the current source (tests and hosts).
    const QList<ZSubtitleFile::Sidecar>& sidecarFiles() const { return sidecars; }
    bool isScanned() const { return scanned; }

signals:
    void changed();

private:
    void onTracksChanged();
    void onFileScanned(int scanGeneration, QList<ZContainerTracks::Track> container,
        QList<ZSubtitleFile::Sidecar> found, QList<ZSubtitleFile::Track> loaded);
    void decideSubtitle();
    void showSidecarText(qint64 positionMs);
    void setSinkText(const QString& text);
    QList<ZMediaTrackRules::PlayerTrack> playerAudioTracks() const;
    QList<ZMediaTrackRules::PlayerTrack> playerSubtitleTracks() const;
    bool playerKnowsTracks() const;

    QMediaPlayer* player;
    int generation = 0;
    bool scanned = false;
    bool audioChosen = false;
    bool subtitleDecided = false;
    QList<ZSubtitleFile::Sidecar> sidecars;
    QList<ZSubtitleFile::Track> sidecarTracks;
    QList<ZContainerTracks::Track> containerTracks;
    int activeSidecar = -1;
};
