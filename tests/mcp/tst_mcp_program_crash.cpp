// The built program killed with SIGKILL in the middle of a long outside run:
// at its next start the run is one "(recovered)" undo entry built from the
// journal it left, the journal is gone, and undoing the entry gives every
// item back as it was. The kill lands at an exact point: a preloaded shim
// stops the process right after the n-th item file is committed, and the
// test kills it once the kernel reports it stopped.
#include "ZAgentSession.h"
#include "ZAgentSessionKey.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProgramRig.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSettings>

#include <chrono>
#include <future>

#include <signal.h>
#include <sys/wait.h>

namespace {

constexpr int ItemCount = 120;
// How many item files the run commits before the kill.
constexpr int WrittenBeforeKill = 47;

using ZMcpProgramRig::callThroughBridge;

QString itemName(int i)
{
    return QStringLiteral("Item%1").arg(i, 3, 10, QLatin1Char('0'));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject structured(const QJsonObject& result)
{
    return result.value("structuredContent").toObject();
}

// The process state letter of /proc/<pid>/stat (after the command name,
// which may itself hold spaces and parentheses).
char processState(qint64 pid)
{
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
}

class ProgramCrash : public ::testing::Test
{
protected:
    void TearDown() override { ZMcpProgramRig::stop(program); }

    QJsonObject callOne(const QString& name, const QJsonObject& arguments)
    {
        QString error;
        const QList<QJsonObject> results
            = callThroughBridge(runtimeRoot, QJsonArray{QJsonArray{name, arguments}}, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return results.isEmpty() ? QJsonObject() : results.first();
    }

    QProcess program;
    QString runtimeRoot;
};

TEST_F(ProgramCrash, AKilledRunComesBackAsOneRecoveredEntryWhoseUndoGivesTheFilesBack)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ZM_MCP_CLIENTS) + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the pinned MCP clients are not installed; run through ctest";
    // Two DataTag values an item, so another process may write them in
    // another order: the rewritten files are compared field by field.
    QJsonArray placements;
    QJsonArray commands;
    for (int i = 0; i < ItemCount; ++i) {
        const QString name = itemName(i);
        ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", name}, {"label", QStringLiteral("Label %1").arg(i)},
            {"datatagValues",
                QJsonObject{{ZItemJsonApi::TitleFieldUuid, QStringLiteral("Old %1").arg(i)},
                    {ZItemJsonApi::DescriptionFieldUuid, QStringLiteral("About %1").arg(i)}}}}));
        placements.append(QJsonObject{
            {"filename", name}, {"x", (i % 12) * 110}, {"y", (i / 12) * 90}, {"width", 100}, {"height", 80}});
        commands.append(QJsonObject{{"verb", "patchItem"}, {"target", name},
            {"patch",
                QJsonObject{{"label", QStringLiteral("New %1").arg(i)},
                    {"datatagValues", QJsonObject{{ZItemJsonApi::TitleFieldUuid, QStringLiteral("New %1").arg(i)}}}}}});
    }
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Studio"}, {"items", placements}}));
    const QString itemFolder = ZTest::dataRoot() + QStringLiteral("/itm");
    QMap<QString, QJsonObject> before;
    QMap<QString, QByteArray> beforeBytes;
    for (int i = 0; i < ItemCount; ++i) {
        before.insert(itemName(i), ZItemJsonApi::loadItem(itemName(i), false));
        beforeBytes.insert(itemName(i), fileBytes(itemFolder + QLatin1Char('/') + itemName(i) + ".itm"));
        ASSERT_FALSE(before.value(itemName(i)).isEmpty());
    }

    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::prepare(
        {{QStringLiteral("mcp/askBeforeApply"), false}, {QStringLiteral("agent/provider"), QStringLiteral("rules")}},
        &runtimeRoot, &env));
    QProcessEnvironment stopping = env;
    stopping.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZM_STOP_SHIM));
    stopping.insert(QStringLiteral("ZM_STOP_FOLDER"), itemFolder);
    stopping.insert(QStringLiteral("ZM_STOP_SUFFIX"), QStringLiteral(".itm"));
    stopping.insert(QStringLiteral("ZM_STOP_AFTER"), QString::number(WrittenBeforeKill));
    QList<QJsonObject> results;
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(
        program, stopping, runtimeRoot, QStringLiteral("Studio"), QJsonArray{"get_context", QJsonObject()}, &results));

    const qint64 pid = program.processId();
    // Waits (without reaping, so QProcess still sees the end) until the
    // program stops at the shim's point or ends some other way.
    auto stopped = std::async(std::launch::async, [pid] {
        siginfo_t info{};
        const int rc = ::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
        return rc == 0 ? info.si_code : -1;
    });
    const QJsonObject planned = callOne("plan",
        {{"scope", QJsonObject{{"level", "environment"}, {"env", "Studio"}}}, {"intent", "renumber the studio"},
            {"commands", commands}});
    const QString planId = structured(planned).value("planId").toString();
    ASSERT_FALSE(planId.isEmpty()) << QJsonDocument(planned).toJson().toStdString();
    // The run may reach the stop before the program has answered apply, so
    // the answer is not waited for: the undo id is the journal's run id.
    QProcess applying;
    ZMcpProgramRig::startCalls(applying, runtimeRoot, QJsonArray{QJsonArray{"apply", QJsonObject{{"planId", planId}}}});

    if (stopped.wait_for(std::chrono::minutes(5)) != std::future_status::ready)
        ::kill(pid_t(pid), SIGKILL); // ends the wait; the checks below fail
    ASSERT_EQ(stopped.get(), CLD_STOPPED) << "the program did not stop after item file " << WrittenBeforeKill;
    ASSERT_EQ(processState(pid), 'T');
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit);
    if (!applying.waitForFinished(120000))
        applying.kill();
    applying.waitForFinished();

    // What the killed run left: its journal, and exactly the first items
    // rewritten, the rest untouched.
    const QDir journals(ZTest::dataRoot() + QStringLiteral("/agent_journal"));
    const QStringList journalFiles = journals.entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(journalFiles.size(), 1) << journalFiles.join(' ').toStdString();
    const QString runId = journalFiles.first().chopped(5);
    const QJsonObject journal = QJsonDocument::fromJson(fileBytes(journals.filePath(runId + ".json"))).object();
    EXPECT_EQ(journal.value("runId").toString(), runId);
    EXPECT_EQ(journal.value("pid").toInteger(), pid);
    EXPECT_EQ(journal.value("activeEnv").toString(), "Studio");
    const QJsonArray journalled = journal.value("executedCommands").toArray();
    ASSERT_EQ(journalled.size(), ItemCount);
    for (int i = 0; i < ItemCount; ++i)
        EXPECT_EQ(journalled.at(i).toObject().value("target").toString(), itemName(i)) << i;
    const QJsonObject beforeState = journal.value("beforeState").toObject();
    for (int i = 0; i < ItemCount; ++i) {
        const QJsonObject now = ZItemJsonApi::loadItem(itemName(i), false);
        if (i < WrittenBeforeKill)
            EXPECT_EQ(now.value("label").toString(), QStringLiteral("New %1").arg(i)) << i;
        else
            EXPECT_EQ(fileBytes(itemFolder + QLatin1Char('/') + itemName(i) + ".itm"), beforeBytes.value(itemName(i)))
                << i;
    }

    // The next start: one recovered entry, the journal gone.
    ASSERT_NO_FATAL_FAILURE(ZMcpProgramRig::startAndWait(program, env, runtimeRoot, QStringLiteral("Studio"),
        QJsonArray{"get_history", QJsonObject{{"env", "Studio"}}}, &results));
    EXPECT_TRUE(journals.entryList({"*.json"}, QDir::Files).isEmpty());
    const QJsonArray rows = structured(results.first()).value("entries").toArray();
    ASSERT_EQ(rows.size(), 1) << QJsonDocument(rows).toJson().toStdString();
    const QJsonObject row = rows.first().toObject();
    EXPECT_EQ(row.value("undoId").toString(), runId);
    EXPECT_EQ(row.value("summary").toString(), journal.value("promptSummary").toString() + " (recovered)");
    EXPECT_EQ(row.value("source").toString(), journal.value("source").toString());
    EXPECT_FALSE(row.value("source").toString().isEmpty());
    EXPECT_TRUE(row.value("canUndo").toBool());
    EXPECT_EQ(row.value("fieldChanges").toInt(), 2 * WrittenBeforeKill);
    QJsonArray expectedTargets;
    for (int i = 0; i < WrittenBeforeKill; ++i)
        expectedTargets.append(itemName(i));
    EXPECT_EQ(row.value("targets").toArray(), expectedTargets);

    // The stored entry undoes exactly what the journal recorded before the
    // run: every delta's before value is the journal's.
    {
        const QSettings stored(env.value("XDG_CONFIG_HOME") + "/Zelmor Software/Zelmor.conf", QSettings::IniFormat);
        const ZAgentSession session = ZAgentSession::fromJson(
            QJsonDocument::fromJson(stored.value(sessionSettingsKey("Studio")).toString().toUtf8()).object());
        ASSERT_EQ(session.undoHistory().size(), 1);
        const AgentUndoEntry entry = session.undoHistory().first();
        EXPECT_EQ(entry.id, runId);
        EXPECT_TRUE(entry.executedCommands.isEmpty());
        ASSERT_EQ(entry.deltas.size(), 2 * WrittenBeforeKill);
        QSet<QString> targets;
        for (const QJsonValue& value : entry.deltas) {
            const QJsonObject delta = value.toObject();
            const QString target = delta.value("target").toString();
            targets.insert(target);
            EXPECT_EQ(
                delta.value("before"), beforeState.value(target).toObject().value(delta.value("fieldKey").toString()))
                << target.toStdString() << " " << delta.value("fieldKey").toString().toStdString();
        }
        EXPECT_EQ(targets.size(), WrittenBeforeKill);
    }

    const QJsonObject undone = callOne("undo", {{"undoId", runId}});
    EXPECT_FALSE(undone.value("isError").toBool()) << mcpResultText(undone).toStdString();
    // As they were: the rewritten items field by field, the others byte for
    // byte, and no file more or less in the folder.
    for (int i = 0; i < ItemCount; ++i) {
        EXPECT_EQ(ZItemJsonApi::loadItem(itemName(i), false), before.value(itemName(i))) << i;
        if (i >= WrittenBeforeKill) {
            EXPECT_EQ(fileBytes(itemFolder + QLatin1Char('/') + itemName(i) + ".itm"), beforeBytes.value(itemName(i)))
                << i;
        }
    }
    QStringList names = QDir(itemFolder).entryList(QDir::Files);
    QStringList expected;
    for (int i = 0; i < ItemCount; ++i)
        expected.append(itemName(i) + ".itm");
    EXPECT_EQ(names, expected);
}

} // namespace
