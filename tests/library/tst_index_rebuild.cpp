#include "ZHeldGate.h"
#include "ZIndexPass.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZPrompt.h"
#include "ZSearchExecutorBase.h"
#include "ZTestHooks.h"
#include "tst_index_disk_recorder.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>
#include <tuple>

using ZIndexTest::Field;
using ZIndexTest::LogRecorder;

namespace {

using Progress = std::tuple<int, int, QString>;

const QString TitleUuid = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString AuthorUuid = QStringLiteral("1b0a5f3e-2d1c-4b5a-9e8f-7a6b5c4d3e2f");
const QString GenreUuid = QStringLiteral("2c1b6a4f-3e2d-4c6b-af90-8b7c6d5e4f30");
const QString GenreFieldUuid = QStringLiteral("3d2c7b50-4f3e-4d7c-b0a1-9c8d7e6f5041");
const QString FictionUuid = QStringLiteral("4e3d8c61-5040-4e8d-81b2-ad9e8f706152");
const QString PoetryUuid = QStringLiteral("5f4e9d72-6151-4f9e-92c3-beaf90817263");

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

class IndexRebuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        ZItem::clearTemplateStore();
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
        dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        connection = ZIndexTest::uniqueConnection();
        repo = openRepo();
    }
    void TearDown() override
    {
        repo.reset();
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    }

    std::unique_ptr<ZItemRepository> openRepo()
    {
        auto r = std::make_unique<ZItemRepository>(connection);
        EXPECT_TRUE(r->open(dbPath));
        return r;
    }

    // Two definition files, one hierarchy, three items and one environment.
    void makeLibrary()
    {
        ZIndexTest::writeDefinition(QStringLiteral("books.dtg"),
            {Field{TitleUuid, QStringLiteral("Title")},
                Field{AuthorUuid, QStringLiteral("Author"), QStringLiteral("text"), QStringLiteral("delim"),
                    {QStringLiteral("nested, not indexed")}}});
        ZIndexTest::writeDefinition(QStringLiteral("music.dtg"),
            {Field{GenreUuid, QStringLiteral("Rating"), QStringLiteral("number"), QString()}});
        ZIndexTest::writeDefinition(QStringLiteral("genres.dtgh"),
            {Field{GenreFieldUuid, QStringLiteral("Genre")}, Field{FictionUuid, QStringLiteral("Fiction")},
                Field{PoetryUuid, QStringLiteral("Poetry")}});
        for (const char* name : {"dune", "emma", "odes"}) {
            const QString n = QString::fromLatin1(name);
            ZIndexTest::saveItem(n, n.toUpper(), QString(),
                {{TitleUuid, QVariantList{n + QStringLiteral(" title")}},
                    {AuthorUuid, QVariantList{QStringLiteral("someone")}}});
            ZTest::setFileTime(ZIndexTest::itemPath(n), at(1700000000));
        }
        ZIndexTest::writeEnv(QStringLiteral("Shelf"), {QStringLiteral("dune"), QStringLiteral("emma")});
        ZTest::setFileTime(envPath(QStringLiteral("Shelf")), at(1700000000));
    }

    QString envPath(const QString& name) const
    {
        return libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
    }

    QList<Progress> record(const std::function<void()>& action)
    {
        QList<Progress> seen;
        auto c = QObject::connect(
            repo.get(), &ZItemRepository::progressUpdated, [&seen](int current, int total, const QString& text) {
                seen.append({current, total, text});
            });
        action();
        QObject::disconnect(c);
        return seen;
    }

    QVariant scalar(const QString& sql) const
    {
        QSqlQuery query(repo->database());
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    int count(const QString& sql) const { return scalar(sql).toInt(); }
    QStringList column(const QString& sql) const
    {
        QStringList values;
        QSqlQuery query(repo->database());
        query.exec(sql);
        while (query.next())
            values.append(query.value(0).toString());
        values.sort();
        return values;
    }

    QString dbPath;
    QString connection;
    std::unique_ptr<ZItemRepository> repo;
};

QList<Progress> fullRebuildSequence()
{
    return {{0, 3, QStringLiteral("Rebuilding data tags... (1/3)")},
        {1, 3, QStringLiteral("Rebuilding data tags... (1/3)")},
        {2, 3, QStringLiteral("Rebuilding data tags... (1/3)")}, {3, 3, QStringLiteral("Done")},
        {0, 3, QStringLiteral("Rebuilding items... (2/3)")}, {1, 3, QStringLiteral("Rebuilding items... (2/3)")},
        {2, 3, QStringLiteral("Rebuilding items... (2/3)")}, {3, 3, QStringLiteral("Done")},
        {0, 1, QStringLiteral("Rebuilding environments... (3/3)")}, {1, 1, QStringLiteral("Done")}};
}

} // namespace

TEST_F(IndexRebuild, FullRebuildReportsEachStepInOrder)
{
    makeLibrary();
    EXPECT_EQ(record([this] { repo->fullRebuild(); }), fullRebuildSequence());
}

TEST_F(IndexRebuild, FullRebuildIndexesTopLevelFieldsHierarchiesItemsAndPlacements)
{
    makeLibrary();
    repo->fullRebuild();
    EXPECT_EQ(column(QStringLiteral("SELECT field FROM datag_fields")),
        (QStringList{
            QStringLiteral("Author"), QStringLiteral("Genre"), QStringLiteral("Rating"), QStringLiteral("Title")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT numlines FROM datag_fields WHERE field='Author'")).toString(),
        QStringLiteral("delim"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT valuetype FROM datag_fields WHERE field='Rating'")).toString(),
        QStringLiteral("number"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT numlines FROM datag_fields WHERE field='Rating'")).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT valuetype FROM datag_fields WHERE field='Genre'")).isNull());
    EXPECT_EQ(column(QStringLiteral("SELECT value FROM hierarchy_values")),
        (QStringList{QStringLiteral("Fiction"), QStringLiteral("Poetry")}));

    EXPECT_EQ(column(QStringLiteral("SELECT filename FROM items")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("emma"), QStringLiteral("odes")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE last_modified = 1700000000")), 3);
    // Every value row joins the field it belongs to.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags")), 6);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE datag_key IS NULL")), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT items.filename FROM items JOIN item_datags USING(item_key) JOIN "
                                    "datag_fields USING(datag_key) WHERE datag_fields.field = 'Title' AND "
                                    "item_datags.value = 'dune title'")),
        QStringList{QStringLiteral("dune")});
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("dune")), QList<QString>{QStringLiteral("Shelf")});
    EXPECT_EQ(repo->unusedItemFilenames(), QList<QString>{QStringLiteral("odes")});
}

TEST_F(IndexRebuild, TemplatesAreNotIndexed)
{
    makeLibrary();
    ZItem tmpl;
    tmpl.filename = QStringLiteral("Book");
    ASSERT_TRUE(tmpl.saveToDir(ZItem::templateDir()));
    repo->fullRebuild();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE filename = 'Book'")), 0);
}

