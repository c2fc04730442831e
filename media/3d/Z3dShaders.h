#pragma once

// The GLSL 330 core programs that draw every mesh of the 3D view:
// metallic-roughness shading with a key and a fill light, image-based or
// gradient ambient light, emission, filmic tone mapping and gamma.
namespace Z3dShaders {

const char* vertexSource();
const char* fragmentSource();

} // namespace Z3dShaders
