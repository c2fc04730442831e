#include "ZChildProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void ZChildProcess::endWithParentInChild(pid_t parent)
{
    // Async-signal-safe calls only: this runs in the child before exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Zelmor may have ended before the line above took effect.
    if (::getppid() != parent)
        ::_exit(127);
}

void ZChildProcess::endWithZelmor(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { endWithParentInChild(parent); });
}
