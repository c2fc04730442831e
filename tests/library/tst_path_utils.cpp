/*
 * Pins down the path rules of ZPathUtils: which file names are accepted, how mounted volumes are
 * recognised and mapped, and when a path counts as lying inside a folder. The first half works on
 * strings alone and touches no disk. The content and folder tests build small trees under
 * ZTest::scratchDir, with real links, because their answers depend on what the file system
 * resolves. Setup steps use ASSERT so that a tree that could not be built ends the test at once,
 * while the checks use EXPECT so that one wrong case does not hide the next.
 */
#include "ZPathUtils.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

struct SafeNameCase
{
    // Held as UTF-8 and decoded with fromUtf8 in the test, so the accented case reaches the check
    // as real letters.
    const char* name;
    bool safe;
};

class SafeFileName : public ::testing::TestWithParam<SafeNameCase>
{
};

TEST_P(SafeFileName, FollowsTheNameRules)
{
    EXPECT_EQ(ZPathUtils::isSafeFileName(QString::fromUtf8(GetParam().name)), GetParam().safe) << GetParam().name;
}

// Near misses stand beside the refused names. Device names are matched in either letter case and
// with a suffix attached ("con.txt", "Com1.log"), but only as the whole stem, so "CONSOLE.txt" and
// "COM10" pass. Two dots in a row are refused even in the middle of a name, as in "a..b".
INSTANTIATE_TEST_SUITE_P(Names, SafeFileName,
    ::testing::Values(SafeNameCase{"tree", true}, SafeNameCase{"Film (1999).mkv", true}, SafeNameCase{"", false},
        SafeNameCase{"a/b", false}, SafeNameCase{"a\\b", false}, SafeNameCase{"c:x", false},
        SafeNameCase{"a..b", false}, SafeNameCase{"..", false}, SafeNameCase{".hidden", false},
        SafeNameCase{"tab\there", false}, SafeNameCase{"CON", false}, SafeNameCase{"con.txt", false},
        SafeNameCase{"Com1.log", false}, SafeNameCase{"LPT9", false}, SafeNameCase{"CONSOLE.txt", true},
        SafeNameCase{"COM10", true}, SafeNameCase{"Ünïcødé", true}));

TEST(SafeFileNameLength, AcceptsTwoHundredCharactersAndRefusesMore)
{
    EXPECT_TRUE(ZPathUtils::isSafeFileName(QString(200, QLatin1Char('a'))));
    // The limit is inclusive: 200 passes and 201 is the first length refused.
    EXPECT_FALSE(ZPathUtils::isSafeFileName(QString(201, QLatin1Char('a'))));
}

TEST(LinkedPath, OnlyVolumesPathsAreMounts)
{
    auto p = ZPathUtils::normalizeLinkedPath(QStringLiteral("/Volumes/Disk/Movies/a.mkv"));
    EXPECT_EQ(p.path, QStringLiteral("/Volumes/Disk/Movies/a.mkv"));
    EXPECT_TRUE(p.isMount);
    p = ZPathUtils::normalizeLinkedPath(QStringLiteral("/Users/me/a.mkv"));
    EXPECT_FALSE(p.isMount);
    // The prefix is compared with its letter case, so "/VOLUMES" is not a mount.
    EXPECT_FALSE(ZPathUtils::normalizeLinkedPath(QStringLiteral("/VOLUMES/Disk/a.mkv")).isMount);
}

TEST(LinkedPath, ResolvesStoredMountsUnderVolumes)
{
    EXPECT_EQ(ZPathUtils::resolveStoredPath(QStringLiteral("/Volumes/Disk/a.pdf"), true),
        QStringLiteral("/Volumes/Disk/a.pdf"));
    // With the mount flag set, the leading "/media" is exchanged for "/Volumes" and the rest is
    // kept. The last check passes the same path without the flag and gets it back unchanged.
    EXPECT_EQ(ZPathUtils::resolveStoredPath(QStringLiteral("/media/Disk/a.pdf"), true),
        QStringLiteral("/Volumes/Disk/a.pdf"));
    // A stored path that starts with a variable reference is left alone even when flagged as a
    // mount, so the reference can still be expanded later.
    EXPECT_EQ(
        ZPathUtils::resolveStoredPath(QStringLiteral("${MOVIES}/a.mkv"), true), QStringLiteral("${MOVIES}/a.mkv"));
    EXPECT_EQ(
        ZPathUtils::resolveStoredPath(QStringLiteral("/media/Disk/a.pdf"), false), QStringLiteral("/media/Disk/a.pdf"));
}

