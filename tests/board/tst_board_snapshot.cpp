/*
 * Checks both directions between a board and an agent: the JSON in which the board describes
 * itself, and what the board does with the results of the commands the agent ran. The refresh
 * tests open a small start board, change item or environment files on disk, and then hand the
 * board a JSON array of results; the board is expected to read again just what those results name.
 * That order matters, as the files have to be in place before the refresh looks at them. Pictures
 * and backgrounds are read on the thread pool, so tests that look at them settle the pool and the
 * event loop first. The later tests let other work in while a refresh still runs, by turning the
 * event loop in the middle of it.
 */
#include "tst_board_edit_fixture.h"

#include "ZBoardNavigation.h"
#include "ZDataRoot.h"
#include "ZItemRepository.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZStandardDataTags.h"
#include "ZTextSearchSettings.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

namespace {

// Comparing the whole key list makes an unexpected extra key fail as well as a missing one.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// The parse error is an EXPECT because ASSERT cannot be used in a function that returns a value.
// Text that does not parse, or is no array, gives an empty array, so a typing error in a case is
// reported here and not only as a refresh that did nothing.
QJsonArray parseResults(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array();
}

} // namespace

class BoardSnapshotTest : public BoardEditTest
{
protected:
    // a twice (bottom-most first) and b, as the environment file places them.
    QList<ZItemPlacement> startPlacements() const
    {
        // Both copies share the file name "a", so only their order, position and scale tell them
        // apart. The second one is scaled by 1.5.
        return {BoardEdit::placedAt(QStringLiteral("a"), QPointF(100, 100)),
            BoardEdit::placedAt(QStringLiteral("a"), QPointF(400, 100), 1.5),
            BoardEdit::placedAt(QStringLiteral("b"), QPointF(700, 100))};
    }

    // c and d get item files but no placement, so that command results have something to add.
    // Tests that loop over cases call this again for each case, which starts them from the same
    // three items.
    void openStartBoard()
    {
        writeSquare(QStringLiteral("a"));
        writeSquare(QStringLiteral("b"), QSize(80, 60), Qt::blue);
        writeSquare(QStringLiteral("c"), QSize(50, 50), Qt::yellow);
        writeSquare(QStringLiteral("d"), QSize(50, 50), Qt::cyan);
        openBoard(startPlacements());
    }

    // Rewrites the open environment's file as the agent would have.
    void rewriteEnv(const QList<ZItemPlacement>& placements, ZEnvironmentData header = {})
    {
        // A case that is about something else leaves the name empty and keeps the start
        // background. A name it does give goes through unchanged, even one such as
        // "../edit-bg.png".
        if (header.bgFilename.isEmpty())
            header.bgFilename = QStringLiteral("edit-bg.png");
        // Only the file changes here; the open board still shows the old placements until a
        // refresh result with the target "edit" makes it read them.
        BoardFixture::writeEnv(QStringLiteral("edit.env"), header, placements);
    }

    // In the order of boardItems(), the same order as boardFilenames(), so that index 1 is the
    // second copy of a in both.
    QList<QPointF> positions() const
    {
        QList<QPointF> result;
        for (const ZGraphicsItem* g : board->boardItems())
            result.append(g->pos());
        return result;
    }
};

TEST_F(BoardSnapshotTest, EnvironmentSnapshotHasExactlyItsKeysAndPlacementsBottomMostFirst)
{
    openStartBoard();
    board->markSaved(); // as the main window does once it adopts the opened file
    board->setTakeOffPercent(80);
    const QJsonObject env = board->currentEnvJson();
    // The exact list is the contract with whoever reads the snapshot: a key added to it has to be
    // added here.
    EXPECT_EQ(sortedKeys(env), (QStringList{"bgFilename", "filename", "items", "landingPct", "takeOffPct"}));
    EXPECT_EQ(env.value("filename").toString(), board->fileName());
    EXPECT_EQ(env.value("bgFilename").toString(), QStringLiteral("edit-bg.png"));
    EXPECT_EQ(env.value("takeOffPct").toDouble(), 80.0);

    const QJsonArray items = env.value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    const QJsonObject second = items.at(1).toObject();
    EXPECT_EQ(sortedKeys(second), (QStringList{"filename", "height", "scale", "width", "x", "y"}));
    EXPECT_EQ(second.value("filename").toString(), QStringLiteral("a"));
    EXPECT_EQ(second.value("x").toDouble(), 400.0);
    EXPECT_EQ(second.value("scale").toDouble(), 1.5);
    EXPECT_EQ(items.at(2).toObject().value("filename").toString(), QStringLiteral("b"));
    // The shown size is read from the graphic because the start placements name no size here. Half
    // of it is applied next, and the snapshot has to report exactly that width and height.
    const QSize shown = board->boardItems().at(2)->displaySize();
    ASSERT_GT(shown.width(), 0);
    board->boardItems().at(2)->applyPlacement(QPointF(700, 100), QSize(shown.width() / 2, shown.height() / 2));
    const QJsonObject resized = board->currentPlacementsJson().at(2).toObject();
    EXPECT_EQ(resized.value("width").toInt(), shown.width() / 2);
    EXPECT_EQ(resized.value("height").toInt(), shown.height() / 2);
    // items was taken before the resize: a placement that was never resized reports its width as a
    // number too.
    EXPECT_TRUE(items.at(2).toObject().value("width").isDouble());

    // Raising the first copy changes the order the snapshot reports.
    board->boardItems().at(0)->setZValue(5);
    // The raised copy at x = 100 moves from index 0 to index 2, the last and so topmost place.
    EXPECT_EQ(board->currentPlacementsJson().at(2).toObject().value("x").toDouble(), 100.0);
}

