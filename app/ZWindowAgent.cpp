// The window's side of its agent panel: the panel in the agent dock, the
// callbacks it reads the board and the preferences through, the client it
// plans with, and the board kept in step with what the agent changed.

#include "ZAgentBatchFilter.h"
#include "ZAgentPanel.h"
#include "ZEnvironmentView.h"
#include "ZItemRepository.h"
#include "ZLlmClient.h"
#include "ZLlmClientLocal.h"
#include "ZLogging.h"
#include "ZPreferencesDialog.h"
#include "ZWindow.h"
#include "ZWindowAgentBridge.h"
#include "ZWindowPreferences.h"

#include <QAction>
#include <QDockWidget>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QUndoStack>

namespace {

// A local model's server starts in the background; the panel's status line
// follows once the start has ended either way.
void startLocalServer(ZWindow* window, ZLlmClient* client)
{
    auto* local = dynamic_cast<ZLlmClientLocal*>(client);
    if (!local || local->isRunning())
        return;
    auto* watcher = new QFutureWatcher<bool>(window);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, window, [window, watcher] {
        if (ZAgentPanel* panel = window->agentPanel())
            panel->refreshStatus();
        watcher->deleteLater();
    });
    watcher->setFuture(local->startAsync());
}

} // namespace

void ZWindow::installAgentPanel()
{
    m_agentPanel = new ZAgentPanel(this);
    m_agentDock->setWidget(m_agentPanel);

    if (!ZWindowPreferences::sharedClient(this))
        ZWindowPreferences::setSharedClient(this, std::shared_ptr<ZLlmClient>(ZLlmClient::create()));
    m_agentPanel->setLlmClient(ZWindowPreferences::sharedClient(this));
    m_agentPanel->setPreferencesProvider([this] {
        QString label = QStringLiteral("Zelmor › Settings");
        if (auto* action = findChild<QAction*>(QStringLiteral("preferencesAction"));
            action && !action->shortcut().isEmpty())
            label += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
        return ZPreferencesDialog::describeSettings(m_board, ZWindowPreferences::client(this), label);
    });
    m_agentPanel->setSnapshotProvider(
        [this] { return m_board ? ZWindowAgentBridge::boardSnapshot(m_board) : QJsonObject(); });
    connect(m_agentPanel, &ZAgentPanel::agentCommandsExecuted, this,
        [this](const QJsonArray& results) { ZWindowAgentBridge::onAgentCommandsExecuted(this, results); });
    connect(m_agentPanel, &ZAgentPanel::settingChanged, this, &ZWindow::onAgentSettingChanged);
    connect(m_agentPanel, &ZAgentPanel::openPreferencesRequested, this,
        [this] { ZWindowPreferences::openPreferences(this); });
    m_agentPanel->setActiveEnv(environmentName());
    m_agentPanel->setDirtyCheck([this] { return isWindowModified(); }, [this] { saveEnvironment(); });
    m_agentPanel->setEnvCheckFn([this](const QString& itemFile) {
        if (!m_board || !m_board->itemIndex())
            return QStringList();
        return QStringList(m_board->itemIndex()->envsContainingItem(itemFile));
    });
    connect(m_board, &ZEnvironmentView::itemsSelected, m_agentPanel, &ZAgentPanel::setActiveItems);
    // An edit on the board (the item editor's rename, its undo) may retitle
    // the item the chip names.
    if (m_undoStack)
        connect(m_undoStack, &QUndoStack::indexChanged, m_agentPanel, &ZAgentPanel::refreshScopeChip);

    // A plan's card counts a library-wide batch from the index rows that are
    // still true of their files; every board of the process shares the one
    // index file.
    if (m_board->itemIndex())
        setBatchSelectionIndex(m_board->itemIndex()->databasePath());
    startLocalServer(this, ZWindowPreferences::client(this));
}

void ZWindow::rebuildAgentLlmClient()
{
    // The new client first, so the panel never holds one that is gone; a
    // task still planning with the old one keeps it alive until it ends.
    std::shared_ptr<ZLlmClient> old = ZWindowPreferences::sharedClient(this);
    std::shared_ptr<ZLlmClient> fresh(ZLlmClient::create());
    ZWindowPreferences::setSharedClient(this, fresh);
    if (m_agentPanel) {
        m_agentPanel->setLlmClient(fresh);
        m_agentPanel->refreshStatus();
    }
    // Only now that nothing here refers to it; a local client still
    // starting stops that start and waits for it in its destructor.
    old.reset();
    startLocalServer(this, fresh.get());
    qCDebug(lcUI) << "rebuildAgentLlmClient";
}
