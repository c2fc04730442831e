/*
 * Gets the picture for a link by reducing it to its scheme, asking the desktop look-up for the
 * icon and shrinking what comes back too large. Beside that stand two text parsers, which take the
 * path out of an icon reference and the program out of a command line; they work on their
 * arguments alone, apart from the file check of the one-argument command form.
 */
#include "ZProtocolIcon.h"

#include "ZProtocolIconXdg.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int MinIconSize = 16;
constexpr int MaxIconSize = 256;

} // namespace

QString ZProtocolIcon::cleanScheme(const QString& scheme)
{
    QString s = scheme.trimmed();
    const qsizetype link = s.indexOf(QLatin1String("://"));
    if (link >= 0)
        s = s.left(link);
    while (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

QImage ZProtocolIcon::iconForScheme(const QString& scheme, int size)
{
    const QString s = cleanScheme(scheme);
    if (s.isEmpty())
        return QImage();
    size = std::clamp(size, MinIconSize, MaxIconSize);
    QImage image = ZProtocolIconXdg::iconForScheme(s, size);
    // Only ever shrinks: at size 192 a 512 x 256 picture becomes 192 x 96, and a 48 x 48 one stays
    // as it is.
    if (!image.isNull() && (image.width() > size || image.height() > size))
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool ZProtocolIcon::parseDefaultIcon(const QString& text, QString* path, int* index, bool* isResource)
{
    // The outputs are reset first, so a false return leaves no values of an earlier call in them.
    if (path)
        path->clear();
    if (index)
        *index = 0;
    if (isResource)
        *isResource = false;
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (s.startsWith(QLatin1Char('@'))) {
        if (isResource)
            *isResource = true;
        // A resource reference is handed over whole, any comma and number included, and the index
        // stays 0.
        if (path)
            *path = s;
        return true;
    }
    int found = 0;
    const qsizetype comma = s.lastIndexOf(QLatin1Char(','));
    // A comma inside quotes belongs to the path: "a,b.ico" in quotes has no index, while the same
    // followed by ,3 has index 3.
    if (comma > 0 && comma > s.lastIndexOf(QLatin1Char('"'))) {
        bool ok = false;
        const int number = s.mid(comma + 1).trimmed().toInt(&ok, 10);
        // Without a number after it the comma is part of the name, so an unquoted a,b.ico stays
        // whole.
        if (ok) {
            found = number;
            s = s.left(comma).trimmed();
        }
    }
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    s = s.trimmed();
    if (s.isEmpty())
        return false;
    if (path)
        *path = s;
    if (index)
        *index = found;
    return true;
}

QString ZProtocolIcon::parseCommandExe(const QString& command)
{
    return parseCommandExe(command, [](const QString& candidate) { return QFileInfo(candidate).isFile(); });
}

QString ZProtocolIcon::parseCommandExe(const QString& command, const std::function<bool(const QString&)>& accept)
{
    const QString s = command.trimmed();
    if (s.isEmpty())
        return QString();
    if (s.startsWith(QLatin1Char('"'))) {
        const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
        if (close < 0)
            return QString();
        const QString candidate = s.mid(1, close - 1).trimmed();
        if (candidate.startsWith(QLatin1Char('%')))
            return QString();
        // The quotes already say where the program ends, so accept is not asked.
        return candidate;
    }
    const QStringList parts = s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first().startsWith(QLatin1Char('%')))
        return QString();
    QString candidate;
    QString firstExe;
    // Unquoted, a path with blanks cannot be told from its arguments, so the candidate grows word
    // by word until accept takes it: for C:\My Apps\a.exe %1 first C:\My, then C:\My Apps\a.exe.
    // Runs of blanks are joined again as one space.
    for (const QString& part : parts) {
        candidate = candidate.isEmpty() ? part : candidate + QLatin1Char(' ') + part;
        if (accept && accept(candidate))
            return candidate;
        if (firstExe.isEmpty() && candidate.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            firstExe = candidate;
    }
    // With nothing accepted, the shortest candidate ending in .exe is the best guess, then the
    // first word.
    return firstExe.isEmpty() ? parts.first() : firstExe;
}
