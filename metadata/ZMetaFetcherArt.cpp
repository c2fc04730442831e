// Art candidates from the answers of the music, series and book services.
#include "ZMetaFetcher.h"

#include "ZServiceHosts.h"

#include <QJsonObject>

#include <algorithm>

namespace {

QString composeArtTitle(QStringView name, QStringView artist, QStringView year)
{
    // Sized once and filled in place: thousands of titles per music answer.
    const QStringView dash = u" \u2014 ";
    const qsizetype size
        = name.size() + (artist.isEmpty() ? 0 : dash.size() + artist.size()) + (year.isEmpty() ? 0 : year.size() + 3);
    QString title(size, Qt::Uninitialized);
    QChar* out = title.data();
    const auto put = [&out](QStringView part) {
        std::copy(part.begin(), part.end(), out);
        out += part.size();
    };
    put(name);
    if (!artist.isEmpty()) {
        put(dash);
        put(artist);
    }
    if (!year.isEmpty()) {
        put(u" (");
        put(year);
        put(u")");
    }
    return title;
}

QStringView yearOf(QStringView date)
{
    return date.size() >= 4 ? date.left(4) : QStringView();
}

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The length of a run of 2 to 4 ASCII digits at `at` that no further digit
// follows, else 0.
qsizetype digitRun(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && end - at < 5 && isDigit(text.at(end)))
        ++end;
    const qsizetype length = end - at;
    return length >= 2 && length <= 4 ? length : 0;
}

// The length of a size segment "/<w>x<h>." or "/<w>x<h>bb." (2 to 4 digits
// each) starting at `at`, else 0. Written out by hand because the music
// answers hold thousands of these addresses and a regular expression per
// address was the largest cost of reading them.
qsizetype sizeSegment(QStringView text, qsizetype at)
{
    if (text.at(at) != QLatin1Char('/'))
        return 0;
    qsizetype i = at + 1;
    const qsizetype width = digitRun(text, i);
    if (!width)
        return 0;
    i += width;
    if (i >= text.size() || text.at(i) != QLatin1Char('x'))
        return 0;
    ++i;
    const qsizetype height = digitRun(text, i);
    if (!height)
        return 0;
    i += height;
    if (i + 2 < text.size() && text.at(i) == QLatin1Char('b') && text.at(i + 1) == QLatin1Char('b')
        && text.at(i + 2) == QLatin1Char('.'))
        return i + 3 - at;
    if (i < text.size() && text.at(i) == QLatin1Char('.'))
        return i + 1 - at;
    return 0;
}

} // namespace

namespace {

// Every segment /<digits>x<digits>[bb]. of `url` replaced by `replacement`.
QString replaceSizeSegments(const QString& url, QStringView replacement)
{
    QString result;
    qsizetype copied = 0;
    const QChar* data = url.constData();
    const qsizetype size = url.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != QLatin1Char('/'))
            continue;
        const qsizetype length = sizeSegment(url, i);
        if (!length)
            continue;
        if (result.isNull())
            result.reserve(size + replacement.size());
        result.append(data + copied, i - copied);
        result.append(replacement);
        copied = i + length;
        i = copied - 1;
    }
    if (result.isNull())
        return url;
    result.append(data + copied, size - copied);
    return result;
}

QString sizeReplacement(int size)
{
    const QString number = QString::number(size);
    return QLatin1Char('/') + number + QLatin1Char('x') + number + QLatin1String("bb.");
}

} // namespace

QString ZMetaFetcher::itunesUpscaleArtwork(const QString& url, int size)
{
    if (url.isEmpty())
        return {};
    return replaceSizeSegments(url, sizeReplacement(size));
}

namespace {

// The fields of one music answer entry that a candidate is made of.
struct ItunesEntry
{
    QString art, collection, artist, released, kind;
    // Read only when the entry has no collection name; points into the
    // object the entry was read from.
    QJsonObject::const_iterator track;
    bool hasTrack = false;
};

// One pass over the entry's members: a keyed look-up per field costs more
// than reading every member once, and the answers hold thousands of entries.
ItunesEntry itunesEntry(const QJsonObject& item)
{
    ItunesEntry entry;
    for (auto it = item.constBegin(), end = item.constEnd(); it != end; ++it) {
        const QString key = it.key();
        QString* field = nullptr;
        if (key == QLatin1String("artworkUrl100"))
            field = &entry.art;
        else if (key == QLatin1String("collectionName"))
            field = &entry.collection;
        else if (key == QLatin1String("trackName")) {
            entry.track = it;
            entry.hasTrack = true;
        } else if (key == QLatin1String("artistName"))
            field = &entry.artist;
        else if (key == QLatin1String("releaseDate"))
            field = &entry.released;
        else if (key == QLatin1String("kind"))
            field = &entry.kind;
        if (field)
            *field = it.value().toString();
    }
    return entry;
}

} // namespace

QList<ZMetaFetcher::ArtCandidate> ZMetaFetcher::parseItunesResults(const QJsonDocument& answer)
{
    QList<ArtCandidate> list;
    const QJsonArray results = answer.object().value(QLatin1String("results")).toArray();
    list.reserve(results.size());
    const QString replacement = sizeReplacement(1200);
    for (const QJsonValue& value : results) {
        // Kept for the loop's turn: the entry's iterators point into it.
        const QJsonObject object = value.toObject();
        const ItunesEntry item = itunesEntry(object);
        if (item.art.isEmpty())
            continue;
        const QString name = !item.collection.isEmpty() ? item.collection
            : item.hasTrack                             ? item.track.value().toString()
                                                        : QString();
        if (name.isEmpty())
            continue;
        ArtCandidate candidate;
        candidate.imageUrl = replaceSizeSegments(item.art, replacement);
        candidate.thumbnailUrl = item.art;
        candidate.title = composeArtTitle(name, item.artist, yearOf(item.released));
        candidate.source = QStringLiteral("itunes");
        if (candidate.imageUrl == item.art) {
            candidate.width = candidate.height = 100;
        } else if (!(item.kind.contains(QLatin1String("movie")) || item.kind.startsWith(QLatin1String("tv-"))
                       || item.kind.contains(QLatin1String("video")))) {
            candidate.width = candidate.height = 1200;
        }
        list.append(std::move(candidate));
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
