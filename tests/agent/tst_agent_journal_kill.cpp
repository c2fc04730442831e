// A journalled batch of fifty commands, one item each, killed with SIGKILL
// at every point of its run: before the journal, after it, after each
// command, after the undo entry is stored and after the journal is gone. A
// fresh process then recovers: one undo entry when anything changed, never
// two, no journal left, and restoring that entry gives every file back as
// it was, field by field with types, and the files it did not rewrite byte
// for byte; on our writer's library and on a typed one written elsewhere.
#include "ZTestSupport.h"
#include "ZTypedItems.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString Notes = QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c");
constexpr int Commands = 50;

QJsonArray makeBatch()
{
    QJsonArray batch;
    for (int i = 0; i < Commands; ++i) {
        const QString name = QStringLiteral("j%1").arg(i, 2, 10, QLatin1Char('0'));
        switch (i % 3) {
        case 0:
            batch.append(
                QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), name},
                    {QStringLiteral("patch"),
                        QJsonObject{{QStringLiteral("label"), QStringLiteral("L%1").arg(i)},
                            {QStringLiteral("datatagValues"), QJsonObject{{Title, QStringLiteral("T%1").arg(i)}}},
                            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("playInline"), true}}}}}});
            break;
        case 1:
            batch.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
                {QStringLiteral("target"), name}, {QStringLiteral("writeNotes"), true},
                {QStringLiteral("notesFormat"), QStringLiteral("text")},
                {QStringLiteral("patch"),
                    QJsonObject{
                        {QStringLiteral("datatagValues"), QJsonObject{{Notes, QStringLiteral("notes %1").arg(i)}}}}}});
            break;
        default:
            batch.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("optimizeNotes")},
                {QStringLiteral("target"), name}, {QStringLiteral("notes"), QStringLiteral("*rewritten* %1").arg(i)},
                {QStringLiteral("notesFormat"), QStringLiteral("markdown")}});
            break;
        }
    }
    return batch;
}

struct ChildResult
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QByteArray out;
    QByteArray err;
};

ChildResult runChild(const QString& root, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELMOR_DATA_DIR"), root);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zm.fileio.info=true"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZM_AGENT_JOURNAL_CHILD), args);
    ChildResult r;
    r.finished = p.waitForFinished(300000);
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QJsonDocument readJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
}

QMap<QString, QByteArray> bytesOf(const QString& root)
{
    QMap<QString, QByteArray> out;
    for (const char* folder : {"itm", "env"}) {
        const QDir dir(root + QLatin1Char('/') + QLatin1String(folder));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            out.insert(QLatin1String(folder) + QLatin1Char('/') + name, ZTest::readAll(dir.filePath(name)));
    }
    return out;
}

} // namespace

