// Pictures and link icons for every item a batch filter selects, one item
// after another, honouring the run's stop request and item limit.
#include "ZAgentBatchFilter.h"
#include "ZAgentCommand.h"
#include "ZAgentVerbHandlers.h"
#include "ZItemJsonApi.h"

namespace {

// Fetches link icons or pictures for the items a filter selects and reports the outcome as counts.
// A filter without a scope is refused before anything is read; otherwise a visitor goes to
// walkBatchItemsOfRun, which hands it one item at a time, and the visitor raises counters it holds
// by reference. After the walk, countedResult turns those counters into the reply, and the reason
// for failures or an empty match is added on top. The icon verb also has a direct route for a
// filter that names one file, which never enters the walk.
const QString TitleUuid = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);

// Zero takes the plural as well: 1 gives "1 item", 0 gives "0 items".
QString plural(int n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

QString stoppedText(int n)
{
    return QStringLiteral("Stopped by user after %1 item%2.").arg(n).arg(plural(n));
}

const QString NothingMatched = QStringLiteral("No items matched the filter — nothing was changed.");

// The ok result with the run's counts; a run that stopped early is partial
// and says how far it got.
QJsonObject countedResult(const QJsonObject& command, int matched, int fetched, int failed, bool stopped)
{
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("matched"), matched);
    result.insert(QStringLiteral("fetched"), fetched);
    result.insert(QStringLiteral("failed"), failed);
    if (stopped) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        // Successes and failures are added up: 3 fetched and 1 failed read "Stopped by user after
        // 4 items." Items kept as they were are not in that number.
        result.insert(QStringLiteral("reason"), stoppedText(fetched + failed));
    }
    return result;
}

} // namespace

namespace ZAgentVerbs {

QJsonObject batchFetchFavicon(const QJsonObject& command, ZAgentRunProgress* progress)
{
    const QJsonObject filter = faviconBatchFilter(command);
    if (!batchFilterHasScope(filter))
        return makeErrorResult(command,
            QStringLiteral("batchFetchFavicon has no scope: set activeItems, filename, envFilename, or isGlobal. "
                           "Refusing to touch every item on disk by default."));
    const QString single = filter.value(QStringLiteral("filename")).toString();
    if (!single.isEmpty()) {
        // The name is tested before it is used to load a file. A name that is not usable yields an
        // empty object and so ends in the same "not found" error as a missing item.
        const QJsonObject item = isUsableItemName(single) ? ZItemJsonApi::loadItem(single, false) : QJsonObject();
        if (item.isEmpty())
            return makeErrorResult(command, QStringLiteral("item file not found"));
        if (!itemMatchesBatchFilter(item, filter))
            return makeErrorResult(command, QStringLiteral("item is not a web item"));
        QJsonObject result = makeOkResult(command);
        result.insert(QStringLiteral("target"), single);
        result.insert(QStringLiteral("matched"), 1);
        // An icon already set is left alone, and the reply says so with "skipped" and a note under
        // "patchedValues". The walk below passes such items over without counting them.
        if (ZItemJsonApi::hasCustomIcon(single)) {
            result.insert(QStringLiteral("fetched"), 0);
            result.insert(QStringLiteral("skipped"), 1);
            result.insert(QStringLiteral("patchedValues"),
                QJsonObject{{QStringLiteral("icon"),
                    QStringLiteral("kept existing (already set) — clear it first if you want a new one")}});
            return result;
        }
        const IconOutcome outcome = fetchLinkIcon(single, item.value(QStringLiteral("target")).toString());
        // Exactly one of the two counts is 1, so together they equal "matched".
        result.insert(QStringLiteral("fetched"), outcome.ok ? 1 : 0);
        result.insert(QStringLiteral("failed"), outcome.ok ? 0 : 1);
        if (!outcome.ok) {
            result.insert(QStringLiteral("status"), QStringLiteral("partial"));
            result.insert(QStringLiteral("reason"), outcome.error);
        }
        return result;
    }

    int matched = 0;
    int fetched = 0;
    int failed = 0;
    bool stopped = false;
    // The visitor returns true on every path, so it never ends the walk itself; a true result here
    // means the run's stop did.
    if (walkBatchItemsOfRun(filter, progress, [&](const QString& name, const QJsonObject& item) {
            if (ZItemJsonApi::hasCustomIcon(name))
                return true; // neither fetched nor counted
            // The conditional below picks which counter to raise, so after each visit matched
            // equals fetched plus failed.
            ++matched;
            (fetchLinkIcon(name, item.value(QStringLiteral("target")).toString()).ok ? fetched : failed) += 1;
            countAgentProgress(progress);
            return true;
        }))
        stopped = true;

    QJsonObject result = countedResult(command, matched, fetched, failed, stopped);
    // A stopped run already has its status and reason from countedResult, so these branches leave
    // it alone. With 5 fetched and 2 failed the reply is partial, "5 fetched, 2 failed of 7
    // matched"; an empty match stays ok and only gains a reason.
    if (!stopped && failed > 0) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"),
            QStringLiteral("%1 fetched, %2 failed of %3 matched").arg(fetched).arg(failed).arg(matched));
    } else if (!stopped && matched == 0) {
        result.insert(QStringLiteral("reason"), NothingMatched);
    }
    return result;
}

