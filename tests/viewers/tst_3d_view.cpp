/*
 * Checks the 3D viewer at two levels: its shading programs alone, then the whole widget. The
 * shader tests go through ShaderHarness, which owns an offscreen context and is used in the order
 * reset(), uniform changes and setMap(), then draw(), whose single pixel is compared. The widget
 * tests build small models of glowing squares, show a Z3dView and grab a frame before reading
 * pixels or what drawing records, such as the transparent order and the light positions. State
 * outside the single test is the default GL format, the environment textures and the ZTestHooks
 * overrides, which a test that sets them puts back at its end.
 */
#include "Z3dShaders.h"
#include "Z3dView.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ZTestLog.h"
#include <cmath>
#include <memory>

namespace {

// The program sets these before its QApplication exists; so must the tests.
const bool kGlDefaults = [] {
    // An initializer at namespace scope runs before main(), and so before a QApplication made
    // there. The returned true merely gives the constant a value to be initialized with.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

// Draws one screen-filling quad through the view's programs with the given
// uniforms and reads the centre pixel.
class ShaderHarness
{
public:
    ShaderHarness()
    {
        // The context takes its format before create(), and the surface takes the same one, since
        // makeCurrent() needs the two to be compatible.
        m_context.setFormat(QSurfaceFormat::defaultFormat());
        m_surface.setFormat(m_context.format());
        m_surface.create();
        m_ok = m_context.create() && m_context.makeCurrent(&m_surface);
        // Without a current context no GL call may follow. m_fbo then stays null and draw() would
        // dereference it, so each test asserts ok() first.
        if (!m_ok)
            return;
        m_gl.initializeOpenGLFunctions();
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(8, 8);
        m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, Z3dShaders::vertexSource());
        m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, Z3dShaders::fragmentSource());
        // From here ok() also covers the shaders: a compile error makes the link fail, and
        // program().log() holds the reason.
        m_ok = m_program.link();
        // A core profile draws nothing without a bound vertex array object, even with a single
        // attribute array.
        m_gl.glGenVertexArrays(1, &m_vao);
    }
    ~ShaderHarness()
    {
        // GL names belong to a context, so this one must be current before they are deleted. If it
        // was never created, makeCurrent() fails and there is nothing to delete.
        if (m_context.makeCurrent(&m_surface)) {
            m_gl.glDeleteVertexArrays(1, &m_vao);
            for (GLuint t : m_textures)
                m_gl.glDeleteTextures(1, &t);
            m_fbo.reset();
        }
    }
    bool ok() const { return m_ok; }
    QOpenGLShaderProgram& program() { return m_program; }

