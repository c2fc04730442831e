/*
 * Turns an undo entry and the results of a restore or redo into the sentences the dock shows. The
 * undo line is built by collecting each delta's key and target, putting the keys into words
 * through wordFor, and comparing the number of changed values with what the patch commands wrote.
 * The History label prefers the prompt summary and falls back on the results that ended ok. The
 * restore and redo messages count statuses, and a failure decides the sentence. Apart from lookup
 * tables built on first use, no state is kept between calls.
 */
#include "ZAgentPanelUndoText.h"

#include "ZAgentHtml.h"
#include "ZAgentSettingsRegistry.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// Keys are the UUIDs of standard fields or the names of item members; the match is exact and
// case-sensitive.
const QHash<QString, QString>& undoFieldLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"), QStringLiteral("title")},
        {QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"), QStringLiteral("description")},
        {QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3"), QStringLiteral("keywords")},
        {QStringLiteral("b479359a-e3e8-4d0d-98c3-36badb4181cf"), QStringLiteral("date")},
        {QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6"), QStringLiteral("link")},
        {QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c"), QStringLiteral("notes")},
        {QStringLiteral("e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789"), QStringLiteral("role")},
        {QStringLiteral("f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8"), QStringLiteral("flagged")},
        {QStringLiteral("decorationPng"), QStringLiteral("decoration")},
        {QStringLiteral("label"), QStringLiteral("label")},
        {QStringLiteral("templateRef"), QStringLiteral("template")},
        {QStringLiteral("filename"), QStringLiteral("file name")},
    };
    return labels;
}

namespace {

// The word for a changed key: the standard fields', a setting's label, the
// item's own members and settings in plain words. Empty for a field the
// table does not know (a field of another definition, named by its UUID).
QString wordFor(const QString& key)
{
    // A prefix test, so a key with something after decorationPng gets the same word; the table
    // below matches whole keys only.
    if (key.startsWith(QLatin1String("decorationPng")))
        return QStringLiteral("decoration");
    // Asked before the generic "settings:" case, so a registered setting shows its own label.
    if (const std::optional<ZAgentSettingsRegistry::Entry> setting = ZAgentSettingsRegistry::findByKey(key))
        return setting->label;
    if (const auto known = undoFieldLabels().constFind(key); known != undoFieldLabels().cend())
        return *known;
    static const QHash<QString, QString> members = {
        {QStringLiteral("target"), QStringLiteral("target")},
        {QStringLiteral("targetType"), QStringLiteral("target kind")},
        {QStringLiteral("hasLabel"), QStringLiteral("label shown")},
        {QStringLiteral("labelFont"), QStringLiteral("label font")},
        {QStringLiteral("labelForeground"), QStringLiteral("label colour")},
        {QStringLiteral("labelBackground"), QStringLiteral("label background")},
        {QStringLiteral("labelAlignment"), QStringLiteral("label alignment")},
        {QStringLiteral("labelPosition"), QStringLiteral("label position")},
    };
    if (const auto member = members.constFind(key); member != members.cend())
        return *member;
    // Empty here, and undoLineHtml tests the same prefix so that these keys are not counted among
    // the other fields either.
    if (key.startsWith(QLatin1String("settings:agentNotes")))
        return QString();
    // The prefix is 9 characters long: "settings:abc" becomes "setting abc".
    if (key.startsWith(QLatin1String("settings:")))
        return QStringLiteral("setting ") + key.mid(9);
    // Eight hex digits, a hyphen and 27 more digits or hyphens make the 36 characters of a UUID.
    // Any other unknown key is shown as it stands.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F-]{27}$"));
    return uuid.match(key).hasMatch() ? QString() : key;
}

// How many values the run's patchItem commands wrote on `target`: its
// DataTag values, item members and settings.
int valuesWritten(const QJsonArray& commands, const QString& target)
{
    int count = 0;
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        if (command.value(QLatin1String("verb")).toString() != QLatin1String("patchItem")
            || command.value(QLatin1String("target")).toString() != target)
            continue;
        const QJsonObject patch = command.value(QLatin1String("patch")).toObject();
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            // These two members hold objects with one value per key. A patch with a label and
            // three datatagValues counts 1 + 3 = 4.
            if (it.key() == QLatin1String("datatagValues") || it.key() == QLatin1String("settings"))
                count += int(it.value().toObject().size());
            else
                ++count;
        }
    }
    return count;
}

} // namespace

