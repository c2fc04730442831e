/*
 * Decides which audio and subtitle tracks to start with and builds the menu text for tracks. The
 * language choices take a preference list made by preferredLanguages() and return plain indices.
 * The labels are built in two steps, baseName() for language and title and then decorate() for
 * technical details, with container data joined to the player's tracks by index. No function here
 * keeps state between calls.
 */
#include "ZMediaTrackRules.h"

namespace ZMediaTrackRules {

QList<QLocale::Language> preferredLanguages(const QStringList& uiLanguages)
{
    QList<QLocale::Language> languages;
    for (const QString& tag : uiLanguages) {
        // The territory is dropped, so "fr-CA" followed by "fr-FR" gives French once, at its first
        // place.
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::AnyLanguage || language == QLocale::C || languages.contains(language))
            continue;
        languages.append(language);
    }
    return languages;
}

int chooseAudio(const QList<QLocale::Language>& audioLanguages, const QList<QLocale::Language>& preferred, int active)
{
    // Preference order outranks track order: Japanese, English, French audio with French, English
    // preferred gives index 2. Without a match `active` goes back unchanged, even when it is -1.
    for (const QLocale::Language language : preferred) {
        const qsizetype index = audioLanguages.indexOf(language);
        if (index >= 0)
            return int(index);
    }
    return active;
}

int decideSubtitle(
    QLocale::Language audioLanguage, const QList<Candidate>& candidates, const QList<QLocale::Language>& preferred)
{
    // Foreign audio gets full subtitles; audio the user understands (or of
    // unknown language) gets only the forced ones that translate signs and
    // foreign lines.
    const bool foreign = audioLanguage != QLocale::AnyLanguage && !preferred.contains(audioLanguage);
    const bool wantForced = !foreign;
    // With English preferred and the candidates English forced and English full, Japanese audio
    // gives 1 and English audio gives 0. There is no fallback from one kind to the other; the
    // result is then -1.
    for (const QLocale::Language language : preferred) {
        for (int i = 0; i < candidates.size(); ++i) {
            if (candidates[i].language == language && candidates[i].forced == wantForced)
                return i;
        }
    }
    return -1;
}

QString baseName(QLocale::Language language, const QString& title, int number)
{
    const QString name = language == QLocale::AnyLanguage ? QString() : QLocale::languageToString(language);
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return name.isEmpty() ? QStringLiteral("Track %1").arg(number) : name;
    if (name.isEmpty())
        return trimmed;
    // A title such as "English SDH" already names the language, so no prefix is added.
    if (trimmed.contains(name, Qt::CaseInsensitive))
        return trimmed;
    // A title that is just the language's own name adds nothing: "Deutsch" on a German track
    // becomes "German".
    if (trimmed.compare(QLocale(language).nativeLanguageName(), Qt::CaseInsensitive) == 0)
        return name;
    return name + QStringLiteral(" \u00b7 ") + trimmed;
}

QString decorate(const QString& name, const QString& codec, const QString& channels)
{
    QStringList parts;
    // The name "English AC3" with codec "AC3" and channels "5.1" becomes "English AC3 (5.1)",
    // without the codec twice.
    for (const QString& part : {codec, channels}) {
        if (!part.isEmpty() && !name.contains(part, Qt::CaseInsensitive))
            parts.append(part);
    }
    if (parts.isEmpty())
        return name;
    return name + QStringLiteral(" (") + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString audioCodecName(int audioCodec)
{
    // The position in this table is the QMediaFormat::AudioCodec value, so the order must follow
    // that enum. Its unspecified value, -1, is caught by the range check.
    static const char* const names[]
        = {"MP3", "AAC", "AC3", "E-AC3", "FLAC", "TrueHD", "Opus", "Vorbis", "PCM", "WMA", "ALAC"};
    if (audioCodec < 0 || audioCodec >= int(std::size(names)))
        return QString();
    return QString::fromLatin1(names[audioCodec]);
}

QStringList audioLabels(const QList<PlayerTrack>& tracks, const QList<ZContainerTracks::Track>& container)
{
    const QList<ZContainerTracks::Track> audio = ZContainerTracks::ofKind(container, ZContainerTracks::Audio);
    // Container and player tracks are paired by index, which means something only when the counts
    // agree. With three container tracks against two from the player, the container is ignored.
    const bool useContainer = audio.size() == tracks.size();
    QStringList labels;
    for (int i = 0; i < tracks.size(); ++i) {
        const PlayerTrack& track = tracks[i];
        QString codec;
        QString channels;
        if (useContainer) {
            codec = audio[i].codec;
            channels = ZContainerTracks::channelsName(audio[i].channels);
        }
        // The player's codec fills in when the container gives none; the channels have no such
        // second source.
        if (codec.isEmpty())
            codec = track.codec;
        labels.append(decorate(baseName(track.language, track.title, i + 1), codec, channels));
    }
    return labels;
}

QStringList subtitleLabels(const QList<PlayerTrack>& embedded, const QList<ZContainerTracks::Track>& container,
    const QList<ZSubtitleFile::Sidecar>& sidecars)
{
    const QList<ZContainerTracks::Track> subtitles = ZContainerTracks::ofKind(container, ZContainerTracks::Subtitle);
    const bool useContainer = subtitles.size() == embedded.size();
    QStringList labels;
    for (int i = 0; i < embedded.size(); ++i) {
        const QString name = baseName(embedded[i].language, embedded[i].title, i + 1);
        labels.append(useContainer ? decorate(name, subtitles[i].codec, QString()) : name);
    }
    // Sidecars follow the embedded tracks, the same order ZMediaTracks uses for its subtitle
    // indices.
    for (const ZSubtitleFile::Sidecar& sidecar : sidecars)
        labels.append(sidecar.label);
    return labels;
}

} // namespace ZMediaTrackRules
