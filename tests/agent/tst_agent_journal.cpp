#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentJournal.h"
#include "ZAgentSessionKey.h"
#include "ZDataRoot.h"
#include "ZTestSupport.h"
#include "tst_agent_undo_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QUuid>

#include <gtest/gtest.h>

using namespace AgentUndoTest;

namespace {

const QString Board = QStringLiteral("shelf.2024");

QDir journalDir()
{
    return QDir(QFileInfo(ZAgentJournal::journalPath(QStringLiteral("x"))).path());
}

QStringList journalFiles()
{
    return journalDir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void clearJournals()
{
    QDir dir = journalDir();
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(f);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ZAgentSession savedSession(const QString& env)
{
    const QSettings settings;
    return ZAgentSession::fromJson(
        QJsonDocument::fromJson(settings.value(sessionSettingsKey(env)).toString().toUtf8()).object());
}

// A journal as a process other than this one left it.
QJsonObject foreignJournal(const QString& runId, const QString& env, const QJsonObject& before)
{
    QJsonObject j = ZAgentJournal::makeJournal(runId, env, QStringLiteral("Retitle"), {}, before, {}, {});
    j.insert(QStringLiteral("pid"), QCoreApplication::applicationPid() + 1);
    j.insert(QStringLiteral("instance"), newId());
    return j;
}

// A before-state whose item a has changed since: its label was "Label a".
QJsonObject changedBeforeState()
{
    const QJsonArray batch = cmds(QStringLiteral(R"([{"verb":"patchItem","target":"a","patch":{"label":"New"}}])"));
    const QJsonObject before = ZAgentDispatcher::captureBeforeState(batch, {});
    ZAgentDispatcher::execute(batch, {}, nullptr, ZAgentValidator::Origin::UserTyped);
    return before;
}

// Turns the settings file into a folder, so every store fails until the
// guard goes away.
class BrokenSettings
{
public:
    BrokenSettings()
    {
        QSettings settings;
        settings.sync();
        m_path = settings.fileName();
        QFile::remove(m_path);
        QDir().mkpath(m_path);
    }
    ~BrokenSettings() { QDir(m_path).removeRecursively(); }

private:
    QString m_path;
};

class AgentJournal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeLibrary();
        clearJournals();
    }
};

} // namespace

TEST_F(AgentJournal, WritesOneCompactObjectNamedAfterTheRun)
{
    const QString id = newId();
    const QJsonObject j = ZAgentJournal::makeJournal(id, Board, QStringLiteral("Sum"),
        cmds(QStringLiteral(R"([{"verb":"patchItem","target":"a"}])")), QJsonObject{{QStringLiteral("k"), 1}},
        QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("clearItemIcon")}}}, QStringLiteral("Claude"));
    ASSERT_TRUE(ZAgentJournal::writeJournal(j));
    EXPECT_EQ(QFileInfo(ZAgentJournal::journalPath(id)).fileName(), id + QStringLiteral(".json"));
    const QByteArray bytes = ZTest::readAll(ZAgentJournal::journalPath(id));
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject back = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(back, j);
    EXPECT_EQ(back.keys(),
        (QStringList{"activeEnv", "beforeState", "executedCommands", "iconRestoreCmds", "instance", "pid",
            "promptSummary", "runId", "source", "timestamp", "version"}));
    EXPECT_EQ(back[QStringLiteral("version")].toInt(), 1);
    EXPECT_EQ(back[QStringLiteral("pid")].toInteger(), QCoreApplication::applicationPid());
    EXPECT_TRUE(QDateTime::fromString(back[QStringLiteral("timestamp")].toString(), Qt::ISODate).isValid());
    // No source, no key.
    EXPECT_FALSE(ZAgentJournal::makeJournal(id, Board, {}, {}, {}, {}, {}).contains(QStringLiteral("source")));

    EXPECT_TRUE(ZAgentJournal::removeJournal(id));
    EXPECT_FALSE(QFile::exists(ZAgentJournal::journalPath(id)));
    EXPECT_TRUE(ZAgentJournal::removeJournal(id)) << "a missing file is no error";
}

