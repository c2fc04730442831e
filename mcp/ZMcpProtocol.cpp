/*
 * Turns lines of JSON-RPC text into MCP answers. handleLine parses a line, handleMessage picks the
 * work by method, and answers leave through reply or replyError into emitMessage, which adds them
 * to a batch array or hands them to output. A client either opens a session with initialize, which
 * stores negotiatedVersion and clientName for later requests, or names the protocol version in the
 * _meta of a request. Tool calls are checked against the catalogue's schema, passed to toolHandler
 * and finished in complete, with pendingIds and cancelledIds tracking them in between.
 * handleOverlongLine serves lines too long to parse, by searching their two ends for an id.
 */
#include "ZMcpProtocol.h"

#include "ZMcpCatalog.h"
#include "ZMcpWire.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Keys inside _meta: the first three are read from a request's params, the last is written into
// results by reply.
constexpr QLatin1String kMetaVersion("io.modelcontextprotocol/protocolVersion");
constexpr QLatin1String kMetaCaps("io.modelcontextprotocol/clientCapabilities");
constexpr QLatin1String kMetaClient("io.modelcontextprotocol/clientInfo");
constexpr QLatin1String kMetaServer("io.modelcontextprotocol/serverInfo");

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kUnsupportedVersion = -32022;

// Discovery and tool lists may be cached by the client for an hour.
constexpr int kCacheTtlMs = 3600000;

// Pending and cancelled calls are keyed so that the string id "1" and the
// number id 1 stay apart.
QString idKey(const QJsonValue& id)
{
    // The string "1" gives "s:1" and the number 1 gives "n:1". Seventeen significant digits are
    // enough to keep any two different doubles apart, so two number ids do not share a key by
    // rounding.
    if (id.isString())
        return QStringLiteral("s:") + id.toString();
    return QStringLiteral("n:") + QString::number(id.toDouble(0), 'g', 17);
}

// Qt's JSON document holds only objects and arrays, so it reports any other
// top-level value as an error; such a value is a valid, if useless, message.
bool isSingleJsonValue(const QByteArray& text)
{
    // The size test matters as much as the parse: `5` becomes `[5]` with one element and passes,
    // while `1,2` becomes the valid array `[1,2]` and is turned down for having two.
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

QString jsonTypeName(const QJsonValue& value)
{
    // The words are those of the schema's "type" keyword, so that both halves of "must be string,
    // got number" speak the same language. A whole number is reported as "number" too.
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

bool matchesType(const QString& type, const QJsonValue& value)
{
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("integer")) {
        // JSON has one number type, so an integer is recognised by its value: 3.0 passes and 3.5
        // fails. The bound 9e15 lies just under 2^53 (about 9.007e15), beyond which a double can
        // no longer hold every whole number.
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        return std::trunc(number) == number && std::abs(number) <= 9e15;
    }
    if (type == QLatin1String("number"))
        return value.isDouble();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("object"))
        return value.isObject();
    // A type word not listed above puts no limit on the value.
    return true;
}