    // Resets every uniform to a dark, light-free scene facing +z.
    void reset(QVector3D normal = QVector3D(0, 0, 1))
    {
        // setUniformValue() writes to the bound program, so this bind also serves the uniform
        // changes and setMap() calls that a test makes after reset().
        m_program.bind();
        m_normal = normal;
        m_colour = QVector4D(1, 1, 1, 1);
        QMatrix4x4 identity;
        m_program.setUniformValue("uMVP", identity);
        m_program.setUniformValue("uModel", identity);
        m_program.setUniformValue("uNormalMat", identity.normalMatrix());
        // A default-constructed QMatrix3x3 is the identity, so texture coordinates pass unchanged.
        m_program.setUniformValue("uUvMat", QMatrix3x3());
        // Textures from an earlier case stay bound to their units; clearing the flags is what
        // keeps them out of the next draw.
        for (const char* flag : {"uHasAlbedo", "uHasNormal", "uHasRough", "uHasMetal", "uHasAO", "uHasEmissive",
                 "uAoUseUv1", "uIsGlass", "uHasEnv"})
            m_program.setUniformValue(flag, false);
        const char* samplers[] = {"uAlbedoTex", "uNormalTex", "uRoughTex", "uMetalTex", "uAoTex", "uEmissiveTex"};
        // Units 5 and 6 go to the two environment maps set below, so the emissive map takes 7.
        // Keeping one unit per sampler matters because GL rejects a draw in which samplers of
        // different types share a unit.
        const int units[] = {0, 1, 2, 3, 4, 7};
        for (int i = 0; i < 6; ++i)
            m_program.setUniformValue(samplers[i], units[i]);
        m_program.setUniformValue("uIrradianceMap", 5);
        m_program.setUniformValue("uPrefilteredMap", 6);
        m_program.setUniformValue("uAlbedo", QVector3D(0, 0, 0));
        m_program.setUniformValue("uAlbedoFactor", QVector3D(1, 1, 1));
        m_program.setUniformValue("uMetallic", 0.f);
        m_program.setUniformValue("uRoughness", 0.5f);
        m_program.setUniformValue("uAlphaMode", 0);
        m_program.setUniformValue("uAlphaCutoff", 0.5f);
        m_program.setUniformValue("uOpacity", 1.f);
        m_program.setUniformValue("uEmissive", QVector3D(0, 0, 0));
        m_program.setUniformValue("uLightPos", QVector3D(0, 0, 10));
        m_program.setUniformValue("uFillPos", QVector3D(0, 0, 10));
        m_program.setUniformValue("uLightColor", QVector3D(1, 1, 1));
        // With both lights at zero, and sky, ground and emission black, whatever a test switches
        // on is the sole source of light in its pixel.
        m_program.setUniformValue("uKeyIntensity", 0.f);
        m_program.setUniformValue("uFillIntensity", 0.f);
        m_program.setUniformValue("uSkyColor", QVector3D(0, 0, 0));
        m_program.setUniformValue("uGroundColor", QVector3D(0, 0, 0));
        m_program.setUniformValue("uEyePos", QVector3D(0, 0, 5));
        m_program.setUniformValue("uPrefilteredMips", 5.f);
    }

    // Used by the next draw() and overwritten with white by reset(), so call it after reset().
    void setVertexColour(QVector4D c) { m_colour = c; }

    // A 1 x 1 texture of this colour on a unit, flag set.
    void setMap(int unit, const char* flag, QColor colour)
    {
        GLuint t = 0;
        m_gl.glGenTextures(1, &t);
        // Every call makes a new texture, and the list keeps its name until the destructor deletes
        // it; rebinding the unit does not free the previous one.
        m_textures.append(t);
        m_gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        m_gl.glBindTexture(GL_TEXTURE_2D, t);
        const uchar px[4] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue()), uchar(colour.alpha())};
        m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_gl.glActiveTexture(GL_TEXTURE0);
        m_program.setUniformValue(flag, true);
    }

    // The centre pixel as floats in [0, 1]; alpha 0 with the clear colour
    // where the fragment was discarded.
    QVector4D draw()
    {
        m_fbo->bind();
        m_gl.glViewport(0, 0, 8, 8);
        // Without blending the fragment's alpha lands in the buffer as it is, so the returned w is
        // the alpha the shader computed, not a mix with the background.
        m_gl.glDisable(GL_BLEND);
        m_gl.glClearColor(0, 0, 0, 0);
        m_gl.glClear(GL_COLOR_BUFFER_BIT);
        m_gl.glBindVertexArray(m_vao);
        // No array is enabled for attributes 1 to 5, so each vertex gets these constant values.
        // They are context state, not part of the vertex array object, and are set again for each
        // draw.
        m_context.functions()->glVertexAttrib3f(1, m_normal.x(), m_normal.y(), m_normal.z());
        m_context.functions()->glVertexAttrib2f(2, 0.5f, 0.5f);
        m_context.functions()->glVertexAttrib3f(3, 1, 0, 0);
        m_context.functions()->glVertexAttrib4f(4, m_colour.x(), m_colour.y(), m_colour.z(), m_colour.w());
        m_context.functions()->glVertexAttrib2f(5, 0.5f, 0.5f);
        // Strip order: bottom left, bottom right, top left, top right. Under the identity matrices
        // from reset() these are clip coordinates, so the quad covers the whole 8 x 8 viewport.
        const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        GLuint vbo = 0;
        m_gl.glGenBuffers(1, &vbo);
        m_gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        m_gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        m_gl.glEnableVertexAttribArray(0);
        m_gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        m_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uchar px[4] = {0, 0, 0, 0};
        m_gl.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        m_gl.glDeleteBuffers(1, &vbo);
        m_fbo->release();
        // Bytes become fractions, so results come in steps of 1/255: a byte of 128 reads as about
        // 0.502.
        return QVector4D(px[0], px[1], px[2], px[3]) / 255.f;
    }