TEST(AbsolutePath, FindsPathsInsideText)
{
    // Covers home, drive, UNC and double-slash forms, some of them in the middle of other text.
    for (const char* yes :
        {"file=/Users/me/x", "C:\\data", "see ~/Movies", "\\\\server\\media", "//host/share", "/a/b"})
        EXPECT_TRUE(ZPathUtils::containsAbsolutePath(QString::fromUtf8(yes))) << yes;
    // "/Applications" has a single component and does not count, whereas "/a/b" above does. In
    // "http:x" the letter before the colon belongs to a longer word and no slash follows, so it is
    // not taken for a drive.
    for (const char* no : {"/Applications", "docs/readme.md", "plain words", "http:x"})
        EXPECT_FALSE(ZPathUtils::containsAbsolutePath(QString::fromUtf8(no))) << no;
}

TEST(SameFileContent, ComparesSizeThenDigest)
{
    const QString dir = ZTest::scratchDir();
    const QString a = dir + QStringLiteral("/a"), b = dir + QStringLiteral("/b"), c = dir + QStringLiteral("/c");
    ASSERT_TRUE(ZTest::writeAll(a, ""));
    ASSERT_TRUE(ZTest::writeAll(b, ""));
    // Two empty files are equal, but an empty file and a missing one are not.
    EXPECT_TRUE(ZPathUtils::sameFileContent(a, b));
    EXPECT_FALSE(ZPathUtils::sameFileContent(a, dir + QStringLiteral("/missing")));
    ASSERT_TRUE(ZTest::writeAll(a, "abc"));
    ASSERT_TRUE(ZTest::writeAll(c, "abd"));
    // "abc" and "abd" have the same length, so the sizes cannot settle this one and the bytes have
    // to.
    EXPECT_FALSE(ZPathUtils::sameFileContent(a, c));
    ASSERT_TRUE(ZTest::writeAll(c, "abc"));
    EXPECT_TRUE(ZPathUtils::sameFileContent(a, c));
}