QStringList sortedKeys(const QJsonObject& object)
{
    // A settled order gives the same error text for the same set of members.
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Whole numbers without a fraction or exponent; others in their shortest form.
QString formatNumber(double number)
{
    // The bound is tested before the cast, because converting a double outside the range of qint64
    // is undefined behaviour.
    if (std::trunc(number) == number && std::abs(number) <= 9e15)
        return QString::number(qint64(number));
    return QString::number(number, 'g', 17);
}

QString countedElements(double count)
{
    return count == 1 ? QStringLiteral("1 element") : QStringLiteral("%1 elements").arg(formatNumber(count));
}

// A short JSON form of a value for an error text; long texts are cut.
QString shortJson(const QJsonValue& value)
{
    // QJsonDocument cannot hold a bare string or number, so the value travels in a one-element
    // array and the two brackets are cut off again: `["abc"]` becomes `"abc"`, quotes included.
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return ZMcpProtocol::clipped(text.mid(1, text.size() - 2));
}

// Declared early because valueProblem and checkObject call each other for nested objects.
void checkObject(const QJsonObject& schema, const QJsonObject& arguments, const QString& prefix, QStringList& errors);

// The first way `value` breaks `schema`, or empty. The tests follow the
// keywords the catalogue uses: type, enum, minimum and maximum, minItems and
// maxItems, items, and nested object schemas.
QString valueProblem(const QJsonObject& schema, const QJsonValue& value, const QString& name)
{
    // A schema without a "type" string skips this test and goes on to the other keywords.
    const QString type = schema.value(QLatin1String("type")).toString();
    if (!type.isEmpty() && !matchesType(type, value))
        return QStringLiteral("argument '%1' must be %2, got %3").arg(name, type, jsonTypeName(value));

    const QJsonValue allowed = schema.value(QLatin1String("enum"));
    if (allowed.isArray()) {
        const QJsonArray values = allowed.toArray();
        // The comparison is between JSON values, so the string "1" does not match an allowed
        // number 1.
        if (!values.contains(value)) {
            QStringList forms;
            for (const QJsonValue& entry : values)
                forms << shortJson(entry);
            return QStringLiteral("argument '%1' must be one of %2, got %3")
                .arg(name, forms.join(QStringLiteral(", ")), shortJson(value));
        }
    }

    // Both bounds are inclusive: with a minimum of 1, the value 1 passes and 0 gives "must be at
    // least 1, got 0". A keyword the schema lacks is undefined, fails isDouble and sets no bound.
    if (value.isDouble()) {
        const double number = value.toDouble();
        const QJsonValue minimum = schema.value(QLatin1String("minimum"));
        const QJsonValue maximum = schema.value(QLatin1String("maximum"));
        if (minimum.isDouble() && number < minimum.toDouble())
            return QStringLiteral("argument '%1' must be at least %2, got %3")
                .arg(name, formatNumber(minimum.toDouble()), formatNumber(number));
        if (maximum.isDouble() && number > maximum.toDouble())
            return QStringLiteral("argument '%1' must be at most %2, got %3")
                .arg(name, formatNumber(maximum.toDouble()), formatNumber(number));
    }

    if (value.isArray()) {
        const QJsonArray elements = value.toArray();
        const double count = double(elements.size());
        const QJsonValue minItems = schema.value(QLatin1String("minItems"));
        const QJsonValue maxItems = schema.value(QLatin1String("maxItems"));
        // The count is judged before the elements, so a list that is too long is refused without
        // looking at what it holds.
        if (minItems.isDouble() && count < minItems.toDouble())
            return QStringLiteral("argument '%1' must have at least %2, got %3")
                .arg(name, countedElements(minItems.toDouble()), formatNumber(count));
        if (maxItems.isDouble() && count > maxItems.toDouble())
            return QStringLiteral("argument '%1' must have at most %2, got %3")
                .arg(name, countedElements(maxItems.toDouble()), formatNumber(count));
        const QJsonValue items = schema.value(QLatin1String("items"));
        if (items.isObject()) {
            // The name grows with the depth, so a bad second element of "ids" is reported as
            // 'ids[1]'. The first bad element ends the search.
            for (qsizetype i = 0; i < elements.size(); ++i) {
                const QString problem
                    = valueProblem(items.toObject(), elements.at(i), QStringLiteral("%1[%2]").arg(name).arg(i));
                if (!problem.isEmpty())
                    return problem;
            }
        }
    }

    // An object schema without "properties" accepts whatever the object holds, and its "required"
    // list is not consulted either. checkObject collects all nested problems, but one value yields
    // one problem here, so the first is passed on.
    if (value.isObject() && schema.contains(QLatin1String("properties"))) {
        QStringList nested;
        checkObject(schema, value.toObject(), name + QLatin1Char('.'), nested);
        if (!nested.isEmpty())
            return nested.first();
    }
    return QString();
}

// The members of one object against an object schema; names in the texts
// carry `prefix` (empty at the top level, "scope." inside "scope").
void checkObject(const QJsonObject& schema, const QJsonObject& arguments, const QString& prefix, QStringList& errors)
{
    const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();

    const QJsonArray required = schema.value(QLatin1String("required")).toArray();
    // Missing members are reported ahead of unknown or ill-formed ones, which matters where the
    // list is cut or just its first entry is used. A required member given as null counts as
    // missing.
    for (const QJsonValue& entry : required) {
        const QString name = entry.toString();
        const QJsonValue value = arguments.value(name);
        if (value.isUndefined() || value.isNull())
            errors << QStringLiteral("missing required argument '%1'").arg(prefix + name);
    }

    // Unknown members are errors just where the schema says false outright; with the keyword
    // absent they are passed over in silence.
    const bool closed = schema.value(QLatin1String("additionalProperties")) == QJsonValue(false);
    for (const QString& name : sortedKeys(arguments)) {
        if (!properties.contains(name)) {
            // The name comes from the client and can have any length, so it is clipped; the
            // allowed names come from the schema and are listed whole.
            if (closed)
                errors << QStringLiteral("unknown argument '%1' (allowed: %2)")
                              .arg(ZMcpProtocol::clipped(prefix + name),
                                  sortedKeys(properties).join(QStringLiteral(", ")));
            continue;
        }
        // An optional member given as null counts as not given.
        const QJsonValue value = arguments.value(name);
        // If the member is required, the loop above has already reported the null, so skipping it
        // here also avoids a second message.
        if (value.isNull())
            continue;
        const QString problem = valueProblem(properties.value(name).toObject(), value, prefix + name);
        if (!problem.isEmpty())
            errors << problem;
    }
}
} // namespace