private:
    // Members are destroyed in reverse order, so m_program goes while the context that the
    // destructor made current still exists. Moving the context below it would break that.
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    QOpenGLFunctions_3_3_Core m_gl;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QOpenGLShaderProgram m_program;
    GLuint m_vao = 0;
    QList<GLuint> m_textures;
    QVector3D m_normal;
    QVector4D m_colour;
    bool m_ok = false;
};

// One and a half steps of an 8-bit channel, about 0.0059: a result one step off through rounding
// passes, one that is two steps off fails.
constexpr float kByte = 1.5f / 255.f;

} // namespace

TEST(Z3dShading, AlphaModesCutBlendOrIgnoreAlpha)
{
    ShaderHarness h;
    ASSERT_TRUE(h.ok()) << h.program().log().toStdString();
    struct Case
    {
        const char* label;
        int mode;
        int texAlpha; // < 0: no albedo map
        float opacity;
        float vertexAlpha;
        float expected; // < 0: discarded
    } cases[] = {
        {"mask below cutoff", 1, 102, 1.f, 1.f, -1.f},
        {"mask above cutoff", 1, 153, 1.f, 1.f, 1.f},
        {"opaque ignores all", 0, 51, 0.3f, 0.2f, 1.f},
        {"blend opacity", 2, -1, 0.5f, 1.f, 0.5f},
        {"blend times vertex", 2, -1, 0.5f, 0.5f, 0.25f},
        {"blend texture", 2, 128, 1.f, 1.f, 128 / 255.f},
    };
    for (const Case& c : cases) {
        h.reset();
        h.program().setUniformValue("uAlphaMode", c.mode);
        h.program().setUniformValue("uOpacity", c.opacity);
        // Emission makes a drawn fragment bright whatever its alpha, which tells it apart from a
        // discarded one that leaves the all-zero clear colour.
        h.program().setUniformValue("uEmissive", QVector3D(1, 1, 1));
        h.setVertexColour(QVector4D(1, 1, 1, c.vertexAlpha));
        if (c.texAlpha >= 0)
            h.setMap(0, "uHasAlbedo", QColor(255, 255, 255, c.texAlpha));
        const QVector4D px = h.draw();
        if (c.expected < 0) {
            EXPECT_EQ(px, QVector4D(0, 0, 0, 0)) << c.label;
        } else {
            EXPECT_NEAR(px.w(), c.expected, kByte) << c.label;
            EXPECT_GT(px.x(), 0.8f) << c.label;
        }
    }
}

// Emission 1 comes out at 0.905, about 231 of 255 and short of white, while 8 reaches full white.
// That is why the squares in the view tests glow with 8: they can be compared with exactly 255.
TEST(Z3dShading, ToneMappingAndGammaOfEmission)
{
    ShaderHarness h;
    ASSERT_TRUE(h.ok());
    const struct
    {
        float emission;
        float expected;
    } cases[] = {{1.f, 0.905f}, {8.f, 1.f}, {0.f, 0.f}};
    for (const auto& c : cases) {
        h.reset();
        h.program().setUniformValue("uEmissive", QVector3D(c.emission, c.emission, c.emission));
        const QVector4D px = h.draw();
        EXPECT_NEAR(px.x(), c.expected, 2 * kByte) << c.emission;
        EXPECT_NEAR(px.y(), c.expected, 2 * kByte) << c.emission;
    }
}

