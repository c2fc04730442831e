// The board view without its file: construction and the default background,
// scale conversions, the environment picture, selection, the background
// import and the off-screen board.
#include "tst_board_window.h"

#include "ZBackgroundItem.h"
#include "ZBoardPicture.h"
#include "ZBoardNavigation.h"
#include "ZDisplayScale.h"
#include "ZGraphicsItem.h"
#include "ZPathVariables.h"
#include "ZPathVariablesScanDialog.h"
#include "ZTestHooks.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImageReader>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

using namespace BoardFixture;

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

class EnvironmentViewTest : public BoardWindowTest
{
protected:
    // A graphic of a new item with a red picture, put on the board at `at`.
    ZGraphicsItem* placeRedItem(const QString& name, QPointF at)
    {
        ItemSpec spec;
        spec.image = solidImage({100, 100}, Qt::red);
        writeItem(name, spec);
        ZGraphicsItem* graphic = board->createSceneItem({name, 1.0, QSize(), at});
        board->scene()->addItem(graphic);
        return graphic;
    }
};

// Colours read back from a stored picture, which is JPEG when opaque.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

// Counts the window activations and deactivations that reach the graphics it
// watches.
class ActivationCounter : public QGraphicsRectItem
{
public:
    int seen = 0;

protected:
    bool sceneEventFilter(QGraphicsItem*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            ++seen;
        return false;
    }
};

} // namespace

