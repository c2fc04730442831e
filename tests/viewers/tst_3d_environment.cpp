/*
 * Checks the light surrounding of the 3D view: the sampling mathematics, the colour seen in a
 * direction, the reading of Radiance images and the cubes computed from them. A test either loads
 * an image through the environment's own methods or writes width, height and pixels itself. Tests
 * that write the fields keep pixels at width * height * 3 floats, row after row. An environment
 * with no image answers radiance from a synthetic studio, so those tests need no file.
 */
#include "Z3dEnvironment.h"
#include "Z3dTestModels.h"
#include "ZTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "ZTestLog.h"
#include <cmath>

namespace {

using Vec3 = Z3dEnvironment::Vec3;

// An eps of 0 demands exact equality, which the face directions and the zero vector test use.
void expectVec(Vec3 v, float x, float y, float z, float eps, const std::string& what)
{
    EXPECT_NEAR(v.x, x, eps) << what;
    EXPECT_NEAR(v.y, y, eps) << what;
    EXPECT_NEAR(v.z, z, eps) << what;
}

// A minimal uncompressed Radiance file of one row of the given RGBE pixels.
QByteArray radianceFile(const QList<QList<quint8>>& rgbe)
{
    // The size line gives the height first, then the width. Pixels follow as plain groups of four
    // bytes, which the format allows for rows as narrow as the two pixels used here.
    QByteArray out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X " + QByteArray::number(rgbe.size()) + "\n";
    for (const auto& p : rgbe)
        for (quint8 b : p)
            out.append(char(b));
    return out;
}

} // namespace

TEST(Z3dEnvironment, RadicalInverseReversesTheBits)
{
    // The bits of i are mirrored at the binary point: 5 is 101, giving 0.101 in binary, 0.5 +
    // 0.125 = 0.625; 4 is 100, giving 0.001, or 0.125.
    const struct
    {
        unsigned i;
        float value;
    } cases[] = {{0, 0.f}, {1, 0.5f}, {2, 0.25f}, {3, 0.75f}, {4, 0.125f}, {5, 0.625f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Z3dEnvironment::radicalInverse(c.i), c.value) << c.i;
}

TEST(Z3dEnvironment, FaceDirectionsFollowTheCubeMapConvention)
{
    // The directions are not normalised: a corner such as face 0 at (1, 1) keeps components of
    // full size. A face outside 0 to 5 gives the zero vector.
    const struct
    {
        int face;
        float u, v;
        Vec3 d;
    } cases[] = {{0, 0, 0, {1, 0, 0}}, {1, 0, 0, {-1, 0, 0}}, {2, 0, 0, {0, 1, 0}}, {3, 0, 0, {0, -1, 0}},
        {4, 0, 0, {0, 0, 1}}, {5, 0, 0, {0, 0, -1}}, {0, 1, 1, {1, -1, -1}}, {5, 1, -1, {-1, 1, -1}},
        {6, 0.5f, 0.5f, {0, 0, 0}}, {-1, 0, 0, {0, 0, 0}}};
    for (const auto& c : cases)
        expectVec(Z3dEnvironment::faceDir(c.face, c.u, c.v), c.d.x, c.d.y, c.d.z, 0, "face " + std::to_string(c.face));
}

TEST(Z3dEnvironment, SamplingHelpersKeepTheNormal)
{
    // A second sample value of 0 must give the normal itself, +z in tangent space, however rough
    // the surface.
    for (float roughness : {0.04f, 0.5f, 1.f})
        expectVec(Z3dEnvironment::importanceSampleGGX(0.3f, 0.f, roughness), 0, 0, 1, 1e-6, "xi2 0");
    for (Vec3 n : {Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1}, Vec3{0.6f, 0, 0.8f}}) {
        const Vec3 w = Z3dEnvironment::tangentToWorld({0, 0, 1}, n);
        expectVec(w, n.x, n.y, n.z, 1e-6, "tangentToWorld");
    }
}