TEST(Z3dShading, RoughnessIsClampedAndGlassLimited)
{
    ShaderHarness h;
    ASSERT_TRUE(h.ok());
    // Returns the pixel under one key light set slightly off the axis. A negative roughTexel means
    // no roughness map; otherwise the texel is given in the green channel.
    auto lit = [&](float roughness, bool glass, int roughTexel) {
        h.reset();
        h.program().setUniformValue("uAlbedo", QVector3D(0.5f, 0.5f, 0.5f));
        h.program().setUniformValue("uKeyIntensity", 3.f);
        h.program().setUniformValue("uLightPos", QVector3D(0.3f, 0.2f, 10));
        h.program().setUniformValue("uRoughness", roughness);
        h.program().setUniformValue("uIsGlass", glass);
        if (roughTexel >= 0)
            h.setMap(2, "uHasRough", QColor(0, roughTexel, 0));
        return h.draw();
    };
    // Two roughness values that end up the same after limiting must give identical pixels, so
    // these comparisons are exact, without a tolerance.
    EXPECT_EQ(lit(1.f, false, 0), lit(0.04f, false, -1)) << "map texel 0 gives 0.04";
    EXPECT_EQ(lit(0.f, false, -1), lit(0.04f, false, -1));
    EXPECT_EQ(lit(0.8f, true, -1), lit(0.25f, false, -1)) << "glass at most 0.25";
    // Guards the checks above: if roughness had no visible effect in this setup, the equalities
    // would hold without proving anything.
    EXPECT_NE(lit(0.8f, false, -1), lit(0.25f, false, -1));
}

TEST(Z3dShading, GradientAmbientTakesSkyAboveAndGroundBelow)
{
    ShaderHarness h;
    ASSERT_TRUE(h.ok());
    // The quad itself stays put and only its normal attribute turns. Sky is pure red and ground
    // pure blue, so the red and blue channels show how much each contributes.
    auto ambient = [&](QVector3D normal) {
        h.reset(normal);
        h.program().setUniformValue("uAlbedo", QVector3D(1, 1, 1));
        h.program().setUniformValue("uRoughness", 1.f);
        h.program().setUniformValue("uSkyColor", QVector3D(0.6f, 0, 0));
        h.program().setUniformValue("uGroundColor", QVector3D(0, 0, 0.6f));
        // Eye along the normal so the view term is the same both ways.
        h.program().setUniformValue("uEyePos", normal * 5.f);
        return h.draw();
    };
    const QVector4D up = ambient(QVector3D(0, 1, 0));
    const QVector4D down = ambient(QVector3D(0, -1, 0));
    EXPECT_GT(up.x(), 0.3f);
    EXPECT_LT(up.z(), kByte);
    EXPECT_GT(down.z(), 0.3f);
    EXPECT_LT(down.x(), kByte);
    // Both colours have strength 0.6, so turning the normal over must swap the channels and leave
    // the brightness as it was.
    EXPECT_NEAR(up.x(), down.z(), kByte);
}

// ---- the view ----

namespace {

// A square of side 2 in the plane z, facing +z, glowing white.
Z3dMesh glowingSquare(float z, bool transparent = false)
{
    Z3dMesh mesh;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        Z3dVertex v;
        v.position[0] = c[0];
        v.position[1] = c[1];
        v.position[2] = z;
        v.normal[2] = 1.f;
        v.tangent[0] = 1.f;
        mesh.vertices.append(v);
    }
    // Two triangles, counter-clockwise seen from +z, sharing the diagonal from corner 0 to corner
    // 2. The statistics tests count on these two per square.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.emissive = QVector3D(8, 8, 8);
    mesh.albedo = QVector3D(0, 0, 0);
    mesh.transparent = transparent;
    return mesh;
}

