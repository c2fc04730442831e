// Bytes from outside as patches: each input that reads as a JSON object is
// applied to a fixture library's item (patchItem), environment (patchEnv)
// and playlists (patchPlaylists). A refused patch must leave the file it
// addressed byte-identical; an accepted one is undone before the next input.
#include "ZEnvJsonApi.h"
#include "ZEnvironmentFile.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString g_itemPath;
QString g_envPath;
QByteArray g_itemBytes;
QByteArray g_envBytes;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void restore(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// The fixture library, written by the library's own writers into a fresh
// data root: one item with a picture, a decoration and an icon, one
// environment with placements, a route and a playlist.
void makeLibrary()
{
    const QString root = zmMakeFuzzRoot("patches") + QStringLiteral("/data");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QPainter(&picture).drawEllipse(4, 4, 40, 30);
    ZItem item;
    item.filename = QStringLiteral("fz");
    item.label = QStringLiteral("Fuzz");
    item.image = picture;
    item.hasImage = item.imageChanged = true;
    item.datatagValues.insert(
        QLatin1String(ZItemJsonApi::TitleFieldUuid), QVariantList{QStringLiteral("Title"), picture, picture, picture});
    item.settings.insert(QStringLiteral("customIcon"), picture);
    if (!item.saveToFile())
        std::abort();
    g_itemPath = QDir(root).filePath(QStringLiteral("itm/fz.itm"));

    ZEnvironmentFile env;
    ZItemPlacement placement;
    placement.filename = QStringLiteral("fz");
    env.placements = {placement, placement};
    ZPlaylistStruct playlist;
    playlist.itemOrder = {QStringLiteral("e1")};
    playlist.itemData.insert(QStringLiteral("e1"), {true, QStringLiteral("fz"), QTime(0, 0, 3)});
    env.header.playlists.insert(QStringLiteral("p1"), playlist);
    ZWaypointStruct route;
    route.waypointOrder = {QStringLiteral("w1")};
    env.header.routes.insert(QStringLiteral("r1"), route);
    g_envPath = QDir(root).filePath(QStringLiteral("env/board.env"));
    QDir().mkpath(QFileInfo(g_envPath).path());
    if (!ZEnvironmentFile::write(g_envPath, env.header, env.placements))
        std::abort();
    g_itemBytes = readAll(g_itemPath);
    g_envBytes = readAll(g_envPath);
}

void check(bool accepted, const QString& path, const QByteArray& original, const char* what)
{
    if (!accepted && readAll(path) != original)
        zmFuzzFail(what);
    if (accepted)
        restore(path, original);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    zmStartFuzzApplication<QGuiApplication>();
    makeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return 0;
    const QJsonObject patch = document.object();
    check(ZItemJsonApi::patchItem(QStringLiteral("fz"), patch), g_itemPath, g_itemBytes,
        "a refused item patch changed the item file");
    check(ZEnvJsonApi::patchEnv(QStringLiteral("board"), patch, QJsonObject()), g_envPath, g_envBytes,
        "a refused environment patch changed the file");
    check(ZEnvJsonApi::patchPlaylists(QStringLiteral("board"), patch, QJsonObject()), g_envPath, g_envBytes,
        "a refused playlists patch changed the file");
    // The same object as a base: checked as strictly.
    check(ZEnvJsonApi::patchPlaylists(QStringLiteral("board"), QJsonObject(), patch), g_envPath, g_envBytes,
        "a refused playlists base changed the file");
    return 0;
}
