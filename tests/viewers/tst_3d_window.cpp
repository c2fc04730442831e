/*
 * Drives the model window, the inline widget, the camera store and the viewer registry through
 * real loads and checks what the user would see. Loads run on the thread pool and report back by
 * signal, so a test starts one, waits on a signal spy, and then reads the camera, the messages,
 * the cursor and the stored settings. The fixture empties the settings store and swaps in a prompt
 * handler that records messages, so no dialog blocks a run. Shared process-wide state, such as the
 * override cursor stack, the prompt handler, the reader hooks and the viewer registry, has to be
 * put back before the next test. The last tests make the reader fail or hang on one chosen file
 * and check that the viewers carry on.
 */
#include "Z3dReaderProcess.h"
#include "Z3dRegistration.h"
#include "Z3dTestModels.h"
#include "Z3dView.h"
#include "Z3dWindow.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"
#include "ZInline3dWidget.h"
#include "ZPrompt.h"
#include "ZScreenFit.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace Z3dTestModels;

namespace {

// The program sets these before its QApplication exists; so must the tests.
const bool kGlDefaults = [] {
    // The lambda runs as a static initialiser, ahead of main, so an application object built in
    // main already finds these settings in place. Qt reads the sharing attribute when the
    // application object is constructed, and setting it later has no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

// Answers each message with Ok at once and keeps it for the test to read; a request for files gets
// an empty list, which stands for a cancelled dialog. The sink is borrowed, so the list must
// outlive the handler.
class RecordingPrompt : public ZPrompt::Handler
{
public:
    QList<ZPrompt::Message>* messages;
    explicit RecordingPrompt(QList<ZPrompt::Message>* sink)
        : messages(sink)
    { }
    ZPrompt::Button message(const ZPrompt::Message& m) override
    {
        messages->append(m);
        return ZPrompt::Ok;
    }
    QStringList files(const ZPrompt::FileRequest&) override { return {}; }
};

// Writes a cube centred on the origin that reaches `size` along each axis, so its corners lie size
// * sqrt(3) from the centre. Tests give their files different sizes and tell from the home
// camera's distance which one is on screen: size 2 gives sqrt(12), size 3 gives sqrt(27).
QString boxModel(const QString& name = QStringLiteral("box.gltf"), float size = 1.f)
{
    GltfScene scene;
    scene.meshes << boxMesh(-size, -size, -size, size, size, size);
    scene.nodes << 0;
    return writeFile(ZTest::scratchDir(), name, gltfText(scene));
}

// Makes poses that are easy to tell apart: seed 2 turns 60 degrees about the y axis, stands 14
// away and looks at (2, 4, -2). The field of view and the clip planes keep the struct's own
// defaults, since a pose does not cover them.
Z3dCamera someCamera(float seed)
{
    Z3dCamera c;
    c.orientation = QQuaternion::fromAxisAndAngle(0, 1, 0, 30.f * seed);
    c.distance = 7.f * seed;
    c.target = QVector3D(seed, 2 * seed, -seed);
    return c;
}

// Compares distance, target and orientation only; a caller that cares about the field of view or
// the clip planes checks them itself.
void expectPose(const Z3dCamera& a, const Z3dCamera& b, const char* what)
{
    EXPECT_NEAR(a.distance, b.distance, 1e-5) << what;
    EXPECT_NEAR((a.target - b.target).length(), 0.f, 1e-5) << what;
    // A quaternion and its negative are the same rotation, so the dot product may come out as 1 or
    // -1 for equal poses. Taking the absolute value accepts both.
    EXPECT_NEAR(std::abs(QQuaternion::dotProduct(a.orientation, b.orientation)), 1.f, 1e-5) << what;
}

// The QSettings object is a temporary, and its destructor writes the change out, so a QSettings
// opened later under the same two names finds nothing.
void clearStore()
{
    QSettings(QStringLiteral("Zelmor"), QStringLiteral("Zelmor3d")).clear();
}

// Lists the top-level groups only. An empty list therefore means that neither a camera group nor
// the window's group was written.
QStringList storeGroups()
{
    return QSettings(QStringLiteral("Zelmor"), QStringLiteral("Zelmor3d")).childGroups();
}

// Each test starts with an empty store and an empty message list. The handler holds a pointer to
// `messages`, which is why TearDown removes the handler while the list still exists.
class Z3dWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearStore();
        ZPrompt::setHandler(std::make_unique<RecordingPrompt>(&messages));
    }
    void TearDown() override
    {
        ZTestHooks::reset3dReader();
        ZPrompt::setHandler(nullptr);
        // Override cursors form a stack. A test that failed halfway may leave several on it, and a
        // single one left over would fail the next test that expects none.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    QList<ZPrompt::Message> messages;
};

// Lets every model load on the thread pool end and its completion arrive.
void finishBackgroundLoads()
{
    QThreadPool::globalInstance()->waitForDone();
    // The wait above blocks this thread without running its event loop, so completions sent here
    // by the pool are still queued and are delivered by this pump.
    ZTest::pump();
}

// Returns true when modelShown arrives within 20 seconds. The signal also ends a load that failed,
// so true does not mean that a model was drawn; tests look at `messages` for that.
// QSignalSpy::wait counts only signals that arrive during the wait, so this relies on openFile not
// emitting before it returns.
bool openAndWait(Z3dWindow& window, const QString& path, const QVariantMap& params = {})
{
    QSignalSpy shown(&window, &Z3dWindow::modelShown);
    window.openFile(path, params);
    return shown.wait(20000);
}

} // namespace

