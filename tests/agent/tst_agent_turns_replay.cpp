// Replays recorded agent turns on a real library: ZM_AGENT_REPLAY names a
// folder with root/ (a data root) and turns.json (settings, turns for the
// OpenAI-compatible client and plans from outside clients). The run writes
// out.json beside it and copies the library's itm/ and env/ to after/, so a
// recorded session can be compared with what this build makes of it.
#include "ZAgentContext.h"
#include "ZAgentParser.h"
#include "ZAgentRunner.h"
#include "ZAgentScope.h"
#include "ZAgentSession.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZLlmClientOpenAi.h"
#include "tst_llm_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The scripted model answer below names its field desc; the assertions look the text up under this
// constant, both in the commands and in the saved item.
const QString DescriptionField = QString::fromLatin1(ZAgentContext::DescriptionField);

// Merges rather than mirrors: files of the same name are replaced, anything else already under the
// target stays. A missing source counts as success, so a replay folder without root/ runs on the
// library as it stands. A failure stops at once and leaves what was copied so far.
bool copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists())
        return true;
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the source is kept: root/env/Room.env lands at env/Room.env under the
        // target.
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            // Directories are created as entries of their own, so empty ones survive the copy too.
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy refuses to overwrite, so an existing target has to go first. The result
        // needs no check: if the old file could not be removed, the copy below fails.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

QJsonArray stringArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// Anything but an array gives an empty list, so an absent key needs no special case. An entry that
// is not a string becomes an empty string and keeps its place.
QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& entry : value.toArray())
        list.append(entry.toString());
    return list;
}

// Writes every key even when its value is empty, so two out.json files can be compared key by key.
// The statuses and results keys are not part of the run result; replay() adds them afterwards.
QJsonObject turnJson(const ZAgentRunner::RunResult& result)
{
    QJsonArray questions;
    for (const ClarificationRequest& request : result.clarifications)
        questions.append(
            QJsonObject{{"question", request.question}, {"index", request.commandIndex}, {"gapType", request.gapType}});
    return QJsonObject{{"message", result.message}, {"answerSource", result.answerSource},
        {"imageSources", stringArray(result.imageSources)}, {"commands", result.commands},
        {"clarifications", questions}, {"needsConfirmation", result.needsConfirmation},
        {"confirmationText", result.confirmationText}, {"error", result.error},
        {"followUpMessage", result.followUpMessage}, {"reviewPatches", result.reviewPatches},
        {"snapshot", result.snapshot}, {"requestedFields", stringArray(result.requestedFields)}};
}

QJsonObject planJson(const ZAgentRunner::PlanResult& result)
{
    return QJsonObject{{"commands", result.commands}, {"errors", result.errors}, {"warnings", result.warnings},
        {"needsConfirmation", result.needsConfirmation}, {"confirmationText", result.confirmationText},
        {"restorable", result.restorable}};
}

ZAgentScope scopeFrom(const QJsonObject& json)
{
    ZAgentScope scope;
    const QString level = json.value(QStringLiteral("level")).toString();
    // Only the exact words items and global are matched; a missing or unknown level falls back to
    // the environment scope.
    scope.level = level == QLatin1String("items") ? ZAgentScope::Items
        : level == QLatin1String("global")        ? ZAgentScope::Global
                                                  : ZAgentScope::Environment;
    scope.items = stringList(json.value(QStringLiteral("items")));
    scope.env = json.value(QStringLiteral("env")).toString();
    return scope;
}

