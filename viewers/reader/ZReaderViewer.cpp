/*
 * Hooks the book reader into the viewer registry in two forms: an opener that fills and shows a
 * window obtained through the registry, and a factory that builds a new inline widget for each
 * request.
 */
#include "ZReaderViewer.h"

#include "ZEpubWindow.h"
#include "ZInlineEpubWidget.h"
#include "ZViewerRegistry.h"

void registerReaderViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Reader, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* reader = qobject_cast<ZEpubWindow*>(ZViewerRegistry::ensureWindow(
            request, QStringLiteral("zepub"), [](QWidget* parent) { return new ZEpubWindow(parent); }));
        if (!reader)
            return nullptr;
        // The stored state goes on before show(), so the window does not first appear elsewhere
        // and then jump.
        reader->restoreWindowState();
        reader->show();
        reader->raise();
        reader->activateWindow();
        reader->openBook(request.url.toLocalFile(), request.settings);
        return reader;
    });
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Reader, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* reader = new ZInlineEpubWidget(request.url.toLocalFile(), request.settings, nullptr);
        if (request.closeInline)
            QObject::connect(reader, &ZInlineEpubWidget::closeRequested, reader, request.closeInline);
        return reader;
    });
}
