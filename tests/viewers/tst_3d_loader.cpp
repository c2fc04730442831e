#include "Z3dLoader.h"
#include "Z3dSceneWalk.h"
#include "Z3dTestModels.h"
#include "ZTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Z3dTestModels;

namespace {

QString writeGltf(const GltfScene& scene, const QString& name = QStringLiteral("model.gltf"))
{
    return writeFile(ZTest::scratchDir(), name, gltfText(scene));
}

GltfScene boxScene()
{
    GltfScene scene;
    scene.meshes << boxMesh(-1, -2, -3, 1, 2, 3);
    scene.nodes << 0;
    return scene;
}

} // namespace

TEST(Z3dLoader, BoxGivesCentreAndHalfDiagonal)
{
    const Z3dModel model = Z3dLoader::load(writeGltf(boxScene()));
    ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
    ASSERT_EQ(model.meshes.size(), 1);
    EXPECT_NEAR(model.radius, std::sqrt(14.f), 1e-5);
    EXPECT_NEAR(model.center.x(), 0.f, 1e-6);
    EXPECT_NEAR(model.center.y(), 0.f, 1e-6);
    EXPECT_NEAR(model.center.z(), 0.f, 1e-6);
    const Z3dMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.indices.size(), 36);
    EXPECT_EQ(mesh.indices.size() % 3, 0);
    for (quint32 index : mesh.indices)
        EXPECT_LT(index, quint32(mesh.vertices.size()));
}

// A rigged model's bounds are those of the mesh it draws, placed by its own
// node (here stretched along x): the armature, scaled a hundred times, its
// bones and the other nodes without a mesh, thousands of units away, take
// no part, so the camera frames the mesh.
TEST(Z3dLoader, BoundsOfARiggedModelAreThoseOfItsDrawnMesh)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const Z3dModel model = Z3dLoader::load(writeFile(ZTest::scratchDir(), "rigged.fbx", fbxSkinnedQuad(binary)));
        ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
        ASSERT_EQ(model.meshes.size(), 1);
        EXPECT_NEAR(model.radius, std::sqrt(10.f) / 2.f, 1e-4);
        EXPECT_NEAR(model.center.x(), 1.5f, 1e-4);
        EXPECT_NEAR(model.center.y(), 0.5f, 1e-4);
        EXPECT_NEAR(model.center.z(), 0.f, 1e-4);
    }
}

TEST(Z3dLoader, BoundsSpanAllMeshesAndFollowTheOffCentreBox)
{
    GltfScene scene;
    scene.meshes << boxMesh(0, 0, 0, 1, 1, 1) << boxMesh(3, 4, 5, 4, 5, 6);
    scene.nodes << 0 << 1;
    // assimp joins meshes of one material when it applies the node
    // transforms; the bounds cover both boxes either way.
    const Z3dModel model = Z3dLoader::load(writeGltf(scene));
    ASSERT_FALSE(model.meshes.isEmpty());
    EXPECT_NEAR(model.center.x(), 2.f, 1e-6);
    EXPECT_NEAR(model.center.y(), 2.5f, 1e-6);
    EXPECT_NEAR(model.center.z(), 3.f, 1e-6);
    EXPECT_NEAR(model.radius, std::sqrt(16.f + 25.f + 36.f) / 2.f, 1e-5);
}

