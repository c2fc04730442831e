// The board's inline viewers: the registry's inline widget of the target's
// kind, carried by an inline player host over its item.
#include "ZEnvironmentView.h"

#include "ZGraphicsItem.h"
#include "ZInlinePlayerHost.h"
#include "ZTargetResolve.h"
#include "ZViewerRegistry.h"

#include <QPointer>
#include <QTimer>

bool ZEnvironmentView::openInlinePlayer(ZGraphicsItem* graphic, const QString& targetType, const QUrl& url,
    const QHash<QString, QVariant>& settings, const QPixmap& cover)
{
    const ZTargetRoute::Viewer kind = ZTargetRoute::viewerFor(targetType, url);
    const ZViewerRegistry::InlineFactory factory = ZViewerRegistry::inlineFactory(kind);
    if (!graphic || !factory || kind == ZTargetRoute::External)
        return false;
    closeInlinePlayer();

    auto* host = new ZInlinePlayerHost(this, graphic);
    const QPointer<ZInlinePlayerHost> guard(host);
    ZViewerOpenRequest request;
    request.targetType = targetType;
    request.url = url;
    request.settings = settings;
    request.cover = cover;
    request.parentWindow = window();
    request.inlineHost = host;
    // Requests may come from inside the viewer's own signals and more than
    // once: the host closes later, and only while it exists.
    request.closeInline = [guard] {
        if (!guard)
            return;
        QTimer::singleShot(0, guard.data(), [guard] {
            if (guard)
                guard->close();
        });
    };
    QWidget* content = factory(request);
    if (!content) {
        host->close();
        return false;
    }
    host->setContent(content);
    inlinePlayerHost = host;
    inlineType = ZInlinePlayerHost::typeName(kind);
    const QPointer<QWidget> contentGuard(content);
    connect(host, &ZInlinePlayerHost::closed, this, [this, guard, contentGuard] {
        if (inlinePlayerHost == guard) {
            inlinePlayerHost.clear();
            inlineType.clear();
        }
        if (contentGuard)
            releaseGamepad(contentGuard);
    });
    host->show();
    host->raise();
    host->updatePosition();
    acquireGamepad(content);
    return true;
}
