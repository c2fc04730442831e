// A board as a user sees it, in a real window: a dozen items made from the
// pictures of Debian's desktop-base package, over one of its wallpapers.
// Set ZM_BOARD_SCREENSHOT to a file path to keep the window's picture.
#include "tst_board_window.h"

#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZPathVariablesScanDialog.h"
#include "ZTestHooks.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPushButton>
#include <QSvgRenderer>

using namespace BoardFixture;

namespace {

const QString& desktopBase()
{
    static const QString folder = QStringLiteral("/usr/share/desktop-base");
    return folder;
}

// grub("joy", "4x3") gives /usr/share/desktop-base/joy-theme/grub/grub-4x3.png. Whether that file
// exists is left to the caller.
QString grub(const QString& theme, const QString& shape)
{
    return desktopBase() + QStringLiteral("/%1-theme/grub/grub-%2.png").arg(theme, shape);
}

// The wallpaper drawn from its SVG at `size`; null when the package is missing.
QImage wallpaper(const QString& theme, QSize size)
{
    QSvgRenderer renderer(
        desktopBase() + QStringLiteral("/%1-theme/wallpaper/contents/images/1920x1080.svg").arg(theme));
    // A missing or unreadable SVG leaves the renderer invalid, and the null image is what the test
    // takes as its sign to skip.
    if (!renderer.isValid())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before the drawing goes over it.
    image.fill(Qt::black);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

struct ShowcaseItem
{
    // Names both the item file and its placement, which is how the two find each other; a name
    // used twice would overwrite the first item's file.
    const char* name;
    QString picture; // empty: a label-only item
    const char* label;
    const char* targetType;
    QString target;
    int labelPosition;
    QColor foreground;
    QColor background;
    QPointF pos;
    QSize size; // invalid: the default size
};

class BoardShowcaseTest : public BoardWindowTest
{
};

} // namespace

TEST_F(BoardShowcaseTest, ADozenItemsOnAWallpaperLookRight)
{
    // These pixels become the board's size: one picture pixel is one scene unit, which the colour
    // comparison at the end relies on.
    const QImage wall = wallpaper(QStringLiteral("homeworld"), QSize(3200, 1800));
    // One picture stands for the whole package here. Another picture that is missing fails the
    // test in the loop below instead of skipping it.
    if (wall.isNull() || !QFileInfo::exists(grub(QStringLiteral("emerald"), QStringLiteral("16x9"))))
        GTEST_SKIP() << "desktop-base is not installed";
    // Saved under the name the header gives as the background, and so before the board opens.
    ASSERT_TRUE(wall.save(envPath(QStringLiteral("homeworld.png"))));

    const QColor white(Qt::white);
    const QColor clear(0, 0, 0, 0);
    const QColor ink(20, 24, 40);
    const QList<ShowcaseItem> items = {
        {"emerald", grub("emerald", "16x9"), "Emerald", "file", grub("emerald", "16x9"), 1, white, clear, {150, 170},
            {}},
        {"homeworld", grub("homeworld", "16x9"), "Homeworld", "document/e-book", "/srv/books/homeworld.pdf", 1, ink,
            QColor(240, 240, 240, 220), {950, 170}, {}},
        {"joy", grub("joy", "4x3"), "Joy", "media (audio/video)", "/srv/music/joy.flac", 3, white, clear, {1750, 150},
            {300, 225}},
        {"moonlight", grub("moonlight", "16x9"), "Moonlight", "website/webvideo", "https://moon.example.org/", 1, white,
            QColor(10, 34, 57, 200), {2500, 170}, {}},
        {"softwaves", grub("softwaves", "16x9"), "Soft waves", "3d model", "/srv/models/waves.glb", 0, white, clear,
            {150, 800}, {}},
        {"futureprototype", grub("futureprototype", "4x3"), "Future prototype", "item search", QString(), 1, white,
            clear, {950, 760}, {}},
        {"inksplat", grub("joy-inksplat", "16x9"), "Ink splat", "file", "/srv/boards/inksplat.env", 1, white, clear,
            {1750, 800}, {}},
        {"lines", grub("lines", "4x3"), "Lines", "none", QString(), 2, white, clear, {2700, 760}, {240, 180}},
        {"spacefun", grub("spacefun", "4x3"), "Space fun", "file", "${ZMT_SHOWCASE_MEDIA}/spacefun.png", 1, white,
            clear, {150, 1350}, {}},
        {"logo", desktopBase() + "/debian-logos/logo-256.png", "Debian", "file", "/srv/logo.png", 1, white, clear,
            {1000, 1330}, {200, 200}},
        {"notes", QString(), "Notes: the board keeps what you place on it.", "none", QString(), 1, ink,
            QColor(255, 236, 140), {1700, 1420}, {}},
        {"emerald43", grub("emerald", "4x3"), "Emerald, small", "file", "/srv/emerald.png", 1, white, clear,
            {2550, 1350}, {}},
    };

    QList<ZItemPlacement> placements;
    for (const ShowcaseItem& entry : items) {
        ItemSpec spec;
        // Without a picture spec.image stays null, which makes "notes" the label-only item.
        if (!entry.picture.isEmpty()) {
            spec.image = QImage(entry.picture);
            ASSERT_FALSE(spec.image.isNull()) << entry.picture.toStdString();
        }
        spec.label = QString::fromUtf8(entry.label);
        spec.title = spec.label;
        spec.targetType = QString::fromUtf8(entry.targetType);
        spec.target = entry.target;
        spec.labelPosition = entry.labelPosition;
        spec.labelForeground = entry.foreground;
        spec.labelBackground = entry.background;
        spec.labelAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        if (spec.targetType == QLatin1String("document/e-book")
            || spec.targetType == QLatin1String("media (audio/video)"))
            spec.settings.insert(QStringLiteral("openWithZelmor"), true);
        ZItem written = writeItem(QString::fromUtf8(entry.name), spec);
        Q_UNUSED(written);
        // An entry without a size passes (-1, -1), an invalid QSize, so its placement carries no
        // size of its own.
        placements.append(
            {QString::fromUtf8(entry.name), 1.0, entry.size.isValid() ? entry.size : QSize(-1, -1), entry.pos});
    }
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("homeworld.png");
    header.takeOffPct = 100;
    const QString path = writeEnv(QStringLiteral("showcase.env"), header, placements);

    makeBoard();
    // The 3200 x 1800 board fits 1600 x 900 at 0.5, the scale expected below, so the sizes are set
    // before the open.
    window->resize(1600, 900);
    board->setGeometry(0, 0, 1600, 900);
    bool asked = false;
    // Registered before the open, since a modal dialog waits for an answer. It comes up because
    // the spacefun target uses ZMT_SHOWCASE_MEDIA; the click answers it, and asked lets the test
    // wait for that.
    onNextModal<ZPathVariablesScanDialog>([&asked](ZPathVariablesScanDialog* dialog) {
        asked = true;
        childWithText<QPushButton>(dialog, QStringLiteral("Defer"))->click();
    });
    ASSERT_TRUE(board->open(path));
    ASSERT_TRUE(pumpUntil([&] { return asked; })) << "the showcase uses a variable this machine lacks";
    BoardFixture::settleBackground(board);
    pump();
    EXPECT_DOUBLE_EQ(board->currentScale(), 0.5);

    // Edit mode shows the path-variable warning; one item is selected.
    ZTestHooks::setBoardEditFlag(*board, true);
    // The hook sets the edit flag, and the badges are brought up to date by a call of their own.
    board->updatePathVarBadges();
    const QList<ZGraphicsItem*> graphics = board->boardItems();
    // The indexes 1 and 10 used below count on one graphic for each entry, in the order of the
    // list.
    ASSERT_EQ(graphics.size(), items.size());
    ZGraphicsItem* selected = graphics[1];
    selected->setSelected(true);
    pump();

    // The picture is of the window, while the points read below are in the view's coordinates;
    // they agree because the board sits at (0, 0) of the window.
    const QImage shot = window->grab().toImage();
    const QString keep = qEnvironmentVariable("ZM_BOARD_SCREENSHOT");
    if (!keep.isEmpty())
        shot.save(keep);

    // The glow around the selected picture, a few screen pixels out.
    const QPoint topRight = board->mapFromScene(selected->mapToScene(QPointF(selected->displaySize().width(), 0)));
    // 3 pixels right of the picture's edge and 40 below its top is outside the picture but still
    // within the glow.
    const QColor glow = shot.pixelColor(topRight + QPoint(3, 40));
    EXPECT_GT(glow.blue(), glow.red() + 60) << "glow " << glow.name().toStdString();
    // The wallpaper where nothing is placed.
    const QPoint empty = board->mapFromScene(QPointF(3100, 50));
    // Scene and wallpaper share their coordinates, so (3100, 50) is the same spot in both, and no
    // item is placed above y = 150. At scale 0.5 a drawn pixel can blend its neighbours, hence the
    // tolerance of 12 per channel.
    const QColor expected = wall.pixelColor(3100, 50);
    const QColor seen = shot.pixelColor(empty);
    EXPECT_NEAR(seen.red(), expected.red(), 12);
    EXPECT_NEAR(seen.green(), expected.green(), 12);
    EXPECT_NEAR(seen.blue(), expected.blue(), 12);
    // The note's yellow background.
    ZGraphicsItem* note = graphics[10];
    // Four units inside the label's corner keeps off its edge. The note's background is opaque, so
    // the wallpaper does not mix in and the colour can be compared exactly.
    const QPointF noteCorner
        = note->labelItem()->mapToScene(note->labelItem()->boundingRect().topLeft() + QPointF(4, 4));
    EXPECT_EQ(shot.pixelColor(board->mapFromScene(noteCorner)), QColor(255, 236, 140));
}
