/*
 * Shows one model at a time in a frameless window, loading each file on the global thread pool.
 * openFile empties the view, takes a new generation number and pushes a busy cursor; finishLoad
 * runs later on the GUI thread and drops any result whose generation is no longer current. Each
 * push needs one pop, made by finishLoad, by the destructor, or by the view through
 * restoreCursorAfterPaint. closeEvent saves the camera under m_shownPath, which is set only while
 * a model with meshes is on screen.
 */
#include "Z3dWindow.h"

#include "Z3dLoader.h"
#include "Z3dView.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"
#include "ZIconUtils.h"
#include "ZPrompt.h"
#include "ZViewerWindowState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

Z3dWindow* Z3dWindow::s_prewarm = nullptr;

namespace {

const QString kTitle = QStringLiteral("Zelmor 3D Viewer");

// One folder shared by all windows and kept only while the program runs. It is returned by
// reference so that chooseFile can assign to it.
QString& lastOpenFolder()
{
    static QString folder;
    return folder;
}

QPushButton* makeToolButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFixedSize(42, 42);
    button->setIcon(ZIconUtils::loadSvgIcon(icon, Qt::white));
    button->setIconSize(QSize(26, 26));
    button->setToolTip(tooltip);
    button->setStyleSheet(flatButtonStyleSheet());
    return button;
}

QString closeButtonStyle()
{
    return QStringLiteral("QPushButton { border: none; border-radius: 4px; background: transparent; }"
                          "QPushButton:hover { background: rgba(32,164,243,200); }"
                          "QPushButton:pressed { background: rgba(20,120,200,255); }");
}

} // namespace

// Built afresh from constants on each call, touching no widget or shared state. chooseFile makes
// its dialog filter from the same suffixes.
ZViewerDescriptor modelViewerDescriptor()
{
    ZViewerDescriptor d;
    d.id = QStringLiteral("ModelViewer");
    d.programId = QStringLiteral("Zelmor3dViewer");
    d.displayName = QStringLiteral("Zelmor 3D Viewer");
    d.description = QStringLiteral("View 3D models with Zelmor.");
    d.typeLabel = QStringLiteral("3D models");
    d.suffixes = QStringList{"obj", "fbx", "gltf", "glb", "dae", "stl", "3ds", "ply", "blend"};
    return d;
}

Z3dWindow::Z3dWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // No WindowDoesNotAcceptFocus: on X11 that hint keeps every key from the
    // window, and the view and the window are driven from the keyboard.
    setWindowTitle(kTitle);
    setMinimumSize(480, 360);
    resize(960, 680);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("Z3dWindow { background: %1; }").arg(QColor("#2D2D2A").name()));

    m_dragStrip = new QWidget(this);
    m_dragStrip->setFixedHeight(DragStripHeight);
    m_dragStrip->setMouseTracking(true);
    m_dragStrip->installEventFilter(this);

    m_view = new Z3dView(this);
    // Without tracking, Qt sends move events only while a button is held, and a plain hover would
    // not reveal the toolbar.
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);

    m_toolbar = new ZFadeWidget(this);
    m_toolbar->setFixedHeight(ToolbarHeight);
    const QColor bar(22, 22, 22);
    m_toolbar->setStyleSheet(
        QStringLiteral("background: rgba(%1,%2,%3,220);").arg(bar.red()).arg(bar.green()).arg(bar.blue()));
    m_toolbar->installEventFilter(this);
    auto* layout = new QHBoxLayout(m_toolbar);
    // The margins and the fixed button size add up to ToolbarHeight: 8 + 42 + 8 = 58. Change them
    // together.
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    // Added before the buttons, the stretch takes the spare width and keeps them at the right end.
    layout->addStretch();
    m_openButton = makeToolButton("folder_open", QStringLiteral("Open 3D model…"), m_toolbar);
    m_fitButton = makeToolButton("fit_screen", QStringLiteral("Reset / fit view  (R)"), m_toolbar);
    m_wireframeButton = makeToolButton("aspect_ratio", QStringLiteral("Toggle wireframe  (F)"), m_toolbar);
    m_wireframeButton->setCheckable(true);
    m_closeButton = makeToolButton("close", QStringLiteral("Close"), m_toolbar);
    m_closeButton->setStyleSheet(closeButtonStyle());
    for (QPushButton* b : {m_openButton, m_fitButton, m_wireframeButton, m_closeButton})
        layout->addWidget(b);
    connect(m_openButton, &QPushButton::clicked, this, &Z3dWindow::chooseFile);
    connect(m_fitButton, &QPushButton::clicked, m_view, &Z3dView::resetCamera);
    // Bound to toggled, not clicked, so that gamepadX's toggle() reaches the view as well.
    connect(m_wireframeButton, &QPushButton::toggled, m_view, &Z3dView::setWireframe);
    // The F key flips the view's one wireframe switch; the button follows.
    connect(m_view, &Z3dView::wireframeToggled, m_wireframeButton, [this](bool on) {
        // Without the block, setChecked would emit toggled and call back into setWireframe while
        // the view is still reporting its own change.
        const QSignalBlocker block(m_wireframeButton);
        m_wireframeButton->setChecked(on);
    });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    if (!restoreViewerGeometry(this, settingsName()))
        move(200, 120);
    layoutChildren();
}

