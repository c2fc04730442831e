/*
 * Reads JSON text into a tree of ZCanvasJson values, edits that tree and writes it back as bytes.
 * A recursive-descent parser walks the bytes once with a single position; every value, nested or
 * not, passes through its value() method, where depth, cancelling and estimated size are checked.
 * Numbers keep their source text beside the double, and the writer prefers that text. Object
 * members live in two parallel lists, so insert and remove change both together. Conversion to and
 * from Qt's JSON classes carries the values but not the number text.
 */
#include "ZCanvasJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>
#include <cstdio>

namespace {

// Each level of nesting takes stack frames, so this bounds the recursion. The top-level value has
// depth 0, and a value at depth 512 is still read.
constexpr int MaxDepth = 512;
// What one value takes in the read tree at most: itself in its parent's
// list (twice, for the list's room to grow) and an allocation's overhead.
constexpr qsizetype ValueCost = 2 * qsizetype(sizeof(ZCanvasJson)) + 32;
// A text of n bytes takes at most 2n in UTF-16, plus its allocation.
constexpr qsizetype textCost(qsizetype bytes)
{
    // One UTF-8 byte never yields more than one two-byte UTF-16 unit, hence the factor; 10 bytes
    // are charged as 52.
    return 2 * bytes + 32;
}

// Works on the caller's bytes without copying them, so the text must outlive the parser. A reading
// method that succeeds leaves m_pos just past what it read; one that fails has recorded the error
// and returns false, which callers pass straight up. One object reads one document, since position
// and error are not reset.
class Parser
{
public:
    Parser(const QByteArray& text, ZCanvasJson::Limits* limits)
        : m_data(text.constData())
        , m_size(text.size())
        , m_limits(limits)
    { }

