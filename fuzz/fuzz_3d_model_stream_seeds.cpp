// Writes the seed corpus of fuzz_3d_model_stream with the form's own
// writer: an empty model with an error text, a triangle, two meshes with
// every material flag and pictures, points and lines, and a picture shared
// by three meshes of which one stands in two places.
// Run by the fuzz build: zm_3d_model_stream_fuzz_seeds <output folder>.
#include "Z3dModelStream.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// False when the file can't be opened or takes fewer bytes than the form has. WriteOnly truncates,
// so a second run replaces the seeds.
bool write(const QDir& dir, const char* name, const Z3dModel& model)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    const QByteArray form = Z3dModelStream::encode(model);
    return file.open(QIODevice::WriteOnly) && file.write(form) == form.size();
}

// The indices are not checked here: each must stay below the vertex count, or the seed holds a
// mesh the stream target fails on. With 4 vertices the x, y positions are (0,0), (1,1), (2,0),
// (3,1) and the first uv values 0, 0.5, 1, 1.5.
Z3dMesh mesh(int vertices, const QList<quint32>& indices)
{
    Z3dMesh m;
    m.vertices.resize(vertices);
    for (int i = 0; i < vertices; ++i) {
        m.vertices[i].position[0] = float(i);
        m.vertices[i].position[1] = float(i % 2);
        m.vertices[i].uv[0] = 0.5f * float(i);
        m.vertices[i].color[3] = 0.25f;
    }
    m.indices = indices;
    return m;
}

// RGBA8888 is the one texture format the model loader target accepts.
QImage picture(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(colour));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zm_3d_model_stream_fuzz_seeds <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents and succeeds when it is already there.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;

    // No meshes and an untouched radius, as the loader target demands of a model with an error.
    Z3dModel failed;
    failed.error = QStringLiteral("PLY: unexpected end of file");

    Z3dModel triangle;
    triangle.meshes << mesh(3, {0, 1, 2});
    triangle.radius = 0.7f;
    triangle.center = QVector3D(0.5f, 0.5f, 0.f);

    Z3dModel textured;
    // Two triangles sharing the edge between vertices 1 and 2.
    Z3dMesh first = mesh(4, {0, 1, 2, 2, 1, 3});
    first.albedoTex = picture(2, 2, qRgba(200, 10, 30, 255));
    first.normalTex = picture(1, 3, qRgba(128, 128, 255, 255));
    first.alphaMode = 3;
    first.transparent = true;
    first.opacity = 0.5f;
    first.uvMat(0, 0) = 2.f;
    first.uvMat(1, 2) = 0.25f;
    Z3dMesh second = mesh(3, {0, 1, 2});
    second.isGlass = true;
    second.aoUseUv1 = true;
    second.aoTex = picture(1, 1, qRgba(255, 0, 0, 255));
    second.emissiveTex = picture(2, 1, qRgba(0, 0, 0, 0));
    second.roughTex = picture(1, 1, qRgba(0, 90, 0, 255));
    second.metalTex = picture(1, 1, qRgba(0, 0, 40, 255));
    second.alphaMode = 2;
    second.alphaCutoff = 0.3f;
    textured.meshes << first << second;

    Z3dModel primitives;
    primitives.meshes << mesh(2, {0, 1}) << mesh(1, {0}) << mesh(0, {});

    Z3dModel shared;
    // QImage copies share their pixels, so the four uses below (three albedo, one emissive) are
    // one picture in memory.
    const QImage one = picture(3, 2, qRgba(40, 90, 200, 255));
    for (int i = 0; i < 3; ++i) {
        Z3dMesh part = mesh(3, {0, 1, 2});
        part.albedoTex = one;
        if (i == 1)
            part.emissiveTex = one;
        shared.meshes << part;
    }
    QMatrix4x4 moved;
    moved.translate(4.f, 0.f, -1.f);
    // The identity keeps one copy in place, the other stands 4 along x and -1 along z.
    shared.meshes[2].placements = {QMatrix4x4(), moved};

    // Stops at the first failed write, which gives exit code 1; seeds already written stay.
    const bool ok = write(dir, "shared", shared) && write(dir, "failed", failed) && write(dir, "triangle", triangle) && write(dir, "textured", textured)
        && write(dir, "primitives", primitives) && write(dir, "empty", Z3dModel());
    return ok ? 0 : 1;
}
