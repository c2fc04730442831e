#pragma once

// Small EPUB files for the reader tests, written with QuaZip.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <utility>

using ZipEntries = QList<std::pair<QString, QByteArray>>;

inline bool writeZip(const QString& path, const ZipEntries& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& [name, bytes] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        if (file.write(bytes) != bytes.size())
            return false;
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

inline QByteArray containerXml(const QString& opfPath = QStringLiteral("OEBPS/content.opf"))
{
    return "<?xml version=\"1.0\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\""
        + opfPath.toUtf8() + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

// A package document around the given manifest items and spine itemrefs.
inline QByteArray opfXml(const QByteArray& manifest, const QByteArray& spine,
    const QByteArray& metadata = "<dc:title>A Book</dc:title><dc:creator>Ann Author</dc:creator>"
                                 "<dc:language>en</dc:language><dc:identifier>urn:x:1</dc:identifier>")
{
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata>"
        + metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
}

inline QByteArray xhtml(const QByteArray& body, const QByteArray& head = "<title>t</title>")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head>"
        + head + "</head><body>" + body + "</body></html>";
}

// The standard fixture: a nav document whose first nav is landmarks (plain
// type), a toc nav with spans inside its links and a nested list, an NCX,
// a chapter with a space in its name, a non-linear chapter, CSS, an image.
inline ZipEntries standardBook()
{
    const QByteArray manifest
        = "<item id=\"c1\" href=\"Text/ch%201.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"c2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"notes\" href=\"Text/notes.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"css\" href=\"Styles/book.css\" media-type=\"text/css\"/>"
          "<item id=\"img\" href=\"Images/a.png\" media-type=\"image/png\"/>"
          "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
          "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    const QByteArray spine = "<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"notes\" linear=\"no\"/>"
                             "<itemref idref=\"missing\"/>";
    const QByteArray nav
        = xhtml("<nav type=\"landmarks\"><ol><li><a href=\"Text/ch2.xhtml\">Landmark</a></li></ol></nav>"
                "<nav epub:type=\"toc\"><ol>"
                "<li><a href=\"Text/ch%201.xhtml\"><span>Chapter</span> One</a>"
                "<ol><li><a href=\"Text/ch%201.xhtml#s1\">Section 1.1</a></li></ol></li>"
                "<li><a href=\"Text/ch2.xhtml#top\">Chapter Two</a></li>"
                "<li><span>Part without link</span></li>"
                "</ol></nav>");
    const QByteArray ncx = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
                           "<navPoint id=\"n1\"><navLabel><text>NCX One</text></navLabel>"
                           "<content src=\"Text/ch%201.xhtml\"/></navPoint></navMap></ncx>";
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    return {
        {QStringLiteral("mimetype"), "application/epub+zip"},
        {QStringLiteral("META-INF/container.xml"), containerXml()},
        {QStringLiteral("OEBPS/content.opf"), opfXml(manifest, spine)},
        {QStringLiteral("OEBPS/nav.xhtml"), nav},
        {QStringLiteral("OEBPS/toc.ncx"), ncx},
        {QStringLiteral("OEBPS/Text/ch 1.xhtml"),
            xhtml("<h1 id=\"s1\">One</h1><p>Hello <img src=\"../Images/a.png\"/></p>",
                "<title>One</title><link rel=\"stylesheet\" href=\"../Styles/book.css\"/>")},
        {QStringLiteral("OEBPS/Text/ch2.xhtml"), xhtml("<p id=\"top\">Second chapter text.</p>")},
        {QStringLiteral("OEBPS/Text/notes.xhtml"), xhtml("<p>Notes.</p>")},
        {QStringLiteral("OEBPS/Styles/book.css"), "p { margin: 0; }"},
        {QStringLiteral("OEBPS/Images/a.png"), png},
    };
}

// `entries` with the entry `name` holding `bytes` (added when missing).
// Paragraphs of 64 KB of words, about `bytes` in all: a large chapter that
// a web view still lays out quickly.
inline QByteArray largeChapterBody(qsizetype bytes)
{
    QByteArray words;
    while (words.size() < 64 * 1024)
        words += "lorem ipsum dolor ";
    QByteArray body;
    while (body.size() < bytes)
        body += "<p>" + words + "</p>";
    return body;
}

// A book whose spine lists its one chapter (`body` in an XHTML page)
// `repeats` times.
inline ZipEntries repeatedSpineBook(const QByteArray& body, int repeats)
{
    QByteArray spine;
    for (int i = 0; i < repeats; ++i)
        spine += "<itemref idref=\"c\"/>";
    return {{QStringLiteral("META-INF/container.xml"), containerXml()},
        {QStringLiteral("OEBPS/content.opf"),
            opfXml("<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>", spine)},
        {QStringLiteral("OEBPS/c.xhtml"), xhtml(body)}};
}

inline ZipEntries withEntry(ZipEntries entries, const QString& name, const QByteArray& bytes)
{
    for (auto& e : entries) {
        if (e.first == name) {
            e.second = bytes;
            return entries;
        }
    }
    entries.append({name, bytes});
    return entries;
}

// Hostile variants of the standard book, for the bounded-reading tests and
// the peak-memory benchmark.

// The second chapter is 40 MiB of zero bytes (over the read cap).
inline ZipEntries zeroChapterBook()
{
    return withEntry(standardBook(), QStringLiteral("OEBPS/Text/ch2.xhtml"), QByteArray(40 * 1024 * 1024, '\0'));
}

// An entry whose name climbs out of the archive.
inline ZipEntries climbingBook()
{
    return withEntry(standardBook(), QStringLiteral("../evil.xhtml"), xhtml("evil"));
}

// A package document of ten nested levels of sixteen entities each.
inline ZipEntries billionLaughsBook()
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE package [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c)
        laughs += QByteArray("<!ENTITY ") + c + " \""
            + QByteArray(16, '&').replace("&", QByteArray("&") + char(c - 1) + ";") + "\">";
    laughs += "]><package><metadata><title>&k;</title></metadata><manifest><item id=\"c1\" href=\"x\"/></manifest>"
              "<spine><itemref idref=\"c1\"/></spine></package>";
    return withEntry(standardBook(), QStringLiteral("OEBPS/content.opf"), laughs);
}

