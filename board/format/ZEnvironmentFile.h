#pragma once

#include "ZEnvironmentData.h"

#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// A whole environment file: the header record and the placements in stacking
// order, bottom-most first. Reading and writing take a path and block the
// calling thread; any thread.
struct ZEnvironmentFile
{
    ZEnvironmentData header;
    QList<ZItemPlacement> placements;
    // The body was cut short or damaged: `header` and `placements` hold what
    // could be read. Writing such a file back drops what could not be read.
    bool damaged = false;
    // Placement records the file begins but whose item name could not be
    // read (the record the damage fell in); 0 for a file read whole.
    qsizetype lostPlacements = 0;

    // None when the file cannot be opened or is not an environment file;
    // `error` says why (and describes the damage of a damaged file).
    // Placements without a safe item file name are left out.
    static std::optional<ZEnvironmentFile> read(const QString& path, QString* error = nullptr);
    // The same from an open device, read from its current position.
    static std::optional<ZEnvironmentFile> read(QIODevice* device, QString* error = nullptr);

    // Writes the header and the placements through the atomic writer and
    // checks the stream. On failure returns false with `error` set, and the
    // file that was there before stays byte-identical.
    static bool write(const QString& path, const ZEnvironmentData& header, const QList<ZItemPlacement>& placements,
        QString* error = nullptr);

    friend bool operator==(const ZEnvironmentFile&, const ZEnvironmentFile&) = default;
};
