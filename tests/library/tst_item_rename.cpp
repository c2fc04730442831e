/*
 * Checks renaming an item from the refusal rules through to the running app. Tests drive two
 * separate stages: renameFiles works on disk, moving the item file, its web archive and the names
 * inside saved environments, while adoptInApp carries the same change into the shared item store
 * and the index database. The fixture lays out a fresh library with one item, "tree", before a
 * test runs. Tests that need a failing write swap in commit and sleep hooks, which are global
 * state and have to be put back before the test ends. Results are judged by file bytes, warning
 * texts, log lines and pointer identity.
 */
#include "ZAtomicFile.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemRename.h"
#include "ZItemRepository.h"
#include "ZTestHooks.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>

using ZIndexTest::LogRecorder;

namespace {

class ItemRename : public ::testing::Test
{
protected:
    // The item store is static and outlives the fixture object, so it is emptied along with the
    // folders. Otherwise a shared "tree" loaded by an earlier test could be handed out in place of
    // the file saved here.
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        itemFolder = libraryFolder(QStringLiteral("itm"));
        envFolder = libraryFolder(QStringLiteral("env"));
        dataFolder = libraryFolder(QStringLiteral("itm/data"));
        ZIndexTest::saveItem(QStringLiteral("tree"), QStringLiteral("Tree"));
    }
    QDir itemFolder;
    QDir envFolder;
    QDir dataFolder;
};

struct RefusalCase
{
    const char* oldName;
    QString newName;
    // The exact refusal text, compared in full. An empty string means the rename is allowed.
    std::string expected;
};

class Refusal : public ItemRename, public ::testing::WithParamInterface<RefusalCase>
{
};

// refusalReason gives one message even when several rules are broken, so the order of its checks
// is part of what is tested. An unknown item with an empty new name, for instance, must report the
// unknown item.
TEST_P(Refusal, GivesTheFirstReasonThatApplies)
{
    // Gives the collision case an existing target. It is saved for the other cases too, where it
    // plays no part.
    ZIndexTest::saveItem(QStringLiteral("other"), QStringLiteral("Other"));
    const RefusalCase& c = GetParam();
    EXPECT_EQ(ZItemRename::refusalReason(QString::fromUtf8(c.oldName), c.newName).toStdString(), c.expected)
        << c.oldName << " -> " << c.newName.toStdString();
}

// The cases follow the order of the checks: old name, empty new name, extension, usable characters
// and length, same name, letter case, collision. The edges matter most: 196 characters pass and
// 197 are refused, "lpt1.draft" is refused although a device name is just its first part, and
// "page.mhtml" passes because the extension rule does not cover that suffix. "oak.ENV" shows that
// the extension match ignores case.
INSTANTIATE_TEST_SUITE_P(InOrder, Refusal,
    ::testing::Values(RefusalCase{"", QStringLiteral("x"), "item not found: ''"},
        RefusalCase{"missing", QString(), "item not found: 'missing'"},
        RefusalCase{"../itm/tree", QStringLiteral("x"), "item not found: '../itm/tree'"},
        RefusalCase{"templates/tree", QStringLiteral("x"), "item not found: 'templates/tree'"},
        RefusalCase{"tree", QString(), "'newName' is required — the item's new file name, without .itm"},
        RefusalCase{
            "tree", QStringLiteral("oak.itm"), "'oak.itm' includes the file extension — give the name without .itm"},
        RefusalCase{
            "tree", QStringLiteral("oak.ENV"), "'oak.ENV' includes the file extension — give the name without .itm"},
        RefusalCase{"tree", QStringLiteral(".oak"),
            "'.oak' is not a usable file name (no folders, drive letters, \"..\", "
            "leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("a/b"),
            "'a/b' is not a usable file name (no folders, drive letters, \"..\", "
            "leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("a\\b"),
            "'a\\b' is not a usable file name (no folders, drive letters, "
            "\"..\", leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("c:b"),
            "'c:b' is not a usable file name (no folders, drive letters, \"..\", "
            "leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("a..b"),
            "'a..b' is not a usable file name (no folders, drive letters, "
            "\"..\", leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("a\tb"),
            "'a\tb' is not a usable file name (no folders, drive letters, "
            "\"..\", leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("con"),
            "'con' is not a usable file name (no folders, drive letters, \"..\", "
            "leading dot or control characters)"},
        RefusalCase{"tree", QStringLiteral("lpt1.draft"),
            "'lpt1.draft' is not a usable file name (no folders, drive "
            "letters, \"..\", leading dot or control characters)"},
        RefusalCase{"tree", QString(197, QLatin1Char('n')),
            "'" + std::string(197, 'n')
                + "' is not a usable file name (no folders, drive letters, \"..\", leading dot or control "
                  "characters)"},
        RefusalCase{"tree", QStringLiteral("tree"), "the item is already named 'tree'"},
        RefusalCase{"tree", QStringLiteral("Tree"),
            "'Tree' differs from the current name only in letter case, which "
            "the file system treats as the same name"},
        RefusalCase{"tree", QStringLiteral("other"),
            "an item named 'other' already exists — renaming would overwrite "
            "it. Choose another name."},
        RefusalCase{"tree", QStringLiteral("page.mhtml"), ""},
        RefusalCase{"tree", QString(196, QLatin1Char('n')), ""}));

