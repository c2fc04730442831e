#include "ZMcpWindowLink.h"

#include "ZAgentPanel.h"
#include "ZEnvironmentView.h"
#include "ZMcpHost.h"
#include "ZSearchExecutor.h"
#include "ZWindow.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <unordered_map>

namespace {

class WindowLink : public ZMcpWindow
{
public:
    explicit WindowLink(ZWindow* window)
        : m_window(window)
    { }

    QString environmentName() const override { return m_window ? m_window->environmentName() : QString(); }
    bool hasUnsavedChanges() const override { return m_window && m_window->isWindowModified(); }
    // The window's agent panel takes outside runs for the user's approval.
    ZExternalRunPanel* agentPanel() const override
    {
        ZAgentPanel* panel = m_window ? m_window->agentPanel() : nullptr;
        return panel ? panel->externalRunPanel() : nullptr;
    }

    QJsonObject liveEnvData() const override
    {
        ZEnvironmentView* board = m_window ? m_window->board() : nullptr;
        if (!board)
            return QJsonObject();
        QJsonObject env = board->currentEnvJson();
        env.insert(QStringLiteral("waypoints"), board->currentWaypointsJson());
        env.insert(QStringLiteral("playlists"), board->currentPlaylistsJson());
        return env;
    }

    ZSearchExecutorBase* searchExecutor() const override
    {
        ZEnvironmentView* board = m_window ? m_window->board() : nullptr;
        auto* executor = m_window ? m_window->findChild<ZSearchExecutor*>() : nullptr;
        if (!board || !executor)
            return nullptr;
        executor->repository = board->itemIndex();
        return executor;
    }

    QString partialReadNote() const override
    {
        ZEnvironmentView* board = m_window ? m_window->board() : nullptr;
        if (!board || !board->holdsPartialRead())
            return QString();
        return ZEnvironmentView::partialReadMessage(board->partialRead());
    }

    ZWindow* window() const { return m_window; }

private:
    QPointer<ZWindow> m_window;
};

class WindowSource : public ZMcpWindowSource
{
public:
    QList<ZMcpWindow*> windows() const override
    {
        prune();
        QList<ZMcpWindow*> list;
        for (ZWindow* window : ZWindow::windows())
            list.append(linkFor(window));
        return list;
    }

    ZMcpWindow* lastActive() const override
    {
        prune();
        ZWindow* window = ZWindow::lastActive();
        return window ? linkFor(window) : nullptr;
    }

private:
    WindowLink* linkFor(ZWindow* window) const
    {
        std::unique_ptr<WindowLink>& link = m_links[window];
        if (!link)
            link = std::make_unique<WindowLink>(window);
        return link.get();
    }

    void prune() const
    {
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (!it->second->window())
                it = m_links.erase(it);
            else
                ++it;
        }
    }

    mutable std::unordered_map<ZWindow*, std::unique_ptr<WindowLink>> m_links;
};

} // namespace

void installMcpWindowSource()
{
    static WindowSource source;
    ZMcpHost::setWindowSource(&source);
}
