#pragma once

#include "ZAgentClarifier.h"
#include "ZAgentRunner.h"
#include "ZAgentSession.h"
#include "ZAgentUndoEntry.h"
#include "ZMcpHostWindows.h"
#include "ZMetaFetcher.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class ZLlmClient;
// A push button that can be narrowed below its text (ZAgentShrinkableButton.h).
class ShrinkableButton;

// The agent dock of one main window: the chat with its questions, the run
// of an approved batch with progress and Stop, the results and the undo
// history, over the window's board. GUI thread only; worker tasks it starts
// work on copies and hand their results back through its future watchers.
class ZAgentPanel : public QWidget
{
    Q_OBJECT

public:
    using ExternalRun = ZExternalRun;

    // What one run executes (startExecution) and what its completion gets.
    struct ExecutionOutcome
    {
        QJsonArray results;
        QString undoId;
        bool stopped = false;
    };
    struct ExecutionRequest
    {
        QJsonArray commands;
        QJsonObject context;
        QString chatMessage;
        bool showFollowUps = false;
        QString promptSummary;
        QString source;
        // Who planned the commands; the runner checks them as that origin's.
        ZAgentValidator::Origin origin = ZAgentValidator::Origin::Model;
        // Runs on the worker instead of the runner when set.
        std::function<QJsonArray(ZAgentRunProgress*)> work;
        // Called once, last, on the GUI thread.
        std::function<void(const ExecutionOutcome&)> onFinished;
    };

    explicit ZAgentPanel(QWidget* parent = nullptr);
    ~ZAgentPanel() override;

    // ---- Frame: callbacks, environment, selection, status, saved session.
    // The client is shared: a worker task that took it keeps it alive while
    // the window replaces it. Null means rules only.
    void setLlmClient(std::shared_ptr<ZLlmClient> client);
    void setSnapshotProvider(std::function<QJsonObject()> provider);
    void setPreferencesProvider(std::function<QJsonArray()> provider);
    void setDirtyCheck(std::function<bool()> isDirty, std::function<void()> save);
    void setEnvCheckFn(std::function<QStringList(const QString&)> envCheck);
    void setActiveEnv(const QString& name);
    void setActiveItems(const QList<QString>& fileNames);
    void setActiveItem(const QString& fileName);
    // Shows the selection's chip again from the item files, whose titles a
    // run, its undo or an edit elsewhere may have changed.
    void refreshScopeChip();
    void updateChatGate();
    QString buildStatusText() const;
    void restoreSessionState();
    void saveSessionState();
    QJsonObject buildPopulatedContext() const;
    void populateDtgContext();
    static QJsonObject dtgOptionValues(const QString& dtgName);
    QJsonObject liveEnvData() const;
    QSize minimumSizeHint() const override;

    // Sets Stop on a run and waits, pumping events, until no request task
    // and no run is left, so the window can go. GUI thread.
    void stopAndWait();

    // ---- Transcript.
    void appendUserMessage(const QString& text);
    void appendAgentMessage(const QString& text, const QString& source = QString());
    void appendErrorMessage(const QString& text);
    void appendSourceMessage(const QString& sender, const QString& text);
    void appendAgentHtml(const QString& html);
    void appendThinkingIndicator();
    void removeThinkingIndicator();
    void scrollChatToBottom();
    void setInputEnabled(bool enabled);

    // ---- Prompt and run flow.
    void startRun(const QString& prompt, bool echo);
    void handleRunResult(const ZAgentRunner::RunResult& result);

    // ---- Clarification cards.
    void appendClarificationPrompt(const ClarificationRequest& question);
    void appendImagePicker(const ClarificationRequest& question);
    void onClarificationOptionChosen(const QString& id, const QString& answer, QWidget* card);
    void finishClarifications();

