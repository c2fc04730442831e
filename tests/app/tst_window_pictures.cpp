// Pictures that declare far more than they hold, and drawings that name
// other files, each written here and opened through the window while
// another board has an edit not saved yet: what the boards show is no
// larger than its use, shows nothing the drawing names outside itself, and
// the edited board still saves.
#include "ZBackgroundItem.h"
#include "ZDisplayScale.h"
#include "ZEnvJsonApi.h"
#include "ZGraphicsItem.h"
#include "ZItemJsonApi.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZColourCells.h"
#include "ZPictureCache.h"
#include "ZPictureReader.h"
#include "ZPictureSourceSetup.h"
#include "ZTestPictures.h"
#include "tst_window_fixtures.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonObject>

using namespace WindowFixture;

namespace {

// Whether any pixel of `image` is the secret's pure red.
bool showsRed(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            if (qAlpha(pixel) > 200 && qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
                return true;
        }
    }
    return false;
}

QList<ZGraphicsItem*> graphicsOf(ZWindow* window)
{
    QList<ZGraphicsItem*> graphics;
    for (QGraphicsItem* item : window->board()->scene()->items()) {
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            graphics.append(graphic);
    }
    return graphics;
}

class WindowPictures : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm")})
            QDir(QDir(ZM::dataRoot()).filePath(folder)).removeRecursively();
        ZItem::clearItemStore();
        vault = ZTest::scratchDir(QStringLiteral("pictures-vault"));
        const QString outside = ZTest::scratchDir(QStringLiteral("pictures-elsewhere"));
        secret = QDir(outside).filePath(QStringLiteral("secret.png"));
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(secret));
    }

    // A window over a saved board with an edit not saved yet.
    ZWindow* windowWithUnsavedEdit()
    {
        writeItem(QStringLiteral("Kept"));
        ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Desk.env")), {QStringLiteral("Kept")}));
        window->undoStack()->push(new MarkCommand);
        EXPECT_TRUE(window->isWindowModified());
        return window;
    }

    static void expectStillSaves(ZWindow* window)
    {
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(window->saveEnvironment());
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(ZEnvJsonApi::loadEnv(QStringLiteral("Desk")).value(QStringLiteral("items")).toArray().size(), 1);
    }

    QString vault;
    QString secret;
};

} // namespace

// Twelve items whose stored pictures, every tier, are 10000 x 10000 PNGs:
// their board opens showing each at no more than its display tier's bound,
// and their files are left as they are.
TEST_F(WindowPictures, ItemsWhoseTiersDeclareTooMuchOpenScaled)
{
    ZWindow* edited = windowWithUnsavedEdit();
    const QByteArray huge = ZTest::uniformPng(10000, 10000, QColor(30, 100, 180));
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        ZItem item;
        item.filename = QStringLiteral("Mural %1").arg(i);
        item.label = item.filename;
        item.targetType = QStringLiteral("none");
        item.hasImage = true;
        ZItem::EncodedPicture encoded;
        encoded.image = QImage(200, 200, QImage::Format_RGB32);
        encoded.image.fill(Qt::gray);
        encoded.longEdge = defaultItemLongEdge();
        encoded.tiers = {huge, huge, huge, huge};
        item.setEncodedPicture(encoded);
        ASSERT_TRUE(item.saveToFile());
        names.append(item.filename);
    }
    ZItem::clearItemStore();
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Murals.env")), names));
    // What the graphics show once the pictures read on the pool are in.
    ZTest::settlePool();
    const QList<ZGraphicsItem*> graphics = graphicsOf(window);
    ASSERT_EQ(graphics.size(), 12);
    const int bound = ZItem::tierBound(1);
    for (ZGraphicsItem* graphic : graphics) {
        SCOPED_TRACE(graphic->item()->filename.toStdString());
        const QImage shown = graphic->item()->effectiveImage();
        EXPECT_LE(std::max(shown.width(), shown.height()), bound);
        EXPECT_FALSE(shown.isNull());
        ASSERT_NE(graphic->pictureItem(), nullptr);
        const QPixmap drawn = graphic->pictureItem()->pixmap();
        EXPECT_LE(std::max(drawn.width(), drawn.height()), bound);
        QByteArray tiers[ZItem::TierCount];
        ASSERT_TRUE(graphic->item()->loadRawTierBytes(tiers));
        for (const QByteArray& tier : tiers)
            EXPECT_EQ(tier, huge);
    }
    expectStillSaves(edited);
}

