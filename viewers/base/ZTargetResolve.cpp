/*
 * Turns an item's stored target text into a URL and picks the viewer for it. Path variables are
 * substituted first; file-like types then become a local path, either resolved as a link or placed
 * in a library folder, while web targets keep their address and may gain a start and end time in
 * the query. viewerFor decides by target type, then by the URL's suffix where the type alone is
 * not enough. dataFileName looks at the raw target instead, before substitution.
 */
#include "ZTargetResolve.h"

#include "ZDataRoot.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZServiceHosts.h"
#include "ZTargetAddress.h"
#include "ZViewerCommons.h"
#include "ZWebVideo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

namespace {

const QString& playlistMarker()
{
    static const QString marker = QStringLiteral("playlist?list=");
    return marker;
}

QString substituted(const QString& text)
{
    return ZPathVariables::instance()->substitute(text);
}

void replaceQueryItem(QUrlQuery& query, const QString& key, const QString& value)
{
    // Adding alone would append a second pair beside one the address already has.
    query.removeQueryItem(key);
    query.addQueryItem(key, value);
}

} // namespace

bool ZTargetResolve::isFileLikeType(const QString& targetType)
{
    return targetType == QLatin1String("file") || targetType == QLatin1String("document/e-book")
        || targetType == QLatin1String("media (audio/video)") || targetType == QLatin1String("3d model");
}

bool ZTargetResolve::endsInEnv(const QString& text)
{
    return text.right(3).toLower() == QLatin1String("env");
}

bool ZTargetResolve::isSingleVideoSiteAddress(const QString& text)
{
    // Tested first, so a playlist is refused whatever prefix it starts with.
    if (text.contains(playlistMarker()))
        return false;
    const QStringList prefixes = ZServiceHosts::videoSitePrefixes();
    for (const QString& prefix : prefixes) {
        if (text.startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QUrl ZTargetResolve::url(const QString& target, const QString& targetType, const QHash<QString, QVariant>& settings)
{
    const QString t = substituted(target);
    if (isFileLikeType(targetType)) {
        // Judged after substitution: a target ending in env belongs in the env folder, another,
        // such as a.pdf, in itm/data.
        const QString folderName = endsInEnv(t) ? QStringLiteral("env") : QStringLiteral("itm/data");
        const QDir root(ZM::dataRoot());
        const QString folderPath = root.absoluteFilePath(folderName);
        // A folder that cannot be made shows where the file is opened.
        QDir().mkpath(folderPath);
        if (settings.value(QStringLiteral("isLink")).toBool()) {
            const bool isMount = settings.value(QStringLiteral("isMount")).toBool();
            return QUrl::fromLocalFile(ZPathUtils::resolveStoredPath(t, isMount));
        }
        // absoluteFilePath leaves an already absolute target as it is, so the folder counts only
        // for relative ones.
        return QUrl::fromLocalFile(QDir(folderPath).absoluteFilePath(t));
    }
    if (targetType != QLatin1String("website/webvideo"))
        return QUrl();

    QUrl u(t, QUrl::TolerantMode);
    const auto [start, stop] = mediaClipRange(settings);
    // The query takes whole seconds: the start is rounded down and the stop up, so rounding cuts
    // nothing off the clip. 90500 to 95200 ms gives t=90 and end=96. Returning here lets the clip
    // win over a captured position.
    if ((start > 0 || stop > 0) && isSingleVideoSiteAddress(t)) {
        QUrlQuery query(u);
        if (start > 0)
            replaceQueryItem(query, QStringLiteral("t"), QString::number(start / 1000));
        if (stop > 0)
            replaceQueryItem(query, QStringLiteral("end"), QString::number((stop + 999) / 1000));
        u.setQuery(query);
        return u;
    }
    if (settings.value(QStringLiteral("useThumbPosition")).toBool()) {
        const QVariantMap state = settings.value(QStringLiteral("thumbState")).toMap();
        const auto found = state.constFind(QStringLiteral("youtubeStartSec"));
        if (found != state.constEnd()) {
            QUrlQuery query(u);
            replaceQueryItem(query, QStringLiteral("t"), QString::number(found->toLongLong()));
            u.setQuery(query);
        }
    }
    return u;
}

QString ZTargetResolve::dataFileName(
    const QString& target, const QString& targetType, const QHash<QString, QVariant>& settings)
{
    if (!isFileLikeType(targetType) || target.isEmpty())
        return QString();
    if (settings.value(QStringLiteral("isLink")).toBool())
        return QString();
    // Only a plain relative name counts; a variable could expand to another place, and env targets
    // are kept in another folder.
    if (target.contains(QLatin1String("${")) || endsInEnv(target) || !QDir::isRelativePath(target)
        || ZPathUtils::containsAbsolutePath(target))
        return QString();
    return target;
}

bool ZTargetResolve::isRemoteUrl(const QString& target)
{
    return ZPathUtils::isRemoteUrl(target);
}

QStringList ZTargetResolve::arguments(const QHash<QString, QVariant>& settings)
{
    const QString text = settings.value(QStringLiteral("inputParameters")).toString();
    if (text.isEmpty())
        return QStringList();
    // Substituted before the split, so quotes in the text must surround a variable whose value has
    // spaces, or it becomes several arguments.
    return QProcess::splitCommand(substituted(text));
}

QString ZTargetResolve::customScheme(const QString& target)
{
    return ZTargetAddress::customScheme(target);
}

QString ZTargetResolve::faviconUrl(const QString& target)
{
    return ZTargetAddress::faviconUrl(target);
}

ZTargetRoute::Viewer ZTargetRoute::viewerFor(const QString& targetType, const QUrl& url)
{
    if (targetType == QLatin1String("3d model"))
        return Model3d;
    if (targetType == QLatin1String("document/e-book")) {
        // A URL that is not a local file gives an empty path and suffix, and so ends as External.
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (suffix == QLatin1String("pdf"))
            return Pdf;
        if (readerViewerDescriptor().suffixes.contains(suffix, Qt::CaseSensitive))
            return Reader;
        return External;
    }
    if (targetType == QLatin1String("website/webvideo"))
        return ZWebVideo::isDirectMediaFile(url.toString()) ? Media : Web;
    if (targetType == QLatin1String("media (audio/video)"))
        return Media;
    return External;
}
