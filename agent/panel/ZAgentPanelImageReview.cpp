// The picture review: for one item after the other the web's candidates are
// searched on a worker, shown as a row of thumbnail buttons, and the one the
// user clicks is applied; "Use best" takes the first hit and lets the agent
// search the remaining items by itself.

#include "ZAgentDispatcher.h"
#include "ZAgentJson.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelChecks.h"
#include "ZAgentThumbnailLoader.h"
#include "ZItemJsonApi.h"
#include "ZLlmClient.h"
#include "ZNetworkAccess.h"
#include "ZPathUtils.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString TitleUuid = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
constexpr int MaxCandidates = 4;

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// One item's candidates, on a worker thread: works on copies only.
ZAgentPanel::CandidateStep candidateSearchTask(const QString& fileName, const QJsonObject& command)
{
    ZAgentPanel::CandidateStep step;
    step.fileName = fileName;
    const QJsonObject item
        = ZPathUtils::isSafeFileName(fileName) ? ZItemJsonApi::loadItem(fileName, false) : QJsonObject();
    QString name
        = jsonValueDisplayText(item.value(QLatin1String("datatagValues")).toObject().value(TitleUuid)).trimmed();
    if (name.isEmpty())
        name = text(item, "label").trimmed();
    step.displayName = name.isEmpty() ? fileName : name;
    step.candidates = ZAgentDispatcher::artCandidatesFor(fileName, command, MaxCandidates);
    if (step.candidates.size() > MaxCandidates)
        step.candidates = step.candidates.mid(0, MaxCandidates);
    return step;
}

void dropCard(QWidget* card)
{
    if (!card)
        return;
    card->hide();
    card->deleteLater();
}

QJsonObject autoSearchCommand(const QString& fileName, const QJsonObject& review)
{
    QJsonObject command{{QStringLiteral("verb"), QStringLiteral("searchImage")}, {QStringLiteral("target"), fileName},
        {QStringLiteral("sources"), review.value(QLatin1String("sources")).toArray()}};
    for (const char* key : {"queryPrefix", "fandomWiki"}) {
        const QString value = text(review, key);
        if (!value.isEmpty())
            command.insert(QLatin1String(key), value);
    }
    if (review.value(QLatin1String("replaceExisting")).toBool())
        command.insert(QStringLiteral("replaceExisting"), true);
    return command;
}

} // namespace

void ZAgentPanel::startImageSelection(const QJsonObject& command)
{
    imageSelectionActive = true;
    imageSelectionCommand = command;

    QStringList items;
    if (text(command, "verb") == QLatin1String("searchImage"))
        items = QStringList{text(command, "target")};
    else
        items = ZAgentDispatcher::listBatchItems(command);
    items.removeAll(QString());
    imageSelectionItems = items;
    imageSelectionTotal = int(items.size());
    imagesAccepted = 0;
    imagesSkipped = 0;
    imagesNotFound = 0;

    if (items.isEmpty()) {
        imageSelectionActive = false;
        appendAgentMessage(QStringLiteral("No matching items found."));
        pendingCommands = QJsonArray();
        pendingContext = QJsonObject();
        deferredCommands = QJsonArray();
        setInputEnabled(true);
        return;
    }
    // The chat waits for the cards' buttons.
    setInputEnabled(false);
    if (items.size() >= 2)
        appendAgentMessage(QStringLiteral("Choosing images for %1 items — pick one or skip each.").arg(items.size()));
    advanceImageSelection();
}

void ZAgentPanel::advanceImageSelection()
{
    if (imageSelectionItems.isEmpty()) {
        finishImageSelection();
        return;
    }
    const QString fileName = imageSelectionItems.takeFirst();
    auto* watcher = static_cast<QFutureWatcher<CandidateStep>*>(candidateWatcher);
    if (!watcher) {
        watcher = new QFutureWatcher<CandidateStep>(this);
        connect(watcher, &QFutureWatcher<CandidateStep>::finished, this, &ZAgentPanel::onCandidatesReady);
        candidateWatcher = watcher;
    }
    appendThinkingIndicator();
    const QJsonObject command = imageSelectionCommand;
    watcher->setFuture(QtConcurrent::run(candidateSearchTask, fileName, command));
}

