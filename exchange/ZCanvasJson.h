#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// A JSON value that keeps what the platform's JSON classes drop: object
// members stay in document order and numbers keep the literal text they
// were read with, so a document read, edited and written back keeps its
// member order and its number forms. Used for canvas documents. A plain
// value type with deep copies; callers read and change the public fields
// directly (for an Object, `keys` and `items` have the same length and no
// key occurs twice). Re-entrant; any thread.
struct ZCanvasJson
{
    enum Kind { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Null;
    bool boolValue = false;
    double numberValue = 0.0;
    // The number exactly as it stood in the parsed text; empty for numbers
    // made in code.
    QString numberText;
    QString stringValue;
    // Array elements, or an Object's member values.
    QList<ZCanvasJson> items;
    // An Object's member names, in order; the i-th names items[i].
    QStringList keys;

    static ZCanvasJson boolean(bool value);
    static ZCanvasJson number(double value);
    static ZCanvasJson string(const QString& value);
    static ZCanvasJson array();
    static ZCanvasJson object();

    // Platform JSON objects come in their own (sorted) member order.
    static ZCanvasJson fromQJson(const QJsonValue& value);
    QJsonValue toQJson() const;

    // Object members: insert replaces a value in place or appends.
    void insert(const QString& key, const ZCanvasJson& value);
    void remove(const QString& key);
    // A copy of the member's value; Null when absent.
    ZCanvasJson value(const QString& key) const;

    // A Number rounded to the nearest integer, halves away from zero.
    long long toInteger(long long fallback) const;

    // Numbers compare by value (1 equals 1.0), objects by keys in order.
    bool operator==(const ZCanvasJson& other) const;

    // Reads one JSON document from UTF-8 bytes. On failure returns false,
    // leaves `*out` as it was and sets `*error` (when given) to the first
    // fault and its byte offset. Leading zeros are read; nesting deeper
    // than 512 and a leading byte-order mark are refused.
    static bool parse(const QByteArray& text, ZCanvasJson* out, QString* error);

    // Caps that keep a stranger's document from taking all memory while it
    // is read; `stopped` and the two fields after it say which one ended the
    // read.
    struct Limits
    {
        // Element caps of the arrays that are members of the top-level
        // object, by member name. The elements past a cap are read and
        // dropped one at a time, so that the full length is known.
        QHash<QString, qsizetype> memberArrays;
        // A cap on what the read tree takes, estimated as it grows (every
        // value, member name and text counted, with room for the lists'
        // growth); 0 for no cap. Dropped elements do not count.
        qsizetype maxBytes = 0;
        // Read while parsing; true stops it.
        const std::atomic<bool>* cancel = nullptr;

        enum Stop { None, ArrayTooLong, TooLarge, Cancelled };
        Stop stopped = None;
        QString arrayName;
        qsizetype arrayLength = 0;
        // A number written correctly but beyond what a double holds (1e400)
        // fails the read too; these say which, and where it starts.
        QString numberOutOfRange;
        qsizetype numberOutOfRangeAt = -1;
    };
    // As parse(), within `limits`; a cap or a cancel fails the read with
    // `limits->stopped` set.
    static bool parse(const QByteArray& text, ZCanvasJson* out, QString* error, Limits* limits);

    // Compact text.
    void writeTo(QByteArray& out) const;
    QByteArray write() const;
    // An Object one member per line (tab-indented, a non-empty array's
    // elements each on a line of their own), no final line feed; anything
    // else as write().
    QByteArray canvasLayout() const;
};
