// A large board's membership rows written a step at a time: through a pass,
// after a save, with the window's own edits in between, and a pass closed
// part way.
#include "ZItem.h"
#include "ZItemRepository.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString TitleUuid = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");

// Enough placements for several steps of the rows, few enough to write fast.
constexpr int Items = 1100;

QString itemName(int i)
{
    return QStringLiteral("i%1").arg(i, 4, 10, QLatin1Char('0'));
}

class EnvironmentRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        // One task a slice: the turns between the steps are there to see.
        ZItemRepository::setSliceBudgetMs(0);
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

    // Items i0000.. and "loose", which no board places, indexed with the
    // board "Big" placing i0000 alone; then Big is written again placing
    // every item (some twice), newer than the index knows it.
    void makeLibrary()
    {
        ZIndexTest::writeDefinition(
            QStringLiteral("books.dtg"), {ZIndexTest::Field{TitleUuid, QStringLiteral("Title")}});
        for (int i = 0; i < Items; ++i)
            ZIndexTest::saveItem(itemName(i), itemName(i));
        ZIndexTest::saveItem(QStringLiteral("loose"), QStringLiteral("loose"));
        bigPath = ZIndexTest::writeEnv(QStringLiteral("Big"), {itemName(0)});
        ASSERT_TRUE(ZTest::setFileTime(bigPath, QDateTime::fromSecsSinceEpoch(1700000000)));
        repo->fullRebuild();
        ASSERT_EQ(members(), QSet<QString>{itemName(0)});
        QStringList placements;
        for (int i = 0; i < Items; ++i) {
            placements.append(itemName(i));
            all.insert(itemName(i));
        }
        placements.append(itemName(7));
        bigPath = ZIndexTest::writeEnv(QStringLiteral("Big"), placements);
        ASSERT_TRUE(ZTest::setFileTime(bigPath, QDateTime::fromSecsSinceEpoch(1700000100)));
    }

    QSet<QString> members() const
    {
        QSet<QString> names;
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT i.filename FROM environment_items ei JOIN items i USING(item_key) JOIN "
                                  "environment_names n USING(env_key) WHERE n.env_name='Big'"));
        while (query.next())
            names.insert(query.value(0).toString());
        return names;
    }
    qint64 bigTime() const
    {
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT last_modified FROM environment_names WHERE env_name='Big'"));
        return query.next() ? query.value(0).toLongLong() : -2;
    }

    // Turns the event loop until `done` holds, calling `turn` on each turn
    // the loop gets (a zero timer); false when it never held.
    static bool turnUntil(const std::function<bool()>& done, const std::function<void()>& turn = {})
    {
        QTimer ticker;
        if (turn)
            QObject::connect(&ticker, &QTimer::timeout, turn);
        ticker.start(0);
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    QString dbPath;
    QString connection;
    QString bigPath;
    QSet<QString> all;
    std::unique_ptr<ZItemRepository> repo;
};

} // namespace

TEST_F(EnvironmentRows, APassWritesALargeBoardsRowsOverSeveralTurns)
{
    makeLibrary();
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    // Each count of the board's rows that the loop saw between the first
    // row and the last: the rows arrived while the window turned.
    QSet<int> partial;
    ASSERT_TRUE(turnUntil([&] { return finished.count() > 0; },
        [&] {
            const int n = int(members().size());
            if (n > 1 && n < Items)
                partial.insert(n);
        }));
    EXPECT_GE(partial.size(), 2);
    EXPECT_EQ(members(), all);
    EXPECT_EQ(bigTime(), 1700000100);
    EXPECT_EQ(repo->pendingEnvironmentRows(), 0);
}

// What the window placed or removed between two steps stands: a row the
// board's file still names is not written back, a row it does not name is
// not taken away.
TEST_F(EnvironmentRows, TheWindowsEditsBetweenStepsStand)
{
    makeLibrary();
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    QString written;
    QString waiting;
    ASSERT_TRUE(turnUntil([&] { return finished.count() > 0; },
        [&] {
            if (!written.isEmpty())
                return;
            const QSet<QString> now = members();
            if (now.size() <= 1 || now.size() >= Items / 2)
                return;
            for (const QString& name : now) {
                if (name != itemName(0)) {
                    written = name;
                    break;
                }
            }
            for (const QString& name : std::as_const(all)) {
                if (!now.contains(name)) {
                    waiting = name;
                    break;
                }
            }
            repo->removeItemFromEnv(written, bigPath);
            repo->removeItemFromEnv(waiting, bigPath);
            repo->addItemToEnv(QStringLiteral("loose"), bigPath);
        }));
    ASSERT_FALSE(written.isEmpty()) << "the rows arrived in one turn";
    QSet<QString> expected = all;
    expected.remove(written);
    expected.remove(waiting);
    expected.insert(QStringLiteral("loose"));
    EXPECT_EQ(members(), expected);

    // Saved again without the two and with "loose", a step at a time too.
    repo->recordEnvironmentItemsLater(bigPath, expected);
    ASSERT_TRUE(turnUntil([&] { return repo->pendingEnvironmentRows() == 0; }));
    EXPECT_EQ(members(), expected);
}