TEST(NumberedFileName, NumbersBeforeTheLastSuffixAndKeepsPercentSigns)
{
    // The number goes before the last dot only, so "archive.tar.gz" becomes "archive.tar_3.gz". A
    // dot at the very start opens no suffix: ".profile" gets its number at the end.
    const struct
    {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        {"photo.jpg", 2, "photo_2.jpg"},
        {"archive.tar.gz", 3, "archive.tar_3.gz"},
        {".profile", 1, ".profile_1"},
        {"plain", 4, "plain_4"},
        // Percent signs are part of the name, never placeholders.
        {"a%1.jpg", 2, "a%1_2.jpg"},
        {"a%2.jpg", 5, "a%2_5.jpg"},
        {"100%%.png", 3, "100%%_3.png"},
        {"%1", 7, "%1_7"},
        {"x.%1%2", 9, "x_9.%1%2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZPathUtils::numberedFileName(QString::fromUtf8(c.name), c.n), QString::fromUtf8(c.expected))
            << c.name;
}

// A file a document names is read only inside the document's folder: a
// relative path, a subfolder and a link that stays inside are taken; "..",
// an absolute path elsewhere, a link leading out, a link to the folder's
// parent and a missing file are not.
TEST(FileInsideFolder, TakesOnlyWhatLiesInsideTheFolder)
{
    const QString root = ZTest::scratchDir(QStringLiteral("inside"));
    const QString folder = root + QStringLiteral("/doc");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    ASSERT_TRUE(ZTest::writeAll(folder + QStringLiteral("/a.png"), "a"));
    ASSERT_TRUE(ZTest::writeAll(folder + QStringLiteral("/sub/b.png"), "b"));
    ASSERT_TRUE(ZTest::writeAll(root + QStringLiteral("/secret.txt"), "s"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/secret.txt"), folder + QStringLiteral("/out.png")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/a.png"), folder + QStringLiteral("/sub/in.png")));
    ASSERT_TRUE(QFile::link(root, folder + QStringLiteral("/up")));
    // Expected values are canonical because the function answers with the resolved path, and the
    // scratch folder may itself be reached through a link.
    const QString a = QFileInfo(folder + QStringLiteral("/a.png")).canonicalFilePath();
    const QString b = QFileInfo(folder + QStringLiteral("/sub/b.png")).canonicalFilePath();
    // An empty expected string means refused. "sub/in.png" resolves to a.png, the target of the
    // link, and a subfolder is accepted as well as a file, but "." (the folder itself) is not. The
    // last case hides a null character after a valid name and must not be cut down to "a.png".
    const QList<std::pair<QString, QString>> cases = {{QStringLiteral("a.png"), a},
        {QStringLiteral("./sub/../a.png"), a}, {QStringLiteral("sub/b.png"), b},
        {folder + QStringLiteral("/sub/b.png"), b}, {QStringLiteral("sub/in.png"), a},
        {QStringLiteral("../secret.txt"), QString()}, {root + QStringLiteral("/secret.txt"), QString()},
        {QStringLiteral("out.png"), QString()}, {QStringLiteral("up/secret.txt"), QString()},
        {QStringLiteral("missing.png"), QString()}, {QStringLiteral("."), QString()},
        {QStringLiteral("sub"), QFileInfo(folder + QStringLiteral("/sub")).canonicalFilePath()},
        {QString(), QString()}, {QStringLiteral("a.png") + QChar(0) + QStringLiteral("x"), QString()}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ZPathUtils::fileInsideFolder(folder, path), expected) << path.toStdString();
}

// Inside a folder is judged after "..", absolute paths and every link on
// the way: a link that leads out is outside, one that stays in is inside,
// and a missing file counts by what it names.
TEST(InsideFolder, FollowsLinksAndClimbsAndJudgesMissingFilesByTheirName)
{
    const QDir root(ZTest::scratchDir(QStringLiteral("inside-folder")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("vault/sub")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("elsewhere")));
    const QString vault = root.filePath(QStringLiteral("vault"));
    ASSERT_TRUE(ZTest::writeAll(root.filePath(QStringLiteral("vault/sub/a.png")), "a"));
    ASSERT_TRUE(ZTest::writeAll(root.filePath(QStringLiteral("elsewhere/secret.png")), "s"));
    ASSERT_TRUE(QFile::link(
        root.filePath(QStringLiteral("elsewhere/secret.png")), root.filePath(QStringLiteral("vault/out.png"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(QStringLiteral("vault/away"))));
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("vault/sub/a.png")), root.filePath(QStringLiteral("vault/in.png"))));
    // The folder counts as inside itself here, unlike "." in fileInsideFolder. "vault-twin" shares
    // the text prefix of "vault" and must still be outside. "vault/away/missing.png" does not
    // exist, yet it is outside because the link on the way to it leads elsewhere.
    const struct
    {
        QString path;
        bool inside;
    } cases[] = {
        {root.filePath(QStringLiteral("vault/sub/a.png")), true},
        {QStringLiteral("sub/a.png"), true}, // relative: from the folder
        {root.filePath(QStringLiteral("vault/in.png")), true},
        {root.filePath(QStringLiteral("vault/missing.png")), true},
        {vault, true},
        {root.filePath(QStringLiteral("vault/../elsewhere/secret.png")), false},
        {QStringLiteral("../elsewhere/secret.png"), false},
        {root.filePath(QStringLiteral("elsewhere/secret.png")), false},
        {root.filePath(QStringLiteral("vault/out.png")), false},
        {root.filePath(QStringLiteral("vault/away/secret.png")), false},
        {root.filePath(QStringLiteral("vault/away/missing.png")), false},
        {root.filePath(QStringLiteral("vault-twin/a.png")), false},
        {QStringLiteral("/etc/passwd"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZPathUtils::isInsideFolder(c.path, vault), c.inside) << c.path.toStdString();
    // A container folder that does not exist gives a plain false, even for a file that does exist.
    EXPECT_FALSE(ZPathUtils::isInsideFolder(
        root.filePath(QStringLiteral("vault/sub/a.png")), root.filePath(QStringLiteral("gone"))));
}