// The watchers are children and go with the window, so no finishLoad can run afterwards. The
// worker is not waited for; its lambda holds its own copies of the path and the cancel flag.
Z3dWindow::~Z3dWindow()
{
    // The reader of a load still running goes with its viewer.
    cancelLoad();
    // Loads that will never finish here still hold their busy cursors.
    for (; m_pendingLoads > 0; --m_pendingLoads)
        QApplication::restoreOverrideCursor();
}

// The view covers the whole window and the two strips lie over it, so they must be raised to be
// seen and to get the mouse. At a height of 680 the toolbar starts at 680 - 58 = 622.
void Z3dWindow::layoutChildren()
{
    m_dragStrip->setGeometry(0, 0, width(), DragStripHeight);
    m_view->setGeometry(0, 0, width(), height());
    m_toolbar->setGeometry(0, height() - ToolbarHeight, width(), ToolbarHeight);
    m_dragStrip->raise();
    m_toolbar->raise();
}

void Z3dWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void Z3dWindow::chooseFile()
{
    const QString file = ZPrompt::openFileName(
        this, QStringLiteral("Open 3D Model"), lastOpenFolder(), viewerFileDialogFilter(modelViewerDescriptor()));
    if (file.isEmpty())
        return;
    // Remembered before the load, so the folder is kept even when the file turns out to be
    // unreadable.
    lastOpenFolder() = QFileInfo(file).absolutePath();
    openFile(file, {});
}

void Z3dWindow::openFile(const QString& path, const QVariantMap& params)
{
    // Until this load ends nothing is on screen whose camera could be saved.
    m_shownPath.clear();
    m_currentPath = path;
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" — ") + kTitle);
    // Taken at the time of the request and carried to finishLoad, which shows the window only if
    // it was hidden then.
    const bool wasVisible = isVisible();
    m_view->clearModel();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Example: opening A takes 1 and opening B takes 2. When A ends, 1 != 2, so finishLoad only
    // pops A's cursor; B's result is shown whichever ends first.
    const int generation = ++m_generation;
    ++m_pendingLoads;
    // The load this one replaces is shown by nobody: its reader can go.
    cancelLoad();
    // Each load needs a flag of its own, because the previous one has just been set to true and
    // would cancel the new load too.
    const Z3dLoadCancel cancel = m_loadCancel = std::make_shared<std::atomic_bool>(false);
    auto* watcher = new QFutureWatcher<Z3dModel>(this);
    // Connected before setFuture, so that even a load that ends at once is noticed. The lambda
    // copies path and params because the caller's objects may be gone by then, and having this as
    // context runs it on the GUI thread.
    connect(watcher, &QFutureWatcher<Z3dModel>::finished, this, [=, this] {
        // The watcher is still emitting its signal here, so it can't be deleted directly, and
        // result() is read from it next.
        watcher->deleteLater();
        finishLoad(watcher->result(), path, params, wasVisible, generation);
    });
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [path, cancel] { return Z3dLoader::load(path, cancel); }));
}

void Z3dWindow::finishLoad(
    const Z3dModel& model, const QString& path, const QVariantMap& params, bool wasVisible, int generation)
{
    // Every open pushed one busy cursor; every completion accounts for one.
    --m_pendingLoads;
    if (generation != m_generation) {
        QApplication::restoreOverrideCursor();
        return;
    }
    m_view->loadModel(model);
    // The camera is set after loadModel because applyTo and withPose both start from the camera
    // the view holds once the model is in. Given params win over the camera stored for the file.
    if (!params.isEmpty()) {
        m_view->setCamera(Z3dViewState::applyTo(m_view->camera(), params));
    } else {
        const ZCameraStore::Result stored = ZCameraStore::loadForFile(path);
        if (stored.found)
            m_view->setCamera(Z3dViewState::withPose(m_view->camera(), stored.camera));
    }
    // A file that gave nothing to show has no camera worth keeping.
    if (!model.meshes.isEmpty())
        m_shownPath = path;
    // The saved state is restored before show(), so the window appears in its final place and
    // size. Capture mode skips that step.
    if (!wasVisible) {
        if (!captureMode)
            restoreViewerWindowState(this, settingsName());
        show();
    }
    // The cursor is given back before the prompt, which would otherwise come up under a busy
    // cursor.
    if (model.meshes.isEmpty()) {
        QApplication::restoreOverrideCursor();
        const QString reason = model.error.isEmpty()
            ? QStringLiteral("The file contains no geometry the viewer can show.")
            : model.error;
        ZPrompt::warning(
            this, kTitle, QStringLiteral("Could not open \"%1\".\n\n%2").arg(QFileInfo(path).fileName(), reason));
    } else if (m_view->restoreCursorAfterPaint || !m_view->isVisible()) {
        // A frame is already owed a pop by an earlier load, or no frame will
        // come soon.
        QApplication::restoreOverrideCursor();
    } else {
        // The flag is a bool and stands for a single pop. If a second load ends before that frame
        // is painted, the branch above pops its cursor at once and this one still waits: two
        // pushes, two pops. update() makes sure that a frame comes.
        m_view->restoreCursorAfterPaint = true;
        m_view->update();
    }
    // Also emitted when the file gave no meshes, after the warning, but not for a load that was
    // replaced or cut off by closing.
    emit modelShown();
}

