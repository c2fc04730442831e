// Resident memory of a board at overview, measured from outside: boards of
// 100, 1,000 and 10,000 items with 1600 x 1200 pictures, written by the
// program's own writers, each opened by a child process in the same
// 1600 x 900 view over the same background. The child reports when every
// level-of-detail job has finished; the benchmark then reads its VmRSS. Both
// with pictures read through the picture cache and with every picture held
// in memory, and for items at the default display size scaled down and items
// placed small. Then boards of 100 and 1,000 items whose item files another
// writer made (Qt's own QDataStream and JPEG writer through PyQt6, the
// format laid out by hand), at their default placement sizes. Each row also
// gives the peak while opening beside the settled figure. A board of items
// of every kind, most with a badge. Last, a 20,000-item board after a paste
// of 5,000 of its items and after the refresh for an agent batch, each
// beside the same board just opened. And what the user runs: the program's
// own main window (docks, minimap, item index and its first pass) on boards
// of 100 and 1,000 distinct items of every kind, each with its own picture
// and values.
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZEnvironmentFile.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZStandardFields.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int DistinctPictures = 8;
const QSize Picture(1600, 1200);
const QSize Background(3200, 1800);

QImage picture(int n)
{
    QImage image(Picture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, Picture.width(), Picture.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 45) % 360, 170, 230));
    gradient.setColorAt(1, QColor::fromHsv((n * 45 + 150) % 360, 200, 110));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 29 + n * 7) % 360, 200, 220));
        painter.drawEllipse((i * 97 + n * 31) % 1500, (i * 61 + n * 17) % 1100, 120, 90);
    }
    return image;
}

// Item files in the format as another writer lays it out, with PyQt6: the
// four picture tiers (256 px thumbnail, 400 px display, 800 px, the 1600 px
// original) as JPEG after the body, no label. Writes <dir>/<name>.itm for
// each name; false when the writer did not run.
bool writeWithPyQt6(const QString& dir, const QStringList& names)
{
    static const char* const script = R"PY(
import sys
from PyQt6.QtCore import QBuffer, QByteArray, QDataStream, QIODevice, Qt
from PyQt6.QtGui import QColor, QFont, QGuiApplication, QImage, QLinearGradient, QPainter
app = QGuiApplication(sys.argv[:1])
folder, version, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def picture(n):
    image = QImage(1600, 1200, QImage.Format.Format_RGB32)
    p = QPainter(image)
    g = QLinearGradient(0, 0, 1600, 1200)
    g.setColorAt(0, QColor.fromHsv((n * 45) % 360, 170, 230))
    g.setColorAt(1, QColor.fromHsv((n * 45 + 150) % 360, 200, 110))
    p.fillRect(image.rect(), g)
    for i in range(40):
        p.setBrush(QColor.fromHsv((i * 29 + n * 7) % 360, 200, 220))
        p.drawEllipse((i * 97 + n * 31) % 1500, (i * 61 + n * 17) % 1100, 120, 90)
    p.end()
    return image

def jpeg(image, quality):
    data = QByteArray()
    buf = QBuffer(data)
    buf.open(QIODevice.OpenModeFlag.WriteOnly)
    image.save(buf, "JPEG", quality)
    return bytes(data)

smooth = Qt.TransformationMode.SmoothTransformation
ignore = Qt.AspectRatioMode.IgnoreAspectRatio
for index, name in enumerate(names):
    full = picture(index % 8)
    tiers = [jpeg(full.scaled(256, 192, ignore, smooth), 85), jpeg(full.scaled(400, 300, ignore, smooth), 90),
             jpeg(full.scaled(800, 600, ignore, smooth), 90), jpeg(full, 95)]
    body = QByteArray()
    s = QDataStream(body, QIODevice.OpenModeFlag.WriteOnly)
    s.setVersion(version)
    s.writeQString("none")
    s.writeQString("")
    s.writeQString("")
    s << QFont()
    s << QColor()
    s << QColor()
    s.writeInt32(0x84)
    s.writeInt32(1)
    s.writeInt8(0)
    s.writeQString("standard")
    s.writeUInt32(0)                   # no values
    s.writeInt8(1)                     # a picture
    s.writeInt8(0)                     # no label
    s.writeUInt32(0)                   # no settings
    s.writeQString(None)
    head = QByteArray()
    h = QDataStream(head, QIODevice.OpenModeFlag.WriteOnly)
    h.writeUInt32(0x5A49544D)
    h.writeUInt32(4)
    h.writeUInt32(version)
    offset = 12 + 64 + len(bytes(body))
    for t in tiers:
        h.writeInt64(offset)
        h.writeInt64(len(t))
        offset += len(t)
    open(folder + "/" + name + ".itm", "wb").write(bytes(head) + bytes(body) + b"".join(tiers))
)PY";
    QStringList args{
        QStringLiteral("-c"), QString::fromUtf8(script), dir, QString::number(ZFileHeader::writtenStreamVersion())};
    args += names;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess python;
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"), args);
    return python.waitForFinished(600000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Own: the program's writer, items of type "none"; EveryKind: the same with
// the items' types taken in turn from every kind that shows a badge and
// "none"; Outside: the PyQt6 writer.
enum class Writer { Own, EveryKind, Outside };

QString writerName(Writer writer)
{
    return writer == Writer::Own      ? QStringLiteral("own")
        : writer == Writer::EveryKind ? QStringLiteral("kinds")
                                      : QStringLiteral("outside");
}

// Places `name` in the item folder as a hard link to `source` (each item is
// its own file to the program, without the disk of a copy), else a copy.
void placeItemFile(const QString& source, const QString& name)
{
    QFile::remove(name);
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0)
        QFile::copy(source, name);
}

