/*
 * Finds planned commands that lack something the user has to supply, puts a question for each, and
 * later writes the answers into the commands. identifyGaps runs first and ties each question to a
 * command by its index and to an answer by a fresh id; fillGaps then needs those same requests and
 * the same command array in the same order. The two also share the option texts: fillGaps
 * recognises a title, scope or mode choice by its opening words, so a reworded option must be
 * changed in both. A command without a gap or an answer passes through unchanged.
 */
#include "ZAgentClarifier.h"

#include "ZAgentJson.h"
#include "ZAgentSettingsRegistry.h"
#include "ZItemRename.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// fillGaps sorts the answers by these strings, and needsClarification commands arrive with a
// gapType of their own that is compared with them.
const QString TitleFormatGap = QStringLiteral("TITLE_FORMAT_PREFERENCE");
const QString ImageScopeGap = QStringLiteral("BATCH_IMAGE_SCOPE");
const QString ImageModeGap = QStringLiteral("IMAGE_SEARCH_MODE");
const QString MissingTargetGap = QStringLiteral("MISSING_TARGET");

// A missing key and a value that is no string both give an empty string, so a numeric target
// counts as no target.
QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Verbs whose target is an environment. A verb stands in this set or in itemVerbs, not both; the
// set decides the noun in the question and whether a list of choices is offered.
const QSet<QString>& envVerbs()
{
    static const QSet<QString> verbs{QStringLiteral("patchEnv"), QStringLiteral("patchWaypoints"),
        QStringLiteral("patchPlaylists"), QStringLiteral("setEnvBg"), QStringLiteral("auditEnv"),
        QStringLiteral("searchEnvBg"), QStringLiteral("cleanTitles"), QStringLiteral("suggestTemplate")};
    return verbs;
}

// batchSearchImage stands in neither set, since it picks its items by filter, so it is never asked
// for a missing target.
const QSet<QString>& itemVerbs()
{
    static const QSet<QString> verbs{QStringLiteral("patchItem"), QStringLiteral("setItemImage"),
        QStringLiteral("searchImage"), QStringLiteral("applyTemplate"), QStringLiteral("fetchMeta"),
        QStringLiteral("setItemIcon"), QStringLiteral("clearItemIcon"), QStringLiteral("optimizeNotes"),
        QStringLiteral("setFieldDecoration"), QStringLiteral("renameItem")};
    return verbs;
}

// The phrase completes "Which item should I …?". Each verb of the two sets has one; a verb added
// there without a phrase here would leave a hole in the question, as value() returns an empty
// string.
QString verbPhrase(const QString& verb)
{
    static const QHash<QString, QString> phrases{
        {QStringLiteral("patchItem"), QStringLiteral("update")},
        {QStringLiteral("patchEnv"), QStringLiteral("update")},
        {QStringLiteral("patchWaypoints"), QStringLiteral("update waypoints in")},
        {QStringLiteral("patchPlaylists"), QStringLiteral("update playlists in")},
        {QStringLiteral("setEnvBg"), QStringLiteral("set the background for")},
        {QStringLiteral("searchEnvBg"), QStringLiteral("find a background for")},
        {QStringLiteral("auditEnv"), QStringLiteral("audit")},
        {QStringLiteral("cleanTitles"), QStringLiteral("clean up titles in")},
        {QStringLiteral("setItemImage"), QStringLiteral("set the image for")},
        {QStringLiteral("searchImage"), QStringLiteral("find an image for")},
        {QStringLiteral("applyTemplate"), QStringLiteral("apply a template to")},
        {QStringLiteral("fetchMeta"), QStringLiteral("look up details for")},
        {QStringLiteral("setItemIcon"), QStringLiteral("set the icon for")},
        {QStringLiteral("clearItemIcon"), QStringLiteral("remove the icon from")},
        {QStringLiteral("optimizeNotes"), QStringLiteral("rewrite the notes on")},
        {QStringLiteral("setFieldDecoration"), QStringLiteral("set a decoration on")},
        {QStringLiteral("suggestTemplate"), QStringLiteral("suggest a template for")},
        {QStringLiteral("renameItem"), QStringLiteral("rename")},
    };
    return phrases.value(verb);
}

