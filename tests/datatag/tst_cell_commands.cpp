/*
 * Runs the undo commands that change one cell (data, picture, picture size, hierarchy index)
 * against a small hand-built tree and checks the cell after push, undo and redo. A command is
 * pushed on the tree's own undo stack, and QUndoStack::push calls redo at once, so the change is
 * in place when push returns. pushAndStep compares text descriptions of the whole tree, so a stray
 * change in another row shows up too. Edits made directly on an item bypass the stack and become
 * part of the state that undo must return to. The last two tests call the picture helpers without
 * a tree.
 */
#include "DtagTestSupport.h"
#include "ZUndoCellCommands.h"
#include "ZUndoRowCommands.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>

using namespace DtagTest;

namespace {

// GoogleTest makes a new fixture object per test, so rows and undo steps do not carry over from
// one test to the next.
class CellCommands : public ::testing::Test
{
protected:
    // Top-level positions are alpha 0, beta 1, gamma 2. The child b1 gives the tree a second
    // level, so the descriptions also cover a nested row.
    void SetUp() override
    {
        tree.model->rebuild([](ZTreeItem* root) {
            row(QStringLiteral("alpha"), root);
            ZTreeItem* beta = row(QStringLiteral("beta"), root);
            row(QStringLiteral("b1"), beta);
            row(QStringLiteral("gamma"), root);
        });
    }

    // Looks the row up by its present position. After a move the same number gives another row, so
    // a test that moves rows has to keep the pointer instead.
    ZTreeItem* top(int i) const { return tree.top().at(i); }
    QModelIndex cell(ZTreeItem* item, int column) const { return tree.model->indexOf(item, column); }

    // Pushes the command and checks that undo returns the whole tree to the
    // state before and redo to the state after, twice over. Returns the
    // state after.
    QStringList pushAndStep(QUndoCommand* command)
    {
        // With true, pictures are compared by size and a hash of their pixels rather than by cache
        // key, so an undo that builds an equal pixmap anew still counts as the same state.
        const QStringList before = describeModel(*tree.model, true);
        tree.stack.push(command);
        const QStringList after = describeModel(*tree.model, true);
        tree.stack.undo();
        EXPECT_EQ(describeModel(*tree.model, true), before);
        tree.stack.redo();
        EXPECT_EQ(describeModel(*tree.model, true), after);
        // The second round catches a command that spoils its saved state the first time it is
        // undone or redone.
        tree.stack.undo();
        EXPECT_EQ(describeModel(*tree.model, true), before);
        tree.stack.redo();
        EXPECT_EQ(describeModel(*tree.model, true), after);
        // The command is left applied, so a caller can check the new state first and then call
        // undo itself.
        return after;
    }

