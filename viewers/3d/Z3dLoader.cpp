/*
 * Reads one model file with assimp and hands the imported scene to Z3dSceneWalk::readScene, which
 * fills the returned Z3dModel. A failed read returns early with error always set.
 */
#include "Z3dLoader.h"

#include "Z3dSceneWalk.h"
#include "ZLogging.h"

#include <QFileInfo>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace {

// The assert pins the combined value, 0x1 + 0x2 + 0x8 + 0x40 + 0x100 = 0x14B, so a changed flag
// stops the build.
constexpr unsigned int kImportFlags = aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices
    | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices;
static_assert(kImportFlags == 0x14B);

} // namespace

Z3dModel Z3dLoader::load(const QString& path)
{
    Z3dModel model;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path.toUtf8().constData(), kImportFlags);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        const QString reason = QString::fromUtf8(importer.GetErrorString());
        qCWarning(lc3d).noquote() << "Z3dLoader: failed to load" << ('"' + path + '"') << "-" << reason;
        model.error = reason.isEmpty() ? QStringLiteral("The file could not be read as a 3D model.") : reason;
        return model;
    }
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // The importer owns the scene and frees it on return, so the walk has to finish here.
    Z3dSceneWalk::readScene(
        *scene, info.absolutePath(), suffix == QLatin1String("gltf") || suffix == QLatin1String("glb"), model);
    return model;
}
