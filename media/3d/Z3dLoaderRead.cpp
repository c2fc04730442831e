#include "Z3dLoader.h"

#include "Z3dSceneWalk.h"
#include "ZLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace {

constexpr unsigned int kImportFlags = aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices
    | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices;
static_assert(kImportFlags == 0x14B);

// The JSON part of a glTF file: the whole of a .gltf, the first chunk of a
// .glb. Empty when the file has none to give.
QByteArray gltfJson(const QString& path, bool binary)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (!binary)
        return file.readAll();
    const QByteArray header = file.read(20);
    if (header.size() < 20 || !header.startsWith("glTF"))
        return {};
    // Version 2 names its first chunk "JSON"; version 1 has a zero format
    // word there. Either way the description follows at byte 20.
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 12);
    const bool described = header.mid(16, 4) == "JSON" || qFromLittleEndian<quint32>(header.constData() + 16) == 0;
    if (!described || length > quint32(file.size()))
        return {};
    return file.read(length);
}

// A picture's media type with no "/" in it sends assimp's glTF reader
// through a null pointer (it takes what follows the slash as the picture
// kind), so such a file is refused before assimp sees it.
bool hasSafeImageTypes(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const auto badType = [](const QString& type) { return !type.isEmpty() && !type.contains(QLatin1Char('/')); };
    for (const QJsonValue& value : document.object().value(QLatin1String("images")).toArray()) {
        const QJsonObject image = value.toObject();
        if (badType(image.value(QLatin1String("mimeType")).toString()))
            return false;
        const QString uri = image.value(QLatin1String("uri")).toString();
        if (uri.startsWith(QLatin1String("data:"))) {
            const QString header = uri.mid(5).section(QLatin1Char(','), 0, 0);
            if (badType(header.section(QLatin1Char(';'), 0, 0)))
                return false;
        }
    }
    return true;
}

} // namespace

Z3dModel Z3dLoader::readInProcess(const QString& path)
{
    Z3dModel model;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const bool gltf = suffix == QLatin1String("gltf") || suffix == QLatin1String("glb");
    if (gltf && !hasSafeImageTypes(gltfJson(path, suffix == QLatin1String("glb")))) {
        qCWarning(lc3d).noquote() << "Z3dLoader: refused" << ('"' + path + '"') << "- malformed glTF description";
        model.error = unreadableText();
        return model;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path.toUtf8().constData(), kImportFlags);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        const QString reason = QString::fromUtf8(importer.GetErrorString());
        qCWarning(lc3d).noquote() << "Z3dLoader: failed to load" << ('"' + path + '"') << "-" << reason;
        model.error = reason.isEmpty() ? unreadableText() : reason;
        return model;
    }
    Z3dSceneWalk::readScene(*scene, info.absolutePath(), gltf, model);
    return model;
}
