/*
 * Checks the list's delegate in its three tasks: writing an edited text back as an undo step,
 * giving the editor the row's look and text, and drawing rows plainly in training mode. The tests
 * call the delegate directly, with a line edit in place of the editor a view would open. They use
 * the single "New Value" row that a new list holds, pass indexes of the proxy model and look at
 * the result through the item, the undo stack or painted pixels.
 */
#include "ValueListTestSupport.h"
#include "ZValueTypeListDelegate.h"

#include <QLineEdit>
#include <QPainter>

using namespace ValueListTest;

namespace {

class ValueListDelegate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.resize(300, 200);
        list.show();
        // The list is the parent and deletes the line edit, so the fixture doesn't.
        editor = new QLineEdit(&list);
    }
    void commit(const QString& text)
    {
        editor->setText(text);
        list.listDelegate()->setModelData(editor, list.proxyModel(), list.proxyModel()->index(0, 0));
    }
    ZValueTypeList list;
    QLineEdit* editor = nullptr;
};

TEST_F(ValueListDelegate, UnchangedTextRecordsNoStepAndAChangeRecordsOneEdit)
{
    // The row already has this text, so closing an editor without a change must not add an empty
    // undo step.
    commit(QStringLiteral("New Value"));
    EXPECT_EQ(list.undoStack->count(), 0);
    commit(QStringLiteral("Red"));
    ASSERT_EQ(list.undoStack->count(), 1);
    EXPECT_EQ(list.undoStack->text(0), QStringLiteral("Edit"));
    EXPECT_EQ(row(list, 0)->text(), QStringLiteral("Red"));
    list.undoStack->undo();
    EXPECT_EQ(row(list, 0)->text(), QStringLiteral("New Value"));
}

TEST_F(ValueListDelegate, EditorTakesTheRowsFontColoursAndText)
{
    row(list, 0)->setData(QFont(QStringLiteral("Inter"), 17), Qt::FontRole);
    row(list, 0)->setData(QBrush(Qt::red), Qt::ForegroundRole);
    row(list, 0)->setData(QBrush(Qt::yellow), Qt::BackgroundRole);
    list.listDelegate()->setEditorData(editor, list.proxyModel()->index(0, 0));
    EXPECT_EQ(editor->font().pointSize(), 17);
    // A palette keeps separate colours for each group. Checking the inactive group here and the
    // active one below shows that the row's colours don't depend on the editor having the focus.
    EXPECT_EQ(editor->palette().color(QPalette::Inactive, QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(editor->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::yellow));
    EXPECT_EQ(editor->text(), QStringLiteral("New Value"));

    // A row without colours keeps the editor's own, readable in either theme.
    row(list, 0)->setData(QVariant(), Qt::ForegroundRole);
    row(list, 0)->setData(QVariant(), Qt::BackgroundRole);
    // The first line edit already carries the row's red and yellow, so only a new one can show
    // that its own colours are kept.
    auto* fresh = new QLineEdit(&list);
    const QPalette own = fresh->palette();
    list.listDelegate()->setEditorData(fresh, list.proxyModel()->index(0, 0));
    EXPECT_EQ(fresh->palette().color(QPalette::Active, QPalette::Text), own.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(fresh->palette().color(QPalette::Active, QPalette::Base), own.color(QPalette::Active, QPalette::Base));
}

TEST_F(ValueListDelegate, TrainingModeDrawsRowsAsPlainText)
{
    // The row gets a large bold font, a colour, right alignment and a picture: each is something
    // training mode has to leave out, and each is looked for below.
    QStandardItem* item = row(list, 0);
    QFont big(QStringLiteral("Inter"), 30);
    big.setBold(true);
    item->setData(big, Qt::FontRole);
    item->setData(QBrush(Qt::red), Qt::ForegroundRole);
    item->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    QImage deco(40, 40, QImage::Format_ARGB32);
    deco.fill(Qt::blue);
    item->setData(QPixmap::fromImage(deco), Qt::DecorationRole);
    const QModelIndex index = list.proxyModel()->index(0, 0);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.rect = QRect(0, 0, 280, 60);

    // Measured before the mode changes, as the same row and option then give the height to compare
    // with.
    const QSize formatted = list.listDelegate()->sizeHint(option, index);
    list.setTrainingMode(true);
    const QSize plain = list.listDelegate()->sizeHint(option, index);
    EXPECT_LT(plain.height(), formatted.height());
    // Plain text in the list's own font: well below the 30-point row.
    EXPECT_LT(plain.height(), QFontMetrics(big).height());

    QImage image(280, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        list.listDelegate()->paint(&painter, option, index);
    }
    bool anyBlue = false, anyRed = false, inkLeft = false;
    const QColor text = list.palette().color(QPalette::WindowText);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The picture is plain blue, so an exact match will do. Text edges are blended with
            // the white ground, so red and the text colour are matched within a range.
            anyBlue |= c == QColor(Qt::blue);
            anyRed |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
            // The image is 280 wide, so short right-aligned text in the list's own font would
            // leave the first 100 columns empty.
            inkLeft |= x < 100 && EditorsTest::near(c, text, 40);
        }
    }
    EXPECT_FALSE(anyBlue); // no decoration
    EXPECT_FALSE(anyRed); // not in the row's colour
    EXPECT_TRUE(inkLeft); // the text at the left, in the window-text colour
}

} // namespace