// Inside the parentheses serverVersion means the parameter, not the member being set. The engine
// holds the shared pointer in `alive` while callbacks hold weak ones, so theirs expire when the
// engine is destroyed.
ZMcpProtocol::ZMcpProtocol(QString serverVersion)
    : serverVersion(std::move(serverVersion))
    , alive(std::make_shared<bool>(true))
{ }

QStringList ZMcpProtocol::legacyVersions()
{
    // The newest comes first, and the order counts: initialize falls back on the first entry when
    // it does not know the requested version.
    return {QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
        QStringLiteral("2024-11-05")};
}

QString ZMcpProtocol::modernVersion()
{
    // The one version accepted in per-request metadata. It is not negotiated: a client that asks
    // for it in initialize is offered the newest legacy version instead.
    return QStringLiteral("2026-07-28");
}

QStringList ZMcpProtocol::supportedVersions()
{
    // What discovery and the unsupported-version error announce. The legacy versions are left out,
    // since they are reached through initialize.
    return {modernVersion()};
}

QString ZMcpProtocol::clipped(const QString& text)
{
    // The dots count towards the limit: a text one character too long loses its last four and
    // gains three dots, ending at exactly kMaxQuotedChars.
    if (text.size() <= kMaxQuotedChars)
        return text;
    return text.left(kMaxQuotedChars - 3) + QStringLiteral("...");
}

QJsonObject ZMcpProtocol::serverInfo() const
{
    return {{QStringLiteral("name"), QLatin1String(ZMcpCatalog::kServerName)},
        {QStringLiteral("title"), QLatin1String(ZMcpCatalog::kServerTitle)},
        {QStringLiteral("version"), serverVersion}};
}

QJsonObject ZMcpProtocol::toolsCapability() const
{
    // Tells the client to expect no notice of changes to the tool list, which is fixed.
    return {{QStringLiteral("listChanged"), false}};
}

namespace {

qsizetype skipSpace(const QByteArray& s, qsizetype i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    return i;
}

// The end of the string starting at s[i] (a quote), or -1 past the bytes.
qsizetype stringEnd(const QByteArray& s, qsizetype i)
{
    // The byte after a backslash is stepped over, so an escaped quote does not end the string: in
    // `"a\"b"` the scan passes the quote at index 3, stops at the one at index 5 and returns 6.
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (s[j] == '\\')
            ++j;
        else if (s[j] == '"')
            return j + 1;
    }
    return -1;
}

