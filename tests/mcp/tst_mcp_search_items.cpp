// search_items over a real item index: the text search it builds finds the
// items whose title holds the query, across the library or within a board;
// a bridge's search, read on the pool from a connection of its own, answers
// as the window's does, runs beside other bridges' searches and the window
// calls, sees what an index pass under way wrote, and follows an index made
// afresh at the same path.
#include "../library/tst_search_fixture.h"
#include "ZDataRoot.h"
#include "ZIndexFileAlone.h"
#include "ZMcpHost.h"
#include "ZMcpTestWindows.h"
#include "ZMcpWire.h"
#include "ZSearchExecutorBase.h"
#include "ZTextSearchSettings.h"
#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The library's index open in a window of another board, and a host.
class McpSearchItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = ZSearchTest::buildLibrary(repo);
        executor = std::make_unique<ZSearchExecutorBase>(repo.get());
        window = windows.add(QStringLiteral("Elsewhere"));
        window->executor = executor.get();
        host = std::make_unique<ZMcpHost>(nullptr);
    }

    // The answer of the call made directly, as the dock makes it.
    QJsonObject search(const QJsonObject& arguments)
    {
        QJsonObject answer;
        host->callTool(
            QStringLiteral("search_items"), arguments, QString(), [&](const QJsonObject& r) { answer = r; });
        return answer;
    }

    std::unique_ptr<ZItemRepository> repo;
    ZSearchTest::Library library;
    std::unique_ptr<ZSearchExecutorBase> executor;
    TestWindows windows;
    TestWindow* window = nullptr;
    std::unique_ptr<ZMcpHost> host;
};

QStringList filenames(const QJsonObject& answer)
{
    QStringList names;
    for (const QJsonValue& row : answer.value(QStringLiteral("structuredContent")).toObject().value("items").toArray())
        names.append(row.toObject().value(QStringLiteral("filename")).toString());
    names.sort();
    return names;
}

TEST_F(McpSearchItems, FindsTitlesInTheLibraryOrOnTheNamedBoard)
{
    const QJsonObject all = search({{"query", "  dune "}});
    ASSERT_FALSE(all.value("isError").toBool())
        << all.value("content").toArray().first().toObject().value("text").toString().toStdString();
    const QJsonObject answer = all.value("structuredContent").toObject();
    EXPECT_EQ(answer.value("query").toString(), QStringLiteral("dune"));
    EXPECT_EQ(answer.value("environment").toString(), QString());
    EXPECT_EQ(filenames(all), QStringList({"dune", "dune2"})) << "films use another definition";
    const QJsonObject first = answer.value("items").toArray().first().toObject();
    EXPECT_TRUE(first.value("title").toString().startsWith(QStringLiteral("Dune")));
    EXPECT_EQ(first.value("targetType").toString(), QStringLiteral("file"));

    // A saved board no window shows: searched from the last active window, within that board.
    const QStringList shelf = filenames(search({{"query", "e"}, {"env", "Shelf"}, {"limit", 200}}));
    EXPECT_FALSE(shelf.isEmpty());
    for (const QString& name : shelf) {
        const bool placed = std::any_of(library.items.cbegin(), library.items.cend(),
            [&name](const ZSearchTest::PlainItem& item) { return item.filename == name && item.placedInShelf; });
        EXPECT_TRUE(placed) << name.toStdString();
    }
    EXPECT_EQ(search({{"query", "e"}, {"limit", 1}}).value("structuredContent").toObject().value("count").toInt(), 1);
    for (const auto& [limit, problem] : {std::pair{0, "at least 1, got 0"}, std::pair{201, "at most 200, got 201"}}) {
        const QJsonObject refused = search({{"query", "e"}, {"limit", limit}});
        EXPECT_TRUE(refused.value("isError").toBool());
        EXPECT_EQ(refused.value("content").toArray().first().toObject().value("text").toString(),
            QStringLiteral("Invalid arguments for search_items: argument 'limit' must be %1.")
                .arg(QLatin1String(problem)));
    }
}

// The answer a bridge gets: the call goes through the host's connections
// as a wire line, and its reply is read back from the wire.
QJsonObject searchThroughBridge(ZMcpHost& host, const QJsonObject& arguments)
{
    static int id = 0;
    const QJsonObject request{{"wire", ZMcpWire::kWireVersion}, {"id", ++id}, {"op", "callTool"},
        {"name", "search_items"}, {"arguments", arguments}};
    QJsonObject answer;
    bool replied = false;
    ZMcpLineReader reader;
    ZTestHooks::feedMcpHost(host, reader, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n',
        [&](const QByteArray& line) {
            answer = QJsonDocument::fromJson(line).object().value(QStringLiteral("result")).toObject();
            replied = true;
        });
    const QDeadlineTimer deadline(20000);
    while (!replied && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(replied) << "no reply to " << QJsonDocument(arguments).toJson().toStdString();
    return answer;
}

// Feeds one call as a bridge's wire line; its reply lands in `answer`.
void feedCall(ZMcpHost& host, ZMcpLineReader& reader, int id, const char* name, const QJsonObject& arguments,
    std::optional<QJsonObject>& answer)
{
    const QJsonObject request{
        {"wire", ZMcpWire::kWireVersion}, {"id", id}, {"op", "callTool"}, {"name", name}, {"arguments", arguments}};
    ZTestHooks::feedMcpHost(
        host, reader, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', [&answer](const QByteArray& line) {
            answer = QJsonDocument::fromJson(line).object().value(QStringLiteral("result")).toObject();
        });
}

