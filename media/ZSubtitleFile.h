#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

class QByteArray;

// Sidecar subtitle files (SubRip and WebVTT beside a video): finding them,
// naming them from their file names, loading them into timed cues and the
// text on screen at a position. Stateless and reentrant: loading and
// finding run on worker threads, textAt on the GUI thread. Nothing here
// logs; unreadable or malformed files give fewer cues or none.
namespace ZSubtitleFile {

struct Cue
{
    qint64 start = 0;
    // First millisecond no longer on screen; greater than start in a track.
    qint64 end = 0;
    QString text;
};

struct Track
{
    Track() = default;
    // Sorts the cues stably by start.
    explicit Track(QList<Cue> cues);

    // Every cue on screen at ms (start <= ms < end), earlier start first,
    // joined with newlines; empty when none.
    QString textAt(qint64 ms) const;

    QList<Cue> cues;
    // The largest end - start; 0 for an empty track.
    qint64 longest = 0;
};

struct Sidecar
{
    QString path;
    QLocale::Language language = QLocale::AnyLanguage;
    bool forced = false;
    bool sdh = false;
    QString label;
};

// Files above this size are not read.
constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;

// The bytes as text: a byte-order mark, then UTF-16 by its zero bytes,
// then UTF-8, then Windows-1252.
QString decode(const QByteArray& bytes);
// The cues of an SRT or WebVTT text, in file order.
QList<Cue> parse(const QString& text);
// An empty track when the file cannot be read or is above MaxFileBytes.
Track load(const QString& path);
QLocale::Language languageFromToken(const QString& token);
// Whether the subtitle file `fileName` belongs to the video `videoBase`
// (its name without the last suffix); fills `out` when given.
bool matchSidecar(const QString& videoBase, const QString& fileName, bool acceptAny, Sidecar* out,
    const QStringList& otherVideoBases);
// The menu order: known languages first, by English name ignoring case,
// then plain before forced and plain before SDH; equal keys keep their order
// under a stable sort.
bool sidecarComesBefore(const Sidecar& a, const Sidecar& b);
// The sidecar files of a video, sorted for the menu.
QList<Sidecar> findSidecars(const QString& videoPath, const QStringList& videoExtensions);

} // namespace ZSubtitleFile
