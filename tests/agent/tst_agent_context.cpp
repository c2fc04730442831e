/*
 * Checks what ZAgentContext reports about a board against items and boards that the tests first
 * write to disk through the fixtures. A test writes its items, then a board that places them by
 * file name, and compares an audit, a gap list or a snapshot with values worked out by hand. The
 * snapshot tests also pass a live board as JSON and check which parts come from it and which from
 * the file of the same name. No test here clears the library, so each uses item and board names of
 * its own. The last two tests need no board: they filter plain JSON and read an item put straight
 * into the store.
 */
#include "ZAgentContext.h"
#include "ZAgentScope.h"
#include "ZEnvJsonApi.h"
#include "ZTestSupport.h"
#include "tst_agent_fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QPixmap>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

// Fixes the argument type to a list, since auditEnv also takes a single QString. The empty default
// list audits the whole board.
QJsonObject audit(const QString& env, const QStringList& items = {})
{
    return ZAgentContext::auditEnv(env, items);
}

} // namespace

TEST(AgentAudit, CountsCopiesOnceAndLeavesUnreadableItemsOutOfTheLists)
{
    ASSERT_TRUE(writeItem({.name = "twice", .title = "Twice", .role = ""}));
    // This item has a file that cannot be parsed, while "lost" below has no file at all. The audit
    // treats both alike.
    ASSERT_TRUE(ZTest::writeAll(libraryFolder("itm").filePath("broken.itm"), QByteArray(200, 'x')));
    ASSERT_TRUE(writeBoard("copies", {"twice", "lost", "twice", "broken"}, true, true));

    const QJsonObject a = audit("copies");
    // The ten keys are the three counts, the five lists of missing fields and the two flags, so a
    // key added to the audit or dropped from it fails here.
    EXPECT_EQ(a.keys().size(), 10);
    // Four placements name three different items, of which only "twice" can be read: 4, 3 and 1.
    // The lists name it once although it is placed twice.
    EXPECT_EQ(a["placementCount"].toInt(), 4);
    EXPECT_EQ(a["itemCount"].toInt(), 3);
    EXPECT_EQ(a["placedCount"].toInt(), 1);
    EXPECT_EQ(strings(a["missingRole"]), QStringList{"Twice"});
    EXPECT_EQ(strings(a["missingImage"]), QStringList{"Twice"});
    EXPECT_TRUE(strings(a["missingTitle"]).isEmpty());
    EXPECT_TRUE(a["hasWaypoints"].toBool());
    EXPECT_TRUE(a["hasPlaylists"].toBool());
}

TEST(AgentAudit, LimitedAuditsLeaveRoutesAndPlaylistsOutAndNeedAPlacedItem)
{
    ASSERT_TRUE(writeItem({.name = "lim_a", .title = "A"}));
    ASSERT_TRUE(writeItem({.name = "lim_b", .title = "B", .keywords = ""}));
    ASSERT_TRUE(writeItem({.name = "lim_off", .title = "Off board"}));
    ASSERT_TRUE(writeBoard("limited", {"lim_a", "lim_b", "lim_b", "lim_gone"}, true, true));

    const QJsonObject a = audit("limited", {"lim_b", "lim_gone"});
    // A limited audit counts only named items that can be read: lim_b stands twice, so 2
    // placements of 1 item. The whole-board audit further down does count lim_gone and reaches 4.
    EXPECT_EQ(a["placementCount"].toInt(), 2) << "the missing item counts nowhere";
    EXPECT_EQ(a["itemCount"].toInt(), 1);
    EXPECT_EQ(a["placedCount"].toInt(), 1);
    EXPECT_EQ(strings(a["missingKeywords"]), QStringList{"B"});
    // The board was written with both routes and playlists, so false here comes from the limit and
    // not from the board.
    EXPECT_FALSE(a["hasWaypoints"].toBool());
    EXPECT_FALSE(a["hasPlaylists"].toBool());

    EXPECT_EQ(ZAgentContext::auditEnv("limited", QString("lim_a"))["placedCount"].toInt(), 1);
    EXPECT_EQ(ZAgentContext::auditEnv("limited", QString())["placementCount"].toInt(), 4) << "empty name = whole board";
    // One item has a file but no placement, the other a placement but no file. With nothing left
    // to audit the result is an empty object, not an audit full of zeros.
    EXPECT_TRUE(audit("limited", {"lim_off"}).isEmpty());
    EXPECT_TRUE(audit("limited", {"lim_gone"}).isEmpty());
    EXPECT_TRUE(audit("no_such_board").isEmpty());
    EXPECT_TRUE(audit("../limited").isEmpty());
}

