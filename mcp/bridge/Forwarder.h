#pragma once

#include "ZMcpProtocol.h"
#include "ZMcpWire.h"

#include <QHash>
#include <QLocalSocket>
#include <QObject>

// zelmor-mcp's connection to the running program: sends each tool call as
// one wire line and hands every reply to the completion of its call. Lives
// on the main thread; every completion runs there, exactly once, unless the
// Forwarder is destroyed first (then pending calls get no answer).
class Forwarder : public QObject
{
    Q_OBJECT
public:
    // How long a call waits for the program to take the connection.
    static constexpr int kConnectTimeoutMs = 2000;

    explicit Forwarder(QObject* parent = nullptr);
    ~Forwarder() override;

    // Connects when not connected, then writes the call; `done` gets the
    // program's result, or an error result when it cannot be reached.
    void forwardToolCall(
        const QString& name, const QJsonObject& arguments, const QString& client, const ZMcpProtocol::Completion& done);

    // Calls written and not answered yet.
    int pendingCount() const { return int(pending.size()); }

    static QString notRunningText();
    static QString closedText();

private:
    void readReplies();
    void failPending();
    bool connectToProgram();

    QLocalSocket socket;
    ZMcpLineReader buffer;
    int nextId = 0;
    QHash<int, ZMcpProtocol::Completion> pending;
};