// A data root holding the board `board.env` of `count` items in a square-ish
// grid over the background, each item file its own (links to a few written
// by the item writer, so every item decodes its own pictures).
// With `scaled`, items keep the default 400 x 300 display size and a
// placement scale fits them to their cells; otherwise they are placed at the
// cell's size with scale 1, so their display size is small.
// The item files every board links to, written once per process into the
// benchmark's own data root.
const QStringList& sourceFiles(Writer writer)
{
    static QStringList own;
    static QStringList kinds;
    static QStringList outside;
    QStringList& files = writer == Writer::Own ? own : writer == Writer::EveryKind ? kinds : outside;
    if (!files.isEmpty())
        return files;
    const QDir itm = libraryFolder(QStringLiteral("itm"));
    QStringList names;
    for (int n = 0; n < DistinctPictures; ++n)
        names.append(QStringLiteral("memory-%1-%2").arg(writerName(writer)).arg(n));
    // Each with its target and, where it matters, opened in the program.
    static const char* const types[][2] = {{"none", ""}, {"3d model", "/data/model.obj"}, {"item search", ""},
        {"media (audio/video)", "/data/song.mp3"}, {"document/e-book", "/data/book.epub"},
        {"website/webvideo", "https://example.org/"}, {"file", "/data/notes.txt"}, {"3d model", "/data/other.obj"}};
    if (writer != Writer::Outside) {
        for (const QString& name : std::as_const(names)) {
            const int n = int(files.size());
            ZItem item;
            item.filename = name;
            item.targetType = QStringLiteral("none");
            if (writer == Writer::EveryKind) {
                item.targetType = QLatin1String(types[n][0]);
                item.target = QLatin1String(types[n][1]);
                item.settings.insert(QStringLiteral("openWithZelmor"), true);
            }
            item.hasImage = true;
            item.image = picture(int(files.size()));
            item.imageChanged = true;
            item.saveToFile();
            files.append(itm.filePath(name + QStringLiteral(".itm")));
        }
    } else if (writeWithPyQt6(itm.path(), names)) {
        for (const QString& name : std::as_const(names))
            files.append(itm.filePath(name + QStringLiteral(".itm")));
    }
    return files;
}

