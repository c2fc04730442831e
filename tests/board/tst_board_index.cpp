// The board and the item index: where the index lives, the reconcile every
// board starts with, Refresh Database, Remove Unused Items and the records
// of which items the open environment places. On a scratch library written
// with the program's own writers; prompts are answered by a script.
#include "tst_board_window.h"

#include "ZDataRoot.h"
#include "ZGraphicsItem.h"
#include "ZItemRepository.h"
#include "ZProgressDialog.h"
#include "ZTestHooks.h"
#include "ZUnusedItemsDialog.h"

#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>

#include <algorithm>

using namespace BoardFixture;

namespace {

// Only the name is set, so two placements made this way share the same default position unless the
// test moves one.
ZItemPlacement placed(const QString& name)
{
    ZItemPlacement placement;
    placement.filename = name;
    return placement;
}

// Starts each test with an empty library and no database file. Items and environments written
// before the board is made are found by its first reconcile; those written afterwards stay out of
// the index until something else brings them in, and several tests rely on that difference.
class BoardIndex : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        // Whatever an earlier test left in the data root would show up in the index or among the
        // unused items. This happens before the test makes its board, which opens the database.
        for (const char* folder : {"itm", "env"})
            QDir(QDir(ZM::dataRoot()).filePath(QLatin1String(folder))).removeRecursively();
        QFile::remove(QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db")));
        dataFolder = libraryFolder(QStringLiteral("itm/data"));
        outside = ZTest::scratchDir(QStringLiteral("documents"));
    }
    void TearDown() override
    {
        // The hook belongs to the class and not to one board, so it would outlive the test and go
        // on reporting its items as shown in the tests that follow.
        ZEnvironmentView::setShownItemsHook(nullptr);
        BoardWindowTest::TearDown();
    }

    static void writeTargetItem(const QString& name, const QString& target)
    {
        // The target type is "file" even when the target is empty; most tests need only an item
        // that exists, not one that leads anywhere.
        ItemSpec spec;
        spec.image = solidImage(QSize(80, 60), Qt::gray);
        spec.target = target;
        spec.targetType = QStringLiteral("file");
        writeItem(name, spec);
    }
    static QString itemFile(const QString& name)
    {
        return libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
    }
    // The board once the reconcile it started with has finished.
    ZEnvironmentView* readyBoard()
    {
        makeBoard();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_NE(board->itemIndex(), nullptr);
        EXPECT_TRUE(pumpUntil([this] { return !board->itemIndex()->isPassActive(); }));
        return board;
    }
    QStringList indexedItems() const
    {
        QStringList names;
        // Reads the table itself through the index's own connection, so the tests see what was
        // stored. The names are sorted because a SELECT without ORDER BY promises no order. A
        // query that fails gives an empty list.
        QSqlQuery query(board->itemIndex()->database());
        query.exec(QStringLiteral("SELECT filename FROM items"));
        while (query.next())
            names.append(query.value(0).toString());
        names.sort();
        return names;
    }
    // One text per prompt in the order asked, so comparing the whole list also proves that no
    // further prompt appeared.
    QStringList askedTexts() const
    {
        QStringList texts;
        for (const ZPrompt::Message& message : prompt->asked)
            texts.append(message.title + QStringLiteral(" | ") + message.text);
        return texts;
    }
    // Answers the next Remove Unused Items dialog: unchecks `uncheck`, then
    // removes the checked rows or cancels; `listed` receives the row texts.
    void answerUnusedDialog(const QStringList& uncheck, bool remove, QStringList* listed)
    {
        // Must be called before cleanItemsDb, whose modal dialog would otherwise wait with nobody
        // to answer it. The lambda copies its captures, but `listed` is a pointer, so the caller's
        // list is filled and has to live until the dialog has run. Rows show the file name, such
        // as "kept.itm", while their user data holds "kept", which is what `uncheck` is matched
        // against. Rows not named there keep the state the dialog gave them.
        onNextModal<ZUnusedItemsDialog>([=](ZUnusedItemsDialog* dialog) {
            for (int i = 0; i < dialog->list()->count(); ++i) {
                QListWidgetItem* row = dialog->list()->item(i);
                listed->append(row->text());
                if (uncheck.contains(row->data(Qt::UserRole).toString()))
                    row->setCheckState(Qt::Unchecked);
            }
            (remove ? dialog->removeCheckedButton() : dialog->cancelButton())->click();
        });
    }

    QDir dataFolder;
    QString outside;
};

} // namespace