// Where bridge searches wait on their pool threads until the test opens
// it (or 20 s pass), counting how many are inside at once.
struct SearchGate
{
    std::mutex mutex;
    std::condition_variable opened;
    int inside = 0;
    int mostInside = 0;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        mostInside = std::max(mostInside, ++inside);
        opened.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
        --inside;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    int most()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return mostInside;
    }
};

TEST_F(McpSearchItems, BridgesSearchesRunAtOnceAndLeaveTheWindowCallsFree)
{
    // The replies' places outlive the gate's reopening below, which lets
    // every search held there answer.
    ZMcpLineReader reader;
    std::optional<QJsonObject> dune;
    std::optional<QJsonObject> many;
    std::optional<QJsonObject> context;
    // Searches that ran one after another would never be inside the gate
    // two at a time.
    const auto gate = std::make_shared<SearchGate>();
    ZTestHooks::setMcpSearchGate([gate] { gate->pass(); });
    const std::shared_ptr<void> reopen(nullptr, [this, gate](void*) {
        gate->release();
        ZTestHooks::settleMcpHost(*host);
        ZTestHooks::setMcpSearchGate(nullptr);
    });
    const auto waitFor = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };

    // Two searches held at the gate together, and a window call answered
    // while they are.
    feedCall(*host, reader, 1, "search_items", {{"query", "dune"}}, dune);
    feedCall(*host, reader, 2, "search_items", {{"query", "e"}, {"limit", 200}}, many);
    EXPECT_TRUE(waitFor([&gate] { return gate->most() >= 2; }))
        << "the second search did not start while the first ran";
    feedCall(*host, reader, 3, "get_context", {}, context);
    EXPECT_TRUE(waitFor([&] { return context.has_value(); })) << "get_context waited for the searches";
    EXPECT_TRUE(context && context->value("structuredContent").toObject().contains("zelmorVersion"));
    EXPECT_FALSE(dune || many) << "a search passed the gate before it opened";
    gate->release();

    ASSERT_TRUE(waitFor([&] { return dune.has_value() && many.has_value(); }));
    EXPECT_EQ(gate->most(), 2);
    // Run together, each answers as the window's search alone does.
    EXPECT_EQ(*dune, search({{"query", "dune"}}));
    EXPECT_EQ(*many, search({{"query", "e"}, {"limit", 200}}));
    EXPECT_EQ(filenames(*dune), QStringList({"dune", "dune2"}));
    EXPECT_GT(filenames(*many).size(), 2);
}

TEST_F(McpSearchItems, ABridgesSearchAnswersAsTheWindowsDoes)
{
    const QJsonObject cases[] = {
        {{"query", "e"}},
        {{"query", "e"}, {"limit", 3}},
        {{"query", "e"}, {"limit", 200}},
        {{"query", "e"}, {"env", "Shelf"}, {"limit", 200}},
        {{"query", "e"}, {"env", "Shelf.env"}, {"limit", 2}},
        {{"query", "dune"}},
        {{"query", "red"}},
        {{"query", "Ärger"}},
        {{"query", "100%"}},
        {{"query", "snake_case"}},
        {{"query", "o'brien \"q\""}},
        {{"query", "zzqx"}},
        {{"query", "e"}, {"env", "Nowhere"}},
        {{"query", "  "}},
        {{"query", "e"}, {"limit", 0}},
    };
    for (const QJsonObject& arguments : cases) {
        const std::string asked = QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString();
        QJsonObject byWindow;
        host->callTool(QStringLiteral("search_items"), arguments, QString(),
            [&byWindow](const QJsonObject& result) { byWindow = result; });
        EXPECT_EQ(searchThroughBridge(*host, arguments), byWindow) << asked;
    }
    // The cases find something where they should: the comparison above is
    // not one of empty answers.
    QJsonObject limited;
    host->callTool(QStringLiteral("search_items"), {{"query", "e"}, {"limit", 3}}, QString(),
        [&limited](const QJsonObject& result) { limited = result; });
    EXPECT_EQ(limited.value("structuredContent").toObject().value("count").toInt(), 3);
    EXPECT_FALSE(filenames(searchThroughBridge(*host, {{"query", "e"}, {"env", "Shelf"}})).isEmpty());
    EXPECT_EQ(filenames(searchThroughBridge(*host, {{"query", "dune"}})), QStringList({"dune", "dune2"}));
}

