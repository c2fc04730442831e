// Time from starting the program's process to its first window on screen,
// beside the cost of starting a process that does nothing (`true`): with a
// new, empty board, and with a generated board of 500 items over a real
// wallpaper, measured to the board's first paint.
#include "ZEnvironmentFile.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int BoardItems = 500;
constexpr int BoardColumns = 25;
const QSize WallpaperSize(3840, 2160);
const QSize ItemPicture(600, 450);
const QSize ItemDisplay(400, 300);
constexpr double ItemScale = 0.3;

QProcessEnvironment childEnvironment(const QString& home, bool desktopQuery)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // Not redirected: every run serves the same socket name, so the runs
    // leave one lock file behind in the per-user folder, not one each. The
    // library is then "Zelmor Data" in the home's documents folder.
    env.remove(QStringLiteral("ZELMOR_DATA_DIR"));
    if (!desktopQuery)
        env.insert(QStringLiteral("ZM_BENCH_NO_DESKTOP_QUERY"), QStringLiteral("1"));
    return env;
}

// Starts the child and waits for its "shown" line; the seconds it took, or
// a negative value when it never showed (or showed another number of items).
double timeToShown(const QProcessEnvironment& env, const QStringList& args, int expectedItems)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(ZM_STARTUP_CHILD), args);
    QByteArray output;
    qsizetype line = -1;
    while (line < 0 && process.waitForReadyRead(20000)) {
        output += process.readAllStandardOutput();
        line = output.indexOf("shown");
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    process.waitForFinished(20000);
    if (line < 0)
        return -1;
    if (expectedItems >= 0) {
        const QByteArray rest = output.mid(line + 5, output.indexOf('\n', line) - line - 5).trimmed();
        if (rest.toInt() != expectedItems)
            return -1;
    }
    return seconds;
}

// A picture the desktop ships as its wallpaper, at WallpaperSize; a drawn
// gradient when the machine has none.
QImage wallpaper()
{
    QStringList candidates{QStringLiteral("/usr/share/images/desktop-base/desktop-background")};
    for (const char* root : {"/usr/share/desktop-base", "/usr/share/images/desktop-base"}) {
        QDirIterator it(QLatin1String(root),
            {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.svg")}, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/wallpaper/")))
                candidates.append(path);
        }
    }
    for (const QString& path : candidates) {
        QImageReader reader(path);
        if (reader.format() == "svg" || reader.format() == "svgz")
            reader.setScaledSize(WallpaperSize);
        QImage image = reader.read();
        if (image.isNull())
            continue;
        if (image.size() != WallpaperSize)
            image = image.scaled(WallpaperSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        std::fprintf(stderr, "bench_startup: wallpaper %s\n", qPrintable(path));
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(WallpaperSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, WallpaperSize.width(), WallpaperSize.height());
    gradient.setColorAt(0, QColor(20, 40, 70));
    gradient.setColorAt(1, QColor(60, 110, 150));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage itemPicture(int n)
{
    QImage image(ItemPicture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, ItemPicture.width(), ItemPicture.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 96, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    return image;
}

// A home with a library of BoardItems items and the environment that
// places them all over the wallpaper, written once per benchmark process
// with the program's own writers.
struct BoardLibrary
{
    std::unique_ptr<QTemporaryDir> home;
    QString envFile;
    bool ok = false;
};

BoardLibrary makeBoardLibrary()
{
    // The writers log every item; the figures matter here, not the log.
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*.debug=false\nzm.*.info=false"));
    BoardLibrary library;
    library.home = std::make_unique<QTemporaryDir>();
    const QDir root(library.home->filePath(QStringLiteral("Documents/Zelmor Data")));
    for (const char* folder : {"itm/data", "env", "dtg"})
        root.mkpath(QLatin1String(folder));
    const QDir items(root.filePath(QStringLiteral("itm")));
    const QDir envs(root.filePath(QStringLiteral("env")));
    if (!wallpaper().save(envs.filePath(QStringLiteral("wallpaper.png"))))
        return library;

    QList<ZItemPlacement> placements;
    const double cellWidth = double(WallpaperSize.width()) / BoardColumns;
    const double cellHeight = double(WallpaperSize.height()) / (BoardItems / BoardColumns);
    for (int n = 0; n < BoardItems; ++n) {
        ZItem item;
        item.filename = QStringLiteral("item%1").arg(n, 3, 10, QLatin1Char('0'));
        item.targetType = QStringLiteral("none");
        item.hasImage = true;
        item.image = itemPicture(n);
        item.imageChanged = true;
        item.hasLabel = true;
        item.label = QStringLiteral("Item %1").arg(n);
        item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 28);
        item.labelForeground = Qt::white;
        item.labelBackground = QColor(0, 0, 0, 0);
        item.datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{item.label});
        if (!item.saveToDir(items))
            return library;
        ZItemPlacement placement;
        placement.filename = item.filename;
        placement.scale = ItemScale;
        placement.size = ItemDisplay;
        placement.pos = QPointF((n % BoardColumns) * cellWidth + 8, (n / BoardColumns) * cellHeight + 4);
        placements.append(placement);
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("wallpaper.png");
    library.envFile = envs.filePath(QStringLiteral("Gallery.env"));
    if (!ZEnvironmentFile::write(library.envFile, header, placements))
        return library;
    // One start builds the item index; the measured starts find it made.
    library.ok = timeToShown(childEnvironment(library.home->path(), false), {library.envFile}, BoardItems) >= 0;
    return library;
}

const BoardLibrary& boardLibrary()
{
    static const BoardLibrary library = makeBoardLibrary();
    return library;
}

void BM_ProcessStartFloor(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        process.waitForFinished(10000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ProcessStartFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void startToFirstWindow(benchmark::State& state, bool desktopQuery)
{
    QTemporaryDir home;
    const QProcessEnvironment env = childEnvironment(home.path(), desktopQuery);
    for (auto _ : state) {
        const double seconds = timeToShown(env, {}, -1);
        if (seconds < 0) {
            state.SkipWithError("the program did not show its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToFirstWindow(benchmark::State& state)
{
    startToFirstWindow(state, true);
}
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same without asking the desktop which program opens environments,
// which shows that query's share of the start.
void BM_StartToFirstWindowWithoutDesktopQuery(benchmark::State& state)
{
    startToFirstWindow(state, false);
}
BENCHMARK(BM_StartToFirstWindowWithoutDesktopQuery)->UseManualTime()->Unit(benchmark::kMillisecond);

// Process start to the first paint of a loaded board of 500 items (400-px
// display tiers) over a 3840 x 2160 wallpaper, opened from the command line.
void startToFirstBoardPaint(benchmark::State& state, bool desktopQuery)
{
    const BoardLibrary& library = boardLibrary();
    if (!library.ok) {
        state.SkipWithError("the board could not be generated or did not open");
        return;
    }
    const QProcessEnvironment env = childEnvironment(library.home->path(), desktopQuery);
    for (auto _ : state) {
        const double seconds = timeToShown(env, {library.envFile}, BoardItems);
        if (seconds < 0) {
            state.SkipWithError("the program did not paint the whole board");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToFirstBoardPaint500Items(benchmark::State& state)
{
    startToFirstBoardPaint(state, true);
}
BENCHMARK(BM_StartToFirstBoardPaint500Items)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToFirstBoardPaint500ItemsWithoutDesktopQuery(benchmark::State& state)
{
    startToFirstBoardPaint(state, false);
}
BENCHMARK(BM_StartToFirstBoardPaint500ItemsWithoutDesktopQuery)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
