/*
 * Turns JSON objects into lines and back, and cuts an incoming byte stream into such lines. The
 * reader collects bytes across feed calls until a line feed completes a line, and finish hands
 * over what is left when the stream ends. Of a line over the limit it keeps the beginning and a
 * short tail, so memory stays bounded whatever arrives. The tail is readable through lastTail from
 * within the callback until the next line is handed over or clear is called.
 */
#include "ZMcpWire.h"

#include "ZOsUser.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cstring>

QByteArray ZMcpWire::encode(const QJsonObject& message)
{
    // Compact JSON escapes line feeds inside strings, so the one appended here is the only one in
    // the line.
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QString ZMcpWire::serverName()
{
    return ZOsUser::socketName(QStringLiteral("zelmor-mcp-"), QString());
}

QJsonObject ZMcpWire::parseLine(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

int ZMcpWire::messageId(const QJsonObject& message)
{
    // toInt gives the default for a fraction, a non-number or a value
    // outside 32 bits, and 0 never names a call.
    return message.value(QLatin1String("id")).toInt(0);
}

ZMcpLineReader::ZMcpLineReader(qsizetype maxLineBytes)
    : maxLineBytes(maxLineBytes)
{ }

void ZMcpLineReader::feed(const char* data, qsizetype size, const LineFunction& onLine)
{
    // Only the new bytes are scanned, so a long line arriving in many chunks
    // costs linear time.
    qsizetype start = 0;
    while (start < size) {
        const void* found = std::memchr(data + start, '\n', size_t(size - start));
        const qsizetype end = found ? static_cast<const char*>(found) - data : size;
        // One byte past the limit is kept, which marks the line as too long. With a limit of 4,
        // "abcdef" leaves "abcde" in partial and "f" in tail.
        const qsizetype room = maxLineBytes + 1 - partial.size();
        const qsizetype take = qMin(end - start, qMax<qsizetype>(room, 0));
        if (take > 0)
            partial.append(data + start, take);
        if (take < end - start) {
            overflowed = true;
            const qsizetype dropped = end - start - take;
            const qsizetype keep = qMin(dropped, kTailBytes);
            // Only dropped bytes go here, so tail never repeats what partial holds.
            tail.append(data + end - keep, keep);
            if (tail.size() > kTailBytes)
                tail = tail.right(kTailBytes);
        }
        if (partial.size() > maxLineBytes)
            overflowed = true;
        // The unfinished line stays in partial for the next feed.
        if (!found)
            return;
        // Hand over a copy and reset first, so the callback may feed again.
        const QByteArray line = partial;
        const bool overlong = overflowed;
        handedTail = overlong ? tail : QByteArray();
        partial.clear();
        tail.clear();
        overflowed = false;
        if (onLine)
            onLine(line, overlong);
        start = end + 1;
    }
}

void ZMcpLineReader::finish(const LineFunction& onLine)
{
    // A stream that ends with a line feed gives no extra empty line.
    if (partial.isEmpty() && !overflowed)
        return;
    const QByteArray line = partial;
    const bool overlong = overflowed;
    handedTail = overlong ? tail : QByteArray();
    partial.clear();
    tail.clear();
    overflowed = false;
    if (onLine)
        onLine(line, overlong);
}

void ZMcpLineReader::clear()
{
    partial.clear();
    tail.clear();
    handedTail.clear();
    overflowed = false;
}
