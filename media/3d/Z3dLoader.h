#pragma once

#include "Z3dModel.h"

#include <QString>

#include <atomic>
#include <memory>

// Set from any thread to end a load early: its reader program is killed and
// the load returns a failure at once.
using Z3dLoadCancel = std::shared_ptr<std::atomic_bool>;

// Reads a 3D model file (any format assimp imports) into a Z3dModel.
class Z3dLoader
{
public:
    Z3dLoader() = delete;

    // The text a load gives when its reader died, hit a limit or ran out of
    // time, or handed back bytes that are not a model.
    static QString unreadableText() { return QStringLiteral("The file could not be read as a 3D model."); }

    // The text a model read without error gives when it holds no surface to
    // draw: no mesh at all (only cameras, lights, bones or empty nodes), or
    // meshes of lines, points, flat or wholly clear triangles.
    static QString nothingToDrawText()
    {
        return QStringLiteral("The file holds nothing the viewer can draw: no surface with an area, only lines, "
                              "points, flat or wholly clear surfaces, cameras, lights, bones or empty nodes.");
    }

    // Reads the file in a reader program of its own (zelmor-model-reader)
    // under memory and time limits, so that a file that crashes or stalls
    // the importer cannot take this program with it. Blocks until the model
    // is back, the reader is gone or cancel is set; run it on a worker
    // thread. Calls on several threads at once are independent. A bad file
    // is reported through the result's error.
    static Z3dModel load(const QString& path, const Z3dLoadCancel& cancel = {});

    // The import itself, in this process: what the reader program runs.
    // Blocks until the file is read and every texture decoded.
    static Z3dModel readInProcess(const QString& path);
};