// A canvas of 30 file nodes naming one 10000 x 10000 PNG, an SVG node and a
// card showing that SVG, which names a picture outside the vault: the
// import opens its board, no graphic shows the outside picture, and the
// PNG itself is each node's full-size tier.
TEST_F(WindowPictures, ACanvasOfHugeAndNamingPicturesImportsBounded)
{
    ZWindow* edited = windowWithUnsavedEdit();
    const QByteArray huge = ZTest::uniformPng(10000, 10000, QColor(20, 90, 200));
    ASSERT_TRUE(ZTest::writeAll(QDir(vault).filePath(QStringLiteral("big.png")), huge));
    ASSERT_TRUE(ZTest::writeAll(QDir(vault).filePath(QStringLiteral("drawing.svg")), ZTest::svgNaming(secret)));
    QByteArray nodes;
    for (int i = 0; i < 30; ++i) {
        nodes += QStringLiteral(R"({"id":"n%1","type":"file","file":"big.png","x":%2,"y":0,"width":300,"height":300},)")
                     .arg(i)
                     .arg(i * 320)
                     .toUtf8();
    }
    nodes += R"({"id":"svg","type":"file","file":"drawing.svg","x":0,"y":400,"width":200,"height":200},)";
    nodes
        += R"j({"id":"card","type":"text","text":"# Card\n\n![](drawing.svg)","x":300,"y":400,"width":300,"height":300})j";
    const QString canvas = QDir(vault).filePath(QStringLiteral("Hostile.canvas"));
    ASSERT_TRUE(ZTest::writeAll(canvas, "{\"nodes\":[" + nodes + "],\"edges\":[]}"));

    const QString opened = edited->importCanvasFile(canvas);
    ASSERT_EQ(opened, envPath(QStringLiteral("Hostile.env")));
    // The import's notes say once that the large picture is kept smaller.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).text.count(QStringLiteral("big.png")), 1) << prompt->asked.at(0).text.toStdString();
    EXPECT_TRUE(prompt->asked.at(0).text.contains(QStringLiteral("is kept at")))
        << prompt->asked.at(0).text.toStdString();
    ZItem::clearItemStore();
    ZWindow* window = windowFor(opened);
    ZTest::settlePool();
    const QList<ZGraphicsItem*> graphics = graphicsOf(window);
    ASSERT_EQ(graphics.size(), 32);
    int big = 0;
    for (ZGraphicsItem* graphic : graphics) {
        SCOPED_TRACE(graphic->item()->filename.toStdString());
        QByteArray tiers[ZItem::TierCount];
        ASSERT_TRUE(graphic->item()->loadRawTierBytes(tiers));
        const bool isBig = graphic->item()->filename.startsWith(QLatin1String("Hostile - big"));
        if (isBig)
            EXPECT_NE(tiers[3], huge) << "an opaque picture's full-size tier is a JPEG";
        big += isBig ? 1 : 0;
        EXPECT_FALSE(showsRed(graphic->item()->effectiveImage()));
        if (!isBig)
            EXPECT_FALSE(showsRed(graphic->item()->fullImage()));
        if (graphic->pictureItem())
            EXPECT_FALSE(showsRed(graphic->pictureItem()->pixmap().toImage()));
    }
    EXPECT_EQ(big, 30);
    expectStillSaves(edited);
}

