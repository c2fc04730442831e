/*
 * Checks the arithmetic of an orbit camera without opening a window or drawing anything. Most
 * tests start from homeCamera, which fits a camera to a model radius, then apply mouse wheel,
 * gamepad, drag or key input and compare the changed camera with numbers worked out by hand. The
 * input functions change the camera passed to them, so a test that needs a fresh start builds or
 * copies another one. Key handling also takes the home camera, as the state to return to, and a
 * set of display switches.
 */
#include "Z3dCamera.h"

#include <Qt>

#include <gtest/gtest.h>

#include <cmath>

using namespace Z3dCameraMath;

namespace {

// Compares each axis separately. A failure is reported at a line in this helper, so the label is
// what tells the calling checks apart.
void expectNear(const QVector3D& a, const QVector3D& b, float eps, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), eps) << what;
    EXPECT_NEAR(a.y(), b.y(), eps) << what;
    EXPECT_NEAR(a.z(), b.z(), eps) << what;
}

} // namespace

TEST(Z3dCamera, RadiusZeroFitsAsRadiusOne)
{
    // Zero and negative radii must give the same camera as radius 1. The expected distance equals
    // 1.25 / tan(22.5°), half the 45 degree view angle, and the near plane is a thousandth of it.
    for (float radius : {0.f, -2.f, 1.f}) {
        const Z3dCamera home = homeCamera(radius);
        EXPECT_NEAR(home.distance, 3.0178f, 1e-4) << radius;
        EXPECT_NEAR(home.nearPlane, 0.0030178f, 1e-6);
        EXPECT_NEAR(home.farPlane, 603.55f, 0.01);
        EXPECT_EQ(home.fov, 45.f);
        EXPECT_EQ(home.target, QVector3D(0, 0, 0));
    }
    // The eye is above the model looking down at 25 degrees.
    const QVector3D eye = homeCamera(2.f).eye();
    EXPECT_GT(eye.y(), 0.f);
    // Using y and z alone gives the true elevation only while the eye has no sideways x part.
    EXPECT_NEAR(std::atan2(eye.y(), eye.z()) * 180.0 / M_PI, 25.0, 1e-3);
}

TEST(Z3dCamera, WheelZoomsWholeNotchesOnly)
{
    struct Case
    {
        int delta;
        // One notch is 120 units and scales the distance by 0.85, or by 1 / 0.85 backwards, so 240
        // gives 0.85 * 0.85 = 0.7225. Part notches round towards zero: -119 must not count as a
        // step, as rounding down would make it.
        float factor;
    } cases[] = {{240, 0.7225f}, {120, 0.85f}, {-120, 1.1764705f}, {-240, 1.1764705f * 1.1764705f}, {60, 1.f},
        {-119, 1.f}, {0, 1.f}};
    for (const Case& c : cases) {
        Z3dCamera camera = homeCamera(1.f);
        const float d = camera.distance;
        wheel(camera, c.delta);
        EXPECT_NEAR(camera.distance / d, c.factor, 1e-5) << c.delta;
    }
}

TEST(Z3dCamera, ZoomStopsAtTheFittedLimits)
{
    Z3dCamera camera = homeCamera(3.f);
    const float d = camera.distance;
    // About 39 notches already reach the near limit, and about 67 go from there to the far one, so
    // 200 surely end on the clamp.
    for (int i = 0; i < 200; ++i)
        wheel(camera, 120);
    EXPECT_NEAR(camera.distance, 0.002f * d, 1e-6 * d);
    for (int i = 0; i < 200; ++i)
        wheel(camera, -120);
    EXPECT_NEAR(camera.distance, 100.f * d, 1e-3 * d);

    // A stored camera outside the limits is left alone until the next step.
    Z3dCamera stored = homeCamera(3.f);
    stored.distance = 1000.f * d;
    // 1000 * 0.85 would leave 850 times the fitted distance; the step must land on the limit of
    // 100 instead.
    zoom(stored, 0.85f);
    EXPECT_NEAR(stored.distance, 100.f * d, 1e-3 * d);
}

