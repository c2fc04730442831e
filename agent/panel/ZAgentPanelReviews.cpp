// The review of proposed item updates: one card per item with the values
// the update would write, Accept, Accept + run rest and Skip, then one run
// of what was accepted with the batch's other writing commands, a count of
// what was written and the audit asked again.

#include "ZAgentClarifier.h"
#include "ZAgentHtml.h"
#include "ZAgentJson.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelChecks.h"
#include "ZItemJsonApi.h"
#include "ZPathUtils.h"
#include "ZPrompt.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPushButton>
#include <QSet>

namespace {

// Pairs the name shown on a card with the key under which the patch's datatagValues holds the
// value.
struct ReviewField
{
    const char* name;
    const char* uuid;
};

// The standard DataTag fields in the order a card lists them.
constexpr ReviewField ReviewFields[] = {
    {"title", "cd76c8f0-7c32-45cd-b325-9b26e57f08be"},
    {"description", "9a2490d8-09ad-4708-8a88-5e878dc02ef8"},
    {"keywords", "74804bfd-0a72-448b-9bd5-446179cf4ec3"},
    {"link", "37688c0d-a2b7-493f-9e6c-a531d9240fc6"},
    {"date", "b479359a-e3e8-4d0d-98c3-36badb4181cf"},
    {"role", "e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789"},
    {"notes", "4432d787-0b0d-4249-9d49-bf4b78f2170c"},
    {"flagged", "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8"},
};
const char* const DescriptionUuid = "9a2490d8-09ad-4708-8a88-5e878dc02ef8";

// The names a card gives the fields a metadata fetch asks for; other
// names are not listed.
QString fetchFieldName(const QString& field)
{
    if (field == QLatin1String("description") || field == QLatin1String("link") || field == QLatin1String("keywords")
        || field == QLatin1String("date"))
        return field;
    if (field == QLatin1String("decoration"))
        return QStringLiteral("poster/icon");
    // An empty name tells the caller to leave the field out of the note.
    return QString();
}

// Pairs a member of the audit result, an array of what is missing, with the word used for it in
// the closing message.
struct AuditCategory
{
    const char* key;
    const char* shown;
};

constexpr AuditCategory AuditCategories[] = {
    {"missingTitle", "title"},
    {"missingImage", "image"},
    {"missingDescription", "description"},
    {"missingRole", "role"},
    {"missingKeywords", "keywords"},
};

// A missing member or one that is not a string gives an empty string, so callers can compare the
// result without checking the type first.
QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// The name a card shows for the item of a command: its label, else the
// command's target. Only a plain file name is read from the library.
QString reviewDisplayName(const QString& target)
{
    if (target.isEmpty() || !ZPathUtils::isSafeFileName(target))
        return target;
    const QString label = ZItemJsonApi::loadItem(target, false).value(QLatin1String("label")).toString();
    return label.isEmpty() ? target : label;
}

// A value as a card shows it; one that empties its field says so.
QString reviewValueText(const QJsonValue& value)
{
    QString shown = jsonValueDisplayText(value);
    // An object for which the display helper has no text is shown as compact JSON, so that it is
    // not mistaken for a cleared value.
    if (shown.isEmpty() && value.isObject())
        shown = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Up to 200 characters stay whole; a text of 201 is cut to 197 plus the ellipsis, 198 in all.
    if (shown.size() > 200)
        shown = shown.left(197) + QChar(0x2026);
    return shown.isEmpty() ? QStringLiteral("(cleared)") : shown;
}

// Called from the click handler of a button inside the row, so the row is hidden at once but
// destroyed only when control is back in the event loop. Deleting it directly would destroy the
// button while it is still emitting.
void dropRow(QWidget* row)
{
    if (!row)
        return;
    row->hide();
    row->deleteLater();
}

} // namespace

// Sets up the review and shows the first card. The head of reviewQueue is the item on display;
// each button handler removes it and moves on until the queue is empty and finishDataTagReview()
// runs. deferredCommands, lastAuditCommand and pendingContext are not set here, but the cards and
// the finish read them, so they must be in place before this call.
void ZAgentPanel::startDataTagReview(const QJsonArray& patchCommands)
{
    // A call during a running review is ignored as a whole, so the queue and the counts of the
    // current one stay intact.
    if (dataTagReviewActive)
        return;
    dataTagReviewActive = true;
    reviewQueue = patchCommands;
    reviewTotal = int(patchCommands.size());
    reviewSkippedCount = 0;
    reviewAccepted = QJsonArray();

    // The input stays off between cards. It comes back in finishDataTagReview() when nothing was
    // accepted, otherwise through the execution that it starts.
    setInputEnabled(false);
    appendAgentMessage(QStringLiteral("Reviewing %1 item%2 — accept or skip each update.")
                           .arg(reviewTotal)
                           .arg(reviewTotal == 1 ? QString() : QStringLiteral("s")));
    showNextDataTagCard();
}

