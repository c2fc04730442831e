// Art candidates from the answers of the music, series and book services.
#include "ZMetaFetcher.h"

#include "ZServiceHosts.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString composeArtTitle(const QString& name, const QString& artist, const QString& year)
{
    QString title = name;
    if (!artist.isEmpty())
        title += QStringLiteral(" \u2014 ") + artist;
    if (!year.isEmpty())
        title += QStringLiteral(" (") + year + QLatin1Char(')');
    return title;
}

QString yearOf(const QString& date)
{
    return date.size() >= 4 ? date.left(4) : QString();
}

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

QString ZMetaFetcher::itunesUpscaleArtwork(const QString& url, int size)
{
    if (url.isEmpty())
        return {};
    static const QRegularExpression sizeSegment(QStringLiteral("/\\d{2,4}x\\d{2,4}(bb)?\\."));
    QString result = url;
    result.replace(sizeSegment, QStringLiteral("/%1x%1bb.").arg(size));
    return result;
}

QList<ZMetaFetcher::ArtCandidate> ZMetaFetcher::parseItunesResults(const QJsonDocument& answer)
{
    QList<ArtCandidate> list;
    const QJsonArray results = answer.object().value(QLatin1String("results")).toArray();
    for (const QJsonValue& value : results) {
        const QJsonObject item = value.toObject();
        const QString art = text(item, "artworkUrl100");
        if (art.isEmpty())
            continue;
        QString name = text(item, "collectionName");
        if (name.isEmpty())
            name = text(item, "trackName");
        if (name.isEmpty())
            continue;
        ArtCandidate candidate;
        candidate.imageUrl = itunesUpscaleArtwork(art, 1200);
        candidate.thumbnailUrl = art;
        candidate.title = composeArtTitle(name, text(item, "artistName"), yearOf(text(item, "releaseDate")));
        candidate.source = QStringLiteral("itunes");
        const QString kind = text(item, "kind");
        if (candidate.imageUrl == art) {
            candidate.width = candidate.height = 100;
        } else if (!(kind.contains(QLatin1String("movie")) || kind.startsWith(QLatin1String("tv-"))
                       || kind.contains(QLatin1String("video")))) {
            candidate.width = candidate.height = 1200;
        }
        list.append(candidate);
    }
    return list;
}

QList<ZMetaFetcher::ArtCandidate> ZMetaFetcher::parseDeezerAlbums(const QJsonDocument& answer)
{
    QList<ArtCandidate> list;
    const QJsonArray albums = answer.object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& value : albums) {
        const QJsonObject album = value.toObject();
        const QString xl = text(album, "cover_xl");
        const QString medium = text(album, "cover_medium");
        if (xl.isEmpty() && medium.isEmpty())
            continue;
        ArtCandidate candidate;
        candidate.imageUrl = xl.isEmpty() ? medium : xl;
        candidate.thumbnailUrl = medium.isEmpty() ? candidate.imageUrl : medium;
        candidate.title
            = composeArtTitle(text(album, "title"), text(album.value(QLatin1String("artist")).toObject(), "name"), {});
        candidate.source = QStringLiteral("deezer");
        candidate.width = candidate.height = xl.isEmpty() ? 250 : 1000;
        list.append(candidate);
    }
    return list;
}

QList<ZMetaFetcher::ArtCandidate> ZMetaFetcher::parseTvmazeShows(const QJsonDocument& answer)
{
    QList<ArtCandidate> list;
    const QJsonArray shows = answer.array();
    for (const QJsonValue& value : shows) {
        const QJsonObject show = value.toObject().value(QLatin1String("show")).toObject();
        const QJsonObject image = show.value(QLatin1String("image")).toObject();
        const QString large = text(image, "original");
        const QString small = text(image, "medium");
        if (large.isEmpty() && small.isEmpty())
            continue;
        ArtCandidate candidate;
        candidate.imageUrl = large.isEmpty() ? small : large;
        candidate.thumbnailUrl = small.isEmpty() ? candidate.imageUrl : small;
        candidate.title = composeArtTitle(text(show, "name"), {}, yearOf(text(show, "premiered")));
        candidate.source = QStringLiteral("tvmaze");
        candidate.width = large.isEmpty() ? 210 : 1250;
        candidate.height = large.isEmpty() ? 295 : 1800;
        list.append(candidate);
    }
    return list;
}

QList<ZMetaFetcher::ArtCandidate> ZMetaFetcher::parseOpenLibraryCovers(const QJsonDocument& answer)
{
    QList<ArtCandidate> list;
    const QString covers = ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::OpenLibraryCovers));
    const QJsonArray docs = answer.object().value(QLatin1String("docs")).toArray();
    for (const QJsonValue& value : docs) {
        const QJsonObject work = value.toObject();
        const qint64 coverId = work.value(QLatin1String("cover_i")).toInteger();
        if (coverId <= 0)
            continue;
        const QString author = work.value(QLatin1String("author_name")).toArray().at(0).toString();
        const qint64 firstYear = work.value(QLatin1String("first_publish_year")).toInteger();
        const QString year = firstYear > 0 ? QString::number(firstYear) : QString();
        ArtCandidate candidate;
        const QString stem = covers + QStringLiteral("/b/id/") + QString::number(coverId);
        candidate.imageUrl = stem + QStringLiteral("-L.jpg");
        candidate.thumbnailUrl = stem + QStringLiteral("-M.jpg");
        candidate.title = composeArtTitle(text(work, "title"), author, year);
        candidate.source = QStringLiteral("openlibrary");
        list.append(candidate);
    }
    return list;
}
