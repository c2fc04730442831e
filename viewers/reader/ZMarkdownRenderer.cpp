/*
 * Turns Markdown bytes into an HTML body with its headings and title, and wraps such a body into a
 * full page. `render` strips byte order marks and front matter, lets md4c write the HTML into a
 * growing buffer, then copies that output while giving each heading an `id` from `slug`. The
 * recorded heading positions refer to the copied output, so a caller can cut the HTML at them.
 * `page` adds the title and the style sheet for the light or dark theme.
 */
#include "ZMarkdownRenderer.h"

#include <QRegularExpression>

#include <md4c-html.h>

#include <cstring>

namespace {

constexpr unsigned kGithubDialect = 0x0F0C;

// md4c hands over the page in thousands of small pieces: they are copied
// into a buffer that grows by doubling, without QByteArray's per-call checks.
struct HtmlSink
{
    // The size of `bytes` is the room available and `used` is how much of it is filled; what lies
    // beyond `used` has no meaning until the buffer is truncated.
    QByteArray bytes;
    qsizetype used = 0;
};

void appendChunk(const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    auto* sink = static_cast<HtmlSink*>(userdata);
    const qsizetype n = qsizetype(size);
    // With 990 of 1000 bytes used, a piece of 20 grows the buffer to 2000. The larger of the two
    // sizes is taken so that a piece longer than the doubled buffer fits as well.
    if (sink->used + n > sink->bytes.size())
        sink->bytes.resize(qMax(sink->bytes.size() * 2, sink->used + n));
    std::memcpy(sink->bytes.data() + sink->used, text, size_t(n));
    sink->used += n;
}

// The length of a front-matter block at the start of `text`: a line "---",
// then any lines up to the first line "---" or "...", each of the two
// marker lines allowing trailing blanks and a CRLF ending; 0 when there is
// none. `inner` gets the lines between the markers.
qsizetype frontMatterLength(QByteArrayView text, QByteArrayView& inner)
{
    const auto blanksFrom = [&](qsizetype at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        return at;
    };
    if (!text.startsWith("---"))
        return 0;
    // A fourth dash stops here, as only blanks and a line ending may follow the three, so a longer
    // rule is not taken for front matter.
    qsizetype at = blanksFrom(3);
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at >= text.size() || text[at] != '\n')
        return 0;
    const qsizetype start = at + 1;
    // `nl` is the line break before a possible closing marker, so dashes in the middle of a line
    // never end the block.
    for (qsizetype nl = text.indexOf('\n', start); nl >= 0; nl = text.indexOf('\n', nl + 1)) {
        const QByteArrayView marker = text.sliced(nl + 1);
        if (!marker.startsWith("---") && !marker.startsWith("..."))
            continue;
        qsizetype end = blanksFrom(nl + 4);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        // Text after the marker, as in `---x`, makes it an ordinary line and the search goes on.
        // The end of the text is accepted as the end of the marker line.
        if (end < text.size() && text[end] != '\n')
            continue;
        const qsizetype innerEnd = nl > start && text[nl - 1] == '\r' ? nl - 1 : nl;
        inner = text.sliced(start, innerEnd - start);
        // The length includes the marker's line break. For `---`, `title: A`, `---`, `B` on
        // separate lines the closing marker starts at 13, the result is 17, where `B` begins, and
        // `inner` is the 8 bytes of `title: A`.
        return end < text.size() ? end + 1 : end;
    }
    return 0;
}

QString plainHeadingText(QByteArrayView bytes)
{
    // Most headings hold neither markup nor entities.
    if (!bytes.contains('<') && !bytes.contains('&'))
        return QString::fromUtf8(bytes).simplified();
    QString inner = QString::fromUtf8(bytes);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Tags go before entities are decoded, so an escaped `&lt;b&gt;` that the writer meant as text
    // is not removed as a tag.
    inner.remove(tag);
    inner.replace(QLatin1String("&lt;"), QLatin1String("<"));
    inner.replace(QLatin1String("&gt;"), QLatin1String(">"));
    inner.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand comes last: `&amp;lt;` must end as the text `&lt;`, and decoding it first
    // would turn it into `<`.
    inner.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return inner.simplified();
}

} // namespace