TEST(Z3dEnvironment, SyntheticStudioStraightDownIsTheFloorLobe)
{
    const Z3dEnvironment env;
    expectVec(env.radiance({0, -1, 0}), 0.46f, 0.45f, 0.43f, 1e-5, "down");
    // A direction without length cannot be normalised; it must read exactly as +z does.
    const Vec3 zero = env.radiance({0, 0, 0});
    const Vec3 forward = env.radiance({0, 0, 1});
    expectVec(zero, forward.x, forward.y, forward.z, 0, "zero vector");
    // The key light is far brighter than the base.
    EXPECT_GT(env.radiance({-5, 8, 3}).x, 6.f);
}

TEST(Z3dEnvironment, ImageLookupUsesTheNearestPixel)
{
    Z3dEnvironment env;
    env.width = 2048;
    env.height = 1024;
    // Three floats a pixel, row by row, the layout radiance reads.
    env.pixels.assign(size_t(2048) * 1024 * 3, 0.f);
    // Every pixel holds its column and row.
    for (int row = 0; row < 1024; ++row) {
        for (int column = 0; column < 2048; ++column) {
            float* p = &env.pixels[(size_t(row) * 2048 + column) * 3];
            p[0] = float(column);
            p[1] = float(row);
        }
    }
    // +z falls in the middle of the image, between columns 1023 and 1024, and the lower one is
    // expected. The ends stay inside, at column 2047 and row 1023, and a direction longer than 1
    // still reads the top row.
    const struct
    {
        Vec3 d;
        float column, row;
    } cases[] = {{{0, 0, 1}, 1023, 511}, {{0, 1, 0}, 1023, 0}, {{0, 0, -1}, 2047, 511}, {{0, -1, 0}, 1023, 1023},
        {{0, 5, 0}, 1023, 0}};
    for (const auto& c : cases) {
        const Vec3 v = env.radiance(c.d);
        EXPECT_EQ(v.x, c.column) << c.d.x << "," << c.d.y << "," << c.d.z;
        if (c.d.y <= 0.f || c.d.y > 1.f)
            EXPECT_EQ(v.y, c.row);
        else
            EXPECT_EQ(v.y, 0.f);
    }
}

TEST(Z3dEnvironment, RangeCompressionPullsBrightPixelsTowardTheMean)
{
    // RGBE (128, 128, 128, 129) is 1.0 grey; exponent 133 is 32x brighter.
    Z3dEnvironment env;
    // The exponents 129 and 134 differ by 5, so the second pixel is 2^5 = 32 times as bright as
    // the first.
    ASSERT_TRUE(env.loadHDRBytes(radianceFile({{128, 128, 128, 129}, {128, 128, 128, 134}}), "two.hdr"));
    ASSERT_EQ(env.width, 2);
    ASSERT_EQ(env.height, 1);
    const float mean = (1.f + 32.f) / 2.f + 1e-6f;
    for (int i = 0; i < 2; ++i) {
        const float l = (i == 0 ? 1.f : 32.f) + 1e-6f;
        // The luminance cancels out, leaving 1.3 * mean * (l / mean)^0.35. With a mean of 16.5, 1
        // becomes about 8.0 and 32 about 27.1, so their ratio shrinks from 32 to 32^0.35, about
        // 3.4.
        const float expected = l * (mean * std::pow(l / mean, 0.35f) / l * 1.3f);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(env.pixels[size_t(i) * 3 + c], expected, expected * 1e-4) << i;
    }
    EXPECT_LT(env.pixels[3] / env.pixels[0], 32.f);
}