TEST_F(BoardIndex, TheIndexIsTheSharedConnectionOnZmDbInTheRedirectedDataRoot)
{
    readyBoard();
    EXPECT_EQ(board->itemIndex()->connectionName(), QStringLiteral("zelmor_main"));
    EXPECT_TRUE(QFile::exists(QDir(ZM::dataRoot()).filePath(QStringLiteral("zm_db"))));
    EXPECT_EQ(board->itemIndex()->parent(), board);
}

TEST_F(BoardIndex, EveryBoardBringsTheIndexUpToDateWithTheLibraryAtStart)
{
    writeTargetItem(QStringLiteral("anchor"), QString());
    writeTargetItem(QStringLiteral("buoy"), QString());
    readyBoard();
    EXPECT_EQ(indexedItems(), (QStringList{"anchor", "buoy"}));

    // A second window's board shares the connection and reconciles again.
    writeTargetItem(QStringLiteral("chart"), QString());
    // Declared before the board that has it as parent. Locals are destroyed in reverse order, so
    // the board goes first and detaches itself; the other way round the window would delete a
    // child that lives on the stack.
    QMainWindow second;
    ZEnvironmentView other(stack, &second);
    // pumpUntil tests its condition before it runs any event, so a reconcile that is still queued
    // would look like one already finished. This turn lets it start.
    pump();
    ASSERT_TRUE(pumpUntil([&] { return !other.itemIndex()->isPassActive(); }));
    EXPECT_EQ(indexedItems(), (QStringList{"anchor", "buoy", "chart"}));
}

TEST_F(BoardIndex, RefreshDatabaseAnsweredWithCancelLeavesTheIndexAsItWas)
{
    readyBoard();
    // Written after the reconcile, so the index does not know it. The index staying empty below is
    // the proof that nothing was rebuilt.
    writeTargetItem(QStringLiteral("late"), QString());
    prompt->answers = {ZPrompt::Cancel};
    board->refreshDb();
    pump();
    EXPECT_EQ(askedTexts(),
        (QStringList{"Refresh Database | This will rebuild the entire database from files on disk. This may take a "
                     "while.\n\nContinue?"}));
    EXPECT_EQ(prompt->asked.first().buttons, ZPrompt::Yes | ZPrompt::Cancel);
    EXPECT_TRUE(indexedItems().isEmpty());
    EXPECT_FALSE(board->itemIndex()->isPassActive());
}

TEST_F(BoardIndex, RefreshDatabaseRebuildsInSlicesThenReportsCompletion)
{
    readyBoard();
    writeTargetItem(QStringLiteral("late"), QString());
    // With no time allowed per slice the rebuild has to go back to the event loop between slices,
    // so it is sure to be still running when refreshDb returns.
    ZItemRepository::setSliceBudgetMs(0);
    prompt->answers = {ZPrompt::Yes};
    board->refreshDb();
    // The rebuild runs from the event loop: the call has returned before it is done.
    EXPECT_TRUE(board->itemIndex()->isPassActive());
    EXPECT_EQ(prompt->asked.size(), 1);
    // The second prompt is the completion message. Such small slices take many turns of the loop,
    // hence more rounds than the default 500.
    EXPECT_TRUE(pumpUntil([this] { return prompt->asked.size() == 2; }, 5000));
    // The budget is static and would slow the rebuilds of later tests. It is put back before the
    // ASSERT below, which leaves the test at once when it fails.
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    ASSERT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(prompt->asked.at(1).kind, ZPrompt::Kind::Information);
    EXPECT_EQ(askedTexts().at(1), QStringLiteral("Refresh Database | Refresh Complete"));
    EXPECT_EQ(indexedItems(), (QStringList{"late"}));
    // No override cursor may remain, or the whole application would keep showing it after the
    // rebuild.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BoardIndex, RemoveUnusedItemsWithNothingUnusedSaysSo)
{
    writeTargetItem(QStringLiteral("placed"), QString());
    writeEnv(QStringLiteral("Harbour.env"), ZEnvironmentData(), {placed(QStringLiteral("placed"))});
    readyBoard();
    board->cleanItemsDb();
    EXPECT_EQ(askedTexts(), (QStringList{"Remove Unused Items | No unused items found."}));
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("placed"))));
}

