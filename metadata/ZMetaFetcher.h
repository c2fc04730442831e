#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QSslCertificate;

// One image found by the art search; `imageUrl` is its identity. Named
// outside ZMetaFetcher so the tests' art search override can name it too.
struct ZArtCandidate
{
    QString imageUrl;
    QString thumbnailUrl;
    QString title;
    QString source;
    int width = -1;
    int height = -1;
};

// Blocking look-ups of metadata from public web services, and the text rules
// that decide which answer is the thing asked for. Static functions only;
// callers run them on worker threads. Every function returns values and
// writes nothing: filling an item is the caller's choice.
class ZMetaFetcher
{
public:
    ZMetaFetcher() = delete;

    // What every look-up returns.
    struct FetchResult
    {
        QString title;
        QString description;
        QString link;
        QString imageUrl;
        QString thumbnailUrl;
        int width = -1;
        int height = -1;
        QString source;
        QStringList keywords;
        QString date;
        bool ok = false;
        QString error;
        QStringList triedQueries;
    };

    using ArtCandidate = ZArtCandidate;

    // A reply larger than this is abandoned (null document).
    static constexpr qint64 MaxJsonBytes = 8 * 1024 * 1024;

    static QByteArray userAgent();

    // GETs `url` with Accept: application/json and parses the body. A null
    // document on any failure (network, TLS, time-out, status >= 400, a body
    // that is not JSON, a body over MaxJsonBytes, a scheme other than http or
    // https). `statusOut` gets the HTTP status (0 when none arrived) and
    // `finalUrlOut` the address after redirects; both may be null. Runs a
    // local event loop of the calling thread; `manager` must belong to it.
    static QJsonDocument getJson(QNetworkAccessManager& manager, const QUrl& url, int* statusOut, QUrl* finalUrlOut);
    // Whether a HEAD request for `url` ends without error and with status 200.
    static bool headOk(QNetworkAccessManager& manager, const QUrl& url);
    // Processes the calling thread's events for `ms` milliseconds (scaled by
    // ZTestHooks).
    static void waitMs(int ms);

    // ---- Title matching and lead text (pure).

    static bool articleMatchesQuery(const QString& query, const QString& title);
    static QString bestMediaWikiTitle(const QJsonArray& results);
    static QString firstNSentences(const QString& text, int n);
    static QString leadDescription(const QString& extract, const QString& shortDescription, bool preferShort);
    static QStringList cleanWikipediaCategories(const QJsonDocument& answer);
    static QStringList wikipediaQueryCandidates(const QString& query, const QString& contentType);

    // ---- Look-ups (blocking; `manager` belongs to the calling thread).

    // The one entry point: `source` is "openlibrary", "fandom", "tmdb",
    // "auto" or anything else for Wikipedia; `fandomWiki` only for "fandom",
    // `pageUrl` (the item's web link) only for "auto". Any thread; one
    // network manager per call.
    static FetchResult fetch(const QString& query, const QString& source, const QString& fandomWiki,
        const QString& contentType, const QString& pageUrl);
    // Metadata straight from a Wikipedia article or video link; the default
    // result (no error) for any other link.
    static FetchResult fetchFromPageUrl(const QString& pageUrl, QNetworkAccessManager& manager);
    // `host` is `domain` or a sub-domain of it (exact, case-sensitive).
    static bool hostMatches(const QString& host, const QString& domain);

    // The English Wikipedia article meant by a free-text title: title,
    // description, link, lead picture and category keywords.
    static FetchResult fetchWikipedia(const QString& query, QNetworkAccessManager& manager, const QString& contentType);

    // Books from Open Library.
    static FetchResult fetchOpenLibrary(const QString& query, QNetworkAccessManager& manager);
    // Films and series from the movie database; needs the stored key.
    static FetchResult fetchTmdb(const QString& query, QNetworkAccessManager& manager);
    // Songs and albums from iTunes Search.
    static FetchResult fetchItunesMusic(const QString& query, QNetworkAccessManager& manager);
    // The first of up to three iTunes Search results; empty when none.
    static QJsonObject itunesLookupFirst(
        QNetworkAccessManager& manager, const QString& term, const QString& media, const QString& entity);
    // An article of the named fan wiki.
    static FetchResult fetchFandom(const QString& query, const QString& wiki, QNetworkAccessManager& manager);

    // Where the movie database's key comes from: the program installs a
    // reader of the credential store (`agent/tmdbApiKey`); tests install a
    // fake. Without one there is no key. Any thread.
    using KeySource = std::function<QString()>;
    static void setTmdbKeySource(KeySource source);

    // ---- Content types (pure).

    // "music", "video", "book", "game" or empty; with or without the dot.
    static QString mediaKindForExtension(const QString& extension);
    // "book", "music", "movie", "tv", "game" or "auto" for an item.
    static QString contentTypeForTarget(
        const QString& target, const QString& targetType, const QString& keywords, const QString& collectionRole);

    // ---- Art answers (pure; a document of another shape gives nothing).

    static QList<ArtCandidate> parseItunesResults(const QJsonDocument& answer);
    static QList<ArtCandidate> parseDeezerAlbums(const QJsonDocument& answer);
    static QList<ArtCandidate> parseTvmazeShows(const QJsonDocument& answer);
    static QList<ArtCandidate> parseOpenLibraryCovers(const QJsonDocument& answer);
    // The iTunes artwork address for a square of `size` pixels.
    static QString itunesUpscaleArtwork(const QString& url, int size);

    // ---- Release dates (blocking; any thread; its own network manager).

    // YYYY-MM-DD, YYYY-MM or a year for a title; `source` "auto", "tmdb",
    // "openlibrary" or anything else for Wikidata; `contentType` chooses
    // the service for "auto". Empty when nothing was found.
    static QString fetchDate(const QString& query, const QString& source, const QString& contentType);

    // ---- Page titles and picture addresses.

    // The title of a web page: a Wikipedia article's canonical title, any
    // other page's HTML title (references decoded). Empty on any failure.
    // Blocking; any thread.
    static QString fetchPageTitle(const QString& url);
    // The image address of the look-up `fetch` makes; empty on failure.
    static QString fetchImageUrl(const QString& query, const QString& source, const QString& fandomWiki);
    // The favicon service's address of the icon of the URL's host, 64
    // pixels; empty for an address without a host. Makes no request.
    static QString fetchFaviconUrl(const QString& url);

    // ---- Art search (blocking; any thread; its own network manager).

    // Cover and poster images for a title: "tv", "game", "book", "music" or
    // "movie" choose their services, anything else the general chain. At
    // most `limit` candidates, no image address twice; empty when nothing
    // was found or nothing could be reached.
    static QList<ArtCandidate> searchArt(const QString& query, const QString& contentType, int limit);
};
