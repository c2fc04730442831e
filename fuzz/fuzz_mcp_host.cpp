// The bytes a bridge sends the program's MCP host: cut into lines, checked
// as wire requests, their tool arguments checked against the catalogue and
// the read, plan and run tools run over a tiny library, with fake windows
// and a fake agent panel that takes runs without running them. The writing
// tools, whose bodies need the agent panel, the capture library and the
// web, are left out of reach here (see the stand-ins below); their argument
// checks still run in the dispatcher.
#include "ZEnvJsonApi.h"
#include "ZFuzzSupport.h"
#include "ZItemJsonApi.h"
#include "ZMcpHost.h"
#include "ZMcpProtocol.h"
#include "ZTestHooks.h"

#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

// Stand-ins for the tools this harness keeps out of reach.
void ZMcpHost::toolImportCanvas(const QJsonObject&, const QString&, const Reply& done)
{
    done(ZMcpProtocol::errorResult(QStringLiteral("out of reach")));
}
QJsonObject ZMcpHost::toolExportCanvas(const QJsonObject&)
{
    return ZMcpProtocol::errorResult(QStringLiteral("out of reach"));
}
QJsonObject ZMcpHost::toolSetItemImageFromFile(const QJsonObject&, const QString&)
{
    return ZMcpProtocol::errorResult(QStringLiteral("out of reach"));
}
QJsonObject ZMcpHost::toolCopyItemIcon(const QJsonObject&, const QString&)
{
    return ZMcpProtocol::errorResult(QStringLiteral("out of reach"));
}
QJsonObject ZMcpHost::toolExportImage(const QJsonObject&)
{
    return ZMcpProtocol::errorResult(QStringLiteral("out of reach"));
}
QJsonObject ZMcpHost::toolGenerateItemImage(const QJsonObject&, const QString&)
{
    return ZMcpProtocol::errorResult(QStringLiteral("out of reach"));
}
void ZMcpHost::toolFindArt(const QJsonObject&, const Reply& done)
{
    done(ZMcpProtocol::errorResult(QStringLiteral("out of reach")));
}

namespace {

// Takes every run for approval; a run whose intent holds "busy" is refused,
// one whose intent holds "done" ends at once with a result per command.
class FakePanel : public ZExternalRunPanel
{
public:
    bool isBusy() const override { return false; }
    bool submitExternalRun(const ZExternalRun& run, QString* reason) override
    {
        if (run.intent.contains(QLatin1String("busy"))) {
            *reason = QStringLiteral("busy");
            return false;
        }
        emit externalRunUpdated(run.runId, {{QStringLiteral("status"), QStringLiteral("awaiting_user")}});
        waiting.insert(run.runId);
        if (run.intent.contains(QLatin1String("done"))) {
            QJsonArray results;
            const char* statuses[] = {"ok", "partial", "error"};
            for (qsizetype i = 0; i < run.commands.size(); ++i)
                results.append(QJsonObject{{"status", QLatin1String(statuses[i % 3])},
                    {"verb", run.commands.at(i)[QStringLiteral("verb")]}, {"target", "Lamp"}});
            finish(run.runId, "done", {{QStringLiteral("results"), results}, {QStringLiteral("undoId"), run.runId}});
        }
        return true;
    }
    void cancelExternalRun(const QString& runId) override
    {
        if (waiting.contains(runId))
            finish(runId, "declined", {});
    }
    QJsonObject contextJson() const override
    {
        return {{QStringLiteral("selection"), QJsonArray{QStringLiteral("Lamp"), QStringLiteral("Nope")}}};
    }
    QJsonArray historyJson(int limit) const override { return QJsonArray{QJsonObject{{"limit", limit}}}; }
    bool undoExternalEntry(const QString&, QString*) override { return false; }
    bool undoExternalRun(const QString& undoId, QJsonArray* results, QString* message) override
    {
        if (undoId.isEmpty()) {
            *message = QStringLiteral("nothing to undo");
            return false;
        }
        *results = QJsonArray{QJsonObject{{"verb", "patchItem"}, {"status", "ok"}, {"target", undoId}}};
        return true;
    }
    QJsonObject buildPopulatedContext() const override
    {
        return {{QStringLiteral("activeEnv"), QStringLiteral("Board")},
            {QStringLiteral("availableTemplates"), QJsonArray{QStringLiteral("Film")}},
            {QStringLiteral("activeItems"), QJsonArray{QStringLiteral("Lamp"), QStringLiteral("Nope")}}};
    }
    QStringList preflightWarnings(const QJsonArray& commands) const override
    {
        return commands.size() % 2 ? QStringList{QStringLiteral("Board will be saved first.")} : QStringList();
    }

