// The item and template stores, template chains and what items inherit.
#include "ZItem.h"
#include "ZTestSupport.h"
#include "tst_items_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <QUuid>

using namespace ItemTest;

namespace {

const QString title = QLatin1String(ZItem::TitleFieldUuid);

// Wraps a text in a one-entry list, the form most values in these tests take. Bare values have a
// test of their own.
QVariant listed(const QString& text)
{
    return QVariantList{text};
}

// Without a valid time the file keeps the time the save gave it. A failed ASSERT in here ends this
// helper, not the calling test, which carries on with the failure recorded.
void saveItem(const QString& name, const QString& label, const QDateTime& time = QDateTime())
{
    ZItem item;
    item.filename = name;
    item.label = label;
    ASSERT_TRUE(item.saveToFile());
    if (time.isValid()) {
        ASSERT_TRUE(ZTest::setFileTime(itemPath(name), time));
    }
}

// A template in the template folder.
void saveTemplate(
    const QString& name, const QString& ref, const QHash<QString, QVariant>& values, const QImage& image = QImage())
{
    ZItem item;
    item.filename = name;
    item.templateRef = ref;
    item.datatagValues = values;
    item.image = image;
    // A null image counts as no picture, so templates saved without one leave the search to their
    // ancestors.
    item.hasImage = !image.isNull();
    item.imageChanged = true;
    ASSERT_TRUE(item.saveToDir(ZItem::templateDir()));
}

QStringList names(const QList<std::shared_ptr<ZItem>>& chain)
{
    QStringList out;
    for (const auto& entry : chain)
        out << entry->filename;
    return out;
}

class Stores : public ::testing::Test
{
protected:
    // Resets the static stores and the list of missing items, but not the files. What an earlier
    // test saved can still be on disk, which is why the tests use item and template names of their
    // own.
    void SetUp() override
    {
        ZItem::clearItemStore();
        ZItem::clearTemplateStore();
        ZItem::resetLoadWarnings();
    }
};

} // namespace

TEST_F(Stores, OneSharedItemPerNameWithOrWithoutTheSuffix)
{
    saveItem(QStringLiteral("tree"), QStringLiteral("a tree"));
    const auto plain = ZItem::getItemFromStore(QStringLiteral("tree"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->label, QStringLiteral("a tree"));
    // Lookups drop the suffix before searching, so both spellings reach one entry.
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("tree.itm")), plain);
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("tree.itm")), plain);

    // Inserting keeps the name exactly as given.
    auto other = std::make_shared<ZItem>();
    // Insertion does not drop the suffix, so the store now holds "tree" and "tree.itm" as separate
    // keys. The lookup of "tree" below must still find the first object, and removal must take the
    // literal key.
    ZItem::insertItemToStore(QStringLiteral("tree.itm"), other);
    EXPECT_TRUE(ZItem::isItemInStore(QStringLiteral("tree.itm")));
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("tree")), plain);
    EXPECT_TRUE(ZItem::removeItemFromStore(QStringLiteral("tree.itm")));
    EXPECT_FALSE(ZItem::removeItemFromStore(QStringLiteral("tree.itm")));
    EXPECT_FALSE(ZItem::peekItemFromStore(QStringLiteral("never-loaded")));
}

TEST_F(Stores, AMissingItemIsWarnedEachTimeAndListedOnce)
{
    LogRecorder log;
    EXPECT_FALSE(ZItem::getItemFromStore(QStringLiteral("ghost")));
    EXPECT_FALSE(ZItem::getItemFromStore(QStringLiteral("ghost.itm")));
    EXPECT_EQ(log.count(QStringLiteral("Item file not found: ghost")), 2);
    // Both spellings fail under the one name "ghost", giving two log lines but a single list
    // entry. Taking the list also empties it, as the next check shows.
    EXPECT_EQ(ZItem::takeMissingItems(), QStringList{QStringLiteral("ghost")});
    EXPECT_TRUE(ZItem::takeMissingItems().isEmpty());
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("ghost")));
}

TEST_F(Stores, AnUnreadableFileIsNotStoredSoTheNextCallTriesAgain)
{
    ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("junk")), "ZENV not an item"));
    EXPECT_FALSE(ZItem::getItemFromStore(QStringLiteral("junk")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("junk")));
    // Replaces the junk with a valid file. Had the failed load left an entry behind, the next
    // lookup would not read this.
    saveItem(QStringLiteral("junk"), QStringLiteral("fixed"));
    const auto item = ZItem::getItemFromStore(QStringLiteral("junk"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label, QStringLiteral("fixed"));
}

