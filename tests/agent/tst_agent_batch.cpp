#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAtomicFile.h"
#include "ZIndexFileAlone.h"
#include "ZIndexFileTimes.h"
#include "ZItemRepository.h"
#include "ZTestHooks.h"
#include "tst_agent_batch_fixture.h"

#include <QSaveFile>
#include <QSqlQuery>
#include <QtConcurrent>

#include <future>

using namespace BatchTest;

namespace {

class Batch : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { writeLibrary(); }
    void TearDown() override { ZTestHooks::setAtomicCommitStep(nullptr); }
};

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QJsonObject batchPatch(const QJsonObject& filter, const QJsonObject& patch, ZAgentRunProgress* progress = nullptr)
{
    return ZAgentDispatcher::executeOne(
        QJsonObject{{"verb", "batchPatch"}, {"filter", filter}, {"patch", patch}}, {}, progress);
}

QJsonObject rolePatch(const QString& role)
{
    return QJsonObject{{"datatagValues", QJsonObject{{Role, role}}}};
}

QString roleOf(const QString& name)
{
    return ZItemJsonApi::loadItem(name, false).value("datatagValues").toObject().value(Role).toString();
}

const QStringList All = {"deco", "ep1", "ep2", "ep3", "p1", "p2", "p3", "p4", "tmpl", "typeless", "web1", "web2"};

struct SelectionCase
{
    const char* name;
    QJsonObject command;
    QStringList names;
    bool scope;
};

const std::vector<SelectionCase>& selectionCases()
{
    static const std::vector<SelectionCase> cases = {
        {"empty filter", {{"verb", "batchPatch"}}, All, false},
        {"filter not an object", {{"verb", "batchPatch"}, {"filter", 3}}, All, false},
        {"global", {{"filter", QJsonObject{{"isGlobal", true}}}}, All, true},
        {"not global", {{"filter", QJsonObject{{"isGlobal", false}}}}, All, false},
        {"global not a bool", {{"filter", QJsonObject{{"isGlobal", "yes"}}}}, All, false},
        {"empty activeItems", {{"filter", QJsonObject{{"activeItems", QJsonArray{}}}}}, All, false},
        {"activeItems of numbers", {{"filter", QJsonObject{{"activeItems", QJsonArray{1, 2}}}}}, {}, true},
        {"activeItems", {{"filter", QJsonObject{{"activeItems", QJsonArray{"p2", "ep3", "ghost"}}}}}, {"ep3", "p2"},
            true},
        {"filename", {{"filter", QJsonObject{{"filename", "p1"}}}}, {"p1"}, true},
        {"filename with extension", {{"filter", QJsonObject{{"filename", "p1.itm"}}}}, {}, true},
        {"board", {{"filter", QJsonObject{{"envFilename", "shelf"}}}}, {"ep1", "ep2", "web1"}, true},
        {"board without placements", {{"filter", QJsonObject{{"envFilename", "bare"}}}}, {}, true},
        {"missing board", {{"filter", QJsonObject{{"envFilename", "ghost"}}}}, {}, true},
        {"unsafe board name", {{"filter", QJsonObject{{"envFilename", "../env/shelf"}}}}, {}, true},
        {"board and keywords", {{"filter", QJsonObject{{"envFilename", "shelf"}, {"keywords", "TREK"}}}},
            {"ep1", "ep2"}, true},
        // Decorated keywords are not text: they fail a non-empty test.
        {"keywords any case", {{"filter", QJsonObject{{"keywords", "STAR TREK"}}}}, {"ep1", "ep2"}, false},
        {"keywords empty", {{"filter", QJsonObject{{"keywords", ""}}}}, All, false},
        {"role any case, whole", {{"filter", QJsonObject{{"role", "EPISODE"}}}}, {"ep1", "ep2", "tmpl"}, false},
        {"role empty", {{"filter", QJsonObject{{"role", ""}}}}, {"deco", "typeless"}, false},
        {"hasImage true", {{"filter", QJsonObject{{"hasImage", true}}}}, {"ep1"}, false},
        {"hasImage false", {{"filter", QJsonObject{{"hasImage", false}}}},
            {"deco", "ep2", "ep3", "p1", "p2", "p3", "p4", "tmpl", "typeless", "web1", "web2"}, false},
        {"hasLabel", {{"filter", QJsonObject{{"hasLabel", true}}}}, {"ep1"}, false},
        {"templateRef", {{"filter", QJsonObject{{"templateRef", "show"}}}}, {"tmpl"}, false},
        {"targetType", {{"filter", QJsonObject{{"targetType", "website/webvideo"}}}}, {"web1", "web2"}, false},
        {"other verbs list every type", {{"verb", "batchSearchImage"}, {"filter", QJsonObject{{"isGlobal", true}}}},
            All, true},
        {"favicon default type, no custom icon",
            {{"verb", "batchFetchFavicon"}, {"filter", QJsonObject{{"isGlobal", true}}}}, {"web1"}, true},
        {"favicon empty type", {{"verb", "batchFetchFavicon"}, {"filter", QJsonObject{{"targetType", ""}}}},
            {"typeless"}, false},
    };
    return cases;
}