// The default radius is half the diagonal of a side-2 square, the square root of 2. Tests that
// spread squares out pass 3: a corner at (1, 1, 2) is about 2.45 from the origin, and one at (2.5,
// 1, 0) about 2.69.
Z3dModel modelOf(QList<Z3dMesh> meshes, float radius = 1.4142f)
{
    Z3dModel model;
    model.meshes = meshes;
    model.radius = radius;
    return model;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function, not the
// test that called it.
void showView(Z3dView& view)
{
    view.resize(96, 96);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// Each call renders a fresh frame, so it shows the view's present state. The middle is taken from
// the image's own size, which is in device pixels and may exceed the widget's 96.
QColor centre(Z3dView& view)
{
    const QImage frame = view.grabFramebuffer();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

void expectColour(const QColor& c, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(c.red(), r, 1) << what;
    EXPECT_NEAR(c.green(), g, 1) << what;
    EXPECT_NEAR(c.blue(), b, 1) << what;
}

} // namespace

TEST(Z3dView, EmptyViewShowsTheClearColour)
{
    Z3dView view;
    showView(view);
    expectColour(centre(view), 20, 26, 33, "clear colour");
}

// Before the first show there is no GL context to upload into, so loadModel() can only keep the
// model and no signal comes. The upload and its one signal follow on show; after that clearModel()
// does empty the view.
TEST(Z3dView, ModelLoadedBeforeShowIsDrawnOnShowWithOneStatsSignal)
{
    Z3dView view;
    QSignalSpy stats(&view, &Z3dView::statsChanged);
    view.loadModel(modelOf({glowingSquare(0.f)}));
    EXPECT_EQ(stats.count(), 0);
    view.clearModel(); // before the first show: the model stays pending
    showView(view);
    expectColour(centre(view), 255, 255, 255, "square in the middle");
    ASSERT_EQ(stats.count(), 1);
    // The signal's arguments are the mesh count, then the triangle count.
    EXPECT_EQ(stats[0][0].toInt(), 1);
    EXPECT_EQ(stats[0][1].toInt(), 2);
    // The corners of the frame are outside the square.
    const QImage frame = view.grabFramebuffer();
    expectColour(frame.pixelColor(1, 1), 20, 26, 33, "corner");
    EXPECT_EQ(stats.count(), 1);

    view.clearModel();
    expectColour(centre(view), 20, 26, 33, "cleared");
}

TEST(Z3dView, WireframeDrawsOnlyTheEdges)
{
    Z3dView view;
    QSignalSpy toggled(&view, &Z3dView::wireframeToggled);
    view.loadModel(modelOf({glowingSquare(0.f)}));
    showView(view);
    QTest::keyClick(&view, Qt::Key_F);
    EXPECT_TRUE(view.wireframe());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    const QImage frame = view.grabFramebuffer();
    expectColour(frame.pixelColor(48, 48), 20, 26, 33, "hollow middle");
    // Some pixel of the diagonal or the border is lit.
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            lit += frame.pixelColor(x, y).red() > 200;
    // The lower bound rejects an empty frame. The upper one, 1920 of the 9216 pixels in a 96 x 96
    // frame, rejects large filled areas.
    EXPECT_GT(lit, 20);
    EXPECT_LT(lit, 96 * 20);
    view.setWireframe(false);
    expectColour(centre(view), 255, 255, 255, "filled again");
}

TEST(Z3dView, FarTransparentMeshIsDrawnFirst)
{
    Z3dView view;
    // Meshes 0 and 2 are transparent, at z = 2 and z = -2; mesh 1 is opaque and must not appear in
    // the order. From the +z side mesh 2 is farther, which gives {2, 0}, and half a turn of the
    // camera reverses it.
    view.loadModel(modelOf({glowingSquare(2.f, true), glowingSquare(0.f), glowingSquare(-2.f, true)}, 3.f));
    showView(view);
    view.grabFramebuffer();
    EXPECT_EQ(view.lastTransparentOrder(), (QList<int>{2, 0}));
    Z3dCamera behind = view.camera();
    Z3dCameraMath::orbitCamera(behind, 180.f, 0.f);
    view.setCamera(behind);
    // The order is recorded while drawing, so a new frame is needed before the changed camera
    // shows in it.
    view.grabFramebuffer();
    EXPECT_EQ(view.lastTransparentOrder(), (QList<int>{0, 2}));
}

// A square placed by two placements is drawn at both, and each placement of
// a transparent mesh takes its own place in the far-to-near order.
TEST(Z3dView, EachPlacementOfAMeshIsDrawnWhereItStands)
{
    Z3dView view;
    Z3dMesh square = glowingSquare(0.f);
    QMatrix4x4 left, right;
    // Moved by 1.5, the squares span x from -2.5 to -0.5 and from 0.5 to 2.5, which leaves a gap
    // one unit wide around the middle of the frame.
    left.translate(-1.5f, 0.f, 0.f);
    right.translate(1.5f, 0.f, 0.f);
    square.placements = {left, right};
    Z3dModel model = modelOf({square}, 3.f);
    QSignalSpy stats(&view, &Z3dView::statsChanged);
    view.loadModel(model);
    showView(view);
    const QImage frame = view.grabFramebuffer();
    const int y = frame.height() / 2;
    expectColour(frame.pixelColor(frame.width() / 2, y), 20, 26, 33, "nothing between the two");
    expectColour(frame.pixelColor(frame.width() / 4, y), 255, 255, 255, "the left placement");
    expectColour(frame.pixelColor(3 * frame.width() / 4, y), 255, 255, 255, "the right placement");
    ASSERT_EQ(stats.count(), 1);
    EXPECT_EQ(stats[0][0].toInt(), 1);
    EXPECT_EQ(stats[0][1].toInt(), 4) << "two triangles at each placement";

    Z3dMesh glass = glowingSquare(0.f, true);
    QMatrix4x4 near, far;
    near.translate(0.f, 0.f, 2.f);
    far.translate(0.f, 0.f, -2.f);
    glass.placements = {near, far};
    view.loadModel(modelOf({glowingSquare(0.f), glass}, 3.f));
    view.grabFramebuffer();
    // The list holds mesh indices, so the one transparent mesh, index 1, appears once for each of
    // its placements.
    EXPECT_EQ(view.lastTransparentOrder(), (QList<int>{1, 1}));
}

// Meshes that hold one picture share one texture; the picture's top row is
// where v is 1.
TEST(Z3dView, APictureSeveralMeshesHoldGoesUpOnceAndUpright)
{
    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(QColor(0, 0, 255));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            picture.setPixelColor(x, y, QColor(255, 0, 0));
    // copy() makes an image with pixels of its own. Equal content does not make it the same
    // picture, so it gets a second texture.
    const QImage other = picture.copy();
    QList<Z3dMesh> meshes;
    for (int i = 0; i < 3; ++i) {
        // Each square lies 0.01 behind the one before, so mesh 0 is the one seen from the front.
        Z3dMesh mesh = glowingSquare(-0.01f * float(i));
        for (Z3dVertex& v : mesh.vertices) {
            v.uv[0] = (v.position[0] + 1.f) / 2.f;
            v.uv[1] = (v.position[1] + 1.f) / 2.f;
        }
        mesh.emissiveTex = picture;
        mesh.albedoTex = i == 2 ? other : picture;
        meshes << mesh;
    }
    Z3dView view;
    view.loadModel(modelOf(meshes));
    showView(view);
    // Of the six texture slots five hold the first picture and one holds the copy, hence two
    // textures.
    EXPECT_EQ(view.textureCount(), 2);
    const QImage frame = view.grabFramebuffer();
    const QColor top = frame.pixelColor(frame.width() / 2, frame.height() / 2 - 10);
    const QColor bottom = frame.pixelColor(frame.width() / 2, frame.height() / 2 + 10);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 50);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 50);
}