// Shows the head of the queue without removing it; removal is left to the button handlers, so the
// queue size still includes the item on display.
void ZAgentPanel::showNextDataTagCard()
{
    if (reviewQueue.isEmpty()) {
        finishDataTagReview();
        return;
    }
    const QJsonObject command = reviewQueue.first().toObject();
    const QString target = text(command, "target");
    const QJsonObject patch = command.value(QLatin1String("patch")).toObject();
    const QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();

    // With 5 items in total and 3 left in the queue, the card reads "Item 3 of 5" (5 - 3 + 1). The
    // name is filled in last, so a "%1" inside it is not taken for a placeholder.
    QString html = QStringLiteral("Item %1 of %2: <b>%3</b>")
                       .arg(reviewTotal - int(reviewQueue.size()) + 1)
                       .arg(reviewTotal)
                       .arg(htmlEscape(reviewDisplayName(target)));
    // Every field Accept writes is on the card: the standard fields first,
    // then any other value, then the item's own members and settings.
    const auto addLine = [&html](const QString& name, QString shown) {
        html += QStringLiteral("<br>&nbsp;&nbsp;<span class='docs'>") + htmlEscape(name) + QStringLiteral(":</span> ")
            + htmlEscape(shown);
    };
    // Remembers which values the fixed-order loop has shown, so the loop over the remaining values
    // does not list them again.
    QSet<QString> listed;
    for (const ReviewField& field : ReviewFields) {
        const QString uuid = QLatin1String(field.uuid);
        // The test is for presence, not for content: a field that is present but empty gets a line
        // reading "(cleared)", because accepting would empty it.
        if (!values.contains(uuid))
            continue;
        listed.insert(uuid);
        QString shown = reviewValueText(values.value(uuid));
        // Descriptions get a tighter limit than the general one already applied: more than 120
        // characters become 117 plus the ellipsis.
        if (uuid == QLatin1String(DescriptionUuid) && shown.size() > 120)
            shown = shown.left(117) + QChar(0x2026);
        addLine(QLatin1String(field.name), shown);
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!listed.contains(it.key()))
            addLine(it.key(), reviewValueText(it.value()));
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.key() == QLatin1String("datatagValues"))
            continue;
        // Objects are opened one level deep, so member "b" of "a" is listed as "a.b". Anything
        // nested deeper is shown as a single value.
        if (it.value().isObject()) {
            const QJsonObject inner = it.value().toObject();
            for (auto member = inner.begin(); member != inner.end(); ++member)
                addLine(it.key() + QLatin1Char('.') + member.key(), reviewValueText(member.value()));
        } else {
            addLine(it.key(), reviewValueText(it.value()));
        }
    }

    // Tells the user about a metadata fetch that was deferred along with this update. A fetch
    // without a target counts for every item, one with a target only for that item, and the first
    // match ends the search.
    for (const QJsonValue& value : std::as_const(deferredCommands)) {
        const QJsonObject deferred = value.toObject();
        const QString fetchTarget = text(deferred, "target");
        if (text(deferred, "verb") != QLatin1String("fetchMeta") || (!fetchTarget.isEmpty() && fetchTarget != target))
            continue;
        QStringList names;
        for (const QJsonValue& field : deferred.value(QLatin1String("fields")).toArray()) {
            const QString name = fetchFieldName(field.toString());
            if (!name.isEmpty())
                names.append(name);
        }
        // When no field is named, or none has a display name, the note stays general instead of
        // showing an empty list.
        const QString note = names.isEmpty()
            ? QStringLiteral("(also fetches Wikipedia metadata)")
            : QStringLiteral("(also fetches from Wikipedia: ") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        html += QStringLiteral("<br>&nbsp;&nbsp;<span class='docs'>") + htmlEscape(note) + QStringLiteral("</span>");
        break;
    }
    appendAgentHtml(html);

    auto* row = new QWidget(chatLayout()->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(8);
    auto* accept = new QPushButton(QStringLiteral("Accept"), row);
    auto* acceptAll = new QPushButton(QStringLiteral("Accept + run rest"), row);
    auto* skip = new QPushButton(QStringLiteral("Skip"), row);
    // The queue still holds the item on this card, so a size of 1 means there is no rest to
    // accept.
    acceptAll->setEnabled(reviewQueue.size() > 1);
    layout->addWidget(accept);
    layout->addWidget(acceptAll);
    layout->addWidget(skip);
    layout->addStretch();
    insertCard(row);

    // The command and the row are captured by value, so the handler does not depend on what the
    // queue holds when the button is clicked.
    connect(accept, &QPushButton::clicked, this, [this, command, row] { onDTagAccept(command, row); });
    connect(acceptAll, &QPushButton::clicked, this, [this, command, row] { onDTagAcceptAll(command, row); });
    connect(skip, &QPushButton::clicked, this, [this, row] { onDTagSkip(row); });
    scrollChatToBottom();
}

