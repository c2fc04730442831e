// How the delegate paints and measures cells, checked on the pixels the view
// draws and on the options it hands the style.
#include "DelegateTestSupport.h"
#include "ZTestHooks.h"
#include "ZTreeDelegate.h"
#include "tst_tree_view_support.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionProgressBar>
#include <QStyleOptionSlider>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ViewTest;
using namespace DelegateTest;

namespace {

// The two star fills as they are expected on the screen. A change of the colours the delegate
// paints has to be made here too, or the star tests find nothing.
const QColor FullStar(0xFC, 0xC4, 0x19);
const QColor EmptyStar(0xE8, 0xE4, 0xDD);

// Compares channel by channel, limits included: with the default of 6, a red of 252 matches 246 to
// 258. The allowance absorbs small rounding and blending differences.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Runs of one colour along a pixel row: (first x, width).
QList<std::pair<int, int>> runs(const QImage& image, int y, const QColor& colour)
{
    QList<std::pair<int, int>> found;
    int start = -1;
    // Runs one step past the last column, where hit is forced to false, so that a run touching the
    // right edge is closed as well. In an image 10 wide with the colour in columns 7 to 9, x = 10
    // ends the run and yields (7, 3).
    for (int x = 0; x <= image.width(); ++x) {
        const bool hit = x < image.width() && near(image.pixelColor(x, y), colour);
        if (hit && start < 0)
            start = x;
        if (!hit && start >= 0) {
            found.append({start, x - start});
            start = -1;
        }
    }
    return found;
}

// The columns holding any star pixel (full or empty fill), grouped into
// stars: (left, right) of each.
QList<std::pair<int, int>> starColumns(const QImage& image)
{
    QList<std::pair<int, int>> stars;
    int start = -1;
    // Takes the same extra step past the right edge as runs(), but the second number stored is the
    // last column of the star and not a width.
    for (int x = 0; x <= image.width(); ++x) {
        bool hit = false;
        for (int y = 0; x < image.width() && y < image.height() && !hit; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Star colours are warm; antialiased text is neutral grey.
            hit = (near(c, FullStar, 30) || near(c, EmptyStar, 12)) && c.red() - c.blue() >= 6;
        }
        if (hit && start < 0)
            start = x;
        if (!hit && start >= 0) {
            stars.append({start, x - 1});
            start = -1;
        }
    }
    return stars;
}

// Records what the delegate asks the style to draw for number aids.
class RecordingStyle : public QProxyStyle
{
public:
    QList<int> progress;
    QList<int> sliders;

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // The style interface is const, so recording needs the cast; the object is created
        // non-const, which makes that valid. The option may be treated as a progress bar option
        // only because the element says so.
        if (element == CE_ProgressBar)
            const_cast<RecordingStyle*>(this)->progress
                << static_cast<const QStyleOptionProgressBar*>(option)->progress;
        // The call is passed on, so the cell is still painted as usual while it is being recorded.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (control == CC_Slider)
            const_cast<RecordingStyle*>(this)->sliders << static_cast<const QStyleOptionSlider*>(option)->sliderValue;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// Fixture for tests that look at results in two ways: grabCell() takes the pixels the view draws,
// and optionFor() prepares an option for calling the delegate directly. fill() has to come first,
// as both look up a loaded cell by name.
class Painting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZTestHooks::resetTreeModelStores();
        view = std::make_unique<TestView>();
        view->resize(700, 500);
        view->show();
    }

    void fill(const QList<ZTreeItem*>& rows)
    {
        load(*view, rows, QStringLiteral("paint.dtg"));
        view->setColumnWidth(0, 150);
        // Nothing selected: cells show their own colours.
        view->selectionModel()->clear();
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        ZTest::pump();
    }

    QModelIndex cell(const QString& name, int column = 1) const { return viewIndex(*view, name, column); }
    QImage grabCell(const QString& name, int column = 1) const
    {
        view->viewport()->repaint();
        const QImage image = view->viewport()->grab(view->visualRect(cell(name, column))).toImage();
        // With ZM_DUMP set, the grabbed cells are also saved as pictures to look at. The result of
        // save() is ignored, so a failed write does not affect the test.
        if (qEnvironmentVariableIsSet("ZM_DUMP"))
            image.save(QStringLiteral("/tmp/x/") + name + QString::number(column) + QStringLiteral(".png"));
        return image;
    }
    ZTreeDelegate* delegate() const { return view->treeDelegate(); }
    QStyleOptionViewItem optionFor(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        // Takes font, palette and state from the viewport, as the view does for its own cells.
        // initFrom() does not set the widget, and measuredAfresh() needs it to reach the style, so
        // it is assigned separately.
        option.initFrom(view->viewport());
        option.widget = view.get();
        option.rect = view->visualRect(index);
        return option;
    }

