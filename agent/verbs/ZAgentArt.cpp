// The art search for one item: the query from its title, the sources walked
// in order, and the one picture the image verbs store.
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"
#include "ZStandardFields.h"

namespace {

const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
const QString RoleUuid = QLatin1String(ZStandardFields::Role);

// The title is kept beside the query because a prefix changes only the query, while the bare title
// still labels a picture from a named source.
struct ArtQuery
{
    QString title;
    QString query;
    QString contentType;
};

// A missing datatagValues object, a missing field and a value that is not a string all come back
// as an empty string.
QString fieldText(const QJsonObject& item, const QString& uuid)
{
    const QJsonValue value = item.value(QStringLiteral("datatagValues")).toObject().value(uuid);
    return value.isString() ? value.toString() : QString();
}

ArtQuery artQuery(const QString& itemName, const QJsonObject& item, const QJsonObject& options)
{
    ArtQuery q;
    q.contentType = ZMetaFetcher::contentTypeForTarget(item.value(QStringLiteral("target")).toString(),
        item.value(QStringLiteral("targetType")).toString(), fieldText(item, KeywordsUuid), fieldText(item, RoleUuid));
    q.title = ZAgentDispatcher::resolveQueryTitle(itemName);
    const QString prefix = options.value(QStringLiteral("queryPrefix")).toString().trimmed();
    // The prefix is already trimmed, so blanks alone count as none: " poster " with the title Dune
    // gives "poster Dune", and no prefix gives "Dune" without a leading space.
    q.query = prefix.isEmpty() ? q.title : prefix + QLatin1Char(' ') + q.title;
    return q;
}

// An unusable name is turned away before the load and gives an empty object, which
// artCandidatesFor takes as no item.
QJsonObject loadNamed(const QString& itemName)
{
    return ZAgentVerbs::isUsableItemName(itemName) ? ZItemJsonApi::loadItem(itemName, false) : QJsonObject();
}

} // namespace

QList<ZMetaFetcher::ArtCandidate> ZAgentDispatcher::artCandidatesFor(
    const QString& itemName, const QJsonObject& options, int n)
{
    const QJsonObject item = loadNamed(itemName);
    if (item.isEmpty())
        return {};
    const ArtQuery q = artQuery(itemName, item, options);
    if (q.title.isEmpty())
        return {};
    const QString fandomWiki = options.value(QStringLiteral("fandomWiki")).toString();
    QJsonArray sources = options.value(QStringLiteral("sources")).toArray();
    if (sources.isEmpty())
        sources = QJsonArray{QStringLiteral("auto")};

    QList<ZMetaFetcher::ArtCandidate> collected;
    for (const QJsonValue& entry : sources) {
        const QString source = entry.toString();
        if (source == QLatin1String("auto")) {
            collected.append(ZMetaFetcher::searchArt(q.query, q.contentType, n));
        } else {
            const QString url = ZMetaFetcher::fetchImageUrl(q.query, source, fandomWiki);
            if (!url.isEmpty()) {
                // A named source yields only an address, so the item's own title stands in for the
                // picture's in the match test below.
                ZMetaFetcher::ArtCandidate candidate;
                candidate.imageUrl = url;
                candidate.thumbnailUrl = url;
                candidate.title = q.title;
                candidate.source = source;
                collected.append(candidate);
            }
        }
        // Tested after a source has been added, so n ends the walk but does not trim the list:
        // with n at 3, two named pictures and then three from auto return five.
        if (collected.size() >= n)
            break;
    }
    if (q.contentType == QLatin1String("music"))
        return collected;
    // Both lists keep the order of the sources: from A, B, C, where only B and C match, the result
    // is B, C, A.
    QList<ZMetaFetcher::ArtCandidate> fitting;
    QList<ZMetaFetcher::ArtCandidate> others;
    for (const ZMetaFetcher::ArtCandidate& candidate : collected)
        (ZMetaFetcher::articleMatchesQuery(q.query, candidate.title) ? fitting : others).append(candidate);
    return fitting + others;
}

QString ZAgentVerbs::bestArtUrlFor(const QString& itemName, const QJsonObject& command)
{
    const ArtQuery q = artQuery(itemName, loadNamed(itemName), command);
    const QList<ZMetaFetcher::ArtCandidate> candidates = ZAgentDispatcher::artCandidatesFor(itemName, command, 3);
    for (const ZMetaFetcher::ArtCandidate& candidate : candidates) {
        // Matches come first in the list, so outside music a first candidate that fails means none
        // fits, and the result is empty.
        if (q.contentType == QLatin1String("music") || ZMetaFetcher::articleMatchesQuery(q.query, candidate.title))
            return candidate.imageUrl;
    }
    return QString();
}