TEST(Z3dLoader, MeshWithoutUvsOrColoursKeepsTheVertexDefaults)
{
    // OBJ without texture coordinates: nothing for the tangents either.
    const QString path = writeFile(ZTest::scratchDir(), "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const Z3dModel model = Z3dLoader::load(path);
    ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
    ASSERT_EQ(model.meshes.size(), 1);
    ASSERT_EQ(model.meshes[0].vertices.size(), 3);
    for (const Z3dVertex& v : model.meshes[0].vertices) {
        EXPECT_EQ(v.uv[0], 0.f);
        EXPECT_EQ(v.uv[1], 0.f);
        EXPECT_EQ(v.uv1[0], 0.f);
        EXPECT_EQ(v.uv1[1], 0.f);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(v.color[c], 1.f);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(v.tangent[c], 0.f);
        // Smooth normals are generated: the triangle faces +z.
        EXPECT_NEAR(v.normal[2], 1.f, 1e-5);
    }
}

TEST(Z3dLoader, CopiesUvsAndVertexColoursWithoutFlipping)
{
    GltfScene scene;
    GltfMesh quad = quadMesh();
    quad.colors = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 1, 1, 1, 0, 0.25f};
    scene.meshes << quad;
    scene.nodes << 0;
    const Z3dModel model = Z3dLoader::load(writeGltf(scene));
    ASSERT_EQ(model.meshes.size(), 1);
    const auto& vertices = model.meshes[0].vertices;
    ASSERT_EQ(vertices.size(), 4);
    // Each corner keeps the UV and colour written with it; assimp's glTF
    // reader flips V itself, so (0, 1) in the file reads as (0, 0).
    bool sawCorner = false;
    for (const Z3dVertex& v : vertices) {
        if (v.position[0] < 0 && v.position[1] < 0) {
            sawCorner = true;
            EXPECT_NEAR(v.color[0], 1.f, 1e-6);
            EXPECT_NEAR(v.color[1], 0.f, 1e-6);
            EXPECT_NEAR(v.uv[0], 0.f, 1e-6);
        }
        if (v.position[0] > 0 && v.position[1] < 0) {
            EXPECT_NEAR(v.color[3], 0.5f, 1e-6);
            EXPECT_NEAR(v.uv[0], 1.f, 1e-6);
        }
        // With UVs and normals, tangents are computed.
        EXPECT_NEAR(std::hypot(v.tangent[0], v.tangent[1], v.tangent[2]), 1.f, 1e-4);
    }
    EXPECT_TRUE(sawCorner);
}

struct BadInput
{
    const char* label;
    QString (*make)(const QString& dir);
};

