/*
 * Exercises the undoable commands of ZValueTypeList: inserting, removing, cutting and moving rows,
 * and formatting the selected ones. A typical test fills a list, selects rows, calls one operation
 * and then compares the row order or the item data, before and after undo. Step counts are
 * compared with exact numbers, which relies on fill and select recording no undo steps. Two tables
 * supply most cases: RowCase for the order of rows and FormatCase for their look, each holding the
 * operation as a function. Role 270 holds a row's ID and role 267 the source picture of its
 * decoration.
 */
#include "ValueListTestSupport.h"
#include "ZUndoValueTypeCommands.h"

#include <QPainter>

#include <functional>

using namespace ValueListTest;

namespace {

TEST(ValueListModel, NewListHoldsOneNewValueRowWithIdZero)
{
    ZValueTypeList list;
    ASSERT_EQ(list.listModel()->rowCount(), 1);
    QStandardItem* item = row(list, 0);
    EXPECT_EQ(item->text(), QStringLiteral("New Value"));
    // The stored type is checked apart from the value, since an ID stored as int would convert to
    // the same number on the next line and pass.
    EXPECT_EQ(item->data(270).metaType(), QMetaType::fromType<quint64>());
    EXPECT_EQ(item->data(270).toULongLong(), 0u);
    // 129 is AlignLeft (1) plus AlignVCenter (128).
    EXPECT_EQ(item->data(Qt::TextAlignmentRole).toInt(), 129);
    // 39 is selectable (1), editable (2), drag enabled (4) and enabled (32). Drop enabled (8) is
    // left out, so nothing can be dropped onto a row itself.
    EXPECT_EQ(int(item->flags()), 39);
    EXPECT_TRUE(list.untitled);
    EXPECT_EQ(list.fileName, QStringLiteral("Untitled"));
}

struct RowCase
{
    const char* name;
    int rows;
    // Row numbers as they are before the operation runs.
    QList<int> selected;
    std::function<void(ZValueTypeList&)> act;
    // The row texts joined with spaces, as order returns them. Rows are filled with their own
    // numbers, so the string shows where each one came from.
    const char* after;
    int steps; // undo steps recorded
};

class ValueListRowCommands : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(ValueListRowCommands, ChangeTheOrderAndUndoRestoresIt)
{
    const RowCase& c = GetParam();
    ZValueTypeList list;
    fill(list, c.rows);
    const QString before = order(list);
    select(list, c.selected);
    c.act(list);
    EXPECT_EQ(order(list), QLatin1String(c.after));
    EXPECT_EQ(list.undoStack->count(), c.steps);
    // In the cases with 0 steps the stack is empty, and undo and redo do nothing. The same body
    // thus fits them, because before and after are equal there.
    list.undoStack->undo();
    EXPECT_EQ(order(list), before);
    list.undoStack->redo();
    EXPECT_EQ(order(list), QLatin1String(c.after));
}

// Insert puts a new row below each selected one: with 2 and 5 selected, the first new row becomes
// row 3, which pushes 5 to row 6 and the second new row to row 7. A move leaves rows at the edge
// where they are: with 0 and 3 selected, row 0 can't go up, but 3 still changes places with 2.
// Rows 3 and 4 move down as a block, so 5 ends up above both. A move in which no row can change
// place records no step.
INSTANTIATE_TEST_SUITE_P(Table, ValueListRowCommands,
    ::testing::Values(RowCase{"insertBelowEachSelected", 7, {2, 5}, [](ZValueTypeList& l) { l.insertRow(); },
                          "0 1 2 New Value 3 4 5 New Value 6", 1},
        RowCase{"insertAtTopWithoutSelection", 3, {}, [](ZValueTypeList& l) { l.insertRow(); }, "New Value 0 1 2", 1},
        RowCase{"removeSelected", 5, {1, 3}, [](ZValueTypeList& l) { l.removeRow(); }, "0 2 4", 1},
        RowCase{"moveUpTopRowsIsNop", 5, {0, 1}, [](ZValueTypeList& l) { l.moveRowUp(); }, "0 1 2 3 4", 0},
        RowCase{"moveUpSkipsStuckRows", 5, {0, 3}, [](ZValueTypeList& l) { l.moveRowUp(); }, "0 1 3 2 4", 1},
        RowCase{"moveDownTwo", 10, {3, 4}, [](ZValueTypeList& l) { l.moveRowDown(); }, "0 1 2 5 3 4 6 7 8 9", 1},
        RowCase{"moveDownBottomIsNop", 4, {2, 3}, [](ZValueTypeList& l) { l.moveRowDown(); }, "0 1 2 3", 0},
        RowCase{"cutIsOneStep", 4, {1}, [](ZValueTypeList& l) { l.cutRow(); }, "0 2 3", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueListRowCommands, InsertNumbersNewRowsAfterTheLargestId)
{
    ZValueTypeList list;
    fill(list, 7, 3); // IDs 3..9
    select(list, {2, 5});
    list.insertRow();
    // The largest ID is 9, so the new rows get 10 and 11 from top to bottom. They stand at rows 3
    // and 7, as the first insertion shifts the second by one.
    EXPECT_EQ(row(list, 3)->data(270).toInt(), 10);
    EXPECT_EQ(row(list, 7)->data(270).toInt(), 11);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Insert Row"));
    // The new rows are selected and the view has the focus.
    EXPECT_TRUE(list.selectionModel()->isSelected(list.proxyModel()->index(7, 0)));
}

TEST(ValueListRowCommands, RemoveWithNothingToRemoveStillRecordsANopStep)
{
    ZValueTypeList list;
    fill(list, 2);
    list.setCurrentIndex(QModelIndex());
    list.removeRow();
    // Unlike a move that changes nothing, removeRow still pushes a command, named "nop". Code that
    // counts steps has to allow for it.
    ASSERT_EQ(list.undoStack->count(), 1);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("nop"));
    EXPECT_EQ(order(list), QStringLiteral("0 1"));
}

// Rows held by commands out of the model are freed with the command, rows
// back in the model are not (the sanitizer build checks both).
TEST(ValueListRowCommands, DiscardedCommandsFreeOnlyTheRowsTheyHold)
{
    ZValueTypeList list;
    fill(list, 6);
    select(list, {1});
    list.removeRow(); // row "1" now held by the command
    select(list, {0});
    list.insertRow(); // a new row in the model
    list.undoStack->undo(); // the new row held by its command again
    list.undoStack->undo(); // "1" back in the model
    list.undoStack->redo(); // "1" out again
    // Clearing deletes both commands while each holds a row: the removal holds "1", and the undone
    // insert holds its new row. Both rows must be freed here, and the five rows in the model must
    // stay untouched.
    list.undoStack->clear();
    EXPECT_EQ(order(list), QStringLiteral("0 2 3 4 5"));
    select(list, {0});
    list.removeRow();
    list.undoStack->undo();
    // Here the removal is undone, so its command no longer owns the row. If it freed the row all
    // the same, the model would be left with a dangling item for the next line to read.
    list.undoStack->clear(); // the row is in the model: the model frees it
    EXPECT_EQ(order(list), QStringLiteral("0 2 3 4 5"));
}

QPixmap picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // pixmap is made. The blue quarter at the top left makes the picture's orientation visible.
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::blue);
    return QPixmap::fromImage(image);
}

