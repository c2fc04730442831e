// The item editor: opening it on an item, saving an item of a 200-field
// definition against the bare item writer, and a keystroke in the target
// field naming an environment with 50 routes.
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZEnvironmentSerializer.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZStandardTemplate.h"
#include "ZTreeItem.h"
#include "ZTreeView.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QUuid>

namespace {

// A definition of 200 fields (the standard rows again and again, each with a uuid of its own).
QString wideDefinition()
{
    const QString name = QStringLiteral("wide");
    const QString path = libraryFolder(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg"));
    // A definition left by an earlier run is used again as it is, so a change to the rows built
    // below takes effect only once wide.dtg has been deleted.
    if (QFile::exists(path))
        return name;
    QList<ZTreeItem*> rows;
    while (rows.size() < 200) {
        for (ZTreeItem* row : ZStandardTemplate::fieldRows(ZStandardTemplate::Variant::Generated)) {
            // The template hands out its rows again on each pass, so each copy gets a fresh uuid
            // here and no two of the 200 fields share one.
            row->fieldUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            rows.append(row);
        }
    }
    // The last pass may overshoot. With 12 rows a pass, 17 passes give 204 and the last four are
    // deleted here; with 8 a pass, 25 passes give exactly 200 and nothing is dropped.
    while (rows.size() > 200)
        delete rows.takeLast();
    ZDtgRecords::saveFile(path, rows, false);
    // The rows are still owned here after saving, so they are deleted once the file is written.
    qDeleteAll(rows);
    return name;
}

std::shared_ptr<ZItem> wideItem()
{
    auto item = std::make_shared<ZItem>();
    item->filename = QStringLiteral("wide item");
    item->label = QStringLiteral("Wide");
    item->hasLabel = true;
    item->targetType = QStringLiteral("none");
    item->datatagFilename = wideDefinition();
    return item;
}

void BM_OpenEditModeEditor(benchmark::State& state)
{
    const auto item = wideItem();
    for (auto _ : state) {
        // The editor is destroyed at the end of each pass, so the time covers tearing it down as
        // well as building it. The item and its definition file are made before the loop and cost
        // nothing here.
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        benchmark::DoNotOptimize(editor.settingsWidget);
    }
}
BENCHMARK(BM_OpenEditModeEditor)->Unit(benchmark::kMillisecond);

// What the user waits for: the editor built and shown with its field tree laid out.
void BM_OpenAndShowEditModeEditor(benchmark::State& state)
{
    const auto item = wideItem();
    for (auto _ : state) {
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        editor.show();
        // Work posted by show() runs only when events are processed, and handling one event can
        // post another, hence several rounds.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Rows count from 0, so 199 is the last of the 200 fields; its rectangle is known only
        // once the tree is laid out down to it.
        benchmark::DoNotOptimize(editor.treeview->visualRect(editor.treeview->model()->index(199, 1)));
    }
}
BENCHMARK(BM_OpenAndShowEditModeEditor)->Unit(benchmark::kMillisecond);

// The same on an item of the eight-field standard definition.
void BM_OpenEditModeEditorStandard(benchmark::State& state)
{
    const auto item = wideItem();
    // Only the definition differs from BM_OpenEditModeEditor, so the gap between the two times is
    // the cost of the extra fields.
    item->datatagFilename = QStringLiteral("standard");
    for (auto _ : state) {
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        benchmark::DoNotOptimize(editor.settingsWidget);
    }
}
BENCHMARK(BM_OpenEditModeEditorStandard)->Unit(benchmark::kMillisecond);

void BM_SaveItemFromEditor(benchmark::State& state)
{
    const auto item = wideItem();
    // One editor serves the whole run, so its construction stays out of the time.
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.updateToItem(item));
}
BENCHMARK(BM_SaveItemFromEditor)->Unit(benchmark::kMillisecond);

void BM_BareSaveToDir(benchmark::State& state)
{
    const auto item = wideItem();
    {
        // The inner block destroys the editor before timing starts; what stays behind is the item
        // as updateToItem filled it.
        ZNewItemMainWindow editor(item, nullptr, nullptr);
        editor.updateToItem(item); // the same record the editor writes
    }
    const QDir folder = libraryFolder(QStringLiteral("itm"));
    for (auto _ : state)
        benchmark::DoNotOptimize(item->saveToDir(folder));
}
BENCHMARK(BM_BareSaveToDir)->Unit(benchmark::kMillisecond);

void BM_TargetKeystrokeNamingAnEnvironment(benchmark::State& state)
{
    // 50 routes of 10 waypoints make 500 waypoints. An id carries both numbers, as in w3_7, so it
    // is unique across routes, and the same id goes into the order list and the name map.
    ZEnvironmentData data;
    for (int r = 0; r < 50; ++r) {
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Route %1").arg(r);
        for (int w = 0; w < 10; ++w) {
            const QString id = QStringLiteral("w%1_%2").arg(r).arg(w);
            route.waypointOrder.append(id);
            route.waypointNames.insert(id, QStringLiteral("Waypoint %1").arg(w));
        }
        data.routes.insert(QStringLiteral("r%1").arg(r), route);
    }
    QFile file(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("routes.env")));
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    ZEnvironmentSerializer::writeHeader(out, data);
    // Closing flushes the buffered bytes, so the file is complete on disk before the editor below
    // can look it up.
    file.close();

    ZNewItemMainWindow editor(nullptr);
    QLineEdit* target = editor.settingsWidget->itemTargetPath_lineEdit;
    bool flip = false;
    for (auto _ : state) {
        // QLineEdit reports a change only when the text differs, so the text has to alternate.
        // Half the passes name the existing file and half a name one letter short; the reported
        // time is the mean of both.
        target->setText(flip ? QStringLiteral("routes.env") : QStringLiteral("routes.en"));
        flip = !flip;
    }
}
BENCHMARK(BM_TargetKeystrokeNamingAnEnvironment)->Unit(benchmark::kMicrosecond);

} // namespace
