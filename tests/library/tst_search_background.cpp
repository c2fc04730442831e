// Searches whose statement runs on a worker's own read connection: the
// window answers meanwhile, the panel says a search is under way, the next
// search, a closed dock, a closed index or the executor's end stops the
// one running, and what the user changed on the board's connection is found.
#include "ZPrompt.h"
#include "ZResultTable.h"
#include "ZSearchExecutor.h"
#include "ZSearchFieldScan.h"
#include "ZSearchPanel.h"
#include "ZTestHooks.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace ZSearchTest;

namespace {

// Holds the worker's searches before they read until released: a search
// waits behind it as behind a long statement. (Another connection's lock
// would not hold a reader back from the index's write-ahead log.)
class IndexLock
{
public:
    explicit IndexLock(const QString&)
        : m_gate(std::make_shared<Gate>())
    {
        ZTestHooks::setSearchWorkerStarting([gate = m_gate] {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait(lock, [&gate] { return gate->open; });
        });
    }
    ~IndexLock() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        ZTestHooks::setSearchWorkerStarting({});
        {
            std::lock_guard<std::mutex> lock(m_gate->mutex);
            m_gate->open = true;
        }
        m_gate->opened.notify_all();
    }

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> m_gate;
    bool m_held = true;
};

// The file names a result window shows, in its order.
QStringList shownNames(QWidget* window)
{
    QStringList names;
    if (auto* table = qobject_cast<QTableView*>(window)) {
        for (int r = 0; r < ZResultTable::rows(table); ++r)
            names.append(ZResultTable::fileName(table, r));
        return names;
    }
    auto* area = qobject_cast<QScrollArea*>(window);
    auto* grid = area ? qobject_cast<QGridLayout*>(area->widget()->layout()) : nullptr;
    for (int row = 1; grid && row < grid->rowCount(); ++row) {
        QLayoutItem* cell = grid->itemAtPosition(row, 2);
        if (cell && cell->widget())
            names.append(cell->widget()->property("itemFilename").toString());
    }
    return names;
}

QHash<QString, QVariant> searchFor(const QString& field, const QString& word, bool grid)
{
    QHash<QString, QVariant> settings
        = settingsOf({Group{{}, "Contains", QStringLiteral("standard"), {{field, single(word)}}, {field}}});
    settings.insert(QStringLiteral("isSearchDisplayTree"), grid);
    settings.insert(QStringLiteral("searchDisplay"), QStringList{TitleUuid, DescriptionUuid});
    return settings;
}

class SearchBackground : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = buildLibrary(repo);
        ZPrompt::setHandler(std::make_unique<ZScriptedPrompt>());
        executor = std::make_unique<ZSearchExecutor>(repo.get());
        executor->setRunsInBackground(true);
    }
    void TearDown() override
    {
        executor.reset();
        ZPrompt::setHandler(nullptr);
        repo.reset();
    }

    // Runs the event loop until the executor has shown its results; false
    // when it did not within a generous while.
    bool waitForResults() const
    {
        QElapsedTimer clock;
        clock.start();
        while (executor->isSearching() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !executor->isSearching();
    }

    std::unique_ptr<ZItemRepository> repo;
    Library library;
    std::unique_ptr<ZSearchExecutor> executor;
};

} // namespace

TEST_F(SearchBackground, FindsTheSameHitsInTheSameOrderAsOnTheIndexesOwnConnection)
{
    struct Case
    {
        QString field;
        const char* word;
    };
    const Case cases[] = {
        {DescriptionUuid, "paint"},
        {TitleUuid, "dune"},
        {KeywordsUuid, "red"},
        {TitleUuid, "nothing at all"},
    };
    QDockWidget dock;
    executor->setSearchDock(&dock);
    for (const Case& c : cases) {
        for (const bool grid : {false, true}) {
            const auto settings = searchFor(c.field, QString::fromUtf8(c.word), grid);
            executor->setRunsInBackground(false);
            executor->executeSearch(settings, QString(), nullptr, nullptr, QString());
            const QStringList wanted = shownNames(executor->resultsWindow());
            executor->setRunsInBackground(true);
            executor->executeSearch(settings, QString(), nullptr, nullptr, QString());
            EXPECT_TRUE(executor->isSearching()) << c.word;
            ASSERT_TRUE(waitForResults()) << c.word;
            EXPECT_EQ(shownNames(executor->resultsWindow()), wanted) << c.word << (grid ? " grid" : " table");
            EXPECT_EQ(dock.widget(), executor->resultsWindow());
        }
    }
}

