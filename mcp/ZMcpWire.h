#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

// The line format between zelmor-mcp and the running program: one compact
// JSON object per line, wire version 1. Stateless functions; any thread.
class ZMcpWire
{
public:
    static constexpr int kWireVersion = 1;
    // The longest line either end accepts, from the MCP client or the socket.
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    // Compact UTF-8 JSON of the object followed by one line feed.
    static QByteArray encode(const QJsonObject& message);
    // The per-user socket name of the MCP wire.
    static QString serverName();

    // One line of the wire as an object: white space trimmed, and an empty
    // object for text that is not a JSON object.
    static QJsonObject parseLine(const QByteArray& line);
    // A message's "id" as a call id; 0 (no call) when missing, fractional
    // or outside 32 bits.
    static int messageId(const QJsonObject& message);
};

// Cuts a byte stream into lines at line feeds, holding at most
// ZMcpWire::kMaxLineBytes of one line. Not thread-safe; one per stream.
class ZMcpLineReader
{
public:
    // Called with each line, without its line feed. `overlong` is true for a
    // line that passed the limit; `line` then holds only its first
    // kMaxLineBytes + 1 bytes, the rest having been dropped.
    using LineFunction = std::function<void(const QByteArray& line, bool overlong)>;

    explicit ZMcpLineReader(qsizetype maxLineBytes = ZMcpWire::kMaxLineBytes);

    // Appends bytes and hands every completed line to `onLine`, in order.
    void feed(const char* data, qsizetype size, const LineFunction& onLine);
    void feed(const QByteArray& bytes, const LineFunction& onLine) { feed(bytes.constData(), bytes.size(), onLine); }
    // Hands over the bytes after the last line feed as a last line, if any.
    void finish(const LineFunction& onLine);
    // Forgets the partial line (a new connection starts clean).
    void clear();

    qsizetype pendingBytes() const { return partial.size(); }
    // The last bytes (at most kTailBytes) of the overlong line just handed
    // over, where a client that writes the id last puts it; empty after a
    // line within the limit.
    static constexpr qsizetype kTailBytes = 256;
    const QByteArray& lastTail() const { return handedTail; }
    // Whether the line being read has already passed the limit.
    bool overflowing() const { return overflowed; }

private:
    qsizetype maxLineBytes;
    QByteArray partial;
    bool overflowed = false;
    QByteArray tail; // of the line being read, once it passed the limit
    QByteArray handedTail;
};
