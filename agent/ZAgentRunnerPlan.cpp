/*
 * Turns a batch of commands from an outside client into a checked plan, without running any of
 * them. planCommands first settles the declared scope, then holds each command against it and
 * writes the resolved target or environment into it. The surviving commands get their field names
 * translated and queries filled, and then pass the gap, validator and placement checks. Errors are
 * collected, not thrown, so one pass can report problems in several commands. Only a plan with no
 * errors receives commands, a confirmation text and a restorability verdict.
 */
#include "ZAgentDispatcher.h"
#include "ZAgentPlanFacts.h"
#include "ZAgentRunner.h"
#include "ZAgentSettingsRegistry.h"

#include "ZEnvJsonApi.h"
#include "ZPathUtils.h"

#include <QHash>
#include <QSet>

namespace {

// The suffix test ignores case and removes one suffix at most: "Dune.ITM" gives "Dune", and
// "a.itm.itm" gives "a.itm". A name without the suffix comes back unchanged.
QString stripSuffix(QString name, QLatin1String suffix)
{
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        name.chop(suffix.size());
    return name;
}

QString itemName(const QJsonValue& value)
{
    return stripSuffix(value.toString(), QLatin1String(".itm"));
}

QString envName(const QJsonValue& value)
{
    return stripSuffix(value.toString(), QLatin1String(".env"));
}

// One row of plan.errors or plan.warnings. `key` names the field that holds the text, "error" or
// "warning" here, and index -1 marks a row that belongs to no single command.
QJsonObject entry(int index, const QString& verb, const char* key, const QString& text)
{
    return QJsonObject{
        {QStringLiteral("index"), index}, {QStringLiteral("verb"), verb}, {QString::fromLatin1(key), text}};
}

// Each hint starts with a space because it is glued to the end of the clarifier's question. A gap
// type not listed adds nothing, so the question then stands alone.
QString gapHint(const QString& gapType)
{
    if (gapType == QLatin1String("MISSING_TARGET"))
        return QStringLiteral(" Set \"target\".");
    if (gapType == QLatin1String("BATCH_IMAGE_SCOPE"))
        return QStringLiteral(" Set filter.hasImage: false to fill missing images only, or filter.hasImage: true "
                              "with \"replaceExisting\": true to replace.");
    if (gapType == QLatin1String("IMAGE_SEARCH_MODE"))
        return QStringLiteral(" Set \"mode\": \"auto\" (best match per item). For a per-item choice, use find_art and "
                              "setItemImage instead.");
    if (gapType == QLatin1String("TITLE_FORMAT_PREFERENCE"))
        return QStringLiteral(" Set \"titleFormat\": \"full\" (include series/course/collection context) or "
                              "\"bare\" (the item's own title only).");
    return QString();
}

bool isInAppVerb(const QString& verb)
{
    return verb == QLatin1String("chat") || verb == QLatin1String("notice")
        || verb == QLatin1String("needsClarification") || verb == QLatin1String("restoreDecoration");
}

// operator[] creates a missing count as 0 before the increment, so a file placed twice ends at 2.
// A file that is not placed has no entry; readers must supply 0 for it.
QHash<QString, int> placementCounts(const QJsonArray& placements)
{
    QHash<QString, int> counts;
    for (const QJsonValue& placement : placements)
        ++counts[placement.toObject().value(QLatin1String("filename")).toString()];
    return counts;
}

} // namespace

