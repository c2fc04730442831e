// Which items open a file or an address: the index keeps each item's target
// as the item stores it, which may be written with path variables, relative
// to the library's data folder, or through a link.
#include "ZItemRepository.h"

#include "ZDataRoot.h"
#include "ZLogging.h"
#include "ZPathVariables.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

bool isLocalPath(const QString& path)
{
    return !path.isEmpty() && !path.contains(QLatin1String("://")) && QDir::isAbsolutePath(path);
}

// The last part of a path as written, either separator counting.
QString lastPart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QString ZItemRepository::libraryIndexPath()
{
    if (ZM::dataRootRedirected())
        return libraryFolder(QString()).filePath(QStringLiteral("zm_db"));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(appData);
    return QDir(appData).filePath(QStringLiteral("zm_db"));
}

QString ZItemRepository::resolvedStoredTarget(const QString& stored)
{
    QString text = ZPathVariables::instance()->substitute(stored);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (url.isLocalFile())
            text = url.toLocalFile();
    }
    if (text.isEmpty() || text.contains(QLatin1String("://")) || text.contains(QLatin1String("${")))
        return text;
    if (QDir::isRelativePath(text)) {
        const bool board = text.right(3).toLower() == QLatin1String("env");
        text = QDir(ZM::dataRoot()).filePath((board ? QStringLiteral("env/") : QStringLiteral("itm/data/")) + text);
    }
    return QDir::cleanPath(text);
}

bool ZItemRepository::storedTargetOpens(const QString& stored, const QString& target)
{
    if (stored.isEmpty() || target.isEmpty())
        return false;
    if (stored == target)
        return true;
    const QString resolved = resolvedStoredTarget(stored);
    if (resolved == target)
        return true;
    if (!isLocalPath(resolved) || !isLocalPath(target))
        return false;
    if (resolved == QDir::cleanPath(target))
        return true;
    const QString a = QFileInfo(resolved).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(target).canonicalFilePath();
}

QHash<QString, QStringList> ZItemRepository::itemsOpening(const QStringList& targets) const
{
    QHash<QString, QStringList> found;
    // A stored target can open a local file only when it ends in that
    // file's name once resolved; one written with a variable may name any
    // part of the path, so those are resolved first.
    QHash<QString, QStringList> byLastPart;
    QSet<QString> wanted;
    for (const QString& target : targets) {
        if (target.isEmpty())
            continue;
        wanted.insert(target);
        if (isLocalPath(target))
            byLastPart[QFileInfo(target).fileName()].append(target);
    }
    if (wanted.isEmpty())
        return found;

    QSqlQuery rows(database());
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT filename, target FROM items WHERE target <> ''"))) {
        qCWarning(lcDb).noquote() << "itemsOpening:" << rows.lastError().text();
        return found;
    }
    const auto add = [&found](const QString& target, const QString& name) {
        QStringList& names = found[target];
        if (!names.contains(name))
            names.append(name);
    };
    while (rows.next()) {
        const QString name = rows.value(0).toString();
        const QString stored = rows.value(1).toString();
        if (wanted.contains(stored))
            add(stored, name);
        const bool variable = stored.contains(QLatin1String("${"));
        if (!variable && !stored.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
            && !byLastPart.contains(lastPart(stored)))
            continue;
        const QString resolved = resolvedStoredTarget(stored);
        if (resolved != stored && wanted.contains(resolved))
            add(resolved, name);
        for (const QString& target : byLastPart.value(QFileInfo(resolved).fileName())) {
            if (storedTargetOpens(stored, target))
                add(target, name);
        }
    }
    for (QStringList& names : found)
        names.sort();
    return found;
}