// The board file of a memory board: its placements over one flat background.
QString writeBoardFile(const QString& root, const QList<ZItemPlacement>& placements)
{
    QImage bg(Background, QImage::Format_RGB32);
    bg.fill(QColor(30, 60, 90));
    bg.save(root + QStringLiteral("/env/memory-bg.png"));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("memory-bg.png");
    const QString env = root + QStringLiteral("/env/board.env");
    ZEnvironmentFile::write(env, header, placements);
    return env;
}

QString writeBoard(const QString& root, int count, bool scaled, Writer writer)
{
    QDir().mkpath(root + QStringLiteral("/itm"));
    QDir().mkpath(root + QStringLiteral("/env"));
    const QString itm = root + QStringLiteral("/itm/");
    const QStringList& sources = sourceFiles(writer);
    if (sources.isEmpty())
        return QString();
    const int columns = count >= 10000 ? 125 : count >= 1000 ? 40 : 10;
    const int rows = (count + columns - 1) / columns;
    const double cellW = double(Background.width()) / columns;
    const double cellH = double(Background.height()) / rows;
    // 80 % of a cell.
    const double fit = std::min(cellW / 400.0, cellH / 300.0) * 0.8;
    const double scale = scaled ? fit : 1.0;
    const QSize size = scaled ? QSize(-1, -1) : QSize(int(400 * fit), int(300 * fit));
    QList<ZItemPlacement> placements;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("memory-item-%1").arg(i, 5, 10, QLatin1Char('0'));
        placeItemFile(sources.at(i % DistinctPictures), itm + name + QStringLiteral(".itm"));
        placements.append({name, scale, size, QPointF((i % columns) * cellW, (i / columns) * cellH)});
    }
    return writeBoardFile(root, placements);
}

