#include "ZPdfViewerRegistration.h"

#include "ZInlinePdfWidget.h"
#include "ZPdfSessionStore.h"
#include "ZPdfWindow.h"
#include "ZViewerRegistry.h"

void registerPdfViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Pdf, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* window = qobject_cast<ZPdfWindow*>(ZViewerRegistry::ensureWindow(
            request, ZPdfSessionStore::settingsName(), [](QWidget* parent) { return new ZPdfWindow(parent); }));
        if (!window)
            return nullptr;
        // The window comes up once the file has loaded: a file that cannot
        // be opened says why and leaves a closed window closed, instead of
        // showing what it held before.
        if (window->isHidden())
            window->restoreWindowState();
        else {
            window->raise();
            window->activateWindow();
        }
        window->openAndShow(request.url.toLocalFile(), request.settings);
        return window;
    });
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Pdf, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* widget = new ZInlinePdfWidget(request.url.toLocalFile(), request.settings);
        if (request.closeInline)
            QObject::connect(widget, &ZInlinePdfWidget::closeRequested, widget, request.closeInline);
        return widget;
    });
}