TEST_F(SearchBackground, TheWindowAnswersWhileItRunsAndTheNextSearchSupersedesIt)
{
    ZSearchPanel panel;
    executor->setSearchPanel(&panel);
    QSignalSpy finished(executor.get(), &ZSearchExecutor::searchFinished);
    IndexLock lock(library.dbPath);
    ASSERT_TRUE(lock.held());

    executor->executeSearch(searchFor(DescriptionUuid, "paint", true), QString(), nullptr, nullptr, QString());
    ASSERT_TRUE(executor->isSearching());
    EXPECT_FALSE(panel.searchingLabel->isHidden());
    EXPECT_EQ(panel.searchingLabel->text(), QStringLiteral("Searching…"));
    // The event loop turns while the statement waits.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    while (ticks < 5 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(executor->isSearching());
    EXPECT_EQ(finished.count(), 0);

    // A second search while the first waits: only the second's hits show.
    executor->executeSearch(searchFor(TitleUuid, "dune", false), QString(), nullptr, nullptr, QString());
    lock.release();
    ASSERT_TRUE(waitForResults());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(finished.count(), 1);
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table) << "the first search's grid was shown";
    QStringList names = shownNames(table);
    names.sort();
    EXPECT_EQ(names, (QStringList{"dune", "dune2"}));
    EXPECT_TRUE(panel.searchingLabel->isHidden());

    // A search on the index's own connection supersedes one on the worker.
    {
        IndexLock again(library.dbPath);
        ASSERT_TRUE(again.held());
        executor->executeSearch(searchFor(DescriptionUuid, "paint", true), QString(), nullptr, nullptr, QString());
        ASSERT_TRUE(executor->isSearching());
    }
    executor->setRunsInBackground(false);
    executor->executeSearch(searchFor(TitleUuid, "odes", false), QString(), nullptr, nullptr, QString());
    EXPECT_FALSE(executor->isSearching());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(finished.count(), 1);
    names = shownNames(executor->resultsWindow());
    names.sort();
    EXPECT_EQ(names, (QStringList{"poem", "poem2"}));
    EXPECT_TRUE(panel.searchingLabel->isHidden());
}

TEST_F(SearchBackground, AClosedDockAClosedIndexOrTheExecutorsEndStopsItSafely)
{
    enum Stop { CloseDock, CloseIndex, EndExecutor };
    for (const Stop stop : {CloseDock, CloseIndex, EndExecutor}) {
        SCOPED_TRACE(int(stop));
        QDockWidget dock;
        dock.show();
        auto* before = new QLabel(QStringLiteral("before"));
        dock.setWidget(before);
        auto own = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(own->open(library.dbPath));
        auto searching = std::make_unique<ZSearchExecutor>(own.get());
        searching->setRunsInBackground(true);
        searching->setSearchDock(&dock);
        QSignalSpy finished(searching.get(), &ZSearchExecutor::searchFinished);
        {
            IndexLock lock(library.dbPath);
            ASSERT_TRUE(lock.held());
            searching->executeSearch(searchFor(TitleUuid, "dune", false), QString(), nullptr, nullptr, QString());
            ASSERT_TRUE(searching->isSearching());
            switch (stop) {
            case CloseDock:
                dock.close();
                EXPECT_FALSE(searching->isSearching());
                break;
            case CloseIndex:
                own.reset();
                EXPECT_FALSE(searching->isSearching());
                break;
            case EndExecutor:
                searching.reset();
                break;
            }
        }
        // The worker goes on to its end; nothing it found is shown.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(dock.widget(), before);
    }
    // The worker is free for the next search.
    executor->executeSearch(searchFor(TitleUuid, "dune", false), QString(), nullptr, nullptr, QString());
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(shownNames(executor->resultsWindow()).size(), 2);
}

