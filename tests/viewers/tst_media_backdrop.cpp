// The control strip over a white picture in both media hosts: the white
// time text and icons still read, because the strip paints a dark
// translucent backdrop.
#include "ZInlineMediaWidget.h"
#include "ZPlayerControls.h"
#include "ZPlayerWindow.h"
#include "ZTestSupport.h"
#include "ZVideoView.h"

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The contrast of white text on `colour`.
double whiteContrast(QColor colour)
{
    return 1.05 / (luminance(colour) + 0.05);
}

struct Host
{
    const char* name;
    std::function<std::unique_ptr<QWidget>(ZVideoView**)> make;
};

std::unique_ptr<QWidget> makeWindow(ZVideoView** view)
{
    auto window = std::make_unique<ZPlayerWindow>();
    *view = window->videoView();
    return window;
}

std::unique_ptr<QWidget> makeInline(ZVideoView** view)
{
    auto widget = std::make_unique<ZInlineMediaWidget>(
        ZTest::scratchDir() + QStringLiteral("/none.mp4"), QHash<QString, QVariant>(), QPixmap());
    *view = widget->videoView();
    return widget;
}

class MediaBackdrop : public ::testing::TestWithParam<Host>
{
};

// Where `widget`, a child of the bar, shows in the view's grab.
QRect inView(ZVideoView* view, ZPlayerControls* controls, QWidget* widget)
{
    const QRect inBar(widget->mapTo(controls, QPoint(0, 0)), widget->size());
    return view->mapFromScene(view->controlsProxy()->mapToScene(QRectF(inBar))).boundingRect();
}

} // namespace

TEST_P(MediaBackdrop, KeepsWhiteTextReadableOnAWhitePicture)
{
    ZVideoView* view = nullptr;
    const std::unique_ptr<QWidget> host = GetParam().make(&view);
    host->resize(640, 360);
    host->show();
    ZTest::pump();
    QPixmap white(view->size());
    white.fill(Qt::white);
    view->setAlbumArt(white);
    view->showAlbumArt(true);
    view->fadeTimer()->stop();
    view->hideTimer()->stop();
    view->controlsProxy()->setOpacity(1.0);
    auto* controls = qobject_cast<ZPlayerControls*>(view->controlsProxy()->widget());
    ASSERT_NE(controls, nullptr);
    controls->setDuration(10000);
    controls->setPosition(4000);
    ZTest::pump();

    const QImage shot = view->grab().toImage().scaled(view->size());
    ZTest::keepScreenshot(shot, QStringLiteral("media_backdrop_") + QString::fromLatin1(GetParam().name));
    // The picture itself is white above the strip.
    EXPECT_EQ(shot.pixelColor(view->width() / 2, 10), QColor(Qt::white));

    const QRect label = inView(view, controls, controls->remainingLabel());
    ASSERT_TRUE(label.isValid());
    ASSERT_GT(label.top(), view->height() / 2);
    // Behind the label's text: its corners, where no glyph is drawn.
    const QList<QPoint> behindText{label.topLeft() + QPoint(1, 1), label.bottomLeft() + QPoint(1, -1),
        label.topRight() + QPoint(-1, 1), label.bottomRight() + QPoint(-1, -1)};
    for (const QPoint& p : behindText)
        EXPECT_GE(whiteContrast(shot.pixelColor(p)), 4.5)
            << p.x() << "," << p.y() << " " << shot.pixelColor(p).name().toStdString();

    // Behind the close and full-screen icons, at their corners.
    for (QWidget* button :
        {static_cast<QWidget*>(controls->closeButton()), static_cast<QWidget*>(controls->fullscreenButton())}) {
        if (!button->isVisible())
            continue;
        const QRect r = inView(view, controls, button);
        EXPECT_GE(whiteContrast(shot.pixelColor(r.topLeft() + QPoint(1, 1))), 4.5) << button->toolTip().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, MediaBackdrop,
    ::testing::Values(Host{"Window", makeWindow}, Host{"Inline", makeInline}),
    [](const ::testing::TestParamInfo<Host>& info) { return std::string(info.param.name); });