class Z3dLoaderBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(Z3dLoaderBadInput, FailsWithAnErrorAndTheStartValues)
{
    const QString path = GetParam().make(ZTest::scratchDir());
    const Z3dModel model = Z3dLoader::load(path);
    EXPECT_FALSE(model.error.isEmpty());
    EXPECT_TRUE(model.meshes.isEmpty());
    EXPECT_EQ(model.radius, 1.f);
    EXPECT_EQ(model.center, QVector3D(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Files, Z3dLoaderBadInput,
    ::testing::Values(BadInput{"missing", [](const QString& dir) { return QDir(dir).filePath("nothing.glb"); }},
        BadInput{"empty", [](const QString& dir) { return writeFile(dir, "empty.obj", QByteArray()); }},
        BadInput{"truncated",
            [](const QString& dir) {
                GltfScene scene;
                scene.meshes << boxMesh(0, 0, 0, 1, 1, 1);
                scene.nodes << 0;
                return writeFile(dir, "cut.glb", glbBytes(scene).left(40));
            }},
        BadInput{"folder",
            [](const QString& dir) {
                QDir(dir).mkpath("x.glb");
                return QDir(dir).filePath("x.glb");
            }},
        BadInput{"garbage", [](const QString& dir) { return writeFile(dir, "noise.dat", QByteArray(64, '\x7f')); }}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(Z3dLoader, GlbAndGltfRulesFollowOnlyTheLastSuffix)
{
    GltfScene scene = boxScene();
    const QByteArray glb = glbBytes(scene);
    const QString dir = ZTest::scratchDir();
    struct Case
    {
        const char* name;
        int alphaMode;
    } cases[] = {{"upper.GLB", 1}, {"lower.glb", 1}, {"Mixed.GlTf", -1}, {"archive.gltf.zip", 0}};
    for (const Case& c : cases) {
        QByteArray bytes = glb;
        if (QString(c.name).endsWith("GlTf"))
            bytes = gltfText(scene);
        const Z3dModel model = Z3dLoader::load(writeFile(dir, c.name, bytes));
        if (!model.error.isEmpty()) {
            // assimp picks readers by name too; a name it does not know may
            // simply not load, which says nothing about our rule.
            EXPECT_EQ(c.alphaMode, 0) << c.name << ": " << model.error.toStdString();
            continue;
        }
        ASSERT_EQ(model.meshes.size(), 1) << c.name;
        EXPECT_EQ(model.meshes[0].alphaMode, c.alphaMode < 0 ? 1 : c.alphaMode) << c.name;
    }
}

TEST(Z3dLoader, EveryImageIsRgba8888)
{
    const QString dir = ZTest::scratchDir();
    QImage rgb(4, 4, QImage::Format_RGB888);
    rgb.fill(QColor(10, 200, 30));
    writeFile(dir, "textures/albedo.png", pngBytes(rgb));
    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.fill(128);
    GltfScene scene;
    scene.meshes << quadMesh();
    scene.meshes[0].material = 0;
    scene.nodes << 0;
    scene.images = QString(R"({"uri":"textures/albedo.png"},{"uri":"%1"})").arg(pngDataUri(grey));
    scene.textures = R"({"source":0},{"source":1})";
    scene.materials = R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0},
        "metallicRoughnessTexture":{"index":1}},"emissiveTexture":{"index":1}})";
    const Z3dModel model = Z3dLoader::load(writeFile(dir, "model.gltf", gltfText(scene)));
    ASSERT_EQ(model.meshes.size(), 1) << model.error.toStdString();
    const Z3dMesh& mesh = model.meshes[0];
    ASSERT_FALSE(mesh.albedoTex.isNull());
    EXPECT_EQ(mesh.albedoTex.pixelColor(1, 1), QColor(10, 200, 30));
    ASSERT_FALSE(mesh.emissiveTex.isNull());
    for (const QImage* image :
        {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex}) {
        if (!image->isNull()) {
            EXPECT_EQ(image->format(), QImage::Format_RGBA8888);
        }
    }
}

namespace {

struct AssimpCounts
{
    int meshes = -1;
    int vertices = -1;
    int faces = -1;
};

// What Debian's assimp command reports for the file, imported with the same
// steps the loader asks for (tangents, joined vertices, triangles, normals,
// pre-transformed vertices).
AssimpCounts assimpInfo(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("assimp"),
        {QStringLiteral("info"), path, QStringLiteral("-cts"), QStringLiteral("-jiv"), QStringLiteral("-tri"),
            QStringLiteral("-gn"), QStringLiteral("-ptv")});
    AssimpCounts counts;
    if (!tool.waitForFinished(30000))
        return counts;
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    const auto value = [&lines](const char* key) {
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String(key)))
                return line.mid(int(qstrlen(key))).trimmed().toInt();
        }
        return -1;
    };
    counts.meshes = value("Meshes:");
    counts.vertices = value("Vertices:");
    counts.faces = value("Faces:");
    return counts;
}

} // namespace