void Z3dWindow::restoreWindowState()
{
    restoreViewerWindowState(this, settingsName());
}

void Z3dWindow::toggleFullScreen()
{
    setViewerFullScreen(this, !isFullScreen(), settingsName());
}

void Z3dWindow::closeEvent(QCloseEvent* event)
{
    // A window that never opened a file saves only its window state. In capture mode the picture
    // is sent even if the load failed or still runs, while the camera is stored only for a shown
    // model.
    if (!m_currentPath.isEmpty()) {
        if (!m_shownPath.isEmpty())
            ZCameraStore::saveForFile(m_view->camera(), m_shownPath);
        if (captureMode) {
            const QVariantMap state = Z3dViewState::fromCamera(m_view->camera());
            const QImage frame = m_view->grabFramebuffer();
            // The framebuffer may carry alpha. Drawn over a solid fill in a format without alpha,
            // it gives an opaque picture.
            QImage picture(frame.size(), QImage::Format_RGB32);
            picture.fill(QColor(20, 26, 33));
            QPainter painter(&picture);
            painter.drawImage(0, 0, frame);
            painter.end();
            emit frameCaptured(picture, state);
        }
    }
    saveViewerWindowState(this, settingsName());
    // A load still running is not shown in a closed window: its reader is
    // killed and its end only gives back the busy cursor.
    if (m_pendingLoads > 0) {
        cancelLoad();
        // The new number makes the running load stale, so finishLoad returns before the show()
        // that could bring a closed window back. m_pendingLoads stays as it is, since each ending
        // load lowers it itself.
        ++m_generation;
    }
    QWidget::closeEvent(event);
}

// Reveals the toolbar on mouse moves over the view, and lets the drag strip and the free parts of
// the toolbar stand in for a title bar. Moves over the view return false, so the view still
// receives them.
bool Z3dWindow::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_view && event->type() == QEvent::MouseMove) {
        m_toolbar->reveal();
        return false;
    }
    if (object == m_dragStrip || object == m_toolbar) {
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse)
            return QWidget::eventFilter(object, event);
        auto overButton = [&] {
            return object == m_toolbar
                && qobject_cast<QPushButton*>(m_toolbar->childAt(mouse->position().toPoint())) != nullptr;
        };
        // A maximized or full-screen window must not be moved. The check is made again on each
        // move, since the state can change during a drag.
        const bool free = !isMaximized() && !isFullScreen();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                return false;
            if (overButton())
                return false;
            m_dragging = free;
            // The offset keeps the grabbed point under the pointer. With the window at (200,120)
            // and a press at (260,125) it is (60,5); a move to (300,145) then puts the window at
            // (240,140).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        case QEvent::MouseMove:
            if (m_dragging && free) {
                move(mouse->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            return false;
        case QEvent::MouseButtonDblClick:
            if (overButton())
                return false;
            toggleViewerMaximized(this);
            return true;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton)
                m_dragging = false;
            return false;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(object, event);
}

void Z3dWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::MetaModifier;
    // Both modifiers must be held, so a plain F is left for the wireframe switch. F11 works with
    // any modifiers.
    if ((event->key() == Qt::Key_F && (event->modifiers() & both) == both) || event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        toggleFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Z3dWindow::gamepadA()
{
    m_view->resetCamera();
}

// Goes through the button, not the view, so that its checked state and the view's wireframe change
// together.
void Z3dWindow::gamepadX()
{
    m_wireframeButton->toggle();
}

void Z3dWindow::gamepadY()
{
    toggleFullScreen();
}

void Z3dWindow::gamepadLeftStick(float x, float y)
{
    m_view->gamepadOrbit(x, y);
}

void Z3dWindow::gamepadRightStick(float x, float y)
{
    m_view->gamepadPan(x, y);
}

// The two triggers arrive in separate calls, so each passes zero for the other.
void Z3dWindow::gamepadLeftTrigger(float value)
{
    m_view->gamepadZoom(value, 0.f);
}

void Z3dWindow::gamepadRightTrigger(float value)
{
    m_view->gamepadZoom(0.f, value);
}

// Sets the flag shared with the worker's lambda and drops this side's hold; the lambda's copy
// keeps the flag alive. With no load to cancel it does nothing. The load still ends through its
// watcher, so the count and the cursor are not touched here.
void Z3dWindow::cancelLoad()
{
    if (m_loadCancel)
        m_loadCancel->store(true);
    m_loadCancel.reset();
}