TEST_F(IndexRebuild, ReconcileOfANewIndexIsAFullRebuild)
{
    makeLibrary();
    EXPECT_EQ(record([this] { repo->reconcile(); }), fullRebuildSequence());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
}

TEST_F(IndexRebuild, WithoutDefinitionFilesEveryReconcileRebuildsAgain)
{
    ZIndexTest::saveItem(QStringLiteral("a"), QStringLiteral("A"));
    repo->fullRebuild();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 0);
    const QList<Progress> again = record([this] { repo->reconcile(); });
    EXPECT_EQ(again,
        (QList<Progress>{{0, 0, QStringLiteral("Done")}, {0, 1, QStringLiteral("Rebuilding items... (2/3)")},
            {1, 1, QStringLiteral("Done")}, {0, 0, QStringLiteral("Done")}}));
}

TEST_F(IndexRebuild, AStandardDefinitionThatArrivesAfterItsItemsWereIndexedGetsTheirValuesIndexed)
{
    // A library copied without the standard definition, beside another one.
    ZIndexTest::writeDefinition(
        QStringLiteral("music.dtg"), {Field{GenreUuid, QStringLiteral("Rating"), QStringLiteral("number"), QString()}});
    ZIndexTest::saveItem(
        QStringLiteral("dune"), QStringLiteral("DUNE"), QString(), {{TitleUuid, QVariantList{QStringLiteral("Dune")}}});
    repo->reconcile();
    const QString titled = QStringLiteral(
        "SELECT COUNT(*) FROM items JOIN item_datags USING(item_key) JOIN datag_fields USING(datag_key) WHERE "
        "datag_fields.field = 'Title' AND item_datags.value = 'Dune'");
    ASSERT_EQ(count(titled), 0);
    ASSERT_TRUE(record([this] { repo->reconcile(); }).isEmpty()) << "the items did not change";

    ZIndexTest::writeDefinition(QStringLiteral("standard.dtg"), {Field{TitleUuid, QStringLiteral("Title")}});
    EXPECT_FALSE(record([this] { repo->reconcile(); }).isEmpty());
    EXPECT_EQ(count(titled), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE datag_key IS NULL")), 0);
    EXPECT_TRUE(record([this] { repo->reconcile(); }).isEmpty()) << "once indexed, a start rebuilds nothing";
}

TEST_F(IndexRebuild, ReconcileOfAnUnchangedLibraryDoesNothing)
{
    makeLibrary();
    repo->fullRebuild();
    LogRecorder log;
    EXPECT_TRUE(record([this] { repo->reconcile(); }).isEmpty());
    EXPECT_EQ(log.starting(QStringLiteral("reconcile:")),
        (QStringList{QStringLiteral("reconcile: starting incremental sync"),
            QStringLiteral("reconcile: updated 0 items, removed 0 items; 0 envs re-registered, 0 envs "
                           "removed")}));
}

TEST_F(IndexRebuild, TouchingOneItemReindexesOnlyThatItem)
{
    makeLibrary();
    repo->fullRebuild();
    const QString key = scalar(QStringLiteral("SELECT item_key FROM items WHERE filename='emma'")).toString();
    ZIndexTest::saveItem(QStringLiteral("emma"), QStringLiteral("Emma changed"));
    ASSERT_TRUE(ZTest::setFileTime(ZIndexTest::itemPath(QStringLiteral("emma")), at(1700000001)));
    const QList<Progress> seen = record([this] { repo->reconcile(); });
    EXPECT_EQ(seen, (QList<Progress>{{0, 1, QStringLiteral("Updating index...")}, {1, 1, QStringLiteral("Done")}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT label FROM items WHERE filename='emma'")).toString(),
        QStringLiteral("Emma changed"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT item_key FROM items WHERE filename='emma'")).toString(), key);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("emma")), QList<QString>{QStringLiteral("Shelf")});
}

TEST_F(IndexRebuild, TimesAreComparedInWholeSeconds)
{
    makeLibrary();
    const QString path = ZIndexTest::itemPath(QStringLiteral("emma"));
    ASSERT_TRUE(ZTest::setFileTime(path, QDateTime::fromMSecsSinceEpoch(1700000000100LL, Qt::UTC)));
    repo->fullRebuild();
    // Later within the same second: the same time for the index.
    ASSERT_TRUE(ZTest::setFileTime(path, QDateTime::fromMSecsSinceEpoch(1700000000900LL, Qt::UTC)));
    EXPECT_TRUE(record([this] { repo->reconcile(); }).isEmpty());
    // An older file counts as changed as much as a newer one.
    ASSERT_TRUE(ZTest::setFileTime(path, at(1600000000)));
    EXPECT_EQ(record([this] { repo->reconcile(); }).size(), 2);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT last_modified FROM items WHERE filename='emma'")).toLongLong(), 1600000000LL);
}

TEST_F(IndexRebuild, ANewItemFileRegistersEveryEnvironmentAgain)
{
    makeLibrary();
    repo->fullRebuild();
    ZIndexTest::saveItem(QStringLiteral("iliad"), QStringLiteral("Iliad"));
    LogRecorder log;
    const QList<Progress> seen = record([this] { repo->reconcile(); });
    EXPECT_EQ(seen,
        (QList<Progress>{{0, 1, QStringLiteral("Updating index...")}, {1, 1, QStringLiteral("Done")},
            {0, 1, QStringLiteral("Updating environments...")}, {1, 1, QStringLiteral("Done")}}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE filename='iliad'")), 1);
    EXPECT_EQ(log.starting(QStringLiteral("reconcile: updated")),
        QStringList{QStringLiteral("reconcile: updated 1 items, removed 0 items; 1 envs re-registered, 0 envs "
                                   "removed")});
}

// Each board's rows name exactly the items its file places, each once,
// after a first index and after a Refresh that registers every board again
// (a new item file came): a board edited meanwhile gains and loses rows,
// and one read again unchanged keeps the rows it had, not written anew.
TEST_F(IndexRebuild, BoardsRowsAreExactAfterAFirstIndexAndARefresh)
{
    makeLibrary();
    ZIndexTest::writeEnv(QStringLiteral("Shelf"),
        {QStringLiteral("dune"), QStringLiteral("emma"), QStringLiteral("dune"), QStringLiteral("nowhere")});
    ZIndexTest::writeEnv(QStringLiteral("Desk"), {QStringLiteral("odes"), QStringLiteral("emma")});
    const auto rowsOf = [this](const char* board) {
        return column(QStringLiteral("SELECT i.filename FROM environment_items e JOIN environment_names n "
                                     "USING(env_key) JOIN items i USING(item_key) WHERE n.env_name = '%1'")
                          .arg(QLatin1String(board)));
    };
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(rowsOf("Shelf"), (QStringList{QStringLiteral("dune"), QStringLiteral("emma")}));
    EXPECT_EQ(rowsOf("Desk"), (QStringList{QStringLiteral("emma"), QStringLiteral("odes")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 4);
    // What the Refresh writes to the boards' rows, board by board.
    QSqlQuery(repo->database()).exec(QStringLiteral("CREATE TEMP TABLE board_writes(board TEXT, change TEXT)"));
    for (const char* change : {"INSERT", "DELETE"}) {
        const char* row = qstrcmp(change, "INSERT") == 0 ? "new" : "old";
        ASSERT_TRUE(QSqlQuery(repo->database())
                        .exec(QStringLiteral("CREATE TEMP TRIGGER board_%1 AFTER %1 ON main.environment_items BEGIN "
                                             "INSERT INTO board_writes SELECT env_name, '%1' FROM environment_names "
                                             "WHERE env_key = %2.env_key; END")
                                  .arg(QLatin1String(change), QLatin1String(row))));
    }

    ZIndexTest::saveItem(QStringLiteral("iliad"), QStringLiteral("Iliad"));
    ZIndexTest::writeEnv(QStringLiteral("Shelf"), {QStringLiteral("iliad"), QStringLiteral("emma")});
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(rowsOf("Shelf"), (QStringList{QStringLiteral("emma"), QStringLiteral("iliad")}));
    EXPECT_EQ(rowsOf("Desk"), (QStringList{QStringLiteral("emma"), QStringLiteral("odes")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 4);
    EXPECT_EQ(column(QStringLiteral("SELECT board || ' ' || change FROM board_writes")),
        (QStringList{QStringLiteral("Shelf DELETE"), QStringLiteral("Shelf INSERT")}));
}

TEST_F(IndexRebuild, DeletedFilesLoseTheirRows)
{
    makeLibrary();
    ZIndexTest::writeEnv(QStringLiteral("Other"), {QStringLiteral("odes")});
    repo->fullRebuild();
    ASSERT_TRUE(QFile::remove(ZIndexTest::itemPath(QStringLiteral("dune"))));
    ASSERT_TRUE(QFile::remove(envPath(QStringLiteral("Other"))));
    repo->reconcile();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE filename='dune'")), 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE item_key NOT IN (SELECT item_key FROM items)")),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items WHERE item_key NOT IN (SELECT item_key "
                                   "FROM items)")),
        0);
    EXPECT_EQ(column(QStringLiteral("SELECT env_name FROM environment_names")), QStringList{QStringLiteral("Shelf")});
    EXPECT_TRUE(repo->envsContainingItem(QStringLiteral("odes")).isEmpty());
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("emma")), QList<QString>{QStringLiteral("Shelf")});
}

TEST_F(IndexRebuild, AnItemNeverTimedIsReindexed)
{
    makeLibrary();
    repo->fullRebuild();
    QSqlQuery(repo->database()).exec(QStringLiteral("UPDATE items SET last_modified = 0 WHERE filename = 'odes'"));
    EXPECT_EQ(record([this] { repo->reconcile(); }),
        (QList<Progress>{{0, 1, QStringLiteral("Updating index...")}, {1, 1, QStringLiteral("Done")}}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE last_modified = 0")), 0);
}

TEST_F(IndexRebuild, UntitledEnvironmentIsListedEveryTimeAndNeverRegistered)
{
    makeLibrary();
    ZIndexTest::writeEnv(QStringLiteral("Untitled"), {QStringLiteral("odes")});
    repo->fullRebuild();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(record([this] { repo->reconcile(); }),
            (QList<Progress>{{0, 1, QStringLiteral("Updating environments...")}, {1, 1, QStringLiteral("Done")}}));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_names WHERE env_name='Untitled'")), 0);
}

TEST_F(IndexRebuild, EmptyHierarchyAddsNothingButCounts)
{
    ZIndexTest::writeDefinition(QStringLiteral("books.dtg"), {Field{TitleUuid, QStringLiteral("Title")}});
    ZIndexTest::writeDefinition(QStringLiteral("empty.dtgh"), {});
    const QList<Progress> seen = record([this] { repo->rebuildDataTags(); });
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.last(), (Progress{2, 2, QStringLiteral("Done")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM hierarchy_values")), 0);
}

TEST_F(IndexRebuild, UnreadableDefinitionsAreReportedAndTheRebuildGoesOn)
{
    makeLibrary();
    ZIndexTest::writeDefinition(
        QStringLiteral("linking.dtg"), {Field{AuthorUuid, QStringLiteral("Author")}}, {QStringLiteral("missing.dtg")});
    ASSERT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("wrong.dtg")),
        QByteArray("ZITM this is not a definition")));
    QSignalSpy errors(repo.get(), &ZItemRepository::errorOccurred);
    repo->fullRebuild();
    ASSERT_GE(errors.count(), 1);
    const QString message = errors.at(0).at(0).toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to open file missing.dtg: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\nNote: All datags must be in the same folder")))
        << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
}

TEST_F(IndexRebuild, AnItemFileThatDoesNotLoadIsReportedOnceAndThePassGoesOn)
{
    makeLibrary();
    ASSERT_TRUE(ZTest::writeAll(ZIndexTest::itemPath(QStringLiteral("broken")), QByteArray("ZENV not an item at all")));
    auto* prompt = new ZScriptedPrompt;
    ZPrompt::setHandler(std::unique_ptr<ZPrompt::Handler>(prompt));
    repo->fullRebuild();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_TRUE(prompt->asked.first().text.contains(QStringLiteral("broken")));
    ZPrompt::setHandler(nullptr);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT target_type FROM items WHERE filename='broken'")).toString(),
        QStringLiteral("-1"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT label FROM items WHERE filename='dune'")).toString(), QStringLiteral("DUNE"));
}

TEST_F(IndexRebuild, FailedFinalCommitLeavesTheIndexAsItWas)
{
    makeLibrary();
    // Every file opened from here goes through the recorder.
    ZIndexTest::DiskRecorder disk;
    repo.reset();
    repo = openRepo();
    repo->fullRebuild();
    ZIndexTest::saveItem(QStringLiteral("iliad"), QStringLiteral("Iliad"));
    {
        // The pass's rows reach the log at its commit, which fails.
        ZIndexTest::DiskRecorder::failLogWrites(true);
        LogRecorder log;
        repo->fullRebuild();
        ZIndexTest::DiskRecorder::failLogWrites(false);
        EXPECT_EQ(log.starting(QStringLiteral("WriteBatch: commit failed, rolling back:")).size(), 1);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE filename='iliad'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 4);
}

// --- Passes in slices ---

TEST_F(IndexRebuild, SlicedRebuildGivesTheSameResultAndLetsTheEventLoopRun)
{
    makeLibrary();
    ZItemRepository::setSliceBudgetMs(0);
    QList<Progress> seen;
    QObject::connect(repo.get(), &ZItemRepository::progressUpdated, [&seen](int c, int t, const QString& text) {
        seen.append({c, t, text});
    });
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startFullRebuild());
    EXPECT_FALSE(repo->startReconcile()) << "one pass at a time per object";
    EXPECT_TRUE(seen.isEmpty()) << "the pass starts from the event loop";

    // Count the turns the event loop gets while the pass runs.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    ASSERT_TRUE(finished.wait(20000));
    ticker.stop();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(seen, fullRebuildSequence());
    EXPECT_GE(turns, 5);
    EXPECT_FALSE(repo->isPassActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("dune")), QList<QString>{QStringLiteral("Shelf")});
}

// A slice that reaches an item whose row is still being read ahead ends
// there and comes back later, however long its budget: the window's event
// loop goes on while the worker reads, and the pass ends once it is let go.
TEST_F(IndexRebuild, ASliceEndsOnARowStillBeingReadAhead)
{
    makeLibrary();
    // A slice that waited for the row would hold the loop until the gate
    // gave up.
    ZItemRepository::setSliceBudgetMs(600000);
    ZTest::HeldGate gate;
    ZTestHooks::setIndexReadAheadStarting([&gate] { gate.hold(); });
    const std::shared_ptr<void> letGo(nullptr, [&gate](void*) {
        gate.release();
        ZTestHooks::setIndexReadAheadStarting(nullptr);
    });
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startFullRebuild());
    ASSERT_TRUE(gate.waitUntilHeld());

    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&turns] { return turns >= 20; }, 30000));
    EXPECT_TRUE(gate.holding()) << "the loop ran only once the read gave up";
    EXPECT_TRUE(repo->isPassActive());
    EXPECT_EQ(finished.count(), 0);

    gate.release();
    ASSERT_TRUE(finished.wait(20000));
    ticker.stop();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
}

// A pass writes value rows a batch at a time; whatever runs between two of
// its slices (a search from the same connection, say) sees every value of
// every item indexed so far, in the value table and in its text index.
TEST_F(IndexRebuild, BetweenSlicesEveryIndexedItemHasItsValuesAndIsFoundByItsText)
{
    makeLibrary();
    ZItemRepository::setSliceBudgetMs(0);
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startFullRebuild());
    QList<std::tuple<int, int, int>> seen; // items, title values, text hits
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [this, &seen] {
        const int items = count(QStringLiteral("SELECT COUNT(*) FROM items"));
        const int titles = count(QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE value LIKE '% title'"));
        // The rows a search of the text reads: those the trigram index
        // names, and those the background fill has not reached yet.
        const int hits = count(QStringLiteral(
            "SELECT COUNT(*) FROM item_datags WHERE (rowid IN (SELECT rowid & 1099511627775 FROM item_value_grams "
            "WHERE item_value_grams MATCH 'itl') OR rowid > coalesce((SELECT upto FROM value_text_fill), "
            "9223372036854775807)) AND value LIKE '%itl%'"));
        seen.append({items, titles, hits});
    });
    ticker.start(0);
    ASSERT_TRUE(finished.wait(20000));
    // The fill after the pass, a slice a turn.
    for (int turn = 0; turn < 1000 && repo->valueTextFillPending(); ++turn)
        QCoreApplication::processEvents();
    ticker.stop();
    EXPECT_FALSE(repo->valueTextFillPending());
    bool sawPart = false;
    for (const auto& [items, titles, hits] : seen) {
        EXPECT_EQ(titles, items);
        EXPECT_EQ(hits, items);
        sawPart = sawPart || (items > 0 && items < 3);
    }
    EXPECT_TRUE(sawPart) << "the loop never ran while the items were half indexed";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_value_grams WHERE item_value_grams MATCH 'itl'")), 3);
}