// The window losing and regaining the desktop's activation, as at an Alt+Tab
// away and back: the graphic that had the keyboard, or a text being edited
// on the board, has it again and takes typing, and no graphic of the board
// is sent the activation (Qt walks every item of the scene to do that).
TEST_F(EnvironmentViewTest, AltTabAwayAndBackGivesTheKeyboardBackWithoutWalkingTheGraphics)
{
    makeBoard();
    QList<ZGraphicsItem*> graphics;
    for (int i = 0; i < 3; ++i)
        graphics.append(placeRedItem(QStringLiteral("item%1").arg(i), QPointF(150 * i, 0)));
    auto* counter = new ActivationCounter;
    board->scene()->addItem(counter);
    for (ZGraphicsItem* graphic : graphics)
        graphic->installSceneEventFilter(counter);
    auto* text = new QGraphicsTextItem(QStringLiteral("note"));
    text->setTextInteractionFlags(Qt::TextEditorInteraction);
    text->setPos(0, 200);
    board->scene()->addItem(text);

    // Another window of the desktop takes the activation, through the
    // platform as the desktop's window manager gives it.
    QMainWindow elsewhere;
    elsewhere.show();
    const auto activate = [](QWidget* shown) { return ZTest::activateAndWait(shown); };
    const auto altTabAwayAndBack = [&] {
        ASSERT_TRUE(activate(&elsewhere));
        pump();
        ASSERT_TRUE(activate(window.get()));
        pump();
    };
    ASSERT_TRUE(activate(window.get()));
    board->viewport()->setFocus(Qt::OtherFocusReason);
    pump();
    ASSERT_TRUE(board->hasFocus());

    struct Case
    {
        const char* name;
        QGraphicsItem* focused;
    };
    for (const Case& c : {Case{"a graphic", graphics.at(1)}, Case{"a text being edited", text}}) {
        SCOPED_TRACE(c.name);
        c.focused->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(board->scene()->focusItem(), c.focused);

        ASSERT_TRUE(activate(&elsewhere));
        pump();
        EXPECT_FALSE(c.focused->hasFocus());
        ASSERT_TRUE(activate(window.get()));
        pump();
        EXPECT_EQ(board->scene()->focusItem(), c.focused);
        EXPECT_TRUE(c.focused->hasFocus());
    }

    // The text takes what is typed once the window is back; twice over, so
    // that the second return is no first activation either.
    altTabAwayAndBack();
    text->setTextCursor([&] {
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        return end;
    }());
    QTest::keyClicks(board->viewport(), QStringLiteral("s!"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("notes!"));
    EXPECT_EQ(counter->seen, 0);
}

TEST_F(EnvironmentViewTest, NewBoardCopiesTheDefaultBackgroundIntoAnEmptyEnvFolder)
{
    makeBoard();
    const QString copy = envPath(QStringLiteral("bgnd.png"));
    ASSERT_TRUE(QFile::exists(copy));
    QFile resource(QStringLiteral(":/env/bgnd.png"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileBytes(copy), resource.readAll());
    EXPECT_EQ(board->bgFilename(), QStringLiteral("bgnd.png"));
    ASSERT_NE(board->backgroundItem(), nullptr);
    EXPECT_EQ(board->backgroundItem()->pixmap().size(), QImage(copy).size());
    EXPECT_EQ(board->sceneRect(), board->backgroundItem()->boundingRect());
    EXPECT_EQ(board->scene()->sceneRect(), board->backgroundItem()->boundingRect());
    EXPECT_TRUE(board->backgroundItem()->acceptDrops());

    EXPECT_TRUE(board->isUntitled());
    EXPECT_EQ(board->fileName(), QStringLiteral("Untitled"));
    EXPECT_DOUBLE_EQ(board->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(board->takeOffPercent(), 100);
    EXPECT_DOUBLE_EQ(board->landingPercent(), 25);
    EXPECT_FALSE(board->editMode());
    EXPECT_NE(board->navigationManager(), nullptr);
    EXPECT_EQ(QImageReader::allocationLimit(), 400);
}

TEST_F(EnvironmentViewTest, BackgroundSuffixesAreTriedInOrder)
{
    struct Case
    {
        QStringList present;
        QString chosen;
    };
    const Case cases[] = {
        {{"bgnd.webp", "bgnd.jpg"}, "bgnd.jpg"},
        {{"bgnd.bmp", "bgnd.png"}, "bgnd.png"},
        {{"bgnd.tiff", "bgnd.gif", "bgnd.jpeg"}, "bgnd.gif"},
        {{"bgnd.tif", "bgnd.tiff"}, "bgnd.tif"},
    };
    for (const Case& c : cases) {
        clearEnvFolder();
        for (const QString& name : c.present)
            ASSERT_TRUE(ZTest::writeAll(envPath(name), "only its name counts"));
        makeBoard();
        EXPECT_EQ(board->bgFilename(), c.chosen) << c.present.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(envPath(QStringLiteral("bgnd.png"))) && !c.present.contains("bgnd.png"))
            << "nothing copied when one exists";
        window.reset();
    }
}

TEST_F(EnvironmentViewTest, UnreadableDefaultBackgroundIsReplacedByAWhiteOne)
{
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("bgnd.png")), "not a picture"));
    makeBoard();
    ASSERT_NE(board->backgroundItem(), nullptr);
    const QImage shown = board->backgroundItem()->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(2000, 1000));
    EXPECT_EQ(shown.pixelColor(1000, 500), QColor(Qt::white));
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 2000, 1000));
}

TEST_F(EnvironmentViewTest, QualityBiasIsKeptAsStoredAndSharedClamped)
{
    struct Case
    {
        double stored;
        double shared;
    };
    for (const Case& c : {Case{1.75, 1.75}, Case{0.1, 0.5}, Case{9.0, 3.0}}) {
        settings().setValue(QStringLiteral("display/lodQualityBias"), c.stored);
        makeBoard();
        EXPECT_DOUBLE_EQ(board->lodQualityBias(), c.stored);
        EXPECT_DOUBLE_EQ(ZDisplayScale::qualityBiasRef(), c.shared);
        window.reset();
    }
    settings().remove(QStringLiteral("display/lodQualityBias"));
    ZDisplayScale::qualityBiasRef() = 1.0;
}

TEST_F(EnvironmentViewTest, ReadsItsModesFromTheSettings)
{
    settings().setValue(QStringLiteral("navigationMode"), 2);
    settings().setValue(QStringLiteral("arrowNavMode"), true);
    settings().setValue(QStringLiteral("performance/smoothTextZoom"), true);
    makeBoard();
    EXPECT_EQ(board->navigationMode(), ZEnvironmentView::ZelmorMouseOnly);
    EXPECT_TRUE(board->arrowNavMode());
    EXPECT_TRUE(board->smoothTextZoom());
    settings().remove(QStringLiteral("navigationMode"));
    settings().remove(QStringLiteral("arrowNavMode"));
    settings().remove(QStringLiteral("performance/smoothTextZoom"));
}

