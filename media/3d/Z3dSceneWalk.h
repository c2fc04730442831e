#pragma once

#include "Z3dModel.h"

#include <QString>

struct aiScene;

// The scene walk of one model load, apart from the import so that it can be
// driven by a scene built in memory.
namespace Z3dSceneWalk {

// Appends one mesh per mesh reference of the node tree (depth first, parent
// before children) and sets the bounds when there is a mesh. Texture paths
// resolve against modelFolder; gltf picks the material rules.
void readScene(const aiScene& scene, const QString& modelFolder, bool gltf, Z3dModel& model);

} // namespace Z3dSceneWalk
