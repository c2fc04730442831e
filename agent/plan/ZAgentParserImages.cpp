// Requests for item images: a title's poster or cover, image searches for
// one item or many, favicons of web items.
#include "ZAgentParserRules.h"
#include "ZAgentScope.h"

#include <QRegularExpression>

namespace ZAgentParserRules {

namespace {

// Sorts image requests into single decoration fetches, image searches and favicon fetches, and
// adds the matching commands or a clarification to the shared result. titleDecoration must run
// before imageSearch with the same ImageWords: it records whether art was asked for and whether
// the scope was widened, and leaves widened art requests for imageSearch to claim as a batch. Each
// public handler returns false without touching the result when the request is not its kind.
// Targets come from the active item, the selection or an environment, and the user is asked when
// none of them is known.
const QString AutoSource = QStringLiteral("auto");

QJsonObject decorationFetch(const QString& target)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")}, {QStringLiteral("target"), target},
        {QStringLiteral("source"), AutoSource}, {QStringLiteral("fields"), QJsonArray{QStringLiteral("decoration")}}};
}

// True when the words before the first "to" name nothing image-like, so
// 'set title to The Cover Story' sets a value and fetches no art.
bool targetIsNotImage(const QString& text)
{
    static const QRegularExpression to(QStringLiteral("\\bto\\s"), QRegularExpression::CaseInsensitiveOption);
    static const QStringList imageNouns{QStringLiteral("decoration"), QStringLiteral("poster"), QStringLiteral("cover"),
        QStringLiteral("album art"), QStringLiteral("box art"), QStringLiteral("boxart"), QStringLiteral("sleeve"),
        QStringLiteral("artwork"), QStringLiteral("logo"), QStringLiteral("image"), QStringLiteral("pic"),
        QStringLiteral("picture"), QStringLiteral("icon"), QStringLiteral("photo")};
    const QRegularExpressionMatch found = to.match(text);
    // Without a 'to' no value is being set, so the request may still be about an image.
    if (!found.hasMatch())
        return false;
    return !containsAny(text.left(found.capturedStart()), imageNouns);
}

// 'cover' and 'covers' are tested as words because 'discover' and 'recovered' contain the same
// letters; the listed phrases go through containsAny.
bool namesArt(const QString& m)
{
    static const QStringList before{QStringLiteral("decoration"), QStringLiteral("poster"), QStringLiteral("cover art"),
        QStringLiteral("cover image"), QStringLiteral("album cover"), QStringLiteral("album art"),
        QStringLiteral("box art"), QStringLiteral("boxart"), QStringLiteral("game cover"), QStringLiteral("sleeve")};
    static const QStringList after{QStringLiteral("series logo"), QStringLiteral("show logo"),
        QStringLiteral("show art"), QStringLiteral("artwork")};
    return containsAny(m, before) || hasWord(m, QStringLiteral("cover")) || hasWord(m, QStringLiteral("covers"))
        || containsAny(m, after);
}

} // namespace

