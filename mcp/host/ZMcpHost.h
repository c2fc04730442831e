#pragma once

#include "ZAgentScope.h"
#include "ZMcpHostWindows.h"
#include "ZMcpTurnQueue.h"
#include "ZMcpWire.h"
#include "ZMetaFetcher.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <functional>

class QLocalServer;
class QLocalSocket;
class ZMcpConnections;

// Where one wire reply goes: the request's "id" as it came, and either
// `write`, which takes the encoded line, or the socket that asked (guarded,
// so a reply after it left is dropped). `home`, when set, is the object on
// whose thread the reply is encoded and written; `connection` numbers the
// bridge connection the call came on (0: none).
struct ZMcpReplyContext
{
    QPointer<QLocalSocket> socket;
    QJsonValue id;
    std::function<void(const QByteArray&)> write;
    QObject* home = nullptr;
    quint64 connection = 0;
};

// The cleaned path ("/" separators) of `relative` in `start` or one of its
// seven nearest parent folders; empty when none holds it.
QString findUpFrom(const QString& start, const QString& relative);
QString findUpFromAppDir(const QString& relative);
// The JSON object a file holds; empty when it is missing, unreadable or no object.
QJsonObject readJsonObjectFile(const QString& path);

// Writes one reply line ("wire": 1 and the context's "id" added); nothing
// when the socket is gone or no longer connected. Any thread: the line is
// encoded and written on the thread of the context's home.
void sendWireReply(const ZMcpReplyContext& context, const QJsonObject& reply);
// The two halves of sendWireReply: the line, on any thread, and its
// writing, handed to the home's thread.
QByteArray wireReplyLine(const ZMcpReplyContext& context, const QJsonObject& reply);
void writeWireLine(const ZMcpReplyContext& context, const QByteArray& line);

// The program's MCP host: listens on the per-user MCP wire socket while
// "mcp/enabled" is set, hands each bridge connection of the same user to
// its connections thread (which reads, cuts and parses the lines, answers
// the library reads through the pool and writes every reply), dispatches
// the tool calls that need the windows and keeps the outside runs it
// handed to agent panels. It also knows where the bridge program and the
// shipped Claude Code plugin are. GUI thread only.
class ZMcpHost : public QObject
{
    Q_OBJECT

public:
    using Reply = std::function<void(const QJsonObject& result)>;

    // One outside run handed to an agent panel.
    struct Run
    {
        QPointer<ZExternalRunPanel> panel;
        QString client;
        QString intent;
        QDateTime started;
        QJsonObject state;
        QDateTime finished;
        // The bytes its state holds once it has ended, counted against the
        // memory ended runs may take.
        qsizetype bytes = 0;
        // The panel's identity, kept to match runs when it is destroyed;
        // never dereferenced.
        const QObject* panelKey = nullptr;
    };

    // One validated batch an outside application may apply within 30 minutes.
    struct Plan
    {
        QJsonArray commands; // as submitted
        ZAgentScope scope;
        QString intent; // at most 200 characters
        QString client;
        QDateTime created;
    };

    // What planning a batch gave: the answer the plan and apply tools show,
    // and what a run of it needs. `context` is the snapshot completed with
    // what the validated context has and the snapshot lacks (active board,
    // selection, templates), so the run sees what the plan was checked with.
    struct PlanOutcome
    {
        QJsonObject answer;
        bool ok = false;
        QJsonArray commands;
        QJsonObject snapshot;
        QJsonObject context;
        bool needsConfirmation = false;
        QString confirmation;
        bool restorable = true;
    };