TEST_F(SearchBackground, AnEditSavedWhileTheFillRunsAndOneNotYetCommittedAreFound)
{
    QDockWidget dock;
    executor->setSearchDock(&dock);
    // The background fill of the text indexes writes on a thread and a
    // connection of its own; an edit saved meanwhile goes in beside it.
    ZItemRepository::setSliceBudgetMs(0);
    repo->restartValueTextFill();
    // Opened again on the same connection, the index goes on with the fill.
    ZItemRepository filling(repo->connectionName());
    ASSERT_TRUE(filling.open(library.dbPath));
    QCoreApplication::processEvents();
    ZItem added = titledItem(QStringLiteral("quokka"), QStringLiteral("Fresh Quokka"), QStringLiteral("standard"));
    ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
    repo->upsertItem(&added);
    EXPECT_TRUE(repo->commitForReaders()) << "the window's connection holds no transaction of the fill";
    executor->executeSearch(searchFor(TitleUuid, "quokka", false), QString(), nullptr, nullptr, QString());
    // The search goes to the worker, which reads what is committed.
    EXPECT_TRUE(executor->isSearching());
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(shownNames(executor->resultsWindow()), QStringList{"quokka"});

    // A transaction the executor cannot commit (a rebuild's): the search
    // runs on the board's connection and sees the rows written in it.
    EXPECT_TRUE(repo->commitForReaders());
    {
        WriteBatch pass(repo->database());
        ASSERT_TRUE(pass.began());
        EXPECT_FALSE(repo->commitForReaders()) << "a transaction not the connection's own stays open";
        ZItem other = titledItem(QStringLiteral("wombat"), QStringLiteral("Wombat Quokka"), QStringLiteral("standard"));
        repo->upsertItem(&other);
        executor->executeSearch(searchFor(TitleUuid, "quokka", false), QString(), nullptr, nullptr, QString());
        EXPECT_FALSE(executor->isSearching());
        QStringList names = shownNames(executor->resultsWindow());
        names.sort();
        EXPECT_EQ(names, (QStringList{"quokka", "wombat"}));
        pass.rollback();
    }
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
}

// While the text indexes are filled, the rows above the fill's mark are
// read beside what the indexes name, and the value's own test decides: a
// search then finds exactly the items holding the text, in any field,
// through the trigram index, the pair index or the scan alike.
TEST_F(SearchBackground, ASearchDuringTheFillFindsExactlyTheItemsHoldingTheText)
{
    struct Case
    {
        QString field;
        const char* word;
        QStringList names;
    };
    const QList<Case> cases{
        {TitleUuid, "Dune", {"dune", "dune2"}},
        {DescriptionUuid, "planet", {"dune"}},
        {DescriptionUuid, "Sequel", {"dune2"}},
        {DescriptionUuid, "No", {"slash2", "umlaut", "under2"}},
        {DescriptionUuid, "quince", {}},
    };
    QSqlQuery rows(repo->database());
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT max(rowid) FROM item_datags")) && rows.next());
    const qint64 last = rows.value(0).toLongLong();
    rows.finish();
    // No row entered yet, and half of them.
    for (const qint64 upto : {qint64(0), last / 2}) {
        QSqlQuery mark(repo->database());
        ASSERT_TRUE(
            mark.exec(QStringLiteral("INSERT OR REPLACE INTO value_text_fill(id, upto) VALUES(1, %1)").arg(upto)))
            << mark.lastError().text().toStdString();
        ASSERT_TRUE(repo->commitForReaders());
        for (const Case& c : cases) {
            executor->executeSearch(
                searchFor(c.field, QString::fromUtf8(c.word), false), QString(), nullptr, nullptr, QString());
            ASSERT_TRUE(waitForResults());
            QStringList names = shownNames(executor->resultsWindow());
            names.sort();
            EXPECT_EQ(names, c.names) << c.word << " with the fill at row " << upto;
        }
    }
    QSqlQuery(repo->database()).exec(QStringLiteral("DELETE FROM value_text_fill"));
    ASSERT_TRUE(repo->commitForReaders());
}

TEST_F(SearchBackground, TheResultsTabFollowsTheUsersLastClick)
{
    ZSearchPanel panel;
    executor->setSearchPanel(&panel);
    panel.resize(600, 400);
    panel.show();
    panel.setBuilderVisible(true);
    QTabBar* bar = panel.tabs->tabBar();
    const auto click = [bar](int tab) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center()); };
    ASSERT_EQ(panel.tabs->currentIndex(), panel.criteriaTab);

    // Search, and back to the criteria while it runs: the results arrive
    // behind them.
    {
        IndexLock lock(library.dbPath);
        ASSERT_TRUE(lock.held());
        executor->executeSearch(searchFor(TitleUuid, "dune", false), QString(), nullptr, nullptr, QString());
        EXPECT_EQ(panel.tabs->currentIndex(), 0);
        click(panel.criteriaTab);
        EXPECT_EQ(panel.tabs->currentIndex(), panel.criteriaTab);
    }
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(panel.tabs->currentIndex(), panel.criteriaTab);
    EXPECT_EQ(shownNames(executor->resultsWindow()).size(), 2);

    // Search, then a click on Results at once: it comes forward and stays.
    {
        IndexLock lock(library.dbPath);
        executor->executeSearch(searchFor(TitleUuid, "odes", false), QString(), nullptr, nullptr, QString());
        click(panel.criteriaTab);
        click(0);
        EXPECT_EQ(panel.tabs->currentIndex(), 0);
    }
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(panel.tabs->currentIndex(), 0);

    // A search left alone brings its results forward.
    click(panel.criteriaTab);
    executor->executeSearch(searchFor(TitleUuid, "dune", false), QString(), nullptr, nullptr, QString());
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
}