    // Ends every run still waiting, so the host's table stays bounded.
    void declineAll()
    {
        const QSet<QString> open = waiting;
        for (const QString& runId : open)
            finish(runId, "declined", {});
    }

private:
    void finish(const QString& runId, const char* status, QJsonObject state)
    {
        waiting.remove(runId);
        state.insert(QStringLiteral("status"), QLatin1String(status));
        emit externalRunUpdated(runId, state);
    }

    QSet<QString> waiting;
};

class FakeWindow : public ZMcpWindow
{
public:
    FakePanel panel;
    QString environmentName() const override { return QStringLiteral("Board"); }
    bool hasUnsavedChanges() const override { return true; }
    ZExternalRunPanel* agentPanel() const override { return const_cast<FakePanel*>(&panel); }
    QJsonObject liveEnvData() const override
    {
        return {{QStringLiteral("items"),
            QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}}}};
    }
    ZSearchExecutorBase* searchExecutor() const override { return nullptr; }
};

class FakeWindows : public ZMcpWindowSource
{
public:
    FakeWindow window;
    QList<ZMcpWindow*> windows() const override { return {const_cast<FakeWindow*>(&window)}; }
    ZMcpWindow* lastActive() const override { return const_cast<FakeWindow*>(&window); }
};

FakeWindows windows;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", (root.path() + QStringLiteral("/data")).toUtf8());
    // Item files stream fonts, which need a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Fuzz"));
    ZItemJsonApi::saveItem({{"filename", "Lamp"}, {"label", "Lamp"}});
    ZEnvJsonApi::saveEnv({{"filename", "Board"},
        {"items", QJsonArray{QJsonObject{{"filename", "Lamp"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}});
    ZMcpHost::setWindowSource(&windows);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZMcpHost host(nullptr);
    // A small limit, so that the oversized-line path is reached too.
    ZMcpLineReader reader(4096);
    // Outlives the input: a run's answer may come once a later input runs.
    static qsizetype replies = 0;
    const auto write = [](const QByteArray& line) { replies += line.size(); };
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Two reads, so that a request split across reads is covered.
    const QList<QString> earlierRuns = host.runs().keys();
    const qsizetype half = bytes.size() / 2;
    if (ZTestHooks::feedMcpHost(host, reader, bytes.left(half), write))
        ZTestHooks::feedMcpHost(host, reader, bytes.mid(half), write);
    // The window calls are answered, and the reads, before the plans and
    // runs they made are looked for.
    ZTestHooks::settleMcpHost(host);

    // Plan and run ids are random, so the input cannot name them: every plan
    // the input made is applied, and every run followed, cancelled and undone.
    const auto answer = [](const QJsonObject& result) { replies += result.size(); };
    const QStringList plans = host.plans().keys();
    for (const QString& planId : plans)
        host.callTool(QStringLiteral("apply"), {{QStringLiteral("planId"), planId}}, QString(), answer);
    const QStringList runs = host.runs().keys();
    for (const QString& runId : runs) {
        if (earlierRuns.contains(runId))
            continue;
        host.callTool(QStringLiteral("run_status"), {{QStringLiteral("runId"), runId}}, QString(), answer);
        host.callTool(QStringLiteral("cancel_run"), {{QStringLiteral("runId"), runId}}, QString(), answer);
        host.callTool(QStringLiteral("undo"), {{QStringLiteral("undoId"), runId}}, QString(), answer);
    }
    windows.window.panel.declineAll();
    // No read is left on the pool for the next input, or for the exit, which
    // would free what it reads while it runs.
    ZTestHooks::settleMcpHost(host);
    return 0;
}
