// Cuts the built-in help pages into guide passages: one per table row and
// runs of whole prose lines of at most about 700 characters, each labelled
// with the heading path that leads to it.

#include "ZAgentKnowledge.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

const QString& headingSeparator()
{
    static const QString s = QStringLiteral(" \u203A ");
    return s;
}

// Headings and table cells may run over several source lines and use either letter case, so their
// patterns need both options.
constexpr auto CaseDot = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// The patterns and entity names are built once and then only read, through patterns(). Quantifiers
// that span content are lazy, so a match ends at the first closing tag and two headings on one
// page are not swallowed as one.
struct CutterPatterns
{
    // Dots do not cross line breaks here, so the title text must stand on one line of the comment.
    // The lazy group leaves trailing spaces out of the capture.
    QRegularExpression title{QStringLiteral("<!--\\s*title:\\s*(.+?)\\s*-->")};
    QRegularExpression h1{QStringLiteral("<h1\\b[^>]*>.*?</h1>"), CaseDot};
    QRegularExpression h2{QStringLiteral("<h2\\b[^>]*>(.*?)</h2>"), CaseDot};
    QRegularExpression h3{QStringLiteral("<h3\\b[^>]*>(.*?)</h3>"), CaseDot};
    QRegularExpression table{QStringLiteral("<table\\b[^>]*>(.*?)</table>"), CaseDot};
    QRegularExpression th{QStringLiteral("<th\\b[^>]*>(.*?)</th>"), CaseDot};
    QRegularExpression tr{QStringLiteral("<tr\\b[^>]*>(.*?)</tr>"), CaseDot};
    QRegularExpression td{QStringLiteral("<td\\b[^>]*>(.*?)</td>"), CaseDot};

