#include "Z3dViewerBase.h"

#include "Z3dSceneWalk.h"
#include "Z3dView.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"
#include "ZViewerControls.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

Z3dViewerBase::Z3dViewerBase(QWidget* parent, Qt::WindowFlags flags, const QString& closeTip)
    : QWidget(parent, flags)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("Z3dViewerBase { background: #2d2d2a; }"));

    m_view = new Z3dView(this);
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);

    m_toolbar = new ZFadeWidget(this);
    m_toolbar->setFixedHeight(ToolbarHeight);
    const QColor bar(22, 22, 22);
    m_toolbar->setStyleSheet(
        QStringLiteral("background: rgba(%1,%2,%3,220);").arg(bar.red()).arg(bar.green()).arg(bar.blue()));
    m_toolbarLayout = new QHBoxLayout(m_toolbar);
    m_toolbarLayout->setContentsMargins(12, 8, 12, 8);
    m_toolbarLayout->setSpacing(4);

    m_fitButton = toolButton("fit_screen", QStringLiteral("Reset / fit view  (R)"));
    m_wireframeButton = toolButton("aspect_ratio", QStringLiteral("Toggle wireframe  (F)"));
    m_wireframeButton->setCheckable(true);
    m_closeButton = toolButton("close", closeTip);
    m_closeButton->setStyleSheet(viewerCloseButtonStyleSheet());
    connect(m_fitButton, &QPushButton::clicked, m_view, &Z3dView::resetCamera);
    connect(m_wireframeButton, &QPushButton::toggled, m_view, &Z3dView::setWireframe);
    // The F key flips the view's one wireframe switch; the button follows.
    connect(m_view, &Z3dView::wireframeToggled, m_wireframeButton, [this](bool on) {
        const QSignalBlocker block(m_wireframeButton);
        m_wireframeButton->setChecked(on);
    });
}

Z3dViewerBase::~Z3dViewerBase()
{
    // The reader of a load still running goes with its viewer.
    cancelLoad();
    // Loads that will never finish here still hold their busy cursors.
    for (; m_pendingLoads > 0; --m_pendingLoads)
        QApplication::restoreOverrideCursor();
}

QPushButton* Z3dViewerBase::toolButton(const QString& icon, const QString& tooltip)
{
    return viewerIconButton(icon, tooltip, m_toolbar, 42, 26);
}

void Z3dViewerBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    if (m_notice)
        m_notice->setGeometry(m_view->geometry());
}

void Z3dViewerBase::showNotice(const QString& text)
{
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("modelNotice"));
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        m_notice->setMargin(24);
        m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_notice->setStyleSheet(QStringLiteral("QLabel { color: #e6edf3; font-size: 15px; background: transparent; }"));
    }
    m_notice->setText(text);
    m_notice->setGeometry(m_view->geometry());
    m_notice->setVisible(!text.isEmpty());
    m_notice->raise();
    if (m_toolbar)
        m_toolbar->raise();
}

void Z3dViewerBase::startLoad(const QString& path, std::function<void(const Z3dLoadOutcome&)> placed,
    std::function<void(const Z3dLoadOutcome&)> settled)
{
    m_view->clearModel();
    showNotice(QString());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int generation = ++m_generation;
    ++m_pendingLoads;
    // The load this one replaces is shown by nobody: its reader can go.
    cancelLoad();
    const Z3dLoadCancel cancel = m_loadCancel = std::make_shared<std::atomic_bool>(false);
    auto* watcher = new QFutureWatcher<Z3dModel>(this);
    connect(watcher, &QFutureWatcher<Z3dModel>::finished, this, [=, this] {
        watcher->deleteLater();
        // Every load pushed one busy cursor; every completion accounts for one.
        --m_pendingLoads;
        if (generation != m_generation) {
            QApplication::restoreOverrideCursor();
            return;
        }
        // Taken out of the future, not copied: once the view has uploaded a
        // picture, no copy of it is left in this program.
        Z3dModel model = watcher->future().takeResult();
        const Z3dLoadOutcome outcome{!model.meshes.isEmpty() && model.error.isEmpty(), model.error};
        m_view->loadModel(std::move(model));
        // Said where the model would be, so a model that shows nothing is
        // never only an empty view.
        if (!outcome.shown)
            showNotice(outcome.error.isEmpty() ? Z3dLoader::nothingToDrawText() : outcome.error);
        placed(outcome);
        if (!outcome.shown || m_view->restoreCursorAfterPaint || !m_view->isVisible()) {
            // Nothing to paint, a frame is already owed a pop by an earlier
            // load, or no frame will come soon.
            QApplication::restoreOverrideCursor();
        } else {
            m_view->restoreCursorAfterPaint = true;
            m_view->update();
        }
        settled(outcome);
    });
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [path, cancel] {
            Z3dModel model = Z3dLoader::load(path, cancel);
            // No mesh at all and meshes with no surface are one case to a user.
            if (model.error.isEmpty() && !Z3dSceneWalk::hasDrawableSurface(model))
                model.error = Z3dLoader::nothingToDrawText();
            return model;
        }));
}

bool Z3dViewerBase::placeCamera(const QMap<QString, QVariant>& params, const QString& path)
{
    if (!params.isEmpty()) {
        m_view->setCamera(Z3dViewState::applyTo(m_view->camera(), params));
        return true;
    }
    const ZCameraStore::Result stored = ZCameraStore::loadForFile(path);
    if (stored.found)
        m_view->setCamera(Z3dViewState::withPose(m_view->camera(), stored.camera));
    return stored.found;
}

void Z3dViewerBase::abandonLoads()
{
    if (m_pendingLoads == 0)
        return;
    cancelLoad();
    ++m_generation;
}

void Z3dViewerBase::cancelLoad()
{
    if (m_loadCancel)
        m_loadCancel->store(true);
    m_loadCancel.reset();
}

void Z3dViewerBase::gamepadA()
{
    m_view->resetCamera();
}

void Z3dViewerBase::gamepadX()
{
    m_wireframeButton->toggle();
}

void Z3dViewerBase::gamepadLeftStick(float x, float y)
{
    m_view->gamepadOrbit(x, y);
}

void Z3dViewerBase::gamepadRightStick(float x, float y)
{
    m_view->gamepadPan(x, y);
}

void Z3dViewerBase::gamepadLeftTrigger(float value)
{
    m_view->gamepadZoom(value, 0.f);
}

void Z3dViewerBase::gamepadRightTrigger(float value)
{
    m_view->gamepadZoom(0.f, value);
}
