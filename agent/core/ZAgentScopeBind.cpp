// Resolving a request's scope from its words and the selection, and binding
// planned commands to it.
#include "ZAgentScope.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QLatin1String VerbKey("verb");
const QLatin1String TargetKey("target");

// A missing, null or non-string member reads as empty text, so callers need only one test for "not
// given".
QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Removes one ending in any letter case: "Demo.ENV" gives "Demo", and a name without the ending is
// returned unchanged.
QString withoutSuffix(const QString& name, const QString& suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name.left(name.size() - suffix.size()) : name;
}

const QStringList& globalPhrases()
{
    static const QStringList phrases{QStringLiteral("all environments"), QStringLiteral("every environment"),
        QStringLiteral("across all environments"), QStringLiteral("all items everywhere"),
        QStringLiteral("everywhere")};
    return phrases;
}

const QStringList& environmentPhrases()
{
    static const QStringList phrases{QStringLiteral("all items"), QStringLiteral("all the items"),
        QStringLiteral("every item"), QStringLiteral("each item"), QStringLiteral("all tracks"),
        QStringLiteral("all the tracks"), QStringLiteral("every track"), QStringLiteral("the rest"),
        QStringLiteral("remaining items"), QStringLiteral("whole environment"), QStringLiteral("entire environment"),
        QStringLiteral("whole board"), QStringLiteral("entire board"), QStringLiteral("everything here")};
    return phrases;
}

// Each phrase is escaped to match literally. The result is a bare a|b|c, so a caller must put it
// in a group or the bars would split its whole pattern.
QString alternatives(const QStringList& phrases)
{
    QStringList escaped;
    for (const QString& phrase : phrases)
        escaped.append(QRegularExpression::escape(phrase));
    return escaped.join(QLatin1Char('|'));
}

