/*
 * Keeps the track choices of one player in step with its source. setSource() clears the state and
 * scans a local file on the thread pool, while the player reports its own tracks through signals;
 * the starting subtitle is decided once both have arrived. Subtitle indices run over embedded
 * tracks first and sidecars after them, here and in the controls. An embedded subtitle is left to
 * the player, whereas a sidecar's text is written into the video sink as the position moves. Each
 * change of the model is announced through changed(), which makes bound controls read it again.
 */
#include "ZMediaTracks.h"

#include "ZLogging.h"
#include "ZPlayerControls.h"
#include "ZViewerCommons.h"

#include <QCoreApplication>
#include <QMediaFormat>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Delay before a newly chosen sidecar is painted a second time; see selectSubtitle().
constexpr int SidecarRepaintMs = 150;

ZMediaTrackRules::PlayerTrack trackOf(const QMediaMetaData& data)
{
    ZMediaTrackRules::PlayerTrack track;
    const QVariant language = data.value(QMediaMetaData::Language);
    // Without language metadata the variant is invalid and the track keeps AnyLanguage, which the
    // rules treat as unknown.
    if (language.canConvert<QLocale::Language>())
        track.language = language.value<QLocale::Language>();
    track.title = data.stringValue(QMediaMetaData::Title);
    track.forced = track.title.contains(QLatin1String("forced"), Qt::CaseInsensitive);
    const QVariant codec = data.value(QMediaMetaData::AudioCodec);
    if (codec.isValid())
        track.codec = ZMediaTrackRules::audioCodecName(int(codec.value<QMediaFormat::AudioCodec>()));
    return track;
}

QList<QLocale::Language> systemPreferred()
{
    return ZMediaTrackRules::preferredLanguages(QLocale::system().uiLanguages());
}

} // namespace

ZMediaTracks::ZMediaTracks(QMediaPlayer* mediaPlayer, QObject* parent)
    : QObject(parent)
    , player(mediaPlayer)
{
    connect(player, &QMediaPlayer::tracksChanged, this, &ZMediaTracks::onTracksChanged);
    // Also runs the track handling when loading completes, which lets a file without any tracks
    // get its decision.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            onTracksChanged();
    });
    connect(player, &QMediaPlayer::activeTracksChanged, this, &ZMediaTracks::changed);
    connect(player, &QMediaPlayer::positionChanged, this, &ZMediaTracks::showSidecarText);
}

void ZMediaTracks::setSource(const QString& path, bool isStream)
{
    // Makes the result of a scan still under way stale, since onFileScanned() compares this
    // number.
    ++generation;
    scanned = false;
    audioChosen = false;
    subtitleDecided = false;
    sidecars.clear();
    sidecarTracks.clear();
    containerTracks.clear();
    activeSidecar = -1;
    // Done directly because showSidecarText() does nothing once activeSidecar is -1, and the old
    // file's last line would stay on screen.
    setSinkText(QString());
    // A stream or an empty path has nothing to scan. Counting it as scanned keeps decideSubtitle()
    // from waiting for a result that will not come.
    scanned = isStream || path.isEmpty();
    emit changed();
    if (scanned)
        return;

    QPointer<ZMediaTracks> guard(this);
    const int scanGeneration = generation;
    const QStringList extensions = videoExtensions();
    // Runs on a pool thread, so it works on its own copies and merely carries the guard along
    // without looking through it.
    QThreadPool::globalInstance()->start([guard, scanGeneration, path, extensions] {
        QList<ZContainerTracks::Track> container = ZContainerTracks::read(path);
        QList<ZSubtitleFile::Sidecar> found;
        QList<ZSubtitleFile::Track> loaded;
        for (const ZSubtitleFile::Sidecar& sidecar : ZSubtitleFile::findSidecars(path, extensions)) {
            ZSubtitleFile::Track track = ZSubtitleFile::load(sidecar.path);
            // A sidecar without cues is left out of both lists, which keeps them parallel: one
            // index serves for the file and for its cues.
            if (track.cues.isEmpty())
                continue;
            found.append(sidecar);
            loaded.append(std::move(track));
        }
        // Posted to the application object, so the guard is tested on the GUI thread, where this
        // object lives. This object could be gone by then and cannot serve as the receiver itself.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, scanGeneration, container, found, loaded] {
                if (guard)
                    guard->onFileScanned(scanGeneration, container, found, loaded);
            },
            Qt::QueuedConnection);
    });
}

