#include "Z3dMaterials.h"

#include "ZPathUtils.h"
#include "ZPictureReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Z3dMaterials {

namespace {

// Model files are outside input: no image they name or embed may ask for more
// than the picture reader's cap on a picture found inside something else.
constexpr int kImageAllocationLimitMb = ZPictureReader::EmbeddedPictureCapMb;
constexpr qint64 kMaxRawTextureBytes = qint64(kImageAllocationLimitMb) * 1024 * 1024;

QImage toRgba(const QImage& image)
{
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Through the one picture reader; `suffix` (a file's, or the format the
// model gives an embedded picture) names the format of a picture whose
// content does not tell it, as a TGA's does not.
QImage readImage(QIODevice* device, const QString& suffix)
{
    const ZPictureReader::Options options{
        .capMb = kImageAllocationLimitMb, .upright = false, .formatHint = suffix.toLower().toLatin1()};
    return toRgba(ZPictureReader::readDevice(device, options).image);
}

// The picture decode gives for key, decoded only the first time the load
// asks for it.
template<typename Decode>
QImage cachedPicture(TextureCache* cache, const QString& key, Decode decode)
{
    if (!cache)
        return decode();
    const auto found = cache->pictures.constFind(key);
    if (found != cache->pictures.constEnd())
        return *found;
    const QImage image = decode();
    cache->pictures.insert(key, image);
    return image;
}

QImage readImageFile(const QString& path, TextureCache* cache)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return cachedPicture(cache, canonical.isEmpty() ? path : canonical, [&path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QImage();
        return readImage(&file, QFileInfo(path).suffix());
    });
}

QImage embeddedTexture(const aiScene& scene, long index, TextureCache* cache)
{
    if (index < 0 || index >= long(scene.mNumTextures) || !scene.mTextures)
        return QImage();
    const aiTexture* texture = scene.mTextures[index];
    if (!texture || !texture->pcData)
        return QImage();
    if (texture->mHeight == 0) {
        // A compressed image file of mWidth bytes.
        if (texture->mWidth == 0 || texture->mWidth > quint64(kMaxRawTextureBytes))
            return QImage();
        QByteArray bytes
            = QByteArray::fromRawData(reinterpret_cast<const char*>(texture->pcData), int(texture->mWidth));
        // By content: pictures stored twice in one file are one picture.
        const QString key = QLatin1Char('*') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        // The model's word for the format ("tga"), else its file's suffix.
        const QString hint = texture->achFormatHint[0]
            ? QString::fromLatin1(texture->achFormatHint, qsizetype(strnlen(texture->achFormatHint, HINTMAXTEXTURELEN)))
            : QFileInfo(QString::fromUtf8(texture->mFilename.C_Str())).suffix();
        return cachedPicture(cache, key, [&bytes, &hint] {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            return readImage(&buffer, hint);
        });
    }
    // Raw texels, blue-green-red-alpha bytes; the size is checked in 64 bits
    // before anything is read.
    const qint64 bytes = qint64(texture->mWidth) * qint64(texture->mHeight) * 4;
    if (texture->mWidth > 32768 || texture->mHeight > 32768 || bytes > kMaxRawTextureBytes)
        return QImage();
    return cachedPicture(cache, QStringLiteral("*raw%1").arg(index), [texture] {
        const QImage view(reinterpret_cast<const uchar*>(texture->pcData), int(texture->mWidth),
            int(texture->mHeight), int(texture->mWidth) * 4, QImage::Format_ARGB32);
        return toRgba(view.copy());
    });
}

// What follows the last slash or backslash of a stored path.
QByteArray shortFileName(const char* path, size_t length)
{
    const QByteArray whole(path, qsizetype(length));
    const qsizetype cut = std::max(whole.lastIndexOf('/'), whole.lastIndexOf('\\'));
    return whole.mid(cut + 1);
}

// The embedded picture that carries the file name a material names, as the
// importer matches them: by the name after the last slash, in either
// direction, on both sides. -1 when the model embeds none of that name.
long embeddedIndexByName(const aiScene& scene, const aiString& path)
{
    if (!scene.mTextures)
        return -1;
    const QByteArray wanted = shortFileName(path.C_Str(), path.length);
    if (wanted.isEmpty())
        return -1;
    for (unsigned int i = 0; i < scene.mNumTextures; ++i) {
        const aiTexture* texture = scene.mTextures[i];
        if (texture && shortFileName(texture->mFilename.C_Str(), texture->mFilename.length) == wanted)
            return long(i);
    }
    return -1;
}

bool looksLikeWindowsOrAbsolute(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || drive.match(path).hasMatch();
}

const QStringList& glassWords()
{
    static const QStringList words{QStringLiteral("glass"), QStringLiteral("window"), QStringLiteral("crystal"),
        QStringLiteral("transp"), QStringLiteral("visor"), QStringLiteral("lens"), QStringLiteral("windshield")};
    return words;
}

const QStringList& liquidWords()
{
    static const QStringList words{QStringLiteral("liquid"), QStringLiteral("fluid"), QStringLiteral("water"),
        QStringLiteral("gel"), QStringLiteral("tank")};
    return words;
}

bool containsAny(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

QVector3D rgb(const aiColor4D& c)
{
    return QVector3D(c.r, c.g, c.b);
}

// The first texture type of the list whose texture loads; sets found.
QImage slotTexture(const aiMaterial& material, std::initializer_list<aiTextureType> types, const aiScene& scene,
    const QString& modelFolder, TextureCache& cache, aiTextureType* found = nullptr)
{
    for (aiTextureType type : types) {
        if (material.GetTextureCount(type) == 0)
            continue;
        aiString path;
        if (material.GetTexture(type, 0, &path) != AI_SUCCESS)
            continue;
        QImage image = loadTexture(path, scene, modelFolder, &cache);
        if (!image.isNull()) {
            if (found)
                *found = type;
            return image;
        }
    }
    return QImage();
}

// Looks at every pixel of a small image, else at 256 spread over it.
bool hasTransparentSample(const QImage& image)
{
    const qint64 n = qint64(image.width()) * image.height();
    const qint64 step = n >= 512 ? n / 256 : 1;
    for (qint64 k = 0; k < n; k += step) {
        const int y = int(k / image.width());
        const int x = int(k % image.width());
        const uchar* line = image.constScanLine(y);
        if (line[x * 4 + 3] <= 249)
            return true;
    }
    return false;
}

const QFileInfoList& folderListing(const QString& folder, TextureCache& cache)
{
    auto it = cache.listings.find(folder);
    if (it == cache.listings.end()) {
        QFileInfoList files;
        QDir dir(folder);
        if (dir.exists())
            files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        it = cache.listings.insert(folder, files);
    }
    return *it;
}

} // namespace

const QStringList& albedoSuffixes()
{
    static const QStringList list{"_bc", "_color", "_albedo", "_diffuse", "_basecolor", "_base_color", "_col", "_alb"};
    return list;
}

const QStringList& normalSuffixes()
{
    static const QStringList list{"_n", "_normal", "_nrm", "_nrml", "_nor", "_normalmap", "_bump"};
    return list;
}

const QStringList& roughSuffixes()
{
    static const QStringList list{"_r", " r", "_rough", "_roughness", "_rgh", "_roughsmooth"};
    return list;
}

const QStringList& metalSuffixes()
{
    static const QStringList list{"_m", " m", "_metal", "_metallic", "_met", "_metalness"};
    return list;
}

const QStringList& aoSuffixes()
{
    static const QStringList list{"_ao", "_occlusion", "_ambientocclusion", "_occ", "_cavity"};
    return list;
}

QStringList textureCandidates(const QString& storedPath, const QString& modelFolder)
{
    QString path = storedPath;
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(cut + 1);
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return {};
    // A path from another machine (absolute, or with a drive or backslashes)
    // only tells the file's name; the file is looked for beside the model.
    if (looksLikeWindowsOrAbsolute(path))
        path = fileName;

    QStringList result;
    auto tryAdd = [&](const QString& relative) {
        const QString inside = ZPathUtils::fileInsideFolder(modelFolder, relative);
        if (!inside.isEmpty() && !result.contains(inside))
            result.append(inside);
    };
    // The stored path, relative to the model, may reach anywhere inside the
    // model's folder tree but not out of it, as every file a model names.
    if (path != fileName)
        tryAdd(path);
    static const char* const kNeighbours[] = {".", "textures", "texture", "maps", "tex", "images"};
    for (const char* folder : kNeighbours)
        tryAdd(QString::fromLatin1(folder) + QLatin1Char('/') + fileName);
    return result;
}

QImage loadTexture(const aiString& path, const aiScene& scene, const QString& modelFolder, TextureCache* cache)
{
    if (path.length == 0)
        return QImage();
    const char* data = path.C_Str();
    if (data[0] == '*')
        return embeddedTexture(scene, std::atol(data + 1), cache);
    // A picture the model carries under the name it gives is the one it
    // means (FBX names its embedded pictures so): it is read from the model,
    // and no file is looked for in its place.
    const long embedded = embeddedIndexByName(scene, path);
    if (embedded >= 0)
        return embeddedTexture(scene, embedded, cache);
    const QString stored = QString::fromUtf8(data, int(path.length));
    for (const QString& candidate : textureCandidates(stored, modelFolder)) {
        if (!QFileInfo(candidate).isFile())
            continue;
        QImage image = readImageFile(candidate, cache);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QString textureBaseName(const QString& materialName)
{
    QString base = materialName.toLower();
    const int colon = base.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        base.truncate(colon);
    while (!base.isEmpty() && (base.back().isDigit() || base.back() == QLatin1Char('.')))
        base.chop(1);
    return base.trimmed();
}

QImage findTextureByName(
    const QString& materialName, const QString& modelFolder, const QStringList& suffixes, TextureCache& cache)
{
    if (materialName.isEmpty() || suffixes.isEmpty())
        return QImage();
    const QString key = materialName + QLatin1Char('|') + modelFolder + QLatin1Char('|') + suffixes.join(',');
    const auto cached = cache.found.constFind(key);
    if (cached != cache.found.constEnd())
        return *cached;
    const QString base = textureBaseName(materialName);
    if (base.isEmpty())
        return QImage();

    static const char* const kFolders[] = {".", "textures", "texture", "maps"};
    const QDir model(modelFolder);
    QImage image;
    for (const char* folder : kFolders) {
        const QString dir = QDir::cleanPath(model.filePath(QString::fromLatin1(folder)));
        for (const QFileInfo& file : folderListing(dir, cache)) {
            const QString stem = file.completeBaseName().toLower();
            if (!stem.contains(base))
                continue;
            for (const QString& suffix : suffixes) {
                if (!stem.contains(suffix))
                    continue;
                // A link in the folder may lead out of it.
                const QString inside = ZPathUtils::fileInsideFolder(modelFolder, file.absoluteFilePath());
                if (inside.isEmpty())
                    break;
                image = readImageFile(inside, &cache);
                if (!image.isNull())
                    break;
            }
            if (!image.isNull())
                break;
        }
        if (!image.isNull())
            break;
    }
    cache.found.insert(key, image);
    return image;
}

QImage loadRawTexture(const aiMaterial& material, const char* key, const aiScene& scene, const QString& modelFolder,
    TextureCache* cache)
{
    for (unsigned int i = 0; i < material.mNumProperties; ++i) {
        const aiMaterialProperty* prop = material.mProperties[i];
        if (!prop || !prop->mData || prop->mType != aiPTI_String || prop->mDataLength <= 4)
            continue;
        if (std::strcmp(prop->mKey.C_Str(), key) != 0)
            continue;
        quint32 length = 0;
        std::memcpy(&length, prop->mData, 4);
        // The stored length is outside input: never read past the property.
        length = std::min<quint32>({length, prop->mDataLength - 4, 1023u});
        aiString path;
        path.Set(std::string(prop->mData + 4, length));
        QImage image = loadTexture(path, scene, modelFolder, cache);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

void readMaterial(Z3dMesh& mesh, const aiMaterial& material, const aiScene& scene, const QString& modelFolder,
    bool gltf, TextureCache& cache)
{
    // Base colour.
    bool hasBase = false;
    float baseAlpha = 1.f;
    aiColor4D colour;
    if (gltf) {
        mesh.metallic = 1.f;
        mesh.roughness = 1.f;
        if (material.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) {
            hasBase = true;
            mesh.albedo = rgb(colour);
            mesh.albedoFactor = rgb(colour);
            baseAlpha = colour.a;
        }
    } else if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
        mesh.albedo = rgb(colour);
    } else if (material.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) {
        mesh.albedo = rgb(colour);
    }

    float value = 0.f;
    if (material.Get(AI_MATKEY_METALLIC_FACTOR, value) == AI_SUCCESS)
        mesh.metallic = value;
    if (material.Get(AI_MATKEY_ROUGHNESS_FACTOR, value) == AI_SUCCESS)
        mesh.roughness = value;

    // Texture slots.
    mesh.albedoTex = slotTexture(material, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, scene, modelFolder, cache);
    mesh.normalTex = slotTexture(
        material, {aiTextureType_NORMALS, aiTextureType_NORMAL_CAMERA, aiTextureType_HEIGHT}, scene, modelFolder, cache);
    mesh.roughTex
        = slotTexture(material, {aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_SHININESS}, scene, modelFolder, cache);
    mesh.metalTex = slotTexture(material, {aiTextureType_METALNESS}, scene, modelFolder, cache);
    aiTextureType aoType = aiTextureType_NONE;
    mesh.aoTex
        = slotTexture(material, {aiTextureType_AMBIENT_OCCLUSION, aiTextureType_LIGHTMAP}, scene, modelFolder, cache, &aoType);
    if (!mesh.aoTex.isNull()) {
        int source = 0;
        if (material.Get(AI_MATKEY_UVWSRC(aoType, 0), source) == AI_SUCCESS)
            mesh.aoUseUv1 = (source == 1);
    }

    aiString nameValue;
    const QString name
        = material.Get(AI_MATKEY_NAME, nameValue) == AI_SUCCESS ? QString::fromUtf8(nameValue.C_Str()) : QString();

    if (gltf) {
        aiUVTransform transform;
        if (material.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_BASE_COLOR, 0), transform) == AI_SUCCESS
            || material.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0), transform) == AI_SUCCESS
            || material.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_UNKNOWN, 0), transform) == AI_SUCCESS) {
            const float c = std::cos(transform.mRotation);
            const float s = std::sin(transform.mRotation);
            const float sx = transform.mScaling.x, sy = transform.mScaling.y;
            const float tx = transform.mTranslation.x, ty = transform.mTranslation.y;
            // QMatrix3x3 is indexed (row, column).
            QMatrix3x3 m;
            m(0, 0) = sx * c;
            m(1, 0) = sx * s;
            m(2, 0) = 0.f;
            m(0, 1) = -sy * s;
            m(1, 1) = sy * c;
            m(2, 1) = 0.f;
            m(0, 2) = tx + 0.5f + 0.5f * s - 0.5f * c;
            m(1, 2) = ty + 0.5f - 0.5f * s - 0.5f * c;
            m(2, 2) = 1.f;
            mesh.uvMat = m;
        }
    } else {
        if (mesh.albedoTex.isNull())
            mesh.albedoTex = findTextureByName(name, modelFolder, albedoSuffixes(), cache);
        if (mesh.normalTex.isNull())
            mesh.normalTex = findTextureByName(name, modelFolder, normalSuffixes(), cache);
        if (mesh.roughTex.isNull())
            mesh.roughTex = findTextureByName(name, modelFolder, roughSuffixes(), cache);
        if (mesh.metalTex.isNull())
            mesh.metalTex = findTextureByName(name, modelFolder, metalSuffixes(), cache);
        if (mesh.aoTex.isNull())
            mesh.aoTex = findTextureByName(name, modelFolder, aoSuffixes(), cache);
    }

    mesh.emissiveTex = slotTexture(material, {aiTextureType_EMISSIVE}, scene, modelFolder, cache);
    aiColor3D emissiveColour(0.f, 0.f, 0.f);
    const bool hasEmissive = material.Get(AI_MATKEY_COLOR_EMISSIVE, emissiveColour) == AI_SUCCESS;
    const QVector3D emissive(emissiveColour.r, emissiveColour.g, emissiveColour.b);

    if (gltf) {
        float intensity = 1.f;
        material.Get(AI_MATKEY_EMISSIVE_INTENSITY, intensity);
        QVector3D base(0.f, 0.f, 0.f);
        if (hasEmissive)
            base = emissive;
        else if (!mesh.emissiveTex.isNull())
            base = QVector3D(1.f, 1.f, 1.f);
        mesh.emissive = base * intensity;

        mesh.alphaMode = 1;
        aiString mode;
        if (material.Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS) {
            const QString upper = QString::fromUtf8(mode.C_Str()).toUpper();
            if (upper == QLatin1String("MASK"))
                mesh.alphaMode = 2;
            else if (upper == QLatin1String("BLEND"))
                mesh.alphaMode = 3;
        }
        float cutoff = 0.5f;
        material.Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff);
        mesh.alphaCutoff = cutoff;
        mesh.transparent = mesh.alphaMode == 3;
        mesh.opacity = (mesh.alphaMode == 3 && hasBase) ? baseAlpha : 1.f;
        float transmission = 0.f;
        material.Get(AI_MATKEY_TRANSMISSION_FACTOR, transmission);
        if (transmission > 0.f) {
            mesh.alphaMode = 3;
            mesh.transparent = true;
            mesh.isGlass = true;
            mesh.opacity = std::min(mesh.opacity, 1.f - transmission);
        }
        return;
    }

    if (!mesh.emissiveTex.isNull())
        mesh.emissive = QVector3D(1.f, 1.f, 1.f);
    else if (hasEmissive)
        mesh.emissive = emissive;
    if (mesh.roughTex.isNull())
        mesh.roughTex = loadRawTexture(material, "$raw.ShininessExponent|file", scene, modelFolder, &cache);
    if (mesh.metalTex.isNull())
        mesh.metalTex = loadRawTexture(material, "$raw.ReflectionFactor|file", scene, modelFolder, &cache);
    if (!mesh.metalTex.isNull())
        mesh.metallic = 1.f;
    if (!mesh.roughTex.isNull())
        mesh.roughness = 1.f;

    float opacity = 1.f;
    const bool hasOpacity = material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS;
    // Only FBX gives a transparency factor, and its exporters disagree on
    // it: Maya and 3ds Max write 1 on every opaque material (the colour it
    // scales, black, makes it no transparency at all), Blender its alpha.
    // Every one of them also writes the opacity itself, which the importer
    // passes on or works out from colour and factor; the factor alone
    // decides only where the material gives no opacity.
    float factor = 0.f;
    if (!hasOpacity && material.Get(AI_MATKEY_TRANSPARENCYFACTOR, factor) == AI_SUCCESS && factor > 0.f)
        opacity = std::min(opacity, 1.f - factor);
    float transmission = 0.f;
    material.Get(AI_MATKEY_TRANSMISSION_FACTOR, transmission);
    if (transmission > 0.f)
        opacity = std::min(opacity, 1.f - transmission);

    if (!mesh.albedoTex.isNull() && hasTransparentSample(mesh.albedoTex)) {
        mesh.opacity = opacity;
        mesh.transparent = true;
        return;
    }
    mesh.opacity = opacity;
    mesh.transparent = opacity < 0.999f;
    if (!mesh.transparent) {
        const QString lower = name.toLower();
        if (containsAny(lower, glassWords())) {
            mesh.transparent = true;
            mesh.isGlass = true;
            mesh.opacity = 0.1f;
        } else if (containsAny(lower, liquidWords())) {
            mesh.transparent = true;
            mesh.opacity = 0.65f;
        }
    }
}

} // namespace Z3dMaterials
