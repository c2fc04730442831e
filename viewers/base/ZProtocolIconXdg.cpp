/*
 * Finds the icon of the program that opens a scheme, in a chain: xdg-mime names the desktop file,
 * the data directories are searched for it, its Icon value is read, and that value is loaded as a
 * path or a theme name. A step that fails returns an empty value, which the next step takes as
 * nothing found, so the chain ends in a null image. No result is kept between calls, and the
 * calling thread waits while xdg-mime runs.
 */
#include "ZProtocolIconXdg.h"

#include "ZLogging.h"
#include "ZPictureReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

QImage readImage(const QString& path, int size)
{
    // An icon's file is named by a desktop file any program may have
    // written: it is read at the size shown, and a drawing is drawn with
    // nothing it names from outside itself.
    ZPictureReader::Options options;
    options.fitEdge = size;
    options.drawingFillsFit = true;
    return ZPictureReader::readFile(path, options).image;
}

// The hicolor icon of `name` whose size is the smallest at or above `size`,
// else the largest; a scalable one when no fixed size exists.
QString hicolorIcon(const QString& name, int size)
{
    QString best;
    int bestSize = 0;
    QString scalable;
    static const QRegularExpression sizeDir(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QStringList dirs = ZProtocolIconXdg::dataDirs();
    for (const QString& dir : dirs) {
        const QDir theme(dir + QStringLiteral("/icons/hicolor"));
        if (!theme.exists())
            continue;
        const QStringList sizes = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : sizes) {
            const QString png = theme.filePath(entry + QStringLiteral("/apps/") + name + QStringLiteral(".png"));
            if (entry == QLatin1String("scalable")) {
                const QString svg = theme.filePath(entry + QStringLiteral("/apps/") + name + QStringLiteral(".svg"));
                // The first drawing found stays, so an earlier data directory wins over a later
                // one.
                if (scalable.isEmpty() && QFileInfo::exists(svg))
                    scalable = svg;
                continue;
            }
            const QRegularExpressionMatch match = sizeDir.match(entry);
            if (!match.hasMatch() || !QFileInfo::exists(png))
                continue;
            const int n = match.captured(1).toInt();
            // Works in whatever order the sizes come. For size 48 and entries 32, 128, 64, 256: 32
            // is taken as the first, 128 replaces it because it is large enough, 64 replaces that
            // as the closer one, and 256 loses. Equal sizes do not replace each other, so the
            // earlier data directory keeps its icon.
            const bool better = best.isEmpty() || (n >= size && (bestSize < size || n < bestSize))
                || (n < size && bestSize < size && n > bestSize);
            if (better) {
                best = png;
                bestSize = n;
            }
        }
    }
    // A drawing is preferred to a fixed icon that would be too small: for size 192, with a 48
    // pixel file and a drawing, the drawing is returned; without the drawing, the 48 pixel file.
    if (!best.isEmpty() && (bestSize >= size || scalable.isEmpty()))
        return best;
    return scalable.isEmpty() ? best : scalable;
}

} // namespace

// The order is the precedence: the user's own directory comes first, then the system's as listed,
// and the searches below stop at or favour the earlier match. An unset variable and an empty one
// both get the default.
QStringList ZProtocolIconXdg::dataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs.append(home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    const QStringList parts = system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // A directory named twice keeps its first place and is searched once.
        if (!dirs.contains(part))
            dirs.append(part);
    }
    return dirs;
}

bool ZProtocolIconXdg::isValidScheme(const QString& scheme)
{
    // One letter and up to 63 more characters, 64 in all. The end is \z because $ would also match
    // before a closing line break.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]{0,63}\\z"));
    return pattern.match(scheme).hasMatch();
}

QString ZProtocolIconXdg::defaultHandler(const QString& scheme)
{
    // The scheme becomes part of an argument for another program, so anything but a plain scheme,
    // a whole link or an empty text included, stops here before a process is started.
    if (!isValidScheme(scheme))
        return QString();
    QProcess query;
    // Error messages stay out of the output that is read as the id below.
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme.toLower()});
    // Each wait has its own limit, so the thread can be held for longer than one QueryTimeoutMs.
    if (!query.waitForStarted(QueryTimeoutMs))
        return QString();
    if (!query.waitForFinished(QueryTimeoutMs)) {
        qCWarning(lcUI).noquote() << "xdg-mime did not answer within" << QueryTimeoutMs << "ms for" << scheme;
        query.kill();
        // Waits for the killed process to be gone, as the QProcess is destroyed on return and
        // should not be still running then.
        query.waitForFinished(QueryTimeoutMs);
        return QString();
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return QString();
    // Only the first line counts. With no default program set the output is empty, which the check
    // below turns into no handler.
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
    // A desktop file id is one file name ending in ".desktop".
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return QString();
    return id;
}