namespace {

// Which values each term of a text index names, as "item/field key" in
// order: the same in two indexes when both hold the same rows for them.
QMap<QString, QStringList> termRows(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery(db).exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1_terms USING fts5vocab('main', '%1', "
                                      "'row')")
                           .arg(table));
    QStringList terms;
    QSqlQuery vocabulary(db);
    vocabulary.exec(QStringLiteral("SELECT term FROM temp.%1_terms").arg(table));
    while (vocabulary.next())
        terms.append(vocabulary.value(0).toString());
    QMap<QString, QStringList> rows;
    QSqlQuery named(db);
    named.prepare(QStringLiteral("SELECT i.filename || '/' || coalesce(d.datag_key, '-') || '/' || (t.rowid >> 40) "
                                 "FROM %1 t JOIN item_datags d ON d.rowid = (t.rowid & 1099511627775) JOIN items i "
                                 "ON i.item_key = d.item_key WHERE %1 MATCH ?")
                      .arg(table));
    for (const QString& term : std::as_const(terms)) {
        named.bindValue(
            0, QLatin1Char('"') + QString(term).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
        QStringList found;
        if (named.exec()) {
            while (named.next())
                found.append(named.value(0).toString());
        }
        found.sort();
        rows.insert(term, found);
    }
    return rows;
}

} // namespace