TEST_F(BoardSnapshotTest, UntitledBoardReportsAnEmptyFileName)
{
    makeBoard();
    ASSERT_TRUE(board->isUntitled());
    // The key is compared by its text only: an untitled board gives an empty file name, and its
    // items are an empty array.
    EXPECT_EQ(board->currentEnvJson().value("filename").toString(), QString());
    EXPECT_TRUE(board->currentEnvJson().value("items").toArray().isEmpty());
}

TEST_F(BoardSnapshotTest, RoutesSnapshotListsOnlyOrderedWaypointsWithOptionalStyleKeys)
{
    makeBoard();
    // The route is uneven on purpose. w1 has a name, a view and both colours, w2 has nothing but a
    // font, and "loose" has a name but is missing from waypointOrder, so each optional key and
    // each default is met once.
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Tour");
    route.waypointOrder = {QStringLiteral("w1"), QStringLiteral("w2")};
    route.waypointNames.insert(QStringLiteral("w1"), QStringLiteral("Start"));
    route.waypointNames.insert(QStringLiteral("loose"), QStringLiteral("Not in order"));
    route.waypointViews.insert(QStringLiteral("w1"), {42.5, QPointF(300, 200)});
    route.waypointColors.insert(QStringLiteral("w1"), QColor(255, 0, 16));
    route.waypointBgColors.insert(QStringLiteral("w1"), QColor(1, 2, 3, 100));
    route.waypointFonts.insert(QStringLiteral("w2"), QFont(QStringLiteral("DejaVu Sans"), 20));
    // setWaypoints takes the whole set, so the new route is added to a copy of the routes already
    // there instead of replacing them.
    QHash<QString, ZWaypointStruct> routes = board->navigationManager()->waypoints();
    routes.insert(QStringLiteral("r1"), route);
    board->navigationManager()->setWaypoints(routes);
    board->navigationManager()->setCurrentWaypoint(QStringLiteral("r1"), QStringLiteral("w2"));

    const QJsonObject snapshot = board->currentWaypointsJson();
    EXPECT_EQ(sortedKeys(snapshot), (QStringList{"currentRoute", "currentWaypointId", "routes"}));
    EXPECT_EQ(snapshot.value("currentWaypointId").toString(), QStringLiteral("w2"));
    const QJsonObject r1 = snapshot.value("routes").toObject().value("r1").toObject();
    EXPECT_EQ(sortedKeys(r1), (QStringList{"routeName", "waypointOrder", "waypoints"}));
    EXPECT_EQ(r1.value("waypointOrder").toArray(), (QJsonArray{"w1", "w2"}));
    const QJsonObject waypoints = r1.value("waypoints").toObject();
    // "loose" is left out because the snapshot follows waypointOrder and not the keys of
    // waypointNames.
    EXPECT_EQ(sortedKeys(waypoints), (QStringList{"w1", "w2"}));

    const QJsonObject w1 = waypoints.value("w1").toObject();
    EXPECT_EQ(sortedKeys(w1), (QStringList{"bgColor", "color", "name", "rotation", "x", "y"}));
    EXPECT_EQ(w1.value("rotation").toDouble(), 42.5);
    EXPECT_EQ(w1.value("x").toDouble(), 300.0);
    // Two hex digits for each channel: 255, 0, 16 become ff, 00, 10.
    EXPECT_EQ(w1.value("color").toString(), QStringLiteral("#ff0010"));
    // The alpha of 100 is not part of the text: QColor(1, 2, 3, 100) is reported as #010203, the
    // same as an opaque colour.
    EXPECT_EQ(w1.value("bgColor").toString(), QStringLiteral("#010203"));

    const QJsonObject w2 = waypoints.value("w2").toObject();
    // w2 has no colours, so their keys are absent, and no font key appears for w1. Name, rotation,
    // x and y are there even when nothing was stored, with an empty string and zeros as the
    // values.
    EXPECT_EQ(sortedKeys(w2), (QStringList{"font", "name", "rotation", "x", "y"}));
    EXPECT_EQ(w2.value("name").toString(), QString());
    EXPECT_EQ(w2.value("rotation").toDouble(), 0.0);
    // The font travels as the text of QFont::toString, so it is compared in that form.
    EXPECT_EQ(w2.value("font").toString(), QFont(QStringLiteral("DejaVu Sans"), 20).toString());

    EXPECT_EQ(
        sortedKeys(board->currentPlaylistsJson()), (QStringList{"currentItemId", "currentPlaylistId", "playlists"}));
}

TEST_F(BoardSnapshotTest, OffscreenBoardWithoutNavigationGivesEmptyNavigationSnapshots)
{
    // The braces matter: with round brackets the line would declare a function and not a view.
    ZEnvironmentView offscreen{QString()};
    EXPECT_TRUE(offscreen.currentWaypointsJson().isEmpty());
    EXPECT_TRUE(offscreen.currentPlaylistsJson().isEmpty());
}

// ---- Refresh after agent commands: one case per verb row and failure.

class BoardRefreshTest;

// The class is only declared at this point, which is enough for the pointers in the two
// signatures. It lets the table of cases stand before the test that runs it.
struct RefreshCase
{
    const char* name;
    std::function<void(BoardRefreshTest*)> arrange; // files the commands changed
    const char* results;
    std::function<void(BoardRefreshTest*)> check;
};