// A saved environment that places the item, names it in a playlist, or both.
QString envWith(const QString& name, const QStringList& placements, const QStringList& playlistItems = {})
{
    // The returned path lets a test read the file's bytes before and after a rename.
    return ZIndexTest::writeEnv(name, placements, playlistItems);
}

} // namespace

TEST_F(ItemRename, OverwriteRefusalLeavesBothFilesUnchanged)
{
    ZIndexTest::saveItem(QStringLiteral("other"), QStringLiteral("Other"));
    const QByteArray tree = ZTest::readAll(ZIndexTest::itemPath(QStringLiteral("tree")));
    const QByteArray other = ZTest::readAll(ZIndexTest::itemPath(QStringLiteral("other")));
    // renameFiles applies the refusal rules itself, so a caller that skipped refusalReason still
    // cannot overwrite an item.
    const ZItemRename::Result result = ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("other"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("an item named 'other' already exists")));
    EXPECT_EQ(ZTest::readAll(ZIndexTest::itemPath(QStringLiteral("tree"))), tree);
    EXPECT_EQ(ZTest::readAll(ZIndexTest::itemPath(QStringLiteral("other"))), other);
}

TEST_F(ItemRename, RenamesTheFileTheEnvironmentsAndTheArchive)
{
    // The item is placed twice here and sits only in a playlist in the next environment, so both
    // kinds of reference and repeated placements are covered. "B placed" is written first, yet the
    // expected lists start with "A playlist only": the result is ordered by name, not by creation.
    envWith(QStringLiteral("B placed"), {QStringLiteral("tree"), QStringLiteral("rock"), QStringLiteral("tree")});
    envWith(QStringLiteral("A playlist only"), {QStringLiteral("rock")}, {QStringLiteral("tree")});
    const QString untouched = envWith(QStringLiteral("C elsewhere"), {QStringLiteral("rock")});
    const QByteArray untouchedBytes = ZTest::readAll(untouched);
    ASSERT_TRUE(ZTest::writeAll(dataFolder.filePath(QStringLiteral("tree.mhtml")), "archive"));
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("tree")),
        (QStringList{QStringLiteral("A playlist only"), QStringLiteral("B placed")}));

    LogRecorder log("zm.fileio");
    const ZItemRename::Result result = ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak"));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.envsRewritten, (QStringList{QStringLiteral("A playlist only"), QStringLiteral("B placed")}));
    // The whole list is compared, so a second line with this prefix would fail the test as surely
    // as a missing one.
    EXPECT_EQ(
        log.starting(QStringLiteral("ZItemRename:")), QStringList{QStringLiteral("ZItemRename: \"tree\" -> \"oak\"")});

    EXPECT_FALSE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("tree"))));
    EXPECT_TRUE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("oak"))));
    EXPECT_EQ(ZTest::readAll(dataFolder.filePath(QStringLiteral("oak.mhtml"))), QByteArray("archive"));
    // Scans the files again instead of relying on the result object, which proves that the new
    // names reached the disk.
    EXPECT_TRUE(ZItemRename::envsReferencing(QStringLiteral("tree")).isEmpty());
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("oak")),
        (QStringList{QStringLiteral("A playlist only"), QStringLiteral("B placed")}));
    // Both placements of the item change and the order of the three entries stays as it was.
    EXPECT_EQ(ZIndexTest::placementNames(envFolder.filePath(QStringLiteral("B placed.env"))),
        (QStringList{QStringLiteral("oak"), QStringLiteral("rock"), QStringLiteral("oak")}));
    // An environment that does not name the item must keep its exact bytes, so saving it again in
    // a different form would fail here.
    EXPECT_EQ(ZTest::readAll(untouched), untouchedBytes);
}

