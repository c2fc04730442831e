// Cut, copy and paste on a real board and the bounded payload reader:
// on-screen sizes and spacing kept across zoom levels, missing items
// skipped, a payload written by Qt's own QDataStream through PyQt6, and
// hostile payloads that end the read without harm.
#include "tst_board_edit_fixture.h"

#include "ZBoardCommands.h"
#include "ZClipboardPayload.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentSerializer.h"
#include "ZFileHeader.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"
#include "ZTypedItems.h"

#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

void setClipboardPayload(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(ZClipboardPayload::mimeType(), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

QStringList names(const QList<ZItemPlacement>& placements)
{
    QStringList result;
    for (const ZItemPlacement& p : placements)
        result.append(p.filename);
    return result;
}

class BoardClipboard : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        QGuiApplication::clipboard()->clear();
        writeSquare(QStringLiteral("p1"));
        writeSquare(QStringLiteral("p2"), QSize(100, 100), Qt::blue);
        openBoard({placedAt(QStringLiteral("p1"), QPointF(100, 100), 1.0, QSize(50, 50)),
            placedAt(QStringLiteral("p2"), QPointF(150, 130), 1.0, QSize(50, 40))});
    }

    // Forty copies of the two library items, side by side, on the clipboard.
    void copyMany()
    {
        QList<ZItemPlacement> many;
        for (int i = 0; i < 40; ++i)
            many.append(
                placedAt(i % 2 ? QStringLiteral("p1") : QStringLiteral("p2"), QPointF(30 * i, 0), 1.0, QSize(20, 20)));
        setClipboardPayload(ZClipboardPayload::write(many));
    }

    QList<ZGraphicsItem*> pasted() const
    {
        QList<ZGraphicsItem*> result;
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->isSelected())
                result.append(g);
        }
        return result;
    }
};

TEST_F(BoardClipboard, PasteAtAnotherZoomKeepsOnScreenSizesAndSpacingWithTheUpperLeftAtThePastePoint)
{
    setViewScale(2.0); // the two items are 100 view pixels apart
    for (ZGraphicsItem* g : board->boardItems())
        g->setSelected(true);
    const QPoint p1Before = viewPoint(graphic(0)->pos());
    const QPoint p2Before = viewPoint(graphic(1)->pos());
    ASSERT_EQ(p2Before.x() - p1Before.x(), 100);
    board->copyItems();

    setViewScale(1.0);
    board->scene()->clearSelection();
    board->setAddPosition(QPoint(300, 200));
    pasteWhole(board);
    ASSERT_EQ(undoTexts(), QStringList{QStringLiteral("Paste Item(s)")});
    const QList<ZGraphicsItem*> copies = pasted();
    ASSERT_EQ(copies.size(), 2);
    ZGraphicsItem* first = copies.at(0)->item()->filename == QLatin1String("p1") ? copies.at(0) : copies.at(1);
    ZGraphicsItem* second = first == copies.at(0) ? copies.at(1) : copies.at(0);
    EXPECT_EQ(viewPoint(first->pos()), QPoint(300, 200));
    EXPECT_EQ(viewPoint(second->pos()) - viewPoint(first->pos()), p2Before - p1Before);
    // 50 units at item scale 1 and view scale 2 were 100 pixels; they still are.
    EXPECT_DOUBLE_EQ(first->scale() * board->currentScale() * first->displaySize().width(), 100.0);
    EXPECT_EQ(first->displaySize(), QSize(50, 50));
    EXPECT_EQ(second->displaySize(), QSize(50, 40));
}