// Gathers words, targets and changed values in one pass over the deltas, then assembles the
// sentence. Words keep the order in which they first appear, and keys that share a word show it
// once.
QString undoLineHtml(const AgentUndoEntry& entry)
{
    if (entry.deltas.isEmpty() && entry.iconRestoreCmds.isEmpty())
        return {};
    QStringList names;
    QSet<QString> unnamed;
    QSet<QString> changedKeys;
    QStringList targets;
    for (const QJsonValue& value : entry.deltas) {
        const QJsonObject delta = value.toObject();
        const QString key = delta.value(QLatin1String("fieldKey")).toString();
        const QString name = wordFor(key);
        // An unknown key is only counted, and once however many items it changed on.
        if (name.isEmpty() && !key.startsWith(QLatin1String("settings:agentNotes")))
            unnamed.insert(key);
        else if (!name.isEmpty() && !names.contains(name))
            names.append(name);
        // Settings and renames carry targets beginning with "_"; they are no items.
        const QString target = delta.value(QLatin1String("target")).toString();
        if (!target.isEmpty() && !target.startsWith(QLatin1Char('_')) && !targets.contains(target))
            targets.append(target);
        // One entry per target and key, so two deltas for the same value count once. The newline
        // keeps the two parts apart.
        if (!key.startsWith(QLatin1String("settings:agentNotes")))
            changedKeys.insert(target + QLatin1Char('\n') + key);
    }
    if (!entry.iconRestoreCmds.isEmpty() && !names.contains(QLatin1String("icon")))
        names.append(QStringLiteral("icon"));
    // The unknown fields share one place at the end of the list, which counts as one name for the
    // limit below.
    if (!unnamed.isEmpty())
        names.append(unnamed.size() == 1 ? QStringLiteral("1 other field")
                                         : QStringLiteral("%1 other fields").arg(unnamed.size()));

    // A long list names its first fields and says how many there are.
    constexpr int Named = 5;
    QString fields = names.join(QStringLiteral(", "));
    // Five names are shown in full; six become the first four "and 2 more", so the remainder is
    // never 1.
    if (names.size() > Named) {
        const QStringList first = names.mid(0, Named - 1);
        fields = first.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - first.size());
    }
    QString text = QStringLiteral("Changed ") + htmlEscape(fields);
    if (targets.size() == 1)
        text += QStringLiteral(" on ") + htmlEscape(targets.first());
    else if (targets.size() > 1)
        text += QStringLiteral(" on %1 items").arg(targets.size());
    // A patch that wrote values an item already held changed fewer fields
    // than it names: the line says so rather than leave them out unsaid.
    if (targets.size() == 1) {
        // If the commands wrote 4 values and 3 distinct ones changed, 1 was already so. Deltas
        // that no patchItem command accounts for can make the difference negative, and then
        // nothing is added.
        const int unchanged = valuesWritten(entry.executedCommands, targets.first()) - int(changedKeys.size());
        if (unchanged > 0)
            text += unchanged == 1 ? QStringLiteral(" (1 more value written was already so)")
                                   : QStringLiteral(" (%1 more values written were already so)").arg(unchanged);
    }

    // The id sits in a double-quoted attribute: stored sessions are read back
    // from disk, so a quote in one must not end the attribute early.
    QString id = htmlEscape(entry.id);
    // Done after htmlEscape, so that the entity's own ampersand is not escaped again.
    id.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return QStringLiteral("<div class='msg'><span class='dim'>") + text + QStringLiteral(" &nbsp;·&nbsp; ")
        + QStringLiteral("<a href=\"") + kUndoLinkScheme + id + QStringLiteral("\">Undo</a></span></div>");
}

