#include "Z3dSceneWalk.h"

#include "Z3dMaterials.h"

#include <assimp/scene.h>

#include <algorithm>

namespace {

struct LoadContext
{
    const aiScene& scene;
    QString modelFolder;
    bool gltf = false;
    Z3dMaterials::TextureCache cache;
    Z3dModel& model;
};

Z3dMesh processMesh(const aiMesh& source, LoadContext& context)
{
    Z3dMesh mesh;
    mesh.vertices.reserve(source.mNumVertices);
    const bool hasTangents = source.mTangents && source.mBitangents;
    const aiVector3D* uv0 = source.mTextureCoords[0];
    const aiVector3D* uv1 = source.mTextureCoords[1];
    const aiColor4D* colours = source.mColors[0];
    for (unsigned int i = 0; i < source.mNumVertices; ++i) {
        Z3dVertex v;
        const aiVector3D& p = source.mVertices[i];
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        if (source.mNormals) {
            v.normal[0] = source.mNormals[i].x;
            v.normal[1] = source.mNormals[i].y;
            v.normal[2] = source.mNormals[i].z;
        }
        if (uv0) {
            v.uv[0] = uv0[i].x;
            v.uv[1] = uv0[i].y;
        }
        // The shader rebuilds the bitangent from normal and tangent.
        if (hasTangents) {
            v.tangent[0] = source.mTangents[i].x;
            v.tangent[1] = source.mTangents[i].y;
            v.tangent[2] = source.mTangents[i].z;
        }
        if (colours) {
            v.color[0] = colours[i].r;
            v.color[1] = colours[i].g;
            v.color[2] = colours[i].b;
            v.color[3] = colours[i].a;
        }
        if (uv1) {
            v.uv1[0] = uv1[i].x;
            v.uv1[1] = uv1[i].y;
        }
        mesh.vertices.append(v);
    }
    for (unsigned int f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        for (unsigned int k = 0; k < face.mNumIndices; ++k)
            mesh.indices.append(face.mIndices[k]);
    }
    if (source.mMaterialIndex < context.scene.mNumMaterials && context.scene.mMaterials[source.mMaterialIndex]) {
        Z3dMaterials::readMaterial(mesh, *context.scene.mMaterials[source.mMaterialIndex], context.scene,
            context.modelFolder, context.gltf, context.cache);
    }
    return mesh;
}

void processNode(const aiNode& node, LoadContext& context)
{
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        const unsigned int index = node.mMeshes[i];
        if (index < context.scene.mNumMeshes && context.scene.mMeshes[index])
            context.model.meshes.append(processMesh(*context.scene.mMeshes[index], context));
    }
    for (unsigned int i = 0; i < node.mNumChildren; ++i) {
        if (node.mChildren[i])
            processNode(*node.mChildren[i], context);
    }
}

void computeBounds(Z3dModel& model)
{
    QVector3D lo(1e9f, 1e9f, 1e9f);
    QVector3D hi(-1e9f, -1e9f, -1e9f);
    for (const Z3dMesh& mesh : model.meshes) {
        for (const Z3dVertex& v : mesh.vertices) {
            const QVector3D p(v.position[0], v.position[1], v.position[2]);
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
        }
    }
    model.center = (lo + hi) / 2.f;
    model.radius = (hi - lo).length() / 2.f;
}

} // namespace

namespace Z3dSceneWalk {

void readScene(const aiScene& scene, const QString& modelFolder, bool gltf, Z3dModel& model)
{
    if (!scene.mRootNode)
        return;
    LoadContext context{scene, modelFolder, gltf, {}, model};
    processNode(*scene.mRootNode, context);
    if (!model.meshes.isEmpty())
        computeBounds(model);
}

} // namespace Z3dSceneWalk