void expectSelections()
{
    for (const SelectionCase& c : selectionCases()) {
        SCOPED_TRACE(c.name);
        const QStringList listed = ZAgentDispatcher::listBatchItems(c.command);
        EXPECT_EQ(sorted(listed), c.names);
        EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
        const bool favicon = c.command.value("verb").toString() == "batchFetchFavicon";
        const QJsonObject filter = favicon ? faviconBatchFilter(c.command) : c.command.value("filter").toObject();
        EXPECT_EQ(batchFilterHasScope(filter), c.scope);
    }
}

} // namespace

TEST_F(Batch, FiltersSelectAndScope)
{
    expectSelections();
}

// Selections answered from the item index: the same items as the files give,
// rows taken only while their file keeps the time they were made from.
TEST_F(Batch, SelectionsFromTheIndexAreThoseOfTheFiles)
{
    const QDir folder = libraryFolder("itm");
    const auto setTime = [&](const QString& name, const QDateTime& time) {
        QFile file(folder.filePath(name + ".itm"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // A library written an hour ago, so every row is made after its file.
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QString& name : All)
        setTime(name, hourAgo);
    const QString path = libraryFolder("").filePath("batch_index_db");
    ZItemRepository index(QStringLiteral("batch_selection_index"));
    ASSERT_TRUE(index.open(path));
    index.reconcile();
    setBatchSelectionIndex(path);
    const auto rowTime = [&](const QString& name) {
        QSqlQuery query(index.database());
        query.prepare("SELECT settled_time FROM item_glance JOIN items USING(item_key) WHERE filename = ?");
        query.addBindValue(name);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    };
    ASSERT_EQ(rowTime("web1"), hourAgo.toSecsSinceEpoch());

    {
        SCOPED_TRACE("every row current");
        expectSelections();
    }

    const QJsonObject favicons{{"verb", "batchFetchFavicon"}, {"filter", QJsonObject{{"isGlobal", true}}}};
    const QJsonObject pages{{"verb", "batchPatch"}, {"filter", QJsonObject{{"targetType", "website/webvideo"}}}};
    // The rows are what is read: one that says more than its file is taken
    // while the file keeps its time...
    QSqlQuery(index.database()).exec("UPDATE items SET target_type = 'website/webvideo' WHERE filename = 'p2'");
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(favicons)), QStringList({"p2", "web1"}));
    // ...and the file is read once it has another.
    setTime("p2", hourAgo.addSecs(60));
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(favicons)), QStringList({"web1"}));

    // Changed since the index saw them: web1 has an icon of its own now, p1
    // became a web page, web3 was never indexed; a row without its glance
    // (an index made before it kept one) reads its file.
    ASSERT_TRUE(ZItemJsonApi::setItemIconFromImage("web1", picture(16, 16)));
    const QJsonObject p1 = ZItemJsonApi::loadItem("p1", false);
    patchOrFail("p1", {{"targetType", "website/webvideo"}, {"target", "https://example.com/"}});
    item("web3", "site", "Site");
    patchOrFail("web3", {{"targetType", "website/webvideo"}, {"target", "https://example.com/3"}});
    QSqlQuery(index.database())
        .exec("DELETE FROM item_glance WHERE item_key = (SELECT item_key FROM items WHERE filename = 'web2')");
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(favicons)), QStringList({"p1", "web3"}));
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(pages)), QStringList({"p1", "web1", "web2", "web3"}));

    // A reconcile brings those rows up to date, the one without its glance
    // included; a file whose time has not yet passed gets no time in its
    // glance, as one written again within the second it was indexed would
    // keep the time the row holds.
    setTime("web1", hourAgo.addSecs(120));
    setTime("p4", QDateTime::currentDateTimeUtc().addSecs(3600));
    index.reconcile();
    EXPECT_EQ(rowTime("web1"), hourAgo.addSecs(120).toSecsSinceEpoch());
    EXPECT_EQ(rowTime("web2"), hourAgo.toSecsSinceEpoch());
    EXPECT_EQ(rowTime("p4"), 0);
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(favicons)), QStringList({"p1", "web3"}));

    setBatchSelectionIndex(QString());
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(favicons)), QStringList({"p1", "web3"}));
    ASSERT_TRUE(ZItemJsonApi::clearItemIcon("web1"));
    patchOrFail("p1", {{"targetType", p1.value("targetType")}, {"target", p1.value("target")}});
    ASSERT_TRUE(QFile::remove(folder.filePath("web3.itm")));
    setTime("p4", QDateTime::currentDateTimeUtc());
}

