#pragma once

#include "Z3dLoader.h"

#include <QString>

// Runs zelmor-model-reader for one load and reads its model back. Any
// thread; blocks, so callers run it on a worker thread. Tests set other
// limits, another reader program and faults through ZTestHooks.
namespace Z3dReaderProcess {

struct Limits
{
    // Address space of the reader (bytes), its CPU time (seconds) and the
    // wall-clock time the viewer waits for it (milliseconds).
    quint64 addressSpaceBytes = 4ull << 30;
    int cpuSeconds = 30;
    int wallMilliseconds = 60000;
    // The most this program takes from the reader: a form that says it is
    // longer is refused before any of its model is read. The model is read
    // straight out of the reader's output, so it holds about as much.
    qint64 formBytes = qint64(1) << 30;
};

Z3dModel read(const QString& path, const Z3dLoadCancel& cancel);

// The reader beside this program, else (in the build tree only) the one
// that was built with it; empty when there is none.
QString programPath();

} // namespace Z3dReaderProcess