// Claims a request for art on the active item or the selection. seen must not be null: it is
// filled in on every path, including those that return false, because imageSearch depends on it.
bool titleDecoration(const Request& request, AgentParseResult& result, ImageWords* seen)
{
    const QString& m = request.match;
    static const QStringList setWords{
        QStringLiteral("set"), QStringLiteral("change"), QStringLiteral("rename"), QStringLiteral("update")};
    static const QStringList fieldWords{QStringLiteral("title"), QStringLiteral("description"),
        QStringLiteral("keywords"), QStringLiteral("keyword"), QStringLiteral("tags"), QStringLiteral("tag"),
        QStringLiteral("date"), QStringLiteral("link"), QStringLiteral("role"), QStringLiteral("label"),
        QStringLiteral("notes")};
    static const QStringList titleImageWords{QStringLiteral("image"), QStringLiteral("pic"), QStringLiteral("picture"),
        QStringLiteral("icon"), QStringLiteral("photo")};
    static const QStringList actionWords{QStringLiteral("set"), QStringLiteral("add"), QStringLiteral("fetch"),
        QStringLiteral("update"), QStringLiteral("get"), QStringLiteral("find"), QStringLiteral("show"),
        QStringLiteral("grab"), QStringLiteral("load"), QStringLiteral("apply"), QStringLiteral("put"),
        QStringLiteral("place")};

    // Tells a field edit from an image request. 'Set title to The Cover Story' has no image word
    // before 'to' and sets a value; 'set the title image to' followed by a web address has one and
    // goes on as an image request.
    bool setsValue = false;
    const bool setWord = hasAnyWord(m, setWords);
    for (const QString& field : fieldWords) {
        if (hasWord(m, field)) {
            setsValue = setWord && targetIsNotImage(m);
            break;
        }
    }
    bool action = false;
    if (!setsValue) {
        // The word 'title' together with an image word also counts as art, so 'add a title
        // picture' is accepted without naming a poster or cover.
        const bool target = namesArt(m)
            || (m.contains(QLatin1String("title"), Qt::CaseInsensitive) && containsAny(m, titleImageWords));
        action = target && containsAny(m, actionWords);
    }
    const bool widened = ZAgentScope::promptWidensToEnvironment(m) || ZAgentScope::promptWidensToGlobal(m);
    // Stored before the return below. When art is wanted for a widened scope this method steps
    // aside, and these two flags let imageSearch take the request over.
    seen->action = action;
    seen->widened = widened;
    if (!action || widened)
        return false;

    result.category = AgentTaskCategory::Enrichment;
    result.trace.append(QStringLiteral("intent=titleDecoration"));
    if (request.activeItem.isEmpty() && !request.hasSelection()) {
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which item should I fetch the poster for?"), QString(), QJsonObject(),
            QStringLiteral("item")));
    } else if (request.activeItem.isEmpty()) {
        for (const QString& target : request.selectionNames)
            result.commands.append(decorationFetch(target));
        result.trace.append(countLine(QStringLiteral("intent=titleDecorationMulti count=%1"), request));
    } else {
        // An address is looked for only when one item is active, so a single image is never spread
        // over a selection.
        static const QRegularExpression url(QStringLiteral("https?://\\S+"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch found = url.match(m);
        if (found.hasMatch()) {
            const QString address = found.captured(0);
            // A typed address is set directly, with no fetch. It goes to the title unless the
            // request mentions the description.
            result.commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("setFieldDecoration")},
                {QStringLiteral("target"), request.activeItem},
                {QStringLiteral("fieldUuid"),
                    m.contains(QLatin1String("description"), Qt::CaseInsensitive) ? DescriptionUuid : TitleUuid},
                {QStringLiteral("url"), address}});
            result.trace.append(QStringLiteral("url=") + address);
        } else {
            result.commands.append(decorationFetch(request.activeItem));
            result.trace.append(QStringLiteral("target=") + request.activeItem + QStringLiteral(" decorationOnly"));
        }
    }
    return true;
}

