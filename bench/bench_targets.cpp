// Opening targets at scale: resolving and routing 10,000 items, the file
// fingerprint of a sparse 10 GiB file against a 10 KiB one, and loading an
// inline environment of 500 placements against opening it as a board.
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZTargetResolve.h"
#include "ZViewerCommons.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTime>

namespace {

// Each benchmark prepares its input before its timing loop and then repeats only the operation it
// measures. The target list and the inline fixture are function-local statics, so the first caller
// builds them and later callers share them, while the fingerprint files stay on disk and are found
// again by name. The two environment benchmarks open the same 500 placements, once as a board of
// their own and once inside a host item. Both empty the item store before each pass with the clock
// paused, so their times can be set side by side.
struct Target
{
    QString target;
    QString type;
    // Used only while resolving: the router sees the type and the resolved URL, not these
    // settings.
    QHash<QString, QVariant> settings;
};

// Cycles through six kinds of target by i % 6. As 10000 = 6 * 1666 + 4, cases 0 to 3 occur 1667
// times each and the last two 1666 times.
const QList<Target>& targets()
{
    static const QList<Target> list = [] {
        QList<Target> out;
        // A start position of one minute thirty seconds, carried by the case 2 targets.
        const QHash<QString, QVariant> clip{{QStringLiteral("mediaStart"), QTime(0, 1, 30)}};
        const QHash<QString, QVariant> linked{{QStringLiteral("isLink"), true}};
        for (int i = 0; i < 10000; ++i) {
            switch (i % 6) {
            case 0:
                out.append({QStringLiteral("doc-%1.pdf").arg(i), QStringLiteral("document/e-book"), {}});
                break;
            // An absolute path marked as a link, where case 0 has a bare file name and no
            // settings.
            case 1:
                out.append(
                    {QStringLiteral("/media/films/film-%1.mkv").arg(i), QStringLiteral("media (audio/video)"), linked});
                break;
            case 2:
                out.append({QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i),
                    QStringLiteral("website/webvideo"), clip});
                break;
            // Same type as case 2 but another host and no clip, so the two differ only in URL and
            // settings.
            case 3:
                out.append({QStringLiteral("https://example.org/page/%1.html").arg(i),
                    QStringLiteral("website/webvideo"), {}});
                break;
            case 4:
                out.append({QStringLiteral("Board %1.env").arg(i), QStringLiteral("file"), {}});
                break;
            // Remainder 5: the type of case 0 with another file extension.
            default:
                out.append({QStringLiteral("book-%1.epub").arg(i), QStringLiteral("document/e-book"), {}});
                break;
            }
        }
        return out;
    }();
    return list;
}

void BM_ResolveAndRoute10000Items(benchmark::State& state)
{
    const QList<Target>& list = targets();
    for (auto _ : state) {
        int routed = 0;
        for (const Target& t : list) {
            const QUrl url = ZTargetResolve::url(t.target, t.type, t.settings);
            // The sum means nothing in itself; it makes the result depend on every call, so none
            // can be dropped as unused.
            routed += int(ZTargetRoute::viewerFor(t.type, url));
        }
        benchmark::DoNotOptimize(routed);
    }
    // Reports a rate per target, as one iteration covers the whole list.
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_ResolveAndRoute10000Items)->Unit(benchmark::kMillisecond);

// The size is part of the name, so each size has its own file, and a file that already exists is
// taken as it is.
QString sizedFile(qint64 size)
{
    const QString path = QDir(ZM::dataRoot()).filePath(QStringLiteral("fingerprint-%1").arg(size));
    QFile file(path);
    if (!QFile::exists(path) && file.open(QIODevice::WriteOnly)) {
        // At most 10 KiB of real data: a size of 10240 is filled completely, a size of 10 GiB only
        // at its start.
        file.write(QByteArray(std::min<qint64>(size, 10240), 'z'));
        // The rest is a hole: the file is as long as a film without taking the space.
        file.resize(size);
    }
    return path;
}