TEST_F(EnvironmentViewTest, ScaleForAPercentageAndItsInverse)
{
    writeBackground(QStringLiteral("bgnd.png"), QSize(4000, 2000), Qt::darkGray);
    makeBoard();
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(50), 0.5);
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(100), 0.25);
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(25), 1.0);

    ZTestHooks::setBoardScale(*board, 0.7);
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(0), 0.7) << "p <= 0 keeps the scale";
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(-5), 0.7);

    ZTestHooks::setBoardScale(*board, 0.5);
    EXPECT_DOUBLE_EQ(board->currentZoomPercent(), 50);
    ZTestHooks::setBoardScale(*board, 0);
    EXPECT_DOUBLE_EQ(board->currentZoomPercent(), 100);

    // A background with an empty rectangle cannot be measured.
    board->backgroundItem()->setPixmap(QPixmap());
    ZTestHooks::setBoardScale(*board, 0.5);
    EXPECT_DOUBLE_EQ(board->currentZoomPercent(), 100);
    EXPECT_DOUBLE_EQ(board->computeScaleForPercent(50), 0.5);
}

TEST_F(EnvironmentViewTest, EnvironmentPictureHasALongSideOf1920)
{
    struct Case
    {
        QRectF scene;
        QSize picture;
    };
    const Case cases[] = {
        {{0, 0, 3000, 1000}, {1920, 640}},
        {{0, 0, 1000, 3000}, {640, 1920}},
        {{0, 0, 500, 500}, {1920, 1920}},
        {{-100, 50, 100000, 1}, {1920, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBoardPicture::pictureSize(c.scene), c.picture);
    EXPECT_TRUE(ZBoardPicture::pictureSize(QRectF()).isEmpty()) << "an empty scene";
    EXPECT_TRUE(ZBoardPicture::paint(writeEnv(QStringLiteral("empty.env"), {}, {})).image.isNull())
        << "no background and nothing placed";
}

TEST_F(EnvironmentViewTest, EnvironmentPictureShowsTheWholeScene)
{
    writeBackground(QStringLiteral("bgnd.png"), QSize(3000, 1000), QColor(10, 20, 200));
    ItemSpec spec;
    spec.image = solidImage({800, 400}, QColor(250, 200, 0));
    writeItem(QStringLiteral("sun"), spec);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("bgnd.png");
    const QString path
        = writeEnv(QStringLiteral("sun.env"), header, {{QStringLiteral("sun"), 1.0, QSize(1500, 500), QPointF(1500, 500)}});

    const QImage image = ZBoardPicture::paint(path).image;
    ASSERT_EQ(image.size(), QSize(1920, 640));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.pixelColor(100, 100), QColor(10, 20, 200));
    const QColor item = image.pixelColor(1500, 500);
    EXPECT_NEAR(item.red(), 250, 4) << "the item's quarter of the scene";
    EXPECT_NEAR(item.green(), 200, 4);
    EXPECT_NEAR(item.blue(), 0, 4);
}

// Placements in file order, the later on top, each at its place, size and
// scale; an item without a picture of its own is a block, a label alone
// and an item whose file is missing are left out, and what lies beyond the
// background is cut off.
TEST_F(EnvironmentViewTest, EnvironmentPictureLaysThePlacementsOutAsTheBoardDoes)
{
    writeBackground(QStringLiteral("white.png"), QSize(2000, 1000), Qt::white);
    const QColor red(230, 20, 20);
    const QColor green(20, 200, 30);
    const QColor blue(20, 30, 230);
    ItemSpec spec;
    spec.image = solidImage({400, 200}, red);
    writeItem(QStringLiteral("red"), spec);
    spec.image = solidImage({400, 200}, green);
    writeItem(QStringLiteral("green"), spec);
    spec.image = solidImage({300, 300}, blue);
    writeItem(QStringLiteral("blue"), spec);
    ItemSpec noPicture;
    noPicture.label = QStringLiteral("Words only");
    writeItem(QStringLiteral("words"), noPicture);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("white.png");
    const QString path = writeEnv(QStringLiteral("layout.env"), header,
        {{QStringLiteral("red"), 1.0, QSize(400, 200), QPointF(100, 100)},
            {QStringLiteral("green"), 1.0, QSize(400, 200), QPointF(300, 100)},
            {QStringLiteral("blue"), 0.5, QSize(400, 400), QPointF(1200, 500)},
            {QStringLiteral("words"), 1.0, QSize(-1, -1), QPointF(1600, 100)},
            {QStringLiteral("words"), 1.0, QSize(200, 100), QPointF(1600, 800)},
            {QStringLiteral("ghost"), 1.0, QSize(400, 400), QPointF(0, 0)},
            {QStringLiteral("red"), 1.0, QSize(400, 400), QPointF(2400, 0)}});

    const ZBoardPicture::Result picture = ZBoardPicture::paint(path);
    ASSERT_EQ(picture.image.size(), QSize(1920, 960));
    EXPECT_EQ(picture.pictures, 3);
    EXPECT_EQ(picture.blocks, 1);
    EXPECT_EQ(picture.leftOut, 2) << "the label alone and the missing item";
    const auto at = [&picture](double x, double y) { return picture.image.pixelColor(int(x * 0.96), int(y * 0.96)); };
    EXPECT_TRUE(near(at(200, 200), red)) << "red where green does not cover it";
    EXPECT_TRUE(near(at(450, 200), green)) << "green over red, as it comes later";
    EXPECT_TRUE(near(at(650, 200), green));
    EXPECT_TRUE(near(at(1300, 600), blue)) << "half its size at scale 0.5";
    EXPECT_EQ(at(1450, 650), QColor(Qt::white)) << "beyond the scaled blue";
    EXPECT_EQ(at(1650, 150), QColor(Qt::white)) << "no label drawn";
    EXPECT_EQ(at(1700, 850), ZBoardPicture::blockColour()) << "an item without a picture of its own is a block";
    EXPECT_EQ(at(50, 50), QColor(Qt::white)) << "the missing item";
}

// Without a background the placements' bounds are the board; a background
// that cannot be read is as none.
TEST_F(EnvironmentViewTest, EnvironmentPictureWithoutABackgroundSpansThePlacements)
{
    ItemSpec spec;
    spec.image = solidImage({100, 100}, Qt::red);
    writeItem(QStringLiteral("left"), spec);
    spec.image = solidImage({100, 100}, Qt::blue);
    writeItem(QStringLiteral("right"), spec);
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("torn.png")), "\x89PNG not really"));
    for (const QString background : {QString(), QStringLiteral("torn.png"), QStringLiteral("gone.png")}) {
        ZEnvironmentData header;
        header.bgFilename = background;
        const QString path = writeEnv(QStringLiteral("bare.env"), header,
            {{QStringLiteral("left"), 1.0, QSize(100, 100), QPointF(-200, 50)},
                {QStringLiteral("right"), 1.0, QSize(100, 100), QPointF(100, 50)}});
        const QImage image = ZBoardPicture::paint(path).image;
        ASSERT_EQ(image.size(), QSize(1920, 480)) << background.toStdString();
        EXPECT_TRUE(near(image.pixelColor(100, 240), Qt::red)) << background.toStdString();
        EXPECT_TRUE(near(image.pixelColor(1800, 240), Qt::blue));
        EXPECT_EQ(image.pixelColor(960, 240).alpha(), 0) << "nothing between them";
    }
}