// The child's resident memory now ("VmRSS") or its peak so far ("VmHWM"), in kB.
qint64 residentKb(qint64 pid, const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Measure
{
    qint64 rssKb = -1;
    qint64 peakKb = -1;
    qint64 cacheBytes = 0;
    qint64 shownPixels = 0;
    int items = 0;
    // After the edit, when one was asked for.
    qint64 afterRssKb = -1;
    qint64 afterPeakKb = -1;
    int afterItems = 0;
    // The GUI thread's CPU time in the edit and in settling after it.
    double editMs = 0;
    double settleMs = 0;
    // The longest turn of the event loop in the edit (wall clock).
    double longestStepMs = 0;
    // After a paste, its undo and redo: the longest turn and the whole
    // (wall clock), and their floor, as many plain pixmap items taken out
    // of a scene as large and put back, each in one step.
    QList<double> undoRedoMs;
};

// What the child does once the board has settled: nothing, or "paste" or
// "agent" with a count (see board_memory_child.cpp).
struct Edit
{
    QString action;
    int count = 0;
};

// The next "<word> <items> <cache bytes> <shown pixels>" line of the child.
QList<QByteArray> readReport(QProcess& child)
{
    QByteArray output;
    while (!output.contains('\n') && child.waitForReadyRead(600000))
        output += child.readAllStandardOutput();
    return output.trimmed().split(' ');
}

Measure measure(int count, bool all, bool scaled, Writer writer = Writer::Own, const Edit& edit = {})
{
    QTemporaryDir home;
    // ZM_BENCH_BOARD_ROOT keeps the boards for opening them in the program.
    const QString kept = qEnvironmentVariable("ZM_BENCH_BOARD_ROOT");
    const QString root = kept.isEmpty() ? home.path() + QStringLiteral("/data")
                                        : QStringLiteral("%1/%2-%3/data").arg(kept).arg(count).arg(writerName(writer));
    const QString env = writeBoard(root, count, scaled, writer);
    if (env.isEmpty())
        return {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_DATA_DIR"), root);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    QProcess child;
    child.setProcessEnvironment(environment);
    QStringList args{env};
    if (all)
        args << QStringLiteral("all");
    else if (!edit.action.isEmpty())
        args << edit.action << QString::number(edit.count);
    child.start(QStringLiteral(ZM_BOARD_MEMORY_CHILD), args);
    Measure result;
    const QList<QByteArray> fields = readReport(child);
    if (fields.value(0) == "settled") {
        result.items = fields.value(1).toInt();
        result.cacheBytes = fields.value(2).toLongLong();
        result.shownPixels = fields.value(3).toLongLong();
        result.rssKb = residentKb(child.processId());
        result.peakKb = residentKb(child.processId(), "VmHWM:");
        if (!edit.action.isEmpty()) {
            child.write("go\n");
            const QList<QByteArray> after = readReport(child);
            if (after.value(0) == "after") {
                result.afterItems = after.value(1).toInt();
                result.editMs = after.value(4).toDouble();
                result.settleMs = after.value(5).toDouble();
                result.longestStepMs = after.value(6).toDouble();
                result.afterRssKb = residentKb(child.processId());
                result.afterPeakKb = residentKb(child.processId(), "VmHWM:");
                if (edit.action == QLatin1String("paste")) {
                    const QList<QByteArray> steps = readReport(child);
                    if (steps.value(0) == "steps") {
                        for (qsizetype i = 1; i < steps.size(); ++i)
                            result.undoRedoMs.append(steps.at(i).toDouble());
                    }
                }
            }
        }
    }
    child.closeWriteChannel();
    child.waitForFinished(60000);
    return result;
}

void boardMemory(benchmark::State& state, bool all, bool scaled, Writer writer = Writer::Own)
{
    // The outside writer's boards stop at 1,000 items, unless they are kept
    // for opening in the program.
    const bool upTo10000 = writer != Writer::Outside || !qEnvironmentVariableIsEmpty("ZM_BENCH_BOARD_ROOT");
    const QList<int> counts = upTo10000 ? QList<int>{100, 1000, 10000} : QList<int>{100, 1000};
    QList<Measure> measured;
    for (auto _ : state) {
        measured.clear();
        for (int count : counts)
            measured.append(measure(count, all, scaled, writer));
    }
    if (measured.size() != counts.size() || measured.first().rssKb <= 0) {
        state.SkipWithError("a board did not settle");
        return;
    }
    for (int i = 0; i < counts.size(); ++i) {
        const std::string n = std::to_string(counts.at(i));
        const Measure& m = measured.at(i);
        state.counters["rss" + n + "_MB"] = double(m.rssKb) / 1024.0;
        state.counters["items" + n] = m.items;
        state.counters["cache" + n + "_MB"] = double(m.cacheBytes) / (1024.0 * 1024.0);
        state.counters["shownPx" + n] = double(m.shownPixels);
        state.counters["peak" + n + "_MB"] = double(m.peakKb) / 1024.0;
        state.counters["peakRatio" + n] = m.rssKb > 0 ? double(m.peakKb) / double(m.rssKb) : 0.0;
        if (i > 0) {
            const Measure& before = measured.at(i - 1);
            state.counters["ratio" + n] = before.rssKb > 0 ? double(m.rssKb) / double(before.rssKb) : 0.0;
        }
    }
    state.counters["viewportPx"] = 1600.0 * 900.0;
}

void BM_BoardMemory_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, true);
}
BENCHMARK(BM_BoardMemory_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_AllInMemory(benchmark::State& state)
{
    boardMemory(state, true, true);
}
BENCHMARK(BM_BoardMemory_AllInMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_SmallPlacements_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, false);
}
BENCHMARK(BM_BoardMemory_SmallPlacements_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_SmallPlacements_AllInMemory(benchmark::State& state)
{
    boardMemory(state, true, false);
}
BENCHMARK(BM_BoardMemory_SmallPlacements_AllInMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_EveryKind_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, true, Writer::EveryKind);
}
BENCHMARK(BM_BoardMemory_EveryKind_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_OutsideWriter_ThroughTheCache(benchmark::State& state)
{
    boardMemory(state, false, true, Writer::Outside);
}
BENCHMARK(BM_BoardMemory_OutsideWriter_ThroughTheCache)->Unit(benchmark::kSecond)->Iterations(1);

// A board of `count` distinct items in the grid writeBoard lays out, the
// items' types taken in turn from every kind, each item with its own
// picture (encoded on every core) and its own title, description, keywords
// and notes.
QString writeDistinctBoard(const QString& root, int count)
{
    QDir().mkpath(root + QStringLiteral("/itm"));
    QDir().mkpath(root + QStringLiteral("/env"));
    const QDir itm(root + QStringLiteral("/itm"));
    static const char* const types[][2] = {{"none", ""}, {"3d model", "/data/model.obj"}, {"item search", ""},
        {"media (audio/video)", "/data/song.mp3"}, {"document/e-book", "/data/book.epub"},
        {"website/webvideo", "https://example.org/"}, {"file", "/data/notes.txt"}};
    std::vector<ZItem::EncodedPicture> pictures(static_cast<size_t>(count));
    QThreadPool pool;
    for (int i = 0; i < count; ++i)
        pool.start([i, &pictures] { pictures[size_t(i)] = ZItem::encodePicture(picture(i), defaultItemLongEdge()); });
    pool.waitForDone();
    const int columns = count >= 1000 ? 40 : 10;
    const int rows = (count + columns - 1) / columns;
    const double cellW = double(Background.width()) / columns;
    const double cellH = double(Background.height()) / rows;
    const double fit = std::min(cellW / 400.0, cellH / 300.0) * 0.8;
    QList<ZItemPlacement> placements;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("memory-item-%1").arg(i, 5, 10, QLatin1Char('0'));
        ZItem item;
        item.filename = name;
        item.label = QStringLiteral("Item %1").arg(i);
        item.hasLabel = true;
        item.targetType = QLatin1String(types[i % std::size(types)][0]);
        item.target = QLatin1String(types[i % std::size(types)][1]);
        item.datatagFilename = QStringLiteral("standard");
        item.datatagValues.insert(QLatin1String(ZStandardFields::Title),
            QVariantList{QStringLiteral("The title of item %1").arg(i)});
        item.datatagValues.insert(QLatin1String(ZStandardFields::Description),
            QVariantList{QStringLiteral("A description of the picture of item %1, of the kind a user writes").arg(i)});
        item.datatagValues.insert(
            QLatin1String(ZStandardFields::Keywords), QVariantList{QStringLiteral("memory;item%1;board").arg(i)});
        item.datatagValues.insert(
            QLatin1String(ZStandardFields::Notes), QVariantList{QStringLiteral("<p>Notes <b>%1</b></p>").arg(i)});
        item.hasImage = true;
        item.setEncodedPicture(pictures[size_t(i)]);
        item.saveToDir(itm);
        placements.append({name, fit, QSize(-1, -1), QPointF((i % columns) * cellW, (i / columns) * cellH)});
    }
    return writeBoardFile(root, placements);
}

