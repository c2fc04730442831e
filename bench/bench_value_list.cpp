// Value lists: opening and saving large .dtl files through the view, beside
// bare QStandardItem streaming of the same entries (the floor), and moving
// half of a long list down one place.
#include "ZDataRoot.h"
#include "ZStandardItemModel.h"
#include "ZValueListFile.h"
#include "ZValueTypeList.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QUndoStack>

namespace {

// Times list files at three levels: through the view, through the file reader alone, and through
// bare item streaming. The source lists are generated on first use and kept in the library's dtg
// folder under a name made from row count and decoration flag, so benchmarks of the same shape
// read the same file. The open, save and bare helpers contain the timing loops, and the short BM_
// functions only choose the decoration flag. The move benchmark needs no file and fills the view's
// model in memory.
QString listPath(const QString& name)
{
    return libraryFolder(QStringLiteral("dtg")).filePath(name);
}

// The hue repeats every 360 seeds. Returning a QPixmap means a QGuiApplication must exist before
// this is called.
QPixmap dot(int size, int seed)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(seed % 360, 200, 220));
    p.drawEllipse(0, 0, size, size);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(seed));
    return QPixmap::fromImage(image);
}

// A list file as users make them: text, font, colour and row ID per entry,
// a 48-pixel decoration when asked.
QString makeList(const QString& name, int rows, bool decorations)
{
    const QString path = listPath(name);
    // An existing file is reused unchecked, so a change to the entries built below shows only
    // after the old file has been removed.
    if (QFile::exists(path))
        return path;
    QList<QStandardItem*> items;
    for (int i = 0; i < rows; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Entry number %1").arg(i));
        // Point sizes run from 10 to 13, so neighbouring entries differ in font.
        item->setData(QFont(QStringLiteral("Inter"), 10 + i % 4), Qt::FontRole);
        item->setData(QBrush(QColor::fromHsv(i % 360, 180, 200)), Qt::ForegroundRole);
        item->setData(int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // Role 270 lies above Qt::UserRole (256), in the range Qt leaves to applications.
        item->setData(i, 270);
        if (decorations)
            item->setData(dot(48, i), Qt::DecorationRole);
        items.append(item);
    }
    ZValueListFile::write(path, items);
    // The items belong to no model, so they have to be deleted here once written.
    qDeleteAll(items);
    return path;
}

void openList(benchmark::State& state, bool decorations)
{
    const int rows = int(state.range(0));
    // The flag is formatted as 0 or 1: 10000 plain rows give bench_10000_0.dtl.
    const QString path = makeList(QStringLiteral("bench_%1_%2.dtl").arg(rows).arg(decorations), rows, decorations);
    // One view serves all passes, so every open after the first runs on a view that has already
    // opened this file.
    ZValueTypeList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.open(path));
    // Shows in the results how many rows the view really holds, beside the number asked for.
    state.counters["rows"] = list.listModel()->rowCount();
}

void saveList(benchmark::State& state, bool decorations)
{
    const int rows = int(state.range(0));
    const QString path = makeList(QStringLiteral("bench_%1_%2.dtl").arg(rows).arg(decorations), rows, decorations);
    ZValueTypeList list;
    list.open(path);
    // Points the view at another file, so the source list shared with the other benchmarks is not
    // the one saved over.
    list.fileName = listPath(QStringLiteral("bench_out.dtl"));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.save());
}

// The floor: the same bytes read and written with bare QStandardItem
// streaming (no bounds, no atomic write).
void bareRead(benchmark::State& state, bool decorations)
{
    const int rows = int(state.range(0));
    QFile file(makeList(QStringLiteral("bench_%1_%2.dtl").arg(rows).arg(decorations), rows, decorations));
    file.open(QIODevice::ReadOnly);
    // The file is read before the loop, so the passes measure decoding from memory and no disk
    // access.
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        quint32 magic, version, streamVersion;
        // The three header numbers come first because the third tells how the items are encoded;
        // setVersion has to follow before any item is read.
        stream >> magic >> version >> streamVersion;
        stream.setVersion(int(streamVersion));
        QList<QStandardItem*> items;
        // The header holds no entry count, so the end of the data ends the list.
        while (!stream.atEnd()) {
            auto* item = new QStandardItem;
            item->read(stream);
            items.append(item);
        }
        benchmark::DoNotOptimize(items.size());
        // Freeing the items is part of the timed pass, as it is in the reader-only benchmark.
        qDeleteAll(items);
    }
}