// The end of the JSON value starting at s[i], or -1 past the bytes.
qsizetype valueEnd(const QByteArray& s, qsizetype i)
{
    if (i >= s.size())
        return -1;
    if (s[i] == '"')
        return stringEnd(s, i);
    // One depth counter serves braces and brackets alike, as the aim is to find the end and not to
    // validate. For `{"a":[1]}` the depth runs 1, 2, 1, 0 and the result is 9, one past the last
    // byte.
    if (s[i] == '{' || s[i] == '[') {
        int depth = 0;
        for (qsizetype j = i; j < s.size(); ++j) {
            const char c = s[j];
            // Strings are jumped over whole, so that braces inside them do not change the depth.
            // stringEnd returns the index after the quote, and the loop adds one itself, hence the
            // step back.
            if (c == '"') {
                j = stringEnd(s, j);
                if (j < 0)
                    return -1;
                --j;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return j + 1;
            }
        }
        return -1;
    }
    qsizetype j = i;
    while (j < s.size() && s[j] != ',' && s[j] != '}' && s[j] != ']' && s[j] != ' ' && s[j] != '\t'
        && s[j] != '\r' && s[j] != '\n')
        ++j;
    // A number that runs up to the end of the bytes may have been cut off, 12 out of 1234 say, so
    // it counts as incomplete rather than as a wrong id.
    return j < s.size() ? j : -1;
}

// A request id from its JSON text: a number or a string; undefined else.
QJsonValue idFromText(const QByteArray& text)
{
    // The brackets let the parser take a bare value. Text that does not parse leaves an empty
    // array, whose at(0) is undefined, so failure needs no test of its own.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]");
    const QJsonValue id = document.array().at(0);
    return id.isDouble() || id.isString() ? id : QJsonValue(QJsonValue::Undefined);
}

} // namespace

QJsonValue ZMcpProtocol::overlongLineId(const QByteArray& head, const QByteArray& tail)
{
    // The top-level members the beginning holds whole, in order.
    qsizetype i = skipSpace(head, 0);
    // Values are skipped whole, so an "id" nested inside another member is not mistaken for the
    // request's. In `{"id":7,"params":{...` the 7 is found before the long member; where params
    // comes first, its end is out of reach and the search moves on to the tail.
    if (i < head.size() && head[i] == '{') {
        ++i;
        for (;;) {
            i = skipSpace(head, i);
            if (i >= head.size() || head[i] == '}')
                break;
            if (head[i] == ',') {
                ++i;
                continue;
            }
            if (head[i] != '"')
                break;
            const qsizetype keyEnd = stringEnd(head, i);
            if (keyEnd < 0)
                break;
            // The key keeps its quotes, which is why it is compared with a quoted "id" below.
            const QByteArray key = head.mid(i, keyEnd - i);
            i = skipSpace(head, keyEnd);
            if (i >= head.size() || head[i] != ':')
                break;
            i = skipSpace(head, i + 1);
            const qsizetype end = valueEnd(head, i);
            if (end < 0)
                break;
            if (key == "\"id\"")
                return idFromText(head.mid(i, end - i));
            i = end;
        }
    }
    // A client that writes the id last ends the line with it: the member
    // just before the closing brace belongs to the top-level object.
    static const QRegularExpression last(
        QStringLiteral(R"((?:^|[,{])\s*"id"\s*:\s*(-?[0-9]+|"[^"\\]*")\s*\}\s*$)"));
    // Latin-1 maps each byte to one character, so a tail that begins in the middle of a UTF-8
    // sequence still converts, and toLatin1 gives back the same bytes. A tail ending in
    // `,"id":42}` yields 42; one ending in `"id":1}}` does not match, as that id sits one object
    // deeper.
    const QRegularExpressionMatch match = last.match(QString::fromLatin1(tail));
    if (match.hasMatch())
        return idFromText(match.captured(1).toLatin1());
    return QJsonValue(QJsonValue::Undefined);
}

