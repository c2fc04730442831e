// Models read through zelmor-model-reader: the same model as an import in
// this process, every way the reader can die or misbehave turned into the
// one unreadable-model result, and the binary form's refusals.
#include "Z3dLoader.h"
#include "Z3dModelStream.h"
#include "Z3dReaderProcess.h"
#include "Z3dTestModels.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Z3dTestModels;

namespace {

void expectSameImage(const QImage& a, const QImage& b, const char* what)
{
    EXPECT_EQ(a.isNull(), b.isNull()) << what;
    EXPECT_EQ(a.size(), b.size()) << what;
    EXPECT_EQ(a.format(), b.format()) << what;
    EXPECT_TRUE(a == b) << what;
}

void expectSameModel(const Z3dModel& a, const Z3dModel& b)
{
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.center, b.center);
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (qsizetype i = 0; i < a.meshes.size(); ++i) {
        const Z3dMesh& m = a.meshes[i];
        const Z3dMesh& n = b.meshes[i];
        ASSERT_EQ(m.vertices.size(), n.vertices.size()) << "mesh " << i;
        EXPECT_EQ(
            std::memcmp(m.vertices.constData(), n.vertices.constData(), size_t(m.vertices.size()) * sizeof(Z3dVertex)),
            0)
            << "mesh " << i;
        EXPECT_EQ(m.indices, n.indices) << "mesh " << i;
        EXPECT_EQ(m.albedo, n.albedo);
        EXPECT_EQ(m.metallic, n.metallic);
        EXPECT_EQ(m.roughness, n.roughness);
        EXPECT_EQ(m.albedoFactor, n.albedoFactor);
        EXPECT_EQ(m.emissive, n.emissive);
        EXPECT_EQ(m.alphaMode, n.alphaMode);
        EXPECT_EQ(m.alphaCutoff, n.alphaCutoff);
        EXPECT_EQ(m.opacity, n.opacity);
        EXPECT_EQ(m.transparent, n.transparent);
        EXPECT_EQ(m.isGlass, n.isGlass);
        EXPECT_EQ(m.aoUseUv1, n.aoUseUv1);
        EXPECT_TRUE(m.uvMat == n.uvMat);
        expectSameImage(m.albedoTex, n.albedoTex, "albedo");
        expectSameImage(m.normalTex, n.normalTex, "normal");
        expectSameImage(m.roughTex, n.roughTex, "roughness");
        expectSameImage(m.metalTex, n.metalTex, "metal");
        expectSameImage(m.aoTex, n.aoTex, "occlusion");
        expectSameImage(m.emissiveTex, n.emissiveTex, "emissive");
        EXPECT_EQ(m.placements, n.placements) << "mesh " << i;
    }
}

void expectUnreadable(const Z3dModel& model, const std::string& what)
{
    EXPECT_EQ(model.error, QStringLiteral("The file could not be read as a 3D model.")) << what;
    EXPECT_TRUE(model.meshes.isEmpty()) << what;
    EXPECT_EQ(model.radius, 1.f) << what;
    EXPECT_EQ(model.center, QVector3D()) << what;
}

// A textured, two-material glTF with alpha blending and a texture transform.
QString texturedModel()
{
    QImage albedo(4, 2, QImage::Format_RGBA8888);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            albedo.setPixelColor(x, y, QColor(40 * x, 100 * y, 200, 128 + x));
    GltfScene scene;
    scene.meshes << quadMesh() << boxMesh(1, 1, 1, 2, 3, 4);
    scene.meshes[0].material = 0;
    scene.meshes[1].material = 1;
    scene.nodes << 0 << 1;
    scene.images = QString(R"({"uri":"%1"},{"uri":"%2"})")
                       .arg(pngDataUri(albedo), pngDataUri(solidImage(2, 2, QColor(10, 128, 250))));
    scene.textures = R"({"source":0},{"source":1})";
    scene.materials = R"({"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":0,
        "extensions":{"KHR_texture_transform":{"scale":[2,3]}}},"metallicFactor":0.25,"roughnessFactor":0.75},
        "normalTexture":{"index":1},"emissiveFactor":[0.5,0.25,0]},
        {"alphaMode":"MASK","alphaCutoff":0.3,"occlusionTexture":{"index":1,"texCoord":1}})";
    scene.extensionsUsed = R"("KHR_texture_transform")";
    return writeFile(ZTest::scratchDir(), "textured.gltf", gltfText(scene));
}