    std::unique_ptr<TestView> view;
};

// The properties of a number field shown as stars. The star count comes from max - min, kept
// between 1 and 10.
QVariantHash rating(double min, double max)
{
    return props({{"type", "number"}, {"visaid", true}, {"vis", "rating"}, {"min", min}, {"max", max}});
}

TEST_F(Painting, RatingDrawsFullHalfAndEmptyStars)
{
    fill({typed(QStringLiteral("stars"), rating(0, 5), 3.5)});
    const QImage image = grabCell(QStringLiteral("stars"));
    // Halfway down, the row of pixels passes through the solid body of each star, so a star gives
    // one run and not one per point.
    const int y = image.height() / 2;
    const auto full = runs(image, y, FullStar);
    const auto empty = runs(image, y, EmptyStar);
    // Three whole stars and the left half of the fourth in gold; its right
    // half and the fifth star in grey.
    ASSERT_EQ(full.size(), 4) << image.width();
    ASSERT_EQ(empty.size(), 2);
    EXPECT_LT(full.at(3).second, full.at(0).second);
    // Gold must stop where grey begins, give or take one pixel for the smoothed edge between the
    // two halves.
    EXPECT_LE(std::abs(empty.at(0).first - (full.at(3).first + full.at(3).second)), 1);
    EXPECT_EQ(starColumns(image).size(), 5);
}

TEST_F(Painting, StarCountFollowsTheRangeUpToTen)
{
    // The ranges are 20, 0 and 1 wide: 20 is cut to 10 stars, 0 is raised to 1, and 1 stays as it
    // is.
    fill({typed(QStringLiteral("twenty"), rating(0, 20), 20.0), typed(QStringLiteral("flat"), rating(3, 3), 3.0),
        typed(QStringLiteral("one"), rating(2, 3), 3.0)});
    EXPECT_EQ(
        runs(grabCell(QStringLiteral("twenty")), grabCell(QStringLiteral("twenty")).height() / 2, FullStar).size(), 10);
    EXPECT_EQ(starColumns(grabCell(QStringLiteral("flat"))).size(), 1);

    // The size asked for counts at least the one star painted.
    const QSize flat = delegate()->sizeHint(optionFor(cell(QStringLiteral("flat"))), cell(QStringLiteral("flat")));
    const QSize one = delegate()->sizeHint(optionFor(cell(QStringLiteral("one"))), cell(QStringLiteral("one")));
    EXPECT_EQ(flat.width(), one.width());
}

// Stars are the text height less 4 (6 below 10) wide and 1.1 sizes apart.
TEST_F(Painting, StarSizeAndPitchFollowTheTextHeight)
{
    // The value 0 leaves all three stars empty, which starColumns() finds as well as full ones.
    fill({typed(QStringLiteral("stars"), rating(0, 3), 0.0)});
    const QModelIndex index = cell(QStringLiteral("stars"));
    // Pairs of text height and expected star size: 8 is below 10 and gives the least size of 6,
    // and 30 gives 30 - 4 = 26.
    for (const auto& [textHeight, size] : {std::pair{8, 6.0}, std::pair{30, 26.0}}) {
        QStyleOptionViewItem option = optionFor(index);
        // A text rectangle is at most a line of text high: large text for
        // the tall case.
        delegate()->pointSize = textHeight > 20 ? 28 : 0;
        // A cell rectangle whose text rectangle has the height wanted.
        int rectHeight = 1;
        // The margins between a cell and its text depend on the style, so the fitting cell height
        // is found by trying 1 to 79 and not calculated. Reaching 80 means that none fits, which
        // the assertion after the loop reports.
        for (; rectHeight < 80; ++rectHeight) {
            QStyleOptionViewItem probe = option;
            probe.rect = QRect(0, 0, 400, rectHeight);
            delegate()->initStyleOption(&probe, index);
            if (delegate()->pointSize > 0) {
                // The style works out the text rectangle from the option's font, so the probe
                // needs the larger font, or the height found would not be the one painted with.
                probe.font.setPointSize(delegate()->pointSize);
                probe.fontMetrics = QFontMetrics(probe.font);
            }
            const int got = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &probe, view.get()).height();
            if (got == textHeight)
                break;
        }
        ASSERT_LT(rectHeight, 80);
        option.rect = QRect(0, 0, 400, rectHeight);
        QImage image(400, rectHeight, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate()->paint(&painter, option, index);
        // Painting has to be finished before the image is read.
        painter.end();

        const auto stars = starColumns(image);
        ASSERT_EQ(stars.size(), 3) << textHeight;
        const double pitch
            = ((stars.at(2).first + stars.at(2).second) - (stars.at(0).first + stars.at(0).second)) / 4.0;
        EXPECT_NEAR(pitch, 1.1 * size, 0.75) << textHeight;
        // The widest part of a star of size S (point up) is S × cos 18°.
        EXPECT_NEAR(stars.at(0).second - stars.at(0).first + 1, 0.951 * size, 1.5) << textHeight;
    }
    delegate()->pointSize = 0;
}