TEST(AgentAudit, PlaceholderTitlesAndDisplayNames)
{
    // The shown name is the title, then the label, then the file name, with placeholders skipped
    // at each step. For pt_both the title "untitled" and the label "New Item" are both
    // placeholders, so "pt_both" is left. Blanks around a placeholder and its case do not matter,
    // and "Unknown" is a real title.
    const struct
    {
        const char* name;
        const char* title;
        const char* label;
        bool listed;
        const char* shown;
    } cases[] = {
        {"pt_plain", "Real Title", "Lbl", false, "Real Title"},
        {"pt_untitled", "Untitled", "Poster", true, "Poster"},
        {"pt_new", "  NEW ITEM ", "", true, "pt_new"},
        {"pt_both", "untitled", "New Item", true, "pt_both"},
        {"pt_empty", "", "Shown label", true, "Shown label"},
        {"pt_unknown", "Unknown", "", false, "Unknown"},
    };
    QStringList names, listed;
    for (const auto& c : cases) {
        // The empty role puts all six items into missingRole, which makes the display name of each
        // one visible, even of those whose title is fine.
        ASSERT_TRUE(writeItem({.name = c.name, .title = c.title, .label = c.label, .role = ""}));
        names << c.name;
        if (c.listed)
            listed << c.shown;
    }
    ASSERT_TRUE(writeBoard("titles", names));
    const QJsonObject a = audit("titles");
    EXPECT_EQ(strings(a["missingTitle"]), listed);
    QStringList shown;
    for (const auto& c : cases)
        shown << c.shown;
    EXPECT_EQ(strings(a["missingRole"]), shown) << "every list uses the same display names, in placement order";
}

TEST(AgentAudit, DescriptionsAndKeywordsThatCountAsMissing)
{
    // A description needs enough words once its markup is gone: three are too few, six will do.
    // Text inside style and script elements goes with the tags, or its words would lift "tiny"
    // over the limit. The row with &nbsp; reaches six only because that entity separates "Six"
    // from the next word. Some stock phrases count as missing however long the text around them
    // is.
    const struct
    {
        const char* description;
        const char* keywords;
        bool descriptionMissing;
        bool keywordsMissing;
    } cases[] = {
        {"<p>&nbsp;</p>", "comedy;drama", true, false},
        {"<p>only three words</p>", "comedy", true, false},
        {"A plain sentence of six words.", "", false, true},
        {"Click to add a description that is long enough for anyone", "Keywords separated by semicolons", true, true},
        {"<style>p { color: red; one two three four five six }</style><p>tiny</p>", "KEYWORDS SEPARATED BY ;", true,
            true},
        {"<p>Six&nbsp;words&amp;more in one &quot;html&quot; paragraph</p>", "  tag  ", false, false},
        {"Notes (Rich Text Support) with plenty of further words here", "a;b", true, false},
        {"Topics referred to by the same name across many works", "a;b", true, false},
        {"", "   ", true, true},
        // A '<' that no '>' closes stays, with all after it.
        {"<p>Four words then</p> <b an open tag that never closes", "a", false, false},
        {"<i>one</i> <b>two</b> three &lt;four&gt; five <u>six</u>", "a", false, false},
        {"<SCRIPT type=x>one two three four five six</SCRIPT>tiny", "a", true, false},
        // The long s matches "s" regardless of case, as in any case-blind match.
        {"<\u017Ftyle>one two three four five six</style>tiny", "a", true, false},
    };
    QStringList names, descriptions, keywords;
    int i = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("dk_%1").arg(i++);
        // The title equals the file name, so the display names in the audit's lists can be
        // compared with the names collected here.
        ASSERT_TRUE(writeItem({.name = name, .title = name, .description = c.description, .keywords = c.keywords}));
        names << name;
        if (c.descriptionMissing)
            descriptions << name;
        if (c.keywordsMissing)
            keywords << name;
    }
    ASSERT_TRUE(writeBoard("texts", names));
    const QJsonObject a = audit("texts");
    EXPECT_EQ(strings(a["missingDescription"]), descriptions);
    EXPECT_EQ(strings(a["missingKeywords"]), keywords);
}

