/*
 * Checks that ZValueListFile writes lists that read back with the same text, look and flags, and
 * that damaged input or a failed commit is reported as a failure. Tests go through a real file in
 * the fixture's scratch folder, or feed bytes to the reader from memory when the exact content
 * matters. Items handed to the writer stay with the test, and items handed back by the reader
 * belong to the test too, which deletes them. The last test replaces shared hooks, so the fixture
 * puts them back after each test.
 */
#include "DtagTestSupport.h"
#include "ZAtomicFile.h"
#include "ZFileHeader.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZValueListFile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSaveFile>
#include <QStandardItem>

using namespace DtagTest;

namespace {

class ValueListFile : public ::testing::Test
{
protected:
    void SetUp() override { path = ZTest::scratchDir(QStringLiteral("dtl")) + QStringLiteral("/list.dtl"); }
    void TearDown() override
    {
        // The hooks outlive the fixture object. Cleared here rather than at the end of a test,
        // they are also reset when an ASSERT leaves the test early.
        ZTestHooks::setAtomicCommitStep(nullptr);
        ZTestHooks::setSleeper(nullptr);
    }

    // Reads a list from memory. The caller owns the returned items, and `ok` is written on each
    // call, so its earlier value does not matter.
    static QList<QStandardItem*> readBytes(const QByteArray& bytes, bool* ok, QString* error = nullptr)
    {
        QBuffer buffer;
        // The data must be set before the buffer is opened, because QBuffer ignores setData while
        // it is open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QList<QStandardItem*> entries;
        *ok = ZValueListFile::read(&buffer, &entries, error);
        return entries;
    }

    QString path;
};

} // namespace

TEST_F(ValueListFile, EntriesReadBackWithTheirLook)
{
    QStandardItem red(QStringLiteral("Red"));
    red.setData(QFont(QStringLiteral("Inter"), 11, QFont::Bold), Qt::FontRole);
    red.setData(QBrush(Qt::red), Qt::ForegroundRole);
    red.setData(picture(96, 64), Qt::DecorationRole);
    // Stored as a plain int here; the next test covers the flags type that Qt's own setter stores.
    red.setData(int(Qt::AlignRight), Qt::TextAlignmentRole);
    QStandardItem plain(QStringLiteral("Plain"));
    ASSERT_TRUE(ZValueListFile::write(path, {&red, &plain}));
    // The first 12 bytes are compared literally. A round trip alone would still pass if writer and
    // reader changed the header in the same way.
    EXPECT_EQ(ZTest::readAll(path).left(12).toHex(), QByteArray("5a44544c0000000100000014"));

    QList<QStandardItem*> entries;
    QString error;
    ASSERT_TRUE(ZValueListFile::readFile(path, &entries, &error)) << error.toStdString();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Red"));
    EXPECT_TRUE(entries[0]->font().bold());
    EXPECT_EQ(entries[0]->foreground(), QBrush(Qt::red));
    EXPECT_EQ(entries[0]->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(96, 64));
    EXPECT_EQ(entries[0]->textAlignment(), Qt::AlignRight);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Plain"));
    EXPECT_EQ(entries[1]->flags(), plain.flags());
    qDeleteAll(entries);
}

TEST_F(ValueListFile, AnEntryAlignedThroughQtsItemApiReadsBack)
{
    // QStandardItem::setTextAlignment stores a flags type known only by name.
    QStandardItem aligned(QStringLiteral("Centred"));
    aligned.setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ASSERT_TRUE(ZValueListFile::write(path, {&aligned}));
    QList<QStandardItem*> entries;
    QString error;
    ASSERT_TRUE(ZValueListFile::readFile(path, &entries, &error)) << error.toStdString();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->textAlignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    qDeleteAll(entries);
}

TEST_F(ValueListFile, AHeaderWithoutEntriesIsAnEmptyList)
{
    bool ok = false;
    // The callback writes nothing after the header, so the input ends where a first entry would
    // start. That end counts as success, unlike an end inside an entry.
    const auto entries = readBytes(withHeader(ZFileHeader::MagicValueList, [](QDataStream&) {}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(ValueListFile, ReadsEntriesQtWroteDirectly)
{
    const QByteArray bytes = withHeader(ZFileHeader::MagicValueList, [](QDataStream& out) {
        QStandardItem a(QStringLiteral("A"));
        // Role 270 lies above Qt::UserRole (256), so it is application data, which has to survive
        // beside Qt's own roles.
        a.setData(QStringLiteral("row-id"), 270);
        out << a;
    });
    bool ok = false;
    const auto entries = readBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->data(270).toString(), QStringLiteral("row-id"));
    qDeleteAll(entries);
}

TEST_F(ValueListFile, ADamagedOrForeignFileGivesNoEntries)
{
    QStandardItem a(QStringLiteral("A"));
    QStandardItem b(QStringLiteral("B"));
    ASSERT_TRUE(ZValueListFile::write(path, {&a, &b}));
    const QByteArray good = ZTest::readAll(path);

    bool ok = true;
    QString error;
    // Three bytes less cuts into the second entry and leaves the first one whole. The read still
    // returns no entries at all, and the error counts from 1, hence "entry 2".
    auto entries = readBytes(good.chopped(3), &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("entry 2"))) << error.toStdString();

    QByteArray foreign = good;
    // Writing through the index detaches the copy, so `good` keeps its bytes. Only the fourth byte
    // differs, which is enough to have the file refused.
    foreign[3] = 'G';
    entries = readBytes(foreign, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(entries.isEmpty());

    EXPECT_FALSE(ZValueListFile::readFile(path + QStringLiteral(".missing"), &entries, &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

TEST_F(ValueListFile, AFailedWriteLeavesTheOldFiles)
{
    QStandardItem a(QStringLiteral("A"));
    ASSERT_TRUE(ZValueListFile::write(path, {&a}));
    const QString dtg = ZTest::scratchDir(QStringLiteral("dtg")) + QStringLiteral("/def.dtg");
    const std::unique_ptr<ZTreeItem> kept(row(QStringLiteral("kept")));
    ASSERT_TRUE(ZDtgRecords::saveFile(dtg, {kept.get()}, false));
    const QByteArray listBefore = ZTest::readAll(path);
    const QByteArray dtgBefore = ZTest::readAll(dtg);

    // Both hooks go in after the two good saves above, since a commit step that returns false
    // would make those fail as well.
    ZTestHooks::setSleeper([](int) {});
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    QStandardItem b(QStringLiteral("B"));
    QString error;
    EXPECT_FALSE(ZValueListFile::write(path, {&b}, &error));
    EXPECT_FALSE(error.isEmpty());
    ZTreeItem* replaced = row(QStringLiteral("replaced"));
    EXPECT_FALSE(ZDtgRecords::saveFile(dtg, {replaced}, false, &error));
    // The save does not take the row over, even when it fails, so it is deleted here.
    delete replaced;
    // Whole files are compared, so a partly replaced file would show as well as a lost one.
    EXPECT_EQ(ZTest::readAll(path), listBefore);
    EXPECT_EQ(ZTest::readAll(dtg), dtgBefore);
}