TEST_F(BoardIndex, RemoveUnusedItemsDeletesTheCheckedItemsAndOnlyTheDataFilesTheLibraryStores)
{
    // Two targets of different kinds: "page.mhtml" is a bare name stored in the library's data
    // folder, while the letter is given by its full path outside the library. Removing their items
    // must delete the first file and leave the second alone.
    const QString archive = dataFolder.filePath(QStringLiteral("page.mhtml"));
    ASSERT_TRUE(ZTest::writeAll(archive, "archived page"));
    const QString document = QDir(outside).filePath(QStringLiteral("letter.pdf"));
    ASSERT_TRUE(ZTest::writeAll(document, "my own letter"));
    writeTargetItem(QStringLiteral("archived"), QStringLiteral("page.mhtml"));
    writeTargetItem(QStringLiteral("mine"), document);
    writeTargetItem(QStringLiteral("kept"), QString());
    writeTargetItem(QStringLiteral("placed"), QString());
    writeEnv(QStringLiteral("Harbour.env"), ZEnvironmentData(), {placed(QStringLiteral("placed"))});
    readyBoard();

    QStringList listed;
    answerUnusedDialog({QStringLiteral("kept")}, true, &listed);
    board->cleanItemsDb();
    // Sorted because the order of the rows is not what is tested. Of the four items "placed" is
    // not offered, and with "kept" unchecked two are left to remove.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QStringList{"archived.itm", "kept.itm", "mine.itm"}));
    EXPECT_EQ(askedTexts(), (QStringList{"Remove Unused Items | Removed 2 item(s)."}));

    EXPECT_FALSE(QFile::exists(itemFile(QStringLiteral("archived"))));
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_FALSE(QFile::exists(itemFile(QStringLiteral("mine"))));
    EXPECT_TRUE(QFile::exists(document));
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("kept"))));
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("placed"))));
    EXPECT_EQ(indexedItems(), (QStringList{"kept", "placed"}));
}

TEST_F(BoardIndex, RemoveUnusedItemsCancelledOrWithNothingCheckedDeletesNothing)
{
    writeTargetItem(QStringLiteral("loose"), QString());
    readyBoard();
    // The first round cancels; the second presses the remove button with the only row unchecked.
    // The second dialog lists "loose.itm" again, since the first round deleted nothing, and
    // neither round brings up a message.
    for (const bool remove : {false, true}) {
        QStringList listed;
        answerUnusedDialog({QStringLiteral("loose")}, remove, &listed);
        board->cleanItemsDb();
        EXPECT_EQ(listed, (QStringList{"loose.itm"}));
    }
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("loose"))));
    EXPECT_EQ(indexedItems(), (QStringList{"loose"}));
}

// No environment file is written here, so by the files alone all three items are unused. Two are
// held back for different reasons: one has a graphic on this board, the other is named by the
// hook. Only "loose" is left to offer and delete.
TEST_F(BoardIndex, ItemsShownOnABoardAreNeverOfferedEvenWhenNoEnvironmentPlacesThem)
{
    writeTargetItem(QStringLiteral("onscreen"), QString());
    writeTargetItem(QStringLiteral("elsewhere"), QString());
    writeTargetItem(QStringLiteral("loose"), QString());
    readyBoard();
    // This board shows "onscreen" unsaved; the window layer reports "elsewhere".
    ZGraphicsItem* graphic = board->createSceneItem(placed(QStringLiteral("onscreen")));
    ASSERT_NE(graphic, nullptr);
    board->scene()->addItem(graphic);
    ZEnvironmentView::setShownItemsHook([] { return QSet<QString>{QStringLiteral("elsewhere")}; });

    QStringList listed;
    answerUnusedDialog({}, true, &listed);
    board->cleanItemsDb();
    EXPECT_EQ(listed, (QStringList{"loose.itm"}));
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("onscreen"))));
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("elsewhere"))));
    EXPECT_FALSE(QFile::exists(itemFile(QStringLiteral("loose"))));
}

TEST_F(BoardIndex, TheEnvironmentKeepsItsRecordOfAnItemUntilTheLastCopyLeavesTheBoard)
{
    writeTargetItem(QStringLiteral("gull"), QString());
    const ZItemPlacement first = placed(QStringLiteral("gull"));
    ZItemPlacement second = placed(QStringLiteral("gull"));
    second.pos = QPointF(500, 300);
    const QString path = writeEnv(QStringLiteral("Pier.env"), ZEnvironmentData(), {first, second});
    readyBoard();
    ASSERT_TRUE(board->open(path));
    ASSERT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("gull")), (QList<QString>{"Pier"}));

    QList<ZGraphicsItem*> copies = board->boardItems();
    ASSERT_EQ(copies.size(), 2);
    // The graphic leaves the scene before the index is told, because whether the record goes
    // depends on the copies still on the board. With one of two left "Pier" stays; after the
    // second removal it goes. Environments are recorded without the .env ending.
    board->scene()->removeItem(copies.at(0));
    board->removeItemDbEnv(QStringLiteral("gull"));
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("gull")), (QList<QString>{"Pier"}));

    board->scene()->removeItem(copies.at(1));
    board->removeItemDbEnv(QStringLiteral("gull"));
    EXPECT_TRUE(board->itemIndex()->envsContainingItem(QStringLiteral("gull")).isEmpty());

    board->scene()->addItem(copies.at(1));
    board->insertItemDbEnv(QStringLiteral("gull"));
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("gull")), (QList<QString>{"Pier"}));
    // removeItem hands the graphic over to the caller, so this copy must be deleted here. The
    // other was added to the scene again and belongs to it.
    delete copies.at(0);
}

