/*
 * Maps a document's chapters to epub URLs and back, and measures its text so that a reading
 * position can be given as a location. buildSpineLengths takes each chapter's path and bytes from
 * the subclass, counts them with countTextChars and stores the results, which the location methods
 * then add up. It has to run after the spine is filled; until then those methods answer 1. The
 * count is made on UTF-8 bytes or on decoded text, by the same rules.
 */
#include "ZReaderDocument.h"

#include "ZLogging.h"

#include <QHash>
#include <QMimeDatabase>

#include <cmath>
#include <cstring>
#include <limits>

QString ZReaderDocument::mimeTypeFor(const QString& bookPath, const QByteArray& bytes) const
{
    return QMimeDatabase().mimeTypeForFileNameAndData(bookPath, bytes).name();
}

bool ZReaderDocument::pagesAreStyled() const
{
    return false;
}

QUrl ZReaderDocument::urlForPath(const QString& bookPath, const QString& fragment) const
{
    QUrl url;
    url.setScheme(QStringLiteral("epub"));
    url.setHost(host, QUrl::DecodedMode);
    // Decoded mode takes the path literally: a '#' or '?' in a file name is escaped and does not
    // start a fragment or a query.
    url.setPath(QLatin1Char('/') + bookPath, QUrl::DecodedMode);
    if (!fragment.isEmpty())
        url.setFragment(fragment, QUrl::TolerantMode);
    return url;
}

QUrl ZReaderDocument::urlForSpineIndex(int index) const
{
    const QString path = spineItemPath(index);
    // An item without a path gives an empty URL, not one that names the root.
    return path.isEmpty() ? QUrl() : urlForPath(path, QString());
}

