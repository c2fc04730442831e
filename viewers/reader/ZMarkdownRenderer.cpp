#include "ZMarkdownRenderer.h"

#include <QRegularExpression>

#include <md4c-html.h>

namespace {

constexpr unsigned kGithubDialect = 0x0F0C;

void appendChunk(const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(text, qsizetype(size));
}

QString plainHeadingText(QString inner)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    inner.remove(tag);
    inner.replace(QLatin1String("&lt;"), QLatin1String("<"));
    inner.replace(QLatin1String("&gt;"), QLatin1String(">"));
    inner.replace(QLatin1String("&quot;"), QLatin1String("\""));
    inner.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return inner.simplified();
}

} // namespace

ZMarkdownRenderer::Result ZMarkdownRenderer::render(const QByteArray& markdown)
{
    Result result;
    QString text = QString::fromUtf8(markdown);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    static const QRegularExpression frontMatter(
        QStringLiteral("\\A---[ \\t]*\\r?\\n(.*?)\\r?\\n(?:---|\\.\\.\\.)[ \\t]*(?:\\r?\\n|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression titleLine(QStringLiteral("^title[ \\t]*:(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString frontTitle;
    const QRegularExpressionMatch fm = frontMatter.match(text);
    if (fm.hasMatch()) {
        const QRegularExpressionMatch t = titleLine.match(fm.captured(1));
        if (t.hasMatch()) {
            frontTitle = t.captured(1).trimmed();
            if (frontTitle.size() > 1
                && ((frontTitle.startsWith(QLatin1Char('"')) && frontTitle.endsWith(QLatin1Char('"')))
                    || (frontTitle.startsWith(QLatin1Char('\'')) && frontTitle.endsWith(QLatin1Char('\'')))))
                frontTitle = frontTitle.mid(1, frontTitle.size() - 2);
        }
        text.remove(fm.capturedStart(0), fm.capturedLength(0));
    }

    const QByteArray utf8 = text.toUtf8();
    QByteArray html;
    md_html(utf8.constData(), MD_SIZE(utf8.size()), appendChunk, &html, kGithubDialect, 0);

    // Headings are found on the bytes (the markers are ASCII), left to right
    // without overlap: an opening <hN> counts only when a closing </hN>
    // follows it somewhere, as the pattern <h([1-6])>(.*?)</h\1> would take.
    QByteArray out;
    out.reserve(html.size() + html.size() / 16);
    QSet<QString> used;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = html.indexOf("<h", from);
        if (open < 0 || open + 3 >= html.size())
            break;
        const char level = html.at(open + 2);
        if (level < '1' || level > '6' || html.at(open + 3) != '>') {
            from = open + 1;
            continue;
        }
        const char closing[] = {'<', '/', 'h', level, '>', '\0'};
        const qsizetype close = html.indexOf(closing, open + 4);
        if (close < 0) {
            from = open + 1;
            continue;
        }
        const QByteArray inner = html.mid(open + 4, close - open - 4);
        Heading h;
        h.level = level - '0';
        h.text = plainHeadingText(QString::fromUtf8(inner));
        h.id = slug(h.text, used);
        result.headings.append(h);
        out.append(html.constData() + copied, open - copied);
        out += "<h";
        out += level;
        out += " id=\"";
        out += h.id.toUtf8();
        out += "\">";
        out += inner;
        out += "</h";
        out += level;
        out += '>';
        copied = close + 5;
        from = copied;
    }
    out.append(html.constData() + copied, html.size() - copied);
    result.html = out;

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

QString ZMarkdownRenderer::slug(const QString& text, QSet<QString>& used)
{
    const QString lower = text.toLower();
    QString id;
    id.reserve(lower.size());
    for (const QChar c : lower) {
        const ushort u = c.unicode();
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
    for (int n = 1; used.contains(chosen); ++n)
        chosen = id + QLatin1Char('-') + QString::number(n);
    used.insert(chosen);
    return chosen;
}

QByteArray ZMarkdownRenderer::page(const Result& result, const QString& fallbackTitle, bool dark)
{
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
    title.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    title.replace(QLatin1Char('<'), QLatin1String("&lt;"));

    QByteArray out;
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