// With a slice of no time, each mesh goes up on a turn of its own: events
// run between, nothing is drawn and no stats come until the last is up.
TEST(Z3dView, AModelGoesUpOverTurnsOfTheEventLoopAndIsDrawnWhenWhole)
{
    ZTestHooks::set3dUploadSlice(0);
    Z3dView view;
    // Shown first, so that GL is ready and loadModel() starts the upload itself instead of leaving
    // the model pending.
    showView(view);
    QSignalSpy stats(&view, &Z3dView::statsChanged);
    view.loadModel(modelOf({glowingSquare(0.f), glowingSquare(0.5f), glowingSquare(1.f)}));
    EXPECT_TRUE(view.uploading());
    EXPECT_EQ(stats.count(), 0);
    expectColour(centre(view), 20, 26, 33, "nothing drawn half way");
    bool ranBetween = false;
    // The timer fires from the event loop that stats.wait() runs below. It finds uploading() still
    // true only if the view returns to that loop between meshes.
    QTimer::singleShot(0, &view, [&] { ranBetween = view.uploading(); });
    ASSERT_TRUE(stats.wait(10000));
    EXPECT_TRUE(ranBetween);
    EXPECT_FALSE(view.uploading());
    EXPECT_EQ(stats[0][0].toInt(), 3);
    expectColour(centre(view), 255, 255, 255, "the whole model");

    // A new model in the middle of an upload replaces it.
    stats.clear();
    view.loadModel(modelOf({glowingSquare(0.f), glowingSquare(0.5f)}));
    // A single mesh fits in the first turn, so this upload ends inside the call. The one signal,
    // for one mesh, shows that the replaced model reported nothing.
    view.loadModel(modelOf({glowingSquare(0.f)}));
    EXPECT_FALSE(view.uploading());
    ASSERT_EQ(stats.count(), 1);
    EXPECT_EQ(stats[0][0].toInt(), 1);
    // The slice is a global setting, so it is put back for the tests that follow.
    ZTestHooks::set3dUploadSlice(-1);
}