// The search is prepared on the worker too: one that cannot run returns at
// once and warns when the worker has prepared it, showing nothing.
TEST_F(SearchBackground, ASearchThatCannotRunWarnsOnceTheWorkerHasPreparedIt)
{
    auto scripted = std::make_unique<ZScriptedPrompt>();
    ZScriptedPrompt* prompt = scripted.get();
    ZPrompt::setHandler(std::move(scripted));
    ZSearchPanel panel;
    executor->setSearchPanel(&panel);
    QHash<QString, QVariant> scoped = searchFor(TitleUuid, "dune", false);
    scoped.insert(QStringLiteral("searchLimitScope"), true);
    QHash<QString, QVariant> damaged = searchFor(TitleUuid, "dune", false);
    damaged.remove(QStringLiteral("searchData"));
    struct Case
    {
        QHash<QString, QVariant> settings;
        QString environment;
        QString warning;
    };
    const Case cases[] = {
        {scoped, QStringLiteral("/somewhere/Untitled.env"), QStringLiteral("Search Error")},
        {damaged, library.shelfPath, QStringLiteral("Search Criteria Damaged")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        prompt->asked.clear();
        executor->executeSearch(c.settings, c.environment, nullptr, nullptr, QString());
        EXPECT_TRUE(executor->isSearching());
        EXPECT_TRUE(prompt->asked.isEmpty());
        ASSERT_TRUE(waitForResults());
        ASSERT_EQ(prompt->asked.size(), 1);
        EXPECT_EQ(prompt->asked.first().title, c.warning);
        EXPECT_EQ(executor->resultsWindow(), nullptr);
        EXPECT_TRUE(panel.searchingLabel->isHidden());
    }
    // The same settings with their data run on the worker as before.
    executor->executeSearch(searchFor(TitleUuid, "dune", false), library.shelfPath, nullptr, nullptr, QString());
    ASSERT_TRUE(waitForResults());
    QStringList names = shownNames(executor->resultsWindow());
    names.sort();
    EXPECT_EQ(names, (QStringList{"dune", "dune2"}));
}

// After searches on the worker, among them a "does not contain" walked in
// parts on connections of their own, the readers close before the index's
// connection does: the file is left whole in the rollback journal, with no
// log or shared memory beside it.
TEST_F(SearchBackground, ACleanCloseAfterSearchingLeavesTheFileInTheRollbackJournal)
{
    const qint64 usual = ZSearchFieldScan::setScanFromRows(1);
    QHash<QString, QVariant> lacking = settingsOf(
        {Group{{}, "Does not contain", QStringLiteral("standard"), {{TitleUuid, single("needle")}}, {TitleUuid}}});
    lacking.insert(QStringLiteral("searchDisplay"), QStringList{TitleUuid});
    for (const auto& settings :
        {searchFor(TitleUuid, "dune", false), searchFor(DescriptionUuid, "paint", true), lacking}) {
        executor->executeSearch(settings, QString(), nullptr, nullptr, QString());
        ASSERT_TRUE(waitForResults());
        EXPECT_FALSE(shownNames(executor->resultsWindow()).isEmpty());
    }
    // The synchronous path walks the field in parts too.
    executor->setRunsInBackground(false);
    executor->executeSearch(lacking, QString(), nullptr, nullptr, QString());
    ZSearchFieldScan::setScanFromRows(usual);
    ASSERT_TRUE(QFile::exists(library.dbPath + QStringLiteral("-wal")));

    executor->closeReaders();
    executor.reset();
    repo.reset();
    EXPECT_FALSE(QFile::exists(library.dbPath + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(library.dbPath + QStringLiteral("-shm")));
    EXPECT_EQ(ZIndexTest::sqliteCli(library.dbPath, QStringLiteral("PRAGMA journal_mode;")).trimmed(),
        QStringLiteral("delete"));
}