// A pass moves many items' values at once and fills the text indexes
// itself; an edit writes one item's values, which the triggers put in the
// text indexes. Both must give the same index, for every kind of text.
TEST_F(IndexRebuild, APassFillsTheTextIndexesAsTheTriggersFillThem)
{
    ZIndexTest::writeDefinition(QStringLiteral("books.dtg"),
        {Field{TitleUuid, QStringLiteral("Title")}, Field{AuthorUuid, QStringLiteral("Author")}});
    const QStringList texts{QStringLiteral("The Dune of the Sands"), QStringLiteral("ÉTÉ à Paris, STRASSE ß"),
        QStringLiteral("東京の夜"), QStringLiteral("emoji 😀😀 and 🎉"), QStringLiteral("x"), QString(),
        QString(1001, QLatin1Char('a')), QString(1000, QLatin1Char('b')), QStringLiteral("aaaa aaaa AAAA"),
        QStringLiteral("<p>bold <b>words</b> &amp; more</p>"), QStringLiteral("tab\there  two  spaces"),
        QStringLiteral("Ab")};
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("item%1").arg(i, 2, 10, QLatin1Char('0'));
        names.append(name);
        QHash<QString, QVariant> values{{TitleUuid, QVariantList{texts.at(i % texts.size())}},
            {AuthorUuid, QVariantList{texts.at((i * 7 + 3) % texts.size()) + QString::number(i)}}};
        // A field the definitions do not know: its rows have no field key.
        if (i % 5 == 0)
            values.insert(QStringLiteral("0f0e0d0c-0b0a-4909-8807-060504030201"), QVariantList{texts.at(i % 3)});
        ZIndexTest::saveItem(name, name, QString(), values);
    }
    repo->fullRebuild();
    const QMap<QString, QStringList> passGrams = termRows(repo->database(), QStringLiteral("item_value_grams"));
    const QMap<QString, QStringList> passPairs = termRows(repo->database(), QStringLiteral("item_value_pairs"));

    // The same items written one at a time into another index.
    auto single = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(single->open(ZTest::scratchDir(QStringLiteral("db2")) + QStringLiteral("/zm_db")));
    single->rebuildDataTags();
    QSqlQuery order(repo->database());
    order.exec(QStringLiteral("SELECT filename FROM items ORDER BY item_key"));
    while (order.next()) {
        ZItem item(order.value(0).toString());
        single->upsertItem(&item);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 40);
    EXPECT_FALSE(passPairs.isEmpty());
    EXPECT_EQ(passGrams, termRows(single->database(), QStringLiteral("item_value_grams")));
    EXPECT_EQ(passPairs, termRows(single->database(), QStringLiteral("item_value_pairs")));
    // The long value is the word "long" in the pair index.
    EXPECT_FALSE(passPairs.value(QStringLiteral("long")).isEmpty());
    // The triggers are there again after the pass.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                   "'item_value_grams_%'")),
        3);
}