// The view lets go of a picture's pixels once its texture holds them, before
// the rest of the model goes up: a copy kept here is the only one left while
// the upload goes on, and the picture is still what the meshes show.
TEST(Z3dView, APictureIsLetGoOnceItsTextureHoldsIt)
{
    ZTestHooks::set3dUploadSlice(0);
    Z3dView view;
    showView(view);
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(QColor(0, 255, 0));
    // Copying a QImage shares its pixels. isDetached() turns true once no other image refers to
    // them, which makes this copy a probe for references held elsewhere.
    const QImage kept = picture;
    QList<Z3dMesh> meshes;
    for (int i = 0; i < 3; ++i) {
        Z3dMesh mesh = glowingSquare(-0.01f * float(i));
        mesh.emissiveTex = picture;
        meshes << mesh;
    }
    // This reset and the clear() below drop the test's own references, so that apart from kept
    // only the model holds the picture.
    picture = QImage();
    Z3dModel model = modelOf(meshes);
    meshes.clear();
    EXPECT_FALSE(kept.isDetached());
    QSignalSpy stats(&view, &Z3dView::statsChanged);
    // The move matters: a copy would leave the local model holding the picture, and kept could
    // never become detached.
    view.loadModel(std::move(model));
    // The upload must still be going on here, or the next check would not show that the picture is
    // let go before the end.
    ASSERT_TRUE(view.uploading());
    EXPECT_TRUE(kept.isDetached()) << "the view still holds the picture after its upload";
    ASSERT_TRUE(stats.wait(10000));
    EXPECT_EQ(view.textureCount(), 1);
    const QColor c = centre(view);
    EXPECT_LT(c.red(), 50);
    EXPECT_GT(c.green(), 200);
    ZTestHooks::set3dUploadSlice(-1);
}

TEST(Z3dView, HeadlightPutsTheFillOppositeTheEye)
{
    Z3dView view;
    view.loadModel(modelOf({glowingSquare(0.f)}));
    showView(view);
    view.setHeadlight(true);
    // The light positions are stored during drawing, so a frame is drawn after each switch before
    // they are read.
    view.grabFramebuffer();
    EXPECT_EQ(view.lastLightPos(), view.camera().eye());
    EXPECT_EQ(view.lastFillPos(), -view.camera().eye());
    view.setHeadlight(false);
    view.grabFramebuffer();
    EXPECT_EQ(view.lastLightPos(), QVector3D(5000, 8000, 6000));
    EXPECT_EQ(view.lastFillPos(), QVector3D(-4000, -2000, -5000));
}