// A selection read from the index closes its connection once read: the
// thread that read it lives on (here the test's own), and the index's close
// still leaves the file alone, in the rollback journal.
TEST_F(Batch, ASelectionFromTheIndexLeavesTheFileToItsWriter)
{
    const QString path = libraryFolder("").filePath("batch_alone_db");
    auto index = std::make_unique<ZItemRepository>(QStringLiteral("batch_alone_index"));
    ASSERT_TRUE(index->open(path));
    index->reconcile();
    setBatchSelectionIndex(path);
    const QJsonObject pages{{"verb", "batchPatch"}, {"filter", QJsonObject{{"targetType", "website/webvideo"}}}};
    EXPECT_EQ(sorted(ZAgentDispatcher::listBatchItems(pages)), QStringList({"web1", "web2"}));
    index.reset();
    setBatchSelectionIndex(QString());
    EXPECT_TRUE(ZTest::indexFileStandsAlone(path));
    QFile::remove(path);
}

TEST_F(Batch, WalkFollowsListingOrderAndLeavesUnreadableFilesOut)
{
    QStringList listing;
    for (const QJsonValue& summary : ZItemJsonApi::listItems())
        listing.append(summary.toObject().value("filename").toString());
    const QStringList listed = ZAgentDispatcher::listBatchItems(QJsonObject{});
    EXPECT_EQ(listed, listing);

    // A board-scoped walk hands over only the board's items, each once.
    QFile::resize(libraryFolder("itm").filePath("p3.itm"), 5);
    int visited = 0;
    walkBatchItems(QJsonObject{{"envFilename", "shelf"}}, envPlacedItemNames(QJsonObject{{"envFilename", "shelf"}}),
        nullptr, [&](const QString& name, const QJsonObject& item) {
            EXPECT_EQ(item.value("filename").toString(), name);
            EXPECT_FALSE(item.contains("imageBase64"));
            ++visited;
            return true;
        });
    EXPECT_EQ(visited, 3);
    EXPECT_FALSE(ZAgentDispatcher::listBatchItems(QJsonObject{}).contains("p3"));
    item("p3", "filler", "Overview");
}

TEST_F(Batch, RefusalsChangeNoByte)
{
    const auto before = libraryBytes();
    const QJsonObject noScope = batchPatch(QJsonObject{{"targetType", "file"}}, rolePatch("X"));
    EXPECT_EQ(noScope.value("status").toString(), "error");
    EXPECT_EQ(noScope.value("reason").toString(),
        "batchPatch has no scope: set activeItems, filename, envFilename, or isGlobal. Refusing to write to every "
        "item on disk by default.");

    const QJsonObject global{{"isGlobal", true}};
    const QJsonObject notes{{"datatagValues", QJsonObject{{ZItemJsonApi::NotesFieldUuid, "<p>mine</p>"}}}};
    const QJsonObject agentNotes{{"settings", QJsonObject{{"agentNotes", "fingerprint"}}}};
    const QJsonObject icon{{"settings", QJsonObject{{"customIcon", "x"}}}};
    for (const auto& [patch, key] : {std::pair{notes, QString(ZItemJsonApi::NotesFieldUuid)},
             std::pair{agentNotes, QString("agentNotes")}, std::pair{icon, QString("customIcon")}}) {
        const QJsonObject result = batchPatch(global, patch);
        EXPECT_EQ(result.value("status").toString(), "error");
        EXPECT_TRUE(result.value("reason").toString().contains("'" + key + "'"))
            << result.value("reason").toString().toStdString();
        EXPECT_FALSE(result.contains("matched"));
    }
    EXPECT_EQ(libraryBytes(), before);
}

TEST_F(Batch, PatchCountsWritesAndReportsNoMatch)
{
    const QJsonObject none = batchPatch(QJsonObject{{"envFilename", "bare"}}, rolePatch("X"));
    EXPECT_EQ(none.value("status").toString(), "ok");
    EXPECT_EQ(none.value("matched").toInt(), 0);
    EXPECT_EQ(none.value("reason").toString(), "No items matched the filter — nothing was changed.");

    ZAgentRunProgress progress;
    const QJsonObject board = batchPatch(QJsonObject{{"envFilename", "shelf"}}, rolePatch("Shelf"), &progress);
    EXPECT_EQ(board.value("status").toString(), "ok");
    EXPECT_EQ(board.value("matched").toInt(), 3);
    EXPECT_EQ(board.value("patched").toInt(), 3);
    EXPECT_EQ(board.value("failed").toInt(), 0);
    EXPECT_FALSE(board.contains("reason"));
    EXPECT_EQ(progress.done.load(), 3);
    for (const char* name : {"ep1", "ep2", "web1"})
        EXPECT_EQ(roleOf(name), "Shelf");
    EXPECT_EQ(roleOf("ep3"), "Episodes");

    // An empty patch still writes every selected item.
    ZAgentRunProgress all;
    const QJsonObject empty = batchPatch(QJsonObject{{"isGlobal", true}}, {}, &all);
    EXPECT_EQ(empty.value("patched").toInt(), All.size());
    EXPECT_EQ(all.done.load(), All.size());
}

