/*
 * Checks which signals ZRibbonSidebar sends and what its width and height boxes hold after each
 * action. A set of signal spies attached to one sidebar turns everything it emitted into a single
 * string, so a test can compare the full result and notice a signal too many. A table covers
 * clicks, direct value changes and the setters that a caller uses, and separate tests look at
 * signal arguments, enabled states and loading a file. Loading runs against a scripted prompt that
 * must exist before the button is clicked.
 */
#include "EditorsTestSupport.h"
#include "ZPictureReader.h"
#include "ZRibbonSidebar.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

// Records from construction on, so it must be created after the sidebar and before the action
// under test.
struct Spies
{
    explicit Spies(ZRibbonSidebar* s)
        : change(s, &ZRibbonSidebar::changeImage)
        , clear(s, &ZRibbonSidebar::clearImage)
        , size(s, &ZRibbonSidebar::changeImageSize)
        , width(s, &ZRibbonSidebar::imageWidthSpinboxChanged)
        , height(s, &ZRibbonSidebar::imageHeightSpinboxChanged)
        , reset(s, &ZRibbonSidebar::resetSize)
        , keep(s, &ZRibbonSidebar::keepInMemoryChanged)
    { }
    // Names come grouped by signal in the fixed order below, not in the order of emission. A
    // signal sent twice appears twice, as in "width,width", and no signal at all gives an empty
    // string.
    QString emitted() const
    {
        QStringList names;
        auto add = [&](const QSignalSpy& spy, const char* name) {
            for (int i = 0; i < spy.count(); ++i)
                names << QLatin1String(name);
        };
        add(change, "changeImage");
        add(clear, "clearImage");
        add(size, "changeImageSize");
        add(width, "width");
        add(height, "height");
        add(reset, "resetSize");
        add(keep, "keepInMemory");
        return names.join(QLatin1Char(','));
    }
    QSignalSpy change, clear, size, width, height, reset, keep;
};

TEST(RibbonSidebar, StartsWith150SquareLockedAndKeepInMemoryHidden)
{
    ZRibbonSidebar sidebar;
    // Without this, isVisible() would be false for every child, and the check that the box starts
    // hidden would prove nothing.
    sidebar.show();
    EXPECT_EQ(sidebar.widthSpinBox->value(), 150);
    EXPECT_EQ(sidebar.heightSpinBox->value(), 150);
    EXPECT_TRUE(sidebar.aspectRatioMode());
    EXPECT_FALSE(sidebar.keepInMemoryBox->isVisible());
    EXPECT_EQ(sidebar.loadButton->property("iconName").toString(), QStringLiteral("folder_open"));
    EXPECT_EQ(sidebar.clearButton->property("iconName").toString(), QStringLiteral("close"));
    sidebar.setKeepInMemoryVisible(true);
    EXPECT_TRUE(sidebar.keepInMemoryBox->isVisible());
}

// One action with its complete outcome. Both sizes are given even when one should stay at its
// starting 150, so an unwanted change of the other box is caught too.
struct SidebarCase
{
    const char* name;
    std::function<void(ZRibbonSidebar&)> act;
    const char* emitted;
    int width;
    int height;
};

class RibbonSidebarSignals : public ::testing::TestWithParam<SidebarCase>
{
};

