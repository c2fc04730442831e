#pragma once

#include "ZAgentClarifier.h"
#include "ZAgentCommand.h"
#include "ZAgentParser.h"
#include "ZAgentScope.h"
#include "ZAgentValidator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ZLlmClient;

// Executes validated agent batches: each command is validated again at the
// run's tier just before it runs, then dispatched, the context carried
// forward and progress counted. Lives on the interface thread; the execute
// functions may run on a worker while it lives there. Holds no per-run
// state.
class ZAgentRunner : public QObject
{
    Q_OBJECT

public:
    explicit ZAgentRunner(QObject* parent = nullptr);

    // The language-model client and the tier it serves (2 local, 3 cloud);
    // null for rules only. Shared, so a run that took it keeps it alive
    // while Preferences replace it. Any thread.
    void setLlmClient(std::shared_ptr<ZLlmClient> client, int tier);
    std::shared_ptr<ZLlmClient> llmClient() const;

    // Runs at the client's tier (1 without a client) with no progress record.
    QJsonArray executeCommands(const QJsonArray& commands, const QJsonObject& context,
        ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model);
    // One result per command reached, in order; a rejected command gets an
    // error result with the validator's message and does not run. Stops
    // before the next command once progress->stop is set. Without an origin
    // the commands count as a model's.
    QJsonArray executeCommandsAtTier(const QJsonArray& commands, const QJsonObject& context, int tier,
        ZAgentRunProgress* progress, ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model);

    // The plan with the empty "query" of every fetchMeta filled from its
    // target item: its title, else its label, neither when it is a
    // placeholder such as "Untitled"; a missing or empty "source" becomes
    // "auto". A target that is not one plain item name reads as no item.
    static QJsonArray fillFetchMetaQueries(const QJsonArray& commands);

    // What one turn hands the agent panel: a reply, an error, questions, or
    // a validated batch with its confirmation text. Nothing in it has run.
    struct RunResult
    {
        QString message;
        QString answerSource;
        QStringList imageSources;
        QJsonArray commands;
        QList<ClarificationRequest> clarifications;
        bool needsConfirmation = false;
        QString confirmationText;
        QString error;
        QString followUpMessage;
        bool reviewPatches = false;
        QJsonObject snapshot;
        QStringList requestedFields;
        // Who planned the commands, as they were validated: only a batch
        // the rules made from the user's own words is UserTyped, and it
        // must run with that origin to change a safeguard setting.
        ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model;
    };

    struct Confirmation
    {
        bool needsConfirmation = false;
        QString text;
    };

    // A batch from an outside AI application, checked against its declared
    // scope: the bound commands, or errors {index, verb, error} pointing at
    // the submitted command (-1 for the whole plan).
    struct PlanResult
    {
        QJsonArray commands;
        QJsonArray errors;
        QJsonArray warnings;
        bool needsConfirmation = false;
        QString confirmationText;
        bool restorable = true;
    };

    // The most commands one batch may hold, from any planner.
    static constexpr int MaxCommands = 200;
    // The newest messages of `history` ({role, content}, oldest first) whose
    // texts take at most `tokens` tokens, starting at a user turn.
    static QJsonArray historyWithin(const QJsonArray& history, int tokens);

    // Asks the current client once and reads its reply as a command array;
    // empty when the request failed or gave nothing usable (the client's
    // lastError() tells why). The reply is outside input: nothing here
    // trusts its shape, and the elements are not validated.
    QJsonArray callLlm(
        const QString& userText, const QJsonArray& history, const QString& systemPrompt, const QString& replyPrefix);
    static QJsonObject commandResponseSchema();

    // A lone chat command, the too-large error, the open questions, or the
    // validated batch with its confirmation text. Validation runs at the
    // current client's tier (1 without a client).
    RunResult processCommands(const QJsonArray& commands, const QJsonObject& context, const QJsonObject& envData);
    // The same at an explicit tier, so callers never depend on which client
    // another window set meanwhile.
    // The origin is who planned the commands: only the rules' reading of
    // the user's own words may change the agent's safeguard settings.
    static RunResult processCommandsAtTier(const QJsonArray& commands, const QJsonObject& context,
        const QJsonObject& envData, int tier, ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model);
    static QString humanizeValidatorError(const QString& message);

    // Field words ("desc", "tags", ...) in "datatagValues" become field
    // UUIDs; every element comes back as an object.
    static QJsonArray translateFieldNames(const QJsonArray& commands);

    static Confirmation buildConfirmation(
        const QJsonArray& commands, const QJsonObject& context, const QJsonObject& envData);

    // The user's answers (request id to text) filled into the pending
    // commands, bound to the request's scope and post-processed again. The
    // origin is the one the pending commands were planned with.
    RunResult applyClarification(const QHash<QString, QString>& answers, const QJsonArray& pendingCommands,
        const QList<ClarificationRequest>& requests, const QJsonObject& context, const QString& prompt,
        ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model);

    // One typed request becomes one turn: the rules or the model plan it,
    // and the result is a reply, questions, an error or a validated batch.
    // Nothing runs here. Blocks on model requests; any thread.
    RunResult processPrompt(const QString& prompt, const QJsonObject& context, const QJsonArray& history,
        const QString& systemPrompt, const QJsonObject& snapshot);
    // The same turn for a parse already made.
    RunResult processParsedPrompt(const QString& prompt, const AgentParseResult& parse, const QJsonObject& context,
        const QJsonArray& history, const QString& systemPrompt, const QJsonObject& snapshot);

    static PlanResult planCommands(const QJsonArray& commands, const ZAgentScope& scope, const QJsonObject& context,
        const QJsonObject& envData, int tier);

    // One request on the given client; callLlm asks the current one.
    static QJsonArray callClient(ZLlmClient& client, const QString& userText, const QJsonArray& history,
        const QString& systemPrompt, const QString& replyPrefix);

signals:
    // A progress line of a prompt turn for the panel's status line.
    void statusChanged(const QString& text);

private:
    mutable QMutex m_mutex;
    std::shared_ptr<ZLlmClient> m_client;
    int m_tier = 1;
};
