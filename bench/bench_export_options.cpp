// Building the export options dialog for 5,000 data files against filling a
// bare QListWidget with the same rows, and one filter keystroke in the dialog.
#include "ZExportOptions.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QListWidget>

namespace {

constexpr int FileCount = 5000;

QList<ZEnvArchive::DataFile> files()
{
    QList<ZEnvArchive::DataFile> list;
    for (int i = 0; i < FileCount; ++i)
        list.append({QStringLiteral("file-%1.pdf").arg(i, 5, 10, QLatin1Char('0')), 1000 + i});
    return list;
}

void BareListWidget(benchmark::State& state)
{
    const QList<ZEnvArchive::DataFile> rows = files();
    for (auto _ : state) {
        QListWidget list;
        list.setSortingEnabled(true);
        for (const ZEnvArchive::DataFile& file : rows) {
            auto* row = new QListWidgetItem(file.name);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Checked);
            list.addItem(row);
        }
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BareListWidget)->Unit(benchmark::kMillisecond);

void ExportOptionsDialog(benchmark::State& state)
{
    const QList<ZEnvArchive::DataFile> rows = files();
    for (auto _ : state) {
        ZExportOptionsDialog dialog(rows, false, nullptr);
        benchmark::DoNotOptimize(dialog.fileList->count());
    }
}
BENCHMARK(ExportOptionsDialog)->Unit(benchmark::kMillisecond);

void FilterKeystroke(benchmark::State& state)
{
    ZExportOptionsDialog dialog(files(), false, nullptr);
    bool flip = false;
    for (auto _ : state) {
        dialog.filterEdit->setText(flip ? QStringLiteral("file-0") : QStringLiteral("file-01"));
        flip = !flip;
    }
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
