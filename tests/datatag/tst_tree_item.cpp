/*
 * Drives ZTreeItem, a row with two cells, directly through setData, data and its public fields
 * with no model around it, then the free functions that turn stored values into text, web pairs
 * and picture lists. The row tests share a fixture that pins the default locale while a test runs.
 * Display text is covered by a table of cases fed to one parameterised body, which sets the value
 * type, then the value, and reads the text back. The picture tests compare pixel sizes and cache
 * keys, which tells a fresh rendering from a reused one.
 */
#include "DtagTestSupport.h"
#include "ZDatagValues.h"
#include "ZDisplayScale.h"
#include "ZTreeItem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QUuid>

using DtagTest::picture;

namespace {

// QLocale's default is shared by the whole process, so each test sets US English first and leaves
// the C locale behind, whatever was in force before it.
class TreeItemTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Builds the property hash that ValueTypeRole takes, short enough to write inside a table of
// cases. A key given twice keeps its last value, because QHash::insert replaces.
QVariantHash props(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantHash hash;
    for (const auto& [key, value] : entries)
        hash.insert(QString::fromLatin1(key), value);
    return hash;
}

} // namespace

TEST_F(TreeItemTest, ANewRowHasTheDocumentedDefaults)
{
    ZTreeItem row(nullptr);
    for (int column : {0, 1}) {
        EXPECT_EQ(row.data(Qt::DisplayRole, column).toString(), QStringLiteral("New Data"));
        EXPECT_EQ(row.data(Qt::EditRole, column).toString(), QStringLiteral("New Data"));
        EXPECT_EQ(row.data(ZTreeItem::ValueTypeRole, column).toHash(),
            props({{"type", QStringLiteral("text")}, {"numlines", QStringLiteral("single")}}));
        // 129 is Qt::AlignLeft (1) plus Qt::AlignVCenter (128), read back as a plain int.
        EXPECT_EQ(row.data(Qt::TextAlignmentRole, column).toInt(), 129);
        EXPECT_FALSE(row.data(Qt::BackgroundRole, column).isValid());
        const QFont font = row.data(Qt::FontRole, column).value<QFont>();
        EXPECT_EQ(font.family(), QStringLiteral("Inter"));
        EXPECT_EQ(font.pointSize(), 12);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(
            row.data(Qt::ForegroundRole, column).value<QBrush>(), QGuiApplication::palette().brush(QPalette::Text));
        EXPECT_TRUE(row.data(Qt::DecorationRole, column).value<QPixmap>().isNull());
    }
    EXPECT_EQ(row.linkKind, 0);
    EXPECT_TRUE(row.linkFile.isEmpty());
    EXPECT_TRUE(row.rowId.isEmpty());
    EXPECT_EQ(row.childCount(), 0);

    // The UUID belongs to the row, so asking through column 1 gives the same one as the fieldUuid
    // member. 36 characters are 32 hex digits and 4 hyphens; the form with braces would have 38.
    const QString uuid = row.data(ZTreeItem::FieldUuidRole, 1).toString();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_FALSE(uuid.startsWith(QLatin1Char('{')));
    ZTreeItem other(nullptr);
    EXPECT_NE(other.fieldUuid, uuid);
}

// For roles that belong to the row, a false result from setData does not mean failure: the value
// is stored, and false tells the caller that no cell changed. The model passes this result on and
// emits no dataChanged for it.
TEST_F(TreeItemTest, RowRolesAreStoredButReportNoChange)
{
    ZTreeItem row(nullptr);
    EXPECT_FALSE(row.setData(QStringLiteral("abc"), 1, ZTreeItem::FieldUuidRole));
    EXPECT_EQ(row.fieldUuid, QStringLiteral("abc"));
    EXPECT_FALSE(row.setData(2, 0, ZTreeItem::LinkKindRole));
    EXPECT_EQ(row.linkKind, 2);
    EXPECT_FALSE(row.setData(QStringLiteral("x.dtg"), 0, ZTreeItem::LinkFileRole));
    // Written through column 0 and read through column 1: the column makes no difference to a row
    // role.
    EXPECT_EQ(row.data(ZTreeItem::LinkFileRole, 1).toString(), QStringLiteral("x.dtg"));
    EXPECT_FALSE(row.setData(QStringLiteral("id"), 0, ZTreeItem::RowIdRole));
    EXPECT_EQ(row.rowId, QStringLiteral("id"));

    EXPECT_FALSE(row.setData(QStringLiteral("tip"), 1, 5)); // an unknown role
    EXPECT_FALSE(row.data(5, 1).isValid());
    // Here false does mean refusal. Columns run from 0 to 1, so column 2 stores nothing and column
    // 1 keeps its default text.
    EXPECT_FALSE(row.setData(QStringLiteral("x"), 2, Qt::EditRole));
    EXPECT_FALSE(row.data(Qt::DisplayRole, 2).isValid());
    EXPECT_EQ(row.data(Qt::DisplayRole, 1).toString(), QStringLiteral("New Data"));
}