    bool document(ZCanvasJson& out)
    {
        // Space is skipped here and not in value(), which expects m_pos on the first byte of a
        // value.
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        // One value is the whole document: "1 2" fails here at byte 2.
        if (m_pos < m_size) {
            m_error = QStringLiteral("unexpected text after the document at byte %1").arg(m_pos);
            return false;
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    // Keeps the first message and returns false, so a caller can report and leave in one
    // statement. The offset is m_pos at the time of the call, so where a method moves m_pos before
    // failing decides which byte is named.
    bool fail(const char* message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(message)).arg(m_pos);
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }

    // Gives a zero byte at the end of the text, so callers need no bounds check. A real zero byte
    // in the text looks the same, but it starts no token, so both end in an error.
    char peek() const { return m_pos < m_size ? m_data[m_pos] : '\0'; }
    bool atDigit() const { return m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9'; }
    void digits()
    {
        while (atDigit())
            ++m_pos;
    }

    // Uses m_limits unchecked: call it only where limits are known to be present, as count(),
    // value() and the cap test in array() do.
    bool stop(ZCanvasJson::Limits::Stop why, const char* message)
    {
        m_limits->stopped = why;
        return fail(message);
    }

    // Adds to the read tree's estimated size; false once past the cap.
    bool count(qsizetype bytes)
    {
        if (!m_limits || m_limits->maxBytes <= 0 || m_dropping > 0)
            return true;
        // The estimate only grows. When a repeated member name replaces an earlier value, the cost
        // of the replaced value stays counted.
        m_bytes += bytes;
        if (m_bytes > m_limits->maxBytes)
            return stop(ZCanvasJson::Limits::TooLarge, "document too large");
        return true;
    }

    // Picks the reader by the first byte. Anything that opens no other kind, the end of the text
    // included, goes to number(), which reports it as an invalid value.
    bool value(ZCanvasJson& out, int depth)
    {
        if (depth > MaxDepth)
            return fail("nesting too deep");
        if (m_limits) {
            // Checked for every value, dropped ones too, so a cancel also ends the reading of a
            // long tail past a cap. Relaxed order is enough because no other data is read on the
            // strength of the flag.
            if (m_limits->cancel && m_limits->cancel->load(std::memory_order_relaxed))
                return stop(ZCanvasJson::Limits::Cancelled, "stopped");
            // Dropped elements are not kept, so they do not count.
            if (!count(ValueCost))
                return false;
        }
        switch (peek()) {
        case '"':
            // The kind is set first, then the text is decoded straight into the new value. A
            // failure can leave it half filled, which does no harm because parse() discards its
            // tree then.
            out = ZCanvasJson::string(QString());
            return string(out.stringValue);
        case '[':
            return array(out, depth);
        case '{':
            return object(out, depth);
        case 't':
            return literal("true", out, ZCanvasJson::boolean(true));
        case 'f':
            return literal("false", out, ZCanvasJson::boolean(false));
        case 'n':
            return literal("null", out, ZCanvasJson());
        default:
            return number(out);
        }
    }

    bool literal(const char* letters, ZCanvasJson& out, const ZCanvasJson& result)
    {
        const qsizetype length = qsizetype(qstrlen(letters));
        // The length test comes first so that the comparison stays inside the text. What follows
        // the word is left to the caller: "truex" reads as true, then fails at byte 4 as extra
        // text.
        if (m_size - m_pos < length || qstrncmp(m_data + m_pos, letters, length) != 0)
            return fail("invalid literal");
        m_pos += length;
        out = result;
        return true;
    }

    bool number(ZCanvasJson& out)
    {
        const qsizetype start = m_pos;
        if (peek() == '-')
            ++m_pos;
        if (!atDigit())
            return fail("invalid value");
        digits();
        if (peek() == '.') {
            ++m_pos;
            if (!atDigit())
                return fail("invalid number");
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!atDigit())
                return fail("invalid number");
            digits();
        }
        const QByteArray text(m_data + start, m_pos - start);
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            // The text is a number by the grammar: only its range is wrong.
            if (m_limits && m_limits->numberOutOfRangeAt < 0) {
                m_limits->numberOutOfRange = QString::fromLatin1(text);
                // This is the offset of the number's first character, while the error message
                // names the byte after its end: for "[1e400]" they are 1 and 6.
                m_limits->numberOutOfRangeAt = start;
            }
            return fail("invalid number");
        }
        out = ZCanvasJson::number(d);
        // "1.50" gives the value 1.5 and the text "1.50", so writing it back unchanged keeps the
        // final zero. The text is charged on top of ValueCost.
        out.numberText = QString::fromLatin1(text);
        return count(textCost(text.size()));
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Reads member names as well as string values, with m_pos on the opening quote. Plain bytes
    // are not copied one by one: `run` marks where the current stretch began, and flush() decodes
    // it at an escape or at the closing quote. Scanning by byte works because no byte of a
    // multi-byte UTF-8 character equals a quote or a backslash.
    bool string(QString& out)
    {
        const qsizetype start = m_pos;
        ++m_pos; // the opening quote
        qsizetype run = m_pos;
        const auto flush = [&] {
            if (m_pos > run)
                out += QString(m_utf8.decode(QByteArrayView(m_data + run, m_pos - run)));
        };
        while (m_pos < m_size) {
            // Unsigned, since where char is signed a byte of 0x80 or more would be negative and
            // pass for a control character below.
            const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
            if (c == '"') {
                flush();
                ++m_pos;
                // The charge covers the source bytes with quotes and escapes, so it is never below
                // the cost of the decoded text.
                return count(textCost(m_pos - start));
            }
            if (c <= 0x1f)
                return fail("control character in a string");
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flush();
            ++m_pos; // the backslash
            const char escape = peek();
            ++m_pos; // the byte after it; errors are reported here
            switch (escape) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                // This check lets the loop index four bytes directly, without peek().
                if (m_size - m_pos < 4)
                    return fail("truncated \\u escape");
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_data[m_pos + i]);
                    if (digit < 0)
                        return fail("invalid \\u escape");
                    // For 00e9 the code goes 0, 0, 14, 14 * 16 + 9 = 233.
                    code = code * 16 + digit;
                }
                m_pos += 4;
                // Each escape adds one UTF-16 unit. A character beyond U+FFFF comes as two
                // escapes, whose halves form a pair once both are appended; a lone half is kept as
                // it is.
                out += QChar(char16_t(code));
                break;
            }
            default:
                return fail("invalid escape");
            }
            // The next run starts after the whole escape, or its letters would be decoded as text
            // too.
            run = m_pos;
        }
        m_pos = m_size;
        return fail("unterminated string");
    }

    bool array(ZCanvasJson& out, int depth)
    {
        ++m_pos;
        // A capped member array of the top-level object.
        qsizetype cap = -1;
        QString capName;
        // Depth 1 is a direct member of the top-level value, so an array of the same name deeper
        // down is not capped.
        if (m_limits && depth == 1 && m_limits->memberArrays.contains(m_memberName)) {
            cap = m_limits->memberArrays.value(m_memberName);
            capName = m_memberName;
        }
        qsizetype length = 0;
        ZCanvasJson result = ZCanvasJson::array();
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            out = std::move(result);
            return true;
        }
        for (;;) {
            skipSpace();
            ZCanvasJson element;
            // With a cap of 2, [1,2,3,4] keeps 1 and 2, reads and drops 3 and 4, and ends with a
            // length of 4.
            const bool dropping = cap >= 0 && length >= cap;
            m_dropping += dropping ? 1 : 0;
            const bool read = value(element, depth + 1);
            // Undone before the result is looked at, so the counter is balanced on failure too.
            m_dropping -= dropping ? 1 : 0;
            if (!read)
                return false;
            ++length;
            if (!dropping)
                result.items.append(std::move(element));
            skipSpace();
            // After a comma another value must follow: in "[1,]" the bracket reaches value() and
            // fails as an invalid value.
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                // Tested only at the closing bracket, when the length is final. A syntax error
                // among the dropped elements therefore fails the read as such, without
                // ArrayTooLong.
                if (cap >= 0 && length > cap) {
                    m_limits->arrayName = capName;
                    m_limits->arrayLength = length;
                    return stop(ZCanvasJson::Limits::ArrayTooLong, "too many elements");
                }
                out = std::move(result);
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool object(ZCanvasJson& out, int depth)
    {
        ++m_pos;
        ZCanvasJson result = ZCanvasJson::object();
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            out = std::move(result);
            return true;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return fail("expected a key");
            QString key;
            if (!string(key))
                return false;
            skipSpace();
            if (peek() != ':')
                return fail("expected ':'");
            ++m_pos;
            skipSpace();
            ZCanvasJson member;
            // Must be set before the value is read, because array() looks up its cap by this name.
            // Objects further down leave it alone.
            if (depth == 0)
                m_memberName = key;
            if (!value(member, depth + 1))
                return false;
            // A repeated name keeps its first position and takes the last value:
            // {"a":1,"b":2,"a":3} becomes a = 3, b = 2.
            result.insert(key, std::move(member));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                out = std::move(result);
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    // Borrowed from the text given to the constructor.
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QString m_error;
    ZCanvasJson::Limits* m_limits = nullptr;
    qsizetype m_bytes = 0;
    // Above zero while an element past a cap is being read; count() then charges nothing for it or
    // for what it contains.
    int m_dropping = 0;
    // The member of the top-level object being read.
    QString m_memberName;
    // A string's text comes in runs between escapes; QString::fromUtf8()
    // would drop a U+FEFF that opens a run as a byte-order mark, so a
    // string written with one at its start or after an escape would lose it.
    QStringDecoder m_utf8 { QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom };
};

// Whether the surrogate at `i` is one half of a pair. A half alone has no
// UTF-8 form (toUtf8() makes it a '?'), so the writer gives it as a \u
// escape, which reads back to the same text: otherwise "\ud800" and "?" as
// member names would be written as the same name.
bool pairedSurrogate(const QString& text, qsizetype i)
{
    const QChar ch = text.at(i);
    // The bounds test makes a high half at the very end of the text count as unpaired.
    if (ch.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return i > 0 && text.at(i - 1).isHighSurrogate();
}

// Appends the quoted text to `out`. The whole string is built in UTF-16 and converted once,
// because the two halves of a pair have to be together to become one UTF-8 character. Non-ASCII
// text and the slash are written unescaped.
void writeString(const QString& text, QByteArray& out)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        switch (ch.unicode()) {
        case '\b':
            escaped += QLatin1String("\\b");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\f':
            escaped += QLatin1String("\\f");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        default:
            if (ch.unicode() < 0x20 || (ch.isSurrogate() && !pairedSurrogate(text, i)))
                escaped += QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0'));
            else
                escaped += ch;
        }
    }
    escaped += QLatin1Char('"');
    out += escaped.toUtf8();
}