// The look-arounds reject a letter, digit or underscore on either side: "the rest." matches "the
// rest" but "the restaurant" does not. The Unicode option makes accented letters count as letters
// here too.
QRegularExpression wholeWords(const QStringList& phrases)
{
    return QRegularExpression(QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(alternatives(phrases)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

// The predicates below pass the position of their set, 0 to 4, so the order of the sets must match
// them, and `which` must stay in that range. A verb found in no set, such as createEnv, passes
// through bind unchanged.
const QSet<QString>& verbSet(int which)
{
    static const QSet<QString> sets[] = {
        {QStringLiteral("createItem")},
        {QStringLiteral("patchItem"), QStringLiteral("fetchMeta"), QStringLiteral("setItemImage"),
            QStringLiteral("setFieldDecoration"), QStringLiteral("searchImage"), QStringLiteral("setItemIcon"),
            QStringLiteral("clearItemIcon"), QStringLiteral("optimizeNotes"), QStringLiteral("applyTemplate"),
            QStringLiteral("renameItem")},
        {QStringLiteral("batchPatch"), QStringLiteral("batchSearchImage"), QStringLiteral("batchFetchFavicon")},
        {QStringLiteral("setEnvBg"), QStringLiteral("searchEnvBg"), QStringLiteral("patchEnv"),
            QStringLiteral("patchWaypoints"), QStringLiteral("patchPlaylists"), QStringLiteral("suggestTemplate"),
            QStringLiteral("cleanTitles")},
        {QStringLiteral("auditEnv")},
    };
    return sets[which];
}

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

} // namespace

bool ZAgentScope::isEnvPlacedVerb(const QString& verb)
{
    return verbSet(0).contains(verb);
}
bool ZAgentScope::isItemVerb(const QString& verb)
{
    return verbSet(1).contains(verb);
}
bool ZAgentScope::isSetVerb(const QString& verb)
{
    return verbSet(2).contains(verb);
}
bool ZAgentScope::isEnvWholeVerb(const QString& verb)
{
    return verbSet(3).contains(verb);
}
bool ZAgentScope::isEnvScopeableVerb(const QString& verb)
{
    return verbSet(4).contains(verb);
}

bool ZAgentScope::promptWidensToGlobal(const QString& prompt)
{
    static const QRegularExpression phrases = wholeWords(globalPhrases());
    return phrases.match(prompt).hasMatch();
}

bool ZAgentScope::promptWidensToEnvironment(const QString& prompt)
{
    static const QRegularExpression phrases = wholeWords(environmentPhrases());
    return phrases.match(prompt).hasMatch();
}

// Turns "add keywords for all items." into "add keywords". The pattern needs white space before
// the phrase and the end of the prompt after it, so a prompt that is just "all items" stays whole,
// and so does a phrase in the middle.
QString ZAgentScope::stripTrailingScopePhrase(const QString& prompt)
{
    static const QRegularExpression trailing(
        QStringLiteral("(?:\\s+(?:for|on|in|across|of|to))?\\s+(?:%1)\\s*[.!]?\\s*\\z")
            .arg(alternatives(globalPhrases() + environmentPhrases())),
        QRegularExpression::CaseInsensitiveOption);
    QString out = prompt;
    const QRegularExpressionMatch match = trailing.match(out);
    if (match.hasMatch())
        out.remove(match.capturedStart(), match.capturedLength());
    return out.trimmed();
}

// A single active item wins over the list of active items. Entries that are empty or not strings
// are skipped; order and duplicates are kept.
QStringList ZAgentScope::selectionFrom(const QJsonObject& context)
{
    const QString active = text(context, "activeItem");
    if (!active.isEmpty())
        return {active};
    QStringList selection;
    for (const QJsonValue& value : context.value(QLatin1String("activeItems")).toArray()) {
        const QString name = value.isString() ? value.toString() : QString();
        if (!name.isEmpty())
            selection.append(name);
    }
    return selection;
}

ZAgentScope ZAgentScope::resolve(const QString& prompt, const QJsonObject& context)
{
    ZAgentScope scope;
    scope.env = text(context, "activeEnv");
    // Tested before the environment phrases because they overlap: "all items everywhere" also
    // contains "all items" and would otherwise stop at the board.
    if (promptWidensToGlobal(prompt)) {
        scope.level = Global;
        scope.widened = true;
        // With no board name left, bind has none to put into a command.
        scope.env.clear();
        return scope;
    }
    const QStringList selection = selectionFrom(context);
    if (promptWidensToEnvironment(prompt)) {
        scope.level = Environment;
        // Counts as widened only when a selection was set aside; without one the board was the
        // scope anyway.
        scope.widened = !selection.isEmpty();
        return scope;
    }
    // With neither a phrase nor a selection the scope keeps its default level, Environment.
    if (!selection.isEmpty()) {
        scope.level = Items;
        scope.items = selection;
    }
    return scope;
}

// Whether a filter already names where it acts. An empty item list does not count, and isGlobal
// counts only as a real boolean true.
bool ZAgentScope::declaresScope(const QJsonObject& filter)
{
    const QJsonValue active = filter.value(QLatin1String("activeItems"));
    if (active.isArray() && !active.toArray().isEmpty())
        return true;
    if (!text(filter, "filename").isEmpty() || !text(filter, "envFilename").isEmpty())
        return true;
    return filter.value(QLatin1String("isGlobal")).toBool(false);
}

QString ZAgentScope::soleItem() const
{
    return level == Items && items.size() == 1 ? items.first() : QString();
}

// Writes the scope into one command and never drops it. Each verb class carries its scope in a
// different member, hence the separate branches. Item commands come back unchanged, because
// redirecting them depends on the whole plan and is done in bindAll.
QJsonObject ZAgentScope::bind(const QJsonObject& command) const
{
    QJsonObject out = command;
    const QString verb = text(command, "verb");
    if (isItemVerb(verb))
        return out;
    if (isSetVerb(verb)) {
        QJsonObject filter = command.value(QLatin1String("filter")).toObject();
        // All scope members go first, so what the plan wrote cannot stand beside the request's own
        // scope. Other members of the filter are kept.
        for (const char* key : {"activeItems", "filename", "envFilename", "isGlobal"})
            filter.remove(QLatin1String(key));
        // One selected item is written as "filename", several as the "activeItems" list.
        if (level == Items) {
            if (items.size() == 1)
                filter.insert(QStringLiteral("filename"), items.first());
            else
                filter.insert(QStringLiteral("activeItems"), stringArray(items));
        } else if (level == Environment) {
            if (!env.isEmpty())
                filter.insert(QStringLiteral("envFilename"), env);
        } else if (level == Global) {
            filter.insert(QStringLiteral("isGlobal"), true);
        }
        out.insert(QStringLiteral("filter"), filter);
        return out;
    }
    // Here the scope replaces what the command says: a known board overwrites the target, and the
    // item members are rebuilt from the selection.
    if (isEnvScopeableVerb(verb)) {
        if (!env.isEmpty())
            out.insert(TargetKey, env);
        out.remove(QLatin1String("activeItem"));
        out.remove(QLatin1String("activeItems"));
        if (level == Items) {
            if (items.size() == 1)
                out.insert(QStringLiteral("activeItem"), items.first());
            else
                out.insert(QStringLiteral("activeItems"), stringArray(items));
        }
        return out;
    }
    // A board the command names itself is kept, here and for the whole-board verbs below; only a
    // gap is filled. bindAll relies on this to notice commands for another board.
    if (isEnvPlacedVerb(verb)) {
        if (text(command, "env").isEmpty() && !env.isEmpty())
            out.insert(QStringLiteral("env"), env);
        return out;
    }
    if (isEnvWholeVerb(verb) && text(command, "target").isEmpty() && !env.isEmpty())
        out.insert(TargetKey, env);
    return out;
}

// Works in two passes. The first looks at all item commands to choose how those aimed outside the
// selection are treated; the second builds the new plan in order, keeping, redirecting, copying or
// dropping each command. The result can be longer than the input when commands are copied to
// several items.
QJsonArray ZAgentScope::bindAll(const QJsonArray& commands, qint32* outsideCount, const QStringList* placedItems) const
{
    qint32 outside = 0;
    int itemCommands = 0;
    QSet<QString> outsideTargets;
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        if (!isItemVerb(text(command, "verb")))
            continue;
        ++itemCommands;
        // An empty target is not recorded, so it does not add to the number of distinct outside
        // targets.
        const QString target = text(command, "target");
        if (!target.isEmpty() && !items.contains(target))
            outsideTargets.insert(target);
    }
    // Copying to every selected item needs at least two items and a product below 151: 3 commands
    // on 50 items make 150 and are copied, 3 on 51 make 153 and are not. All item commands count
    // towards the product, also those already aimed at a selected item.
    const bool fanOut
        = level == Items && itemCommands >= 1 && items.size() >= 2 && qint64(itemCommands) * items.size() < 151;
    // With one item selected and one distinct name outside it, commands for that name are pointed
    // at the selected item. Two different outside names leave it unclear which was meant, so
    // nothing is redirected.
    const bool retarget = level == Items && items.size() == 1 && outsideTargets.size() == 1;
    // Below level Global a known board keeps commands on itself.
    const bool boardBound = level != Global && !env.isEmpty();
    // Names are compared without their ending, so "Demo" and "Demo.env" are the same board; the
    // same goes for items and ".itm".
    const QString board = withoutSuffix(env, QStringLiteral(".env"));
    QSet<QString> madeBoards;
    QSet<QString> placed;
    if (placedItems) {
        for (const QString& name : *placedItems)
            placed.insert(withoutSuffix(name, QStringLiteral(".itm")));
    }

    QJsonArray out;
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        const QString verb = text(command, "verb");
        // Recorded as the plan is walked, so a new board is accepted only for commands that come
        // after its createEnv.
        if (verb == QLatin1String("createEnv"))
            madeBoards.insert(withoutSuffix(text(command, "filename").trimmed(), QStringLiteral(".env")));
        if (!isItemVerb(verb)) {
            // The board check reads the bound command, where a missing board has already been
            // filled with the scope's own, so a command that names none passes.
            const QJsonObject bound = bind(command);
            if (boardBound && (isEnvWholeVerb(verb) || isEnvPlacedVerb(verb))) {
                const QString named
                    = withoutSuffix(text(bound, isEnvPlacedVerb(verb) ? "env" : "target").trimmed(), ".env");
                if (!named.isEmpty() && named != board && !madeBoards.contains(named)) {
                    ++outside;
                    continue;
                }
            }
            // An item made by the plan counts as placed for the commands after it. This comes
            // after the check above, so a dropped createItem adds nothing.
            if (isEnvPlacedVerb(verb) && placedItems)
                placed.insert(withoutSuffix(text(command, "filename").trimmed(), QStringLiteral(".itm")));
            out.append(bound);
            continue;
        }
        const QString target = text(command, "target");
        // At level Global every item command passes. At level Environment a command is dropped
        // only when a list of placed items was given and its target is named but not among them;
        // an empty target passes.
        if (level != Items) {
            if (level == Environment && placedItems && !target.trimmed().isEmpty()
                && !placed.contains(withoutSuffix(target.trimmed(), QStringLiteral(".itm")))) {
                ++outside;
                continue;
            }
            out.append(command);
            continue;
        }
        if (items.contains(target)) {
            out.append(command);
            continue;
        }
        // The command is copied with only its target changed.
        if (retarget) {
            QJsonObject copy = command;
            copy.insert(TargetKey, items.first());
            out.append(copy);
        } else if (fanOut && verb != QLatin1String("renameItem")) {
            // One command becomes one per selected item, in selection order. renameItem is not
            // spread this way and is counted as outside instead.
            for (const QString& item : items) {
                QJsonObject copy = command;
                copy.insert(TargetKey, item);
                out.append(copy);
            }
        } else {
            // Counts dropped commands, not items, so two commands for the same outside item add
            // two.
            ++outside;
        }
    }
    if (outsideCount)
        *outsideCount = outside;
    return out;
}

// One selected item is shown by its name, three as "3 selected items".
QString ZAgentScope::describe() const
{
    switch (level) {
    case Global:
        return QStringLiteral("all environments");
    case Environment:
        return env.isEmpty() ? QStringLiteral("this environment") : env;
    case Items:
        return items.size() == 1 ? items.first() : QStringLiteral("%1 selected items").arg(items.size());
    default:
        return {};
    }
}