    Tree tree;
};

TEST_F(CellCommands, SetDataAnnouncesTheCellAndUndoesEachRoleExactly)
{
    struct Case
    {
        int role;
        QVariant value;
    };
    QFont bigger(QStringLiteral("Serif"), 30);
    bigger.setBold(true);
    // One case per role, since a role may change more than its own field: a new value or type can
    // also change the text shown, and the whole-tree comparison covers that.
    const QList<Case> cases{
        {Qt::EditRole, QStringLiteral("edited")},
        {Qt::FontRole, bigger},
        {Qt::TextAlignmentRole, int(Qt::AlignRight | Qt::AlignBottom)},
        {Qt::BackgroundRole, QBrush(Qt::yellow)},
        {Qt::ForegroundRole, QBrush(Qt::darkGreen)},
        {ZTreeItem::ValueTypeRole,
            QVariantHash{{QStringLiteral("type"), QStringLiteral("number")}, {QStringLiteral("numDec"), 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const QModelIndex target = cell(top(1), 1);
        // Made anew for each case and before the push, so the count starts at zero. pushAndStep
        // then gives five changes: the push, two undos and two redos.
        QSignalSpy changed(tree.model.get(), &QAbstractItemModel::dataChanged);
        const QStringList after = pushAndStep(new ZUndoSetDataCommand(target, c.role, c.value, tree.model.get()));
        EXPECT_NE(after, QStringList()) << "the tree is not empty";
        // Every redo and undo told the views about exactly that cell.
        ASSERT_EQ(changed.size(), 5);
        for (const auto& signal : std::as_const(changed)) {
            EXPECT_EQ(signal.at(0).toModelIndex(), target);
            EXPECT_EQ(signal.at(1).toModelIndex(), target);
        }
        // Clearing deletes the command without undoing it. The edits therefore pile up in beta's
        // value cell, and the number type of the last case is applied to a cell that already holds
        // the text, font, alignment and colours of the earlier ones.
        tree.stack.clear();
    }
}

TEST_F(CellCommands, UndoOfAValueEditRestoresTheOldValueAndItsFormattedText)
{
    // Type and first value are set past the stack, so the single undo below takes back the second
    // value only.
    top(0)->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("number")}}, 1, ZTreeItem::ValueTypeRole);
    top(0)->setData(1234.5, 1, Qt::EditRole);
    ASSERT_EQ(top(0)->cell(1).text, QStringLiteral("1234.5"));
    tree.stack.push(new ZUndoSetDataCommand(cell(top(0), 1), Qt::EditRole, 1234567.0, tree.model.get()));
    // The text has six significant digits: 1234.5 fits in full, while 1234567 is rounded to
    // 1.23457e+06. The value itself must keep full precision, which is why value and text are both
    // checked after the undo.
    EXPECT_EQ(top(0)->cell(1).text, QStringLiteral("1.23457e+06"));
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).value.toDouble(), 1234.5);
    EXPECT_EQ(top(0)->cell(1).text, QStringLiteral("1234.5"));
}

TEST_F(CellCommands, UndoOfAWebTypeTakesTheLinkLookOffAgain)
{
    // Formatting a web value underlines the cell and paints it in the link
    // colour; undoing the type change must not leave that behind.
    const QFont fontBefore = top(0)->cell(1).font;
    // The descriptions include font and foreground, so the undo steps in here already compare the
    // link look. The lines below name the two properties that matter.
    pushAndStep(new ZUndoSetDataCommand(cell(top(0), 1), ZTreeItem::ValueTypeRole,
        QVariantHash{{QStringLiteral("type"), QStringLiteral("web")}}, tree.model.get()));
    EXPECT_TRUE(top(0)->cell(1).font.underline());
    EXPECT_EQ(top(0)->cell(1).foreground.color(), QGuiApplication::palette().color(QPalette::Link));
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).font, fontBefore);
}

TEST_F(CellCommands, UndoOfAWebTypeKeepsAFontSetLaterByOtherMeans)
{
    tree.stack.push(new ZUndoSetDataCommand(cell(top(0), 1), ZTreeItem::ValueTypeRole,
        QVariantHash{{QStringLiteral("type"), QStringLiteral("web")}}, tree.model.get()));
    QFont other(QStringLiteral("Mono"), 7);
    // Written straight into the cell after the push, so the command does not know this font. Undo
    // may take back only the look that the type change brought, not put its older font over this
    // one.
    top(0)->cell(1).font = other;
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).font, other);
}

TEST_F(CellCommands, AnImageIsShownAtItsOwnSizeWithA48PixelCopy)
{
    const QPixmap image = picture(1000, 500);
    pushAndStep(new ZUndoImageCommand(cell(top(0), 1), image, tree.model.get()));
    const ZTreeItem::Cell& c = top(0)->cell(1);
    // An equal cache key means the cell shares the pixmap it was given, not a scaled or converted
    // copy.
    EXPECT_EQ(c.originalImage.cacheKey(), image.cacheKey());
    EXPECT_EQ(c.decoration.size(), QSize(1000, 500));
    // The longer side becomes 48 and the ratio is kept: 500 * 48 / 1000 = 24.
    EXPECT_EQ(c.smallDecoration.size(), QSize(48, 24));
}