void ZAgentPanel::onCandidatesReady()
{
    removeThinkingIndicator();
    auto* watcher = static_cast<QFutureWatcher<CandidateStep>*>(candidateWatcher);
    const CandidateStep step = watcher->result();
    if (!step.candidates.isEmpty()) {
        showCandidateCard(step.fileName, step.displayName, step.candidates);
        return;
    }
    ++imagesNotFound;
    appendAgentMessage(QStringLiteral("No image found for \"%1\" — skipping.").arg(step.displayName));
    advanceImageSelection();
}

void ZAgentPanel::showCandidateCard(
    const QString& fileName, const QString& displayName, const QList<ZMetaFetcher::ArtCandidate>& candidates)
{
    if (imageSelectionTotal > 1)
        appendAgentMessage(QStringLiteral("Item %1 of %2: %3")
                               .arg(imageSelectionTotal - int(imageSelectionItems.size()))
                               .arg(imageSelectionTotal)
                               .arg(displayName));
    else
        appendAgentMessage(QStringLiteral("Images found for %1 — pick one:").arg(displayName));

    auto* card = new QWidget(chatLayout()->parentWidget());
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    for (const ZMetaFetcher::ArtCandidate& candidate : candidates) {
        QString label = candidate.source;
        if (candidate.width >= 0 && candidate.height >= 0)
            label += QStringLiteral("\n%1x%2").arg(candidate.width).arg(candidate.height);
        auto* button = new QPushButton(label, card);
        button->setFixedSize(120, 120);
        button->setIconSize(QSize(104, 84));
        button->setToolTip(
            candidate.title.isEmpty() ? candidate.imageUrl : candidate.title + QLatin1Char('\n') + candidate.imageUrl);
        loadThumbnailIntoButton(button, candidate.thumbnailUrl.isEmpty() ? candidate.imageUrl : candidate.thumbnailUrl);
        const QString url = candidate.imageUrl;
        connect(button, &QPushButton::clicked, this,
            [this, fileName, url, card] { onCandidateChosen(fileName, url, card); });
        layout->addWidget(button);
    }
    if (!imageSelectionItems.isEmpty()) {
        auto* best = new QPushButton(QStringLiteral("Use best\n+ run rest"), card);
        const QString url = candidates.first().imageUrl;
        connect(best, &QPushButton::clicked, this,
            [this, fileName, url, card] { onCandidateChosenForRest(fileName, url, card); });
        layout->addWidget(best);
    }
    auto* skip = new QPushButton(QStringLiteral("Skip"), card);
    connect(skip, &QPushButton::clicked, this, [this, card] { onCandidateSkipped(card); });
    layout->addWidget(skip);
    layout->addStretch();
    insertCard(card);
    scrollChatToBottom();
}

void ZAgentPanel::loadThumbnailIntoButton(QPushButton* button, const QString& url)
{
    if (!thumbnailNetwork) {
        thumbnailNetwork = ZNetworkAccess::createManager().release();
        thumbnailNetwork->setParent(this);
    }
    ZAgentThumbnailLoader::load(thumbnailNetwork, button, url);
}

bool ZAgentPanel::applyChosenImage(const QString& fileName, const QString& url)
{
    QJsonArray commands{QJsonObject{{QStringLiteral("verb"), QStringLiteral("setItemImage")},
        {QStringLiteral("target"), fileName}, {QStringLiteral("url"), url}, {QStringLiteral("replaceExisting"), true}}};
    if (ZPathUtils::isSafeFileName(fileName) && !ZItemJsonApi::hasFieldDecoration(fileName, TitleUuid))
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("setFieldDecoration")},
            {QStringLiteral("target"), fileName}, {QStringLiteral("fieldUuid"), TitleUuid},
            {QStringLiteral("url"), url}});
    primeDtgDefaults(pendingContext);
    const QJsonArray results = runner->executeCommands(commands, pendingContext);
    emit agentCommandsExecuted(results);
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        if (text(result, "status") == QLatin1String("ok"))
            continue;
        const QString reason = text(result, "reason");
        appendErrorMessage(reason.isEmpty() ? QStringLiteral("The image could not be applied.") : reason);
        return false;
    }
    return true;
}

