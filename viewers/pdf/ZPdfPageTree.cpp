/*
 * Measures a PDF's page tree from the raw bytes: the number of pages, the depth of nesting and the
 * kind of encryption. It does not use the cross-reference offsets: Reader scans the file for "n g
 * obj", records where each object lies in m_places and unpacks object streams to add the objects
 * inside. It then finds the trailer, follows /Root to /Pages and walks the nodes with a stack of
 * its own. Lexer parses one value at a time from a bounded view, and object looks up a number and
 * parses that object afresh on each call.
 */
#include "ZPdfPageTree.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// What one object stream may unpack to, and all of them together: a page
// tree's nodes are small, and a stream that unpacks past this is a bomb.
constexpr qsizetype kMaxUnpackedStream = 64 * 1024 * 1024;
constexpr qsizetype kMaxUnpackedTotal = 256 * 1024 * 1024;
// Nesting of arrays and dictionaries inside one object.
constexpr int kMaxValueNesting = 64;
// How far a trailer's dictionary may reach.
constexpr qsizetype kMaxDictionary = 64 * 1024;

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    // strchr also finds the terminating NUL of its string, so '\0' has to be ruled out; it counts
    // as white space here.
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The few kinds of value the walk looks at; the others are read past.
struct Value
{
    // Strings, real numbers and keywords such as true or null all become Other.
    enum Kind { Other, Number, Name, Ref, Array, Dict };
    Kind kind = Other;
    qint64 number = 0;
    int gen = 0;
    QByteArray name;
    QList<Value> items;
    QList<std::pair<QByteArray, Value>> entries;

    // The first entry wins when a key is repeated. Null when the key is missing, and also for a
    // value that is not a dictionary, since its entries are empty. The pointer is good only while
    // this Value lives.
    const Value* find(const char* key) const
    {
        for (const auto& [k, v] : entries)
            if (k == key)
                return &v;
        return nullptr;
    }
    bool isName(const char* n) const { return kind == Name && name == n; }
};

// A cursor over text it does not own. Each call of value that returns something has moved at least
// one character on, which is what ends the loops over arrays and dictionaries.
class Lexer
{
public:
    Lexer(QByteArrayView text, qsizetype at)
        : m_text(text)
        , m_at(at)
    { }

    qsizetype at() const { return m_at; }

