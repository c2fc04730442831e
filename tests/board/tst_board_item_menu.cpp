// The item graphic's context menu on a real board: its entries and the
// conditional ones, the reset and zoom entries over the selection, the
// archived web page, templates applied through the dialog's seam, the
// stacking steps with and without undo, and the DataTag Viewer of view mode.
#include "tst_board_edit_fixture.h"

#include "ZBoardAnimation.h"
#include "ZBoardCommands.h"
#include "ZDtgRecords.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"
#include "ZTemplateDialogSeam.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QDesktopServices>
#include <QGraphicsSceneContextMenuEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimeLine>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// Sends context menu events to the scene at a graphic's centre, reads or triggers the entries of
// the menu that comes up, and checks the effect on the selection, scales, undo stack and files.
// BoardItemMenu holds the helpers for this, and TwoScales and Stacking add boards with a fixed
// arrangement. Templates and stacking steps are mostly driven by direct calls on the graphic or
// the board. The URL handler and the template dialog's runner are shared by the whole process, so
// TearDown resets both after each test.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class BoardItemMenu : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        // Templates left by another test would add "Apply Template" to the menus compared here, so
        // both the folder and the store held in memory start empty.
        QDir(ZItem::templateDir()).removeRecursively();
        ZItem::clearTemplateStore();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // A test's runner may capture its local variables by reference, so it must not outlive
        // that test.
        ZTemplateDialogSeam::runner() = nullptr;
        BoardEditTest::TearDown();
    }

    void writeTyped(const QString& name, const QString& type, const QString& target)
    {
        BoardFixture::ItemSpec spec;
        spec.image = solidImage(QSize(100, 100), Qt::gray);
        spec.targetType = type;
        spec.target = target;
        BoardFixture::writeItem(name, spec);
    }

    // Opens the item menu of `g` as a right click at its centre would, hands the menu to `inspect`.
    void rightClick(ZGraphicsItem* g, std::function<void(QMenu*)> inspect, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF centre = g->sceneBoundingRect().center();
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setScenePos(centre);
        event.setScreenPos(board->viewport()->mapToGlobal(viewPoint(centre)));
        event.setModifiers(mods);
        if (inspect)
            onNextPopup(std::move(inspect));
        QApplication::sendEvent(board->scene(), &event);
        pump();
    }

    // A separator becomes "-", so a comparison with an expected list checks the grouping as well
    // as the texts and their order.
    static QStringList entries(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    // Matches the whole text and takes the first hit. A missing entry is recorded as a failure but
    // does not end the test. Triggering a disabled action does nothing in Qt, so the caller must
    // check the effect.
    static void trigger(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    UrlCatcher catcher;
};

// The part of the menu before the optional "Apply Template"; TailEntries follows it. Order counts,
// since the lists are compared as a whole.
const QStringList CommonEntries{QStringLiteral("New Item..."), QStringLiteral("Add Existing..."),
    QStringLiteral("Copy from Item..."), QStringLiteral("Create from Template..."), QStringLiteral("-"),
    QStringLiteral("Reset Item Zoom"), QStringLiteral("Reset to Default Size"),
    QStringLiteral("Zoom to Median of Selected Items"), QStringLiteral("-"), QStringLiteral("Edit Item")};
const QStringList TailEntries{QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Cut"),
    QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("-"), QStringLiteral("Bring Forward"),
    QStringLiteral("Send Backward")};

// One row of the table below: `extra` holds the entries expected at the very end of the menu, with
// a leading "-" where a separator sets them off.
struct MenuCase
{
    const char* name;
    QString targetType;
    bool withTemplate;
    QStringList extra;
};

class ItemMenuEntries : public BoardItemMenu, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(ItemMenuEntries, ShowTheConditionalEntriesForTheTargetTypeAndTemplates)
{
    const MenuCase& c = GetParam();
    // The same path serves each type, so a difference between the menus comes from the type or the
    // template and not from the target's text.
    writeTyped(QStringLiteral("typed"), c.targetType, QStringLiteral("/tmp/docs/file.pdf"));
    if (c.withTemplate) {
        ZItem t;
        t.filename = QStringLiteral("Look");
        ASSERT_TRUE(t.saveToDir(ZItem::templateDir()));
    }
    openBoard({placedAt(QStringLiteral("typed"), QPointF(200, 200), 1.0, QSize(100, 100))});
    QStringList shown;
    rightClick(graphic(0), [&](QMenu* menu) { shown = entries(menu); });
    // Built in the order of the menu. The "Document" row, for example, expects 10 common entries,
    // "Apply Template", 8 tail entries and 2 extra ones, 21 in all with separators.
    QStringList expected = CommonEntries;
    if (c.withTemplate)
        expected.append(QStringLiteral("Apply Template"));
    expected += TailEntries;
    expected += c.extra;
    EXPECT_EQ(shown, expected);
    // The graphic was not selected beforehand, so the right click itself did it.
    EXPECT_TRUE(graphic(0)->isSelected());
}

INSTANTIATE_TEST_SUITE_P(Targets, ItemMenuEntries,
    ::testing::Values(MenuCase{"Plain", QStringLiteral("none"), false, {}},
        MenuCase{"WithTemplates", QStringLiteral("none"), true, {}},
        MenuCase{
            "File", QStringLiteral("file"), false, {QStringLiteral("-"), QStringLiteral("Open Containing Folder")}},
        MenuCase{"Media", QStringLiteral("media (audio/video)"), false,
            {QStringLiteral("-"), QStringLiteral("Open Containing Folder")}},
        MenuCase{"Document", QStringLiteral("document/e-book"), true,
            {QStringLiteral("-"), QStringLiteral("Open Containing Folder")}},
        MenuCase{"Web", QStringLiteral("website/webvideo"), false, {QStringLiteral("Load Archived Webpage")}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Two selected graphics at scales 0.5 and 2.0. With an even number of values the upper median is
// the larger of the middle two, here 2.0, and both zoom tests calculate with it.
class TwoScales : public BoardItemMenu
{
protected:
    void SetUp() override
    {
        BoardItemMenu::SetUp();
        writeSquare(QStringLiteral("half"));
        writeSquare(QStringLiteral("double"), QSize(100, 100), Qt::blue);
        openBoard({placedAt(QStringLiteral("half"), QPointF(100, 100), 0.5, QSize(100, 100)),
            placedAt(QStringLiteral("double"), QPointF(300, 100), 2.0, QSize(100, 100))});
        graphic(0)->setSelected(true);
        graphic(1)->setSelected(true);
        pump();
    }
};

// Each scale is divided by the median 2.0: 0.5 becomes 0.25 and 2.0 becomes 1.0. A graphic scales
// about its top left corner, so its position has to move to keep the centre. For the first the
// centre's offset shrinks from 25 to 12.5, for the second from 100 to 50.
TEST_F(TwoScales, ResetItemZoomScalesToTheUpperMedianAndKeepsEveryCentre)
{
    const QPointF centreHalf = graphic(0)->pos() + QPointF(50, 50) * 0.5;
    const QPointF centreDouble = graphic(1)->pos() + QPointF(50, 50) * 2.0;
    rightClick(graphic(0), [this](QMenu* menu) { trigger(menu, QStringLiteral("Reset Item Zoom")); });
    // One undo step covers both graphics.
    ASSERT_EQ(undoTexts(), QStringList{QStringLiteral("Reset Item(s) Zoom")});
    EXPECT_DOUBLE_EQ(graphic(0)->scale(), 0.25);
    EXPECT_DOUBLE_EQ(graphic(1)->scale(), 1.0);
    EXPECT_EQ(graphic(0)->pos() + QPointF(50, 50) * 0.25, centreHalf);
    EXPECT_EQ(graphic(1)->pos() + QPointF(50, 50) * 1.0, centreDouble);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("double"), QStringLiteral("half")}));
}

TEST_F(TwoScales, ZoomToMedianZoomsToTheInverseOfTheUpperMedian)
{
    rightClick(graphic(1), [this](QMenu* menu) { trigger(menu, QStringLiteral("Zoom to Median of Selected Items")); });
    QTimeLine* line = board->navAnimation()->zoomTimeLine();
    // The zoom is animated; moving the time line to its end gives the final scale without waiting
    // for it to play.
    if (line->state() == QTimeLine::Running)
        line->setCurrentTime(line->duration());
    pump();
    // 1 / 2.0 = 0.5, the view scale at which the graphic of scale 2.0 appears at its own size.
    EXPECT_NEAR(board->currentScale(), 0.5, 1e-6);
}

TEST_F(TwoScales, ResetToDefaultSizeActsOnTheWholeSelection)
{
    // The click lands on one graphic of the selection, which stays as it is, so the other one is
    // reset too and both share a single undo step.
    rightClick(graphic(0), [this](QMenu* menu) { trigger(menu, QStringLiteral("Reset to Default Size")); });
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Reset to Default Size")});
    EXPECT_EQ(graphic(0)->displaySize(), QSize(400, 400));
    EXPECT_EQ(graphic(1)->displaySize(), QSize(400, 400));
}

TEST_F(BoardItemMenu, RightClickOnAnUnselectedGraphicSelectsItAlone)
{
    writeSquare(QStringLiteral("l"));
    writeSquare(QStringLiteral("r"));
    openBoard({placedAt(QStringLiteral("l"), QPointF(100, 100), 1.0, QSize(100, 100)),
        placedAt(QStringLiteral("r"), QPointF(400, 100), 1.0, QSize(100, 100))});
    graphic(0)->setSelected(true);
    // The empty function lets the menu open but triggers nothing, so the change of selection comes
    // from the click alone.
    rightClick(graphic(1), [](QMenu*) {});
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("r")});
}

