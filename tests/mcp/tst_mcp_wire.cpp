/*
 * Checks how messages travel between processes as lines of JSON. A socket name is built from a
 * hash of the user id, an object is encoded to one line and parsed back, and a reader cuts
 * incoming bytes into lines. The reader holds unfinished bytes between feeds, so its tests depend
 * on the order of feed and finish calls, and ReaderOutput gathers what it hands over.
 */
#include "ZMcpWire.h"
#include "ZOsUser.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

namespace {

QString sha1Prefix(const QByteArray& key)
{
    // Twelve hex digits are the first six bytes of the hash.
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
}

struct ReaderOutput
{
    QList<QByteArray> lines;
    QList<bool> overlong;

    // The returned function captures this, so the ReaderOutput must outlive every feed or finish
    // call that uses it. Both lists grow together, so index i in each belongs to the same line.
    ZMcpLineReader::LineFunction sink()
    {
        return [this](const QByteArray& line, bool tooLong) {
            lines << line;
            overlong << tooLong;
        };
    }
};

} // namespace

TEST(McpSocketName, IsThePrefixAndTwelveHexDigitsOfTheUidHash)
{
    const QByteArray uid = QByteArray::number(::getuid());
    EXPECT_EQ(ZOsUser::name(), QString::fromLatin1(uid));
    const QString name = ZMcpWire::serverName();
    // 11 characters of prefix plus 12 hex digits.
    EXPECT_EQ(name.size(), 23);
    EXPECT_EQ(name, QStringLiteral("zelmor-mcp-") + sha1Prefix(uid));
    if (::getuid() == 0) {
        EXPECT_EQ(name, QStringLiteral("zelmor-mcp-b6589fc6ab0d"));
    }
    // Another user's key gives another name.
    EXPECT_NE(sha1Prefix(uid + "1"), sha1Prefix(uid));
}

TEST(McpSocketName, ASuffixIsHashedAfterALineFeedAndAnEmptyOneAddsNothing)
{
    const QByteArray uid = QByteArray::number(::getuid());
    EXPECT_EQ(ZOsUser::socketName(QStringLiteral("p-"), QString()), QStringLiteral("p-") + sha1Prefix(uid));
    // For uid 1000 the hashed bytes are 1000, a line feed and x. The separator keeps uid 10 with
    // suffix 00 apart from plain uid 1000.
    EXPECT_EQ(
        ZOsUser::socketName(QStringLiteral("p-"), QStringLiteral("x")), QStringLiteral("p-") + sha1Prefix(uid + "\nx"));
    EXPECT_NE(ZOsUser::socketName(QStringLiteral("p-"), QStringLiteral("x")),
        ZOsUser::socketName(QStringLiteral("p-"), QString()));
    EXPECT_EQ(
        ZOsUser::socketName(QStringLiteral("q-"), QString()), ZOsUser::socketName(QStringLiteral("q-"), QString()));
}

TEST(McpWire, EncodesOneCompactLineEvenWhenStringsHoldLineFeeds)
{
    const QJsonObject message{{QStringLiteral("wire"), 1}, {QStringLiteral("id"), 7},
        {QStringLiteral("name"), QStringLiteral("a\nb\r\nc")},
        {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("k"), QJsonArray{1, 2}}}}};
    const QByteArray line = ZMcpWire::encode(message);
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_FALSE(line.contains(' '));
    // Inside the raw string, \n is a backslash and a letter; the one real line feed is the
    // separate literal at the end. The keys come out sorted, not in the order given above.
    EXPECT_EQ(line,
        QByteArray(R"({"arguments":{"k":[1,2]},"id":7,"name":"a\nb\r\nc","wire":1})"
                   "\n"));
    EXPECT_EQ(ZMcpWire::parseLine(line), message);
}

TEST(McpWire, ReadsReplyIdsAsWholeThirtyTwoBitNumbersOnly)
{
    struct Case
    {
        const char* line;
        int id;
    };
    // An id of 0 means no usable id. 4294967297 is 2^32 + 1, which would pass as 1 if it were cut
    // to 32 bits.
    const Case cases[] = {
        {R"({"id":1,"result":{}})", 1},
        {R"(  {"id":42}  )"
         "\r",
            42},
        {R"({"id":2.5})", 0},
        {R"({"result":{}})", 0},
        {R"({"id":"3"})", 0},
        {R"({"id":4294967297})", 0},
        {R"({"id":null})", 0},
        {R"([{"id":5}])", 0},
        {R"(not json)", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZMcpWire::messageId(ZMcpWire::parseLine(c.line)), c.id) << c.line;
}

TEST(McpLineReader, SplitsAcrossChunksAndKeepsTheRestForLater)
{
    ReaderOutput out;
    ZMcpLineReader reader;
    reader.feed(QByteArray("{\"a\":"), out.sink());
    EXPECT_TRUE(out.lines.isEmpty());
    reader.feed(QByteArray("1}\r\n\n{\"b\":2}\n{\"c\""), out.sink());
    // The carriage return stays on the line and an empty line is handed over too.
    EXPECT_EQ(out.lines, (QList<QByteArray>{"{\"a\":1}\r", "", "{\"b\":2}"}));
    EXPECT_EQ(reader.pendingBytes(), 4);
    reader.finish(out.sink());
    EXPECT_EQ(out.lines.last(), QByteArray("{\"c\""));
    EXPECT_EQ(reader.pendingBytes(), 0);
    // Nothing left: finishing again hands over nothing.
    reader.finish(out.sink());
    EXPECT_EQ(out.lines.size(), 4);
}

TEST(McpLineReader, CutsAnOverlongLineAndCarriesOnWithTheNext)
{
    ReaderOutput out;
    ZMcpLineReader reader(8);
    reader.feed(QByteArray("12345678\n"), out.sink()); // exactly the limit
    reader.feed(QByteArray("123456789abc"), out.sink());
    // With a limit of 8 the reader keeps at most 9 bytes, one extra to mark the line as overlong;
    // the rest, up to the line feed, is dropped.
    EXPECT_LE(reader.pendingBytes(), 9);
    reader.feed(QByteArray("defgh\nok\n"), out.sink());
    ASSERT_EQ(out.lines.size(), 3);
    EXPECT_EQ(out.lines[0], QByteArray("12345678"));
    EXPECT_FALSE(out.overlong[0]);
    EXPECT_EQ(out.lines[1], QByteArray("123456789"));
    EXPECT_TRUE(out.overlong[1]);
    EXPECT_EQ(out.lines[2], QByteArray("ok"));
    EXPECT_FALSE(out.overlong[2]);

    // An overlong last line without a line feed is reported as such too.
    reader.feed(QByteArray(20, 'x'), out.sink());
    reader.finish(out.sink());
    EXPECT_TRUE(out.overlong.last());
    EXPECT_EQ(out.lines.last().size(), 9);
}
