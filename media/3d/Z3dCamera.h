#pragma once

#include <QQuaternion>
#include <QVector3D>

// An orbit camera: the eye sits at target + orientation applied to
// (0, 0, distance) and looks at the target. A plain value copied whole.
struct Z3dCamera
{
    QVector3D target{0.f, 0.f, 0.f};
    QQuaternion orientation;
    float distance = 5.f;
    // Vertical field of view in degrees.
    float fov = 45.f;
    float nearPlane = 0.01f;
    float farPlane = 1000.f;

    QVector3D eye() const { return target + orientation.rotatedVector(QVector3D(0.f, 0.f, distance)); }
    QVector3D up() const { return orientation.rotatedVector(QVector3D(0.f, 1.f, 0.f)); }
    QVector3D right() const { return orientation.rotatedVector(QVector3D(1.f, 0.f, 0.f)); }

    bool operator==(const Z3dCamera& o) const = default;
};

// The camera moves of the 3D view, free of widgets so they can be checked
// alone. Any thread; each works on the camera it is given.
namespace Z3dCameraMath {

inline constexpr float kZoomIn = 0.85f;
inline constexpr float kZoomOut = 1.1764705f;

// The fitted home view of a model of this bounding radius (0 or less counts
// as 1): 25 degrees from above, the sphere filling the field with a quarter
// to spare.
Z3dCamera homeCamera(float radius);

// Yaw about the world's up axis, then pitch about the camera's right axis, in
// degrees; the pitch is not limited.
void orbitCamera(Z3dCamera& camera, float yawDegrees, float pitchDegrees);
// One pan unit moves the target by distance x 0.0012.
void pan(Z3dCamera& camera, float x, float y);
// Multiplies the distance, kept within 2 x nearPlane and 0.5 x farPlane.
void zoom(Z3dCamera& camera, float factor);
// Zoom steps of the vertical wheel delta (120 per notch); less than a
// notch does nothing.
void wheel(Z3dCamera& camera, int angleDeltaY);

void gamepadOrbit(Z3dCamera& camera, float x, float y);
void gamepadPan(Z3dCamera& camera, float x, float y);
// True when a trigger was pressed (the camera changed).
bool gamepadZoom(Z3dCamera& camera, float left, float right);

// The view's switches a key may flip.
struct Switches
{
    bool wireframe = false;
    bool headlight = false;
};

// Applies the view's key (Qt::Key code, modifiers ignored); false for a key
// the view does not use, which then goes on to the host window.
bool applyKey(int key, Z3dCamera& camera, const Z3dCamera& home, Switches& switches);

} // namespace Z3dCameraMath