// The items are loaded once before the loop; each pass then includes opening, writing and closing
// the file.
void bareWrite(benchmark::State& state, bool decorations)
{
    const int rows = int(state.range(0));
    QList<QStandardItem*> items;
    ZValueListFile::readFile(
        makeList(QStringLiteral("bench_%1_%2.dtl").arg(rows).arg(decorations), rows, decorations), &items);
    for (auto _ : state) {
        QFile file(listPath(QStringLiteral("bench_bare.dtl")));
        // WriteOnly truncates, so every pass writes the whole file anew.
        file.open(QIODevice::WriteOnly);
        QDataStream stream(&file);
        // Same header layout as bareRead expects. The third number must equal the version set on
        // the next line, or a reader would decode the items with the wrong format.
        stream << quint32(0x5A44544C) << quint32(1) << quint32(20);
        stream.setVersion(20);
        for (const QStandardItem* item : std::as_const(items))
            item->write(stream);
        // Closing flushes what QFile still buffers, which keeps that write inside the measured
        // time.
        file.close();
    }
    qDeleteAll(items);
}

void BM_OpenTextList(benchmark::State& s)
{
    openList(s, false);
}
void BM_SaveTextList(benchmark::State& s)
{
    saveList(s, false);
}
void BM_BareReadTextList(benchmark::State& s)
{
    bareRead(s, false);
}
void BM_BareWriteTextList(benchmark::State& s)
{
    bareWrite(s, false);
}
void BM_OpenDecoratedList(benchmark::State& s)
{
    openList(s, true);
}
void BM_SaveDecoratedList(benchmark::State& s)
{
    saveList(s, true);
}
void BM_BareReadDecoratedList(benchmark::State& s)
{
    bareRead(s, true);
}
void BM_BareWriteDecoratedList(benchmark::State& s)
{
    bareWrite(s, true);
}

// Each view benchmark is registered directly before its floor, so the two appear together in the
// results. The decorated lists have 2000 rows against 10000 plain ones, so compare times between
// the two groups per row.
BENCHMARK(BM_OpenTextList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadTextList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTextList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWriteTextList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDecoratedList)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadDecoratedList)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDecoratedList)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWriteDecoratedList)->Arg(2000)->Unit(benchmark::kMillisecond);

// Move down 5,000 selected rows (every other one) of 10,000, then undo.
void BM_MoveDownHalfOfTenThousand(benchmark::State& state)
{
    ZValueTypeList list;
    ZStandardItemModel* model = list.listModel();
    // Removes whatever rows a new view starts with, so that row numbers and texts agree from 0 to
    // 9999.
    model->removeRows(0, model->rowCount());
    for (int i = 0; i < 10000; ++i)
        model->appendRow(new QStandardItem(QString::number(i)));
    for (auto _ : state) {
        state.PauseTiming();
        // A selection holds persistent indexes, which a move renews: select
        // afresh each time.
        QItemSelection selection;
        // The selection model works on the proxy's indexes, not on those of the source model.
        // Taking every other row gives 5000 separate one-row ranges.
        for (int i = 0; i < 10000; i += 2)
            selection.select(list.proxyModel()->index(i, 0), list.proxyModel()->index(i, 0));
        list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        list.moveRowDown();
        state.PauseTiming();
        // Each selected row changes places with the one below: 0, 1, 2, 3 becomes 1, 0, 3, 2, so
        // "1" must now be on top.
        if (list.listModel()->item(0)->text() != QLatin1String("1"))
            state.SkipWithError("the rows did not move");
        // Restores the original order with the clock stopped, so each pass moves the same rows.
        list.undoStack->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveDownHalfOfTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
// The bounded reader alone, without the view.
void BM_ReaderOnlyTextList(benchmark::State& state)
{
    // The name openList forms for 10000 plain rows, so both read the same file whichever runs
    // first.
    const QString path = makeList(QStringLiteral("bench_10000_0.dtl"), 10000, false);
    for (auto _ : state) {
        QList<QStandardItem*> items;
        ZValueListFile::readFile(path, &items);
        // The caller owns the items that were read; deleting them counts towards the time.
        qDeleteAll(items);
    }
}
BENCHMARK(BM_ReaderOnlyTextList)->Unit(benchmark::kMillisecond);
} // namespace
