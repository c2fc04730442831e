#pragma once

#include <QByteArray>
#include <QThread>

#include <functional>

class QObject;

// Reads the MCP client's lines with blocking reads on its own thread and
// hands each to the thread of `context`, in order, as queued calls; then
// runs onEnd once, after the last line. A line longer than
// ZMcpWire::kMaxLineBytes arrives cut to kMaxLineBytes + 1 bytes, so the
// engine answers it as too long without the reader holding all of it.
class StdinReader : public QThread
{
public:
    // Set before start(); each runs on the thread of `context`. An empty
    // function is skipped.
    std::function<void(const QByteArray& line)> onLine;
    // A line past the limit, as its first kMaxLineBytes + 1 bytes and its
    // last ZMcpLineReader::kTailBytes; without it such a line goes to onLine.
    std::function<void(const QByteArray& head, const QByteArray& tail)> onOverlongLine;
    std::function<void()> onEnd;

    // Reads `fd` (not owned); `context` (not owned) must outlive the thread.
    StdinReader(int fd, QObject* context);
    ~StdinReader() override;

    // Ends the thread soon even while it waits for input. Any thread.
    void stop();

protected:
    void run() override;

private:
    int inputFd;
    QObject* context;
    int wakeFds[2] = {-1, -1};
};