void writeNumber(const ZCanvasJson& value, QByteArray& out)
{
    // The source text wins over numberValue. Code that changes numberValue in place must clear
    // numberText as well, or the old number is written; replacing the value by number() does both.
    if (!value.numberText.isEmpty()) {
        out += value.numberText.toLatin1();
        return;
    }
    const double d = value.numberValue;
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Whole numbers in this range are exact in a double and fit qlonglong, so 3.0 is written as 3,
    // with neither fraction nor exponent.
    if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
        out += QByteArray::number(static_cast<qlonglong>(d));
        return;
    }
    char buffer[40];
    // 17 significant digits are enough for any double to read back as the same value, at the price
    // of long forms: 0.1 becomes 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    out += buffer;
}

} // namespace

ZCanvasJson ZCanvasJson::boolean(bool value)
{
    ZCanvasJson v;
    v.kind = Bool;
    v.boolValue = value;
    return v;
}

// Leaves numberText empty, so the writer forms the text from the double.
ZCanvasJson ZCanvasJson::number(double value)
{
    ZCanvasJson v;
    v.kind = Number;
    v.numberValue = value;
    return v;
}

ZCanvasJson ZCanvasJson::string(const QString& value)
{
    ZCanvasJson v;
    v.kind = String;
    v.stringValue = value;
    return v;
}

