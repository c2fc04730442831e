// The 3D viewer's costly steps: the lighting maps (on the thread pool beside
// one thread, and the upload that stays on the GUI thread), a 200k-triangle
// glTF load through the reader program beside the same import in this
// process and assimp's bare import, and the texture search by material name
// over a large textures folder; and the memory this program takes to read,
// and to show, models that name one 4096-pixel picture from many materials
// or place one mesh by many nodes, beside what the model really holds.
#include "Z3dEnvironment.h"
#include "Z3dLoader.h"
#include "Z3dMaterials.h"
#include "Z3dTestModels.h"
#include "Z3dView.h"
#include "Z3dWindow.h"
#include "ZPrompt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include <sys/resource.h>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_LightingBuild(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    Z3dEnvironment env;
    env.loadStudio();
    for (auto _ : state) {
        Z3dEnvironment::Cubes cubes = env.buildCubes(parallel);
        benchmark::DoNotOptimize(cubes.irradiance.data());
    }
    state.SetLabel(parallel ? "thread pool" : "one thread");
}
BENCHMARK(BM_LightingBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_LightingUpload(benchmark::State& state)
{
    QSurfaceFormat format;
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    QOpenGLFunctions_3_3_Core gl;
    if (!gl.initializeOpenGLFunctions()) {
        state.SkipWithError("no OpenGL 3.3 core");
        return;
    }
    Z3dEnvironment source;
    const Z3dEnvironment::Cubes cubes = source.buildCubes(true);
    for (auto _ : state) {
        Z3dEnvironment env;
        env.irradianceTex = Z3dEnvironment::makeCubemap(&gl, Z3dEnvironment::kIrradianceSize, 1);
        env.prefilteredTex
            = Z3dEnvironment::makeCubemap(&gl, Z3dEnvironment::kPrefilteredSize, Z3dEnvironment::kPrefilteredLevels);
        env.upload(&gl, cubes);
        gl.glFinish();
        env.destroy(&gl);
    }
}
BENCHMARK(BM_LightingUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

QString bigModel()
{
    static QString path;
    if (path.isEmpty()) {
        Z3dTestModels::GltfScene scene;
        for (int m = 0; m < 2; ++m) {
            Z3dTestModels::GltfMesh mesh;
            const int n = 225;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    mesh.positions << float(x) / n << float(y) / n << float(m) + 0.1f * std::sin(float(x + y));
                    mesh.uvs << float(x) / n << float(y) / n;
                }
            }
            for (int y = 0; y + 1 < n; ++y) {
                for (int x = 0; x + 1 < n; ++x) {
                    const quint16 i = quint16(y * n + x);
                    mesh.indices << i << quint16(i + 1) << quint16(i + n) << quint16(i + 1) << quint16(i + n + 1)
                                 << quint16(i + n);
                }
            }
            scene.meshes << mesh;
            scene.nodes << m;
        }
        path = Z3dTestModels::writeFile(scratch().path(), "big.gltf", Z3dTestModels::gltfText(scene));
    }
    return path;
}

