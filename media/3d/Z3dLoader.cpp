/*
 * Hands each load to Z3dReaderProcess, passing path and cancel unchanged.
 */
#include "Z3dLoader.h"

#include "Z3dReaderProcess.h"

Z3dModel Z3dLoader::load(const QString& path, const Z3dLoadCancel& cancel)
{
    return Z3dReaderProcess::read(path, cancel);
}