TEST_F(IndexRebuild, AbandonedPassRollsBack)
{
    makeLibrary();
    repo->fullRebuild();
    ZItemRepository::setSliceBudgetMs(0);
    auto second = openRepo();
    int steps = 0;
    QObject::connect(second.get(), &ZItemRepository::progressUpdated, [&steps](int, int, const QString&) { ++steps; });
    ASSERT_TRUE(second->startFullRebuild());
    while (steps < 6)
        QCoreApplication::processEvents();
    // The items table is emptied and half refilled inside the open pass.
    second.reset();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 4);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("dune")), QList<QString>{QStringLiteral("Shelf")});
}

TEST_F(IndexRebuild, PassesOnOneConnectionRunOneAfterTheOther)
{
    makeLibrary();
    ZItemRepository::setSliceBudgetMs(0);
    auto second = openRepo();
    QStringList order;
    QObject::connect(repo.get(), &ZItemRepository::progressUpdated,
        [&order](int, int, const QString&) { order.append(QStringLiteral("first")); });
    QObject::connect(second.get(), &ZItemRepository::progressUpdated,
        [&order](int, int, const QString&) { order.append(QStringLiteral("second")); });
    QSignalSpy firstDone(repo.get(), &ZItemRepository::passFinished);
    QSignalSpy secondDone(second.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startFullRebuild());
    ASSERT_TRUE(second->startFullRebuild());
    ASSERT_TRUE(secondDone.wait(20000));
    EXPECT_EQ(firstDone.count(), 1);
    const qsizetype firstCount = order.count(QStringLiteral("first"));
    ASSERT_EQ(firstCount, 10);
    EXPECT_EQ(order.mid(0, firstCount), QStringList(firstCount, QStringLiteral("first")));
    EXPECT_EQ(order.mid(firstCount), QStringList(10, QStringLiteral("second")));
}

TEST_F(IndexRebuild, AStoppedFirstIndexKeepsWhatItIndexedAndTheNextStartIndexesTheRest)
{
    makeLibrary();
    ZItemRepository::setSliceBudgetMs(0);
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    // Stopped as the second item is reached, as the progress dialog's Cancel
    // does between two slices.
    QObject::connect(repo.get(), &ZItemRepository::progressUpdated, [this](int current, int, const QString& text) {
        if (text.startsWith(QLatin1String("Rebuilding items")) && current == 1)
            repo->stopPassItems();
    });
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(repo->passStopped());
    EXPECT_EQ(repo->passItemsDone(), 1);
    EXPECT_EQ(repo->passItemsMeant(), 3);
    // Committed, definitions and environments included, and searched from
    // another connection.
    repo.reset();
    repo = openRepo();
    // The indexed item, and the one the environment places, which its
    // registration indexes; not the third.
    EXPECT_EQ(column(QStringLiteral("SELECT filename FROM items")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("emma")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM datag_fields")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_names")), 1);

    // The next start's reconcile finds the other items new and indexes them.
    repo->reconcile();
    EXPECT_FALSE(repo->passStopped());
    EXPECT_EQ(column(QStringLiteral("SELECT filename FROM items")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("emma"), QStringLiteral("odes")}));
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("emma")), QList<QString>{QStringLiteral("Shelf")});
}

TEST_F(IndexRebuild, AReconcileTakesTheFolderAsListedWhileFilesComeAndGoDuringTheListing)
{
    makeLibrary();
    repo->fullRebuild();
    ZTest::setFileTime(ZIndexTest::itemPath(QStringLiteral("odes")), at(1700000500));
    ZIndexTest::saveItem(QStringLiteral("late"), QStringLiteral("LATE"), QString(),
        {{TitleUuid, QVariantList{QStringLiteral("late title")}}});
    const QString aside = ZTest::scratchDir(QStringLiteral("aside")) + QStringLiteral("/late.itm");
    ASSERT_TRUE(QFile::rename(ZIndexTest::itemPath(QStringLiteral("late")), aside));
    // Between the listing of the names and the reading of their times, one
    // listed file goes and a new one comes.
    const QString emma = ZIndexTest::itemPath(QStringLiteral("emma"));
    const QString late = ZIndexTest::itemPath(QStringLiteral("late"));
    ZIndexFileListing::setAfterNamesListed([emma, late, aside] {
        QFile::remove(emma);
        QFile::rename(aside, late);
    });
    const auto noHook = qScopeGuard([] { ZIndexFileListing::setAfterNamesListed({}); });
    ASSERT_TRUE(repo->startReconcile());
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(finished.wait(20000));
    ZIndexFileListing::setAfterNamesListed({});

    const QString titles = QStringLiteral(
        "SELECT d.value FROM item_datags d JOIN items i USING(item_key) JOIN datag_fields f USING(datag_key) "
        "WHERE f.uid = '%1'")
                               .arg(TitleUuid);
    // The file gone is gone from the index, its placement too; the one that
    // came after the listing waits for the next reconcile; the one changed
    // before it was read again.
    EXPECT_EQ(column(QStringLiteral("SELECT filename FROM items")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("odes")}));
    EXPECT_EQ(count(QStringLiteral("SELECT last_modified FROM items WHERE filename='odes'")), 1700000500);
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("dune")), QList<QString>{QStringLiteral("Shelf")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_items")), 1);

    repo->reconcile();
    EXPECT_EQ(column(QStringLiteral("SELECT filename FROM items")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("late"), QStringLiteral("odes")}));
    EXPECT_EQ(column(titles),
        (QStringList{QStringLiteral("dune title"), QStringLiteral("late title"), QStringLiteral("odes title")}));
}

