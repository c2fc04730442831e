/*
 * Decides which names may become files, and which board snapshot or background file a write may
 * start from. Board names lose their ".env" first, then pass the same test as other new names,
 * which builds on isUsableItemName. The helpers keep no state; boardBase and the file checks read
 * the disk at each call, so an answer holds only for that moment.
 */
#include "ZAgentCreationCommon.h"

#include "ZAgentDispatcher.h"
#include "ZAgentPicture.h"
#include "ZAgentVerbHandlers.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace {

// Pairs the file name with its instance number, so two placements of one item on a board stay two
// keys.
QSet<QPair<QString, int>> placementKeys(const QJsonArray& items)
{
    QSet<QPair<QString, int>> keys;
    const QList<int> instances = ZEnvJsonApi::placementInstances(items);
    for (int i = 0; i < items.size(); ++i)
        keys.insert({items.at(i).toObject().value(QStringLiteral("filename")).toString(), instances.value(i)});
    return keys;
}

} // namespace

QString ZAgentCreation::envBaseName(const QString& env)
{
    return env.endsWith(QLatin1String(".env")) ? env.chopped(4) : env;
}

bool ZAgentCreation::isUsableEnvName(const QString& env)
{
    return isUsableNewName(envBaseName(env));
}

bool ZAgentCreation::isUsableNewName(const QString& name)
{
    return !name.endsWith(QLatin1String(".itm"), Qt::CaseInsensitive) && ZAgentVerbs::isUsableItemName(name);
}

bool ZAgentCreation::itemFileExists(const QString& name)
{
    if (!ZAgentVerbs::isUsableItemName(name))
        return false;
    const QString base = name.endsWith(QLatin1String(".itm")) ? name.chopped(4) : name;
    return QFileInfo(libraryFolder(QStringLiteral("itm")).filePath(base + QStringLiteral(".itm"))).isFile();
}

QJsonObject ZAgentCreation::boardBase(const QString& env, const QJsonObject& context)
{
    const QString name = envBaseName(env);
    if (name.isEmpty() || contextEnvName(context) != name)
        return {};
    const QJsonObject base = context.value(QStringLiteral("env")).toObject();
    const QJsonObject onDisk = ZEnvJsonApi::loadEnv(name);
    const QSet<QPair<QString, int>> held = placementKeys(base.value(QStringLiteral("items")).toArray());
    // One placement on disk that the context lacks is enough to reject the snapshot. Extra
    // placements in the context do no harm, so the test runs in this direction only.
    for (const auto& key : placementKeys(onDisk.value(QStringLiteral("items")).toArray())) {
        if (!held.contains(key))
            return {};
    }
    return base;
}

QString ZAgentCreation::backgroundSource(const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).isAbsolute())
        return ZAgentPicture::isRegularLocalFile(path) ? path : QString();
    if (!ZPathUtils::isSafeFileName(path))
        return QString();
    const QString inside = libraryFolder(QStringLiteral("env")).absoluteFilePath(path);
    return ZAgentPicture::isRegularLocalFile(inside) ? inside : QString();
}
