#pragma once

#include <sys/types.h>

class QProcess;

namespace ZChildProcess {

// Makes the program `process` starts next end when Zelmor ends, however it
// ends (quit, SIGTERM, SIGKILL, a crash): the kernel sends the child SIGTERM
// once the thread that started it is gone. For helpers Zelmor owns (the
// model server, the model reader, short-lived queries), never for programs
// the user launches, which outlive it. Start such a helper from a thread
// that outlives it: the GUI thread, or the thread that waits for it.
void endWithZelmor(QProcess& process);

// The same step for a process that sets its own child modifier: call it
// there, between fork and exec, with Zelmor's pid read before the start.
void endWithParentInChild(pid_t parent);

} // namespace ZChildProcess