TEST(ValueListFormatting, DecorationUndoRestoresTheOldPictureAtTheSizeItWasShown)
{
    ZValueTypeList list;
    fill(list, 1);
    QStandardItem* item = row(list, 0);
    // The source picture and the one shown differ in size on purpose, 96 × 64 against 30 × 20. An
    // undo that rebuilt the shown picture from the source at full size would be caught.
    item->setData(picture(96, 64), 267);
    item->setData(picture(96, 64).scaled(30, 20), Qt::DecorationRole);
    select(list, {0});
    list.setDecoration(picture(40, 40));
    EXPECT_EQ(item->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(40, 40));
    EXPECT_EQ(item->data(267).value<QPixmap>().size(), QSize(40, 40));
    list.setDecorationSize(10, 25, true);
    EXPECT_EQ(item->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(10, 25));
    // The ratio is width by height: 10 / 25 = 0.4.
    EXPECT_EQ(list.decorationRatio(list.proxyModel()->index(0, 0)), 0.4);
    // Takes back the size step alone, so the new picture returns at 40 × 40.
    list.undoStack->undo();
    EXPECT_EQ(item->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(40, 40));
    // Takes back the picture step, which has to restore both roles: the old source picture and the
    // size at which it was shown.
    list.undoStack->undo();
    EXPECT_EQ(item->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(30, 20));
    EXPECT_EQ(item->data(267).value<QPixmap>().size(), QSize(96, 64));
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Change Decoration Image"));
    EXPECT_EQ(list.undoStack->text(1), QStringLiteral("Change Decoration Size"));
}

