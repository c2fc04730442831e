// Sidecar subtitle files: decoding, SRT and WebVTT parsing, the text on
// screen, naming from file names, finding beside a video and menu order.
#include "ZLanguageNames.h"
#include "ZSubtitleFile.h"
#include "ZTestSupport.h"
#include "ZViewerCommons.h"
#include "tst_media_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace SF = ZSubtitleFile;

namespace {

// Runs iconv on a UTF-8 file and returns its output as hex digits. Hex is plain ASCII, so
// arbitrary bytes, zeros included, survive the trip through a QString.
QString iconvTo(const QString& encoding, const QString& utf8Path)
{
    const QByteArray out = ZMediaFixtures::runTool(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding, utf8Path});
    return QString::fromLatin1(out.toHex());
}

// Writes the text as UTF-8 to a scratch file, lets iconvTo convert it and turns the hex back into
// raw bytes. In Windows-1252, for example, é comes back as the single byte E9.
QByteArray iconvBytes(const QString& encoding, const QString& text)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/in.txt");
    ZTest::writeAll(path, text.toUtf8());
    return QByteArray::fromHex(iconvTo(encoding, path).toLatin1());
}

} // namespace

TEST(SubtitleDecoding, EachEncodingGivesTheSameText)
{
    // The curly quotes, the dash and the euro sign sit between 0x80 and 0x9F in Windows-1252 (the
    // euro is 0x80), where Latin-1 has only control codes. Decoding that row as plain Latin-1
    // would therefore not give this text.
    const QString text
        = QStringLiteral("Caf\u00e9 \u201cna\u00efve\u201d \u2013 \u20ac5 \u00e0 la cr\u00e8me\nZeile zwei");
    struct Row
    {
        const char* name;
        QByteArray bytes;
    };
    // iconv writes a byte order mark for UTF-16 but none for UTF-16LE and UTF-16BE, so in those
    // two rows decode has only the bytes to go by: C is 43 00 in one and 00 43 in the other. A
    // mark must not show up in the decoded text.
    const QList<Row> rows = {
        {"UTF-8 without mark", text.toUtf8()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16LE without mark", iconvBytes(QStringLiteral("UTF-16LE"), text)},
        {"UTF-16BE without mark", iconvBytes(QStringLiteral("UTF-16BE"), text)},
        {"UTF-16 with mark", iconvBytes(QStringLiteral("UTF-16"), text)},
        {"Windows-1252", iconvBytes(QStringLiteral("WINDOWS-1252"), text)},
    };
    for (const Row& row : rows) {
        // Empty bytes mean the conversion gave nothing to test, so the run stops here and names
        // the row instead of reporting a decoding mismatch.
        ASSERT_FALSE(row.bytes.isEmpty()) << row.name;
        EXPECT_EQ(SF::decode(row.bytes), text) << row.name;
    }
    EXPECT_EQ(SF::decode(QByteArray()), QString());
    // Bytes without a Windows-1252 meaning stay as their Latin-1 controls.
    EXPECT_EQ(SF::decode(QByteArray("a\x81z")), QStringLiteral("a\u0081z"));
}

namespace {

struct ParseCase
{
    const char* name;
    QString text;
    // Start and end in milliseconds, then the cleaned text, in the order parse must return them.
    QList<std::tuple<qint64, qint64, QString>> cues;
};

// Turns cues into tuples, which compare with == field by field, so a whole parse result can be
// checked against a table row in one step.
QList<std::tuple<qint64, qint64, QString>> flat(const QList<SF::Cue>& cues)
{
    QList<std::tuple<qint64, qint64, QString>> out;
    for (const SF::Cue& cue : cues)
        out.append({cue.start, cue.end, cue.text});
    return out;
}

} // namespace

// Times become milliseconds, and a short fraction is padded on the right: 01:02.5 is 62 s plus 500
// ms, or 62500, while 01:03.05 ends in 050 and gives 63050. Hours may be missing or run past two
// digits, so 100:00:00.5 is 360000500. An hour count of twenty digits does not fit in 64 bits, and
// its cue is left out.
TEST(SubtitleParsing, CasesGiveTheirCues)
{
    // The order of clean-up shows in the entity row. Tags go first, so &lt;b&gt; ends as a visible
    // <b> instead of being stripped. &amp; is replaced last, so &amp;lt; ends as &lt; and is not
    // decoded a second time to <. A cue holding only {\an8} or <i></i> has no text left afterwards
    // and is dropped, as is one whose end equals or precedes its start.
    const QList<ParseCase> cases = {
        {"SRT with CRLF, numbers and blank lines",
            QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nthere\r\n\r\n2\r\n00:00:03,000 --> "
                           "00:00:04,000\r\nSecond\r\n"),
            {{1000, 2500, "Hello\nthere"}, {3000, 4000, "Second"}}},
        {"blocks without blank lines lose the stray numbers",
            QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:02,000 --> 00:00:03,000\nTwo\n"),
            {{1000, 2000, "One"}, {2000, 3000, "Two"}}},
        {"WebVTT header, NOTE, identifiers and cue settings",
            QStringLiteral("WEBVTT\n\nNOTE a remark\nover two lines\n\nintro\n00:00:01.000 --> 00:00:04.000 "
                           "align:start position:10%\nFirst\n\n01:02.5 --> 01:03.05\nShort form\n"),
            {{1000, 4000, "First"}, {62500, 63050, "Short form"}}},
        {"end not after start, and text empty after clean-up, are dropped",
            QStringLiteral("00:00:05,000 --> 00:00:05,000\nZero\n\n00:00:06,000 --> 00:00:05,000\nBack\n\n"
                           "00:00:07,000 --> 00:00:08,000\n{\\an8}\n\n00:00:09,000 --> 00:00:10,000\n<i></i>\n"),
            {}},
        {"SubStation breaks and tags",
            QStringLiteral("00:00:01,000 --> 00:00:02,000\n{\\i1}Line\\Nnext\\nthird <i>word</i>\n"),
            {{1000, 2000, "Line\nnext\nthird word"}}},
        {"entities after tags, amp last",
            QStringLiteral("00:00:01,000 --> 00:00:02,000\n&lt;b&gt;x&lt;/b&gt; &amp;lt; &quot;q&quot; "
                           "&#39;s&#39;&nbsp;&lrm;end\n"),
            {{1000, 2000, "<b>x</b> &lt; \"q\" 's' end"}}},
        {"hours of any length, fractions padded", QStringLiteral("100:00:00.5 --> 100:00:01\nLong\n"),
            {{360000500, 360001000, "Long"}}},
        {"absurd hours do not parse", QStringLiteral("99999999999999999999:00:00 --> 99999999999999999999:00:01\nNo\n"),
            {}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(flat(SF::parse(c.text)), c.cues) << c.name;
}

TEST(SubtitleTrack, TextAtCoversEndsGapsAndOverlaps)
{
    // The cues are passed out of order; the track sorts them by start, giving a, b, c, late.
    const SF::Track track({{5000, 9000, "late"}, {1000, 3000, "a"}, {2000, 6000, "b"}, {2000, 2500, "c"}});
    // The longest duration of one cue: b runs from 2000 to 6000 and late from 5000 to 9000, both
    // 4000.
    EXPECT_EQ(track.longest, 4000);
    EXPECT_EQ(track.cues.at(1).text, QStringLiteral("b")); // stable: b before c at equal start
    // A cue shows from its start up to, but not including, its end: a is there at 1000 and gone at
    // 3000. Overlapping cues are joined with line breaks in track order, so 2000 gives a, b and c,
    // and 2500 has already lost c. Times before the first cue, negative ones included, and from
    // the last end onwards give empty text.
    const QList<std::pair<qint64, QString>> rows = {{0, ""}, {999, ""}, {1000, "a"}, {2000, "a\nb\nc"}, {2500, "a\nb"},
        {3000, "b"}, {5500, "b\nlate"}, {6000, "late"}, {9000, ""}, {-5, ""}};
    for (const auto& [ms, text] : rows)
        EXPECT_EQ(track.textAt(ms), text) << ms;
    EXPECT_EQ(SF::Track().textAt(10), QString());
}

TEST(SubtitleTrack, LoadRefusesMissingAndOversizedFiles)
{
    const QString dir = ZTest::scratchDir();
    EXPECT_TRUE(SF::load(dir + QStringLiteral("/none.srt")).cues.isEmpty());
    const QString big = dir + QStringLiteral("/big.srt");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid cue at the front means that only the size can be the reason for an empty result
    // below.
    file.write("00:00:01,000 --> 00:00:02,000\nHi\n");
    ASSERT_TRUE(file.resize(SF::MaxFileBytes + 1));
    // Closing writes out anything still buffered before load opens the file by its path.
    file.close();
    EXPECT_TRUE(SF::load(big).cues.isEmpty());
    // 33 bytes is exactly the text written above: 30 for the timing line with its line break and 3
    // for the second line. The padding is cut off and the same file now loads.
    ASSERT_TRUE(QFile::resize(big, 33));
    EXPECT_EQ(SF::load(big).cues.size(), 1);
}

TEST(SubtitleLanguages, WordsAndCodesNameTheirLanguage)
{
    // Two-letter codes, both three-letter codes for German, English names and native names are
    // accepted, whatever their case and with spaces around them. The whole word has to match;
    // anything else gives AnyLanguage, which stands for no known language.
    const QList<std::pair<const char*, QLocale::Language>> rows
        = {{"en", QLocale::English}, {"eng", QLocale::English}, {"ger", QLocale::German}, {"deu", QLocale::German},
            {"English", QLocale::English}, {"german", QLocale::German}, {"Deutsch", QLocale::German},
            {"français", QLocale::French}, {"hi", QLocale::Hindi}, {"x", QLocale::AnyLanguage},
            {"zz", QLocale::AnyLanguage}, {"forcedx", QLocale::AnyLanguage}, {" fr ", QLocale::French}};
    for (const auto& [word, language] : rows)
        EXPECT_EQ(SF::languageFromToken(QString::fromUtf8(word)), language) << word;
    EXPECT_EQ(languageNameTable().value(QStringLiteral("english")), QLocale::English);
}

TEST(SubtitleSidecars, FileNamesGiveLanguageTagsAndLabel)
{
    struct Row
    {
        const char* file;
        bool matches;
        QLocale::Language language;
        bool forced;
        bool sdh;
        const char* label;
    };
    // The word hi depends on its place: alone it is Hindi, but after en it marks SDH, as cc does.
    // Unrecognised words become the label, while a bare number is left out of it. The video name
    // must be followed by a dot, which rules out Movies.en.srt, and Movie.Part2.en.srt belongs to
    // the longer name passed as another video.
    const QList<Row> rows = {
        {"Movie.en.srt", true, QLocale::English, false, false, "English (.srt)"},
        {"Movie.English.forced.srt", true, QLocale::English, true, false, "English (Forced, .srt)"},
        {"Movie.eng.sdh.srt", true, QLocale::English, false, true, "English (SDH, .srt)"},
        {"Movie.hi.srt", true, QLocale::Hindi, false, false, "Hindi (.srt)"},
        {"Movie.en.hi.srt", true, QLocale::English, false, true, "English (SDH, .srt)"},
        {"movie.EN.FORCED.CC.VTT", true, QLocale::English, true, true, "English (Forced, SDH, .vtt)"},
        {"Movie.srt", true, QLocale::AnyLanguage, false, false, "Subtitles (.srt)"},
        {"Movie.Director Commentary.srt", true, QLocale::AnyLanguage, false, false, "Director Commentary (.srt)"},
        {"Movie.2.en.srt", true, QLocale::English, false, false, "English (.srt)"},
        {"Movie.Part2.en.srt", false, QLocale::AnyLanguage, false, false, ""},
        {"Movie.en.txt", false, QLocale::AnyLanguage, false, false, ""},
        {"Other.en.srt", false, QLocale::AnyLanguage, false, false, ""},
        {"Movies.en.srt", false, QLocale::AnyLanguage, false, false, ""},
    };
    for (const Row& row : rows) {
        SF::Sidecar sidecar;
        const bool matched = SF::matchSidecar(
            QStringLiteral("Movie"), QString::fromUtf8(row.file), false, &sidecar, {QStringLiteral("Movie.Part2")});
        ASSERT_EQ(matched, row.matches) << row.file;
        // Rows that must not match have only placeholder values in the remaining columns.
        if (!matched)
            continue;
        EXPECT_EQ(sidecar.language, row.language) << row.file;
        EXPECT_EQ(sidecar.forced, row.forced) << row.file;
        EXPECT_EQ(sidecar.sdh, row.sdh) << row.file;
        EXPECT_EQ(sidecar.label, QString::fromUtf8(row.label)) << row.file;
        EXPECT_EQ(sidecar.path, QString::fromUtf8(row.file));
    }
    SF::Sidecar any;
    // With the flag set to true, a file whose name does not start with the video name is accepted
    // too, and its language is still read from the name.
    EXPECT_TRUE(SF::matchSidecar(QStringLiteral("Movie"), QStringLiteral("Other.fr.srt"), true, &any, {}));
    EXPECT_EQ(any.language, QLocale::French);
}

namespace {

// Creates the parent folders first, since some test files lie in subfolders, then writes one small
// valid cue. Videos get the same content, as the tests need only their names.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZTest::writeAll(path, "00:00:01,000 --> 00:00:02,000\nx\n");
}

// Strips the scratch folder from the paths so that the expected lists hold wherever it lies.
QStringList relative(const QString& dir, const QList<SF::Sidecar>& sidecars)
{
    QStringList out;
    for (const SF::Sidecar& s : sidecars)
        out.append(QDir(dir).relativeFilePath(s.path));
    return out;
}

} // namespace

TEST(SubtitleSidecars, FindingSortsByLanguageFullBeforeForcedAndUnknownLast)
{
    const QString dir = ZTest::scratchDir();
    touch(dir + QStringLiteral("/Movie.mkv"));
    for (const char* name : {"Movie.srt", "Movie.fr.srt", "Movie.en.forced.srt", "Movie.en.sdh.srt", "Movie.en.srt",
             "Unrelated.srt", "subs/Movie.de.vtt", "Subtitles/Movie/track3.srt"})
        touch(dir + QLatin1Char('/') + QLatin1String(name));
    // Movie.mkv is the only video here, so even Unrelated.srt counts as its sidecar. Languages
    // follow their English names, which puts German after French although its file is in a
    // subfolder.
    EXPECT_EQ(relative(dir, SF::findSidecars(dir + QStringLiteral("/Movie.mkv"), videoExtensions())),
        (QStringList{"Movie.en.srt", "Movie.en.sdh.srt", "Movie.en.forced.srt", "Movie.fr.srt", "subs/Movie.de.vtt",
            "Movie.srt", "Unrelated.srt", "Subtitles/Movie/track3.srt"}));

    // A second video in the folder: unrelated names are no longer sidecars,
    // and the other video's own files are not taken, except inside the
    // folder named after the video.
    touch(dir + QStringLiteral("/Movie.Part2.mp4"));
    // This name also begins with "Movie." and is held back only because Movie.Part2 is now a video
    // of its own.
    touch(dir + QStringLiteral("/Movie.Part2.srt"));
    EXPECT_EQ(relative(dir, SF::findSidecars(dir + QStringLiteral("/Movie.mkv"), videoExtensions())),
        (QStringList{"Movie.en.srt", "Movie.en.sdh.srt", "Movie.en.forced.srt", "Movie.fr.srt", "subs/Movie.de.vtt",
            "Movie.srt", "Subtitles/Movie/track3.srt"}));
}

TEST(SubtitleLanguages, EnglishNamesWinOverNativeNames)
{
    // Every English name maps to a language of that English name, even where
    // it is also another language's native name.
    const auto& table = languageNameTable();
    // Values 0 and 1 are AnyLanguage and C, which are not real languages, so the loop starts at 2.
    // LastLanguage is itself valid, hence <=.
    for (int value = 2; value <= int(QLocale::LastLanguage); ++value) {
        const QString english = QLocale::languageToString(QLocale::Language(value)).toLower();
        if (english.isEmpty())
            continue;
        ASSERT_TRUE(table.contains(english)) << value;
        // Compares names, not enum values, because a key holds one language and would fail for any
        // second value sharing the same English name.
        EXPECT_EQ(QLocale::languageToString(table.value(english)).toLower(), english) << value;
    }
    // Native names fill only the keys no English name holds.
    EXPECT_EQ(table.value(QStringLiteral("deutsch")), QLocale::German);
    EXPECT_EQ(table.value(QString::fromUtf8("français")), QLocale::French);
}

TEST(SubtitleSidecars, MenuOrderIsKnownLanguagesThenPlainSdhForcedStably)
{
    auto make = [](const char* path, QLocale::Language language, bool forced, bool sdh) {
        SF::Sidecar s;
        s.path = QString::fromUtf8(path);
        s.language = language;
        s.forced = forced;
        s.sdh = sdh;
        return s;
    };
    struct Row
    {
        QList<SF::Sidecar> in;
        QStringList out;
    };
    // Each row is given in an order that sorting must change, except the French one: its three
    // entries are equal and have to keep their order. The last row shows that forced comes after
    // plain among unknown languages too.
    const QList<Row> rows = {
        {{make("none", QLocale::AnyLanguage, false, false), make("de", QLocale::German, false, false),
             make("en", QLocale::English, false, false)},
            {"en", "de", "none"}},
        {{make("forced", QLocale::English, true, false), make("sdh", QLocale::English, false, true),
             make("plain", QLocale::English, false, false)},
            {"plain", "sdh", "forced"}},
        {{make("first", QLocale::French, false, true), make("second", QLocale::French, false, true),
             make("third", QLocale::French, false, true)},
            {"first", "second", "third"}},
        {{make("u2", QLocale::AnyLanguage, true, false), make("u1", QLocale::AnyLanguage, false, false)}, {"u1", "u2"}},
    };
    for (const Row& row : rows) {
        QList<SF::Sidecar> sorted = row.in;
        // The comparison must return false both ways for equal entries; the stable sort then
        // leaves them as they came.
        std::stable_sort(sorted.begin(), sorted.end(), SF::sidecarComesBefore);
        QStringList paths;
        for (const SF::Sidecar& s : sorted)
            paths.append(s.path);
        EXPECT_EQ(paths, row.out);
    }
    // English names compare without regard to case.
    QList<std::pair<QString, QLocale::Language>> names;
    for (int value = 2; value <= int(QLocale::LastLanguage); ++value)
        names.append({QLocale::languageToString(QLocale::Language(value)), QLocale::Language(value)});
    for (const auto& [aName, aLang] : names) {
        for (const auto& [bName, bLang] : names) {
            // Only pairs with a strictly smaller first name are checked; the reverse pair comes up
            // elsewhere in the loops. The earlier language is given both flags and the later one
            // none, so the test fails if a flag ever outweighs the language.
            if (aName.compare(bName, Qt::CaseInsensitive) < 0) {
                ASSERT_TRUE(SF::sidecarComesBefore(make("a", aLang, true, true), make("b", bLang, false, false)))
                    << aName.toStdString() << " " << bName.toStdString();
            }
        }
    }
}