bool ZMcpProtocol::handleOverlongLine(const QByteArray& head, const QByteArray& tail)
{
    // Returns true when the line has been dealt with, and false when it starts like a message but
    // no id was found, which leaves the next step to the caller. A batch falls in the second
    // group: it ends in `]`, which the search of the tail does not accept.
    const qsizetype start = skipSpace(head, 0);
    if (start >= head.size() || (head[start] != '{' && head[start] != '[')) {
        // No message at all, so no call waits for it.
        handleLine(head);
        return true;
    }
    const QJsonValue id = overlongLineId(head, tail);
    if (id.isUndefined())
        return false;
    // The id lets the client match the refusal to its waiting call. The "16 MiB" is written out by
    // hand and has to change together with kMaxLineBytes.
    replyError(id, kInvalidRequest,
        QStringLiteral("Request too large: the line is longer than %1 bytes (16 MiB). Send less in one call.")
            .arg(ZMcpWire::kMaxLineBytes),
        QJsonValue(), nullptr);
    return true;
}

void ZMcpProtocol::handleLine(const QByteArray& line)
{
    // Tested before any parsing, so the id is not known and the answer carries null.
    if (line.size() > ZMcpWire::kMaxLineBytes) {
        replyError(QJsonValue::Null, kParseError,
            QStringLiteral("Parse error: %1")
                .arg(QStringLiteral("line longer than %1 bytes").arg(ZMcpWire::kMaxLineBytes)),
            QJsonValue(), nullptr);
        return;
    }
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return;

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        // Separates valid JSON that is no message from broken JSON: `5` gets Invalid Request,
        // `{"a":` gets Parse error.
        if (isSingleJsonValue(text))
            replyError(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"), QJsonValue(), nullptr);
        else
            replyError(QJsonValue::Null, kParseError, QStringLiteral("Parse error: %1").arg(error.errorString()),
                QJsonValue(), nullptr);
        return;
    }

    if (document.isArray()) {
        // Batches need a session that negotiated exactly this version; before initialize
        // negotiatedVersion is empty, so they are refused then too.
        if (negotiatedVersion != QLatin1String("2025-03-26")) {
            replyError(QJsonValue::Null, kInvalidRequest,
                QStringLiteral("Batches are not supported by this protocol version"), QJsonValue(), nullptr);
            return;
        }
        QJsonArray answers;
        const QJsonArray elements = document.array();
        for (const QJsonValue& element : elements) {
            if (element.isObject())
                handleMessage(element.toObject(), &answers);
            else
                replyError(
                    QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"), QJsonValue(), &answers);
        }
        // A batch made up of notifications produces no answers, and then nothing is sent, not even
        // an empty array.
        if (!answers.isEmpty() && output)
            output(answers);
        return;
    }
    handleMessage(document.object(), nullptr);
}

void ZMcpProtocol::handleMessage(const QJsonObject& message, QJsonArray* batch)
{
    const QString method = message.value(QLatin1String("method")).toString();
    const QJsonValue id = message.value(QLatin1String("id"));
    // Asked separately from the value because an absent id marks a notification, which is not
    // answered, while `"id":null` marks a request with a bad id, which gets an error.
    const bool hasId = message.contains(QLatin1String("id"));
    const QJsonObject params = message.value(QLatin1String("params")).toObject();
    const QJsonObject meta = params.value(QLatin1String("_meta")).toObject();

    // A response to a request of ours; we send none, so there is nothing to match.
    if (method.isEmpty() && (message.contains(QLatin1String("result")) || message.contains(QLatin1String("error"))))
        return;
    if (message.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || method.isEmpty()) {
        if (hasId)
            replyError(id, kInvalidRequest, QStringLiteral("Invalid Request"), QJsonValue(), batch);
        return;
    }
    if (!hasId) {
        // A cancellation is recorded just for a call still pending. Otherwise one that arrives
        // after the answer would stay in cancelledIds and swallow the result of a later call that
        // reuses the id.
        if (method == QLatin1String("notifications/cancelled")) {
            const QString key = idKey(params.value(QLatin1String("requestId")));
            if (pendingIds.contains(key))
                cancelledIds.insert(key);
        }
        return;
    }
    if (!id.isString() && !id.isDouble()) {
        replyError(QJsonValue::Null, kInvalidRequest,
            QStringLiteral("Invalid Request: id must be a string or a number"), QJsonValue(), batch);
        return;
    }

    // Handled ahead of the version checks below, because this is the request that sets
    // negotiatedVersion and so lets later ones pass.
    if (method == QLatin1String("initialize")) {
        const QString requested = params.value(QLatin1String("protocolVersion")).toString();
        const QStringList legacy = legacyVersions();
        // A request for "2025-06-18" gets that version back; one for an unknown version is offered
        // "2025-11-25", and it is up to the client whether to go on.
        negotiatedVersion = legacy.contains(requested) ? requested : legacy.first();
        clientName = ZMcpCatalog::clientDisplayName(params.value(QLatin1String("clientInfo")).toObject());
        const QJsonObject result{{QStringLiteral("protocolVersion"), negotiatedVersion},
            {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), toolsCapability()}}},
            {QStringLiteral("serverInfo"), serverInfo()},
            {QStringLiteral("instructions"), ZMcpCatalog::instructions()}};
        reply(id, result, false, batch);
        return;
    }

    // A request that names the version its session negotiated is a request
    // of that session, whatever else its metadata says.
    const bool perRequest = meta.contains(kMetaVersion)
        && !(!negotiatedVersion.isEmpty() && meta.value(kMetaVersion).toString() == negotiatedVersion);
    // In a session on "2025-06-18", metadata naming "2025-06-18" leaves the request in the
    // session, "2026-07-28" makes it stand by itself, and any other version is refused with the
    // list of supported ones.
    if (perRequest) {
        const QString version = meta.value(kMetaVersion).toString();
        if (version != modernVersion()) {
            const QJsonObject data{{QStringLiteral("supported"), QJsonArray::fromStringList(supportedVersions())},
                {QStringLiteral("requested"), clipped(version)}};
            replyError(id, kUnsupportedVersion, QStringLiteral("Unsupported protocol version"), data, batch);
            return;
        }
        // Just the presence of the capabilities is required; their content is not read.
        if (!meta.contains(kMetaCaps)) {
            replyError(id, kInvalidParams, QStringLiteral("Missing _meta \"%1\"").arg(kMetaCaps), QJsonValue(), batch);
            return;
        }
    } else if (negotiatedVersion.isEmpty()) {
        // With neither a session nor a version in the metadata there is no protocol to follow, so
        // the error names both ways in.
        replyError(id, kInvalidParams,
            QStringLiteral("Missing _meta \"%1\" (supported: %2, or initialize for %3)")
                .arg(kMetaVersion, modernVersion(), legacyVersions().join(QStringLiteral(", "))),
            QJsonValue(), batch);
        return;
    }

    // Discovery exists just for per-request clients and ping just for sessions; used the other way
    // round, each ends in "Method not found". The server's name is not in this result because
    // reply adds it under _meta.
    if (method == QLatin1String("server/discover") && perRequest) {
        const QJsonObject result{{QStringLiteral("supportedVersions"), QJsonArray::fromStringList(supportedVersions())},
            {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), toolsCapability()}}},
            {QStringLiteral("instructions"), ZMcpCatalog::instructions()}, {QStringLiteral("ttlMs"), kCacheTtlMs},
            {QStringLiteral("cacheScope"), QStringLiteral("public")}};
        reply(id, result, true, batch);
    } else if (method == QLatin1String("ping") && !perRequest) {
        reply(id, QJsonObject(), false, batch);
    } else if (method == QLatin1String("tools/list")) {
        handleToolsList(id, perRequest, batch);
    } else if (method == QLatin1String("tools/call")) {
        handleToolsCall(id, params, meta, perRequest, batch);
    } else {
        replyError(
            id, kMethodNotFound, QStringLiteral("Method not found: %1").arg(clipped(method)), QJsonValue(), batch);
    }
}