// Collects what is logged, on any thread, while it lives.
class ZLogCapture
{
public:
    ZLogCapture()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(&ZLogCapture::record);
    }
    ~ZLogCapture() { qInstallMessageHandler(s_previous); }
    ZLogCapture(const ZLogCapture&) = delete;
    ZLogCapture& operator=(const ZLogCapture&) = delete;

    QString text() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }
    bool holds(const QString& part) const { return text().contains(part); }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&s_mutex);
        s_lines << message;
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class Z3dReaderTest : public ::testing::Test
{
protected:
    void TearDown() override { ZTestHooks::reset3dReader(); }
};

} // namespace

TEST_F(Z3dReaderTest, ModelsThroughTheReaderEqualTheImportInThisProcess)
{
    const QString dir = ZTest::scratchDir();
    const QString paths[] = {
        texturedModel(),
        writeFile(dir, "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n"),
        writeFile(dir, "tri.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\n"
            "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
            "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n"),
        // A failed import keeps assimp's own reason.
        writeFile(dir, "noise.stl", QByteArray(80, 'x')),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const Z3dModel here = Z3dLoader::readInProcess(path);
        const Z3dModel there = Z3dLoader::load(path);
        expectSameModel(there, here);
    }
    const Z3dModel textured = Z3dLoader::load(paths[0]);
    ASSERT_EQ(textured.meshes.size(), 2);
    EXPECT_FALSE(textured.meshes[0].albedoTex.isNull());
    EXPECT_FALSE(textured.meshes[0].normalTex.isNull());
    EXPECT_TRUE(textured.meshes[0].transparent);
    EXPECT_FALSE(Z3dLoader::load(paths[3]).error.isEmpty());
}

TEST_F(Z3dReaderTest, EveryDeathOfTheReaderGivesTheUnreadableResult)
{
    const QString good = texturedModel();
    // One limit at a time is tight, so that it is the one that ends the
    // reader; the others stay out of reach.
    const auto limits = [](quint64 spaceMb, int cpu, int wallMs) {
        Z3dReaderProcess::Limits l;
        l.addressSpaceBytes = spaceMb << 20;
        l.cpuSeconds = cpu;
        l.wallMilliseconds = wallMs;
        return l;
    };
    const int hour = 3600 * 1000;
    const struct
    {
        const char* fault;
        Z3dReaderProcess::Limits limits;
        const char* logged;
    } cases[] = {
        {"abort", limits(4096, 600, hour), "aborted"},
        {"segv", limits(4096, 600, hour), "crashed (segmentation fault)"},
        {"spin", limits(4096, 1, hour), "reached its CPU-time limit"},
        {"hang", limits(4096, 600, 1500), "ran out of time"},
        {"allocate", limits(768, 600, hour), "reached its address-space limit"},
        {"damaged", limits(4096, 600, hour), "refused the reader's answer"},
        {"cut", limits(4096, 600, hour), "refused the reader's answer"},
        {"unknown-fault", limits(4096, 600, hour), "ended with status 2"},
    };
    for (const auto& c : cases) {
        ZTestHooks::set3dReaderLimits(c.limits);
        ZTestHooks::set3dReaderFault(QString::fromLatin1(c.fault));
        const ZLogCapture log;
        expectUnreadable(Z3dLoader::load(good), c.fault);
        EXPECT_TRUE(log.holds(QString::fromLatin1(c.logged))) << c.fault << ": " << log.text().toStdString();
    }
    ZTestHooks::set3dReaderFault(QString());

    // The tightest address space of the table still reads a real model.
    ZTestHooks::set3dReaderLimits(limits(768, 600, hour));
    expectSameModel(Z3dLoader::load(good), Z3dLoader::readInProcess(good));

    // A header that declares a hundred billion vertices: the importer
    // either refuses it or runs into the address-space limit.
    const QString huge = writeFile(ZTest::scratchDir(), "huge.ply",
        "ply\nformat binary_little_endian 1.0\nelement vertex 99999999999\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
            + QByteArray(64, '\0'));
    const Z3dModel model = Z3dLoader::load(huge);
    EXPECT_TRUE(model.meshes.isEmpty());
    EXPECT_FALSE(model.error.isEmpty());

    ZTestHooks::set3dReaderProgram(QStringLiteral("/nonexistent/zelmor-model-reader"));
    expectUnreadable(Z3dLoader::load(good), "no reader program");
}

