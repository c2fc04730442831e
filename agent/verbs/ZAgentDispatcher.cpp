// The verb chain, the batch loop and the item title look-ups.
#include "ZAgentDispatcher.h"

#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"
#include "ZPathUtils.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace {

// Turns a command object into a result object by matching its verb string against a chain of
// handlers. The batch loop feeds each result into a working context, so a later command sees what
// an earlier one changed. Once a handler returns, executeOne adds a readable title to the results
// of item verbs. The title look-ups read the stored item and fall back from title to label, but
// differ in what they return when both fail. The protocol icon function is the changeable state
// kept between calls, guarded by its own mutex.
const QString TitleUuid = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);

// Decides which results executeOne labels with the item's title. A verb outside the set, such as
// renameItem, runs just the same, but gets no label added here.
bool isItemVerb(const QString& verb)
{
    static const QSet<QString> verbs = {QStringLiteral("patchItem"), QStringLiteral("fetchMeta"),
        QStringLiteral("searchImage"), QStringLiteral("setItemImage"), QStringLiteral("setItemIcon"),
        QStringLiteral("clearItemIcon"), QStringLiteral("applyTemplate"), QStringLiteral("optimizeNotes"),
        QStringLiteral("setFieldDecoration"), QStringLiteral("restoreDecoration")};
    return verbs.contains(verb);
}

// Compares the whole text: "UNTITLED" matches, "Untitled 2" does not.
bool isUntitled(const QString& text)
{
    return text.compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0;
}

// A missing values object, a missing key or a value that is not a string gives an empty string, so
// callers may pass an empty item.
QString titleOf(const QJsonObject& item)
{
    const QJsonValue value = item.value(QStringLiteral("datatagValues")).toObject().value(TitleUuid);
    return value.isString() ? value.toString().trimmed() : QString();
}

struct Resolver
{
    QMutex mutex;
    std::function<QImage(const QString&)> function;
};

// Built on first use, which C++ makes thread-safe, so the mutex exists whichever thread or
// start-up code calls first.
Resolver& resolver()
{
    static Resolver instance;
    return instance;
}

