// The MCP client's byte stream as zelmor-mcp reads it: cut into lines, each
// handed to the protocol engine, with tool calls completed at once or later;
// and each line read as a wire reply, as the bridge reads the program's.
#include "ZFuzzSupport.h"
#include "ZMcpProtocol.h"
#include "ZMcpWire.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ZMcpProtocol::Completion> later;
    int calls = 0;
    {
        ZMcpProtocol engine(QStringLiteral("1.13.49"));
        engine.output = [](const QJsonValue& message) {
            const QByteArray text = message.isArray()
                ? QJsonDocument(message.toArray()).toJson(QJsonDocument::Compact)
                : QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact);
            (void)text;
        };
        engine.toolHandler = [&](const QString& name, const QJsonObject& arguments, const QString&,
                                 const ZMcpProtocol::Completion& done) {
            // Every other call answers at once, the rest after more input.
            if (++calls % 2) {
                done(ZMcpProtocol::structuredResult(
                    {{QStringLiteral("tool"), name}, {QStringLiteral("args"), arguments}}));
            } else {
                later.push_back(done);
            }
        };

        // A small limit, so that the overlong path is reached too.
        ZMcpLineReader reader(4096);
        static const QByteArray tooLong(ZMcpWire::kMaxLineBytes + 1, ' ');
        const auto onLine = [&](const QByteArray& line, bool overlong) {
            engine.handleLine(overlong ? tooLong : line);
            (void)ZMcpWire::messageId(ZMcpWire::parseLine(line));
            if (later.size() > 2) {
                later.front()(ZMcpProtocol::errorResult(QStringLiteral("late")));
                later.erase(later.begin());
            }
        };
        // Two chunks, so that a line split across reads is covered.
        const size_t half = size / 2;
        reader.feed(reinterpret_cast<const char*>(data), qsizetype(half), onLine);
        reader.feed(reinterpret_cast<const char*>(data) + half, qsizetype(size - half), onLine);
        reader.finish(onLine);
        if (!later.empty()) {
            later.back()(ZMcpProtocol::textResult(QStringLiteral("done")));
            later.pop_back();
        }
    }
    // The engine is gone: these must do nothing.
    for (const auto& done : later)
        done(ZMcpProtocol::textResult(QStringLiteral("after")));
    return 0;
}
