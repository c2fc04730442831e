#include "ZReaderViewer.h"

#include "ZEpubWindow.h"
#include "ZViewerRegistry.h"

void registerReaderViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Reader, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* reader = qobject_cast<ZEpubWindow*>(ZViewerRegistry::ensureWindow(
            request, QStringLiteral("zepub"), [](QWidget* parent) { return new ZEpubWindow(parent); }));
        if (!reader)
            return nullptr;
        reader->restoreWindowState();
        reader->show();
        reader->raise();
        reader->activateWindow();
        reader->openBook(request.url.toLocalFile(), request.settings);
        return reader;
    });
}