TEST_F(BoardItemMenu, AMissingWebArchiveIsReportedAndAPresentOneOpens)
{
    writeTyped(QStringLiteral("page"), QStringLiteral("website/webvideo"), QStringLiteral("https://example.org/"));
    openBoard({placedAt(QStringLiteral("page"), QPointF(200, 200), 1.0, QSize(100, 100))});
    const QString archive = libraryDir(QStringLiteral("itm/data")).absoluteFilePath(QStringLiteral("page.mhtml"));
    // Clears away an archive that may be left from before; it does not matter if there was none.
    QFile::remove(archive);
    rightClick(graphic(0), [this](QMenu* menu) { trigger(menu, QStringLiteral("Load Archived Webpage")); });
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Archive Not Found!"));
    EXPECT_EQ(prompt->asked.at(0).text,
        QStringLiteral("The specificed webpage archive (") + archive
            + QStringLiteral(") does not exist or is no longer in the item data path."));

    // The file appears between two clicks on the same graphic, so its presence has to be checked
    // at the click and not when the board opens.
    ASSERT_TRUE(ZTest::writeAll(archive, "MIME-Version: 1.0\r\n"));
    rightClick(graphic(0), [this](QMenu* menu) { trigger(menu, QStringLiteral("Load Archived Webpage")); });
    // Exactly one URL after both clicks shows that the first one opened nothing.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(archive)});
}

