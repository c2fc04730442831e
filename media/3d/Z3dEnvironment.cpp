/*
 * Computes on the CPU the light that reaches a surface from its surroundings, as texels for two
 * cube maps. The light source is radiance(), which reads the loaded image or, without one, a sum
 * of fixed lobes. irradianceFace and prefilteredFace average many radiance samples per texel, and
 * buildCubes runs them as 36 independent jobs. The jobs read the pixels without a lock, so loading
 * must be finished before buildCubes starts and the image must not change while it runs.
 * sharedBuild keeps that order inside one background task.
 */
#include "Z3dEnvironment.h"

#include "ZLogging.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numeric>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#include <stb/stb_image.h>

unsigned int Z3dEnvironment::s_irr = 0;
unsigned int Z3dEnvironment::s_pre = 0;

namespace {

using Vec3 = Z3dEnvironment::Vec3;

float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 scale(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Vec3 add(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The unit vector, or fallback for a zero vector.
Vec3 normalized(Vec3 a, Vec3 fallback = {0.f, 0.f, 1.f})
{
    const float len = std::sqrt(dot(a, a));
    // The finite test also catches NaN, which would pass the first comparison and spread into the
    // texels.
    if (len <= 0.f || !std::isfinite(len))
        return fallback;
    return scale(a, 1.f / len);
}

// A soft light whose strength is weight x cos^exponent of the angle from its direction, which must
// be a unit vector. Ten degrees off the axis, exponent 48 leaves about 0.48 of the peak and
// exponent 8 about 0.88.
struct Lobe
{
    Vec3 direction;
    float exponent;
    float weight;
    Vec3 colour;
};

Vec3 syntheticStudio(Vec3 d)
{
    static const Lobe lobes[] = {
        {{-0.5050762f, 0.8081220f, 0.3030458f}, 48.f, 6.5f, {1.0f, 0.97f, 0.93f}},
        {{0.8955334f, 0.3980149f, 0.1990074f}, 8.f, 1.8f, {0.82f, 0.88f, 1.0f}},
        {{-0.9116846f, 0.2279211f, -0.3418817f}, 8.f, 1.2f, {0.9f, 0.92f, 0.96f}},
        {{0.f, 0.9486833f, -0.3162278f}, 10.f, 1.4f, {0.88f, 0.9f, 0.95f}},
        {{0.1048285f, 0.3144855f, -0.9434564f}, 12.f, 0.8f, {0.85f, 0.87f, 0.92f}},
        {{0.f, -1.f, 0.f}, 10.f, 0.5f, {0.8f, 0.78f, 0.72f}},
    };
    Vec3 result{0.06f, 0.06f, 0.07f};
    for (const Lobe& lobe : lobes) {
        const float c = dot(d, lobe.direction);
        // The exponents are even, so without this test a negative cosine would give a positive
        // power and light the opposite side as well.
        if (c > 0.f)
            result = add(result, scale(lobe.colour, lobe.weight * std::pow(c, lobe.exponent)));
    }
    return result;
}

Vec3 texelDirection(int face, int row, int column, int size)
{
    // Samples at texel centres: with size 128, column 0 gives -0.992 and column 127 gives 0.992,
    // so no sample lies on the edge between two faces.
    const float u = 2.f * (float(column) + 0.5f) / float(size) - 1.f;
    const float v = 2.f * (float(row) + 0.5f) / float(size) - 1.f;
    return normalized(Z3dEnvironment::faceDir(face, u, v));
}

} // namespace

bool Z3dEnvironment::loadHDR(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lc3d).noquote() << "Z3dEnvironment: HDR not found at" << ('"' + path + '"')
                                  << "— falling back to synthetic environment";
        return false;
    }
    return loadHDRBytes(file.readAll(), path);
}

