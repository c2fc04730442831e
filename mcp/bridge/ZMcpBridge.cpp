#include "ZMcpBridge.h"

#include "Forwarder.h"
#include "StdinReader.h"
#include "ZLocalEndpoint.h"
#include "ZMcpProtocol.h"
#include "ZMcpWire.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

void stderrMessageHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    writeAll(STDERR_FILENO, text.toUtf8() + '\n');
}

bool writeJsonLine(int fd, const QJsonValue& value)
{
    QByteArray line = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    line.append('\n');
    return writeAll(fd, line);
}

void writeStdout(const QJsonValue& value)
{
    // A client that has gone away cannot be told anything; the bridge ends
    // when its standard input ends.
    writeJsonLine(STDOUT_FILENO, value);
}

int runBridge(int argc, char** argv)
{
    qInstallMessageHandler(stderrMessageHandler);
    // A client that closes its end while we answer must not kill the bridge;
    // the failed write is enough.
    std::signal(SIGPIPE, SIG_IGN);
    ZLocalEndpoint::applyTestRuntimeRoot();

    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kBridgeAppName));
    QCoreApplication::setApplicationVersion(QLatin1String(kBridgeVersion));

    auto engine = std::make_unique<ZMcpProtocol>(QLatin1String(kBridgeVersion));
    engine->output = writeStdout;

    auto* forwarder = new Forwarder(app.get());
    engine->toolHandler
        = [forwarder](const QString& name, const QJsonObject& arguments, const QString& client,
              const ZMcpProtocol::Completion& done) { forwarder->forwardToolCall(name, arguments, client, done); };

    auto reader = std::make_unique<StdinReader>(STDIN_FILENO, app.get());
    ZMcpProtocol* protocol = engine.get();
    reader->onLine = [protocol](const QByteArray& line) { protocol->handleLine(line); };
    // Answered under its id where the line holds one; else no answer could
    // reach the call, which would wait its whole timeout: the connection
    // ends at once, saying why.
    reader->onOverlongLine = [protocol](const QByteArray& head, const QByteArray& tail) {
        if (protocol->handleOverlongLine(head, tail))
            return;
        qCritical("%s: a request line longer than %lld bytes (16 MiB) names no id at its start or end; closing "
                  "the connection, since no answer can reach the call.",
            kBridgeAppName, static_cast<long long>(ZMcpWire::kMaxLineBytes));
        QCoreApplication::exit(1);
    };
    reader->onEnd = [] { QCoreApplication::quit(); };
    reader->start(QThread::InheritPriority);

    qInfo("%s %s ready (server %s)", kBridgeAppName, kBridgeVersion, ZMcpWire::serverName().toLocal8Bit().constData());
    const int status = QCoreApplication::exec();

    reader->stop();
    if (!reader->wait(500)) {
        reader->terminate();
        reader->wait();
    }
    reader.reset();
    engine.reset();
    app.reset();
    return status;
}