struct FormatCase
{
    const char* name;
    std::function<void(ZValueTypeList&)> act;
    const char* undoText;
    // Called for each selected row in turn, so it must hold for both, although they start with
    // different formats.
    std::function<void(const QStandardItem*)> check;
};

class ValueListFormatCommands : public ::testing::TestWithParam<FormatCase>
{
};

// Each operation on two selected rows is one undo step with its text, and
// undo gives each row back its own previous value.
TEST_P(ValueListFormatCommands, AreOneStepEachAndUndoRestoresEveryRow)
{
    const FormatCase& c = GetParam();
    ZValueTypeList list;
    fill(list, 3);
    // The rows get different fonts, alignments and colours, so an undo that gave both of them the
    // values of one would fail. Row 1 starts italic, which gives the italicOff case something to
    // switch off.
    QFont first(QStringLiteral("Serif"), 9);
    QFont second(QStringLiteral("Sans"), 14);
    second.setItalic(true);
    row(list, 0)->setData(first, Qt::FontRole);
    row(list, 1)->setData(second, Qt::FontRole);
    row(list, 0)->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    row(list, 1)->setData(QBrush(Qt::green), Qt::ForegroundRole);
    row(list, 1)->setData(QBrush(Qt::yellow), Qt::BackgroundRole);
    // Snapshots of all roles of each row, including row 2, which is not selected.
    QList<QMap<int, QVariant>> before;
    for (int r = 0; r < 3; ++r)
        before.append(list.listModel()->itemData(list.listModel()->index(r, 0)));
    select(list, {0, 1});
    c.act(list);
    // One step for two rows: the single undo below must restore both.
    ASSERT_EQ(list.undoStack->count(), 1);
    EXPECT_EQ(list.undoStack->text(0), QLatin1String(c.undoText));
    c.check(row(list, 0));
    c.check(row(list, 1));
    list.undoStack->undo();
    // The whole role map is compared, so a role that undo left behind on a row that had none
    // before fails as well.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(list.listModel()->itemData(list.listModel()->index(r, 0)), before.at(r)) << r;
}