// Plays one folder; false (with the reason in *error) when the folder
// cannot be read or written.
bool replay(const QString& folder, QString* error)
{
    QFile file(QDir(folder).filePath(QStringLiteral("turns.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no turns.json in ") + folder;
        return false;
    }
    const QJsonObject script = QJsonDocument::fromJson(file.readAll()).object();
    // The turns work on this copy, so root/ keeps the recorded state and can serve as the
    // reference afterwards. It must be in place before the first snapshot is loaded.
    if (!copyTree(QDir(folder).filePath(QStringLiteral("root")), ZM::dataRoot())) {
        *error = QStringLiteral("could not copy root/ into the data root");
        return false;
    }
    QSettings settings;
    const QJsonObject wanted = script.value(QStringLiteral("settings")).toObject();
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        settings.setValue(it.key(), it.value().toVariant());
    // The overrides are stored before the runner exists, so they are in place for the first turn.
    // The same object is read again at the end to report the values in force.
    settings.sync();

    // One runner plays all turns in order. The plans further down go through the static
    // planCommands and need neither this object nor its client.
    ZAgentRunner runner;
    runner.setLlmClient(
        std::make_shared<ZLlmClientOpenAi>(script.value(QStringLiteral("key")).toString(),
            script.value(QStringLiteral("endpoint")).toString(), script.value(QStringLiteral("model")).toString()),
        3);
    QStringList statuses;
    // The lambda captures the list by reference, so it has to be emptied before each turn or the
    // texts of earlier turns would pile up in it.
    QObject::connect(&runner, &ZAgentRunner::statusChanged, [&](const QString& text) { statuses.append(text); });

    QJsonArray turns;
    for (const QJsonValue& value : script.value(QStringLiteral("turns")).toArray()) {
        const QJsonObject turn = value.toObject();
        const QString prompt = turn.value(QStringLiteral("prompt")).toString();
        const QJsonObject context = turn.value(QStringLiteral("context")).toObject();
        const QString env = turn.value(QStringLiteral("env")).toString();
        // Loaded anew for each turn, because an earlier turn with execute set may have changed the
        // library. A turn that names no environment gets an empty snapshot.
        const QJsonObject snapshot = env.isEmpty() ? QJsonObject() : ZAgentContext::loadEnvSnapshot(env, false);
        // The system prompt the panel would build for this board and
        // selection.
        ZAgentSession session;
        // The session lives for one turn only, so no board or selection carries over from the turn
        // before; earlier conversation reaches the model through the turn's history.
        session.setActiveEnv(env);
        session.setActiveItems(ZAgentScope::selectionFrom(context));
        const QString systemPrompt = session.buildSystemPrompt(
            ZAgentParser::parse(prompt, context).category, snapshot, ZAgentScope::resolve(prompt, context));

        statuses.clear();
        const ZAgentRunner::RunResult result = runner.processPrompt(
            prompt, context, turn.value(QStringLiteral("history")).toArray(), systemPrompt, snapshot);
        QJsonObject out = turnJson(result);
        // Copied before the commands run, so the list holds the texts of processPrompt alone.
        out.insert(QStringLiteral("statuses"), stringArray(statuses));
        // Commands run only when the script asks for it and the turn ended with commands, no open
        // question and no error. Otherwise the results key is left out, which tells a turn that
        // did not execute from one with empty results. needsConfirmation is recorded but does not
        // hold execution back.
        if (turn.value(QStringLiteral("execute")).toBool() && !result.commands.isEmpty()
            && result.clarifications.isEmpty() && result.error.isEmpty())
            out.insert(QStringLiteral("results"), runner.executeCommands(result.commands, context));
        turns.append(out);
    }

    QJsonArray plans;
    // Plans come after all turns and so see the library as those left it. They are only planned
    // here: the accepted commands are reported, not handed to executeCommands.
    for (const QJsonValue& value : script.value(QStringLiteral("plans")).toArray()) {
        const QJsonObject plan = value.toObject();
        const ZAgentScope scope = scopeFrom(plan.value(QStringLiteral("scope")).toObject());
        // Built from the scope itself, so the board and selection in the context cannot disagree
        // with it.
        QJsonObject context{{"activeEnv", scope.env}, {"activeItems", stringArray(scope.items)}};
        const QJsonObject envData
            = scope.env.isEmpty() ? QJsonObject() : ZAgentContext::loadEnvSnapshot(scope.env, false);
        plans.append(planJson(
            ZAgentRunner::planCommands(plan.value(QStringLiteral("commands")).toArray(), scope, context, envData, 3)));
    }

    QJsonObject agentSettings;
    // Reports the value in force for each registered key: the stored one, or the registry's
    // default where nothing is stored. Keys the script sets outside the registry do not show up.
    for (const ZAgentSettingsRegistry::Entry& entry : ZAgentSettingsRegistry::all())
        agentSettings.insert(entry.key, QJsonValue::fromVariant(settings.value(entry.key, entry.defaultValue)));

    const QByteArray bytes
        = QJsonDocument(QJsonObject{{"turns", turns}, {"plans", plans}, {"settings", agentSettings}}).toJson();
    if (!writeFileAtomically(
            QDir(folder).filePath(QStringLiteral("out.json")),
            [&](QIODevice* device) { return device->write(bytes) == bytes.size(); }, error))
        return false;
    const QString after = QDir(folder).filePath(QStringLiteral("after"));
    // copyTree keeps files it does not know, so without this an item deleted in this run would
    // still appear from an earlier replay.
    QDir(after).removeRecursively();
    for (const QString& name : {QStringLiteral("itm"), QStringLiteral("env")}) {
        if (!copyTree(libraryFolder(name).path(), QDir(after).filePath(name))) {
            *error = QStringLiteral("could not copy ") + name + QStringLiteral(" to after/");
            return false;
        }
    }
    return true;
}

} // namespace

