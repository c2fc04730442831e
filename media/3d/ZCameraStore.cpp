/*
 * Stores camera poses in the viewer's settings and turns them to and from the map callers pass
 * around. Files and the shared fallback use the same two helpers and differ only in the group
 * name. The settings and the map name their values differently ("qw" and "d" against "ow" and
 * "dist"), so neither can be read as the other.
 */
#include "ZCameraStore.h"

#include "ZViewerCommons.h"

#include <QSettings>

namespace {

void writeGroup(const QString& group, const Z3dCamera& camera)
{
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("Zelmor3d"));
    settings.beginGroup(group);
    settings.setValue("qw", camera.orientation.scalar());
    settings.setValue("qx", camera.orientation.x());
    settings.setValue("qy", camera.orientation.y());
    settings.setValue("qz", camera.orientation.z());
    settings.setValue("d", camera.distance);
    settings.setValue("tx", camera.target.x());
    settings.setValue("ty", camera.target.y());
    settings.setValue("tz", camera.target.z());
    settings.endGroup();
}

ZCameraStore::Result readGroup(const QString& group)
{
    ZCameraStore::Result result;
    QSettings settings(QStringLiteral("Zelmor"), QStringLiteral("Zelmor3d"));
    settings.beginGroup(group);
    // The distance marks a stored camera: without it the group counts as empty, whatever else it
    // holds.
    if (!settings.contains("d"))
        return result;
    // Stored numbers need not have length 1, which a rotation needs: (1, 1, 0, 0) becomes about
    // (0.707, 0.707, 0, 0).
    result.camera.orientation = QQuaternion(settings.value("qw", 1.f).toFloat(), settings.value("qx", 0.f).toFloat(),
        settings.value("qy", 0.f).toFloat(), settings.value("qz", 0.f).toFloat())
                                    .normalized();
    result.camera.distance = settings.value("d", 5.f).toFloat();
    result.camera.target = QVector3D(
        settings.value("tx", 0.f).toFloat(), settings.value("ty", 0.f).toFloat(), settings.value("tz", 0.f).toFloat());
    result.found = true;
    return result;
}

} // namespace

void ZCameraStore::saveForFile(const Z3dCamera& camera, const QString& path)
{
    const QString key = fileFingerprint(path);
    // An empty key would write the values outside any group, where each file without a fingerprint
    // would overwrite the last one's.
    if (!key.isEmpty())
        writeGroup(key, camera);
}

void ZCameraStore::saveGlobal(const Z3dCamera& camera)
{
    writeGroup(globalGroup(), camera);
}

ZCameraStore::Result ZCameraStore::loadForFile(const QString& path)
{
    const QString key = fileFingerprint(path);
    if (key.isEmpty())
        return {};
    return readGroup(key);
}

ZCameraStore::Result ZCameraStore::loadGlobal()
{
    return readGroup(globalGroup());
}

namespace Z3dViewState {

QVariantMap fromCamera(const Z3dCamera& camera)
{
    return {{"tx", camera.target.x()}, {"ty", camera.target.y()}, {"tz", camera.target.z()},
        {"ow", camera.orientation.scalar()}, {"ox", camera.orientation.x()}, {"oy", camera.orientation.y()},
        {"oz", camera.orientation.z()}, {"dist", camera.distance}};
}

Z3dCamera applyTo(const Z3dCamera& base, const QVariantMap& state)
{
    auto value = [&](const char* key) { return state.value(QLatin1String(key), 0.f).toFloat(); };
    Z3dCamera camera = base;
    // Unlike readGroup this does not normalise, and a map without these keys gives a zero
    // quaternion and distance 0, so placeCamera comes here only with a non-empty map.
    camera.orientation = QQuaternion(value("ow"), value("ox"), value("oy"), value("oz"));
    camera.distance = value("dist");
    camera.target = QVector3D(value("tx"), value("ty"), value("tz"));
    return camera;
}

Z3dCamera withPose(const Z3dCamera& base, const Z3dCamera& stored)
{
    Z3dCamera camera = base;
    camera.orientation = stored.orientation;
    camera.distance = stored.distance;
    camera.target = stored.target;
    return camera;
}

} // namespace Z3dViewState