    void skipWhite()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (isWhite(c)) {
                ++m_at;
            } else if (c == '%') {
                // A comment runs to the end of its line and counts as white space.
                while (m_at < m_text.size() && m_text[m_at] != '\n' && m_text[m_at] != '\r')
                    ++m_at;
            } else {
                return;
            }
        }
    }

    // A whole value; nullopt at the end of the text or on a stray closing
    // bracket.
    std::optional<Value> value(int nesting = 0)
    {
        skipWhite();
        // The nesting limit bounds the recursion, so a long run of open brackets cannot exhaust
        // the stack. The container that gets nullopt returns what it has read so far.
        if (m_at >= m_text.size() || nesting > kMaxValueNesting)
            return std::nullopt;
        const char c = m_text[m_at];
        Value v;
        if (c == '/') {
            ++m_at;
            const qsizetype start = m_at;
            while (m_at < m_text.size() && !isWhite(m_text[m_at]) && !isDelimiter(m_text[m_at]))
                ++m_at;
            v.kind = Value::Name;
            v.name = m_text.sliced(start, m_at - start).toByteArray();
            return v;
        }
        if (c == '[') {
            ++m_at;
            v.kind = Value::Array;
            for (;;) {
                skipWhite();
                if (m_at >= m_text.size())
                    return v;
                if (m_text[m_at] == ']') {
                    ++m_at;
                    return v;
                }
                std::optional<Value> item = value(nesting + 1);
                if (!item)
                    return v;
                v.items.append(std::move(*item));
            }
        }
        if (c == '<' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '<') {
            m_at += 2;
            v.kind = Value::Dict;
            for (;;) {
                skipWhite();
                if (m_at >= m_text.size())
                    return v;
                if (m_text[m_at] == '>') {
                    // A single > closes the dictionary too.
                    m_at += m_at + 1 < m_text.size() && m_text[m_at + 1] == '>' ? 2 : 1;
                    return v;
                }
                std::optional<Value> key = value(nesting + 1);
                if (!key)
                    return v;
                // Something other than a name in a key's place is dropped alone, and the next
                // value is tried as the key.
                if (key->kind != Value::Name)
                    continue;
                std::optional<Value> item = value(nesting + 1);
                if (!item)
                    return v;
                v.entries.append({key->name, std::move(*item)});
            }
        }
        if (c == '(') {
            // The opening bracket itself raises the depth to 1, so "(a(b)c)" goes 1, 2, 1, 0 and
            // ends at the last bracket. A bracket after a backslash is not counted.
            int depth = 0;
            while (m_at < m_text.size()) {
                const char s = m_text[m_at++];
                if (s == '\\')
                    ++m_at;
                else if (s == '(')
                    ++depth;
                else if (s == ')' && --depth == 0)
                    break;
            }
            return v;
        }
        if (c == '<') {
            while (m_at < m_text.size() && m_text[m_at] != '>')
                ++m_at;
            ++m_at;
            return v;
        }
        // Stepped over and returned as Other; without the step a caller's loop would meet the same
        // character for ever.
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') {
            ++m_at;
            return v;
        }
        // A number (perhaps the first of "n g R") or a keyword.
        const qsizetype start = m_at;
        // Delimiters have been dealt with above, so the word has at least one character.
        while (m_at < m_text.size() && !isWhite(m_text[m_at]) && !isDelimiter(m_text[m_at]))
            ++m_at;
        const QByteArrayView word = m_text.sliced(start, m_at - start);
        bool ok = false;
        const qint64 n = word.toLongLong(&ok);
        if (!ok)
            return v;
        v.kind = Value::Number;
        v.number = n;
        // "n g R" when two whole numbers and an R follow.
        const qsizetype back = m_at;
        // Looks ahead: "12 0 R" becomes one reference to object 12, while in "0 0 612" no R
        // follows the second number, so the cursor goes back to just behind the first.
        skipWhite();
        const qsizetype genStart = m_at;
        while (m_at < m_text.size() && isDigit(m_text[m_at]))
            ++m_at;
        // At most 7 digits, which fit an int.
        if (m_at > genStart && m_at - genStart < 8) {
            const int gen = m_text.sliced(genStart, m_at - genStart).toInt();
            skipWhite();
            // The R must stand alone: in "1 0 RG" it only begins a longer word, and the 1 stays a
            // plain number.
            if (m_at < m_text.size() && m_text[m_at] == 'R'
                && (m_at + 1 >= m_text.size() || isWhite(m_text[m_at + 1]) || isDelimiter(m_text[m_at + 1]))) {
                ++m_at;
                v.kind = Value::Ref;
                v.gen = gen;
                return v;
            }
        }
        m_at = back;
        return v;
    }

    // Moves past the word only when it comes next; otherwise just the white space before it is
    // consumed.
    bool keyword(const char* word)
    {
        skipWhite();
        const qsizetype n = qsizetype(std::strlen(word));
        if (m_text.sliced(m_at).startsWith(QByteArrayView(word, n))) {
            m_at += n;
            return true;
        }
        return false;
    }

private:
    QByteArrayView m_text;
    qsizetype m_at;
};

// Unpacks zlib data. Damaged or cut off input is not reported as such: whatever came out before
// the error is returned, and an empty array means that nothing usable did.
QByteArray inflate(QByteArrayView packed, qsizetype limit)
{
    QByteArray out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    // zlib counts its input in an unsigned int, so the size is limited before the cast.
    z.avail_in = uInt(std::min<qsizetype>(packed.size(), 0x7fffffff));
    char chunk[64 * 1024];
    int status = Z_OK;
    // The size is tested before each chunk, so the output can pass the limit by less than 64 KiB.
    while (status == Z_OK && out.size() < limit) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = ::inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return out.size() > limit ? QByteArray() : out;
}

