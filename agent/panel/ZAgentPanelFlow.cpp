// One request from the prompt field to the point where the panel knows what
// to do with it: stop a run, cancel, answer a question or plan a request,
// on the GUI thread when the rules suffice, else on a worker that works on
// copies only; then the reply, the questions or the batch.

#include "ZAgentContext.h"
#include "ZAgentKnowledge.h"
#include "ZAgentPanel.h"
#include "ZAgentParser.h"
#include "ZAgentScope.h"
#include "ZLlmClient.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QtConcurrent>

#include <exception>

#include "ZAgentPanelChecks.h"
#include "ZPrompt.h"

namespace {

bool isCancelWord(const QString& text)
{
    static const QSet<QString> words{QStringLiteral("cancel"), QStringLiteral("nevermind"),
        QStringLiteral("never mind"), QStringLiteral("stop"), QStringLiteral("abort"), QStringLiteral("quit")};
    return words.contains(text.trimmed().toLower());
}

bool isImmediateVerb(const QString& verb)
{
    return verb == QLatin1String("auditEnv") || verb == QLatin1String("chat") || verb == QLatin1String("notice");
}

QString shortFieldName(const QString& uuid)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"), QStringLiteral("title")},
        {QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"), QStringLiteral("description")},
        {QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3"), QStringLiteral("keywords")},
        {QStringLiteral("b479359a-e3e8-4d0d-98c3-36badb4181cf"), QStringLiteral("date")},
        {QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6"), QStringLiteral("link")},
        {QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c"), QStringLiteral("notes")},
    };
    return names.value(uuid, uuid);
}

// A worker that fails must still hand the GUI thread a result, or the panel
// would stay in its planning state with the input switched off.
template <class Body> ZAgentRunner::RunResult guarded(Body body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        ZAgentRunner::RunResult failed;
        failed.error = QString::fromLocal8Bit(e.what());
        return failed;
    } catch (...) {
        ZAgentRunner::RunResult failed;
        failed.error = QCoreApplication::translate("ZAgentPanel", "the request failed unexpectedly.");
        return failed;
    }
}

// The confirmation step of a batch that runs whole; nothing runs before Yes.
void confirmAndExecute(ZAgentPanel& panel, bool needsConfirmation, const QString& confirmationText)
{
    if (!needsConfirmation) {
        panel.executeAfterConfirmation();
        return;
    }
    const ConfirmText shown = confirmBoxText(
        confirmationText.isEmpty() ? QCoreApplication::translate("ZAgentPanel", "This will modify multiple items.")
                                   : confirmationText,
        QCoreApplication::translate("ZAgentPanel", "Proceed?"));
    ZPrompt::Message box;
    box.kind = ZPrompt::Kind::Question;
    box.parent = &panel;
    box.title = QCoreApplication::translate("ZAgentPanel", "Confirm");
    box.text = shown.text;
    box.detailedText = shown.details;
    box.buttons = ZPrompt::Yes | ZPrompt::No;
    const ZPrompt::Button answer = ZPrompt::handler().message(box);
    if (answer == ZPrompt::Yes) {
        panel.executeAfterConfirmation();
        return;
    }
    panel.appendAgentMessage(QCoreApplication::translate("ZAgentPanel", "Cancelled."));
    panel.pendingCommands = QJsonArray();
    panel.pendingChatMessage.clear();
}

} // namespace

void ZAgentPanel::sendPrompt()
{
    if (progress) {
        progress->stop.store(true);
        showStatusText(tr("Stopping after the current item…"));
        sendButton->setEnabled(false);
        return;
    }
    const QString text = input->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    input->clear();

    if (isCancelWord(text)) {
        appendUserMessage(text);
        if (!pendingClarifications.isEmpty() || !awaitingAnswerId.isEmpty() || !pendingCommands.isEmpty()) {
            cancelPendingQuestions();
        } else {
            appendAgentMessage(tr("There's nothing in progress to cancel."));
        }
        return;
    }

    if (!awaitingAnswerId.isEmpty()) {
        // A typed answer is not echoed: it may be a name the user would
        // rather not see twice, and the question above already shows it.
        input->setPlaceholderText(defaultPlaceholder());
        clarificationAnswers.insert(awaitingAnswerId, text);
        awaitingAnswerId.clear();
        for (const ClarificationRequest& question : std::as_const(pendingClarifications)) {
            if (!clarificationAnswers.contains(question.id)) {
                awaitingAnswerId = question.id;
                appendClarificationPrompt(question);
                return;
            }
        }
        finishClarifications();
        return;
    }

    startRun(text, true);
}

void ZAgentPanel::onQuickAudit()
{
    quickActionPending = true;
    input->setPlainText(QStringLiteral("audit"));
    sendPrompt();
}

void ZAgentPanel::onQuickSearchMissingImages()
{
    quickActionPending = true;
    input->setPlainText(QStringLiteral("find images for items that don't have one"));
    sendPrompt();
}

void ZAgentPanel::onQuickCompleteDataTags()
{
    quickActionPending = true;
    input->setPlainText(QStringLiteral("complete missing datatags"));
    sendPrompt();
}

void ZAgentPanel::startRun(const QString& prompt, bool echo)
{
    if (runWatcher->isRunning() || executing)
        return;
    pendingClarifications.clear();
    clarificationAnswers.clear();
    awaitingAnswerId.clear();
    quickActionRun = quickActionPending;
    quickActionPending = false;

    setInputEnabled(false);
    if (echo)
        appendUserMessage(prompt);
    lastPrompt = prompt;

    populateDtgContext();
    QJsonObject context = buildPopulatedContext();
    if (!clarifiedEnv.isEmpty()) {
        context.insert(QStringLiteral("activeEnv"), clarifiedEnv);
        clarifiedEnv.clear();
    }
    if (!clarifiedItem.isEmpty()) {
        context.insert(QStringLiteral("activeItem"), clarifiedItem);
        clarifiedItem.clear();
    }
    if (preferencesProvider && ZAgentKnowledge::isQuestion(prompt))
        context.insert(QStringLiteral("preferences"), preferencesProvider());

    const QJsonArray history = session.historyAsMessages();
    session.addTurn(QStringLiteral("user"), prompt);

    const AgentParseResult parse = ZAgentParser::parse(prompt, context);
    const bool available = llmClient && llmClient->isAvailable();
    ZAgentRunner* const worker = runner;

    if (!parse.answerSource.isEmpty() && available && !parse.passages.isEmpty()) {
        appendThinkingIndicator();
        runWatcher->setFuture(QtConcurrent::run([worker, prompt, context, history] {
            return guarded([&] { return worker->processPrompt(prompt, context, history, QString(), QJsonObject()); });
        }));
        return;
    }

    const bool singleQuestion = parse.commands.size() == 1
        && parse.commands.first().toObject().value(QStringLiteral("verb")).toString()
            == QLatin1String("needsClarification");
    const bool useModel = available && parse.answerSource.isEmpty() && !singleQuestion
        && (parse.commands.isEmpty() || context.value(QStringLiteral("forceCloud")).toBool() || parse.wantsEnrichment);
    bool needsWorker = useModel;
    for (const QJsonValue& command : parse.commands) {
        if (command.toObject().value(QStringLiteral("verb")).toString() == QLatin1String("auditEnv"))
            needsWorker = true;
    }

    if (!needsWorker) {
        handleRunResult(runner->processPrompt(prompt, context, history, QString(), QJsonObject()));
        return;
    }

    const QJsonObject live = liveEnvData();
    const QString envName = session.activeEnv();
    const AgentTaskCategory category = parse.category;
    const ZAgentScope scope = ZAgentScope::resolve(prompt, context);
    // The worker reads its own copy of the session: the board's selection or
    // another environment may change this one while it runs.
    const ZAgentSession sessionCopy = session;
    // The prompt's shape follows the model it goes to: the cloud shape is
    // several times a small local model's whole window.
    const bool localModel = useModel && llmClient->tier() == 2;
    appendThinkingIndicator();
    runWatcher->setFuture(QtConcurrent::run(
        [worker, prompt, context, history, live, envName, category, useModel, localModel, scope, sessionCopy] {
            return guarded([&] {
                QJsonObject snapshot;
                if (!live.isEmpty())
                    snapshot = ZAgentContext::buildSnapshot(live, false);
                else if (!envName.isEmpty())
                    snapshot = ZAgentContext::loadEnvSnapshot(envName, false);
                const QString system
                    = useModel ? sessionCopy.buildSystemPrompt(category, snapshot, scope, localModel) : QString();
                return worker->processPrompt(prompt, context, history, system, snapshot);
            });
        }));
}

void ZAgentPanel::onRunFinished()
{
    ZAgentRunner::RunResult result;
    const QFuture<ZAgentRunner::RunResult> future = runWatcher->future();
    if (future.resultCount() > 0)
        result = future.result();
    else
        result.error = tr("the request ended without an answer.");
    handleRunResult(result);
}

void ZAgentPanel::handleRunResult(const ZAgentRunner::RunResult& result)
{
    removeThinkingIndicator();
    setInputEnabled(true);
    const QString previousGap = answeredGapType;
    answeredGapType.clear();

    if (!result.imageSources.isEmpty())
        session.setImageSources(result.imageSources);
    pendingOrigin = result.origin;

    if (!result.message.isEmpty()) {
        appendAgentMessage(result.message, result.answerSource);
        session.addTurn(QStringLiteral("agent"), result.message);
        pendingCommands = QJsonArray();
        return;
    }
    if (!result.error.isEmpty()) {
        appendErrorMessage(result.error);
        pendingCommands = QJsonArray();
        return;
    }
    if (!result.clarifications.isEmpty()) {
        const ClarificationRequest& first = result.clarifications.first();
        if (!previousGap.isEmpty() && previousGap == first.gapType) {
            appendErrorMessage(tr("I couldn't resolve that from your answer — please use the exact environment or "
                                  "item name as it appears in Zelmor."));
            return;
        }
        pendingCommands = result.commands;
        pendingContext = result.snapshot;
        pendingClarifications = result.clarifications;
        clarificationAnswers.clear();
        awaitingAnswerId.clear();
        appendClarificationPrompt(first);
        if (first.options.isEmpty())
            awaitingAnswerId = first.id;
        return;
    }

    pendingCommands = result.commands;
    pendingContext = result.snapshot;
    pendingChatMessage = result.followUpMessage;
    QJsonArray review;
    QJsonArray immediate;
    QJsonArray rest;
    for (const QJsonValue& value : result.commands) {
        const QString verb = value.toObject().value(QStringLiteral("verb")).toString();
        if (verb == QLatin1String("patchItem"))
            review.append(value);
        else if (isImmediateVerb(verb))
            immediate.append(value);
        else
            rest.append(value);
    }

    if (review.size() < 2 && (!result.reviewPatches || result.commands.isEmpty())) {
        confirmAndExecute(*this, result.needsConfirmation, result.confirmationText);
        return;
    }

    if (!immediate.isEmpty()) {
        const QJsonArray results = runner->executeCommands(immediate, pendingContext);
        emit agentCommandsExecuted(results);
        if (!result.requestedFields.isEmpty()) {
            QStringList names;
            for (const QString& field : result.requestedFields)
                names.append(shortFieldName(field));
            appendAgentMessage(tr("Proposing %1 update%2 (%3 only).")
                                   .arg(review.size())
                                   .arg(review.size() == 1 ? QString() : QStringLiteral("s"))
                                   .arg(names.join(QStringLiteral(", "))));
        } else {
            appendAgentMessage(tr("Here's what's missing — I'll fill what I can:"));
            appendResultSummary(results);
        }
        for (const QJsonValue& value : immediate) {
            if (value.toObject().value(QStringLiteral("verb")).toString() == QLatin1String("auditEnv"))
                lastAuditCommand = value.toObject();
        }
    }

    if (review.isEmpty()) {
        // Nothing to review: the other commands of the batch still run,
        // through the same confirmation as any batch, instead of being
        // dropped unseen.
        deferredCommands = QJsonArray();
        if (rest.isEmpty()) {
            pendingCommands = QJsonArray();
            pendingContext = QJsonObject();
            return;
        }
        pendingCommands = rest;
        confirmAndExecute(*this, result.needsConfirmation, result.confirmationText);
        return;
    }
    deferredCommands = rest;
    startDataTagReview(review);
}

bool ZAgentPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == input && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::ControlModifier) {
            sendPrompt();
            return true;
        }
    }
    if (undoLinkEvent(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ZAgentPanel::stopAndWait()
{
    // A request still being planned is dropped: nothing of it ran or was
    // approved, and no question or box may open while the window goes.
    runWatcher->disconnect(this);
    // A running batch stops after its current command; its finish step,
    // which records the undo entry, runs from the event loop.
    while (runWatcher->isRunning() || executing) {
        if (progress)
            progress->stop.store(true);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    removeThinkingIndicator();
    QCoreApplication::processEvents();
}