TEST(Z3dLoader, CountsMatchWhatTheAssimpToolReports)
{
    if (QStandardPaths::findExecutable(QStringLiteral("assimp")).isEmpty())
        GTEST_SKIP() << "the assimp command (Debian's assimp-utils) is not installed";
    GltfScene two;
    two.meshes << boxMesh(0, 0, 0, 1, 1, 1) << boxMesh(3, 4, 5, 4, 5, 6);
    two.nodes << 0 << 1;
    const QString dir = ZTest::scratchDir();
    const QStringList files{writeGltf(boxScene()), writeGltf(two, QStringLiteral("two.gltf")),
        writeFile(dir, "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const Z3dModel model = Z3dLoader::load(file);
        ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
        const AssimpCounts expected = assimpInfo(file);
        ASSERT_GT(expected.meshes, 0);
        int vertices = 0;
        int faces = 0;
        for (const Z3dMesh& mesh : model.meshes) {
            vertices += int(mesh.vertices.size());
            faces += int(mesh.indices.size() / 3);
        }
        EXPECT_EQ(int(model.meshes.size()), expected.meshes);
        EXPECT_EQ(vertices, expected.vertices);
        EXPECT_EQ(faces, expected.faces);
    }
}

// A picture whose media type has no "/" would crash assimp's glTF reader;
// such files fail with an error instead, and sound ones still load.
TEST(Z3dLoader, PictureMediaTypesWithoutASlashAreRefused)
{
    const QString dir = ZTest::scratchDir();
    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.fill(128);
    const QString dataUri = pngDataUri(grey);
    const QString bareType = QString(dataUri).replace(QLatin1String("image/png"), QLatin1String("imagepng"));
    struct Case
    {
        const char* label;
        QString image;
        bool loads;
    } cases[] = {
        {"data URI image/png", QString(R"({"uri":"%1"})").arg(dataUri), true},
        {"data URI without a slash", QString(R"({"uri":"%1"})").arg(bareType), false},
        {"mimeType without a slash", QString(R"({"uri":"%1","mimeType":"png"})").arg(dataUri), false},
        {"mimeType image/png", QString(R"({"uri":"%1","mimeType":"image/png"})").arg(dataUri), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        GltfScene scene;
        scene.meshes << quadMesh();
        scene.meshes[0].material = 0;
        scene.nodes << 0;
        scene.images = c.image;
        scene.textures = R"({"source":0})";
        scene.materials = R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})";
        for (const bool binary : {false, true}) {
            const QString name = QStringLiteral("pictures%1.%2").arg(n++).arg(binary ? "glb" : "gltf");
            const Z3dModel model = Z3dLoader::load(writeFile(dir, name, binary ? glbBytes(scene) : gltfText(scene)));
            EXPECT_EQ(model.error.isEmpty(), c.loads) << c.label << (binary ? " (glb)" : " (gltf)");
            EXPECT_EQ(model.meshes.isEmpty(), !c.loads) << c.label;
        }
    }
}

namespace {

const char* const kQuadObj = "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "usemtl skin\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

} // namespace

// A picture the model names in a format we read (here TGA) is found beside
// the model, however the file names it (OBJ, COLLADA, FBX text and binary);
// one outside the model's folder, by "../", an absolute path or a link
// leading out, is not read.
TEST(Z3dLoader, APictureBesideTheModelIsFoundAndNoneOutsideItsFolder)
{
    const QString root = ZTest::scratchDir();
    const QString dir = QDir(root).filePath(QStringLiteral("model"));
    QDir().mkpath(dir);
    writeFile(dir, "skin.tga", tgaBytes(QColor(200, 40, 10)));
    writeFile(root, "outside.tga", tgaBytes(QColor(0, 0, 255)));
    writeFile(root, "textures/near.tga", tgaBytes(QColor(0, 0, 255)));
    ASSERT_TRUE(QFile::link(QDir(root).filePath(QStringLiteral("outside.tga")), QDir(dir).filePath("link.tga")));
    struct Case
    {
        const char* name;
        const char* file;
        QByteArray model;
        QByteArray mtl;
        bool textured;
    } cases[] = {
        {"obj beside", "quad.obj", kQuadObj, "newmtl skin\nmap_Kd skin.tga\n", true},
        {"obj from elsewhere", "quad.obj", kQuadObj, "newmtl skin\nmap_Kd C:\\art\\skin.tga\n", true},
        {"obj up", "quad.obj", kQuadObj, "newmtl skin\nmap_Kd ../outside.tga\n", false},
        {"obj neighbour folder", "quad.obj", kQuadObj, "newmtl skin\nmap_Kd near.tga\n", false},
        {"obj link out", "quad.obj", kQuadObj, "newmtl skin\nmap_Kd link.tga\n", false},
        {"dae beside", "quad.dae", daeQuad("skin.tga"), {}, true},
        {"dae dot slash", "quad.dae", daeQuad("./skin.tga"), {}, true},
        {"dae file url", "quad.dae", daeQuad("file:///somewhere/else/skin.tga"), {}, true},
        {"dae up", "quad.dae", daeQuad("../outside.tga"), {}, false},
        {"fbx text beside", "quad.fbx", fbxQuad("skin.tga", false), {}, true},
        {"fbx binary beside", "quad.fbx", fbxQuad("skin.tga", true), {}, true},
        {"fbx binary from elsewhere", "quad.fbx", fbxQuad("C:\\art\\skin.tga", true), {}, true},
        {"fbx text up", "quad.fbx", fbxQuad("../outside.tga", false), {}, false},
        {"fbx binary up", "quad.fbx", fbxQuad("../outside.tga", true), {}, false},
        {"fbx binary absolute outside", "quad.fbx", fbxQuad(QFile::encodeName(root) + "/outside.tga", true), {}, false},
        {"fbx binary link out", "quad.fbx", fbxQuad("link.tga", true), {}, false},
        {"fbx binary missing", "quad.fbx", fbxQuad("nowhere.tga", true), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mtl.isEmpty())
            writeFile(dir, "quad.mtl", c.mtl);
        const Z3dModel model = Z3dLoader::load(writeFile(dir, c.file, c.model));
        ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
        ASSERT_EQ(model.meshes.size(), 1);
        const QImage& texture = model.meshes[0].albedoTex;
        EXPECT_EQ(!texture.isNull(), c.textured);
        if (!texture.isNull())
            EXPECT_EQ(texture.pixelColor(0, 0), QColor(200, 40, 10));
    }
}

