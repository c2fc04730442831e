#include "Z3dLoader.h"

#include "Z3dSceneWalk.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstring>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace {

// The node transforms are not baked into the vertices here: the scene walk
// applies them, so that a mesh placed by many nodes is kept once.
constexpr unsigned int kImportFlags = aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices
    | aiProcess_Triangulate | aiProcess_GenSmoothNormals;
static_assert(kImportFlags == 0x4B);

// Every file the importer opens for a model (a glTF buffer, an OBJ's material
// library, the model itself) must be a plain file inside the model's folder
// tree, as its textures must; any other is refused, so that no model can
// read a file from elsewhere as its data.
class ConfinedFiles : public Assimp::DefaultIOSystem
{
public:
    explicit ConfinedFiles(const QFileInfo& model)
        : m_model(model.canonicalFilePath())
        , m_root(QFileInfo(model.absolutePath()).canonicalFilePath())
        , m_rootAsGiven(QDir::cleanPath(model.absolutePath()))
    { }

    bool Exists(const char* file) const override
    {
        const Verdict v = verdict(file);
        if (v == Verdict::Refused)
            refuse(file);
        return v == Verdict::Allowed && DefaultIOSystem::Exists(file);
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        const Verdict v = verdict(file);
        if (v == Verdict::Missing)
            return nullptr;
        if (v == Verdict::Refused || !mode || std::strpbrk(mode, "wa+")) {
            refuse(file);
            return nullptr;
        }
        return DefaultIOSystem::Open(file, mode);
    }

    // The files asked for and refused, cleaned, in the order asked.
    const QStringList& refused() const { return m_refused; }

private:
    enum class Verdict { Allowed, Missing, Refused };

    void refuse(const char* file) const
    {
        QString name = QDir::cleanPath(QFile::decodeName(file));
        // A path that climbs past the root is cleaned to one that starts
        // with "/..": the file it reaches is the one without them.
        while (name.startsWith(QLatin1String("/../")))
            name.remove(0, 3);
        if (!m_refused.contains(name))
            m_refused << name;
    }

    // The one rule of what lies inside a document's folder.
    static bool under(const QString& path, const QString& root) { return ZPathUtils::isInsideFolder(path, root); }

    Verdict verdict(const char* file) const
    {
        if (!file || m_root.isEmpty())
            return Verdict::Missing;
        const QFileInfo info(QFile::decodeName(file));
        const QString canonical = info.canonicalFilePath();
        // A missing file inside the folder is only missing; one outside is
        // refused by what it names.
        if (canonical.isEmpty()) {
            const QString clean = QDir::cleanPath(info.absoluteFilePath());
            return under(clean, m_rootAsGiven) || under(clean, m_root) ? Verdict::Missing : Verdict::Refused;
        }
        const bool inside = canonical == m_model || ZPathUtils::isInsideFolder(canonical, m_root);
        return inside && QFileInfo(canonical).isFile() ? Verdict::Allowed : Verdict::Refused;
    }

    QString m_model;
    QString m_root;
    QString m_rootAsGiven;
    mutable QStringList m_refused;
};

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
    // The importer owns it from here.
    auto* files = new ConfinedFiles(info);
    importer.SetIOHandler(files);
    // A file with no mesh is shown as holding nothing to draw, not as the
    // stand-in pyramids the importer would make of its nodes.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(QFile::encodeName(info.absoluteFilePath()).constData(), kImportFlags);
    if (!files->refused().isEmpty()) {
        qCWarning(lc3d).noquote() << "Z3dLoader:" << ('"' + path + '"') << "names files outside its folder, not read:"
                                  << files->refused().join(QLatin1String(", "));
    }
    // A scene read without error but marked incomplete is one with no mesh
    // (a skeleton, an animation, cameras or lights): read, with nothing in it
    // to draw.
    const bool incomplete = scene && (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE);
    if (incomplete && scene->mRootNode && files->refused().isEmpty() && !*importer.GetErrorString())
        return model;
    if (!scene || incomplete || !scene->mRootNode) {
        QString reason = QString::fromUtf8(importer.GetErrorString());
        if (!files->refused().isEmpty()) {
            reason = QStringLiteral("The model names \"%1\", which is outside its folder; a model's files are read "
                                    "only from its own folder.")
                         .arg(files->refused().constFirst());
        }
        qCWarning(lc3d).noquote() << "Z3dLoader: failed to load" << ('"' + path + '"') << "-" << reason;
        model.error = reason.isEmpty() ? unreadableText() : reason;
        return model;
    }
    Z3dSceneWalk::readScene(*scene, info.absolutePath(), gltf, model);
    return model;
}
