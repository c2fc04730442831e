#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One question a plan needs answered before it can run.
struct ClarificationRequest
{
    QString id; // a fresh UUID without braces; the key of the answer
    QString question;
    QStringList options; // buttons in order; empty = a typed answer
    qint32 commandIndex = -1;
    QString gapType;
};

// Finds the questions a plan needs answered, writes the answers back, and
// says which commands the user must confirm and in what words. Static
// functions only; reentrant, any thread.
class ZAgentClarifier
{
public:
    ZAgentClarifier() = delete;

    // At most one request per command, in command order. Only the context's
    // "availableEnvs" is read.
    static QList<ClarificationRequest> identifyGaps(const QJsonArray& commands, const QJsonObject& context);
    // The plan with the answers (request id → text) written in; requests
    // without an answer change nothing.
    static QJsonArray fillGaps(const QJsonArray& commands, const QList<ClarificationRequest>& requests,
        const QHash<QString, QString>& answers, const QJsonObject& context);

    // `count` is the number of items the command would touch, -1 unknown.
    // A command that changes what an item opens, or a setting that guards
    // the agent itself, is always confirmed.
    static bool requiresConfirmation(const QJsonObject& command, qint32 count);
    static QString describeOperation(const QJsonObject& command, const QJsonObject& context);
};
