// The item editor after Generate on an image file, shown on the X server in
// the light and the dark theme. With ZM_TEST_KEEP set, each window is kept
// as item-editor-generated-<theme>.png for review.
#include "ItemPictureFixture.h"
#include "ZApplicationFonts.h"
#include "ZColorSchemeSource.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QLabel>
#include <QTabWidget>

using namespace ItemPictureTest;
using namespace PictureTest;

namespace {

class ItemPictureScreens : public PictureFixture
{
};

void settle()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(ItemPictureScreens, TheGeneratedPictureShowsInThePreviewInBothThemes)
{
    ZApplicationFonts::registerAll();
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    writeFile(dataFolder(), QStringLiteral("harbour.png"), encoded(sample(640, 480), "png"));
    for (const bool dark : {false, true}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto editor = editorOn(QStringLiteral("File"), QStringLiteral("harbour.png"));
        editor->resize(1000, 700);
        editor->show();
        settle();
        editor->generateImage();
        editor->finishPictureRead();
        settle();
        ASSERT_EQ(editor->itemPixmap.size(), QSize(640, 480));

        QLabel* preview = editor->settingsWidget->itemImage_label;
        const QImage shown = preview->grab().toImage();
        // The picture's two colours are on screen in the preview.
        bool red = false;
        bool blue = false;
        for (int y = 0; y < shown.height(); y += 4) {
            for (int x = 0; x < shown.width(); x += 4) {
                const QColor colour = shown.pixelColor(x, y);
                red |= EditorsTest::near(colour, Qt::red, 8);
                blue |= EditorsTest::near(colour, Qt::blue, 8);
            }
        }
        EXPECT_TRUE(red) << theme.toStdString();
        EXPECT_TRUE(blue) << theme.toStdString();

        ZTest::keepScreenshot(editor->grab().toImage(), QStringLiteral("item-editor-generated-") + theme);
        editor->setWindowModified(false);
    }
}

} // namespace
