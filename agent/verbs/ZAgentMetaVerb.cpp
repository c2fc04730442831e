// The metadata verb: fills one item's description, keywords, date, link and
// poster from the web. A value the user typed is never replaced unless the
// command names its field.
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentJson.h"
#include "ZAgentVerbHandlers.h"
#include "ZDatagValues.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Works out which fields a command wants, settles on a search query and takes one of three routes:
// the date alone, artwork alone, or an article look-up that covers the rest. Each route asks
// ZMetaFetcher, writes through ZItemJsonApi and reports under "patchedValues" what was set or
// kept. fetchMeta loads the item once before choosing, so the routes judge the stored text values
// by how they stood before any write.
const QLatin1String DescriptionUuid(ZAgentContext::DescriptionField);
const QLatin1String KeywordsUuid(ZAgentContext::KeywordsField);
const QLatin1String DateUuid(ZAgentContext::DateField);
const QLatin1String LinkUuid(ZAgentContext::LinkField);
const QLatin1String RoleUuid(ZAgentContext::RoleField);
const QLatin1String TitleUuid(ZAgentContext::TitleField);

const QString KeptSet = QStringLiteral("kept existing (already set)");
const QString NotFoundHere = QStringLiteral("not found at this source");

// Accepts "1999", "1999-07" and "1999-07-21", but not "1999-7". Only the shape is tested, not the
// calendar. The pattern ends in \z because $ would also let a trailing line break through.
bool isIsoDate(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}(?:-\\d{2}(?:-\\d{2})?)?\\z"));
    return iso.match(text).hasMatch();
}

// A web value as items store it: [name, url], a blank side taking the other.
QJsonArray webValueArray(const QString& name, const QString& url)
{
    return QJsonArray::fromStringList(fillWebPair(name, url));
}

// The visible text of a stored description, white space collapsed.
QString visibleText(QString text)
{
    // Text without a "<" counts as plain, and its entities are left as they stand.
    if (text.contains(QLatin1Char('<'))) {
        // Goes before the general tag removal, which would strip only the tags and leave style
        // rules or script code behind to be counted as words.
        text.remove(QRegularExpression(QStringLiteral("<(?:style|script)[^>]*>[\\s\\S]*?</(?:style|script)>"),
            QRegularExpression::CaseInsensitiveOption));
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
    }
    // Also trims the ends, so a description of nothing but tags and spaces comes out empty and
    // counts as zero words.
    return text.simplified();
}

int wordCount(const QString& text)
{
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

struct Request
{
    // No field was named, so everything is wanted; existing values are then protected more
    // strictly than when a field is named.
    bool all = false;
    bool description = false;
    bool keywords = false;
    bool link = false;
    bool decoration = false;
    // The date is named without description or keywords, which sends the command to dateRoute.
    bool dateAlone = false;
    // Also true when nothing was named, so the article route fills in a missing date.
    bool dateWanted = false;
    // The link is the single field named; only then may a stored link be replaced.
    bool linkOnly = false;
    // Named outright, so a decoration already on the title may be replaced.
    bool decorationNamed = false;
    // Keeps a command that lists the date out of the artwork route, which never looks one up.
    bool dateListed = false;
};

// The "fields" list wins; the three flags are read only when it is empty, and several may be set
// together. With just "dateOnly" the list becomes "date", so dateAlone and dateWanted are true and
// all is false. An unknown name still counts as a named field and so turns all off.
Request requestOf(const QJsonObject& command)
{
    QStringList fields;
    for (const QJsonValue& value : command.value(QLatin1String("fields")).toArray())
        fields.append(value.toString());
    if (fields.isEmpty()) {
        if (command.value(QLatin1String("keywordsOnly")).toBool())
            fields.append(QStringLiteral("keywords"));
        if (command.value(QLatin1String("dateOnly")).toBool())
            fields.append(QStringLiteral("date"));
        if (command.value(QLatin1String("decorationOnly")).toBool())
            fields.append(QStringLiteral("decoration"));
    }
    Request r;
    r.all = fields.isEmpty();
    const auto has = [&](const char* name) { return fields.contains(QLatin1String(name)); };
    r.description = r.all || has("description");
    r.keywords = r.all || has("keywords");
    r.link = r.all || has("link");
    r.decoration = r.all || has("decoration");
    r.dateListed = has("date");
    r.dateAlone = !r.all && has("date") && !has("description") && !has("keywords");
    r.dateWanted = r.all || has("date");
    r.linkOnly = !r.all && fields.size() == 1 && fields.first() == QLatin1String("link");
    r.decorationNamed = !r.all && has("decoration");
    return r;
}

// Gives an empty string for a value that is not a string, such as a link stored as an array.
QString fieldText(const QJsonObject& item, QLatin1String uuid)
{
    return item.value(QLatin1String("datatagValues")).toObject().value(uuid).toString();
}

// Leaves the key out when there is nothing to report, rather than adding an empty object.
QJsonObject withValues(QJsonObject result, const QJsonObject& values)
{
    if (!values.isEmpty())
        result.insert(QStringLiteral("patchedValues"), values);
    return result;
}

// Does not look at the stored date: the command named the field, so a found date replaces it.
// Nothing is written until the date has passed the shape test.
QJsonObject dateRoute(const QJsonObject& command, const QString& target, const QString& query, const QString& source,
    const QString& contentType)
{
    const QString date = ZMetaFetcher::fetchDate(query, source, contentType);
    if (date.isEmpty())
        return makeErrorResult(command, QStringLiteral("Could not find a release date for '%1'").arg(query));
    if (!isIsoDate(date))
        return makeErrorResult(
            command, QStringLiteral("Fetched date '%1' is not a valid ISO date (YYYY[-MM[-DD]])").arg(date));
    if (!ZItemJsonApi::patchItem(target, QJsonObject{{QStringLiteral("datatagValues"), QJsonObject{{DateUuid, date}}}}))
        return makeErrorResult(command, QStringLiteral("fetchMeta: failed to write date"));
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("fetchSource"), source);
    return withValues(result, QJsonObject{{QStringLiteral("date"), date}});
}

