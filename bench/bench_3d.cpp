// The 3D viewer's costly steps: the lighting maps (on the thread pool beside
// one thread, and the upload that stays on the GUI thread), a 200k-triangle
// glTF load through the reader program beside the same import in this
// process and assimp's bare import, and the texture search by material name
// over a large textures folder.
#include "Z3dEnvironment.h"
#include "Z3dLoader.h"
#include "Z3dMaterials.h"
#include "Z3dTestModels.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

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
        const aiScene* scene = importer.ReadFile(path.constData(), 0x14B);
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

} // namespace