TEST_F(Painting, ProgressAndSliderShowTheShareOfTheRange)
{
    auto* style = new RecordingStyle;
    // setStyle() does not take ownership. The style therefore has to be taken off the view again
    // before it is deleted at the end, or the view would keep using a dead object.
    view->setStyle(style);
    auto aid = [](const char* vis) {
        return props({{"type", "number"}, {"visaid", true}, {"vis", vis}, {"min", 10}, {"max", 20}});
    };
    fill({typed(QStringLiteral("half"), aid("progbar"), 15.0), typed(QStringLiteral("below"), aid("progbar"), 2.0),
        typed(QStringLiteral("above"), aid("progbar"), 99.0), typed(QStringLiteral("slide"), aid("slider"), 12.0)});
    // Filling the view may already have painted the cells, so earlier records are dropped and one
    // forced repaint is counted.
    style->progress.clear();
    style->sliders.clear();
    view->viewport()->repaint();
    // The share is (value - min) / (max - min) in percent: 15 in 10 to 20 gives 50, and 12 gives
    // 20. The values 2 and 99 lie outside the range and are held at 0 and 100. The order is that
    // of the rows from top to bottom.
    EXPECT_EQ(style->progress, (QList<int>{50, 0, 100}));
    EXPECT_EQ(style->sliders, (QList<int>{20}));
    view->setStyle(nullptr);
    delete style;
}

// The darkest pixel of a cell: hint text is lighter than real text.
int darkest(const QImage& image)
{
    int value = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            value = std::min(value, image.pixelColor(x, y).lightness());
    return value;
}

TEST_F(Painting, EmptyValuesShowTheirTooltipAsAGreyHint)
{
    // Three blanks count as an empty value, so the tooltip takes their place. The row named filled
    // has a tooltip too but keeps its own text, and the name column shows no hint even beside an
    // empty value.
    fill({typed(QStringLiteral("textHint"), props({{"type", "text"}}), QStringLiteral("   "),
              QStringLiteral("Type a title")),
        typed(QStringLiteral("numberHint"), props({{"type", "combo"}}), QString(), QStringLiteral("Pick one")),
        typed(
            QStringLiteral("filled"), props({{"type", "text"}}), QStringLiteral("Real text"), QStringLiteral("Tip"))});
    EXPECT_TRUE(delegate()->isShowingHint(cell(QStringLiteral("textHint"))));
    EXPECT_FALSE(delegate()->isShowingHint(cell(QStringLiteral("filled"))));
    EXPECT_FALSE(delegate()->isShowingHint(cell(QStringLiteral("textHint"), 0)));

    const int text = darkest(grabCell(QStringLiteral("filled")));
    for (const char* name : {"textHint", "numberHint"}) {
        const int hint = darkest(grabCell(QString::fromLatin1(name)));
        EXPECT_GT(hint, text + 40) << name;
        EXPECT_LT(hint, 250) << name; // something is drawn
    }
    QStyleOptionViewItem option = optionFor(cell(QStringLiteral("numberHint")));
    delegate()->initStyleOption(&option, cell(QStringLiteral("numberHint")));
    // The hint is put into the option's text, so the style draws and measures it like any other
    // text.
    EXPECT_EQ(option.text, QStringLiteral("Pick one"));
}

