/*
 * Writes value lists to .dtl files and reads them back, comparing bytes, then checks that damaged
 * input, a failed commit or a cancelled dialog leaves list and name as they were. Files sit under
 * fixed names in the scratch folder, so reusing a name replaces the earlier file. Where a dialog
 * may appear, a ScriptedPrompt is created ahead of the list, to answer file dialogs and record the
 * messages shown.
 */
#include "ValueListTestSupport.h"
#include "ZAtomicFile.h"
#include "ZTestHooks.h"
#include "ZUndoValueTypeCommands.h"
#include "ZValueListFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QSaveFile>

using namespace ValueListTest;

namespace {

QString scratchFile(const QString& name)
{
    return ZTest::scratchDir() + QLatin1Char('/') + name;
}

QPixmap picture(int w, int h, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // The ellipse leaves the corners untouched and a new QImage has uninitialised pixels, so
    // without this fill the corners would hold chance bytes.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, w, h);
    return QPixmap::fromImage(image);
}

TEST(ValueListFile, NewListSavedAtOnceIsTheHeaderAndOneNewValueRecord)
{
    EditorsTest::ScriptedPrompt prompt;
    const QString path = scratchFile(QStringLiteral("new.dtl"));
    prompt->fileAnswers = {{path}};
    ZValueTypeList list;
    ASSERT_TRUE(list.saveAs());
    EXPECT_FALSE(list.untitled);
    EXPECT_EQ(list.fileName, path);

    // The expected record, written by Qt's own QStandardItem::write.
    QStandardItem reference;
    reference.setData(QStringLiteral("New Value"), Qt::DisplayRole);
    // A QVariant is streamed with its type ahead of its value, so the 0 must be a quint64; an int
    // 0 would give other bytes.
    reference.setData(QVariant::fromValue<quint64>(0), 270);
    reference.setData(129, Qt::TextAlignmentRole);
    reference.setData(explicitDefaultFont(), Qt::FontRole);
    // 39 is 32 + 4 + 2 + 1: enabled, drag enabled, editable and selectable. Drop enabled, 8, is
    // left out, though a new QStandardItem has it.
    reference.setFlags(Qt::ItemFlags(39));
    QByteArray expected = QByteArray::fromHex("5A44544C0000000100000014");
    QBuffer buffer(&expected);
    // Append starts after the 12 header bytes; a plain WriteOnly open would start at 0 and
    // overwrite them.
    buffer.open(QIODevice::Append);
    QDataStream stream(&buffer);
    // The layout of streamed fonts and variants depends on this version, so it is pinned rather
    // than left to the Qt in use.
    stream.setVersion(20);
    reference.write(stream);
    EXPECT_EQ(ZTest::readAll(path).toHex().toStdString(), expected.toHex().toStdString());
}

// Lists as users make them: fonts, brushes, decorations with and without
// their source picture, alignments and row IDs.
QString richListFile()
{
    QList<QStandardItem*> rows;
    for (int i = 0; i < 4; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Entry %1").arg(i));
        item->setData(QFont(QStringLiteral("Inter"), 9 + i), Qt::FontRole);
        item->setData(QBrush(QColor(10 * i, 200, 30)), Qt::ForegroundRole);
        if (i % 2)
            item->setData(QBrush(QColor(0, 0, 200 - i)), Qt::BackgroundRole);
        item->setData(picture(10 + i, 10), Qt::DecorationRole);
        if (i == 3)
            item->setData(picture(120, 100, Qt::blue), 267);
        item->setData(int(Qt::AlignRight | Qt::AlignTop), Qt::TextAlignmentRole);
        item->setData(i + 1, 270);
        rows.append(item);
    }
    const QString path = scratchFile(QStringLiteral("rich.dtl"));
    EXPECT_TRUE(ZValueListFile::write(path, rows));
    qDeleteAll(rows);
    return path;
}

TEST(ValueListFile, OpenThenSaveGivesTheSameBytes)
{
    const QString path = richListFile();
    const QByteArray original = ZTest::readAll(path);
    ZValueTypeList list;
    ASSERT_TRUE(list.open(path));
    EXPECT_EQ(list.listModel()->rowCount(), 4);
    EXPECT_EQ(list.fileName, path);
    ASSERT_TRUE(list.save());
    EXPECT_EQ(ZTest::readAll(path).toHex().toStdString(), original.toHex().toStdString());
}

TEST(ValueListFile, DecorationsGetAFortyEightPixelSourceImage)
{
    QList<QStandardItem*> rows{new QStandardItem(QStringLiteral("a"))};
    rows[0]->setData(picture(96, 64), Qt::DecorationRole);
    const QString path = scratchFile(QStringLiteral("deco.dtl"));
    ASSERT_TRUE(ZValueListFile::write(path, rows));
    qDeleteAll(rows);
    ZValueTypeList list;
    ASSERT_TRUE(list.open(path));
    // 96 by 64 is halved to fit 48 pixels with its proportions kept: 96 / 2 = 48 and 64 / 2 = 32.
    EXPECT_EQ(row(list, 0)->data(267).value<QPixmap>().size(), QSize(48, 32));
}

TEST(ValueListFile, HeaderOnlyFileOpensEmpty)
{
    const QString path = scratchFile(QStringLiteral("empty.dtl"));
    ASSERT_TRUE(ZValueListFile::write(path, {}));
    ZValueTypeList list;
    ASSERT_TRUE(list.open(path));
    EXPECT_EQ(list.listModel()->rowCount(), 0);
}

TEST(ValueListFile, DamagedFilesChangeNeitherTheListNorItsName)
{
    const QByteArray good = ZTest::readAll(richListFile());
    // The first case loses its last 7 bytes, the second has only its first four replaced, and the
    // third keeps the 12 header bytes and then claims 2147483647 roles with no data behind them.
    const QList<std::pair<const char*, QByteArray>> damaged{
        {"truncated", good.left(good.size() - 7)},
        {"wrong magic", QByteArray("ZDTX") + good.mid(4)},
        {"huge role count", good.left(12) + QByteArray::fromHex("7fffffff")},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        EditorsTest::ScriptedPrompt prompt;
        const QString path = scratchFile(QStringLiteral("damaged.dtl"));
        ZTest::writeAll(path, bytes);
        ZValueTypeList list;
        fill(list, 3);
        select(list, {0});
        // Inserting below the selected row 0 gives the list an order and one undo step that a
        // failed open could disturb.
        list.insertRow();
        EXPECT_FALSE(list.open(path));
        EXPECT_EQ(order(list), QStringLiteral("0 New Value 1 2"));
        EXPECT_EQ(list.fileName, QStringLiteral("Untitled"));
        EXPECT_EQ(list.undoStack->count(), 1);
        ASSERT_EQ(prompt->asked.size(), 1);
        EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Unable to open file"));
        EXPECT_FALSE(prompt->asked.at(0).text.isEmpty());
    }
}

TEST(ValueListFile, FailedSaveKeepsTheOldFileAndTheListUnsaved)
{
    const QString path = richListFile();
    const QByteArray original = ZTest::readAll(path);
    EditorsTest::ScriptedPrompt prompt;
    ZValueTypeList list;
    ASSERT_TRUE(list.open(path));
    select(list, {0});
    list.setFontBold(true);
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(list.save());
    // Cleared before the checks: ASSERT_EQ can leave the test early, and a hook still set would
    // make later saves fail.
    ZTestHooks::setAtomicCommitStep(nullptr);
    EXPECT_EQ(ZTest::readAll(path), original);
    EXPECT_NE(list.savedIndex, list.undoStack->index());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Unable to save file"));
}

TEST(ValueListFile, SaveAsCancelledOrFailedKeepsTheOldName)
{
    EditorsTest::ScriptedPrompt prompt;
    ZValueTypeList list;
    // With no file answer scripted, the dialog counts as cancelled. The second attempt gets a name
    // from the dialog but fails on writing, as its folder does not exist.
    EXPECT_FALSE(list.saveAs());
    EXPECT_EQ(list.fileName, QStringLiteral("Untitled"));
    prompt->fileAnswers = {{ZTest::scratchDir() + QStringLiteral("/missing/folder/x.dtl")}};
    EXPECT_FALSE(list.saveAs());
    EXPECT_EQ(list.fileName, QStringLiteral("Untitled"));
    EXPECT_TRUE(list.untitled);
    EXPECT_EQ(prompt->fileRequests.at(0).caption, QStringLiteral("Save File"));
    EXPECT_EQ(prompt->fileRequests.at(0).filter, QStringLiteral("Data Tag Files (*.dtl)"));
}

} // namespace