// Files that cannot be read give no picture and say why; a damaged one
// gives what could be read of it; none of them is a question for the user.
TEST_F(EnvironmentViewTest, EnvironmentPictureOfAnUnreadableBoardIsNoneOrWhatCouldBeRead)
{
    ItemSpec spec;
    spec.image = solidImage({100, 100}, Qt::red);
    writeItem(QStringLiteral("one"), spec);
    QList<ZItemPlacement> placements;
    for (int n = 0; n < 40; ++n)
        placements.append({QStringLiteral("one"), 1.0, QSize(100, 100), QPointF(n * 100, 0)});
    const QString whole = writeEnv(QStringLiteral("whole.env"), {}, placements);
    const QByteArray bytes = fileBytes(whole);
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("cut.env")), bytes.left(bytes.size() / 2)));
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("noise.env")), QByteArray(4096, '\x5a')));
    const QString ghosts = writeEnv(QStringLiteral("ghosts.env"), {},
        {{QStringLiteral("ghost"), 1.0, QSize(100, 100), QPointF(0, 0)},
            {QStringLiteral("../../escape"), 1.0, QSize(100, 100), QPointF(0, 0)}});

    EXPECT_EQ(ZBoardPicture::paint(whole).pictures, 40);
    const ZBoardPicture::Result cut = ZBoardPicture::paint(envPath(QStringLiteral("cut.env")));
    EXPECT_GT(cut.pictures, 0) << "the placements read before the damage";
    EXPECT_LT(cut.pictures, 40);
    for (const QString& name : {QStringLiteral("noise.env"), QStringLiteral("nowhere.env")}) {
        const ZBoardPicture::Result none = ZBoardPicture::paint(envPath(name));
        EXPECT_TRUE(none.image.isNull()) << name.toStdString();
        EXPECT_FALSE(none.error.isEmpty()) << name.toStdString();
    }
    const ZBoardPicture::Result missing = ZBoardPicture::paint(ghosts);
    EXPECT_TRUE(missing.image.isNull()) << "only missing items and no background";
    EXPECT_EQ(missing.leftOut, 1) << "the unsafe name is not even read as a placement";
}