bool Z3dEnvironment::loadHDRBytes(const QByteArray& bytes, const QString& path)
{
    int w = 0, h = 0, channels = 0;
    // The decoder takes its length as an int, hence the range check before the cast. The final 3
    // asks for three floats per pixel whatever the file holds.
    float* data = bytes.size() > 0 && bytes.size() < std::numeric_limits<int>::max() ? stbi_loadf_from_memory(
                      reinterpret_cast<const stbi_uc*>(bytes.constData()), int(bytes.size()), &w, &h, &channels, 3)
                                                                                     : nullptr;
    // Returning here leaves pixels, width and height as they were, so an image loaded earlier
    // stays in use.
    if (!data) {
        qCWarning(lc3d).noquote() << "Z3dEnvironment: stbi_loadf failed for" << ('"' + path + '"') << "-"
                                  << (bytes.isEmpty() ? "empty file" : stbi_failure_reason());
        return false;
    }
    const size_t count = size_t(w) * size_t(h);
    // The decoder owns its buffer, so the pixels are copied before it is freed.
    pixels.assign(data, data + count * 3);
    stbi_image_free(data);
    width = w;
    height = h;
    if (count > 0) {
        // Pull bright spots toward the mean so a single hot light does not
        // dominate the prefiltered reflections; the hue stays.
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i)
            sum += (double(pixels[i * 3]) + pixels[i * 3 + 1] + pixels[i * 3 + 2]) / 3.0;
        // Needs its own pass, since the next loop overwrites the pixels the mean is taken from.
        // The small constant avoids dividing by zero for a black image.
        const float mean = float(sum / double(count)) + 1e-6f;
        for (size_t i = 0; i < count; ++i) {
            float* p = &pixels[i * 3];
            const float l = (p[0] + p[1] + p[2]) / 3.f + 1e-6f;
            // Brightness l becomes 1.3 x mean x (l / mean)^0.35. With mean 1, a pixel of 100 drops
            // to about 6.5, one of 1 rises to 1.3 and one of 0.01 rises to about 0.26.
            const float s = mean * std::pow(l / mean, 0.35f) / l * 1.3f;
            p[0] *= s;
            p[1] *= s;
            p[2] *= s;
        }
    }
    qCDebug(lc3d).noquote() << "Z3dEnvironment: loaded HDR" << ('"' + path + '"') << w << "x" << h;
    return true;
}

void Z3dEnvironment::loadStudio()
{
    // The image is compiled into the program, so every machine lights with
    // the same studio whatever lies beside the executable.
    if (loadHDR(QStringLiteral(":/env/studio.hdr")))
        return;
    qCWarning(lc3d) << "Z3dEnvironment: no studio.hdr found — using synthetic fallback";
}

Z3dEnvironment::Vec3 Z3dEnvironment::radiance(Vec3 direction) const
{
    const Vec3 d = normalized(direction);
    if (pixels.empty() || width <= 0 || height <= 0)
        return syntheticStudio(d);
    const double pi = M_PI;
    // Longitude to column: +z falls in the middle of the image and -z at its left and right ends.
    // For width 1024, +z gives column 511 and +x gives 767.
    int column = int((std::atan2(d.x, d.z) + pi) / (2.0 * pi) * double(width - 1)) % width;
    if (column < 0)
        column += width;
    // Row 0 is straight up. The clamp is needed because rounding can push d.y just past 1, where
    // acos gives NaN.
    int row = int(std::acos(std::clamp(d.y, -1.f, 1.f)) / pi * double(height - 1));
    row = std::clamp(row, 0, height - 1);
    const float* p = &pixels[(size_t(row) * size_t(width) + size_t(column)) * 3];
    return {p[0], p[1], p[2]};
}

// Faces follow the OpenGL order +X, -X, +Y, -Y, +Z, -Z, with u and v from -1 to 1. The result is
// not of unit length, so texelDirection normalizes it; another face number gives the zero vector,
// which ends up as +z there.
Z3dEnvironment::Vec3 Z3dEnvironment::faceDir(int face, float u, float v)
{
    switch (face) {
    case 0:
        return {1.f, -v, -u};
    case 1:
        return {-1.f, -v, u};
    case 2:
        return {u, 1.f, v};
    case 3:
        return {u, -1.f, -v};
    case 4:
        return {u, -v, 1.f};
    case 5:
        return {-u, -v, -1.f};
    default:
        return {0.f, 0.f, 0.f};
    }
}