void ZMediaTracks::onFileScanned(int scanGeneration, QList<ZContainerTracks::Track> container,
    QList<ZSubtitleFile::Sidecar> found, QList<ZSubtitleFile::Track> loaded)
{
    // If file A was set as generation 1 and file B as 2, A's late result still carries 1 and is
    // dropped here.
    if (scanGeneration != generation)
        return;
    containerTracks = std::move(container);
    sidecars = std::move(found);
    sidecarTracks = std::move(loaded);
    // Has to be set before decideSubtitle(), which returns at once while the scan is open. The
    // sidecars are stored first because they are among its candidates.
    scanned = true;
    decideSubtitle();
    emit changed();
}

QList<ZMediaTrackRules::PlayerTrack> ZMediaTracks::playerAudioTracks() const
{
    QList<ZMediaTrackRules::PlayerTrack> list;
    for (const QMediaMetaData& data : player->audioTracks())
        list.append(trackOf(data));
    return list;
}

QList<ZMediaTrackRules::PlayerTrack> ZMediaTracks::playerSubtitleTracks() const
{
    QList<ZMediaTrackRules::PlayerTrack> list;
    for (const QMediaMetaData& data : player->subtitleTracks())
        list.append(trackOf(data));
    return list;
}

// Empty track lists alone cannot tell a file without tracks from one not parsed yet; the loaded or
// buffered status settles that.
bool ZMediaTracks::playerKnowsTracks() const
{
    const QMediaPlayer::MediaStatus status = player->mediaStatus();
    return !player->audioTracks().isEmpty() || !player->subtitleTracks().isEmpty()
        || status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
}

void ZMediaTracks::onTracksChanged()
{
    const QList<ZMediaTrackRules::PlayerTrack> audio = playerAudioTracks();
    // Chosen at the first report that has audio tracks. Later reports for the same source leave
    // the audio alone, so a pick from the menu is kept.
    if (!audioChosen && !audio.isEmpty()) {
        audioChosen = true;
        QList<QLocale::Language> languages;
        for (const auto& track : audio)
            languages.append(track.language);
        const int active = player->activeAudioTrack();
        const int chosen = ZMediaTrackRules::chooseAudio(languages, systemPreferred(), active);
        // Comes before the subtitle decision, which depends on the language of the active audio
        // track.
        if (chosen >= 0 && chosen != active)
            player->setActiveAudioTrack(chosen);
    }
    if (!audio.isEmpty() || playerKnowsTracks())
        decideSubtitle();
    emit changed();
}

// Called both when the scan ends and when the player reports tracks, in whichever order they come.
// The call that finds both ready decides, and the flag makes later ones return.
void ZMediaTracks::decideSubtitle()
{
    if (subtitleDecided || !scanned || !playerKnowsTracks())
        return;
    subtitleDecided = true;
    QList<ZMediaTrackRules::Candidate> candidates;
    // The order has to match the indices selectSubtitle() takes: embedded tracks, then sidecars.
    for (const auto& track : playerSubtitleTracks())
        candidates.append({track.language, track.forced});
    for (const ZSubtitleFile::Sidecar& sidecar : sidecars)
        candidates.append({sidecar.language, sidecar.forced});
    const QList<ZMediaTrackRules::PlayerTrack> audio = playerAudioTracks();
    const int active = player->activeAudioTrack();
    // With no active audio track the language is unknown, so the rules consider forced subtitles
    // alone.
    const QLocale::Language audioLanguage
        = active >= 0 && active < audio.size() ? audio[active].language : QLocale::AnyLanguage;
    const int chosen = ZMediaTrackRules::decideSubtitle(audioLanguage, candidates, systemPreferred());
    qCDebug(lcMedia).noquote() << "starting tracks: audio" << active << QLocale::languageToString(audioLanguage)
                               << "subtitle" << chosen << "of" << candidates.size() << "(" << sidecars.size()
                               << "from files)";
    if (chosen != activeSubtitle())
        selectSubtitle(chosen);
}

