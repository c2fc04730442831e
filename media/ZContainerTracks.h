#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The track list of an MP4/QuickTime or Matroska/WebM file, read from the
// container headers only: no sample data is read, every read is bounded.
// Free functions without state; reentrant, safe on any thread. Nothing is
// logged or reported: a damaged or foreign file gives a shorter or empty list.
namespace ZContainerTracks {

enum Kind : int {
    Video = 0,
    Audio = 1,
    Subtitle = 2,
    Other = 3,
};

struct Track
{
    Kind kind = Other;
    // Display name of the codec ("AAC", "E-AC3", "SRT"); empty when unknown.
    QString codec;
    // Audio channel count; 0 for other tracks and unreadable counts.
    int channels = 0;

    friend bool operator==(const Track&, const Track&) = default;
};

// Opens the file read-only; empty when it cannot be opened.
QList<Track> read(const QString& path);
// The device must be open and random-access; its position is changed.
QList<Track> read(QIODevice* device);

QList<Track> ofKind(const QList<Track>& tracks, Kind kind);
// By prefix, in table order; empty when none matches.
QString matroskaCodecName(const QString& codecId);
// By exact match of the four sample-entry bytes; empty when none matches.
QString mp4CodecName(const QByteArray& fourcc);
// "", "Mono", "Stereo", "5.1", "6.1", "7.1" or "<n> ch".
QString channelsName(int channels);

} // namespace ZContainerTracks
