/*
 * Turns an imported assimp scene into the list of meshes the view draws, and tells whether such a
 * list has anything to show. readScene walks the node tree first to gather the global transforms
 * of the referenced meshes, then checks the placement and triangle limits, and only then copies
 * geometry. A mesh with an empty placements list already has its vertices in the model's space;
 * any other mesh keeps its own space and is moved by its placements. The bounds come last, since
 * they depend on both forms.
 */
#include "Z3dSceneWalk.h"

#include "Z3dMaterials.h"
#include "Z3dModelStream.h"

#include <assimp/scene.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Above this many vertex placements the bounds come from each placed mesh's
// box instead of its vertices.
constexpr qint64 kExactBoundsWork = qint64(1) << 25;

// What the material step shares across the meshes of one load. readScene fills it by position, so
// the order of the members matters; scene and model are references and must outlive it.
struct LoadContext
{
    const aiScene& scene;
    QString modelFolder;
    bool gltf = false;
    Z3dMaterials::TextureCache cache;
    Z3dModel& model;
};

QMatrix4x4 toMatrix(const aiMatrix4x4& m)
{
    // Both take their sixteen numbers row by row.
    return QMatrix4x4(m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4);
}

// Copies the vertices one for one, so the source's face indices stay valid in mesh. They are
// appended without an offset, so mesh must come in empty. An array the source lacks leaves
// Z3dVertex's start values in place.
void readGeometry(const aiMesh& source, Z3dMesh& mesh)
{
    mesh.vertices.reserve(source.mNumVertices);
    const bool hasTangents = source.mTangents && source.mBitangents;
    const aiVector3D* uv0 = source.mTextureCoords[0];
    const aiVector3D* uv1 = source.mTextureCoords[1];
    const aiColor4D* colours = source.mColors[0];
    for (unsigned int i = 0; i < source.mNumVertices; ++i) {
        Z3dVertex v;
        const aiVector3D& p = source.mVertices[i];
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        if (source.mNormals) {
            v.normal[0] = source.mNormals[i].x;
            v.normal[1] = source.mNormals[i].y;
            v.normal[2] = source.mNormals[i].z;
        }
        if (uv0) {
            v.uv[0] = uv0[i].x;
            v.uv[1] = uv0[i].y;
        }
        // The shader rebuilds the bitangent from normal and tangent.
        if (hasTangents) {
            v.tangent[0] = source.mTangents[i].x;
            v.tangent[1] = source.mTangents[i].y;
            v.tangent[2] = source.mTangents[i].z;
        }
        if (colours) {
            v.color[0] = colours[i].r;
            v.color[1] = colours[i].g;
            v.color[2] = colours[i].b;
            v.color[3] = colours[i].a;
        }
        if (uv1) {
            v.uv1[0] = uv1[i].x;
            v.uv1[1] = uv1[i].y;
        }
        mesh.vertices.append(v);
    }
    // The view draws triangles: a line or a point among them would join the
    // indices after it into wrong triangles.
    for (unsigned int f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3)
            continue;
        for (unsigned int k = 0; k < 3; ++k)
            mesh.indices.append(face.mIndices[k]);
    }
}

// A mesh whose material index is out of range, or whose material is null, keeps the material
// values it started with.
void readMaterialOf(const aiMesh& source, Z3dMesh& mesh, LoadContext& context)
{
    if (source.mMaterialIndex < context.scene.mNumMaterials && context.scene.mMaterials[source.mMaterialIndex]) {
        Z3dMaterials::readMaterial(mesh, *context.scene.mMaterials[source.mMaterialIndex], context.scene,
            context.modelFolder, context.gltf, context.cache);
    }
}

// Decides whether a mesh may be joined with others. One line or point among the faces is enough
// for false, and so is having no faces.
bool onlyTriangles(const aiMesh& source)
{
    for (unsigned int f = 0; f < source.mNumFaces; ++f) {
        if (source.mFaces[f].mNumIndices != 3)
            return false;
    }
    return source.mNumFaces > 0;
}

void setVector(float* v, const QVector3D& value)
{
    v[0] = value.x();
    v[1] = value.y();
    v[2] = value.z();
}