// The using lines make protected members of the base public here, because the cases are plain
// functions and lambdas outside the class and reach the board through a pointer to the test.
class BoardRefreshTest : public BoardSnapshotTest, public ::testing::WithParamInterface<RefreshCase>
{
public:
    using BoardSnapshotTest::board;
    using BoardSnapshotTest::positions;
    using BoardSnapshotTest::rewriteEnv;
    using BoardSnapshotTest::stack;
    using BoardSnapshotTest::startPlacements;
    using BoardSnapshotTest::undoTexts;
    QStringList names() const { return boardFilenames(); }
    // The search panel a case hands the board's search executor.
    QPointer<ZSearchPanel> panel;
};

namespace {

const QList<QPointF> StartPositions{QPointF(100, 100), QPointF(400, 100), QPointF(700, 100)};

// The undo stack is checked along with names and positions, so a refresh that left the items alone
// but pushed a step would fail too.
void expectUnchanged(BoardRefreshTest* t)
{
    EXPECT_EQ(t->names(), (QStringList{"a", "a", "b"}));
    EXPECT_EQ(t->positions(), StartPositions);
    EXPECT_EQ(t->stack->count(), 0);
}

// The file moves only the second copy of a.
void fileMovesSecondCopy(BoardRefreshTest* t)
{
    // The second a goes from (400, 100) to (500, 300) and keeps its scale of 1.5. A refresh that
    // matched by file name alone would move the first copy or both.
    QList<ZItemPlacement> placements = t->startPlacements();
    placements[1].pos = QPointF(500, 300);
    t->rewriteEnv(placements);
}

// An item file that "../escape" would reach from the item folder.
void writeEscapedItem()
{
    BoardFixture::ItemSpec spec;
    spec.image = BoardFixture::solidImage(QSize(40, 40), Qt::magenta);
    // The item is saved the normal way into the item folder, then copied to the folder above and
    // removed from where it was saved. "itm/../escape.itm" then names an existing file, so a
    // result that adds nothing shows the name was refused and not just that no file was found.
    ZItem item;
    item.filename = QStringLiteral("escape");
    item.targetType = QStringLiteral("none");
    item.hasImage = true;
    item.image = spec.image;
    item.imageChanged = true;
    item.saveToFile();
    QFile::copy(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("escape.itm")),
        QDir(ZM::dataRoot()).filePath(QStringLiteral("escape.itm")));
    QFile::remove(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("escape.itm")));
    // Saving may have left the item in the store, from where it could be found without its file.
    ZItem::clearItemStore();
}