TEST_F(Batch, LimitAndStopEndTheBatch)
{
    ZAgentRunProgress limited;
    limited.done = 1;
    limited.limit = 3;
    const QJsonObject result = batchPatch(QJsonObject{{"isGlobal", true}}, rolePatch("Lim"), &limited);
    EXPECT_EQ(result.value("status").toString(), "partial");
    EXPECT_EQ(result.value("patched").toInt(), 2);
    EXPECT_EQ(result.value("reason").toString(), "Stopped by user after 2 items.");
    EXPECT_EQ(limited.done.load(), 3);
    int written = 0;
    for (const QString& name : All)
        written += roleOf(name) == "Lim";
    EXPECT_EQ(written, 2);

    ZAgentRunProgress stopped;
    stopped.stop = true;
    const QJsonObject early = batchPatch(QJsonObject{{"isGlobal", true}}, rolePatch("Never"), &stopped);
    EXPECT_EQ(early.value("status").toString(), "partial");
    EXPECT_EQ(early.value("reason").toString(), "Stopped by user after 0 items.");
    EXPECT_EQ(early.value("matched").toInt(), 0);

    // The user's Stop from another thread takes effect after the item in
    // progress: the first write waits until the stop is set.
    ZAgentRunProgress progress;
    std::promise<void> firstWrite;
    std::promise<void> stopSet;
    std::shared_future<void> stopSeen = stopSet.get_future().share();
    std::atomic<int> commits{0};
    ZTestHooks::setAtomicCommitStep([&](QSaveFile& file) {
        if (commits.fetch_add(1) == 0) {
            firstWrite.set_value();
            stopSeen.wait();
        }
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    QFuture<QJsonObject> run = QtConcurrent::run([&] {
        return batchPatch(QJsonObject{{"isGlobal", true}}, rolePatch("Stop"), &progress);
    });
    firstWrite.get_future().wait();
    progress.stop = true;
    stopSet.set_value();
    const QJsonObject byUser = run.result();
    EXPECT_EQ(byUser.value("status").toString(), "partial");
    EXPECT_EQ(byUser.value("reason").toString(), "Stopped by user after 1 item.");
    EXPECT_EQ(byUser.value("patched").toInt(), 1);
}

TEST_F(Batch, OneFailedWriteOfFour)
{
    const QJsonObject filter{{"activeItems", QJsonArray{"p1", "p2", "p3", "p4"}}};
    const auto p2Before = libraryBytes();
    const QString p2Role = roleOf("p2");
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        if (file.fileName().endsWith("/p2.itm")) {
            file.cancelWriting();
            return false;
        }
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    ZAgentRunProgress progress;
    const QJsonObject result = batchPatch(filter, rolePatch("Four"), &progress);
    ZTestHooks::setAtomicCommitStep(nullptr);
    EXPECT_EQ(result.value("status").toString(), "partial");
    EXPECT_EQ(result.value("matched").toInt(), 4);
    EXPECT_EQ(result.value("patched").toInt(), 3);
    EXPECT_EQ(result.value("failed").toInt(), 1);
    EXPECT_EQ(result.value("reason").toString(), "1 of 4 matched items failed to patch");
    EXPECT_EQ(progress.done.load(), 4);
    EXPECT_EQ(roleOf("p2"), p2Role);
    EXPECT_EQ(roleOf("p4"), "Four");
    const QString p2 = libraryFolder("itm").absoluteFilePath("p2.itm");
    EXPECT_EQ(libraryBytes().value(QDir::cleanPath(p2)), p2Before.value(QDir::cleanPath(p2)));
}

TEST_F(Batch, LabelStyleFromIsResolvedNotWritten)
{
    patchOrFail("ep1", QJsonObject{{"labelForeground", "#ff0000"}});
    const QJsonObject result
        = batchPatch(QJsonObject{{"filename", "p4"}}, QJsonObject{{"labelStyleFrom", "ep1"}, {"hasLabel", true}});
    EXPECT_EQ(result.value("patched").toInt(), 1);
    const QJsonObject p4 = ZItemJsonApi::loadItem("p4", false);
    EXPECT_FALSE(p4.contains("labelStyleFrom"));
    EXPECT_EQ(p4.value("labelForeground"), ZItemJsonApi::loadItem("ep1", false).value("labelForeground"));
    EXPECT_NE(p4.value("labelForeground").toString(), QString());
}
