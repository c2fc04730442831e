#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The MCP server side of JSON-RPC 2.0: takes the client's lines one by one,
// answers the protocol itself from the tool catalogue and hands accepted tool
// calls to `toolHandler`. Single-threaded: handleLine and every completion run
// on the owner's thread. Not copyable: completions point back at the engine.
class ZMcpProtocol
{
public:
    using Output = std::function<void(const QJsonValue& message)>;
    using Completion = std::function<void(const QJsonObject& result)>;
    // Runs one tool call and calls the completion exactly once, before it
    // returns or later on the same thread.
    using ToolHandler = std::function<void(
        const QString& name, const QJsonObject& arguments, const QString& clientDisplayName, const Completion& done)>;

    // Every outgoing message (an object, or an array answering a batch);
    // messages are dropped while it is empty.
    Output output;
    // The tool backend; while empty, tools/call answers "No backend is attached.".
    ToolHandler toolHandler;

    explicit ZMcpProtocol(QString serverVersion);
    ZMcpProtocol(const ZMcpProtocol&) = delete;
    ZMcpProtocol& operator=(const ZMcpProtocol&) = delete;

    // One input line without its line feed; a line longer than
    // ZMcpWire::kMaxLineBytes is answered as a parse error.
    void handleLine(const QByteArray& line);
    // A line that passed ZMcpWire::kMaxLineBytes, of which `head` holds the
    // beginning and `tail` the last bytes: answered as too large under the
    // request's id when either holds it (the top-level "id" member), as a
    // parse error when it is no message at all; false for a message whose
    // id neither holds, and the caller then closes the connection, since no
    // answer could reach the call that waits.
    bool handleOverlongLine(const QByteArray& head, const QByteArray& tail);
    // The id of the request a line begins (`head`) or ends (`tail`) with, as
    // far as those bytes hold it; undefined when they do not.
    static QJsonValue overlongLineId(const QByteArray& head, const QByteArray& tail);
    // One JSON-RPC message; `batch` collects the answers of a batch (null outside one).
    void handleMessage(const QJsonObject& message, QJsonArray* batch);
    void reply(const QJsonValue& id, QJsonObject result, bool perRequest, QJsonArray* batch);
    void replyError(const QJsonValue& id, int code, const QString& message, const QJsonValue& data, QJsonArray* batch);
    void emitMessage(const QJsonObject& message, QJsonArray* batch);

    QJsonObject serverInfo() const;
    QJsonObject toolsCapability() const;

    // The protocol version of the last initialize (empty before one) and the
    // client's display name from it.
    QString negotiated() const { return negotiatedVersion; }
    QString client() const { return clientName; }
    // Tool calls handed to the handler and not completed yet.
    int pendingCount() const { return int(pendingIds.size()); }

    static QStringList legacyVersions();
    static QString modernVersion();
    // The versions a request may name in its "_meta" (the initialize-only
    // ones are not among them): what discovery offers and what a refused
    // version is told.
    static QStringList supportedVersions();

    // What an error text may quote of a value it refuses: the text itself up
    // to kMaxQuotedChars characters, else its first kMaxQuotedChars - 3
    // followed by "...". Keeps an answer small whatever was sent.
    static constexpr int kMaxQuotedChars = 60;
    static QString clipped(const QString& text);

    // The tool-call results and the argument test shared with the program.
    static QJsonObject textResult(const QString& text);
    static QJsonObject structuredResult(const QJsonObject& object);
    // The same for an object whose compact JSON the caller already made.
    static QJsonObject structuredResult(const QJsonObject& object, const QByteArray& compactJson);
    static QJsonObject errorResult(const QString& message);
    // The ways the arguments break the schema, at most kMaxArgumentProblems
    // of them and then "N more problems"; empty when they fit.
    static constexpr int kMaxArgumentProblems = 10;
    static QStringList checkArguments(const QJsonObject& schema, const QJsonObject& arguments);

private:
    void handleToolsList(const QJsonValue& id, bool perRequest, QJsonArray* batch);
    void handleToolsCall(
        const QJsonValue& id, const QJsonObject& params, const QJsonObject& meta, bool perRequest, QJsonArray* batch);
    void complete(const QJsonValue& id, const QString& key, bool perRequest, bool structured, QJsonObject result);

    QString serverVersion;
    QString negotiatedVersion;
    QString clientName;
    QSet<QString> pendingIds;
    QSet<QString> cancelledIds;
    std::shared_ptr<bool> alive;
};
