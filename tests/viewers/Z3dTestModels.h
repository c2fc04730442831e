#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QVector3D>

#include <utility>

// Small model files for the 3D tests, written by our own code.
namespace Z3dTestModels {

// One triangle list for a glTF model.
struct GltfMesh
{
    QList<float> positions; // x, y, z per vertex
    QList<float> uvs; // u, v per vertex; empty for none
    QList<float> colors; // r, g, b, a per vertex; empty for none
    QList<quint16> indices;
    int material = -1;
};

struct GltfScene
{
    QList<GltfMesh> meshes;
    // Mesh index of each node; all nodes are roots of scene 0. -1: no mesh.
    QList<int> nodes;
    // JSON text of the "materials", "textures", "images" arrays (without the
    // brackets) and any "extensionsUsed" entries; empty for none.
    QString materials;
    QString textures;
    QString images;
    QString extensionsUsed;
    // Per node, where it places its mesh; empty: every node at the origin.
    QList<QVector3D> translations;
};

// The 12 triangles of the box from lo to hi.
GltfMesh boxMesh(float lx, float ly, float lz, float hx, float hy, float hz);

// A square of side 2 at depth z facing +z, with UVs.
GltfMesh quadMesh(float z = 0.f);

// glTF text with its buffer inline as base64.
QByteArray gltfText(const GltfScene& scene);
// The same scene as binary glTF.
QByteArray glbBytes(const GltfScene& scene);
// glTF text whose buffer is the file bufferUri names; writes the buffer's
// bytes to bufferFile (which need not be where the URI leads).
QByteArray gltfTextWithBufferFile(const GltfScene& scene, const QString& bufferUri, const QString& bufferFile);

// A glTF of the unit box at dir/name whose buffer is the file bufferUri
// names, its bytes written to bufferFile. Returns the model's path.
QString boxWithBufferFile(const QString& dir, const QString& name, const QString& bufferUri, const QString& bufferFile);

// A model of `materials` squares with a material each, every material naming
// one picture of side x side pixels in one colour as its colour map: an OBJ
// with its MTL and a PNG, or a glTF with a JPEG file. Returns the model's path.
QString sharedPictureObj(const QString& dir, int materials, int side);
QString sharedPictureGltf(const QString& dir, int materials, int side);
// The OBJ above with a picture of its own, in a colour of its own, for each
// material.
QString ownPicturesObj(const QString& dir, int materials, int side);
// A glTF whose one mesh, a grid of gridSide x gridSide vertices, is placed by
// `nodes` nodes one unit apart along x.
QString placedManyTimesGltf(const QString& dir, int nodes, int gridSide);
// A grid of side x side vertices over the unit square.
GltfMesh gridMesh(int side);

// A "data:image/png;base64,..." URI of the image.
QString pngDataUri(const QImage& image);
QByteArray pngBytes(const QImage& image);
QImage solidImage(int w, int h, const QColor& colour);

// An uncompressed 2x2 true-colour TGA of one colour.
QByteArray tgaBytes(QColor colour);

// A COLLADA square whose material's picture is `picture`, named as COLLADA
// files name it.
QByteArray daeQuad(const QByteArray& picture);
// A COLLADA file with a camera, a light and an empty node: no mesh.
QByteArray daeWithoutMesh();

// A textured square as FBX, binary or text, whose material's colour map is
// the file `picture` names; with `embedded`, those bytes are stored in the
// model as that file's content, as exporters embed a picture.
QByteArray fbxQuad(const QByteArray& picture, bool binary, const QByteArray& embedded = {});
// The FBX square whose material holds these numbers ("Opacity",
// "TransparencyFactor"...), as an exporter writes them.
QByteArray fbxQuadWithNumbers(const QList<std::pair<QByteArray, double>>& numbers, bool binary);
// The FBX square skinned to a bone, its node stretched three times along x,
// beside an armature scaled a hundred times whose bones, and a camera-like
// node, stand thousands of units away, as exported rigs are laid out.
QByteArray fbxSkinnedQuad(bool binary);
// An FBX of one empty node: no mesh.
QByteArray fbxWithoutMesh(bool binary);

// Writes bytes to dir/name, creating folders; returns the path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes);

} // namespace Z3dTestModels