void ZMcpProtocol::handleToolsList(const QJsonValue& id, bool perRequest, QJsonArray* batch)
{
    // The array is implicitly shared with the catalogue and detaches on the first change, so the
    // edits below stay in this answer.
    QJsonArray tools = ZMcpCatalog::tools();
    // Version texts are dates, so plain text order is their age.
    if (!perRequest && negotiatedVersion < QLatin1String("2025-06-18")) {
        // A session on "2024-11-05" loses title and annotations, one on "2025-03-26" loses title
        // alone, and from "2025-06-18" on the tools go out unchanged.
        const bool withoutAnnotations = negotiatedVersion < QLatin1String("2025-03-26");
        for (qsizetype i = 0; i < tools.size(); ++i) {
            // at() returns a value and not a reference, so the edited tool has to be written back
            // with replace.
            QJsonObject tool = tools.at(i).toObject();
            tool.remove(QLatin1String("title"));
            if (withoutAnnotations)
                tool.remove(QLatin1String("annotations"));
            tools.replace(i, tool);
        }
    }
    QJsonObject result{{QStringLiteral("tools"), tools}};
    if (perRequest) {
        result.insert(QStringLiteral("ttlMs"), kCacheTtlMs);
        result.insert(QStringLiteral("cacheScope"), QStringLiteral("public"));
    }
    reply(id, result, perRequest, batch);
}