// Claims searches for images, for one item or as a batch, and the widened art requests that
// titleDecoration passed on through seen. It first settles the sources, then the mode, then the
// targets.
bool imageSearch(const Request& request, AgentParseResult& result, const ImageWords& seen)
{
    const QString& m = request.match;
    static const QStringList imageWords{QStringLiteral("image"), QStringLiteral("picture"), QStringLiteral("photo")};
    static const QStringList searchVerbs{QStringLiteral("find"), QStringLiteral("search"), QStringLiteral("fetch"),
        QStringLiteral("get"), QStringLiteral("populate"), QStringLiteral("fill"), QStringLiteral("improve"),
        QStringLiteral("update"), QStringLiteral("replace"), QStringLiteral("better"), QStringLiteral("bigger"),
        QStringLiteral("higher")};
    // These words keep a search with a field in it out of the image branch: 'update the date of
    // this photo' has an image word and a search verb but is about the date.
    static const QStringList fieldNouns{QStringLiteral("description"), QStringLiteral("keyword"), QStringLiteral("tag"),
        QStringLiteral("date"), QStringLiteral("link"), QStringLiteral("note"), QStringLiteral("label"),
        QStringLiteral("title")};
    static const QStringList reviewWords{QStringLiteral("review"), QStringLiteral("let me review"),
        QStringLiteral("check each"), QStringLiteral("pick each")};
    static const QStringList replaceWords{QStringLiteral("replace"), QStringLiteral("better"), QStringLiteral("bigger"),
        QStringLiteral("higher"), QStringLiteral("improve"), QStringLiteral("upgrade")};
    static const QStringList replacePhrases{QStringLiteral("hi res"), QStringLiteral("hi-res"),
        QStringLiteral("high res"), QStringLiteral("instead"), QStringLiteral("different")};

    // True only for art with widened scope, the one case where titleDecoration found an image
    // action and still returned false.
    const bool batchCover = seen.action && seen.widened;
    const bool claims = batchCover
        || (containsAny(m, imageWords) && hasAnyWord(m, searchVerbs) && !hasAnyWord(m, fieldNouns))
        || (m.contains(QLatin1String("decoration"), Qt::CaseInsensitive)
            && containsAny(m,
                {QStringLiteral("improve"), QStringLiteral("update"), QStringLiteral("better"),
                    QStringLiteral("find")}));
    if (!claims)
        return false;

    result.category = AgentTaskCategory::Images;
    result.trace.append(QStringLiteral("intent=findImages"));
    // Sources named in the request replace the configured ones; they are not merged. Configured
    // entries that are not strings are skipped.
    const QStringList named = imageSourcesIn(m);
    QStringList sources = named;
    if (named.isEmpty()) {
        for (const QJsonValue& value : request.context.value(QLatin1String("imageSources")).toArray())
            if (value.isString())
                sources.append(value.toString());
    }
    // Covers for many items try the automatic source first, so a configured list of tmdb becomes
    // auto, tmdb. An existing auto entry keeps its place.
    if (batchCover && !sources.contains(AutoSource)) {
        sources.prepend(AutoSource);
        result.trace.append(QStringLiteral("sources=auto-first (batch cover intent)"));
    }
    QString fandomWiki;
    if (m.contains(QLatin1String("memory alpha"), Qt::CaseInsensitive)
        || m.contains(QLatin1String("memory-alpha"), Qt::CaseSensitive))
        fandomWiki = QStringLiteral("memory-alpha");
    // A fandom search needs to know which wiki to use, so without one the source is dropped,
    // whether it was named or configured.
    if (fandomWiki.isEmpty())
        sources.removeAll(QStringLiteral("fandom"));
    const bool review = containsAny(m, reviewWords);
    const bool replace = hasAnyWord(m, replaceWords) || containsAny(m, replacePhrases);
    // Replacing always implies review, so existing images are not exchanged in auto mode. 'Find
    // better photos' gives review; 'find photos' gives auto.
    const QString mode = review || replace ? QStringLiteral("review") : QStringLiteral("auto");
    // Falls back to auto only when the request named no source. If it did name some, an empty list
    // is left as it is and leads to the question below.
    if (named.isEmpty() && sources.isEmpty()) {
        sources.append(AutoSource);
        result.trace.append(QStringLiteral("sources=auto (no preference configured)"));
    }

    const bool widened = seen.widened;
    const QString& active = request.activeItem;
    // Reached only when fandom was the sole source named and no wiki was recognised. The
    // clarification carries the verb and the arguments known so far, so that the answer can
    // complete them.
    if (sources.isEmpty()) {
        QString pendingVerb = QStringLiteral("batchSearchImage");
        QJsonObject pending;
        if (!active.isEmpty()) {
            pendingVerb = QStringLiteral("searchImage");
            pending.insert(QStringLiteral("target"), active);
        } else if (!request.hasSelection()) {
            QJsonObject filter{{QStringLiteral("hasImage"), false}};
            if (!request.env.isEmpty())
                filter.insert(QStringLiteral("envFilename"), request.env);
            pending.insert(QStringLiteral("filter"), filter);
        } else {
            pending.insert(QStringLiteral("filter"), QJsonObject{{QStringLiteral("activeItems"), request.selection}});
            pending.insert(QStringLiteral("mode"), review ? QStringLiteral("review") : QStringLiteral("auto"));
        }
        result.commands.append(makeClarification(QStringLiteral("MISSING_REQUIRED_ARG"),
            QStringLiteral("Which image sources should I use? (wikipedia, tmdb / tvdb, openlibrary, or a fandom wiki "
                           "\u2014 name it, e.g. 'memory alpha')"),
            pendingVerb, pending));
        return true;
    }

    // Widening words win over the active item, so 'find images for everything' becomes a batch
    // even while one item is open.
    if (widened || active.isEmpty()) {
        QJsonObject command{{QStringLiteral("verb"), QStringLiteral("batchSearchImage")},
            {QStringLiteral("mode"), mode}, {QStringLiteral("sources"), stringArray(sources)}};
        if (replace)
            command.insert(QStringLiteral("replaceExisting"), true);
        if (!fandomWiki.isEmpty())
            command.insert(QStringLiteral("fandomWiki"), fandomWiki);
        if (widened || !request.hasSelection()) {
            // A batch over an environment needs its name, unless the request is explicitly global.
            // Asking here prevents a search with no limit that nobody requested.
            if (request.env.isEmpty() && !ZAgentScope::promptWidensToGlobal(m)) {
                result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
                    QStringLiteral("Which environment should I search for images in? ") + request.foundList(),
                    QString(), QJsonObject(), QStringLiteral("env")));
                return true;
            }
            QJsonObject filter;
            // By default only items without an image are searched. When replacing, that condition
            // must go, as it would exclude the very items whose images are to be exchanged.
            if (!replace)
                filter.insert(QStringLiteral("hasImage"), false);
            if (!request.env.isEmpty())
                filter.insert(QStringLiteral("envFilename"), request.env);
            command.insert(QStringLiteral("filter"), filter);
        } else {
            // A selection is taken as it stands, with no hasImage condition, since the user picked
            // these items.
            command.insert(QStringLiteral("filter"), QJsonObject{{QStringLiteral("activeItems"), request.selection}});
            result.trace.append(countLine(QStringLiteral("scope=activeItems count=%1"), request));
        }
        result.commands.append(command);
        return true;
    }

    // The single-item command carries a mode only for review, unlike the batch command, which
    // always states one.
    QJsonObject command{{QStringLiteral("verb"), QStringLiteral("searchImage")}, {QStringLiteral("target"), active},
        {QStringLiteral("sources"), stringArray(sources)}};
    if (replace) {
        command.insert(QStringLiteral("replaceExisting"), true);
        command.insert(QStringLiteral("mode"), QStringLiteral("review"));
    } else if (review) {
        command.insert(QStringLiteral("mode"), QStringLiteral("review"));
    }
    if (!fandomWiki.isEmpty())
        command.insert(QStringLiteral("fandomWiki"), fandomWiki);
    result.commands.append(command);
    result.trace.append(QStringLiteral("activeItem=") + active);
    return true;
}

