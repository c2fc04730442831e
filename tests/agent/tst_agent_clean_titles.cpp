#include "ZAgentDispatcher.h"
#include "ZAgentResultModel.h"
#include "ZAtomicFile.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_agent_fixtures.h"
#include "tst_meta_http.h"

#include <QSaveFile>

#include <gtest/gtest.h>

using namespace AgentTest;
using MetaTest::LoopbackHttp;
using MetaTest::reply;

namespace {

QByteArray summary(const QString& title)
{
    return QJsonDocument(QJsonObject{{"type", "standard"}, {"title", title}, {"extract", title + " is a thing."}})
        .toJson(QJsonDocument::Compact);
}

class CleanTitles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Wikidata,
                 ZServiceHosts::OpenLibrary, ZServiceHosts::TmdbApi, ZServiceHosts::Itunes})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
        ZTestHooks::setTimeScale(0.0);
        // Only the page summaries answer; searches find nothing.
        server.setRoute("/api/rest_v1/page/summary/Dune", {reply(200, summary("Dune (novel)"))});
        server.setRoute("/api/rest_v1/page/summary/Alien", {reply(200, summary("Alien (film)"))});
        server.setRoute("/api/rest_v1/page/summary/Heat", {reply(200, summary("Heat"))});
        server.setRoute("/api/rest_v1/page/summary/Jaws", {reply(200, summary("Jaws (film)"))});
        server.setRoute("/api/rest_v1/page/summary/Solaris", {reply(200, summary("Cooking"))});
        for (const char* title : {"Dune", "Alien", "Heat", "Jaws", "Solaris", "Untitled"}) {
            ItemFields fields;
            fields.name = QString::fromLatin1(title).toLower();
            fields.title = QString::fromLatin1(title);
            ASSERT_TRUE(writeItem(fields));
        }
    }
    void TearDown() override
    {
        ZTestHooks::setAtomicCommitStep(nullptr);
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }

    static QJsonObject entry(const QString& name, const QString& title)
    {
        return QJsonObject{{"filename", name}, {"datatagValues", QJsonObject{{Title, title}}}};
    }
    static QJsonObject context(const QJsonArray& items) { return QJsonObject{{"items", items}}; }
    static QString titleOf(const QString& name)
    {
        return ZItemJsonApi::loadItem(name, false).value("datatagValues").toObject().value(Title).toString();
    }
    int summaryRequests() const
    {
        int n = 0;
        for (const QString& t : server.targets())
            n += t.contains("/page/summary/");
        return n;
    }
    static QJsonObject run(const QJsonObject& context, const QJsonValue& format = QJsonValue::Undefined,
        ZAgentRunProgress* progress = nullptr)
    {
        QJsonObject command{{"verb", "cleanTitles"}};
        if (!format.isUndefined())
            command.insert("titleFormat", format);
        return ZAgentDispatcher::executeOne(command, context, progress);
    }

    LoopbackHttp server;
};

} // namespace

TEST_F(CleanTitles, FullAndBareFormats)
{
    const QJsonArray items{entry("dune", "Dune"), entry("untitled", "UNTITLED"), entry("x", "New Item"),
        entry("", "Heat"), entry("solaris", "Solaris"), entry("heat", " Heat ")};
    const QJsonObject full = run(context(items), 7);
    EXPECT_EQ(full.value("status").toString(), "ok");
    EXPECT_EQ(full.value("matched").toInt(), 3);
    EXPECT_EQ(full.value("updated").toInt(), 1);
    // No fitting article for Solaris; Heat is already right.
    EXPECT_EQ(full.value("skipped").toInt(), 2);
    EXPECT_FALSE(full.contains("reason"));
    EXPECT_EQ(titleOf("dune"), "Dune (novel)");
    EXPECT_EQ(titleOf("solaris"), "Solaris");
    EXPECT_EQ(titleOf("untitled"), "Untitled");
    // One look-up per titled item, none for placeholders.
    EXPECT_EQ(summaryRequests(), 3);

    const QJsonObject bare = run(context({entry("alien", "Alien"), entry("jaws", "Jaws Movie")}), "bare");
    EXPECT_EQ(bare.value("updated").toInt(), 0);
    EXPECT_EQ(bare.value("skipped").toInt(), 2);
    EXPECT_EQ(titleOf("alien"), "Alien");
    const QJsonObject auto_ = run(context({entry("alien", "Alien")}), "auto");
    EXPECT_EQ(auto_.value("updated").toInt(), 1);
    EXPECT_EQ(titleOf("alien"), "Alien (film)");

    EXPECT_EQ(run(context({})).value("matched").toInt(), 0);
    EXPECT_EQ(run(context({})).value("status").toString(), "ok");
}

TEST_F(CleanTitles, TitleChangedSinceThePlanStays)
{
    ASSERT_TRUE(ZItemJsonApi::patchItem("dune", QJsonObject{{"datatagValues", QJsonObject{{Title, "Dune by me"}}}}));
    const QJsonObject result = run(context({entry("dune", "Dune")}));
    EXPECT_EQ(result.value("matched").toInt(), 1);
    EXPECT_EQ(result.value("updated").toInt(), 0);
    EXPECT_EQ(result.value("skipped").toInt(), 1);
    EXPECT_EQ(titleOf("dune"), "Dune by me");
}

TEST_F(CleanTitles, FailedWriteMakesThePartialResult)
{
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        if (file.fileName().endsWith("/jaws.itm")) {
            file.cancelWriting();
            return false;
        }
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    const QJsonObject result = run(context({entry("dune", "Dune"), entry("jaws", "Jaws")}));
    EXPECT_EQ(result.value("status").toString(), "partial");
    EXPECT_EQ(result.value("updated").toInt(), 1);
    EXPECT_EQ(result.value("failed").toInt(), 1);
    EXPECT_EQ(result.value("skipped").toInt(), 0);
    EXPECT_EQ(result.value("reason").toString(), "1 of 2 matched items failed to patch");
    EXPECT_EQ(titleOf("jaws"), "Jaws");
    const auto rows = ZAgentResultModel::build(QJsonArray{result});
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].text, "1 of 2 items updated. 1 failed.");
}

TEST_F(CleanTitles, StopAfterUpdates)
{
    const QJsonArray items{entry("dune", "Dune"), entry("alien", "Alien"), entry("jaws", "Jaws")};
    ZAgentRunProgress two;
    two.limit = 2;
    const QJsonObject afterTwo = run(context(items), QJsonValue::Undefined, &two);
    EXPECT_EQ(afterTwo.value("status").toString(), "partial");
    EXPECT_EQ(afterTwo.value("reason").toString(), "Stopped by user after 2 titles.");
    EXPECT_EQ(titleOf("jaws"), "Jaws");

    ZAgentRunProgress one;
    one.limit = 1;
    const QJsonObject afterOne
        = run(context({entry("jaws", "Jaws"), entry("heat", "Heat")}), QJsonValue::Undefined, &one);
    EXPECT_EQ(afterOne.value("reason").toString(), "Stopped by user after 1 title.");

    // A limit reached on the last entry leaves the result whole.
    ZAgentRunProgress last;
    last.limit = 1;
    const QJsonObject whole = run(context({entry("heat", "Heat Wave")}), QJsonValue::Undefined, &last);
    EXPECT_EQ(whole.value("status").toString(), "ok");
}