QJsonObject artworkRoute(const QJsonObject& command, const QJsonObject& context, const QJsonObject& item,
    const QString& target, const QString& query, const QString& contentType)
{
    // Five are requested so that the title filter has something to choose from; the first one left
    // is used.
    QList<ZMetaFetcher::ArtCandidate> candidates = ZMetaFetcher::searchArt(query, contentType, 5);
    // Music results skip the title filter and keep the order in which they came.
    if (contentType != QLatin1String("music")) {
        candidates.removeIf(
            [&](const ZMetaFetcher::ArtCandidate& c) { return !ZMetaFetcher::articleMatchesQuery(query, c.title); });
    }
    if (candidates.isEmpty())
        return makeErrorResult(
            command, QStringLiteral("No artwork found for '%1' (searched %2 art sources)").arg(query, contentType));
    const ZMetaFetcher::ArtCandidate first = candidates.first();
    // The decoration is set even if the title already has one, since this route runs only when the
    // command names it.
    const bool decorationSet = ZItemJsonApi::setTitleDecorationFromUrl(target, first.imageUrl);
    // An item that already has an image keeps it, and the order of the tests then spares the
    // download.
    const bool imageSet
        = !item.value(QLatin1String("hasImage")).toBool() && ZItemJsonApi::setItemImageFromUrl(target, first.imageUrl);
    // One success is enough. If only the image was stored, the result is still ok and the
    // decoration is listed as a failed download.
    if (!decorationSet && !imageSet)
        return makeErrorResult(command,
            QStringLiteral("Found artwork for '%1' (%2) but the download failed").arg(first.title, first.source));
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("fetchSource"), first.source);
    QJsonObject values;
    values.insert(QStringLiteral("poster/icon"),
        decorationSet ? QStringLiteral("set — %1 (%2)").arg(first.title, first.source)
                      : QStringLiteral("download failed"));
    if (imageSet)
        values.insert(QStringLiteral("item image"), QStringLiteral("set"));
    // Counts the other items in the context that have no image. With three listed, one being the
    // target and one having an image, the count is 1. The target is left out because it has just
    // been dealt with.
    int lacking = 0;
    for (const QJsonValue& value : context.value(QLatin1String("items")).toArray()) {
        const QJsonObject other = value.toObject();
        if (other.value(QLatin1String("filename")).toString() != target
            && !other.value(QLatin1String("hasImage")).toBool())
            ++lacking;
    }
    // Offered only after the decoration worked, since the hint promises the same for the rest. The
    // second argument is the plural ending: empty for 1, "s" for more.
    if (lacking > 0 && decorationSet)
        values.insert(QStringLiteral("next"),
            QStringLiteral(
                "%1 more item%2 here lack artwork — say 'add covers to all items' to fetch them the same way.")
                .arg(lacking)
                .arg(lacking == 1 ? QString() : QStringLiteral("s")));
    return withValues(result, values);
}

} // namespace