TEST_F(AgentJournal, RunIdsThatAreNoPlainNameWriteNothing)
{
    for (const QString& id : {QString(), QStringLiteral("../escape"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(id.toStdString());
        QJsonObject j = ZAgentJournal::makeJournal(id, Board, {}, {}, {}, {}, {});
        EXPECT_FALSE(ZAgentJournal::writeJournal(j));
    }
    EXPECT_TRUE(journalFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(journalDir().filePath(QStringLiteral("../escape.json"))));
}

TEST_F(AgentJournal, RunKilledAfterTwoOfFiveCommandsComesBackAsOneEntry)
{
    const QJsonArray batch = cmds(QStringLiteral(R"([
        {"verb":"patchItem","target":"a","patch":{"label":"A2"}},
        {"verb":"patchItem","target":"b","patch":{"label":"B2"}},
        {"verb":"patchItem","target":"c","patch":{"label":"C2"}},
        {"verb":"patchItem","target":"a","patch":{"label":"A3"}},
        {"verb":"patchItem","target":"b","patch":{"label":"B3"}}])"));
    const QJsonObject context = ZAgentContext::loadEnvSnapshot(Board, false);
    const auto before = libraryJson();
    const auto bytesBefore = libraryBytes();
    const QString id = newId();
    QJsonObject j = foreignJournal(id, Board, ZAgentDispatcher::captureBeforeState(batch, context));
    j.insert(QStringLiteral("executedCommands"), batch);
    j.insert(QStringLiteral("source"), QStringLiteral("Claude"));
    ASSERT_TRUE(ZAgentJournal::writeJournal(j));
    ZAgentDispatcher::execute(QJsonArray{batch[0], batch[1]}, context, nullptr, ZAgentValidator::Origin::UserTyped);

    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 1);
    EXPECT_TRUE(journalFiles().isEmpty());
    const QList<AgentUndoEntry> history = savedSession(Board).undoHistory();
    ASSERT_EQ(history.size(), 1);
    const AgentUndoEntry& e = history.first();
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.promptSummary, QStringLiteral("Retitle (recovered)"));
    EXPECT_EQ(e.timestamp, QDateTime::fromString(j[QStringLiteral("timestamp")].toString(), Qt::ISODate));
    EXPECT_TRUE(e.executedCommands.isEmpty());
    EXPECT_TRUE(e.results.isEmpty());
    EXPECT_TRUE(e.canRestore);
    EXPECT_EQ(e.source, QStringLiteral("Claude"));
    EXPECT_EQ(savedSession(Board).activeEnv(), Board);
    QStringList targets;
    for (const QJsonValue& d : e.deltas)
        targets << d[QStringLiteral("target")].toString();
    targets.sort();
    EXPECT_EQ(targets, (QStringList{"a", "b"}));

    ZAgentDispatcher::applyDeltas(e.deltas, false);
    EXPECT_EQ(libraryJson(), before);
    EXPECT_EQ(libraryBytes().value(QStringLiteral("itm/c.itm")), bytesBefore.value(QStringLiteral("itm/c.itm")));
}

// A run killed inside a write leaves the save file of that write beside
// its target; recovery removes those, and only those.
TEST_F(AgentJournal, RecoveryRemovesTheSaveFilesOfTornWritesAndNothingElse)
{
    libraryFolder(QStringLiteral("itm/templates"));
    const QStringList torn{"itm/a.itm.Xq3zT9", "itm/templates/t.itm.abcDEF", "env/shelf.2024.env.k2L0pQ"};
    const QStringList kept{
        "itm/a.itm", "itm/notes.itm.txt", "itm/a.itm.tooLongToBeOne", "env/readme.Ab12Cd", "itm/.itm.Ab12Cd"};
    for (const QString& name : torn + kept) {
        if (!QFile::exists(libraryFolder({}).filePath(name)))
            ASSERT_TRUE(ZTest::writeAll(libraryFolder({}).filePath(name), "partial"));
    }
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(newId(), Board, changedBeforeState())));
    const QByteArray item = ZTest::readAll(libraryFolder({}).filePath(QStringLiteral("itm/a.itm")));

    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 1);
    for (const QString& name : torn)
        EXPECT_FALSE(QFile::exists(libraryFolder({}).filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(libraryFolder({}).filePath(name))) << name.toStdString();
    EXPECT_EQ(ZTest::readAll(libraryFolder({}).filePath(QStringLiteral("itm/a.itm"))), item);
}

