#pragma once

#include "ZAgentTaskCategory.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the rule parser made of one typed request: the commands the rules can
// plan on their own, and the flags that tell the turn which branch runs.
struct AgentParseResult
{
    QJsonArray commands;
    QStringList trace; // one line per decision, such as "intent=audit"
    QStringList imageSources; // sources the user chose as a standing preference
    QString answer; // shown as the reply: a guide answer, or why a clear is refused
    QString answerSource; // the guide heading the answer came from
    QJsonArray passages; // [{source, text}] for a model that answers instead
    bool isQuestion = false;
    bool wantsEnrichment = false; // an audit that named keywords or missing metadata
    bool verifyLinks = false;
    AgentTaskCategory category = AgentTaskCategory::General;
    bool cloudOnly = false; // a creative request only the cloud tier may plan
    QStringList requestedFields; // field UUIDs a model planning this may change
    bool wantsNotesEdit = false; // notes are written only by the cloud tier
};

// Turns one typed agent request into a plan without a language model:
// questions about the application are answered from the built-in guide,
// everything else walks an ordered chain of intent rules. Static functions
// only; the word lists and expressions are built once on first use and only
// read afterwards, so any thread may call at any time.
class ZAgentParser
{
public:
    ZAgentParser() = delete;
    static AgentParseResult parse(const QString& prompt, const QJsonObject& context);
    // The intent chain alone, without the question handling.
    static AgentParseResult parseIntents(const QString& prompt, const QJsonObject& context);
};
