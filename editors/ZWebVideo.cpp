/*
 * Tells whether a web address names a media file directly, judging by the suffix of its path
 * alone.
 */
#include "ZWebVideo.h"

#include <QStringList>
#include <QUrl>

namespace {

const QStringList& mediaSuffixes()
{
    static const QStringList suffixes{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("ogv"), QStringLiteral("ogm"),
        QStringLiteral("avi"), QStringLiteral("ts"), QStringLiteral("m2ts"), QStringLiteral("mts"),
        QStringLiteral("flv"), QStringLiteral("wmv"), QStringLiteral("3gp"), QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
        QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("aiff"), QStringLiteral("aif")};
    return suffixes;
}

} // namespace

bool ZWebVideo::isDirectMediaFile(const QString& url)
{
    // Taking the path drops the query and fragment, so /clip.MP4?t=5 still yields the suffix MP4.
    const QString path = QUrl(url).path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A slash after the last dot means the dot belongs to a folder: /v1.2/clip has no suffix and
    // gives false.
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return false;
    return mediaSuffixes().contains(path.mid(dot + 1).toLower());
}