void ZAgentPanel::onCandidateChosen(const QString& fileName, const QString& url, QWidget* card)
{
    dropCard(card);
    if (applyChosenImage(fileName, url))
        ++imagesAccepted;
    else
        ++imagesNotFound;
    advanceImageSelection();
}

void ZAgentPanel::onCandidateSkipped(QWidget* card)
{
    dropCard(card);
    ++imagesSkipped;
    advanceImageSelection();
}

void ZAgentPanel::onCandidateChosenForRest(const QString& fileName, const QString& url, QWidget* card)
{
    dropCard(card);
    if (applyChosenImage(fileName, url))
        ++imagesAccepted;
    else
        ++imagesNotFound;

    QJsonArray commands;
    for (const QString& item : std::as_const(imageSelectionItems))
        commands.append(autoSearchCommand(item, imageSelectionCommand));
    imageSelectionItems.clear();
    if (commands.isEmpty()) {
        finishImageSelection();
        return;
    }

    appendAgentMessage(QStringLiteral("Running auto search for %1 remaining item%2…")
                           .arg(commands.size())
                           .arg(commands.size() == 1 ? QString() : QStringLiteral("s")));
    appendThinkingIndicator();
    const QJsonObject context = pendingContext;
    primeDtgDefaults(context);
    const int tier = llmClient ? llmClient->tier() : 1;
    executing = true;
    setInputEnabled(false);

    auto* watcher = new QFutureWatcher<QJsonArray>(this);
    connect(watcher, &QFutureWatcher<QJsonArray>::finished, this, [this, watcher] {
        executing = false;
        setInputEnabled(true);
        removeThinkingIndicator();
        const QJsonArray results = watcher->result();
        watcher->deleteLater();
        emit agentCommandsExecuted(results);
        for (const QJsonValue& value : results) {
            if (value.toObject().value(QLatin1String("status")).toString() == QLatin1String("ok"))
                ++imagesAccepted;
            else
                ++imagesNotFound;
        }
        finishImageSelection();
    });
    ZAgentRunner* const body = runner;
    watcher->setFuture(QtConcurrent::run(
        [body, commands, context, tier] { return body->executeCommandsAtTier(commands, context, tier, nullptr); }));
}

void ZAgentPanel::finishImageSelection()
{
    imageSelectionActive = false;

    QString summary;
    if (imageSelectionTotal == 1) {
        summary = imagesAccepted > 0 ? QStringLiteral("Image set.")
            : imagesSkipped > 0      ? QStringLiteral("No change — skipped.")
                                     : QStringLiteral("No image found — nothing changed.");
    } else {
        summary = QStringLiteral("Image review complete: %1 accepted").arg(imagesAccepted);
        if (imagesSkipped > 0)
            summary += QStringLiteral(", %1 skipped").arg(imagesSkipped);
        if (imagesNotFound > 0)
            summary += QStringLiteral(", %1 not found").arg(imagesNotFound);
        summary += QLatin1Char('.');
    }
    appendAgentMessage(summary);

    // Pictures applied here are not tracked: the entry only tells that the
    // review ran, greyed in the History list.
    AgentUndoEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.timestamp = QDateTime::currentDateTime();
    entry.promptSummary = runPromptSummary(session.history());
    entry.executedCommands = QJsonArray{imageSelectionCommand};
    entry.canRestore = false;
    session.addUndoEntry(entry);
    refreshUndoHistory();

    session.addTurn(QStringLiteral("agent"), summary);

    // The other commands of a batch the review took over were approved with
    // it; they run now instead of being dropped.
    const QJsonArray others = deferredCommands;
    const QJsonObject context = pendingContext;
    deferredCommands = QJsonArray();
    pendingCommands = QJsonArray();
    pendingContext = QJsonObject();
    setInputEnabled(true);
    if (!others.isEmpty()) {
        ExecutionRequest request;
        request.commands = others;
        request.context = context;
        request.promptSummary = entry.promptSummary;
        startExecution(request);
    }
}