TEST_F(Painting, TrainingModeDrawsCellsPlainly)
{
    fill({typed(QStringLiteral("styled"), props({{"type", "combo"}}), QStringLiteral("value"))});
    // These changes go straight into the row's name cell without passing through the model, so the
    // view has to be told to lay itself out again before the cell is grabbed.
    ZTreeItem::Cell& field = find(*view, QStringLiteral("styled"))->cell(0);
    field.background = QBrush(QColor(0, 200, 0));
    field.font.setBold(true);
    field.decoration = picture(16, 16, QColor(250, 0, 0));
    field.originalImage = field.decoration;
    view->relayout();
    ZTest::pump();
    auto count = [](const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += near(image.pixelColor(x, y), colour, 20);
        return n;
    };
    const QImage styled = grabCell(QStringLiteral("styled"), 0);
    // Finding both colours first shows that they are visible at all; without that, the zero counts
    // in training mode would prove nothing.
    EXPECT_GT(count(styled, QColor(0, 200, 0)), 20);
    EXPECT_GT(count(styled, QColor(250, 0, 0)), 20);

    view->setTrainingMode(true);
    ZTest::pump();
    const QImage plain = grabCell(QStringLiteral("styled"), 0);
    EXPECT_EQ(count(plain, QColor(0, 200, 0)), 0);
    EXPECT_EQ(count(plain, QColor(250, 0, 0)), 0);
    EXPECT_LT(darkest(plain), 100); // the name is still there
}

TEST_F(Painting, TextRowsGrowAsTheColumnNarrows)
{
    const QString words
        = QStringLiteral("<p>") + QStringLiteral("many words to wrap ").repeated(12) + QStringLiteral("</p>");
    fill({typed(QStringLiteral("long"), props({{"type", "text"}, {"numlines", "multiple"}}), words)});
    // A stretched last column fills the rest of the view and ignores the widths set below.
    view->header()->setStretchLastSection(false);
    view->setColumnWidth(1, 500);
    ZTest::pump();
    const int wide = view->visualRect(cell(QStringLiteral("long"))).height();
    view->setColumnWidth(1, 150);
    ZTest::pump();
    const int narrow = view->visualRect(cell(QStringLiteral("long"))).height();
    // From 500 to 150 pixels the text has less than a third of the width, so it needs more than
    // twice the lines even though words break unevenly.
    EXPECT_GT(narrow, wide * 2);
}

// Every paragraph of a value counts, the first one too.
TEST_F(Painting, AllParagraphsAreMeasured)
{
    const QVariantHash rich = props({{"type", "text"}, {"numlines", "multiple"}});
    fill({typed(QStringLiteral("one"), rich, QStringLiteral("<p>First</p>")),
        typed(QStringLiteral("two"), rich, QStringLiteral("<p>First</p><p>Second</p>"))});
    const QSize one = delegate()->sizeHint(optionFor(cell(QStringLiteral("one"))), cell(QStringLiteral("one")));
    const QSize two = delegate()->sizeHint(optionFor(cell(QStringLiteral("two"))), cell(QStringLiteral("two")));
    // Half a line is enough to tell two paragraphs from one without depending on the exact spacing
    // between them.
    EXPECT_GE(two.height(), one.height() + view->fontMetrics().height() / 2);

    QTextDocument document;
    ZTreeDelegate::setupDocument(document, QStringLiteral("<p>First</p><p>Second</p>"), 300, true);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("First\nSecond"));
}

TEST_F(Painting, FontOverrideChangesTheMeasuredText)
{
    fill({typed(QStringLiteral("text"), props({{"type", "text"}}), QStringLiteral("Some words"))});
    const QModelIndex index = cell(QStringLiteral("text"));
    const int before = delegate()->sizeHint(optionFor(index), index).height();
    // A point size above 0 overrides the cell's font in measuring, and 0 goes back to the font the
    // cell has.
    delegate()->pointSize = 30;
    const int after = delegate()->sizeHint(optionFor(index), index).height();
    delegate()->pointSize = 0;
    EXPECT_GT(after, before + 15);
}

} // namespace

namespace {

// A rich value asks for the width of what it shows, not of its markup.
TEST_F(Painting, RichValuesAreAsWideAsTheirShownText)
{
    // The link target alone has 200 characters of repeated text, while only the word "short" is
    // shown. Measuring the markup would make the cell many times wider than the plain one it is
    // compared with.
    const QString markup = QStringLiteral("<p><a href=\"https://example.org/") + QStringLiteral("long/").repeated(40)
        + QStringLiteral("\">short</a></p>");
    fill({typed(QStringLiteral("link"), props({{"type", "text"}, {"numlines", "multiple"}}), markup),
        typed(QStringLiteral("plain"), props({{"type", "text"}}), QStringLiteral("short"))});
    const QModelIndex link = cell(QStringLiteral("link"));
    const QModelIndex plain = cell(QStringLiteral("plain"));
    EXPECT_EQ(
        delegate()->sizeHint(optionFor(link), link).width(), delegate()->sizeHint(optionFor(plain), plain).width());
}

} // namespace

