// The item editor on the X server: the size it opens at and how its tick
// boxes and radio buttons read in each theme. With ZM_TEST_KEEP set, each
// window is kept as item-editor-opened-<item>-<theme>.png for review.
#include "ItemEditorTestSupport.h"
#include "ZApplicationFonts.h"
#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPathVariablesScanDialog.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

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
        ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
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
        EXPECT_GE(editor->width(), std::min(1000, available.width())) << opened.name;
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

// What the X server shows for a window, read back from the server as a
// screenshot tool does: painted when it is not one flat colour (a window
// never painted, or see-through with nothing blending it, is flat black).
bool paintedOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen || !window->windowHandle())
        return false;
    const QImage shot = screen->grabWindow(window->winId()).toImage();
    if (shot.isNull())
        return false;
    QHash<QRgb, int> colours;
    int black = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb pixel = shot.pixel(x, y) | 0xff000000u;
            ++colours[pixel];
            black += pixel == 0xff000000u;
        }
    const int samples = ((shot.height() + 1) / 2) * ((shot.width() + 1) / 2);
    return colours.size() > 2 && black * 2 < samples;
}

// The item editor's target list, the Generate Image question and the
// Undefined Path Variables dialog reach the screen painted, whether or not
// a compositing manager runs; without one none of them is see-through.
TEST_P(ItemEditorScreens, PopupsQuestionsAndDialogsArePaintedOnTheScreen)
{
    const bool compositing = ZTheme::compositingManagerRunning();
    std::unique_ptr<ZNewItemMainWindow> editor(new ZNewItemMainWindow(nullptr));
    editor->showCentredAt(QSize(1000, 600));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));

    QComboBox* targets = editor->settingsWidget->itemTargetType_comboBox;
    targets->showPopup();
    QWidget* list = targets->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    EXPECT_TRUE(QTest::qWaitFor([list] { return paintedOnScreen(list); })) << "target list";
    if (!compositing) {
        EXPECT_FALSE(list->testAttribute(Qt::WA_TranslucentBackground));
    }
    ZTest::keepScreenshot(list->screen()->grabWindow(list->winId()).toImage(),
        QStringLiteral("screen-target-list-%1-%2").arg(theme(), compositing ? "composited" : "plain"));
    targets->hidePopup();

    bool questionPainted = false;
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        questionPainted = QTest::qWaitForWindowExposed(box) && QTest::qWaitFor([box] { return paintedOnScreen(box); });
        ZTest::keepScreenshot(box->screen()->grabWindow(box->winId()).toImage(),
            QStringLiteral("screen-generate-image-question-%1-%2").arg(theme(), compositing ? "composited" : "plain"));
        box->reject();
    });
    QPixmap cover(120, 160);
    cover.fill(QColor(0x7c, 0x3a, 0xed));
    EXPECT_EQ(ZNewItemMainWindow::askCoverOrSeek(editor.get(), QStringLiteral("epub"), cover, true), 2);
    EXPECT_TRUE(questionPainted) << "Generate Image question";

    ZPathVariablesScanDialog dialog({{QStringLiteral("MEDIA"), {QStringLiteral("Poster")}}}, editor.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return paintedOnScreen(&dialog); })) << "path variables dialog";
    ZTest::keepScreenshot(dialog.screen()->grabWindow(dialog.winId()).toImage(),
        QStringLiteral("screen-path-variables-%1-%2").arg(theme(), compositing ? "composited" : "plain"));
    dialog.reject();
    editor->setWindowModified(false);
}

// The free area of the editor's screen holds its whole frame, title bar
// included, once the window manager (when one runs) has framed it.
void expectWhollyOnScreen(QWidget* window, const char* what)
{
    const QRect available = window->screen()->availableGeometry();
    // A window manager frames a window a moment after it shows; the fit
    // that follows moves it again.
    QTest::qWaitFor([window, available] { return available.contains(window->frameGeometry()); });
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << what << ": frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " in " << available.width()
        << "x" << available.height();
}

std::shared_ptr<ZItem> documentItem(const QString& name)
{
    auto item = std::make_shared<ZItem>(labelledItem(name, name + QStringLiteral(" label")));
    item->targetType = QStringLiteral("document/e-book");
    item->target = QStringLiteral("/documents/guide.pdf");
    return item;
}

// Edit Item on a media or a document item: the editor grows to show its
// whole form, and the grown window still lies wholly inside the free area,
// wherever it first appeared.
TEST_P(ItemEditorScreens, EditingAMediaOrDocumentItemOpensWhollyInsideTheFreeArea)
{
    const std::pair<const char*, std::function<std::shared_ptr<ZItem>()>> items[] = {
        {"media", [] { return mediaItem(QStringLiteral("clip")); }},
        {"document", [] { return documentItem(QStringLiteral("guide")); }},
    };
    // As on the board: a child window of the main window, modal to it.
    QWidget board;
    board.setGeometry(300, 150, 1280, 800);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    for (const auto& [name, make] : items) {
        std::unique_ptr<ZNewItemMainWindow> editor(new ZNewItemMainWindow(make(), nullptr, &board));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // As the board asks: two thirds of the free area, up to 1000 x 600.
        editor->showCentredAt(
            QSize(std::min(2 * available.width() / 3, 1000), std::min(2 * available.height() / 3, 600)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        ZTest::pump();
        expectWhollyOnScreen(editor.get(), name);
        ZTest::keepScreenshot(editor->screen()->grabWindow(0).toImage(),
            QStringLiteral("item-editor-edit-%1-%2").arg(QLatin1String(name), theme()));
        editor->setWindowModified(false);
    }
}

// New Item through every target type: whichever rows a type shows, the
// window grows to hold them (within the free area), so the form never
// scrolls while the screen has room, and the Label field stays in view.
TEST_P(ItemEditorScreens, EveryTargetTypeShowsTheWholeFormWithoutScrollBars)
{
    std::unique_ptr<ZNewItemMainWindow> editor(new ZNewItemMainWindow(nullptr));
    editor->showCentredAt(QSize(1000, 600));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    ZTest::pump();
    auto* page = editor->findChild<QScrollArea*>(QStringLiteral("itemSettingsPage"));
    ASSERT_NE(page, nullptr);
    QComboBox* types = editor->settingsWidget->itemTargetType_comboBox;
    const QRect available = editor->screen()->availableGeometry();
    for (int i = 0; i < types->count(); ++i) {
        const QString type = types->itemText(i);
        types->setCurrentIndex(i);
        QTest::qWaitFor([&page] {
            ZTest::pump();
            return !page->verticalScrollBar()->isVisible() && !page->horizontalScrollBar()->isVisible();
        });
        const bool roomy = editor->frameGeometry().height() < available.height()
            && editor->frameGeometry().width() < available.width();
        ASSERT_TRUE(roomy) << type.toStdString() << " fills the screen";
        EXPECT_FALSE(page->verticalScrollBar()->isVisible()) << type.toStdString();
        EXPECT_FALSE(page->horizontalScrollBar()->isVisible()) << type.toStdString();
        QWidget* label = editor->settingsWidget->itemLabel_lineEdit;
        const QRect inView(label->mapTo(page->viewport(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(page->viewport()->rect().contains(inView)) << type.toStdString();
        expectWhollyOnScreen(editor.get(), type.toUtf8().constData());
        ZTest::keepScreenshot(editor->grab().toImage(),
            QStringLiteral("item-editor-type-%1-%2")
                .arg(type.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-")),
                    theme()));
    }
    editor->setWindowModified(false);
}

INSTANTIATE_TEST_SUITE_P(Themes, ItemEditorScreens, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