// The program's resident memory on a distinct board of `count` items, and
// its peak, once it has settled; -1 when it did not.
std::pair<qint64, qint64> windowMemory(int count)
{
    QTemporaryDir home;
    // ZM_BENCH_BOARD_ROOT keeps the boards for opening them in the program.
    const QString kept = qEnvironmentVariable("ZM_BENCH_BOARD_ROOT");
    const QString root = kept.isEmpty() ? home.path() + QStringLiteral("/data")
                                        : QStringLiteral("%1/%2-window/data").arg(kept).arg(count);
    const QString env = writeDistinctBoard(root, count);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_DATA_DIR"), root);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(ZM_WINDOW_MEMORY_CHILD), {env});
    std::pair<qint64, qint64> result{-1, -1};
    const QList<QByteArray> fields = readReport(child);
    if (fields.value(0) == "settled")
        result = {residentKb(child.processId()), residentKb(child.processId(), "VmHWM:")};
    child.closeWriteChannel();
    if (!child.waitForFinished(20000))
        child.kill();
    child.waitForFinished(5000);
    return result;
}

// The user's case: the real main window on 100 and 1,000 distinct items of
// every kind with their pictures and values; the goal is the ratio.
void BM_WindowMemory_DistinctItemsOfEveryKind(benchmark::State& state)
{
    std::pair<qint64, qint64> small;
    std::pair<qint64, qint64> large;
    for (auto _ : state) {
        small = windowMemory(100);
        large = windowMemory(1000);
    }
    if (small.first <= 0 || large.first <= 0) {
        state.SkipWithError("the program did not settle");
        return;
    }
    state.counters["rss100_MB"] = double(small.first) / 1024.0;
    state.counters["rss1000_MB"] = double(large.first) / 1024.0;
    state.counters["peak100_MB"] = double(small.second) / 1024.0;
    state.counters["peak1000_MB"] = double(large.second) / 1024.0;
    state.counters["ratio1000"] = double(large.first) / double(small.first);
}
BENCHMARK(BM_WindowMemory_DistinctItemsOfEveryKind)->Unit(benchmark::kSecond)->Iterations(1);

