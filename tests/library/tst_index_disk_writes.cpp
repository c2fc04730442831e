// How the index's writes reach the disk: the syncer that writes a long
// transaction's pages out from a thread of its own, and the size of the
// background fill's steps.
#include "ZIndexFileSyncer.h"
#include "ZItemRepository.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// SQLite's lock bytes (os_unix.c): a connection with a write transaction
// holds a write lock on the reserved byte, one past the pending byte.
constexpr off_t PendingByte = 0x40000000;
constexpr off_t ReservedByte = PendingByte + 1;

// Whether another process sees a write lock on the reserved byte of
// `path`: POSIX locks are per process, so only a child can ask.
bool anotherProcessSeesTheWriteLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = ReservedByte;
        probe.l_len = 1;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool waitForRounds(const ZIndexFileSyncer& syncer, int rounds)
{
    // Counted in turns, generously: the syncer's interval is a millisecond.
    for (int turn = 0; turn < 20000 && syncer.roundsDone() < rounds; ++turn)
        QThread::msleep(1);
    return syncer.roundsDone() >= rounds;
}

} // namespace

TEST(IndexFileSyncer, SyncingDuringAWriteTransactionKeepsItsLocksAndItCommitsWhole)
{
    const QString dbPath = ZTest::scratchDir(QStringLiteral("syncer")) + QStringLiteral("/zm_db");
    const QString connection = ZIndexTest::uniqueConnection();
    auto repo = std::make_unique<ZItemRepository>(connection);
    ASSERT_TRUE(repo->open(dbPath));
    {
        WriteBatch batch(repo->database());
        ASSERT_TRUE(batch.began());
        QSqlQuery write(repo->database());
        ASSERT_TRUE(write.exec(QStringLiteral("CREATE TABLE held(x)")));
        ASSERT_TRUE(write.exec(QStringLiteral("INSERT INTO held VALUES(1), (2), (3)")));
        ASSERT_TRUE(anotherProcessSeesTheWriteLock(dbPath));
        {
            // The journal exists now, so both files are synced each round.
            ASSERT_TRUE(QFile::exists(dbPath + QStringLiteral("-journal")));
            ZIndexFileSyncer syncer(dbPath, 1);
            ASSERT_TRUE(waitForRounds(syncer, 3));
            EXPECT_TRUE(anotherProcessSeesTheWriteLock(dbPath)) << "a sync gave up the transaction's lock";
        }
        // Nor when the syncer has gone, nor when another one takes the file up.
        EXPECT_TRUE(anotherProcessSeesTheWriteLock(dbPath));
        ZIndexFileSyncer again(dbPath, 1);
        ASSERT_TRUE(waitForRounds(again, 2));
        EXPECT_TRUE(anotherProcessSeesTheWriteLock(dbPath));
    }
    EXPECT_FALSE(anotherProcessSeesTheWriteLock(dbPath));

    // Another connection sees every row the transaction wrote.
    const QString reader = ZIndexTest::uniqueConnection();
    ZItemRepository other(reader);
    ASSERT_TRUE(other.openForReading(dbPath));
    QSqlQuery read(other.database());
    ASSERT_TRUE(read.exec(QStringLiteral("SELECT count(*), sum(x) FROM held")) && read.next());
    EXPECT_EQ(read.value(0).toInt(), 3);
    EXPECT_EQ(read.value(1).toInt(), 6);
}

TEST(IndexFileSyncer, AFileThatIsNotThereIsLeftAlone)
{
    const QString missing = ZTest::scratchDir(QStringLiteral("syncer-missing")) + QStringLiteral("/none");
    {
        ZIndexFileSyncer syncer(missing, 1);
        ASSERT_TRUE(waitForRounds(syncer, 2));
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral("-journal")));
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
