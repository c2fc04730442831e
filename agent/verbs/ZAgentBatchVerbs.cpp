// The verbs that change many items in one command: one patch over the items
// a batch filter selects, and titles replaced by the fitting web article's.
#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Changes many items in one command, either with one patch for all of them or with a looked-up
// title for each. batchPatch checks the scope and the forbidden keys first, then walks the
// filter's items and writes the same patch to each. cleanTitles does not walk the library: it goes
// through the items listed in the context, looks each title up and writes only where the result
// fits and differs. The two share countWrite, which counts writes and raises the run's stop flag
// at the limit, and both build their reply from local counters.
QString plural(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

// Keys a batch must not write: the notes guard and the agent's notes
// fingerprint work item by item, so one patch over many items could
// overwrite notes the user wrote, and a custom icon is set by its own verb.
QString forbiddenBatchKey(const QJsonObject& patch)
{
    const QLatin1String notes(ZItemJsonApi::NotesFieldUuid);
    // A patch without "datatagValues" gives an empty object here, so it passes. The first
    // forbidden key found is returned for the error text; an empty string means the patch may be
    // used.
    if (patch.value(QLatin1String("datatagValues")).toObject().contains(notes))
        return notes;
    const QJsonObject settings = patch.value(QLatin1String("settings")).toObject();
    for (const char* key : {"agentNotes", "customIcon"}) {
        if (settings.contains(QLatin1String(key)))
            return QLatin1String(key);
    }
    return QString();
}

// The whole title must match, in any letter case: "Untitled" is a placeholder, "Untitled 2" is
// not. The caller trims the title first.
bool isTitlePlaceholder(const QString& title)
{
    static const QStringList placeholders = {QStringLiteral("untitled"), QStringLiteral("new item")};
    return placeholders.contains(title.toLower());
}

QString bareTitle(const QString& title)
{
    // Only a bracketed part at the very end is cut: "Dune (2021 film)" becomes "Dune", and "Alien
    // (film) (1979)" becomes "Alien (film)".
    static const QRegularExpression qualifier(QStringLiteral("\\s*\\([^)]+\\)\\s*\\z"));
    QString bare = title;
    bare.remove(qualifier);
    return bare.trimmed();
}

// Counts one write; true once the run's limit is reached.
bool countWrite(ZAgentRunProgress* progress)
{
    if (!progress)
        return false;
    // fetch_add returns the value before the addition, hence the + 1. With a limit of 3 the third
    // write gives done = 3 and raises the stop; a negative limit means no limit.
    const int done = progress->done.fetch_add(1) + 1;
    if (progress->limit >= 0 && done >= progress->limit)
        progress->stop.store(true);
    // Reads the flag instead of the comparison above, so a stop raised elsewhere during the write
    // is seen here too.
    return progress->stop.load();
}

} // namespace

namespace ZAgentVerbs {

QJsonObject batchPatch(const QJsonObject& command, ZAgentRunProgress* progress)
{
    const QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    QJsonObject patch = command.value(QLatin1String("patch")).toObject();
    // Done before the forbidden-key check, so the check sees the patch in the form that is
    // written.
    applyLabelStyleFrom(patch, patch);
    if (!batchFilterHasScope(filter))
        return makeErrorResult(command,
            QStringLiteral("batchPatch has no scope: set activeItems, filename, envFilename, or isGlobal. Refusing "
                           "to write to every item on disk by default."));
    if (const QString key = forbiddenBatchKey(patch); !key.isEmpty())
        return makeErrorResult(command,
            QStringLiteral("batchPatch cannot write '%1': it is changed one item at a time, never in a batch.")
                .arg(key));

    int matched = 0;
    int patched = 0;
    int failed = 0;
    bool stopped = false;
    if (walkBatchItemsOfRun(filter, progress, [&](const QString& name, const QJsonObject&) {
            ++matched;
            if (ZItemJsonApi::patchItem(name, patch))
                ++patched;
            else
                ++failed;
            // Failed writes count towards the limit as well. The visitor notes the stop itself and
            // ends the walk by returning false; the walk's own result covers a stop it noticed
            // between items.
            stopped = countWrite(progress);
            return !stopped;
        }))
        stopped = true;

    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("matched"), matched);
    result.insert(QStringLiteral("patched"), patched);
    result.insert(QStringLiteral("failed"), failed);
    // A stop takes precedence over failures in the reason, but "failed" still holds their number.
    if (stopped) {
        const int written = patched + failed;
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"),
            QStringLiteral("Stopped by user after %1 item%2.").arg(written).arg(plural(written)));
    } else if (failed > 0) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"),
            QStringLiteral("%1 of %2 matched items failed to patch").arg(failed).arg(matched));
    } else if (matched == 0) {
        result.insert(QStringLiteral("reason"), QStringLiteral("No items matched the filter — nothing was changed."));
    }
    return result;
}