QStringList ZMediaTracks::audioLabels() const
{
    return ZMediaTrackRules::audioLabels(playerAudioTracks(), containerTracks);
}

QStringList ZMediaTracks::subtitleLabels() const
{
    return ZMediaTrackRules::subtitleLabels(playerSubtitleTracks(), containerTracks, sidecars);
}

int ZMediaTracks::activeAudio() const
{
    return player->activeAudioTrack();
}

int ZMediaTracks::activeSubtitle() const
{
    // With two embedded tracks, the sidecar at position 1 is index 3.
    if (activeSidecar >= 0)
        return int(player->subtitleTracks().size()) + activeSidecar;
    return player->activeSubtitleTrack();
}

void ZMediaTracks::selectAudio(int index)
{
    if (index < 0 || index >= player->audioTracks().size() || index == player->activeAudioTrack())
        return;
    player->setActiveAudioTrack(index);
    emit changed();
}

void ZMediaTracks::selectSubtitle(int index)
{
    // An explicit choice also ends the automatic one, so a scan that finishes later does not
    // override it.
    subtitleDecided = true;
    const int embedded = int(player->subtitleTracks().size());
    if (index >= embedded + sidecars.size())
        return;
    // A negative index lands here too and turns subtitles off. Clearing activeSidecar first stops
    // position updates from writing the sidecar's text again.
    if (index < embedded) {
        activeSidecar = -1;
        setSinkText(QString());
        player->setActiveSubtitleTrack(index < 0 ? -1 : index);
    } else {
        // The embedded track is switched off so that two sources do not write to the same sink.
        // With two embedded tracks, index 3 then becomes sidecar 1.
        player->setActiveSubtitleTrack(-1);
        activeSidecar = index - embedded;
        showSidecarText(player->position());
        // If the sink's text was replaced in the meantime, this second pass puts the sidecar's
        // line back, even while paused. It reads the position afresh, and unchanged text costs
        // nothing.
        QTimer::singleShot(SidecarRepaintMs, this, [this] { showSidecarText(player->position()); });
    }
    emit changed();
}

void ZMediaTracks::showSidecarText(qint64 positionMs)
{
    // With no sidecar active the sink is left alone, so an embedded track's text is not
    // overwritten.
    if (activeSidecar >= 0 && activeSidecar < sidecarTracks.size())
        setSinkText(sidecarTracks[activeSidecar].textAt(positionMs));
}

void ZMediaTracks::setSinkText(const QString& text)
{
    QVideoSink* sink = player->videoSink();
    // Audio can play without a sink. Skipping equal text avoids a repaint on each position update
    // within one cue.
    if (!sink || sink->subtitleText() == text)
        return;
    sink->setSubtitleText(text);
    if (player->playbackState() == QMediaPlayer::PlayingState)
        return;
    // Paused or stopped, no new frame comes to carry the text, so the current frame is stamped
    // with it and shown again.
    QVideoFrame frame = sink->videoFrame();
    if (frame.isValid()) {
        frame.setSubtitleText(text);
        sink->setVideoFrame(frame);
    }
}

void ZMediaTracks::bindControls(ZPlayerControls* controls)
{
    // Pushes the whole model each time instead of tracking what changed. A pick in the menu takes
    // the full way round: the controls signal it, selectAudio() or selectSubtitle() applies it,
    // and changed() leads back here.
    const auto refresh = [this, controls] {
        controls->setTracks(
            audioLabels(), player->activeAudioTrack(), subtitleLabels(), activeSubtitle(), player->hasVideo());
    };
    connect(this, &ZMediaTracks::changed, controls, refresh);
    connect(player, &QMediaPlayer::hasVideoChanged, controls, refresh);
    // Some back ends settle the active track without a signal of its own.
    connect(player, &QMediaPlayer::mediaStatusChanged, controls, refresh);
    connect(player, &QMediaPlayer::playbackStateChanged, controls, refresh);
    connect(controls, &ZPlayerControls::audioTrackSelected, this, &ZMediaTracks::selectAudio);
    connect(controls, &ZPlayerControls::subtitleTrackSelected, this, &ZMediaTracks::selectSubtitle);
    // Fills the controls at once, for tracks that were known before the binding.
    refresh();
}
