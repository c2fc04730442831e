/*
 * Shows a model inside another widget's frame, leaving closing and full screen to the owner
 * through signals. openFile saves the outgoing camera, empties the view and starts a pool load;
 * finishLoad takes the result only if its generation is still current. m_shownPath tells whether
 * there is a camera to save, and m_fileCamera whether it goes to the file's own entry or to the
 * shared one. Each load holds one busy cursor until finishLoad, the view's next paint or the
 * destructor gives it back.
 */
#include "ZInline3dWidget.h"

#include "Z3dLoader.h"
#include "Z3dView.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"
#include "ZIconUtils.h"
#include "ZViewerCommons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The fixed height of 42 and the layout's margins of 8 above and below fill ToolbarHeight exactly.
QPushButton* makeButton(const QString& icon, const QString& tooltip, QWidget* parent)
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

} // namespace

ZInline3dWidget::ZInline3dWidget(const QString& path, QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("ZInline3dWidget { background: %1; }").arg(QStringLiteral("#2D2D2A")));
    m_view = new Z3dView(this);
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);

    m_toolbar = new ZFadeWidget(this);
    m_toolbar->setFixedHeight(ToolbarHeight);
    const QColor bar(22, 22, 22);
    m_toolbar->setStyleSheet(
        QStringLiteral("background: rgba(%1,%2,%3,220);").arg(bar.red()).arg(bar.green()).arg(bar.blue()));
    auto* layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    m_resetButton = makeButton("fit_screen", QStringLiteral("Reset / fit view  (R)"), m_toolbar);
    m_wireframeButton = makeButton("aspect_ratio", QStringLiteral("Toggle wireframe  (F)"), m_toolbar);
    m_wireframeButton->setCheckable(true);
    m_closeButton = makeButton("close", QStringLiteral("Close  (Esc)"), m_toolbar);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 4px; background: transparent; }"
                       "QPushButton:hover { background: rgba(32,164,243,200); }"
                       "QPushButton:pressed { background: rgba(20,120,200,255); }"));
    layout->addWidget(m_resetButton);
    layout->addWidget(m_wireframeButton);
    // The stretch between them keeps reset and wireframe at the left and close at the right.
    layout->addStretch();
    layout->addWidget(m_closeButton);
    connect(m_resetButton, &QPushButton::clicked, m_view, &Z3dView::resetCamera);
    connect(m_wireframeButton, &QPushButton::toggled, m_view, &Z3dView::setWireframe);
    // The F key flips the view's one wireframe switch; the button follows.
    connect(m_view, &Z3dView::wireframeToggled, m_wireframeButton, [this](bool on) {
        const QSignalBlocker block(m_wireframeButton);
        m_wireframeButton->setChecked(on);
    });
    // The widget neither hides nor deletes itself; whoever listens to closeRequested decides.
    connect(m_closeButton, &QPushButton::clicked, this, &ZInline3dWidget::closeRequested);

    // The view and toolbar must exist and be wired by now, since openFile uses the view at once.
    layoutChildren();
    if (!path.isEmpty())
        openFile(path, {});
}

ZInline3dWidget::~ZInline3dWidget()
{
    // The reader of a load still running goes with its viewer.
    cancelLoad();
    // Loads that will never finish here still hold their busy cursors.
    for (; m_pendingLoads > 0; --m_pendingLoads)
        QApplication::restoreOverrideCursor();
    // The view is a child and is deleted only after this body, so its camera can still be read.
    saveShownCamera();
}

void ZInline3dWidget::layoutChildren()
{
    m_view->setGeometry(0, 0, width(), height());
    m_toolbar->setGeometry(0, height() - ToolbarHeight, width(), ToolbarHeight);
    m_toolbar->raise();
    // At a width of 125 only the close button is left, at 126 all three show. Close stays visible
    // so that a narrow frame can still be closed.
    const bool roomy = width() > 125;
    m_resetButton->setVisible(roomy);
    m_wireframeButton->setVisible(roomy);
    m_closeButton->setVisible(true);
}

void ZInline3dWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Neither argument is used: the layout follows the widget's own current size.
void ZInline3dWidget::onGeometryUpdated(QPoint, QSize)
{
    layoutChildren();
}

// Only notes what the owner reports. gamepadY asks for the opposite of this flag, so a missed
// report would make it repeat its last request.
void ZInline3dWidget::onFullScreenChanged(bool on)
{
    m_fullScreen = on;
}

void ZInline3dWidget::saveShownCamera()
{
    // Only a camera on screen is saved: during a load the view holds no
    // model, and its fitted camera must not overwrite anything.
    if (m_shownPath.isEmpty())
        return;
    // A camera that came from params or from the file's own entry goes back to that file. Any
    // other goes to the shared entry: a model opened with neither leaves its pose there, and the
    // next such model starts from it.
    if (m_fileCamera)
        ZCameraStore::saveForFile(m_view->camera(), m_shownPath);
    else
        ZCameraStore::saveGlobal(m_view->camera());
}