    // ---- Confirmation and execution.
    void executeAfterConfirmation();
    bool needsSaveFirst(const QJsonArray& commands) const;
    // Saves the open board and has `context` read it as saved, for a run
    // that reads saved files.
    void saveBoardFor(QJsonObject& context);
    QStringList titleChangeAffectedEnvs(const QJsonArray& commands) const;
    QStringList preflightWarnings(const QJsonArray& commands) const;
    static void primeDtgDefaults(const QJsonObject& context);
    // Precondition: no run executes.
    void startExecution(const ExecutionRequest& request);
    // Returns the id of the undo entry it recorded, or an empty string.
    QString finishExecution(const QJsonArray& results, const QJsonObject& beforeState,
        const QJsonArray& iconRestoreCmds, const QJsonArray& commands, const QString& chatMessage, bool showFollowUps,
        const QString& promptSummary, const QString& source, bool recordCommands, const QString& runId, bool stopped);

    // ---- Run results and follow-ups.
    QString buildResultHtml(const QJsonArray& results) const;
    static QString resultText(const QJsonArray& results);
    QString buildResultText(const QJsonArray& results) const;
    void appendResultSummary(const QJsonArray& results);
    void notifySettingResults(const QJsonArray& results);
    void appendPostRunChips(const QJsonArray& results);

    // ---- Undo history.
    void appendUndoLine(const AgentUndoEntry& entry);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- Reviews: one card per proposed item update, then the choice of
    // each item's picture among the candidates the web offers.
    struct CandidateStep
    {
        QString fileName;
        QString displayName;
        QList<ZMetaFetcher::ArtCandidate> candidates;
    };
    void startDataTagReview(const QJsonArray& patchCommands);
    void showNextDataTagCard();
    void onDTagAccept(const QJsonObject& command, QWidget* row);
    void onDTagAcceptAll(const QJsonObject& command, QWidget* row);
    void onDTagSkip(QWidget* row);
    void finishDataTagReview();
    void startImageSelection(const QJsonObject& command);
    void advanceImageSelection();
    void onCandidatesReady();
    void showCandidateCard(
        const QString& fileName, const QString& displayName, const QList<ZMetaFetcher::ArtCandidate>& candidates);
    void loadThumbnailIntoButton(QPushButton* button, const QString& url);
    bool applyChosenImage(const QString& fileName, const QString& url);
    void onCandidateChosen(const QString& fileName, const QString& url, QWidget* card);
    void onCandidateChosenForRest(const QString& fileName, const QString& url, QWidget* card);
    void onCandidateSkipped(QWidget* card);
    void finishImageSelection();

