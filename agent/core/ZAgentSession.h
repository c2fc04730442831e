#pragma once

#include "ZAgentScope.h"
#include "ZAgentTaskCategory.h"
#include "ZAgentUndoEntry.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// One conversation turn: "user" for a prompt, "agent" for an answer.
struct AgentTurn
{
    QString role;
    QString text;
    QDateTime timestamp; // local time the turn was added
};

// The agent's memory for one agent panel: active board and selection, the
// conversation, image sources, the library's DataTag context and the undo
// and redo stacks of agent runs. A plain value without a lock: the panel
// changes it on the GUI thread and keeps it unchanged while a worker builds
// a prompt from it.
class ZAgentSession
{
public:
    ZAgentSession() = default;

    void setActiveEnv(const QString& fileName) { m_activeEnv = fileName; }
    QString activeEnv() const { return m_activeEnv; }
    // The single active item is the list's only element, else empty.
    void setActiveItems(const QStringList& fileNames);
    void setActiveItem(const QString& fileName);
    QString activeItem() const { return m_activeItem; }
    QStringList activeItems() const { return m_activeItems; }

    // Keeps the newest MaxStoredTurns turns.
    void addTurn(const QString& role, const QString& text);
    static constexpr int MaxStoredTurns = 200;
    QList<AgentTurn> history() const { return m_turns; }
    void clearHistory() { m_turns.clear(); }

    void setImageSources(const QStringList& names) { m_imageSources = names; }
    QStringList imageSources() const { return m_imageSources; }
    void setDtlOptions(const QJsonObject& options) { m_dtlOptions = options; }
    QJsonObject dtlOptions() const { return m_dtlOptions; }
    void setDatatagFields(const QJsonArray& fields) { m_datatagFields = fields; }
    QJsonArray datatagFields() const { return m_datatagFields; }

    // The context object the planning and execution code receive.
    QJsonObject toContext() const;
    // The turns as chat messages; "agent" becomes "assistant".
    QJsonArray historyAsMessages() const;
    QJsonObject toJson() const;
    // compactJson(toJson()), as the settings file stores it. The text of an
    // undo or redo entry that this thread wrote for an earlier call and that
    // has not changed since is reused: a long history is a megabyte of old
    // entries, and a store after a run only adds one.
    QByteArray toJsonText() const;
    // Any object gives a session; the stacks are restored untrimmed.
    static ZAgentSession fromJson(const QJsonObject& json);

    // The settings key under which the panel stores the session of a board
    // ("" = no board): "agent/session/" + standard Base64 of the UTF-8 name.
    static QString settingsKey(const QString& envFileName);

    // Titles that count as no title for the audit prompt.
    static const QSet<QString>& placeholderTitles();

    // ---- Metadata audits and link checks (static, any thread). Model answers
    // are outside input: every reader bounds them and reaches only the
    // candidates of this batch and their title and keywords fields.
    // First the instructions, second the item list; when first is empty,
    // second is a ready JSON array of commands.
    static QPair<int, int> auditWorkCounts(const QJsonObject& audit, const QStringList& itemFilter, int limit);
    static QPair<QString, QString> buildAuditPrompt(
        const QJsonObject& audit, const QStringList& itemFilter, bool jsonForm, bool withSearch);
    static QPair<QString, QString> buildAuditPrompt(const QJsonObject& audit, const QString& itemName);
    static QJsonObject auditResponseSchema(bool withSearch);
    static QJsonArray parseAuditLines(
        const QString& answer, const QJsonObject& audit, const QStringList& itemFilter, const QStringList& fieldFilter);
    static QJsonArray parseAuditLines(
        const QString& answer, const QJsonObject& audit, const QString& itemName, const QStringList& fieldFilter);
    static QString auditJsonToPipeLines(const QString& answer);
    static QHash<QString, QString> auditSearchQueries(
        const QString& answer, const QJsonObject& audit, const QStringList& itemFilter);
    // Both texts empty when no candidate has a page title.
    static QPair<QString, QString> buildVerifyLinksPrompt(const QJsonArray& candidates);
    static QJsonArray parseVerifyLinksLines(const QString& answer, const QJsonArray& candidates);

    // Undo and redo stacks, oldest first; GUI thread.
    void addUndoEntry(const AgentUndoEntry& entry);
    void restackUndoEntry(const AgentUndoEntry& entry);
    void addRedoEntry(const AgentUndoEntry& entry);
    // The stacks of a stored session, as they were kept: nothing is trimmed,
    // so a lowered depth takes entries only at the next run, as its
    // confirmation says, and not when the board is shown again.
    void restoreStacks(const ZAgentSession& stored);
    bool removeUndoEntry(const QString& id);
    bool removeRedoEntry(const QString& id);
    void pruneUndoHistory(int depth);
    void clearUndoHistory() { m_undo.clear(); }
    void clearRedoHistory() { m_redo.clear(); }
    QList<AgentUndoEntry> undoHistory() const { return m_undo; }
    QList<AgentUndoEntry> redoHistory() const { return m_redo; }
    // "agent/undoDepth" when it is an integer in 1..100, else 20.
    static int undoDepth();

    // The text that teaches a model how to plan for this program.
    static QString referenceGuide();
    // The system message for a model that plans one request, in the shape
    // the "agent/provider" setting names. Any thread, session unchanged
    // meanwhile.
    QString buildSystemPrompt(AgentTaskCategory category, const QJsonObject& snapshot, const ZAgentScope& scope) const;
    // The same in the shape of the model it goes to: the local shape, which
    // fits a small model's window, for the local model whatever the setting
    // names; the cloud shape for any other.
    QString buildSystemPrompt(
        AgentTaskCategory category, const QJsonObject& snapshot, const ZAgentScope& scope, bool localModel) const;
    QString sessionContextSection() const;
    static QJsonObject envSummary(const QJsonObject& snapshot);
    static QString envContextSection(const QJsonObject& snapshot);

private:
    // Everything but the two stacks, whose keys sort after all of these.
    QJsonObject headJson() const;

    QString m_activeEnv;
    QString m_activeItem;
    QStringList m_activeItems;
    QList<AgentTurn> m_turns;
    QStringList m_imageSources;
    QJsonObject m_dtlOptions;
    QJsonArray m_datatagFields;
    QList<AgentUndoEntry> m_undo;
    QList<AgentUndoEntry> m_redo;
};
