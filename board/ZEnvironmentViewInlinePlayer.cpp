// The board's inline viewers: the registry's inline widget of the target's
// kind, carried by an inline player host over its item. Most kinds get a new
// widget and host per open; the 3D viewer's widget is kept in one host that
// only hides between models.
#include "ZEnvironmentView.h"

#include "ZGraphicsItem.h"
#include "ZInlinePlayerHost.h"
#include "ZTargetResolve.h"
#include "ZTestHooks.h"
#include "ZViewerRegistry.h"

#include <QPointer>
#include <QTimer>

namespace {

constexpr int ActivateDelayMs = 50;
constexpr int Prewarm3dHideMs = 200;
constexpr int OffScreen = -30000;

} // namespace

ZInlinePlayerHost* ZEnvironmentView::inlinePlayerHost() const
{
    return m_inlinePlayerHost;
}

ZInlinePlayerHost* ZEnvironmentView::inline3dHost() const
{
    return m_inline3dHost;
}

bool ZEnvironmentView::openInlinePlayer(ZGraphicsItem* graphic, const QString& targetType, const QUrl& url,
    const QHash<QString, QVariant>& settings, const QPixmap& cover, const std::shared_ptr<ZLateCover>& lateCover)
{
    const ZTargetRoute::Viewer kind = ZTargetRoute::viewerFor(targetType, url);
    if (kind == ZTargetRoute::Model3d && ZViewerRegistry::inlineReuse(kind))
        return openInline3d(graphic, targetType, url, settings);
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
    request.lateCover = lateCover;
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
    m_inlinePlayerHost = host;
    m_inlineType = ZInlinePlayerHost::typeName(kind);
    const QPointer<QWidget> contentGuard(content);
    connect(host, &ZInlinePlayerHost::closed, this, [this, guard, contentGuard] {
        if (m_inlinePlayerHost == guard) {
            m_inlinePlayerHost.clear();
            m_inlineType.clear();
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

void ZEnvironmentView::ensureInline3dReady()
{
    if (m_inline3dHost)
        return;
    const ZViewerRegistry::InlineFactory factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Model3d);
    if (!factory || !ZViewerRegistry::inlineReuse(ZTargetRoute::Model3d))
        return;
    auto* host = new ZInlinePlayerHost(this, nullptr);
    host->keepWhenClosed();
    host->setAttribute(Qt::WA_ShowWithoutActivating);
    const QPointer<ZInlinePlayerHost> guard(host);
    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("3d model");
    request.parentWindow = window();
    request.inlineHost = host;
    // A hidden viewer's request never closes whatever else is shown.
    request.closeInline = [this, guard] {
        if (guard && m_inlinePlayerHost == guard)
            closeInlinePlayer();
    };
    request.inlineFullScreen = [guard](bool on) {
        if (guard)
            guard->setFullScreen(on);
    };
    request.watchInlineFullScreen = [guard](QObject* receiver, std::function<void(bool)> changed) {
        if (guard)
            connect(guard.data(), &ZInlinePlayerHost::fullScreenChanged, receiver, std::move(changed));
    };
    QWidget* widget = factory(request);
    if (!widget) {
        delete host;
        return;
    }
    // The GL view is inside before the host first shows, so its native
    // window is made once with the right surface. Making it here already
    // (winId) leaves the X11 window deaf to the pre-warm's move off screen.
    host->setContent(widget);
    m_inline3dHost = host;
    m_inline3dWidget = widget;
    connect(host, &ZInlinePlayerHost::closed, this, [this, guard] {
        if (!guard || m_inlinePlayerHost != guard)
            return;
        if (m_inline3dWidget)
            releaseGamepad(m_inline3dWidget);
        guard->follow(nullptr);
        m_inlinePlayerHost.clear();
        m_inlineType.clear();
    });
}

bool ZEnvironmentView::openInline3d(
    ZGraphicsItem* graphic, const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings)
{
    if (!graphic)
        return false;
    ensureInline3dReady();
    const QPointer<ZInlinePlayerHost> host = m_inline3dHost;
    if (!host || !m_inline3dWidget)
        return false;
    closeInlinePlayer();
    host->follow(graphic);
    m_inlineType = ZInlinePlayerHost::typeName(ZTargetRoute::Model3d);
    m_inlinePlayerHost = host;
    acquireGamepad(m_inline3dWidget);
    host->updatePosition();

    ZViewerOpenRequest request;
    request.targetType = targetType;
    request.url = url;
    request.settings = settings;
    request.parentWindow = window();
    request.inlineHost = host;
    // Shown only once its model is there, so the previous model never
    // flashes over the new item; an open that was closed or replaced
    // meanwhile stays hidden.
    request.inlineReady = [this, host] {
        const QString type3d = ZInlinePlayerHost::typeName(ZTargetRoute::Model3d);
        if (!host || m_inlineType != type3d || m_inlinePlayerHost != host)
            return;
        host->show();
        host->raise();
        QTimer::singleShot(ZTestHooks::scaledMs(ActivateDelayMs), host.data(), [this, host, type3d] {
            if (host && m_inlineType == type3d)
                host->activateWindow();
        });
    };
    const ZViewerRegistry::InlineReuse reuse = ZViewerRegistry::inlineReuse(ZTargetRoute::Model3d);
    if (!reuse(m_inline3dWidget, request)) {
        closeInlinePlayer();
        return false;
    }
    return true;
}

void ZEnvironmentView::prewarmInline3dHost()
{
    ensureInline3dReady();
    const QPointer<ZInlinePlayerHost> host = m_inline3dHost;
    // A model already on screen stays where it is.
    if (!host || m_inlinePlayerHost == host)
        return;
    host->move(OffScreen, OffScreen);
    host->show();
    QTimer::singleShot(ZTestHooks::scaledMs(Prewarm3dHideMs), host.data(), [this, host] {
        // A model opened meanwhile keeps the host on screen.
        if (!host || m_inlinePlayerHost == host)
            return;
        host->hide();
        window()->activateWindow();
        window()->raise();
    });
}

void ZEnvironmentView::prepareInlineShutdown()
{
    if (m_inline3dHost)
        m_inline3dHost->markShuttingDown();
}

void ZEnvironmentView::destroyInlinePlayer()
{
    delete m_inline3dHost.data();
    m_inline3dHost.clear();
    m_inline3dWidget.clear();
    m_inlinePlayerHost.clear();
    m_inlineType.clear();
}
