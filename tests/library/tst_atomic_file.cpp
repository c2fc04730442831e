/*
 * Drives writeFileAtomically on real files in a scratch folder, with hooks taking over two of its
 * steps: one records the pauses it asks for, the other replaces the commit of its QSaveFile so
 * that a test can make it fail. The single-write tests check the result, the error text, the
 * pauses and what is left on disk. The last two put writes under numbered ZCommitOrder turns,
 * which decide when a filled file is put in place and whether it may be.
 */
#include "ZAtomicFile.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QSaveFile>
#include <QSemaphore>

#include <thread>
#include <vector>

namespace {

class AtomicWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = ZTest::scratchDir(QStringLiteral("atomic"));
        path = dir + QStringLiteral("/target.bin");
        ZTestHooks::setSleeper([this](int ms) { sleeps.append(ms); });
    }
    void TearDown() override
    {
        // The hooks outlive the fixture, and their lambdas refer to it or to a test's locals, so
        // neither may stay set for the next test.
        ZTestHooks::setSleeper(nullptr);
        ZTestHooks::setAtomicCommitStep(nullptr);
    }

    QString dir;
    QString path;
    QList<int> sleeps;
};

// The bytes are captured by value, so each attempt can run the writer again with the same content.
// A short write counts as a failure.
auto writes(const QByteArray& bytes, int* calls = nullptr)
{
    return [bytes, calls](QIODevice* device) {
        if (calls)
            ++*calls;
        return device->write(bytes) == bytes.size();
    };
}

} // namespace

TEST_F(AtomicWrite, WritesANewFile)
{
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, writes("hello"), &error)) << error.toStdString();
    EXPECT_EQ(ZTest::readAll(path), QByteArray("hello"));
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(AtomicWrite, WriterFailureLeavesTheOldFileByteIdentical)
{
    ASSERT_TRUE(ZTest::writeAll(path, "original"));
    QString error;
    EXPECT_FALSE(writeFileAtomically(
        path,
        [](QIODevice* d) {
            d->write("partial");
            return false;
        },
        &error));
    EXPECT_EQ(error, QStringLiteral("stream error"));
    EXPECT_EQ(ZTest::readAll(path), QByteArray("original"));
    // A writer that reports failure is not tried again: no pause was asked for.
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(AtomicWrite, MissingFolderFailsAtOnceWithTheSystemError)
{
    QString error;
    EXPECT_FALSE(writeFileAtomically(dir + QStringLiteral("/missing/x.bin"), writes("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, QStringLiteral("stream error"));
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(AtomicWrite, CommitFailingThreeTimesThenSucceedingSleepsAndRerunsTheWriter)
{
    int commits = 0;
    ZTestHooks::setAtomicCommitStep([&commits](QSaveFile& f) {
        // Commits 1 to 3 fail and the fourth goes through, so the writer runs four times with
        // three pauses between. A cancelled save file discards what it holds, which is why every
        // attempt has to fill a new one.
        if (++commits <= 3) {
            f.cancelWriting();
            return false;
        }
        return ZTestHooks::defaultAtomicCommitStep(f);
    });
    ASSERT_TRUE(ZTest::writeAll(path, "original"));
    int writerCalls = 0;
    EXPECT_TRUE(writeFileAtomically(path, writes("fresh", &writerCalls)));
    EXPECT_EQ(writerCalls, 4);
    EXPECT_EQ(sleeps, (QList<int>{25, 50, 100}));
    EXPECT_EQ(ZTest::readAll(path), QByteArray("fresh"));
}

TEST_F(AtomicWrite, CommitThatKeepsFailingGivesUpAfterSixAttemptsKeepingTheOldFile)
{
    ZTestHooks::setAtomicCommitStep([](QSaveFile& f) {
        f.cancelWriting();
        return false;
    });
    ASSERT_TRUE(ZTest::writeAll(path, "original"));
    int writerCalls = 0;
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, writes("fresh", &writerCalls), &error));
    EXPECT_EQ(writerCalls, 6);
    // Five pauses for six attempts, doubling from 25 ms to 775 ms in all; none follows the last
    // failure.
    EXPECT_EQ(sleeps, (QList<int>{25, 50, 100, 200, 400}));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ZTest::readAll(path), QByteArray("original"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("target.bin")})
        << "no save files left behind";
}

TEST_F(AtomicWrite, WritesOfACommitOrderArePutInPlaceInNumberOrderWhateverThreadWritesFirst)
{
    QStringList committed;
    QMutex committedMutex;
    ZTestHooks::setAtomicCommitStep([&](QSaveFile& file) {
        // The lock is held across the real commit too, so the list has the order in which the
        // files were put in place.
        const QMutexLocker lock(&committedMutex);
        committed.append(QFileInfo(file.fileName()).fileName());
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    ZCommitOrder order;
    QSemaphore filled;
    const auto writeNumber = [&](int number) {
        ZCommitOrder::Turn turn(order, number, 1);
        // Number 3 is never written: its turn gives it up.
        if (number == 3)
            return;
        EXPECT_TRUE(writeFileAtomically(dir + QStringLiteral("/%1.bin").arg(number), [&](QIODevice* device) {
            filled.release();
            return device->write("x") == 1;
        }));
    };
    std::vector<std::thread> threads;
    for (int number = 5; number >= 1; --number)
        threads.emplace_back(writeNumber, number);
    // Every later write has its save file filled before the first one starts.
    filled.acquire(4);
    // Only 1, 2, 4 and 5 release the semaphore. They must fill their files before waiting for
    // their turn: if they waited first, the acquire would never return, as number 0 starts only
    // after it.
    threads.emplace_back(writeNumber, 0);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(committed.join(QLatin1Char(' ')).toStdString(), "0.bin 1.bin 2.bin 4.bin 5.bin");
}

TEST_F(AtomicWrite, AWriteThatDependsOnAnotherIsNotMadeWhenThatOneFailed)
{
    ASSERT_TRUE(writeFileAtomically(path, writes("old")));
    ZCommitOrder order;
    {
        ZCommitOrder::Turn turn(order, 0, 1);
        EXPECT_FALSE(writeFileAtomically(dir + QStringLiteral("/text.md"), [](QIODevice*) { return false; }));
    }
    {
        ZCommitOrder::Turn turn(order, 1, 1);
        // Write 0 failed in its writer, so this one is refused although its own writer would
        // succeed.
        turn.requirePutInPlace(0);
        EXPECT_FALSE(writeFileAtomically(path, writes("new")));
    }
    EXPECT_EQ(ZTest::readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("target.bin")});
}