TEST_F(BoardClipboard, EachStepOverManyGraphicsTellsTheSelectionOnce)
{
    // Told once per graphic, whoever follows the selection reads all of it
    // each time: a paste of thousands took the square of their number.
    copyMany();
    QSignalSpy told(board->scene(), &QGraphicsScene::selectionChanged);
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    const auto expectToldOnce = [&](const char* step, qsizetype selected) {
        SCOPED_TRACE(step);
        EXPECT_EQ(told.count(), 1);
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.last().at(0).value<QList<QString>>().size(), selected);
        EXPECT_EQ(board->scene()->selectedItems().size(), selected);
        told.clear();
        names.clear();
    };
    board->setAddPosition(QPoint(100, 300));
    pasteWhole(board);
    expectToldOnce("paste", 40);
    stack->undo();
    expectToldOnce("undo the paste", 0);
    stack->redo();
    expectToldOnce("redo the paste", 40);
    stack->push(new ZDeleteCommand(board, pasted()));
    expectToldOnce("delete", 0);
    stack->undo();
    expectToldOnce("undo the delete", 40);
}

// A paste of many items makes and places its graphics a slice at a time,
// returning to the event loop between slices, and is one undo step once
// all are placed. With pictures held in memory or read ahead alike.
TEST_F(BoardClipboard, APasteGoesOnBetweenTurnsOfTheEventLoopAndEndsAsOneStep)
{
    for (const bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "pictures in memory" : "pictures read ahead");
        copyMany();
        ZPictureCache::setLoadAllImagesInMemory(inMemory);
        ZTestHooks::setBoardEventTurnMs(0);
        const qsizetype before = board->boardItems().size();
        const int steps = stack->index();
        QSignalSpy done(board, &ZEnvironmentView::pasteDone);
        board->setAddPosition(QPoint(100, 300));
        board->pasteItems();
        // Back from the paste with the graphics still coming, no nested
        // build's state left on the board, nothing on the undo stack yet.
        EXPECT_TRUE(done.isEmpty());
        EXPECT_FALSE(board->sharesOpeningLabels());
        EXPECT_EQ(stack->index(), steps);
        int turns = 0;
        while (done.isEmpty() && turns < 10000) {
            QCoreApplication::processEvents();
            ++turns;
            EXPECT_FALSE(board->sharesOpeningLabels());
        }
        ZTestHooks::setBoardEventTurnMs(-1);
        ZPictureCache::setLoadAllImagesInMemory(false);
        ASSERT_EQ(done.count(), 1);
        // At least one turn for each of the 40 graphics made and each placed.
        EXPECT_GE(turns, 80);
        EXPECT_EQ(board->boardItems().size(), before + 40);
        EXPECT_EQ(pasted().size(), 40);
        EXPECT_EQ(stack->index(), steps + 1);
        stack->undo();
        EXPECT_EQ(board->boardItems().size(), before);
    }
}

// A paste asked while another is under way (here from a timer, as a second
// Ctrl+V would come) follows it: each ends whole as its own undo step, in
// the order they were asked.
TEST_F(BoardClipboard, APasteStartedWhileAnotherMakesItsGraphicsLeavesBothWhole)
{
    copyMany();
    ZTestHooks::setBoardEventTurnMs(0);
    QSignalSpy done(board, &ZEnvironmentView::pasteDone);
    bool inner = false;
    QTimer::singleShot(0, board, [&] {
        inner = true;
        EXPECT_TRUE(done.isEmpty());
        board->setAddPosition(QPoint(100, 500));
        board->pasteItems();
    });
    const qsizetype before = board->boardItems().size();
    board->setAddPosition(QPoint(100, 300));
    board->pasteItems();
    while (done.count() < 2 && done.wait(20000)) { }
    ZTestHooks::setBoardEventTurnMs(-1);
    ASSERT_TRUE(inner);
    ASSERT_EQ(done.count(), 2);
    EXPECT_FALSE(board->sharesOpeningLabels());
    EXPECT_EQ(board->boardItems().size(), before + 80);
    EXPECT_EQ(pasted().size(), 40);
    EXPECT_EQ(stack->count(), 2);
    // The second paste is the top step: its copies lie at y 500.
    for (const ZGraphicsItem* g : pasted())
        EXPECT_EQ(viewPoint(g->pos()).y(), 500);
    stack->undo();
    EXPECT_EQ(board->boardItems().size(), before + 40);
    stack->undo();
    EXPECT_EQ(board->boardItems().size(), before);
}

