/*
 * Runs the stand-alone viewer window, from picking a file to saving on close. The open button and
 * outside callers meet in openFile, which gives the base's startLoad two callbacks: placeModel
 * sets the camera and shows a hidden window, then the warning for an empty result and modelShown
 * follow. m_currentPath is set as soon as a file is asked for, m_shownPath only once its model has
 * loaded with something to draw, and closeEvent saves a camera only under the second. Moving and
 * maximising by mouse go through eventFilter, which watches the view, the drag strip and the
 * toolbar.
 */
#include "Z3dWindow.h"

#include "Z3dView.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"
#include "ZPrompt.h"
#include "ZScreenFit.h"
#include "ZViewerWindowState.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

Z3dWindow* Z3dWindow::s_prewarm = nullptr;

namespace {

const QString kTitle = QStringLiteral("Zelmor 3D Viewer");

// One folder for all windows, kept in memory only: empty until the first pick in the dialog, and
// not changed by files that reach openFile another way.
QString& lastOpenFolder()
{
    static QString folder;
    return folder;
}

} // namespace

// Built afresh on each call, with no shared state, so any thread can call it. openFile does not
// check a path against the suffixes.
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
    : Z3dViewerBase(parent, Qt::Window | Qt::FramelessWindowHint, QStringLiteral("Close"))
{
    // No WindowDoesNotAcceptFocus: on X11 that hint keeps every key from the
    // window, and the view and the window are driven from the keyboard.
    setWindowTitle(kTitle);
    setMinimumSize(480, 360);
    resize(960, 680);

    m_dragStrip = new QWidget(this);
    m_dragStrip->setFixedHeight(DragStripHeight);
    m_dragStrip->setMouseTracking(true);
    m_dragStrip->installEventFilter(this);

    toolbar()->installEventFilter(this);
    toolbarLayout()->addStretch();
    m_openButton = toolButton("folder_open", QStringLiteral("Open 3D model…"));
    for (QPushButton* b : {m_openButton, m_fitButton, wireframeButton(), m_closeButton})
        toolbarLayout()->addWidget(b);
    connect(m_openButton, &QPushButton::clicked, this, &Z3dWindow::chooseFile);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    if (!restoreViewerGeometry(this, settingsName()))
        move(200, 120);
    // The window draws its own frame and toolbar: on a small screen the
    // default place would leave the toolbar and its Close button below the
    // screen's edge.
    setGeometry(ZScreenFit::fittedInto(geometry(), ZScreenFit::availableArea(this)));
    layoutChildren();
}

Z3dWindow::~Z3dWindow() = default;

void Z3dWindow::layoutChildren()
{
    m_dragStrip->setGeometry(0, 0, width(), DragStripHeight);
    view()->setGeometry(0, 0, width(), height());
    toolbar()->setGeometry(0, height() - ToolbarHeight, width(), ToolbarHeight);
    // The view fills the whole window and lies under both bars; unless they are raised it could
    // cover them and take their mouse events. In a window 680 high the toolbar starts at y = 622.
    m_dragStrip->raise();
    toolbar()->raise();
}

void Z3dWindow::chooseFile()
{
    const QString file = ZPrompt::openFileName(
        this, QStringLiteral("Open 3D Model"), lastOpenFolder(), viewerFileDialogFilter(modelViewerDescriptor()));
    if (file.isEmpty())
        return;
    lastOpenFolder() = QFileInfo(file).absolutePath();
    openFile(file, {});
}

void Z3dWindow::openFile(const QString& path, const QVariantMap& params)
{
    // Until this load ends nothing is on screen whose camera could be saved.
    m_shownPath.clear();
    m_currentPath = path;
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" — ") + kTitle);
    // Taken now, not when the load ends: a window hidden at this point is shown by placeModel.
    // Closing it meanwhile drops both callbacks through abandonLoads, so it does not come back by
    // itself.
    const bool wasVisible = isVisible();
    startLoad(
        path, [this, path, params, wasVisible](
                  const Z3dLoadOutcome& outcome) { placeModel(outcome, path, params, wasVisible); },
        [this, path](const Z3dLoadOutcome& outcome) {
            // Runs after the base has given back the busy cursor of a load with nothing to show,
            // so the warning does not come up under it.
            reportIfEmpty(outcome, path);
            emit modelShown();
        });
}

void Z3dWindow::placeModel(
    const Z3dLoadOutcome& outcome, const QString& path, const QVariantMap& params, bool wasVisible)
{
    placeCamera(params, path);
    // A file that gave nothing to show has no camera worth keeping.
    if (outcome.shown)
        m_shownPath = path;
    if (!wasVisible) {
        if (!captureMode)
            restoreViewerWindowState(this, settingsName());
        // Shown here and not later, because startLoad next asks whether the view is visible to
        // decide if the busy cursor waits for the first paint.
        show();
    }
}

void Z3dWindow::reportIfEmpty(const Z3dLoadOutcome& outcome, const QString& path)
{
    if (outcome.shown)
        return;
    const QString reason = outcome.error.isEmpty() ? Z3dLoader::nothingToDrawText() : outcome.error;
    // Giving arg() both values fills them in one pass, so a file name such as "a%2.obj" is not
    // taken for the second placeholder.
    ZPrompt::warning(
        this, kTitle, QStringLiteral("Could not open \"%1\".\n\n%2").arg(QFileInfo(path).fileName(), reason));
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
    if (!m_currentPath.isEmpty()) {
        if (!m_shownPath.isEmpty())
            ZCameraStore::saveForFile(view()->camera(), m_shownPath);
        if (captureMode) {
            const QVariantMap state = Z3dViewState::fromCamera(view()->camera());
            // The picture is of the whole model, however far its frame got.
            const QImage frame = view()->grabWholeFrame();
            // RGB32 has no alpha: the frame is painted over a solid fill, so its see-through parts
            // take on that colour.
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
    abandonLoads();
    QWidget::closeEvent(event);
}

bool Z3dWindow::eventFilter(QObject* object, QEvent* event)
{
    if (object == view() && event->type() == QEvent::MouseMove) {
        toolbar()->reveal();
        return false;
    }
    if (object == m_dragStrip || object == toolbar()) {
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse)
            return Z3dViewerBase::eventFilter(object, event);
        auto overButton = [&] {
            return object == toolbar()
                && qobject_cast<QPushButton*>(toolbar()->childAt(mouse->position().toPoint())) != nullptr;
        };
        const bool free = !isMaximized() && !isFullScreen();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                return false;
            if (overButton())
                return false;
            m_dragging = free;
            // The pointer's distance from the window's corner stays fixed during a drag: pressed
            // at (500, 103) with the window at (200, 100) it is (300, 3), so a pointer at (520,
            // 113) moves the window to (220, 110).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        case QEvent::MouseMove:
            // Checked again on each move, since F11 can make the window full screen with the
            // button still down.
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
    return Z3dViewerBase::eventFilter(object, event);
}

void Z3dWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::MetaModifier;
    // The letter needs both modifiers, so a plain F or Ctrl+F does not switch full screen; a
    // further one such as Shift makes no difference.
    if ((event->key() == Qt::Key_F && (event->modifiers() & both) == both) || event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Out of full screen first; then, as every viewer window, closed.
        if (isFullScreen())
            toggleFullScreen();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Z3dWindow::gamepadY()
{
    toggleFullScreen();
}