TEST_F(AgentJournal, WithoutAnInterruptedRunNoFileIsTouched)
{
    const QString leftover = libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("a.itm.Xq3zT9"));
    ASSERT_TRUE(ZTest::writeAll(leftover, "being written by this process"));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
    EXPECT_TRUE(QFile::exists(leftover));
    QFile::remove(leftover);
}

TEST_F(AgentJournal, EachJournalGoesIntoTheSessionOfItsOwnBoard)
{
    const QJsonObject before = changedBeforeState();
    const QString one = newId(), two = newId(), none = newId(), again = newId();
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(one, Board, before)));
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(again, Board, before)));
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(two, QStringLiteral("other"), before)));
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(none, QString(), before)));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 4);
    auto ids = [](const QString& env) {
        QStringList out;
        for (const AgentUndoEntry& e : savedSession(env).undoHistory())
            out << e.id;
        return out;
    };
    QStringList boardIds = ids(Board);
    boardIds.sort();
    QStringList both{one, again};
    both.sort();
    EXPECT_EQ(boardIds, both);
    EXPECT_EQ(ids(QStringLiteral("other")), QStringList{two});
    EXPECT_EQ(ids(QString()), QStringList{none});
    EXPECT_TRUE(QSettings().contains(sessionSettingsKey(QStringLiteral("_none_"))));
    EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(AgentJournal, TheSameContentRecoveredTwiceGivesOneEntry)
{
    const QString id = newId();
    const QJsonObject j = foreignJournal(id, Board, changedBeforeState());
    ASSERT_TRUE(ZAgentJournal::writeJournal(j));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 1);
    ASSERT_TRUE(ZAgentJournal::writeJournal(j));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
    EXPECT_TRUE(journalFiles().isEmpty()) << "a duplicate's file is removed too";
    EXPECT_EQ(savedSession(Board).undoHistory().size(), 1);
}

TEST_F(AgentJournal, FilesOfThisProcessStayUnlessAnotherInstanceWroteThem)
{
    const QJsonObject before = changedBeforeState();
    struct Case
    {
        const char* name;
        bool samePid;
        int instance; // 0 none, 1 ours, 2 another
        bool recovered;
    };
    const Case cases[] = {
        {"our pid and instance", true, 1, false},
        {"our pid, no instance (older writer)", true, 0, false},
        {"our pid reused, another instance", true, 2, true},
        {"another pid, our instance", false, 1, true},
        {"another pid, no instance", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearJournals();
        const QString id = newId();
        QJsonObject j = ZAgentJournal::makeJournal(id, Board, QStringLiteral("S"), {}, before, {}, {});
        if (!c.samePid)
            j.insert(QStringLiteral("pid"), QCoreApplication::applicationPid() + 1);
        if (c.instance == 0)
            j.remove(QStringLiteral("instance"));
        else if (c.instance == 2)
            j.insert(QStringLiteral("instance"), newId());
        ASSERT_TRUE(ZAgentJournal::writeJournal(j));
        const QByteArray bytes = ZTest::readAll(ZAgentJournal::journalPath(id));
        EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), c.recovered ? 1 : 0);
        if (c.recovered)
            EXPECT_FALSE(QFile::exists(ZAgentJournal::journalPath(id)));
        else
            EXPECT_EQ(ZTest::readAll(ZAgentJournal::journalPath(id)), bytes) << "left untouched";
    }
}