// The board emptied (the window goes, another file opens) while a paste is
// under way: the paste ends with it, leaving no step and no graphic behind,
// and nothing comes of it later.
TEST_F(BoardClipboard, APasteUnderWayEndsWithTheBoardItWasFor)
{
    copyMany();
    ZTestHooks::setBoardEventTurnMs(0);
    QSignalSpy done(board, &ZEnvironmentView::pasteDone);
    board->setAddPosition(QPoint(100, 300));
    board->pasteItems();
    // Some graphics placed, others made and not placed, the rest not made.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(done.isEmpty());
    board->emptyScene();
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    ZTestHooks::setBoardEventTurnMs(-1);
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_TRUE(board->scene()->items().isEmpty());
}

// A copy deleted while its paste is still placing the others belongs to
// the delete: the paste's step is made of the rest, and undoing both
// leaves the board as it was.
TEST_F(BoardClipboard, ACopyDeletedWhileItsPasteGoesOnIsLeftToTheDelete)
{
    copyMany();
    ZTestHooks::setBoardEventTurnMs(0);
    QSignalSpy done(board, &ZEnvironmentView::pasteDone);
    const QList<ZGraphicsItem*> originals = board->boardItems();
    board->setAddPosition(QPoint(100, 300));
    board->pasteItems();
    ZGraphicsItem* early = nullptr;
    for (int i = 0; i < 10000 && !early && done.isEmpty(); ++i) {
        QCoreApplication::processEvents();
        for (ZGraphicsItem* g : board->boardItems()) {
            if (!originals.contains(g))
                early = g;
        }
    }
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(done.isEmpty());
    stack->push(new ZDeleteCommand(board, {early}));
    while (done.isEmpty() && done.wait(20000)) { }
    ZTestHooks::setBoardEventTurnMs(-1);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(pasted().size(), 39);
    EXPECT_FALSE(pasted().contains(early));
    stack->undo();
    stack->undo();
    EXPECT_EQ(board->boardItems().size(), originals.size() + 1);
    EXPECT_TRUE(board->boardItems().contains(early));
}

// A paste of many on the board: its undo and redo, and a delete of its
// copies, take them off and on the board a slice at a time, the event loop
// turning between slices. Here a slice has no time of its own, so each goes
// one graphic further: a couple of hundred graphics give the steps as many
// slices as thousands do in the window, and each turn repaints few.
class LargePaste : public BoardClipboard
{
protected:
    static constexpr int Copies = 240;

    void SetUp() override
    {
        BoardClipboard::SetUp();
        before = board->boardItems().size();
        QList<ZItemPlacement> many;
        for (int i = 0; i < Copies; ++i)
            many.append(placedAt(i % 2 ? QStringLiteral("p1") : QStringLiteral("p2"),
                QPointF(4 * (i % 100), 4 * (i / 100)), 1.0, QSize(3, 3)));
        setClipboardPayload(ZClipboardPayload::write(many));
        board->setAddPosition(QPoint(100, 300));
        pasteWhole(board);
        ASSERT_EQ(board->boardItems().size(), before + Copies);
        ASSERT_EQ(stack->index(), 1);
        copies = pasted();
        ASSERT_EQ(copies.size(), Copies);
        // Slices of no time: one graphic each.
        ZTestHooks::setBoardEventTurnMs(0);
    }

    void TearDown() override
    {
        ZTestHooks::setBoardEventTurnMs(-1);
        BoardClipboard::TearDown();
    }

    // Turns the event loop until the board's steps are applied; the turns taken.
    int applyAll()
    {
        int turns = 0;
        while (ZBoardSteps::pending(board) && turns < 100000) {
            QCoreApplication::processEvents();
            ++turns;
        }
        return turns;
    }

    qsizetype before = 0;
    QList<ZGraphicsItem*> copies;
};