void ZInline3dWidget::openFile(const QString& path, const QMap<QString, QVariant>& params)
{
    // Must come first: the steps below clear the path, the flag and the model that the save
    // depends on.
    saveShownCamera();
    m_shownPath.clear();
    m_path = path;
    m_fileCamera = false;
    m_view->clearModel();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // If a second file is opened during the first load, the numbers are 1 and 2; the first result
    // then finds 1 != 2 and only gives its cursor back.
    const int generation = ++m_generation;
    ++m_pendingLoads;
    // The load this one replaces is shown by nobody: its reader can go.
    cancelLoad();
    // A fresh flag, because the one cancelLoad has just set would stop this load too.
    const Z3dLoadCancel cancel = m_loadCancel = std::make_shared<std::atomic_bool>(false);
    auto* watcher = new QFutureWatcher<Z3dModel>(this);
    connect(watcher, &QFutureWatcher<Z3dModel>::finished, this, [=, this] {
        watcher->deleteLater();
        finishLoad(watcher->result(), path, params, generation);
    });
    // Started after the connection above, so that a very quick load can't end unnoticed.
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [path, cancel] { return Z3dLoader::load(path, cancel); }));
}

void ZInline3dWidget::finishLoad(
    const Z3dModel& model, const QString& path, const QMap<QString, QVariant>& params, int generation)
{
    // Every open pushed one busy cursor; every completion accounts for one.
    --m_pendingLoads;
    if (generation != m_generation) {
        QApplication::restoreOverrideCursor();
        return;
    }
    m_view->loadModel(model);
    // The first source that has a camera wins: params, the file's own entry, then the shared one.
    // With none, the view keeps the camera it has after loadModel. The shared case leaves
    // m_fileCamera false, so the file gets no entry of its own.
    if (!params.isEmpty()) {
        m_view->setCamera(Z3dViewState::applyTo(m_view->camera(), params));
        m_fileCamera = true;
    } else if (const ZCameraStore::Result own = ZCameraStore::loadForFile(path); own.found) {
        m_view->setCamera(Z3dViewState::withPose(m_view->camera(), own.camera));
        m_fileCamera = true;
    } else if (const ZCameraStore::Result fallback = ZCameraStore::loadGlobal(); fallback.found) {
        m_view->setCamera(Z3dViewState::withPose(m_view->camera(), fallback.camera));
    }
    // A file that gave nothing to show has no camera worth keeping.
    if (!model.meshes.isEmpty())
        m_shownPath = path;
    // The pop can be left to the next paint only if there is a model, no earlier load waits for
    // that paint and the view is visible; otherwise it happens now.
    if (model.meshes.isEmpty() || m_view->restoreCursorAfterPaint || !m_view->isVisible()) {
        QApplication::restoreOverrideCursor();
    } else {
        m_view->restoreCursorAfterPaint = true;
        m_view->update();
    }
    // Also emitted when the model is empty, but not for a replaced load.
    emit modelLoaded();
}

bool ZInline3dWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_view && event->type() == QEvent::MouseMove)
        m_toolbar->reveal();
    return QWidget::eventFilter(object, event);
}

void ZInline3dWidget::closeEvent(QCloseEvent* event)
{
    // An accepted close would hide the widget without the owner knowing. Ignoring it sends every
    // close down the same path as the close button.
    event->ignore();
    emit closeRequested();
}

void ZInline3dWidget::gamepadA()
{
    m_view->resetCamera();
}

void ZInline3dWidget::gamepadX()
{
    // Toggling the button emits toggled, which sets the view, so the two stay in step.
    m_wireframeButton->toggle();
}

void ZInline3dWidget::gamepadY()
{
    emit fullScreenRequested(!m_fullScreen);
}

void ZInline3dWidget::gamepadLeftStick(float x, float y)
{
    m_view->gamepadOrbit(x, y);
}

void ZInline3dWidget::gamepadRightStick(float x, float y)
{
    m_view->gamepadPan(x, y);
}

void ZInline3dWidget::gamepadLeftTrigger(float value)
{
    m_view->gamepadZoom(value, 0.f);
}

void ZInline3dWidget::gamepadRightTrigger(float value)
{
    m_view->gamepadZoom(0.f, value);
}

// Only raises the flag; the load still ends through its watcher, which lowers m_pendingLoads and
// settles the cursor. Calling it with no load running is harmless.
void ZInline3dWidget::cancelLoad()
{
    if (m_loadCancel)
        m_loadCancel->store(true);
    m_loadCancel.reset();
}