ZMarkdownRenderer::Result ZMarkdownRenderer::render(const QByteArray& markdown)
{
    Result result;
    // md4c works on the bytes. Only text that is not UTF-8 goes through the
    // decoder first, so its bad sequences reach md4c as replacement
    // characters; valid text is never copied.
    // The decoder drops a leading byte order mark, and one more after it is
    // dropped too, whichever way the text comes.
    QByteArray decoded;
    QByteArrayView source(markdown);
    // At most two marks are dropped in all. The decoder has already taken one on its path, so only
    // one is left to look for there.
    int marks = 2;
    if (!source.isValidUtf8()) {
        decoded = QString::fromUtf8(markdown).toUtf8();
        // `source` only points at the bytes, so `decoded` is declared outside this branch to live
        // as long as the view is used.
        source = decoded;
        marks = 1;
    }
    for (; marks > 0 && source.startsWith("\xEF\xBB\xBF"); --marks)
        source = source.sliced(3);

    // Matches at the start of a line within the block, so an indented `title:` does not count,
    // while `Title : x` does. The first such line wins.
    static const QRegularExpression titleLine(QStringLiteral("^title[ \\t]*:(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString frontTitle;
    QByteArrayView inner;
    if (const qsizetype skip = frontMatterLength(source, inner)) {
        // The decoder would drop a mark at the start; a title line must not
        // begin with one.
        const QString lines = inner.startsWith("\xEF\xBB\xBF") ? QChar(0xFEFF) + QString::fromUtf8(inner.sliced(3))
                                                               : QString::fromUtf8(inner);
        const QRegularExpressionMatch t = titleLine.match(lines);
        if (t.hasMatch()) {
            frontTitle = t.captured(1).trimmed();
            // One pair of matching quotes is removed, so `"My notes"` becomes `My notes`. The size
            // test matters because a lone quote both starts and ends the text.
            if (frontTitle.size() > 1
                && ((frontTitle.startsWith(QLatin1Char('"')) && frontTitle.endsWith(QLatin1Char('"')))
                    || (frontTitle.startsWith(QLatin1Char('\'')) && frontTitle.endsWith(QLatin1Char('\'')))))
                frontTitle = frontTitle.mid(1, frontTitle.size() - 2);
        }
        // The front matter is skipped here and so never shows up in the page.
        source = source.sliced(skip);
    }

    HtmlSink sink;
    // A first guess at one and a half times the source plus 256, so 10,000 bytes get 15,256;
    // `appendChunk` grows it when that is too little.
    sink.bytes.resize(source.size() + source.size() / 2 + 256);
    md_html(source.data(), MD_SIZE(source.size()), appendChunk, &sink, kGithubDialect, 0);
    // Drops the unfilled end of the buffer, which would otherwise be searched and copied as HTML.
    sink.bytes.truncate(sink.used);
    const QByteArray& html = sink.bytes;

    // Headings are found on the bytes (the markers are ASCII), left to right
    // without overlap: an opening <hN> counts only when a closing </hN>
    // follows it somewhere, as the pattern <h([1-6])>(.*?)</h\1> would take.
    QByteArray out;
    out.reserve(html.size() + html.size() / 16);
    Slugs slugs;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = html.indexOf("<h", from);
        if (open < 0 || open + 3 >= html.size())
            break;
        const char level = html.at(open + 2);
        // Tags such as `<hr>` also start with `<h`, so the next two characters must be a digit
        // from 1 to 6 and `>`.
        if (level < '1' || level > '6' || html.at(open + 3) != '>') {
            from = open + 1;
            continue;
        }
        // The closing tag must have the same level. The final zero ends the string that `indexOf`
        // searches for.
        const char closing[] = {'<', '/', 'h', level, '>', '\0'};
        const qsizetype close = html.indexOf(closing, open + 4);
        if (close < 0) {
            from = open + 1;
            continue;
        }
        const QByteArrayView inner = QByteArrayView(html).sliced(open + 4, close - open - 4);
        Heading h;
        h.level = level - '0';
        h.text = plainHeadingText(inner);
        // Called in document order, since the number given to a repeated heading depends on those
        // before it.
        h.id = slug(h.text, slugs);
        out.append(html.constData() + copied, open - copied);
        // Measured in `out`, not in `html`, because the ids added so far have shifted everything
        // after them. For `<p>x</p>`, a line break and a first heading, the position is 9.
        h.at = out.size();
        result.headings.append(h);
        out += "<h";
        out += level;
        out += " id=\"";
        out += h.id.toUtf8();
        out += "\">";
        out += inner;
        out += "</h";
        out += level;
        out += '>';
        // Five is the length of the closing tag. The search resumes after it, so headings do not
        // overlap and nothing is copied twice.
        copied = close + 5;
        from = copied;
    }
    // Copies what follows the last heading, or the whole text when there was none.
    out.append(html.constData() + copied, html.size() - copied);
    result.html = out;

    // A front-matter title wins over the first level 1 heading. With neither, the title stays
    // empty and `page` uses its fallback.
    if (!frontTitle.isEmpty()) {
        result.title = frontTitle;
    } else {
        for (const Heading& h : std::as_const(result.headings)) {
            if (h.level == 1) {
                result.title = h.text;
                break;
            }
        }
    }
    return result;
}

QString ZMarkdownRenderer::slug(const QString& text, Slugs& slugs)
{
    const QString lower = text.toLower();
    QString id;
    id.reserve(lower.size());
    for (const QChar c : lower) {
        const ushort u = c.unicode();
        // ASCII keeps letters, digits, `-` and `_`, and a space becomes `-`, so `What's New?`
        // gives `whats-new`. Beyond ASCII, letters and digits stay. The test sees one UTF-16 unit
        // at a time, so characters stored as two units, such as emoji, are dropped.
        if (u < 0x80) {
            if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '_')
                id += c;
            else if (u == ' ')
                id += QLatin1Char('-');
        } else if (c.isLetterOrNumber()) {
            id += c;
        }
    }
    QString chosen = id;
    if (slugs.used.contains(chosen)) {
        // Three headings `Intro` get `intro`, `intro-1` and `intro-2`. The counter is kept per
        // slug, so a file with many equal headings does not count from 1 each time. The loop skips
        // ids already taken: after a heading `Intro 1`, the second `Intro` becomes `intro-2`.
        int& n = slugs.next[id];
        n = qMax(n, 1);
        do
            chosen = id + QLatin1Char('-') + QString::number(n++);
        while (slugs.used.contains(chosen));
    }
    slugs.used.insert(chosen);
    return chosen;
}