QJsonObject batchSearchImage(const QJsonObject& command, ZAgentRunProgress* progress)
{
    const QJsonObject filter = command.value(QStringLiteral("filter")).toObject();
    if (!batchFilterHasScope(filter))
        return makeErrorResult(command,
            QStringLiteral("batchSearchImage has no scope: set activeItems, filename, envFilename, or isGlobal. "
                           "Refusing to touch every item on disk by default."));
    // A missing or non-boolean value reads as false, so existing pictures are kept by default.
    const bool replace = command.value(QStringLiteral("replaceExisting")).toBool();
    // Each visited item ends in exactly one of the four counters after this one, so matched is
    // always their sum.
    int matched = 0;
    int fetched = 0;
    int failed = 0;
    int keptWithPicture = 0;
    int keptNotLarger = 0;
    bool stopped = false;
    if (walkBatchItemsOfRun(filter, progress, [&](const QString& name, const QJsonObject& item) {
            ++matched;
            const bool hasImage = item.value(QStringLiteral("hasImage")).toBool();
            // Tested before the search, so an item that keeps its picture costs no look-up and
            // does not count towards the run's progress.
            if (!replace && hasImage) {
                ++keptWithPicture;
                return true;
            }
            const QString url = bestArtUrlFor(name, command);
            if (url.isEmpty()) {
                ++failed; // nothing was tried, so the run's count stays
                return true;
            }
            bool ok = false;
            // The size comparison only makes sense against an existing picture. An item without
            // one takes the plain route below even when replacing was asked for.
            if (replace && hasImage) {
                const int status = ZItemJsonApi::setItemImageFromUrlIfLarger(name, url).status;
                // Nothing was written, so this returns before countAgentProgress and the item uses
                // up none of the run's count.
                if (status == ZItemJsonApi::ImageUpgradeResult::NotLarger) {
                    ++keptNotLarger;
                    return true;
                }
                // Any status other than Replaced or NotLarger lands in failed.
                ok = status == ZItemJsonApi::ImageUpgradeResult::Replaced;
            } else {
                ok = ZItemJsonApi::setItemImageFromUrl(name, url);
            }
            if (ok) {
                // The title is decorated from the same picture only when it has no decoration yet,
                // so one already there survives. The outcome of this call does not change the
                // counts.
                if (!ZItemJsonApi::hasFieldDecoration(name, TitleUuid))
                    ZItemJsonApi::setTitleDecorationFromUrl(name, url);
                ++fetched;
            } else {
                ++failed;
            }
            countAgentProgress(progress);
            return true;
        }))
        stopped = true;

    QJsonObject result = countedResult(command, matched, fetched, failed, stopped);
    if (keptWithPicture + keptNotLarger > 0)
        result.insert(QStringLiteral("skipped"), keptWithPicture + keptNotLarger);
    // Kept items make the reply partial too: 5 matched, 3 fetched and 2 kept gives "3 fetched, 0
    // failed of 5 matched" plus the note on the kept ones.
    if (!stopped && (failed > 0 || fetched < matched)) {
        QString reason = QStringLiteral("%1 fetched, %2 failed of %3 matched").arg(fetched).arg(failed).arg(matched);
        // At most one of the kept counters is above zero in a run, since keptWithPicture needs
        // replace off and keptNotLarger needs it on. The else therefore drops no information.
        if (keptNotLarger > 0)
            reason
                += QStringLiteral(" — %1 already had an image at least as large as anything found").arg(keptNotLarger);
        else if (keptWithPicture > 0)
            reason += QStringLiteral(" — %1 already had an image (ask to replace it if you want it changed)")
                          .arg(keptWithPicture);
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("reason"), reason);
    }
    if (matched == 0)
        result.insert(QStringLiteral("reason"), NothingMatched);
    return result;
}

} // namespace ZAgentVerbs