    QRegularExpression comment{QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption};
    QRegularExpression br{QStringLiteral("<\\s*br\\s*/?\\s*>"), QRegularExpression::CaseInsensitiveOption};
    QRegularExpression li{QStringLiteral("<\\s*li\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption};
    // The word boundary stops a short name such as p from matching the start of a longer tag name.
    QRegularExpression block{
        QStringLiteral("</?\\s*(p|div|li|ul|ol|h[1-6]|tr|table|thead|tbody|pre|blockquote)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption};
    QRegularExpression cellEnd{QStringLiteral("</\\s*t[dh]\\s*>"), QRegularExpression::CaseInsensitiveOption};
    QRegularExpression tag{QStringLiteral("<[^>]+>")};

    // The closing semicolon is required, so a bare ampersand in "A & B" is left alone.
    QRegularExpression reference{QStringLiteral("&(#[xX]?[0-9a-fA-F]+|[a-zA-Z]+);")};
    // Keyed by the name without ampersand and semicolon; the lookup is case-sensitive.
    QHash<QString, QChar> names;

    CutterPatterns()
    {
        const std::pair<const char*, char16_t> table[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'},
            {"apos", u'\''}, {"nbsp", u' '}, {"rsaquo", 0x203A}, {"lsaquo", 0x2039}, {"rarr", 0x2192}, {"larr", 0x2190},
            {"uarr", 0x2191}, {"darr", 0x2193}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026},
            {"middot", 0x00B7}, {"times", 0x00D7}, {"copy", 0x00A9}, {"rsquo", 0x2019}, {"lsquo", 0x2018},
            {"rdquo", 0x201D}, {"ldquo", 0x201C}};
        for (const auto& [name, c] : table)
            names.insert(QString::fromLatin1(name), QChar(c));
    }
};

const CutterPatterns& patterns()
{
    static const CutterPatterns p;
    return p;
}

QString simplified(const QString& text)
{
    return text.simplified();
}

// Undoes the decoding of a row's text before it rejoins the prose, which goes through htmlToText a
// second time. A cell written as &lt;b&gt; decodes to <b>; unescaped, the second pass would strip
// that as a tag.
QString escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A stretch of raw page HTML with the full heading path that becomes the source of its passages.
struct Section
{
    QString heading;
    QString html;
};

// The section before the first h3 and one per h3, in document order; empty
// sections are kept.
void splitAtSubheadings(QList<Section>& sections, const QString& heading, const QString& html)
{
    const CutterPatterns& p = patterns();
    qsizetype from = 0;
    QString current = heading;
    for (auto it = p.h3.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sections.append({current, html.mid(from, m.capturedStart() - from)});
        // Built from heading and not from current, so a second h3 becomes a sibling of the first
        // and does not nest under it.
        current = heading + headingSeparator() + simplified(ZAgentKnowledge::htmlToText(m.captured(1)));
        from = m.capturedEnd();
    }
    sections.append({current, html.mid(from)});
}

QString rowText(const QStringList& cells, const QStringList& headers)
{
    static const QString dash = QStringLiteral(" \u2014 ");
    if (cells.size() == 1 || cells.size() != headers.size())
        return cells.join(dash);
    QStringList rest;
    for (qsizetype i = 1; i < cells.size(); ++i)
        rest.append(headers.at(i) + QLatin1String(": ") + cells.at(i));
    return cells.first() + dash + rest.join(QStringLiteral(" \u00B7 "));
}

// Each table row goes out twice: as a passage of its own for precise hits, and as a paragraph put
// back where its table stood, so that the prose chunks keep it beside the text around it. All row
// passages of a section precede its chunks.
void emitSection(QList<GuidePassage>& out, const Section& section)
{
    const CutterPatterns& p = patterns();
    QString prose;
    qsizetype from = 0;
    for (auto it = p.table.globalMatch(section.html); it.hasNext();) {
        const QRegularExpressionMatch table = it.next();
        prose += section.html.mid(from, table.capturedStart() - from);
        from = table.capturedEnd();
        const QString body = table.captured(1);
        QStringList headers;
        // Collected over the whole table, not per row. Row headings written as th therefore count
        // too, and rowText then falls back to the plain join when the numbers no longer match.
        for (auto th = p.th.globalMatch(body); th.hasNext();)
            headers.append(simplified(ZAgentKnowledge::htmlToText(th.next().captured(1))));
        for (auto tr = p.tr.globalMatch(body); tr.hasNext();) {
            const QString row = tr.next().captured(1);
            QStringList cells;
            for (auto td = p.td.globalMatch(row); td.hasNext();)
                cells.append(simplified(ZAgentKnowledge::htmlToText(td.next().captured(1))));
            // A row made only of th cells has no td and ends here, so the header row does not
            // become a passage.
            if (cells.isEmpty())
                continue;
            const QString text = rowText(cells, headers);
            out.append({section.heading, text});
            // The paragraph tags give the row a line of its own in htmlToText, which keeps the
            // chunking below from cutting through it.
            prose += QLatin1String("<p>") + escapeHtml(text) + QLatin1String("</p>");
        }
    }
    prose += section.html.mid(from);

    constexpr qsizetype ChunkLimit = 700;
    QString chunk;
    const QStringList lines = ZAgentKnowledge::htmlToText(prose).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // The line break added below is not counted: a chunk of 400 and a line of 300 make 700,
        // pass the test and become 701 characters. A single line longer than the limit stays whole
        // as its own chunk, because the test needs a chunk that is not empty.
        if (!chunk.isEmpty() && chunk.size() + line.size() > ChunkLimit) {
            out.append({section.heading, chunk});
            chunk.clear();
        }
        if (!chunk.isEmpty())
            chunk += u'\n';
        chunk += line;
    }
    if (!chunk.isEmpty())
        out.append({section.heading, chunk});
}

} // namespace

// Works in one pass over the input and never looks at its own output again, so &amp;lt; becomes
// the text &lt; and not a "<". Names missing from the table are copied unchanged.
QString ZAgentKnowledge::decodeEntities(const QString& text)
{
    const CutterPatterns& p = patterns();
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (auto it = p.reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString group = m.captured(1);
        if (group.startsWith(u'#')) {
            // "#x41" is read as hex 41 and "#65" as decimal 65, both giving "A". The pattern also
            // lets "#4F" through without an x; the decimal parse then fails and the reference
            // stays as written, as it does when the number overflows.
            const bool hex = group.size() > 1 && (group.at(1) == u'x' || group.at(1) == u'X');
            bool ok = false;
            const uint code = hex ? group.mid(2).toUInt(&ok, 16) : group.mid(1).toUInt(&ok, 10);
            // 0, surrogates and values past the last code point name no
            // character; they stay as written rather than becoming garbage.
            const bool character = ok && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            if (character) {
                // Going through UCS-4 lets code points above 0xFFFF become a surrogate pair, which
                // one QChar could not hold.
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
            } else {
                out += m.captured(0);
            }
        } else {
            const auto named = p.names.constFind(group);
            if (named != p.names.constEnd())
                out += *named;
            else
                out += m.captured(0);
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

// The order of the steps matters. Comments go first, so that tags inside them leave no line
// breaks; tags that carry layout turn into breaks, bullets or spaces before the rest are stripped;
// entities are decoded last, so that an escaped "<" is not taken for a tag.
QString ZAgentKnowledge::htmlToText(const QString& fragment)
{
    const CutterPatterns& p = patterns();
    QString t = fragment;
    t.remove(p.comment);
    t.replace(p.br, QStringLiteral("\n"));
    // Must run before the block pattern, which also matches li and would turn the opening tag into
    // a bare break without a bullet.
    t.replace(p.li, QStringLiteral("\n\u2022 "));
    t.replace(p.block, QStringLiteral("\n"));
    // Without this space the texts of neighbouring cells would run together.
    t.replace(p.cellEnd, QStringLiteral(" "));
    t.remove(p.tag);
    t = decodeEntities(t);
    QStringList kept;
    for (const QString& piece : t.split(u'\n')) {
        const QString s = piece.simplified();
        // A bullet alone on its line comes from an empty item or from one whose text sits in an
        // inner block: "<li><p>Save</p></li>" puts "Save" on the next line, and it is kept without
        // the bullet.
        if (!s.isEmpty() && s != QStringLiteral("\u2022"))
            kept.append(s);
    }
    return kept.join(u'\n');
}

QList<GuidePassage> ZAgentKnowledge::passagesFromPage(const QString& html, const QString& baseName)
{
    const CutterPatterns& p = patterns();
    QString title = baseName;
    const QRegularExpressionMatch titleMatch = p.title.match(html);
    // Decoded so that an entity in the title reads like one in the headings; without a title
    // comment the base name leads the path.
    if (titleMatch.hasMatch())
        title = simplified(decodeEntities(titleMatch.captured(1)));

    QString page = html;
    // The first mention of this name ends the page: everything from the "<" that opens its tag is
    // cut, so navigation links do not turn into passages. Content placed after that element is
    // lost as well.
    const qsizetype nav = page.indexOf(QLatin1String("doc-page-nav"));
    if (nav >= 0) {
        const qsizetype open = page.lastIndexOf(u'<', nav);
        page.truncate(open < 0 ? 0 : open);
    }
    // The title already opens every heading path, so the h1 would only repeat it as prose.
    page.remove(p.h1);

    QList<Section> sections;
    qsizetype from = 0;
    QString heading = title;
    for (auto it = p.h2.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Same scheme as splitAtSubheadings, one level up: the stretch before this h2 is filed
        // under the previous heading, and from then moves past the tag. A page without any h2 is
        // handled wholly by the call after the loop.
        splitAtSubheadings(sections, heading, page.mid(from, m.capturedStart() - from));
        heading = title + headingSeparator() + simplified(htmlToText(m.captured(1)));
        from = m.capturedEnd();
    }
    splitAtSubheadings(sections, heading, page.mid(from));

    QList<GuidePassage> out;
    for (const Section& section : sections)
        emitSection(out, section);
    return out;
}

QList<GuidePassage> ZAgentKnowledge::passagesFromFolder(const QString& folder)
{
    QList<GuidePassage> out;
    const QDir dir(folder);
    // Sorting by name fixes the order of the passages, which decides between equal scores in
    // rankPassages.
    const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened is left out and the others still load; a folder without
        // pages gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(file.readAll());
        const qsizetype dot = name.lastIndexOf(u'.');
        out += passagesFromPage(html, dot < 0 ? name : name.left(dot));
    }
    return out;
}

// The pages come from the Qt resources of the program, so the list is built on first use and does
// not change afterwards.
QList<GuidePassage> ZAgentKnowledge::guidePassages()
{
    // A function-local static: concurrent first calls wait for one build.
    static const QList<GuidePassage> passages = passagesFromFolder(QStringLiteral(":/help"));
    return passages;
}