// The fill's slices share a transaction for a while; a pass never joins it,
// and what the fill wrote is committed when the index is closed.
TEST_F(IndexRebuild, APassGivenUpKeepsTheFillsProgressAndClosingCommitsIt)
{
    makeLibrary();
    for (int i = 0; i < 150; ++i) {
        const QString n = QStringLiteral("many%1").arg(i);
        ZIndexTest::saveItem(n, n, QString(),
            {{TitleUuid, QVariantList{n + QStringLiteral(" title")}},
                {AuthorUuid, QVariantList{QStringLiteral("someone")}}});
    }
    repo->fullRebuild();
    const int items = count(QStringLiteral("SELECT COUNT(*) FROM items"));
    ASSERT_EQ(items, 153);
    const auto committedMark = [this] {
        ZItemRepository reader(ZIndexTest::uniqueConnection());
        EXPECT_TRUE(reader.openForReading(dbPath));
        QSqlQuery query(reader.database());
        return query.exec(QStringLiteral("SELECT upto FROM value_text_fill")) && query.next()
            ? query.value(0).toLongLong()
            : -1;
    };
    const auto committedItems = [this] {
        ZItemRepository reader(ZIndexTest::uniqueConnection());
        EXPECT_TRUE(reader.openForReading(dbPath));
        QSqlQuery query(reader.database());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && query.next() ? query.value(0).toInt() : -1;
    };

    // One slice of a fill from the first row: more rows are left than its
    // first step takes.
    ZItemRepository::setSliceBudgetMs(0);
    repo->restartValueTextFill();
    ASSERT_EQ(committedMark(), 0);
    auto other = openRepo(); // a fill left pending is taken up when opened
    for (const QDeadlineTimer deadline(30000); committedMark() == 0 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

    // A pass on the same connection, given up part way: the fill's thread
    // stops when it starts, with what it entered committed.
    ASSERT_TRUE(other->startFullRebuild());
    // Part of the rows, or all of them (-1: the fill is done).
    const qint64 filled = committedMark();
    ASSERT_NE(filled, 0);
    for (int turn = 0; turn < 40; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(other->isPassActive());
    other.reset();
    EXPECT_EQ(committedItems(), items);
    EXPECT_EQ(committedMark(), filled);

    // The fill goes on in a window of its own, and closing the index
    // commits what it entered.
    auto third = openRepo();
    const auto further
        = [&] { return qint64(count(QStringLiteral("SELECT coalesce((SELECT upto FROM value_text_fill), -1)"))); };
    for (const QDeadlineTimer deadline(30000); filled != -1 && further() == filled && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(further() > filled || further() == -1);
    third.reset();
    const qint64 stopped = further();
    EXPECT_TRUE(stopped > filled || stopped == -1);
    repo.reset();
    EXPECT_EQ(committedMark(), stopped);
    EXPECT_EQ(committedItems(), items);
}

// --- Passes committed in windows ---

namespace {

// How a pass ends before its end: the progress dialog's Cancel, or the
// program going away (a kill or a crash leaves the open window unwritten,
// as giving the pass up does).
enum class StopBy { Cancel, Quit };

struct StopCase
{
    const char* name;
    bool indexedBefore; // the library had an index, and the items came since
    const char* atLabel; // the progress text the pass is stopped at
    int atValue;
    StopBy how;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class IndexPassWindows : public IndexRebuild, public ::testing::WithParamInterface<StopCase>
{
protected:
    void SetUp() override
    {
        IndexRebuild::SetUp();
        ZIndexPass::setWindowRows(4);
        // These few items' rebuild takes the path of a large library: the
        // index of values by field dropped and made again aside.
        ZItemRepository::setAsideIndexItems(0);
    }
    void TearDown() override
    {
        ZItemRepository::setAsideIndexItems(ZItemRepository::DefaultAsideIndexItems);
        ZIndexPass::setWindowRows(0);
        IndexRebuild::TearDown();
    }

    // A library whose pass writes many times a log limit of `limit` bytes
    // (values of several hundred characters), the index reopened with that
    // limit and the index of values by field kept row by row (made aside,
    // it is one transaction of its own, however large). The limit is put
    // back when the answer goes.
    std::shared_ptr<void> libraryPastTheLogLimit(qint64 limit)
    {
        ZItemRepository::setAsideIndexItems(ZItemRepository::DefaultAsideIndexItems);
        repo.reset();
        ZItemRepository::setLogLimitBytes(limit);
        std::shared_ptr<void> restore(
            nullptr, [](void*) { ZItemRepository::setLogLimitBytes(ZItemRepository::DefaultLogLimitBytes); });
        repo = openRepo();
        makeLibrary();
        for (int i = 0; i < 200; ++i) {
            const QString n = QStringLiteral("long%1").arg(i, 3, 10, QLatin1Char('0'));
            ZIndexTest::saveItem(n, n, QString(),
                {{TitleUuid, QVariantList{n + QStringLiteral(" ") + QString(500, QLatin1Char('a' + i % 26))}},
                    {AuthorUuid, QVariantList{QString(300, QLatin1Char('b' + i % 20))}}});
        }
        return restore;
    }

    static constexpr int Added = 20;
    static constexpr int AllItems = Added + 3;

    // Twenty more items; the board places one of them too.
    void addItems()
    {
        for (int i = 0; i < Added; ++i) {
            const QString n = QStringLiteral("item%1").arg(i, 2, 10, QLatin1Char('0'));
            ZIndexTest::saveItem(n, n.toUpper(), QString(),
                {{TitleUuid, QVariantList{n + QStringLiteral(" title")}},
                    {AuthorUuid, QVariantList{QStringLiteral("someone")}}});
        }
    }
    void placeOnTheBoard()
    {
        ZIndexTest::writeEnv(
            QStringLiteral("Shelf"), {QStringLiteral("dune"), QStringLiteral("emma"), QStringLiteral("item05")});
        ZTest::setFileTime(envPath(QStringLiteral("Shelf")), at(1700000000));
    }

    // What a whole item is in any committed state: its row with its values,
    // no value without its row, and no board naming an item it does not
    // place.
    static QString brokenRows(const QSqlDatabase& db)
    {
        const QStringList checks{
            QStringLiteral("SELECT COUNT(*) FROM items i WHERE NOT EXISTS (SELECT 1 FROM item_datags d JOIN "
                           "datag_fields f USING(datag_key) WHERE d.item_key = i.item_key AND f.uid = '%1')")
                .arg(TitleUuid),
            QStringLiteral("SELECT COUNT(*) FROM item_datags WHERE item_key NOT IN (SELECT item_key FROM items)"),
            QStringLiteral("SELECT COUNT(*) FROM environment_items e JOIN items i USING(item_key) WHERE i.filename "
                           "NOT IN ('dune', 'emma', 'item05')"),
            QStringLiteral("SELECT COUNT(*) FROM environment_items WHERE item_key NOT IN (SELECT item_key FROM items)"),
        };
        QStringList broken;
        for (const QString& sql : checks) {
            QSqlQuery query(db);
            if (!query.exec(sql) || !query.next() || query.value(0).toInt() != 0)
                broken.append(sql);
        }
        return broken.join(u'\n');
    }
    static bool hasValuesByFieldIndex(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
                                         "'item_datags_by_field'"))
            && query.next();
    }
    // A reconcile run from the event loop, a step per slice, with a look
    // between the slices at whether a reader finds the index of values by
    // field: how many looks there were, how many found it missing, and
    // whether the pass finished.
    struct IndexLooks
    {
        int looks = 0;
        int withoutIndex = 0;
        bool finished = false;
    };
    IndexLooks reconcileLookingForValuesByFieldIndex()
    {
        IndexLooks seen;
        ZItemRepository reader(ZIndexTest::uniqueConnection());
        if (!reader.openForReading(dbPath))
            return seen;
        ZItemRepository::setSliceBudgetMs(0);
        QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
        if (!repo->startReconcile())
            return seen;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++seen.looks;
            if (!hasValuesByFieldIndex(reader.database()))
                ++seen.withoutIndex;
        });
        ticker.start(0);
        seen.finished = finished.wait(20000);
        ticker.stop();
        return seen;
    }
    // SQLite's own check that every index holds exactly the rows of its
    // table.
    static QString integrity(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() ? query.value(0).toString()
                                                                                    : QStringLiteral("no answer");
    }
    static QSet<QString> names(const QSqlDatabase& db, const QString& sql)
    {
        QSet<QString> found;
        QSqlQuery query(db);
        query.exec(sql);
        while (query.next())
            found.insert(query.value(0).toString());
        return found;
    }
    static int committedItems(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && query.next() ? query.value(0).toInt() : -1;
    }
};

} // namespace

