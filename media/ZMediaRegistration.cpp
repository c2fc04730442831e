/*
 * Puts media targets into the viewer registry as two factories, one building a ZPlayerWindow and
 * one a ZInlineMediaWidget, and names the Qt Multimedia back end in the environment. Both
 * factories turn the request's URL into a path or URL string and leave a callback in lateCover, so
 * a cover that arrives later reaches the widget if it still exists. The back end choice is
 * separate and has to come first in the program's life.
 */
#include "ZMediaRegistration.h"

#include "ZInlineMediaWidget.h"
#include "ZInlinePlayerHost.h"
#include "ZPlayerWindow.h"
#include "ZViewerRegistry.h"

namespace ZMediaRegistration {

void registerMediaViewer()
{
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Media, [](const ZViewerOpenRequest& request) -> QWidget* {
        auto* window = new ZPlayerWindow(request.parentWindow);
        // The window deletes itself on close, so the pointer returned below can go stale while the
        // request's callbacks live on.
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!request.cover.isNull())
            window->cover = request.cover;
        // The QPointer turns null when the window is deleted, which makes a late cover for a
        // closed window a no-op.
        if (request.lateCover)
            request.lateCover->show = [guard = QPointer<ZPlayerWindow>(window)](const QPixmap& picture) {
                if (guard)
                    guard->setCover(picture);
            };
        window->openFile(
            request.url.isLocalFile() ? request.url.toLocalFile() : request.url.toString(), request.settings);
        // When both settings are true, full screen wins. Either start state is set before
        // launch().
        if (request.settings.value(QStringLiteral("fullscreen")).toBool())
            window->startFullscreen();
        else if (request.settings.value(QStringLiteral("minimized")).toBool())
            window->startMinimized();
        window->launch();
        return window;
    });
    ZViewerRegistry::registerInlineFactory(ZTargetRoute::Media, [](const ZViewerOpenRequest& request) -> QWidget* {
        const QString path = request.url.isLocalFile() ? request.url.toLocalFile() : request.url.toString();
        auto* widget = new ZInlineMediaWidget(path, request.settings, request.cover, nullptr);
        if (request.lateCover)
            request.lateCover->show = [guard = QPointer<ZInlineMediaWidget>(widget)](const QPixmap& picture) {
                if (guard)
                    guard->setCover(picture);
            };
        // With the widget as context object, the connection ends when the widget is destroyed.
        if (request.closeInline)
            QObject::connect(widget, &ZInlineMediaWidget::closeRequested, widget, request.closeInline);
        // A null host or one of another class fails the cast, and the widget then gets no geometry
        // or full screen links. With a host, the widget asks through fullScreenRequested and
        // learns of the change through fullScreenChanged.
        if (auto* host = qobject_cast<ZInlinePlayerHost*>(request.inlineHost)) {
            QObject::connect(host, &ZInlinePlayerHost::geometryUpdated, widget, &ZInlineMediaWidget::onGeometryUpdated);
            QObject::connect(
                host, &ZInlinePlayerHost::fullScreenChanged, widget, &ZInlineMediaWidget::onFullScreenChanged);
            QObject::connect(widget, &ZInlineMediaWidget::fullScreenRequested, host, &ZInlinePlayerHost::setFullScreen);
        }
        return widget;
    });
}

void pinMediaBackend()
{
    // An empty variable counts as unset, so it is replaced too.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

} // namespace ZMediaRegistration