    static constexpr int PlanLifetimeSeconds = 1800;
    static constexpr int MaxPlans = 100;
    static constexpr int MaxReportedResults = 200;
    // Ended runs are kept this long, however many there are, up to
    // MaxKeptRuns; past EndedRunBytes the oldest keep their counts and
    // summary instead of every result.
    static constexpr int RunKeepHours = 2;
    static constexpr int MaxKeptRuns = 10000;
    static constexpr qsizetype EndedRunBytes = 16 * 1024 * 1024;
    // The state run_status shows of an ended run whose results are given
    // up: their counts and summary stay.
    static QJsonObject briefState(const QJsonObject& state);
    // Adds to `state` the counts of `results` by status and their summary,
    // at most `summaryChars` long.
    static void addCountsAndSummary(QJsonObject& state, const QJsonArray& results, int summaryChars);

    // Validates the batch against the scope's board as it stands (the open
    // window's live board, else the saved file) at the tier of outside runs.
    // Writes nothing.
    static PlanOutcome planNow(const QJsonArray& commands, const ZAgentScope& scope);

    // Created on first use as a child of the application object.
    static ZMcpHost* instance();

    static bool enabledSetting();
    static bool askBeforeApplySetting();
    // zelmor-mcp beside the program, else (run from the build tree only) in
    // mcp/bridge above it; empty when none.
    static QString bridgePath();
    // The shipped plugin marketplace: <prefix>/share/zelmor/integrations/
    // claude-code beside the program's bin folder, else (build tree only)
    // integrations/claude-code above it; empty when missing.
    static QString claudeCodePluginDir();
    // Whether the program runs from the folder it was built in.
    static bool isDeveloperBuild();
    static QString shippedClaudeCodePluginVersion();
    // The version Claude Code has installed for the user; empty when none.
    static QString installedClaudeCodePluginVersion();
    // 0 not installed, 1 up to date, 2 another version installed, 3 none shipped.
    static int claudeCodePluginState();

    // Starts or stops listening from "mcp/enabled"; emits statusChanged.
    void applySettings();
    QString statusText() const;
    bool isListening() const;

    // Runs `claude` once per argument list, one after another, output
    // channels merged, each killed after 60 s. The process belongs to
    // `context`; `done` gets an empty text on success, else the error.
    static void runClaudeCli(QObject* context, const QString& program, const QList<QStringList>& steps,
        const std::function<void(const QString&)>& done);

    static constexpr int ClaudeStepTimeoutMs = 60000;
    static constexpr int RefreshDelayMs = 20000;

    // 20 s from now, brings an outdated installed Claude Code plugin up to
    // date, at most once per shipped version; needs `claude` on the PATH.
    void refreshClaudeCodePluginLater();

    // Answers one tool call: catalogue look-up, argument check, purge, log,
    // the tool. `reply` is called exactly once, at once or (find_art,
    // import_canvas) later. `caller` tells clients apart when their changes
    // wait in turn for a busy panel (the bridge connection); empty, the
    // client text does.
    void callTool(const QString& name, const QJsonObject& arguments, const QString& client, const Reply& reply,
        const QString& caller = QString());
    // Whether the tool reads only the library's files, so that bridge calls
    // of it are answered on the host's thread pool, away from the windows.
    static bool readsFilesOnly(const QString& name);
    // Such a tool's answer, checks and size limit included, and that of
    // get_environment for a board no window shows; any thread.
    static QJsonObject answerFileRead(const QString& name, const QJsonObject& arguments);
    // The result size a catalogue entry declares; 0 for none.
    static int resultLimit(const QJsonObject& tool);
    // The result, or an error saying it is too long when its text blocks
    // hold more than `limit` characters (no limit when 0).
    static QJsonObject withinLimit(const QString& name, int limit, const QJsonObject& result);
    // "AI app" for an empty or blank client text, else its first 40 characters.
    static QString clientLabel(const QString& client);