TEST(Z3dEnvironment, UnreadableImagesFail)
{
    // One environment takes all the failures in turn, so the last check shows that none of them
    // left pixels behind. The huge header declares 10^10 pixels and brings no data.
    Z3dEnvironment env;
    EXPECT_FALSE(env.loadHDR(QDir(ZTest::scratchDir()).filePath("none.hdr")));
    EXPECT_FALSE(env.loadHDRBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n", "huge.hdr"));
    EXPECT_FALSE(env.loadHDRBytes(QByteArray(), "empty.hdr"));
    EXPECT_FALSE(env.loadHDRBytes("not an image", "text.hdr"));
    EXPECT_TRUE(env.pixels.empty());
}

TEST(Z3dEnvironment, StudioImageComesFromTheProgramItselfWhateverLiesBesideIt)
{
    // A file beside the program is neither looked for nor read: no "not
    // found" or decode warning, and the compiled-in image lights the view.
    for (const bool corruptBeside : {false, true}) {
        const QString beside = QCoreApplication::applicationDirPath() + "/studio.hdr";
        ASSERT_FALSE(QFile::exists(beside));
        if (corruptBeside)
            ASSERT_TRUE(ZTest::writeAll(beside, "#?RADIANCE\ngarbage"));
        // Held in an optional so that the capture can be ended before the checks below; the
        // warnings are copied out first.
        std::optional<ZTest::LogCapture> log(std::in_place);
        Z3dEnvironment env;
        env.loadStudio();
        const QStringList warnings = log->warnings();
        log.reset();
        // Removed before the first assertion that could leave the test, or the file would stay and
        // stop the next run at its existence check.
        QFile::remove(beside);
        EXPECT_TRUE(warnings.isEmpty()) << corruptBeside << warnings.join('\n').toStdString();
        ASSERT_FALSE(env.pixels.empty());
        EXPECT_EQ(env.width, 512);
        EXPECT_EQ(env.height, 256);
        // Made from the synthetic studio: the key light's side is the brightest.
        const Vec3 key = env.radiance({-5, 8, 3});
        const Vec3 floor = env.radiance({0, -1, 0});
        EXPECT_GT(key.x, floor.x);
    }
}

TEST(Z3dEnvironment, UniformWhiteGivesIrradianceOne)
{
    Z3dEnvironment env;
    env.width = 8;
    env.height = 4;
    env.pixels.assign(size_t(8) * 4 * 3, 1.f);
    for (int face : {0, 2, 3, 5}) {
        const std::vector<float> texels = env.irradianceFace(face);
        ASSERT_EQ(texels.size(), size_t(32 * 32 * 4));
        // Steps by 97 whole texels, so i stays on a red channel while the column shifts by one
        // each time; 11 of the 1024 texels are checked.
        for (size_t i = 0; i < texels.size(); i += 4 * 97) {
            EXPECT_NEAR(texels[i], 1.f, 0.01f) << face;
            EXPECT_EQ(texels[i + 3], 1.f);
        }
    }
    // The prefiltered cube of a uniform surrounding is uniform too.
    const std::vector<float> rough = env.prefilteredFace(4, 1);
    ASSERT_EQ(rough.size(), size_t(8 * 8 * 4));
    EXPECT_NEAR(rough[0], 1.f, 1e-4);
}

TEST(Z3dEnvironment, ParallelBuildMatchesTheSerialFaces)
{
    Z3dEnvironment env;
    env.width = 16;
    env.height = 8;
    env.pixels.resize(size_t(16) * 8 * 3);
    // The period of 7 shares no factor with the 3 channels or the 48 floats of a row, so
    // neighbouring channels and rows differ and a mixed-up face would show.
    for (size_t i = 0; i < env.pixels.size(); ++i)
        env.pixels[i] = float(i % 7) * 0.3f;
    const Z3dEnvironment::Cubes cubes = env.buildCubes(true);
    ASSERT_EQ(cubes.irradiance.size(), 6);
    ASSERT_EQ(cubes.prefiltered.size(), 5);
    for (int level = 0; level < 5; ++level) {
        ASSERT_EQ(cubes.prefiltered[level].size(), 6);
        // The edge halves with each level: 128, 64, 32, 16, 8.
        const size_t size = size_t(128 >> level);
        EXPECT_EQ(cubes.prefiltered[level][3].size(), size * size * 4);
    }
    // Compared without tolerance: running in parallel must not change a single float.
    EXPECT_EQ(cubes.irradiance[4], env.irradianceFace(4));
    EXPECT_EQ(cubes.prefiltered[2][1], env.prefilteredFace(2, 1));
}