TEST_F(EnvironmentRows, APassClosedPartWayLeavesTheBoardToTheNextOne)
{
    makeLibrary();
    ASSERT_TRUE(repo->startReconcile());
    // Closed on the turn that sees the rows part written.
    ASSERT_TRUE(turnUntil([&] { return !repo; },
        [&] {
            const qsizetype n = repo ? members().size() : 0;
            if (n > 1 && n < Items)
                repo.reset();
        }));

    repo = openRepo();
    // Given up before its end: the board is not marked as read.
    EXPECT_NE(bigTime(), 1700000100);
    repo->reconcile();
    EXPECT_EQ(members(), all);
    EXPECT_EQ(bigTime(), 1700000100);
}

// The list of unused items, and the removal that follows it, wait for no
// turn of the loop: they finish the rows still on their way first.
TEST_F(EnvironmentRows, UnusedItemsNeverIncludeWhatABoardPlacesWhileItsRowsAreOnTheirWay)
{
    makeLibrary();
    QSignalSpy finished(repo.get(), &ZItemRepository::passFinished);
    ASSERT_TRUE(repo->startReconcile());
    // Asked on the turn that sees the rows part written.
    QList<QString> unused{QStringLiteral("not asked")};
    int pendingAfter = -1;
    ASSERT_TRUE(turnUntil([&] { return finished.count() > 0; },
        [&] {
            const qsizetype n = members().size();
            if (pendingAfter < 0 && n > 1 && n < Items && repo->pendingEnvironmentRows() > 0) {
                unused = repo->unusedItemFilenames();
                pendingAfter = repo->pendingEnvironmentRows();
            }
        }));
    EXPECT_EQ(unused, QList<QString>{QStringLiteral("loose")});
    EXPECT_EQ(pendingAfter, 0);
    EXPECT_EQ(members(), all);

    // A save of a new board: every name is new to it.
    const QString fresh = ZIndexTest::writeEnv(QStringLiteral("Fresh"), {QStringLiteral("loose")});
    repo->recordEnvironmentItemsLater(fresh, {QStringLiteral("loose")});
    QList<QString> everything(all.cbegin(), all.cend());
    everything.append(QStringLiteral("loose"));
    // None of Big's rows are in the index yet (as for a board saved under
    // a new name), those of its save still on their way.
    repo->recordEnvironmentItemsLater(bigPath, all);
    QSqlQuery(repo->database()).exec(QStringLiteral("DELETE FROM environment_items"));
    const ZItemRepository::Removal removal = repo->deleteUnusedItems(everything);
    EXPECT_TRUE(removal.removedItems.isEmpty()) << removal.removedItems.join(u',').toStdString();
    EXPECT_TRUE(QFile::exists(ZIndexTest::itemPath(itemName(3))));
    EXPECT_EQ(repo->envsContainingItem(QStringLiteral("loose")), QList<QString>{QStringLiteral("Fresh")});
}

// A save's rows come a step at a time; a later save of the board stands
// over an earlier one still on its way.
TEST_F(EnvironmentRows, ASaveWritesItsRowsOverSeveralTurnsAndTheLastSaveStands)
{
    makeLibrary();
    repo->reconcile();
    ASSERT_EQ(members(), all);
    QSet<QString> half;
    for (int i = 0; i < Items; i += 2)
        half.insert(itemName(i));
    half.insert(QStringLiteral("loose"));

    QSet<QString> none;
    repo->recordEnvironmentItemsLater(bigPath, none);
    repo->recordEnvironmentItemsLater(bigPath, half);
    EXPECT_EQ(repo->pendingEnvironmentRows(), 1);
    EXPECT_EQ(members(), all) << "the rows change from the event loop";
    QSet<int> partial;
    ASSERT_TRUE(turnUntil([&] { return repo->pendingEnvironmentRows() == 0; },
        [&] {
            const int n = int(members().size());
            if (n < Items && n != half.size())
                partial.insert(n);
        }));
    EXPECT_GE(partial.size(), 2);
    EXPECT_EQ(members(), half);
}