QString ZReaderDocument::bookPathForUrl(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

// The fragment plays no part, so a link into the middle of a chapter still finds it. A file listed
// twice gives its first index.
int ZReaderDocument::spineIndexForUrl(const QUrl& url) const
{
    if (url.scheme() != QLatin1String("epub"))
        return -1;
    const QString path = bookPathForUrl(url);
    for (int i = 0; i < spine.size(); ++i) {
        if (spineItemPath(i) == path)
            return i;
    }
    return -1;
}

// Rounds up, and an empty text is still one location: 0 and 150 characters give 1, 151 gives 2.
static int locationsFor(qint64 chars)
{
    return int(qMax<qint64>(1, (chars + 149) / 150));
}

int ZReaderDocument::totalLocations() const
{
    return locationsFor(totalChars);
}

// Adds the chapters before this one and the read share of it: with lengths 300 and 600, index 1
// and fraction 0.5 make 600 characters, location 4. A negative index gives 1, one past the end
// counts the whole spine. The fraction is not clamped and has to be within 0 to 1.
int ZReaderDocument::locationAt(int spineIndex, double fraction) const
{
    qint64 chars = 0;
    const int end = qMin<qsizetype>(qMax(spineIndex, 0), spineLengths.size());
    for (int i = 0; i < end; ++i)
        chars += spineLengths[i];
    if (spineIndex >= 0 && spineIndex < spineLengths.size())
        chars += qint64(std::round(fraction * spineLengths[spineIndex]));
    return locationsFor(chars);
}

// Each chapter rounds up by itself, so the results need not add up to totalLocations: two chapters
// of 10 characters give 1 each, and so does the book.
int ZReaderDocument::chapterLocations(int spineIndex) const
{
    if (spineIndex < 0 || spineIndex >= spineLengths.size())
        return 1;
    return locationsFor(spineLengths[spineIndex]);
}

// host and dark stay, as they belong to how the document is shown and not to its content.
void ZReaderDocument::clearDocument()
{
    title.clear();
    creator.clear();
    language.clear();
    identifier.clear();
    spine.clear();
    toc.clear();
    spineLengths.clear();
    totalChars = 0;
    readableChapters = 0;
}

void ZReaderDocument::buildSpineLengths()
{
    // One entry per spine item, readable or not, so a spine index fits both lists.
    spineLengths = QList<int>(spine.size(), 0);
    totalChars = 0;
    readableChapters = 0;
    // A spine may name one file many times: it is read and counted once.
    // Reading stops at a total, so a small archive of files that inflate a
    // thousandfold cannot hold the open for minutes.
    QHash<QString, int> counted; // path to length, -1 for unreadable
    qint64 bytesRead = 0;
    for (int i = 0; i < spine.size(); ++i) {
        const QString path = spineItemPath(i);
        if (path.isEmpty())
            continue;
        auto known = counted.constFind(path);
        if (known == counted.constEnd()) {
            int length = 0;
            // Tested before the read, so the file that crosses the limit is still counted whole.
            // Later ones are not opened and get 0, which passes for readable.
            if (bytesRead < MaxCountedBytes) {
                QByteArray bytes;
                length = readFile(path, bytes) ? countTextChars(bytes) : -1;
                bytesRead += bytes.size();
            }
            known = counted.insert(path, length);
        }
        // An unreadable chapter keeps length 0. A repeated file adds its stored count again at
        // each place it has in the spine.
        if (*known < 0)
            continue;
        ++readableChapters;
        spineLengths[i] = *known;
        // Summed in 64 bits and capped, so a huge book cannot wrap to a negative total.
        totalChars = int(qMin<qint64>(qint64(totalChars) + *known, std::numeric_limits<int>::max()));
    }
    if (bytesRead >= MaxCountedBytes)
        qCWarning(lcEpub).noquote() << "Counted the first" << bytesRead << "bytes of the chapters of" << title
                                    << "- the rest count no characters";
}

namespace {

// The ASCII part has to match class 1 of ByteClasses, or the two scans would count the same text
// differently.
bool isCountedSpaceUnit(char16_t u)
{
    if ((u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0)
        return true;
    return u >= 0x80 && QChar(u).isSpace();
}

// Byte classes of the scan: 0 a character counted as it is, 1 ASCII white
// space, 2 a byte that needs a closer look ("<", "&", anything past ASCII).
struct ByteClasses
{
    uchar of[256];
    constexpr ByteClasses()
        : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c >= 0x80 || c == '<' || c == '&' ? 2 : ((c >= 9 && c <= 13) || c == 32 ? 1 : 0);
    }
};
constexpr ByteClasses kByteClasses;

// Folds ASCII letters only. The word has to be lower case, and the caller makes sure that `length`
// bytes can be read.
bool startsWithNoCase(const char* at, const char* lowerWord, qsizetype length)
{
    for (qsizetype k = 0; k < length; ++k) {
        char c = at[k];
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        if (c != lowerWord[k])
            return false;
    }
    return true;
}

// The same scan over UTF-16 units, for pages that are not valid UTF-8: the
// decoder's replacement characters then count as the units they become.
int countDecodedUnits(const QByteArray& page)
{
    const QString text = QString::fromUtf8(page);
    const qsizetype n = text.size();
    bool inTag = false;
    bool inRaw = false;
    bool afterSpace = true;
    int count = 0;
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = units[i];
        // Tested before inTag, which is set along with it, so a '>' inside a script does not bring
        // the scan back to text.
        if (inRaw) {
            if (c == QLatin1Char('<') && i + 8 < n) {
                const QStringView head = QStringView(text).mid(i, 9);
                if (head.startsWith(QLatin1String("</script"), Qt::CaseInsensitive)
                    || head.startsWith(QLatin1String("</style"), Qt::CaseInsensitive)) {
                    inRaw = false;
                    inTag = true;
                }
            }
        } else if (inTag) {
            if (c == QLatin1Char('>'))
                inTag = false;
        } else if (c == QLatin1Char('&')) {
            ++count;
            afterSpace = false;
            qsizetype j = i + 1;
            while (j < n && text.at(j) != QLatin1Char(';') && text.at(j) != QLatin1Char('<'))
                ++j;
            if (j >= n)
                break;
            // Stopping one short of a '<' lets the loop's ++i land on it, so the tag is still
            // seen.
            i = text.at(j) == QLatin1Char(';') ? j : j - 1;
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            if (i + 6 < n) {
                const QStringView name = QStringView(text).mid(i + 1, 6);
                if (name.startsWith(QLatin1String("script"), Qt::CaseInsensitive)
                    || name.startsWith(QLatin1String("style"), Qt::CaseInsensitive))
                    inRaw = true;
            }
        } else if (isCountedSpaceUnit(c.unicode())) {
            if (!afterSpace)
                ++count;
            afterSpace = true;
        } else {
            ++count;
            afterSpace = false;
        }
    }
    return count;
}

} // namespace

