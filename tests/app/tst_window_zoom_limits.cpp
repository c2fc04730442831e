// The board's zoom limits across full screen: whether or not the window
// resizes, after entering or leaving full screen the board shows between the
// smallest share of its background and the take-off share.
#include "tst_window_fixtures.h"

#include "ZBoardNavMath.h"

#include <QDir>
#include <QImage>
#include <QScreen>

using namespace WindowFixture;

namespace {

// Percentages compare with a margin for rounding in the scale arithmetic.
constexpr double Slack = 1e-6;

class WindowZoomLimits : public WindowTest
{
protected:
    ZWindow* windowWithBackground()
    {
        const QString image = QDir(ZTest::scratchDir()).filePath(QStringLiteral("backdrop.png"));
        QImage backdrop(QSize(2000, 1500), QImage::Format_RGB32);
        backdrop.fill(Qt::darkGreen);
        EXPECT_TRUE(backdrop.save(image));
        ZWindow* window = newWindow();
        window->setGeometry(window->screen()->geometry());
        window->show();
        pump();
        window->board()->setBackgroundPixmap(image);
        pump();
        return window;
    }

    static void expectWithinLimits(const ZEnvironmentView* board, const char* when)
    {
        const double percent = board->currentZoomPercent();
        EXPECT_GE(percent, ZBoardNavMath::MinVisiblePercent - Slack) << when;
        EXPECT_LE(percent, board->takeOffPercent() + Slack) << when;
    }
};

} // namespace

TEST_F(WindowZoomLimits, EnteringFullScreenWithoutAResizeStillAppliesTheTakeOffShare)
{
    // The window already covers the screen, so full screen does not resize
    // the board: only the window-state change can bring the zoom back
    // within a take-off share lowered since the last zoom.
    ZWindow* window = windowWithBackground();
    ZEnvironmentView* board = window->board();
    board->zoom(board->viewport()->rect().center(), 1e-6);
    board->clampZoomToLimits();
    pump();
    ASSERT_NEAR(board->currentZoomPercent(), 100, Slack);
    const QSize windowed = board->size();
    board->setTakeOffPercent(40);

    window->setFullScreen(true);
    pump();
    ASSERT_TRUE(window->isFullScreen());
    ASSERT_EQ(board->size(), windowed);
    expectWithinLimits(board, "in full screen");
    EXPECT_NEAR(board->currentZoomPercent(), 40, Slack);
    window->setFullScreen(false);
    pump();
    expectWithinLimits(board, "after full screen");
}

TEST_F(WindowZoomLimits, LeavingFullScreenZoomedAllTheWayInStaysWithinTheLimit)
{
    ZWindow* window = windowWithBackground();
    ZEnvironmentView* board = window->board();
    window->setFullScreen(true);
    pump();
    ASSERT_TRUE(window->isFullScreen());
    // Zoomed in as far as the limit allows in full screen.
    board->zoom(board->viewport()->rect().center(), 1e6);
    board->clampZoomToLimits();
    pump();
    ASSERT_NEAR(board->currentZoomPercent(), ZBoardNavMath::MinVisiblePercent, Slack);

    window->setFullScreen(false);
    pump();
    ASSERT_FALSE(window->isFullScreen());
    expectWithinLimits(board, "after full screen");
}