TEST(AgentReplay, PlaysTheNamedFolder)
{
    const QString folder = qEnvironmentVariable("ZM_AGENT_REPLAY");
    // Without the variable the test is skipped, so an ordinary run of the suite needs no replay
    // folder.
    if (folder.isEmpty())
        GTEST_SKIP() << "ZM_AGENT_REPLAY names no replay folder";
    QString error;
    EXPECT_TRUE(replay(folder, &error)) << error.toStdString();
}

// Writes a small replay folder, plays it in a child run of this binary (with
// its own fresh data root) against a recording server, and reads what the
// replay left behind.
TEST(AgentReplay, PlaysAFolderOfItsOwn)
{
    using namespace LlmTest;
    const QString folder = ZTest::scratchDir(QStringLiteral("replay"));
    const QDir root(QDir(folder).filePath(QStringLiteral("root")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("itm"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("env"))));
    for (const QString& name : {QStringLiteral("Lamp"), QStringLiteral("Chair")}) {
        ZItem item;
        item.filename = name;
        item.label = name;
        item.hasLabel = true;
        ASSERT_TRUE(item.saveToDir(QDir(root.filePath(QStringLiteral("itm")))));
    }
    // Only the lamp is placed on the board. The chair exists in the library alone, as a target for
    // the plan that must not reach it.
    ZItemPlacement placement;
    placement.filename = QStringLiteral("Lamp");
    placement.size = QSize(100, 60);
    ASSERT_TRUE(
        ZEnvironmentFile::write(root.filePath(QStringLiteral("env/Room.env")), ZEnvironmentData(), {placement}));

    // Answers are taken in order: the first turn gets the patch, the second the server error. The
    // list is declared before the server because its handler refers to it.
    QList<Answer> answers{
        chatCompletion(QStringLiteral(
            R"([{"verb":"patchItem","target":"Lamp","patch":{"datatagValues":{"desc":"A brass lamp."}}}])")),
        json(500, R"({"error":{"message":"model overloaded"}})"),
    };
    Server server([&](const Request&) { return answers.isEmpty() ? json(500, "{}") : answers.takeFirst(); }, false);
    ASSERT_TRUE(server.isListening());

    const QJsonObject room{{"activeEnv", "Room"}, {"activeItems", QJsonArray{"Lamp"}}};
    // The second turn leaves out history and execute, which read as an empty array and false. The
    // plan wants to relabel Chair while its scope holds only Lamp, so it has to be refused.
    const QJsonObject script{{"endpoint", server.url(QStringLiteral("/v1"))}, {"key", "sk-replay"}, {"model", "m"},
        {"settings", QJsonObject{{"agent/auditBatchLimit", 7}}},
        {"turns",
            QJsonArray{QJsonObject{{"prompt", "describe the lamp"}, {"context", room}, {"env", "Room"},
                           {"history", QJsonArray()}, {"execute", true}},
                QJsonObject{{"prompt", "describe it again"}, {"context", room}, {"env", "Room"}}}},
        {"plans",
            QJsonArray{QJsonObject{{"commands",
                                       QJsonArray{QJsonObject{{"verb", "patchItem"}, {"target", "Chair"},
                                           {"patch", QJsonObject{{"label", "Stool"}}}}}},
                {"scope", QJsonObject{{"level", "items"}, {"items", QJsonArray{"Lamp"}}, {"env", "Room"}}}}}}};
    ASSERT_TRUE(ZTest::writeAll(QDir(folder).filePath(QStringLiteral("turns.json")), QJsonDocument(script).toJson()));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone; this process keeps its own environment.
    environment.insert(QStringLiteral("ZM_AGENT_REPLAY"), folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter keeps the child to the replay itself. Without it the child would run this test
    // too and start yet another child.
    child.start(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AgentReplay.PlaysTheNamedFolder")});
    ASSERT_TRUE(child.waitForStarted());
    // The child's requests are served by this thread's event loop.
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 240000));
    // The exit code means something only after a normal exit, so this check comes first.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);

    // One request for each turn. A retry after the error, or a plan that asked the model, would
    // raise the count and fail here.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(0).headers.value("authorization"), QByteArray("Bearer sk-replay"));
    EXPECT_TRUE(server.requests().at(0).body.contains("Room")) << "the board's snapshot reached the system prompt";

    const QJsonObject out
        = QJsonDocument::fromJson(ZTest::readAll(QDir(folder).filePath(QStringLiteral("out.json")))).object();
    const QJsonArray turns = out.value("turns").toArray();
    ASSERT_EQ(turns.size(), 2);
    const QJsonObject first = turns.at(0).toObject();
    EXPECT_EQ(first.value("error").toString(), QString());
    ASSERT_EQ(first.value("commands").toArray().size(), 1);
    // Indexing a missing key or position yields an undefined value, so a wrong shape shows up as
    // an empty string in the comparison, not as a crash.
    EXPECT_EQ(first.value("commands")[0]["patch"]["datatagValues"][DescriptionField].toString(),
        QStringLiteral("A brass lamp."));
    // Compared as a whole: an extra, missing or reordered status fails, and the last one has to be
    // empty.
    EXPECT_EQ(first.value("statuses").toArray(), (QJsonArray{QStringLiteral("Asking AI\u2026"), QString()}));
    ASSERT_EQ(first.value("results").toArray().size(), 1);
    EXPECT_EQ(first.value("results")[0]["status"].toString(), QStringLiteral("ok"));
    EXPECT_EQ(first.value("snapshot")["items"][0]["filename"].toString(), QStringLiteral("Lamp"));
    const QJsonObject second = turns.at(1).toObject();
    EXPECT_TRUE(second.value("error").toString().contains(QStringLiteral("model overloaded")));
    EXPECT_FALSE(second.contains(QStringLiteral("results")));
    // An array even for a failed turn, since turnJson writes the key regardless.
    EXPECT_TRUE(second.value("clarifications").isArray());

    const QJsonArray plans = out.value("plans").toArray();
    ASSERT_EQ(plans.size(), 1);
    // The refused command is dropped from the plan and reported once, under its position in the
    // submitted list.
    EXPECT_TRUE(plans.at(0)["commands"].toArray().isEmpty());
    ASSERT_EQ(plans.at(0)["errors"].toArray().size(), 1);
    EXPECT_EQ(plans.at(0)["errors"][0]["index"].toInt(), 0);

    const QJsonObject settings = out.value("settings").toObject();
    // Holds as long as the registry's keys are distinct, because a repeated key would overwrite
    // its entry in the object.
    EXPECT_EQ(settings.size(), ZAgentSettingsRegistry::all().size());
    EXPECT_EQ(settings.value("agent/auditBatchLimit").toInt(), 7);

    // after/ holds the library as the run left it: the lamp described, the
    // chair the plan could not reach untouched.
    const QString after = QDir(folder).filePath(QStringLiteral("after"));
    EXPECT_TRUE(QFile::exists(QDir(after).filePath(QStringLiteral("env/Room.env"))));
    const auto lamp = ZItem::loadFromDir(QDir(QDir(after).filePath(QStringLiteral("itm"))), QStringLiteral("Lamp"));
    ASSERT_TRUE(lamp);
    // The patch carried a plain string, but the saved item holds a list under the field, with the
    // text as its first entry.
    EXPECT_EQ(
        lamp->datatagValues.value(DescriptionField).toList().value(0).toString(), QStringLiteral("A brass lamp."));
    // Compared byte for byte with the file in root/, which the replay only reads from, so even a
    // rewrite with other formatting would be noticed.
    EXPECT_EQ(ZTest::readAll(QDir(after).filePath(QStringLiteral("itm/Chair.itm"))),
        ZTest::readAll(root.filePath(QStringLiteral("itm/Chair.itm"))));
}