TEST_F(ItemRename, AnEnvironmentThatCannotBeWrittenIsReportedAndTheRenameStands)
{
    const QString locked = envWith(QStringLiteral("Locked"), {QStringLiteral("tree")});
    envWith(QStringLiteral("Open"), {QStringLiteral("tree")});
    ASSERT_TRUE(ZTest::writeAll(envFolder.filePath(QStringLiteral("Broken.env")), "not an environment"));
    const QByteArray lockedBytes = ZTest::readAll(locked);
    // Every write of Locked.env fails at its commit.
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        if (file.fileName().endsWith(QLatin1String("Locked.env"))) {
            // Cancelling makes QSaveFile drop its temporary file, so the target keeps its old
            // contents. Returning false reports the failed commit to the writer.
            file.cancelWriting();
            return false;
        }
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    // Waits that go through this hook return at once, so the failing write does not slow the test.
    ZTestHooks::setSleeper([](int) {});
    const ZItemRename::Result result = ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak"));
    // The hooks are removed before the checks, so a failed expectation cannot leave later tests
    // with commits that fail.
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);

    // ok speaks for the item file, not the environments. Once the item has its new name, an
    // environment that cannot be updated becomes a warning and the rename is not rolled back.
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.envsRewritten, QStringList{QStringLiteral("Open")});
    // The unreadable file adds no warning; the unwritable one names itself.
    EXPECT_EQ(result.warnings,
        QStringList{QStringLiteral("environment 'Locked' could not be updated — it still names 'tree'")});
    EXPECT_TRUE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("oak"))));
    EXPECT_EQ(ZTest::readAll(locked), lockedBytes);
}

TEST_F(ItemRename, FailedWriteLeavesTheEnvironmentAndLogsIt)
{
    const QString path = envWith(QStringLiteral("Trip"), {QStringLiteral("tree")});
    const QByteArray before = ZTest::readAll(path);
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        file.cancelWriting();
        return false;
    });
    ZTestHooks::setSleeper([](int) {});
    LogRecorder log("zm.fileio");
    // Starts as true so that the false expected below must have been written by the call.
    bool changed = true;
    const bool ok = ZEnvJsonApi::renameReferences(
        path, {{QStringLiteral("tree"), QStringLiteral("oak")}}, QString(), QString(), &changed);
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(changed);
    EXPECT_EQ(ZTest::readAll(path), before);
    const QStringList lines = log.starting(QStringLiteral("saveEnvFile: could not write"));
    // Has to stop the test on a mismatch, because first() on an empty list is invalid.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(path));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("— original left untouched")));
}

