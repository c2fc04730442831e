/*
 * Creates an irradiance and a prefiltered cubemap in OpenGL, fills them from float pixels and
 * keeps them for reuse. The first init builds both and records their names in s_irr and s_pre;
 * while s_irr is nonzero, later calls adopt those names. destroy therefore lets go of a recorded
 * pair without deleting it. The context behind gl must be current throughout.
 */
#include "Z3dEnvironment.h"

#include <QOpenGLFunctions_3_3_Core>

unsigned int Z3dEnvironment::makeCubemap(QOpenGLFunctions_3_3_Core* gl, int size, int levels)
{
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (levels > 1) {
        gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
        // Without this cap GL expects a chain down to 1x1 and treats a shorter one as incomplete,
        // so it would not sample properly.
        gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    } else {
        gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // Null data only reserves storage. Each level halves the edge: size 128 with 3 levels gives
    // 128, 64 and 32.
    for (int i = 0; i < levels; ++i) {
        const int s = size >> i;
        for (int face = 0; face < 6; ++face)
            gl->glTexImage2D(
                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), i, GL_RGBA16F, s, s, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
    return name;
}

void Z3dEnvironment::upload(QOpenGLFunctions_3_3_Core* gl, const Cubes& cubes)
{
    gl->glBindTexture(GL_TEXTURE_CUBE_MAP, irradianceTex);
    for (int face = 0; face < 6 && face < cubes.irradiance.size(); ++face)
        gl->glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA16F, kIrradianceSize, kIrradianceSize,
            0, GL_RGBA, GL_FLOAT, cubes.irradiance[face].data());
    gl->glBindTexture(GL_TEXTURE_CUBE_MAP, prefilteredTex);
    // Sizes must match those makeCubemap reserved. A level or face absent from cubes keeps
    // undefined texels.
    for (int level = 0; level < kPrefilteredLevels && level < cubes.prefiltered.size(); ++level) {
        const int s = kPrefilteredSize >> level;
        for (int face = 0; face < 6 && face < cubes.prefiltered[level].size(); ++face)
            gl->glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA16F, s, s, 0, GL_RGBA,
                GL_FLOAT, cubes.prefiltered[level][face].data());
    }
    gl->glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void Z3dEnvironment::init(QOpenGLFunctions_3_3_Core* gl, const Cubes& cubes)
{
    // The cubes argument is ignored once a pair is recorded.
    if (s_irr != 0) {
        irradianceTex = s_irr;
        prefilteredTex = s_pre;
        return;
    }
    Cubes built = cubes;
    if (built.isEmpty()) {
        loadStudio();
        built = buildCubes(true);
    }
    irradianceTex = makeCubemap(gl, kIrradianceSize, 1);
    prefilteredTex = makeCubemap(gl, kPrefilteredSize, kPrefilteredLevels);
    upload(gl, built);
    // Released only after upload, since GL has copied the texels by then.
    pixels.clear();
    pixels.shrink_to_fit();
    s_irr = irradianceTex;
    s_pre = prefilteredTex;
}

void Z3dEnvironment::destroy(QOpenGLFunctions_3_3_Core* gl)
{
    pixels.clear();
    pixels.shrink_to_fit();
    if (irradianceTex != 0 && irradianceTex != s_irr)
        gl->glDeleteTextures(1, &irradianceTex);
    if (prefilteredTex != 0 && prefilteredTex != s_pre)
        gl->glDeleteTextures(1, &prefilteredTex);
    // Zeroed names make a second destroy harmless.
    irradianceTex = 0;
    prefilteredTex = 0;
}
