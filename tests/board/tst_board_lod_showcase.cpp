// One item of a detailed 1600-px picture, zoomed into in a real window on the
// X server until its full picture shows. Set ZM_TEST_KEEP to a folder to keep
// the pictures.
#include "tst_board_edit_fixture.h"

#include <QThreadPool>

using namespace BoardFixture;

namespace {

// Fine lines one pixel apart: blurred at the display tier, sharp at the full one.
QImage detailedPicture()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int x = 0; x < 1600; x += 2)
        painter.drawLine(x, 0, x, 1199);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    painter.fillRect(QRect(600, 520, 400, 160), Qt::white);
    painter.drawText(QRect(600, 520, 400, 160), Qt::AlignCenter, QStringLiteral("full detail"));
    return image;
}

} // namespace

class BoardLodShowcase : public BoardEditTest
{
};

TEST_F(BoardLodShowcase, ZoomingIntoAnItemShowsItsFullPictureAtTheSameSize)
{
    ItemSpec spec;
    spec.image = detailedPicture();
    writeItem(QStringLiteral("lines"), spec);
    openBoard({BoardEdit::placedAt(QStringLiteral("lines"), QPointF(300, 200), 1.0, QSize(400, 300))}, false);
    window->setWindowTitle(QStringLiteral("Zelmor - detail"));
    ZGraphicsItem* g = graphic(0);
    const QRectF onBoard = g->mapRectToScene(g->pictureBounds());

    const auto zoomOn = [&](double scale) {
        board->showAtScale(scale);
        board->centerOn(onBoard.center());
        board->flushVisibleItemLod();
        for (int i = 0; i < 20; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            pump();
        }
    };
    zoomOn(1.0);
    ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("board-lod-display"));
    EXPECT_EQ(g->lod().tier(), 1);

    zoomOn(4.0);
    ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("board-lod-full"));
    EXPECT_EQ(g->lod().tier(), 3);
    EXPECT_EQ(g->pictureItem()->pixmap().width(), 1600);
    EXPECT_EQ(g->mapRectToScene(g->pictureBounds()), onBoard);
    // Sharp lines: neighbouring screen pixels alternate between dark and light.
    const QImage shot = board->viewport()->grab().toImage();
    const QPoint centre(shot.width() / 4, shot.height() / 2);
    int changes = 0;
    for (int x = 0; x < 40; ++x) {
        const bool dark = qGray(shot.pixel(centre.x() + x, centre.y())) < 128;
        const bool nextDark = qGray(shot.pixel(centre.x() + x + 1, centre.y())) < 128;
        changes += dark != nextDark ? 1 : 0;
    }
    EXPECT_GT(changes, 10);
}