QJsonObject cleanTitles(const QJsonObject& command, const QJsonObject& context, ZAgentRunProgress* progress)
{
    const QJsonValue formatValue = command.value(QLatin1String("titleFormat"));
    // Only "bare" changes the title later on; any other string acts like "full", as does a value
    // that is not a string.
    const QString format = formatValue.isString() ? formatValue.toString() : QStringLiteral("full");
    const QLatin1String titleUuid(ZItemJsonApi::TitleFieldUuid);

    // Counts only items whose title was looked up. Each of those ends as updated, skipped or
    // failed, so the three add up to matched.
    int matched = 0;
    int updated = 0;
    int skipped = 0;
    int failed = 0;
    bool stopped = false;
    for (const QJsonValue& value : context.value(QLatin1String("items")).toArray()) {
        if (agentStopRequested(progress)) {
            stopped = true;
            break;
        }
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QLatin1String("filename")).toString();
        if (name.isEmpty() || !isUsableItemName(name))
            continue;
        const QString title
            = entry.value(QLatin1String("datatagValues")).toObject().value(titleUuid).toString().trimmed();
        // Without a real title there is nothing to search for, so the item is left out of all
        // counts.
        if (title.isEmpty() || isTitlePlaceholder(title))
            continue;
        const ZMetaFetcher::FetchResult meta = ZMetaFetcher::fetch(title, QStringLiteral("auto"), {}, {}, {});
        ++matched;
        // The order matters: the match test runs only once the look-up succeeded and gave a title.
        // A poor match is skipped, not failed.
        if (!meta.ok || meta.title.isEmpty() || !ZMetaFetcher::articleMatchesQuery(title, meta.title)) {
            ++skipped;
            continue;
        }
        QString newTitle = meta.title.trimmed();
        if (format == QLatin1String("bare"))
            newTitle = bareTitle(newTitle);
        // Compared after shortening: in the bare format an item titled "Dune" whose article is
        // "Dune (2021 film)" needs no write and uses none of the run's limit.
        if (newTitle == title) {
            ++skipped;
            continue;
        }
        // The look-up took a while: a title the user changed meanwhile stays.
        const QString current = ZItemJsonApi::loadItem(name, false)
                                    .value(QLatin1String("datatagValues"))
                                    .toObject()
                                    .value(titleUuid)
                                    .toString()
                                    .trimmed();
        // An item that now loads as an empty object gives an empty title, which differs from the
        // non-empty one looked up, so it is skipped as well.
        if (current != title) {
            ++skipped;
            continue;
        }
        const bool ok = ZItemJsonApi::patchItem(
            name, QJsonObject{{QStringLiteral("datatagValues"), QJsonObject{{titleUuid, newTitle}}}});
        // The returned value is not needed here, because the loop asks for a stop before it takes
        // the next entry.
        countWrite(progress);
        if (ok)
            ++updated;
        else
            ++failed;
    }

    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("matched"), matched);
    result.insert(QStringLiteral("updated"), updated);
    result.insert(QStringLiteral("skipped"), skipped);
    if (failed > 0)
        result.insert(QStringLiteral("failed"), failed);
    // The text counts only titles that were changed; failed writes are reported under their own
    // key.
    if (stopped) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"),
            QStringLiteral("Stopped by user after %1 title%2.").arg(updated).arg(plural(updated)));
    } else if (failed > 0) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"),
            QStringLiteral("%1 of %2 matched items failed to patch").arg(failed).arg(matched));
    }
    return result;
}

} // namespace ZAgentVerbs