TEST_F(AgentJournal, UnreadableOrEmptyJournalsAreRemovedWithoutAnEntry)
{
    QJsonObject noRunId = foreignJournal(QString(), Board, changedBeforeState());
    // The label is "New" by now, so this run changed nothing.
    const QJsonObject before = ZAgentDispatcher::captureBeforeState(
        cmds(QStringLiteral(R"([{"verb":"patchItem","target":"a","patch":{"label":"New"}}])")), {});
    QJsonObject nothingChanged = foreignJournal(newId(), Board, before);
    const QByteArray full = QJsonDocument(foreignJournal(newId(), Board, before)).toJson(QJsonDocument::Compact);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"array", "[1,2]"},
        {"not json", "\x01\xffgarbage"},
        {"truncated", full.left(full.size() / 2)},
        {"number", "42"},
        {"no run id", QJsonDocument(noRunId).toJson(QJsonDocument::Compact)},
        {"changed nothing", QJsonDocument(nothingChanged).toJson(QJsonDocument::Compact)},
        {"wrong types", R"({"runId":7,"pid":"x","beforeState":[1],"iconRestoreCmds":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ZTest::writeAll(journalDir().filePath(QStringLiteral("bad.json")), c.bytes));
        EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
        EXPECT_TRUE(journalFiles().isEmpty());
        EXPECT_TRUE(savedSession(Board).undoHistory().isEmpty());
    }
    // Folders and other names are no journals.
    ASSERT_TRUE(journalDir().mkpath(QStringLiteral("folder.json")));
    ASSERT_TRUE(ZTest::writeAll(journalDir().filePath(QStringLiteral("notes.txt")), "x"));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
    EXPECT_EQ(journalDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    journalDir().rmdir(QStringLiteral("folder.json"));
}

TEST_F(AgentJournal, AJournalStaysWhenTheSessionCannotBeStored)
{
    const QString id = newId();
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(id, Board, changedBeforeState())));
    {
        BrokenSettings broken;
        EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
        EXPECT_TRUE(QFile::exists(ZAgentJournal::journalPath(id)));
    }
    // The entry this process could not store is still in its settings
    // cache; the next try writes it to the file before the journal goes.
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRuns(), 0);
    EXPECT_FALSE(QFile::exists(ZAgentJournal::journalPath(id)));
    EXPECT_TRUE(ZTest::readAll(QSettings().fileName()).contains(id.toUtf8()));
    EXPECT_EQ(savedSession(Board).undoHistory().size(), 1);
}

TEST_F(AgentJournal, ARunsEndRemovesTheJournalOnlyOnceTheSessionIsStored)
{
    const QString id = newId();
    ASSERT_TRUE(ZAgentJournal::writeJournal(ZAgentJournal::makeJournal(id, Board, {}, {}, {}, {}, {})));
    ZAgentSession session;
    session.setActiveEnv(Board);
    AgentUndoEntry entry;
    entry.id = id;
    entry.canRestore = true;
    session.addUndoEntry(entry);
    {
        BrokenSettings broken;
        EXPECT_FALSE(ZAgentJournal::finishJournal(id, Board, session));
        EXPECT_TRUE(QFile::exists(ZAgentJournal::journalPath(id)));
    }
    // The same session again: what the failed store left pending reaches
    // the file now.
    EXPECT_TRUE(ZAgentJournal::finishJournal(id, Board, session));
    EXPECT_FALSE(QFile::exists(ZAgentJournal::journalPath(id)));
    EXPECT_TRUE(ZTest::readAll(QSettings().fileName()).contains(id.toUtf8()));
    ASSERT_EQ(savedSession(Board).undoHistory().size(), 1);
    EXPECT_EQ(savedSession(Board).undoHistory().first().id, id);
}

TEST_F(AgentJournal, RecoveryRunsOncePerProcessAndMakesAMissingFolder)
{
    const QString folder = journalDir().path();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRunsOnce(), 0);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QString id = newId();
    ASSERT_TRUE(ZAgentJournal::writeJournal(foreignJournal(id, Board, changedBeforeState())));
    EXPECT_EQ(ZAgentJournal::recoverInterruptedRunsOnce(), 0) << "the second panel does not recover";
    EXPECT_TRUE(QFile::exists(ZAgentJournal::journalPath(id)));
}