TEST_P(RibbonSidebarSignals, EmitsExactlyWhatTheUserAsked)
{
    const SidebarCase& c = GetParam();
    ZRibbonSidebar sidebar;
    Spies spies(&sidebar);
    c.act(sidebar);
    EXPECT_EQ(spies.emitted(), QLatin1String(c.emitted));
    EXPECT_EQ(sidebar.widthSpinBox->value(), c.width);
    EXPECT_EQ(sidebar.heightSpinBox->value(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Table, RibbonSidebarSignals,
    ::testing::Values(SidebarCase{"clear", [](ZRibbonSidebar& s) { s.clearButton->click(); }, "clearImage", 150, 150},
        SidebarCase{"reset", [](ZRibbonSidebar& s) { s.resetButton->click(); }, "resetSize", 150, 150},
        SidebarCase{"apply", [](ZRibbonSidebar& s) { s.applyButton->click(); }, "changeImageSize", 150, 150},
        SidebarCase{"userWidth", [](ZRibbonSidebar& s) { s.widthSpinBox->setValue(300); }, "width", 300, 150},
        SidebarCase{"userHeight", [](ZRibbonSidebar& s) { s.heightSpinBox->setValue(90); }, "height", 150, 90},
        SidebarCase{"linkedWidth", [](ZRibbonSidebar& s) { s.setWidthSpinbox(400, 2.0); }, "", 400, 200},
        SidebarCase{"linkedHeight", [](ZRibbonSidebar& s) { s.setHeightSpinbox(100, 1.5); }, "", 150, 100},
        SidebarCase{"unlockedWidth",
            [](ZRibbonSidebar& s) {
                // The lock must be off before the width is set; with it on, the same call would
                // move the height to 200, as in linkedWidth.
                s.setAspectRatioMode(false);
                s.setWidthSpinbox(400, 2.0);
            },
            "", 400, 150},
        SidebarCase{"zeroRatio", [](ZRibbonSidebar& s) { s.setWidthSpinbox(400, 0.0); }, "", 400, 150},
        SidebarCase{
            "statusWritesSize", [](ZRibbonSidebar& s) { s.updateImageStatus(false, QSize(800, 600)); }, "", 800, 600},
        SidebarCase{"statusZeroWidthKeepsValues", [](ZRibbonSidebar& s) { s.updateImageStatus(false, QSize(0, 600)); },
            "", 150, 150},
        SidebarCase{"beyondRange", [](ZRibbonSidebar& s) { s.widthSpinBox->setValue(12000); }, "width", 9999, 150},
        SidebarCase{"zeroRefused", [](ZRibbonSidebar& s) { s.heightSpinBox->setValue(0); }, "height", 150, 1},
        SidebarCase{"keepInMemory", [](ZRibbonSidebar& s) { s.setKeepInMemory(true); }, "keepInMemory", 150, 150},
        SidebarCase{"keepInMemorySame", [](ZRibbonSidebar& s) { s.setKeepInMemory(false); }, "", 150, 150},
        SidebarCase{"loadCancelled",
            [](ZRibbonSidebar& s) {
                // A prompt without scripted answers acts as a cancelled dialog. It has to stay
                // alive across the click, so it is created inside the action.
                EditorsTest::ScriptedPrompt prompt;
                s.loadButton->click();
            },
            "", 150, 150}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RibbonSidebar, ApplySendsBothValuesAndTheLock)
{
    ZRibbonSidebar sidebar;
    Spies spies(&sidebar);
    // The ratio of zero sets the width alone although the lock is still on, which leaves 320 by
    // 150 for the signal to carry.
    sidebar.setWidthSpinbox(320, 0);
    sidebar.setAspectRatioMode(false);
    sidebar.applyButton->click();
    ASSERT_EQ(spies.size.count(), 1);
    // The arguments are width, height and the state of the lock, in that order.
    EXPECT_EQ(spies.size.at(0), (QVariantList{320, 150, false}));
}

TEST(RibbonSidebar, StatusDisablesEverythingButLoad)
{
    ZRibbonSidebar sidebar;
    // True stands for no picture: there is nothing to resize or clear, and loading is the one
    // action left. The call with false and a size below has to enable the controls again.
    sidebar.updateImageStatus(true);
    // The casts give the list a single element type, since the compiler can't deduce one from
    // pointers to different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(sidebar.widthSpinBox), static_cast<QWidget*>(sidebar.heightSpinBox),
             static_cast<QWidget*>(sidebar.lockRatio), static_cast<QWidget*>(sidebar.applyButton),
             static_cast<QWidget*>(sidebar.resetButton), static_cast<QWidget*>(sidebar.clearButton)})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(sidebar.loadButton->isEnabled());
    sidebar.updateImageStatus(false, QSize(800, 600));
    EXPECT_TRUE(sidebar.clearButton->isEnabled());
    EXPECT_TRUE(sidebar.widthSpinBox->isEnabled());
}

TEST(RibbonSidebar, LoadsAPictureFileAsAPixmap)
{
    EditorsTest::ScriptedPrompt prompt;
    prompt->fileAnswers = {{EditorsTest::pictureFile(96, 64)}};
    ZRibbonSidebar sidebar;
    Spies spies(&sidebar);
    // The counter belongs to the calling thread. Taken just before the click, it must be unchanged
    // afterwards, which shows that the decoding ran on another thread.
    const int readsHere = ZPictureReader::readsOnThisThread();
    sidebar.loadButton->click();
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the picture was decoded on the window's thread";
    // Checked right after the click without running an event loop, so the click must not return
    // before the picture has been delivered.
    ASSERT_EQ(spies.change.count(), 1);
    const QPixmap pixmap = spies.change.at(0).at(0).value<QPixmap>();
    EXPECT_EQ(pixmap.size(), QSize(96, 64));
    EXPECT_EQ(prompt->fileRequests.at(0).caption, QStringLiteral("Select Image"));
    EXPECT_EQ(prompt->fileRequests.at(0).filter, QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST(RibbonSidebar, TruncatedPictureWarnsWithTheReasonAndEmitsNothing)
{
    const QString good = EditorsTest::pictureFile(200, 100);
    QByteArray bytes = ZTest::readAll(good);
    const QString cut = ZTest::scratchDir() + QStringLiteral("/cut.png");
    // Keeps the first half of a valid file, so the picture starts properly and then breaks off.
    ZTest::writeAll(cut, bytes.left(bytes.size() / 2));
    EditorsTest::ScriptedPrompt prompt;
    prompt->fileAnswers = {{cut}};
    ZRibbonSidebar sidebar;
    Spies spies(&sidebar);
    sidebar.loadButton->click();
    EXPECT_EQ(spies.emitted(), QString());
    // Exactly one message must appear; the assertion also guards the at(0) calls that follow.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Image Load Failed"));
    EXPECT_TRUE(
        prompt->asked.at(0).text.startsWith(QStringLiteral("Could not load the image:\n") + cut + "\n\nReason: "));
    // The start of the text is fixed up to "Reason: " and the wording after it is left open. This
    // check rejects a message whose reason is an empty line.
    EXPECT_FALSE(prompt->asked.at(0).text.contains(QStringLiteral("Reason: \n")));
}

} // namespace