// Each row reads as name, files to change first, results, expectation. The name ends up in the
// generated test name, so it holds only letters and is used once; nullptr in the second place
// means no file changes.
const RefreshCase RefreshCases[] = {
    {"PatchEnvMovesOnlyTheSecondCopy", fileMovesSecondCopy, R"([{"status":"ok","verb":"patchEnv","target":"edit"}])",
        [](BoardRefreshTest* t) {
            EXPECT_EQ(t->positions(), (QList<QPointF>{QPointF(100, 100), QPointF(500, 300), QPointF(700, 100)}));
        }},
    {"PartialStatusIsHandledAsOk", fileMovesSecondCopy, R"([{"status":"partial","verb":"patchEnv","target":"edit"}])",
        [](BoardRefreshTest* t) { EXPECT_EQ(t->positions().at(1), QPointF(500, 300)); }},
    {"PatchEnvThatDropsAPlacementKeepsTheItem",
        [](BoardRefreshTest* t) {
            // The file loses b, but the results name no removal, so b stays on the board and no
            // undo step appears.
            QList<ZItemPlacement> placements = t->startPlacements();
            placements.removeLast();
            t->rewriteEnv(placements);
        },
        R"([{"status":"ok","verb":"patchEnv","target":"edit"}])", expectUnchanged},
    {"PatchEnvAddsNewPlacementsAndReadsZoomLimits",
        [](BoardRefreshTest* t) {
            // Two placements are added: a third copy of a, which has to appear, and "../escape",
            // which exists on disk but must not. The header changes takeOffPct to 70 at the same
            // time, to show that one patchEnv reads both.
            QList<ZItemPlacement> placements = t->startPlacements();
            placements.append(BoardEdit::placedAt(QStringLiteral("a"), QPointF(900, 400)));
            placements.append(BoardEdit::placedAt(QStringLiteral("../escape"), QPointF(10, 10)));
            ZEnvironmentData header;
            header.takeOffPct = 70;
            t->rewriteEnv(placements, header);
            writeEscapedItem();
        },
        R"([{"status":"ok","verb":"patchEnv","target":"edit"}])",
        [](BoardRefreshTest* t) {
            // The new copy goes on top, at the end of the list, and nothing follows it.
            EXPECT_EQ(t->names(), (QStringList{"a", "a", "b", "a"}));
            EXPECT_EQ(t->positions().last(), QPointF(900, 400));
            EXPECT_EQ(t->board->takeOffPercent(), 70.0);
        }},
    {"PatchEnvOfAnotherEnvironmentChangesNothing", fileMovesSecondCopy,
        R"([{"status":"ok","verb":"patchEnv","target":"other"}])", expectUnchanged},
    {"ErrorStatusChangesNothingForAKnownVerb", fileMovesSecondCopy,
        R"([{"status":"error","verb":"patchEnv","target":"edit"},
            {"status":"error","verb":"createItem","target":"c","itemFilename":"c"}])",
        expectUnchanged},
    {"MalformedResultsAreSkipped", fileMovesSecondCopy,
        R"([{"verb":"patchEnv","target":"edit"}, {"status":"ok","verb":"patchEnv","target":7},
            {"status":"ok","target":"edit"}, {"status":true,"verb":"patchEnv","target":"edit"}, "patchEnv", 3])",
        expectUnchanged},
    {"CreateItemWithoutEnvAddsItWithUndo", nullptr,
        R"([{"status":"ok","verb":"createItem","target":"c","itemFilename":"c"}])",
        [](BoardRefreshTest* t) {
            // The added item is one step on the undo stack, and undoing it leaves the three start
            // items.
            EXPECT_EQ(t->names(), (QStringList{"a", "a", "b", "c"}));
            EXPECT_EQ(t->undoTexts(), (QStringList{"Agent: Add Item"}));
            t->stack->undo();
            EXPECT_EQ(t->names(), (QStringList{"a", "a", "b"}));
        }},
    {"CreateItemWithGivenPlacementUsesIt", nullptr,
        R"([{"status":"ok","verb":"createItem","target":"c","filename":"c","env":"edit","placementGiven":true,
             "placement":{"filename":"c","x":300,"y":250,"width":50,"height":50,"scale":2}}])",
        [](BoardRefreshTest* t) {
            // An ASSERT because last() below is meant to be c: without it a failed add would
            // compare the position of b.
            ASSERT_EQ(t->names(), (QStringList{"a", "a", "b", "c"}));
            const ZGraphicsItem* added = t->board->boardItems().last();
            EXPECT_EQ(added->pos(), QPointF(300, 250));
            EXPECT_EQ(added->scale(), 2.0);
            EXPECT_EQ(t->undoTexts(), (QStringList{"Agent: Add Item"}));
        }},
    {"CreateItemForAnotherEnvironmentAddsNothing", nullptr,
        R"([{"status":"ok","verb":"createItem","target":"c","itemFilename":"c","env":"other"}])", expectUnchanged},
    {"CreateItemAlreadyOnTheBoardAddsNoSecondCopy", nullptr,
        R"([{"status":"ok","verb":"createItem","target":"b","itemFilename":"b"},
            {"status":"ok","verb":"createItem","target":"c","itemFilename":"c"},
            {"status":"ok","verb":"createItem","target":"c","itemFilename":"c"}])",
        [](BoardRefreshTest* t) {
            // b is already there from the start, and the second result for c meets the copy the
            // first one made, so of three results one adds an item.
            EXPECT_EQ(t->names(), (QStringList{"a", "a", "b", "c"}));
        }},
    {"CreateItemMissingFromTheStoreOrUnsafeAddsNothing", [](BoardRefreshTest*) { writeEscapedItem(); },
        R"([{"status":"ok","verb":"createItem","target":"x","itemFilename":"nosuch"},
            {"status":"ok","verb":"createItem","target":"x","itemFilename":"../escape"}])",
        expectUnchanged},
    {"ImportFolderAddsEveryCreatedItem", nullptr,
        R"([{"status":"ok","verb":"importFolder","target":"folder","createdItems":["c","d","a",""]}])",
        [](BoardRefreshTest* t) {
            // c and d are added; a is already on the board and the empty name is passed over. Each
            // added item is a step of its own, hence two equal undo texts.
            EXPECT_EQ(t->names(), (QStringList{"a", "a", "b", "c", "d"}));
            EXPECT_EQ(t->undoTexts(), (QStringList{"Agent: Import Folder", "Agent: Import Folder"}));
        }},
    // Items a run made are not chosen by the user: the selection stays as
    // the user left it through the run, its undo and its redo, so no scope
    // of one new item is set up by itself.
    {"MadeItemsLeaveTheUsersSelection", [](BoardRefreshTest* t) { t->board->boardItems().at(2)->setSelected(true); },
        R"([{"status":"ok","verb":"importFolder","target":"folder","createdItems":["c"]},
            {"status":"ok","verb":"createItem","target":"d","itemFilename":"d"}])",
        [](BoardRefreshTest* t) {
            ASSERT_EQ(t->names(), (QStringList{"a", "a", "b", "c", "d"}));
            // Reads the selection from the graphics themselves, in board order, so a new item that
            // selected itself would appear beside b.
            const auto selected = [t] {
                QStringList names;
                for (const ZGraphicsItem* graphic : t->board->boardItems()) {
                    if (graphic->isSelected())
                        names.append(graphic->item()->filename);
                }
                return names;
            };
            EXPECT_EQ(selected(), QStringList{"b"});
            // Redo makes the item of the last step appear again, and that must not select it
            // either.
            t->stack->undo();
            t->stack->redo();
            EXPECT_EQ(selected(), QStringList{"b"});
        }},
    {"PatchItemReloadsEveryCopyOfTheItem",
        [](BoardRefreshTest*) {
            // Writes over the file of a while the board still shows both copies with the old red
            // picture.
            BoardFixture::ItemSpec spec;
            spec.image = BoardFixture::solidImage(QSize(100, 100), Qt::green);
            spec.title = QStringLiteral("New title");
            BoardFixture::writeItem(QStringLiteral("a"), spec);
        },
        R"([{"status":"ok","verb":"patchItem","target":"a"}])",
        [](BoardRefreshTest* t) {
            // The new picture is scaled on the pool.
            for (int turn = 0; turn < 10; ++turn) {
                // A finished pool job reaches the board only when the event loop runs, and
                // handling it can start another job. Waiting and pumping therefore alternate, ten
                // times, instead of once each.
                QThreadPool::globalInstance()->waitForDone();
                BoardFixture::pump();
            }
            for (int i = 0; i < 2; ++i) {
                // Both copies of a are at index 0 and 1; b at index 2 was not named and is left
                // out. The centre pixel is used since scaling can blend the edges.
                const QImage shown = t->board->boardItems().at(i)->pictureItem()->pixmap().toImage();
                const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
                EXPECT_TRUE(qGreen(centre) > 240 && qRed(centre) < 16) << i; // was red
            }
        }},
    {"SetEnvBgShowsTheNamedFileWithoutCopyingIt",
        [](BoardRefreshTest* t) {
            // 3000 x 1200 differs from the start background of 2000 x 1000, so the scene rectangle
            // tells which of the two is shown.
            BoardFixture::writeBackground(QStringLiteral("bg2.png"), QSize(3000, 1200), Qt::darkBlue);
            ZEnvironmentData header;
            header.bgFilename = QStringLiteral("bg2.png");
            t->rewriteEnv(t->startPlacements(), header);
        },
        R"([{"status":"ok","verb":"setEnvBg","target":"edit"}])",
        [](BoardRefreshTest* t) {
            EXPECT_EQ(t->board->bgFilename(), QStringLiteral("bg2.png"));
            EXPECT_EQ(t->board->scene()->sceneRect(), QRectF(0, 0, 3000, 1200));
            // The named file is used where it lies: no second file bg2_2.png appears beside it.
            EXPECT_FALSE(QFileInfo::exists(BoardFixture::envPath(QStringLiteral("bg2_2.png"))));
        }},
    {"SearchEnvBgWithAnUnsafeNameKeepsTheBackground",
        [](BoardRefreshTest* t) {
            ZEnvironmentData header;
            header.bgFilename = QStringLiteral("../edit-bg.png");
            t->rewriteEnv(t->startPlacements(), header);
        },
        R"([{"status":"ok","verb":"searchEnvBg","target":"edit"}])",
        [](BoardRefreshTest* t) {
            // The name with "../" is not taken over, so both the file name and the 2000 x 1000
            // board rectangle stay as they were.
            EXPECT_EQ(t->board->bgFilename(), QStringLiteral("edit-bg.png"));
            EXPECT_EQ(t->board->scene()->sceneRect(), QRectF(0, 0, 2000, 1000));
        }},
    {"PatchWaypointsReadsTheRoutesAgain",
        [](BoardRefreshTest* t) {
            // The file gets one route, r9. The result for "other" comes first and must be passed
            // over, the one for "edit" reads the routes.
            ZEnvironmentData header;
            ZWaypointStruct route;
            route.routeName = QStringLiteral("New route");
            header.routes.insert(QStringLiteral("r9"), route);
            t->rewriteEnv(t->startPlacements(), header);
        },
        R"([{"status":"ok","verb":"patchWaypoints","target":"other"},
            {"status":"ok","verb":"patchWaypoints","target":"edit"}])",
        [](BoardRefreshTest* t) {
            // Only r9 is left: the routes read from the file replace the set and are not added to
            // it.
            EXPECT_EQ(t->board->navigationManager()->waypoints().keys(), (QList<QString>{"r9"}));
        }},
    {"RenameItemRenamesEveryCopyAndARepeatChangesNothing", nullptr,
        R"([{"status":"ok","verb":"renameItem","target":"a","newName":"a2"},
            {"status":"ok","verb":"renameItem","target":"a","newName":"a2"}])",
        [](BoardRefreshTest* t) {
            // The second, equal result finds no item called "a" any more and has nothing to do.
            // The store has to know the item under its new name as well, not just the graphics.
            EXPECT_EQ(t->names(), (QStringList{"a2", "a2", "b"}));
            EXPECT_EQ(t->board->findSceneItem(QStringLiteral("a")), nullptr);
            EXPECT_NE(ZItem::peekItemFromStore(QStringLiteral("a2")), nullptr);
        }},
    {"SearchItemsShowsTheTextSearchInTheSearchPanel",
        [](BoardRefreshTest* t) {
            // The panel has no parent, so the check deletes it when done. The scope box is ticked
            // first, so that finding it clear later proves the search with the global scope set
            // it.
            t->panel = new ZSearchPanel(nullptr);
            t->panel->scopeCheck->setChecked(true);
            t->board->searchExecutor()->setSearchPanel(t->panel);
        },
        R"([{"status":"ok","verb":"searchItems","target":"","query":"red square","scope":"global"}])",
        [](BoardRefreshTest* t) {
            // A QPointer turns null when its object goes, so this stops the check before a panel
            // that no longer exists is used.
            ASSERT_TRUE(t->panel);
            // The board's searches read on a worker: the hits show once it is done.
            EXPECT_TRUE(QTest::qWaitFor([t] { return !t->board->searchExecutor()->isSearching(); }, 20000));
            EXPECT_TRUE(t->panel->resultsPage->findChild<QTableView*>()) << "the hits are in the panel";
            EXPECT_FALSE(t->panel->scopeCheck->isChecked()) << "the panel shows the criteria that ran";
            delete t->panel;
        }},
    {"UnknownVerbChangesNothing", fileMovesSecondCopy, R"([{"status":"ok","verb":"dance","target":"edit"}])",
        expectUnchanged},
};

} // namespace