TEST(AgentAudit, PlaceholderDescriptionsAreFoundUnderMarkup)
{
    EXPECT_TRUE(ZAgentContext::descriptionIsPlaceholder("<p>Click to add</p>"));
    // Nothing but a blank remains after stripping, and an empty description counts as a
    // placeholder too.
    EXPECT_TRUE(ZAgentContext::descriptionIsPlaceholder("<style>p {}</style><p>&nbsp;</p>"));
    EXPECT_FALSE(ZAgentContext::descriptionIsPlaceholder("<p>A film</p>"));
    EXPECT_FALSE(ZAgentContext::descriptionIsPlaceholder("&lt;click to add&gt;")) << "entities stay in plain text";
    // Markup is stripped from well-formed text only: a lone surrogate
    // leaves the text as it is.
    EXPECT_FALSE(ZAgentContext::descriptionIsPlaceholder(QStringLiteral("<p>Click to add</p>") + QChar(0xD800)));
}

TEST(AgentAudit, FetchableGapsLookAtDescriptionKeywordsLinkAndDate)
{
    ASSERT_TRUE(writeItem({.name = "fg_full", .title = "Full"}));
    ASSERT_TRUE(writeItem({.name = "fg_nolink", .title = "No link", .link = {}}));
    ASSERT_TRUE(writeItem({.name = "fg_linkname", .title = "Name only", .link = {"Just a name", ""}}));
    ASSERT_TRUE(writeItem({.name = "fg_nodate", .title = "No date", .date = "  "}));
    // The stock keyword text counts as no keywords, and that is what puts this item on the list
    // below.
    ASSERT_TRUE(writeItem({.name = "fg_nokeys", .title = "", .keywords = "keywords separated by ;", .role = ""}));
    ASSERT_TRUE(writeBoard(
        "gaps", {"fg_nolink", "fg_full", "fg_linkname", "fg_nodate", "fg_nokeys", "fg_nolink", "fg_missing"}));

    // The result holds file names, not display names. Each item appears once, at its first
    // placement, so the second fg_nolink adds nothing and the unreadable fg_missing is left out.
    EXPECT_EQ(ZAgentContext::itemsWithFetchableGaps("gaps", {}), (QStringList{"fg_nolink", "fg_nodate", "fg_nokeys"}))
        << "title and role are no fetchable gaps; a link name alone fills the link";
    EXPECT_EQ(ZAgentContext::itemsWithFetchableGaps("gaps", {"fg_nolink", "fg_full"}), QStringList{"fg_nolink"});
    EXPECT_TRUE(ZAgentContext::itemsWithFetchableGaps("gaps", {"fg_missing"}).isEmpty());
    EXPECT_TRUE(ZAgentContext::itemsWithFetchableGaps("no_board", {}).isEmpty());
}

TEST(AgentSnapshot, EmptyInputsAndUnreadableBoardsGiveEmptySnapshots)
{
    EXPECT_TRUE(ZAgentContext::buildSnapshot({}, false).isEmpty());
    EXPECT_TRUE(ZAgentContext::loadEnvSnapshot("nowhere", false).isEmpty());
    // Here the file exists but holds no board, unlike "nowhere", which has no file. Both end in an
    // empty snapshot.
    ASSERT_TRUE(ZTest::writeAll(envPath("damaged"), "not a board at all"));
    EXPECT_TRUE(ZAgentContext::loadEnvSnapshot("damaged", false).isEmpty());
}

TEST(AgentSnapshot, FileFormListsEveryCopyAndReadsRoutesFromTheFile)
{
    ASSERT_TRUE(writeItem({.name = "sn_a", .title = "A", .withPicture = true}));
    ASSERT_TRUE(writeItem({.name = "sn_b", .title = "B"}));
    ASSERT_TRUE(writeBoard("snap", {"sn_a", "sn_b", "sn_a", "sn_gone"}, true, false));

    // The name is accepted with its ".env" ending here and without it further down.
    const QJsonObject s = ZAgentContext::loadEnvSnapshot("snap.env", false);
    // QJsonObject returns its keys sorted, so this list has to stay in alphabetical order.
    EXPECT_EQ(s.keys(), (QStringList{"audit", "env", "items", "playlists", "waypoints"}));
    // The environment as its file holds it, with what the file held then for a write's base check.
    QJsonObject env = s["env"].toObject();
    // take() also removes the key from the copy, so the rest can be compared with the plain file
    // content on the next line.
    EXPECT_EQ(env.take(ZAgentContext::FileStateKey).toObject(), ZAgentContext::fileState(ZEnvJsonApi::loadEnv("snap")));
    EXPECT_EQ(env, ZEnvJsonApi::loadEnv("snap"));
    const QJsonArray items = s["items"].toArray();
    // Four placements less sn_gone, which has no file, leave three entries. The audit below counts
    // different items instead and gives 2.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], items[2]) << "a copy is listed again, identical";
    EXPECT_EQ(items[1].toObject()["filename"].toString(), "sn_b");
    EXPECT_FALSE(items[0].toObject().contains("imageBase64"));
    EXPECT_EQ(s["waypoints"].toObject()["routes"].toObject().keys(), QStringList{"r1"});
    EXPECT_TRUE(s["playlists"].toObject().contains("playlists"));
    EXPECT_TRUE(s["audit"].toObject()["hasWaypoints"].toBool());
    EXPECT_FALSE(s["audit"].toObject()["hasPlaylists"].toBool());
    EXPECT_EQ(s["audit"].toObject()["placedCount"].toInt(), 2);

    const QJsonObject withImages = ZAgentContext::loadEnvSnapshot("snap", true);
    EXPECT_FALSE(withImages["items"].toArray()[0].toObject()["imageBase64"].toString().isEmpty());
    // An item without a picture gets no imageBase64 key even when pictures are asked for, so a
    // reader must test for the key.
    EXPECT_FALSE(withImages["items"].toArray()[1].toObject().contains("imageBase64"));
}