TEST_F(EnvironmentViewTest, SelectionReportsTheFirstStoredItemAndAllNames)
{
    makeBoard();
    ZGraphicsItem* one = placeRedItem(QStringLiteral("one"), QPointF(0, 0));
    ZGraphicsItem* two = placeRedItem(QStringLiteral("two"), QPointF(500, 0));
    pump();

    QSignalSpy item(board, &ZEnvironmentView::itemSelected);
    QSignalSpy names(board, &ZEnvironmentView::itemsSelected);
    one->setSelected(true);
    two->setSelected(true);
    ASSERT_GE(item.count(), 2);
    const QStringList lastNames = names.last().at(0).value<QList<QString>>();
    EXPECT_EQ(QSet<QString>(lastNames.begin(), lastNames.end()), QSet<QString>({"one", "two"}));
    const std::shared_ptr<ZItem> chosen = item.last().at(0).value<std::shared_ptr<ZItem>>();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen, ZItem::peekItemFromStore(lastNames.first()));

    board->scene()->clearSelection();
    EXPECT_FALSE(item.last().at(0).value<std::shared_ptr<ZItem>>());
    EXPECT_TRUE(names.last().at(0).value<QList<QString>>().isEmpty());
}

TEST_F(EnvironmentViewTest, ImportedBackgroundIsCopiedUnderAFreeName)
{
    makeBoard();
    const QString source = ZTest::scratchDir() + QStringLiteral("/bgnd.png");
    ASSERT_TRUE(solidImage({1200, 300}, Qt::cyan).save(source));

    board->setBackgroundPixmap(source);
    EXPECT_EQ(board->bgFilename(), QStringLiteral("bgnd_1.png")) << "bgnd.png is the default background";
    EXPECT_EQ(fileBytes(envPath(QStringLiteral("bgnd_1.png"))), fileBytes(source));
    EXPECT_EQ(board->backgroundItem()->pixmap().size(), QSize(1200, 300));
    EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 1200, 300));
    EXPECT_EQ(board->scene()->sceneRect(), QRectF(0, 0, 1200, 300));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(EnvironmentViewTest, GraphicsOffASmallerBackgroundLeaveTheBoardRectAloneAndAreStillFound)
{
    makeBoard();
    ZGraphicsItem* near = placeRedItem(QStringLiteral("near"), QPointF(100, 100));
    ZGraphicsItem* far = placeRedItem(QStringLiteral("far"), QPointF(4000, 2000));
    pump();
    const QString source = ZTest::scratchDir() + QStringLiteral("/small.png");
    ASSERT_TRUE(solidImage({1200, 300}, Qt::cyan).save(source));
    ASSERT_TRUE(board->setBackgroundPixmap(source));
    pump();

    const auto expectBoardRect = [this] {
        EXPECT_EQ(board->sceneRect(), QRectF(0, 0, 1200, 300));
        EXPECT_EQ(board->scene()->sceneRect(), QRectF(0, 0, 1200, 300));
    };
    const auto found = [this](const QRectF& area) { return board->scene()->items(area); };
    expectBoardRect();
    EXPECT_TRUE(found(far->sceneBoundingRect()).contains(far));
    EXPECT_FALSE(found(QRectF(0, 0, 1200, 300)).contains(far));
    EXPECT_TRUE(found(QRectF(0, 0, 1200, 300)).contains(near));

    // Moved further off, added beyond everything so far, and added far beyond any view.
    far->setPos(-9000, 12000);
    ZGraphicsItem* farther = placeRedItem(QStringLiteral("farther"), QPointF(30000, -500));
    ZGraphicsItem* outlier = placeRedItem(QStringLiteral("outlier"), QPointF(1e7, -1e7));
    pump();
    expectBoardRect();
    EXPECT_TRUE(found(far->sceneBoundingRect()).contains(far));
    EXPECT_FALSE(found(QRectF(4000, 2000, 100, 100)).contains(far));
    EXPECT_TRUE(found(farther->sceneBoundingRect()).contains(farther));
    EXPECT_TRUE(found(outlier->sceneBoundingRect()).contains(outlier));
    EXPECT_FALSE(found(QRectF(0, 0, 1200, 300)).contains(outlier));
    EXPECT_EQ(found(QRectF(0, 0, 1200, 300)).count(near) + found(QRectF(0, 0, 1200, 300)).count(far), 1);
}