QStringList textsOf(const QJsonValue& array)
{
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out.append(v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

// The id is new for each call, so an answer can only match the request it was given for.
ClarificationRequest request(qint32 index, const QString& gap, const QString& question, const QStringList& options)
{
    return ClarificationRequest{QUuid::createUuid().toString(QUuid::WithoutBraces), question, options, index, gap};
}

// An image search that already says which image state it touches.
bool namesImageScope(const QJsonObject& command)
{
    const QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    return filter.contains(QLatin1String("hasImage")) || !filter.value(QLatin1String("activeItems")).toArray().isEmpty()
        || !text(filter, "filename").isEmpty() || command.value(QLatin1String("replaceExisting")).toBool(false);
}

// Looks for known words anywhere in the lower-cased answer, so both the offered options and free
// text work. The result follows the order of the tests, not of the answer: "Wikipedia or TMDb"
// gives tmdb, wikipedia. The list is never empty.
QStringList sourcesFromAnswer(const QString& answer, QString* wiki)
{
    const QString lower = answer.toLower();
    const auto any = [&lower](std::initializer_list<const char*> words) {
        return std::any_of(
            words.begin(), words.end(), [&lower](const char* w) { return lower.contains(QLatin1String(w)); });
    };
    QStringList sources;
    if (any({"tmdb", "movie database", "tvdb", "tv database", "television database"}))
        sources << QStringLiteral("tmdb");
    if (any({"memory alpha", "memory-alpha", "fandom"}))
        sources << QStringLiteral("fandom");
    if (any({"wikipedia"}))
        sources << QStringLiteral("wikipedia");
    if (any({"openlibrary", "open library"}))
        sources << QStringLiteral("openlibrary");
    if (any({"auto", "automatic", "best", "itunes", "apple", "deezer", "steam", "tvmaze", "musicbrainz",
            "cover art archive", "whatever", "any"}))
        sources << QStringLiteral("auto");
    // The fandom source goes together with the name of a wiki, and Memory Alpha is the one known
    // here. A plain "fandom" therefore loses its source again and, with nothing else named, ends
    // up at wikipedia.
    if (any({"memory alpha", "memory-alpha"}))
        *wiki = QStringLiteral("memory-alpha");
    else
        sources.removeAll(QStringLiteral("fandom"));
    if (sources.isEmpty())
        sources << QStringLiteral("wikipedia");
    return sources;
}

// No value means the answer cannot be used for this setting, and fillGaps then keeps the question
// open. The registry entry's type and options decide how the text is read.
std::optional<QJsonValue> settingFromAnswer(const QString& key, const QString& answer)
{
    const auto entry = ZAgentSettingsRegistry::findByKey(key);
    if (!entry)
        return std::nullopt;
    const QString trimmed = answer.trimmed();
    const QString lower = trimmed.toLower();
    if (entry->type == QLatin1String("int")) {
        // The first run of digits counts, so "about 30 seconds" gives 30. A run too big for a
        // 32-bit integer gives 0.
        static const QRegularExpression digits(QStringLiteral("(\\d+)"));
        const QRegularExpressionMatch match = digits.match(trimmed);
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint32 value = match.captured(1).toInt(&ok);
        return QJsonValue(ok ? value : 0);
    }
    if (entry->type == QLatin1String("bool")) {
        static const QStringList yes{"on", "true", "yes", "enabled"};
        static const QStringList no{"off", "false", "no", "disabled"};
        // The short words must be the whole answer, while "enable" may stand anywhere in it;
        // "disable" does not contain "enable", so this test does not catch it.
        if (yes.contains(lower) || lower.contains(QLatin1String("enable")))
            return QJsonValue(true);
        if (no.contains(lower) || lower.contains(QLatin1String("disable")))
            return QJsonValue(false);
        return std::nullopt;
    }
    if (!entry->options.isEmpty()) {
        // The first option found inside the answer wins and is returned in the registry's
        // spelling, not the user's.
        for (const QString& option : entry->options) {
            if (lower.contains(option.toLower()))
                return QJsonValue(option);
        }
        return std::nullopt;
    }
    if (trimmed.isEmpty())
        return std::nullopt;
    return QJsonValue(trimmed);
}

} // namespace

// Walks one chain of tests per command, so a command raises at most one question at a time. A
// batchSearchImage without scope and mode is asked only about its scope; fillGaps chooses the mode
// from that answer.
QList<ClarificationRequest> ZAgentClarifier::identifyGaps(const QJsonArray& commands, const QJsonObject& context)
{
    QList<ClarificationRequest> requests;
    for (qint32 i = 0; i < commands.size(); ++i) {
        const QJsonObject command = commands.at(i).toObject();
        const QString verb = text(command, "verb");
        // The plan itself asks here: the command brings the question in context, and what to do
        // with the answer in pendingVerb and pendingFields.
        if (verb == QLatin1String("needsClarification")) {
            const QString gap = text(command, "gapType");
            QStringList options;
            const QString role = text(command, "answerRole");
            // With the roles prompt and item the answer is no environment, so none are offered.
            if (gap == MissingTargetGap && role != QLatin1String("prompt") && role != QLatin1String("item"))
                options = textsOf(context.value(QLatin1String("availableEnvs")));
            const QString pending = text(command, "pendingVerb");
            // An image search waits for a source, so these replace any list chosen above. Each
            // text holds a word that sourcesFromAnswer looks for.
            if (pending == QLatin1String("searchImage") || pending == QLatin1String("batchSearchImage")) {
                options = QStringList{
                    "Automatic (best for this item)", "Wikipedia", "TMDb", "OpenLibrary", "Memory Alpha (fandom)"};
            }
            requests.append(request(i, gap, text(command, "context"), options));
        } else if (verb == QLatin1String("cleanTitles") && !command.contains(QLatin1String("titleFormat"))) {
            requests.append(request(i, TitleFormatGap,
                QStringLiteral("When updating titles, should I include any series, course, or collection context I "
                               "can identify — or use the item's own title only? (For example: \"Course Name: "
                               "Lecture Title\" vs just \"Lecture Title\".)"),
                {QStringLiteral("Include context (series, course, or collection name)"),
                    QStringLiteral("Item title only")}));
        } else if (verb == QLatin1String("batchSearchImage") && !namesImageScope(command)) {
            requests.append(request(i, ImageScopeGap,
                QStringLiteral("Which items should I search images for? (Items with image display "
                               "disabled will be updated too if you choose the first or third "
                               "option.)"),
                {QStringLiteral("Items without an image (fill in missing)"),
                    QStringLiteral("Items that already have an image (replace existing)"),
                    QStringLiteral("All matching items")}));
        } else if (verb == QLatin1String("batchSearchImage") && !command.contains(QLatin1String("mode"))) {
            requests.append(request(i, ImageModeGap,
                QStringLiteral("I'm about to search for images for all matching items. Should I "
                               "pick the best match automatically, or would you like to review "
                               "options for each item?"),
                {QStringLiteral("Review each item"), QStringLiteral("Auto — pick the best match")}));
        } else if ((envVerbs().contains(verb) || itemVerbs().contains(verb)) && text(command, "target").isEmpty()) {
            // Environments are listed from the context; an item question has no options, so its
            // answer is free text.
            const bool env = envVerbs().contains(verb);
            requests.append(request(i, MissingTargetGap,
                QStringLiteral("Which %1 should I %2?")
                    .arg(env ? QStringLiteral("environment") : QStringLiteral("item"), verbPhrase(verb)),
                env ? textsOf(context.value(QLatin1String("availableEnvs"))) : QStringList()));
        }
    }
    return requests;
}

// Builds a new array in the order of the commands. A command may be left out, so the result can be
// shorter and the requests' indices hold only for the input.
QJsonArray ZAgentClarifier::fillGaps(const QJsonArray& commands, const QList<ClarificationRequest>& requests,
    const QHash<QString, QString>& answers, const QJsonObject&)
{
    // Answers by command index, split by gap type; a gapType that is none of the first three lands
    // in other.
    QHash<qint32, QString> titleFormat, imageScope, imageMode, other;
    for (const ClarificationRequest& r : requests) {
        const auto answer = answers.constFind(r.id);
        if (answer == answers.constEnd())
            continue;
        if (r.gapType == TitleFormatGap)
            titleFormat.insert(r.commandIndex, *answer);
        else if (r.gapType == ImageScopeGap)
            imageScope.insert(r.commandIndex, *answer);
        else if (r.gapType == ImageModeGap)
            imageMode.insert(r.commandIndex, *answer);
        else
            other.insert(r.commandIndex, *answer);
    }
    QJsonArray out;
    for (qint32 i = 0; i < commands.size(); ++i) {
        QJsonObject command = commands.at(i).toObject();
        const QString verb = text(command, "verb");
        if (verb == QLatin1String("cleanTitles") && titleFormat.contains(i)) {
            // Any answer that does not begin with "Include" means the bare title.
            command.insert(QStringLiteral("titleFormat"),
                titleFormat.value(i).startsWith(QLatin1String("Include")) ? QStringLiteral("full")
                                                                          : QStringLiteral("bare"));
            out.append(command);
        } else if (verb == QLatin1String("batchSearchImage") && (imageMode.contains(i) || imageScope.contains(i))) {
            if (imageMode.contains(i)) {
                command.insert(QStringLiteral("mode"),
                    imageMode.value(i).startsWith(QLatin1String("Review")) ? QStringLiteral("review")
                                                                           : QStringLiteral("auto"));
            }
            if (imageScope.contains(i)) {
                const QString answer = imageScope.value(i);
                // A copy is changed and written back below, since value() gives no access to the
                // object inside the command.
                QJsonObject filter = command.value(QLatin1String("filter")).toObject();
                if (answer.startsWith(QLatin1String("Items without"))) {
                    filter.insert(QStringLiteral("hasImage"), false);
                } else if (answer.startsWith(QLatin1String("Items that already"))) {
                    filter.insert(QStringLiteral("hasImage"), true);
                    command.insert(QStringLiteral("replaceExisting"), true);
                } else {
                    // The third option and any free text: no hasImage is set here, so items with
                    // and without an image can match.
                    command.insert(QStringLiteral("replaceExisting"), true);
                }
                command.insert(QStringLiteral("filter"), filter);
            }
            // Needed because only the scope was asked. Replacing existing images goes through
            // review, while filling in missing ones runs on auto: "All matching items" gives
            // review, "Items without an image" gives auto.
            if (!command.contains(QLatin1String("mode"))) {
                command.insert(QStringLiteral("mode"),
                    command.value(QLatin1String("replaceExisting")).toBool(false) ? QStringLiteral("review")
                                                                                  : QStringLiteral("auto"));
            }
            out.append(command);
        } else if (verb == QLatin1String("needsClarification") && other.contains(i)) {
            const QString pending = text(command, "pendingVerb");
            // Without a pendingVerb there is no command to build, so the answered question is
            // dropped.
            if (pending.isEmpty())
                continue;
            const QString answer = other.value(i);
            QJsonObject built{{QStringLiteral("verb"), pending}};
            const QJsonObject fields = command.value(QLatin1String("pendingFields")).toObject();
            // Copied before the answer goes in, so the answer wins over a pending field of the
            // same name.
            for (auto it = fields.begin(); it != fields.end(); ++it)
                built.insert(it.key(), it.value());
            if (pending == QLatin1String("adjustSetting")) {
                const auto value = settingFromAnswer(text(built, "key"), answer);
                if (!value) {
                    // The question goes back unchanged, so a further identifyGaps over the result
                    // asks it again with a new id.
                    out.append(command);
                    continue;
                }
                built.insert(QStringLiteral("value"), *value);
            } else if (pending == QLatin1String("searchImage") || pending == QLatin1String("batchSearchImage")) {
                QString wiki;
                built.insert(QStringLiteral("sources"), QJsonArray::fromStringList(sourcesFromAnswer(answer, &wiki)));
                if (!wiki.isEmpty())
                    built.insert(QStringLiteral("fandomWiki"), wiki);
            } else {
                built.insert(QStringLiteral("target"), answer);
            }
            out.append(built);
        } else if ((envVerbs().contains(verb) || itemVerbs().contains(verb)) && text(command, "target").isEmpty()
            && other.contains(i)) {
            // The answer is taken word for word as the target; the rest of the command stays as
            // planned.
            command.insert(QStringLiteral("target"), other.value(i));
            out.append(command);
        } else {
            out.append(command);
        }
    }
    return out;
}