TEST(AgentSnapshot, LiveFormKeepsItsOwnCollectionsAndPlacements)
{
    ASSERT_TRUE(writeItem({.name = "lv_a", .title = "From file"}));
    ASSERT_TRUE(writeBoard("live", {"lv_a"}, true, true));
    // The placement carries its own datatagValues with a title other than the file's, which shows
    // below where an item's data came from.
    const QJsonObject placement{{"filename", "lv_a"}, {"x", 1}, {"datatagValues", QJsonObject{{Title, "Live title"}}}};
    const QJsonObject live{{"filename", "live"}, {"items", QJsonArray{placement, QJsonObject{{"filename", ""}}}}};

    // Both collections given: the file's routes and playlists are not read.
    QJsonObject both = live;
    // An empty object or array still counts as given and keeps the file's routes and playlists
    // out. The snapshot then holds null for them, and the audit reports no waypoints although the
    // file has some.
    both["waypoints"] = QJsonObject{};
    both["playlists"] = QJsonArray{};
    const QJsonObject s1 = ZAgentContext::buildSnapshot(both, false);
    EXPECT_EQ(compact(s1["waypoints"].toObject()), R"({"routes":null})");
    EXPECT_EQ(compact(s1["playlists"].toObject()), R"({"playlists":null})");
    EXPECT_FALSE(s1["audit"].toObject()["hasWaypoints"].toBool());
    // The board as given, with what its file holds beside it.
    QJsonObject env = s1["env"].toObject();
    EXPECT_EQ(env.take(ZAgentContext::FileStateKey).toObject(), ZAgentContext::fileState(ZEnvJsonApi::loadEnv("live")));
    // The live board and its file must differ in state, or the check above could not tell which of
    // the two was recorded.
    EXPECT_NE(ZAgentContext::fileState(both), ZAgentContext::fileState(ZEnvJsonApi::loadEnv("live")));
    EXPECT_EQ(env, both);
    // The second placement has an empty file name and is dropped, so one item remains of two.
    ASSERT_EQ(s1["items"].toArray().size(), 1);
    EXPECT_EQ(s1["items"].toArray()[0].toObject(), placement) << "the live placement goes in unchanged";
    EXPECT_TRUE(strings(s1["audit"].toObject()["missingTitle"]).isEmpty());

    // Only waypoints given: the playlists come from the named file.
    QJsonObject waypointsOnly = live;
    waypointsOnly["waypoints"] = QJsonObject{{"routes", QJsonObject{{"x", QJsonObject{}}}}};
    const QJsonObject s2 = ZAgentContext::buildSnapshot(waypointsOnly, false);
    EXPECT_TRUE(s2["audit"].toObject()["hasWaypoints"].toBool());
    EXPECT_TRUE(s2["audit"].toObject()["hasPlaylists"].toBool());
    EXPECT_EQ(s2["playlists"].toObject(), ZEnvJsonApi::loadPlaylists("live"));

    // Without a file name nothing is loaded.
    waypointsOnly["filename"] = "";
    const QJsonObject s3 = ZAgentContext::buildSnapshot(waypointsOnly, false);
    EXPECT_EQ(compact(s3["playlists"].toObject()), R"({"playlists":null})");
    EXPECT_FALSE(s3["audit"].toObject()["hasPlaylists"].toBool());

    // With pictures asked for, the item comes from its file.
    const QJsonObject s4 = ZAgentContext::buildSnapshot(both, true);
    // The file's title replaces the live one, so asking for pictures gives up unsaved item values
    // from the live board.
    EXPECT_EQ(s4["items"].toArray()[0].toObject()["datatagValues"].toObject()[Title].toString(), "From file");
}

