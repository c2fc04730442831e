// 3D models opened inline in the main window with the real 3D viewer, as a
// user double-clicks them: one kept host and one GL view serve every model,
// a close only hides them, the setting pre-warms them off screen, and they
// go with the window.
#include "tst_window_fixtures.h"

#include "Z3dRegistration.h"
#include "Z3dTestModels.h"
#include "Z3dView.h"
#include "ZBoardCommands.h"
#include "ZDoubleClick.h"
#include "ZGraphicsItem.h"
#include "ZInline3dWidget.h"
#include "ZInlinePlayerHost.h"
#include "ZTestHooks.h"
#include "ZViewerRegistry.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>

using namespace WindowFixture;

namespace {

// The program sets these before its QApplication exists; so must the tests.
const bool kGlDefaults = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

constexpr int LoadTimeoutMs = 60000;

// A closed triangle mesh as OBJ text: a box, or a pyramid over its base.
QString writeModel(const QString& name, bool pyramid)
{
    QByteArray text = "# test model\n";
    if (pyramid) {
        text += "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 2 0\n"
                "f 1 2 3\nf 1 3 4\nf 1 5 2\nf 2 5 3\nf 3 5 4\nf 4 5 1\n";
    } else {
        text += "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
    }
    const QString path = ZTest::scratchDir(QStringLiteral("models")) + QLatin1Char('/') + name;
    EXPECT_TRUE(ZTest::writeAll(path, text));
    return path;
}

void write3dItem(const QString& name, const QString& model)
{
    ZItem item;
    item.filename = name;
    item.target = model;
    item.targetType = QStringLiteral("3d model");
    QImage picture(QSize(300, 200), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    item.hasImage = true;
    item.image = picture;
    item.imageChanged = true;
    item.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true}};
    item.saveToFile();
}

// Where every inline host was when it was shown, while it lives.
class HostShows : public QObject
{
public:
    HostShows() { qApp->installEventFilter(this); }
    ~HostShows() override { qApp->removeEventFilter(this); }
    QList<QPoint> shownAt;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* host = qobject_cast<ZInlinePlayerHost*>(watched))
                shownAt.append(host->pos());
        return false;
    }
};

class WindowInline3d : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ZViewerRegistry::clear();
        Z3dRegistration::registerModelViewer();
        // Counts the viewers made through the registry's factory.
        const ZViewerRegistry::InlineFactory real = ZViewerRegistry::inlineFactory(ZTargetRoute::Model3d);
        ZViewerRegistry::registerInlineFactory(ZTargetRoute::Model3d, [this, real](const ZViewerOpenRequest& r) {
            ++viewersMade;
            return real(r);
        });
        cubeModel = writeModel(QStringLiteral("cube.obj"), false);
        pyramidModel = writeModel(QStringLiteral("pyramid.obj"), true);
        write3dItem(QStringLiteral("cube"), cubeModel);
        write3dItem(QStringLiteral("pyramid"), pyramidModel);
        QList<ZItemPlacement> placements;
        double x = 150;
        for (const QString& name : {QStringLiteral("cube"), QStringLiteral("pyramid")}) {
            ZItemPlacement placement;
            placement.filename = name;
            placement.size = QSize(300, 200);
            placement.pos = QPointF(x, 150);
            placements.append(placement);
            x += 450;
        }
        env = envPath(QStringLiteral("Models.env"));
        ZEnvironmentFile::write(env, ZEnvironmentData(), placements);
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        ZViewerRegistry::clear();
        ZTestHooks::setTimeScale(1.0);
    }

    ZWindow* openModelsWindow()
    {
        ZWindow* window = windowFor(env);
        window->resize(1200, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        pump();
        return window;
    }

    // Press, release, double click, release at the item's centre, as a
    // mouse makes them.
    static void doubleClick(ZEnvironmentView* board, ZGraphicsItem* graphic)
    {
        ASSERT_TRUE(ZTest::doubleClickItem(board, graphic));
    }

    // The board's kept host, shown over `graphic` with `model` loaded.
    static bool showsModel(ZEnvironmentView* board, ZGraphicsItem* graphic, const QString& model)
    {
        ZInlinePlayerHost* host = board->inline3dHost();
        auto* viewer = qobject_cast<ZInline3dWidget*>(board->inline3dWidget());
        return host && viewer && host->isVisible() && host->followedItem() == graphic && viewer->path() == model
            && QApplication::overrideCursor() == nullptr;
    }

    static int glViews(QWidget* window) { return int(window->findChildren<QOpenGLWidget*>().size()); }

    int viewersMade = 0;
    QString cubeModel;
    QString pyramidModel;
    QString env;
};

} // namespace