TEST_F(Stores, ANewerFileReloadsTheSharedItemInPlaceAndAnOlderOneDoesNot)
{
    // An hour in the past leaves room for a later time that is still not in the future.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    saveItem(QStringLiteral("touched"), QStringLiteral("before"), start);
    const auto item = ZItem::getItemFromStore(QStringLiteral("touched"));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->fileTime, start);

    // Another writer changes the file, but it carries an older time.
    saveItem(QStringLiteral("touched"), QStringLiteral("after"), start.addSecs(-60));
    LogRecorder log;
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("touched")), item);
    EXPECT_EQ(item->label, QStringLiteral("before"));
    EXPECT_FALSE(log.has(QStringLiteral("reloadIfStale")));

    // Moves just the time forward; the bytes are those saved above. The next lookup reloads into
    // the same object, so holders of the pointer see the new label too.
    ASSERT_TRUE(ZTest::setFileTime(itemPath(QStringLiteral("touched")), start.addSecs(60)));
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("touched")), item);
    EXPECT_EQ(item->label, QStringLiteral("after"));
    EXPECT_EQ(item->fileTime, start.addSecs(60));
    EXPECT_TRUE(log.has(QStringLiteral("reloadIfStale: disk newer, reloading touched")));
}

TEST_F(Stores, AnItemWithoutAFileTimeIsNeverReloadedByAHit)
{
    saveItem(QStringLiteral("inmemory"), QStringLiteral("on disk"));
    auto item = std::make_shared<ZItem>();
    item->filename = QStringLiteral("inmemory");
    item->label = QStringLiteral("in memory");
    // This object was never loaded or saved, so it has no file time to compare. A store hit must
    // leave it alone, or unsaved contents would be replaced by the file of the same name.
    ZItem::insertItemToStore(QStringLiteral("inmemory"), item);
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("inmemory"))->label, QStringLiteral("in memory"));
    // Asked directly, it is stale.
    EXPECT_TRUE(item->reloadIfStale());
    EXPECT_EQ(item->label, QStringLiteral("on disk"));
}

TEST_F(Stores, ADeletedFileKeepsTheLoadedContents)
{
    saveItem(QStringLiteral("deleted"), QStringLiteral("kept"));
    const auto item = ZItem::getItemFromStore(QStringLiteral("deleted"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(QFile::remove(itemPath(QStringLiteral("deleted"))));
    // With no file to compare against there is nothing to reload, so the call returns false and
    // leaves the object as it is.
    EXPECT_FALSE(item->reloadIfStale());
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("deleted"))->label, QStringLiteral("kept"));
}

TEST_F(Stores, PruningKeepsTheNamesInUseAndLogsItsCounts)
{
    for (const QString& name : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}) {
        saveItem(name, name);
        ASSERT_TRUE(ZItem::getItemFromStore(name));
    }
    // A second owner for the item about to be pruned. Pruning drops the store's reference, and the
    // object lives on as long as someone holds it.
    const auto held = ZItem::peekItemFromStore(QStringLiteral("p2"));
    LogRecorder log;
    // Three items are stored and one name is kept, hence "size before 3 removed 2". The counts
    // rely on the store having been emptied in SetUp.
    ZItem::pruneStore({QStringLiteral("p1")});
    EXPECT_TRUE(log.has(QStringLiteral("pruneStore: size before 3 removed 2")));
    EXPECT_TRUE(ZItem::isItemInStore(QStringLiteral("p1")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("p2")));
    EXPECT_EQ(held->label, QStringLiteral("p2")); // holders keep their item
    // With no names in use, the last entry goes as well.
    ZItem::pruneStore({});
    EXPECT_TRUE(log.has(QStringLiteral("pruneStore: size before 1 removed 1")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("p1")));
}

TEST_F(Stores, NamesThatWouldLeaveTheirFolderAreRefused)
{
    ZItem outside;
    outside.filename = QStringLiteral("escapee");
    // Real files are placed where the escaping names would lead, so an empty answer below comes
    // from the refusal and not from a missing file.
    ASSERT_TRUE(outside.saveToDir(QDir(ZTest::dataRoot())));
    ASSERT_TRUE(outside.saveToDir(QDir(itemFolder())));
    LogRecorder log;
    EXPECT_FALSE(ZItem::getItemFromStore(QStringLiteral("../escapee")));
    EXPECT_TRUE(log.has(QStringLiteral("itemStore: refusing unsafe item name ../escapee")));
    // A refused name is not recorded as a missing item.
    EXPECT_TRUE(ZItem::takeMissingItems().isEmpty());
    EXPECT_FALSE(ZItem::getTemplateFromStore(QStringLiteral("../escapee")));
    EXPECT_FALSE(ZItem::getTemplateFromStore(QStringLiteral("../../escapee")));
    EXPECT_TRUE(log.has(QStringLiteral("getTemplateFromStore: refusing unsafe template name ../escapee")));
    EXPECT_EQ(ZItem::templateStoreSize(), 0);
}

