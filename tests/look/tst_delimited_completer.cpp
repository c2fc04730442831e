#include "ZDelimitedCompleter.h"

#include "ZTestSupport.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QStringList Words{
    QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("cherry"), QStringLiteral("blueberry")};

struct CompletionCase
{
    const char* name;
    const char* text;
    int cursor;
    const char* prefix; // what the completer matches
    const char* word; // the word chosen
    const char* result;
};

class Completion : public ::testing::TestWithParam<CompletionCase>
{
};

// The line edit's text after choosing `word` with the cursor at `cursor`:
// the completer's own matching picks the word, as the popup does.
TEST_P(Completion, ReplacesOnlyTheValueUnderTheCursor)
{
    const CompletionCase c = GetParam();
    QLineEdit edit;
    auto* completer = new ZDelimitedCompleter(Words, &edit);
    EXPECT_EQ(edit.completer(), completer);
    EXPECT_EQ(completer->parent(), &edit);
    edit.setText(QString::fromUtf8(c.text));
    edit.setCursorPosition(c.cursor);

    const QStringList split = completer->splitPath(edit.text());
    ASSERT_EQ(split.size(), 1);
    EXPECT_EQ(split.first(), QString::fromUtf8(c.prefix));

    completer->setCompletionPrefix(edit.text());
    QStringList offered;
    for (int row = 0; row < completer->completionCount(); ++row)
        offered << completer->completionModel()->index(row, 0).data().toString();
    const int chosen = int(offered.indexOf(QString::fromUtf8(c.word)));
    ASSERT_GE(chosen, 0) << offered.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(completer->pathFromIndex(completer->completionModel()->index(chosen, 0)), QString::fromUtf8(c.result));
}

INSTANTIATE_TEST_SUITE_P(DelimitedCompleter, Completion,
    ::testing::Values(
        // The second value partly typed: the blank after ";" stays, the first
        // value is kept.
        CompletionCase{"secondValuePartlyTyped", "apple; ba", 9, "ba", "banana", "apple; banana"},
        // Inside a middle value: the whole value goes up to the next ";".
        CompletionCase{"cursorInsideMiddleValue", "apple;chxx;banana", 8, "ch", "cherry", "apple;cherry;banana"},
        CompletionCase{"noSeparator", "bl", 2, "bl", "blueberry", "blueberry"},
        // Blanks before the next ";" belong to the replaced value.
        CompletionCase{"blanksAroundValue", "apple;  ch   ;banana", 10, "ch", "cherry", "apple;  cherry;banana"},
        CompletionCase{"capitalsMatchLowerCase", "APPLE; CH", 9, "CH", "cherry", "APPLE; cherry"}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

// Walking the popup puts every highlighted word into the same value, though
// the line edit moves its cursor to the end after each.
TEST(DelimitedCompleter, HighlightedWordsStayInTheValueBeingTyped)
{
    QLineEdit edit;
    auto* completer = new ZDelimitedCompleter(Words, &edit);
    edit.show();
    edit.setFocus();
    edit.setText(QStringLiteral("b;apple"));
    edit.setCursorPosition(1);
    completer->setCompletionPrefix(edit.text());
    ASSERT_EQ(completer->completionCount(), 2);

    const QModelIndex first = completer->completionModel()->index(0, 0);
    const QModelIndex second = completer->completionModel()->index(1, 0);
    edit.setText(completer->pathFromIndex(first));
    EXPECT_EQ(edit.text(), QStringLiteral("banana;apple"));
    EXPECT_EQ(completer->savedPosition(), 1);
    edit.setText(completer->pathFromIndex(second));
    EXPECT_EQ(edit.text(), QStringLiteral("blueberry;apple"));

    // Choosing forgets the anchor; so does moving the cursor elsewhere.
    emit completer->activated(QStringLiteral("blueberry"));
    EXPECT_EQ(completer->savedPosition(), -1);
    edit.setText(QStringLiteral("x;b"));
    edit.setCursorPosition(3);
    completer->setCompletionPrefix(edit.text());
    edit.setText(completer->pathFromIndex(completer->completionModel()->index(0, 0)));
    EXPECT_EQ(edit.text(), QStringLiteral("x;banana"));
    EXPECT_EQ(completer->savedPosition(), 3);
    edit.setCursorPosition(0);
    EXPECT_EQ(completer->savedPosition(), -1);
}

// Typed keys through the line edit's own completion popup.
TEST(DelimitedCompleter, TypingOffersWordsForTheLastValue)
{
    QLineEdit edit;
    auto* completer = new ZDelimitedCompleter(Words, &edit);
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("apple; CH"));
    ZTest::pump();
    ASSERT_TRUE(completer->popup()->isVisible());
    EXPECT_EQ(completer->completionCount(), 1);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("apple; cherry"));
}

} // namespace
