// search_items over a real item index: the text search it builds finds the
// items whose title holds the query, across the library or within a board.
#include "../library/tst_search_fixture.h"
#include "ZMcpHost.h"
#include "ZMcpTestWindows.h"
#include "ZSearchExecutorBase.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject search(const QJsonObject& arguments)
{
    static ZMcpHost host(nullptr);
    QJsonObject answer;
    host.callTool(QStringLiteral("search_items"), arguments, QString(), [&](const QJsonObject& r) { answer = r; });
    return answer;
}

QStringList filenames(const QJsonObject& answer)
{
    QStringList names;
    for (const QJsonValue& row : answer.value(QStringLiteral("structuredContent")).toObject().value("items").toArray())
        names.append(row.toObject().value(QStringLiteral("filename")).toString());
    names.sort();
    return names;
}

TEST(McpSearchItems, FindsTitlesInTheLibraryOrOnTheNamedBoard)
{
    std::unique_ptr<ZItemRepository> repo;
    const ZSearchTest::Library library = ZSearchTest::buildLibrary(repo);
    ZSearchExecutorBase executor(repo.get());
    TestWindows windows;
    TestWindow* window = windows.add(QStringLiteral("Elsewhere"));
    window->executor = &executor;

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

} // namespace
