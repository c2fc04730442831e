#pragma once

#include "ZEnvArchive.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

// An environment as a JSON Canvas file with an assets folder beside it
// ("<canvas name> assets"). An environment imported from a canvas is merged
// into that canvas: only the board's changes are applied, and an unchanged
// board gives the imported file's very bytes. Targets leave the computer by
// the same rules as environment archives. Static functions; GUI thread.
class ZCanvasExport
{
public:
    ZCanvasExport() = delete;

    struct Result
    {
        bool ok = false;
        QString error;
        QByteArray data;
        bool unchanged = false;
        int nodes = 0;
        int edges = 0;
        int addedNodes = 0;
        int removedNodes = 0;
        int withheldTargets = 0;
        QStringList assets;
        QStringList warnings;
    };

    // The canvas bytes for the environment `envName`; `placements`, when not
    // null, stands for the environment file's placements. Writes the asset
    // files but not the canvas.
    static Result build(const QString& envName, const QString& canvasPath, const QJsonArray* placements,
        const ZEnvArchive::ExportOptions& options);
    // build, then the canvas file, replaced only once all its bytes are written.
    static Result exportTo(const QString& envName, const QString& canvasPath, const QJsonArray* placements,
        const ZEnvArchive::ExportOptions& options);
};