TEST_F(LargePaste, UndoAndRedoGoOnBetweenTurnsAndASecondStepWaitsForTheFirst)
{
    const qint64 slicesBefore = ZBoardSteps::slicesRun();
    stack->undo();
    // Back from the undo with most copies still on the board, the stack
    // already at its new index.
    EXPECT_EQ(stack->index(), 0);
    EXPECT_TRUE(ZBoardSteps::pending(board));
    EXPECT_GT(board->boardItems().size(), before + Copies / 2);
    // A redo asked meanwhile is applied after the undo, never into it.
    stack->redo();
    EXPECT_EQ(stack->index(), 1);
    const int turns = applyAll();
    EXPECT_GE(turns, 2);
    EXPECT_GE(ZBoardSteps::slicesRun() - slicesBefore, 3);
    EXPECT_EQ(board->boardItems().size(), before + Copies);
    EXPECT_EQ(pasted().size(), Copies);
    EXPECT_EQ(board->scene()->selectedItems().size(), Copies);

    stack->undo();
    applyAll();
    EXPECT_TRUE(board->viewport()->updatesEnabled());
    EXPECT_EQ(board->boardItems().size(), before);
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
    for (const ZGraphicsItem* g : std::as_const(copies))
        EXPECT_FALSE(board->holdsGraphic(g));
    stack->redo();
    applyAll();
    EXPECT_EQ(board->boardItems().size(), before + Copies);
    EXPECT_EQ(pasted(), board->boardItems().mid(before));
}

TEST_F(LargePaste, ADeleteOfTheCopiesAndItsUndoGoASliceAtATimeAndKeepTheStacking)
{
    const QList<ZGraphicsItem*> stacking = board->placedGraphics()->allGraphicsTopmostFirst();
    stack->push(new ZDeleteCommand(board, copies));
    EXPECT_EQ(stack->index(), 2);
    EXPECT_GT(board->boardItems().size(), before + Copies / 2);
    stack->undo();
    EXPECT_GE(applyAll(), 2);
    EXPECT_EQ(board->boardItems().size(), before + Copies);
    EXPECT_EQ(board->placedGraphics()->allGraphicsTopmostFirst(), stacking);
    EXPECT_EQ(pasted().size(), Copies);
}

// A save asked while an undo is being applied saves the board as the undo
// stack stands (the window finishes the steps first), never half of it.
TEST_F(LargePaste, ASaveDuringAnUndoWritesTheWholeUndoneBoard)
{
    stack->undo();
    ASSERT_TRUE(ZBoardSteps::pending(board));
    // Between slices the board paints now and then, not after each; once
    // the steps are applied it paints as ever.
    EXPECT_FALSE(board->viewport()->updatesEnabled());
    ZBoardSteps::finish(board);
    EXPECT_FALSE(ZBoardSteps::pending(board));
    EXPECT_TRUE(board->viewport()->updatesEnabled());
    ASSERT_TRUE(board->save());
    const auto written = ZEnvironmentFile::read(board->fileName());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->placements.size(), before);
}

// The board emptied or gone while an undo is being applied, or the undone
// paste dropped by a new step: nothing applies to what is gone, and what
// is left is whole.
TEST_F(LargePaste, AnUndoUnderWayEndsSanelyWithTheBoardOrTheStack)
{
    SCOPED_TRACE("a new step drops the paste being undone");
    stack->undo();
    ASSERT_TRUE(ZBoardSteps::pending(board));
    ZGraphicsItem* original = board->boardItems().first();
    stack->push(new ZDeleteCommand(board, {original}));
    EXPECT_EQ(stack->count(), 1);
    applyAll();
    EXPECT_EQ(board->boardItems().size(), before - 1);
    stack->undo();
    applyAll();
    EXPECT_EQ(board->boardItems().size(), before);

    // The board emptied mid-redo, as the window's close and an open do.
    stack->clear();
    ZTestHooks::setBoardEventTurnMs(-1);
    pasteWhole(board);
    ZTestHooks::setBoardEventTurnMs(0);
    stack->undo();
    stack->redo();
    ASSERT_TRUE(ZBoardSteps::pending(board));
    stack->clear();
    board->emptyScene();
    applyAll();
    EXPECT_TRUE(board->scene()->items().isEmpty());
    EXPECT_FALSE(ZBoardSteps::pending(board));
}