TEST(Z3dCamera, GamepadTriggersZoomOutThenIn)
{
    Z3dCamera camera = homeCamera(1.f);
    const float d = camera.distance;
    EXPECT_TRUE(gamepadZoom(camera, 0.5f, 0.5f));
    // Equal triggers do not cancel out: 1.02 * 0.98 = 0.9996.
    EXPECT_NEAR(camera.distance / d, 0.9996f, 1e-6);
    Z3dCamera still = homeCamera(1.f);
    EXPECT_FALSE(gamepadZoom(still, 0.f, 0.f));
    EXPECT_EQ(still, homeCamera(1.f));
}

TEST(Z3dCamera, OrbitYawsAboutWorldUpAndPitchesFreely)
{
    Z3dCamera camera;
    camera.distance = 2.f;
    orbitCamera(camera, 90.f, 0.f);
    // Dragging right swings the eye from +z to -x.
    expectNear(camera.eye(), QVector3D(-2.f, 0.f, 0.f), 1e-5, "yaw");
    Z3dCamera over;
    over.distance = 1.f;
    orbitCamera(over, 0.f, 120.f);
    // Past the top the camera continues upside down.
    EXPECT_LT(over.up().y(), 0.f);
    EXPECT_NEAR(over.eye().length(), 1.f, 1e-5);
}

TEST(Z3dCamera, PanStepScalesWithDistanceAndMovesAlongTheScreenAxes)
{
    Z3dCamera camera;
    camera.distance = 10.f;
    // The step is 0.0012 * distance per unit dragged, so 100 at distance 10 moves the target 1.2.
    pan(camera, 100.f, 50.f);
    // Target moves against right for +x and along up for +y.
    expectNear(camera.target, QVector3D(-1.2f, 0.6f, 0.f), 1e-5, "pan");
}

TEST(Z3dCamera, KeysMoveAndComeBack)
{
    const Z3dCamera home = homeCamera(2.f);
    Switches switches;
    Z3dCamera camera = home;
    ASSERT_TRUE(applyKey(Qt::Key_A, camera, home, switches));
    EXPECT_NE(camera.target, home.target);
    ASSERT_TRUE(applyKey(Qt::Key_D, camera, home, switches));
    expectNear(camera.target, home.target, 1e-6, "A then D");
    applyKey(Qt::Key_W, camera, home, switches);
    applyKey(Qt::Key_S, camera, home, switches);
    expectNear(camera.target, home.target, 1e-6, "W then S");

    for (int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_Right})
        EXPECT_TRUE(applyKey(key, camera, home, switches)) << key;
    // Left and Right undo each other, but Up has no matching Down here, so the camera must differ
    // from home.
    EXPECT_NE(camera, home);
    ASSERT_TRUE(applyKey(Qt::Key_R, camera, home, switches));
    // Exact equality holds because reset restores home itself, while opposite moves may leave
    // rounding errors.
    EXPECT_EQ(camera, home);

    EXPECT_TRUE(applyKey(Qt::Key_F, camera, home, switches));
    EXPECT_TRUE(switches.wireframe);
    EXPECT_TRUE(applyKey(Qt::Key_L, camera, home, switches));
    EXPECT_TRUE(switches.headlight);
    EXPECT_TRUE(applyKey(Qt::Key_F, camera, home, switches));
    EXPECT_FALSE(switches.wireframe);

    // Keys the view does not use go on to the host window.
    for (int key : {Qt::Key_F11, Qt::Key_Escape, Qt::Key_Q, Qt::Key_Space})
        EXPECT_FALSE(applyKey(key, camera, home, switches)) << key;
    // Also shows that the F and L presses since the reset left the camera alone.
    EXPECT_EQ(camera, home);
}

TEST(Z3dCamera, ArrowKeysOrbitFiveDegrees)
{
    const Z3dCamera home = homeCamera(1.f);
    Switches switches;
    Z3dCamera camera = home;
    applyKey(Qt::Key_Right, camera, home, switches);
    const QVector3D a = home.eye(), b = camera.eye();
    // Height is dropped to measure the turn about the vertical axis. From an eye raised 25
    // degrees, the full directions would differ by only about 4.5 degrees.
    const float angle = std::acos(
        QVector3D::dotProduct(QVector3D(a.x(), 0, a.z()).normalized(), QVector3D(b.x(), 0, b.z()).normalized()));
    EXPECT_NEAR(angle * 180.0 / M_PI, 5.0, 1e-3);
    applyKey(Qt::Key_Left, camera, home, switches);
    expectNear(camera.eye(), home.eye(), 1e-5, "right then left");
}