// Mirrors the 32 bits and divides by 2^32, so successive indices fill 0 to 1 evenly: 1 gives 0.5,
// 2 gives 0.25, 3 gives 0.75. The swaps go from halves to single bits, pairs, nibbles and bytes.
float Z3dEnvironment::radicalInverse(unsigned int i)
{
    quint32 bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(double(bits) * 2.3283064365386963e-10);
}

// Returns a half vector around +z, which tangentToWorld then turns to the normal. xi1 picks the
// angle around the axis and xi2 the tilt, where 0 means no tilt. For xi2 = 0.5 the tilt is 45
// degrees at roughness 1 but about 14 at roughness 0.5.
Z3dEnvironment::Vec3 Z3dEnvironment::importanceSampleGGX(float xi1, float xi2, float roughness)
{
    const float a = roughness * roughness;
    const float phi = float(2.0 * M_PI) * xi1;
    // The lower bound keeps the divisor above zero when roughness is small and xi2 is near 1.
    const float cosTheta = std::sqrt((1.f - xi2) / std::max(1.f + (a * a - 1.f) * xi2, 1e-6f));
    const float sinTheta = std::sqrt(std::max(1.f - cosTheta * cosTheta, 0.f));
    return {std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta};
}

Z3dEnvironment::Vec3 Z3dEnvironment::tangentToWorld(Vec3 v, Vec3 n)
{
    // Near the poles the y axis is almost parallel to n and would leave no usable tangent, so x
    // takes its place. n must be a unit vector, or the projection below does not remove its part
    // along n.
    const Vec3 up = std::fabs(n.y) < 0.999f ? Vec3{0.f, 1.f, 0.f} : Vec3{1.f, 0.f, 0.f};
    const Vec3 t = normalized(add(up, scale(n, -dot(up, n))));
    const Vec3 b = cross(n, t);
    return normalized(add(add(scale(t, v.x), scale(b, v.y)), scale(n, v.z)));
}

std::vector<float> Z3dEnvironment::irradianceFace(int face) const
{
    const int size = kIrradianceSize;
    std::vector<float> texels(size_t(size) * size * 4);
    for (int j = 0; j < size; ++j) {
        for (int k = 0; k < size; ++k) {
            const Vec3 n = texelDirection(face, j, k, size);
            Vec3 sum;
            for (int l = 0; l < kIrradianceSamples; ++l) {
                // Turns an even spread of l into a cosine-weighted one: l = 0 points along the
                // normal and l = 256 of 512 lies at 45 degrees. l never reaches 512, so the angle
                // stays below 90 degrees.
                const float theta = std::acos(std::sqrt(1.f - float(l) / float(kIrradianceSamples)));
                const float phi = float(2.0 * M_PI) * radicalInverse(unsigned(l));
                const Vec3 s = tangentToWorld(
                    {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)}, n);
                // The samples are already spread as cos(theta) / pi, so the
                // plain mean of the radiance is E / pi; weighting by the
                // cosine again would count it twice.
                if (dot(s, n) > 0.f)
                    sum = add(sum, radiance(s));
            }
            float* out = &texels[(size_t(j) * size + size_t(k)) * 4];
            out[0] = sum.x / float(kIrradianceSamples);
            out[1] = sum.y / float(kIrradianceSamples);
            out[2] = sum.z / float(kIrradianceSamples);
            out[3] = 1.f;
        }
    }
    return texels;
}