// Where an object is: at an offset of the file, or at an offset of an
// unpacked object stream.
struct Place
{
    // -1 for the file itself, else an index into m_streams; offset and end count within that text.
    int stream = -1;
    qsizetype offset = 0;
    // Where the next object begins: no value of this one is read past it,
    // so that reading every object costs the file's size once, whatever
    // strings or brackets a made file leaves open.
    qsizetype end = 0;
};

class Reader
{
public:
    Reader(QByteArrayView file, const std::function<bool()>& cancelled)
        : m_file(file)
        , m_cancelled(cancelled)
    { }

    ZPdfPageTree::Shape run()
    {
        ZPdfPageTree::Shape shape;
        // The index comes first, because object finds nothing before m_places is filled.
        if (!index()) {
            shape.verdict = ZPdfPageTree::Verdict::Cancelled;
            return shape;
        }
        const std::optional<Value> trailer = trailerDictionary();
        if (!trailer)
            return shape;
        shape.encryption = encryption(*trailer);
        // Not null and a reference: trailerDictionary returns only dictionaries with such a /Root.
        const Value* root = trailer->find("Root");
        const std::optional<Value> catalog = object(root->number);
        // This points into catalog, which has to stay alive until the walk has its number.
        const Value* pages = catalog && catalog->kind == Value::Dict ? catalog->find("Pages") : nullptr;
        if (!pages || pages->kind != Value::Ref)
            return shape;
        // walk returns a Shape of its own, so the encryption is kept aside and put back
        // afterwards.
        const ZPdfPageTree::Encryption found = shape.encryption;
        shape = walk(pages->number);
        shape.encryption = found;
        return shape;
    }

private:
    // The callback is asked on every 4096th call, counted across the scan, the indexing and the
    // walk together. An empty callback means that nothing can stop the work.
    bool stopped() { return m_cancelled && (++m_polls % 4096) == 0 && m_cancelled(); }