// Applies a node's transform to the vertices, as a placement would be
// applied when drawn.
void place(Z3dMesh& mesh, const QMatrix4x4& at)
{
    // With an identity transform the vertices stay exactly as read, including normals that are not
    // of unit length.
    if (at.isIdentity())
        return;
    // The inverse transpose keeps normals at right angles to their surface under uneven scale:
    // scaling x by 2 turns the normal (1, 1, 0) into (0.5, 1, 0), not (2, 1, 0). It has no
    // translation, which must not reach directions.
    const QMatrix3x3 normalMatrix = at.normalMatrix();
    const QMatrix4x4 turn(normalMatrix);
    for (Z3dVertex& v : mesh.vertices) {
        setVector(v.position, at.map(QVector3D(v.position[0], v.position[1], v.position[2])));
        // The matrix can carry scale, so the length is brought back to one. A null vector stays
        // null.
        setVector(v.normal, turn.map(QVector3D(v.normal[0], v.normal[1], v.normal[2])).normalized());
        setVector(v.tangent, turn.map(QVector3D(v.tangent[0], v.tangent[1], v.tangent[2])).normalized());
    }
}

// Indices count from the start of their own mesh, so the added ones move up by the vertices
// already there: onto a mesh of 4 vertices, the triangle 0, 1, 2 becomes 4, 5, 6. The base must be
// taken before the vertices are appended.
void join(Z3dMesh& into, const Z3dMesh& more)
{
    const quint32 base = quint32(into.vertices.size());
    into.vertices.append(more.vertices);
    into.indices.reserve(into.indices.size() + more.indices.size());
    for (quint32 index : more.indices)
        into.indices.append(base + index);
}

// Each referenced mesh in the order of its first reference, with the global
// transform of every node that references it. False when the tree places
// more than the viewer takes.
bool collectPlacements(const aiScene& scene, QList<unsigned>& order, QHash<unsigned, QList<QMatrix4x4>>& placements)
{
    // Counts references, not distinct meshes: a node that lists one mesh twice adds two.
    // References to missing meshes are skipped before they count.
    qint64 count = 0;
    // Depth first, parent before children, without recursion: a model's tree
    // may be as deep as it likes.
    QList<std::pair<const aiNode*, QMatrix4x4>> stack{{scene.mRootNode, toMatrix(scene.mRootNode->mTransformation)}};
    while (!stack.isEmpty()) {
        // Taken by value: appending the children below may move the stack's storage.
        const auto [node, global] = stack.takeLast();
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const unsigned int index = node->mMeshes[i];
            if (index >= scene.mNumMeshes || !scene.mMeshes[index])
                continue;
            if (++count > Z3dModelStream::kMaxPlacements)
                return false;
            auto it = placements.find(index);
            if (it == placements.end()) {
                order.append(index);
                it = placements.insert(index, {});
            }
            it->append(global);
        }
        // Pushed last to first, so that the first child is popped first and the order of first
        // references follows the file.
        for (unsigned int i = node->mNumChildren; i > 0; --i) {
            if (const aiNode* child = node->mChildren[i - 1])
                stack.append({child, global * toMatrix(child->mTransformation)});
        }
    }
    return true;
}

// The running bound must stay the first argument: std::min and std::max return that one when the
// comparison with a NaN fails, so a NaN coordinate leaves the bound as it was.
void include(QVector3D& lo, QVector3D& hi, const QVector3D& p)
{
    lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
    hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
}

// Takes the box around everything placed, then the sphere around that box. A cube from -1 to 1 on
// each axis gives centre 0 and radius about 1.73, half its diagonal.
void computeBounds(Z3dModel& model)
{
    QVector3D lo(1e9f, 1e9f, 1e9f);
    QVector3D hi(-1e9f, -1e9f, -1e9f);
    for (const Z3dMesh& mesh : model.meshes) {
        if (mesh.vertices.isEmpty())
            continue;
        QVector3D meshLo(1e9f, 1e9f, 1e9f);
        QVector3D meshHi(-1e9f, -1e9f, -1e9f);
        for (const Z3dVertex& v : mesh.vertices)
            include(meshLo, meshHi, QVector3D(v.position[0], v.position[1], v.position[2]));
        if (mesh.placements.isEmpty()) {
            include(lo, hi, meshLo);
            include(lo, hi, meshHi);
            continue;
        }
        // 1,000 placements of 30,000 vertices make 30 million steps and stay exact; with 40,000
        // vertices they pass the limit of about 33.5 million and use the box.
        const bool exact = qint64(mesh.placements.size()) * mesh.vertices.size() <= kExactBoundsWork;
        for (const QMatrix4x4& at : mesh.placements) {
            if (exact) {
                for (const Z3dVertex& v : mesh.vertices)
                    include(lo, hi, at.map(QVector3D(v.position[0], v.position[1], v.position[2])));
                continue;
            }
            // Each bit of corner picks the low or high side of one axis: 5 is binary 101, so high
            // x, low y, high z. A turned box can reach further than its mesh, so these bounds may
            // be too wide but still hold the mesh.
            for (int corner = 0; corner < 8; ++corner) {
                const QVector3D p((corner & 1) ? meshHi.x() : meshLo.x(), (corner & 2) ? meshHi.y() : meshLo.y(),
                    (corner & 4) ? meshHi.z() : meshLo.z());
                include(lo, hi, at.map(p));
            }
        }
    }
    model.center = (lo + hi) / 2.f;
    model.radius = (hi - lo).length() / 2.f;
}

} // namespace

