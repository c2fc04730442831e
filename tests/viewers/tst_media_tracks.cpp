// The track model's rules as plain tables, and the model itself over a real
// player: scans of an older source are dropped, a user choice is kept.
#include "ZMediaTrackRules.h"
#include "ZMediaTracks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QThreadPool>

namespace R = ZMediaTrackRules;
using L = QLocale::Language;

TEST(MediaTrackRules, PreferredLanguagesDropUnknownAndRepeats)
{
    // "fr" repeats the language of "fr-CA", while "C" and "xx-YY" name no usable language. The
    // survivors keep the order of their first appearance.
    EXPECT_EQ(R::preferredLanguages({"fr-CA", "fr", "C", "en-US", "xx-YY", "de"}),
        (QList<L>{QLocale::French, QLocale::English, QLocale::German}));
}

TEST(MediaTrackRules, AudioFollowsTheFirstPreferredLanguageThatHasATrack)
{
    // The result is an index into this list and the last argument is the fallback. German has no
    // track, so the second case returns the fallback 0; in the third, German is passed over and
    // English gives 0 although the fallback is 1. With no tracks the fallback -1 comes back.
    const QList<L> film{QLocale::English, QLocale::French};
    EXPECT_EQ(R::chooseAudio(film, {QLocale::French}, 0), 1);
    EXPECT_EQ(R::chooseAudio(film, {QLocale::German}, 0), 0);
    EXPECT_EQ(R::chooseAudio(film, {QLocale::German, QLocale::English}, 1), 0);
    EXPECT_EQ(R::chooseAudio({}, {QLocale::French}, -1), -1);
}