// A cell keeps its value and its text apart. An edit stores the value and derives the text from
// it, 42 giving "42"; a write through DisplayRole then replaces the text alone, so EditRole still
// returns 42.
TEST_F(TreeItemTest, DisplayTextSetDirectlyOutlastsTheValue)
{
    ZTreeItem row(nullptr);
    EXPECT_TRUE(row.setData(42, 1, Qt::EditRole));
    EXPECT_EQ(row.cell(1).text, QStringLiteral("42"));
    EXPECT_TRUE(row.setData(QStringLiteral("shown"), 1, Qt::DisplayRole));
    EXPECT_EQ(row.data(Qt::DisplayRole, 1).toString(), QStringLiteral("shown"));
    EXPECT_EQ(row.data(Qt::EditRole, 1).toInt(), 42);
}

TEST_F(TreeItemTest, CellRolesStoreWhatTheyAreGiven)
{
    ZTreeItem row(nullptr);
    // The colour goes in as a QColor and comes out as a QBrush, so callers may pass either and
    // readers can rely on a brush. The picture below is converted in the same way, from QImage to
    // QPixmap.
    EXPECT_TRUE(row.setData(QColor(Qt::green), 0, Qt::BackgroundRole));
    EXPECT_EQ(row.data(Qt::BackgroundRole, 0).value<QBrush>().color(), QColor(Qt::green));
    EXPECT_TRUE(row.setData(QBrush(Qt::blue), 0, Qt::ForegroundRole));
    EXPECT_EQ(row.cell(0).foreground.color(), QColor(Qt::blue));
    EXPECT_TRUE(row.setData(int(Qt::AlignRight | Qt::AlignTop), 0, Qt::TextAlignmentRole));
    EXPECT_EQ(row.cell(0).alignment, int(Qt::AlignRight | Qt::AlignTop));
    EXPECT_TRUE(row.setData(picture(10, 5).toImage(), 0, Qt::DecorationRole));
    EXPECT_EQ(row.cell(0).decoration.size(), QSize(10, 5));
    EXPECT_TRUE(row.setData(QStringLiteral("t"), 0, Qt::ToolTipRole));
    EXPECT_TRUE(row.setData(QStringLiteral("s"), 0, Qt::StatusTipRole));
    // Joining the two tips checks both with one comparison, and swapped storage would give "st".
    EXPECT_EQ(
        row.data(Qt::ToolTipRole, 0).toString() + row.data(Qt::StatusTipRole, 0).toString(), QStringLiteral("ts"));
}

// One row of the display table. The name also becomes the suffix of the test's name, so it must be
// unique within the table and hold nothing but letters, digits and underscores, or GoogleTest
// rejects it.
struct DisplayCase
{
    const char* name;
    QVariantHash props;
    QVariant value;
    QString expected;
};

class DisplayText : public TreeItemTest, public ::testing::WithParamInterface<DisplayCase>
{
};

TEST_P(DisplayText, FollowsTheValueType)
{
    const DisplayCase& c = GetParam();
    ZTreeItem row(nullptr);
    // The type goes in before the value because storing the value forms the text, and that step
    // has to know the type. The results of both calls are ignored; a refused call would show up as
    // a wrong text.
    row.setData(c.props, 1, ZTreeItem::ValueTypeRole);
    row.setData(c.value, 1, Qt::EditRole);
    EXPECT_EQ(row.data(Qt::DisplayRole, 1).toString(), c.expected);
}