// An FBX that carries its picture inside itself names it by the file it came
// from, not by index; the carried picture is the one shown, in text files
// (where the content comes in pieces) and binary ones, PNG or TGA, whatever
// lies beside the model under that name, and a name that climbs out of the
// folder reads nothing there.
TEST(Z3dLoader, APictureAnFbxCarriesIsReadByTheFileNameItGives)
{
    const QString root = ZTest::scratchDir();
    const QString dir = QDir(root).filePath(QStringLiteral("model"));
    const QColor carried(200, 40, 10);
    writeFile(dir, "skin.png", pngBytes(solidImage(2, 2, Qt::blue)));
    writeFile(root, "outside.png", pngBytes(solidImage(2, 2, Qt::blue)));
    // Larger than one piece of the text form's content.
    const QByteArray png = pngBytes(solidImage(40, 30, carried));
    struct Case
    {
        const char* name;
        QByteArray picture;
        QByteArray bytes;
        bool textured;
    } cases[] = {
        {"png named as beside", "skin.png", png, true},
        {"png from elsewhere", "U:/Some/Absolute/Path/skin.png", png, true},
        {"png named from a Windows folder", "C:\\art\\skin.png", png, true},
        {"tga", "skin.tga", tgaBytes(carried), true},
        {"png named up", "../outside.png", png, true},
        {"no picture named up", "../outside.png", "not a picture", false},
    };
    for (const Case& c : cases) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " (binary)" : " (text)"));
            const Z3dModel model = Z3dLoader::load(writeFile(dir, "carried.fbx", fbxQuad(c.picture, binary, c.bytes)));
            ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
            ASSERT_EQ(model.meshes.size(), 1);
            const QImage& texture = model.meshes[0].albedoTex;
            ASSERT_EQ(!texture.isNull(), c.textured);
            if (!texture.isNull()) {
                EXPECT_EQ(texture.pixelColor(0, 0), carried);
            }
        }
    }
}