QByteArray ZMarkdownRenderer::page(const Result& result, const QString& fallbackTitle, bool dark)
{
    // The markers stand for background (%1), text (%2), muted text (%3), lines (%4), code
    // background (%5) and links (%6). A percent sign followed directly by a digit is read as a
    // marker, so CSS percentages must be followed by something else, as in `85%;`.
    static const char* const kSheet
        = "html{background:%1;}body{margin:0 auto;max-width:900px;padding:56px 40px 64px;color:%2;background:%1;"
          "font-family:'Segoe UI',-apple-system,'Helvetica Neue',Arial,sans-serif;font-size:16px;line-height:1.6;"
          "word-wrap:break-word;}h1,h2,h3,h4,h5,h6{margin:24px 0 16px;font-weight:600;line-height:1.25;}"
          "h1{font-size:2em;padding-bottom:.3em;border-bottom:1px solid %4;}h2{font-size:1.5em;padding-bottom:.3em;"
          "border-bottom:1px solid %4;}h3{font-size:1.25em;}h4{font-size:1em;}h5{font-size:.875em;}"
          "h6{font-size:.85em;color:%3;}p,blockquote,ul,ol,dl,table,pre{margin:0 0 16px;}a{color:%6;"
          "text-decoration:none;}a:hover{text-decoration:underline;}code{font-family:Consolas,'SF Mono',Menlo,"
          "monospace;font-size:85%;background:%5;padding:.2em .4em;border-radius:6px;}pre{background:%5;"
          "padding:16px;overflow:auto;border-radius:6px;line-height:1.45;}pre code{background:none;padding:0;"
          "font-size:85%;white-space:pre;}blockquote{margin-left:0;padding:0 1em;color:%3;border-left:.25em solid "
          "%4;}ul,ol{padding-left:2em;}li+li{margin-top:.25em;}li.task-list-item{list-style:none;}"
          "li.task-list-item input{margin:0 .4em 0 -1.4em;}table{border-collapse:collapse;display:block;"
          "width:max-content;max-width:100%;overflow:auto;}th,td{border:1px solid %4;padding:6px 13px;}"
          "th{font-weight:600;background:%5;}hr{height:.25em;padding:0;margin:24px 0;background:%4;border:0;}"
          "img{max-width:100%;box-sizing:content-box;}del{color:%3;}@media (max-width:480px),(max-height:320px)"
          "{body{padding:10px 12px;}h1,h2,h3,h4,h5,h6{margin:6px 0 8px;}}";
    const QString sheet = dark
        ? QString::fromLatin1(kSheet).arg(QStringLiteral("#0E1A26"), QStringLiteral("#E6EDF3"),
            QStringLiteral("#9AA7B4"), QStringLiteral("#2A3B4D"), QStringLiteral("#16273A"), QStringLiteral("#20A4F3"))
        : QString::fromLatin1(kSheet).arg(QStringLiteral("#FFFFFF"), QStringLiteral("#1F2328"),
            QStringLiteral("#59636E"), QStringLiteral("#D1D9E0"), QStringLiteral("#F6F8FA"), QStringLiteral("#0B6FB0"));
    QString title = result.title.isEmpty() ? fallbackTitle : result.title;
    // The ampersand goes first, or the one in `&lt;` would be escaped again and show up in the
    // title.
    title.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    title.replace(QLatin1Char('<'), QLatin1String("&lt;"));

    QByteArray out;
    // The extra 4096 bytes are for the head and style sheet, so the large body is less likely to
    // be moved while the page is put together.
    out.reserve(result.html.size() + 4096);
    out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"";
    out += dark ? "dark" : "light";
    out += "\"><title>";
    out += title.toUtf8();
    out += "</title><style>";
    out += sheet.toUtf8();
    out += "</style></head><body>\n";
    out += result.html;
    out += "</body></html>\n";
    return out;
}