// Runs one row of the table: open the start board, change the files, hand over the results, let
// the pool and the event loop come to rest, then check. The board pointer is valid only after
// openStartBoard.
TEST_P(BoardRefreshTest, RefreshesWhatTheResultsName)
{
    const RefreshCase& c = GetParam();
    openStartBoard();
    ASSERT_EQ(positions(), StartPositions);
    // An empty std::function throws when called, so rows with nullptr are passed over here.
    if (c.arrange)
        c.arrange(this);
    board->refreshAfterAgentCommands(parseResults(c.results));
    BoardFixture::pump();
    // A background the results name, and the pictures of items they name,
    // are read on the pool.
    BoardFixture::settleBackground(board);
    // Comes after the background has settled, for pictures that are still being read or scaled
    // when the refresh itself has returned.
    BoardFixture::settlePool();
    c.check(this);
}

INSTANTIATE_TEST_SUITE_P(Verbs, BoardRefreshTest, ::testing::ValuesIn(RefreshCases),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// Items a run made without a placement land on the board, side by side
// where the view looks, wherever the view was zoomed or scrolled to and
// wherever the last context menu was.
TEST_F(BoardSnapshotTest, MadeItemsLandOnTheBoardWithoutCoveringEachOther)
{
    struct Case
    {
        const char* name;
        double scale;
        QPointF centre;
        // Six pictures of 400 x 267 need two rows on a board 2000 wide, as five fill one row. At
        // scale 0.5 a picture that keeps its screen size covers 800 x 534 of the board, so two fit
        // beside each other but six would not fit at all.
        int count;
    };
    // Each picture is 400 x 267 at full size and keeps its size on screen
    // at any zoom; the board is 2000 x 1000.
    const Case cases[] = {
        {"at full size, the view in the middle of the board", 1.0, QPointF(1000, 500), 6},
        {"at full size, scrolled to the bottom right corner", 1.0, QPointF(1900, 950), 6},
        {"zoomed out to the board's top left corner", 0.5, QPointF(0, 0), 2},
    };
    const QStringList made{"n1", "n2", "n3", "n4", "n5", "n6"};
    for (const QString& name : made)
        writeSquare(name, QSize(300, 200), Qt::magenta);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray createdItems;
        for (int i = 0; i < c.count; ++i)
            createdItems.append(made.at(i));
        const QJsonArray results{QJsonObject{
            {"status", "ok"}, {"verb", "importFolder"}, {"target", "folder"}, {"createdItems", createdItems}}};
        // Opened again for each case, so that the items made by the case before are gone and are
        // not counted among placed.
        openStartBoard();
        board->showAtScale(c.scale);
        board->centerOn(c.centre);
        // Stands for a context menu opened in the corner of the view, which must not decide where
        // made items land.
        board->setAddPosition(QPoint(0, 0));
        // Taken before the refresh, so that it is the part of the board the user saw when the
        // results arrived, even if the refresh moves the view.
        const QRectF shown = board->mapToScene(board->viewport()->rect()).boundingRect();
        board->refreshAfterAgentCommands(results);
        BoardFixture::pump();
        QList<QRectF> placed;
        for (const ZGraphicsItem* graphic : board->boardItems()) {
            if (made.contains(graphic->item()->filename))
                placed.append(graphic->sceneBoundingRect());
        }
        ASSERT_EQ(placed.size(), c.count);
        // The rectangle of the background. A picture may touch its edge but not cross it.
        const QRectF onBoard(0, 0, BackgroundWidth, BackgroundHeight);
        for (int i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(onBoard.contains(placed[i])) << i << ": " << placed[i].x() << ", " << placed[i].y();
            // With j below i each pair is compared once, 15 pairs for six pictures. Rectangles
            // that only share an edge do not intersect, so side by side is allowed.
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " covers " << j;
        }
        EXPECT_TRUE(shown.intersects(placed.first())) << "the first lands where the view looks";
    }
}

