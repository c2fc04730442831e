// The ribbon on the item settings tab: label formatting, colours and the
// item picture through the decoration sidebar.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <functional>

using namespace ItemEditorTest;

namespace {

// Base of the fixtures in these tests: each test gets an emptied library and its own scripted
// prompt. The parameterised fixtures derive from it to get the same set-up.
class ItemEditorLabel : public ::testing::Test
{
protected:
    void SetUp() override { resetLibrary(); }
    EditorsTest::ScriptedPrompt prompt;
};

// One ribbon control: use triggers it, applied tells from the label alone whether the format has
// arrived.
struct BindingCase
{
    const char* name;
    std::function<void(ZNewItemMainWindow&)> use;
    std::function<bool(const QLabel&)> applied;
    // Alignment before the control is used. A case that would end in this very alignment can name
    // another start, as "bottom" does with top, so that a change can be seen.
    Qt::Alignment start = Qt::AlignRight | Qt::AlignBottom;
};

// Uses WithParamInterface because the base already is a ::testing::Test; TestWithParam would bring
// in that class a second time.
class ItemEditorRibbonBinding : public ItemEditorLabel, public ::testing::WithParamInterface<BindingCase>
{
};

// Each of the twelve ribbon controls formats the label on the item settings
// tab, and only there: on the field tree's tab the label stays as it is.
TEST_P(ItemEditorRibbonBinding, FormatsTheLabelOnTheSettingsTabOnly)
{
    const BindingCase& c = GetParam();
    ZNewItemMainWindow editor(nullptr);
    QLabel* label = editor.settingsWidget->itemLabel_label;
    // A fixed family and size give the size and family cases something to differ from, whatever
    // the desktop's default font is.
    QFont plain = label->font();
    plain.setPointSizeF(11);
    plain.setFamily(QStringLiteral("Serif"));
    label->setFont(plain);
    label->setAlignment(c.start);
    // Read back from the label rather than reusing plain, since setFont resolves the font it is
    // given against the widget's inherited one.
    const QFont fontBefore = label->font();
    const Qt::Alignment alignmentBefore = label->alignment();

    // Leaving the tab and returning makes the editor bind its controls to the label again before
    // they are tried.
    editor.tabWidget->setCurrentIndex(1);
    editor.tabWidget->setCurrentIndex(0);
    editor.tabWidget->setCurrentIndex(0); // binding twice adds nothing
    // Clears the modified mark, so that the check below sees only what the control did.
    editor.setDirtyBaseline(false);
    c.use(editor);
    EXPECT_TRUE(c.applied(*label));
    EXPECT_TRUE(editor.isWindowModified());

    // The format has to be undone first; otherwise the control could apply it again on the other
    // tab and the label would look unchanged.
    label->setFont(fontBefore);
    label->setAlignment(alignmentBefore);
    editor.tabWidget->setCurrentIndex(1);
    c.use(editor);
    EXPECT_EQ(label->font(), fontBefore);
    EXPECT_EQ(label->alignment(), alignmentBefore);
}

// Signals are emitted directly, which runs the connected slots without toggling the action itself
// or needing a real click. The alignment cases compare both axes: "left" turns right and bottom
// into left and bottom, so the vertical part must survive a horizontal change, and the other way
// round.
INSTANTIATE_TEST_SUITE_P(Controls, ItemEditorRibbonBinding,
    ::testing::Values(BindingCase{"bold", [](ZNewItemMainWindow& e) { emit e.boldAction->triggered(true); },
                          [](const QLabel& l) { return l.font().weight() == QFont::Bold; }},
        BindingCase{"italic", [](ZNewItemMainWindow& e) { emit e.italicAction->triggered(true); },
            [](const QLabel& l) { return l.font().italic(); }},
        BindingCase{"underline", [](ZNewItemMainWindow& e) { emit e.underlineAction->triggered(true); },
            [](const QLabel& l) { return l.font().underline(); }},
        BindingCase{"left", [](ZNewItemMainWindow& e) { emit e.leftAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignLeft | Qt::AlignBottom); }},
        BindingCase{"hCenter", [](ZNewItemMainWindow& e) { emit e.hCenterAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignHCenter | Qt::AlignBottom); }},
        BindingCase{"right", [](ZNewItemMainWindow& e) { emit e.rightAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignRight | Qt::AlignBottom); }},
        BindingCase{"justify", [](ZNewItemMainWindow& e) { emit e.justifyAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignJustify | Qt::AlignBottom); }},
        BindingCase{"top", [](ZNewItemMainWindow& e) { emit e.topAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignRight | Qt::AlignTop); }},
        BindingCase{"vCenter", [](ZNewItemMainWindow& e) { emit e.vCenterAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignRight | Qt::AlignVCenter); }},
        BindingCase{"bottom", [](ZNewItemMainWindow& e) { emit e.bottomAction->triggered(); },
            [](const QLabel& l) { return l.alignment() == (Qt::AlignRight | Qt::AlignBottom); },
            Qt::AlignRight | Qt::AlignTop},
        BindingCase{"size",
            [](ZNewItemMainWindow& e) { emit e.fontSize_comboBox->textActivated(QStringLiteral("18.5")); },
            [](const QLabel& l) { return l.font().pointSizeF() == 18.5; }},
        BindingCase{"family",
            [](ZNewItemMainWindow& e) { emit e.fontFamily_comboBox->textActivated(QStringLiteral("Monospace")); },
            [](const QLabel& l) { return l.font().family() == QStringLiteral("Monospace"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemEditorLabel, ASizeThatIsNoPositiveNumberLeavesTheSizeButMarksTheWindow)
{
    ZNewItemMainWindow editor(nullptr);
    QLabel* label = editor.settingsWidget->itemLabel_label;
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    // No number, zero, a negative number and an empty text: each is refused in its own way of not
    // being a positive size.
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-4"), QString()}) {
        // Reset in each round, so that each text has to mark the window by itself.
        editor.setDirtyBaseline(false);
        editor.setFontSize(text);
        EXPECT_EQ(label->font().pointSizeF(), 13) << text.toStdString();
        EXPECT_TRUE(editor.isWindowModified());
    }
}

// A point size put on the label and the text the ribbon's size box must show for it.
struct ShownFormatCase
{
    const char* name;
    double pointSize;
    QString sizeText;
};

class ItemEditorShownFormat : public ItemEditorLabel, public ::testing::WithParamInterface<ShownFormatCase>
{
};

TEST_P(ItemEditorShownFormat, TheRibbonShowsTheLabelsSizeWeightAndAlignment)
{
    const ShownFormatCase& c = GetParam();
    ZNewItemMainWindow editor(nullptr);
    QLabel* label = editor.settingsWidget->itemLabel_label;
    QFont font = label->font();
    font.setPointSizeF(c.pointSize);
    // DemiBold is lighter than Bold, yet the bold action must be ticked, so a comparison with
    // QFont::Bold alone would not do.
    font.setWeight(QFont::DemiBold);
    // A family that is not in the list must leave the family box without a selection instead of on
    // some other font.
    font.setFamily(QStringLiteral("No Such Family Anywhere"));
    label->setFont(font);
    label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    // The label was formatted behind the ribbon's back, so the ribbon is told to read it again.
    editor.updateItemLabelActions();
    EXPECT_EQ(editor.fontSize_comboBox->currentText(), c.sizeText);
    EXPECT_TRUE(editor.boldAction->isChecked());
    EXPECT_FALSE(editor.italicAction->isChecked());
    EXPECT_EQ(editor.fontFamily_comboBox->currentIndex(), -1);
    EXPECT_TRUE(editor.justifyAction->isChecked());
    EXPECT_TRUE(editor.vCenterAction->isChecked());
}

// A whole size is shown without decimals, 12.0 as "12", while 10.5 keeps its fraction.
INSTANTIATE_TEST_SUITE_P(Sizes, ItemEditorShownFormat,
    ::testing::Values(
        ShownFormatCase{"whole", 12.0, QStringLiteral("12")}, ShownFormatCase{"half", 10.5, QStringLiteral("10.5")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemEditorLabel, ColoursPaintTheLabelOnTheSettingsTabAndTheTreeElsewhere)
{
    ZNewItemMainWindow editor(nullptr);
    QLabel* label = editor.settingsWidget->itemLabel_label;
    editor.foregroundColorChange(QColor(10, 20, 30));
    editor.backgroundColorChange(QColor(200, 210, 220));
    // All three groups need the colour, or the label would change its look when the window loses
    // focus or the label is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(label->palette().color(group, label->foregroundRole()), QColor(10, 20, 30));
        EXPECT_EQ(label->palette().color(group, label->backgroundRole()), QColor(200, 210, 220));
    }
    editor.tabWidget->setCurrentIndex(1);
    editor.setDirtyBaseline(false);
    // With the other tab in front the label must keep its earlier colour, but the window still
    // counts as modified.
    editor.foregroundColorChange(QColor(Qt::red));
    EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(10, 20, 30));
    EXPECT_TRUE(editor.isWindowModified());
}

TEST_F(ItemEditorLabel, TheFirstPictureSetsTheItemUpAndClearingKeepsTheTypeRows)
{
    auto item = mediaItem(QStringLiteral("Clip"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    // The editor has to be on screen for the isVisible checks below to mean anything; pumping lets
    // the pending events run first.
    editor.show();
    ZTest::pump();
    ASSERT_TRUE(editor.itemPixmap.isNull());
    editor.changeDecoration(QPixmap::fromImage(solid(QSize(400, 200), Qt::green)));
    EXPECT_EQ(editor.itemPixmap.size(), QSize(400, 200));
    EXPECT_TRUE(editor.imageChanged);
    EXPECT_TRUE(editor.isWindowModified());
    EXPECT_TRUE(editor.settingsWidget->generateImage_pushButton->isVisible());

    // Keep-ratio on: a proposed width gives the height of the preview's proportions.
    editor.ribbonSidebar->setAspectRatioMode(true);
    // The picture is 400 by 200, two to one, so a proposed width of 300 gives a height of 150.
    editor.updateProposedDecorationWidth(300);
    EXPECT_EQ(editor.ribbonSidebar->widthSpinBox->value(), 300);
    EXPECT_EQ(editor.ribbonSidebar->heightSpinBox->value(), 150);

    // On a search tab a clear changes nothing but marks the window.
    editor.tabWidget->setTabVisible(2, true);
    editor.tabWidget->setCurrentIndex(2);
    // The picture change above has already marked the window, so the mark is cleared to see
    // whether clearDecoration sets it.
    editor.setDirtyBaseline(false);
    editor.clearDecoration();
    EXPECT_FALSE(editor.itemPixmap.isNull());
    EXPECT_TRUE(editor.isWindowModified());

    // Back on the settings tab the same call does remove the picture, from the editor and from the
    // preview label. The button for generating one stays, since the item is still a media item.
    editor.tabWidget->setCurrentIndex(0);
    editor.clearDecoration();
    EXPECT_TRUE(editor.itemPixmap.isNull());
    EXPECT_TRUE(editor.settingsWidget->itemImage_label->pixmap().isNull());
    EXPECT_TRUE(editor.settingsWidget->generateImage_pushButton->isVisible());
}

TEST_F(ItemEditorLabel, AResizedFilePictureIsRedrawnAtOnceAndAMediaOneStays)
{
    for (const QString type : {QStringLiteral("File"), QStringLiteral("Media (Audio/Video)")}) {
        // Each type gets its own editor, so neither the picture nor the size of the first round
        // carries over.
        ZNewItemMainWindow editor(nullptr);
        editor.settingsWidget->itemTargetType_comboBox->setCurrentText(type);
        editor.changeDecoration(QPixmap::fromImage(solid(QSize(400, 200), Qt::green)));
        const QSize full = editor.settingsWidget->itemImage_label->pixmap().size();
        editor.changeDecorationSize(40, 40, false);
        const QSize shown = editor.settingsWidget->itemImage_label->pixmap().size();
        if (type == QStringLiteral("File"))
            EXPECT_EQ(shown, full);
        else
            EXPECT_EQ(shown, QSize(40, 40));
        // The new size must not be applied to the stored picture itself, which keeps its 400 by
        // 200 pixels; a later enlargement can then still draw on them.
        EXPECT_EQ(editor.itemPixmap.size(), QSize(400, 200)) << type.toStdString();
    }
}

// A picture's size and the size an item is given for it.
struct FitCase
{
    const char* name;
    QSize picture;
    QSize fit;
};

class ItemEditorPictureFit : public ItemEditorLabel, public ::testing::WithParamInterface<FitCase>
{
};

TEST_P(ItemEditorPictureFit, GivesTheLongEdgeTheDefaultItemSize)
{
    // pictureFit is static and works from the size alone, so no editor is built.
    EXPECT_EQ(ZNewItemMainWindow::pictureFit(GetParam().picture), GetParam().fit);
}

// The long edge becomes 400 and the other follows: 4000 by 3000 gives 3000 * 400 / 4000 = 300, and
// a small 50 by 50 is enlarged. The short edge never falls below 1: 1 by 100000 would give 0.004.
// In "huge", 2000000000 * 400 does not fit a 32-bit int, so the calculation must not be done in
// one. An empty size has no ratio and gives the full square.
INSTANTIATE_TEST_SUITE_P(Sizes, ItemEditorPictureFit,
    ::testing::Values(FitCase{"wide", QSize(4000, 3000), QSize(400, 300)},
        FitCase{"tall", QSize(300, 4000), QSize(30, 400)}, FitCase{"square", QSize(50, 50), QSize(400, 400)},
        FitCase{"sliver", QSize(1, 100000), QSize(1, 400)}, FitCase{"huge", QSize(2000000000, 3), QSize(400, 1)},
        FitCase{"empty", QSize(0, 30), QSize(400, 400)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemEditorLabel, APreviewIsThePictureFitReducedToTheLabel)
{
    ZNewItemMainWindow editor(nullptr);
    // The size used while there is no picture yet.
    EXPECT_EQ(editor.placementPreviewSize(), QSize(200, 200));
    editor.settingsWidget->itemImage_label->resize(200, 200);
    editor.itemPixmap = QPixmap::fromImage(solid(QSize(4000, 3000), Qt::green));
    // Setting itemPixmap directly draws nothing, so the preview is refreshed by hand.
    editor.updatePreviewPixmap();
    EXPECT_EQ(editor.placementPreviewSize(), QSize(400, 300));
    // Two steps: 4000 by 3000 is fitted to 400 by 300, then halved to go into the 200 by 200
    // label, which gives 200 by 150. The placement size stays at the first step.
    EXPECT_EQ(editor.settingsWidget->itemImage_label->pixmap().size(), QSize(200, 150));
}

} // namespace
