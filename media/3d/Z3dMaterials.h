#pragma once

#include "Z3dModel.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

struct aiMaterial;
struct aiScene;
struct aiString;

// The material step of one model load: the material keys, the texture files
// named by the model and the search for textures by material name. Used by
// the import (Z3dLoader::readInProcess, in the model reader program); every
// function touches only its arguments.
namespace Z3dMaterials {

// What one load remembers about texture searches; never shared between loads.
struct TextureCache
{
    // Search key to the image found, null included.
    QHash<QString, QImage> found;
    // Folder to its plain files sorted by name ignoring case, so that the many
    // searches of one load list each folder once.
    QHash<QString, QFileInfoList> listings;
    // A picture file's canonical path, or an embedded picture's hash, to the
    // image it decoded to (null included): however many materials name a
    // picture, it is decoded once and they all hold the same image.
    QHash<QString, QImage> pictures;
};

// The name suffixes that findTextureByName tries for each map.
const QStringList& albedoSuffixes();
const QStringList& normalSuffixes();
const QStringList& roughSuffixes();
const QStringList& metalSuffixes();
const QStringList& aoSuffixes();

// Fills the material fields of mesh from material; gltf picks the rule set.
void readMaterial(Z3dMesh& mesh, const aiMaterial& material, const aiScene& scene, const QString& modelFolder,
    bool gltf, TextureCache& cache);

// The image a model's texture path names: an embedded texture, by its index
// ("*N") or by the file name it was embedded from, or else a file in the
// model's folder or one of its texture folders. RGBA8888 or null.
// With a cache, a picture read before in the same load is not read again.
QImage loadTexture(
    const aiString& path, const aiScene& scene, const QString& modelFolder, TextureCache* cache = nullptr);

// The files that a texture path stored in a model may name, in the order they
// are tried. Only places inside the model's folder tree and the listed
// neighbouring texture folders; an absolute or Windows path counts by its file
// name alone.
QStringList textureCandidates(const QString& storedPath, const QString& modelFolder);

// A texture found by the material's name in the model's texture folders.
QImage findTextureByName(
    const QString& materialName, const QString& modelFolder, const QStringList& suffixes, TextureCache& cache);

// The name stem findTextureByName matches: lower case, before any ":", with
// trailing digits and dots removed and trimmed.
QString textureBaseName(const QString& materialName);

// The texture named by a string property with exactly this key.
QImage loadRawTexture(const aiMaterial& material, const char* key, const aiScene& scene, const QString& modelFolder,
    TextureCache* cache = nullptr);

} // namespace Z3dMaterials