namespace {

// Runs the batch killed at every point on the library the child's fixture
// mode writes (`fixtureArgs` after "fixture") and checks each recovery.
void killAtEveryPoint(const QStringList& fixtureArgs)
{
    // In memory when it can: the fixture is written once per kill point.
    QTemporaryDir memory(QStringLiteral("/dev/shm/zm-journal-kill-XXXXXX"));
    const QString root = memory.isValid() ? memory.path() : ZTest::scratchDir(QStringLiteral("journal-kill-root"));
    const QString scratch = ZTest::scratchDir(QStringLiteral("journal-kill"));
    const QString batchPath = scratch + QStringLiteral("/batch.json");
    ASSERT_TRUE(ZTest::writeAll(batchPath, QJsonDocument(makeBatch()).toJson()));
    const QString snapshotPath = scratch + QStringLiteral("/before.json");
    const QString recoverPath = scratch + QStringLiteral("/recover.json");

    // The uninterrupted run counts the kill points and must leave one
    // ordinary entry that recovery leaves alone.
    ASSERT_EQ(runChild(root, QStringList{QStringLiteral("fixture")} + fixtureArgs).code, 0);
    const ChildResult whole = runChild(root, {QStringLiteral("run"), batchPath, QStringLiteral("0")});
    ASSERT_EQ(whole.code, 0) << whole.err.constData();
    EXPECT_FALSE(whole.err.contains("refused:")) << whole.err.constData();
    const int points = QString::fromUtf8(whole.out).section(QStringLiteral("points: "), 1).trimmed().toInt();
    ASSERT_EQ(points, Commands + 4);

    int recoveredExactly = 0;
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(runChild(root, QStringList{QStringLiteral("fixture")} + fixtureArgs).code, 0);
        ASSERT_EQ(runChild(root, {QStringLiteral("snapshot"), snapshotPath}).code, 0);
        const QJsonObject before = readJson(snapshotPath).object();
        const QMap<QString, QByteArray> pristine = bytesOf(root);
        ASSERT_EQ(pristine.size(), Commands + 1);

        const ChildResult killed = runChild(root, {QStringLiteral("run"), batchPath, QString::number(k)});
        ASSERT_TRUE(killed.finished);
        EXPECT_EQ(killed.status, QProcess::CrashExit);

        const ChildResult rec = runChild(root, {QStringLiteral("recover"), recoverPath});
        ASSERT_EQ(rec.code, 0) << rec.err.constData();
        const QJsonObject out = readJson(recoverPath).object();
        // Point 1 is before the journal and point 2 before the first
        // command: nothing changed. From point 53 on the run stored its
        // own entry, which recovery must not double.
        const bool changed = k >= 3;
        const bool crashedBeforeEntry = k <= Commands + 2;
        const int count = out[QStringLiteral("count")].toInt();
        const QJsonArray summaries = out[QStringLiteral("summaries")].toArray();
        EXPECT_EQ(count, changed && crashedBeforeEntry ? 1 : 0);
        ASSERT_EQ(summaries.size(), changed ? 1 : 0) << "one entry when anything changed, never two";
        if (changed) {
            EXPECT_EQ(summaries[0].toString(),
                crashedBeforeEntry ? QStringLiteral("Fifty changes (recovered)") : QStringLiteral("Fifty changes"));
        }
        EXPECT_EQ(rec.err.contains("agent crash recovery: 1 interrupted run(s) restored to undo history"), count == 1)
            << rec.err.constData();
        EXPECT_EQ(out[QStringLiteral("journals")].toInt(), 0);

        const QJsonObject restored = out[QStringLiteral("restored")].toObject();
        const bool fields = restored == before;
        EXPECT_TRUE(fields) << "field by field";
        QSet<QString> touched;
        for (const QJsonValue& t : out[QStringLiteral("touched")].toArray())
            touched.insert(t.toString());
        EXPECT_LE(touched.size(), std::max(0, std::min(k - 2, Commands)));
        const QMap<QString, QByteArray> now = bytesOf(root);
        EXPECT_EQ(now.keys(), pristine.keys());
        bool bytes = true;
        for (auto it = pristine.begin(); it != pristine.end(); ++it) {
            if (!touched.contains(it.key()) && now.value(it.key()) != it.value()) {
                bytes = false;
                ADD_FAILURE() << "rewritten without a change: " << it.key().toStdString();
            }
        }
        recoveredExactly += fields && bytes;
    }
    std::printf("kill points: %d recovered exactly: %d\n", points, recoveredExactly);
    EXPECT_EQ(recoveredExactly, points);
}

} // namespace

TEST(AgentJournalKill, EveryKillPointRecoversOneEntryThatRestoresTheFiles)
{
    killAtEveryPoint({});
}

// The same on items holding a value of every stored type, written by Qt's
// own data stream through PyQt6: recovery gives back each value with its
// type, and the items' other values are never converted.
TEST(AgentJournalKill, EveryKillPointRestoresATypedLibraryWrittenElsewhere)
{
    const QString typed = ZTest::scratchDir(QStringLiteral("journal-kill-typed"));
    QStringList names;
    for (int i = 0; i < Commands; ++i)
        names << QStringLiteral("j%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString problem = TypedItems::writeWithPyQt6(typed, names);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    killAtEveryPoint({typed});
}