// Markup counts nothing, an entity one, a run of white space one, and none at the start: "Hi &amp;
// you" gives 8. A rule changed here has to change in countDecodedUnits too.
int ZReaderDocument::countTextChars(const QByteArray& page)
{
    // Valid UTF-8 is scanned as bytes: markup is ASCII, so tags, entities and
    // raw text are found without decoding, and only characters past ASCII
    // are decoded to tell spaces apart. A character outside the basic plane
    // counts two, as its two UTF-16 units would.
    if (!QByteArrayView(page).isValidUtf8())
        return countDecodedUnits(page);
    const char* const p = page.constData();
    const qsizetype n = page.size();
    bool afterSpace = true;
    int count = 0;
    qsizetype i = 0;
    while (i < n) {
        // Runs of plain ASCII text, the bulk of a page, without branches: a
        // character counts unless it is a space after a space.
        uchar after = afterSpace ? 1 : 0;
        for (; i < n; ++i) {
            const uchar k = kByteClasses.of[uchar(p[i])];
            if (k > 1)
                break;
            // Both values are 0 or 1, so only a space after a space adds 0: "a", two spaces and
            // "b" add 1, 1, 0 and 1.
            count += 1 - (k & after);
            after = k;
        }
        afterSpace = after != 0;
        if (i >= n)
            break;
        const uchar c = uchar(p[i]);
        if (c == '<') {
            // A tag: skip to its ">"; script and style skip to their end tag.
            bool raw = false;
            if (i + 6 < n)
                raw = startsWithNoCase(p + i + 1, "script", 6) || startsWithNoCase(p + i + 1, "style", 5);
            qsizetype j = i + 1;
            if (raw) {
                for (;;) {
                    const void* lt = std::memchr(p + j, '<', size_t(n - j));
                    if (!lt) {
                        j = n;
                        break;
                    }
                    j = static_cast<const char*>(lt) - p;
                    // A '<' that opens neither end tag is script or style content; the search goes
                    // on behind it.
                    if (j + 8 < n && (startsWithNoCase(p + j, "</script", 8) || startsWithNoCase(p + j, "</style", 7)))
                        break;
                    ++j;
                }
                if (j >= n)
                    break;
                ++j;
            }
            // afterSpace is left alone, so spaces on both sides of a tag count as one run. Without
            // a '>' the rest of the page is an unfinished tag and counts nothing.
            const void* gt = std::memchr(p + j, '>', size_t(n - j));
            if (!gt)
                break;
            i = static_cast<const char*>(gt) - p + 1;
        } else if (c == '&') {
            ++count;
            afterSpace = false;
            qsizetype j = i + 1;
            while (j < n && p[j] != ';' && p[j] != '<')
                ++j;
            if (j >= n)
                break;
            i = p[j] == ';' ? j + 1 : j;
        } else if (c >= 0xF0) {
            count += 2;
            afterSpace = false;
            i += 4;
        } else {
            char16_t u;
            if (c >= 0xE0) {
                // Valid UTF-8 was checked at the top, so the trailing bytes are there to read. E3
                // 80 80 becomes 0x3000, a wide space, and in the branch below C2 A0 becomes 0xA0.
                u = char16_t(((c & 0x0F) << 12) | ((uchar(p[i + 1]) & 0x3F) << 6) | (uchar(p[i + 2]) & 0x3F));
                i += 3;
            } else {
                u = char16_t(((c & 0x1F) << 6) | (uchar(p[i + 1]) & 0x3F));
                i += 2;
            }
            if (isCountedSpaceUnit(u)) {
                if (!afterSpace)
                    ++count;
                afterSpace = true;
            } else {
                ++count;
                afterSpace = false;
            }
        }
    }
    return count;
}
