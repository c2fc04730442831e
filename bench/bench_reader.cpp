// The reader's documents: opening a large EPUB against QuaZip inflating the
// same entries, rendering Markdown against md4c-html alone, and one scheme
// handler answer for a 200 KB chapter.
#include "../tests/viewers/tst_epub_fixture.h"

#include "ZEpubBook.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZMarkdownRenderer.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <md4c-html.h>

namespace {

QByteArray prose(int bytes, quint32 seed)
{
    static const char* const words[] = {"reader", "chapter", "lantern", "harbour", "quiet", "river", "stone", "window",
        "morning", "letter", "garden", "distant", "thunder", "copper", "velvet", "meadow"};
    QRandomGenerator random(seed);
    QByteArray out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        out += "<p>";
        for (int i = 0; i < 40; ++i) {
            out += words[random.bounded(16)];
            out += ' ';
        }
        out += "</p>\n";
    }
    return out;
}

struct BigBook
{
    QTemporaryDir dir;
    QString path;
    QStringList chapters;
    BigBook()
    {
        path = dir.filePath(QStringLiteral("big.epub"));
        QByteArray manifest;
        QByteArray spine;
        ZipEntries entries;
        for (int i = 0; i < 300; ++i) {
            const QByteArray n = QByteArray::number(i);
            manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
            spine += "<itemref idref=\"c" + n + "\"/>";
            chapters << QStringLiteral("OEBPS/c%1.xhtml").arg(i);
            entries.append({chapters.last(), xhtml(prose(66 * 1024, quint32(i)))});
        }
        entries.append({QStringLiteral("META-INF/container.xml"), containerXml()});
        entries.append({QStringLiteral("OEBPS/content.opf"), opfXml(manifest, spine)});
        writeZip(path, entries);
    }
};

BigBook& bigBook()
{
    static BigBook book;
    return book;
}

void EpubOpen_Ours(benchmark::State& state)
{
    BigBook& big = bigBook();
    for (auto _ : state) {
        ZEpubBook book;
        benchmark::DoNotOptimize(book.open(big.path));
        benchmark::DoNotOptimize(book.totalChars);
    }
}
BENCHMARK(EpubOpen_Ours)->Unit(benchmark::kMillisecond);

void EpubOpen_BareInflate(benchmark::State& state)
{
    BigBook& big = bigBook();
    for (auto _ : state) {
        QuaZip zip(big.path);
        zip.open(QuaZip::mdUnzip);
        qint64 total = 0;
        for (const QString& name : {QStringLiteral("META-INF/container.xml"), QStringLiteral("OEBPS/content.opf")}) {
            zip.setCurrentFile(name);
            QuaZipFile file(&zip);
            file.open(QIODevice::ReadOnly);
            total += file.readAll().size();
        }
        for (const QString& name : big.chapters) {
            zip.setCurrentFile(name);
            QuaZipFile file(&zip);
            file.open(QIODevice::ReadOnly);
            total += file.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(EpubOpen_BareInflate)->Unit(benchmark::kMillisecond);

QByteArray megabyteOfMarkdown()
{
    QByteArray md = "---\ntitle: Bench\n---\n";
    int section = 0;
    while (md.size() < 1024 * 1024) {
        md += "## Section " + QByteArray::number(section++)
            + "\n\nSome *emphasised* text with `code`, a "
              "[link](other.md) and ~~gone~~ words.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [ ] task\n- item\n\n";
    }
    return md;
}

void MarkdownRender_Ours(benchmark::State& state)
{
    const QByteArray md = megabyteOfMarkdown();
    for (auto _ : state) {
        const auto result = ZMarkdownRenderer::render(md);
        benchmark::DoNotOptimize(result.html.size());
    }
}
BENCHMARK(MarkdownRender_Ours)->Unit(benchmark::kMillisecond);

void MarkdownRender_BareMd4c(benchmark::State& state)
{
    const QByteArray md = megabyteOfMarkdown();
    for (auto _ : state) {
        QByteArray html;
        md_html(
            md.constData(), MD_SIZE(md.size()),
            [](const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<QByteArray*>(out)->append(text, size); },
            &html, 0x0F0C, 0);
        benchmark::DoNotOptimize(html.size());
    }
}
BENCHMARK(MarkdownRender_BareMd4c)->Unit(benchmark::kMillisecond);

void HandlerAnswer_200KB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.epub"));
    writeZip(path,
        {{QStringLiteral("META-INF/container.xml"), containerXml()},
            {QStringLiteral("OEBPS/content.opf"),
                opfXml("<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>",
                    "<itemref idref=\"c\"/>")},
            {QStringLiteral("OEBPS/c.xhtml"), xhtml(prose(200 * 1024, 7))}});
    ZEpubBook book;
    book.open(path);
    const QUrl url(QStringLiteral("epub://book/OEBPS/c.xhtml"));
    for (auto _ : state) {
        QByteArray bytes;
        QString mime;
        benchmark::DoNotOptimize(ZEpubUrlSchemeHandler::answer(&book, url, bytes, mime));
    }
}
BENCHMARK(HandlerAnswer_200KB)->Unit(benchmark::kMicrosecond);

} // namespace