// A refresh that makes new graphics turns the event loop between slices of
// them, and still leaves the board as the batch does: a later result of the
// batch reads the board with the graphics the earlier ones made, and a
// batch reported while the loop turns is applied after this one, on top.
TEST_F(BoardSnapshotTest, ARefreshTurnsTheEventLoopAndItsLaterResultsReadTheBoardItLeaves)
{
    openStartBoard();
    // With 0 the refresh gives the event loop a turn between graphics even when they are made
    // quickly; with a longer time this small batch could end without a turn.
    ZTestHooks::setBoardEventTurnMs(0);
    // The agent's file places c where the first result puts it.
    QList<ZItemPlacement> file = startPlacements();
    // The second result makes the board read this file. It must find the c made by the first
    // result and match it; if it read the board as it was before the batch, a second c would be
    // added and the names below would differ.
    file.append(BoardEdit::placedAt(QStringLiteral("c"), QPointF(300, 250)));
    rewriteEnv(file);
    const QJsonArray batch = parseResults(
        R"([{"status":"ok","verb":"createItem","target":"c","filename":"c","env":"edit","placementGiven":true,
             "placement":{"filename":"c","x":300,"y":250,"width":50,"height":50,"scale":1}},
            {"status":"ok","verb":"patchEnv","target":"edit"}])");
    const QJsonArray reportedMeanwhile = parseResults(
        R"([{"status":"ok","verb":"createItem","target":"d","filename":"d","env":"edit","placementGiven":true,
             "placement":{"filename":"d","x":600,"y":400,"width":50,"height":50,"scale":1}}])");
    int turns = 0;
    QTimer turn;
    turn.setInterval(0);
    // A timer with interval 0 fires whenever the event loop turns. The second batch is reported on
    // the first firing only, from inside the running refresh, since every further report would be
    // one more batch to apply.
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (++turns == 1)
            board->refreshAfterAgentCommands(reportedMeanwhile);
    });
    turn.start();
    board->refreshAfterAgentCommands(batch);
    turn.stop();
    // Put back before the first ASSERT, which would leave the test and keep the setting for the
    // tests that follow.
    ZTestHooks::setBoardEventTurnMs(-1);

    EXPECT_GT(turns, 0) << "the window turned its event loop during the refresh";
    // d comes after c although it was reported while the first batch was still running, so the
    // batches were applied one after the other.
    ASSERT_EQ(boardFilenames(), (QStringList{"a", "a", "b", "c", "d"}));
    EXPECT_EQ(board->boardItems().at(3)->pos(), QPointF(300, 250));
    EXPECT_EQ(board->boardItems().at(4)->pos(), QPointF(600, 400));
    // The start items were placed in the file as they are on the board, so neither batch may move
    // them.
    EXPECT_EQ(positions().mid(0, 3), StartPositions);
}