TEST_F(LargePaste, AnUndoUnderWayGoesWithTheBoard)
{
    stack->undo();
    ASSERT_TRUE(ZBoardSteps::pending(board));
    delete board;
    board = nullptr;
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    stack->clear();
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardClipboard, AMissingLibraryItemIsSkippedAndTheRestPastedInOneStep)
{
    setClipboardPayload(ZClipboardPayload::write({placedAt(QStringLiteral("gone"), QPointF(0, 0)),
        placedAt(QStringLiteral("p2"), QPointF(10, 10), 1.0, QSize(30, 30))}));
    board->setAddPosition(QPoint(600, 300));
    pasteWhole(board);
    EXPECT_EQ(stack->count(), 1);
    const QList<ZGraphicsItem*> copies = pasted();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.at(0)->item()->filename, QStringLiteral("p2"));
    EXPECT_EQ(viewPoint(copies.at(0)->pos()), QPoint(610, 310));
}

TEST_F(BoardClipboard, CopyAndCutWithNothingSelectedLeaveClipboardAndStackAlone)
{
    setClipboardPayload("before");
    board->copyItems();
    board->cutItems();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(ZClipboardPayload::mimeType()), QByteArray("before"));
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardClipboard, CutWorksInViewModeAndDeleteOnlyInEditMode)
{
    board->setEditMode(false);
    graphic(0)->setSelected(true);
    board->deleteSelected();
    EXPECT_EQ(stack->count(), 0);
    board->cutItems();
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Cut Item(s)")});
    EXPECT_EQ(board->boardItems().size(), 1);
    const QList<ZItemPlacement> onClipboard
        = ZClipboardPayload::read(QGuiApplication::clipboard()->mimeData()->data(ZClipboardPayload::mimeType()));
    EXPECT_EQ(names(onClipboard), QStringList{QStringLiteral("p1")});

    board->setEditMode(true);
    graphic(0)->setSelected(true);
    board->deleteSelected();
    EXPECT_EQ(stack->text(1), QStringLiteral("Delete Item(s)"));
    EXPECT_TRUE(board->boardItems().isEmpty());
    stack->undo();
    EXPECT_TRUE(graphic(0)->isSelected());
}

TEST_F(BoardClipboard, ACutCopiesAnInlineChildButLeavesItWithItsHost)
{
    board->setEditMode(false);
    ZGraphicsItem* host = graphic(0);
    auto* child = new ZGraphicsItem(ZItem::getItemFromStore(QStringLiteral("p2")), 1.0, board, host);
    child->setFlag(QGraphicsItem::ItemIsSelectable);
    board->scene()->clearSelection();
    child->setSelected(true);
    board->cutItems();
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(child->scene(), board->scene());
    EXPECT_EQ(child->parentItem(), host);
    const QList<ZItemPlacement> onClipboard
        = ZClipboardPayload::read(QGuiApplication::clipboard()->mimeData()->data(ZClipboardPayload::mimeType()));
    EXPECT_EQ(names(onClipboard), QStringList{QStringLiteral("p2")});
}

TEST_F(BoardClipboard, OtherClipboardDataPastesNothingAndPushesNothing)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("p1"));
    QGuiApplication::clipboard()->setMimeData(data);
    pasteWhole(board);
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(BoardClipboard, APayloadWrittenByQtsOwnDataStreamThroughPyQt6Pastes)
{
    const QString out = QDir(ZTest::scratchDir(QStringLiteral("pyqt"))).filePath(QStringLiteral("payload.bin"));
    const QString script = QStringLiteral(R"PY(
import sys
from PyQt6.QtCore import QByteArray, QDataStream, QIODevice, QPointF, QSize
data = QByteArray()
out = QDataStream(data, QIODevice.OpenModeFlag.WriteOnly)
out.setVersion(int(sys.argv[2]))
for name, scale, size, pos in (("p1", 2.0, QSize(50, 50), QPointF(0, 0)), ("p2", 1.0, QSize(-1, -1), QPointF(40.5, 20))):
    out.writeQString(name)
    out.writeDouble(scale)
    out << size
    out << pos
open(sys.argv[1], "wb").write(bytes(data))
)PY");
    // Debian's interpreter, the one python3-pyqt6 installs PyQt6 for.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, out, QString::number(ZFileHeader::writtenStreamVersion())});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    const QList<ZItemPlacement> read = ZClipboardPayload::read(ZTest::readAll(out));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0), placedAt(QStringLiteral("p1"), QPointF(0, 0), 2.0, QSize(50, 50)));
    EXPECT_EQ(read.at(1), placedAt(QStringLiteral("p2"), QPointF(40.5, 20)));

    setClipboardPayload(ZTest::readAll(out));
    board->setAddPosition(QPoint(500, 100));
    pasteWhole(board);
    EXPECT_EQ(pasted().size(), 2);
}