// A failure outweighs a partial result, and a partial one outweighs ok. A status that is missing
// or unknown counts as failed. The number of fields shown is values, or the ok count when values
// is negative.
QString restoreSummaryText(const QJsonArray& results, int values)
{
    int ok = 0;
    int partial = 0;
    int failed = 0;
    for (const QJsonValue& value : results) {
        const QString status = value.toObject().value(QLatin1String("status")).toString();
        if (status == QLatin1String("ok"))
            ++ok;
        else if (status == QLatin1String("partial"))
            ++partial;
        else
            ++failed;
    }
    if (failed > 0)
        return QStringLiteral("Restore completed with errors (%1 ok, %2 failed).").arg(ok).arg(failed);
    if (partial > 0)
        return QStringLiteral("Partially restored (%1 ok, %2 partial).").arg(ok).arg(partial);
    // A result covers an item, which may have had many values restored.
    const int restored = values >= 0 ? values : ok;
    return QStringLiteral("Restored %1 field%2. Right-click history to re-apply.")
        .arg(restored)
        .arg(restored == 1 ? QString() : QStringLiteral("s"));
}

QString undoEntryLabel(const AgentUndoEntry& entry)
{
    const QString summary = entry.promptSummary.trimmed();
    if (!summary.isEmpty()) {
        if (summary.size() <= 80)
            return summary;
        // Only the first full stop is looked at. At index 11 to 79 it ends a sentence of 12 to 80
        // characters; earlier, as in "v2.1", or later, the text is cut at 77 characters and three
        // dots bring it to 80.
        const qsizetype stop = summary.indexOf(QLatin1Char('.'));
        if (stop >= 11 && stop <= 79)
            return summary.left(stop + 1);
        return summary.left(77) + QStringLiteral("...");
    }

    // With no summary, the results that ended ok are grouped: audits and images by target, patches
    // by number, other verbs by name. Two patches and a renameItem give "Patched 2 items;
    // renameItem".
    QStringList audited;
    QStringList imaged;
    QStringList others;
    int patched = 0;
    for (const QJsonValue& value : entry.results) {
        const QJsonObject result = value.toObject();
        if (result.value(QLatin1String("status")).toString() != QLatin1String("ok"))
            continue;
        const QString verb = result.value(QLatin1String("verb")).toString();
        if (verb == QLatin1String("auditEnv"))
            audited.append(result.value(QLatin1String("target")).toString());
        else if (verb == QLatin1String("setItemImage"))
            imaged.append(result.value(QLatin1String("target")).toString());
        else if (verb == QLatin1String("patchItem"))
            ++patched;
        else
            others.append(verb);
    }
    QStringList parts;
    if (!audited.isEmpty())
        parts.append(QStringLiteral("Audited %1").arg(audited.join(QStringLiteral(", "))));
    if (patched > 0)
        parts.append(
            QStringLiteral("Patched %1 item%2").arg(patched).arg(patched == 1 ? QString() : QStringLiteral("s")));
    if (!imaged.isEmpty())
        parts.append(QStringLiteral("Set image on %1").arg(imaged.join(QStringLiteral(", "))));
    parts.append(others);
    return parts.isEmpty() ? QStringLiteral("(agent action)") : parts.join(QStringLiteral("; "));
}

// Unlike in restoreSummaryText, a partial status counts as an error here.
QString redoSummaryText(const QJsonArray& results, const QString& summary)
{
    int failed = 0;
    for (const QJsonValue& value : results) {
        if (value.toObject().value(QLatin1String("status")).toString() != QLatin1String("ok"))
            ++failed;
    }
    if (!results.isEmpty() && failed > 0)
        return QStringLiteral("Re-applied with %1 error%2.")
            .arg(failed)
            .arg(failed == 1 ? QString() : QStringLiteral("s"));
    return QStringLiteral("Re-applied: %1").arg(summary.size() > 60 ? summary.left(60) : summary);
}
