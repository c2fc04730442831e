// Writes the seed corpora of the reader fuzzers with our own fixtures:
// small EPUB archives, their XML parts joined by NUL bytes, and Markdown.
#include "../tests/viewers/tst_epub_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray entry(const ZipEntries& entries, const QString& name)
{
    for (const auto& e : entries) {
        if (e.first == name)
            return e.second;
    }
    return QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"epub_archive", "epub_xml", "markdown"})
        root.mkpath(QString::fromLatin1(sub));

    const ZipEntries book = standardBook();
    bool ok = writeZip(root.filePath(QStringLiteral("epub_archive/standard.epub")), book);
    ZipEntries small = {{QStringLiteral("META-INF/container.xml"), containerXml(QStringLiteral("p.opf"))},
        {QStringLiteral("p.opf"), opfXml("<item id=\"c\" href=\"c.xhtml\"/>", "<itemref idref=\"c\"/>")},
        {QStringLiteral("c.xhtml"), xhtml("<p>x &amp; y</p>")}};
    ok = writeZip(root.filePath(QStringLiteral("epub_archive/small.epub")), small) && ok;

    const QByteArray nul(1, '\0');
    ok = put(root.filePath(QStringLiteral("epub_xml/standard")),
             entry(book, QStringLiteral("META-INF/container.xml")) + nul
                 + entry(book, QStringLiteral("OEBPS/content.opf")) + nul
                 + entry(book, QStringLiteral("OEBPS/nav.xhtml")) + nul + entry(book, QStringLiteral("OEBPS/toc.ncx")))
        && ok;

    ok = put(root.filePath(QStringLiteral("markdown/front.md")),
             "---\ntitle: \"Seed\"\n---\n# Intro\n## Intro\n### Tips & Tricks!\n\n* [ ] task\n\n| a | b |\n|---|---|\n"
             "| 1 | 2 |\n\n<b>raw</b> ~~gone~~ www.example.org\n")
        && ok;
    ok = put(root.filePath(QStringLiteral("markdown/bom.md")), "\xEF\xBB\xBF---\ntitle: x\n...\n# *Em* <i>h</i>\n")
        && ok;
    // The shapes of hostile books: a spine that lists one chapter thousands
    // of times, a chapter that frames a local file, and a changelog of
    // repeated headings.
    const ZipEntries repeats = repeatedSpineBook(
        "<p>x</p><iframe src=\"file:///etc/passwd\"></iframe><img src=\"file:///etc/hostname\"/>", 3000);
    ok = writeZip(root.filePath(QStringLiteral("epub_archive/repeated-spine.epub")), repeats) && ok;
    QByteArray changelog;
    for (int i = 0; i < 200; ++i)
        changelog += "## " + QByteArray::number(i) + "\n### Added\n### Added-1\n### Fixed\n### Changed\n";
    ok = put(root.filePath(QStringLiteral("markdown/repeated-headings.md")),
             changelog + "<iframe src=\"file:///etc/passwd\"></iframe>\n")
        && ok;
    return ok ? 0 : 1;
}