namespace {

// The size a text cell measured afresh has: its text laid out at the cell's
// text width, inside the standard item's frame.
QSize measuredAfresh(const ZTreeDelegate* delegate, const QStyleOptionViewItem& option, const QModelIndex& index,
    bool html)
{
    QStyleOptionViewItem copy(option);
    // The copy receives the cell's text and font, whereas the text width below is asked for with
    // the option as passed in, just as sizeHint() gets it.
    delegate->initStyleOption(&copy, index);
    QTextDocument document;
    document.setDefaultFont(copy.font);
    ZTreeDelegate::setupDocument(document, copy.text, delegate->getTextWidth(option, index, false), html);
    const int height = int(std::ceil(document.size().height()));
    // With its text removed, the item's size is the frame alone, so the text is not counted twice
    // when the document's ideal width is added.
    copy.text.clear();
    const int frame
        = copy.widget->style()->sizeFromContents(QStyle::CT_ItemViewItem, &copy, QSize(), copy.widget).width();
    return QSize(frame + int(std::ceil(document.idealWidth())), height);
}

// Sizes are remembered between calls and between trees: whatever the
// width, the text or the font, each is the size measured afresh.
TEST_F(Painting, RememberedSizesAreTheSizesMeasuredAfresh)
{
    const QVariantHash plainType = props({{"type", "text"}});
    const QVariantHash richType = props({{"type", "text"}, {"numlines", "multiple"}});
    fill({typed(QStringLiteral("plain"), plainType, QStringLiteral("Some words that wrap when the column narrows")),
        typed(QStringLiteral("lines"), plainType, QStringLiteral("two\nlines of it")),
        typed(QStringLiteral("rich"), richType, QStringLiteral("<p>Rich <b>words</b> that wrap as well</p>"))});
    const auto sweep = [&](const QString& name, bool html) {
        const QModelIndex index = cell(name);
        // Narrow to wide and back, so that every width is asked again
        // after others were remembered.
        for (int pass = 0; pass < 2; ++pass) {
            for (int width = 30; width <= 420; width += 3) {
                QStyleOptionViewItem option = optionFor(index);
                // The second pass visits the same widths in reverse, 450 - 30 = 420 down to 450 -
                // 420 = 30. A size remembered for one width but returned for another shows up as a
                // mismatch in one direction or the other.
                option.rect.setWidth(pass == 0 ? width : 450 - width);
                // A failure inside the loops then names the row and the width it happened at.
                SCOPED_TRACE(qPrintable(name + QLatin1Char(' ') + QString::number(option.rect.width())));
                EXPECT_EQ(delegate()->sizeHint(option, index), measuredAfresh(delegate(), option, index, html));
            }
        }
    };
    sweep(QStringLiteral("plain"), false);
    sweep(QStringLiteral("lines"), false);
    sweep(QStringLiteral("rich"), true);

    // A new text is measured as itself, in this tree and in another one.
    const QModelIndex plain = cell(QStringLiteral("plain"));
    const QSize before = delegate()->sizeHint(optionFor(plain), plain);
    // Only the text changes here, while width and font stay the same, so a size remembered without
    // regard to the text would come back wrong.
    view->model()->setData(plain, QStringLiteral("Short"), Qt::EditRole);
    EXPECT_EQ(delegate()->sizeHint(optionFor(plain), plain), measuredAfresh(delegate(), optionFor(plain), plain, false));
    EXPECT_LT(delegate()->sizeHint(optionFor(plain), plain).width(), before.width());
    TestView other;
    other.resize(700, 500);
    other.show();
    load(other, {typed(QStringLiteral("plain"), plainType, QStringLiteral("Some words that wrap"))},
        QStringLiteral("other.dtg"));
    ZTest::pump();
    const QModelIndex elsewhere = viewIndex(other, QStringLiteral("plain"), 1);
    // optionFor() is tied to the fixture's own view, so the option for the second tree is put
    // together by hand in the same way.
    QStyleOptionViewItem option;
    option.initFrom(other.viewport());
    option.widget = &other;
    option.rect = other.visualRect(elsewhere);
    EXPECT_EQ(other.treeDelegate()->sizeHint(option, elsewhere),
        measuredAfresh(other.treeDelegate(), option, elsewhere, false));

    // A larger font measures larger, and the first size comes back with
    // the first font.
    const QModelIndex rich = cell(QStringLiteral("rich"));
    const QSize small = delegate()->sizeHint(optionFor(rich), rich);
    delegate()->pointSize = 30;
    // Text and width are unchanged, so only the font can separate this size from the one just
    // remembered.
    EXPECT_GT(delegate()->sizeHint(optionFor(rich), rich).height(), small.height() + 15);
    delegate()->pointSize = 0;
    EXPECT_EQ(delegate()->sizeHint(optionFor(rich), rich), small);
}

} // namespace