// Accepting writes nothing yet: the command is only collected, and all accepted ones run together
// once the review ends.
void ZAgentPanel::onDTagAccept(const QJsonObject& command, QWidget* row)
{
    dropRow(row);
    if (!reviewQueue.isEmpty())
        reviewQueue.removeFirst();
    reviewAccepted.append(command);
    showNextDataTagCard();
}

// Takes the shown item and every item still queued, in queue order, without showing cards for the
// latter. Items skipped earlier stay skipped and counted.
void ZAgentPanel::onDTagAcceptAll(const QJsonObject& command, QWidget* row)
{
    dropRow(row);
    if (!reviewQueue.isEmpty())
        reviewQueue.removeFirst();
    reviewAccepted.append(command);
    for (const QJsonValue& value : std::as_const(reviewQueue))
        reviewAccepted.append(value);
    reviewQueue = QJsonArray();
    finishDataTagReview();
}

// Only the count of skipped items is kept; the command itself is dropped with the queue entry.
void ZAgentPanel::onDTagSkip(QWidget* row)
{
    dropRow(row);
    if (!reviewQueue.isEmpty())
        reviewQueue.removeFirst();
    ++reviewSkippedCount;
    showNextDataTagCard();
}

// Ends the review in one of two ways. With nothing accepted it reports that and clears the pending
// state. Otherwise it asks about the deferred commands where needed, puts the accepted updates and
// those commands into one run, and leaves the counting, the repeated audit and the image review to
// the run's callback.
void ZAgentPanel::finishDataTagReview()
{
    dataTagReviewActive = false;

    if (reviewAccepted.isEmpty()) {
        QString message = QStringLiteral("DataTag review complete: nothing accepted");
        if (reviewSkippedCount > 0)
            message += QStringLiteral(", %1 skipped").arg(reviewSkippedCount);
        message += QLatin1Char('.');
        appendAgentMessage(message);
        // Deferred commands belong to the same batch and are dropped with it when no update was
        // accepted.
        deferredCommands = QJsonArray();
        lastAuditCommand = QJsonObject();
        session.addTurn(QStringLiteral("agent"), message);
        pendingCommands = QJsonArray();
        pendingContext = QJsonObject();
        setInputEnabled(true);
        return;
    }

    QJsonObject imageReview;
    QJsonArray rest;
    // The first image search in "review" mode is held back, because it needs the user again and
    // starts only after the run. Any further one stays among the commands that run directly.
    for (const QJsonValue& value : std::as_const(deferredCommands)) {
        const QJsonObject command = value.toObject();
        if (imageReview.isEmpty() && text(command, "verb") == QLatin1String("batchSearchImage")
            && text(command, "mode") == QLatin1String("review"))
            imageReview = command;
        else
            rest.append(value);
    }
    deferredCommands = QJsonArray();

    bool runRest = true;
    if (!rest.isEmpty()) {
        QStringList descriptions;
        const QJsonObject populated = buildPopulatedContext();
        for (const QJsonValue& value : std::as_const(rest)) {
            const QJsonObject command = value.toObject();
            // Only commands that need confirmation are described in the question. If there are
            // none, the rest runs without asking.
            if (ZAgentClarifier::requiresConfirmation(command, -1))
                descriptions.append(ZAgentClarifier::describeOperation(command, populated));
        }
        if (!descriptions.isEmpty()) {
            const ConfirmText shown
                = confirmBoxText(descriptions.join(QStringLiteral("\n\n---\n\n")), QStringLiteral("Proceed?"));
            ZPrompt::Message box;
            box.kind = ZPrompt::Kind::Question;
            box.parent = this;
            box.title = QStringLiteral("Confirm");
            box.text = shown.text;
            box.detailedText = shown.details;
            box.buttons = ZPrompt::Yes | ZPrompt::No;
            const ZPrompt::Button answer = ZPrompt::handler().message(box);
            // Any answer other than Yes drops all of the rest, including commands not listed in
            // the question, and the image review too. The accepted updates still run.
            if (answer != ZPrompt::Yes) {
                appendAgentMessage(QStringLiteral("Skipped the remaining operations."));
                runRest = false;
                imageReview = QJsonObject();
            }
        }
    }

    const int acceptedCount = int(reviewAccepted.size());
    const int skippedCount = reviewSkippedCount;
    // Accepted updates must come first: the callback takes the first acceptedCount results to be
    // theirs.
    QJsonArray commands = reviewAccepted;
    if (runRest) {
        for (const QJsonValue& value : std::as_const(rest))
            commands.append(value);
    }
    reviewAccepted = QJsonArray();

    // The pending state is moved to locals and cleared before the run starts. startExecution() may
    // call onFinished before it returns, and that callback can set pendingContext again for the
    // image review; clearing afterwards would wipe it.
    const QJsonObject auditCommand = lastAuditCommand;
    const QJsonObject context = pendingContext;
    lastAuditCommand = QJsonObject();
    pendingContext = QJsonObject();
    pendingCommands = QJsonArray();

    ExecutionRequest request;
    request.commands = commands;
    request.context = context;
    request.promptSummary = runPromptSummary(session.history());
    // Everything the callback needs from the review is captured by value, since the members have
    // been reset by the time it runs.
    request.onFinished = [this, acceptedCount, skippedCount, auditCommand, context, imageReview](
                             const ExecutionOutcome& outcome) {
        int written = 0;
        int failed = 0;
        // A stopped run can return fewer results than commands, so the loop ends at the shorter of
        // the two. Results past acceptedCount belong to the deferred commands and are not counted.
        const qsizetype counted = std::min<qsizetype>(acceptedCount, outcome.results.size());
        for (qsizetype i = 0; i < counted; ++i) {
            if (outcome.results.at(i).toObject().value(QLatin1String("status")).toString() == QLatin1String("ok"))
                ++written;
            else
                ++failed;
        }
        QString message = QStringLiteral("DataTag review complete: %1 accepted").arg(written);
        if (skippedCount > 0)
            message += QStringLiteral(", %1 skipped").arg(skippedCount);
        if (failed > 0)
            message += QStringLiteral(", %1 could not be written").arg(failed);
        // With 5 accepted and 4 results of which 3 are "ok", 3 were written, 1 failed and 5 - 3 -
        // 1 = 1 was never applied.
        const int notApplied = acceptedCount - written - failed;
        if (notApplied > 0)
            message += QStringLiteral(", %1 not applied (stopped)").arg(notApplied);
        message += QLatin1Char('.');
        appendAgentMessage(message);

        // The audit is repeated only if something was written, as otherwise its answer would not
        // have changed through this review. It goes straight to the runner, so it adds no result
        // summary of its own.
        if (!auditCommand.isEmpty() && written > 0) {
            const QJsonArray audits = runner->executeCommands(QJsonArray{auditCommand}, context);
            for (const QJsonValue& value : audits) {
                const QJsonObject result = value.toObject();
                if (text(result, "verb") != QLatin1String("auditEnv") || text(result, "status") != QLatin1String("ok"))
                    continue;
                const QJsonObject audit = result.value(QLatin1String("audit")).toObject();
                QStringList parts;
                // Categories with nothing missing are left out; two entries under "missingImage"
                // give "image (2)".
                for (const AuditCategory& category : AuditCategories) {
                    const QJsonArray missing = audit.value(QLatin1String(category.key)).toArray();
                    if (!missing.isEmpty())
                        parts.append(QStringLiteral("%1 (%2)").arg(QLatin1String(category.shown)).arg(missing.size()));
                }
                appendAgentMessage(parts.isEmpty()
                        ? QStringLiteral("Nothing left missing in that scope.")
                        : QStringLiteral("Still missing: %1.").arg(parts.join(QStringLiteral(", "))));
            }
        }

        if (!imageReview.isEmpty()) {
            if (outcome.stopped) {
                appendAgentMessage(QStringLiteral("The image review was not started because the run was stopped."));
            } else {
                // The context was cleared before the run, so it is put back before the image
                // selection starts.
                pendingContext = context;
                startImageSelection(imageReview);
            }
        }
    };
    startExecution(request);
}