QString ZProtocolIconXdg::findDesktopFile(const QString& desktopId)
{
    // Empty is what defaultHandler returns on failure. A slash could lead out of the applications
    // directories.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return QString();
    const QStringList dirs = dataDirs();
    for (const QString& dir : dirs) {
        const QString direct = dir + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo(direct).isFile())
            return direct;
        // "vendor-app.desktop" may also stand for applications/vendor/app.desktop.
        QString nested = desktopId;
        // Dashes turn into slashes from the left, one a round: a-b-c.desktop is tried as
        // a/b-c.desktop, then as a/b/c.desktop. The loop ends when no dash is left or the name
        // begins with one. All forms are tried in one data directory before the next.
        for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash > 0; dash = nested.indexOf(QLatin1Char('-'))) {
            nested[dash] = QLatin1Char('/');
            const QString candidate = dir + QStringLiteral("/applications/") + nested;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return QString();
}

QString ZProtocolIconXdg::desktopEntryValue(const QByteArray& content, const QString& key)
{
    // Bounded here as well as in iconForScheme, so content from any other caller is held to the
    // same limit.
    const QByteArray bounded = content.left(MaxDesktopFileBytes);
    const QStringList lines = QString::fromUtf8(bounded).split(QLatin1Char('\n'));
    bool inEntry = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Other groups may hold the same keys, an action its own Icon for instance, so each
            // heading switches the reading on or off.
            inEntry = trimmed == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        // The whole key must match, so Icon does not take a translated Icon[de]. The first match
        // wins, and since the line is split at its first equals sign the value may contain more of
        // them.
        if (trimmed.left(equals).trimmed() == key)
            return unescapeValue(trimmed.mid(equals + 1).trimmed());
    }
    return QString();
}

QImage ZProtocolIconXdg::loadIcon(const QString& iconValue, int size)
{
    const QString value = iconValue.trimmed();
    if (value.isEmpty())
        return QImage();
    // An absolute path is final: when the file is missing, no theme is searched for it.
    if (QDir::isAbsolutePath(value))
        return QFileInfo(value).isFile() ? readImage(value, size) : QImage();
    // A theme name is one file name; anything else is no icon.
    if (value.contains(QLatin1Char('/')) || value.startsWith(QLatin1Char('.')))
        return QImage();
    const QString themed = hicolorIcon(value, size);
    // The first file found decides, here and in pixmaps below: if it cannot be read, the later
    // places are not tried.
    if (!themed.isEmpty())
        return readImage(themed, size);
    const QStringList dirs = dataDirs();
    for (const QString& dir : dirs) {
        for (const char* suffix : {".png", ".svg", ".xpm"}) {
            const QString path = dir + QStringLiteral("/pixmaps/") + value + QLatin1String(suffix);
            if (QFileInfo(path).isFile())
                return readImage(path, size);
        }
    }
    // The last resort is the theme Qt itself uses. It yields a pixmap, which ties this function to
    // the GUI thread.
    const QIcon icon = QIcon::fromTheme(value);
    if (!icon.isNull())
        return icon.pixmap(size, size).toImage();
    return QImage();
}

QImage ZProtocolIconXdg::iconForScheme(const QString& scheme, int size)
{
    const QString desktopFile = findDesktopFile(defaultHandler(scheme));
    if (desktopFile.isEmpty())
        return QImage();
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // A desktop file without an Icon key gives an empty value, for which loadIcon returns a null
    // image.
    return loadIcon(desktopEntryValue(file.read(MaxDesktopFileBytes), QStringLiteral("Icon")), size);
}

QString ZProtocolIconXdg::unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        // Takes the escaped character along with its backslash, so it is not looked at again: two
        // backslashes and an n give one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        default:
            // An unknown escape is kept as written, backslash included.
            out.append(c);
            out.append(next);
        }
    }
    return out;
}
