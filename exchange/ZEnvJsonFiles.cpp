// Reading and writing environment files by name, backgrounds copied into
// the library, and the opaque round-trip data kept inside an environment.
#include "ZEnvJsonApi.h"

#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZEnvJsonInternal.h"
#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZPathUtils.h"
#include "ZPictureReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace {

// The most bytes a background download may have.
constexpr qint64 MaxBackgroundBytes = 64 * 1024 * 1024;
// The edge a downloaded picture is decoded at to tell that it is one.
constexpr int ProbeEdge = 64;
constexpr int LastNumberedName = 998;

bool copyInto(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    // Written under a temporary name and renamed, so a failed copy never
    // leaves half a picture in the library.
    return writeFileAtomically(
        destination, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); });
}

} // namespace

namespace ZEnvJson {

QString envBaseName(const QString& name)
{
    return name.endsWith(QLatin1String(".env")) ? QFileInfo(name).completeBaseName() : name;
}

QDir dataSubdir(const QString& sub)
{
    return QDir(libraryFolder(sub).absolutePath());
}

QString envPath(const QString& base)
{
    if (!ZPathUtils::isSafeFileName(base)) {
        qCWarning(lcFileIO) << "refusing environment name" << base << "— not a safe file name";
        return QString();
    }
    return dataSubdir(QStringLiteral("env")).filePath(base + QStringLiteral(".env"));
}

bool readEnvPath(const QString& path, EnvFileData& data)
{
    if (path.isEmpty())
        return false;
    std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(path);
    if (!file)
        return false;
    data = std::move(*file);
    return true;
}

bool readEnvNamed(const QString& base, EnvFileData& data)
{
    return readEnvPath(envPath(base), data);
}

bool saveEnvPath(const QString& path, const EnvFileData& data)
{
    QString error;
    if (ZEnvironmentFile::write(path, data.header, data.placements, &error))
        return true;
    qCWarning(lcFileIO) << "saveEnvFile: could not write" << path << error << "— original left untouched";
    return false;
}

bool writeEnvNamed(const QString& base, const EnvFileData& data)
{
    const QString path = envPath(base);
    return !path.isEmpty() && saveEnvPath(path, data);
}

bool isItemEntry(const QList<QVariant>& values)
{
    return values.size() >= 2 && values.at(0).toBool();
}

} // namespace ZEnvJson

using namespace ZEnvJson;

QString ZEnvJsonApi::importBackground(const QString& imagePath)
{
    const QDir folder = dataSubdir(QStringLiteral("env"));
    const QFileInfo source(QDir::isRelativePath(imagePath) ? folder.filePath(imagePath) : imagePath);
    if (imagePath.isEmpty() || !source.isFile())
        return QString();
    if (QFileInfo(source.absolutePath()).canonicalFilePath() == QFileInfo(folder.path()).canonicalFilePath())
        return source.fileName();
    const QString own = source.fileName();
    if (!ZPathUtils::isSafeFileName(own))
        return QString();
    for (int n = 1; n <= LastNumberedName; ++n) {
        const QString name = n == 1 ? own : ZPathUtils::numberedFileName(own, n);
        if (!ZPathUtils::isSafeFileName(name))
            return QString();
        const QString target = folder.filePath(name);
        if (!QFileInfo::exists(target))
            return copyInto(source.absoluteFilePath(), target) ? name : QString();
        if (ZPathUtils::sameFileContent(source.absoluteFilePath(), target))
            return name;
    }
    return QString();
}

bool ZEnvJsonApi::setEnvBgFromFile(const QString& env, const QString& imagePath, const QJsonObject& base)
{
    // Checked before the picture is copied, so an unsafe name writes nothing.
    if (envPath(envBaseName(env)).isEmpty())
        return false;
    const QString name = importBackground(imagePath);
    if (name.isEmpty())
        return false;
    return patchEnv(envBaseName(env), QJsonObject{{QStringLiteral("bgFilename"), name}}, base);
}

bool ZEnvJsonApi::setEnvBgFromUrl(const QString& env, const QString& url, const QJsonObject& base)
{
    const QString baseName = envBaseName(env);
    if (envPath(baseName).isEmpty())
        return false;
    const QUrl address(url, QUrl::TolerantMode);
    const ZNetworkAccess::Reply reply = ZNetworkAccess::fetch(address, MaxBackgroundBytes);
    // Only a picture becomes a background: a page or an error text that an
    // address answers with is never copied into the library. Decoded small
    // to tell; the board reads it at the size it shows.
    if (!reply.ok || reply.body.isEmpty()
        || ZPictureReader::readBytes(reply.body, {.fitEdge = ProbeEdge}).image.isNull())
        return false;
    QString suffix = QFileInfo(address.fileName(QUrl::FullyDecoded)).suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("jpg");
    const QString fileName = QStringLiteral("%1_bg.%2").arg(baseName, suffix);
    if (!ZPathUtils::isSafeFileName(fileName))
        return false;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    QFile file(scratch.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(reply.body) != reply.body.size())
        return false;
    file.close();
    return setEnvBgFromFile(env, file.fileName(), base);
}

QByteArray ZEnvJsonApi::loadRoundTrip(const QString& env, const QString& key)
{
    EnvFileData data;
    if (!readEnvNamed(envBaseName(env), data))
        return QByteArray();
    return data.header.roundTrip.value(key);
}

bool ZEnvJsonApi::saveRoundTrip(const QString& env, const QString& key, const QByteArray& bytes)
{
    const QString base = envBaseName(env);
    EnvFileData data;
    // A damaged file would lose what could not be read.
    if (!readEnvNamed(base, data) || data.damaged)
        return false;
    if (bytes.isEmpty())
        data.header.roundTrip.remove(key);
    else
        data.header.roundTrip.insert(key, bytes);
    return writeEnvNamed(base, data);
}