TEST_F(Z3dWindowTest, StoredCameraIsRestoredUnlessAFullMapIsGiven)
{
    const QString path = boxModel();
    const Z3dCamera stored = someCamera(1.f);
    // Stored before the window opens the file, because the lookup belongs to the load.
    ZCameraStore::saveForFile(stored, path);
    Z3dWindow window;
    ASSERT_TRUE(openAndWait(window, path));
    EXPECT_TRUE(window.isVisible());
    expectPose(window.view()->camera(), stored, "stored");
    // Only the pose comes from the store. The field of view and the clip planes must match the
    // home camera, which is fitted to the model now loaded.
    EXPECT_EQ(window.view()->camera().fov, window.view()->homeCamera().fov);
    EXPECT_EQ(window.view()->camera().nearPlane, window.view()->homeCamera().nearPlane);
    EXPECT_EQ(window.view()->camera().farPlane, window.view()->homeCamera().farPlane);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("box.gltf — Zelmor 3D Viewer"));

    const Z3dCamera given = someCamera(2.f);
    // The same file still has its stored camera here, so this load has two candidates, and the map
    // passed by the caller must be the one used.
    ASSERT_TRUE(openAndWait(window, path, Z3dViewState::fromCamera(given)));
    expectPose(window.view()->camera(), given, "the map wins");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Z3dWindowTest, CaptureModeEmitsAnOpaqueFramebufferSizedPicture)
{
    const QString path = boxModel();
    Z3dWindow window;
    window.captureMode = true;
    QSignalSpy captured(&window, &Z3dWindow::frameCaptured);
    ASSERT_TRUE(openAndWait(window, path));
    // Taken before the close and used as the expected size, because the framebuffer is measured in
    // device pixels and can be larger than the widget's logical size on a scaled screen.
    const QSize framebuffer = window.view()->grabFramebuffer().size();
    window.close();
    ASSERT_EQ(captured.count(), 1);
    const QImage picture = captured[0][0].value<QImage>();
    EXPECT_EQ(picture.size(), framebuffer);
    EXPECT_FALSE(picture.hasAlphaChannel());
    const QVariantMap state = captured[0][1].toMap();
    // QVariantMap returns its keys in sorted order, so the list has to be written alphabetically.
    // The comparison is exact: a key added to the state fails here.
    EXPECT_EQ(state.keys(), (QStringList{"dist", "ow", "ox", "oy", "oz", "tx", "ty", "tz"}));
    EXPECT_NEAR(state["dist"].toFloat(), window.view()->camera().distance, 1e-5);
    // The close also stored the file's camera.
    expectPose(ZCameraStore::loadForFile(path).camera, window.view()->camera(), "saved");
}

TEST_F(Z3dWindowTest, CloseWithoutAFileSavesOnlyTheWindowState)
{
    Z3dWindow window;
    window.captureMode = true;
    QSignalSpy captured(&window, &Z3dWindow::frameCaptured);
    window.show();
    window.close();
    // Capture mode is on, yet nothing was loaded, so there is no picture to send and no file to
    // store a camera for.
    EXPECT_EQ(captured.count(), 0);
    EXPECT_EQ(storeGroups(), QStringList{"window"});
}

TEST_F(Z3dWindowTest, EmptyOrUnreadableModelWarnsAndStaysOpen)
{
    const QString dir = ZTest::scratchDir();
    const struct
    {
        QString path;
        QString reason; // empty: any loader text
    } cases[] = {
        {writeFile(dir, "noise.stl", QByteArray(80, 'x')), QString()},
        {QDir(dir).filePath("missing.glb"), QString()},
    };
    // One window takes both cases in turn, so the second load also shows that a failed first one
    // left the window usable.
    Z3dWindow window;
    for (const auto& c : cases) {
        messages.clear();
        ASSERT_TRUE(openAndWait(window, c.path));
        // Exactly one warning for each load, although openAndWait saw modelShown arrive as it does
        // for a good model.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].kind, ZPrompt::Kind::Warning);
        EXPECT_EQ(messages[0].title, QStringLiteral("Zelmor 3D Viewer"));
        EXPECT_TRUE(
            messages[0].text.startsWith(QStringLiteral("Could not open \"%1\".\n\n").arg(QFileInfo(c.path).fileName())))
            << messages[0].text.toStdString();
        // A failed load has to pop its busy cursor as well, or the application would go on looking
        // busy.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window.isVisible());
    }
}

// Models that name one picture from many materials, or place one mesh by
// many nodes, open in the viewer with tight reader limits that a copy per
// material or per node would pass; each picture goes to the GPU once.
TEST_F(Z3dWindowTest, ModelsThatShareAPictureOrAMeshOpenWithEachUploadedOnce)
{
    const QString dir = ZTest::scratchDir();
    const struct
    {
        QString path;
        quint64 addressSpaceMb;
        int meshes;
        // Counts what is drawn, so a mesh counts once for each node that places it. In the last
        // case a grid of 45 points a side has 44 * 44 cells of two triangles, 3872 in all, and
        // 2000 placements make 7,744,000 triangles from a single mesh.
        int triangles;
        int textures;
    } cases[] = {
        {sharedPictureObj(dir + "/obj", 4, 2048), 1024, 4, 8, 1},
        {sharedPictureGltf(dir + "/gltf", 40, 2048), 1024, 40, 80, 1},
        {placedManyTimesGltf(dir, 2000, 45), 768, 1, 2000 * 44 * 44 * 2, 0},
    };
    Z3dWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        Z3dReaderProcess::Limits limits;
        // Megabytes to bytes: 768 << 20 is 805,306,368. The field is 64 bits wide, so the shift
        // does not overflow.
        limits.addressSpaceBytes = c.addressSpaceMb << 20;
        ZTestHooks::set3dReaderLimits(limits);
        messages.clear();
        // A new spy for each case, made before the open, so that `last()` below cannot be a figure
        // left by the model before.
        QSignalSpy stats(window.view(), &Z3dView::statsChanged);
        ASSERT_TRUE(openAndWait(window, c.path));
        EXPECT_TRUE(messages.isEmpty()) << (messages.isEmpty() ? "" : messages[0].text.toStdString());
        // The figures may arrive before or after modelShown. Looking at the count first matters,
        // because wait() alone would ignore a signal already received and run into its timeout.
        ASSERT_TRUE(stats.count() > 0 || stats.wait(20000));
        EXPECT_EQ(stats.last()[0].toInt(), c.meshes);
        EXPECT_EQ(stats.last()[1].toInt(), c.triangles);
        EXPECT_EQ(window.view()->textureCount(), c.textures);
        EXPECT_TRUE(window.isVisible());
    }
}

