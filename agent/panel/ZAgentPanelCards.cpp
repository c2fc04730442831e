// The agent's questions, one at a time: a card of answer buttons, the prompt
// field as the answer field, or a card of picture buttons; then the answers
// go back to the runner, or a question about the request itself runs the
// request again with its answer.

#include "ZAgentPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// Cancel travels the same path as a real answer. onClarificationOptionChosen tests for this text
// before storing anything, so it doesn't end up among the answers given to the runner.
const char* const CancelAnswer = "__CANCEL__";

// The two colours fill numbered places that repeat: %2 is the text, the border and the hover
// background. Both are passed in one arg call, so a new colour needs its own number and its own
// argument there.
QString answerButtonStyle()
{
    return QStringLiteral("QPushButton {  background: %1;  color: %2;  border: 1px solid %2;  border-radius: 4px;  "
                          "padding: 4px 10px;  font-weight: bold;}QPushButton:hover {  background: %2;  color: "
                          "#ffffff;}")
        .arg(QStringLiteral("#0A2239"), QStringLiteral("#20A4F3"));
}

// The pointer points into the list passed in and is valid only until that list changes; nullptr
// means no question has this id.
const ClarificationRequest* findQuestion(const QList<ClarificationRequest>& questions, const QString& id)
{
    for (const ClarificationRequest& question : questions) {
        if (question.id == id)
            return &question;
    }
    return nullptr;
}

} // namespace

// A question with options gets a card of buttons, and one without options turns the prompt field
// into its answer field. The latter changes just the placeholder here: recording which question
// the typed text belongs to is the caller's part, as onClarificationOptionChosen does with
// awaitingAnswerId.
void ZAgentPanel::appendClarificationPrompt(const ClarificationRequest& question)
{
    if (question.gapType == QLatin1String("IMAGE_PICK")) {
        appendImagePicker(question);
        return;
    }
    appendAgentMessage(question.question);
    if (question.options.isEmpty()) {
        input->setPlaceholderText(question.question);
        return;
    }
    auto* card = new QWidget(tabs->widget(0));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(6);
    // The button handlers run long after this call, when the list holding the question may have
    // been cleared, so they capture copies of the id and the option instead of the reference.
    const QString id = question.id;
    for (const QString& option : question.options) {
        auto* button = new QPushButton(option, card);
        button->setStyleSheet(answerButtonStyle());
        connect(button, &QPushButton::clicked, this,
            [this, id, option, card] { onClarificationOptionChosen(id, option, card); });
        layout->addWidget(button);
    }
    auto* cancel = new QPushButton(tr("Cancel"), card);
    cancel->setStyleSheet(QStringLiteral("QPushButton { border-radius: 4px; padding: 4px 10px; }"));
    connect(cancel, &QPushButton::clicked, this,
        [this, id, card] { onClarificationOptionChosen(id, QLatin1String(CancelAnswer), card); });
    layout->addWidget(cancel);
    layout->addStretch();
    insertCard(card);
}

// The options are picture addresses, and the address of the clicked picture is itself the answer
// that gets stored. Without options the question is still shown, but no card is made.
void ZAgentPanel::appendImagePicker(const ClarificationRequest& question)
{
    appendAgentMessage(question.question);
    if (question.options.isEmpty())
        return;
    auto* card = new QWidget(tabs->widget(0));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    const QString id = question.id;
    for (const QString& url : question.options) {
        auto* button = new QPushButton(card);
        button->setFixedSize(120, 80);
        button->setIconSize(QSize(112, 72));
        button->setToolTip(url);
        // Without a text the button has no name of its own for assistive
        // tools; the picture's address serves as one.
        button->setAccessibleName(url);
        connect(
            button, &QPushButton::clicked, this, [this, id, url, card] { onClarificationOptionChosen(id, url, card); });
        loadThumbnailIntoButton(button, url);
        layout->addWidget(button);
    }
    layout->addStretch();
    insertCard(card);
}