// A board whose background is an SVG naming a picture outside the library
// shows the drawing without it.
TEST_F(WindowPictures, ABackgroundDrawingShowsNothingItNamesOutsideItself)
{
    ZWindow* edited = windowWithUnsavedEdit();
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("wall.svg")), ZTest::svgNaming(secret)));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("wall.svg");
    const QString board = envPath(QStringLiteral("Walled.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(board, header, {}));
    ZWindow* window = windowFor(board);
    ZTest::pump();
    ZTest::settleBackground(window->board());
    ASSERT_NE(window->board()->backgroundItem(), nullptr);
    const QPixmap background = window->board()->backgroundItem()->pixmap();
    EXPECT_EQ(background.size(), QSize(100, 100));
    EXPECT_FALSE(showsRed(background.toImage()));
    expectStillSaves(edited);
}

// From the board, as the user goes: in edit mode an item whose target is
// another board is clicked and edited; the editor's Generate pictures that
// board with the program's own source on the pool, so no picture is read or
// decoded on the window's thread and the windows answer while it is made.
TEST_F(WindowPictures, GenerateInTheEditorOfABoardsItemPicturesItsTargetBoardOffTheWindowsThread)
{
    zmRegisterPictureSources();
    constexpr int Columns = 30;
    constexpr int Rows = 20;
    const QList<ZItemPlacement> cells = ZTest::writeColourCells(Columns, Rows);
    ASSERT_EQ(cells.size(), Columns * Rows);
    const QString cellsPath = envPath(QStringLiteral("Cells.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(cellsPath, ZEnvironmentData(), cells));

    ZItem door;
    door.filename = QStringLiteral("door");
    door.targetType = QStringLiteral("File");
    door.target = cellsPath;
    QImage grey(QSize(120, 80), QImage::Format_RGB32);
    grey.fill(Qt::gray);
    door.hasImage = true;
    door.image = grey;
    door.imageChanged = true;
    ASSERT_TRUE(door.saveToFile());
    ZItem::clearItemStore();

    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Hall.env")), {QStringLiteral("door")}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ZEnvironmentView* board = window->board();
    board->setEditMode(true);
    pump();
    const QList<ZGraphicsItem*> shown = graphicsOf(window);
    ASSERT_EQ(shown.size(), 1);
    QTest::mouseClick(board->viewport(), Qt::LeftButton, Qt::NoModifier,
        board->mapFromScene(shown.first()->sceneBoundingRect().center()));
    pump();
    ASSERT_TRUE(shown.first()->isSelected());
    QAction* edit = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == QLatin1String("Edit Item"))
            edit = action;
    }
    ASSERT_TRUE(edit);
    edit->trigger();
    ZNewItemMainWindow* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = window->findChild<ZNewItemMainWindow*>();
        return editor && editor->isVisible();
    }));
    QPushButton* generate = editor->settingsWidget->generateImage_pushButton;
    ASSERT_TRUE(generate->isEnabled());

    const int readsHere = ZPictureReader::readsOnThisThread();
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    bool answeredWhileMaking = false;
    QTest::mouseClick(generate, Qt::LeftButton);
    QTimer::singleShot(0, editor, [&] { answeredWhileMaking = !generate->isEnabled(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return generate->isEnabled(); }, 120000));
    EXPECT_TRUE(answeredWhileMaking) << "the event loop ran while the picture was made";
    EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "a picture was read on the window's thread";
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";

    // The placements' bounds, 3000 x 2000, at 1920 on their longer side,
    // each cell's colour at its place.
    const QImage made = editor->itemPixmap.toImage();
    ASSERT_EQ(made.size(), QSize(1920, 1280));
    const double ratio = 1920.0 / 3000.0;
    for (int n = 0; n < Columns * Rows; n += 11) {
        const QPoint centre(int(((n % Columns) * 100 + 50) * ratio), int(((n / Columns) * 100 + 50) * ratio));
        const QColor got = made.pixelColor(centre);
        const QColor want = ZTest::cellColour(n);
        EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green())
                + std::abs(got.blue() - want.blue()),
            30)
            << n;
    }
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).title.toStdString();
    editor->close();
    QThreadPool::globalInstance()->waitForDone();
    pump();
}