// A mesh placed by many nodes whose frame does not fit one turn (here: a
// frame slice of no time, one placement per turn) is drawn over as many
// turns as it has placements, the event loop turning between each two, and
// kept whole while nothing changes; the frame is the one a single turn
// draws. A camera move starts it again.
TEST_F(Z3dWindowTest, AFrameTooLongForOneTurnIsDrawnOverManyAndEndsAsTheWholeFrame)
{
    const int kPlacements = 120;
    const QString path = placedManyTimesGltf(ZTest::scratchDir(), kPlacements, 9);
    Z3dWindow window;
    window.resize(480, 360);
    ASSERT_TRUE(openAndWait(window, path));
    Z3dView* view = window.view();
    // The reference picture needs everything in place. A texture or an environment arriving later
    // would change the frame and make the comparisons below fail for a reason that has nothing to
    // do with slicing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->uploading() && view->environmentReady(); }, 20000));
    ZTest::pump();
    // Drawn whole in one turn: the picture the sliced frame must end as.
    view->update();
    ZTest::pump();
    const QImage whole = view->grabFramebuffer();
    EXPECT_EQ(view->lastFrameTurns(), 1);
    EXPECT_FALSE(view->drawingFrame());

    // Turns of the event loop counted by a zero timer, read at each paint.
    int turns = 0;
    // A timer of interval zero fires whenever the event loop comes round with nothing else queued,
    // so its count grows only if the loop really ran between two paints.
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    QList<int> turnAtPaint;
    struct PaintWatch : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen();
            // Returning false passes the event on. With true the view would never get its paint
            // and no frame would be drawn.
            return false;
        }
    } watch;
    watch.seen = [&] { turnAtPaint.append(turns); };
    view->installEventFilter(&watch);
    ticker.start();

    // With a slice of no time each turn draws one placement and then yields, so 120 placements
    // must take 120 turns.
    ZTestHooks::set3dFrameSlice(0);
    // Runs one sliced frame from start to end and checks its turns. The ASSERT macros need a
    // function that returns void, and a failure inside leaves only this lambda, not the test.
    auto drawnOverTurns = [&] {
        turnAtPaint.clear();
        view->update();
        // Waits for the frame to begin before waiting for it to end. The second wait alone would
        // succeed at once, since no frame is being drawn until the update has been handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->drawingFrame(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->drawingFrame(); }, 120000));
        EXPECT_EQ(view->lastFrameTurns(), kPlacements);
        // At least, not exactly: the view may be painted more often than the frame has turns, for
        // instance when the window system asks for it.
        ASSERT_GE(turnAtPaint.size(), kPlacements);
        // The counter must rise strictly from paint to paint. Readings of 5, 6, 8 pass, while 5, 5
        // means two slices were drawn without the event loop turning between them.
        for (qsizetype i = 1; i < turnAtPaint.size(); ++i)
            ASSERT_GT(turnAtPaint[i], turnAtPaint[i - 1]) << "no turn of the event loop before paint " << i;
    };
    // A frame drawn whole in one turn is drawn again at the next paint.
    drawnOverTurns();
    // The slice is still zero here, so this grab has to return the finished frame. Were it to
    // start a new one, the picture or the turn count checked next would differ.
    EXPECT_EQ(view->grabFramebuffer(), whole) << "the frame drawn over many turns is the frame of one";
    EXPECT_EQ(view->lastFrameTurns(), kPlacements) << "a whole frame is kept as it is";

    // The frame after a slow one draws the placements spread over the model
    // first; it ends as the frame one turn draws all the same.
    window.gamepadLeftStick(1.f, 0.f);
    drawnOverTurns();
    const QImage turned = view->grabFramebuffer();
    EXPECT_NE(turned, whole) << "the turned camera's frame";
    // Ends the slicing, so that the next frame is drawn in one turn and can serve as the reference
    // for the turned camera.
    ZTestHooks::set3dFrameSlice(-1);
    // Going to wireframe and back, with a frame drawn in between, makes the kept picture out of
    // date. Without this the grab below would return the sliced frame itself and the comparison
    // would prove nothing.
    view->setWireframe(true);
    view->grabFramebuffer();
    view->setWireframe(false);
    EXPECT_EQ(view->grabFramebuffer(), turned);
    EXPECT_EQ(view->lastFrameTurns(), 1);

    // The picture a close takes in the middle of such a frame is of the
    // whole frame.
    ZTestHooks::set3dFrameSlice(0);
    // The last frame was drawn in a single turn, so this paint draws it anew, now in slices, and
    // the close below can fall in the middle of it.
    view->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->drawingFrame(); }, 20000));
    window.captureMode = true;
    QSignalSpy captured(&window, &Z3dWindow::frameCaptured);
    window.close();
    ZTestHooks::set3dFrameSlice(-1);
    ASSERT_EQ(captured.count(), 1);
    // QImage equality also compares the pixel format. The captured picture is opaque, so the
    // reference is converted to the same format before comparing.
    EXPECT_EQ(captured[0][0].value<QImage>(), turned.convertToFormat(QImage::Format_RGB32));
    view->removeEventFilter(&watch);
    EXPECT_TRUE(messages.isEmpty());
}