// CPU seconds of this process and of the children it waited for: the
// reader program's work counts as much as the import here.
double cpuSecondsWithChildren()
{
    double seconds = 0.0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

int triangleCount(const Z3dModel& model)
{
    int triangles = 0;
    for (const Z3dMesh& mesh : model.meshes)
        triangles += int(mesh.indices.size() / 3);
    return triangles;
}

// The viewer's load: the reader program started, the file read there and
// the model handed back through its binary form. Compare with the import
// in this process below, in the same run.
void BM_LoadBigGltf(benchmark::State& state)
{
    const QString path = bigModel();
    int triangles = 0;
    const double cpuStart = cpuSecondsWithChildren();
    for (auto _ : state) {
        const Z3dModel model = Z3dLoader::load(path);
        triangles = triangleCount(model);
        benchmark::DoNotOptimize(model.radius);
    }
    state.counters["triangles"] = triangles;
    // Steady on a busy machine, where the wall-clock time is not.
    state.counters["cpu_ms_with_reader"]
        = benchmark::Counter((cpuSecondsWithChildren() - cpuStart) * 1000.0 / double(state.iterations()));
    if (triangles == 0)
        state.SkipWithError("the reader program gave no model");
}
BENCHMARK(BM_LoadBigGltf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadBigGltfInProcess(benchmark::State& state)
{
    const QString path = bigModel();
    int triangles = 0;
    const double cpuStart = cpuSecondsWithChildren();
    for (auto _ : state) {
        const Z3dModel model = Z3dLoader::readInProcess(path);
        triangles = triangleCount(model);
        benchmark::DoNotOptimize(model.radius);
    }
    state.counters["triangles"] = triangles;
    // Steady on a busy machine, where the wall-clock time is not.
    state.counters["cpu_ms_with_reader"]
        = benchmark::Counter((cpuSecondsWithChildren() - cpuStart) * 1000.0 / double(state.iterations()));
}
BENCHMARK(BM_LoadBigGltfInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssimpReadFileFloor(benchmark::State& state)
{
    const QByteArray path = bigModel().toUtf8();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path.constData(), 0x4B);
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpReadFileFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameSearch(benchmark::State& state)
{
    static QString folder;
    if (folder.isEmpty()) {
        folder = QDir(scratch().path()).filePath("search");
        QDir().mkpath(folder + "/textures");
        for (int i = 0; i < 5000; ++i) {
            QFile f(folder + QString("/textures/asset%1_part_diffuse.png").arg(i, 4, 10, QChar('0')));
            f.open(QIODevice::WriteOnly);
        }
    }
    const QList<const QStringList*> lists = {&Z3dMaterials::albedoSuffixes(), &Z3dMaterials::normalSuffixes(),
        &Z3dMaterials::roughSuffixes(), &Z3dMaterials::metalSuffixes(), &Z3dMaterials::aoSuffixes()};
    for (auto _ : state) {
        Z3dMaterials::TextureCache cache;
        for (int m = 0; m < 200; ++m) {
            const QString name = QString("Material%1").arg(m);
            for (const QStringList* suffixes : lists)
                benchmark::DoNotOptimize(Z3dMaterials::findTextureByName(name, folder, *suffixes, cache));
        }
    }
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- memory for models that share what they hold ----

qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident size starts again from the present one.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The bytes the model really holds: each picture once, however many meshes
// use it, and each mesh's vertices, indices and placements.
qint64 heldBytes(const Z3dModel& model, int* pictures = nullptr)
{
    qint64 bytes = 0;
    QSet<qint64> seen;
    for (const Z3dMesh& mesh : model.meshes) {
        bytes += mesh.vertices.size() * qint64(sizeof(Z3dVertex)) + mesh.indices.size() * 4
            + mesh.placements.size() * 64;
        for (const QImage* image :
            {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex}) {
            if (!image->isNull() && !seen.contains(image->cacheKey())) {
                seen.insert(image->cacheKey());
                bytes += image->sizeInBytes();
            }
        }
    }
    if (pictures)
        *pictures = int(seen.size());
    return bytes;
}

QString sharingModel(int kind)
{
    static QString paths[5];
    if (paths[kind].isEmpty()) {
        const QString dir = QDir(scratch().path()).filePath(QStringLiteral("sharing%1").arg(kind));
        if (kind == 0)
            paths[kind] = Z3dTestModels::sharedPictureObj(dir, 4, 4096);
        else if (kind == 1)
            paths[kind] = Z3dTestModels::sharedPictureGltf(dir, 40, 4096);
        else if (kind == 2)
            paths[kind] = Z3dTestModels::placedManyTimesGltf(dir, 2000, 45);
        else if (kind == 4)
            paths[kind] = Z3dTestModels::ownPicturesObj(dir, 4, 2048);
        else
            paths[kind] = Z3dTestModels::boxWithBufferFile(dir, QStringLiteral("outside.gltf"),
                QStringLiteral("../../../../../../../../etc/passwd"), dir + QStringLiteral("/unused.bin"));
    }
    return paths[kind];
}

const char* sharingLabel(int kind)
{
    static const char* const labels[] = {"OBJ, 4 materials, one 4096 px PNG", "glTF, 40 materials, one 4096 px JPEG",
        "glTF, one mesh, 2000 nodes", "glTF, buffer ../../etc/passwd", "OBJ, 4 materials, four 2048 px PNGs"};
    return labels[kind];
}

struct Held
{
    double mb = 0.0;
    int pictures = 0;
    int meshes = 0;
};

Held heldOf(const Z3dModel& model)
{
    Held held;
    held.mb = double(heldBytes(model, &held.pictures)) / (1 << 20);
    held.meshes = int(model.meshes.size());
    return held;
}

void reportMemory(benchmark::State& state, qint64 peakKb, const Held& held)
{
    state.counters["peak_mb"] = double(peakKb) / 1024.0;
    state.counters["held_mb"] = held.mb;
    state.counters["peak_per_held"] = held.mb > 0 ? double(peakKb) / 1024.0 / held.mb : 0.0;
    state.counters["pictures"] = held.pictures;
    state.counters["meshes"] = held.meshes;
    state.SetLabel(sharingLabel(int(state.range(0))));
}

// The load as the viewer runs it: the reader program reads the file and
// this program takes the model from its output. The peak is this
// program's own, above its size before the load.
void BM_SharedModelLoadMemory(benchmark::State& state)
{
    const QString path = sharingModel(int(state.range(0)));
    qint64 peakKb = 0;
    Z3dModel model;
    for (auto _ : state) {
        model = Z3dModel();
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        model = Z3dLoader::load(path);
        peakKb = qMax(peakKb, statusKb("VmHWM:") - before);
    }
    if (!model.error.isEmpty() || model.meshes.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("not read: ") + model.error));
        return;
    }
    reportMemory(state, peakKb, heldOf(model));
}
BENCHMARK(BM_SharedModelLoadMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same load shown in a 3D view, until the model is on the GPU (with a
// software renderer the textures are in this program's memory too). The
// model goes to the view as the viewer hands it over, with no copy kept
// here. The longest turn of the event loop during the upload is reported as
// well.
void BM_SharedModelShowMemory(benchmark::State& state)
{
    const QString path = sharingModel(int(state.range(0)));
    qint64 peakKb = 0;
    qint64 longestTurnMs = 0;
    Held held;
    for (auto _ : state) {
        Z3dView view;
        view.resize(400, 300);
        view.show();
        QElapsedTimer wait;
        wait.start();
        while (!view.environmentReady() && wait.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!view.context() || !view.context()->isValid()) {
            state.SkipWithError("no OpenGL widget on this platform");
            return;
        }
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        {
            Z3dModel model = Z3dLoader::load(path);
            held = heldOf(model);
            QElapsedTimer turn;
            turn.start();
            view.loadModel(std::move(model));
            longestTurnMs = qMax(longestTurnMs, turn.elapsed());
        }
        while (view.uploading()) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurnMs = qMax(longestTurnMs, turn.elapsed());
        }
        peakKb = qMax(peakKb, statusKb("VmHWM:") - before);
    }
    reportMemory(state, peakKb, held);
    state.counters["longest_turn_ms"] = double(longestTurnMs);
}
BENCHMARK(BM_SharedModelShowMemory)->DenseRange(0, 2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

namespace {

class CountingPrompt : public ZPrompt::Handler
{
public:
    QStringList* texts;
    explicit CountingPrompt(QStringList* sink)
        : texts(sink)
    { }
    ZPrompt::Button message(const ZPrompt::Message& m) override
    {
        texts->append(m.text);
        return ZPrompt::Ok;
    }
    QStringList files(const ZPrompt::FileRequest&) override { return {}; }
};

// The model opened in the viewer window as the program opens it, to the end
// of its upload and a few frames after: how long until it is shown (or its
// failure said), and the longest the GUI thread went without turning its
// event loop, from a 10 ms heartbeat.
void BM_OpenInViewerWindow(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString path = sharingModel(kind);
    QStringList messages;
    ZPrompt::setHandler(std::make_unique<CountingPrompt>(&messages));
    qint64 openMs = 0;
    qint64 longestStallMs = 0;
    int meshes = 0;
    for (auto _ : state) {
        messages.clear();
        Z3dWindow window;
        bool shown = false;
        QObject::connect(&window, &Z3dWindow::modelShown, [&shown] { shown = true; });
        QObject::connect(window.view(), &Z3dView::statsChanged, [&meshes](int count, int) { meshes = count; });
        QElapsedTimer beat;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStallMs = qMax(longestStallMs, beat.restart()); });
        QElapsedTimer clock;
        clock.start();
        beat.start();
        heartbeat.start();
        window.openFile(path, {});
        while (clock.elapsed() < 60000 && (!shown || window.view()->uploading()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        openMs = clock.elapsed();
        const QDeadlineTimer after(500);
        while (!after.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The heartbeat's own gap before the first beat is not a stall.
        heartbeat.stop();
        window.close();
    }
    ZPrompt::setHandler(nullptr);
    state.counters["open_ms"] = double(openMs);
    state.counters["longest_stall_ms"] = double(longestStallMs);
    state.counters["messages"] = double(messages.size());
    state.counters["meshes_up"] = double(meshes);
    state.SetLabel(std::string(sharingLabel(kind)) + ": "
        + (messages.isEmpty() ? std::string("shown") : messages.constFirst().simplified().left(110).toStdString()));
}
BENCHMARK(BM_OpenInViewerWindow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

namespace {

// The model of one mesh placed by 2,000 nodes, shown in the viewer window
// and turned as a user drags it for three seconds, then left alone until
// its frame is whole: the longest the GUI thread went without turning its
// event loop (from a 10 ms heartbeat), the paints made while turning, and
// how long and how many turns the whole frame took once left alone.
void BM_TurnManyPlacements(benchmark::State& state)
{
    const QString path = sharingModel(2);
    QStringList messages;
    ZPrompt::setHandler(std::make_unique<CountingPrompt>(&messages));
    qint64 longestStallMs = 0;
    qint64 wholeMs = 0;
    int paints = 0;
    int turns = 0;
    for (auto _ : state) {
        Z3dWindow window;
        bool shown = false;
        QObject::connect(&window, &Z3dWindow::modelShown, [&shown] { shown = true; });
        window.openFile(path, {});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && (!shown || window.view()->uploading()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        Z3dView* view = window.view();
        struct PaintCounter : QObject
        {
            int* paints;
            explicit PaintCounter(int* sink)
                : paints(sink)
            { }
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    ++*paints;
                return false;
            }
        } counter(&paints);
        QElapsedTimer beat;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStallMs = qMax(longestStallMs, beat.restart()); });
        beat.start();
        heartbeat.start();
        view->installEventFilter(&counter);
        QTimer drag;
        drag.setInterval(50);
        QObject::connect(&drag, &QTimer::timeout, view, [view] { view->gamepadOrbit(0.5f, 0.f); });
        drag.start();
        clock.restart();
        while (clock.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        drag.stop();
        view->removeEventFilter(&counter);
        clock.restart();
        // The last turn's frame is asked for, not yet begun, for a moment.
        while (clock.elapsed() < 60000 && (clock.elapsed() < 100 || view->drawingFrame()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        wholeMs = clock.elapsed();
        turns = view->lastFrameTurns();
        heartbeat.stop();
        window.close();
    }
    ZPrompt::setHandler(nullptr);
    state.counters["longest_stall_ms"] = double(longestStallMs);
    state.counters["paints_while_turning"] = double(paints);
    state.counters["whole_frame_ms"] = double(wholeMs);
    state.counters["whole_frame_turns"] = double(turns);
    state.SetLabel(std::string(sharingLabel(2)) + (messages.isEmpty() ? ": shown" : ": refused"));
}
BENCHMARK(BM_TurnManyPlacements)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