// ---------------------------------------------------------------- hostile payloads

struct HostileCase
{
    const char* name;
    std::function<QByteArray()> bytes;
    QStringList kept;
    bool warns;
};

QByteArray records(const QList<ZItemPlacement>& placements)
{
    return ZClipboardPayload::write(placements);
}

QByteArray rawWords(std::function<void(QDataStream&)> write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(ZFileHeader::writtenStreamVersion());
    write(out);
    return bytes;
}

class HostilePayloads : public BoardClipboard, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostilePayloads, EndTheReadKeepingTheRecordsBeforeAndSkipUnsafeNames)
{
    const HostileCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    clearEnvLog();
    EXPECT_EQ(names(ZClipboardPayload::read(bytes)), c.kept);
    EXPECT_EQ(envLog().filter(QStringLiteral("damaged clipboard payload")).size(), c.warns ? 1 : 0);

    // Through the board: one step, only the kept items, nothing on disk; a
    // paste that placed nothing is no step at all.
    const QStringList itemFiles = libraryDir(QStringLiteral("itm")).entryList(QDir::Files);
    setClipboardPayload(bytes);
    board->setAddPosition(QPoint(600, 300));
    pasteWhole(board);
    QStringList expected = c.kept;
    expected.removeAll(QStringLiteral("gone"));
    expected.sort();
    EXPECT_EQ(stack->count(), expected.isEmpty() ? 0 : 1);
    QStringList pastedNames;
    for (ZGraphicsItem* g : pasted())
        pastedNames.append(g->item()->filename);
    pastedNames.sort();
    EXPECT_EQ(pastedNames, expected);
    EXPECT_EQ(libraryDir(QStringLiteral("itm")).entryList(QDir::Files), itemFiles);
}

const ZItemPlacement good1 = placedAt(QStringLiteral("p1"), QPointF(0, 0));
const ZItemPlacement good2 = placedAt(QStringLiteral("p2"), QPointF(60, 0));