TEST_F(WindowInline3d, ASecondModelReusesTheHostAndTheViewerAndTheWindowTakesThemAlong)
{
    QPointer<ZWindow> window = openModelsWindow();
    ZEnvironmentView* board = window->board();
    ZGraphicsItem* cube = board->findSceneItem(QStringLiteral("cube"));
    ZGraphicsItem* pyramid = board->findSceneItem(QStringLiteral("pyramid"));
    ASSERT_TRUE(cube && pyramid);
    EXPECT_EQ(board->inline3dHost(), nullptr) << "nothing is made ahead without the setting";

    doubleClick(board, cube);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsModel(board, cube, cubeModel); }, LoadTimeoutMs));
    const QPointer<ZInlinePlayerHost> host = board->inline3dHost();
    const QPointer<QWidget> viewer = board->inline3dWidget();
    EXPECT_TRUE(host->keptWhenClosed());
    EXPECT_EQ(host->parentWidget(), window.data());
    EXPECT_EQ(board->inlineType(), QStringLiteral("3d"));
    EXPECT_EQ(viewersMade, 1);
    EXPECT_EQ(glViews(window), 1);

    doubleClick(board, pyramid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsModel(board, pyramid, pyramidModel); }, LoadTimeoutMs));
    EXPECT_EQ(board->inline3dHost(), host.data());
    EXPECT_EQ(board->inline3dWidget(), viewer.data());
    EXPECT_EQ(viewersMade, 1);
    EXPECT_EQ(glViews(window), 1) << "no second GL view for the second model";
    pump();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        ZTest::keepScreenshot(screen->grabWindow(0).toImage(), QStringLiteral("window-inline-3d-second-model"));

    // Escape in the viewer closes it (the window's own Escape, the start
    // menu, stays out of it): hidden, kept, and the board has no inline
    // viewer.
    QWidget* focused = host->focusWidget();
    QTest::keyClick(focused ? focused : host.data(), Qt::Key_Escape);
    pump();
    flushDeletes();
    ASSERT_TRUE(host);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(board->inlineType().isEmpty());
    EXPECT_EQ(board->inlinePlayerHost(), nullptr);
    EXPECT_EQ(window->startMenu(), nullptr);

    // The cube again: the same viewer once more.
    doubleClick(board, cube);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsModel(board, cube, cubeModel); }, LoadTimeoutMs));
    EXPECT_EQ(board->inline3dHost(), host.data());
    EXPECT_EQ(viewersMade, 1);

    window->close();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(host.isNull()) << "the kept host goes with its window";
    EXPECT_TRUE(viewer.isNull());
}

TEST_F(WindowInline3d, ThePreloadSettingWarmsTheHostOffScreenAndTheFirstModelUsesIt)
{
    QSettings().setValue(QStringLiteral("performance/preload3dViewer"), true);
    // The window's and the board's pre-warms and their put-aways come at
    // once, so the test waits for no clock.
    ZTestHooks::setTimeScale(0);
    HostShows shows;
    QPointer<ZWindow> window = openModelsWindow();
    ZEnvironmentView* board = window->board();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return board->inline3dHost() && !shows.shownAt.isEmpty() && !board->inline3dHost()->isVisible(); },
        LoadTimeoutMs));
    for (const QPoint& at : shows.shownAt)
        EXPECT_EQ(at, QPoint(-30000, -30000));
    EXPECT_EQ(board->inline3dHost()->pos(), QPoint(-30000, -30000));
    EXPECT_EQ(viewersMade, 1) << "both pre-warms use the one viewer";
    EXPECT_EQ(glViews(window), 1);
    EXPECT_EQ(board->inlinePlayerHost(), nullptr);

    ZGraphicsItem* cube = board->findSceneItem(QStringLiteral("cube"));
    doubleClick(board, cube);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsModel(board, cube, cubeModel); }, LoadTimeoutMs));
    EXPECT_NE(board->inline3dHost()->pos(), QPoint(-30000, -30000));
    EXPECT_EQ(viewersMade, 1);
    EXPECT_EQ(glViews(window), 1);
}

