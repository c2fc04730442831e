#pragma once

#include <QGenericMatrix>
#include <QImage>
#include <QMatrix4x4>
#include <QList>
#include <QString>
#include <QVector3D>

#include <cstddef>

// One vertex as the view hands it to OpenGL: 17 tightly packed floats whose
// attribute locations 0 to 5 follow the member order.
struct Z3dVertex
{
    float position[3] = {0.f, 0.f, 0.f};
    float normal[3] = {0.f, 0.f, 0.f};
    float uv[2] = {0.f, 0.f};
    float tangent[3] = {0.f, 0.f, 0.f};
    float color[4] = {1.f, 1.f, 1.f, 1.f};
    float uv1[2] = {0.f, 0.f};
};
static_assert(sizeof(Z3dVertex) == 17 * sizeof(float), "Z3dVertex must stay 17 packed floats");
static_assert(offsetof(Z3dVertex, normal) == 12 && offsetof(Z3dVertex, uv) == 24 && offsetof(Z3dVertex, tangent) == 32
        && offsetof(Z3dVertex, color) == 44 && offsetof(Z3dVertex, uv1) == 60,
    "Z3dVertex attribute offsets are part of the vertex layout");

// One drawable mesh with its material. A plain value; every non-null image is
// QImage::Format_RGBA8888. Meshes that use the same picture hold copies of one
// QImage (one cache key), so a picture is decoded, handed over and uploaded
// once however many materials name it.
struct Z3dMesh
{
    QList<Z3dVertex> vertices;
    QList<quint32> indices;
    QVector3D albedo{0.8f, 0.8f, 0.8f};
    float metallic = 0.f;
    float roughness = 0.5f;
    QVector3D albedoFactor{1.f, 1.f, 1.f};
    QImage albedoTex;
    QImage normalTex;
    QImage roughTex;
    QImage metalTex;
    QImage aoTex;
    QImage emissiveTex;
    QVector3D emissive{0.f, 0.f, 0.f};
    // 0 legacy (not glTF), 1 opaque, 2 mask, 3 blend.
    qint32 alphaMode = 0;
    float alphaCutoff = 0.5f;
    float opacity = 1.f;
    bool transparent = false;
    bool isGlass = false;
    bool aoUseUv1 = false;
    // Column-major; applied to the first texture coordinates.
    QMatrix3x3 uvMat;
    // Where the mesh stands in the model, once per placement: a mesh that
    // many nodes place is kept once and drawn at each. Empty: once, as its
    // vertices stand.
    QList<QMatrix4x4> placements;
};

// The result of one load: values only, nothing refers to the importer, so it
// is built on a worker thread and handed to the GUI thread by value.
struct Z3dModel
{
    QList<Z3dMesh> meshes;
    float radius = 1.f;
    QVector3D center{0.f, 0.f, 0.f};
    // Empty after a successful import.
    QString error;
};