TEST_F(EnvironmentViewTest, TheSceneIndexKeepsACellForAboutEachGraphicAsTheBoardGrowsAndShrinks)
{
    makeBoard();
    // A few graphics: the smallest tree.
    QList<ZGraphicsItem*> graphics;
    for (int i = 0; i < 3; ++i)
        graphics.append(placeRedItem(QStringLiteral("first%1").arg(i), QPointF(150 * i, 0)));
    pump();
    const auto found = [this](const QRectF& area) { return board->scene()->items(area); };
    EXPECT_TRUE(found(graphics.first()->sceneBoundingRect()).contains(graphics.first()));
    EXPECT_EQ(board->scene()->bspTreeDepth(), 5);

    ItemSpec spec;
    spec.image = solidImage({100, 100}, Qt::red);
    writeItem(QStringLiteral("many"), spec);
    for (int i = 0; i < 200; ++i) {
        ZGraphicsItem* graphic = board->createSceneItem({QStringLiteral("many"), 0.2, QSize(), QPointF(40 * (i % 20), 40 * (i / 20) + 200)});
        board->scene()->addItem(graphic);
        graphics.append(graphic);
    }
    pump();
    // 203 graphics: 256 cells.
    EXPECT_EQ(board->scene()->bspTreeDepth(), 8);
    for (ZGraphicsItem* graphic : {graphics.at(0), graphics.at(100), graphics.last()}) {
        EXPECT_TRUE(found(graphic->sceneBoundingRect()).contains(graphic));
        EXPECT_FALSE(found(QRectF(-500, -500, 10, 10)).contains(graphic));
    }

    const auto removeDown = [&](int left) {
        while (graphics.size() > left)
            delete graphics.takeLast();
        pump();
    };
    // Half as many graphics keep the index as it is; a quarter rebuilds it.
    removeDown(100);
    EXPECT_EQ(board->scene()->bspTreeDepth(), 8);
    removeDown(23);
    EXPECT_EQ(board->scene()->bspTreeDepth(), 5);
    EXPECT_TRUE(found(graphics.last()->sceneBoundingRect()).contains(graphics.last()));
}