// A reader on another connection, between the slices of a refresh, sees
// the rows arrive a window at a time, each item whole, and the boards'
// rows never pairing a board with an item it does not place; at the end it
// sees every item once.
TEST_F(IndexPassWindows, AnotherConnectionSeesWholeItemsArriveAWindowAtATime)
{
    makeLibrary();
    addItems();
    placeOnTheBoard();
    repo->fullRebuild();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), AllItems);

    ZItemRepository reader(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(reader.openForReading(dbPath));
    ZItemRepository::setSliceBudgetMs(0);
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startFullRebuild());
    QList<int> seen;
    QStringList broken;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int items = committedItems(reader.database());
        if (seen.isEmpty() || seen.last() != items)
            seen.append(items);
        const QString rows = brokenRows(reader.database());
        if (!rows.isEmpty() && !broken.contains(rows))
            broken.append(rows);
    });
    ticker.start(0);
    ASSERT_TRUE(finished.wait(20000));
    ticker.stop();

    EXPECT_TRUE(broken.isEmpty()) << broken.join(QStringLiteral("\n\n")).toStdString();
    // The old rows, then the new ones a window (four items) at a time.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), AllItems);
    const QList<int> windows = seen.mid(1, 3);
    EXPECT_EQ(windows, (QList<int>{4, 8, 12})) << "seen: "
                                               << QStringList([&] {
                                                      QStringList texts;
                                                      for (int n : seen)
                                                          texts.append(QString::number(n));
                                                      return texts;
                                                  }())
                                                      .join(u',')
                                                      .toStdString();
    EXPECT_EQ(committedItems(reader.database()), AllItems);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT filename) FROM items")), AllItems);
    EXPECT_EQ(reader.envsContainingItem(QStringLiteral("item05")), QList<QString>{QStringLiteral("Shelf")});
}

// Searches made on another connection while a first index writes its
// rows, the index of values by field still to be made, find exactly the
// items committed so far, by a whole value as by a piece of one; once the
// pass is done the index is there and holds every row.
TEST_F(IndexPassWindows, SearchesDuringAFirstIndexFindTheItemsCommittedSoFar)
{
    makeLibrary();
    addItems();
    ZItemRepository reader(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(reader.openForReading(dbPath));
    const auto search = [&reader](const QString& op, const QString& text) {
        QHash<QString, QVariant> values{{TitleUuid, QVariantList{text, text, QStringLiteral("single")}}};
        const QVariantList criteria{QVariant(QVariantList{QString(), op, QStringLiteral("books")})};
        const QHash<QString, QVariant> ticks{{TitleUuid, true}};
        const QHash<QString, QVariant> settings{{QStringLiteral("searchCriteria"), criteria},
            {QStringLiteral("searchData"), QVariantList{QVariant(values)}},
            {QStringLiteral("searchDataFiltered"), QVariantList{QVariant(ticks)}}};
        QString error;
        const QJsonArray hits = ZSearchExecutorBase(&reader).findItems(settings, QString(), 1000, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QSet<QString> found;
        for (const QJsonValue& hit : hits)
            found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
        return found;
    };

    ZItemRepository::setSliceBudgetMs(0);
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    int searchedWithoutIndex = 0;
    QStringList wrong;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const QSet<QString> committed = names(reader.database(), QStringLiteral("SELECT filename FROM items"));
        const bool indexed = hasValuesByFieldIndex(reader.database());
        if (!indexed && !committed.isEmpty())
            ++searchedWithoutIndex;
        const QSet<QString> whole = search(QStringLiteral("Equals"), QStringLiteral("item05 title"));
        const QSet<QString> piece = search(QStringLiteral("Contains"), QStringLiteral("title"));
        const QSet<QString> expectedWhole
            = committed.contains(QStringLiteral("item05")) ? QSet<QString>{QStringLiteral("item05")} : QSet<QString>();
        if (whole != expectedWhole || piece != committed) {
            wrong.append(QStringLiteral("%1 committed, %2 whole, %3 pieces, index %4")
                             .arg(committed.size())
                             .arg(whole.size())
                             .arg(piece.size())
                             .arg(indexed));
        }
    });
    ticker.start(0);
    ASSERT_TRUE(finished.wait(20000));
    ticker.stop();

    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    EXPECT_GT(searchedWithoutIndex, 0) << "no search ran while the rows were written without the index";
    EXPECT_TRUE(hasValuesByFieldIndex(reader.database()));
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
    EXPECT_EQ(
        search(QStringLiteral("Equals"), QStringLiteral("item05 title")), QSet<QString>{QStringLiteral("item05")});
    EXPECT_EQ(search(QStringLiteral("Contains"), QStringLiteral("title")).size(), AllItems);
}

// A small library's first index keeps the index of values by field row by
// row: a reader finds it at every moment of the pass, and the searches by
// field give what they give after it.
TEST_F(IndexPassWindows, ASmallLibraryKeepsTheValuesByFieldIndexThroughoutItsFirstIndex)
{
    ZItemRepository::setAsideIndexItems(ZItemRepository::DefaultAsideIndexItems);
    makeLibrary();
    addItems();
    const IndexLooks seen = reconcileLookingForValuesByFieldIndex();
    ASSERT_TRUE(seen.finished);

    EXPECT_GT(seen.looks, 0);
    EXPECT_EQ(seen.withoutIndex, 0);
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_datags d JOIN datag_fields f USING(datag_key) WHERE "
                                   "f.uid = '%1' AND d.value = 'item05 title'")
                        .arg(TitleUuid)),
        1);
    // The plan of a search by field and value reads that index.
    QSqlQuery plan(repo->database());
    ASSERT_TRUE(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT item_key FROM item_datags WHERE datag_key = 1 AND "
                                         "value = 'x'")));
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString();
    EXPECT_TRUE(detail.contains(QLatin1String("item_datags_by_field"))) << detail.toStdString();
}