    // Where each "n g obj" of the file begins, in order.
    bool findStarts(std::vector<std::pair<qint64, qsizetype>>& starts)
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype hit = m_file.sliced(from).indexOf(QByteArrayView("obj"));
            if (hit < 0)
                return true;
            const qsizetype at = from + hit;
            from = at + 3;
            if (stopped())
                return false;
            // Passes "obj" before white space or a delimiter, as in "obj<<", and skips longer
            // words such as "object".
            if (from < m_file.size() && !isWhite(m_file[from]) && !isDelimiter(m_file[from]))
                continue;
            // Back over " g " and "n".
            qsizetype p = at;
            const auto backOverWhite = [&] {
                qsizetype q = p;
                while (q > 0 && isWhite(m_file[q - 1]))
                    --q;
                const bool moved = q < p;
                p = q;
                return moved;
            };
            const auto backOverDigits = [&] {
                const qsizetype end = p;
                // At most 10 digits are taken. If more stand there, the character before p is a
                // digit and the test below refuses the match.
                while (p > 0 && isDigit(m_file[p - 1]) && end - p < 10)
                    --p;
                return p < end;
            };
            // Read backwards, for "12 0 obj" this goes over the space, the 0, the space and the
            // 12. "endobj" fails at the first step, as no white space comes before its "obj".
            if (!backOverWhite() || !backOverDigits() || !backOverWhite() || !backOverDigits())
                continue;
            if (p > 0 && !isWhite(m_file[p - 1]) && !isDelimiter(m_file[p - 1]))
                continue;
            // The number ends at the first white space.
            qsizetype e = p;
            while (e < at && isDigit(m_file[e]))
                ++e;
            bool ok = false;
            const qint64 n = m_file.sliced(p, e - p).toLongLong(&ok);
            if (!ok || n <= 0)
                continue;
            // The offset is the one just behind "obj", where the object's value begins.
            starts.push_back({n, from});
        }
    }

    // Every "n g obj" of the file, in order, later ones winning, and the
    // objects of each object stream found on the way.
    bool index()
    {
        std::vector<std::pair<qint64, qsizetype>> starts;
        if (!findStarts(starts))
            return false;
        for (size_t i = 0; i < starts.size(); ++i) {
            if (stopped())
                return false;
            // The end is just behind the next object's "obj", so the text of this one includes
            // that header but nothing of the next value.
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1].second : m_file.size();
            const Place place{-1, starts[i].second, end};
            // Inserting replaces an earlier place of the same number, and so do the objects of a
            // stream, which are added at their stream's turn. File order therefore decides which
            // version of an object counts.
            m_places.insert(starts[i].first, place);
            indexObjectStream(place);
        }
        return true;
    }

    // When the object at `offset` is an object stream we can unpack, the
    // objects in it.
    void indexObjectStream(const Place& place)
    {
        Lexer lexer(m_file.first(place.end), place.offset);
        const std::optional<Value> dict = lexer.value();
        if (!dict || dict->kind != Value::Dict)
            return;
        const Value* type = dict->find("Type");
        if (!type || !type->isName("ObjStm"))
            return;
        const Value* filter = dict->find("Filter");
        const bool flate = filter
            && (filter->isName("FlateDecode")
                || (filter->kind == Value::Array && filter->items.size() == 1
                    && filter->items[0].isName("FlateDecode")));
        // A stream packed in another way, or with decoding parameters, adds no objects. If the
        // walk then needs one that is found nowhere else, its verdict is Unknown.
        if (filter && !flate)
            return;
        if (dict->find("DecodeParms"))
            return;
        const Value* count = dict->find("N");
        const Value* first = dict->find("First");
        if (!count || count->kind != Value::Number || !first || first->kind != Value::Number || count->number < 0
            || first->number < 0)
            return;
        if (!lexer.keyword("stream"))
            return;
        qsizetype start = lexer.at();
        // The data begins after one line end, which may be CR LF, LF or CR.
        if (start < m_file.size() && m_file[start] == '\r')
            ++start;
        if (start < m_file.size() && m_file[start] == '\n')
            ++start;
        // Its length as it says, else up to "endstream" before the next
        // object.
        const Value* length = dict->find("Length");
        qsizetype size = -1;
        // A /Length given by reference is not looked up: it is no Number, so the search for
        // "endstream" is used instead.
        if (length && length->kind == Value::Number && length->number >= 0 && length->number <= m_file.size() - start)
            size = qsizetype(length->number);
        else if (start <= place.end)
            size = m_file.sliced(start, place.end - start).indexOf(QByteArrayView("endstream"));
        if (size < 0)
            return;
        const QByteArrayView raw = m_file.sliced(start, size);
        QByteArray unpacked;
        if (flate) {
            // Unfiltered streams are added to m_unpacked as well, so it may already be past the
            // total; this test keeps the difference below positive.
            if (m_unpacked >= kMaxUnpackedTotal)
                return;
            unpacked = inflate(raw, std::min(kMaxUnpackedStream, kMaxUnpackedTotal - m_unpacked));
        } else {
            unpacked = raw.toByteArray();
        }
        if (unpacked.isEmpty())
            return;
        m_unpacked += unpacked.size();
        // Places hold this index and not a pointer, as the vector may move its elements when it
        // grows.
        const int stream = int(m_streams.size());
        m_streams.push_back(unpacked);
        const qsizetype firstAt = qsizetype(std::min<qint64>(first->number, unpacked.size()));
        // The header holds pairs of object number and offset, counted from /First. With /First 10,
        // "5 0 7 20" puts object 5 at 10 and object 7 at 30.
        Lexer header(QByteArrayView(unpacked).first(firstAt), 0);
        std::vector<std::pair<qint64, qsizetype>> packed;
        for (qint64 i = 0; i < count->number && i < 1000000; ++i) {
            const std::optional<Value> n = header.value();
            const std::optional<Value> at = header.value();
            // The first bad pair ends the reading; the pairs before it are kept.
            if (!n || !at || n->kind != Value::Number || at->kind != Value::Number || n->number <= 0 || at->number < 0
                || at->number >= unpacked.size() - firstAt)
                break;
            packed.push_back({n->number, firstAt + qsizetype(at->number)});
        }
        // Each ends where the next of the stream begins.
        std::vector<qsizetype> begins;
        begins.reserve(packed.size());
        for (const auto& entry : packed)
            begins.push_back(entry.second);
        // The header need not list its objects by offset, so the begins are sorted to find each
        // one's neighbour.
        std::sort(begins.begin(), begins.end());
        for (const auto& [n, at] : packed) {
            // The first begin strictly greater than its own: in the example object 5 ends at 30
            // and object 7 at the end of the stream. Two numbers with the same offset get the same
            // end.
            const auto next = std::upper_bound(begins.cbegin(), begins.cend(), at);
            m_places.insert(n, Place{stream, at, next == begins.cend() ? unpacked.size() : *next});
        }
    }

    // The trailer's /Encrypt, directly or by reference. One that names an
    // object not there, or not a dictionary, is ignored as both readers
    // ignore it.
    ZPdfPageTree::Encryption encryption(const Value& trailer)
    {
        const Value* encrypt = trailer.find("Encrypt");
        // Declared out here because encrypt may point into it until the end of the method.
        std::optional<Value> named;
        if (encrypt && encrypt->kind == Value::Ref) {
            named = object(encrypt->number);
            encrypt = named ? &*named : nullptr;
        }
        if (!encrypt || encrypt->kind != Value::Dict)
            return ZPdfPageTree::Encryption::None;
        const Value* filter = encrypt->find("Filter");
        return filter && filter->isName("Standard") ? ZPdfPageTree::Encryption::Standard
                                                    : ZPdfPageTree::Encryption::Other;
    }

    // The last trailer (or cross-reference stream) dictionary that names a
    // root.
    std::optional<Value> trailerDictionary()
    {
        // The last trailer's (or cross-reference stream's) /Root.
        const qsizetype trailer = m_file.lastIndexOf(QByteArrayView("trailer"));
        // Tried first; the cross-reference streams below are searched only when this gives no
        // dictionary with a /Root reference.
        if (trailer >= 0) {
            Lexer lexer(m_file.first(std::min(m_file.size(), trailer + 7 + kMaxDictionary)), trailer + 7);
            std::optional<Value> dict = lexer.value();
            const Value* root = dict && dict->kind == Value::Dict ? dict->find("Root") : nullptr;
            if (root && root->kind == Value::Ref)
                return dict;
        }
        // The last few cross-reference streams, each read no further than its
        // dictionary can reach.
        qsizetype from = m_file.size();
        for (int tries = 0; tries < 16 && from > 0; ++tries) {
            const qsizetype at = m_file.first(from).lastIndexOf(QByteArrayView("/XRef"));
            if (at < 0)
                break;
            // The next try searches only before this hit, so each try moves towards the start of
            // the file.
            from = at;
            // "/XRef" stands inside the dictionary, so the value to parse begins behind the
            // nearest "obj" before it.
            const qsizetype open = m_file.first(at).lastIndexOf(QByteArrayView("obj"));
            if (open < 0)
                break;
            Lexer lexer(m_file.first(std::min(m_file.size(), open + 3 + kMaxDictionary)), open + 3);
            std::optional<Value> dict = lexer.value();
            const Value* root = dict && dict->kind == Value::Dict ? dict->find("Root") : nullptr;
            if (root && root->kind == Value::Ref)
                return dict;
        }
        return std::nullopt;
    }

    // Finds the object by its number alone; the generation is not compared. The result owns its
    // names and lists, so it does not depend on the text it was read from.
    std::optional<Value> object(qint64 number)
    {
        const auto it = m_places.constFind(number);
        if (it == m_places.constEnd())
            return std::nullopt;
        const QByteArrayView text = it->stream < 0 ? m_file : QByteArrayView(m_streams[size_t(it->stream)]);
        Lexer lexer(text.first(std::min(it->end, text.size())), it->offset);
        return lexer.value();
    }

    // Goes depth first with a list instead of recursion, so a deep tree uses no call stack. Pages
    // and depth are counted as nodes are met; /Count is not read. When a limit is passed the walk
    // stops, and the figures are those reached so far.
    ZPdfPageTree::Shape walk(qint64 rootPages)
    {
        ZPdfPageTree::Shape shape;
        shape.verdict = ZPdfPageTree::Verdict::Sound;
        struct Step
        {
            qint64 number;
            int depth;
        };
        std::vector<Step> todo{{rootPages, 0}};
        QSet<qint64> seen;
        while (!todo.empty()) {
            if (stopped()) {
                shape.verdict = ZPdfPageTree::Verdict::Cancelled;
                return shape;
            }
            const Step step = todo.back();
            todo.pop_back();
            // A node met again is a loop or a shared subtree; other readers
            // refuse those, this one only measures.
            if (seen.contains(step.number))
                continue;
            // Marked before its children are pushed, so a node that names itself or a parent is
            // skipped when it comes up again and the walk ends.
            seen.insert(step.number);
            const std::optional<Value> node = object(step.number);
            // A node that is missing or not a dictionary leaves the tree unmeasured.
            if (!node || node->kind != Value::Dict) {
                shape.verdict = ZPdfPageTree::Verdict::Unknown;
                return shape;
            }
            const Value* type = node->find("Type");
            const Value* kids = node->find("Kids");
            // A node with no usable /Type is judged by its /Kids: without them it is a page. One
            // that says Page is a page even if it has /Kids.
            if ((type && type->isName("Page")) || (!kids && !(type && type->isName("Pages")))) {
                if (++shape.pages > ZPdfPageTree::kMaxPages) {
                    shape.verdict = ZPdfPageTree::Verdict::TooManyPages;
                    return shape;
                }
                continue;
            }
            // Only inner nodes add depth: a root whose children are all pages has depth 1.
            const int depth = step.depth + 1;
            shape.depth = std::max(shape.depth, depth);
            if (depth > ZPdfPageTree::kMaxDepth) {
                shape.verdict = ZPdfPageTree::Verdict::TooDeep;
                return shape;
            }
            // Holds the referenced array while kids points into it.
            std::optional<Value> array;
            if (kids && kids->kind == Value::Ref) {
                array = object(kids->number);
                kids = array ? &*array : nullptr;
            }
            if (!kids)
                continue;
            // The referenced object was itself a reference; its target is taken as a single child
            // node.
            if (kids->kind == Value::Ref) {
                todo.push_back({kids->number, depth});
                continue;
            }
            // Pushed last first, so pages are met in their order.
            for (auto it = kids->items.crbegin(); it != kids->items.crend(); ++it)
                if (it->kind == Value::Ref)
                    todo.push_back({it->number, depth});
        }
        return shape;
    }

    // A view only: the bytes belong to the caller and must outlive the Reader.
    QByteArrayView m_file;
    // Held by reference, so the function must also outlive the Reader.
    const std::function<bool()>& m_cancelled;
    QHash<qint64, Place> m_places;
    std::vector<QByteArray> m_streams;
    // Bytes kept from all object streams so far, measured against kMaxUnpackedTotal.
    qsizetype m_unpacked = 0;
    quint64 m_polls = 0;
};

} // namespace

ZPdfPageTree::Shape ZPdfPageTree::measure(QByteArrayView bytes, const std::function<bool()>& cancelled)
{
    // The Reader lives only for this call, so the index and the unpacked streams are freed on
    // return and nothing is shared between calls.
    return Reader(bytes, cancelled).run();
}