TEST_F(Stores, TemplatesChainFromTheFarthestAncestor)
{
    saveTemplate(QStringLiteral("ChainA"), QStringLiteral("ChainB"), {});
    saveTemplate(QStringLiteral("ChainB"), QStringLiteral("ChainC"), {});
    saveTemplate(QStringLiteral("ChainC"), QString(), {});
    // ChainA refers to ChainB and ChainB to ChainC, but the result starts at ChainC. With the
    // farthest ancestor first, later entries can override earlier ones as values are layered.
    EXPECT_EQ(names(ZItem::templateChain(QStringLiteral("ChainA"), 0)),
        (QStringList{QStringLiteral("ChainC"), QStringLiteral("ChainB"), QStringLiteral("ChainA")}));
    // Walking the chain also loads its templates into the store, one entry for each of the three
    // names.
    EXPECT_EQ(ZItem::templateStoreSize(), 3);
    // The store hands out the same template each time.
    EXPECT_EQ(
        ZItem::getTemplateFromStore(QStringLiteral("ChainB")), ZItem::getTemplateFromStore(QStringLiteral("ChainB")));
    EXPECT_TRUE(ZItem::templateChain(QString(), 0).isEmpty());
    EXPECT_FALSE(ZItem::getTemplateFromStore(QString()));
}

TEST_F(Stores, ATemplatePutInTheStoreIsHandedOutWithoutAFileUntilTheStoreIsCleared)
{
    auto held = std::make_shared<ZItem>();
    held->filename = QStringLiteral("HeldOnly");
    const int before = ZItem::templateStoreSize();
    ZItem::insertTemplateToStore(QStringLiteral("HeldOnly"), held);
    EXPECT_EQ(ZItem::templateStoreSize(), before + 1);
    EXPECT_EQ(ZItem::getTemplateFromStore(QStringLiteral("HeldOnly")), held);
    ZItem::clearTemplateStore();
    EXPECT_EQ(ZItem::templateStoreSize(), 0);
    EXPECT_FALSE(ZItem::getTemplateFromStore(QStringLiteral("HeldOnly"))) << "nothing on disk holds it";
}

TEST_F(Stores, ATwoTemplateCycleEndsAtSixteenEntries)
{
    saveTemplate(QStringLiteral("CycleA"), QStringLiteral("CycleB"), {});
    saveTemplate(QStringLiteral("CycleB"), QStringLiteral("CycleA"), {});
    const QStringList chain = names(ZItem::templateChain(QStringLiteral("CycleA"), 0));
    // A cycle has no natural end, so the walk stops at a fixed length. This check must end the
    // test on failure because the loop below indexes sixteen entries.
    ASSERT_EQ(chain.size(), 16);
    // The walk goes CycleA, CycleB, CycleA and so on, and is returned farthest first. The starting
    // template therefore sits at index 15, which puts CycleA at the odd indices and CycleB at the
    // even ones.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(chain[i], i % 2 ? QStringLiteral("CycleA") : QStringLiteral("CycleB")) << i;
}

TEST_F(Stores, AMissingTemplateEndsTheChain)
{
    saveTemplate(QStringLiteral("Orphan"), QStringLiteral("Vanished"), {});
    LogRecorder log;
    // A broken reference cuts the chain at that point; the templates already found are still
    // returned.
    EXPECT_EQ(names(ZItem::templateChain(QStringLiteral("Orphan"), 0)), QStringList{QStringLiteral("Orphan")});
    EXPECT_TRUE(log.has(QStringLiteral("Template not found: Vanished")));
    // Not remembered: once the file exists it is found.
    saveTemplate(QStringLiteral("Vanished"), QString(), {});
    EXPECT_EQ(names(ZItem::templateChain(QStringLiteral("Orphan"), 0)).size(), 2);
}