// Claims favicon requests and turns them into one batch command, whose filter alone decides how
// many items are covered.
bool favicons(const Request& request, AgentParseResult& result)
{
    const QString& m = request.match;
    static const QStringList fetchWords{QStringLiteral("fetch"), QStringLiteral("get"), QStringLiteral("update"),
        QStringLiteral("find"), QStringLiteral("download"), QStringLiteral("set")};
    // 'favicon' is accepted in any wording, while a plain 'icon' is refused when 'clear' appears
    // too, so 'clear the icon' does not start a fetch.
    const bool icon = m.contains(QLatin1String("favicon"), Qt::CaseInsensitive)
        || (m.contains(QLatin1String("icon"), Qt::CaseInsensitive)
            && !m.contains(QLatin1String("clear"), Qt::CaseInsensitive));
    if (!icon || !containsAny(m, fetchWords))
        return false;

    result.category = AgentTaskCategory::Enrichment;
    result.trace.append(QStringLiteral("intent=batchFetchFavicon"));
    // The type condition stays in the filter for every scope below; each branch only adds where to
    // look.
    QJsonObject filter{{QStringLiteral("targetType"), QStringLiteral("website/webvideo")}};
    // The first scope that applies wins: active item, selection, global wording, environment. An
    // active item therefore outranks widening words here, the reverse of the order in imageSearch.
    if (!request.activeItem.isEmpty()) {
        filter.insert(QStringLiteral("filename"), request.activeItem);
        result.trace.append(QStringLiteral("scope=activeItem"));
    } else if (request.hasSelection()) {
        filter.insert(QStringLiteral("activeItems"), request.selection);
        result.trace.append(countLine(QStringLiteral("scope=activeItems count=%1"), request));
    } else if (ZAgentScope::promptWidensToGlobal(m)) {
        filter.insert(QStringLiteral("isGlobal"), true);
        result.trace.append(QStringLiteral("scope=global"));
    } else if (request.env.isEmpty()) {
        // Returns before the batch command is added, so a filter without any scope is never sent.
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which environment should I fetch favicons for? ") + request.foundList(), QString(),
            QJsonObject(), QStringLiteral("env")));
        return true;
    } else {
        filter.insert(QStringLiteral("envFilename"), request.env);
        result.trace.append(QStringLiteral("scope=env"));
    }
    result.commands.append(
        QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchFetchFavicon")}, {QStringLiteral("filter"), filter}});
    return true;
}

} // namespace ZAgentParserRules
