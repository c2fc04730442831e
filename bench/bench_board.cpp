// The board and its file: opening boards of 1,000, 2,000 and 10,000
// placements of 500 distinct items (400-pixel display tiers) with a cold
// item store, and saving them.
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QUndoStack>

#include <memory>

namespace {

constexpr int DistinctItems = 500;

QString itemName(int i)
{
    return QStringLiteral("bench-item-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A picture that compresses like a photograph more than a flat colour does.
QImage benchPicture(int i)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 800, 600);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv((i * 91) % 360, 220, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int k = 0; k < 40; ++k)
        painter.drawEllipse(QPoint((k * 97 + i * 13) % 800, (k * 53 + i * 7) % 600), 20 + k, 10 + k / 2);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 64));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

// The library, written once per process, and a board of `placements`.
QString benchEnvironment(int placements)
{
    static const bool written = [] {
        for (int i = 0; i < DistinctItems; ++i) {
            ZItem item;
            item.filename = itemName(i);
            item.targetType = QStringLiteral("none");
            item.hasImage = true;
            item.image = benchPicture(i);
            item.imageChanged = true;
            item.hasLabel = true;
            item.label = QStringLiteral("Item %1").arg(i);
            item.labelForeground = Qt::white;
            item.labelBackground = QColor(0, 0, 0, 0);
            item.saveToFile();
        }
        return true;
    }();
    Q_UNUSED(written);
    QList<ZItemPlacement> list;
    for (int i = 0; i < placements; ++i) {
        list.append({itemName(i % DistinctItems), 1.0 + (i % 5) * 0.25, QSize(400, 300),
            QPointF((i % 50) * 450.0, (i / 50) * 350.0)});
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("bgnd.png");
    const QString file = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bench-%1.env").arg(placements));
    ZEnvironmentFile::write(file, header, list);
    return file;
}

struct Board
{
    Board()
        : stack(new QUndoStack(&window))
        , view(new ZEnvironmentView(stack, &window))
    {
        QCoreApplication::processEvents();
    }
    QMainWindow window;
    QUndoStack* stack;
    ZEnvironmentView* view;
};

void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
}

void BM_OpenBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    Board board;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        ZItem::clearItemStore();
        state.ResumeTiming();
        const bool opened = board.view->open(path);
        benchmark::DoNotOptimize(opened);
    }
    QCoreApplication::processEvents();
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_OpenBoard)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveBoard(benchmark::State& state)
{
    quietLogs();
    const QString path = benchEnvironment(int(state.range(0)));
    Board board;
    board.view->open(path);
    QCoreApplication::processEvents();
    // As in the program, the index catches up with the library after the
    // open; a save then only records the board's placements.
    while (board.view->itemIndex && board.view->itemIndex->isPassActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        const bool saved = board.view->save();
        benchmark::DoNotOptimize(saved);
    }
    state.counters["items"] = double(board.view->boardItems().size());
}
BENCHMARK(BM_SaveBoard)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
