/*
 * Converts JSON values to the variants and display texts used elsewhere, and writes compact JSON
 * by hand. The writer is a set of mutually recursive functions that append to one shared byte
 * array: appendValue picks the form by type and calls back into the object and array writers for
 * nested values. Strings, keys included, go through appendString, which does the escaping and the
 * UTF-8 encoding.
 */
#include "ZAgentJson.h"

#include "ZDatagValues.h"

#include <QCborValue>
#include <QJsonArray>
#include <QLocale>
#include <QStringList>

QVariant jsonValueToVariant(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // An empty array gives a valid variant with an empty list, which differs from the invalid
    // variant that numbers, booleans, null and objects give.
    if (value.isArray()) {
        QStringList texts;
        const QJsonArray array = value.toArray();
        texts.reserve(array.size());
        for (const QJsonValue& element : array)
            texts.append(element.toString());
        return texts;
    }
    return {};
}

QString jsonValueDisplayText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Array:
        return datatagValueText(jsonValueToVariant(value));
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QVariant's text of a double is its shortest round-trip form.
        return QVariant(value.toDouble()).toString();
    default:
        return {};
    }
}

namespace {

// Masks to the low four bits, so callers may pass a shifted value with higher bits still set. For
// 0x1f the two calls get 1 and 0x1f and give '1' and 'f'.
char hexDigit(uint value)
{
    return "0123456789abcdef"[value & 0xf];
}

// A string between quotes, escaped as Qt's JSON writer escapes it: the
// quote, the backslash and the control characters, and a lone surrogate as
// \uXXXX; everything else as UTF-8.
void appendString(QByteArray& out, QStringView text)
{
    // Text is appended after what the array already holds, so the writing position is counted from
    // the old end.
    const qsizetype start = out.size();
    // At most six bytes per UTF-16 unit, and the two quotes.
    out.resize(start + text.size() * 6 + 2);
    char* cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t* src = text.utf16();
    const char16_t* const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *cursor++ = char(u);
                continue;
            }
            *cursor++ = '\\';
            switch (u) {
            case u'"':
                *cursor++ = '"';
                break;
            case u'\\':
                *cursor++ = '\\';
                break;
            case 0x8:
                *cursor++ = 'b';
                break;
            case 0xc:
                *cursor++ = 'f';
                break;
            case 0xa:
                *cursor++ = 'n';
                break;
            case 0xd:
                *cursor++ = 'r';
                break;
            case 0x9:
                *cursor++ = 't';
                break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(u >> 4);
                *cursor++ = hexDigit(u);
            }
        } else if (u < 0x800) {
            *cursor++ = char(0xc0 | (u >> 6));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = char(0xe0 | (u >> 12));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // Takes the second half of the pair as well, so one character outside the basic plane
            // uses two units and gives four bytes: D83D DE00 is U+1F600 and becomes F0 9F 98 80.
            // The condition tests src against end before reading the next unit, so a high
            // surrogate at the end of the text falls through to the escape.
            const char32_t ucs = QChar::surrogateToUcs4(u, *src++);
            *cursor++ = char(0xf0 | (ucs >> 18));
            *cursor++ = char(0x80 | ((ucs >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((ucs >> 6) & 0x3f));
            *cursor++ = char(0x80 | (ucs & 0x3f));
        } else {
            *cursor++ = '\\';
            *cursor++ = 'u';
            *cursor++ = hexDigit(u >> 12);
            *cursor++ = hexDigit(u >> 8);
            *cursor++ = hexDigit(u >> 4);
            *cursor++ = hexDigit(u);
        }
    }
    *cursor++ = '"';
    // Cuts off the unused part of the worst-case reserve, which holds undefined bytes.
    out.truncate(cursor - out.constData());
}

// Declared ahead because the object and array writers call it and it calls them.
void appendValue(QByteArray& out, const QJsonValue& value);

void appendObject(QByteArray& out, const QJsonObject& object)
{
    out.append('{');
    bool first = true;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, it.key());
        out.append(':');
        appendValue(out, it.value());
    }
    out.append('}');
}

void appendArray(QByteArray& out, const QJsonArray& array)
{
    out.append('[');
    bool first = true;
    for (const QJsonValue& element : array) {
        if (!first)
            out.append(',');
        first = false;
        appendValue(out, element);
    }
    out.append(']');
}

void appendValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        // Whole numbers that fit 64 bits are written as integers, so 3.0 gives 3 and large
        // integers keep all their digits. Other finite numbers take the shortest text that reads
        // back as the same double. JSON has no infinity or NaN, so those become null.
        if (const QCborValue number = QCborValue::fromJsonValue(value); number.isInteger()) {
            out.append(QByteArray::number(number.toInteger()));
        } else if (const double d = value.toDouble(); qIsFinite(d)) {
            out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
        } else {
            out.append("null");
        }
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        break;
    // Null and undefined values both end here.
    default:
        out.append("null");
        break;
    }
}

} // namespace

QByteArray compactJson(const QJsonObject& object)
{
    QByteArray out;
    appendObject(out, object);
    return out;
}