// A library of some hundreds of items has the index of values by field
// sorted again at the end of its items step, or before the first window the
// pass commits: a reader finds it at every moment of the pass, whether the
// windows come every few items (the index then made from the rows so far)
// or not at all before the step's end, and the rows are those the index
// kept row by row gives.
TEST_F(IndexPassWindows, TheValuesByFieldIndexSortedAtTheStepsEndIsNeverMissingAndHoldsTheSameRows)
{
    struct Case
    {
        const char* name;
        int windowRows; // 0: the windows' age alone, longer than the pass
    };
    const auto valueRows = [this] {
        QStringList rows;
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT i.filename, f.uid, d.value FROM item_datags d JOIN items i USING(item_key) "
                                  "JOIN datag_fields f USING(datag_key) ORDER BY d.rowid"));
        while (query.next())
            rows.append(
                QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()}.join(
                    u'|'));
        return rows;
    };
    ZItemRepository::setAsideIndexItems(ZItemRepository::DefaultAsideIndexItems);
    const std::shared_ptr<void> restore(nullptr, [](void*) {
        ZItemRepository::setSortedIndexItems(ZItemRepository::DefaultSortedIndexItems);
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    });
    makeLibrary();
    addItems();
    // The rows as the index kept row by row writes them.
    ZItemRepository::setSortedIndexItems(AllItems + 1);
    repo->fullRebuild();
    const QStringList rowByRow = valueRows();
    ASSERT_GE(rowByRow.size(), 2 * Added);

    for (const Case& c : {Case{"a window every four items", 4}, Case{"no window before the end", 0}}) {
        SCOPED_TRACE(c.name);
        ZIndexPass::setWindowRows(c.windowRows);
        ZItemRepository::setSortedIndexItems(0);
        // A first index: the file made afresh.
        repo.reset();
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(dbPath + QLatin1String(part));
        repo = openRepo();
        const IndexLooks seen = reconcileLookingForValuesByFieldIndex();
        ASSERT_TRUE(seen.finished);

        EXPECT_GT(seen.looks, 0);
        EXPECT_EQ(seen.withoutIndex, 0);
        EXPECT_TRUE(hasValuesByFieldIndex(repo->database()));
        EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
        EXPECT_EQ(valueRows(), rowByRow);
        QSqlQuery plan(repo->database());
        ASSERT_TRUE(plan.exec(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT item_key FROM item_datags WHERE datag_key = 1 AND value = 'x'")));
        QString detail;
        while (plan.next())
            detail += plan.value(3).toString();
        EXPECT_TRUE(detail.contains(QLatin1String("item_datags_by_field"))) << detail.toStdString();
    }
}

// The pass's log stays near its limit: at the limit the pass commits and
// waits for the checkpoints to copy the log, so that its next window starts
// the log over rather than adding to it, the whole index's worth.
TEST_F(IndexPassWindows, ThePassKeepsItsLogNearItsLimit)
{
    constexpr qint64 Limit = 64 * 1024;
    const std::shared_ptr<void> restore = libraryPastTheLogLimit(Limit);
    const QString log = dbPath + QStringLiteral("-wal");
    qint64 most = 0;
    QObject::connect(repo.get(), &ZItemRepository::progressUpdated, [&] { most = qMax(most, QFileInfo(log).size()); });
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(60000));
    most = qMax(most, QFileInfo(log).size());

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 203);
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
    // A few items' rows written past the limit at most, and a window's.
    EXPECT_LT(most, 6 * Limit);
    EXPECT_GT(
        count(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()")), 4 * Limit)
        << "the pass wrote too little to tell";
}

// While the pass waits at its log's limit for the checkpoints' copy, the
// window's thread sleeps until a round ends (or the wait's bound passes):
// a reader that holds its snapshot keeps the copy from finishing, and the
// wait that gives up is woken once per round, never by looking again and
// again. The pass then goes on to its end.
TEST_F(IndexPassWindows, APassWaitingForItsLogIsWokenByTheRoundsNotByLooking)
{
    constexpr qint64 Limit = 64 * 1024;
    const std::shared_ptr<void> restore = libraryPastTheLogLimit(Limit);
    ZIndexTest::HeldSnapshot held(dbPath);
    ASSERT_TRUE(held.holds());

    const int wakesBefore = ZItemRepository::logWaitWakeUps();
    const int waitsBefore = ZItemRepository::logWaitsBegun();
    const int roundsBefore = repo->checkpointRoundsEnded();
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(60000));
    const int wakes = ZItemRepository::logWaitWakeUps() - wakesBefore;
    const int waits = ZItemRepository::logWaitsBegun() - waitsBefore;
    const int rounds = repo->checkpointRoundsEnded() - roundsBefore;
    ASSERT_TRUE(held.holds()) << "the reader let its snapshot go";
    held.release();

    ASSERT_GE(waits, 1) << "the pass never waited for its log";
    // Each wait is woken by a round's end or by its bound, once.
    EXPECT_LE(wakes, rounds + waits) << waits << " waits over " << rounds << " rounds";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 203);
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
}

// A pass stopped part way leaves whole items committed, and the next start's
// reconcile ends with every item once and every board's rows.
TEST_P(IndexPassWindows, APassStoppedPartWayIsCompletedByTheNextReconcile)
{
    const StopCase& c = GetParam();
    makeLibrary();
    if (c.indexedBefore) {
        // The board places an item the library does not hold yet.
        placeOnTheBoard();
        repo->fullRebuild();
        ASSERT_TRUE(repo->envsContainingItem(QStringLiteral("item05")).isEmpty());
        addItems();
    } else {
        addItems();
        placeOnTheBoard();
    }

    ZItemRepository::setSliceBudgetMs(0);
    QEventLoop loop;
    bool reached = false;
    QObject::connect(repo.get(), &ZItemRepository::progressUpdated, [&](int value, int, const QString& text) {
        if (reached || !text.startsWith(QLatin1String(c.atLabel)) || value != c.atValue)
            return;
        reached = true;
        if (c.how == StopBy::Cancel)
            repo->stopPassItems();
        else
            loop.quit(); // the task in hand is the last to run
    });
    QObject::connect(repo.get(), &ZItemRepository::passFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(repo->startReconcile());
    loop.exec();
    ASSERT_TRUE(reached);
    ASSERT_EQ(repo->isPassActive(), c.how == StopBy::Quit);
    // A cancelled pass still ends its steps: searches find the index whole.
    if (c.how == StopBy::Cancel) {
        EXPECT_TRUE(hasValuesByFieldIndex(repo->database()));
        EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
    }
    repo.reset();

    {
        ZItemRepository left(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(left.openForReading(dbPath));
        EXPECT_EQ(brokenRows(left.database()), QString());
        EXPECT_LE(committedItems(left.database()), AllItems);
    }

    // Opened again, whatever step the pass was stopped in, the index holds
    // all of its indexes, each with exactly the rows left.
    repo = openRepo();
    EXPECT_TRUE(hasValuesByFieldIndex(repo->database()));
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(brokenRows(repo->database()), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), AllItems);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT filename) FROM items")), AllItems);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM environment_names")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT i.filename FROM environment_items JOIN items i USING(item_key)")),
        (QStringList{QStringLiteral("dune"), QStringLiteral("emma"), QStringLiteral("item05")}));
    EXPECT_EQ(integrity(repo->database()), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Stops, IndexPassWindows,
    ::testing::Values(StopCase{"firstIndexCancelledPartWay", false, "Rebuilding items", 10, StopBy::Cancel},
        StopCase{"firstIndexQuitPartWay", false, "Rebuilding items", 10, StopBy::Quit},
        StopCase{"firstIndexQuitBeforeTheBoards", false, "Rebuilding environments", 0, StopBy::Quit},
        StopCase{"newItemsQuitPartWay", true, "Updating index", 10, StopBy::Quit},
        StopCase{"newItemsQuitBeforeTheBoards", true, "Updating environments", 0, StopBy::Quit}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });
