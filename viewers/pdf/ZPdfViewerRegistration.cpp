#include "ZPdfViewerRegistration.h"

#include "ZInlinePdfWidget.h"
#include "ZViewerRegistry.h"

void registerPdfViewer()
{
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Pdf, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* widget = new ZInlinePdfWidget(request.url.toLocalFile(), request.settings);
        if (request.closeInline)
            QObject::connect(widget, &ZInlinePdfWidget::closeRequested, widget, request.closeInline);
        return widget;
    });
}