    // Drops plans 1801 s or more old and runs finished 7201 s or more ago,
    // then the earliest finished runs while more than 100 remain. Open runs
    // are never dropped.
    void purgeExpired();
    // Hands a change to `panel` for the user's approval and returns the
    // CallToolResult: the run id and status, or why it was refused. While
    // the panel has another outside run open, the change waits ("submitted")
    // and the waiting changes go to the panel one at a time, the caller
    // served least recently first.
    QJsonObject submit(ZExternalRunPanel* panel, const QString& client, const QString& intent,
        const QJsonArray& commands, const QJsonObject& context, bool needsConfirmation, const QString& preview,
        bool restorable, const std::function<QJsonArray(ZAgentRunProgress*)>& work = {});
    // The first window (creation order) whose environment name equals `env`
    // ignoring case; null for an empty name or none.
    static ZMcpWindow* windowForEnv(const QString& env);
    // The agent panel of windowForEnv(env), else of the last active window.
    static ZExternalRunPanel* panelFor(const QString& env);
    void watchPanel(ZExternalRunPanel* panel);
    void setRunState(Run& run, const QJsonObject& state);

    const QHash<QString, Run>& runs() const { return m_runs; }
    const QHash<QString, Plan>& plans() const { return m_plans; }

    // What the last find_art call searched for (tests).
    struct ArtRequest
    {
        QString query;
        QString contentType;
        int limit = 0;
    };
    ArtRequest lastArtRequest;

    // The open windows the tools see; null (the default) means none. Not owned.
    static void setWindowSource(ZMcpWindowSource* source);
    static ZMcpWindowSource* windowSource();

    // The clock of the run table (tests set it through ZTestHooks, as they
    // do the find_art search, the paths, the developer build and feeding
    // bytes as if from a bridge).
    static QDateTime now();

signals:
    void statusChanged();
    // The automatic plugin refresh ended; empty on success, else why not.
    void claudeCodeRefreshFinished(const QString& error);

public:
    // Public for tests only; the program uses instance().
    explicit ZMcpHost(QObject* parent);
    ~ZMcpHost() override;

private:
    // Tests feed the host bytes as if from a bridge connection.
    friend class ZTestHooks;
    // Hands over the calls that need the windows.
    friend class ZMcpConnections;

    void onNewConnection();
    // The connections thread, started on first use.
    ZMcpConnections* connections();
    // A bridge call that needs this thread: get_environment of a board no
    // window shows goes back to the pool, the rest waits for its caller's turn.
    void takeCall(const ZMcpReplyContext& context, const QString& name, const QJsonObject& arguments,
        const QString& client);
    // The calls of a bridge that left are not answered.
    void connectionClosed(quint64 connection);
    void onRunUpdated(const QString& runId, const QJsonObject& state);
    void panelGone(QObject* panel);

    // A bridge call that needs the windows, kept until its caller's turn.
    struct PendingCall
    {
        ZMcpReplyContext context;
        QString name;
        QJsonObject arguments;
        QString client;
    };
    // Answers the first waiting call of the next caller in turn, then lets
    // the event loop run before the next one.
    void answerNextCall();
    void scheduleCalls();

    // A change waiting for a panel busy with another outside run.
    struct WaitingRun
    {
        QString caller;
        ZExternalRun request;
    };
    struct RunQueue
    {
        QList<WaitingRun> runs;
        // When each caller's change last went to the panel (a running count).
        QHash<QString, quint64> served;
        quint64 turns = 0;
        // Records that the caller's change went to the panel now.
        void serve(const QString& caller);
    };
    // Whether a run other than `except` is open on the panel.
    bool hasOpenRun(const QObject* panel, const QString& except) const;
    // Hands the waiting change of the caller served least recently to the
    // panel once no outside run of it is open.
    void handOverWaitingRun(ZExternalRunPanel* panel);
    void scheduleHandOver(ZExternalRunPanel* panel, int delayMs);
    // Withdraws a waiting change; false when `runId` is not waiting.
    bool withdrawWaitingRun(const QString& runId);

