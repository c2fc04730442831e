/*
 * Drives ZImageSelectorWidget through its own buttons, line edit and spin boxes and checks the
 * signals it emits and the numbers it then shows. Each row of a table supplies one action; the
 * shared test body attaches its signal spies first, runs the action, then compares counts and spin
 * box values. Files are picked through a scripted prompt, so no row waits for a user. A separate
 * test looks at a newly built form, including the parts it keeps hidden.
 */
#include "EditorsTestSupport.h"
#include "ZImageSelectorWidget.h"
#include "ZPictureReader.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <functional>

namespace {

// One table row: act works the widget, and the numbers are what must hold once act has returned.
// The signal counts cover the whole action, not just its last step.
struct SelectorCase
{
    const char* name;
    std::function<void(ZImageSelectorWidget&, ZScriptedPrompt*)> act;
    int changes;
    int clears;
    // Width and height signals added together, so a row does not tell which of the two spin boxes
    // emitted.
    int sizeSignals;
    // The values left in the two spin boxes, which need not be the picture's own size: the boxes
    // stop at their maximum.
    int width;
    int height;
};

class ImageSelectorSignals : public ::testing::TestWithParam<SelectorCase>
{
};

TEST_P(ImageSelectorSignals, EmitsAndShowsAsTheFormSays)
{
    const SelectorCase& c = GetParam();
    EditorsTest::ScriptedPrompt prompt;
    ZImageSelectorWidget selector;
    // The spies must be attached before act runs, since a QSignalSpy records only what is emitted
    // after its construction.
    QSignalSpy change(&selector, &ZImageSelectorWidget::changeImage);
    QSignalSpy clear(&selector, &ZImageSelectorWidget::clearImage);
    QSignalSpy width(&selector, &ZImageSelectorWidget::imageWidthSpinboxChanged);
    QSignalSpy height(&selector, &ZImageSelectorWidget::imageHeightSpinboxChanged);
    // The read counter is compared with its value from just before the action, so reads made
    // earlier on this thread by other tests do not matter.
    const int readsHere = ZPictureReader::readsOnThisThread();
    c.act(selector, prompt.prompt);
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was decoded on the window's thread";
    // No event loop is run between act and these checks, so the signals and the size must have
    // arrived by the time the click returns.
    EXPECT_EQ(change.count(), c.changes);
    EXPECT_EQ(clear.count(), c.clears);
    EXPECT_EQ(width.count() + height.count(), c.sizeSignals);
    EXPECT_EQ(selector.imageWidth_spinBox->value(), c.width);
    EXPECT_EQ(selector.imageHeight_spinBox->value(), c.height);
}

// The row's name becomes the test name suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ImageSelectorSignals,
    ::testing::Values(SelectorCase{"sameFileTwice",
                          [](ZImageSelectorWidget& s, ZScriptedPrompt* p) {
                              const QString file = EditorsTest::pictureFile(40, 30);
                              // One answer per click, both naming the same file.
                              p->fileAnswers = {{file}, {file}};
                              s.changeImage_pushButton->click();
                              s.changeImage_pushButton->click();
                          },
                          // the second choice passes through the empty text: one clear
                          2, 1, 0, 40, 30},
        SelectorCase{"clearTwice",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                s.clearDecoration_pushButton->click();
                s.clearDecoration_pushButton->click();
            },
            0, 2, 0, 0, 0},
        SelectorCase{"largePictureClamps",
            [](ZImageSelectorWidget& s, ZScriptedPrompt* p) {
                // Both edges are above the spin box maximum of 1080 and each is cut by itself:
                // 2000 by 1500 shows as 1080 by 1080, not in the picture's proportions. Filling
                // the boxes emits no size signal.
                p->fileAnswers = {{EditorsTest::pictureFile(2000, 1500)}};
                s.changeImage_pushButton->click();
            },
            1, 0, 0, 1080, 1080},
        SelectorCase{"cancelled", [](ZImageSelectorWidget& s, ZScriptedPrompt*) { s.changeImage_pushButton->click(); },
            0, 0, 0, 0, 0},
        SelectorCase{"unreadableFile",
            [](ZImageSelectorWidget& s, ZScriptedPrompt* p) {
                const QString bad = ZTest::scratchDir() + QStringLiteral("/bad.png");
                // The name ends in .png but the content is plain text, so the file has to be
                // refused for what it holds. The refusal shows one message and emits nothing.
                ZTest::writeAll(bad, "not a picture");
                p->fileAnswers = {{bad}};
                s.changeImage_pushButton->click();
                EXPECT_EQ(p->asked.size(), 1);
                EXPECT_EQ(
                    p->asked.value(0).text, QStringLiteral("The Image Could Not Be Loaded (Invalid Filename/Format)"));
            },
            0, 0, 0, 0, 0},
        SelectorCase{"clearWord",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                // This edit accounts for the row's single size signal; the 5 is back to 0 at the
                // end without a second one.
                s.imageWidth_spinBox->setValue(5);
                s.changeImage_lineEdit->setText(QStringLiteral("clear"));
            },
            1, 0, 1, 0, 0},
        SelectorCase{"statusDisabledZero",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                s.updateImageStatus(false, QSize(50, 60));
                // After true, applying a size is disabled while resetting stays possible.
                s.updateImageStatus(true, QSize(0, 0));
                EXPECT_FALSE(s.applySize_pushButton->isEnabled());
                EXPECT_TRUE(s.resetSize_pushButton->isEnabled());
            },
            0, 0, 0, 0, 0},
        SelectorCase{"statusKeepsValues",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                s.updateImageStatus(true, QSize(50, 60));
                // Called without a size, the update leaves 50 and 60 standing and enables applying
                // again.
                s.updateImageStatus(false);
                EXPECT_TRUE(s.applySize_pushButton->isEnabled());
            },
            0, 0, 0, 50, 60},
        SelectorCase{"linkedHeight",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                s.updateImageStatus(false, QSize(10, 10));
                // The width and ratio passed in set the other box: 300 / 1.5 gives a height of
                // 200, while the width stays at 10.
                s.setWidthSpinbox(300, 1.5);
            },
            0, 0, 0, 10, 200},
        SelectorCase{"unlockedNothing",
            [](ZImageSelectorWidget& s, ZScriptedPrompt*) {
                // With the ratio box unticked neither call may touch a spin box, so both remain 0.
                s.aspectRatio_checkBox->setChecked(false);
                s.setWidthSpinbox(300, 1.5);
                s.setHeightSpinbox(300, 1.5);
            },
            0, 0, 0, 0, 0},
        SelectorCase{"userWidth", [](ZImageSelectorWidget& s, ZScriptedPrompt*) { s.imageWidth_spinBox->setValue(7); },
            0, 0, 1, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageSelector, BuildsTheFormWithHiddenPathAndRotate)
{
    ZImageSelectorWidget selector;
    // A child of a window that is not shown reports itself invisible, so without this call the two
    // hidden checks below would pass for any widget.
    selector.show();
    EXPECT_EQ(selector.objectName(), QStringLiteral("ZImageSelectorWidget"));
    EXPECT_FALSE(selector.changeImage_lineEdit->isVisible());
    EXPECT_FALSE(selector.rotate_pushButton->isVisible());
    EXPECT_TRUE(selector.aspectRatio_checkBox->isChecked());
    EXPECT_EQ(selector.imageWidth_spinBox->maximum(), 1080);
    EXPECT_FALSE(selector.changeImage_pushButton->icon().isNull());
    QSignalSpy size(&selector, &ZImageSelectorWidget::changeImageSize);
    QSignalSpy rotate(&selector, &ZImageSelectorWidget::rotateImage);
    QSignalSpy reset(&selector, &ZImageSelectorWidget::resetSize);
    selector.applySize_pushButton->click();
    // A hidden button still reacts to click() as long as it is enabled, so the signal can be
    // tested although the user cannot see the button.
    selector.rotate_pushButton->click();
    selector.resetSize_pushButton->click();
    // An assertion that ends the test, because at(0) below needs a recorded signal.
    ASSERT_EQ(size.count(), 1);
    EXPECT_EQ(size.at(0), (QVariantList{0, 0, true}));
    EXPECT_EQ(rotate.count(), 1);
    EXPECT_EQ(reset.count(), 1);
}

} // namespace