TEST_F(ItemRename, ArchiveCollisionKeepsBothArchivesAndWarns)
{
    ASSERT_TRUE(ZTest::writeAll(dataFolder.filePath(QStringLiteral("tree.mhtml")), "old"));
    ASSERT_TRUE(ZTest::writeAll(dataFolder.filePath(QStringLiteral("oak.mhtml")), "new"));
    // The item itself can still move because "oak" is free as an item name; only the archive's
    // target is taken. The archive therefore stays under its old name and the clash is reported as
    // a warning.
    const ZItemRename::Result result = ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.warnings,
        QStringList{
            QStringLiteral("the web archive was left as 'tree.mhtml': a file named 'oak.mhtml' already exists")});
    EXPECT_EQ(ZTest::readAll(dataFolder.filePath(QStringLiteral("tree.mhtml"))), QByteArray("old"));
    EXPECT_EQ(ZTest::readAll(dataFolder.filePath(QStringLiteral("oak.mhtml"))), QByteArray("new"));
}

TEST_F(ItemRename, NoArchiveAndNoEnvironmentsMeansNoWarnings)
{
    // A missing archive is a normal state, so it must not be reported as one that could not be
    // moved.
    const ZItemRename::Result result = ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak"));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.envsRewritten.isEmpty());
}

TEST_F(ItemRename, AdoptingReKeysTheSharedItemAndTheIndexRowOnce)
{
    ZItemRepository repo(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo.open(ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db")));
    // Loaded before the rename, while tree.itm still exists. The pointer is kept to show that
    // adoption re-keys this same object and does not load a second one.
    std::shared_ptr<ZItem> shared = ZItem::getItemFromStore(QStringLiteral("tree"));
    ASSERT_TRUE(shared);
    repo.upsertItem(shared.get());
    // The key stands for the index row. Finding the same key under the new name proves that the
    // row was renamed, not deleted and inserted again.
    const int key = repo.resolveItemKey(QStringLiteral("tree"));
    ASSERT_TRUE(ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak")).ok);

    ZItemRename::adoptInApp(QStringLiteral("tree"), QStringLiteral("oak"), &repo);
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("oak")), shared);
    EXPECT_FALSE(ZItem::peekItemFromStore(QStringLiteral("tree")));
    EXPECT_EQ(shared->filename, QStringLiteral("oak"));
    QSqlQuery query(repo.database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT item_key FROM items WHERE filename = 'oak'")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), key);
    // Releases the finished SELECT so that it does not stay active on the connection while the
    // second adoption runs.
    query = QSqlQuery();

    // Every other open board adopts the same rename: nothing more happens.
    ZItemRename::adoptInApp(QStringLiteral("tree"), QStringLiteral("oak"), &repo);
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("oak")), shared);
    EXPECT_EQ(repo.resolveItemKey(QStringLiteral("oak")), key);
}

TEST_F(ItemRename, AdoptingWithoutARepositoryReKeysOnlyTheStore)
{
    std::shared_ptr<ZItem> shared = ZItem::getItemFromStore(QStringLiteral("tree"));
    ASSERT_TRUE(ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak")).ok);
    // A null repository is accepted: the index step is skipped and the store entry still moves to
    // the new name.
    ZItemRename::adoptInApp(QStringLiteral("tree"), QStringLiteral("oak"), nullptr);
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("oak")), shared);
}

TEST_F(ItemRename, AdoptingAnItemNotInTheStoreLoadsNothing)
{
    ZItemRepository repo(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo.open(ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db")));
    // A local object fills the index row without entering the store, which sets up an indexed item
    // that the app has not loaded.
    ZItem item(QStringLiteral("tree"));
    repo.upsertItem(&item);
    ASSERT_TRUE(ZItemRename::renameFiles(QStringLiteral("tree"), QStringLiteral("oak")).ok);
    ZItemRename::adoptInApp(QStringLiteral("tree"), QStringLiteral("oak"), &repo);
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("oak")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("tree")));
    // The index row follows the rename even though there was no store entry to re-key.
    EXPECT_GE(repo.resolveItemKey(QStringLiteral("oak")), 0);
}
