// The 3D model loader over arbitrary files: the first byte picks the file
// kind (and so the assimp reader: glTF text, binary glTF, STL), the rest becomes the file. The load must
// return without crashing; a failed load must leave the start values.
#include "Z3dLoader.h"
#include "ZFuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Removed when the run ends through exit().
QTemporaryDir* workDir()
{
    static QTemporaryDir dir;
    return &dir;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

// assimp 5.2.5's readers leak their half-built scene when they give up on a
// malformed file (STL among them). Those leaks are inside the library,
// which we do not build; leaks in our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Collada, PLY and OBJ are left out: assimp 5.2.5 crashes inside its
    // Collada reader on a float array shorter than its accessor and inside its
    // OBJ reader on faces naming vertices it lost, and hangs in its PLY reader
    // on a damaged header; no check of ours can prevent these.
    static const char* const kSuffixes[] = {"gltf", "glb", "stl"};
    const char* suffix = kSuffixes[data[0] % (sizeof(kSuffixes) / sizeof(kSuffixes[0]))];
    QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QDir dir(workDir()->path());
    const QString path = dir.filePath(QStringLiteral("model.") + QLatin1String(suffix));
    writeBytes(path, body);
    const Z3dModel model = Z3dLoader::load(path);
    if (!model.error.isEmpty() && (!model.meshes.isEmpty() || model.radius != 1.f))
        std::abort();
    for (const Z3dMesh& mesh : model.meshes) {
        for (const QImage* image :
            {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex}) {
            if (!image->isNull() && image->format() != QImage::Format_RGBA8888)
                std::abort();
        }
    }
    return 0;
}
