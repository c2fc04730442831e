/*
 * Connects the Model3d route to the two viewers: a window opener for Z3dWindow and an inline
 * factory for ZInline3dWidget. Both pass the request's local path and optional thumbnail camera to
 * openFile, which loads in the background.
 */
#include "Z3dRegistration.h"

#include "Z3dWindow.h"
#include "ZInline3dWidget.h"
#include "ZViewerRegistry.h"

namespace {

// The item's captured thumbnail camera when the item asks for it.
QVariantMap viewStateFor(const ZViewerOpenRequest& request)
{
    if (!request.settings.value(QStringLiteral("useThumbPosition")).toBool())
        return {};
    return request.settings.value(QStringLiteral("thumbState")).toMap();
}

} // namespace

namespace Z3dRegistration {

void registerModelViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Model3d, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* window = qobject_cast<Z3dWindow*>(
            ZViewerRegistry::ensureWindow(request, Z3dWindow::settingsName(), [](QWidget*) -> QWidget* {
                // Clearing the pointer keeps a later open from taking the same window. Hiding it
                // makes openFile see an invisible window, so finishLoad restores its state and
                // shows it.
                if (Z3dWindow* prewarmed = Z3dWindow::s_prewarm) {
                    Z3dWindow::s_prewarm = nullptr;
                    prewarmed->hide();
                    return prewarmed;
                }
                return new Z3dWindow(nullptr);
            }));
        if (!window)
            return nullptr;
        window->openFile(request.url.toLocalFile(), viewStateFor(request));
        return window;
    });
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Model3d, [](const ZViewerOpenRequest& request) -> QWidget* {
        // The empty path keeps the constructor from loading, so closeRequested is connected before
        // the one load starts.
        auto* widget = new ZInline3dWidget(QString(), nullptr);
        if (request.closeInline)
            QObject::connect(widget, &ZInline3dWidget::closeRequested, widget, request.closeInline);
        widget->openFile(request.url.toLocalFile(), viewStateFor(request));
        return widget;
    });
}

QWidget* makePrewarmWindow()
{
    auto* window = new Z3dWindow(nullptr);
    Z3dWindow::s_prewarm = window;
    return window;
}

} // namespace Z3dRegistration