// A target without a host, such as an empty one or a plain path, is not an article link. The host
// is decoded and lowered so that spelling differences do not affect the match.
bool ZAgentVerbs::linksToArticleSite(const QString& target)
{
    const QString host = QUrl(target).host(QUrl::FullyDecoded).toLower();
    return !host.isEmpty()
        && ZMetaFetcher::hostMatches(host, ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::WikipediaDomain)));
}

namespace {

// Goes in a fixed order: fetch, check that the article fits, write the text values in one patch,
// store the pictures, then report. An article that fails or does not fit returns before anything
// is written.
QJsonObject articleRoute(const QJsonObject& command, const Request& want, const QJsonObject& item,
    const QString& target, const QString& query, const QString& source, const QString& contentType)
{
    const QString itemTarget = item.value(QLatin1String("target")).toString();
    const ZMetaFetcher::FetchResult meta = ZMetaFetcher::fetch(
        query, source, command.value(QLatin1String("fandomWiki")).toString(), contentType, itemTarget);
    if (!meta.ok)
        return makeErrorResult(command, meta.error);
    // The title test is skipped for a youtube result, and for a wikipedia result when the item
    // itself links there. A Wikipedia article found for an item that links elsewhere must still
    // fit the query.
    const bool trusted = meta.source == QLatin1String("youtube")
        || (meta.source == QLatin1String("wikipedia") && ZAgentVerbs::linksToArticleSite(itemTarget));
    if (!trusted && !ZMetaFetcher::articleMatchesQuery(query, meta.title)) {
        QString reason = QStringLiteral("No relevant article found for '%1'").arg(query);
        if (want.description)
            reason += QStringLiteral(". Say 'rewrite the description' to have the AI write one instead.");
        return makeErrorResult(command, reason);
    }

    const QString existingKeywords = fieldText(item, KeywordsUuid).trimmed();
    const QString existingDescription = visibleText(fieldText(item, DescriptionUuid));
    // Links are stored as a name and address pair, which fieldText would read as empty, so the
    // address is taken out of the raw value.
    const QString existingLink
        = webValueUrl(jsonValueToVariant(item.value(QLatin1String("datatagValues")).toObject().value(LinkUuid)));
    const QString existingDate = fieldText(item, DateUuid).trimmed();
    const QString joinedKeywords = meta.keywords.join(QLatin1Char(';'));

    // A description the user wrote stays unless the command names the
    // field; then only a short one (five words or fewer) gives way.
    const bool descriptionReplaceable = want.all
        ? ZAgentContext::descriptionIsPlaceholder(fieldText(item, DescriptionUuid))
        : wordCount(existingDescription) <= 5;
    QJsonObject patch;
    // For a command naming the description, a stored "<p>A short note</p>" counts three words and
    // gives way, while a text of six words stays.
    const bool descriptionWritten = want.description && !meta.description.isEmpty() && descriptionReplaceable;
    if (descriptionWritten)
        patch.insert(DescriptionUuid, meta.description);
    // An existing link gives way to fields of just "link", but not to "link" with "keywords".
    const bool linkWritten = want.link && !meta.link.isEmpty() && (existingLink.isEmpty() || want.linkOnly);
    if (linkWritten)
        patch.insert(LinkUuid, webValueArray(meta.title, meta.link));
    // Naming the keywords does not force them: only blank or prompt text is replaced.
    const bool keywordsWritten
        = want.keywords && !meta.keywords.isEmpty() && ZAgentVerbs::keywordsReplaceable(existingKeywords);
    if (keywordsWritten)
        patch.insert(KeywordsUuid, joinedKeywords);
    QString newDate;
    // The date needs a look-up of its own, so it is skipped when one is stored. A missing or
    // malformed date is dropped here without failing the command, unlike in dateRoute, because
    // other fields may still succeed.
    if (want.dateWanted && existingDate.isEmpty()) {
        const QString date = ZMetaFetcher::fetchDate(query, source, contentType);
        if (!date.isEmpty() && isIsoDate(date)) {
            patch.insert(DateUuid, date);
            newDate = date;
        }
    }
    // An empty patch is not a failure, as a picture may still be wanted. A failed write ends the
    // command before any picture is stored.
    if (!patch.isEmpty() && !ZItemJsonApi::patchItem(target, QJsonObject{{QStringLiteral("datatagValues"), patch}}))
        return makeErrorResult(command, QStringLiteral("fetchMeta: failed to write item metadata"));

    QString url = meta.imageUrl;
    // The art search is a fallback for an article that brought no picture of its own.
    if (url.isEmpty() && want.decoration) {
        const QList<ZMetaFetcher::ArtCandidate> art = ZMetaFetcher::searchArt(query, contentType, 1);
        if (!art.isEmpty())
            url = art.first().imageUrl;
    }
    bool decorationSet = false;
    bool decorationKept = false;
    bool imageSet = false;
    if (want.decoration && !url.isEmpty()) {
        // A decoration already there stays unless the command named the field.
        const bool setDecoration = !ZItemJsonApi::hasFieldDecoration(target, TitleUuid) || want.decorationNamed;
        decorationSet = setDecoration && ZItemJsonApi::setTitleDecorationFromUrl(target, url);
        // Recorded separately because decorationSet is false both when the old one was kept and
        // when a download failed, and the report must tell these apart.
        decorationKept = !setDecoration;
        // Independent of the decoration: an item without an image gets one even when its
        // decoration was kept.
        if (!item.value(QLatin1String("hasImage")).toBool())
            imageSet = ZItemJsonApi::setItemImageFromUrl(target, url);
    }

    QJsonObject values;
    if (!meta.title.isEmpty())
        values.insert(QStringLiteral("matched source"), meta.title);
    // Covers a description that was found; the later test covers one that was not, so at most one
    // of them fills the entry. The wording for a kept text depends on whether the field was named.
    if (want.description && !meta.description.isEmpty())
        values.insert(QStringLiteral("description"),
            descriptionWritten ? meta.description
                               : (want.all ? KeptSet : QStringLiteral("kept existing (already detailed)")));
    if (want.link && !meta.link.isEmpty())
        values.insert(QStringLiteral("link"), linkWritten ? meta.link : KeptSet);
    if (want.description && meta.description.isEmpty())
        values.insert(QStringLiteral("description"), NotFoundHere);
    if (want.keywords)
        values.insert(QStringLiteral("keywords"),
            meta.keywords.isEmpty() ? NotFoundHere : (keywordsWritten ? joinedKeywords : KeptSet));
    // newDate is set only when no date was stored, so the two branches cannot compete. If none was
    // stored and none found, the date is left out of the report.
    if (!newDate.isEmpty())
        values.insert(QStringLiteral("date"), newDate);
    else if (want.dateWanted && !existingDate.isEmpty())
        values.insert(QStringLiteral("date"), KeptSet);
    if (want.decoration) {
        // The order matters: kept is tested first, then success. An address that is present but
        // led to neither means the download failed, and no address means nothing was found.
        values.insert(QStringLiteral("poster/icon"),
            decorationKept       ? KeptSet
                : decorationSet  ? QStringLiteral("set")
                : !url.isEmpty() ? QStringLiteral("download failed")
                                 : QStringLiteral("not found"));
        if (imageSet)
            values.insert(QStringLiteral("item image"), QStringLiteral("set"));
    }
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("fetchSource"), meta.source);
    return withValues(result, values);
}

} // namespace