TEST_F(McpSearchItems, ABridgesSearchDuringAnIndexPassSeesWhatThePassWrote)
{
    // Enough new items that the pass takes many turns of the event loop,
    // the one a search looks for among the first.
    const auto save = [](const QString& name, const QString& title) {
        ZItem item;
        item.filename = name;
        item.label = title;
        item.targetType = QStringLiteral("file");
        item.datatagFilename = QStringLiteral("standard");
        item.datatagValues.insert(ZSearchTest::TitleUuid, QVariantList{title});
        ASSERT_TRUE(item.saveToDir(libraryFolder(QStringLiteral("itm"))));
    };
    save(QStringLiteral("aaquokka"), QStringLiteral("Quokka lantern"));
    for (int i = 0; i < 300; ++i)
        save(QStringLiteral("filler%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Filler %1").arg(i));
    ZItemRepository::setSliceBudgetMs(0);
    ASSERT_TRUE(repo->startReconcile());
    const auto windowFinds = [this] {
        QString error;
        return !executor->findItems(textSearchSettings(QStringLiteral("quokka"), false, QStringLiteral("standard")),
                            QString(), 5, &error)
                    .isEmpty();
    };
    const QDeadlineTimer deadline(20000);
    while (!windowFinds() && repo->isPassActive() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_TRUE(repo->isPassActive()) << "the pass ended before the search; give it more items";
    ASSERT_TRUE(windowFinds());

    // The pass has not committed: only the window's connection has the row.
    EXPECT_EQ(filenames(searchThroughBridge(*host, {{"query", "quokka"}})), QStringList{"aaquokka"});
    const QDeadlineTimer passEnds(60000);
    while (repo->isPassActive() && !passEnds.hasExpired())
        QCoreApplication::processEvents();
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    ASSERT_FALSE(repo->isPassActive());
    EXPECT_EQ(filenames(searchThroughBridge(*host, {{"query", "quokka"}})), QStringList{"aaquokka"});
    EXPECT_EQ(searchThroughBridge(*host, {{"query", "filler"}, {"limit", 200}})
                  .value("structuredContent")
                  .toObject()
                  .value("count")
                  .toInt(),
        200);
}

// Bridges search on the pool and go; the pool's threads live on, but their
// readers closed with their calls: the window's index, closing after them,
// leaves its file alone in the rollback journal.
TEST_F(McpSearchItems, AfterBridgesSearchedTheIndexClosesAlone)
{
    const int searches = 2 * std::max(4, QThread::idealThreadCount());
    for (int i = 0; i < searches; ++i)
        ASSERT_EQ(filenames(searchThroughBridge(*host, {{"query", "dune"}})), QStringList({"dune", "dune2"}));
    ASSERT_TRUE(QFile::exists(library.dbPath + QStringLiteral("-wal")));

    window->executor = nullptr;
    executor.reset();
    repo.reset();
    EXPECT_TRUE(ZTest::indexFileStandsAlone(library.dbPath));
}

TEST_F(McpSearchItems, ABridgesSearchFollowsAnIndexMadeAfreshAtTheSamePath)
{
    // Every pool thread gets a connection to the first file.
    const int searches = 3 * std::max(4, QThread::idealThreadCount());
    for (int i = 0; i < searches; ++i)
        ASSERT_EQ(filenames(searchThroughBridge(*host, {{"query", "dune"}})), QStringList({"dune", "dune2"}));

    // The window's index goes and another takes its path.
    window->executor = nullptr;
    executor.reset();
    const QString connection = repo->connectionName();
    repo.reset();
    ASSERT_TRUE(QFile::remove(library.dbPath));
    ZIndexTest::clearLibrary();
    ZSearchTest::writeDefinitions();
    ZItem item;
    item.filename = QStringLiteral("wombat");
    item.label = QStringLiteral("Wombat");
    item.targetType = QStringLiteral("file");
    item.datatagFilename = QStringLiteral("standard");
    item.datatagValues.insert(ZSearchTest::TitleUuid, QVariantList{QStringLiteral("Wombat dune")});
    ASSERT_TRUE(item.saveToDir(libraryFolder(QStringLiteral("itm"))));
    repo = std::make_unique<ZItemRepository>(connection);
    ASSERT_TRUE(repo->open(library.dbPath));
    repo->fullRebuild();
    executor = std::make_unique<ZSearchExecutorBase>(repo.get());
    window->executor = executor.get();

    for (int i = 0; i < searches; ++i)
        ASSERT_EQ(filenames(searchThroughBridge(*host, {{"query", "dune"}})), QStringList{"wombat"}) << "search " << i;
}

} // namespace
