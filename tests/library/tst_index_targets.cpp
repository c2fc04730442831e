// Items known by what they open: a stored target counts however it is
// written (path variables, relative to the data folder, file:// addresses,
// another spelling of the path, a link), and the index answers for a whole
// list of files in one pass.
#include "ZDataRoot.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZPathVariables.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// Leaves a file of one byte, replacing what was there. A failed assertion ends only this helper,
// not the calling test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("x");
}

class IndexTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        ASSERT_TRUE(shelf.isValid());
        ASSERT_TRUE(QDir(shelf.path()).mkpath(QStringLiteral("books")));
        book = QDir(shelf.path()).filePath(QStringLiteral("books/Book One.pdf"));
        touch(book);
        // A second way to the same folder.
        link = QDir(shelf.path()).filePath(QStringLiteral("alias"));
        ASSERT_TRUE(QFile::link(QDir(shelf.path()).filePath(QStringLiteral("books")), link));
        ZPathVariables::instance()->setVariable(QStringLiteral("ZMT_SHELF"), shelf.path());
        // Made after clearLibrary, which could otherwise take it away again. It lies in the data
        // folder, where a stored target without a folder is looked for.
        touch(libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("kept.pdf")));
    }
    // The variables belong to a process-wide instance, so one left behind would reach later tests
    // and point to a deleted folder.
    void TearDown() override { ZPathVariables::instance()->removeVariable(QStringLiteral("ZMT_SHELF")); }

    // A new folder for each test, deleted with the fixture; the book and the link both lie in it.
    QTemporaryDir shelf;
    QString book;
    QString link;
};

TEST_F(IndexTargets, AStoredTargetOpensTheFileHoweverItIsWritten)
{
    const QString data = libraryFolder(QStringLiteral("itm/data")).filePath(QStringLiteral("kept.pdf"));
    // What an item has stored, the file or address asked about, and whether the two must count as
    // the same.
    struct Case
    {
        QString stored;
        QString target;
        bool opens;
    };
    // The spellings that match reach the file by a variable, a file address, dot segments, the
    // link, or a variable and the link together. A web address has no file behind it and matches
    // only itself.
    const Case cases[] = {
        {book, book, true},
        {QStringLiteral("${ZMT_SHELF}/books/Book One.pdf"), book, true},
        {QUrl::fromLocalFile(book).toString(), book, true},
        {QDir(shelf.path()).filePath(QStringLiteral("books/./../books/Book One.pdf")), book, true},
        {QDir(link).filePath(QStringLiteral("Book One.pdf")), book, true},
        {QStringLiteral("${ZMT_SHELF}/alias/Book One.pdf"), book, true},
        {QStringLiteral("kept.pdf"), data, true},
        {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a"), true},
        // Not the file: another name, an undefined variable, a case change,
        // an address that only ends the same way, nothing stored.
        {QDir(shelf.path()).filePath(QStringLiteral("books/Book Two.pdf")), book, false},
        {QStringLiteral("${ZMT_NOWHERE}/books/Book One.pdf"), book, false},
        {QDir(shelf.path()).filePath(QStringLiteral("books/book one.pdf")), book, false},
        {QStringLiteral("https://example.org/books/Book One.pdf"), book, false},
        {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/b"), false},
        {QString(), book, false},
    };
    // Failures do not end the loop, so one run reports every spelling that goes wrong.
    for (const Case& c : cases)
        EXPECT_EQ(ZItemRepository::storedTargetOpens(c.stored, c.target), c.opens)
            << qPrintable(c.stored) << " -> " << qPrintable(c.target);
}

TEST_F(IndexTargets, TheIndexNamesEveryItemThatOpensEachFile)
{
    const QString other = QDir(shelf.path()).filePath(QStringLiteral("books/Other.epub"));
    touch(other);
    // Never created, and no item points to it.
    const QString missing = QDir(shelf.path()).filePath(QStringLiteral("books/Missing.pdf"));
    auto repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db")));
    // The first three all open book, each by another spelling. The fourth shares only the file
    // name, so a match on that alone would wrongly list it.
    const std::pair<const char*, QString> items[] = {
        {"my favourite", QStringLiteral("${ZMT_SHELF}/books/Book One.pdf")},
        {"book_one", book},
        {"through the alias", QDir(link).filePath(QStringLiteral("Book One.pdf"))},
        {"same name elsewhere", QStringLiteral("/nowhere/Book One.pdf")},
        {"the other", other},
        {"a site", QStringLiteral("https://example.org/a")},
    };
    for (const auto& [name, target] : items) {
        ZItem item = ZIndexTest::saveItem(QString::fromUtf8(name), QStringLiteral("label"), target);
        repo->upsertItem(&item);
    }

    // One call takes files and a web address together, and the result is keyed by each target just
    // as it was passed in.
    const QHash<QString, QStringList> found
        = repo->itemsOpening({book, other, missing, QStringLiteral("https://example.org/a")});
    // Saved in another order, with my favourite first: the names come back sorted.
    EXPECT_EQ(found.value(book), QStringList({"book_one", "my favourite", "through the alias"}));
    EXPECT_EQ(found.value(other), QStringList({"the other"}));
    EXPECT_EQ(found.value(QStringLiteral("https://example.org/a")), QStringList({"a site"}));
    // A target that nothing opens gets no key at all, rather than an empty list.
    EXPECT_FALSE(found.contains(missing));
    EXPECT_TRUE(repo->itemsOpening({}).isEmpty());
}

} // namespace
