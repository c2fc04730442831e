#include "StdinReader.h"

#include "ZMcpWire.h"

#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

StdinReader::StdinReader(int fd, QObject* context)
    : inputFd(fd)
    , context(context)
{
    // A pipe of our own lets stop() wake a read that would block forever.
    if (::pipe2(wakeFds, O_CLOEXEC) != 0)
        wakeFds[0] = wakeFds[1] = -1;
}

StdinReader::~StdinReader()
{
    stop();
    wait();
    for (int fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StdinReader::stop()
{
    if (wakeFds[1] >= 0) {
        const char byte = 0;
        while (::write(wakeFds[1], &byte, 1) < 0 && errno == EINTR) { }
    }
}

void StdinReader::run()
{
    ZMcpLineReader lines;
    const auto post = [this, &lines](const QByteArray& line, bool overlong) {
        if (overlong && onOverlongLine) {
            QMetaObject::invokeMethod(
                context, [handler = onOverlongLine, line, tail = lines.lastTail()] { handler(line, tail); },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            context,
            [handler = onLine, line] {
                if (handler)
                    handler(line);
            },
            Qt::QueuedConnection);
    };

    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    bool stopped = false;
    for (;;) {
        pollfd fds[2] = {{inputFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        const int ready = ::poll(fds, wakeFds[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (wakeFds[0] >= 0 && (fds[1].revents & POLLIN)) {
            stopped = true;
            break;
        }
        const ssize_t got = ::read(inputFd, chunk.data(), size_t(chunk.size()));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (got == 0)
            break;
        lines.feed(chunk.constData(), qsizetype(got), post);
    }
    // End of input also ends a last line that has no line feed.
    if (!stopped)
        lines.finish(post);
    QMetaObject::invokeMethod(
        context,
        [handler = onEnd] {
            if (handler)
                handler();
        },
        Qt::QueuedConnection);
}
