/*
 * Static helpers that rewrite stored paths for mounted volumes, compare files and judge names and
 * paths; they share no state but constants built on first use. The text checks look at the string
 * alone, while sameFileContent, isInsideFolder and fileInsideFolder read the disk, so their answer
 * holds for the moment of the call. fileInsideFolder resolves a path first and leaves the
 * containment decision to isInsideFolder.
 */
#include "ZPathUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QRegularExpression& absolutePathPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:^|[\s"'=,;(])(?:[A-Za-z]:[\\/]|\\\\[^\\\s]|//[^/\s]|~/|/[^\s/"']+/))"));
    return pattern;
}

QByteArray sha1Of(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

} // namespace

ZPathUtils::LinkedPath ZPathUtils::normalizeLinkedPath(const QString& path)
{
    static const QString volumes = QStringLiteral("/Volumes");
    // The last "/Volumes" wins: "/Volumes/A/Volumes/B/c" gives "/Volumes/B/c".
    if (path.startsWith(volumes))
        return {path.mid(path.lastIndexOf(volumes)), true};
    return {path, false};
}

QString ZPathUtils::resolveStoredPath(const QString& stored, bool isMount)
{
    if (isMount && !stored.startsWith(QLatin1String("${"))) {
        QString rest = stored;
        // Drops the first component only: "/mnt/Disk/a" becomes "/Volumes/Disk/a".
        rest.remove(QRegularExpression(QStringLiteral(R"(^[/\\][^/\\]+)")));
        return QStringLiteral("/Volumes") + rest;
    }
    return stored;
}

bool ZPathUtils::containsAbsolutePath(const QString& text)
{
    return absolutePathPattern().match(text).hasMatch();
}

bool ZPathUtils::sameFileContent(const QString& a, const QString& b)
{
    // Spares the hashing when sizes differ. Two missing files both report size 0 and pass here,
    // but then fail to open, so they do not count as equal.
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return sha1Of(fa) == sha1Of(fb);
}

QString ZPathUtils::numberedFileName(const QString& name, int n)
{
    // Plain concatenation: a name may itself hold "%1" or "%%", which chained
    // arg() calls would substitute into.
    const QString number = QLatin1Char('_') + QString::number(n);
    // "a.tar.gz" with 2 gives "a.tar_2.gz". A dot at position 0 starts no extension, so ".conf"
    // gives ".conf_2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 1)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

bool ZPathUtils::isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    if (name.contains(QLatin1String("..")) || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 32)
            return false;
    }
    // Only the part before the first dot counts, in upper case: "con.tar.gz" is refused as "CON".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList reserved = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        return names;
    }();
    return !reserved.contains(stem);
}

bool ZPathUtils::isRemoteUrl(const QString& target)
{
    return target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"))
        || target.startsWith(QLatin1String("rtsp://"));
}

bool ZPathUtils::isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || path.contains(QChar(0)) || folder.contains(QChar(0)))
        return false;
    // `given` keeps links as they are named, `root` has them followed. Both are needed, since a
    // path that does not exist has no canonical form and can only be compared by name.
    const QString given = QDir::cleanPath(QDir(folder).absolutePath());
    const QString root = QFileInfo(given).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const auto under = [](const QString& p, const QString& r) {
        // The added slash keeps "/lib2/a" from counting as inside "/lib"; the root "/" already
        // ends in one.
        return p == r || p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
    };
    const QString clean = QDir::cleanPath(QDir(given).absoluteFilePath(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty())
        return under(canonical, root);
    // Nothing there to read: judged by the name, whose existing part must
    // not lead out either.
    if (!under(clean, given) && !under(clean, root))
        return false;
    // Climbs to the nearest ancestor that exists. For "/lib/pics/new/a.png" with only "/lib/pics"
    // present, that is "/lib/pics", whose links are then followed and compared with `root`.
    QString existing = QFileInfo(clean).absolutePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    const QString reached = QFileInfo(existing).canonicalFilePath();
    return reached.isEmpty() || under(reached, root);
}

QString ZPathUtils::fileInsideFolder(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty() || path.contains(QChar(0)) || folder.contains(QChar(0)))
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString joined = QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
    const QString canonical = QFileInfo(joined).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || canonical == root || !isInsideFolder(canonical, root))
        return QString();
    // The resolved path that was tested is returned, not the text that was passed in.
    return canonical;
}
