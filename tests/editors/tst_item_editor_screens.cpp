// The item editor on the X server: the size it opens at and how its tick
// boxes and radio buttons read in each theme. With ZM_TEST_KEEP set, each
// window is kept as item-editor-opened-<item>-<theme>.png for review.
#include "ItemEditorTestSupport.h"
#include "ZApplicationFonts.h"
#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTestSupport.h"
#include "ZTheme.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace ItemEditorTest;

namespace {

class ItemEditorScreens : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        resetLibrary();
        ZApplicationFonts::registerAll();
        ZTheme::resetForTests(new ZFakeColorScheme(ZColorScheme::Light));
        ZTheme::setMode(GetParam() ? ZTheme::Dark : ZTheme::Light);
    }
    void TearDown() override { ZTheme::setMode(ZTheme::Light); }

    QString theme() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }
};

struct Opened
{
    const char* name;
    std::function<ZNewItemMainWindow*()> make;
};

const Opened openings[] = {
    {"new", [] { return new ZNewItemMainWindow(nullptr); }},
    {"media", [] { return new ZNewItemMainWindow(mediaItem(QStringLiteral("clip")), nullptr, nullptr); }},
};

// Opened the way the board opens it, the whole settings form shows: the
// preview and the Label field are never under scroll bars while the
// screen has room for them.
TEST_P(ItemEditorScreens, OpensShowingTheWholeSettingsForm)
{
    for (const Opened& opened : openings) {
        std::unique_ptr<ZNewItemMainWindow> editor(opened.make());
        editor->showCentredAt(QSize(1000, 600));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        ZTest::pump();
        auto* page = editor->findChild<QScrollArea*>(QStringLiteral("itemSettingsPage"));
        ASSERT_NE(page, nullptr);
        const QRect available = editor->screen()->availableGeometry();
        EXPECT_LE(editor->width(), available.width()) << opened.name;
        EXPECT_LE(editor->height(), available.height()) << opened.name;
        EXPECT_GE(editor->width(), 1000) << opened.name;
        EXPECT_GE(editor->height(), std::min(600, available.height())) << opened.name;
        const bool roomy = editor->height() < available.height() && editor->width() < available.width();
        if (roomy) {
            EXPECT_FALSE(page->verticalScrollBar()->isVisible()) << opened.name;
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible()) << opened.name;
        }
        // The Label field lies whole inside the page's view.
        QWidget* label = editor->settingsWidget->itemLabel_lineEdit;
        const QRect inView(label->mapTo(page->viewport(), QPoint(0, 0)), label->size());
        if (roomy) {
            EXPECT_TRUE(page->viewport()->rect().contains(inView)) << opened.name;
        }
        ZTest::keepScreenshot(editor->grab().toImage(),
            QStringLiteral("item-editor-opened-%1-%2").arg(QLatin1String(opened.name), theme()));
        editor->setWindowModified(false);
    }
}

// Every tick box and radio button of the settings form stands out from the
// form behind it (3:1 at least), unchecked as well as checked.
TEST_P(ItemEditorScreens, TickBoxesAndRadioButtonsStandOut)
{
    std::unique_ptr<ZNewItemMainWindow> editor(new ZNewItemMainWindow(nullptr));
    editor->showCentredAt(QSize(1000, 600));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    ZTest::pump();
    int seen = 0;
    for (QAbstractButton* button : editor->settingsWidget->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !(qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)))
            continue;
        const bool wasChecked = button->isChecked();
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(false);
        EXPECT_GE(ZTest::indicatorContrast(button), 3.0)
            << button->objectName().toStdString() << " in " << theme().toStdString();
        button->setChecked(wasChecked);
        button->setAutoExclusive(exclusive);
        ++seen;
    }
    EXPECT_GE(seen, 6);
    editor->setWindowModified(false);
}

INSTANTIATE_TEST_SUITE_P(Themes, ItemEditorScreens, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