// A 20,000-item board at overview, each item at the default display size
// scaled down to its cell: the memory after opening, then after pasting a
// copy of 5,000 of its items into the view, or after the board's refresh
// for an agent batch of 500 commands; its floor is the same board just
// opened in the same run. Beside it the GUI thread's CPU time per pasted or
// edited item, in the edit and until the board's detail is at rest, and
// after the paste its undo and redo: the longest turn of the event loop and
// the whole, beside the floor of taking as many plain pixmap items out of a
// scene as large and putting them back, each in one step.
void boardMemoryAfterEdit(benchmark::State& state, const Edit& edit)
{
    constexpr int Items = 20000;
    Measure m;
    for (auto _ : state)
        m = measure(Items, false, true, Writer::Own, edit);
    if (m.rssKb <= 0 || m.afterRssKb <= 0) {
        state.SkipWithError("the board did not settle");
        return;
    }
    state.counters["items"] = m.items;
    state.counters["itemsAfter"] = m.afterItems;
    state.counters["rssOpened_MB"] = double(m.rssKb) / 1024.0;
    state.counters["peakOpening_MB"] = double(m.peakKb) / 1024.0;
    state.counters["rssAfter_MB"] = double(m.afterRssKb) / 1024.0;
    state.counters["peakAfter_MB"] = double(m.afterPeakKb) / 1024.0;
    state.counters["ratioAfter"] = double(m.afterRssKb) / double(m.rssKb);
    state.counters["peakRatioAfter"] = double(m.afterPeakKb) / double(m.rssKb);
    // GUI-thread CPU per edited item: the edit, and the edit with the
    // board's detail brought to rest after it.
    state.counters["guiEdit_ms"] = m.editMs;
    state.counters["guiSettle_ms"] = m.settleMs;
    state.counters["guiPerItem_ms"] = edit.count > 0 ? (m.editMs + m.settleMs) / edit.count : 0.0;
    state.counters["longestStep_ms"] = m.longestStepMs;
    if (m.undoRedoMs.size() == 6) {
        state.counters["undoLongestStep_ms"] = m.undoRedoMs.at(0);
        state.counters["undoWhole_ms"] = m.undoRedoMs.at(1);
        state.counters["redoLongestStep_ms"] = m.undoRedoMs.at(2);
        state.counters["redoWhole_ms"] = m.undoRedoMs.at(3);
        state.counters["floorTakeOut_ms"] = m.undoRedoMs.at(4);
        state.counters["floorPutBack_ms"] = m.undoRedoMs.at(5);
    }
}

void BM_BoardMemory_AfterPaste(benchmark::State& state)
{
    boardMemoryAfterEdit(state, {QStringLiteral("paste"), 5000});
}
BENCHMARK(BM_BoardMemory_AfterPaste)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BoardMemory_AfterAgentBatch(benchmark::State& state)
{
    boardMemoryAfterEdit(state, {QStringLiteral("agent"), 500});
}
BENCHMARK(BM_BoardMemory_AfterAgentBatch)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