TEST_F(CellCommands, UndoOfAnImageRestoresThePreviousPictureAtItsDisplayedSize)
{
    // The previous decoration did not keep its image's ratio.
    ZTreeItem::Cell& c = top(0)->cell(1);
    c.originalImage = picture(400, 200, Qt::green);
    // 400x200 squeezed into 90x90 is a size that cannot be worked out from the original again: a
    // fit with the ratio kept would give 90x45. Undo has to bring back the stored decoration.
    c.decoration = c.originalImage.scaled(90, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    c.smallDecoration = c.originalImage.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pushAndStep(new ZUndoImageCommand(cell(top(0), 1), picture(1000, 500), tree.model.get()));
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(90, 90));
    EXPECT_EQ(top(0)->cell(1).originalImage.size(), QSize(400, 200));
}

TEST_F(CellCommands, ANullImageClearsAllThreePicturesAndUndoBringsThemBack)
{
    tree.stack.push(new ZUndoImageCommand(cell(top(0), 0), picture(60, 30), tree.model.get()));
    // Pushed on top of the first image, so the state before holds a picture and each undo in here
    // must restore it. Column 0 shows that the name cell takes pictures as well.
    pushAndStep(new ZUndoImageCommand(cell(top(0), 0), QPixmap(), tree.model.get()));
    const ZTreeItem::Cell& c = top(0)->cell(0);
    EXPECT_TRUE(c.originalImage.isNull());
    EXPECT_TRUE(c.decoration.isNull());
    EXPECT_TRUE(c.smallDecoration.isNull());
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(0).decoration.size(), QSize(60, 30));
}

TEST_F(CellCommands, UndoOfAnImageOnACellWithoutPictureLeavesItWithout)
{
    tree.stack.push(new ZUndoImageCommand(cell(top(2), 1), picture(30, 30), tree.model.get()));
    tree.stack.undo();
    const ZTreeItem::Cell& c = top(2)->cell(1);
    EXPECT_TRUE(c.originalImage.isNull());
    EXPECT_TRUE(c.decoration.isNull());
    EXPECT_TRUE(c.smallDecoration.isNull());
}

TEST_F(CellCommands, ResizeScalesTheOriginalWithOrWithoutItsRatio)
{
    tree.stack.push(new ZUndoImageCommand(cell(top(0), 1), picture(1000, 500), tree.model.get()));
    // 1000x500 fitted into 100x100 with its ratio gives 100x50. Only the decoration changes; the
    // original and the 48 pixel copy stay as they were.
    pushAndStep(new ZUndoImageResizeCommand(cell(top(0), 1), QSize(100, 100), true, tree.model.get()));
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(100, 50));
    EXPECT_EQ(top(0)->cell(1).originalImage.size(), QSize(1000, 500));
    EXPECT_EQ(top(0)->cell(1).smallDecoration.size(), QSize(48, 24));
    pushAndStep(new ZUndoImageResizeCommand(cell(top(0), 1), QSize(100, 100), false, tree.model.get()));
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(100, 100));
    // Two undos step back through both resizes, 100x100 to 100x50 to 1000x500, and leave the image
    // command applied.
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(100, 50));
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(1000, 500));
}

TEST_F(CellCommands, UndoOfAResizeReturnsToTheSizeShownEvenWhenItIgnoredTheRatio)
{
    tree.stack.push(new ZUndoImageCommand(cell(top(0), 1), picture(1000, 500), tree.model.get()));
    tree.stack.push(new ZUndoImageResizeCommand(cell(top(0), 1), QSize(100, 100), false, tree.model.get()));
    tree.stack.push(new ZUndoImageResizeCommand(cell(top(0), 1), QSize(50, 50), true, tree.model.get()));
    // The result comes from the 1000x500 original. Scaling the 100x100 decoration on screen would
    // have given 50x50 instead of 50x25.
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(50, 25));
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(100, 100));
}

TEST_F(CellCommands, ResizingACellWithoutOriginalLeavesNoDecoration)
{
    // A decoration alone, with no original to scale from. The resize then yields a null
    // decoration, and undo must still return the 20x20 one.
    top(0)->cell(1).decoration = picture(20, 20);
    tree.stack.push(new ZUndoImageResizeCommand(cell(top(0), 1), QSize(10, 10), true, tree.model.get()));
    EXPECT_TRUE(top(0)->cell(1).decoration.isNull());
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).decoration.size(), QSize(20, 20));
}