void ZMcpProtocol::handleToolsCall(
    const QJsonValue& id, const QJsonObject& params, const QJsonObject& meta, bool perRequest, QJsonArray* batch)
{
    const QString name = params.value(QLatin1String("name")).toString();
    const QJsonObject tool = ZMcpCatalog::tool(name);
    if (tool.isEmpty()) {
        replyError(id, kInvalidParams, QStringLiteral("Unknown tool: %1").arg(clipped(name)), QJsonValue(), batch);
        return;
    }
    // Arguments may be left out, which counts as an empty object, but an explicit null is refused.
    if (params.contains(QLatin1String("arguments")) && !params.value(QLatin1String("arguments")).isObject()) {
        replyError(id, kInvalidParams, QStringLiteral("arguments must be an object"), QJsonValue(), batch);
        return;
    }
    const QJsonObject arguments = params.value(QLatin1String("arguments")).toObject();
    const QStringList errors = checkArguments(tool.value(QLatin1String("inputSchema")).toObject(), arguments);
    // Bad arguments are answered with a tool result marked isError instead of a JSON-RPC error,
    // unlike an unknown tool above. All problems found go into one text, up to the limit in
    // checkArguments.
    if (!errors.isEmpty()) {
        reply(id,
            errorResult(QStringLiteral("Invalid arguments for %1: %2.").arg(name, errors.join(QStringLiteral("; ")))),
            perRequest, batch);
        return;
    }
    if (!toolHandler) {
        reply(id, errorResult(QStringLiteral("No backend is attached.")), perRequest, batch);
        return;
    }
    // A per-request call belongs to no session, so the client's name is taken from its own
    // metadata and not from the last initialize.
    QString client = perRequest ? ZMcpCatalog::clientDisplayName(meta.value(kMetaClient).toObject()) : clientName;
    if (client.isEmpty())
        client = QStringLiteral("AI app");

    const QString key = idKey(id);
    // Must come before toolHandler, which may deliver its result before it returns; complete would
    // then remove the key too early and it would stay behind as pending.
    pendingIds.insert(key);
    const bool structured = perRequest || negotiatedVersion >= QLatin1String("2025-06-18");
    // A weak pointer, because a copy of the shared one inside the callback would keep the flag
    // alive after the engine is gone.
    const std::weak_ptr<bool> engineAlive = alive;
    toolHandler(
        name, arguments, client, [this, engineAlive, id, key, perRequest, structured](const QJsonObject& result) {
            // Has to precede any use of `this`, since the result may arrive after the engine was
            // destroyed.
            if (engineAlive.expired())
                return;
            complete(id, key, perRequest, structured, result);
        });
}

