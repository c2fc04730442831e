// A batch killed at every kill point in turn: before each command and
// before and after each file commit. Each time every file must hold a state
// of the uninterrupted run, the journal's rollback must give the library
// back as it was, and running the batch again must give the uninterrupted
// run's result. With ZELMOR_AGENT_KILL_ROOT (and ZELMOR_AGENT_KILL_BATCH, a
// command array file) the test runs in that data root in place.
#include "ZAgentDispatcher.h"
#include "ZTestSupport.h"
#include "zm_agent_kill_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");

const QStringList Names = AgentKill::fixtureNames();

// Fifty commands of the verbs that undo restores: titles, labels, item
// settings, agent notes, rewritten notes and moved placements.
QJsonArray makeBatch()
{
    // Names are taken in turn and start over when the list runs out, while the index in each text
    // or position keeps the written values distinct from one command to the next.
    QJsonArray batch;
    for (int i = 0; i < 50; ++i) {
        const QString name = Names[i % Names.size()];
        switch (i % 5) {
        case 0:
        case 1:
            batch.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), name},
                    {QStringLiteral("patch"),
                        QJsonObject{{QStringLiteral("label"), QStringLiteral("L%1").arg(i)},
                            {QStringLiteral("datatagValues"), QJsonObject{{Title, QStringLiteral("T%1").arg(i)}}},
                            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("playInline"), i % 2 == 0}}}}}});
            break;
        case 2:
            batch.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), name},
                    {QStringLiteral("writeNotes"), true}, {QStringLiteral("notesFormat"), QStringLiteral("text")},
                    {QStringLiteral("patch"),
                        QJsonObject{{QStringLiteral("datatagValues"),
                            QJsonObject{{QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c"),
                                QStringLiteral("notes %1").arg(i)}}}}}});
            break;
        case 3:
            batch.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("optimizeNotes")},
                {QStringLiteral("target"), name}, {QStringLiteral("notes"), QStringLiteral("*rewritten* %1").arg(i)},
                {QStringLiteral("notesFormat"), QStringLiteral("markdown")}});
            break;
        // Indexes 4, 9, 14 and so on move the first item on the board, switching between its
        // instances 0 and 1: index 9 puts instance 1 at x 90, y 45.
        default:
            batch.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchEnv")},
                {QStringLiteral("target"), AgentKill::Board},
                {QStringLiteral("patch"),
                    QJsonObject{{QStringLiteral("items"),
                        QJsonArray{
                            QJsonObject{{QStringLiteral("filename"), Names[0]}, {QStringLiteral("instance"), i % 2},
                                {QStringLiteral("x"), 10 * i}, {QStringLiteral("y"), 5 * i}}}}}}});
            break;
        }
    }
    return batch;
}

// Starts the helper program once per call, on one data root. Nothing but the files on disk carries
// over from one run to the next, which is what lets a later run act as a fresh process after a
// kill.
class Child
{
public:
    explicit Child(const QString& root)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        // Replaces any value inherited from the test's own environment, so the child works on the
        // given root.
        m_env.insert(QStringLiteral("ZELMOR_DATA_DIR"), root);
    }

    // Runs the child to its end; false when it could not start or hung.
    bool run(const QStringList& args, QProcess::ExitStatus* status = nullptr, QByteArray* out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(ZM_AGENT_KILL_CHILD), args);
        // Waits up to five minutes. On false the output arguments and lastError keep their old
        // contents, and the destructor of QProcess ends a child that is still running.
        if (!p.waitForFinished(300000))
            return false;
        if (status)
            *status = p.exitStatus();
        if (out)
            *out = p.readAllStandardOutput();
        lastError = p.readAllStandardError();
        // Only an ordinary exit with an error code is printed; a crash is the expected end of a
        // killed run.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0)
            std::fprintf(stderr, "%s\n", lastError.constData());
        // A crash counts as success, since the kill loop causes it on purpose. A caller that must
        // tell it from an ordinary end passes status.
        return p.exitStatus() == QProcess::CrashExit || p.exitCode() == 0;
    }

    QByteArray lastError;

private:
    QProcessEnvironment m_env;
};

QJsonDocument readJson(const QString& path)
{
    // A file that can't be opened or parsed gives a null document, which reads as an empty object
    // or array, so the comparisons in the test fail instead of crashing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
}

void keepFiles(const QString& root, const QString& testName)
{
    if (!ZTest::keepsScreenshots())
        return;
    for (const char* folder : {"itm", "env"}) {
        const QDir from(root + QLatin1Char('/') + QLatin1String(folder));
        for (const QString& name : from.entryList(QDir::Files))
            ZTest::keepFile(
                from.filePath(name), testName + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + name);
    }
}

} // namespace

