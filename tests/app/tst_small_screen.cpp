// On a 1366 x 768 screen every window and dialog opens wholly inside the
// screen, whatever place or size it asks for, and the item editor's form
// scrolls only downwards where the screen caps its height.
#include "ItemEditorTestSupport.h"

#include "Z3dWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZScreenFit.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

std::string shown(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class SmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZScreenFit::fitEveryWindow();
        ASSERT_EQ(screenArea().size(), QSize(1366, 768)) << "the test runs on its own screen";
    }
};

} // namespace

// A window or dialog asking for a place past the screen's corner, or a size
// larger than the screen, shows inside it; a tool tip places itself.
TEST_F(SmallScreen, EveryWindowAndDialogShowsInsideTheScreen)
{
    struct Case
    {
        const char* what;
        Qt::WindowFlags flags;
        QRect asked;
    };
    const Case cases[] = {
        {"a window past the corner", Qt::Window, QRect(1200, 700, 600, 400)},
        {"a frameless window below the edge", Qt::Window | Qt::FramelessWindowHint, QRect(200, 120, 960, 680)},
        {"a dialog above and left", Qt::Dialog, QRect(-300, -200, 500, 300)},
        {"a dialog taller than the screen", Qt::Dialog, QRect(100, 100, 400, 1200)},
    };
    for (const Case& c : cases) {
        QWidget window(nullptr, c.flags);
        window.setGeometry(c.asked);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
        EXPECT_TRUE(screenArea().contains(window.frameGeometry())) << c.what << ": " << shown(window.frameGeometry());
        // Shown again after the program moved it off: fitted again.
        window.hide();
        window.move(c.asked.topLeft() + QPoint(900, 500));
        window.show();
        EXPECT_TRUE(screenArea().contains(window.frameGeometry())) << c.what << " again";
    }
    QWidget tip(nullptr, Qt::ToolTip);
    tip.setGeometry(1300, 740, 200, 60);
    tip.show();
    EXPECT_FALSE(screenArea().contains(tip.frameGeometry())) << "a tool tip was moved";
}

// The 3D viewer draws its own frame: with nothing stored it opens at
// (200, 120) only where the screen holds it whole, toolbar and all.
TEST_F(SmallScreen, TheThreeDViewerOpensWhollyOnTheScreen)
{
    QSettings(QStringLiteral("Zelmor"), QStringLiteral("Zelmor3d")).clear();
    Z3dWindow viewer;
    EXPECT_TRUE(screenArea().contains(viewer.geometry())) << shown(viewer.geometry());
    EXPECT_EQ(viewer.size(), QSize(960, 680));
    EXPECT_EQ(viewer.x(), 200);
}

// The same while the form grows with each target type's rows.
TEST_F(SmallScreen, EveryTargetTypeScrollsOnlyDownwards)
{
    ItemEditorTest::resetLibrary();
    const QRect area = screenArea();
    std::unique_ptr<ZNewItemMainWindow> editor(new ZNewItemMainWindow(nullptr));
    editor->showCentredAt(QSize(std::min(2 * area.width() / 3, 1000), std::min(2 * area.height() / 3, 600)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    ZTest::pump();
    auto* page = editor->findChild<QScrollArea*>(QStringLiteral("itemSettingsPage"));
    ASSERT_NE(page, nullptr);
    QComboBox* types = editor->settingsWidget->itemTargetType_comboBox;
    for (int i = 0; i < types->count(); ++i) {
        types->setCurrentIndex(i);
        ZTest::pump(60);
        const std::string type = types->itemText(i).toStdString();
        EXPECT_TRUE(area.contains(editor->frameGeometry())) << type << ": " << shown(editor->frameGeometry());
        if (editor->frameGeometry().width() < area.width()) {
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible()) << type << ": " << shown(editor->frameGeometry());
        }
    }
    editor->setWindowModified(false);
}

// Where the screen is too short for the whole form, the window is capped and
// the form scrolls down; the window is widened for that scroll bar, so the
// form never needs a sideways one while the screen has width to spare.
TEST_F(SmallScreen, TheItemEditorScrollsOnlyDownwards)
{
    ItemEditorTest::resetLibrary();
    struct Opened
    {
        const char* name;
        std::function<ZNewItemMainWindow*()> make;
    };
    const Opened openings[] = {
        {"new", [] { return new ZNewItemMainWindow(nullptr); }},
        {"media",
            [] { return new ZNewItemMainWindow(ItemEditorTest::mediaItem(QStringLiteral("clip")), nullptr, nullptr); }},
    };
    const QRect area = screenArea();
    for (const Opened& opened : openings) {
        std::unique_ptr<ZNewItemMainWindow> editor(opened.make());
        // As the board asks: two thirds of the free area, up to 1000 x 600.
        editor->showCentredAt(QSize(std::min(2 * area.width() / 3, 1000), std::min(2 * area.height() / 3, 600)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        ZTest::pump();
        EXPECT_TRUE(area.contains(editor->frameGeometry())) << opened.name << ": " << shown(editor->frameGeometry());
        auto* page = editor->findChild<QScrollArea*>(QStringLiteral("itemSettingsPage"));
        ASSERT_NE(page, nullptr);
        if (editor->frameGeometry().width() < area.width()) {
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible())
                << opened.name << ": " << shown(editor->frameGeometry());
        }
        ZTest::keepScreenshot(
            editor->grab().toImage(), QStringLiteral("item-editor-small-screen-%1").arg(QLatin1String(opened.name)));
        editor->setWindowModified(false);
    }
}