// The index in each error refers to the caller's `commands`, not to the shortened working list.
// Problems with the scope or the batch size end planning at once, because no single command could
// be judged without them; problems within a command only add an error and let the others be
// checked.
ZAgentRunner::PlanResult ZAgentRunner::planCommands(const QJsonArray& commands, const ZAgentScope& declared,
    const QJsonObject& context, const QJsonObject& envData, int tier)
{
    PlanResult plan;
    auto wholePlanError = [&plan](const QString& message) {
        plan.errors.append(entry(-1, QString(), "error", message));
        return plan;
    };
    if (commands.isEmpty())
        return wholePlanError(QStringLiteral("no commands \u2014 pass at least one command object"));
    if (commands.size() > MaxCommands) {
        return wholePlanError(QStringLiteral("too many commands: %1 (maximum %2). Split the work into several plans; "
                                             "each one is applied before the next is planned.")
                                  .arg(commands.size())
                                  .arg(MaxCommands));
    }
    // Names are compared without their suffix from here on, so "Board.env" and "Board" declare the
    // same scope. The emptiness tests below must follow this step: a scope.env of just ".env"
    // becomes empty and is refused.
    ZAgentScope scope = declared;
    scope.env = envName(scope.env);
    QStringList scopeItems;
    for (const QString& item : std::as_const(declared.items))
        scopeItems.append(itemName(item));
    scope.items = scopeItems;
    if (scope.level == ZAgentScope::Environment && scope.env.isEmpty())
        return wholePlanError(
            QStringLiteral("scope.level \"environment\" needs scope.env (an environment name from list_environments)"));
    if (scope.level == ZAgentScope::Items && scope.items.isEmpty())
        return wholePlanError(QStringLiteral("scope.level \"items\" needs a non-empty scope.items list"));

    // Filled for environment scope only, the one level that tests it. The later lookup uses a
    // target without its suffix and matches exactly.
    QSet<QString> placed;
    if (scope.level == ZAgentScope::Environment) {
        for (const QJsonValue& item : envData.value(QLatin1String("items")).toArray())
            placed.insert(item.toObject().value(QLatin1String("filename")).toString());
    }
    const QSet<QString> scopeItemSet(scope.items.cbegin(), scope.items.cend());

    QJsonArray working;
    // Runs parallel to `working`: entry k is the caller's index of working command k. If command 1
    // of 0, 1, 2 is refused, this holds {0, 2}, and an error in working command 1 is reported for
    // index 2. Append to both lists together.
    QList<int> sourceIndex;
    for (int i = 0; i < commands.size(); ++i) {
        if (!commands.at(i).isObject()) {
            plan.errors.append(entry(i, QString(), "error", QStringLiteral("not a command object")));
            continue;
        }
        QJsonObject command = commands.at(i).toObject();
        const QString verb = command.value(QLatin1String("verb")).toString();
        // Records the error but does not leave the loop body, so each use is followed by
        // `continue`; otherwise the refused command would still reach `working`.
        auto refuse = [&](const QString& message) { plan.errors.append(entry(i, verb, "error", message)); };
        if (isInAppVerb(verb)) {
            refuse(QStringLiteral("'%1' is how the in-app agent talks to its user. Over MCP, ask or tell the user in "
                                  "your own reply instead.")
                       .arg(verb));
            continue;
        }
        // Trimmed before the safeguard test, so spaces around a key do not hide it.
        const QString settingKey = command.value(QLatin1String("key")).toString().trimmed();
        if (verb == QLatin1String("adjustSetting") && ZAgentSettingsRegistry::isSafeguardKey(settingKey)) {
            refuse(QStringLiteral("'%1' is a safeguard setting; only the user changes it in Zelmor. Leave it out of "
                                  "the plan.")
                       .arg(settingKey));
            continue;
        }
        if ((verb == QLatin1String("searchImage") || verb == QLatin1String("batchSearchImage"))
            && command.value(QLatin1String("mode")).toString() == QLatin1String("review")) {
            refuse(QStringLiteral("mode \"review\" opens an interactive picker in the Zelmor window. Use find_art to "
                                  "get the candidates, let the user choose, then setItemImage with the chosen URL "
                                  "\u2014 or use mode \"auto\"."));
            continue;
        }
        if (ZAgentScope::isItemVerb(verb)) {
            QString target = itemName(command.value(QLatin1String("target")));
            // With exactly one item in scope a missing target can mean only that item. With two or
            // more it would be a guess, so the command is refused below.
            if (target.isEmpty() && scope.level == ZAgentScope::Items && scope.items.size() == 1)
                target = scope.items.first();
            if (target.isEmpty()) {
                refuse(QStringLiteral("'target' is required (an item filename)"));
                continue;
            }
            if (scope.level == ZAgentScope::Environment && !placed.contains(target)) {
                refuse(QStringLiteral("target '%1' is not placed in environment '%2'. Use scope.level \"items\" or "
                                      "\"global\" for items outside it.")
                           .arg(target, scope.env));
                continue;
            }
            if (scope.level == ZAgentScope::Items && !scopeItemSet.contains(target)) {
                refuse(QStringLiteral("target '%1' is outside the declared scope (items: %2). Add it to scope.items, "
                                      "or use environment/global scope.")
                           .arg(target, scope.items.join(QLatin1String(", "))));
                continue;
            }
            // Stores the resolved name, so later steps see a target without suffix even if the
            // client left it out or sent "Dune.itm".
            command.insert(QStringLiteral("target"), target);
        } else if (ZAgentScope::isEnvPlacedVerb(verb)) {
            if (scope.level != ZAgentScope::Environment) {
                refuse(QStringLiteral("createItem needs scope.level \"environment\" with scope.env \u2014 the board "
                                      "the new item is placed on"));
                continue;
            }
            const QString env = envName(command.value(QLatin1String("env")));
            if (!env.isEmpty() && env != scope.env) {
                refuse(QStringLiteral("env '%1' is outside the declared scope (environment '%2')").arg(env, scope.env));
                continue;
            }
            // The command's own env may be absent or equal to the scope's; either way the scope's
            // name is written, so later steps need no fallback.
            command.insert(QStringLiteral("env"), scope.env);
        } else if (ZAgentScope::isEnvWholeVerb(verb)) {
            const QString target = envName(command.value(QLatin1String("target")));
            if (scope.level == ZAgentScope::Environment) {
                if (!target.isEmpty() && target != scope.env) {
                    refuse(QStringLiteral("target '%1' is outside the declared scope (environment '%2')")
                               .arg(target, scope.env));
                    continue;
                }
                command.insert(QStringLiteral("target"), scope.env);
            } else if (scope.level == ZAgentScope::Items) {
                refuse(QStringLiteral(
                    "environment commands need scope.level \"environment\" (or \"global\" with a target)"));
                continue;
            } else {
                // This branch is global scope, where no environment is declared to fall back on,
                // so the command has to name its own.
                if (target.isEmpty()) {
                    refuse(QStringLiteral("'target' is required (an environment name)"));
                    continue;
                }
                command.insert(QStringLiteral("target"), target);
            }
        } else {
            command = scope.bind(command);
        }
        working.append(command);
        sourceIndex.append(i);
    }

    // Both steps must return one command per input in the same order, as fillFetchMetaQueries
    // does, or sourceIndex would point at the wrong commands.
    working = fillFetchMetaQueries(translateFieldNames(working));
    // An index outside the list gives -1, the whole-plan marker, and verbOf gives an empty verb,
    // so a gap tied to no command can still be reported.
    auto sourceOf = [&sourceIndex](int k) { return k >= 0 && k < sourceIndex.size() ? sourceIndex.at(k) : -1; };
    auto verbOf = [&working](int k) {
        return k >= 0 && k < working.size() ? working.at(k).toObject().value(QLatin1String("verb")).toString()
                                            : QString();
    };

    // Sees the commands after filling, so a fetchMeta whose query was taken from its item is
    // judged with that query.
    for (const ClarificationRequest& gap : ZAgentClarifier::identifyGaps(working, context)) {
        plan.errors.append(
            entry(sourceOf(gap.commandIndex), verbOf(gap.commandIndex), "error", gap.question + gapHint(gap.gapType)));
    }
    for (int k = 0; k < working.size(); ++k) {
        const ZAgentValidator::Result check
            = ZAgentValidator::validate(working.at(k).toObject(), tier, ZAgentValidator::Origin::OutsideClient);
        if (!check.ok)
            plan.errors.append(entry(sourceOf(k), verbOf(k), "error", check.error));
    }

    // The placement check compares each patchEnv entry with the copies already on the board, since
    // a filename alone does not tell two copies apart.
    const QString scopeEnv = scope.env;
    for (int k = 0; k < working.size(); ++k) {
        const QJsonObject command = working.at(k).toObject();
        if (command.value(QLatin1String("verb")).toString() != QLatin1String("patchEnv"))
            continue;
        const QJsonArray entries
            = command.value(QLatin1String("patch")).toObject().value(QLatin1String("items")).toArray();
        if (entries.isEmpty())
            continue;
        const QString target = envName(command.value(QLatin1String("target")));
        const QJsonObject snapshotEnv = envData.value(QLatin1String("env")).toObject();
        QJsonArray placements;
        // The snapshot is used when it describes the patched environment. Another target is loaded
        // from storage, but only if its name passes as a plain file name; otherwise the counts
        // stay at zero.
        if (target == scopeEnv && snapshotEnv.contains(QLatin1String("items")))
            placements = snapshotEnv.value(QLatin1String("items")).toArray();
        else if (ZPathUtils::isSafeFileName(target))
            placements = ZEnvJsonApi::loadEnv(target).value(QLatin1String("items")).toArray();
        const QHash<QString, int> counts = placementCounts(placements);
        for (const QJsonValue& value : entries) {
            const QJsonObject placement = value.toObject();
            const QString file = placement.value(QLatin1String("filename")).toString();
            const int copies = counts.value(file, 0);
            if (placement.contains(QLatin1String("instance"))) {
                const int instance = placement.value(QLatin1String("instance")).toInt();
                // Instances count from 0, and the value equal to `copies` asks for a new copy.
                // With 2 copies, 0 and 1 name existing ones, 2 adds a third and 3 is refused.
                if (instance > copies) {
                    plan.errors.append(entry(sourceOf(k), QStringLiteral("patchEnv"), "error",
                        QStringLiteral("'%1' has %2 cop%3 on '%4', so instance %5 does not exist (%2 places another "
                                       "copy)")
                            .arg(file)
                            .arg(copies)
                            .arg(copies == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                            .arg(target)
                            .arg(instance)));
                }
            } else if (copies >= 2) {
                // Reached when no instance is given and several copies exist. With one copy or
                // none the filename is enough, so such entries pass.
                plan.errors.append(entry(sourceOf(k), QStringLiteral("patchEnv"), "error",
                    QStringLiteral("'%1' is placed %2 times on '%3': say which copy with \"instance\" (0 to %4, as "
                                   "get_environment lists them), or %2 to place another copy")
                        .arg(file)
                        .arg(copies)
                        .arg(target)
                        .arg(copies - 1)));
            }
        }
    }

    // One preview per command serves the warnings and the confirmation text,
    // and one restorability test per command serves both as well.
    ZAgentPlanFacts facts(working, envData);
    for (int k = 0; k < working.size(); ++k) {
        const QString verb = verbOf(k);
        if ((verb == QLatin1String("batchPatch") || verb == QLatin1String("batchSearchImage")
                || verb == QLatin1String("batchFetchFavicon"))
            && facts.previews.at(k).count == 0) {
            // A filter that matches nothing is a warning, not an error: the plan stays valid and
            // the caller learns that this command would have no effect.
            plan.warnings.append(entry(sourceOf(k), verb, "warning",
                QStringLiteral("no items currently match this filter in the declared scope \u2014 it would change "
                               "nothing")));
        }
    }

    // All checks have run by now. Any error withholds the commands entirely, so a caller cannot
    // apply the good part of a rejected plan; the warnings still go back with it.
    if (!plan.errors.isEmpty())
        return plan;
    plan.commands = working;
    const Confirmation confirmation = confirmationFromFacts(working, context, facts);
    plan.needsConfirmation = confirmation.needsConfirmation;
    plan.confirmationText = confirmation.text;
    // One command that cannot be restored makes the whole plan not restorable, so the search stops
    // at the first.
    for (int k = 0; k < working.size(); ++k) {
        if (!facts.isRestorable(working, k)) {
            plan.restorable = false;
            break;
        }
    }
    return plan;
}