TEST_F(CellCommands, AFontChangeFollowsItsRowThroughAMove)
{
    QFont bold = top(2)->cell(0).font;
    bold.setWeight(QFont::Bold);
    const QFont original = top(2)->cell(0).font;
    // Kept as a pointer because the move changes gamma's position from 2 to 1 while the item
    // object stays the same.
    ZTreeItem* gamma = top(2);
    tree.stack.push(new ZUndoSetDataCommand(cell(gamma, 0), Qt::FontRole, bold, tree.model.get()));
    // The row command works on the selection, so gamma must be selected before the command is
    // made.
    tree.select({gamma});
    tree.stack.push(new ZUndoRowCommands(&tree.proxy, tree.model.get(), undoFlags::MoveRowsUp, tree.selection.get()));
    ASSERT_EQ(top(1), gamma);
    // The move is undone first and the font second. If the font command held on to a position
    // instead of the row, its undo could land on beta, which the last check looks at.
    tree.stack.undo();
    tree.stack.undo();
    EXPECT_EQ(top(2), gamma);
    EXPECT_EQ(gamma->cell(0).font, original);
    EXPECT_NE(top(1)->cell(0).font.weight(), QFont::Bold);
}

TEST_F(CellCommands, TwoEditsOfOneCellAreTwoUndoSteps)
{
    tree.stack.push(new ZUndoSetDataCommand(cell(top(0), 1), Qt::EditRole, QStringLiteral("one"), tree.model.get()));
    tree.stack.push(new ZUndoSetDataCommand(cell(top(0), 1), Qt::EditRole, QStringLiteral("two"), tree.model.get()));
    // QUndoStack can merge neighbouring commands that share an id. A count of 2 shows that these
    // stay apart, so one undo goes back to "one" and not to the first value.
    EXPECT_EQ(tree.stack.count(), 2);
    tree.stack.undo();
    EXPECT_EQ(top(0)->cell(1).text, QStringLiteral("one"));
}

TEST_F(CellCommands, CommandsOnAnInvalidIndexChangeNothing)
{
    const QStringList before = describeModel(*tree.model, true);
    // The push itself already runs redo, so all four commands meet the invalid index before the
    // one undo does.
    tree.stack.push(new ZUndoSetDataCommand(QModelIndex(), Qt::EditRole, QStringLiteral("x"), tree.model.get()));
    tree.stack.push(new ZUndoImageCommand(QModelIndex(), picture(5, 5), tree.model.get()));
    tree.stack.push(new ZUndoImageResizeCommand(QModelIndex(), QSize(5, 5), true, tree.model.get()));
    tree.stack.push(new ZUndoHierarchyIndexCommand(QModelIndex(), 3, tree.model.get()));
    tree.stack.undo();
    EXPECT_EQ(describeModel(*tree.model, true), before);
}

TEST_F(CellCommands, AHierarchyIndexIsMirroredIntoTheLinkRow)
{
    ZTreeItem* link = nullptr;
    ZTreeItem* entry = nullptr;
    tree.model->rebuild([&](ZTreeItem* root) {
        link = row(QStringLiteral("Genre"), root);
        // Genre is the row that names the linked file. Music and Jazz below it carry the same kind
        // but no file, which makes them entries inside that link.
        link->linkKind = 2;
        link->linkFile = QStringLiteral("genres.dtgh");
        ZTreeItem* music = row(QStringLiteral("Music"), link);
        music->linkKind = 2;
        entry = row(QStringLiteral("Jazz"), music);
        entry->linkKind = 2;
    });
    // Gives the entry a known old index past the stack, so that undo has 4 to go back to.
    entry->setData(4, 1, Qt::EditRole);
    QSignalSpy changed(tree.model.get(), &QAbstractItemModel::dataChanged);
    tree.stack.push(new ZUndoHierarchyIndexCommand(cell(entry, 1), 7, tree.model.get()));
    EXPECT_EQ(entry->cell(1).value, QVariant(7));
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Jazz"));
    // The command also changes the link row, so the views need a signal for that row besides the
    // entry's own. Any of the recorded signals may be the one that starts at the link's first
    // cell.
    EXPECT_TRUE(std::any_of(changed.cbegin(), changed.cend(),
        [&](const QList<QVariant>& s) { return s.at(0).toModelIndex() == cell(link, 0); }));
    tree.stack.undo();
    EXPECT_EQ(entry->cell(1).value, QVariant(4));
}