TEST_F(BoardIndex, SavingRegistersTheWholeItemListOfTheEnvironment)
{
    writeTargetItem(QStringLiteral("crab"), QString());
    readyBoard();
    ZGraphicsItem* graphic = board->createSceneItem(placed(QStringLiteral("crab")));
    ASSERT_NE(graphic, nullptr);
    board->scene()->addItem(graphic);
    ASSERT_TRUE(board->saveTo(envPath(QStringLiteral("Beach.env"))));
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("crab")), (QList<QString>{"Beach"}));

    // Whatever the index was told meanwhile, the next save leaves it with
    // what the file places: an item taken off goes, a new one comes, one
    // still placed stays.
    writeTargetItem(QStringLiteral("kelp"), QString());
    writeTargetItem(QStringLiteral("sand"), QString());
    for (const QString& name : {QStringLiteral("kelp"), QStringLiteral("sand")}) {
        ZGraphicsItem* added = board->createSceneItem(placed(name));
        ASSERT_NE(added, nullptr);
        board->scene()->addItem(added);
    }
    board->scene()->removeItem(graphic);
    delete graphic;
    ASSERT_TRUE(board->saveInBackground());
    // The save runs in the background, so the index may be read only once it has been waited for.
    ASSERT_TRUE(board->waitForSaves());
    EXPECT_TRUE(board->itemIndex()->envsContainingItem(QStringLiteral("crab")).isEmpty());
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("kelp")), (QList<QString>{"Beach"}));
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("sand")), (QList<QString>{"Beach"}));
}

TEST_F(BoardIndex, OpeningAsAnImportRecordsEveryPlacedItemUnderTheOpenedEnvironment)
{
    writeTargetItem(QStringLiteral("shell"), QString());
    readyBoard();
    // Written after the reconcile, so only the import can have recorded it.
    const QString path = writeEnv(QStringLiteral("Dunes.env"), ZEnvironmentData(), {placed(QStringLiteral("shell"))});
    ASSERT_TRUE(board->open(path, true));
    EXPECT_TRUE(board->itemIndex()->envsContainingItem(QStringLiteral("shell")).contains(QStringLiteral("Dunes")));
}

TEST_F(BoardIndex, TheStartReconcileWaitsUntilTheOpenHasMadeTheItemGraphics)
{
    writeTargetItem(QStringLiteral("reef"), QString());
    const QString path = writeEnv(QStringLiteral("Lagoon.env"), ZEnvironmentData(), {placed(QStringLiteral("reef"))});
    // A clock far past the dialog's delay: the open's progress dialog shows
    // at once and lets queued timers run while it loads.
    qint64 now = 0;
    ZTestHooks::setProgressDialogClock([&now] { return now += 1000; });
    // Built by hand instead of with readyBoard, which returns only after the reconcile is over.
    // Here the open has to come while that reconcile is still pending.
    window = std::make_unique<QMainWindow>();
    stack = new QUndoStack(window.get());
    board = new ZEnvironmentView(stack, window.get());
    window->show();
    ASSERT_TRUE(board->open(path));
    // The clock refers to the local variable `now`, so it must not stay installed after the test
    // ends.
    ZTestHooks::setProgressDialogClock(nullptr);
    // "reef" is in the library, so an empty index with no pass running shows that the reconcile
    // has not begun, although the open let queued timers run.
    EXPECT_FALSE(board->itemIndex()->isPassActive());
    EXPECT_TRUE(indexedItems().isEmpty());
    // Lets the reconcile start. No pass is active at this point, so pumpUntil alone would return
    // at once.
    pump();
    ASSERT_TRUE(pumpUntil([this] { return !board->itemIndex()->isPassActive(); }));
    EXPECT_EQ(indexedItems(), (QStringList{"reef"}));
}