// A glTF whose buffer lies outside its folder is not read: the viewer says
// which file the model named and stays open.
TEST_F(Z3dWindowTest, AModelNamingAFileOutsideItsFolderIsRefusedByName)
{
    const QString root = ZTest::scratchDir();
    const struct
    {
        QString uri;
        // The path the message must show: absolute, with its parent steps resolved. Parent steps
        // beyond the root stay at the root, so the long climb in the first case ends at
        // /etc/passwd wherever the scratch folder lies, unless it is nested deeper than the climb.
        QString named;
    } cases[] = {
        {"../../../../../../../../../../etc/passwd", "/etc/passwd"},
        {"../elsewhere/secret.bin", QDir::cleanPath(root + "/elsewhere/secret.bin")},
    };
    Z3dWindow window;
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case a file of its own, outside0.gltf and then outside1.gltf, so
        // the two messages also differ in the model's name.
        const QString path = boxWithBufferFile(
            root + "/model", QStringLiteral("outside%1.gltf").arg(n++), c.uri, root + "/elsewhere/secret.bin");
        messages.clear();
        ASSERT_TRUE(openAndWait(window, path));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text,
            QStringLiteral("Could not open \"%1\".\n\nThe model names \"%2\", which is outside its folder; a "
                           "model's files are read only from its own folder.")
                .arg(QFileInfo(path).fileName(), c.named));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Z3dWindowTest, OverlappingLoadsShowTheLastAskedForAndPopEveryCursor)
{
    const QString first = boxModel("first.gltf", 1.f);
    const QString second = boxModel("second.gltf", 3.f);
    Z3dWindow window;
    QSignalSpy shown(&window, &Z3dWindow::modelShown);
    window.openFile(first, {});
    window.openFile(second, {});
    ASSERT_TRUE(shown.wait(20000));
    // The first load may end after the second; its completion is what pops
    // its cursor, so let both end first.
    finishBackgroundLoads();
    // The replaced load must end silently: had it announced itself too, the count would be 2 by
    // now.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(window.currentPath(), second);
    // The second box reaches 3 along each axis, so its corners are sqrt(27), about 5.2, from the
    // centre. The first would give sqrt(3), about 1.7, and a clearly different distance.
    EXPECT_NEAR(window.view()->homeCamera().distance, Z3dCameraMath::homeCamera(std::sqrt(27.f)).distance, 1e-3);
    // The cursor of a load that succeeded is taken away by the first frame drawn after it, so a
    // frame is forced before the check.
    window.view()->grabFramebuffer();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window.close();
    // Closing stores the camera under the file on show. The replaced file was never shown and must
    // not gain an entry.
    EXPECT_TRUE(ZCameraStore::loadForFile(second).found);
    EXPECT_FALSE(ZCameraStore::loadForFile(first).found);
}