TEST_F(EnvironmentViewTest, BackgroundThatCannotBeImportedChangesNothing)
{
    makeBoard();
    const QString notAPicture = ZTest::scratchDir() + QStringLiteral("/notes.png");
    ASSERT_TRUE(ZTest::writeAll(notAPicture, "plain text"));
    const QSizeF before = board->backgroundItem()->boundingRect().size();
    for (const QString& path : {notAPicture, QStringLiteral("/no/such/picture.png")}) {
        EXPECT_FALSE(board->setBackgroundPixmap(path));
        ASSERT_FALSE(prompt->asked.isEmpty());
        EXPECT_EQ(prompt->asked.last().kind, ZPrompt::Kind::Warning);
        EXPECT_EQ(prompt->asked.last().title, QStringLiteral("Background Not Changed"));
        // What happened, to which file, and what to do.
        EXPECT_TRUE(prompt->asked.last().text.startsWith(
            QStringLiteral("The picture %1 cannot be used as the background: ").arg(path)))
            << prompt->asked.last().text.toStdString();
        EXPECT_TRUE(prompt->asked.last().text.endsWith(
            QStringLiteral(".\n\nChoose a smaller picture, or scale this one down and choose it again.")));
        EXPECT_EQ(board->bgFilename(), QStringLiteral("bgnd.png"));
        EXPECT_EQ(board->backgroundItem()->boundingRect().size(), before);
    }
    EXPECT_FALSE(QFile::exists(envPath(QStringLiteral("notes.png"))));
}

TEST_F(EnvironmentViewTest, OffscreenBoardOpensItsFileWithoutNavigationOrQuestions)
{
    writeBackground(QStringLiteral("far.png"), QSize(3000, 1000), Qt::darkGreen);
    ItemSpec spec;
    spec.image = solidImage({100, 100}, Qt::red);
    spec.target = QStringLiteral("${ZM_OFFSCREEN_UNDEFINED}/a.pdf");
    writeItem(QStringLiteral("far-item"), spec);
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("far.png");
    header.takeOffPct = 50;
    const QString path = writeEnv(QStringLiteral("far.env"), header,
        {{QStringLiteral("far-item"), 1.0, QSize(100, 100), QPointF(10, 10)},
            {QStringLiteral("far-missing"), 1.0, QSize(100, 100), QPointF(10, 10)}});

    ZEnvironmentView offscreen(path);
    EXPECT_TRUE(offscreen.isOffscreen());
    EXPECT_EQ(offscreen.navigationManager(), nullptr);
    EXPECT_EQ(offscreen.fileName(), path);
    EXPECT_EQ(offscreen.boardItems().size(), 1);
    EXPECT_EQ(ZBoardPicture::paint(path).image.size(), QSize(1920, 640));
    bool asked = false;
    onNextModal<QDialog>(
        [&asked](QDialog* dialog) {
            asked = true;
            dialog->reject();
        },
        100);
    pump(150);
    EXPECT_FALSE(asked) << "neither the path-variable scan nor the missing item files dialog";
    EXPECT_DOUBLE_EQ(offscreen.currentScale(), 1.0) << "the off-screen board is never fitted";
}

TEST_F(EnvironmentViewTest, ContextPillShowsAtTheBottomRight)
{
    makeBoard();
    board->showContextPill(QStringLiteral("Tour"));
    ASSERT_NE(board->contextPill(), nullptr);
    EXPECT_TRUE(board->contextPill()->isVisible());
    EXPECT_EQ(board->contextPill()->text(), QStringLiteral("Tour"));
    const QRect pill = board->contextPill()->geometry();
    EXPECT_EQ(pill.right() + 1, ViewportWidth - 16);
    EXPECT_EQ(pill.bottom() + 1, ViewportHeight - 16);
    EXPECT_TRUE(board->contextPill()->styleSheet().contains(QStringLiteral("background-color: rgba(10,34,57,210);")));
    EXPECT_TRUE(board->contextPill()->styleSheet().contains(QStringLiteral("border: 1px solid rgba(32,164,243,70);")));
}