TEST_F(CellCommands, UndoingTheRemovalOfAHierarchyEntryRestoresWhatTheLinkRowShows)
{
    ZTreeItem* link = nullptr;
    tree.model->rebuild([&](ZTreeItem* root) {
        row(QStringLiteral("Title"), root);
        link = row(QStringLiteral("Genre"), root);
        link->linkKind = 2;
        link->linkFile = QStringLiteral("genres.dtgh");
        ZTreeItem* music = row(QStringLiteral("Music"), link);
        music->linkKind = 2;
        ZTreeItem* jazz = row(QStringLiteral("Jazz"), music);
        jazz->linkKind = 2;
        // Copies the whole name cell by hand, so the link row shows Jazz as if that entry had been
        // chosen.
        link->cell(1) = jazz->cell(0);
    });
    // The entry links a hierarchy of its own, so the removal takes it (rows
    // inside a linked sub-tree never leave alone).
    ZTreeItem* jazz = link->child(0)->child(0);
    jazz->linkFile = QStringLiteral("genres.dtgh");
    tree.select({jazz});
    // Taken after the linkFile change above, which is not on the stack and so must count as part
    // of the state before.
    const QStringList before = describeModel(*tree.model, true);
    QUndoCommand* removal = makeRemoveRowsCommand(&tree.proxy, tree.model.get(), tree.selection.get(), "Remove Row");
    tree.stack.push(removal);
    EXPECT_EQ(tree.stack.undoText(), QStringLiteral("Remove Row"));
    // With Jazz gone the link row falls back to the entry's parent.
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Music"));
    tree.stack.undo();
    EXPECT_EQ(describeModel(*tree.model, true), before);
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Jazz"));
    tree.stack.redo();
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Music"));
}

TEST(CellPictures, DecorationSetFitsTheImageOrKeepsIt)
{
    const QPixmap image = picture(200, 100);
    // A size of 0 keeps the image's own size, while 50 fits it into 50x50 with its ratio, so
    // 200x100 becomes 50x25. The small copy is made in either case.
    const ZDecorationSet own = makeDecorationSet(image, 0);
    EXPECT_EQ(own.originalImage.cacheKey(), image.cacheKey());
    EXPECT_EQ(own.decoration.size(), QSize(200, 100));
    EXPECT_EQ(own.smallDecoration.size(), QSize(48, 24));
    const ZDecorationSet fitted = makeDecorationSet(image, 50);
    EXPECT_EQ(fitted.decoration.size(), QSize(50, 25));
    const ZDecorationSet none = makeDecorationSet(QPixmap(), 50);
    EXPECT_TRUE(none.originalImage.isNull() && none.decoration.isNull() && none.smallDecoration.isNull());
}

TEST(CellPictures, TakeCellPixmapsMovesThreeValuesFromTheFront)
{
    ZTreeItem item(nullptr);
    // The order is original, decoration, small copy, with a different size for each so that a swap
    // would show. The second one is a QImage, which must be accepted like a pixmap.
    QList<QVariant> values{picture(300, 300), picture(100, 100).toImage(), picture(48, 48), QStringLiteral("rest")};
    takeCellPixmaps(&item, values, 1);
    EXPECT_EQ(item.cell(1).originalImage.size(), QSize(300, 300));
    EXPECT_EQ(item.cell(1).decoration.size(), QSize(100, 100));
    EXPECT_EQ(item.cell(1).smallDecoration.size(), QSize(48, 48));
    EXPECT_EQ(values, QList<QVariant>{QStringLiteral("rest")});
    EXPECT_TRUE(item.cell(0).decoration.isNull());

    // With fewer than three values the slots are filled in order and the rest stay null; the list
    // is simply used up.
    QList<QVariant> shortList{picture(10, 10)};
    takeCellPixmaps(&item, shortList, 0);
    EXPECT_EQ(item.cell(0).originalImage.size(), QSize(10, 10));
    EXPECT_TRUE(item.cell(0).decoration.isNull());
    EXPECT_TRUE(shortList.isEmpty());
}

} // namespace
