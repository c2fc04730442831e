/*
 * Turns mouse, wheel, key and gamepad input into changes of a camera value. Gamepad and key input
 * is scaled and passed to orbitCamera, pan and zoom, which do the actual moves. The near and far
 * planes are set by homeCamera and left alone by those moves, so they also fix how far zoom can
 * go.
 */
#include "Z3dCamera.h"

#include <Qt>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Z3dCameraMath {

namespace {
constexpr float kPanPerUnit = 0.0012f;
constexpr float kOrbitKeyDegrees = 5.f;
constexpr float kPanKeyUnits = 50.f;
} // namespace

Z3dCamera homeCamera(float radius)
{
    const float r = radius > 0.f ? radius : 1.f;
    Z3dCamera camera;
    camera.target = QVector3D(0.f, 0.f, 0.f);
    camera.orientation = QQuaternion::fromAxisAndAngle(1.f, 0.f, 0.f, -25.f).normalized();
    camera.fov = 45.f;
    // Half of the 45 degree field is pi / 8, so radius 1 gives 1 / 0.4142 x 1.25, about 3.02. A
    // change of fov needs this angle changed too.
    camera.distance = float(r / std::tan(M_PI / 8.0) * 1.25);
    // With these planes, zoom ranges from 0.002 to 100 times the home distance.
    camera.nearPlane = 0.001f * camera.distance;
    camera.farPlane = 200.f * camera.distance;
    return camera;
}

void orbitCamera(Z3dCamera& camera, float yawDegrees, float pitchDegrees)
{
    const QQuaternion yaw = QQuaternion::fromAxisAndAngle(QVector3D(0.f, 1.f, 0.f), -yawDegrees);
    // The right axis is read before the yaw and the pitch is applied first, so both turns start
    // from the same view. Normalizing keeps rounding errors from building up over many small
    // moves.
    const QQuaternion pitch = QQuaternion::fromAxisAndAngle(camera.right(), pitchDegrees);
    camera.orientation = (yaw * pitch * camera.orientation).normalized();
}

void pan(Z3dCamera& camera, float x, float y)
{
    const float s = camera.distance * kPanPerUnit;
    // Positive x moves the target left and positive y moves it up, so the scene shifts right and
    // down on screen. At distance 5, 50 units are 0.3.
    camera.target = camera.target - camera.right() * x * s + camera.up() * y * s;
}

void zoom(Z3dCamera& camera, float factor)
{
    camera.distance = std::max(2.f * camera.nearPlane, std::min(0.5f * camera.farPlane, camera.distance * factor));
}

void wheel(Z3dCamera& camera, int angleDeltaY)
{
    // Integer division drops the rest: 240 gives two steps, -180 gives one step out.
    const int steps = angleDeltaY / 120;
    for (int i = 0; i < std::abs(steps); ++i)
        zoom(camera, angleDeltaY > 0 ? kZoomIn : kZoomOut);
}

void gamepadOrbit(Z3dCamera& camera, float x, float y)
{
    orbitCamera(camera, 3.f * x, -3.f * y);
}

void gamepadPan(Z3dCamera& camera, float x, float y)
{
    pan(camera, 60.f * x, 60.f * y);
}

// With both triggers fully at 1 the factors multiply to 1.04 x 0.96 = 0.9984, and the result is
// still true.
bool gamepadZoom(Z3dCamera& camera, float left, float right)
{
    if (left > 0.f)
        zoom(camera, 1.f + 0.04f * left);
    if (right > 0.f)
        zoom(camera, 1.f - 0.04f * right);
    return left > 0.f || right > 0.f;
}

bool applyKey(int key, Z3dCamera& camera, const Z3dCamera& home, Switches& switches)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(camera, kZoomIn);
        return true;
    case Qt::Key_Minus:
        zoom(camera, kZoomOut);
        return true;
    case Qt::Key_A:
        pan(camera, -kPanKeyUnits, 0.f);
        return true;
    case Qt::Key_D:
        pan(camera, kPanKeyUnits, 0.f);
        return true;
    case Qt::Key_W:
        pan(camera, 0.f, kPanKeyUnits);
        return true;
    case Qt::Key_S:
        pan(camera, 0.f, -kPanKeyUnits);
        return true;
    case Qt::Key_F:
        switches.wireframe = !switches.wireframe;
        return true;
    case Qt::Key_L:
        switches.headlight = !switches.headlight;
        return true;
    case Qt::Key_R:
        // Restores the planes along with the pose; the switches stay as they are.
        camera = home;
        return true;
    case Qt::Key_Left:
        orbitCamera(camera, -kOrbitKeyDegrees, 0.f);
        return true;
    case Qt::Key_Right:
        orbitCamera(camera, kOrbitKeyDegrees, 0.f);
        return true;
    case Qt::Key_Up:
        orbitCamera(camera, 0.f, kOrbitKeyDegrees);
        return true;
    case Qt::Key_Down:
        orbitCamera(camera, 0.f, -kOrbitKeyDegrees);
        return true;
    default:
        return false;
    }
}

} // namespace Z3dCameraMath
