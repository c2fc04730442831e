// Runs an agent batch in its own process for the crash tests, in the data
// root named by ZELMOR_DATA_DIR:
//   run <journal> <batch> <n>  writes the before-state and icon restore
//                              commands to the journal, then runs the batch
//                              and is killed at kill point n (0: never);
//                              prints "points: <count>" when it ends
//   states <batch> <out>       runs the batch whole and writes the library
//                              read back before and after every command,
//                              then after rolling the run back
//   check <journal> <batch> <out>
//                              after a killed run: writes the library as the
//                              kill left it, after rolling the journal's run
//                              back, after running the batch whole again and
//                              after rolling that run back too
//   fixture                    writes the test's items and board
//   snapshot <out>             writes the library read back
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentRunner.h"
#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZTestHooks.h"
#include "tst_agent_fixtures.h"
#include "zm_agent_kill_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QHashSeed>
#include <QJsonDocument>
#include <QSaveFile>

#include <csignal>
#include <cstdio>

namespace {

using AgentKill::killAt;
using AgentKill::killPoint;
using AgentKill::points;
using AgentKill::readJson;

// A killed process loses nothing the page cache holds, so this test's
// commits skip the data sync, which only a power cut would need; the rename
// that makes a commit is the real one.
bool commitWithoutSync(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeJson(const QString& path, const QJsonDocument& doc)
{
    return writeFileAtomically(path, [&doc](QIODevice* out) { return out->write(doc.toJson()) >= 0; });
}

} // namespace

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QGuiApplication::setApplicationName(QStringLiteral("Zelmor"));
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    ZAgentRunner runner;
    ZTestHooks::setAtomicCommitStep(commitWithoutSync);

    if (mode == QLatin1String("run") && args.size() == 5) {
        const QJsonArray batch = readJson(args[3]).array();
        const QJsonObject context = AgentKill::context();
        QJsonObject journal{{QStringLiteral("before"), ZAgentDispatcher::captureBeforeState(batch, context)},
            {QStringLiteral("icons"), ZAgentDispatcher::snapshotIconRestore(batch)}};
        if (!writeJson(args[2], QJsonDocument(journal)))
            return 2;
        killAt = args[4].toInt();
        ZTestHooks::setAgentBeforeCommand([](int) { killPoint(); });
        ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
            killPoint();
            const bool ok = commitWithoutSync(file);
            killPoint();
            return ok;
        });
        const QJsonArray results
            = runner.executeCommandsAtTier(batch, context, 3, nullptr, ZAgentValidator::Origin::UserTyped);
        for (const QJsonValue& r : results) {
            if (r[QStringLiteral("status")].toString() != QLatin1String("ok"))
                std::fprintf(stderr, "refused: %s\n", qPrintable(r[QStringLiteral("reason")].toString()));
        }
        std::printf("points: %d\n", points);
        return 0;
    }
    if (mode == QLatin1String("states") && args.size() == 4) {
        const QJsonArray batch = readJson(args[2]).array();
        QJsonArray states{AgentKill::libraryState()};
        QJsonObject context = AgentKill::context();
        const QJsonObject journal{{QStringLiteral("before"), ZAgentDispatcher::captureBeforeState(batch, context)},
            {QStringLiteral("icons"), ZAgentDispatcher::snapshotIconRestore(batch)}};
        for (const QJsonValue& command : batch) {
            const QJsonArray results = runner.executeCommandsAtTier(
                QJsonArray{command}, context, 3, nullptr, ZAgentValidator::Origin::UserTyped);
            for (const QJsonValue& r : results)
                ZAgentDispatcher::carryForward(context, r.toObject());
            states.append(AgentKill::libraryState());
        }
        AgentKill::recover(runner, journal);
        states.append(AgentKill::libraryState());
        return writeJson(args[3], QJsonDocument(states)) ? 0 : 2;
    }
    if (mode == QLatin1String("check") && args.size() == 5) {
        const QJsonObject journal = readJson(args[2]).object();
        if (journal.isEmpty())
            return 2;
        const QJsonArray batch = readJson(args[3]).array();
        QJsonObject out{{QStringLiteral("killed"), AgentKill::libraryState()}};
        AgentKill::recover(runner, journal);
        out.insert(QStringLiteral("recovered"), AgentKill::libraryState());
        const QJsonObject context = AgentKill::context();
        const QJsonObject again{{QStringLiteral("before"), ZAgentDispatcher::captureBeforeState(batch, context)},
            {QStringLiteral("icons"), ZAgentDispatcher::snapshotIconRestore(batch)}};
        runner.executeCommandsAtTier(batch, context, 3, nullptr, ZAgentValidator::Origin::UserTyped);
        out.insert(QStringLiteral("rerun"), AgentKill::libraryState());
        AgentKill::recover(runner, again);
        out.insert(QStringLiteral("rolledBack"), AgentKill::libraryState());
        return writeJson(args[4], QJsonDocument(out)) ? 0 : 2;
    }
    if (mode == QLatin1String("fixture")) {
        // Eight items, the first with a picture, and a board placing the
        // first one twice, with a route and a playlist.
        const QStringList names = AgentKill::fixtureNames();
        for (const QString& name : names) {
            AgentTest::ItemFields fields;
            fields.name = name;
            fields.title = QStringLiteral("Title ") + name;
            fields.label = QStringLiteral("Label ") + name;
            fields.withPicture = name == names.first();
            if (!AgentTest::writeItem(fields))
                return 2;
        }
        return AgentTest::writeBoard(AgentKill::Board, {names[0], names[1], names[0], names[2]}, true, true) ? 0 : 2;
    }
    if (mode == QLatin1String("snapshot") && args.size() == 3)
        return writeJson(args[2], QJsonDocument(AgentKill::libraryState())) ? 0 : 2;
    std::fprintf(stderr, "usage: run|states|recover|snapshot ...\n");
    return 1;
}