// Takes one answer, then asks the first question still without one, or finishes when none is left.
// With questions a, b and c, answering a brings up b, and answering c ends the round. The card may
// be null, for an answer that didn't come from a button.
void ZAgentPanel::onClarificationOptionChosen(const QString& id, const QString& answer, QWidget* card)
{
    if (card) {
        // The call comes from the click of a button inside this card, so deleting the card at once
        // would destroy the sender in the middle of its own signal. Hiding it takes it from view
        // until the event loop deletes it.
        card->hide();
        card->deleteLater();
    }
    // A card can outlive its question, for example when the questions were cancelled while an
    // earlier card was still in the chat. Its answer must not be stored then.
    if (!findQuestion(pendingClarifications, id)) {
        appendAgentMessage(tr("That question is no longer open — ask again if you still need it."));
        return;
    }
    if (answer == QLatin1String(CancelAnswer)) {
        cancelPendingQuestions();
        return;
    }
    // A second answer to the same question replaces the first.
    clarificationAnswers.insert(id, answer);
    for (const ClarificationRequest& question : std::as_const(pendingClarifications)) {
        if (!clarificationAnswers.contains(question.id)) {
            appendClarificationPrompt(question);
            if (question.options.isEmpty())
                awaitingAnswerId = question.id;
            return;
        }
    }
    finishClarifications();
}

// Questions, answers and planned commands go together: commandIndex in a question refers to
// pendingCommands, so clearing just one of them would leave indexes that point at nothing or at
// another batch.
void ZAgentPanel::cancelPendingQuestions()
{
    pendingClarifications.clear();
    clarificationAnswers.clear();
    awaitingAnswerId.clear();
    pendingCommands = QJsonArray();
    input->setPlaceholderText(defaultPlaceholder());
    appendAgentMessage(tr("Cancelled."));
}

// Ends the round in one of two ways. If an answered question belongs to a needsClarification
// command with an answerRole and no pendingVerb, the request is run again with that answer; the
// first such question decides and the other answers are dropped. Otherwise the runner fills all
// answers into the pending commands.
void ZAgentPanel::finishClarifications()
{
    for (const ClarificationRequest& question : std::as_const(pendingClarifications)) {
        if (!clarificationAnswers.contains(question.id) || question.commandIndex < 0
            || question.commandIndex >= pendingCommands.size())
            continue;
        const QJsonObject command = pendingCommands.at(question.commandIndex).toObject();
        const QString role = command.value(QStringLiteral("answerRole")).toString();
        if (command.value(QStringLiteral("verb")).toString() != QLatin1String("needsClarification")
            || !command.value(QStringLiteral("pendingVerb")).toString().isEmpty() || role.isEmpty())
            continue;

        // With role "env" and the answer " Work ", clarifiedEnv becomes "Work" and lastPrompt is
        // run again. With role "prompt" the answer itself is the new prompt.
        const QString answer = clarificationAnswers.value(question.id).trimmed();
        const bool asPrompt = role == QLatin1String("prompt");
        const QString newPrompt = asPrompt ? answer : lastPrompt;
        if (role == QLatin1String("env"))
            clarifiedEnv = answer;
        else if (role == QLatin1String("item"))
            clarifiedItem = answer;
        // Must be read before the next line: clearing the list destroys the element that question
        // refers to. For the same reason the loop is left by return and doesn't go on.
        answeredGapType = question.gapType;
        pendingClarifications.clear();
        clarificationAnswers.clear();
        awaitingAnswerId.clear();
        pendingCommands = QJsonArray();
        // Empty when the answer to a "prompt" question was just spaces, or when no last prompt is
        // known. There is nothing to run then.
        if (!newPrompt.isEmpty()) {
            startRun(newPrompt, asPrompt);
        } else {
            answeredGapType.clear();
            // A remembered answer must not leak into an unrelated request.
            clarifiedEnv.clear();
            clarifiedItem.clear();
            appendErrorMessage(tr("I lost track of the original request — please ask again."));
        }
        return;
    }

    setInputEnabled(false);
    const QJsonObject context = buildPopulatedContext();
    QHash<QString, QString> answers;
    for (auto it = clarificationAnswers.cbegin(); it != clarificationAnswers.cend(); ++it)
        answers.insert(it.key(), it.value());
    // The questions are copied out and the members emptied before the result is handled, so new
    // questions that arrive with it are not wiped and old answers don't mix with them.
    const QList<ClarificationRequest> questions = pendingClarifications;
    const QJsonArray commands = pendingCommands;
    pendingClarifications.clear();
    clarificationAnswers.clear();
    awaitingAnswerId.clear();
    handleRunResult(runner->applyClarification(answers, commands, questions, context, lastPrompt, pendingOrigin));
}