TEST(Z3dView, MouseOrbitsPansAndGrabs)
{
    Z3dView view;
    view.loadModel(modelOf({glowingSquare(0.f)}));
    showView(view);
    const Z3dCamera home = view.camera();
    // For a move, button is NoButton and buttons holds what is pressed; for a release, buttons no
    // longer contains the released one. sendEvent() delivers at once, so the camera can be checked
    // right after.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), view.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(QWidget::mouseGrabber(), &view);
    send(QEvent::MouseMove, {50, 40}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    Z3dCamera expected = home;
    // Ten pixels to the right turn the camera by 4 degrees, 0.4 per pixel.
    Z3dCameraMath::orbitCamera(expected, 4.f, 0.f);
    EXPECT_EQ(view.camera(), expected);

    send(QEvent::MouseButtonPress, {50, 40}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {53, 44}, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {53, 44}, Qt::RightButton, Qt::NoButton);
    // The pan takes the pixel distance itself: from (50, 40) to (53, 44) is 3 and 4.
    Z3dCameraMath::pan(expected, 3.f, 4.f);
    EXPECT_EQ(view.camera(), expected);

    send(QEvent::MouseButtonPress, {53, 44}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(QWidget::mouseGrabber(), &view);
    send(QEvent::MouseMove, {80, 80}, Qt::NoButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, {80, 80}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The middle button takes the mouse grab but leaves the camera where it was.
    EXPECT_EQ(view.camera(), expected);

    QWheelEvent wheel(QPointF(40, 40), view.mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, 240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    // An angle delta of 240 is two wheel notches of 120. Each multiplies the distance by 0.85, and
    // 0.85 * 0.85 = 0.7225.
    EXPECT_NEAR(view.camera().distance, expected.distance * 0.7225f, 1e-4);
}

TEST(Z3dView, LightingMapsAreBuiltOnceAndShared)
{
    Z3dView first;
    first.loadModel(modelOf({glowingSquare(0.f)}));
    showView(first);
    first.grabFramebuffer();
    // The build runs on the thread pool; wait for it, then let the view
    // upload on this thread.
    Z3dEnvironment::sharedBuild().waitForFinished();
    // Waiting for the build alone is not enough, as the upload needs this thread's event loop. The
    // limit of 50 rounds makes a missing upload a failure instead of a hang.
    for (int i = 0; i < 50 && !first.environmentReady(); ++i)
        ZTest::pump(1);
    ASSERT_TRUE(first.environmentReady());
    ASSERT_NE(Z3dEnvironment::s_irr, 0u);
    EXPECT_EQ(first.environment().irradianceTex, Z3dEnvironment::s_irr);

    Z3dView second;
    showView(second);
    second.grabFramebuffer();
    ZTest::pump(3);
    EXPECT_TRUE(second.environmentReady());
    // Both views use the same texture names, which is valid only between contexts that share their
    // objects; AA_ShareOpenGLContexts, set at the top, provides for that.
    EXPECT_EQ(second.environment().irradianceTex, Z3dEnvironment::s_irr);
    EXPECT_EQ(second.environment().prefilteredTex, Z3dEnvironment::s_pre);
    // With the maps the lit square is still drawn.
    expectColour(centre(first), 255, 255, 255, "lit with maps");
}

namespace { } // namespace

TEST(Z3dView, AProgramThatFailsToCompileIsLoggedAndTheClearColourShows)
{
    // Set before the view exists, because the view builds its program when GL is first
    // initialized.
    ZTestHooks::set3dFragmentSource("#version 330 core\nthis is not a shader;\n");
    QStringList warnings;
    {
        // Declared before the view, so the capture is still there while the view is being
        // destroyed. The warnings are copied out before this scope ends.
        const ZTest::LogCapture log;
        Z3dView view;
        view.loadModel(modelOf({glowingSquare(0.f)}));
        showView(view);
        expectColour(centre(view), 20, 26, 33, "clear colour, no square");
        warnings = log.warnings();
    }
    // Clears the override, or views made by later tests would get the broken source too.
    ZTestHooks::set3dFragmentSource(nullptr);
    EXPECT_FALSE(warnings.filter(QStringLiteral("Z3dView shader:")).isEmpty()) << warnings.join('\n').toStdString();
}
