#pragma once

// Fake windows and agent panels for the MCP host's tests: a panel that
// takes, refuses or reports runs as the test says, and windows that show a
// named environment with or without a panel.
#include "ZMcpHost.h"
#include "ZMcpHostWindows.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TestPanel : public ZExternalRunPanel
{
public:
    // What the panel does when a run arrives.
    enum class Takes { AwaitingUser, Running, Busy };
    Takes takes = Takes::AwaitingUser;
    QString busyReason = QStringLiteral("The agent is busy with another run.");
    QList<ZExternalRun> received;
    QJsonObject context;
    QJsonArray history;
    // The last status this panel reported per run.
    QHash<QString, QString> statuses;
    int cancelCalls = 0;
    QJsonObject populated;
    QStringList preflight;
    mutable QJsonArray preflightAsked;
    QHash<QString, QString> undoRefusals;
    QJsonArray undoResults;
    QStringList undoAsked;

    bool isBusy() const override { return takes == Takes::Busy; }
    bool submitExternalRun(const ZExternalRun& run, QString* reason) override
    {
        if (takes == Takes::Busy) {
            *reason = busyReason;
            return false;
        }
        received.append(run);
        report(run.runId, takes == Takes::Running ? "running" : "awaiting_user");
        return true;
    }
    // Withdraws a run only while it waits for the user, as the real panel does.
    void cancelExternalRun(const QString& runId) override
    {
        ++cancelCalls;
        if (statuses.value(runId) == QLatin1String("awaiting_user"))
            report(runId, "declined");
    }
    QJsonObject contextJson() const override { return context; }
    QJsonArray historyJson(int limit) const override
    {
        QJsonArray entries;
        for (qsizetype i = 0; i < history.size() && i < limit; ++i)
            entries.append(history.at(i));
        return entries;
    }
    bool undoExternalEntry(const QString&, QString* message) override
    {
        *message = QStringLiteral("not in this fake");
        return false;
    }
    // Undo by id: refusals in `undoRefusals` (id → text; "" is the newest
    // entry), else success with `undoResults`; every id asked is kept.
    bool undoExternalRun(const QString& undoId, QJsonArray* results, QString* message) override
    {
        undoAsked.append(undoId);
        if (undoRefusals.contains(undoId)) {
            *message = undoRefusals.value(undoId);
            return false;
        }
        *results = undoResults;
        return true;
    }
    QJsonObject buildPopulatedContext() const override { return populated; }
    QStringList preflightWarnings(const QJsonArray& commands) const override
    {
        preflightAsked = commands;
        return preflight;
    }

    // Runs the work of the `index`-th run it took, as its worker would.
    QJsonArray runWork(qsizetype index, ZAgentRunProgress* progress = nullptr)
    {
        return received.at(index).work ? received.at(index).work(progress) : QJsonArray();
    }

    void report(const QString& runId, const char* status, QJsonObject extra = {})
    {
        statuses.insert(runId, QLatin1String(status));
        extra.insert(QStringLiteral("status"), QLatin1String(status));
        emit externalRunUpdated(runId, extra);
    }
};

class TestWindow : public ZMcpWindow
{
public:
    QString env;
    bool modified = false;
    TestPanel* panel = nullptr;
    QJsonObject live;
    ZSearchExecutorBase* executor = nullptr;

    QString environmentName() const override { return env; }
    bool hasUnsavedChanges() const override { return modified; }
    ZExternalRunPanel* agentPanel() const override { return panel; }
    QJsonObject liveEnvData() const override { return live; }
    ZSearchExecutorBase* searchExecutor() const override { return executor; }
};

class TestWindows : public ZMcpWindowSource
{
public:
    TestWindows() { ZMcpHost::setWindowSource(this); }
    ~TestWindows() override { ZMcpHost::setWindowSource(nullptr); }

    TestWindow* add(const QString& env, TestPanel* panel = nullptr)
    {
        auto window = std::make_unique<TestWindow>();
        window->env = env;
        window->panel = panel;
        list.push_back(std::move(window));
        active = list.back().get();
        return active;
    }
    void close(TestWindow* window)
    {
        if (active == window)
            active = nullptr;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == window) {
                list.erase(it);
                return;
            }
        }
    }

    QList<ZMcpWindow*> windows() const override
    {
        QList<ZMcpWindow*> out;
        for (const auto& window : list)
            out.append(window.get());
        return out;
    }
    ZMcpWindow* lastActive() const override { return active; }

    std::vector<std::unique_ptr<TestWindow>> list;
    TestWindow* active = nullptr;
};