    // The tools; each returns its CallToolResult.
    QJsonObject toolGetContext();
    static QJsonObject toolGetGuide();
    static QJsonObject toolListEnvironments();
    QJsonObject toolGetEnvironment(const QJsonObject& args);
    // get_environment of a board no window shows, from its files; any thread.
    static QJsonObject savedEnvironmentPage(const QJsonObject& args);
    struct BoardState
    {
        bool live = false;
        bool unsaved = false;
        QString damage; // what the user was told of a file read in part
    };
    static QJsonObject environmentPage(const QJsonObject& args, const QJsonObject& env, const QJsonArray& rows,
        const QJsonValue& waypoints, const QJsonValue& playlists, const BoardState& board);
    static QJsonObject toolGetItem(const QJsonObject& args);
    // A search_items call's checked query, board and limit.
    struct SearchCall
    {
        QString query;
        QString env;
        int limit = 50;
    };
    // The error answer of a call whose arguments cannot be searched with;
    // empty when `call` holds them. Any thread.
    static QJsonObject checkSearch(const QJsonObject& args, SearchCall* call);
    // The search executor of the window showing `env`, else of the last
    // active window; null when none.
    static ZSearchExecutorBase* searchExecutorFor(const QString& env);
    // The answer of the search through `executor`, on the thread whose
    // connection its index holds.
    static QJsonObject searchAnswer(const ZSearchExecutorBase& executor, const SearchCall& call);
    QJsonObject toolSearchItems(const QJsonObject& args);
    // The refusal callTool answers for arguments its schema does not take;
    // empty when it takes them. Any thread.
    static QJsonObject schemaRefusal(const QJsonObject& tool, const QString& name, const QJsonObject& args);
    // A checked search_items call as work for the pool, which reads the
    // window's index on a connection of its own; empty when the call is
    // answered by the window (no window, an index pass under way).
    static std::function<QJsonObject()> searchAwayFromTheWindows(const SearchCall& call, const QString& client);
    static QJsonObject toolListTemplates();
    QJsonObject toolGetHistory(const QJsonObject& args);
    // Answers later: the canvas is read on the pool, the window stays free.
    void toolImportCanvas(const QJsonObject& args, const QString& client, const Reply& done);
    QJsonObject toolExportCanvas(const QJsonObject& args);
    QJsonObject toolSetItemImageFromFile(const QJsonObject& args, const QString& client);
    QJsonObject toolCopyItemIcon(const QJsonObject& args, const QString& client);
    QJsonObject toolExportImage(const QJsonObject& args);
    // Replies through `done` once the search on the thread pool has ended.
    void toolFindArt(const QJsonObject& args, const Reply& done);
    QJsonObject toolGenerateItemImage(const QJsonObject& args, const QString& client);
    QJsonObject toolPlan(const QJsonObject& args, const QString& client);
    QJsonObject toolApply(const QJsonObject& args);
    QJsonObject toolRunStatus(const QJsonObject& args);
    QJsonObject toolCancelRun(const QJsonObject& args);
    QJsonObject toolUndo(const QJsonObject& args);
    // Drops plans created 1801 s or more before `current`.
    void purgeExpiredPlans(const QDateTime& current);

    QLocalServer* m_server = nullptr;
    QString m_error;
    QThread* m_connectionsThread = nullptr;
    ZMcpConnections* m_connections = nullptr;
    quint64 m_lastConnection = 0;
    QHash<QString, Run> m_runs;
    qsizetype m_endedRunBytes = 0; // the sum of the ended runs' bytes
    QHash<QString, Plan> m_plans;
    QSet<ZExternalRunPanel*> m_watchedPanels;
    ZMcpTurnQueue<QString, PendingCall> m_pendingCalls; // by caller
    bool m_callsScheduled = false;
    QHash<const QObject*, RunQueue> m_runQueues;
    QString m_caller; // the caller of the tool call being answered
    QThreadPool m_readers;
    QThreadPool m_searchers;
};

// The scope as the plan tools show it: "level" ("items", "environment",
// "global"), "env" and "items" only when not empty.
QJsonObject scopeJson(const ZAgentScope& scope);
// structuredResult of the object, marked as an error, with the sentence as
// its first text block.
QJsonObject structuredErrorResult(const QString& message, const QJsonObject& object);
