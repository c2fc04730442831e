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

// Loads the request's model into the widget. The request's ready call runs
// once, for this model only: a load it replaced never calls the earlier one.
void openInline(ZInline3dWidget* widget, const ZViewerOpenRequest& request)
{
    const char* const waiterName = "zm_inline_ready";
    delete widget->findChild<QObject*>(QLatin1String(waiterName), Qt::FindDirectChildrenOnly);
    if (request.inlineReady) {
        auto* waiter = new QObject(widget);
        waiter->setObjectName(QLatin1String(waiterName));
        QObject::connect(widget, &ZInline3dWidget::modelLoaded, waiter, [waiter, ready = request.inlineReady] {
            const std::function<void()> run = ready;
            delete waiter;
            run();
        });
    }
    widget->openFile(request.url.toLocalFile(), viewStateFor(request));
}

} // namespace

namespace Z3dRegistration {

void registerModelViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Model3d, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* window = qobject_cast<Z3dWindow*>(
            ZViewerRegistry::ensureWindow(request, Z3dWindow::settingsName(), [](QWidget*) -> QWidget* {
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
    // The board keeps one inline 3D viewer and hands it each model: a new GL
    // view per model would cost a new context and, on some systems, a
    // visible flash.
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Model3d, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* widget = new ZInline3dWidget(QString(), nullptr);
        if (request.closeInline)
            QObject::connect(widget, &ZInline3dWidget::closeRequested, widget, request.closeInline);
        if (request.inlineFullScreen)
            QObject::connect(widget, &ZInline3dWidget::fullScreenRequested, widget, request.inlineFullScreen);
        if (request.watchInlineFullScreen)
            request.watchInlineFullScreen(widget, [widget](bool on) { widget->onFullScreenChanged(on); });
        if (!request.url.isEmpty())
            openInline(widget, request);
        return widget;
    });
    ZViewerRegistry::registerInlineReuse(ZTargetRoute::Model3d, [](QWidget* kept, const ZViewerOpenRequest& request) {
        auto* widget = qobject_cast<ZInline3dWidget*>(kept);
        if (!widget)
            return false;
        openInline(widget, request);
        return true;
    });
}

QWidget* makePrewarmWindow()
{
    auto* window = new Z3dWindow(nullptr);
    Z3dWindow::s_prewarm = window;
    return window;
}

} // namespace Z3dRegistration
