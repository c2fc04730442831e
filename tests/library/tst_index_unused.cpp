#include "ZItem.h"
#include "ZItemRepository.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

namespace {

class UnusedItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db")));
        dataFolder = libraryFolder(QStringLiteral("itm/data"));
        outside = ZTest::scratchDir(QStringLiteral("documents"));
    }
    void TearDown() override { repo.reset(); }

    void addItem(const QString& name, const QString& target)
    {
        ZItem item = ZIndexTest::saveItem(name, name, target);
        repo->upsertItem(&item);
    }
    QString dataFile(const QString& name)
    {
        const QString path = dataFolder.filePath(name);
        EXPECT_TRUE(ZTest::writeAll(path, "data"));
        return path;
    }
    int rows(const QString& table) const
    {
        QSqlQuery query(repo->database());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        return query.next() ? query.value(0).toInt() : -1;
    }

    std::unique_ptr<ZItemRepository> repo;
    QDir dataFolder;
    QString outside;
};

} // namespace

TEST_F(UnusedItems, ListsItemsNoEnvironmentPlacesAndNoWindowShows)
{
    for (const char* name : {"placed", "loose", "shown"})
        addItem(QString::fromLatin1(name), QString());
    repo->registerEnvironmentFromFile(ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("placed")}));
    const QList<QString> unused = repo->unusedItemFilenames();
    EXPECT_EQ(QSet<QString>(unused.cbegin(), unused.cend()),
        (QSet<QString>{QStringLiteral("loose"), QStringLiteral("shown")}));

    // A board never saved (or whose save failed) still shows its items.
    repo->setShownItemsProvider([] { return QSet<QString>{QStringLiteral("shown")}; });
    EXPECT_EQ(repo->unusedItemFilenames(), QList<QString>{QStringLiteral("loose")});
}

TEST_F(UnusedItems, HandsBackOnlyDataFilesTheRemovedItemsHadAlone)
{
    const QString document = outside + QStringLiteral("/film.mkv");
    ASSERT_TRUE(ZTest::writeAll(document, "precious"));
    dataFile(QStringLiteral("page.mhtml"));
    dataFile(QStringLiteral("shared.pdf"));
    addItem(QStringLiteral("archive"), QStringLiteral("page.mhtml"));
    addItem(QStringLiteral("film"), document);
    addItem(QStringLiteral("climber"), QStringLiteral("../../escape.txt"));
    addItem(QStringLiteral("variable"), QStringLiteral("${MEDIA}/x.mp3"));
    addItem(QStringLiteral("web"), QStringLiteral("https://example.org/a"));
    addItem(QStringLiteral("ghost"), QStringLiteral("missing.pdf"));
    addItem(QStringLiteral("one"), QStringLiteral("shared.pdf"));
    addItem(QStringLiteral("two"), QStringLiteral("shared.pdf"));

    const QList<QString> targets
        = repo->removeUnusedItems({QStringLiteral("archive"), QStringLiteral("film"), QStringLiteral("climber"),
            QStringLiteral("variable"), QStringLiteral("web"), QStringLiteral("ghost"), QStringLiteral("one")});
    EXPECT_EQ(targets, QList<QString>{QStringLiteral("page.mhtml")});
    EXPECT_EQ(rows(QStringLiteral("items")), 1); // "two" is left
    EXPECT_EQ(rows(QStringLiteral("item_datags")), 0);
}

TEST_F(UnusedItems, EmptyListChangesNothing)
{
    addItem(QStringLiteral("a"), QStringLiteral("x.pdf"));
    EXPECT_TRUE(repo->removeUnusedItems(QList<QString>()).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("items")), 1);
}

TEST_F(UnusedItems, ItemsThatAreShownOrPlacedAreNeverRemoved)
{
    dataFile(QStringLiteral("a.pdf"));
    dataFile(QStringLiteral("b.pdf"));
    addItem(QStringLiteral("onboard"), QStringLiteral("a.pdf"));
    addItem(QStringLiteral("placed"), QStringLiteral("b.pdf"));
    repo->registerEnvironmentFromFile(ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("placed")}));
    repo->setShownItemsProvider([] { return QSet<QString>{QStringLiteral("onboard")}; });

    EXPECT_TRUE(repo->removeUnusedItems({QStringLiteral("onboard"), QStringLiteral("placed")}).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("items")), 2);

    const ZItemRepository::Removal removal
        = repo->deleteUnusedItems({QStringLiteral("onboard"), QStringLiteral("placed")});
    EXPECT_TRUE(removal.removedItems.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("onboard"))));
    EXPECT_TRUE(QFileInfo::exists(dataFolder.filePath(QStringLiteral("a.pdf"))));
}

TEST_F(UnusedItems, DeletingRemovesItemFilesAndOwnDataFilesButNeverOutsideFiles)
{
    const QString document = outside + QStringLiteral("/book.pdf");
    ASSERT_TRUE(ZTest::writeAll(document, "precious"));
    const QString archive = dataFile(QStringLiteral("page.mhtml"));
    addItem(QStringLiteral("archive"), QStringLiteral("page.mhtml"));
    addItem(QStringLiteral("book"), document);
    addItem(QStringLiteral("kept"), QString());

    const ZItemRepository::Removal removal
        = repo->deleteUnusedItems({QStringLiteral("archive"), QStringLiteral("book"), QStringLiteral("../kept")});
    EXPECT_EQ(removal.removedItems, (QStringList{QStringLiteral("archive"), QStringLiteral("book")}));
    EXPECT_EQ(removal.deletedDataFiles, QStringList{QStringLiteral("page.mhtml")});
    EXPECT_TRUE(removal.failedFiles.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("archive"))));
    EXPECT_FALSE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("book"))));
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(ZTest::readAll(document), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo::exists(ZIndexTest::itemPath(QStringLiteral("kept"))));
    EXPECT_EQ(repo->unusedItemFilenames(), QList<QString>{QStringLiteral("kept")});
}

TEST_F(UnusedItems, RemovingAllUnusedListsDataFilesNoItemNames)
{
    dataFile(QStringLiteral("used.pdf"));
    dataFile(QStringLiteral("orphan.pdf"));
    dataFile(QStringLiteral("loose.pdf"));
    addItem(QStringLiteral("placed"), QStringLiteral("used.pdf"));
    addItem(QStringLiteral("loose"), QStringLiteral("loose.pdf"));
    repo->registerEnvironmentFromFile(ZIndexTest::writeEnv(QStringLiteral("Trip"), {QStringLiteral("placed")}));

    QList<QString> left = repo->removeUnusedItems();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<QString>{QStringLiteral("loose.pdf"), QStringLiteral("orphan.pdf")}));
    EXPECT_EQ(rows(QStringLiteral("items")), 1);
    EXPECT_TRUE(QFileInfo::exists(dataFolder.filePath(QStringLiteral("orphan.pdf")))) << "nothing is deleted here";
}

TEST_F(UnusedItems, RemovingAllUnusedWithoutADataFolderGivesNothing)
{
    addItem(QStringLiteral("loose"), QStringLiteral("x.pdf"));
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
    EXPECT_TRUE(repo->removeUnusedItems().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("items")), 0);
    EXPECT_FALSE(dataFolder.exists());
}

TEST_F(UnusedItems, FailingQueryReachesTheUser)
{
    QSqlQuery(repo->database()).exec(QStringLiteral("DROP TABLE environment_items"));
    QSignalSpy errors(repo.get(), &ZItemRepository::errorOccurred);
    EXPECT_TRUE(repo->unusedItemFilenames().isEmpty());
    EXPECT_EQ(errors.count(), 1);
}