    // ---- Outside runs (ZAgentPanelExternal.cpp): requests of outside
    // applications shown for approval, run through startExecution, reported
    // through externalRunUpdated; the host reaches them through externalRunPanel().
    bool isBusy() const;
    QString busyReason() const;
    bool submitExternalRun(const ExternalRun& run, QString* reason = nullptr);
    void launchExternalRun(const ExternalRun& run);
    void showExternalConfirmCard(const ExternalRun& run, const QList<QString>& warnings);
    bool cancelExternalRun(const QString& runId);
    bool undoExternalEntry(const QString& undoId, QJsonArray* results = nullptr, QString* error = nullptr);
    QJsonObject contextJson() const;
    QJsonArray historyJson(int limit) const;
    // The approval seam the MCP host holds; made on first use, a child of the panel.
    ZExternalRunPanel* externalRunPanel();

signals:
    void externalRunUpdated(const QString& runId, const QJsonObject& state);
    void agentCommandsExecuted(QJsonArray results);
    void settingChanged(const QString& key, const QVariant& value);
    void openPreferencesRequested();

public slots:
    void sendPrompt();
    void onQuickAudit();
    void onQuickSearchMissingImages();
    void onQuickCompleteDataTags();
    void refreshStatus();
    void onRunFinished();
    void refreshUndoHistory();
    QJsonArray restoreUndoEntry(const AgentUndoEntry& entry);
    void redoEntry(const AgentUndoEntry& entry);

public:
    // ---- State. Open to the window's wiring and to tests; written on the
    // GUI thread only.
    ZAgentSession session;
    ZAgentRunner* runner = nullptr;
    std::shared_ptr<ZLlmClient> llmClient;
    bool quickActionPending = false;
    bool quickActionRun = false;
    std::function<QJsonObject()> snapshotProvider;
    std::function<QJsonArray()> preferencesProvider;
    std::function<bool()> dirtyCheckFn;
    std::function<void()> saveFn;
    std::function<QStringList(const QString&)> envCheckFn;
    QJsonArray pendingCommands;
    // The origin pendingCommands were planned with, handed to the run that
    // executes them or to the answers of their questions.
    ZAgentValidator::Origin pendingOrigin = ZAgentValidator::Origin::Model;
    QJsonObject pendingContext;
    QString pendingChatMessage;
    QList<ClarificationRequest> pendingClarifications;
    QMap<QString, QString> clarificationAnswers;
    QString awaitingAnswerId;
    QString lastPrompt;
    QString answeredGapType;
    QString clarifiedEnv;
    QString clarifiedItem;
    QFutureWatcher<ZAgentRunner::RunResult>* runWatcher = nullptr;
    QObject* candidateWatcher = nullptr;
    QNetworkAccessManager* thumbnailNetwork = nullptr;
    int thinkingPosition = -1;
    bool imageSelectionActive = false;
    QStringList imageSelectionItems;
    QJsonObject imageSelectionCommand;
    int imageSelectionTotal = 0;
    int imagesAccepted = 0;
    int imagesSkipped = 0;
    int imagesNotFound = 0;
    QJsonArray reviewQueue;
    int reviewTotal = 0;
    int reviewSkippedCount = 0;
    bool dataTagReviewActive = false;
    bool executing = false;
    std::shared_ptr<ZAgentRunProgress> progress;
    QTimer* progressTimer = nullptr;
    QJsonArray deferredCommands;
    QJsonArray reviewAccepted;
    QJsonObject lastAuditCommand;
    bool restoringSession = false;
    QString awaitingExternalRunId;
    ExternalRun pendingExternalRun;
    QPointer<QWidget> externalConfirmCard;
    QPointer<QWidget> followUpChips;
    QTabWidget* tabs = nullptr;
    QStackedWidget* stack = nullptr;
    QTextEdit* transcript = nullptr;
    QTextEdit* input = nullptr;
    QPushButton* sendButton = nullptr;
    ShrinkableButton* checkItemsButton = nullptr;
    ShrinkableButton* findImagesButton = nullptr;
    ShrinkableButton* fillMetadataButton = nullptr;
    QLabel* statusLabel = nullptr;
    QListWidget* historyList = nullptr;
    QWidget* scopeChip = nullptr;
    QLabel* scopeChipLabel = nullptr;

    // The placeholder of the prompt field when no question waits for text.
    static QString defaultPlaceholder();
    // Drops the open questions and the commands waiting on them, and says so.
    void cancelPendingQuestions();
    // The chat page's layout; cards go in just before its last item.
    QVBoxLayout* chatLayout() const { return m_chatLayout; }
    // Puts a card (question, confirmation, review, chips) above the input row.
    void insertCard(QWidget* card);

private:
    QWidget* buildChatTab();
    QWidget* buildHistoryTab();
    QWidget* buildSetupPage();
    QWidget* buildChatPage();
    void buildStatusBar(QVBoxLayout* layout);
    void showTranscriptMenu(const QPoint& pos);
    void showStatusText(const QString& text);

    // A click on an undo link of the transcript; true when it was one.
    bool undoLinkEvent(QObject* watched, QEvent* event);
    // The History list's right-click menu: restore or re-apply the row's entry.
    void showHistoryMenu(const QPoint& pos);
    // True, with `text` on the status line, while a run or a request task
    // that reads the session is under way.
    bool refuseWhileBusy(const QString& text);

    QVBoxLayout* m_chatLayout = nullptr;
    // The theme the transcript's entries were last coloured for.
    bool m_transcriptDark = false;
};