std::vector<float> Z3dEnvironment::prefilteredFace(int level, int face) const
{
    const int size = kPrefilteredSize >> level;
    // The 4 is kPrefilteredLevels - 1, so the last level has roughness 1; the two must change
    // together. Level 0 is 128 wide with roughness 0.04 and 256 samples, level 4 is 8 wide with 16
    // samples.
    const float roughness = std::max(float(level) / 4.f, 0.04f);
    const int samples = std::max(256 >> level, 1);
    std::vector<float> texels(size_t(size) * size * 4, 0.f);
    for (int j = 0; j < size; ++j) {
        for (int k = 0; k < size; ++k) {
            const Vec3 n = texelDirection(face, j, k, size);
            Vec3 sum;
            float total = 0.f;
            for (int m = 0; m < samples; ++m) {
                const Vec3 h = tangentToWorld(
                    importanceSampleGGX(float(m) / float(samples), radicalInverse(unsigned(m)), roughness), n);
                // Mirrors the normal about h, which takes the viewer to be looking straight along
                // the normal; the cube is indexed by one direction and can't hold a separate view
                // angle.
                const Vec3 l = add(scale(h, 2.f * dot(n, h)), scale(n, -1.f));
                const float w = std::max(dot(n, l), 0.f);
                if (w > 0.f) {
                    sum = add(sum, scale(radiance(l), w));
                    total += w;
                }
            }
            float* out = &texels[(size_t(j) * size + size_t(k)) * 4];
            // Dividing by the summed weights instead of the sample count keeps uniform
            // surroundings at their own brightness, although samples below the horizon are
            // skipped.
            if (total > 0.f) {
                out[0] = sum.x / total;
                out[1] = sum.y / total;
                out[2] = sum.z / total;
            }
            out[3] = 1.f;
        }
    }
    return texels;
}

Z3dEnvironment::Cubes Z3dEnvironment::buildCubes(bool parallel) const
{
    // One job per face and level; the big faces first so the pool stays busy.
    struct Job
    {
        int level; // -1: irradiance
        int face;
    };
    QList<Job> jobs;
    for (int level = 0; level < kPrefilteredLevels; ++level) {
        for (int face = 0; face < 6; ++face)
            jobs.append({level, face});
    }
    // Index 6 is just behind the six level 0 faces. An irradiance face takes 32 x 32 x 512 =
    // 524288 samples, as many as a level 1 face and an eighth of a level 0 face. Inserting at a
    // fixed index reverses the face order, which is harmless because each job carries its face
    // number.
    for (int face = 0; face < 6; ++face)
        jobs.insert(6, {-1, face});
    auto run = [this](const Job& job) {
        return job.level < 0 ? irradianceFace(job.face) : prefilteredFace(job.level, job.face);
    };
    QList<std::vector<float>> results;
    if (parallel) {
        // Results come back in the order of the jobs, which the loop below relies on. The call
        // blocks, so the captured this pointer stays valid for the workers.
        results = QtConcurrent::blockingMapped(jobs, run);
    } else {
        for (const Job& job : jobs)
            results.append(run(job));
    }
    Cubes cubes;
    cubes.irradiance.resize(6);
    cubes.prefiltered.resize(kPrefilteredLevels);
    for (auto& level : cubes.prefiltered)
        level.resize(6);
    for (int i = 0; i < jobs.size(); ++i) {
        if (jobs[i].level < 0)
            cubes.irradiance[jobs[i].face] = std::move(results[i]);
        else
            cubes.prefiltered[jobs[i].level][jobs[i].face] = std::move(results[i]);
    }
    return cubes;
}

namespace {
QFuture<Z3dEnvironment::Cubes>& sharedBuildSlot()
{
    static QFuture<Z3dEnvironment::Cubes> future;
    return future;
}
} // namespace

QFuture<Z3dEnvironment::Cubes> Z3dEnvironment::sharedBuild()
{
    QFuture<Cubes>& future = sharedBuildSlot();
    if (!future.isValid()) {
        future = QtConcurrent::run([] {
            // The source lives inside the task and is gone when it ends; what remains is the
            // returned cubes.
            Z3dEnvironment source;
            source.loadStudio();
            return source.buildCubes(true);
        });
    }
    return future;
}

// Empties the slot, but a copy of the future held elsewhere shares the result and keeps the cubes
// in memory until it goes too.
void Z3dEnvironment::releaseSharedBuild()
{
    sharedBuildSlot() = QFuture<Cubes>();
}
