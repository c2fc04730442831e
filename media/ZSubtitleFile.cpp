// Sidecar subtitles. Decoding looks only at the first 512 bytes to guess the
// encoding; parsing is one pass over the lines; textAt is a binary search
// bounded by the longest cue, so it costs almost nothing per position change.
#include "ZSubtitleFile.h"
#include "ZLanguageNames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>

#include <algorithm>
#include <limits>

namespace ZSubtitleFile {

namespace {

constexpr int EncodingProbeBytes = 512;
// Shorter data is not tested for UTF-16 without a byte order mark, as a few zero bytes prove
// little.
constexpr int MinUtf16Bytes = 8;
// Hours beyond this cannot come from a real subtitle and would overflow the
// millisecond count.
constexpr qint64 MaxHours = 1'000'000;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; its five undefined
// bytes keep their Latin-1 (control) meaning.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character, so the string can be sized up front and left
// uninitialized until the loop fills it.
QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would turn negative and
        // miss the table range.
        const uchar b = uchar(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Hours and fraction are optional, and the fraction may follow a comma, as in SRT, or a dot, as in
// WebVTT. The pattern is not anchored, so cue settings after the end time do no harm.
const QRegularExpression& timeExpression()
{
    static const QRegularExpression expression(QStringLiteral("(?:(\\d+):)?(\\d{1,2}):(\\d{1,2})(?:[,.](\\d{1,3}))?"));
    return expression;
}

// Reads the first time found in the text; "01:02:03,5" gives 3600000 + 120000 + 3000 + 500 =
// 3723500. On failure *ms is left untouched.
bool parseTime(QStringView text, qint64* ms)
{
    const QRegularExpressionMatch match = timeExpression().match(text);
    if (!match.hasMatch())
        return false;
    qint64 hours = 0;
    if (match.hasCaptured(1)) {
        bool ok = false;
        hours = match.capturedView(1).toLongLong(&ok);
        if (!ok || hours > MaxHours)
            return false;
    }
    // The digits are decimals of a second, so they are padded on the right: "5" means 500 ms, "05"
    // means 50 ms and a missing fraction means 0.
    QString fraction = match.captured(4);
    while (fraction.size() < 3)
        fraction.append(QLatin1Char('0'));
    *ms = hours * 3'600'000 + match.capturedView(2).toLongLong() * 60'000 + match.capturedView(3).toLongLong() * 1000
        + fraction.toLongLong();
    return true;
}

bool isAllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The cue that parse() is collecting. The times and lines count only while inCue is set.
struct Building
{
    qint64 start = 0;
    qint64 end = 0;
    QStringList lines;
    bool inCue = false;
};

// Reduces the raw lines of a cue to plain text. Tags are removed before entities are decoded, so
// an escaped "&lt;b&gt;" survives as visible text. Lines left blank are dropped, so a cue made
// only of markup comes out empty.
QString cleanText(const QStringList& lines)
{
    static const QRegularExpression overrideBlock(QStringLiteral("\\{\\\\[^}]*\\}"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\\N"), QLatin1String("\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    if (text.contains(QLatin1Char('{')))
        text.remove(overrideBlock);
    if (text.contains(QLatin1Char('<')))
        text.remove(tag);
    if (text.contains(QLatin1Char('&'))) {
        text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&#39;"), QLatin1String("'"));
        text.remove(QLatin1String("&lrm;"));
        text.remove(QLatin1String("&rlm;"));
        // Has to come last: "&amp;lt;" must end as the text "&lt;" and not be decoded a second
        // time into "<".
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    QStringList kept;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            kept.append(line.toString());
    }
    return kept.join(QLatin1Char('\n'));
}

// Closes the open cue, if there is one, and keeps it only when it has text and ends after it
// starts. Calling it with no open cue is harmless, which lets parse() call it at each blank line.
void finishCue(Building& cue, QList<Cue>& out)
{
    if (cue.inCue) {
        QString text = cleanText(cue.lines);
        if (!text.isEmpty() && cue.start < cue.end)
            out.append(Cue{cue.start, cue.end, std::move(text)});
    }
    cue.inCue = false;
    cue.lines.clear();
}

// AnyLanguage stands for an unknown language here and gives an empty name, which matchSidecar()
// tests for.
QString englishName(QLocale::Language language)
{
    return language == QLocale::AnyLanguage ? QString() : QLocale::languageToString(language);
}

// Short tokens that start with a digit, such as "2" or "01", are kept out of the label; "1080p" is
// too long to count.
bool digitLed(const QString& token)
{
    return !token.isEmpty() && token.size() <= 3 && token.at(0) >= u'0' && token.at(0) <= u'9';
}

// Adds the matching subtitles of one folder, in name order. The set of absolute paths is shared
// between calls, so a file reached twice is listed once.
void scanFolder(const QString& folder, const QString& base, bool acceptAny, const QStringList& otherBases,
    QSet<QString>& taken, QList<Sidecar>& out)
{
    const QDir dir(folder);
    const QStringList names
        = dir.entryList({QStringLiteral("*.srt"), QStringLiteral("*.vtt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (taken.contains(path))
            continue;
        Sidecar sidecar;
        if (matchSidecar(base, name, acceptAny, &sidecar, otherBases)) {
            // Replaces the bare file name that matchSidecar() stored.
            sidecar.path = path;
            taken.insert(path);
            out.append(sidecar);
        }
    }
}

} // namespace

// Sorts by start time, which the binary search in textAt() depends on, and records the longest cue
// to bound its walk back. The sort is stable, so cues that start together are shown in file order.
Track::Track(QList<Cue> list)
    : cues(std::move(list))
{
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    for (const Cue& cue : cues)
        longest = std::max(longest, cue.end - cue.start);
}

// Finds the first cue that starts after ms, then walks back over those that could still be
// showing. With a longest cue of 4000 and ms at 10000, the walk stops at starts before 6000, since
// such a cue has ended by then.
QString Track::textAt(qint64 ms) const
{
    const auto after = std::upper_bound(
        cues.begin(), cues.end(), ms, [](qint64 value, const Cue& cue) { return value < cue.start; });
    // Guards the subtraction against overflow when ms is near the lowest value.
    const qint64 earliest
        = ms < std::numeric_limits<qint64>::min() + longest ? std::numeric_limits<qint64>::min() : ms - longest;
    auto first = after;
    while (first != cues.begin() && std::prev(first)->start >= earliest)
        --first;
    QString text;
    for (auto it = first; it != after; ++it) {
        // The end is exclusive, so of two back-to-back cues only the second shows at the shared
        // moment. Cues that do overlap are joined by a line break.
        if (ms < it->end) {
            if (!text.isEmpty())
                text.append(QLatin1Char('\n'));
            text.append(it->text);
        }
    }
    return text;
}

// Tries the surest evidence first: a byte order mark, then the pattern of zero bytes, then valid
// UTF-8. Windows-1252 comes last because that conversion accepts every byte and could not rule
// itself out.
QString decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    // Rounded down to an even count, so that even and odd offsets are sampled equally often; 101
    // bytes give a probe of 100.
    const qsizetype probe = std::min<qsizetype>(bytes.size() & ~qsizetype(1), EncodingProbeBytes);
    int evenZeros = 0;
    int oddZeros = 0;
    for (qsizetype i = 0; i < probe; ++i) {
        if (bytes[i] == '\0')
            (i % 2 == 0 ? evenZeros : oddZeros)++;
    }
    // Latin text in UTF-16 has a zero in nearly every high byte, which sits at odd offsets in
    // little endian and at even ones in big endian. For a full probe of 512 bytes, more than 85
    // zeros on one side are needed.
    if (bytes.size() >= MinUtf16Bytes && (evenZeros > probe / 6 || oddZeros > probe / 6)) {
        QStringDecoder decoder(oddZeros > evenZeros ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

// A timing line opens a cue, and a blank line or the next timing line closes it. Text outside an
// open cue, such as a counter or the WEBVTT header, is ignored.
QList<Cue> parse(const QString& text)
{
    QList<Cue> out;
    Building cue;
    const QStringView all(text);
    qsizetype pos = 0;
    const qsizetype size = all.size();
    // Each round moves pos at least one past the line's end, so the loop ends even on empty text,
    // after a single empty line.
    while (pos <= size) {
        qsizetype end = pos;
        while (end < size && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = all.mid(pos, end - pos);
        // A CR LF pair counts as one break. Taken as two, it would add a blank line after each
        // line and close the cue before its text.
        if (end < size && all[end] == u'\r' && end + 1 < size && all[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;

        const qsizetype arrow = line.indexOf(QLatin1String("-->"));
        qint64 start = 0;
        qint64 stop = 0;
        // Both times must parse; otherwise a line with an arrow is treated as ordinary text.
        if (arrow >= 0 && parseTime(line.left(arrow), &start) && parseTime(line.mid(arrow + 3), &stop)) {
            // Without a blank line between cues, the next cue's counter has already been collected
            // as text. After "Hello" and "2", a timing line removes the "2" before the cue is
            // closed.
            if (cue.inCue && !cue.lines.isEmpty() && isAllDigits(QStringView(cue.lines.last()).trimmed()))
                cue.lines.removeLast();
            finishCue(cue, out);
            cue.start = start;
            cue.end = stop;
            cue.inCue = true;
            continue;
        }
        if (line.trimmed().isEmpty())
            finishCue(cue, out);
        else if (cue.inCue)
            cue.lines.append(line.toString());
    }
    // The last cue may end with the text, without a blank line to close it.
    finishCue(cue, out);
    return out;
}

// A file that cannot be opened or is over the cap gives an empty track, the same as a file without
// cues.
Track load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return Track();
    // Read one byte past the cap so a file that grew after the size check
    // is still refused.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return Track();
    return Track(parse(decode(bytes)));
}

// Tries two-letter and three-letter ISO 639 codes first, then the table of language names. Tokens
// of one letter, and words found in neither, give AnyLanguage.
QLocale::Language languageFromToken(const QString& token)
{
    const QString word = token.trimmed().toLower();
    if (word.size() < 2)
        return QLocale::AnyLanguage;
    QLocale::Language language = QLocale::AnyLanguage;
    if (word.size() == 2)
        language = QLocale::codeToLanguage(word, QLocale::ISO639Part1);
    else if (word.size() == 3)
        language = QLocale::codeToLanguage(word, QLocale::ISO639Part2);
    if (language != QLocale::AnyLanguage && language != QLocale::C)
        return language;
    // The word is in lower case by now, so the table's keys have to be as well.
    return languageNameTable().value(word, QLocale::AnyLanguage);
}

// Decides whether a file belongs to the video and reads its label from the rest of the name. For
// the video "Film", "Film.en.forced.srt" leaves "en.forced" and gets the label "English (Forced,
// .srt)". On a false result *out is untouched, and out may be null if only the answer matters.
bool matchSidecar(
    const QString& videoBase, const QString& fileName, bool acceptAny, Sidecar* out, const QStringList& otherVideoBases)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot + 1).toLower();
    if (suffix != QLatin1String("srt") && suffix != QLatin1String("vtt"))
        return false;
    const QString base = fileName.left(dot);

    // The name must equal the video's or go on with a dot, so "Film2.srt" does not belong to
    // "Film".
    const auto namedAfter = [&base](const QString& video) {
        return base.compare(video, Qt::CaseInsensitive) == 0
            || (base.size() > video.size() && base.startsWith(video, Qt::CaseInsensitive)
                && base.at(video.size()) == QLatin1Char('.'));
    };
    QString rest;
    if (namedAfter(videoBase)) {
        // The longest matching video name wins: beside a video "Film.Part2", the file
        // "Film.Part2.en.srt" is not taken for "Film".
        for (const QString& other : otherVideoBases) {
            if (other.size() > videoBase.size() && namedAfter(other))
                return false;
        }
        // The extra 1 skips the dot. When the names are equal there is no dot, and the minimum
        // leaves an empty rest.
        rest = base.mid(std::min(base.size(), videoBase.size() + 1));
    } else if (acceptAny) {
        rest = base;
    } else {
        return false;
    }

    static const QRegularExpression separators(QStringLiteral("[._\\-\\s\\[\\]()]+"));
    QLocale::Language language = QLocale::AnyLanguage;
    bool forced = false;
    bool sdh = false;
    QStringList words;
    for (const QString& token : rest.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = token.toLower();
        if (lower == QLatin1String("cc") || lower == QLatin1String("sdh")) {
            sdh = true;
            continue;
        }
        // "hi" is also the code for Hindi, so it means hearing impaired only after a language was
        // found: "Film.en.hi" is English SDH, while "Film.hi" is Hindi.
        if (lower == QLatin1String("hi") && language != QLocale::AnyLanguage) {
            sdh = true;
            continue;
        }
        if (lower == QLatin1String("forced") || lower == QLatin1String("foreign")) {
            forced = true;
            continue;
        }
        // Only the first language counts; later tokens are kept as plain words.
        if (language == QLocale::AnyLanguage) {
            const QLocale::Language found = languageFromToken(token);
            if (found != QLocale::AnyLanguage) {
                language = found;
                continue;
            }
        }
        if (!digitLed(token))
            words.append(token);
    }

    // The leftover words name the track only when no language was recognised, and the generic name
    // is used when there are none either.
    QString name = englishName(language);
    if (name.isEmpty())
        name = words.join(QLatin1Char(' '));
    if (name.isEmpty())
        name = QStringLiteral("Subtitles");
    QStringList tags;
    if (forced)
        tags.append(QStringLiteral("Forced"));
    if (sdh)
        tags.append(QStringLiteral("SDH"));
    tags.append(QLatin1Char('.') + suffix);
    if (out) {
        out->path = fileName;
        out->language = language;
        out->forced = forced;
        out->sdh = sdh;
        out->label = name + QStringLiteral(" (") + tags.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return true;
}

// Known languages come first, by name, then plain tracks before forced ones and those without SDH
// before those with it. Equal entries must give false in both directions, as the sort requires.
bool sidecarComesBefore(const Sidecar& a, const Sidecar& b)
{
    const bool aKnown = a.language != QLocale::AnyLanguage;
    const bool bKnown = b.language != QLocale::AnyLanguage;
    if (aKnown != bKnown)
        return aKnown;
    const QString aName = englishName(a.language);
    const QString bName = englishName(b.language);
    if (aName != bName)
        return aName.compare(bName, Qt::CaseInsensitive) < 0;
    if (a.forced != b.forced)
        return !a.forced;
    if (a.sdh != b.sdh)
        return !a.sdh;
    return false;
}

// Looks beside the video, in its subtitle folders and in folders there that carry the video's
// name, then sorts the result for display.
QList<Sidecar> findSidecars(const QString& videoPath, const QStringList& videoExtensions)
{
    const QFileInfo video(videoPath);
    const QString folder = video.absolutePath();
    const QString base = video.completeBaseName();
    const QDir dir(folder);

    QStringList videoFilters;
    for (const QString& extension : videoExtensions)
        videoFilters.append(QStringLiteral("*.") + extension);
    QStringList otherBases;
    for (const QString& name : dir.entryList(videoFilters, QDir::Files, QDir::Unsorted)) {
        const QString otherBase = QFileInfo(name).completeBaseName();
        // The same name with another extension, such as Film.mp4 beside Film.mkv, does not count
        // as another video.
        if (otherBase.compare(base, Qt::CaseInsensitive) != 0)
            otherBases.append(otherBase);
    }
    // With no other video in the folder, subtitles are accepted whatever their name, as there is
    // nothing else they could belong to.
    const bool acceptAny = otherBases.isEmpty();

    QSet<QString> taken;
    QList<Sidecar> found;
    scanFolder(folder, base, acceptAny, otherBases, taken, found);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // Compared in lower case, so "Subs" and "SUBS" are found on case-sensitive file systems
        // too.
        const QString lower = sub.toLower();
        if (lower != QLatin1String("subs") && lower != QLatin1String("subtitles") && lower != QLatin1String("sub"))
            continue;
        const QString subPath = dir.absoluteFilePath(sub);
        scanFolder(subPath, base, acceptAny, otherBases, taken, found);
        const QDir subDir(subPath);
        for (const QString& inner : subDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            // The folder's name already ties its files to the video, so names are not required to
            // match here, and "2_English.srt" is accepted even among several videos.
            if (inner.compare(base, Qt::CaseInsensitive) == 0)
                scanFolder(subDir.absoluteFilePath(inner), base, true, otherBases, taken, found);
        }
    }

    // Being stable, the sort keeps equal entries in the order found, with the video's own folder
    // first.
    std::stable_sort(found.begin(), found.end(), sidecarComesBefore);
    return found;
}

} // namespace ZSubtitleFile
