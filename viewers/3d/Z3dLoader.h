#pragma once

#include "Z3dModel.h"

#include <QString>

// Reads a 3D model file (any format assimp imports) into a Z3dModel.
class Z3dLoader
{
public:
    Z3dLoader() = delete;

    // Blocks until the file is read and every texture decoded; run it on a
    // worker thread. Calls on several threads at once are independent. A bad
    // file is reported through the result's error.
    static Z3dModel load(const QString& path);
};