void BM_Fingerprint(benchmark::State& state)
{
    const QString path = sizedFile(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(fileFingerprint(path));
}
// The arguments are sizes in bytes. The LL suffix is needed because 10 * 1024 * 1024 * 1024 =
// 10737418240 does not fit in a 32-bit int.
BENCHMARK(BM_Fingerprint)->Arg(10 * 1024)->Arg(10LL * 1024 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

constexpr int InlinePlacements = 500;

// A linked environment of 500 placements of 50 items, and a board with one
// inline item that shows it.
struct InlineFixture
{
    QString inner;
    QString outer;
};

// Writes the files in order of dependence: background, items, inner environment, host item, outer
// environment. The host names the inner environment by its bare file name in the library's env
// folder.
const InlineFixture& inlineFixture()
{
    static const InlineFixture fixture = [] {
        QImage background(2000, 1000, QImage::Format_RGB32);
        background.fill(Qt::darkCyan);
        background.save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench-bg.png")));
        for (int i = 0; i < 50; ++i) {
            ZItem item;
            item.filename = QStringLiteral("inline-item-%1").arg(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            item.image = QImage(400, 300, QImage::Format_RGB32);
            // The hue ends at 49 * 7 = 343, inside the 0 to 359 that fromHsv accepts.
            item.image.fill(QColor::fromHsv(i * 7, 200, 200));
            item.imageChanged = true;
            item.saveToFile();
        }
        QList<ZItemPlacement> placements;
        // Fills a grid of 25 columns and 20 rows, using each item ten times. Placement 27 shows
        // item 27 in column 2, row 1, at (160, 50); the last, 499, sits at (1920, 950), still on
        // the 2000 x 1000 background.
        for (int i = 0; i < InlinePlacements; ++i)
            placements.append({QStringLiteral("inline-item-%1").arg(i % 50), 0.25, QSize(400, 300),
                QPointF((i % 25) * 80.0, (i / 25) * 50.0)});
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bench-bg.png");
        InlineFixture f;
        f.inner = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench-inner.env"));
        ZEnvironmentFile::write(f.inner, header, placements);

        ZItem host;
        host.filename = QStringLiteral("inline-host");
        host.targetType = QStringLiteral("file");
        host.target = QStringLiteral("bench-inner.env");
        host.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
        host.hasImage = true;
        host.image = QImage(400, 200, QImage::Format_RGB32);
        host.image.fill(Qt::gray);
        host.imageChanged = true;
        host.saveToFile();
        f.outer = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench-outer.env"));
        ZEnvironmentFile::write(
            f.outer, header, {{QStringLiteral("inline-host"), 1.0, QSize(1600, 800), QPointF(100, 100)}});
        return f;
    }();
    return fixture;
}

// Replaces the filter rules of the whole process and silences warnings in these categories too. It
// is called before the fixture is built, so the writers are quiet as well.
void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
}

void BM_OpenEnvironmentAsBoard(benchmark::State& state)
{
    quietLogs();
    const InlineFixture& f = inlineFixture();
    for (auto _ : state) {
        state.PauseTiming();
        ZItem::clearItemStore();
        state.ResumeTiming();
        // The board lives for one pass, so its destruction is timed along with its opening.
        ZEnvironmentView board(f.inner);
        benchmark::DoNotOptimize(board.boardItems().size());
    }
}
BENCHMARK(BM_OpenEnvironmentAsBoard)->Unit(benchmark::kMillisecond);

// The same environment loaded into the inline item of an open board.
void BM_LoadInlineEnvironment(benchmark::State& state)
{
    quietLogs();
    const InlineFixture& f = inlineFixture();
    // Opened once outside the loop; the passes reload only the host's content.
    ZEnvironmentView board(f.outer);
    ZGraphicsItem* host = board.boardItems().value(0);
    // value(0) gives null for an empty board, so this covers both a board without items and a host
    // that did not become inline.
    if (!host || !host->isInlineEnv()) {
        state.SkipWithError("the board has no inline environment");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Unloads what opening the board or the previous pass left in the host, so that each
        // reload starts from an empty one.
        host->clearInlineEnv();
        ZItem::clearItemStore();
        state.ResumeTiming();
        host->reloadInlineEnv();
        benchmark::DoNotOptimize(host->inlineEnv().children.size());
    }
}
BENCHMARK(BM_LoadInlineEnvironment)->Unit(benchmark::kMillisecond);

} // namespace
