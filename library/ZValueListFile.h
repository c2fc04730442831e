#pragma once

#include "ZDtgStreamReader.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QIODevice;
class QStandardItem;

// The value-list file (.dtl): the file header with magic "ZDTL" and format
// version 1, then one QStandardItem record per entry, in list order, until
// the end. The one reader and writer of the format. Entries read with their
// pictures as pixmaps, and every write, are for the GUI thread only; read
// with pictures as images, any thread.
class ZValueListFile
{
public:
    // Files larger than this are refused unread.
    static constexpr qint64 MaxFileBytes = qint64(1) << 30;

    // Reads every entry from the device's current position. A refused header
    // or a damaged entry gives false with `error` set and no entries: a list
    // is never shown cut short. The caller owns the entries.
    static bool read(QIODevice* device, QList<QStandardItem*>* entries, QString* error = nullptr,
        ZDtgStreamReader::Pictures pictures = ZDtgStreamReader::Pictures::AsPixmap);
    // The same for a file; `error` is the system's text when it cannot be
    // opened.
    static bool readFile(const QString& path, QList<QStandardItem*>* entries, QString* error = nullptr,
        ZDtgStreamReader::Pictures pictures = ZDtgStreamReader::Pictures::AsPixmap);
    // Writes the entries atomically; false with `error` set, the old file
    // then left as it was.
    static bool write(const QString& path, const QList<QStandardItem*>& entries, QString* error = nullptr);
};