// Currency with two decimals and one switch per unit. With k alone 500 gives $0.5K, so the
// smallest enabled unit has no lower limit. With k and m, 2500000 reaches a million and gives
// $2.5M, while 999999 stays in thousands: 999.999 rounds to 1000.00 and, the trailing zeros
// dropped, shows as $1000K. A negative amount reaches no higher threshold, so -5e9 falls back to K
// even with all three units on. Without a unit the decimals stay, as in $1234.50.
QVariantHash currency(bool k, bool m, bool b)
{
    return props({{"type", QStringLiteral("number")}, {"display", QStringLiteral("currency")}, {"numDec", 2}, {"k", k},
        {"m", m}, {"b", b}});
}

// A number without a display property is written with six significant digits: 1234.5 stays as it
// is, and 1234567 turns into 1.23457e+06.
const QVariantHash plainNumber = props({{"type", QStringLiteral("number")}});

// Percent divides by max and drops trailing zeros: 1 of 3 gives 33.33%, 1 of 8 gives 12.5%, and
// without max the bare number is shown. A numDec of 1000000000 is cut to 64 decimals, which keeps
// a damaged or absurd property from asking for a gigantic string. An invalid datetime value is
// shown as 2000-01-01. For a web pair the trimmed name wins, and a blank name gives way to the
// URL. An empty property hash falls back to the value's own text.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayText,
    ::testing::Values(DisplayCase{"number", plainNumber, 1234.5, QStringLiteral("1234.5")},
        DisplayCase{"numberLarge", plainNumber, 1234567, QStringLiteral("1.23457e+06")},
        DisplayCase{"currencyPlain", currency(false, false, false), 1234.5, QStringLiteral("$1234.50")},
        DisplayCase{"kilo", currency(true, false, false), 1500, QStringLiteral("$1.5K")},
        DisplayCase{"kiloHalf", currency(true, false, false), 500, QStringLiteral("$0.5K")},
        DisplayCase{"kiloWhole", currency(true, false, false), 2000, QStringLiteral("$2K")},
        DisplayCase{"mega", currency(true, true, false), 2500000, QStringLiteral("$2.5M")},
        DisplayCase{"megaBelow", currency(true, true, false), 999999, QStringLiteral("$1000K")},
        DisplayCase{"giga", currency(false, false, true), 250000000, QStringLiteral("$0.25B")},
        DisplayCase{"negative", currency(true, true, true), -5e9, QStringLiteral("$-5000000K")},
        DisplayCase{"percentThird",
            props({{"type", QStringLiteral("number")}, {"display", QStringLiteral("percent")}, {"max", 3}}), 1,
            QStringLiteral("33.33%")},
        DisplayCase{"percentEighth",
            props({{"type", QStringLiteral("number")}, {"display", QStringLiteral("percent")}, {"max", 8}}), 1,
            QStringLiteral("12.5%")},
        DisplayCase{"percentWithoutWhole",
            props({{"type", QStringLiteral("number")}, {"display", QStringLiteral("percent")}}), 7,
            QStringLiteral("7")},
        DisplayCase{"ratio",
            props({{"type", QStringLiteral("number")}, {"display", QStringLiteral("ratio")}, {"max", 10}}), 3,
            QStringLiteral("3/10")},
        DisplayCase{"hugeDecimals",
            props(
                {{"type", QStringLiteral("number")}, {"display", QStringLiteral("currency")}, {"numDec", 1000000000}}),
            1, QStringLiteral("$1.") + QString(64, QLatin1Char('0'))},
        DisplayCase{"datetimeEmpty",
            props({{"type", QStringLiteral("datetime")}, {"format", QStringLiteral("yyyy-MM-dd")}}), QVariant(),
            QStringLiteral("2000-01-01")},
        DisplayCase{"datetime",
            props({{"type", QStringLiteral("datetime")}, {"format", QStringLiteral("dd.MM.yyyy HH:mm")}}),
            QDateTime(QDate(2021, 3, 4), QTime(5, 6)), QStringLiteral("04.03.2021 05:06")},
        DisplayCase{"webUrlOnly", props({{"type", QStringLiteral("web")}}),
            QStringList{QString(), QStringLiteral("https://example.org")}, QStringLiteral("https://example.org")},
        DisplayCase{"webName", props({{"type", QStringLiteral("web")}}),
            QStringList{QStringLiteral(" Home "), QStringLiteral("https://example.org")}, QStringLiteral("Home")},
        DisplayCase{"combo", props({{"type", QStringLiteral("combo")}}), QStringLiteral("Red"), QStringLiteral("Red")},
        DisplayCase{"noType", QVariantHash(), 17, QStringLiteral("17")}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// Setting the type to web writes the underline and the palette's link colour into the cell itself.
// They are stored state, not worked out on reading, which is why they outlive the type.
TEST_F(TreeItemTest, WebTypeUnderlinesAndTakesTheLinkColour)
{
    ZTreeItem row(nullptr);
    row.setData(props({{"type", QStringLiteral("web")}}), 1, ZTreeItem::ValueTypeRole);
    EXPECT_TRUE(row.cell(1).font.underline());
    EXPECT_EQ(row.cell(1).foreground.color(), QGuiApplication::palette().color(QPalette::Link));
    // The look stays when the type changes later.
    row.setData(props({{"type", QStringLiteral("text")}}), 1, ZTreeItem::ValueTypeRole);
    EXPECT_TRUE(row.cell(1).font.underline());
}

// The shown picture is 100x50 in logical size. At ratio 2 it needs 200x100 pixels, taken from the
// 400x200 original rather than enlarged from the decoration, and the result carries ratio 2 so
// that it still paints at 100x50.
TEST_F(TreeItemTest, DecorationIsRenderedFromTheOriginalAtTheScreenRatio)
{
    ZTreeItem row(nullptr);
    row.cell(1).originalImage = picture(400, 200);
    row.cell(1).decoration = picture(100, 50);
    const QPixmap shown = row.displayDecoration(Qt::DecorationRole, 1, 2.0);
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    // Copies of a QPixmap share its cacheKey, whereas a new rendering would get another. Equal
    // keys therefore prove that the second call reused the first result.
    EXPECT_EQ(row.displayDecoration(Qt::DecorationRole, 1, 2.0).cacheKey(), shown.cacheKey());

    // Ratio 1, a missing original, or an original of the shown size give the
    // decoration itself.
    EXPECT_EQ(row.displayDecoration(Qt::DecorationRole, 1, 1.0).cacheKey(), row.cell(1).decoration.cacheKey());
    row.cell(1).originalImage = picture(100, 50);
    EXPECT_EQ(row.displayDecoration(Qt::DecorationRole, 1, 2.0).cacheKey(), row.cell(1).decoration.cacheKey());
    row.cell(1).originalImage = QPixmap();
    EXPECT_EQ(row.displayDecoration(Qt::DecorationRole, 1, 2.0).cacheKey(), row.cell(1).decoration.cacheKey());
    // No small picture was set, so this role yields a null pixmap even where the large one has
    // something to show.
    EXPECT_TRUE(row.displayDecoration(ZTreeItem::SmallDecorationRole, 1, 2.0).isNull());
}

// The large picture is asked for between two requests for the small one. With a single shared slot
// it would push the small rendering out, and the last key would differ.
TEST_F(TreeItemTest, SmallDecorationHasItsOwnCacheSlot)
{
    ZTreeItem row(nullptr);
    row.cell(0).originalImage = picture(400, 200);
    row.cell(0).decoration = picture(100, 50);
    row.cell(0).smallDecoration = picture(48, 24);
    const QPixmap small = row.displayDecoration(ZTreeItem::SmallDecorationRole, 0, 2.0);
    const QPixmap large = row.displayDecoration(Qt::DecorationRole, 0, 2.0);
    EXPECT_EQ(small.size(), QSize(96, 48));
    EXPECT_EQ(large.size(), QSize(200, 100));
    EXPECT_EQ(row.displayDecoration(ZTreeItem::SmallDecorationRole, 0, 2.0).cacheKey(), small.cacheKey());
    // A different ratio renders again.
    EXPECT_EQ(row.displayDecoration(ZTreeItem::SmallDecorationRole, 0, 3.0).size(), QSize(144, 72));
}

// A ratio of 0 makes displayDecoration use the screen's own ratio, raised to the bias if that is
// higher. The expectations hold on a screen of ratio 1: bias 2 doubles 100x50 to 200x100, and bias
// 0.5 leaves the ratio at 1.
TEST_F(TreeItemTest, QualityBiasRaisesTheScreenRatio)
{
    // The bias is one global value reached by reference, so it has to be put back for the tests
    // that follow. The checks use EXPECT, not ASSERT, so that a failed one still lets the last
    // line restore it.
    const double saved = ZDisplayScale::qualityBiasRef();
    ZDisplayScale::qualityBiasRef() = 2.0;
    ZTreeItem row(nullptr);
    row.cell(1).originalImage = picture(400, 200);
    row.cell(1).decoration = picture(100, 50);
    EXPECT_EQ(row.displayDecoration(Qt::DecorationRole, 1, 0).size(), QSize(200, 100));
    ZDisplayScale::qualityBiasRef() = 0.5; // a lower bias never lowers it
    EXPECT_EQ(screenRenderRatio(), 1.0);
    ZDisplayScale::qualityBiasRef() = saved;
}

TEST_F(TreeItemTest, HiDpiScaledRefusesEmptyInput)
{
    EXPECT_TRUE(hiDpiScaled(QPixmap(), QSize(10, 10), Qt::KeepAspectRatio, 2).isNull());
    EXPECT_TRUE(hiDpiScaled(picture(10, 10), QSize(0, 10), Qt::KeepAspectRatio, 2).isNull());
    // The box of 15x10 at ratio 1.5 is 22.5x15 pixels. A square source that keeps its aspect is
    // bound by the height, which gives 15x15.
    const QPixmap scaled = hiDpiScaled(picture(100, 100), QSize(15, 10), Qt::KeepAspectRatio, 1.5);
    EXPECT_EQ(scaled.size(), QSize(15, 15));
    EXPECT_EQ(scaled.devicePixelRatio(), 1.5);
}

// A copy takes over the source's UUID, row id and link fields instead of getting new ones.
// Children are copied in the deep mode, where they are added behind those the target already has.
TEST_F(TreeItemTest, CopyingKeepsIdentityAndCopiesSubtreesOnlyWhenDeep)
{
    ZTreeItem source(nullptr);
    source.rowId = QStringLiteral("entry");
    source.linkKind = 1;
    source.linkFile = QStringLiteral("a.dtg");
    source.cell(1).decoration = picture(8, 8);
    ZTreeItem* child = DtagTest::row(QStringLiteral("child"), &source);
    DtagTest::row(QStringLiteral("grandchild"), child);

    ZTreeItem flat(nullptr);
    flat.copyItemDataFrom(&source, false);
    EXPECT_EQ(flat.fieldUuid, source.fieldUuid);
    EXPECT_EQ(flat.rowId, QStringLiteral("entry"));
    EXPECT_EQ(flat.childCount(), 0);
    // The source's description also lists its descendants. mid(0, 1) keeps just the line for the
    // row itself, which is what a flat copy must match.
    EXPECT_EQ(DtagTest::describeRows({&flat}), DtagTest::describeRows({&source}).mid(0, 1));

    ZTreeItem deep(nullptr);
    DtagTest::row(QStringLiteral("kept"), &deep);
    deep.copyItemDataFrom(&source, true);
    ASSERT_EQ(deep.childCount(), 2);
    EXPECT_EQ(deep.child(0)->cell(0).text, QStringLiteral("kept"));
    EXPECT_EQ(DtagTest::describeRows({deep.child(1)}), DtagTest::describeRows({child}));
    // Each copied level must point to its new parent. A link left pointing into the source tree
    // would dangle once the source is destroyed.
    EXPECT_EQ(deep.child(1)->parentItem(), &deep);
    EXPECT_EQ(deep.child(1)->child(0)->parentItem(), deep.child(1));
}

// A row deletes its children when it is destroyed. After detachChildren it no longer knows them
// and their parent pointer is null, so the caller owns them and has to delete them, as the last
// line does.
TEST_F(TreeItemTest, DetachedChildrenSurviveTheirFormerParent)
{
    ZTreeItem* kept = nullptr;
    {
        ZTreeItem parent(nullptr);
        kept = DtagTest::row(QStringLiteral("child"), &parent);
        parent.detachChildren();
        EXPECT_EQ(parent.childCount(), 0);
        EXPECT_EQ(kept->parentItem(), nullptr);
    }
    EXPECT_EQ(kept->cell(0).text, QStringLiteral("child"));
    delete kept;
}

// A stored value is either bare or a list with the value first and its pictures after it.
// datatagPlainValue takes the first element, passes a bare value through and returns an invalid
// variant for an empty list.
TEST(StoredValues, PlainValueAndStrings)
{
    EXPECT_FALSE(datatagPlainValue(QVariantList()).isValid());
    EXPECT_EQ(datatagPlainValue(QVariantList{QStringLiteral("t"), picture(2, 2), picture(1, 1)}).toString(),
        QStringLiteral("t"));
    EXPECT_EQ(datatagPlainValue(QStringLiteral("bare")).toString(), QStringLiteral("bare"));
    EXPECT_TRUE(datatagValueStrings(QVariant()).isEmpty());
    EXPECT_EQ(datatagValueStrings(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
        (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(datatagValueStrings(QVariantList{12}), QStringList{QStringLiteral("12")});
}

// A web value is a name and a URL. If one side is blank, the other fills both, so a pair made this
// way has two equal halves when just one was known.
TEST(StoredValues, WebPairsAndTheirText)
{
    EXPECT_EQ(
        fillWebPair(QStringLiteral(" "), QStringLiteral("u")), (QStringList{QStringLiteral("u"), QStringLiteral("u")}));
    EXPECT_EQ(fillWebPair(QStringLiteral("n"), QString()), (QStringList{QStringLiteral("n"), QStringLiteral("n")}));
    EXPECT_EQ(webValuePair(QStringLiteral("only name")),
        (QStringList{QStringLiteral("only name"), QStringLiteral("only name")}));
    EXPECT_EQ(
        webValueUrl(QStringList{QStringLiteral("n"), QStringLiteral(" https://x ")}), QStringLiteral("https://x"));

    // Name and URL are joined by a dash when they differ. Equal halves, which is what a filled
    // pair looks like, are written once, a blank half is left out, and two blank halves give an
    // empty string.
    const QStringList home{QStringLiteral("Home"), QStringLiteral("https://example.org")};
    EXPECT_EQ(datatagValueText(home), QStringLiteral("Home \u2014 https://example.org"));
    EXPECT_EQ(datatagValueText(QVariantList{QVariant(home), picture(2, 2)}),
        QStringLiteral("Home \u2014 https://example.org"));
    EXPECT_EQ(datatagValueText(QStringList{QStringLiteral("x"), QStringLiteral("x")}), QStringLiteral("x"));
    EXPECT_EQ(datatagValueText(QStringList{QStringLiteral("x"), QString()}), QStringLiteral("x"));
    EXPECT_EQ(datatagValueText(QStringList{QStringLiteral(" "), QStringLiteral("  ")}), QString());
    EXPECT_EQ(datatagValueText(3.5), QStringLiteral("3.5"));
}

// The order is original, shown, small. It is the order in which insertItemData expects the
// pictures after the text, so the list can follow a value directly.
TEST(StoredValues, DecorationsOfACell)
{
    ZTreeItem row(nullptr);
    row.cell(1).originalImage = picture(40, 40);
    row.cell(1).decoration = picture(20, 20);
    const QVariantList pictures = treeItemDecorations(&row, 1);
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(pictures[0].value<QPixmap>().size(), QSize(40, 40));
    EXPECT_EQ(pictures[1].value<QPixmap>().size(), QSize(20, 20));
    // A missing picture still takes its place as a null QPixmap. Dropping it would shift the
    // positions by which readers find the others.
    EXPECT_EQ(pictures[2].typeId(), QMetaType::QPixmap);
    EXPECT_TRUE(pictures[2].value<QPixmap>().isNull());
}