TEST_F(Z3dReaderTest, ACancelledLoadKillsItsReaderAtOnce)
{
    // No wall-clock limit would end this load within the test's time.
    Z3dReaderProcess::Limits patient;
    patient.wallMilliseconds = 3600 * 1000;
    ZTestHooks::set3dReaderLimits(patient);
    ZTestHooks::set3dReaderFault(QStringLiteral("hang"));
    const Z3dLoadCancel cancel = std::make_shared<std::atomic_bool>(false);
    const QString path = texturedModel();
    QFuture<Z3dModel> load = QtConcurrent::run([path, cancel] { return Z3dLoader::load(path, cancel); });
    cancel->store(true);
    load.waitForFinished();
    expectUnreadable(load.result(), "cancelled");
}

TEST(Z3dModelStream, AModelSurvivesTheFormBitForBit)
{
    Z3dModel model = Z3dLoader::readInProcess(texturedModel());
    ASSERT_EQ(model.meshes.size(), 2) << model.error.toStdString();
    model.meshes[1].isGlass = true;
    model.meshes[1].aoUseUv1 = true;
    model.error = QStringLiteral("ünïcode");
    const QByteArray unshared = Z3dModelStream::encode(model);
    // The second mesh uses the first one's colour picture twice and stands
    // in two places.
    const QImage shared = model.meshes[0].albedoTex;
    model.meshes[1].albedoTex = shared;
    model.meshes[1].emissiveTex = shared;
    QMatrix4x4 moved;
    moved.translate(3.f, -1.f, 0.5f);
    moved.rotate(30.f, 0.f, 1.f, 0.f);
    model.meshes[1].placements = {QMatrix4x4(), moved};
    const QByteArray form = Z3dModelStream::encode(model);
    EXPECT_EQ(form.size(), Z3dModelStream::formBytes(model));
    // The picture is sent once, later uses only name it: the form grows by
    // the two placements alone.
    EXPECT_EQ(form.size(), unshared.size() + 2 * 64);
    Z3dModel back;
    ASSERT_EQ(Z3dModelStream::decode(form, back), QString());
    expectSameModel(back, model);
    EXPECT_EQ(back.meshes[1].albedoTex.cacheKey(), back.meshes[0].albedoTex.cacheKey());
    EXPECT_EQ(back.meshes[1].emissiveTex.cacheKey(), back.meshes[0].albedoTex.cacheKey());
    EXPECT_EQ(Z3dModelStream::encode(back), form);

    // An error text longer than the form keeps is cut between characters.
    Z3dModel wordy;
    wordy.error = QString(Z3dModelStream::kMaxErrorBytes, QChar(0x00E9));
    ASSERT_EQ(Z3dModelStream::decode(Z3dModelStream::encode(wordy), back), QString());
    EXPECT_EQ(back.error, QString(Z3dModelStream::kMaxErrorBytes / 2, QChar(0x00E9)));
}

