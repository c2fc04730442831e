/*
 * Builds small 3D models and pictures as bytes or files: glTF as text or binary, OBJ with its
 * materials, COLLADA, and FBX as text or binary. A glTF scene passes through build, which packs
 * the vertex data into one buffer and leaves the "buffers" entry to its caller, because the
 * containers differ in where that buffer lives. An FBX document is a tree of FbxNode that fbxFile
 * hands to either the text or the binary writer. What goes to disk is written by writeFile, and
 * pictures that a model names by file are put in the model's own folder.
 */
#include "Z3dTestModels.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <variant>

namespace Z3dTestModels {

namespace {

// The floats are copied as the machine holds them. glTF stores them little-endian, so this relies
// on a little-endian host.
void appendFloats(QByteArray& buffer, const QList<float>& values)
{
    buffer.append(reinterpret_cast<const char*>(values.constData()), values.size() * int(sizeof(float)));
}

// Grows the buffer to the next multiple of four: 6 bytes become 8, and 8 stay 8. The fill matters
// where the padding is read as text, as in the JSON part of a GLB.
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
    // Adds one buffer view and returns its index. Padding comes before the offset is taken, so
    // each view starts on a multiple of four as float data needs, while byteLength counts only the
    // view's own bytes. After three 16-bit indices, 6 bytes, the next view starts 2 bytes further
    // on.
    auto addView = [&](const QByteArray& bytes, int target) {
        pad4(bin);
        QJsonObject view{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}, {"target", target}};
        bin.append(bytes);
        views.append(view);
        return views.size() - 1;
    };
    for (const GltfMesh& mesh : scene.meshes) {
        // Three floats make one vertex. The same count is written for the UVs and colours below,
        // so those lists must cover exactly as many vertices.
        const int count = mesh.positions.size() / 3;
        QJsonObject attributes;
        QByteArray pos;
        appendFloats(pos, mesh.positions);
        // The bounds start far outside the coordinates used here, so the first vertex replaces
        // both. glTF requires min and max on the positions, and readers may size the model by them
        // alone.
        QJsonArray lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c].toDouble(), double(mesh.positions[i * 3 + c]));
                hi[c] = std::max(hi[c].toDouble(), double(mesh.positions[i * 3 + c]));
            }
        }
        accessors.append(QJsonObject{{"bufferView", addView(pos, 34962)}, {"componentType", 5126}, {"count", count},
            {"type", "VEC3"}, {"min", lo}, {"max", hi}});
        // The accessor just appended is the last one, so its index is the size less one. This has
        // to be read before another accessor is added.
        attributes["POSITION"] = accessors.size() - 1;
        if (!mesh.uvs.isEmpty()) {
            QByteArray uv;
            appendFloats(uv, mesh.uvs);
            // Two floats a vertex are expected here; the count comes from the positions, not from
            // the length of the UV list.
            accessors.append(QJsonObject{
                {"bufferView", addView(uv, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
            attributes["TEXCOORD_0"] = accessors.size() - 1;
        }
        if (!mesh.colors.isEmpty()) {
            QByteArray col;
            appendFloats(col, mesh.colors);
            // Four floats a vertex, alpha included.
            accessors.append(QJsonObject{
                {"bufferView", addView(col, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}});
            attributes["COLOR_0"] = accessors.size() - 1;
        }
        // Indices are 16-bit, two bytes each, so one mesh can address at most 65536 vertices. The
        // box has 36 of them and takes 72 bytes after its 96 bytes of positions.
        QByteArray idx(reinterpret_cast<const char*>(mesh.indices.constData()), mesh.indices.size() * 2);
        accessors.append(QJsonObject{{"bufferView", addView(idx, 34963)}, {"componentType", 5123},
            {"count", mesh.indices.size()}, {"type", "SCALAR"}});
        QJsonObject primitive{{"attributes", attributes}, {"indices", accessors.size() - 1}, {"mode", 4}};
        // A negative material means none: the key is left out, since glTF indices start at 0.
        if (mesh.material >= 0)
            primitive["material"] = mesh.material;
        meshes.append(QJsonObject{{"primitives", QJsonArray{primitive}}});
    }
    // The last view may end off a multiple of four. Padding here makes the length that callers
    // write as byteLength also fit a GLB chunk, which must be a multiple of four long.
    pad4(bin);
    QJsonArray nodes, roots;
    for (int i = 0; i < scene.nodes.size(); ++i) {
        QJsonObject node{{"name", QString("node%1").arg(i)}};
        // A negative entry makes a node without a mesh, which still takes its place in the
        // numbering.
        if (scene.nodes[i] >= 0)
            node["mesh"] = scene.nodes[i];
        // The translations may be fewer than the nodes; nodes past the end of the list get none
        // and stay at the origin.
        if (i < scene.translations.size()) {
            const QVector3D& t = scene.translations[i];
            node["translation"] = QJsonArray{t.x(), t.y(), t.z()};
        }
        nodes.append(node);
        // Each node is a root of the single scene, so no transform is inherited from a parent.
        roots.append(i);
    }
    QJsonObject doc{{"asset", QJsonObject{{"version", "2.0"}}}, {"scene", 0},
        {"scenes", QJsonArray{QJsonObject{{"nodes", roots}}}}, {"nodes", nodes}, {"bufferViews", views},
        {"accessors", accessors}};
    // glTF does not allow empty arrays here, so an optional list with nothing in it is left out
    // altogether.
    if (!meshes.isEmpty())
        doc["meshes"] = meshes;
    // The scene holds these lists as JSON elements without the outer brackets: {"source":0} is
    // parsed as [{"source":0}]. Text that does not parse gives an empty array and no error, so a
    // typing slip shows only when the model is read.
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
    // The bits of i choose the corner: bit 0 takes the high x, bit 1 the high y, bit 2 the high z.
    // Corner 5, binary 101, is (hx, ly, hz).
    for (int i = 0; i < 8; ++i)
        mesh.positions << (i & 1 ? hx : lx) << (i & 2 ? hy : ly) << (i & 4 ? hz : lz);
    // Two triangles for each of the six sides, in the order low z, high z, low y, high y, low x,
    // high x. They wind counter-clockwise seen from outside as long as each low bound is below its
    // high one; swapping a pair of bounds turns the box inside out. The sides share the eight
    // corners.
    mesh.indices
        = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

GltfMesh quadMesh(float z)
{
    GltfMesh mesh;
    mesh.positions = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
    // glTF counts v from the top of the picture, so the two lower corners take v = 1 and the
    // picture stands upright.
    mesh.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

QByteArray gltfText(const GltfScene& scene)
{
    auto [doc, bin] = build(scene);
    // The buffer travels inside the JSON as base64, so the text needs no second file for its
    // geometry.
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()},
        {"uri", QString("data:application/octet-stream;base64,") + QString::fromLatin1(bin.toBase64())}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QByteArray gltfTextWithBufferFile(const GltfScene& scene, const QString& bufferUri, const QString& bufferFile)
{
    auto [doc, bin] = build(scene);
    // The URI is written as given and the bytes go to `bufferFile`. Nothing here checks that the
    // two agree, so a test can spell the URI in its own way or point it elsewhere.
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()}, {"uri", bufferUri}}};
    writeFile(QFileInfo(bufferFile).absolutePath(), QFileInfo(bufferFile).fileName(), bin);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QString boxWithBufferFile(const QString& dir, const QString& name, const QString& bufferUri, const QString& bufferFile)
{
    GltfScene scene;
    scene.meshes << boxMesh(0, 0, 0, 1, 1, 1);
    scene.nodes << 0;
    // The path returned is that of the glTF file, not of the buffer file.
    return writeFile(dir, name, gltfTextWithBufferFile(scene, bufferUri, bufferFile));
}

namespace {

// Squares of one material each; every material names shared.png, or with
// ownPictures a partN.png of its own in a colour of its own.
QString picturesObj(const QString& dir, int materials, int side, bool ownPictures)
{
    QByteArray obj = "mtllib shared.mtl\n";
    QByteArray mtl;
    // Each material gets a unit square from x = 2m to 2m + 1, which leaves a gap of one unit
    // before the next.
    for (int m = 0; m < materials; ++m) {
        const QByteArray x = QByteArray::number(2 * m);
        const QByteArray x1 = QByteArray::number(2 * m + 1);
        obj += "v " + x + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 1 0\nv " + x + " 1 0\n";
        obj += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        // OBJ numbers vertices from 1 through the whole file. Each square adds four positions and
        // four texture coordinates, so one number serves for both: corner 1 of square 2 is 9/9.
        auto at = [&](int k) {
            const QByteArray n = QByteArray::number(4 * m + k);
            return n + "/" + n;
        };
        obj += "usemtl part" + QByteArray::number(m) + "\nf " + at(1) + " " + at(2) + " " + at(3) + " " + at(4) + "\n";
        const QByteArray picture = ownPictures ? "part" + QByteArray::number(m) + ".png" : QByteArray("shared.png");
        mtl += "newmtl part" + QByteArray::number(m) + "\nKd 1 1 1\nmap_Kd " + picture + "\n\n";
        // The remainder keeps the channels within 0 to 255: part 2 gets (120, 24, 90), since 280
        // wraps to 24. The red value first repeats after 64 parts, so up to that many pictures
        // differ in colour.
        if (ownPictures)
            writeFile(dir, QString::fromLatin1(picture),
                pngBytes(solidImage(side, side, QColor((60 * m) % 256, (200 + 40 * m) % 256, 90))));
    }
    writeFile(dir, "shared.mtl", mtl);
    if (!ownPictures)
        writeFile(dir, "shared.png", pngBytes(solidImage(side, side, QColor(200, 120, 40))));
    // The file names are fixed, so a second call in the same folder replaces the earlier model,
    // its material file and pictures of the same name.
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
        // Square m lies at z = m with a material and a node of its own, so the parts neither share
        // a plane nor a material.
        scene.meshes << quadMesh(float(m));
        scene.meshes.last().material = m;
        scene.nodes << m;
        // Every material names texture 0 but has its own metallic factor, so no two are equal:
        // four materials get 0, 0.25, 0.5 and 0.75. The cast to double matters, as whole-number
        // division would give 0 for all of them.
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
    // The geometry is embedded in the glTF but the picture is not: its URI is relative, so the
    // JPEG has to lie beside the model.
    writeFile(dir, "shared.jpg", jpeg);
    return writeFile(dir, "shared.gltf", gltfText(scene));
}

// `side` counts vertices along an edge, not cells, and must be at least 2 because the coordinates
// are divided by side - 1. A side of 3 gives 9 vertices, 4 cells and 24 indices.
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
            // The index must fit 16 bits, which limits `side` to 256: the last vertex is then
            // 65535.
            const quint16 i = quint16(y * side + x);
            // Each cell is split along the diagonal from i + 1 to i + side. With a side of 3, cell
            // 0 becomes the triangles 0, 1, 3 and 1, 4, 3, both facing +z.
            mesh.indices << i << quint16(i + 1) << quint16(i + side) << quint16(i + 1) << quint16(i + side + 1)
                         << quint16(i + side);
        }
    }
    return mesh;
}

QString placedManyTimesGltf(const QString& dir, int nodes, int gridSide)
{
    GltfScene scene;
    // The mesh is stored once and all nodes refer to it, so more nodes add only a few bytes of
    // JSON each but a full grid of triangles each to the drawn scene.
    scene.meshes << gridMesh(gridSide);
    for (int n = 0; n < nodes; ++n) {
        scene.nodes << 0;
        scene.translations << QVector3D(float(n), 0.f, 0.f);
    }
    // The name holds the node count but not the grid size, so two grids with the same count in one
    // folder replace each other.
    return writeFile(dir, QStringLiteral("placed%1.gltf").arg(nodes), gltfText(scene));
}

QByteArray glbBytes(const GltfScene& scene)
{
    auto [doc, bin] = build(scene);
    // A buffer without a URI is how glTF refers to the binary chunk of the same file.
    doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()}}};
    QByteArray json = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    // The JSON chunk is filled up with spaces, because zero bytes after the document would not be
    // valid JSON. This must come before the lengths below are taken.
    pad4(json, ' ');
    auto u32 = [](QByteArray& out, quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    QByteArray out;
    out.append("glTF", 4);
    u32(out, 2);
    // The total counts the 12-byte file header and an 8-byte head for each chunk. With 400 bytes
    // of JSON and the box's 168 bytes of data it is 12 + 8 + 400 + 8 + 168 = 596.
    u32(out, quint32(12 + 8 + json.size() + 8 + bin.size()));
    u32(out, quint32(json.size()));
    out.append("JSON", 4);
    out.append(json);
    u32(out, quint32(bin.size()));
    // The explicit length keeps the zero byte that belongs to the chunk's name.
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
    // Opening for writing empties an existing file, so no old bytes stay behind shorter content.
    // The path is returned even when the file cannot be opened; such a failure shows only when the
    // model is read.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray tgaBytes(QColor colour)
{
    // Header fields not set below stay zero, among them the high bytes of the 16-bit width and
    // height.
    QByteArray bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = 2; // width
    bytes[14] = 2; // height
    bytes[16] = 24; // bits a pixel
    // Four pixels for the 2 by 2 picture, each stored blue first as TGA has it. The colour's alpha
    // is dropped, and the file is 18 + 12 = 30 bytes long.
    for (int i = 0; i < 4; ++i)
        bytes.append(char(colour.blue())).append(char(colour.green())).append(char(colour.red()));
    return bytes;
}

QByteArray daeQuad(const QByteArray& picture)
{
    // The picture is reached through a chain of ids: symbol m, material mat, effect fx, sampler
    // samp, surface surf, image img. Renaming one link cuts the square off from its texture.
    // `picture` goes into the XML unescaped, so a name holding & or < must come already escaped.
    // Positions and UVs share offset 0, so one index picks both.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><up_axis>Y_UP</up_axis></asset>
 <library_images><image id="img"><init_from>)"
        + picture + R"(</init_from></image></library_images>
 <library_effects><effect id="fx"><profile_COMMON>
  <newparam sid="surf"><surface type="2D"><init_from>img</init_from></surface></newparam>
  <newparam sid="samp"><sampler2D><source>surf</source></sampler2D></newparam>
  <technique sid="common"><phong><diffuse><texture texture="samp" texcoord="UVSET0"/></diffuse></phong></technique>
 </profile_COMMON></effect></library_effects>
 <library_materials><material id="mat"><instance_effect url="#fx"/></material></library_materials>
 <library_geometries><geometry id="quad"><mesh>
  <source id="pos"><float_array id="pa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array>
   <technique_common><accessor source="#pa" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
  <source id="uv"><float_array id="ua" count="8">0 0 1 0 1 1 0 1</float_array>
   <technique_common><accessor source="#ua" count="4" stride="2"><param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source>
  <vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
  <triangles material="m" count="2"><input semantic="VERTEX" source="#verts" offset="0"/><input semantic="TEXCOORD" source="#uv" offset="0" set="0"/><p>0 1 2 0 2 3</p></triangles>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="scene"><node id="n"><instance_geometry url="#quad"><bind_material><technique_common>
  <instance_material symbol="m" target="#mat"><bind_vertex_input semantic="UVSET0" input_semantic="TEXCOORD" input_set="0"/></instance_material>
 </technique_common></bind_material></instance_geometry></node></visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

QByteArray daeWithoutMesh()
{
    // The document is complete and has a scene with a camera, a light and an empty node, but no
    // geometry, so a reader can parse it and still finds nothing to draw.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><up_axis>Y_UP</up_axis></asset>
 <library_cameras><camera id="cam"><optics><technique_common><perspective><yfov>45</yfov><znear>0.1</znear>
  <zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>
 <library_lights><light id="sun"><technique_common><directional><color>1 1 1</color></directional></technique_common>
  </light></library_lights>
 <library_visual_scenes><visual_scene id="s">
  <node id="c"><instance_camera url="#cam"/></node><node id="l"><instance_light url="#sun"/></node><node id="e"/>
 </visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

namespace {

// One FBX record: a name, its values and the records inside it. The same
// tree is written as text or in the binary form (version 7400, 32-bit
// offsets), so both readers are given one document.
// Bytes stored as they are: binary, or base64 in the text form, where it is
// written in pieces as exporters write long contents.
struct FbxRaw
{
    // Wrapped in a type of its own so that the variant can tell it from QByteArray, which is
    // written as a string.
    QByteArray bytes;
};

struct FbxNode
{
    using Value = std::variant<qint32, qint64, double, QByteArray, QList<double>, QList<qint32>, FbxRaw>;
    QByteArray name;
    QList<Value> values;
    QList<FbxNode> children;
};

QByteArray fbxTextValue(const FbxNode::Value& value)
{
    if (const auto* i = std::get_if<qint32>(&value))
        return QByteArray::number(*i);
    if (const auto* l = std::get_if<qint64>(&value))
        return QByteArray::number(*l);
    // By default number() keeps six significant digits, so 0.1234567 becomes 0.123457 here while
    // the binary form stores the full double. Test values should fit six digits to be the same in
    // both.
    if (const auto* d = std::get_if<double>(&value))
        return QByteArray::number(*d);
    // Nothing is escaped, so a string must not contain a quotation mark.
    if (const auto* s = std::get_if<QByteArray>(&value))
        return '"' + *s + '"';
    if (const auto* raw = std::get_if<FbxRaw>(&value)) {
        const QByteArray base64 = raw->bytes.toBase64();
        QByteArray out;
        // Each piece of 64 base64 characters holds 48 bytes and goes on a line of its own, led by
        // a comma, the first one too. 100 bytes make 136 characters, written as 64, 64 and 8.
        for (qsizetype at = 0; at < base64.size(); at += 64)
            out += ",\n \"" + base64.mid(at, 64) + '"';
        return out;
    }
    QByteArrayList items;
    qsizetype count = 0;
    if (const auto* d = std::get_if<QList<double>>(&value)) {
        for (double x : *d)
            items << QByteArray::number(x);
        count = d->size();
    } else {
        // The integer list is the one alternative left. A type added to Value without a branch
        // above would make std::get throw here.
        for (qint32 x : std::get<QList<qint32>>(value))
            items << QByteArray::number(x);
        count = items.size();
    }
    // An array is written with its length first: the list 0, 1, 2, -4 becomes *4 followed by a
    // block whose entry a holds the numbers.
    return '*' + QByteArray::number(count) + " {\n a: " + items.join(',') + "\n}";
}

QByteArray fbxText(const QList<FbxNode>& nodes, const QByteArray& indent = {})
{
    QByteArray out;
    for (const FbxNode& node : nodes) {
        QByteArrayList values;
        for (const FbxNode::Value& v : node.values)
            values << fbxTextValue(v);
        out += indent + node.name + ": " + values.join(", ");
        // Braces appear only around children, each level indented by one more tab; a record
        // without children ends with its values.
        if (!node.children.isEmpty())
            out += " {\n" + fbxText(node.children, indent + '\t') + indent + '}';
        out += '\n';
    }
    return out;
}

template <typename T> void appendLittle(QByteArray& out, T value)
{
    // Converts explicitly, so the FBX bytes come out the same on a host of either byte order.
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

QByteArray fbxBinaryValue(const FbxNode::Value& value)
{
    // Each value starts with a letter for its type: capitals for single values, strings and raw
    // bytes, small letters for arrays. Strings and raw bytes carry a 32-bit length and no closing
    // zero.
    QByteArray out;
    if (const auto* i = std::get_if<qint32>(&value)) {
        out += 'I';
        appendLittle(out, *i);
    } else if (const auto* l = std::get_if<qint64>(&value)) {
        out += 'L';
        appendLittle(out, *l);
    } else if (const auto* d = std::get_if<double>(&value)) {
        out += 'D';
        appendLittle(out, *d);
    } else if (const auto* s = std::get_if<QByteArray>(&value)) {
        out += 'S';
        appendLittle(out, quint32(s->size()));
        out += *s;
    } else if (const auto* raw = std::get_if<FbxRaw>(&value)) {
        out += 'R';
        appendLittle(out, quint32(raw->bytes.size()));
        out += raw->bytes;
    } else {
        // An array is its letter, the element count, the encoding, the byte length and then the
        // data. The numbers are gathered first because the length precedes them: four qint32
        // values take 1 + 12 + 16 = 29 bytes.
        QByteArray data;
        quint32 count = 0;
        if (const auto* d = std::get_if<QList<double>>(&value)) {
            for (double x : *d)
                appendLittle(data, x);
            count = quint32(d->size());
            out += 'd';
        } else {
            for (qint32 x : std::get<QList<qint32>>(value))
                appendLittle(data, x);
            count = quint32(data.size() / 4);
            out += 'i';
        }
        appendLittle(out, count);
        appendLittle(out, quint32(0)); // not compressed
        appendLittle(out, quint32(data.size()));
        out += data;
    }
    return out;
}

// As long as the head of a record with an empty name: three 32-bit numbers and the one-byte name
// length. That many zeros close a list of records.
constexpr int kFbxNullRecord = 13;

// The records at file offset `at`; each names the offset where it ends.
QByteArray fbxBinary(const QList<FbxNode>& nodes, qsizetype at)
{
    QByteArray out;
    for (const FbxNode& node : nodes) {
        QByteArray values;
        for (const FbxNode::Value& v : node.values)
            values += fbxBinaryValue(v);
        // End offsets count from the start of the file, not of this list, so `at` must be exactly
        // where the caller will place the result.
        const qsizetype start = at + out.size();
        const qsizetype head = 13 + node.name.size();
        QByteArray body = values;
        // Children begin after this record's head and values, and their own end offsets depend on
        // that position. The closing null record is written only when there are children, and it
        // counts towards the body's length.
        if (!node.children.isEmpty())
            body += fbxBinary(node.children, start + head + values.size()) + QByteArray(kFbxNullRecord, '\0');
        // The first record of a file starts at 27. Its 18-letter name makes a head of 31, so its
        // children start at 58; they take 34 and 28 bytes, and with the null record the end offset
        // is 133.
        appendLittle(out, quint32(start + head + body.size()));
        appendLittle(out, quint32(node.values.size()));
        appendLittle(out, quint32(values.size()));
        // The name's length has a single byte, so a name can hold at most 255 characters.
        out += char(node.name.size());
        out += node.name + body;
    }
    return out;
}

QByteArray fbxFile(const QList<FbxNode>& objects, const QList<FbxNode>& connections, bool binary)
{
    // Both forms are written from this one tree, and the version in it must agree with the one in
    // the text comment and the binary header below.
    const QList<FbxNode> document{
        {"FBXHeaderExtension", {}, {{"FBXHeaderVersion", {qint32(1003)}, {}}, {"FBXVersion", {qint32(7400)}, {}}}},
        {"Objects", {}, objects},
        {"Connections", {}, connections},
    };
    if (!binary)
        return "; FBX 7.4.0 project file\n" + fbxText(document);
    // The length is given because the signature contains zero bytes, at which a plain string would
    // stop.
    QByteArray out("Kaydara FBX Binary  \0\x1a\0", 23);
    appendLittle(out, quint32(7400));
    // The size is 27 here, the 23 signature bytes and the 4 of the version, and that is the file
    // offset of the first record. The null record ends the top-level list.
    return out + fbxBinary(document, out.size()) + QByteArray(kFbxNullRecord, '\0');
}

FbxNode fbxLayerElement(const QByteArray& kind, const QByteArray& mapping, QList<FbxNode> data)
{
    FbxNode element{kind, {qint32(0)},
        {{"Version", {qint32(101)}, {}}, {"Name", {QByteArray()}, {}}, {"MappingInformationType", {mapping}, {}},
            {"ReferenceInformationType", {QByteArray("IndexToDirect")}, {}}}};
    // The caller's arrays follow the four entries that layer elements share. IndexToDirect means
    // that the data is looked up through an index list, as UVIndex does for UV.
    element.children += data;
    return element;
}

// The unit square with UVs and one material, as object 10.
FbxNode fbxQuadGeometry()
{
    // The layer names its elements by type and index, so the 0 here must match the 0 that
    // fbxLayerElement writes. Without these entries the UVs and the material would belong to no
    // layer.
    const FbxNode layer{"Layer", {qint32(0)},
        {{"Version", {qint32(100)}, {}},
            {"LayerElement", {}, {{"Type", {QByteArray("LayerElementUV")}, {}}, {"TypedIndex", {qint32(0)}, {}}}},
            {"LayerElement", {},
                {{"Type", {QByteArray("LayerElementMaterial")}, {}}, {"TypedIndex", {qint32(0)}, {}}}}}};
    // The square is a single polygon of four corners, not two triangles, so a reader has to
    // triangulate it. Its id, 10, is what the connections of each document refer to.
    const FbxNode geometry{"Geometry", {qint64(10), QByteArray("Geometry::quad"), QByteArray("Mesh")},
        {{"Vertices", {QList<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}}, {}},
            // The last corner of each polygon is written as -(index + 1).
            {"PolygonVertexIndex", {QList<qint32>{0, 1, 2, -4}}, {}},
            fbxLayerElement("LayerElementUV", "ByPolygonVertex",
                {{"UV", {QList<double>{0, 0, 1, 0, 1, 1, 0, 1}}, {}}, {"UVIndex", {QList<qint32>{0, 1, 2, 3}}, {}}}),
            fbxLayerElement("LayerElementMaterial", "AllSame", {{"Materials", {QList<qint32>{0}}, {}}}), layer}};
    return geometry;
}

// A model record (a mesh's node, a null, a bone) placed by its local
// translation and scale.
FbxNode fbxModel(qint64 id, const QByteArray& name, const QByteArray& kind, QVector3D at, QVector3D scale)
{
    // A property lists its name, type, label and flags before its values; for these two the name
    // serves as the type as well.
    const auto property = [](const QByteArray& key, QVector3D v) {
        return FbxNode{"P", {key, key, QByteArray(), QByteArray("A"), double(v.x()), double(v.y()), double(v.z())}, {}};
    };
    return {"Model", {id, "Model::" + name, kind},
        {{"Version", {qint32(232)}, {}},
            {"Properties70", {}, {property("Lcl Translation", at), property("Lcl Scaling", scale)}}}};
}

} // namespace

QByteArray fbxQuad(const QByteArray& picture, bool binary, const QByteArray& embedded)
{
    const FbxNode geometry = fbxQuadGeometry();
    QList<FbxNode> objects{geometry,
        {"Model", {qint64(20), QByteArray("Model::quad"), QByteArray("Mesh")}, {{"Version", {qint32(232)}, {}}}},
        {"Material", {qint64(30), QByteArray("Material::skin"), QByteArray()},
            {{"ShadingModel", {QByteArray("phong")}, {}}}},
        {"Texture", {qint64(40), QByteArray("Texture::skin"), QByteArray()},
            {{"FileName", {picture}, {}}, {"RelativeFilename", {picture}, {}}}}};
    // Each connection names the child first and then its parent, with 0 for the scene root:
    // geometry 10 and material 30 belong to model 20. OP ties the texture to one property of the
    // material, its diffuse colour, where OO ties two whole objects.
    QList<FbxNode> connections{
        {"C", {QByteArray("OO"), qint64(20), qint64(0)}, {}},
        {"C", {QByteArray("OO"), qint64(10), qint64(20)}, {}},
        {"C", {QByteArray("OO"), qint64(30), qint64(20)}, {}},
        {"C", {QByteArray("OP"), qint64(40), qint64(30), QByteArray("DiffuseColor")}, {}},
    };
    // Without embedded bytes the texture has only a file name, and a reader must find the picture
    // on disk.
    if (!embedded.isEmpty()) {
        // The picture's bytes as the texture's media, named as the file they
        // were taken from.
        objects.append({"Video", {qint64(50), QByteArray("Video::skin"), QByteArray("Clip")},
            {{"Type", {QByteArray("Clip")}, {}}, {"Filename", {picture}, {}}, {"RelativeFilename", {picture}, {}},
                {"Content", {FbxRaw{embedded}}, {}}}});
        // This link makes the clip the texture's source; without it the embedded bytes would
        // belong to no texture.
        connections.append({"C", {QByteArray("OO"), qint64(50), qint64(40)}, {}});
    }
    return fbxFile(objects, connections, binary);
}

QByteArray fbxQuadWithNumbers(const QList<std::pair<QByteArray, double>>& numbers, bool binary)
{
    FbxNode properties{"Properties70", {}, {}};
    // Each pair becomes one numeric property of the material, in the order given. The material has
    // no texture, so its look depends on these numbers alone.
    for (const auto& [name, value] : numbers)
        properties.children.append({"P", {name, QByteArray("Number"), QByteArray(), QByteArray("A"), value}, {}});
    const QList<FbxNode> objects{fbxQuadGeometry(),
        {"Model", {qint64(20), QByteArray("Model::quad"), QByteArray("Mesh")}, {{"Version", {qint32(232)}, {}}}},
        {"Material", {qint64(30), QByteArray("Material::paint"), QByteArray()},
            {{"ShadingModel", {QByteArray("phong")}, {}}, properties}}};
    const QList<FbxNode> connections{
        {"C", {QByteArray("OO"), qint64(20), qint64(0)}, {}},
        {"C", {QByteArray("OO"), qint64(10), qint64(20)}, {}},
        {"C", {QByteArray("OO"), qint64(30), qint64(20)}, {}},
    };
    return fbxFile(objects, connections, binary);
}

QByteArray fbxSkinnedQuad(bool binary)
{
    // Used for both matrices of the cluster, so the bind pose adds no transform and a reader that
    // follows the bone places the square by the bone's own position and scale.
    const QList<double> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The armature's offset of -40 and scale of 100 put the bone at x = -40 + 100 * 50 = 4960.
    // Following the bone, corner (1, 0, 0) lands at 5060; placed by its own node, scaled by 3, it
    // would lie at 3. The object named Camera is a plain null far from both, with nothing
    // attached.
    const QList<FbxNode> objects{fbxQuadGeometry(),
        fbxModel(20, "quad", "Mesh", {0, 0, 0}, {3, 1, 1}),
        {"Material", {qint64(30), QByteArray("Material::skin"), QByteArray()},
            {{"ShadingModel", {QByteArray("phong")}, {}}}},
        fbxModel(60, "Armature", "Null", {-40, 0, 0}, {100, 100, 100}),
        fbxModel(61, "Bone", "LimbNode", {50, 0, 0}, {1, 1, 1}),
        fbxModel(62, "Bone_end", "LimbNode", {0, 30, 0}, {1, 1, 1}),
        fbxModel(63, "Camera", "Null", {800, 500, 700}, {1, 1, 1}),
        {"Deformer", {qint64(70), QByteArray("Deformer::skin"), QByteArray("Skin")}, {{"Version", {qint32(101)}, {}}}},
        {"Deformer", {qint64(71), QByteArray("SubDeformer::bone"), QByteArray("Cluster")},
            {{"Version", {qint32(100)}, {}}, {"Indexes", {QList<qint32>{0, 1, 2, 3}}, {}},
                {"Weights", {QList<double>{1, 1, 1, 1}}, {}}, {"Transform", {identity}, {}},
                {"TransformLink", {identity}, {}}}}};
    // Bone 61 is a child twice: of the armature 60, which places it, and of the cluster 71, which
    // makes it move the vertices. Cluster 71 hangs on skin 70, and that on geometry 10; without
    // any of these links the square is not skinned.
    const QList<FbxNode> connections{
        {"C", {QByteArray("OO"), qint64(20), qint64(0)}, {}},
        {"C", {QByteArray("OO"), qint64(10), qint64(20)}, {}},
        {"C", {QByteArray("OO"), qint64(30), qint64(20)}, {}},
        {"C", {QByteArray("OO"), qint64(60), qint64(0)}, {}},
        {"C", {QByteArray("OO"), qint64(61), qint64(60)}, {}},
        {"C", {QByteArray("OO"), qint64(62), qint64(61)}, {}},
        {"C", {QByteArray("OO"), qint64(63), qint64(0)}, {}},
        {"C", {QByteArray("OO"), qint64(70), qint64(10)}, {}},
        {"C", {QByteArray("OO"), qint64(71), qint64(70)}, {}},
        {"C", {QByteArray("OO"), qint64(61), qint64(71)}, {}},
    };
    return fbxFile(objects, connections, binary);
}

QByteArray fbxWithoutMesh(bool binary)
{
    // A single null model under the scene root: the document has an object and a connection but no
    // geometry.
    return fbxFile(
        {{"Model", {qint64(20), QByteArray("Model::empty"), QByteArray("Null")}, {{"Version", {qint32(232)}, {}}}}},
        {{"C", {QByteArray("OO"), qint64(20), qint64(0)}, {}}}, binary);
}

} // namespace Z3dTestModels