TEST_F(Stores, ClearingTheTemplateStoreReadsTemplatesFromDiskAgain)
{
    saveTemplate(QStringLiteral("Fresh"), QString(), {{title, listed(QStringLiteral("old"))}});
    const auto first = ZItem::getTemplateFromStore(QStringLiteral("Fresh"));
    // Changes the file while the store holds the old template. The same object is handed out until
    // the store is cleared, and the new title is read after that.
    saveTemplate(QStringLiteral("Fresh"), QString(), {{title, listed(QStringLiteral("new"))}});
    EXPECT_EQ(ZItem::getTemplateFromStore(QStringLiteral("Fresh")), first);
    LogRecorder log;
    ZItem::clearTemplateStore();
    EXPECT_TRUE(log.has(QStringLiteral("clearTemplateStore: cleared")));
    EXPECT_EQ(itemTitleValue(*ZItem::getTemplateFromStore(QStringLiteral("Fresh"))), QStringLiteral("new"));
}

TEST_F(Stores, ValuesLayerFromTheFarthestTemplateUpToTheItem)
{
    // Keys are named after the templates that set them. "ab" is set by A and B and must come from
    // A, the nearer one; "bc" is set by B and C and must come from B.
    saveTemplate(QStringLiteral("LayerA"), QStringLiteral("LayerB"),
        {{QStringLiteral("a"), listed(QStringLiteral("from A"))}, {QStringLiteral("ab"), listed(QStringLiteral("A"))}});
    saveTemplate(QStringLiteral("LayerB"), QStringLiteral("LayerC"),
        {{QStringLiteral("ab"), listed(QStringLiteral("B"))}, {QStringLiteral("bc"), listed(QStringLiteral("B"))}});
    saveTemplate(QStringLiteral("LayerC"), QString(),
        {{QStringLiteral("bc"), listed(QStringLiteral("C"))}, {QStringLiteral("c"), listed(QStringLiteral("from C"))},
            {QStringLiteral("own"), listed(QStringLiteral("C"))},
            {QStringLiteral("empty"), listed(QStringLiteral("C shows"))}});
    ZItem item;
    item.templateRef = QStringLiteral("LayerA");
    // "own" overrides the value from C. "empty" holds an empty list, which counts as no value, so
    // C's text shows through. "solo" exists on the item alone and must survive the merge.
    item.datatagValues = {{QStringLiteral("own"), listed(QStringLiteral("mine"))},
        {QStringLiteral("empty"), QVariantList{}}, {QStringLiteral("solo"), listed(QStringLiteral("only mine"))}};
    const auto values = item.effectiveDatatagValues();
    EXPECT_EQ(values.value(QStringLiteral("a")), listed(QStringLiteral("from A")));
    EXPECT_EQ(values.value(QStringLiteral("ab")), listed(QStringLiteral("A")));
    EXPECT_EQ(values.value(QStringLiteral("bc")), listed(QStringLiteral("B")));
    EXPECT_EQ(values.value(QStringLiteral("c")), listed(QStringLiteral("from C")));
    EXPECT_EQ(values.value(QStringLiteral("own")), listed(QStringLiteral("mine")));
    EXPECT_EQ(values.value(QStringLiteral("empty")), listed(QStringLiteral("C shows")));
    EXPECT_EQ(values.value(QStringLiteral("solo")), listed(QStringLiteral("only mine")));
    // The seven keys are a, ab, bc, c, own, empty and solo, so the merge adds nothing of its own.
    EXPECT_EQ(values.size(), 7);
}

TEST_F(Stores, BareValuesSurviveInheritance)
{
    // Hierarchy choices are stored as the bare UUID of the chosen entry.
    const QString choice = QStringLiteral("{6f1c0ab4-7d0e-4d5a-9a43-8c1b2f0e9d11}");
    saveTemplate(QStringLiteral("BareT"), QString(),
        {{QStringLiteral("genre"), QStringLiteral("template choice")},
            {QStringLiteral("mood"), QStringLiteral("calm")}});
    ZItem item;
    item.templateRef = QStringLiteral("BareT");
    // Covers a text that overrides the template's, an empty text, a number and a UUID. Code that
    // handled lists alone would lose the last two.
    item.datatagValues = {{QStringLiteral("genre"), choice}, {QStringLiteral("blank"), QString()},
        {QStringLiteral("rating"), 4}, {QStringLiteral("entry"), QUuid::fromString(choice)}};
    const auto values = item.effectiveDatatagValues();
    EXPECT_EQ(values.value(QStringLiteral("genre")), QVariant(choice));
    // Values Qt gives no list form at all.
    EXPECT_EQ(values.value(QStringLiteral("rating")), QVariant(4));
    EXPECT_EQ(values.value(QStringLiteral("entry")), QVariant(QUuid::fromString(choice)));
    EXPECT_EQ(values.value(QStringLiteral("mood")), QVariant(QStringLiteral("calm")));
    // During a merge an empty text counts as unset, and since the template has no "blank" either,
    // the key is left out.
    EXPECT_FALSE(values.contains(QStringLiteral("blank")));

    // Without a template, or with a missing one, the item's values as they are.
    item.templateRef = QStringLiteral("NoSuchTemplate");
    // When no template is found, no merge takes place and the map comes back unchanged, with the
    // empty "blank" entry still in it.
    EXPECT_EQ(item.effectiveDatatagValues(), item.datatagValues);
    item.templateRef.clear();
    EXPECT_EQ(item.effectiveDatatagValues(), item.datatagValues);
}

