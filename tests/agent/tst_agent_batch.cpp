#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAtomicFile.h"
#include "ZTestHooks.h"
#include "tst_agent_batch_fixture.h"

#include <QSaveFile>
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

} // namespace

TEST_F(Batch, FiltersSelectAndScope)
{
    const struct
    {
        const char* name;
        QJsonObject command;
        QStringList names;
        bool scope;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList listed = ZAgentDispatcher::listBatchItems(c.command);
        EXPECT_EQ(sorted(listed), c.names);
        EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
        const bool favicon = c.command.value("verb").toString() == "batchFetchFavicon";
        const QJsonObject filter = favicon ? faviconBatchFilter(c.command) : c.command.value("filter").toObject();
        EXPECT_EQ(batchFilterHasScope(filter), c.scope);
    }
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
