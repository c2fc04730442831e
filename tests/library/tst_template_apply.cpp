// What an item keeps when a template is applied or defaults are stripped.
#include "ZTemplateApply.h"
#include "tst_items_support.h"

#include <gtest/gtest.h>

#include <QPixmap>

namespace {

using Overrides = ZTemplateApply::Overrides;

// The static keeps one copy for the whole run, so every call returns the same pixels. The 8x8 size
// differs from pictureB's 6x9, so the two pictures can't compare equal, and a result with the
// wrong one fails.
QImage pictureA()
{
    static const QImage image = ItemTest::picture(8, 8);
    return image;
}

QImage pictureB()
{
    static const QImage image = ItemTest::picture(6, 9);
    return image;
}

// [text] or [text, picture].
QVariant value(const QString& text, const QImage& image = QImage())
{
    // A null image adds no second element at all, so value("x") is a list of one and not a text
    // followed by an empty picture.
    QVariantList list{text};
    if (!image.isNull())
        list << image;
    return list;
}

struct FieldCase
{
    // Becomes the last part of the test's name through the generator under the table, so it must
    // be unique and made of characters GoogleTest accepts there, without spaces or dashes.
    const char* name;
    QVariant item;
    QVariant templ;
    QVariant defaultValue;
    // The text flag comes first, then the decoration flag: {true, false} lets the template win for
    // the text alone, {} for neither.
    Overrides overrides;
    // True when the item ends up with nothing of its own for the field. A merge of both sides
    // counts as not inherited.
    bool inherited;
    QVariant expected; // when not inherited
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResolveField : public ::testing::TestWithParam<FieldCase>
{
};

} // namespace

TEST_P(ResolveField, KeepsInheritsOrMergesAsTheOverridesSay)
{
    const FieldCase& c = GetParam();
    bool inherit = !c.inherited; // must be set either way
    const QVariant result = ZTemplateApply::resolveField(c.item, c.templ, c.defaultValue, c.overrides, &inherit);
    EXPECT_EQ(inherit, c.inherited);
    if (c.inherited) {
        // An inherited field comes back as an invalid variant, which is why those rows leave their
        // expected value as {}.
        EXPECT_FALSE(result.isValid());
    } else {
        EXPECT_EQ(result, c.expected);
    }
}

// Columns follow the order of FieldCase: item, template, default, overrides, inherited, expected.
// For example, the item "Alpha" with picture A, the template "Beta" and {true, false} give "Beta"
// with picture A: the text is replaced, but the picture is still the item's, so the field isn't
// inherited. A template equal to the default counts as no offer, so "Alpha" stays even with both
// overrides set.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveField,
    ::testing::Values(
        FieldCase{"OwnTextStaysWithoutOverrides", value("Alpha"), value("Beta"), {}, {}, false, value("Alpha")},
        FieldCase{"OverrideTextInheritsAnUndecoratedItem", value("Alpha"), value("Beta"), {}, {true, false}, true, {}},
        FieldCase{"OverrideTextKeepsTheItemsDecoration", value("Alpha", pictureA()), value("Beta"), {}, {true, false},
            false, value("Beta", pictureA())},
        FieldCase{"TheTemplatesDecorationFillsAnUndecoratedItem", value("Alpha"), value("Beta", pictureB()), {}, {},
            false, value("Alpha", pictureB())},
        FieldCase{"OverrideDecorationReplacesTheItemsPicture", value("Alpha", pictureA()), value("Beta", pictureB()),
            {}, {false, true}, false, value("Alpha", pictureB())},
        FieldCase{"BothOverridesInheritEverything", value("Alpha", pictureA()), value("Beta", pictureB()), {},
            {true, true}, true, {}},
        FieldCase{"AnEmptyItemTextIsInherited", value(""), value("Beta"), {}, {}, true, {}},
        FieldCase{"AnAbsentItemValueIsInherited", QVariant(), value("Beta"), {}, {}, true, {}},
        FieldCase{"ATemplateEqualToTheDefaultOffersNothing", value("Alpha"), value("Paperback"), value("Paperback"),
            {true, true}, false, value("Alpha")},
        FieldCase{
            "AnItemEqualToTheDefaultIsInherited", value("Paperback"), value("Beta"), value("Paperback"), {}, true, {}},
        FieldCase{"ABareTextStaysWithoutOverrideText", QVariant(QStringLiteral("Alpha")), value("Beta"), {}, {}, false,
            QVariant(QStringLiteral("Alpha"))},
        FieldCase{"ABareTextIsInheritedWithOverrideText", QVariant(QStringLiteral("Alpha")), value("Beta"), {},
            {true, false}, true, {}},
        FieldCase{
            "AnEmptyTemplateLeavesTheItem", value("Alpha"), value("  "), {}, {true, true}, false, value("Alpha")}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(TemplateApply, TextAndDecorationTests)
{
    // Surrounding blanks don't count as text: " x " has some, three spaces have none.
    EXPECT_TRUE(ZTemplateApply::hasText(value(" x ")));
    EXPECT_FALSE(ZTemplateApply::hasText(value("   ")));
    EXPECT_FALSE(ZTemplateApply::hasText(QVariant()));
    EXPECT_FALSE(ZTemplateApply::hasText(QVariantList{}));
    // In a value of several parts one filled part is enough, even behind an empty one.
    EXPECT_TRUE(ZTemplateApply::hasText(QVariantList{QStringList{QString(), QStringLiteral("b")}}));
    EXPECT_TRUE(ZTemplateApply::hasText(QVariant(QStringLiteral("bare"))));

    EXPECT_TRUE(ZTemplateApply::hasDecoration(value("x", pictureA())));
    EXPECT_TRUE(ZTemplateApply::hasDecoration(QVariantList{QString(), QPixmap::fromImage(pictureA())}));
    // Null pictures don't count, however many follow the value.
    EXPECT_FALSE(ZTemplateApply::hasDecoration(QVariantList{QString(), QImage(), QPixmap()}));
    // The first element is the value, never a decoration.
    EXPECT_FALSE(ZTemplateApply::hasDecoration(QVariantList{pictureA()}));
    // A picture outside a list has no place after a value, so it is no decoration either.
    EXPECT_FALSE(ZTemplateApply::hasDecoration(QVariant(pictureA())));
}

TEST(TemplateApply, TextPartsCompareElementByElement)
{
    // The two values differ only in their number of parts. A comparison that stopped at the end of
    // the shorter one would find "a" equal to "a" and take them for the same.
    const QVariant two = QVariantList{QStringList{QStringLiteral("a"), QStringLiteral("b")}};
    const QVariant one = QVariantList{QStringList{QStringLiteral("a")}};
    EXPECT_FALSE(ZTemplateApply::matchesDefault(two, one));
    EXPECT_TRUE(ZTemplateApply::matchesDefault(two, two));
    EXPECT_FALSE(ZTemplateApply::isEmptyOrDefault(two, one));
    EXPECT_TRUE(ZTemplateApply::isEmptyOrDefault(two, two));
    // Case matters.
    EXPECT_FALSE(ZTemplateApply::matchesDefault(value("paperback"), value("Paperback")));
}

TEST(TemplateApply, EmptyOrDefaultRules)
{
    // An empty value qualifies whatever the default is; here they differ.
    EXPECT_TRUE(ZTemplateApply::isEmptyOrDefault(value(""), value("x")));
    // Without a default there is nothing to match, so a filled value is never dropped.
    EXPECT_FALSE(ZTemplateApply::isEmptyOrDefault(value("x"), QVariant()));
    // The same text isn't enough: a picture on one side only, first the value's and then the
    // default's, breaks the match.
    EXPECT_FALSE(ZTemplateApply::isEmptyOrDefault(value("x", pictureA()), value("x")));
    EXPECT_FALSE(ZTemplateApply::isEmptyOrDefault(value("x"), value("x", pictureA())));
    // Blanks are trimmed on both sides before comparing, so " x" and "x " are the same.
    EXPECT_TRUE(ZTemplateApply::isEmptyOrDefault(value(" x"), value("x ")));
    // A picture alone is a contribution.
    EXPECT_FALSE(ZTemplateApply::isEmptyOrDefault(value("", pictureA()), QVariant()));
}

TEST(TemplateApply, StrippingDropsUndecoratedDefaultsAndEmptyValues)
{
    const QHash<QString, QVariant> defaults{
        {QStringLiteral("format"), value("Paperback")}, {QStringLiteral("other"), value("Hardcover")}};
    const QHash<QString, QVariant> values{{QStringLiteral("format"), value("  Paperback ")},
        {QStringLiteral("other"), value("Paperback")}, {QStringLiteral("decorated"), value("Paperback", pictureA())},
        {QStringLiteral("empty"), value("")}, {QStringLiteral("nodefault"), value("kept")}};
    // "decorated" gets a default with the same text as its value, so the picture is the only thing
    // that can save it from being stripped.
    QHash<QString, QVariant> decoratedDefaults = defaults;
    decoratedDefaults.insert(QStringLiteral("decorated"), value("Paperback"));
    const auto stripped = ZTemplateApply::stripDefaultValues(values, decoratedDefaults);
    EXPECT_FALSE(stripped.contains(QStringLiteral("format")));
    // "Paperback" is the default of "format" but not of "other", whose default is "Hardcover".
    // Each value has to be compared with the default of its own key.
    EXPECT_EQ(stripped.value(QStringLiteral("other")), value("Paperback"));
    EXPECT_TRUE(stripped.contains(QStringLiteral("decorated")));
    EXPECT_FALSE(stripped.contains(QStringLiteral("empty")));
    EXPECT_EQ(stripped.value(QStringLiteral("nodefault")), value("kept"));
    // Five values go in; "format" and "empty" are dropped, which leaves "other", "decorated" and
    // "nodefault".
    EXPECT_EQ(stripped.size(), 3);
}

TEST(TemplateApply, ResolvingValuesRemovesInheritedFieldsAndKeepsTheItemsOwn)
{
    const QHash<QString, QVariant> item{{QStringLiteral("keep"), value("Alpha")},
        {QStringLiteral("inherit"), value("Alpha")}, {QStringLiteral("merge"), value("Alpha")},
        {QStringLiteral("itemOnly"), value("Mine")}, {QStringLiteral("blank"), value("")}};
    const QHash<QString, QVariant> templ{{QStringLiteral("keep"), value("Beta")},
        {QStringLiteral("inherit"), value("Beta")}, {QStringLiteral("merge"), value("Beta", pictureB())},
        {QStringLiteral("blank"), value("Beta")}, {QStringLiteral("templateOnly"), value("Theirs")},
        {QStringLiteral("nothing"), value("")}};
    // "keep" and "inherit" have the same item and template values, so this entry alone makes them
    // differ. A field without an entry is resolved as if no override were set.
    const QHash<QString, Overrides> overrides{{QStringLiteral("inherit"), {true, false}}};
    const auto result = ZTemplateApply::resolveValues(item, templ, {}, overrides);
    EXPECT_EQ(result.value(QStringLiteral("keep")), value("Alpha"));
    EXPECT_FALSE(result.contains(QStringLiteral("inherit")));
    // A partial merge: the item's text stays and the template fills in the picture the item lacks.
    EXPECT_EQ(result.value(QStringLiteral("merge")), value("Alpha", pictureB()));
    EXPECT_EQ(result.value(QStringLiteral("itemOnly")), value("Mine"));
    EXPECT_FALSE(result.contains(QStringLiteral("blank")));
    // A field that only the template has isn't copied into the result; in the result a missing key
    // means that the value is inherited.
    EXPECT_FALSE(result.contains(QStringLiteral("templateOnly")));
    EXPECT_FALSE(result.contains(QStringLiteral("nothing")));
    // Leaves "keep", "merge" and "itemOnly". The size also catches a stray key that the lines
    // above don't ask about.
    EXPECT_EQ(result.size(), 3);
}
