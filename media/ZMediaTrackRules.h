#pragma once

#include "ZContainerTracks.h"
#include "ZSubtitleFile.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The media track model's decisions as pure functions over plain lists, so
// they do not depend on what the platform player reports. Any thread.
namespace ZMediaTrackRules {

// One audio or embedded subtitle track as the player's metadata gives it.
struct PlayerTrack
{
    QLocale::Language language = QLocale::AnyLanguage;
    QString title;
    // Codec name from the player's metadata ("" when unknown).
    QString codec;
    // The title contains "forced", without case.
    bool forced = false;
};

struct Candidate
{
    QLocale::Language language = QLocale::AnyLanguage;
    bool forced = false;
};

// The languages of UI language tags ("fr-CA"), in order, without
// AnyLanguage, C and repeats.
QList<QLocale::Language> preferredLanguages(const QStringList& uiLanguages);

// The audio track to start with: the first track of the first preferred
// language that has one; else `active`.
int chooseAudio(const QList<QLocale::Language>& audioLanguages, const QList<QLocale::Language>& preferred, int active);

// Index into `candidates`, or -1: full subtitles only for audio in a
// language the user does not prefer, otherwise only forced ones.
int decideSubtitle(
    QLocale::Language audioLanguage, const QList<Candidate>& candidates, const QList<QLocale::Language>& preferred);

// "English · Commentary", "English", "Track 3".
QString baseName(QLocale::Language language, const QString& title, int number);
// name + " (codec channels)" for the parts the name does not hold yet.
QString decorate(const QString& name, const QString& codec, const QString& channels);
// The name of a QMediaFormat::AudioCodec value; empty for unspecified.
QString audioCodecName(int audioCodec);

QStringList audioLabels(const QList<PlayerTrack>& tracks, const QList<ZContainerTracks::Track>& container);
QStringList subtitleLabels(const QList<PlayerTrack>& embedded, const QList<ZContainerTracks::Track>& container,
    const QList<ZSubtitleFile::Sidecar>& sidecars);

} // namespace ZMediaTrackRules
