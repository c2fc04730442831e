/*
 * Checks where the data root comes from and that libraryFolder makes folders below it.
 * computeDataRoot follows ZELMOR_DATA_DIR at each call, while ZM::dataRoot keeps what it first
 * found, so the two can differ. The variable belongs to the whole process, so a test that changes
 * it puts it back.
 */
#include "ZDataRoot.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

TEST(DataRoot, ComesFromTheEnvironmentAndIsFixedAfterFirstUse)
{
    const QString root = ZTest::dataRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(ZM::dataRoot(), root);
    EXPECT_TRUE(ZM::dataRootRedirected());

    qputenv("ZELMOR_DATA_DIR", "relative/elsewhere");
    EXPECT_EQ(computeDataRoot(), QStringLiteral("relative/elsewhere")) << "a relative path is used unchanged";
    EXPECT_EQ(ZM::dataRoot(), root) << "later changes take effect only after a restart";
    qputenv("ZELMOR_DATA_DIR", root.toUtf8());
}

TEST(DataRoot, EmptyVariableFallsBackToTheDocumentsFolder)
{
    const QByteArray saved = qgetenv("ZELMOR_DATA_DIR");
    // Set but empty, not removed: both have to count as no choice of folder.
    qputenv("ZELMOR_DATA_DIR", "");
    EXPECT_TRUE(computeDataRoot().endsWith(QStringLiteral("/Zelmor Data")));
    EXPECT_TRUE(QDir::isAbsolutePath(computeDataRoot()));
    qputenv("ZELMOR_DATA_DIR", saved);
}

TEST(DataRoot, LibraryFolderCreatesMissingFolders)
{
    const QDir root = libraryFolder(QString());
    EXPECT_TRUE(root.exists());
    EXPECT_EQ(root.path(), QDir(ZM::dataRoot()).path());
    const QDir templates = libraryFolder(QStringLiteral("itm/templates"));
    EXPECT_TRUE(templates.exists());
    EXPECT_TRUE(templates.path().endsWith(QStringLiteral("/itm/templates")));
}

TEST(DataRoot, LibraryFolderIsMadeAgainWhenItHasGone)
{
    // Made once and remembered; removed behind the program's back, the next
    // ask makes it again rather than trusting what it remembers.
    const QDir first = libraryFolder(QStringLiteral("gone/again"));
    ASSERT_TRUE(first.exists());
    // Removing the parent takes both levels away, so the next call has to make the whole path and
    // not just its last folder.
    ASSERT_TRUE(QDir(libraryFolder(QStringLiteral("gone")).path()).removeRecursively());
    EXPECT_FALSE(QDir(first.path()).exists());
    EXPECT_TRUE(libraryFolder(QStringLiteral("gone/again")).exists());
}