// A nav document of 10,000 nested lists.
inline ZipEntries deepNavBook()
{
    QByteArray nested;
    for (int i = 0; i < 10000; ++i)
        nested += "<ol><li><a href=\"Text/ch2.xhtml\">x</a>";
    for (int i = 0; i < 10000; ++i)
        nested += "</li></ol>";
    return withEntry(standardBook(), QStringLiteral("OEBPS/nav.xhtml"), xhtml("<nav>" + nested + "</nav>"));
}

// The second chapter runs a script that tries to change the page title.
inline ZipEntries scriptChapterBook()
{
    return withEntry(standardBook(), QStringLiteral("OEBPS/Text/ch2.xhtml"),
        xhtml("<p>Second</p><script>document.title = 'changed by the book';</script>", "<title>Two</title>"));
}

// Writes to `path` the standard book whose second chapter is 40 MiB that
// its header claims inflate to 100 bytes; `scratch` is a free file name for
// the honest archive the deflated bytes are taken from.
inline bool writeUnderstatedBook(const QString& path, const QString& scratch)
{
    if (!writeZip(scratch, {{QStringLiteral("big"), QByteArray(40 * 1024 * 1024, 'a')}}))
        return false;
    QuaZip src(scratch);
    if (!src.open(QuaZip::mdUnzip) || !src.setCurrentFile(QStringLiteral("big")))
        return false;
    QuaZipFileInfo64 info;
    if (!src.getCurrentFileInfo(&info))
        return false;
    QuaZipFile in(&src);
    int method = 0;
    int level = 0;
    if (!in.open(QIODevice::ReadOnly, &method, &level, true))
        return false;
    const QByteArray raw = in.readAll();
    in.close();

    ZipEntries entries = standardBook();
    entries.removeIf([](const auto& e) { return e.first == QLatin1String("OEBPS/Text/ch2.xhtml"); });
    if (!writeZip(path, entries))
        return false;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdAdd))
        return false;
    QuaZipFile out(&zip);
    QuaZipNewInfo newInfo(QStringLiteral("OEBPS/Text/ch2.xhtml"));
    newInfo.uncompressedSize = 100;
    if (!out.open(QIODevice::WriteOnly, newInfo, nullptr, info.crc, method, level, true))
        return false;
    out.write(raw);
    out.close();
    zip.close();
    return zip.getZipError() == 0;
}
