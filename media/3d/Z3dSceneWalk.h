#pragma once

#include "Z3dModel.h"

#include <QString>

struct aiScene;

// The scene walk of one model load, apart from the import so that it can be
// driven by a scene built in memory.
namespace Z3dSceneWalk {

// Appends one mesh per mesh the node tree references, at its first reference
// (depth first, parent before children), with the nodes' transforms:
// a mesh placed by several nodes is kept once with one placement per node;
// meshes of triangles placed once have their node's transform applied to
// their vertices, and those of one material are joined into one mesh.
// Sets the bounds when there is a mesh. Texture paths resolve against
// modelFolder; gltf picks the material rules. A tree that places its meshes
// more often or would draw more triangles than the viewer takes leaves the
// start values and an error.
void readScene(const aiScene& scene, const QString& modelFolder, bool gltf, Z3dModel& model);

// Whether the model has a surface the view can show: a triangle of some
// area, at finite places, in a mesh that is not wholly clear. Lines and
// points alone, triangles of no area and clear materials show nothing.
bool hasDrawableSurface(const Z3dModel& model);

} // namespace Z3dSceneWalk
