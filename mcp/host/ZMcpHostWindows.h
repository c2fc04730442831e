#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ZAgentRunProgress;
class ZSearchExecutorBase;

// One change an outside AI application asks for, handed to an agent panel
// that shows it to the user and runs it once approved.
struct ZExternalRun
{
    QString runId;
    // The client label shown to the user as the run's source.
    QString source;
    QString intent;
    // Command objects; empty when `work` carries the run instead.
    QJsonArray commands;
    QJsonObject context;
    bool needsConfirmation = false;
    QString preview;
    bool restorable = true;
    bool askBeforeApply = true;
    // The body the panel's worker runs in place of the command executor;
    // empty for command batches. Runs off the GUI thread; `progress` may be null.
    std::function<QJsonArray(ZAgentRunProgress* progress)> work;
};

// What the MCP host needs of a window's agent panel: the approval seam.
// Lives on the GUI thread; its destruction fails the runs it holds.
class ZExternalRunPanel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isBusy() const = 0;
    // Takes the run, or returns false with `reason` set when it cannot
    // (busy). May emit externalRunUpdated before it returns.
    virtual bool submitExternalRun(const ZExternalRun& run, QString* reason) = 0;
    virtual void cancelExternalRun(const QString& runId) = 0;
    // {"selection": [file names], "busy": bool, "awaitingApproval": bool, ...}
    virtual QJsonObject contextJson() const = 0;
    // The newest `limit` undo-history entries, newest first.
    virtual QJsonArray historyJson(int limit) const = 0;
    // Undoes the history entry `undoId`; false with `message` set when it cannot.
    virtual bool undoExternalEntry(const QString& undoId, QString* message) = 0;
    // The same, also giving the results of the restore's writes; a panel
    // that keeps none gives an empty array.
    virtual bool undoExternalRun(const QString& undoId, QJsonArray* results, QString* message)
    {
        if (results)
            *results = QJsonArray();
        return undoExternalEntry(undoId, message);
    }
    // The agent context a request of this panel would be planned with
    // (session, boards, templates); empty by default.
    virtual QJsonObject buildPopulatedContext() const { return {}; }
    // What running the commands here would do first (save the board, retitle
    // items other boards show), as sentences; none by default.
    virtual QStringList preflightWarnings(const QJsonArray& commands) const
    {
        Q_UNUSED(commands);
        return {};
    }

signals:
    // A new state object of a run it took ({"status": ..., "message": ...}).
    void externalRunUpdated(const QString& runId, const QJsonObject& state);
};

// One open main window as the MCP host sees it. Implemented by the
// program's window and by fakes in tests; GUI thread only.
class ZMcpWindow
{
public:
    virtual ~ZMcpWindow() = default;

    virtual QString environmentName() const = 0;
    virtual bool hasUnsavedChanges() const = 0;
    // The window's agent panel; null while the window has none.
    virtual ZExternalRunPanel* agentPanel() const = 0;
    // The board as it stands, unsaved changes included, as an environment
    // object ("items", settings, "waypoints", "playlists"); empty without a board.
    virtual QJsonObject liveEnvData() const = 0;
    // The board's search executor; null without a board.
    virtual ZSearchExecutorBase* searchExecutor() const = 0;
    // What the window tells the user when its board's file could be read
    // only in part; empty for a board read whole.
    virtual QString partialReadNote() const { return QString(); }
};

// The open windows, in creation order, and the last active one. The program
// installs one at start-up; tests install fakes.
class ZMcpWindowSource
{
public:
    virtual ~ZMcpWindowSource() = default;
    virtual QList<ZMcpWindow*> windows() const = 0;
    virtual ZMcpWindow* lastActive() const = 0;
};
