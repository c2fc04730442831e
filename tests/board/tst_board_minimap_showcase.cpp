// A board of many items at overview with its minimap, in a real window on
// the X server. Set ZM_TEST_KEEP to a folder to keep the picture.
#include "tst_board_edit_fixture.h"

#include "ZMiniMap.h"

#include <QScreen>

using namespace BoardFixture;

class BoardMiniMapShowcase : public BoardEditTest
{
};

TEST_F(BoardMiniMapShowcase, OverviewShowsTheWholeBoardInTheMinimapWithTheViewOutlined)
{
    writeBackground(QStringLiteral("show-bg.png"), QSize(4000, 2000), QColor(30, 40, 60));
    QList<ZItemPlacement> placements;
    constexpr int Columns = 25;
    constexpr int Rows = 12;
    for (int i = 0; i < Columns * Rows; ++i) {
        const QString name = QStringLiteral("tile%1").arg(i);
        ItemSpec spec;
        spec.image = solidImage(QSize(120, 90), QColor::fromHsv((i * 37) % 360, 200, 230));
        writeItem(name, spec);
        placements.append(BoardEdit::placedAt(
            name, QPointF(60 + (i % Columns) * 156, 100 + (i / Columns) * 150), 1.0, QSize(120, 90)));
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("show-bg.png");
    const QString path = writeEnv(QStringLiteral("show.env"), header, placements);
    makeBoard();
    window->setWindowTitle(QStringLiteral("Zelmor - minimap"));
    ASSERT_TRUE(board->open(path));
    // The map draws the dark background only once the pool has read it.
    settleBackground(board);
    pump();
    ZMinimapView* map = board->miniMap();
    ASSERT_NE(map, nullptr);
    map->move(10, 10);
    // Zoomed in on the left part of the board, so the outline covers part of the map.
    board->showAtScale(0.5);
    board->centerOn(QPointF(1200, 800));
    map->fitScene();
    pump();
    ASSERT_EQ(map->renderCount() > 0, true);

    const QImage screen = window->grab().toImage();
    ZTest::keepScreenshot(screen, QStringLiteral("board-minimap-zoomed"));
    const QImage shot = map->grab().toImage();
    const QRect outline = map->outlineRect();
    ASSERT_FALSE(outline.isEmpty());
    // The outline is blue on its edge; outside it the picture is shaded darker.
    EXPECT_EQ(shot.pixelColor(outline.left() + 1, outline.center().y()).blue(), 255);
    EXPECT_LT(shot.pixelColor(shot.width() - 3, shot.height() - 3).lightness(), 60);
}