TEST_F(BoardItemMenu, OpenContainingFolderOpensTheTargetsFolder)
{
    writeTyped(QStringLiteral("doc"), QStringLiteral("file"), QStringLiteral("/tmp/docs/report.txt"));
    openBoard({placedAt(QStringLiteral("doc"), QPointF(200, 200), 1.0, QSize(100, 100))});
    rightClick(graphic(0), [this](QMenu* menu) { trigger(menu, QStringLiteral("Open Containing Folder")); });
    // The folder is derived from the target's path: /tmp/docs/report.txt gives /tmp/docs. The test
    // creates neither of them.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/docs"))});
}

// ---------------------------------------------------------------- templates

TEST_F(BoardItemMenu, ApplyTemplateRunsTheDialogSavesTheItemAndKeepsAnOwnDefinition)
{
    // Goes through three outcomes in turn on one graphic: a cancelled dialog, an accepted one and
    // a template that does not exist. The first must leave the item untouched, or the second would
    // prove nothing.
    ZItem t;
    t.filename = QStringLiteral("Look");
    t.datatagFilename = QStringLiteral("looks");
    ASSERT_TRUE(t.saveToDir(ZItem::templateDir()));
    writeSquare(QStringLiteral("plain"));
    openBoard({placedAt(QStringLiteral("plain"), QPointF(200, 200), 1.0, QSize(100, 100))});

    int asked = 0;
    // Stands in for the dialog and returns an empty optional, which means cancel. The counter
    // shows that the runner was really asked, so the unchanged item is not merely the result of a
    // dialog that never ran.
    ZTemplateDialogSeam::runner() = [&](ZGraphicsItem*, std::shared_ptr<ZItem> templ, const QString& name, QWidget*) {
        ++asked;
        EXPECT_EQ(name, QStringLiteral("Look"));
        EXPECT_EQ(templ->datatagFilename, QStringLiteral("looks"));
        return std::optional<ZTemplateDialogSeam::Choice>();
    };
    graphic(0)->applyTemplateInteractive(QStringLiteral("Look"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(graphic(0)->item()->templateRef.isEmpty()); // cancelled: nothing changes

    // A choice left at its defaults accepts the template; the item takes over its reference and
    // its datatag name.
    ZTemplateDialogSeam::runner() = [](ZGraphicsItem*, std::shared_ptr<ZItem>, const QString&, QWidget*) {
        return std::optional<ZTemplateDialogSeam::Choice>(ZTemplateDialogSeam::Choice{});
    };
    graphic(0)->applyTemplateInteractive(QStringLiteral("Look"));
    EXPECT_EQ(graphic(0)->item()->templateRef, QStringLiteral("Look"));
    EXPECT_EQ(graphic(0)->item()->datatagFilename, QStringLiteral("looks"));
    // With the item gone from the store the next lookup has to read it again, which shows that the
    // template was saved and not only set in memory.
    ZItem::removeItemFromStore(QStringLiteral("plain"));
    EXPECT_EQ(ZItem::getItemFromStore(QStringLiteral("plain"))->templateRef, QStringLiteral("Look"));

    graphic(0)->applyTemplateInteractive(QStringLiteral("Nowhere"));
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_EQ(prompt->asked.last().title, QStringLiteral("Template Not Found"));
}

// A template picture taken over is read and encoded off the window's
// thread: the apply comes back at once and the item takes the template's values and picture,
// saved, when it has been read; a graphic gone from the board meanwhile is
// left alone.
TEST_F(BoardItemMenu, ATemplatePictureTakenOverIsReadOffTheWindowsThread)
{
    ZItem t;
    t.filename = QStringLiteral("Look");
    t.datatagFilename = QStringLiteral("looks");
    t.image = solidImage(QSize(240, 120), Qt::red);
    t.hasImage = true;
    t.imageChanged = true;
    ASSERT_TRUE(t.saveToDir(ZItem::templateDir()));
    // Saving may leave the template held in memory; with an empty store the apply has to fetch it
    // from the folder.
    ZItem::clearTemplateStore();
    writeSquare(QStringLiteral("plain"));
    writeSquare(QStringLiteral("other"));
    openBoard({placedAt(QStringLiteral("plain"), QPointF(200, 200), 1.0, QSize(100, 100)),
        placedAt(QStringLiteral("other"), QPointF(600, 200), 1.0, QSize(100, 100))});
    ZTemplateDialogSeam::runner() = [](ZGraphicsItem*, std::shared_ptr<ZItem>, const QString&, QWidget*) {
        ZTemplateDialogSeam::Choice choice;
        choice.replaceImage = true;
        return std::optional<ZTemplateDialogSeam::Choice>(choice);
    };
    // Lets the work begun by opening the board finish first, so that its late results do not count
    // towards the numbers taken below.
    QThreadPool::globalInstance()->waitForDone();
    pump();

    ZGraphicsItem* plain = graphic(0);
    const std::shared_ptr<ZItem> item = plain->item();
    // The counters belong to the calling thread, here the window's. They are noted before the
    // apply and must not have moved once the item has its template.
    const int readsHere = ZPictureReader::readsOnThisThread();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    const int encodesHere = ZItem::tierEncodesOnThisThread();
    plain->applyTemplateInteractive(QStringLiteral("Look"));
    // Runs the event loop while it waits, up to ten seconds, so that a result handed back to this
    // thread can be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->templateRef == QStringLiteral("Look"); }, 10000));
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was read on the window's thread";
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere)
        << "the picture's tiers were encoded on the window's thread";
    EXPECT_EQ(item->datatagFilename, QStringLiteral("looks"));
    ZItem::removeItemFromStore(QStringLiteral("plain"));
    const std::shared_ptr<ZItem> saved = ZItem::getItemFromStore(QStringLiteral("plain"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->templateRef, QStringLiteral("Look"));
    const QImage picture = saved->effectiveImage();
    ASSERT_EQ(picture.size(), QSize(240, 120));
    const QColor middle = picture.pixelColor(120, 60);
    // The limits leave room for small shifts of colour from encoding; pure red need not come back
    // exactly.
    EXPECT_TRUE(middle.red() > 240 && middle.green() < 16 && middle.blue() < 16) << middle.name().toStdString();

    // Deleted from the board before its picture came: nothing is applied.
    ZGraphicsItem* other = graphic(1);
    // Deleting the graphic may drop its hold on the item; this shared pointer keeps the item alive
    // to be looked at afterwards.
    const std::shared_ptr<ZItem> otherItem = other->item();
    const QDateTime written
        = QFileInfo(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("other.itm"))).lastModified();
    other->applyTemplateInteractive(QStringLiteral("Look"));
    // Leaves "other" as the only selected graphic, so the delete takes that one alone. The event
    // loop is not run by the test between the apply and the delete, which keeps the graphic's
    // removal ahead of the picture's arrival.
    board->scene()->clearSelection();
    other->setSelected(true);
    board->deleteSelected();
    // First the background read ends, then pump() delivers what it sent back. Without both, the
    // checks below could pass simply because the answer was still under way.
    QThreadPool::globalInstance()->waitForDone();
    pump();
    EXPECT_TRUE(otherItem->templateRef.isEmpty());
    // An unchanged time of writing shows that the item's file was not saved again either.
    EXPECT_EQ(
        QFileInfo(libraryDir(QStringLiteral("itm")).filePath(QStringLiteral("other.itm"))).lastModified(), written);
}

// ---------------------------------------------------------------- stacking

class Stacking : public BoardItemMenu
{
protected:
    // As squares of 100 x 100 the first three form a staircase: "low" overlaps "mid", "mid"
    // overlaps "top", and "low" and "top" meet only at a corner. "apart" lies far from all of
    // them, yet is last in the stacking order.
    void SetUp() override
    {
        BoardItemMenu::SetUp();
        for (const char* name : {"low", "mid", "top", "apart"})
            writeSquare(QLatin1String(name));
        openBoard({placedAt(QStringLiteral("low"), QPointF(100, 100), 1.0, QSize(100, 100)),
            placedAt(QStringLiteral("mid"), QPointF(150, 150), 1.0, QSize(100, 100)),
            placedAt(QStringLiteral("top"), QPointF(200, 200), 1.0, QSize(100, 100)),
            placedAt(QStringLiteral("apart"), QPointF(1500, 700), 1.0, QSize(100, 100))});
    }
    // The names from the bottom of the stack to the top.
    QStringList order() const
    {
        QStringList names;
        for (ZGraphicsItem* g : board->boardItems())
            names.append(g->item()->filename);
        return names;
    }
};

TEST_F(Stacking, StepsPassOneOverlappingNeighbourAndStopAtTheEnds)
{
    const QStringList start{
        QStringLiteral("low"), QStringLiteral("mid"), QStringLiteral("top"), QStringLiteral("apart")};
    ASSERT_EQ(order(), start);
    // The pointer is kept because the steps change the order, after which the first graphic is no
    // longer "low".
    ZGraphicsItem* low = graphic(0);
    low->bringForward();
    EXPECT_EQ(order(),
        (QStringList{QStringLiteral("mid"), QStringLiteral("low"), QStringLiteral("top"), QStringLiteral("apart")}));
    EXPECT_TRUE(window->isWindowModified());
    low->sendBackward();
    EXPECT_EQ(order(), start);
    low->sendBackward(); // already bottom-most
    EXPECT_EQ(order(), start);
    graphic(3)->bringForward(); // overlaps nothing
    EXPECT_EQ(order(), start);
}

TEST_F(Stacking, SelectedStepsAreUndoableAndMoveOnlyTheFirstSelected)
{
    // Only "low" is selected, so the step passes "mid" and is recorded; undo brings "low" back to
    // the bottom and redo repeats the step.
    graphic(0)->setSelected(true);
    board->bringSelectedForward();
    ASSERT_EQ(undoTexts(), QStringList{QStringLiteral("Change Z-Order")});
    const QStringList after = order();
    stack->undo();
    EXPECT_EQ(order().first(), QStringLiteral("low"));
    stack->redo();
    EXPECT_EQ(order(), after);

    // The topmost of its neighbourhood: no change, no step.
    const int before = stack->count();
    const QStringList now = order();
    // Selects "top" and at the same time deselects "low" from the first half. "apart" is higher in
    // the order but does not overlap "top", so there is nothing to pass.
    for (ZGraphicsItem* g : board->boardItems())
        g->setSelected(g->item()->filename == QLatin1String("top"));
    board->bringSelectedForward();
    EXPECT_EQ(stack->count(), before);
    EXPECT_EQ(order(), now);
}

// ---------------------------------------------------------------- view mode

TEST_F(BoardItemMenu, TheDataTagViewerShowsTheItemSizedForAtMostTenRowsAndSixHundredPixels)
{
    // Fourteen rows, more than the ten the window may show, so that the limit takes effect.
    QList<ZTreeItem*> rows;
    for (int i = 0; i < 14; ++i) {
        auto* row = new ZTreeItem(nullptr);
        row->setData(QStringLiteral("Field %1").arg(i), 0, Qt::EditRole);
        row->setData(QStringLiteral("value %1").arg(i), 1, Qt::EditRole);
        rows.append(row);
    }
    ASSERT_TRUE(
        ZDtgRecords::saveFile(libraryDir(QStringLiteral("dtg")).filePath(QStringLiteral("many.dtg")), rows, false));
    // The rows have no parent and belong to the test, which frees them once they are written to
    // the file.
    qDeleteAll(rows);
    writeSquare(QStringLiteral("tagged"));
    // Works on a copy of the stored item, saves it and drops the old one from the store, so that
    // the board opened next loads the item with its datatag name.
    ZItem tagged = *ZItem::getItemFromStore(QStringLiteral("tagged"));
    tagged.datatagFilename = QStringLiteral("many");
    ASSERT_TRUE(tagged.saveToFile());
    ZItem::removeItemFromStore(QStringLiteral("tagged"));
    openBoard({placedAt(QStringLiteral("tagged"), QPointF(200, 200), 1.0, QSize(100, 100))}, false);
    // With Shift held no viewer may come up; the same click without it opens one below.
    rightClick(graphic(0), nullptr, Qt::ShiftModifier);
    EXPECT_EQ(board->dataTagWindow(), nullptr); // a modifier: nothing

    rightClick(graphic(0), nullptr);
    ASSERT_NE(board->dataTagWindow(), nullptr);
    EXPECT_TRUE(board->dataTagWindow()->isVisible());
    EXPECT_EQ(board->dataTagWindow()->windowTitle(), QStringLiteral("tagged"));
    ZTreeView* tree = board->dataTagView();
    ASSERT_EQ(tree->model()->rowCount(), 14);
    const int rowHeight = tree->visualRect(tree->model()->index(0, 0)).height();
    // Header, a fixed 25 pixels and ten rows. With a header of 24 and rows of 20, for example,
    // that is 249 pixels, where all fourteen rows would need 329. Rows of 60 would give 649, and
    // the limit of 600 would apply instead.
    const int tenRows = tree->header()->height() + 25 + 10 * rowHeight;
    EXPECT_NEAR(board->dataTagWindow()->height(), std::min(tenRows, 600), 10);
    EXPECT_LE(board->dataTagWindow()->height(), 600);
    EXPECT_EQ(tree->minimumWidth(), tree->columnWidth(0) + 160);
}

} // namespace

#include "tst_board_item_menu.moc"