INSTANTIATE_TEST_SUITE_P(Payloads, HostilePayloads,
    ::testing::Values(
        HostileCase{"HugeNameLength",
            [] { return records({good1}) + rawWords([](QDataStream& out) { out << quint32(0x7FFFFFF0); }); },
            {QStringLiteral("p1")}, true},
        HostileCase{"HugeLengthThenBytes",
            [] {
                return records({good1}) + rawWords([](QDataStream& out) {
                    out << quint32(0xFFFFFFFE) << qint64(0x7FFFFFFFFFFFLL) << quint32(7);
                }) + records({good2});
            },
            {QStringLiteral("p1")}, true},
        HostileCase{"CutRecord",
            [] {
                return records({good1, good2}).chopped(9);
            },
            {QStringLiteral("p1")}, true},
        HostileCase{"CutInsideTheName", [] { return records({good1}) + records({good2}).left(5); },
            {QStringLiteral("p1")}, true},
        HostileCase{"ParentFolderName",
            [] {
                return records({good1, placedAt(QStringLiteral("../x"), QPointF()), good2});
            },
            {QStringLiteral("p1"), QStringLiteral("p2")}, false},
        HostileCase{"NameWithSeparator",
            [] {
                return records({good1, placedAt(QStringLiteral("a/b"), QPointF()), good2});
            },
            {QStringLiteral("p1"), QStringLiteral("p2")}, false},
        HostileCase{"HiddenName",
            [] {
                return records({placedAt(QStringLiteral(".x"), QPointF()), good2});
            },
            {QStringLiteral("p2")}, false},
        HostileCase{"Empty", [] { return QByteArray(); }, {}, false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace

// ---------------------------------------------------------------- between libraries

namespace {

// Item files another library holds: written there by Qt's own QDataStream
// through PyQt6, a value of every stored type each.
QHash<QString, QByteArray> otherLibraryItems(const QStringList& names)
{
    const QDir other(ZTest::scratchDir(QStringLiteral("other-library")));
    const QString problem = TypedItems::writeWithPyQt6(other.path(), names);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    QHash<QString, QByteArray> files;
    for (const QString& name : names)
        files.insert(name, ZTest::readAll(other.filePath(name + QStringLiteral(".itm"))));
    return files;
}

void setClipboardFromElsewhere(
    const QList<ZItemPlacement>& placements, const QList<std::pair<QString, QByteArray>>& items)
{
    ZClipboardPayload::CarriedFiles files;
    files.library = QStringLiteral("/another/library");
    files.items = items;
    auto* data = new QMimeData;
    data->setData(ZClipboardPayload::mimeType(), ZClipboardPayload::write(placements));
    data->setData(ZClipboardPayload::filesMimeType(), ZClipboardPayload::writeFiles(files));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// A copy carries what it copies: each item's own file, named with the
// library it came from.
TEST_F(BoardClipboard, ACopyCarriesTheItemFilesAndTheLibraryTheyCameFrom)
{
    for (ZGraphicsItem* g : board->boardItems())
        g->setSelected(true);
    board->copyItems();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(ZClipboardPayload::filesMimeType()));
    ZClipboardPayload::CarriedFiles files;
    ASSERT_TRUE(ZClipboardPayload::readFiles(data->data(ZClipboardPayload::filesMimeType()), &files));
    EXPECT_EQ(files.library, QDir(ZM::dataRoot()).canonicalPath());
    ASSERT_EQ(files.items.size(), 2);
    for (const auto& [name, bytes] : files.items)
        EXPECT_EQ(bytes, ZTest::readAll(libraryDir(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"))));
    // What cannot be a payload of files is refused whole.
    EXPECT_FALSE(ZClipboardPayload::readFiles(QByteArray("ZCIF and then nothing"), &files));
    EXPECT_FALSE(ZClipboardPayload::readFiles(data->data(ZClipboardPayload::filesMimeType()).left(30), &files));
}

// A paste from another library brings its items: one this library lacks is
// written into it, one it holds as the same file is used, and one whose name
// this library gives to another item is settled as an import settles it;
// Cancel writes and places nothing. Never is this library's unrelated item
// placed for it unasked.
TEST_F(BoardClipboard, APasteFromAnotherLibraryBringsTheItemsThemselves)
{
    const QHash<QString, QByteArray> theirs = otherLibraryItems({QStringLiteral("p1"), QStringLiteral("fresh")});
    const QDir items = libraryDir(QStringLiteral("itm"));
    const QByteArray mineP1 = ZTest::readAll(items.filePath(QStringLiteral("p1.itm")));
    const QByteArray sameP2 = ZTest::readAll(items.filePath(QStringLiteral("p2.itm")));
    const QList<ZItemPlacement> placements = {placedAt(QStringLiteral("p1"), QPointF(0, 0)),
        placedAt(QStringLiteral("fresh"), QPointF(60, 0)), placedAt(QStringLiteral("p2"), QPointF(120, 0))};
    const QList<std::pair<QString, QByteArray>> carried = {{QStringLiteral("p1"), theirs[QStringLiteral("p1")]},
        {QStringLiteral("fresh"), theirs[QStringLiteral("fresh")]}, {QStringLiteral("p2"), sameP2}};
    const struct
    {
        const char* name;
        int choice; // Keep both, Use mine, Replace mine; -1 Cancel
        QStringList placed;
        QByteArray p1After;
    } cases[] = {
        {"cancel", -1, {}, mineP1},
        {"keep both", 0, {QStringLiteral("fresh"), QStringLiteral("p1_2"), QStringLiteral("p2")}, mineP1},
        {"use mine", 1, {QStringLiteral("fresh"), QStringLiteral("p1"), QStringLiteral("p2")}, mineP1},
        {"replace mine", 2, {QStringLiteral("fresh"), QStringLiteral("p1"), QStringLiteral("p2")},
            theirs[QStringLiteral("p1")]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ZTest::writeAll(items.filePath(QStringLiteral("p1.itm")), mineP1));
        ZItem::clearItemStore();
        QFile::remove(items.filePath(QStringLiteral("fresh.itm")));
        QFile::remove(items.filePath(QStringLiteral("p1_2.itm")));
        stack->clear();
        prompt->choiceRequests.clear();
        prompt->choiceAnswers = {c.choice};
        setClipboardFromElsewhere(placements, carried);
        board->scene()->clearSelection();
        board->setAddPosition(QPoint(400, 300));
        pasteWhole(board);

        ASSERT_EQ(prompt->choiceRequests.size(), 1);
        EXPECT_EQ(prompt->choiceRequests[0].text, QStringLiteral("This library already has other items named p1."));
        EXPECT_EQ(prompt->choiceRequests[0].buttons,
            QStringList({QStringLiteral("Keep both"), QStringLiteral("Use mine"), QStringLiteral("Replace mine")}));
        QStringList placed;
        for (ZGraphicsItem* g : pasted())
            placed.append(g->item()->filename);
        placed.sort();
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(stack->count(), c.placed.isEmpty() ? 0 : 1);
        EXPECT_EQ(ZTest::readAll(items.filePath(QStringLiteral("p1.itm"))), c.p1After);
        EXPECT_EQ(ZTest::readAll(items.filePath(QStringLiteral("p2.itm"))), sameP2);
        EXPECT_EQ(QFileInfo::exists(items.filePath(QStringLiteral("fresh.itm"))), c.choice >= 0);
        if (c.choice >= 0) {
            EXPECT_EQ(ZTest::readAll(items.filePath(QStringLiteral("fresh.itm"))), theirs[QStringLiteral("fresh")]);
        }
        if (c.choice == 0) {
            EXPECT_EQ(ZTest::readAll(items.filePath(QStringLiteral("p1_2.itm"))), theirs[QStringLiteral("p1")]);
            // The copy is the other library's item, with its values.
            const std::shared_ptr<ZItem> copy = ZItem::getItemFromStore(QStringLiteral("p1_2"));
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->datatagValues.size(), TypedItems::values().size());
        }
        if (!c.placed.isEmpty())
            stack->undo();
    }
}

// Placements whose items neither this library holds nor the clipboard
// carries (a payload of an older program, a file that did not read) are
// named, and a paste that placed nothing is no step: the board stays
// unchanged, Undo stays as it was.
TEST_F(BoardClipboard, APasteThatPlacesNothingChangesNothingAndSaysWhy)
{
    const struct
    {
        const char* name;
        std::function<void()> set;
    } cases[] = {
        {"older payload",
            [] { setClipboardPayload(ZClipboardPayload::write({placedAt(QStringLiteral("gone"), QPointF(0, 0))})); }},
        {"from elsewhere, not carried",
            [] { setClipboardFromElsewhere({placedAt(QStringLiteral("p1"), QPointF(0, 0))}, {}); }},
        {"from elsewhere, not an item",
            [] {
                setClipboardFromElsewhere({placedAt(QStringLiteral("gone"), QPointF(0, 0))},
                    {{QStringLiteral("gone"), QByteArray("ZITM but no item")}});
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt->asked.clear();
        c.set();
        board->setAddPosition(QPoint(400, 300));
        pasteWhole(board);
        EXPECT_EQ(stack->count(), 0);
        EXPECT_TRUE(stack->isClean());
        EXPECT_EQ(board->boardItems().size(), 2);
        ASSERT_EQ(prompt->asked.size(), 1);
        EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
        EXPECT_TRUE(prompt->asked[0].text.startsWith(QStringLiteral("Not pasted: ")))
            << prompt->asked[0].text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("gone.itm"))));
    }
}