TEST_F(Stores, ThePictureIsTheItemsOwnElseTheNearestTemplates)
{
    saveTemplate(QStringLiteral("PicFar"), QString(), {}, picture(900, 300));
    saveTemplate(QStringLiteral("PicNear"), QStringLiteral("PicFar"), {}, picture(1200, 600));
    saveTemplate(QStringLiteral("PicNone"), QStringLiteral("PicFar"), {});

    ZItem item;
    item.templateRef = QStringLiteral("PicNear");
    EXPECT_EQ(item.effectiveImage().size(), QSize(400, 200)); // the nearest template's display tier
    item.templateRef = QStringLiteral("PicNone");
    // PicNone has no picture, so the search goes on to PicFar. Its 900 by 300 is scaled to a width
    // of 400, and 300 × 400 / 900 rounds to 133.
    EXPECT_EQ(item.effectiveImage().size(), QSize(400, 133));
    item.image = picture(50, 50);
    // The item's own picture wins over the template chain and keeps its size.
    EXPECT_EQ(item.effectiveImage().size(), QSize(50, 50));
    ZItem bare;
    EXPECT_TRUE(bare.effectiveImage().isNull());

    EXPECT_TRUE(ZItem::templateChainHasImage(QStringLiteral("PicNone")));
    EXPECT_FALSE(ZItem::templateChainHasImage(QString()));
    // Here the stored size is returned, 1200 by 600, where effectiveImage gave the 400 by 200
    // display version.
    EXPECT_EQ(ZItem::templateChainFullImage(QStringLiteral("PicNear")).size(), QSize(1200, 600));
    EXPECT_EQ(ZItem::templateChainFullImage(QStringLiteral("PicNone")).size(), QSize(900, 300));
    saveTemplate(QStringLiteral("PicLess"), QString(), {});
    EXPECT_FALSE(ZItem::templateChainHasImage(QStringLiteral("PicLess")));
    EXPECT_TRUE(ZItem::templateChainFullImage(QStringLiteral("PicLess")).isNull());
}

TEST_F(Stores, TemplatesResolveOnWorkerThreadsWhileTheStoreIsCleared)
{
    saveTemplate(
        QStringLiteral("ThreadA"), QStringLiteral("ThreadB"), {{QStringLiteral("x"), listed(QStringLiteral("A"))}});
    saveTemplate(
        QStringLiteral("ThreadB"), QString(), {{QStringLiteral("y"), listed(QStringLiteral("B"))}}, picture(64, 64));
    ZItem item;
    item.templateRef = QStringLiteral("ThreadA");
    QList<QThread*> workers;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i) {
        // The lambda captures by reference, so item and good must outlive the threads. The threads
        // only read item, and good is atomic because all four add to it.
        workers << QThread::create([&] {
            for (int n = 0; n < 50; ++n) {
                const auto values = item.effectiveDatatagValues();
                // A complete answer has x from ThreadA, y from ThreadB and ThreadB's picture. A
                // chain cut short by a clear would fail one of these conditions and leave the
                // count low.
                if (values.size() == 2 && !item.effectiveImage().isNull())
                    ++good;
            }
        });
        workers.last()->start();
    }
    // Clears the store while the workers resolve templates. A lookup must keep the templates it is
    // using alive and read cleared ones from disk again.
    for (int n = 0; n < 20; ++n)
        ZItem::clearTemplateStore();
    for (QThread* worker : workers) {
        // A thread has to finish before its object may be deleted. The limit is in milliseconds,
        // so a deadlock fails the test after a minute instead of hanging it.
        ASSERT_TRUE(worker->wait(60000));
        delete worker;
    }
    // Four workers with 50 rounds each give 200, so not a single round may have seen a partial
    // chain.
    EXPECT_EQ(good.load(), 200);
}
