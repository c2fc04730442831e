#include "Z3dTestModels.h"

#include <QBuffer>
#include <QStringList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace Z3dTestModels {

namespace {

void appendFloats(QByteArray& buffer, const QList<float>& values)
{
    buffer.append(reinterpret_cast<const char*>(values.constData()), values.size() * int(sizeof(float)));
}

void pad4(QByteArray& buffer, char fill = '\0')
{
    while (buffer.size() % 4)
        buffer.append(fill);
}

// The JSON document and its one binary buffer.
QPair<QJsonObject, QByteArray> build(const GltfScene& scene)
{
    QByteArray bin;
    QJsonArray views, accessors, meshes;
    auto addView = [&](const QByteArray& bytes, int target) {
        pad4(bin);
        QJsonObject view{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}, {"target", target}};
        bin.append(bytes);
        views.append(view);
        return views.size() - 1;
    };
    for (const GltfMesh& mesh : scene.meshes) {
        const int count = mesh.positions.size() / 3;
        QJsonObject attributes;
        QByteArray pos;
        appendFloats(pos, mesh.positions);
        QJsonArray lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c].toDouble(), double(mesh.positions[i * 3 + c]));
                hi[c] = std::max(hi[c].toDouble(), double(mesh.positions[i * 3 + c]));
            }
        }
        accessors.append(QJsonObject{{"bufferView", addView(pos, 34962)}, {"componentType", 5126}, {"count", count},
            {"type", "VEC3"}, {"min", lo}, {"max", hi}});
        attributes["POSITION"] = accessors.size() - 1;
        if (!mesh.uvs.isEmpty()) {
            QByteArray uv;
            appendFloats(uv, mesh.uvs);
            accessors.append(QJsonObject{
                {"bufferView", addView(uv, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
            attributes["TEXCOORD_0"] = accessors.size() - 1;
        }
        if (!mesh.colors.isEmpty()) {
            QByteArray col;
            appendFloats(col, mesh.colors);
            accessors.append(QJsonObject{
                {"bufferView", addView(col, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}});
            attributes["COLOR_0"] = accessors.size() - 1;
        }
        QByteArray idx(reinterpret_cast<const char*>(mesh.indices.constData()), mesh.indices.size() * 2);
        accessors.append(QJsonObject{{"bufferView", addView(idx, 34963)}, {"componentType", 5123},
            {"count", mesh.indices.size()}, {"type", "SCALAR"}});
        QJsonObject primitive{{"attributes", attributes}, {"indices", accessors.size() - 1}, {"mode", 4}};
        if (mesh.material >= 0)
            primitive["material"] = mesh.material;
        meshes.append(QJsonObject{{"primitives", QJsonArray{primitive}}});
    }
    pad4(bin);
    QJsonArray nodes, roots;
    for (int i = 0; i < scene.nodes.size(); ++i) {
        QJsonObject node{{"name", QString("node%1").arg(i)}};
        if (scene.nodes[i] >= 0)
            node["mesh"] = scene.nodes[i];
        if (i < scene.translations.size()) {
            const QVector3D& t = scene.translations[i];
            node["translation"] = QJsonArray{t.x(), t.y(), t.z()};
        }
        nodes.append(node);
        roots.append(i);
    }
    QJsonObject doc{{"asset", QJsonObject{{"version", "2.0"}}}, {"scene", 0},
        {"scenes", QJsonArray{QJsonObject{{"nodes", roots}}}}, {"nodes", nodes}, {"bufferViews", views},
        {"accessors", accessors}};
    if (!meshes.isEmpty())
        doc["meshes"] = meshes;
    auto parseArray = [](const QString& text) { return QJsonDocument::fromJson(('[' + text + ']').toUtf8()).array(); };
    if (!scene.materials.isEmpty())
        doc["materials"] = parseArray(scene.materials);
    if (!scene.textures.isEmpty())
        doc["textures"] = parseArray(scene.textures);
    if (!scene.images.isEmpty())
        doc["images"] = parseArray(scene.images);
    if (!scene.extensionsUsed.isEmpty())
        doc["extensionsUsed"] = parseArray(scene.extensionsUsed);
    return {doc, bin};
}

} // namespace

GltfMesh boxMesh(float lx, float ly, float lz, float hx, float hy, float hz)
{
    GltfMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.positions << (i & 1 ? hx : lx) << (i & 2 ? hy : ly) << (i & 4 ? hz : lz);
    mesh.indices
        = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

GltfMesh quadMesh(float z)
{
    GltfMesh mesh;
    mesh.positions = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
    mesh.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

QByteArray gltfText(const GltfScene& scene)
{
    auto [doc, bin] = build(scene);
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()},
        {"uri", QString("data:application/octet-stream;base64,") + QString::fromLatin1(bin.toBase64())}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QByteArray gltfTextWithBufferFile(const GltfScene& scene, const QString& bufferUri, const QString& bufferFile)
{
    auto [doc, bin] = build(scene);
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()}, {"uri", bufferUri}}};
    writeFile(QFileInfo(bufferFile).absolutePath(), QFileInfo(bufferFile).fileName(), bin);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QString boxWithBufferFile(const QString& dir, const QString& name, const QString& bufferUri, const QString& bufferFile)
{
    GltfScene scene;
    scene.meshes << boxMesh(0, 0, 0, 1, 1, 1);
    scene.nodes << 0;
    return writeFile(dir, name, gltfTextWithBufferFile(scene, bufferUri, bufferFile));
}

namespace {

// Squares of one material each; every material names shared.png, or with
// ownPictures a partN.png of its own in a colour of its own.
QString picturesObj(const QString& dir, int materials, int side, bool ownPictures)
{
    QByteArray obj = "mtllib shared.mtl\n";
    QByteArray mtl;
    for (int m = 0; m < materials; ++m) {
        const QByteArray x = QByteArray::number(2 * m);
        const QByteArray x1 = QByteArray::number(2 * m + 1);
        obj += "v " + x + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 1 0\nv " + x + " 1 0\n";
        obj += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        auto at = [&](int k) {
            const QByteArray n = QByteArray::number(4 * m + k);
            return n + "/" + n;
        };
        obj += "usemtl part" + QByteArray::number(m) + "\nf " + at(1) + " " + at(2) + " " + at(3) + " " + at(4) + "\n";
        const QByteArray picture = ownPictures ? "part" + QByteArray::number(m) + ".png" : QByteArray("shared.png");
        mtl += "newmtl part" + QByteArray::number(m) + "\nKd 1 1 1\nmap_Kd " + picture + "\n\n";
        if (ownPictures)
            writeFile(dir, QString::fromLatin1(picture),
                pngBytes(solidImage(side, side, QColor((60 * m) % 256, (200 + 40 * m) % 256, 90))));
    }
    writeFile(dir, "shared.mtl", mtl);
    if (!ownPictures)
        writeFile(dir, "shared.png", pngBytes(solidImage(side, side, QColor(200, 120, 40))));
    return writeFile(dir, "shared.obj", obj);
}

} // namespace

QString sharedPictureObj(const QString& dir, int materials, int side)
{
    return picturesObj(dir, materials, side, false);
}

QString ownPicturesObj(const QString& dir, int materials, int side)
{
    return picturesObj(dir, materials, side, true);
}

QString sharedPictureGltf(const QString& dir, int materials, int side)
{
    GltfScene scene;
    QStringList parts;
    for (int m = 0; m < materials; ++m) {
        scene.meshes << quadMesh(float(m));
        scene.meshes.last().material = m;
        scene.nodes << m;
        parts << QStringLiteral(R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":%1}})")
                     .arg(double(m) / materials);
    }
    scene.materials = parts.join(QLatin1Char(','));
    scene.textures = R"({"source":0})";
    scene.images = R"({"uri":"shared.jpg"})";
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    solidImage(side, side, QColor(40, 90, 200)).save(&buffer, "JPEG");
    writeFile(dir, "shared.jpg", jpeg);
    return writeFile(dir, "shared.gltf", gltfText(scene));
}

GltfMesh gridMesh(int side)
{
    GltfMesh mesh;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            mesh.positions << float(x) / float(side - 1) << float(y) / float(side - 1) << 0.f;
            mesh.uvs << float(x) / float(side - 1) << float(y) / float(side - 1);
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const quint16 i = quint16(y * side + x);
            mesh.indices << i << quint16(i + 1) << quint16(i + side) << quint16(i + 1) << quint16(i + side + 1)
                         << quint16(i + side);
        }
    }
    return mesh;
}

QString placedManyTimesGltf(const QString& dir, int nodes, int gridSide)
{
    GltfScene scene;
    scene.meshes << gridMesh(gridSide);
    for (int n = 0; n < nodes; ++n) {
        scene.nodes << 0;
        scene.translations << QVector3D(float(n), 0.f, 0.f);
    }
    return writeFile(dir, QStringLiteral("placed%1.gltf").arg(nodes), gltfText(scene));
}

QByteArray glbBytes(const GltfScene& scene)
{
    auto [doc, bin] = build(scene);
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()}}};
    QByteArray json = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    pad4(json, ' ');
    auto u32 = [](QByteArray& out, quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    QByteArray out;
    out.append("glTF", 4);
    u32(out, 2);
    u32(out, quint32(12 + 8 + json.size() + 8 + bin.size()));
    u32(out, quint32(json.size()));
    out.append("JSON", 4);
    out.append(json);
    u32(out, quint32(bin.size()));
    out.append("BIN\0", 4);
    out.append(bin);
    return out;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString pngDataUri(const QImage& image)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(image).toBase64());
}

QImage solidImage(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace Z3dTestModels
