// Pictures for items: a PDF cover against a bare render of the same page,
// a frame at 30 s of a 1080p H.264 file against ffmpeg's own seek, the
// cover of a 50 MB EPUB, and the scan of a folder of 10,000 files. The
// files are made once per run by reportlab, ffmpeg and our own zip writer.
#include "ZDocumentCover.h"
#include "ZFolderScanner.h"
#include "ZMediaDecoder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

const QString& a4Pdf()
{
    static const QString path = [] {
        const QString out = scratch().filePath("a4.pdf");
        run("/usr/bin/python3",
            {"-c",
                "import sys\nfrom reportlab.lib.pagesizes import A4\nfrom reportlab.pdfgen import canvas\n"
                "c=canvas.Canvas(sys.argv[1],pagesize=A4)\nc.setFont('Helvetica',14)\n"
                "for i in range(60): c.drawString(60, 780-12*i, 'Line %d of a page of text for the cover.' % i)\n"
                "c.setFillColorRGB(0.2,0.3,0.7)\nc.rect(60,60,400,200,fill=1)\nc.showPage()\nc.save()\n",
                out});
        return out;
    }();
    return path;
}

const QString& video1080()
{
    static const QString path = [] {
        const QString out = scratch().filePath("1080p.mp4");
        run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=duration=40:size=1920x1080:rate=30", "-c:v", "libx264",
                "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p", out});
        return out;
    }();
    return path;
}

const QString& bigEpub()
{
    static const QString path = [] {
        const QString out = scratch().filePath("big.epub");
        QuaZip zip(out);
        zip.open(QuaZip::mdCreate);
        const auto put = [&](const QString& name, const QByteArray& bytes, bool store) {
            QuaZipFile f(&zip);
            f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, store ? 0 : Z_DEFLATED);
            f.write(bytes);
            f.close();
        };
        put("mimetype", "application/epub+zip", true);
        put("META-INF/container.xml",
            "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>", false);
        QString items;
        // 50 chapters of 1 MB of noise, stored: a book of photographs.
        for (int i = 0; i < 50; ++i) {
            QByteArray noise(1 << 20, Qt::Uninitialized);
            QRandomGenerator gen(quint32(i + 1));
            gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            put(QStringLiteral("OEBPS/images/photo%1.jpg").arg(i), noise, true);
            items += QStringLiteral("<item id=\"p%1\" href=\"images/photo%1.jpg\" media-type=\"image/jpeg\"/>").arg(i);
        }
        QImage cover(600, 900, QImage::Format_RGB32);
        cover.fill(Qt::darkBlue);
        QFile tmp(scratch().filePath("cover.jpg"));
        cover.save(tmp.fileName(), "JPEG");
        tmp.open(QIODevice::ReadOnly);
        put("OEBPS/images/cover.jpg", tmp.readAll(), true);
        put("OEBPS/content.opf",
            ("<package><metadata><meta name=\"cover\" content=\"cover-image\"/></metadata><manifest>" + items
                + "<item id=\"cover-image\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/></manifest></package>")
                .toUtf8(),
            false);
        zip.close();
        return out;
    }();
    return path;
}

const QString& folder10k()
{
    static const QString path = [] {
        const QString out = scratch().filePath("folder");
        QDir().mkpath(out);
        const char* suffixes[] = {".pdf", ".epub", ".mkv", ".mp4", ".txt", ".webloc", ".jpg", ".mobi"};
        for (int i = 0; i < 10000; ++i) {
            QFile f(QStringLiteral("%1/File number %2%3").arg(out).arg(i).arg(QLatin1String(suffixes[i % 8])));
            f.open(QIODevice::WriteOnly);
        }
        return out;
    }();
    return path;
}

// Between covers, out of the timing, a bare render of the same page at the
// same size: of_bare compares the two under the same load of the machine,
// which drifts between benchmarks run one after the other.
void BM_PdfCover(benchmark::State& state)
{
    const QString path = a4Pdf();
    QPdfDocument document;
    document.load(path);
    double bareSeconds = 0;
    double coverSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer cover;
        cover.start();
        benchmark::DoNotOptimize(ZDocumentCover::pdf(path, 0, 1200));
        coverSeconds += cover.nsecsElapsed() / 1e9;
        state.PauseTiming();
        QElapsedTimer bare;
        bare.start();
        benchmark::DoNotOptimize(document.render(0, QSize(848, 1200)));
        bareSeconds += bare.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    state.counters["bare_ms"] = 1000 * bareSeconds / double(state.iterations());
    state.counters["of_bare"] = coverSeconds > 0 ? bareSeconds / coverSeconds : 0;
}
BENCHMARK(BM_PdfCover)->Unit(benchmark::kMillisecond);

// The bare render of the same page at the same size, the document already loaded.
void BM_PdfBareRender(benchmark::State& state)
{
    QPdfDocument document;
    document.load(a4Pdf());
    for (auto _ : state)
        benchmark::DoNotOptimize(document.render(0, QSize(848, 1200)));
}
BENCHMARK(BM_PdfBareRender)->Unit(benchmark::kMillisecond);

// The same with the load of the document in each turn, as a cover does.
void BM_PdfLoadAndRender(benchmark::State& state)
{
    const QString path = a4Pdf();
    for (auto _ : state) {
        QPdfDocument document;
        document.load(path);
        benchmark::DoNotOptimize(document.render(0, QSize(848, 1200)));
    }
}
BENCHMARK(BM_PdfLoadAndRender)->Unit(benchmark::kMillisecond);

void BM_FrameAt30s(benchmark::State& state)
{
    const QString path = video1080();
    for (auto _ : state) {
        const ZMediaDecoder::Result r = ZMediaDecoder::grab(path, 30000, 30001, false, 0.0);
        if (r.seekMs != 30000)
            state.SkipWithError("no frame at 30 s");
        benchmark::DoNotOptimize(r.image);
    }
}
BENCHMARK(BM_FrameAt30s)->Unit(benchmark::kMillisecond);

// ffmpeg's own seek to the same frame, converted to 32-bit RGB like ours.
void BM_FfmpegCliFrameAt30s(benchmark::State& state)
{
    const QString path = video1080();
    for (auto _ : state)
        run("ffmpeg",
            {"-v", "error", "-ss", "30", "-i", path, "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", "-y",
                "/dev/null"});
}
BENCHMARK(BM_FfmpegCliFrameAt30s)->Unit(benchmark::kMillisecond);

void BM_EpubCover50MB(benchmark::State& state)
{
    const QString path = bigEpub();
    for (auto _ : state) {
        const QImage cover = ZDocumentCover::epub(path);
        if (cover.size() != QSize(600, 900))
            state.SkipWithError("cover not found");
        benchmark::DoNotOptimize(cover);
    }
    state.counters["fileMB"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(BM_EpubCover50MB)->Unit(benchmark::kMillisecond);

void BM_ScanFolder10k(benchmark::State& state)
{
    const QString path = folder10k();
    for (auto _ : state) {
        const QJsonArray candidates = ZFolderScanner::scan(path, QStringLiteral("Topic"));
        benchmark::DoNotOptimize(candidates);
        state.counters["candidates"] = double(candidates.size());
    }
}
BENCHMARK(BM_ScanFolder10k)->Unit(benchmark::kMillisecond);

} // namespace