TEST(Z3dModelStream, DamagedFormsAreRefusedWithoutAModel)
{
    Z3dModel source;
    Z3dMesh mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    mesh.albedoTex = solidImage(2, 2, Qt::red).convertToFormat(QImage::Format_RGBA8888);
    source.meshes << mesh;
    const QByteArray good = Z3dModelStream::encode(source);
    ASSERT_EQ(good.size(), 412);
    // Offsets of the form of one mesh: header 32 (form length at 8), error
    // length 32, mesh count 36, vertex count 40, vertices 44, index count
    // 248, indices 252, material 264 (alpha mode at 308, flags at 320),
    // albedo slot 360 and its picture (width 364, height 368), the other
    // slots from 388, placement count 408.
    const auto patched = [&good](qsizetype at, quint32 value) {
        QByteArray bytes = good;
        bytes.replace(at, 4, reinterpret_cast<const char*>(&value), 4);
        return bytes;
    };
    const struct
    {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"other magic", "ZM3X" + good.mid(4)},
        {"other version", patched(4, 1)},
        {"length not the bytes'", patched(8, quint32(good.size() + 4))},
        {"error longer than kept", patched(32, 5000)},
        {"error past the end", patched(32, 4000)},
        {"four billion meshes", patched(36, 0xFFFFFFFF)},
        {"four billion vertices", patched(40, 0xFFFFFFFF)},
        {"four billion indices", patched(248, 0xFFFFFFFF)},
        {"index past the vertices", patched(260, 3)},
        {"alpha mode 4", patched(308, 4)},
        {"unknown flag", patched(320, 8)},
        {"picture numbered ahead", patched(360, 1)},
        {"picture without height", patched(368, 0)},
        {"picture too wide", patched(364, 40000)},
        {"picture past the end", patched(368, 1000)},
        {"use of a picture never sent", patched(388, 5)},
        {"four billion placements", patched(408, 0xFFFFFFFF)},
        {"one byte more", good + '\0'},
        {"not UTF-8",
            [&] {
                Z3dModel m;
                m.error = QStringLiteral("ab");
                QByteArray b = Z3dModelStream::encode(m);
                b[36] = char(0xC3);
                return b;
            }()},
    };
    Z3dModel model;
    ASSERT_EQ(Z3dModelStream::decode(good, model), QString());
    ASSERT_EQ(model.meshes.size(), 1);
    for (const auto& c : cases) {
        EXPECT_NE(Z3dModelStream::decode(c.bytes, model), QString()) << c.label;
        EXPECT_TRUE(model.meshes.isEmpty()) << c.label;
    }
    for (qsizetype cut = 0; cut < good.size(); cut += 7)
        EXPECT_NE(Z3dModelStream::decode(good.left(cut), model), QString()) << "cut at " << cut;
}

// One picture that every material of a model names, 2048 pixels square
// (16 MB decoded): decoded once in the reader, sent once and held once.
// The reader's address space and the form the viewer takes are both far
// below what a copy per material would need.
TEST_F(Z3dReaderTest, APictureManyMaterialsNameIsDecodedSentAndHeldOnce)
{
    constexpr int kSide = 2048;
    constexpr qint64 kPicture = qint64(kSide) * kSide * 4;
    Z3dReaderProcess::Limits tight;
    tight.addressSpaceBytes = 1ull << 30;
    tight.formBytes = 2 * kPicture;
    ZTestHooks::set3dReaderLimits(tight);
    const QString dir = ZTest::scratchDir();
    const struct
    {
        QString path;
        int materials;
    } cases[] = {
        {sharedPictureObj(dir + "/obj", 4, kSide), 4},
        {sharedPictureGltf(dir + "/gltf", 40, kSide), 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        const Z3dModel model = Z3dLoader::load(c.path);
        ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
        ASSERT_EQ(model.meshes.size(), c.materials);
        for (const Z3dMesh& mesh : model.meshes) {
            ASSERT_EQ(mesh.albedoTex.size(), QSize(kSide, kSide));
            EXPECT_EQ(mesh.albedoTex.cacheKey(), model.meshes[0].albedoTex.cacheKey());
        }
        EXPECT_LT(Z3dModelStream::formBytes(model), kPicture + (1 << 20));
    }

    // Past the viewer's own limit the model is refused before it is taken,
    // with what it would have held.
    tight.formBytes = 1 << 20;
    ZTestHooks::set3dReaderLimits(tight);
    const Z3dModel refused = Z3dLoader::load(cases[0].path);
    EXPECT_TRUE(refused.meshes.isEmpty());
    EXPECT_EQ(refused.error,
        QStringLiteral("The model holds 17 MB of pictures and meshes, more than the 1 MB the viewer takes."));
}

// 2,000 nodes place one grid of 2,025 vertices: applied to the vertices
// that would be four million of them, more than this address space holds.
TEST_F(Z3dReaderTest, AMeshPlacedByManyNodesIsSentOnceWithItsPlacements)
{
    Z3dReaderProcess::Limits tight;
    tight.addressSpaceBytes = 768ull << 20;
    ZTestHooks::set3dReaderLimits(tight);
    const QString path = placedManyTimesGltf(ZTest::scratchDir(), 2000, 45);
    const Z3dModel model = Z3dLoader::load(path);
    ASSERT_TRUE(model.error.isEmpty()) << model.error.toStdString();
    ASSERT_EQ(model.meshes.size(), 1);
    const Z3dMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.vertices.size(), 45 * 45);
    ASSERT_EQ(mesh.placements.size(), 2000);
    for (int n : {0, 1, 1999}) {
        QMatrix4x4 expected;
        expected.translate(float(n), 0.f, 0.f);
        EXPECT_EQ(mesh.placements[n], expected) << n;
    }
    // The grids span x from 0 to 2000.
    EXPECT_NEAR(model.center.x(), 1000.f, 1e-3);
    EXPECT_NEAR(model.center.y(), 0.5f, 1e-5);
    EXPECT_NEAR(model.radius, std::sqrt(2000.f * 2000.f + 1.f) / 2.f, 1e-2);
    EXPECT_LT(Z3dModelStream::formBytes(model), 1 << 20);
}