// The match is exact and case-sensitive. Handlers get only what they need: the context for verbs
// that depend on it, and the progress object for those that work through many items.
QJsonObject runVerb(
    const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress, ZAgentValidator::Origin origin)
{
    const QString verb = command.value(QStringLiteral("verb")).toString();
    if (verb == QLatin1String("patchItem"))
        return ZAgentVerbs::patchItem(command);
    if (verb == QLatin1String("patchEnv"))
        return ZAgentVerbs::patchEnv(command, context);
    if (verb == QLatin1String("patchWaypoints"))
        return ZAgentVerbs::patchWaypoints(command, context);
    if (verb == QLatin1String("patchPlaylists"))
        return ZAgentVerbs::patchPlaylists(command, context);
    // The one handler that is told the origin, because which settings may be written depends on
    // who sent the command.
    if (verb == QLatin1String("adjustSetting"))
        return ZAgentVerbs::adjustSetting(command, origin);
    if (verb == QLatin1String("importFolder"))
        return ZAgentVerbs::importFolder(command);
    if (verb == QLatin1String("optimizeNotes"))
        return ZAgentVerbs::optimizeNotes(command);
    if (verb == QLatin1String("setItemImage"))
        return ZAgentVerbs::setItemImage(command);
    if (verb == QLatin1String("searchImage"))
        return ZAgentVerbs::searchImage(command);
    if (verb == QLatin1String("setEnvBg"))
        return ZAgentVerbs::setEnvBg(command, context);
    if (verb == QLatin1String("searchEnvBg"))
        return ZAgentVerbs::searchEnvBg(command, context);
    if (verb == QLatin1String("setFieldDecoration"))
        return ZAgentVerbs::setFieldDecoration(command);
    if (verb == QLatin1String("restoreDecoration"))
        return ZAgentVerbs::restoreDecoration(command);
    if (verb == QLatin1String("setItemIcon"))
        return ZAgentVerbs::setItemIcon(command);
    if (verb == QLatin1String("clearItemIcon"))
        return ZAgentVerbs::clearItemIcon(command);
    if (verb == QLatin1String("batchFetchFavicon"))
        return ZAgentVerbs::batchFetchFavicon(command, progress);
    if (verb == QLatin1String("batchSearchImage"))
        return ZAgentVerbs::batchSearchImage(command, progress);
    if (verb == QLatin1String("createItem"))
        return ZAgentVerbs::createItem(command, context);
    if (verb == QLatin1String("createEnv"))
        return ZAgentVerbs::createEnv(command);
    if (verb == QLatin1String("applyTemplate"))
        return ZAgentVerbs::applyTemplate(command);
    if (verb == QLatin1String("suggestTemplate"))
        return ZAgentVerbs::suggestTemplate(command);
    if (verb == QLatin1String("createTemplate"))
        return ZAgentVerbs::createTemplate(command);
    if (verb == QLatin1String("renameItem"))
        return ZAgentVerbs::renameItem(command);
    if (verb == QLatin1String("auditEnv"))
        return ZAgentVerbs::auditEnv(command, context);
    if (verb == QLatin1String("fetchMeta"))
        return ZAgentVerbs::fetchMeta(command, context);
    if (verb == QLatin1String("searchItems"))
        return ZAgentVerbs::searchItems(command);
    if (verb == QLatin1String("batchPatch"))
        return ZAgentVerbs::batchPatch(command, progress);
    if (verb == QLatin1String("cleanTitles"))
        return ZAgentVerbs::cleanTitles(command, context, progress);
    // Runs nothing: the result hands the question's details back to the caller. A key the command
    // lacks stays absent from the result too.
    if (verb == QLatin1String("needsClarification")) {
        QJsonObject result = makeResult(command, QStringLiteral("clarification_needed"));
        for (const char* key : {"gapType", "context"}) {
            if (command.contains(QLatin1String(key)))
                result.insert(QLatin1String(key), command.value(QLatin1String(key)));
        }
        return result;
    }
    // Both verbs only carry text back. A message that is not a string becomes an empty one.
    if (verb == QLatin1String("notice") || verb == QLatin1String("chat")) {
        QJsonObject result = makeOkResult(command);
        result.insert(QStringLiteral("message"), command.value(QStringLiteral("message")).toString());
        return result;
    }
    // A command with no verb, or one that is not a string, also ends here, with an empty name in
    // the message.
    return makeErrorResult(command, QStringLiteral("unknown verb: '%1'").arg(verb));
}

} // namespace

QJsonArray ZAgentDispatcher::execute(
    const QJsonArray& commands, const QJsonObject& context, ZAgentRunProgress* progress)
{
    return execute(commands, context, progress, ZAgentValidator::Origin::Model);
}

QJsonObject ZAgentDispatcher::executeOne(
    const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress)
{
    return executeOne(command, context, progress, ZAgentValidator::Origin::Model);
}

QJsonArray ZAgentDispatcher::execute(
    const QJsonArray& commands, const QJsonObject& context, ZAgentRunProgress* progress, ZAgentValidator::Origin origin)
{
    // Qt shares the data until the first change, so the copy is cheap and the caller's object
    // stays as it was.
    QJsonObject working = context;
    QJsonArray results;
    for (const QJsonValue& command : commands) {
        // Tested between commands, so a stop during the third of five commands still leaves three
        // results.
        if (agentStopRequested(progress))
            break;
        // An entry that is not an object becomes an empty command and yields an error result, so
        // results keep the same indexes as the commands.
        const QJsonObject result = executeOne(command.toObject(), working, progress, origin);
        results.append(result);
        // Must follow the command and precede the next one, otherwise the next would work from an
        // outdated context.
        carryForward(working, result);
    }
    return results;
}