ZCanvasJson ZCanvasJson::array()
{
    ZCanvasJson v;
    v.kind = Array;
    return v;
}

ZCanvasJson ZCanvasJson::object()
{
    ZCanvasJson v;
    v.kind = Object;
    return v;
}

// Copies the tree recursively. Numbers arrive without source text, and null and undefined both
// become Null.
ZCanvasJson ZCanvasJson::fromQJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Array: {
        ZCanvasJson result = array();
        for (const QJsonValue& element : value.toArray())
            result.items.append(fromQJson(element));
        return result;
    }
    case QJsonValue::Object: {
        ZCanvasJson result = object();
        const QJsonObject obj = value.toObject();
        for (auto it = obj.constBegin(); it != obj.constEnd(); ++it)
            result.insert(it.key(), fromQJson(it.value()));
        return result;
    }
    default:
        return ZCanvasJson();
    }
}

// The way back loses numberText and the member order, as QJsonObject sorts by name.
QJsonValue ZCanvasJson::toQJson() const
{
    switch (kind) {
    case Bool:
        return boolValue;
    case Number:
        return numberValue;
    case String:
        return stringValue;
    case Array: {
        QJsonArray result;
        for (const ZCanvasJson& element : items)
            result.append(element.toQJson());
        return result;
    }
    case Object: {
        QJsonObject result;
        // The fields are public, so the loop ends with the shorter list instead of relying on
        // equal lengths.
        for (qsizetype i = 0; i < keys.size() && i < items.size(); ++i)
            result.insert(keys.at(i), items.at(i).toQJson());
        return result;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// Neither checks nor sets `kind`; start from object(), since the writer ignores the names of any
// other kind.
void ZCanvasJson::insert(const QString& key, const ZCanvasJson& value)
{
    const qsizetype at = keys.indexOf(key);
    if (at >= 0) {
        items[at] = value;
        return;
    }
    keys.append(key);
    items.append(value);
}

void ZCanvasJson::remove(const QString& key)
{
    const qsizetype at = keys.indexOf(key);
    if (at < 0)
        return;
    // Both lists lose the same index, which keeps every later name beside its value.
    keys.removeAt(at);
    items.removeAt(at);
}

ZCanvasJson ZCanvasJson::value(const QString& key) const
{
    const qsizetype at = keys.indexOf(key);
    // A member that holds null gives the same result as an absent one; look in `keys` to tell them
    // apart.
    return at >= 0 && at < items.size() ? items.at(at) : ZCanvasJson();
}

long long ZCanvasJson::toInteger(long long fallback) const
{
    // Other kinds give the fallback even when their text looks like a number, and so do infinity
    // and NaN.
    if (kind != Number || !std::isfinite(numberValue))
        return fallback;
    return static_cast<long long>(std::round(numberValue));
}

bool ZCanvasJson::operator==(const ZCanvasJson& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Null:
        return true;
    case Bool:
        return boolValue == other.boolValue;
    case Number:
        return numberValue == other.numberValue;
    case String:
        return stringValue == other.stringValue;
    case Array:
        return items == other.items;
    case Object:
        // Order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal.
        return keys == other.keys && items == other.items;
    }
    return false;
}

bool ZCanvasJson::parse(const QByteArray& text, ZCanvasJson* out, QString* error)
{
    return parse(text, out, error, nullptr);
}

bool ZCanvasJson::parse(const QByteArray& text, ZCanvasJson* out, QString* error, Limits* limits)
{
    // Only the results are cleared, so one Limits can serve several reads with its caps and cancel
    // flag in place.
    if (limits) {
        limits->stopped = Limits::None;
        limits->arrayName.clear();
        limits->arrayLength = 0;
        limits->numberOutOfRange.clear();
        limits->numberOutOfRangeAt = -1;
    }
    Parser parser(text, limits);
    // Reading into a local tree is what keeps `*out` untouched on failure. On success `*error` is
    // not cleared, so go by the return value.
    ZCanvasJson result;
    if (!parser.document(result)) {
        if (error)
            *error = parser.error();
        return false;
    }
    if (out)
        *out = std::move(result);
    return true;
}

// Appends to what `out` already holds, so the whole tree goes into one buffer as the calls
// recurse.
void ZCanvasJson::writeTo(QByteArray& out) const
{
    switch (kind) {
    case Null:
        out += "null";
        return;
    case Bool:
        out += boolValue ? "true" : "false";
        return;
    case Number:
        writeNumber(*this, out);
        return;
    case String:
        writeString(stringValue, out);
        return;
    case Array:
        out += '[';
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ',';
            items.at(i).writeTo(out);
        }
        out += ']';
        return;
    case Object:
        out += '{';
        for (qsizetype i = 0; i < keys.size() && i < items.size(); ++i) {
            if (i > 0)
                out += ',';
            writeString(keys.at(i), out);
            out += ':';
            items.at(i).writeTo(out);
        }
        out += '}';
        return;
    }
    // Reached only when `kind` holds a value outside the enum.
    out += "null";
}

QByteArray ZCanvasJson::write() const
{
    QByteArray out;
    writeTo(out);
    return out;
}

// {"a":[1,2],"b":3} comes out on seven lines: the two braces, "a" with its opening bracket, 1, 2,
// the closing bracket, and "b". Only these two levels are spread out; an array element that is
// itself an object stays compact on its line.
QByteArray ZCanvasJson::canvasLayout() const
{
    if (kind != Object)
        return write();
    QByteArray out = "{\n";
    // The comma test below needs the number of members really written, or a comma could follow the
    // last one.
    const qsizetype count = std::min(keys.size(), items.size());
    for (qsizetype i = 0; i < count; ++i) {
        out += '\t';
        writeString(keys.at(i), out);
        out += ':';
        const ZCanvasJson& member = items.at(i);
        // An empty array takes the other branch and stays [] on its member's line.
        if (member.kind == Array && !member.items.isEmpty()) {
            out += "[\n";
            for (qsizetype j = 0; j < member.items.size(); ++j) {
                out += "\t\t";
                member.items.at(j).writeTo(out);
                if (j + 1 < member.items.size())
                    out += ',';
                out += '\n';
            }
            out += "\t]";
        } else {
            member.writeTo(out);
        }
        if (i + 1 < count)
            out += ',';
        out += '\n';
    }
    out += '}';
    return out;
}
