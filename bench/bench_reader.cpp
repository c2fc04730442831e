// The reader's documents: opening a large EPUB against QuaZip inflating the
// same entries, rendering Markdown against md4c-html alone, one scheme
// handler answer for a 200 KB chapter, and the reader window opening a
// 30 MB changelog (run on an X server, QT_QPA_PLATFORM=xcb, for that one).
#include "../tests/viewers/tst_epub_fixture.h"

#include "ZEpubBook.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZEpubWindow.h"
#include "ZMarkdownRenderer.h"
#include "ZReaderDocument.h"
#include "ZReaderOpen.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <md4c-html.h>

#include <malloc.h>
#include <unistd.h>

namespace {

// Before the application object: the epub scheme must be known then, and
// the web engine refuses to run as root without its sandbox.
const bool prepared = [] {
    ZEpubUrlSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    return true;
}();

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

// A changelog: "### Added", "### Fixed" and "### Changed" under each of
// `state.range(0)` releases; each repeat of a heading text takes the next
// number.
void MarkdownRender_RepeatedHeadings(benchmark::State& state)
{
    QByteArray md;
    for (int i = 0; i < state.range(0); ++i)
        md += "## " + QByteArray::number(i) + "\n### Added\n* a\n### Fixed\n* b\n### Changed\n* c\n";
    for (auto _ : state) {
        const auto result = ZMarkdownRenderer::render(md);
        benchmark::DoNotOptimize(result.headings.size());
    }
}
BENCHMARK(MarkdownRender_RepeatedHeadings)->Arg(1000)->Arg(6000)->Unit(benchmark::kMillisecond);

// One 31 MB chapter listed 3,000 times by the spine (a 94 KB archive):
// the open reads and counts it once.
void EpubOpen_RepeatedChapter(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("repeats.epub"));
    if (!QFile::exists(path))
        writeZip(path, repeatedSpineBook(QByteArray(31 * 1024 * 1024, 'a'), 3000));
    for (auto _ : state) {
        ZEpubBook book;
        benchmark::DoNotOptimize(book.open(path));
    }
}
BENCHMARK(EpubOpen_RepeatedChapter)->Unit(benchmark::kMillisecond);

// A changelog of 30 MB: "### Added", "### Fixed" and "### Changed" under
// each release, about 2.4 million headings.
const QString& largeChangelog()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("changelog.md"));
        QByteArray md = "# Changes\n\n";
        md.reserve(30 * 1024 * 1024 + 64);
        for (int i = 0; md.size() < 30 * 1024 * 1024; ++i)
            md += "## " + QByteArray::number(i) + "\n### Added\n* a\n### Fixed\n* b\n### Changed\n* c\n";
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(md);
        return file;
    }();
    return path;
}

const QString& smallMarkdown()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("small.md"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("# Small\n\ntext\n");
        return file;
    }();
    return path;
}

// Opening the changelog's document, as the reader did on the GUI thread
// before it moved there to the thread pool: read, render, contents, count.
void MarkdownOpen_30MB(benchmark::State& state)
{
    const QString& path = largeChangelog();
    for (auto _ : state) {
        const std::shared_ptr<ZReaderDocument> document = ZReaderOpen::open(path);
        benchmark::DoNotOptimize(document->totalChars);
    }
}
BENCHMARK(MarkdownOpen_30MB)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reader window opening the changelog until its page has loaded; the
// counter "longest_gap_ms" is the longest time between two turns of the
// GUI thread's event loop (a zero timer) meanwhile, "page_shown_ms" the
// time to the loaded page.
void ReaderWindow_OpenMarkdown30MB(benchmark::State& state)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QString& path = largeChangelog();
    double longest = 0;
    double shown = 0;
    for (auto _ : state) {
        ZEpubWindow window;
        window.resize(1000, 800);
        window.show();
        auto* view = window.findChild<QWebEngineView*>();
        QEventLoop loop;
        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool) {
            loaded = true;
            loop.quit();
        });
        // A small file first: the web engine's own start-up on the GUI
        // thread is not the open's.
        window.openBook(smallMarkdown(), {});
        if (!loaded)
            loop.exec();
        loaded = false;
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = qMax(gap, now - last);
            last = now;
        });
        clock.start();
        turns.start();
        // The open itself counts as one turn.
        window.openBook(path, {});
        gap = qMax(gap, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
        if (!loaded)
            loop.exec();
        shown = clock.nsecsElapsed() / 1e6;
        turns.stop();
        longest = qMax(longest, gap / 1e6);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["page_shown_ms"] = shown;
}
BENCHMARK(ReaderWindow_OpenMarkdown30MB)->Unit(benchmark::kMillisecond)->Iterations(2);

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

// Resident memory in KiB from /proc/self/status: "VmRSS" now or "VmHWM",
// the peak since the last reset.
qint64 residentKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(
        QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Resets the peak to the current resident size (Linux 4.0 and later).
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// How far resident memory rises above where it started while each hostile
// book is opened and every spine file is served, in MiB per book; the
// counter "worst" is the largest rise.
void HostileBooks_PeakMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        ZipEntries entries;
    } books[] = {
        {"zero_chapter", zeroChapterBook()},
        {"billion_laughs", billionLaughsBook()},
        {"nested_lists", deepNavBook()},
        {"climbing_names", climbingBook()},
        {"script_chapter", scriptChapterBook()},
    };
    QList<std::pair<QString, QString>> paths;
    for (const auto& b : books) {
        paths.append({QString::fromLatin1(b.name), dir.filePath(QString::fromLatin1(b.name) + ".epub")});
        writeZip(paths.last().second, b.entries);
    }
    paths.append({QStringLiteral("understated_size"), dir.filePath(QStringLiteral("understated.epub"))});
    writeUnderstatedBook(paths.last().second, dir.filePath(QStringLiteral("scratch.zip")));

    // Large blocks are mapped and unmapped every time, and freed memory goes
    // back to the system before each book, so no earlier allocation hides a
    // rise.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    QHash<QString, double> rise;
    for (auto _ : state) {
        for (const auto& [name, path] : paths) {
            malloc_trim(0);
            resetPeak();
            const qint64 before = residentKiB("VmRSS");
            {
                const std::shared_ptr<ZReaderDocument> document = ZReaderOpen::open(path);
                for (int i = 0; document && i < document->spine.size(); ++i) {
                    QByteArray bytes;
                    QString mime;
                    ZEpubUrlSchemeHandler::answer(document.get(), document->urlForSpineIndex(i), bytes, mime);
                }
            }
            rise[name] = qMax(rise.value(name), (residentKiB("VmHWM") - before) / 1024.0);
        }
    }
    double worst = 0;
    for (auto it = rise.cbegin(); it != rise.cend(); ++it) {
        state.counters[it.key().toStdString()] = it.value();
        worst = qMax(worst, it.value());
    }
    state.counters["worst"] = worst;
}
BENCHMARK(HostileBooks_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