QJsonObject ZAgentDispatcher::executeOne(
    const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress, ZAgentValidator::Origin origin)
{
    QJsonObject result = runVerb(command, context, progress, origin);
    // A label the handler set itself is kept. The target is read from the result, not the command,
    // so a result without a target gets no label.
    if (isItemVerb(command.value(QStringLiteral("verb")).toString()) && !result.contains(QStringLiteral("itemLabel"))) {
        const QString target = result.value(QStringLiteral("target")).toString();
        const QString title = itemDisplayTitle(target);
        // itemDisplayTitle falls back to the name itself, and repeating the target as its own
        // label would tell the reader nothing.
        if (!title.isEmpty() && title != target)
            result.insert(QStringLiteral("itemLabel"), title);
    }
    return result;
}

QString itemDisplayTitle(const QString& itemName)
{
    // The name is checked before loading, so reserved or unusable names never reach the item
    // store.
    if (itemName.isEmpty() || !ZAgentVerbs::isUsableItemName(itemName))
        return QString();
    const QJsonObject item = ZItemJsonApi::loadItem(itemName, false);
    if (item.isEmpty())
        return QString();
    const QString title = titleOf(item);
    if (!title.isEmpty() && !isUntitled(title))
        return title;
    const QString label = item.value(QStringLiteral("label")).toString().trimmed();
    if (!label.isEmpty() && !isUntitled(label))
        return label;
    // The item exists but has no real title or label, for example title "Untitled" and a blank
    // label, so its name stands in.
    return itemName;
}

// Unlike itemDisplayTitle, this never falls back to the item's name, and it returns empty when
// nothing worth searching for is stored. An unusable name leaves the item empty, which makes both
// look-ups below come out empty.
QString ZAgentDispatcher::resolveQueryTitle(const QString& itemName)
{
    const QJsonObject item
        = ZAgentVerbs::isUsableItemName(itemName) ? ZItemJsonApi::loadItem(itemName, false) : QJsonObject();
    const QString title = titleOf(item);
    if (!title.isEmpty() && !isUntitled(title))
        return title;
    QString label = item.value(QStringLiteral("label")).toString().trimmed();
    // Makes search words of a label: "blue_note-live" becomes "blue note live". Collapsing spaces
    // afterwards turns "a_-_b" into "a b", and lets "_untitled_" be recognised below.
    label.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    label = label.simplified();
    return isUntitled(label) ? QString() : label;
}

void ZAgentDispatcher::setProtocolIconResolver(std::function<QImage(const QString&)> function)
{
    // Declared before the locked block so that it outlives the lock. Destroying a function can run
    // the destructors of what it captured, and if one of those came back here it would wait for
    // ever on a mutex that is not recursive.
    std::function<QImage(const QString&)> old;
    {
        QMutexLocker lock(&resolver().mutex);
        old.swap(resolver().function);
        resolver().function = std::move(function);
    }
    // The old function is destroyed outside the lock.
}

QImage ZAgentDispatcher::resolveProtocolIcon(const QString& scheme)
{
    // Held during the call, so a thread installing a new function waits until the running one has
    // finished. The function must therefore not call this method or the setter itself. With none
    // installed the result is a null image, which fetchLinkIcon reports as no registered icon.
    QMutexLocker lock(&resolver().mutex);
    return resolver().function ? resolver().function(scheme) : QImage();
}

QStringList ZAgentDispatcher::batchSelection(const QJsonObject& command)
{
    return listBatchItems(command);
}

namespace ZAgentVerbs {

bool isUsableItemName(const QString& name)
{
    QString base = name;
    // The extension is optional, so "_settings_.itm" is refused just like "_settings_".
    if (base.endsWith(QLatin1String(".itm")))
        base.chop(4);
    // These names are reserved and must not be treated as items, even where they would pass as
    // file names.
    if (base == QLatin1String("_settings_") || base == QLatin1String("_renames_")
        || base.startsWith(QLatin1String("env:")))
        return false;
    return ZPathUtils::isSafeFileName(base);
}

} // namespace ZAgentVerbs