// The alignment cases mask out one axis, because an operation sets only its own and the rows start
// with different flags. The numbers are Qt's: left 1, right 2, horizontal centre 4, justify 8,
// bottom 64 and vertical centre 128.
INSTANTIATE_TEST_SUITE_P(Table, ValueListFormatCommands,
    ::testing::Values(FormatCase{"boldOn", [](ZValueTypeList& l) { l.setFontBold(true); }, "Bold On",
                          [](const QStandardItem* i) { EXPECT_EQ(i->font().weight(), QFont::Bold); }},
        FormatCase{"italicOff", [](ZValueTypeList& l) { l.setFontItalic(false); }, "Italic Off",
            [](const QStandardItem* i) { EXPECT_FALSE(i->font().italic()); }},
        FormatCase{"underlineOn", [](ZValueTypeList& l) { l.setFontUnderline(true); }, "Underline On",
            [](const QStandardItem* i) { EXPECT_TRUE(i->font().underline()); }},
        FormatCase{"size", [](ZValueTypeList& l) { l.setFontSize(QStringLiteral("10.5")); }, "Change FontSize",
            [](const QStandardItem* i) { EXPECT_EQ(i->font().pointSizeF(), 10.5); }},
        FormatCase{"family", [](ZValueTypeList& l) { l.setFontFamily(QStringLiteral("Inter")); }, "Change Font Name",
            [](const QStandardItem* i) { EXPECT_EQ(i->font().family(), QStringLiteral("Inter")); }},
        FormatCase{"alignLeft", [](ZValueTypeList& l) { l.setAlignLeft(); }, "Align Left",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignHorizontal_Mask, 1); }},
        FormatCase{"alignHCenter", [](ZValueTypeList& l) { l.setAlignHCenter(); }, "Align Horizontal Center",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignHorizontal_Mask, 4); }},
        FormatCase{"alignRight", [](ZValueTypeList& l) { l.setAlignRight(); }, "Align Right",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignHorizontal_Mask, 2); }},
        FormatCase{"alignJustify", [](ZValueTypeList& l) { l.setAlignJustify(); }, "Align Justify",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignHorizontal_Mask, 8); }},
        FormatCase{"alignVCenter", [](ZValueTypeList& l) { l.setAlignVCenter(); }, "Align Vertical Center",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignVertical_Mask, 128); }},
        FormatCase{"alignBottom", [](ZValueTypeList& l) { l.setAlignBottom(); }, "Align Bottom",
            [](const QStandardItem* i) { EXPECT_EQ(valueRowAlignment(i) & Qt::AlignVertical_Mask, 64); }},
        FormatCase{"foreground", [](ZValueTypeList& l) { l.setForegroundColor(Qt::red); }, "Change Foreground Color",
            [](const QStandardItem* i) {
                const QBrush b = i->data(Qt::ForegroundRole).value<QBrush>();
                EXPECT_EQ(b.color(), QColor(Qt::red));
                // A default QBrush has the style NoBrush, which paints nothing even when its
                // colour is set, so the colour check alone would not be enough.
                EXPECT_EQ(b.style(), Qt::SolidPattern); // shows also on a row that had none
            }},
        FormatCase{"background", [](ZValueTypeList& l) { l.setBackgroundColor(Qt::blue); }, "Change Background Color",
            [](const QStandardItem* i) {
                EXPECT_EQ(i->data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::blue));
            }},
        FormatCase{"clearColors", [](ZValueTypeList& l) { l.clearColors(); }, "Clear Colors",
            [](const QStandardItem* i) {
                // Clearing must remove the roles. A default brush left in them would still be a
                // valid variant, and the row would not fall back on the view's own colours.
                EXPECT_FALSE(i->data(Qt::ForegroundRole).isValid());
                EXPECT_FALSE(i->data(Qt::BackgroundRole).isValid());
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueListFormatting, AlignTopKeepsTheHorizontalFlags)
{
    ZValueTypeList list;
    fill(list, 1);
    row(list, 0)->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    select(list, {0});
    list.setAlignTop();
    // 34 is AlignRight (2) plus AlignTop (32): the vertical centre flag (128) is replaced and the
    // right alignment kept.
    EXPECT_EQ(valueRowAlignment(row(list, 0)), 34);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Align Top"));
}

// With an empty selection the format operations push no command, unlike removeRow, which records a
// "nop".
TEST(ValueListFormatting, NothingSelectedRecordsNothing)
{
    ZValueTypeList list;
    fill(list, 2);
    select(list, {});
    list.setFontBold(true);
    list.setAlignTop();
    EXPECT_EQ(list.undoStack->count(), 0);
}

} // namespace

namespace {

// Long selections take the one-pass path; the result is the same.
TEST(ValueListRowCommands, MovingManyRowsGivesTheSameOrderAsMovingFew)
{
    ZValueTypeList list;
    fill(list, 200);
    QList<int> even;
    QStringList expected;
    // Each selected even row changes places with the odd row below it, giving 1 0 3 2 and so on to
    // 199 198. The last selected row, 198, still has a row below it, so none is stuck at the
    // bottom.
    for (int i = 0; i < 200; i += 2) {
        even << i;
        expected << QString::number(i + 1) << QString::number(i);
    }
    select(list, even);
    list.moveRowDown();
    EXPECT_EQ(order(list), expected.join(QLatin1Char(' ')));
    list.undoStack->undo();
    QStringList original;
    for (int i = 0; i < 200; ++i)
        original << QString::number(i);
    EXPECT_EQ(order(list), original.join(QLatin1Char(' ')));
    // A single row on the same list, for comparison with the hundred above: 5 goes up past 4.
    select(list, {5});
    list.moveRowUp();
    EXPECT_TRUE(order(list).startsWith(QStringLiteral("0 1 2 3 5 4 6")));
}

} // namespace
