#include "ZMcpHost.h"

#include "ZItemJsonApi.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"
#include "ZMetaFetcher.h"
#include "ZStandardFields.h"
#include "ZTestHooks.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The find_art search tests put in place of the web's (through ZTestHooks).
ZTestHooks::ArtSearch& artSearch()
{
    static ZTestHooks::ArtSearch search;
    return search;
}

struct ArtQuery
{
    QString query;
    QString contentType;
};

// The search words and the kind of picture for an item: its title (after
// the optional prefix), and the content type its target, keywords and role
// point to. Read on the GUI thread, so the search task needs no item file.
ArtQuery artQueryFor(const QString& name, const QJsonObject& options)
{
    const QJsonObject json = ZItemJsonApi::loadItem(name, false);
    QString title = itemTitleFor(name).trimmed();
    const QString prefix = options.value(QStringLiteral("queryPrefix")).toString().trimmed();
    ArtQuery query;
    if (title.isEmpty())
        return query;
    query.query = prefix.isEmpty() ? title : prefix + QLatin1Char(' ') + title;

    const QJsonObject values = json.value(QStringLiteral("datatagValues")).toObject();
    const QString cues = (values.value(QLatin1String(ZStandardFields::Keywords)).toString() + QLatin1Char(' ')
        + values.value(QLatin1String(ZStandardFields::Role)).toString() + QLatin1Char(' ')
        + json.value(QStringLiteral("target")).toString())
                             .toLower();
    const QString targetType = json.value(QStringLiteral("targetType")).toString();
    const QList<QPair<QString, QStringList>> kinds = {
        {QStringLiteral("tv"), {QStringLiteral("tv"), QStringLiteral("series"), QStringLiteral("episode")}},
        {QStringLiteral("game"), {QStringLiteral("game"), QStringLiteral("steam")}},
        {QStringLiteral("music"), {QStringLiteral("music"), QStringLiteral("album"), QStringLiteral("song")}},
        {QStringLiteral("movie"), {QStringLiteral("movie"), QStringLiteral("film")}},
        {QStringLiteral("book"), {QStringLiteral("book"), QStringLiteral("novel")}},
    };
    query.contentType
        = targetType == QLatin1String("document/e-book") ? QStringLiteral("book") : QStringLiteral("auto");
    for (const auto& [kind, words] : kinds) {
        if (std::any_of(words.cbegin(), words.cend(), [&cues](const QString& word) { return cues.contains(word); })) {
            query.contentType = kind;
            break;
        }
    }
    return query;
}

QJsonObject candidateJson(const ZMetaFetcher::ArtCandidate& candidate)
{
    QJsonObject object{{QStringLiteral("source"), candidate.source}, {QStringLiteral("url"), candidate.imageUrl}};
    if (candidate.width >= 0 && candidate.height >= 0) {
        object.insert(QStringLiteral("width"), candidate.width);
        object.insert(QStringLiteral("height"), candidate.height);
    }
    if (!candidate.thumbnailUrl.isEmpty())
        object.insert(QStringLiteral("thumbnailUrl"), candidate.thumbnailUrl);
    if (!candidate.title.isEmpty())
        object.insert(QStringLiteral("title"), candidate.title);
    return object;
}

} // namespace

void ZTestHooks::setMcpArtSearch(ArtSearch search)
{
    artSearch() = std::move(search);
}

void ZMcpHost::toolFindArt(const QJsonObject& args, const Reply& done)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("item")).toString(), QStringLiteral(".itm"));
    if (!isValidBaseName(name)) {
        done(invalidNameResult(name, QStringLiteral("item")));
        return;
    }
    if (!itemExists(name)) {
        done(ZMcpProtocol::errorResult(tr("No item named '%1'.").arg(ZMcpProtocol::clipped(name))));
        return;
    }
    QJsonObject options;
    options.insert(QStringLiteral("sources"),
        args.contains(QStringLiteral("sources")) ? args.value(QStringLiteral("sources")).toArray()
                                                 : QJsonArray{QStringLiteral("auto")});
    for (const char* key : {"queryPrefix", "fandomWiki"}) {
        if (args.contains(QLatin1String(key)))
            options.insert(QLatin1String(key), args.value(QLatin1String(key)));
    }
    const QJsonValue max = args.value(QStringLiteral("max"));
    const int n = int(std::clamp<double>(max.isDouble() ? max.toDouble() : 4.0, 1.0, 8.0));
    const ArtQuery query = artQueryFor(name, options);
    lastArtRequest = {query.query, query.contentType, n};

    auto* watcher = new QFutureWatcher<QList<ZMetaFetcher::ArtCandidate>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done, name] {
        const QList<ZMetaFetcher::ArtCandidate> found = watcher->result();
        watcher->deleteLater();
        QJsonArray candidates;
        for (const ZMetaFetcher::ArtCandidate& candidate : found)
            candidates.append(candidateJson(candidate));
        done(ZMcpProtocol::structuredResult({{QStringLiteral("candidates"), candidates}, {QStringLiteral("item"), name},
            {QStringLiteral("title"), itemTitleFor(name)}}));
    });
    const auto search = artSearch();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [query, n, search] {
        // An item without a title has nothing to search for.
        if (query.query.isEmpty())
            return QList<ZMetaFetcher::ArtCandidate>();
        return search ? search(query.query, query.contentType, n)
                      : ZMetaFetcher::searchArt(query.query, query.contentType, n);
    }));
}