// How see-through an FBX material is, as exporters write it: Maya and 3ds
// Max put a transparency factor of 1 on every opaque material beside its
// opacity, and such a model is drawn, opaque; where the material gives no
// opacity, the factor alone tells.
TEST(Z3dLoader, AnFbxMaterialsOpacityDecidesOverItsTransparencyFactor)
{
    struct Case
    {
        const char* name;
        QList<std::pair<QByteArray, double>> numbers;
        float opacity;
    } cases[] = {
        {"opaque from Maya", {{"TransparencyFactor", 1}, {"Opacity", 1}}, 1.f},
        {"half clear with factor 1", {{"TransparencyFactor", 1}, {"Opacity", 0.4}}, 0.4f},
        {"factor alone", {{"TransparencyFactor", 0.25}}, 0.75f},
        {"factor 1 alone", {{"TransparencyFactor", 1}}, 0.f},
        {"neither", {}, 1.f},
    };
    for (const Case& c : cases) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " (binary)" : " (text)"));
            const Z3dModel model
                = Z3dLoader::load(writeFile(ZTest::scratchDir(), "paint.fbx", fbxQuadWithNumbers(c.numbers, binary)));
            ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
            ASSERT_EQ(model.meshes.size(), 1);
            EXPECT_NEAR(model.meshes[0].opacity, c.opacity, 1e-5);
            EXPECT_EQ(model.meshes[0].transparent, c.opacity < 0.999f);
            EXPECT_EQ(Z3dSceneWalk::hasDrawableSurface(model), c.opacity > 0.01f);
        }
    }
}

// A model read without error may still hold nothing to draw: lines or
// points only, triangles of no area, or a wholly clear material. Such a
// model is told from one with a surface, and lines among triangles do not
// turn into triangles of their own.
TEST(Z3dLoader, AModelWithoutADrawableSurfaceIsToldFromOneWithIt)
{
    const QString dir = ZTest::scratchDir();
    const QByteArray square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case
    {
        const char* name;
        QByteArray obj;
        QByteArray mtl;
        bool drawable;
    } cases[] = {
        {"quad", square + "f 1 2 3\nf 1 3 4\n", {}, true},
        {"lines", square + "l 1 2 3 4 1\n", {}, false},
        {"points", square + "p 1 2 3 4\n", {}, false},
        {"flat", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", {}, false},
        {"one point", "v 1 1 1\nf 1 1 1\n", {}, false},
        {"clear", "mtllib clear.mtl\nusemtl glass\n" + square + "f 1 2 3\n", "newmtl glass\nd 0\n", false},
        {"lines and a triangle", square + "l 1 2\nf 1 2 3\n", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mtl.isEmpty())
            writeFile(dir, "clear.mtl", c.mtl);
        const Z3dModel model = Z3dLoader::load(writeFile(dir, QString::fromLatin1(c.name) + ".obj", c.obj));
        EXPECT_EQ(Z3dSceneWalk::hasDrawableSurface(model), c.drawable) << model.error.toStdString();
        for (const Z3dMesh& mesh : model.meshes)
            EXPECT_EQ(mesh.indices.size() % 3, 0);
    }
}

// A file with no mesh (cameras, lights, empty nodes) is read without error
// and gives no mesh: assimp marks such a scene incomplete, without an error
// text, and it is not taken for a file that could not be read; nor are its
// nodes made into stand-in geometry.
TEST(Z3dLoader, AFileWithoutAMeshIsReadAsHoldingNothing)
{
    const QString dir = ZTest::scratchDir();
    GltfScene empty;
    empty.nodes << -1;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nomesh.gltf", gltfText(empty)},
        {"nomesh.dae", daeWithoutMesh()},
        {"nomesh-text.fbx", fbxWithoutMesh(false)},
        {"nomesh-binary.fbx", fbxWithoutMesh(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Z3dModel model = Z3dLoader::load(writeFile(dir, c.name, c.bytes));
        EXPECT_TRUE(model.error.isEmpty()) << model.error.toStdString();
        EXPECT_TRUE(model.meshes.isEmpty());
        EXPECT_EQ(model.radius, 1.f);
        EXPECT_FALSE(Z3dSceneWalk::hasDrawableSurface(model));
    }
}