// Models that name one 2048-pixel picture from many materials or place one
// mesh by 2,000 nodes, and one whose buffer lies outside its folder, opened
// inline one after another over a board with an unsaved move: the heavy
// ones are shown with their picture on the GPU once, the one reaching out
// shows nothing, and the move still saves.
TEST_F(WindowInline3d, HeavyAndReachingOutModelsOpenOverAnUnsavedMoveThatStillSaves)
{
    using namespace Z3dTestModels;
    const QString dir = ZTest::scratchDir(QStringLiteral("heavy"));
    const struct
    {
        QString name;
        QString model;
        int meshes;
        int textures;
    } cases[] = {
        {QStringLiteral("obj4"), sharedPictureObj(dir + "/obj", 4, 2048), 4, 1},
        {QStringLiteral("gltf40"), sharedPictureGltf(dir + "/gltf", 40, 2048), 40, 1},
        {QStringLiteral("nodes2000"), placedManyTimesGltf(dir, 2000, 45), 1, 0},
        {QStringLiteral("outside"),
            boxWithBufferFile(dir + "/out", QStringLiteral("outside.gltf"),
                QStringLiteral("../../../../../../../../etc/passwd"), dir + "/out/unused.bin"),
            0, 0},
    };
    QList<ZItemPlacement> placements;
    for (int i = 0; i < 4; ++i) {
        write3dItem(cases[i].name, cases[i].model);
        ZItemPlacement placement;
        placement.filename = cases[i].name;
        placement.size = QSize(300, 200);
        placement.pos = QPointF(150 + 450 * (i % 2), 120 + 300 * (i / 2));
        placements.append(placement);
    }
    const QString heavy = envPath(QStringLiteral("Heavy.env"));
    ZEnvironmentFile::write(heavy, ZEnvironmentData(), placements);
    QPointer<ZWindow> window = windowFor(heavy);
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    pump();
    ZEnvironmentView* board = window->board();
    ZGraphicsItem* moved = board->findSceneItem(QStringLiteral("obj4"));
    ASSERT_TRUE(moved);
    const QPointF movedTo = moved->pos() + QPointF(0, -40);
    window->undoStack()->push(new ZMoveCommand(board, {moved}, {moved->pos()}, {movedTo}));
    ASSERT_TRUE(window->isWindowModified());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ZGraphicsItem* graphic = board->findSceneItem(c.name);
        ASSERT_TRUE(graphic);
        doubleClick(board, graphic);
        // The viewer is there from the double click; its load ends later.
        auto* viewer = qobject_cast<ZInline3dWidget*>(board->inline3dWidget());
        ASSERT_TRUE(viewer);
        QSignalSpy stats(viewer->view(), &Z3dView::statsChanged);
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsModel(board, graphic, c.model); }, LoadTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stats.isEmpty() && !viewer->view()->uploading(); }, LoadTimeoutMs));
        EXPECT_EQ(stats.last()[0].toInt(), c.meshes);
        EXPECT_EQ(viewer->view()->textureCount(), c.textures);
        EXPECT_TRUE(window->isWindowModified());
        pump();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            ZTest::keepScreenshot(screen->grabWindow(0).toImage(), QStringLiteral("window-inline-3d-") + c.name);
    }

    ASSERT_TRUE(window->saveEnvironment());
    const std::optional<ZEnvironmentFile> saved = ZEnvironmentFile::read(heavy);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->placements.size(), 4);
    EXPECT_EQ(saved->placements[0].pos, movedTo);
}