namespace Z3dSceneWalk {

void readScene(const aiScene& scene, const QString& modelFolder, bool gltf, Z3dModel& model)
{
    // A scene without a root leaves the model untouched, with no error set here.
    if (!scene.mRootNode)
        return;
    QList<unsigned> order;
    QHash<unsigned, QList<QMatrix4x4>> placements;
    if (!collectPlacements(scene, order, placements)) {
        model.error = QStringLiteral("The model places its meshes more than %1 times, more than the viewer can show.")
                          .arg(Z3dModelStream::kMaxPlacements);
        return;
    }
    // Drawn triangles are counted before any vertex is copied.
    qint64 drawn = 0;
    // Each face counts once per placement, lines and points too: 100,000 faces placed 50 times
    // make 5 million. The 64-bit count keeps the product from wrapping.
    for (unsigned index : std::as_const(order)) {
        const aiMesh& source = *scene.mMeshes[index];
        qint64 faces = source.mNumFaces;
        drawn += faces * placements.value(index).size();
    }
    if (drawn > Z3dModelStream::kMaxDrawnTriangles) {
        model.error = QStringLiteral("The model draws %1 million triangles, more than the %2 million the viewer can show.")
                          .arg(drawn / 1000000)
                          .arg(Z3dModelStream::kMaxDrawnTriangles / 1000000);
        return;
    }
    LoadContext context{scene, modelFolder, gltf, {}, model};
    // Material index to the mesh that holds the joined triangles placed once.
    QHash<unsigned, qsizetype> joined;
    for (unsigned index : std::as_const(order)) {
        const aiMesh& source = *scene.mMeshes[index];
        const QList<QMatrix4x4>& at = placements[index];
        Z3dMesh mesh;
        readGeometry(source, mesh);
        // Only a mesh placed once can have its transform worked into its vertices; with several
        // placements that would need a copy for each.
        if (at.size() == 1 && onlyTriangles(source)) {
            place(mesh, at.constFirst());
            const auto into = joined.constFind(source.mMaterialIndex);
            if (into != joined.constEnd()) {
                // The material was read when the first mesh of this group was added, so this path
                // skips it. The group is found by position, not by pointer, because appending to
                // model.meshes may move its elements.
                join(model.meshes[*into], mesh);
                continue;
            }
            // The size before the append below is the position this mesh is about to get.
            joined.insert(source.mMaterialIndex, model.meshes.size());
        } else {
            mesh.placements = at;
        }
        readMaterialOf(source, mesh, context);
        model.meshes.append(std::move(mesh));
    }
    if (!model.meshes.isEmpty())
        computeBounds(model);
}

// Returns at the first triangle that qualifies; a model without meshes gives false. Placements are
// not looked at: the test uses the vertices as stored.
bool hasDrawableSurface(const Z3dModel& model)
{
    for (const Z3dMesh& mesh : model.meshes) {
        // A mesh nobody can see through to is drawn; one wholly clear is not.
        if (mesh.opacity <= 0.01f)
            continue;
        const qsizetype vertices = mesh.vertices.size();
        // The bound i + 2 leaves out an incomplete triple at the end.
        for (qsizetype i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const quint32 a = mesh.indices[i];
            const quint32 b = mesh.indices[i + 1];
            const quint32 c = mesh.indices[i + 2];
            if (a >= vertices || b >= vertices || c >= vertices)
                continue;
            const auto at = [&mesh](quint32 index) {
                const float* p = mesh.vertices[index].position;
                return QVector3D(p[0], p[1], p[2]);
            };
            // The cross product is null when the corners lie on one line: (0,0,0), (1,0,0),
            // (2,0,0) gives null, while (0,1,0) as the third corner gives (0,0,1). The finite test
            // is needed as well, since a NaN is not null and would pass as a surface.
            const QVector3D pa = at(a);
            const QVector3D area = QVector3D::crossProduct(at(b) - pa, at(c) - pa);
            if (std::isfinite(area.x()) && std::isfinite(area.y()) && std::isfinite(area.z()) && !area.isNull())
                return true;
        }
    }
    return false;
}

} // namespace Z3dSceneWalk