TEST(MediaTrackRules, SubtitleDecisionShowsFullSubtitlesOnlyForForeignAudio)
{
    // The flag marks a forced track. decideSubtitle returns an index into the candidates, or -1
    // for no subtitles.
    const R::Candidate enFull{QLocale::English, false};
    const R::Candidate enForced{QLocale::English, true};
    const R::Candidate frFull{QLocale::French, false};
    const R::Candidate sidecarEn{QLocale::English, false};
    struct Row
    {
        const char* name;
        L audio;
        QList<R::Candidate> candidates;
        QList<L> preferred;
        int expected;
    };
    // In the first row index 0 is French and index 1 is forced, so the full English track at 2
    // wins over the equal sidecar at 3. In the row for preferred order French stands first among
    // the preferences, so index 1 wins although English comes earlier in the candidates.
    const QList<Row> rows = {
        {"French audio, English system: first full English, embedded before sidecar", QLocale::French,
            {frFull, enForced, enFull, sidecarEn}, {QLocale::English}, 2},
        {"English audio, English system: only the forced one", QLocale::English, {enFull, enForced}, {QLocale::English},
            1},
        {"English audio, no forced track: none", QLocale::English, {enFull, frFull}, {QLocale::English}, -1},
        {"unknown audio language: forced only", QLocale::AnyLanguage, {enFull, enForced}, {QLocale::English}, 1},
        {"unknown audio language without forced: none", QLocale::AnyLanguage, {enFull}, {QLocale::English}, -1},
        {"foreign audio, preferred order wins", QLocale::Japanese, {enFull, frFull},
            {QLocale::French, QLocale::English}, 1},
        {"no preferred languages", QLocale::Japanese, {enFull}, {}, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(R::decideSubtitle(row.audio, row.candidates, row.preferred), row.expected) << row.name;
}

TEST(MediaTrackRules, NamesAndDecorations)
{
    struct Row
    {
        L language;
        const char* title;
        int number;
        const char* expected;
    };
    // A title that only repeats the language in its own tongue ("Deutsch") or is blank adds
    // nothing, and one that already contains the language name ("English SDH") stands alone. The
    // number is used only when both language and title are missing.
    const QList<Row> rows
        = {{QLocale::English, "Commentary", 1, "English \u00b7 Commentary"}, {QLocale::German, "Deutsch", 2, "German"},
            {QLocale::AnyLanguage, "", 3, "Track 3"}, {QLocale::English, "  ", 1, "English"},
            {QLocale::AnyLanguage, "Director", 1, "Director"}, {QLocale::English, "English SDH", 1, "English SDH"}};
    for (const Row& row : rows)
        EXPECT_EQ(R::baseName(row.language, QString::fromUtf8(row.title), row.number), QString::fromUtf8(row.expected))
            << row.title;
    EXPECT_EQ(R::decorate("English", "AAC", "5.1"), QStringLiteral("English (AAC 5.1)"));
    // The codec is already part of the name, so only the channel layout goes into the brackets.
    EXPECT_EQ(R::decorate("English AAC", "AAC", "Stereo"), QStringLiteral("English AAC (Stereo)"));
    EXPECT_EQ(R::decorate("English", "", ""), QStringLiteral("English"));
    // The position in this list is the codec number passed to audioCodecName, so the order
    // matters. Valid numbers run from 0 to 10; -1 and 11 just outside give an empty name.
    const QStringList codecs{"MP3", "AAC", "AC3", "E-AC3", "FLAC", "TrueHD", "Opus", "Vorbis", "PCM", "WMA", "ALAC"};
    for (int i = 0; i < codecs.size(); ++i)
        EXPECT_EQ(R::audioCodecName(i), codecs[i]);
    EXPECT_EQ(R::audioCodecName(-1), QString());
    EXPECT_EQ(R::audioCodecName(11), QString());
}

TEST(MediaTrackRules, ContainerNamesOnlyWhenTheCountsAgree)
{
    using CT = ZContainerTracks::Track;
    // The player reports two audio tracks. The video entry in the container list does not count,
    // so two match two and the tracks pair up in order: the container's AC3 replaces the player's
    // AAC, 6 channels read as 5.1 and 2 as Stereo.
    const QList<R::PlayerTrack> audio{{QLocale::English, "", "AAC", false}, {QLocale::French, "", "", false}};
    const QList<CT> matching{
        {ZContainerTracks::Video, "", 0}, {ZContainerTracks::Audio, "AC3", 6}, {ZContainerTracks::Audio, "", 2}};
    EXPECT_EQ(R::audioLabels(audio, matching), (QStringList{"English (AC3 5.1)", "French (Stereo)"}));
    // A Matroska track without CodecID is missing from the container list.
    const QList<CT> shorter{{ZContainerTracks::Audio, "AC3", 6}};
    // One container entry against two player tracks cannot be paired reliably, so even the first
    // track falls back to the player's own AAC and loses its channel layout.
    EXPECT_EQ(R::audioLabels(audio, shorter), (QStringList{"English (AAC)", "French"}));

    ZSubtitleFile::Sidecar sidecar;
    sidecar.label = QStringLiteral("English (Forced, .srt)");
    const QList<R::PlayerTrack> subs{{QLocale::French, "", "", false}};
    // Embedded tracks come first and sidecars follow with their labels unchanged.
    EXPECT_EQ(R::subtitleLabels(subs, {{ZContainerTracks::Subtitle, "SRT", 0}}, {sidecar}),
        (QStringList{"French (SRT)", "English (Forced, .srt)"}));
    EXPECT_EQ(R::subtitleLabels(subs, {}, {}), (QStringList{"French"}));
}

namespace {

// Writes a dummy video, one sidecar with a single cue and a second one without cues, then returns
// the video's path. The files must exist before setSource starts its scan.
QString videoWithSidecar(const QString& base, const char* sidecarName)
{
    const QString dir = ZTest::scratchDir();
    ZTest::writeAll(dir + QLatin1Char('/') + base + QStringLiteral(".mkv"), "not really a video");
    ZTest::writeAll(dir + QLatin1Char('/') + QLatin1String(sidecarName), "00:00:01,000 --> 00:00:02,000\nText\n");
    ZTest::writeAll(dir + QStringLiteral("/") + base + QStringLiteral(".empty.srt"), "no cues here\n");
    return dir + QLatin1Char('/') + base + QStringLiteral(".mkv");
}

// The order matters: the pool has to finish its scans before the events are pumped, or a result
// could still be outstanding when the test checks it.
void finishScans()
{
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
}

} // namespace

TEST(MediaTracks, SecondSourceDuringAScanDropsTheFirstResult)
{
    QMediaPlayer player;
    ZMediaTracks tracks(&player, nullptr);
    tracks.setSource(videoWithSidecar(QStringLiteral("First"), "First.en.srt"), false);
    // No events run between the two calls, so the result for the first file can only be handled
    // once the second is the current source.
    tracks.setSource(videoWithSidecar(QStringLiteral("Second"), "Second.fr.srt"), false);
    EXPECT_FALSE(tracks.isScanned());
    finishScans();
    ASSERT_TRUE(tracks.isScanned());
    // Stops the test here on a wrong count, since at(0) below needs an entry.
    ASSERT_EQ(tracks.sidecarFiles().size(), 1); // the empty sidecar is not offered
    EXPECT_TRUE(tracks.sidecarFiles().at(0).path.endsWith(QLatin1String("Second.fr.srt")));
    EXPECT_EQ(tracks.subtitleLabels(), (QStringList{"French (.srt)"}));
}

TEST(MediaTracks, StreamsGetNoScanAndAChoiceBeforeTheScanIsKept)
{
    QMediaPlayer player;
    ZMediaTracks tracks(&player, nullptr);
    // The true argument marks a stream: the tracks count as scanned at once, without waiting for
    // the pool or pumping events.
    tracks.setSource(QStringLiteral("https://example.invalid/live.m3u8"), true);
    EXPECT_TRUE(tracks.isScanned());
    EXPECT_TRUE(tracks.sidecarFiles().isEmpty());

    tracks.setSource(videoWithSidecar(QStringLiteral("Film"), "Film.en.srt"), false);
    // Choosing no subtitles is a choice too: the scan that finishes afterwards finds the English
    // sidecar but must not switch it on.
    tracks.selectSubtitle(-1);
    finishScans();
    EXPECT_EQ(tracks.activeSubtitle(), -1);
    // The player itself was given no media, so index 0 is the sidecar.
    tracks.selectSubtitle(0);
    EXPECT_EQ(tracks.activeSubtitle(), 0);
    tracks.selectSubtitle(5); // out of range: ignored
    EXPECT_EQ(tracks.activeSubtitle(), 0);
    tracks.selectSubtitle(-1);
    EXPECT_EQ(tracks.activeSubtitle(), -1);
}