// A board opened while a refresh makes its graphics, between two turns of
// the event loop, gets none of them and no step to undo them: they belonged
// to the board that went. Both ways a refresh makes graphics: items a run
// made, and placements the agent wrote into the board's file.
TEST_F(BoardSnapshotTest, ABoardOpenedWhileARefreshMakesGraphicsGetsNoneOfThem)
{
    struct Case
    {
        const char* name;
        // What the environment file holds when the refresh begins. In the first case it equals the
        // board, so new graphics can come only from the results; in the second it holds c and d as
        // well.
        QList<ZItemPlacement> agentFile;
        const char* results;
    };
    const QList<ZItemPlacement> withNew = startPlacements()
        + QList<ZItemPlacement>{BoardEdit::placedAt(QStringLiteral("c"), QPointF(300, 250)),
            BoardEdit::placedAt(QStringLiteral("d"), QPointF(600, 400))};
    // Each batch ends with a result that is still waiting when the other board opens, setEnvBg in
    // one and createItem in the other. Both name "edit" and must not reach the new board.
    const Case cases[] = {
        {"items the run made", startPlacements(),
            R"([{"status":"ok","verb":"createItem","target":"c","filename":"c","env":"edit","placementGiven":true,
                 "placement":{"filename":"c","x":300,"y":250,"width":50,"height":50,"scale":1}},
                {"status":"ok","verb":"createItem","target":"d","filename":"d","env":"edit","placementGiven":true,
                 "placement":{"filename":"d","x":600,"y":400,"width":50,"height":50,"scale":1}},
                {"status":"ok","verb":"setEnvBg","target":"edit"}])"},
        {"placements the agent wrote", withNew,
            R"([{"status":"ok","verb":"patchEnv","target":"edit"},
                {"status":"ok","verb":"createItem","target":"c","filename":"c","env":"edit"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openStartBoard();
        rewriteEnv(c.agentFile);
        // This board has one item and no background, so anything left over from the old one shows:
        // extra names, extra scene items or a background name.
        const QString other = BoardFixture::writeEnv(QStringLiteral("other.env"), ZEnvironmentData(),
            {BoardEdit::placedAt(QStringLiteral("b"), QPointF(50, 50))});
        ZTestHooks::setBoardEventTurnMs(0);
        bool opened = false;
        QTimer turn;
        turn.setInterval(0);
        // exchange sets the flag before the open starts, so a timer firing while the board opens
        // does not open it a second time.
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (!std::exchange(opened, true))
                EXPECT_TRUE(board->open(other));
        });
        turn.start();
        board->refreshAfterAgentCommands(parseResults(c.results));
        turn.stop();
        ZTestHooks::setBoardEventTurnMs(-1);
        // Gives anything the refresh left in the event queue the chance to arrive before the board
        // is checked.
        BoardFixture::pump();

        ASSERT_TRUE(opened) << "the other board opened while the refresh turned the event loop";
        EXPECT_EQ(board->fileName(), other);
        EXPECT_EQ(boardFilenames(), QStringList{"b"});
        // boardItems() could miss a graphic that was added to the scene but not to the board, so
        // the scene is counted too: one item plus the background.
        EXPECT_EQ(board->scene()->items().size(), board->boardItems().size() + 1) << "only b and the background";
        EXPECT_EQ(stack->count(), 0) << "no step of the board that went";
        EXPECT_TRUE(board->bgFilename().isEmpty());
    }
}

