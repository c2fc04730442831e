// Runs a journalled agent batch in its own process for the crash tests, in
// the data root named by ZELMOR_DATA_DIR, the way the panel's worker does:
// journal, commands, undo entry stored, journal removed.
//   fixture [<folder>]      fifty items (copied from the folder when one is
//                           named) and a board, nothing journalled
//   snapshot <out>          writes the library read back
//   run <batch> <n>         runs the batch, killed at kill point n (0: never):
//                           1 before the journal, 2 after it, then after each
//                           command, after the entry is stored and after the
//                           journal is gone; prints "points: <count>"
//   recover <out>           the start-up recovery, then the newest entry of
//                           the board's session restored; writes what it found
#include "ZAgentJournal.h"
#include "ZAgentSessionKey.h"
#include "ZAtomicFile.h"
#include "ZTestHooks.h"
#include "tst_agent_fixtures.h"
#include "zm_agent_kill_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QHashSeed>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>

#include <csignal>
#include <cstdio>

namespace {

using AgentKill::killAt;
using AgentKill::killPoint;
using AgentKill::points;
using AgentKill::readJson;

bool writeJson(const QString& path, const QJsonDocument& doc)
{
    return writeFileAtomically(path, [&doc](QIODevice* out) { return out->write(doc.toJson()) >= 0; });
}

// A killed process loses nothing the page cache holds, so this test's
// commits skip the data sync, which only a power cut would need.
bool commitWithoutSync(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ZAgentSession savedSession()
{
    const QSettings settings;
    return ZAgentSession::fromJson(
        QJsonDocument::fromJson(settings.value(sessionSettingsKey(AgentKill::Board)).toString().toUtf8()).object());
}

// Our writer's items, or copies of the item files in `typedFolder` (items
// holding every stored value type, written by another writer).
bool writeFixture(const QString& typedFolder)
{
    for (const char* folder : {"itm", "env", "agent_journal"}) {
        QDir dir(libraryFolder(QLatin1String(folder)));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
    QSettings settings;
    settings.remove(QStringLiteral("agent"));
    settings.sync();
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        if (!typedFolder.isEmpty()) {
            names << QStringLiteral("j%1").arg(i, 2, 10, QLatin1Char('0'));
            if (!QFile::copy(QDir(typedFolder).filePath(names.last() + QStringLiteral(".itm")),
                    libraryFolder(QStringLiteral("itm")).filePath(names.last() + QStringLiteral(".itm"))))
                return false;
            continue;
        }
        AgentTest::ItemFields fields;
        fields.name = QStringLiteral("j%1").arg(i, 2, 10, QLatin1Char('0'));
        fields.title = QStringLiteral("Title ") + fields.name;
        fields.label = QStringLiteral("Label ") + fields.name;
        fields.withPicture = i == 0;
        if (!AgentTest::writeItem(fields))
            return false;
        names << fields.name;
    }
    return AgentTest::writeBoard(AgentKill::Board, names.mid(0, 4), true, true);
}

int run(const QJsonArray& batch)
{
    ZAgentRunner runner;
    ZAgentSession session = savedSession();
    session.setActiveEnv(AgentKill::Board);
    const QJsonObject context = AgentKill::context();
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, context);
    const QJsonArray icons = ZAgentDispatcher::snapshotIconRestore(batch);
    const QJsonObject journal = ZAgentJournal::makeJournal(
        runId, session.activeEnv(), QStringLiteral("Fifty changes"), batch, before, icons, {});

    killPoint();
    if (!ZAgentJournal::writeJournal(journal))
        std::fprintf(stderr, "journal write failed\n");
    ZTestHooks::setAgentBeforeCommand([](int) { killPoint(); });
    const QJsonArray results
        = runner.executeCommandsAtTier(batch, context, 3, nullptr, ZAgentValidator::Origin::UserTyped);
    ZTestHooks::setAgentBeforeCommand(nullptr);
    for (const QJsonValue& r : results) {
        if (r[QStringLiteral("status")].toString() != QLatin1String("ok"))
            std::fprintf(stderr, "refused: %s\n", qPrintable(r[QStringLiteral("reason")].toString()));
    }
    killPoint();

    AgentUndoEntry entry;
    entry.id = runId;
    entry.timestamp = QDateTime::currentDateTime();
    entry.promptSummary = QStringLiteral("Fifty changes");
    entry.executedCommands = batch;
    entry.results = results;
    entry.deltas = ZAgentDispatcher::computeDeltas(before);
    entry.iconRestoreCmds = icons;
    entry.canRestore = true;
    session.addUndoEntry(entry);
    if (!ZAgentJournal::storeSession(session.activeEnv(), session))
        return 2;
    killPoint();
    if (!ZAgentJournal::removeJournal(runId))
        return 2;
    killPoint();
    std::printf("points: %d\n", points);
    return 0;
}

QJsonObject recover()
{
    const int count = ZAgentJournal::recoverInterruptedRunsOnce();
    const QDir journals(QFileInfo(ZAgentJournal::journalPath(QStringLiteral("x"))).path());
    const QList<AgentUndoEntry> history = savedSession().undoHistory();
    QJsonArray summaries;
    for (const AgentUndoEntry& e : history)
        summaries.append(e.promptSummary);
    QJsonObject out{{QStringLiteral("count"), count}, {QStringLiteral("summaries"), summaries},
        {QStringLiteral("journals"), journals.entryList(QDir::Files | QDir::Hidden).size()}};
    if (!history.isEmpty()) {
        const AgentUndoEntry& newest = history.last();
        QJsonArray touched;
        for (const QJsonValue& d : newest.deltas) {
            const QString target = d[QStringLiteral("target")].toString();
            touched.append(target.startsWith(QLatin1String("env:"))
                    ? QStringLiteral("env/") + target.mid(4) + QStringLiteral(".env")
                    : QStringLiteral("itm/") + target + QStringLiteral(".itm"));
        }
        out.insert(QStringLiteral("touched"), touched);
        ZAgentDispatcher::applyDeltas(newest.deltas, false);
        ZAgentRunner runner;
        runner.executeCommandsAtTier(newest.iconRestoreCmds, {}, 1, nullptr, ZAgentValidator::Origin::UserTyped);
    }
    out.insert(QStringLiteral("restored"), AgentKill::libraryState());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QGuiApplication::setApplicationName(QStringLiteral("Zelmor"));
    ZTestHooks::setAtomicCommitStep(commitWithoutSync);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("fixture"))
        return writeFixture(args.value(2)) ? 0 : 2;
    if (mode == QLatin1String("snapshot") && args.size() == 3)
        return writeJson(args[2], QJsonDocument(AgentKill::libraryState())) ? 0 : 2;
    if (mode == QLatin1String("run") && args.size() == 4) {
        killAt = args[3].toInt();
        return run(readJson(args[2]).array());
    }
    if (mode == QLatin1String("recover") && args.size() == 3)
        return writeJson(args[2], QJsonDocument(recover())) ? 0 : 2;
    std::fprintf(stderr, "usage: fixture|snapshot|run|recover ...\n");
    return 1;
}