namespace ZAgentVerbs {

// Text that starts with the prompt counts as unset, so "keywords separated by commas" may be
// replaced while "jazz; live" may not.
bool keywordsReplaceable(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1String("Keywords separated by"), Qt::CaseInsensitive);
}

QJsonObject fetchMeta(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = command.value(QLatin1String("target")).toString();
    QString source = command.value(QLatin1String("source")).toString();
    if (source.isEmpty())
        source = QStringLiteral("auto");
    const Request want = requestOf(command);

    // A query in the command wins over the item's own title. Without either, the command ends
    // here, before any web request.
    QString query = command.value(QLatin1String("query")).toString().trimmed();
    if (query.isEmpty()) {
        query = ZAgentDispatcher::resolveQueryTitle(target);
        if (query.isEmpty() || query.compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0)
            return makeErrorResult(
                command, QStringLiteral("Item has no title — set a title first, then ask me to fetch metadata."));
    }
    // A name that is not a plain file name loads nothing and writes nothing.
    const QJsonObject item = ZItemJsonApi::loadItem(target, false);
    // A missing item supplies empty strings here, and the type is then judged from those.
    const QString contentType = ZMetaFetcher::contentTypeForTarget(item.value(QLatin1String("target")).toString(),
        item.value(QLatin1String("targetType")).toString(), fieldText(item, KeywordsUuid), fieldText(item, RoleUuid));

    // Only the decoration was named, so no article is needed. "decoration" alone goes this way;
    // "decoration" with "keywords" goes to articleRoute, which tries the article's own picture
    // first.
    if (!want.all && !want.description && !want.keywords && !want.link && want.decoration && !want.dateListed)
        return artworkRoute(command, context, item, target, query, contentType);
    if (want.dateAlone)
        return dateRoute(command, target, query, source, contentType);
    return articleRoute(command, want, item, target, query, source, contentType);
}

} // namespace ZAgentVerbs
