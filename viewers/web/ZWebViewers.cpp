/*
 * Connects web targets to the viewer registry. The window opener and the prewarmer share one
 * helper and so ask for the window under the same name, which lets a prewarmed window serve a
 * later open. The inline factory builds a new widget for each request.
 */
#include "ZWebViewers.h"

#include "ZInlineWebWidget.h"
#include "ZTargetResolve.h"
#include "ZViewerRegistry.h"
#include "ZWebWindow.h"

#include <QSize>

namespace {

ZWebWindow* boardWebWindow(const ZViewerOpenRequest& request)
{
    ZViewerOpenRequest sized = request;
    // The request is const, so a copy takes the fallback size; a valid size from the caller
    // stands.
    if (!sized.defaultSize.isValid())
        sized.defaultSize = QSize(1024, 768);
    QWidget* window = ZViewerRegistry::ensureWindow(
        sized, QStringLiteral("zweb"), [](QWidget* parent) -> QWidget* { return new ZWebWindow(parent); });
    return qobject_cast<ZWebWindow*>(window);
}

} // namespace

void registerWebViewers()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Web, [](const ZViewerOpenRequest& request) -> QWidget* {
        ZWebWindow* window = boardWebWindow(request);
        if (!window)
            return nullptr;
        window->loadUrl(request.url, request.settings.value(QStringLiteral("fullscreen")).toBool(),
            request.settings.value(QStringLiteral("minimized")).toBool());
        return window;
    });
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Web, [](const ZViewerOpenRequest& request) -> QWidget* {
        // Either the caller's flag or the address itself is enough to choose the video form.
        const bool video = request.singleVideo || ZTargetResolve::isSingleVideoSiteAddress(request.url.toString());
        auto* widget = new ZInlineWebWidget(request.url, video, request.settings, nullptr);
        if (request.closeInline)
            QObject::connect(widget, &ZInlineWebWidget::closeRequested, widget, request.closeInline);
        return widget;
    });
    ZViewerRegistry::registerPrewarmer(ZTargetRoute::Web, [](const ZViewerOpenRequest& request) {
        if (ZWebWindow* window = boardWebWindow(request))
            window->prewarm();
    });
}
