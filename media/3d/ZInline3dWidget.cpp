/*
 * Runs the viewer as a widget inside a host that keeps control of it: closing and full screen are
 * only asked for by signal, and onFullScreenChanged records the state the host reports. openFile
 * and the destructor both save the camera of the model being left, under its own file if
 * placeModel found a camera for it, else as the shared one.
 */
#include "ZInline3dWidget.h"

#include "Z3dView.h"
#include "ZCameraStore.h"
#include "ZFadeWidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

ZInline3dWidget::ZInline3dWidget(const QString& path, QWidget* parent)
    : Z3dViewerBase(parent, {}, QStringLiteral("Close  (Esc)"))
{
    toolbarLayout()->addWidget(m_fitButton);
    toolbarLayout()->addWidget(wireframeButton());
    toolbarLayout()->addStretch();
    toolbarLayout()->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &ZInline3dWidget::closeRequested);

    layoutChildren();
    // The result arrives through the event loop, so the creator can still connect to modelLoaded
    // after construction.
    if (!path.isEmpty())
        openFile(path, {});
}

ZInline3dWidget::~ZInline3dWidget()
{
    saveShownCamera();
}

void ZInline3dWidget::layoutChildren()
{
    view()->setGeometry(0, 0, width(), height());
    toolbar()->setGeometry(0, height() - ToolbarHeight, width(), ToolbarHeight);
    toolbar()->raise();
    const bool roomy = width() > 125;
    m_fitButton->setVisible(roomy);
    wireframeButton()->setVisible(roomy);
    m_closeButton->setVisible(true);
}

void ZInline3dWidget::onGeometryUpdated(QPoint, QSize)
{
    layoutChildren();
}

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
    if (m_fileCamera)
        ZCameraStore::saveForFile(view()->camera(), m_shownPath);
    else
        ZCameraStore::saveGlobal(view()->camera());
}

void ZInline3dWidget::openFile(const QString& path, const QMap<QString, QVariant>& params)
{
    // Must come first: it needs the old m_shownPath and m_fileCamera, and startLoad empties the
    // view.
    saveShownCamera();
    m_shownPath.clear();
    m_path = path;
    m_fileCamera = false;
    startLoad(
        path, [this, path, params](const Z3dLoadOutcome& outcome) { placeModel(outcome, path, params); },
        [this](const Z3dLoadOutcome&) { emit modelLoaded(); });
}

void ZInline3dWidget::placeModel(
    const Z3dLoadOutcome& outcome, const QString& path, const QMap<QString, QVariant>& params)
{
    m_fileCamera = placeCamera(params, path);
    // A file with no camera of its own starts from the shared one and later saves back to it, so
    // the next such file opens with the same pose.
    if (!m_fileCamera) {
        if (const ZCameraStore::Result fallback = ZCameraStore::loadGlobal(); fallback.found)
            view()->setCamera(Z3dViewState::withPose(view()->camera(), fallback.camera));
    }
    // A file that gave nothing to show has no camera worth keeping.
    if (outcome.shown)
        m_shownPath = path;
}

bool ZInline3dWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == view() && event->type() == QEvent::MouseMove)
        toolbar()->reveal();
    return Z3dViewerBase::eventFilter(object, event);
}

void ZInline3dWidget::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the widget open until the host acts.
    event->ignore();
    emit closeRequested();
}

void ZInline3dWidget::gamepadY()
{
    emit fullScreenRequested(!m_fullScreen);
}