TEST(AgentKill, EveryKillPointRollsBackAndReruns)
{
    const QString inPlace = qEnvironmentVariable("ZELMOR_AGENT_KILL_ROOT");
    // The fixture lives in memory when it can: the batch runs some six
    // hundred times and every commit syncs its folder.
    QTemporaryDir memory(QStringLiteral("/dev/shm/zm-agent-kill-XXXXXX"));
    // A root given by the environment wins, then shared memory, then an ordinary scratch folder.
    const QString root = !inPlace.isEmpty() ? inPlace
        : memory.isValid()                  ? memory.path()
                                            : ZTest::scratchDir(QStringLiteral("kill-root"));
    const QString scratch = ZTest::scratchDir(QStringLiteral("kill"));
    Child child(root);
    // A root named by the environment keeps the library it already holds; the fixture is written
    // only into a root made here.
    if (inPlace.isEmpty()) {
        ASSERT_TRUE(child.run({QStringLiteral("fixture")}));
    }
    const QString journal = scratch + QStringLiteral("/journal.json");
    QString batchPath = qEnvironmentVariable("ZELMOR_AGENT_KILL_BATCH");
    if (batchPath.isEmpty()) {
        batchPath = scratch + QStringLiteral("/batch.json");
        ASSERT_TRUE(ZTest::writeAll(batchPath, QJsonDocument(makeBatch()).toJson()));
    }

    // The uninterrupted run: every state a file may hold, and its end.
    const QString statesPath = scratch + QStringLiteral("/states.json");
    ASSERT_TRUE(child.run({QStringLiteral("states"), batchPath, statesPath}));
    const QJsonArray states = readJson(statesPath).array();
    // The first state is the library before the batch, the last but one the finished batch, and
    // the last the library after rollback, so fewer than three can't be told apart.
    ASSERT_GE(states.size(), 3);
    const QJsonObject before = states.first().toObject();
    const QJsonObject finished = states.at(states.size() - 2).toObject();
    ASSERT_EQ(states.last().toObject(), before) << "the whole run rolls back";
    // With a batch that changes nothing, the rollback checks below would pass without proving
    // anything.
    ASSERT_NE(finished, before);
    // Collects for each file the distinct contents it had along the run. Files are judged one at a
    // time, so a kill may leave one file already changed and another not yet.
    QHash<QString, QList<QJsonValue>> allowed;
    // Stops before the last state, which was just found equal to the first and would add nothing.
    for (int i = 0; i + 1 < states.size(); ++i) {
        const QJsonObject json = states.at(i)[QStringLiteral("json")].toObject();
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!allowed[it.key()].contains(it.value()))
                allowed[it.key()].append(it.value());
        }
    }

    QByteArray out;
    // Kill point 0 lets the batch run to its end and print how many points it passed; real points
    // count from 1.
    ASSERT_TRUE(child.run({QStringLiteral("run"), journal, batchPath, QStringLiteral("0")}, nullptr, &out));
    EXPECT_FALSE(child.lastError.contains("refused:")) << child.lastError.constData();
    // Without the marker the section is empty and converts to 0, which the next assertion catches.
    const int points = QString::fromUtf8(out).section(QStringLiteral("points: "), 1).trimmed().toInt();
    ASSERT_GT(points, 50);
    keepFiles(root, QStringLiteral("agent-kill-uninterrupted"));
    const QString checkPath = scratch + QStringLiteral("/check.json");
    // Besides testing rollback after a full run, this puts the library back to its starting state,
    // which the first round of the loop needs.
    ASSERT_TRUE(child.run({QStringLiteral("check"), journal, batchPath, checkPath}));
    ASSERT_EQ(readJson(checkPath)[QStringLiteral("rolledBack")].toObject(), before);

    int recovered = 0;
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE(k);
        QProcess::ExitStatus status = QProcess::NormalExit;
        ASSERT_TRUE(child.run({QStringLiteral("run"), journal, batchPath, QString::number(k)}, &status));
        // An ordinary exit would mean that the run ended without reaching point k.
        EXPECT_EQ(status, QProcess::CrashExit);
        ASSERT_TRUE(child.run({QStringLiteral("check"), journal, batchPath, checkPath}));
        const QJsonObject check = readJson(checkPath).object();
        // The contents as the kill left them. A file that the uninterrupted run never had looks up
        // an empty list and fails as well.
        const QJsonObject killed = check[QStringLiteral("killed")][QStringLiteral("json")].toObject();
        for (auto it = killed.begin(); it != killed.end(); ++it)
            EXPECT_TRUE(allowed.value(it.key()).contains(it.value())) << "torn or foreign: " << it.key().toStdString();
        // The recovered state is compared as a whole object, the rerun below by its json part
        // alone.
        const bool back = check[QStringLiteral("recovered")].toObject() == before;
        EXPECT_TRUE(back);
        EXPECT_EQ(check[QStringLiteral("rerun")][QStringLiteral("json")].toObject(),
            finished[QStringLiteral("json")].toObject());
        // Stops the test at once, because the fixture is not written again: the next round starts
        // from the library this one leaves, and a leftover change would spoil every later result.
        ASSERT_EQ(check[QStringLiteral("rolledBack")].toObject(), before);
        // Adds 1 for a full recovery and 0 otherwise. A failed recovery doesn't end the loop, so
        // the total printed at the end can show how many points were affected.
        recovered += back;
    }
    std::printf("kill points: %d recovered: %d\n", points, recovered);
    EXPECT_EQ(recovered, points);
}