void ZMcpProtocol::complete(
    const QJsonValue& id, const QString& key, bool perRequest, bool structured, QJsonObject result)
{
    // Done for cancelled calls as well, so the id becomes free whichever way the call ends.
    pendingIds.remove(key);
    // A cancelled call gets no answer at all; the client has forgotten the id.
    if (cancelledIds.remove(key))
        return;
    // The text block in "content" stays, and in results made by structuredResult it holds the same
    // data as JSON, so older clients lose nothing.
    if (!structured)
        result.remove(QLatin1String("structuredContent"));
    // A finished call is sent by itself even if it came in a batch, whose array may have gone out
    // long before.
    reply(id, result, perRequest, nullptr);
}

void ZMcpProtocol::reply(const QJsonValue& id, QJsonObject result, bool perRequest, QJsonArray* batch)
{
    if (perRequest) {
        result.insert(QStringLiteral("resultType"), QStringLiteral("complete"));
        // Metadata already in the result is kept and extended, not replaced.
        QJsonObject meta = result.value(QLatin1String("_meta")).toObject();
        meta.insert(kMetaServer, serverInfo());
        result.insert(QStringLiteral("_meta"), meta);
    }
    emitMessage({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
                    {QStringLiteral("result"), result}},
        batch);
}

void ZMcpProtocol::replyError(
    const QJsonValue& id, int code, const QString& message, const QJsonValue& data, QJsonArray* batch)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    // Callers pass a default QJsonValue, which is null, to mean that there is no data; the member
    // is then left out.
    if (!data.isNull() && !data.isUndefined())
        error.insert(QStringLiteral("data"), data);
    emitMessage({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
                    {QStringLiteral("error"), error}},
        batch);
}

void ZMcpProtocol::emitMessage(const QJsonObject& message, QJsonArray* batch)
{
    // With neither a batch nor an output set, the message is dropped.
    if (batch)
        batch->append(message);
    else if (output)
        output(message);
}

QJsonObject ZMcpProtocol::textResult(const QString& text)
{
    const QJsonObject block{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    return {{QStringLiteral("content"), QJsonArray{block}}, {QStringLiteral("isError"), false}};
}

QJsonObject ZMcpProtocol::structuredResult(const QJsonObject& object)
{
    // The object is sent twice, as text and as structured content, so that a client unaware of the
    // second can still read it.
    return structuredResult(object, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject ZMcpProtocol::structuredResult(const QJsonObject& object, const QByteArray& compactJson)
{
    // For callers that already have the bytes, sparing a second serialisation. They must be the
    // UTF-8 JSON of `object`; nothing here compares the two.
    QJsonObject result = textResult(QString::fromUtf8(compactJson));
    result.insert(QStringLiteral("structuredContent"), object);
    return result;
}

QJsonObject ZMcpProtocol::errorResult(const QString& message)
{
    QJsonObject result = textResult(message);
    // Overwrites the false that textResult has set.
    result.insert(QStringLiteral("isError"), true);
    return result;
}

QStringList ZMcpProtocol::checkArguments(const QJsonObject& schema, const QJsonObject& arguments)
{
    QStringList errors;
    // The empty prefix makes top-level members appear under their plain names.
    checkObject(schema, arguments, QString(), errors);
    // Thousands of unknown members would otherwise make an answer as long
    // as the request.
    if (errors.size() > kMaxArgumentProblems) {
        // Counted before the resize, which discards the rest. With one problem over the limit, the
        // list ends in "1 more problem" and so holds kMaxArgumentProblems + 1 entries, the most it
        // can return.
        const qsizetype more = errors.size() - kMaxArgumentProblems;
        errors.resize(kMaxArgumentProblems);
        errors << (more == 1 ? QStringLiteral("1 more problem") : QStringLiteral("%1 more problems").arg(more));
    }
    return errors;
}