TEST_F(Z3dWindowTest, DragStripAndToolbarMoveAndMaximiseButButtonsDoNot)
{
    Z3dWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Sends the event straight to the given widget, past Qt's search for the child under the
    // pointer. The toolbar therefore receives presses that lie on one of its buttons and has to
    // tell by position that they are not drags. A release reports no button as still held, as a
    // real one would.
    auto send = [](QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    QWidget* toolbar = window.toolbar();
    const QPoint onButton = window.wireframeButton()->geometry().center();
    const QPoint start = window.pos();
    send(toolbar, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    send(toolbar, QEvent::MouseMove, onButton + QPoint(40, 30), Qt::LeftButton);
    send(toolbar, QEvent::MouseButtonRelease, onButton + QPoint(40, 30), Qt::LeftButton);
    // The pointer went 40 right and 30 down with the button held, enough to move the window had
    // the press counted as a drag.
    EXPECT_EQ(window.pos(), start);
    send(toolbar, QEvent::MouseButtonDblClick, onButton, Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    // The empty part of the toolbar drags the window.
    send(toolbar, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    // Built by hand because a real move names no button as its cause and reports the held one in
    // the button state, which `send` does not do. The global position is worked out from the
    // window's frame, 40 right of and 30 below the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 35),
        QPointF(window.frameGeometry().topLeft() + QPoint(45, 35 + toolbar->y())), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar, &move);
    send(toolbar, QEvent::MouseButtonRelease, QPoint(45, 35), Qt::LeftButton);
    EXPECT_NE(window.pos(), start);

    window.showMaximized();
    ASSERT_TRUE(window.windowState() & Qt::WindowMaximized);
    // A double click toggles: on a maximised window it must restore the normal size.
    send(window.dragStrip(), QEvent::MouseButtonDblClick, QPoint(100, 4), Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(Z3dWindowTest, KeysReachTheWindowAndTheWireframeButtonFollowsF)
{
    const QString path = boxModel();
    Z3dWindow window;
    ASSERT_TRUE(openAndWait(window, path));
    // A window carrying this flag would never get the keyboard, and the shortcuts below would work
    // only for events sent by a test.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QTest::keyClick(window.view(), Qt::Key_F);
    EXPECT_TRUE(window.view()->wireframe());
    EXPECT_TRUE(window.wireframeButton()->isChecked());
    // The controller flips the same mode as the F key, and the button must follow whichever of
    // them changed it.
    window.gamepadX();
    EXPECT_FALSE(window.view()->wireframe());
    EXPECT_FALSE(window.wireframeButton()->isChecked());

    // F11 is not the view's: it reaches the window.
    QTest::keyClick(window.view(), Qt::Key_F11);
    EXPECT_TRUE(window.isFullScreen());
    QTest::keyClick(window.view(), Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreen());
    // The first Escape only leaves full screen. The window has to survive it, so that a second one
    // can close it.
    EXPECT_TRUE(window.isVisible());
    // Out of full screen, Escape closes the window as it closes the others.
    QTest::keyClick(window.view(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// With nothing stored the window opens 960 x 680 at (200, 120) where the
// screen holds that, and wholly inside the screen's free area always: its
// toolbar with the Close button lies along its bottom edge.
TEST_F(Z3dWindowTest, AWindowWithNoStoredPlaceOpensInsideTheScreen)
{
    Z3dWindow window;
    const QRect area = ZScreenFit::availableArea(&window);
    const QRect wanted(QPoint(200, 120), QSize(960, 680));
    // The wanted rectangle spans x 200 to 1159 and y 120 to 799. A free area of 1920 x 1040 from
    // the origin holds it; one of 1024 x 768 does not, and the fitted rectangle is expected
    // instead.
    if (area.contains(wanted))
        EXPECT_EQ(window.geometry(), wanted);
    else
        EXPECT_EQ(window.geometry(), ZScreenFit::fittedInto(wanted, area));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Checks the outer frame, where the lines above checked the inner geometry. The title bar and
    // borders are known only once the window system has shown the window, hence the wait before
    // it.
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

TEST_F(Z3dWindowTest, ControllerSticksAndTriggersMoveTheCameraAndAResetsIt)
{
    const QString path = boxModel();
    Z3dWindow window;
    ASSERT_TRUE(openAndWait(window, path));
    const Z3dCamera home = window.view()->camera();

    window.gamepadLeftStick(1.f, 0.f);
    const Z3dCamera orbited = window.view()->camera();
    // Equal orientations give an absolute dot product of 1, so a value clearly below 1 means that
    // the camera turned.
    EXPECT_LT(std::abs(QQuaternion::dotProduct(orbited.orientation, home.orientation)), 1.f - 1e-6) << "orbit turns";
    EXPECT_NEAR((orbited.target - home.target).length(), 0.f, 1e-6) << "orbit keeps the target";
    EXPECT_FLOAT_EQ(orbited.distance, home.distance);

    window.gamepadRightStick(0.f, 1.f);
    const Z3dCamera panned = window.view()->camera();
    EXPECT_GT((panned.target - orbited.target).length(), 0.f) << "pan moves the target";
    EXPECT_FLOAT_EQ(panned.distance, orbited.distance);

    window.gamepadLeftTrigger(1.f);
    // A trigger scales the distance rather than adding to it. From 10, a full left pull gives
    // 10.4, and a full right pull then gives 10.4 * 0.96 = 9.984, so the two do not quite cancel.
    EXPECT_FLOAT_EQ(window.view()->camera().distance, panned.distance * 1.04f);
    window.gamepadRightTrigger(1.f);
    EXPECT_FLOAT_EQ(window.view()->camera().distance, panned.distance * 1.04f * 0.96f);
    window.gamepadLeftTrigger(0.f);
    EXPECT_FLOAT_EQ(window.view()->camera().distance, panned.distance * 1.04f * 0.96f) << "released trigger";

    window.gamepadA();
    expectPose(window.view()->camera(), window.view()->homeCamera(), "A resets");
}

namespace {

// Answers the open dialog with the files given, front first; then cancels.
class FileAnsweringPrompt : public RecordingPrompt
{
public:
    FileAnsweringPrompt(QList<ZPrompt::Message>* sink, QStringList answers)
        : RecordingPrompt(sink)
        , answers(std::move(answers))
    { }
    // Keeps the request so a test can check the dialog's caption, then uses up one answer. Once
    // the list is empty, each later call returns no file.
    QStringList files(const ZPrompt::FileRequest& request) override
    {
        requests.append(request);
        return answers.isEmpty() ? QStringList() : QStringList{answers.takeFirst()};
    }
    QStringList answers;
    QList<ZPrompt::FileRequest> requests;
};

// Searches the children at every depth and returns the first button with exactly this tool tip, or
// null when none has it, so callers check the result before clicking.
QPushButton* buttonWithTip(QWidget* window, const QString& tip)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

} // namespace

TEST_F(Z3dWindowTest, TheOpenButtonLoadsTheChosenModelAndACancelKeepsIt)
{
    const QString path = boxModel(QStringLiteral("chosen.gltf"));
    auto prompt = std::make_unique<FileAnsweringPrompt>(&messages, QStringList{path});
    // setHandler takes the ownership, so a plain pointer is kept for reading the requests. It
    // stays valid until TearDown replaces the handler.
    FileAnsweringPrompt* answering = prompt.get();
    ZPrompt::setHandler(std::move(prompt));
    Z3dWindow window;
    window.show();
    QPushButton* open = buttonWithTip(&window, QStringLiteral("Open 3D model\u2026"));
    ASSERT_NE(open, nullptr);
    QSignalSpy shown(&window, &Z3dWindow::modelShown);
    open->click();
    // The load may already have been reported by the time click() returns, so the count is looked
    // at before waiting.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));
    ASSERT_EQ(answering->requests.size(), 1);
    EXPECT_EQ(answering->requests[0].caption, QStringLiteral("Open 3D Model"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("chosen.gltf \u2014 Zelmor 3D Viewer"));

    // The only answer was used up by the first click, so this one gets an empty list. The request
    // is still counted, but the title must stay and no warning may appear.
    open->click(); // cancelled
    EXPECT_EQ(answering->requests.size(), 2);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("chosen.gltf \u2014 Zelmor 3D Viewer"));
    EXPECT_TRUE(messages.isEmpty());
}

// ---- inline widget and camera store ----

namespace {

// The inline counterpart of openAndWait. modelLoaded also ends a load that failed, so true means
// only that the load is over.
bool inlineOpen(ZInline3dWidget& widget, const QString& path, const QMap<QString, QVariant>& params = {})
{
    QSignalSpy loaded(&widget, &ZInline3dWidget::modelLoaded);
    widget.openFile(path, params);
    return loaded.wait(20000);
}

} // namespace

TEST_F(Z3dWindowTest, InlineFallbackCameraGoesBackToTheGlobalGroup)
{
    const QString a = boxModel("a.gltf");
    const QString b = boxModel("b.gltf", 2.f);
    // Only the global camera is stored, so file a has none of its own and the widget has to fall
    // back to this one.
    ZCameraStore::saveGlobal(someCamera(1.f));
    ZInline3dWidget widget;
    widget.resize(300, 200);
    ASSERT_TRUE(inlineOpen(widget, a));
    expectPose(widget.view()->camera(), someCamera(1.f), "fallback applied");
    widget.view()->setCamera(someCamera(3.f));
    // Opening the next file is what saves the camera of the one before. Since a's camera came from
    // the global group it goes back there, and no entry for a may appear.
    ASSERT_TRUE(inlineOpen(widget, b));
    expectPose(ZCameraStore::loadGlobal().camera, someCamera(3.f), "global updated");
    EXPECT_FALSE(ZCameraStore::loadForFile(a).found);
}

TEST_F(Z3dWindowTest, InlineFileCameraIsSavedUnderItsFingerprint)
{
    const QString a = boxModel("a.gltf");
    const QString b = boxModel("b.gltf", 2.f);
    // Here file a has a camera of its own, so the changed pose must return to a's entry and the
    // global group must stay empty.
    ZCameraStore::saveForFile(someCamera(1.f), a);
    ZInline3dWidget widget;
    ASSERT_TRUE(inlineOpen(widget, a));
    expectPose(widget.view()->camera(), someCamera(1.f), "own camera");
    widget.view()->setCamera(someCamera(2.f));
    ASSERT_TRUE(inlineOpen(widget, b));
    expectPose(ZCameraStore::loadForFile(a).camera, someCamera(2.f), "saved under a");
    EXPECT_FALSE(ZCameraStore::loadGlobal().found);

    // A map counts as the file's own camera too.
    ASSERT_TRUE(inlineOpen(widget, b, Z3dViewState::fromCamera(someCamera(4.f))));
    widget.view()->setCamera(someCamera(5.f));
    ASSERT_TRUE(inlineOpen(widget, a));
    expectPose(ZCameraStore::loadForFile(b).camera, someCamera(5.f), "saved under b");
}

TEST_F(Z3dWindowTest, InlineSaveDuringALoadNeverOverwritesTheGlobalGroup)
{
    const QString a = boxModel("a.gltf");
    const QString b = boxModel("b.gltf", 2.f);
    const QString c = boxModel("c.gltf", 4.f);
    ZInline3dWidget widget;
    ASSERT_TRUE(inlineOpen(widget, a));
    widget.view()->setCamera(someCamera(2.f));
    QSignalSpy loaded(&widget, &ZInline3dWidget::modelLoaded);
    // This call saves a's camera, because a is the model on show at that moment. The next call
    // finds b still loading, when the view holds no pose that belongs to b.
    widget.openFile(b, {});
    widget.openFile(c, {}); // b is still loading: nothing of it is saved
    ASSERT_TRUE(loaded.wait(20000));
    finishBackgroundLoads();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(widget.path(), c);
    expectPose(ZCameraStore::loadGlobal().camera, someCamera(2.f), "a's camera, not b's fit");
    // The third box reaches 4 along each axis, and sqrt(3 * 16) is sqrt(48). The second would give
    // sqrt(12), so the distance shows that c is the model on screen.
    EXPECT_NEAR(widget.view()->homeCamera().distance, Z3dCameraMath::homeCamera(std::sqrt(48.f)).distance, 1e-3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Z3dWindowTest, InlineBadFileLoadsEmptyWithoutTouchingTheStore)
{
    const QString dir = ZTest::scratchDir();
    // Makes a folder with a model's name: the path exists, but it cannot be read as a file.
    QDir(dir).mkpath("x.glb");
    for (const QString& path : {QDir(dir).filePath("x.glb"), writeFile(dir, "empty.obj", QByteArray())}) {
        ZInline3dWidget widget;
        ASSERT_TRUE(inlineOpen(widget, path));
        EXPECT_TRUE(storeGroups().isEmpty()) << path.toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // By now the last widget has been destroyed as well, so this also covers a save made on the
    // way out.
    EXPECT_TRUE(storeGroups().isEmpty());
}

// A model read without error that holds nothing to draw (lines only, or no
// mesh at all: cameras, lights, empty nodes) says so where the model would
// be, in the window and inline, and the next model that shows something
// takes the words away.
TEST_F(Z3dWindowTest, AModelWithNothingToDrawSaysSoInTheView)
{
    const QString dir = ZTest::scratchDir();
    const QString quad = writeFile(dir, "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const QString empties[] = {
        writeFile(dir, "lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3 1\n"),
        writeFile(dir, "nomesh.dae", daeWithoutMesh()),
        writeFile(dir, "nomesh-text.fbx", fbxWithoutMesh(false)),
        writeFile(dir, "nomesh-binary.fbx", fbxWithoutMesh(true)),
    };
    // Looks the label up by its object name, which the window and the inline widget share. It
    // returns null when a viewer has no such label, hence the checks before use.
    const auto notice = [](QWidget& viewer) { return viewer.findChild<QLabel*>(QStringLiteral("modelNotice")); };
    const QString said = Z3dLoader::nothingToDrawText();

    Z3dWindow window;
    ZInline3dWidget widget;
    widget.resize(400, 300);
    // isVisible() is true only when all the parents are shown too, so the inline widget must be on
    // screen before its notice can count as visible.
    widget.show();
    for (const QString& empty : empties) {
        SCOPED_TRACE(QFileInfo(empty).fileName().toStdString());
        messages.clear();
        ASSERT_TRUE(openAndWait(window, empty));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(
            messages[0].text, QStringLiteral("Could not open \"%1\".\n\n%2").arg(QFileInfo(empty).fileName(), said));
        ASSERT_NE(notice(window), nullptr);
        EXPECT_TRUE(notice(window)->isVisible());
        EXPECT_EQ(notice(window)->text(), said);
        // One triangle is enough to count as something drawn, and the notice must then disappear.
        // The same pair of viewers goes through all the files, so each round starts from a view
        // without the notice.
        ASSERT_TRUE(openAndWait(window, quad));
        EXPECT_FALSE(notice(window)->isVisible());

        ASSERT_TRUE(inlineOpen(widget, empty));
        ASSERT_NE(notice(widget), nullptr);
        EXPECT_TRUE(notice(widget)->isVisible());
        EXPECT_EQ(notice(widget)->text(), said);
        ASSERT_TRUE(inlineOpen(widget, quad));
        EXPECT_FALSE(notice(widget)->isVisible());
    }
}

// A COLLADA square whose colour map is a TGA beside it is drawn in the
// picture's colour: red for a red picture, blue for a blue one, and the
// material's own grey when the picture is missing.
TEST_F(Z3dWindowTest, APictureBesideTheModelIsDrawnOnIt)
{
    const QString root = ZTest::scratchDir();
    writeFile(root + "/red", "skin.tga", tgaBytes(QColor(200, 40, 10)));
    writeFile(root + "/blue", "skin.tga", tgaBytes(QColor(10, 40, 200)));
    const struct
    {
        QString path;
        QColor expected; // invalid: no colour stands out
    } cases[] = {
        {writeFile(root + "/red", "quad.dae", daeQuad("skin.tga")), QColor(Qt::red)},
        {writeFile(root + "/blue", "quad.dae", daeQuad("skin.tga")), QColor(Qt::blue)},
        {writeFile(root + "/none", "quad.dae", daeQuad("skin.tga")), QColor()},
    };
    Z3dWindow window;
    window.resize(480, 360);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(openAndWait(window, c.path));
        // This holds for the third case too: a picture that cannot be found is no reason for a
        // warning, and the model is still shown.
        EXPECT_TRUE(messages.isEmpty());
        Z3dView* view = window.view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->uploading() && view->environmentReady(); }, 20000));
        view->update();
        ZTest::pump();
        const QImage frame = view->grabFramebuffer();
        // The camera is fitted on the square, so the frame's middle is on it.
        const QColor at = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        // The distance between the strongest and the weakest channel. Grey has nearly none, for
        // example (120, 118, 115) gives 5, while the source picture (200, 40, 10) gives 190.
        const int spread = std::max({at.red(), at.green(), at.blue()}) - std::min({at.red(), at.green(), at.blue()});
        if (!c.expected.isValid()) {
            EXPECT_LT(spread, 40) << at.name().toStdString();
        } else if (c.expected == QColor(Qt::red)) {
            // Asks only that red be more than twice the others, since shading changes the exact
            // values. The picture itself has five times as much red as green, which leaves room
            // for that.
            EXPECT_GT(at.red(), 2 * std::max(at.green(), at.blue())) << at.name().toStdString();
        } else {
            EXPECT_GT(at.blue(), 2 * std::max(at.green(), at.red())) << at.name().toStdString();
        }
    }
}

TEST_F(Z3dWindowTest, InlineToolbarCloseAndController)
{
    ZInline3dWidget widget;
    // The pair 125 and 126 pins the exact width at which the two extra buttons appear. The close
    // button must remain at the smaller width, so the widget can still be dismissed.
    widget.resize(125, 200);
    widget.show();
    EXPECT_FALSE(widget.resetButton()->isVisible());
    EXPECT_FALSE(widget.wireframeButton()->isVisible());
    EXPECT_TRUE(widget.closeButton()->isVisible());
    widget.resize(126, 200);
    EXPECT_TRUE(widget.resetButton()->isVisible());
    EXPECT_TRUE(widget.wireframeButton()->isVisible());

    QSignalSpy closing(&widget, &ZInline3dWidget::closeRequested);
    QCloseEvent close;
    QCoreApplication::sendEvent(&widget, &close);
    // The inline widget does not close itself. It refuses the event and emits closeRequested,
    // which leaves the decision to its host.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(widget.isVisible());

    QSignalSpy fullScreen(&widget, &ZInline3dWidget::fullScreenRequested);
    widget.gamepadY();
    // The widget asks for the opposite of the state it was last told, not of what it last asked.
    // Without this call from the host the second press would ask for true again.
    widget.onFullScreenChanged(true);
    widget.gamepadY();
    ASSERT_EQ(fullScreen.count(), 2);
    EXPECT_TRUE(fullScreen[0][0].toBool());
    EXPECT_FALSE(fullScreen[1][0].toBool());
}

TEST_F(Z3dWindowTest, RegistryOpensModelsInThePrewarmedWindowAndInline)
{
    // The registry is shared by the whole process, so entries from another test are dropped before
    // this one registers its own.
    ZViewerRegistry::clear();
    Z3dRegistration::registerModelViewer();
    QWidget* prewarmed = Z3dRegistration::makePrewarmWindow();
    ASSERT_EQ(Z3dWindow::s_prewarm, prewarmed);

    const QString path = boxModel();
    QPointer<QWidget> slot;
    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("3d model");
    request.url = QUrl::fromLocalFile(path);
    request.windowSlot = &slot;
    const Z3dCamera thumb = someCamera(2.f);
    request.settings = {{"useThumbPosition", true}, {"thumbState", Z3dViewState::fromCamera(thumb)}};
    auto opener = ZViewerRegistry::windowOpener(ZTargetRoute::Model3d);
    ASSERT_TRUE(opener);
    auto* window = qobject_cast<Z3dWindow*>(opener(request));
    ASSERT_EQ(window, prewarmed);
    // The opener hands out the prepared window and empties the slot, so a second open cannot be
    // given a window already in use.
    EXPECT_EQ(Z3dWindow::s_prewarm, nullptr);
    // The spy can be attached after the opener has started the load, because the end of a load is
    // delivered through the event loop, which has not run since.
    QSignalSpy shown(window, &Z3dWindow::modelShown);
    ASSERT_TRUE(shown.wait(20000));
    expectPose(window->view()->camera(), thumb, "thumbnail camera");

    auto factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Model3d);
    ASSERT_TRUE(factory);
    bool closed = false;
    request.closeInline = [&closed] { closed = true; };
    std::unique_ptr<QWidget> widget(factory(request));
    auto* inlineWidget = qobject_cast<ZInline3dWidget*>(widget.get());
    ASSERT_NE(inlineWidget, nullptr);
    EXPECT_EQ(inlineWidget->path(), path);
    // The button does not remove the widget; it leads to the closeInline call given in the
    // request, and the test still owns the widget afterwards.
    inlineWidget->closeButton()->click();
    EXPECT_TRUE(closed);
    // Gone before its load ended: its busy cursor goes with it. The window's
    // own cursor may still wait for its first frame, which its closing ends.
    widget.reset();
    delete window;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ZViewerRegistry::clear();
}

TEST_F(Z3dWindowTest, TheKeptInlineViewerTakesEachModelAndReportsOnlyTheLastLoad)
{
    Z3dRegistration::registerModelViewer();
    const auto factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Model3d);
    const auto reuse = ZViewerRegistry::inlineReuse(ZTargetRoute::Model3d);
    ASSERT_TRUE(factory);
    ASSERT_TRUE(reuse);

    // Made once without a model, with the host's full-screen hooks.
    QList<bool> asked;
    std::function<void(bool)> tellViewer;
    ZViewerOpenRequest made;
    made.targetType = QStringLiteral("3d model");
    made.inlineFullScreen = [&asked](bool on) { asked.append(on); };
    // Acts as the host: the viewer hands over a function to be called on each change of the
    // full-screen state, and the test keeps it to call later.
    made.watchInlineFullScreen
        = [&tellViewer](QObject*, std::function<void(bool)> changed) { tellViewer = std::move(changed); };
    std::unique_ptr<QWidget> widget(factory(made));
    auto* viewer = qobject_cast<ZInline3dWidget*>(widget.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->path().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no load was started";
    viewer->gamepadY();
    // Calling an empty std::function throws, so this makes sure the viewer really registered
    // before the next line uses it.
    ASSERT_TRUE(tellViewer);
    tellViewer(true);
    viewer->gamepadY();
    EXPECT_EQ(asked, (QList<bool>{true, false})) << "the viewer follows the host's full-screen state";

    // Two models handed over back to back: only the second one's ready call
    // runs, once.
    const QString first = boxModel(QStringLiteral("kept-first.gltf"), 1.f);
    const QString second = boxModel(QStringLiteral("kept-second.gltf"), 3.f);
    int firstReady = 0;
    int secondReady = 0;
    // Copies the request the viewer was made with, full-screen hooks included, and changes only
    // the model and the ready call.
    ZViewerOpenRequest one = made;
    one.url = QUrl::fromLocalFile(first);
    one.inlineReady = [&firstReady] { ++firstReady; };
    ZViewerOpenRequest two = made;
    two.url = QUrl::fromLocalFile(second);
    two.inlineReady = [&secondReady] { ++secondReady; };
    QSignalSpy loaded(viewer, &ZInline3dWidget::modelLoaded);
    ASSERT_TRUE(reuse(viewer, one));
    ASSERT_TRUE(reuse(viewer, two));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(firstReady, 0);
    EXPECT_EQ(secondReady, 1);
    EXPECT_EQ(viewer->path(), second);

    // The same model again reports again; another widget is refused.
    ASSERT_TRUE(reuse(viewer, two));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(secondReady, 2);
    QWidget stranger;
    EXPECT_FALSE(reuse(&stranger, one));

    // Destroys the viewer while the counters and lists that the callbacks hold by reference are
    // still alive, and before the cursor check, so a cursor the viewer still held would show up
    // there.
    widget.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ZViewerRegistry::clear();
}

TEST_F(Z3dWindowTest, AViewGoneBeforeItsFrameStillEndsTheBusyCursor)
{
    // A load ended and left its cursor for the next frame, which never comes.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    {
        Z3dView view;
        // Set by hand to reach the state after a finished load without loading anything. The view
        // is never shown, so the only thing left to pop the cursor is its destructor at the end of
        // this block.
        view.restoreCursorAfterPaint = true;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- models read in the reader program ----

namespace {

// Carries the tests that give the reader tight or very long limits and make it fail; the hooks are
// reset before the shared clean-up runs.
class Z3dReaderDeathTest : public Z3dWindowTest
{
protected:
    void TearDown() override
    {
        ZTestHooks::reset3dReader();
        Z3dWindowTest::TearDown();
    }
};

} // namespace

TEST_F(Z3dReaderDeathTest, AReaderThatDiesLeavesTheWindowAndTheInlineWidgetUsable)
{
    Z3dReaderProcess::Limits limits;
    limits.addressSpaceBytes = quint64(768) << 20;
    // Kept short so that a reader that never finishes by itself is ended soon: one second of
    // processor time, or two seconds on the clock for one that uses hardly any.
    limits.cpuSeconds = 1;
    limits.wallMilliseconds = 2000;
    ZTestHooks::set3dReaderLimits(limits);
    const QString bad = boxModel("bad.gltf");
    const QString good = boxModel("good.gltf", 2.f);
    Z3dWindow window;
    ZInline3dWidget widget;
    widget.resize(300, 200);
    widget.show();
    for (const char* fault : {"abort", "segv", "spin", "hang", "allocate", "damaged"}) {
        SCOPED_TRACE(fault);
        // The fault is tied to the path of the bad file, so it can stay set while the good file
        // loads normally in the same round.
        ZTestHooks::set3dReaderFault(QString::fromLatin1(fault), bad);
        messages.clear();
        ASSERT_TRUE(openAndWait(window, bad));
        ASSERT_EQ(messages.size(), 1);
        // The wording is the same for each fault: the user is told that the file could not be
        // read, not how the reader ended.
        EXPECT_EQ(messages[0].text,
            QStringLiteral("Could not open \"bad.gltf\".\n\nThe file could not be read as a 3D model."));
        EXPECT_TRUE(window.isVisible());
        // The same window opens the next model as if nothing had happened.
        ASSERT_TRUE(openAndWait(window, good));
        // The list was not cleared after the bad file, so a count of 1 means that the good one
        // added no message.
        EXPECT_EQ(messages.size(), 1);
        EXPECT_NEAR(window.view()->homeCamera().distance, Z3dCameraMath::homeCamera(std::sqrt(12.f)).distance, 1e-3);

        ASSERT_TRUE(inlineOpen(widget, bad));
        ASSERT_TRUE(inlineOpen(widget, good));
        EXPECT_NEAR(widget.view()->homeCamera().distance, Z3dCameraMath::homeCamera(std::sqrt(12.f)).distance, 1e-3);
        finishBackgroundLoads();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Z3dReaderDeathTest, AViewerThatClosesOrMovesOnKillsItsReaderSoThePoolEnds)
{
    // Only a kill ends these readers within the test's time.
    Z3dReaderProcess::Limits limits;
    // An hour, in milliseconds here and in seconds on the next line, far beyond the 120 seconds
    // that the waits below allow.
    limits.wallMilliseconds = 3600 * 1000;
    limits.cpuSeconds = 3600;
    ZTestHooks::set3dReaderLimits(limits);
    const QString stuck = boxModel("stuck.gltf");
    const QString good = boxModel("good.gltf", 2.f);
    ZTestHooks::set3dReaderFault(QStringLiteral("hang"), stuck);

    {
        Z3dWindow window;
        window.show();
        window.openFile(stuck, {});
        window.close();
        // waitForDone returns false when its time runs out, so true shows that the pool thread
        // waiting for the hung reader was released by the close.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(120000)) << "closed window";
        // Delivers anything the ended load still sent. The user closed the window, so a warning
        // about that file must not appear.
        ZTest::pump();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // A closed window opens again.
        ASSERT_TRUE(openAndWait(window, good));
        EXPECT_TRUE(messages.isEmpty());
    }
    {
        Z3dWindow window;
        // Never closed, only destroyed at the end of the block, so here it is the destructor that
        // has to end the reader.
        window.openFile(stuck, {});
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(120000)) << "destroyed window";
    {
        Z3dWindow window;
        window.openFile(stuck, {});
        // The open of another file must end the hung reader by itself. The window is destroyed
        // right after, so the wait below covers both together.
        ASSERT_TRUE(openAndWait(window, good));
        EXPECT_EQ(window.currentPath(), good);
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(120000)) << "replaced load";
    {
        ZInline3dWidget widget;
        widget.openFile(stuck, {});
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(120000)) << "destroyed inline widget";
    // Late completions of the loads above are delivered when their viewers are already gone. They
    // must neither bring up a message nor leave a cursor behind.
    ZTest::pump();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages.isEmpty());
}