// Every file a model names besides its pictures (a glTF buffer, an OBJ's
// material library) is read only from the model's own folder tree.
TEST_F(Z3dReaderTest, FilesAModelNamesAreReadOnlyFromItsOwnFolder)
{
    const QString root = ZTest::scratchDir();
    const QString folder = root + "/model";
    // Named apart from the files inside: assimp, failing to open a path,
    // also tries the bare file name in the model's folder.
    const QString outside = root + "/elsewhere/secret.bin";
    // The box's own bytes wait outside, where a model must not reach them.
    boxWithBufferFile(root, "unused.gltf", QString(), outside);
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(outside, folder + "/link.bin"));
    enum Outcome { Loads, Outside, Missing };
    const struct
    {
        const char* label;
        QString uri;
        QString bufferFile;
        Outcome outcome;
    } cases[] = {
        {"a file beside it", "box.bin", folder + "/box.bin", Loads},
        {"a file in a subfolder", "data/box.bin", folder + "/data/box.bin", Loads},
        {"up and out of the folder", "../elsewhere/secret.bin", outside, Outside},
        {"far up to the system", "../../../../../../../../../../etc/passwd", outside, Outside},
        {"a link inside that leads out", "link.bin", outside, Outside},
        {"in and out again", "data/../../elsewhere/secret.bin", outside, Outside},
        // assimp takes an absolute path as one inside the folder, where
        // there is no such file.
        {"an absolute path", outside, outside, Missing},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = boxWithBufferFile(folder, QStringLiteral("buffer%1.gltf").arg(n++), c.uri, c.bufferFile);
        const Z3dModel model = Z3dLoader::load(path);
        EXPECT_EQ(model.meshes.isEmpty(), c.outcome != Loads) << c.label << ": " << model.error.toStdString();
        EXPECT_EQ(model.error.contains(QStringLiteral("which is outside its folder")), c.outcome == Outside)
            << c.label << ": " << model.error.toStdString();
    }
    EXPECT_TRUE(Z3dLoader::load(folder + "/buffer3.gltf").error.contains(QStringLiteral("\"/etc/passwd\"")));

    // An OBJ's material library outside its folder is not read: the OBJ
    // opens with the default material.
    writeFile(root + "/elsewhere", "red.mtl", "newmtl red\nKd 1 0 0\n");
    writeFile(folder, "inside.mtl", "newmtl red\nKd 1 0 0\n");
    const QByteArray triangle = "usemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const Z3dModel inside = Z3dLoader::load(writeFile(folder, "inside.obj", "mtllib inside.mtl\n" + triangle));
    const Z3dModel out = Z3dLoader::load(writeFile(folder, "outside.obj", "mtllib ../elsewhere/red.mtl\n" + triangle));
    ASSERT_EQ(inside.meshes.size(), 1);
    ASSERT_EQ(out.meshes.size(), 1) << out.error.toStdString();
    EXPECT_EQ(inside.meshes[0].albedo, QVector3D(1, 0, 0));
    EXPECT_NE(out.meshes[0].albedo, QVector3D(1, 0, 0));
}
