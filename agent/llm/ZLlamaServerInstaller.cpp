#include "ZLlamaServerInstaller.h"

#include "ZLlmClientLocal.h"
#include "ZLogging.h"
#include "ZNetworkAccess.h"
#include "ZServiceHosts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <sys/stat.h>

namespace {

const QStringList& serverNames()
{
    static const QStringList names{QStringLiteral("llama-server"), QStringLiteral("llama-server.exe")};
    return names;
}

QString findBelow(const QString& folder)
{
    QDirIterator it(folder, serverNames(), QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).absoluteFilePath() : QString();
}

// A relative entry name that stays inside its folder.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    }
    return !parts.isEmpty();
}

bool moveTree(const QString& from, const QString& to, QString* error)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(from).relativeFilePath(info.filePath());
        if (info.isDir())
            QDir(to).mkpath(relative);
        else
            files.append(relative);
    }
    for (const QString& relative : files) {
        const QString target = QDir(to).filePath(relative);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::rename(QDir(from).filePath(relative), target)) {
            *error = QStringLiteral("cannot place %1 in the server folder").arg(relative);
            return false;
        }
    }
    return true;
}

} // namespace

QString ZLlamaServerInstaller::findInServerDir()
{
    return findBelow(ZLlmClientLocal::serverBinDir());
}

bool ZLlamaServerInstaller::unpack(const QString& zipPath, const QString& folder, QString* error)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the archive cannot be read");
        return false;
    }
    // Staged beside the server folder (same file system), moved in at the end.
    QTemporaryDir staging(QDir(folder).absoluteFilePath(QStringLiteral("../.llama-server-staging-XXXXXX")));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot create a staging folder");
        return false;
    }
    QuaZipFile entry(&zip);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("the archive is damaged");
            return false;
        }
        const quint32 mode = info.externalAttr >> 16;
        if ((mode & S_IFMT) == S_IFLNK) {
            *error = QStringLiteral("the archive holds a symbolic link (%1)").arg(info.name);
            return false;
        }
        if (!isSafeEntryName(info.name)) {
            *error = QStringLiteral("the archive holds an unsafe name (%1)").arg(info.name);
            return false;
        }
        const QString target = QDir(staging.path()).filePath(info.name);
        if (info.name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        if (!entry.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("the archive is damaged (%1)").arg(info.name);
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write %1").arg(info.name);
            return false;
        }
        char buffer[65536];
        qint64 got = 0;
        while ((got = entry.read(buffer, sizeof buffer)) > 0) {
            if (out.write(buffer, got) != got) {
                *error = QStringLiteral("cannot write %1").arg(info.name);
                return false;
            }
        }
        const bool readFailed = got < 0 || entry.getZipError() != UNZ_OK;
        entry.close();
        if (readFailed || entry.getZipError() != UNZ_OK) {
            *error = QStringLiteral("the archive is damaged (%1)").arg(info.name);
            return false;
        }
        out.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("the archive is damaged");
        return false;
    }
    const QString server = findBelow(staging.path());
    if (server.isEmpty()) {
        *error = QStringLiteral("the archive holds no llama-server program");
        return false;
    }
    QFile(server).setPermissions(
        QFile(server).permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QDir().mkpath(folder);
    return moveTree(staging.path(), folder, error);
}

bool ZLlamaServerInstaller::ensure(const Status& status)
{
    QString found = findInServerDir();
    if (!found.isEmpty()) {
        QSettings().setValue(QStringLiteral("agent/llamaServerPath"), found);
        return true;
    }
    const QUrl url = ZServiceHosts::llamaServerArchiveUrl();
    const QString sha256 = ZServiceHosts::llamaServerArchiveSha256();
    const QUrl builtIn{QLatin1String(ZServiceHosts::LlamaServerArchiveUrl)};
    const bool onArchiveHost
        = url.scheme() == QLatin1String("https") && url.host().compare(builtIn.host(), Qt::CaseInsensitive) == 0;
    if (sha256.isEmpty() && !onArchiveHost) {
        qCWarning(lcUI).noquote() << "llama-server download refused: no checksum for" << zmLogSafeUrl(url);
        status(QStringLiteral("Failed: the server archive address is not on %1 and no checksum is set for it")
                   .arg(builtIn.host()));
        return false;
    }

    QTemporaryDir temp;
    const QString zipPath = temp.isValid() ? temp.filePath(QLatin1String(ZipFileName)) : QString();
    QFile file(zipPath);
    if (zipPath.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        status(QStringLiteral("Failed: cannot write zip to temp directory"));
        return false;
    }
    const ZNetworkAccess::Download download
        = ZNetworkAccess::downloadTo(url, &file, [&](qint64 received, qint64 total) {
              if (total >= 1)
                  status(QStringLiteral("Downloading llama-server %1%...").arg(received * 100 / total));
          });
    file.close();
    if (download.writeFailed) {
        QFile::remove(zipPath);
        status(QStringLiteral("Failed: cannot write zip to temp directory"));
        return false;
    }
    if (!download.ok) {
        QFile::remove(zipPath);
        status(QStringLiteral("Failed: ") + download.error);
        return false;
    }
    if (!sha256.isEmpty() && download.sha256 != sha256) {
        QFile::remove(zipPath);
        qCWarning(lcUI) << "llama-server download refused: checksum mismatch";
        status(QStringLiteral("Failed: the downloaded archive does not match its checksum"));
        return false;
    }
    status(QStringLiteral("Extracting llama-server..."));
    QString unpackError;
    const bool unpacked = unpack(zipPath, ZLlmClientLocal::serverBinDir(), &unpackError);
    QFile::remove(zipPath);
    if (!unpacked) {
        qCWarning(lcUI).noquote() << "llama-server archive refused:" << unpackError;
        status(QStringLiteral("Failed: ") + unpackError);
        return false;
    }
    found = findInServerDir();
    if (found.isEmpty()) {
        status(QStringLiteral("Failed: the archive holds no llama-server program"));
        return false;
    }
    QSettings().setValue(QStringLiteral("agent/llamaServerPath"), found);
    return true;
}
