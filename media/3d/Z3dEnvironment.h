#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <vector>

class QOpenGLFunctions_3_3_Core;

// The lighting maps of the 3D view: a diffuse irradiance cube (32 x 32 per
// face) and a specular cube prefiltered for five roughness levels (128 down to
// 8), built from a studio HDR image or a synthetic studio. The CPU work runs
// on worker threads (buildCubes); the GL half (init, upload) runs on the GUI
// thread with the view's context current and is shared by every view.
class Z3dEnvironment
{
public:
    struct Vec3
    {
        float x = 0.f;
        float y = 0.f;
        float z = 0.f;
    };

    // Texel data of both cubes, RGBA floats, face by face (rows from the top).
    struct Cubes
    {
        // 6 faces of 32 x 32 x 4 floats.
        QList<std::vector<float>> irradiance;
        // [level][face]: (128 >> level)^2 x 4 floats.
        QList<QList<std::vector<float>>> prefiltered;
        bool isEmpty() const { return irradiance.isEmpty(); }
    };

    static constexpr int kIrradianceSize = 32;
    static constexpr int kIrradianceSamples = 512;
    static constexpr int kPrefilteredSize = 128;
    static constexpr int kPrefilteredLevels = 5;

    unsigned int irradianceTex = 0;
    unsigned int prefilteredTex = 0;
    // The loaded image, width x height x 3 floats, rows from the top; empty
    // when none is loaded.
    std::vector<float> pixels;
    int width = 0;
    int height = 0;

    // Shared cube names, 0 until the first upload. GUI thread only.
    static unsigned int s_irr;
    static unsigned int s_pre;

    // Reads a Radiance HDR file (file or resource path) and compresses its
    // range; false (with a warning) when it cannot be read or decoded.
    bool loadHDR(const QString& path);
    // The same from bytes already read; path only names them in the log.
    bool loadHDRBytes(const QByteArray& bytes, const QString& path);
    // The image the view lights with: the compiled-in studio image, else none
    // (the synthetic studio).
    void loadStudio();

    // Incoming light from a direction: the image's nearest pixel, or the
    // synthetic studio without an image.
    Vec3 radiance(Vec3 direction) const;

    static Vec3 faceDir(int face, float u, float v);
    static float radicalInverse(unsigned int i);
    static Vec3 importanceSampleGGX(float xi1, float xi2, float roughness);
    static Vec3 tangentToWorld(Vec3 v, Vec3 n);

    // One face of the irradiance cube: E / pi per texel, so a uniform white
    // surrounding gives 1.
    std::vector<float> irradianceFace(int face) const;
    // One face of one level of the prefiltered cube.
    std::vector<float> prefilteredFace(int level, int face) const;
    // Both cubes, faces computed in parallel on the global thread pool when
    // parallel is true. Blocks; call it off the GUI thread.
    Cubes buildCubes(bool parallel = true) const;

    // The one build of the process: loads the studio image and computes both
    // cubes on the thread pool. The first call starts it; later calls return
    // the same future until releaseSharedBuild. GUI thread only.
    static QFuture<Cubes> sharedBuild();
    // Drops the computed cubes once they are on the GPU.
    static void releaseSharedBuild();

    // GL half. init() makes both names valid: the shared ones when they
    // exist, else it uploads cubes (computing them here if none are given).
    void init(QOpenGLFunctions_3_3_Core* gl, const Cubes& cubes = Cubes());
    void destroy(QOpenGLFunctions_3_3_Core* gl);
    static unsigned int makeCubemap(QOpenGLFunctions_3_3_Core* gl, int size, int levels);
    // Uploads computed cubes into irradianceTex and prefilteredTex.
    void upload(QOpenGLFunctions_3_3_Core* gl, const Cubes& cubes);
};