// The background a refresh names is read on the pool; a board opened before
// it arrives keeps its own background and board rectangle.
TEST_F(BoardSnapshotTest, ABackgroundReadForARefreshArrivingAfterAnOpenIsDropped)
{
    openStartBoard();
    BoardFixture::writeBackground(QStringLiteral("bg2.png"), QSize(3000, 1200), Qt::darkBlue);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("bg2.png");
    rewriteEnv(startPlacements(), header);
    board->refreshAfterAgentCommands(parseResults(R"([{"status":"ok","verb":"setEnvBg","target":"edit"}])"));
    // The read has to be still under way here, or the open below would not overtake it and the
    // test would prove nothing.
    ASSERT_TRUE(board->readingBackground());
    // 1200 x 900 differs from both earlier backgrounds, so a late arrival of bg2.png would show in
    // the scene rectangle.
    BoardFixture::writeBackground(QStringLiteral("other-bg.png"), QSize(1200, 900), Qt::darkGreen);
    ZEnvironmentData other;
    other.bgFilename = QStringLiteral("other-bg.png");
    ASSERT_TRUE(board->open(BoardFixture::writeEnv(QStringLiteral("other.env"), other, startPlacements())));
    const QDeadlineTimer limit(60000);
    // Runs the event loop until no background is being read, so that a late result gets its chance
    // to arrive. After 60 seconds the loop gives up and the ASSERT below reports it.
    while (board->readingBackground() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(board->readingBackground());
    EXPECT_EQ(board->bgFilename(), QStringLiteral("other-bg.png"));
    EXPECT_EQ(board->scene()->sceneRect(), QRectF(0, 0, 1200, 900));
}

// The index learns what a batch wrote as the batch ends: an item patched on
// disk, an item made on a board the index has not seen, and the many items
// a batch verb touched without naming them.
TEST_F(BoardSnapshotTest, TheIndexFollowsWhatABatchWrote)
{
    // The items written below carry the data tag "standard", which the search also names, so it
    // has to be installed before they are saved.
    ZStandardDataTags::installMissing();
    openStartBoard();
    ASSERT_NE(board->itemIndex(), nullptr);
    // The first pass over the library must be over, or it could pick up the files written below
    // and hide that the batch did nothing for the index.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !board->itemIndex()->isPassActive(); }, 60000));
    // With an env name the search is limited to that environment, without one it covers the
    // library. Names are sorted because the order of the hits is not what is tested.
    const auto found = [this](const QString& query, const QString& env = QString()) {
        QString problem;
        const QJsonArray rows = board->searchExecutor()->findItems(
            textSearchSettings(query, !env.isEmpty(), QStringLiteral("standard")), env, 50, &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        QStringList names;
        for (const QJsonValue& row : rows)
            names.append(row.toObject().value("filename").toString());
        names.sort();
        return names;
    };
    // Saves an item with a title and no picture. The made-up word "zq" in each title keeps other
    // items out of the hits.
    const auto writeTitled = [](const QString& name, const QString& title) {
        ZItem item;
        item.filename = name;
        item.targetType = QStringLiteral("none");
        item.datatagFilename = QStringLiteral("standard");
        item.datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{title});
        item.saveToFile();
    };
    // As another program would leave them: newer than the index's record.
    const auto ageAhead = [](const QString& name) {
        // Moves the file's time 5 seconds ahead, so it counts as newer even if it was written
        // within the same clock tick as the index's record. An ASSERT in a lambda leaves only the
        // lambda; the test itself goes on.
        QFile file(libraryDir(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    };

    writeTitled(QStringLiteral("a"), QStringLiteral("Brass zq lamp"));
    writeTitled(QStringLiteral("vase"), QStringLiteral("Glass zq vase"));
    BoardFixture::writeEnv(
        QStringLiteral("shelf.env"), {}, {BoardEdit::placedAt(QStringLiteral("vase"), QPointF(0, 0))});
    // Nothing is found although both files are on disk: the index does not notice them by itself,
    // so the hits below come from indexAfterAgentCommands.
    EXPECT_EQ(found("zq"), QStringList());
    board->indexAfterAgentCommands(parseResults(R"([
        {"status":"ok","verb":"patchItem","target":"a"},
        {"status":"ok","verb":"createEnv","target":"shelf"},
        {"status":"ok","verb":"createItem","target":"","filename":"vase","env":"shelf"},
        {"status":"error","verb":"patchItem","target":"c"}])"));
    // a was patched and vase was made in another environment. The failed patch of c adds nothing,
    // as c has no such title yet.
    EXPECT_EQ(found("zq"), (QStringList{"a", "vase"}));
    // The index also learns which environment holds the vase, though shelf.env was never opened on
    // this board.
    EXPECT_EQ(board->itemIndex()->envsContainingItem(QStringLiteral("vase")), QList<QString>{"shelf"});
    EXPECT_FALSE(board->itemIndex()->isPassActive()) << "named files need no pass over the library";

    writeTitled(QStringLiteral("c"), QStringLiteral("Batch zq title"));
    ageAhead(QStringLiteral("c"));
    // The spy is connected before the call that starts the pass, so that its end cannot be missed.
    QSignalSpy passed(board->itemIndex(), &ZItemRepository::passFinished);
    // This result has an empty target and names no item, so only a pass over the library can find
    // that c changed.
    board->indexAfterAgentCommands(parseResults(R"([{"status":"ok","verb":"batchPatch","target":""}])"));
    ASSERT_TRUE(passed.wait(60000));
    EXPECT_EQ(found("zq"), (QStringList{"a", "c", "vase"}));
}

TEST_F(BoardSnapshotTest, AdoptingARenameAnnouncesTheSelectionWithTheNewName)
{
    openStartBoard();
    // Selects b and one of the two copies of a, so the announcement has to mix a renamed item with
    // one that keeps its name.
    board->boardItems().at(2)->setSelected(true);
    board->boardItems().at(0)->setSelected(true);
    // Attached after the selection is made, so that only announcements caused by the renames are
    // counted.
    QSignalSpy announced(board, &ZEnvironmentView::itemsSelected);
    board->adoptItemRename(QStringLiteral("a"), QStringLiteral("a")); // same name: nothing
    EXPECT_EQ(announced.count(), 0);
    board->adoptItemRename(QStringLiteral("a"), QStringLiteral("fresh"));
    // One announcement for the rename, though two graphics called a take the new name; the copy
    // that is not selected is not in the list.
    ASSERT_EQ(announced.count(), 1);
    // Sorted because the order in which selected items are listed is not part of what is tested.
    QStringList names = announced.at(0).at(0).value<QList<QString>>();
    names.sort();
    EXPECT_EQ(names, (QStringList{"b", "fresh"}));
    board->adoptItemRename(QStringLiteral("b"), QString()); // empty: nothing
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(BoardSnapshotTest, PatchEnvThroughTheFullPathMatchesTheBoard)
{
    openStartBoard();
    QList<ZItemPlacement> placements = startPlacements();
    placements[2].pos = QPointF(50, 600);
    rewriteEnv(placements);
    // The target here is the full path of the open file, where the table above uses the bare name
    // "edit"; both have to be taken as this board.
    QJsonArray results{QJsonObject{{"status", "ok"}, {"verb", "patchEnv"}, {"target", board->fileName()}}};
    board->refreshAfterAgentCommands(results);
    // Checked without pumping: placements of items already on the board are moved by the time the
    // call returns.
    EXPECT_EQ(positions().at(2), QPointF(50, 600));
}
