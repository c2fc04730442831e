#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// The name and file suffixes of one in-application viewer. A plain value.
struct ZViewerDescriptor
{
    QString id;
    QString programId;
    QString displayName;
    QString description;
    QString typeLabel;
    // Lower case, without the dot, in the viewer's order.
    QStringList suffixes;
};

// Each call builds a new record. Any thread.
ZViewerDescriptor pdfViewerDescriptor();
ZViewerDescriptor readerViewerDescriptor();
ZViewerDescriptor mediaViewerDescriptor();

// "<typeLabel> (*.a *.b);;All files (*)" for an open dialog.
QString viewerFileDialogFilter(const ZViewerDescriptor& descriptor);

// The 40 lower-case hex digits of SHA-1 over the file's first 8192 bytes and
// its size as a little-endian signed 64-bit integer; empty when the file
// cannot be read. Reads at most 8 KiB whatever the size. Any thread.
QString fileFingerprint(const QString& path);

// Where a viewer starts when it opens an item's target, from the item's
// settings. A plain value; resolve is safe on any thread.
struct ZViewerOpenContext
{
    enum Source : int {
        Thumbnail = 0,
        ItemSettings = 1,
        Stored = 2,
    };

    Source source = Stored;
    // The viewer restores and saves the file's stored position; true exactly for Stored.
    bool persistPosition = true;
    int page = 1;
    int spineIndex = 0;
    float scrollFrac = 0;
    float scrollFracX = 0;
    int zoomPercent = 100;
    qint64 playbackMs = 0;

    static ZViewerOpenContext resolve(const QHash<QString, QVariant>& settings);
};

// The 16 video suffixes of the media player, in its order.
QStringList videoExtensions();

// (start, stop) in milliseconds from the settings "mediaStart" and
// "mediaStop" (times of day from 00:00); stop is -1 unless after start.
std::pair<qint64, qint64> mediaClipRange(const QHash<QString, QVariant>& settings);

// Style sheets of the viewers' flat buttons and inline floating controls.
QString flatButtonStyleSheet();
QString overlayCloseButtonStyleSheet();
QString overlayButtonStyleSheet();
QString overlayLabelStyleSheet();
