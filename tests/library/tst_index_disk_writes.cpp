// How the index's writes reach the disk: commits on the writer's thread
// only append to the write-ahead log, a worker checkpoints it, other
// programs read and write the file meanwhile, a clean close leaves the file
// whole on its own, a folder where no log can be made keeps the rollback
// journal; and the size of the background fill's steps.
#include "ZIndexCheckpointer.h"
#include "ZIndexFileAlone.h"
#include "ZItemRepository.h"
#include "tst_index_disk_recorder.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

qint64 sizeOf(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}

QString scalar(const QSqlDatabase& db, const QString& text)
{
    QSqlQuery query(db);
    return query.exec(text) && query.next() ? query.value(0).toString() : QStringLiteral("(failed)");
}

QString freshIndex(const QString& hint)
{
    return ZTest::scratchDir(hint) + QStringLiteral("/zm_db");
}

} // namespace

TEST(IndexJournal, CommitsOnTheWritersThreadNeverWaitOnTheDiskAndTheWorkerSyncsThem)
{
    ZIndexTest::DiskRecorder recorder;
    const QString dbPath = freshIndex(QStringLiteral("journal-syncs"));
    auto repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    EXPECT_EQ(scalar(repo->database(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    recorder.clear();
    const std::thread::id writer = std::this_thread::get_id();
    QSqlQuery write(repo->database());
    ASSERT_TRUE(write.exec(QStringLiteral("CREATE TABLE notes(n INTEGER, text TEXT)")));
    // Single edits, each its own transaction.
    for (int n = 0; n < 20; ++n) {
        WriteBatch batch(repo->database());
        ASSERT_TRUE(batch.began());
        ASSERT_TRUE(write.exec(QStringLiteral("INSERT INTO notes VALUES(%1, 'single')").arg(n)));
    }
    // One larger than the page cache, whose pages reach the log before
    // the commit.
    {
        WriteBatch batch(repo->database());
        ASSERT_TRUE(write.exec(QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n "
                                              "< 20000) INSERT INTO notes SELECT n, hex(randomblob(200)) FROM s")));
    }
    // A pass and the fill of the text indexes, on an empty library.
    ZIndexTest::clearLibrary();
    ZIndexTest::saveItem(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    repo->fullRebuild();
    EXPECT_EQ(recorder.on(writer), 0) << "a commit synced on the writer's thread";

    // The worker syncs the log and the file, and once nothing more comes
    // cuts the log back to nothing.
    ASSERT_TRUE(repo->waitForCheckpointRounds(5, 30000));
    EXPECT_GT(recorder.besides(writer), 0);
    EXPECT_EQ(recorder.on(writer), 0);
    EXPECT_EQ(sizeOf(dbPath + QStringLiteral("-wal")), 0);
    EXPECT_EQ(scalar(repo->database(), QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("20021"));
}

TEST(IndexJournal, AnotherProgramWritesAndReadsWhileTheIndexIsOpen)
{
    const QString dbPath = freshIndex(QStringLiteral("journal-other"));
    auto repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    QSqlDatabase db = repo->database();
    QSqlQuery write(db);
    ASSERT_TRUE(write.exec(QStringLiteral("CREATE TABLE marks(k INTEGER PRIMARY KEY, v TEXT)")));
    ASSERT_TRUE(write.exec(QStringLiteral("INSERT INTO marks VALUES(1, 'ours'), (2, 'ours')")));
    // What this connection committed, not yet checkpointed, is what the
    // other program reads.
    EXPECT_EQ(ZIndexTest::sqliteCli(dbPath, QStringLiteral("SELECT group_concat(v) FROM marks;")).trimmed(),
        QStringLiteral("ours,ours"));

    // It writes while a read of ours is under way (a search that has not
    // read all its rows), and the read goes on with what it began with.
    QSqlQuery reading(db);
    reading.setForwardOnly(true);
    ASSERT_TRUE(reading.exec(QStringLiteral("SELECT k, v FROM marks ORDER BY k")));
    ASSERT_TRUE(reading.next());
    const QString other = ZIndexTest::sqliteCli(
        dbPath, QStringLiteral("INSERT OR REPLACE INTO marks VALUES(2, 'theirs'), (3, 'theirs');"));
    ASSERT_FALSE(other.startsWith(QLatin1String("ERROR"))) << other.toStdString();
    ASSERT_TRUE(reading.next());
    EXPECT_EQ(reading.value(1).toString(), QStringLiteral("ours"));
    EXPECT_FALSE(reading.next());
    reading.finish();

    // The next read sees their rows, as does a reader connection.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(v) FROM marks ORDER BY k")),
        QStringLiteral("ours,theirs,theirs"));
    ZItemRepository reader(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(reader.openForReading(dbPath));
    EXPECT_EQ(scalar(reader.database(), QStringLiteral("SELECT count(*) FROM marks WHERE v = 'theirs'")),
        QStringLiteral("2"));
    // And ours go on after theirs.
    ASSERT_TRUE(write.exec(QStringLiteral("INSERT INTO marks VALUES(4, 'ours')")));
    EXPECT_EQ(ZIndexTest::sqliteCli(dbPath, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM marks;"))
                  .split(u'\n', Qt::SkipEmptyParts),
        QStringList({QStringLiteral("ok"), QStringLiteral("4")}));
}

TEST(IndexJournal, ACleanCloseLeavesEveryCommitInTheFileAlone)
{
    const QString dbPath = freshIndex(QStringLiteral("journal-close"));
    {
        ZItemRepository repo(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo.open(dbPath));
        QSqlQuery write(repo.database());
        ASSERT_TRUE(write.exec(QStringLiteral("CREATE TABLE kept(n)")));
        for (int n = 0; n < 50; ++n)
            ASSERT_TRUE(write.exec(QStringLiteral("INSERT INTO kept VALUES(%1)").arg(n)));
        ASSERT_GT(sizeOf(dbPath + QStringLiteral("-wal")), 0);
    }
    EXPECT_LE(sizeOf(dbPath + QStringLiteral("-wal")), 0);
    // A copy of the file alone, as a backup takes it, holds every commit;
    // and the file is back in the rollback journal.
    const QString copy = freshIndex(QStringLiteral("journal-copy"));
    ASSERT_TRUE(QFile::copy(dbPath, copy));
    EXPECT_EQ(ZIndexTest::sqliteCli(copy, QStringLiteral("PRAGMA journal_mode; SELECT count(*), sum(n) FROM kept;"))
                  .split(u'\n', Qt::SkipEmptyParts),
        QStringList({QStringLiteral("delete"), QStringLiteral("50|1225")}));

    // Opened again, it goes on in the log.
    ZItemRepository again(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(again.open(dbPath));
    EXPECT_EQ(scalar(again.database(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(scalar(again.database(), QStringLiteral("SELECT count(*) FROM kept")), QStringLiteral("50"));
}

// Readers open and close on threads of their own at any moment, some for
// one read, some as the thread's reader, while the writer's thread writes
// and commits, and other repositories of the writer's connection and other
// writers' connections to the file come and go: every read sees at least
// what was committed before it began, and once the readers' work is done
// (their threads still there) the writer's close leaves the file alone.
TEST(IndexJournal, ReadersComeAndGoOnTheirOwnThreadsWhileTheWriterCommits)
{
    ZIndexTest::clearLibrary();
    const QString dbPath = freshIndex(QStringLiteral("journal-readers"));
    auto writer = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(writer->open(dbPath));
    const auto countOf = [](const QSqlDatabase& db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT count(*) FROM items")) && query.next() ? query.value(0).toInt() : -1;
    };

    constexpr int Threads = 4;
    std::atomic<int> committed{0};
    std::atomic<bool> writing{true};
    std::atomic<int> stale{0};
    std::atomic<int> reads{0};
    std::atomic<int> readersDone{0};
    std::promise<void> checked;
    const std::shared_future<void> fileChecked = checked.get_future().share();
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            int seen = 0;
            for (int round = 0; writing.load() || round < 20; ++round) {
                const int before = committed.load();
                int count = -1;
                if ((round + t) % 3 == 0) {
                    ZItemRepository own(QStringLiteral("journal_reader_%1_%2").arg(t).arg(round));
                    if (own.openForReading(dbPath))
                        count = countOf(own.database());
                } else {
                    const ZItemRepository::ReaderScope reading;
                    if (ZItemRepository* reader = ZItemRepository::readerOnThisThread(dbPath))
                        count = countOf(reader->database());
                }
                if (count < before || count < seen)
                    ++stale;
                seen = std::max(seen, count);
                ++reads;
            }
            ++readersDone;
            fileChecked.wait();
        });
    }

    for (int n = 0; n < 150; ++n) {
        ZItem item = ZIndexTest::saveItem(QStringLiteral("reader_item_%1").arg(n), QStringLiteral("Item %1").arg(n));
        writer->upsertItem(&item);
        committed = n + 1;
        if (n % 10 == 0) {
            // Another repository of the writer's connection, and another
            // writer's connection with its checkpointer, open and close.
            ZItemRepository same(writer->connectionName());
            ASSERT_TRUE(same.open(dbPath));
            ZItemRepository other(ZIndexTest::uniqueConnection());
            ASSERT_TRUE(other.open(dbPath));
            ZItem second = ZIndexTest::saveItem(QStringLiteral("other_item_%1").arg(n), QStringLiteral("Other"));
            other.upsertItem(&second);
            committed = countOf(writer->database());
        }
    }
    writing = false;
    while (readersDone.load() < Threads)
        std::this_thread::yield();
    EXPECT_EQ(stale.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(countOf(writer->database()), 165);

    writer.reset();
    EXPECT_TRUE(ZTest::indexFileStandsAlone(dbPath));
    checked.set_value();
    for (std::thread& thread : threads)
        thread.join();
}

TEST(IndexJournal, CommitsOfAProgramThatDiedAreReadAtTheNextOpen)
{
    const QString dbPath = freshIndex(QStringLiteral("journal-died"));
    {
        ZItemRepository repo(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo.open(dbPath));
        ASSERT_TRUE(QSqlQuery(repo.database()).exec(QStringLiteral("CREATE TABLE kept(n)")));
    }
    // Another writer in the log commits and is killed before it closes:
    // its log stays behind, never checkpointed.
    const QString died = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; INSERT INTO kept VALUES(1), (2), "
                       "(3);\n.system kill -KILL $PPID\n"));
    ASSERT_TRUE(died.startsWith(QLatin1String("ERROR"))) << "the writer was not killed";
    ASSERT_GT(sizeOf(dbPath + QStringLiteral("-wal")), 0);
    ZItemRepository repo(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo.open(dbPath));
    EXPECT_EQ(scalar(repo.database(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(scalar(repo.database(), QStringLiteral("SELECT sum(n) FROM kept")), QStringLiteral("6"));
}

TEST(IndexJournal, AFolderWhereNoLogCanBeMadeKeepsTheRollbackJournal)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("journal-sealed"));
    const QString dbPath = folder + QStringLiteral("/zm_db");
    {
        ZItemRepository repo(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo.open(dbPath));
        ASSERT_TRUE(QSqlQuery(repo.database()).exec(QStringLiteral("CREATE TABLE kept(n)")));
        ASSERT_TRUE(QSqlQuery(repo.database()).exec(QStringLiteral("INSERT INTO kept VALUES(7)")));
    }
    // No file can be made in the folder, whoever asks (a test may run as
    // the superuser, whom permissions do not stop).
    const auto chattr = [&folder](const char* flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), folder}) == 0;
    };
    if (!chattr("+i"))
        GTEST_SKIP() << "this file system cannot seal a folder";
    struct Unseal
    {
        std::function<void()> run;
        ~Unseal() { run(); }
    } unseal{[&] { chattr("-i"); }};
    ASSERT_FALSE(QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));

    ZItemRepository repo(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo.open(dbPath));
    EXPECT_EQ(scalar(repo.database(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(scalar(repo.database(), QStringLiteral("SELECT n FROM kept")), QStringLiteral("7"));
    EXPECT_FALSE(repo.waitForCheckpointRounds(1, 0)) << "a worker checkpoints a file without a log";
    EXPECT_FALSE(QFile::exists(dbPath + QStringLiteral("-wal")));
}

TEST(IndexJournal, TheCheckpointerLeavesAFileThatIsNotThereAlone)
{
    const QString missing = ZTest::scratchDir(QStringLiteral("checkpointer-missing")) + QStringLiteral("/none");
    {
        ZIndexCheckpointer checkpointer(missing, 1);
        ASSERT_TRUE(checkpointer.waitForRounds(3, 30000));
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral("-wal")));
}

namespace {

// An index of `rows` value rows as a pass leaves them (written, the text
// indexes left to the fill), whose fill commits every slice of one step
// each against a small log limit, so that a few thousand rows make hundreds
// of windows.
class FillLog : public ::testing::Test
{
protected:
    static constexpr qint64 Limit = 256 * 1024;
    static constexpr int Rows = 40000;

    void SetUp() override
    {
        ZItemRepository::setLogLimitBytes(Limit);
        ZItemRepository::setFillWindowMs(0);
        ZItemRepository::setSliceBudgetMs(0);
        dbPath = freshIndex(QStringLiteral("fill-log"));
        {
            ZItemRepository writer(ZIndexTest::uniqueConnection());
            ASSERT_TRUE(writer.open(dbPath));
            ASSERT_TRUE(writer.hasValueTextIndex());
            writer.restartValueTextFill();
            WriteBatch batch(writer.database());
            QSqlQuery write(writer.database());
            ASSERT_TRUE(write.exec(QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                                                  "WHERE n < %1) INSERT INTO item_datags(item_key, datag_key, value) "
                                                  "SELECT n / 10, n % 10, 'word' || (n * 7919 % 5003) || ' ' || "
                                                  "hex(randomblob(12)) FROM s")
                                       .arg(Rows)))
                << write.lastError().text().toStdString();
        }
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(dbPath));
        ASSERT_TRUE(repo->valueTextFillPending());
        QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress, [this] { ++slices; });
        ASSERT_TRUE(reader.openForReading(dbPath));
    }

    void TearDown() override
    {
        ZItemRepository::setLogLimitBytes(ZItemRepository::DefaultLogLimitBytes);
        ZItemRepository::setFillWindowMs(ZItemRepository::DefaultFillWindowMs);
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    }

    // Runs the fill from the event loop to its end, `eachTurn` after every
    // turn; the log's largest size meanwhile.
    qint64 runFill(const std::function<void(int turn)>& eachTurn)
    {
        qint64 most = 0;
        QElapsedTimer clock;
        clock.start();
        for (int turn = 0; repo->valueTextFillPending() && clock.elapsed() < 120000; ++turn) {
            // The fill runs on its own thread: a turn is a moment long.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
            most = qMax(most, sizeOf(wal()));
            eachTurn(turn);
        }
        return most;
    }

    // Whether the text indexes find the rows of a text as the rows hold it,
    // on the writer's connection and on the reader's.
    void expectFound()
    {
        const QString expected = scalar(
            repo->database(), QStringLiteral("SELECT count(*) FROM item_datags WHERE value LIKE 'word4242 %'"));
        ASSERT_NE(expected, QStringLiteral("0"));
        EXPECT_EQ(scalar(reader.database(), found()), expected);
        EXPECT_EQ(scalar(repo->database(), found()), expected);
    }

    static QString found()
    {
        return QStringLiteral("SELECT count(*) FROM item_datags WHERE rowid IN (SELECT rowid & 1099511627775 FROM "
                              "item_value_grams WHERE item_value_grams MATCH 'wor AND ord AND rd4 AND d42 AND 424 AND "
                              "242') AND value LIKE 'word4242 %'");
    }

    QString wal() const { return dbPath + QStringLiteral("-wal"); }

    QString dbPath;
    std::unique_ptr<ZItemRepository> repo;
    ZItemRepository reader{ZIndexTest::uniqueConnection()};
    int slices = 0;
};

} // namespace

// A window that starts while part of the log is not yet in the file
// appends to it, so without a pause the log kept every window the fill
// wrote; with the log past its limit each window waits for the checkpoints
// and writes the log from its start again. Short reads on a reader
// connection meanwhile, as searches make, do not keep it from that.
TEST_F(FillLog, StaysNearItsLimitOverManyWindows)
{
    const qint64 most = runFill([this](int turn) {
        if (turn % 16 == 0)
            scalar(reader.database(), found());
    });
    ASSERT_FALSE(repo->valueTextFillPending()) << "the fill did not end";
    ASSERT_GT(slices, 50) << "too few windows to see the log grow";
    // A window that merges the text indexes' segments writes a few
    // megabytes on its own; the log that kept every window grew to some
    // 200 MB here.
    EXPECT_LE(most, 64 * Limit) << "over " << slices << " windows";
    expectFound();
}

// A reader that stays on one snapshot keeps the log from being copied past
// it: the fill goes on regardless, and once the reader lets go the log is
// copied and cut back.
TEST_F(FillLog, AReaderHoldingASnapshotSlowsNeitherTheFillNorTheLogsReturn)
{
    QSqlQuery held(reader.database());
    held.setForwardOnly(true);
    runFill([&held, this](int turn) {
        if (turn == 20) {
            ASSERT_TRUE(held.exec(QStringLiteral("SELECT rowid FROM item_datags")));
            ASSERT_TRUE(held.next());
        }
    });
    ASSERT_FALSE(repo->valueTextFillPending()) << "the fill did not end";
    ASSERT_TRUE(held.isActive());
    held.finish();
    QElapsedTimer clock;
    clock.start();
    while (sizeOf(wal()) > Limit && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_LE(sizeOf(wal()), Limit);
    expectFound();
}

TEST(IndexFillSteps, AStepKeepsToTheBudgetAtTheRateTheStepsBeforeItHad)
{
    struct Case
    {
        double rowsPerMs;
        int budgetMs;
        int rows;
    };
    const Case cases[] = {
        {0, 30, 256}, // nothing measured yet: a small first step
        {10, 30, 300}, {10, 5, 64}, // never fewer than a step is worth
        {0.01, 30, 64}, {2000, 30, 16384}, // nor more than one slow moment should cost
        {10, 0, 64}, // no budget left still takes a step
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZItemRepository::fillStepRows(c.rowsPerMs, c.budgetMs), c.rows)
            << c.rowsPerMs << " rows/ms, " << c.budgetMs << " ms";
    }
}

TEST(IndexFillSteps, ASlowerStepIsBelievedAtOnceAndAFasterOneHalfway)
{
    // A first step measures the rate.
    EXPECT_DOUBLE_EQ(ZItemRepository::fillRowsPerMs(0, 256, 8), 32);
    // The disk slows down: the very next step fits the budget again.
    const double slowed = ZItemRepository::fillRowsPerMs(32, 960, 300);
    EXPECT_DOUBLE_EQ(slowed, 3.2);
    EXPECT_LE(ZItemRepository::fillStepRows(slowed, 30), 96);
    // It speeds up again: halfway there.
    EXPECT_DOUBLE_EQ(ZItemRepository::fillRowsPerMs(3.2, 96, 3), 17.6);
    // A step too quick to time counts as a millisecond.
    EXPECT_DOUBLE_EQ(ZItemRepository::fillRowsPerMs(0, 500, 0), 500);
}
