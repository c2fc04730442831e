#pragma once

#include "Z3dCamera.h"

#include <QString>
#include <QVariantMap>

// One remembered camera per model file (keyed by the file's fingerprint) and
// one shared fallback camera, in the 3D viewer's settings ("Zelmor",
// "Zelmor3d"). GUI thread only.
class ZCameraStore
{
public:
    struct Result
    {
        Z3dCamera camera;
        bool found = false;
    };

    ZCameraStore() = delete;

    // Nothing when the file cannot be fingerprinted.
    static void saveForFile(const Z3dCamera& camera, const QString& path);
    static void saveGlobal(const Z3dCamera& camera);
    // Target, orientation (normalised) and distance of the stored camera over
    // the defaults; found is false when nothing is stored.
    static Result loadForFile(const QString& path);
    static Result loadGlobal();

    static QString globalGroup() { return QStringLiteral("__global__"); }
};

// The eight-value view state that callers pass around for a camera: "tx",
// "ty", "tz", "ow", "ox", "oy", "oz", "dist".
namespace Z3dViewState {

QVariantMap fromCamera(const Z3dCamera& camera);
// base with target, orientation (as given) and distance from the map; a
// missing key gives 0.
Z3dCamera applyTo(const Z3dCamera& base, const QVariantMap& state);
// base with target, orientation and distance of stored.
Z3dCamera withPose(const Z3dCamera& base, const Z3dCamera& stored);

} // namespace Z3dViewState