TEST(AgentSnapshot, WorkerThreadsOnOneBoardGetIdenticalResults)
{
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("mt_%1").arg(i);
        // Odd numbers have no description and so appear as gaps; every third item from 0 on has a
        // picture. The workers thus compare items of different kinds.
        ASSERT_TRUE(
            writeItem({.name = name, .title = name, .description = i % 2 ? "" : SixWords, .withPicture = i % 3 == 0}));
        names << name << name;
    }
    ASSERT_TRUE(writeBoard("threads", names, true, true));
    // The reference results are made on this thread before any worker starts. The workers only
    // read them, and the pool, declared later, is destroyed first, so the captured references stay
    // valid.
    const QJsonObject snapshot = ZAgentContext::loadEnvSnapshot("threads", false);
    const QJsonObject whole = audit("threads");
    const QStringList gaps = ZAgentContext::itemsWithFetchableGaps("threads", {});

    QThreadPool pool;
    // A pool of its own with eight threads lets all eight runs overlap, whatever the size of the
    // global pool.
    pool.setMaxThreadCount(8);
    QList<QFuture<bool>> runs;
    for (int t = 0; t < 8; ++t)
        runs << QtConcurrent::run(&pool, [&] {
            bool same = true;
            for (int round = 0; round < 3; ++round)
                same = same && ZAgentContext::loadEnvSnapshot("threads", false) == snapshot && audit("threads") == whole
                    && ZAgentContext::itemsWithFetchableGaps("threads", {}) == gaps;
            return same;
        });
    // result() blocks until its run has finished, so the expectations stay on the test's own
    // thread.
    for (auto& run : runs)
        EXPECT_TRUE(run.result());
    EXPECT_EQ(snapshot["items"].toArray().size(), 24);
}

TEST(AgentScope, ItemsLevelKeepsOnlySelectedItemsWithTheirCopies)
{
    const QJsonArray items{QJsonObject{{"filename", "a"}}, QJsonObject{{"filename", "b"}},
        QJsonObject{{"filename", "a"}}, QJsonObject{{"label", "no name"}}};
    ZAgentScope scope;
    EXPECT_EQ(scope.level, ZAgentScope::Environment);
    EXPECT_EQ(scope.filterSnapshotItems(items), items);
    scope.level = ZAgentScope::Global;
    EXPECT_EQ(scope.filterSnapshotItems(items), items);
    scope.level = ZAgentScope::Items;
    // At item level an empty selection keeps nothing; it does not mean "all items" as the empty
    // list does for an audit.
    EXPECT_TRUE(scope.filterSnapshotItems(items).isEmpty());
    scope.items = {"a", "zz"};
    // Both copies of "a" stay in order. The selected "zz" matches nothing, and the entry without a
    // file name is dropped.
    EXPECT_EQ(scope.filterSnapshotItems(items), (QJsonArray{items[0], items[2]}));
}

TEST(AgentDecorations, FirstPictureAfterTheTextGivesTheSize)
{
    auto item = std::make_shared<ZItem>();
    item->filename = "deco";
    // The text comes first, then a null pixmap and a null image that are passed over. The 300 x
    // 200 image is the first real picture, so the later 20 x 10 pixmap is not looked at.
    item->datatagValues.insert(Title,
        QVariantList{
            QStringLiteral("Deco"), QPixmap(), QImage(), QImage(300, 200, QImage::Format_RGB32), QPixmap(20, 10)});
    item->datatagValues.insert(Description, QVariantList{QStringLiteral("text only")});
    // A bare string instead of a list holds no pictures and must give an empty size.
    item->datatagValues.insert(Keywords, QStringLiteral("bare"));
    ZItem::insertItemToStore("deco", item);
    EXPECT_EQ(ZAgentContext::decorationSize("deco", Title), "300x200");
    EXPECT_EQ(ZAgentContext::decorationSize("deco", Description), "");
    EXPECT_EQ(ZAgentContext::decorationSize("deco", Keywords), "");
    EXPECT_EQ(ZAgentContext::decorationSize("deco", Role), "");
    EXPECT_EQ(ZAgentContext::decorationSize("no_such_item", Title), "");
    // The store is reached through static calls and outlives this test, so the item is taken out
    // again. The checks above use EXPECT, which does not return early, so a failed one still gets
    // here.
    ZItem::removeItemFromStore("deco");
}
