// The board's dispatcher for opening an item: outside through the target
// executor, in a viewer window the viewer registry provides, or inline; item
// searches and links to environments; and the controller requests of the
// viewers in front.
#include "ZEnvironmentView.h"

#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZInlinePlayerHost.h"
#include "ZItem.h"
#include "ZLaunchWatch.h"
#include "ZLogging.h"
#include "ZTargetExecutor.h"
#include "ZTargetResolve.h"
#include "ZTestHooks.h"
#include "ZViewerRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent>

namespace {

constexpr int LogTextLength = 80;
constexpr int WebPrewarmHideMs = 700;
constexpr int OffScreen = -30000;

// The board's default size of a viewer window it keeps; empty for the others.
QSize defaultWindowSize(ZTargetRoute::Viewer kind)
{
    if (kind == ZTargetRoute::Web)
        return QSize(1024, 768);
    if (kind == ZTargetRoute::Pdf || kind == ZTargetRoute::Reader)
        return QSize(900, 700);
    return QSize();
}

QString logText(const QUrl& url)
{
    return (url.isLocalFile() ? url.toLocalFile() : zmLogSafeUrl(url)).left(LogTextLength);
}

// Keeps the busy cursor up while it lives.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

void ZEnvironmentView::buildOpening()
{
    m_targetExecutor = new ZTargetExecutor(this, this);
    m_launchWatch = new ZLaunchWatch(this);
    connect(m_targetExecutor, &ZTargetExecutor::gamepadAcquireRequested, this, &ZEnvironmentView::acquireGamepad);
    connect(
        m_targetExecutor, &ZTargetExecutor::gamepadSuspendRequested, this, &ZEnvironmentView::requestGamepadSuspend);
    if (m_undoStack)
        connect(m_undoStack, &QUndoStack::indexChanged, this, [this] { rebuildInlineEnvWaypoints(); });
    connect(this, &ZEnvironmentView::changeEditMode, this, [this] { rebuildInlineEnvWaypoints(); });
}

namespace {

// A media target's cover: the item's picture when it needs no decode, else
// where the picture goes once it is read.
struct MediaCover
{
    QPixmap atHand;
    std::shared_ptr<ZLateCover> late;
};

MediaCover mediaCover(const std::shared_ptr<ZItem>& item)
{
    MediaCover cover;
    if (const std::optional<QImage> atHand = item->effectiveImageAtHand()) {
        if (!atHand->isNull())
            cover.atHand = QPixmap::fromImage(*atHand);
        return cover;
    }
    cover.late = std::make_shared<ZLateCover>();
    return cover;
}

// Reads the item's picture on the pool and hands it to the viewer that
// opened meanwhile, if it shows covers and is still there; nothing when the
// board goes first.
void readLateCover(const std::shared_ptr<ZItem>& item, const std::shared_ptr<ZLateCover>& late)
{
    if (!item || !late || !late->show)
        return;
    auto* watcher = new QFutureWatcher<QImage>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, late] {
        const QImage picture = watcher->result();
        watcher->deleteLater();
        if (!picture.isNull() && late->show)
            late->show(QPixmap::fromImage(picture));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [item] { return item->effectiveImage(); }));
}

} // namespace

void ZEnvironmentView::openItemTarget(std::shared_ptr<ZItem> item, ZGraphicsItem* graphic)
{
    if (!item)
        return;
    qCDebug(lcEnv).noquote() << "openItemTarget:" << item->filename;
    item->reloadIfStale();
    const QUrl url = ZTargetExecutor::setTargetUrl(item.get());
    const QHash<QString, QVariant>& settings = item->settings;
    if (!settings.value(QStringLiteral("openWithZelmor")).toBool()) {
        executeTargetArgs(item->targetType, url, settings, item->filename);
        return;
    }
    if (settings.value(QStringLiteral("playInline")).toBool() && graphic) {
        openInlineTarget(graphic, item->targetType, url, settings);
        return;
    }
    if (ZTargetRoute::viewerFor(item->targetType, url) != ZTargetRoute::Media) {
        openStandaloneTarget(item->targetType, url, settings, QPixmap());
        return;
    }
    const MediaCover cover = mediaCover(item);
    openStandaloneTarget(item->targetType, url, settings, cover.atHand, cover.late);
    readLateCover(item, cover.late);
}

void ZEnvironmentView::openInlineTarget(
    ZGraphicsItem* graphic, const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings)
{
    qCInfo(lcEnv).noquote() << "openInlineTarget: type=" << targetType << "url=" << logText(url);
    const ZTargetRoute::Viewer kind = ZTargetRoute::viewerFor(targetType, url);
    MediaCover cover;
    const std::shared_ptr<ZItem> item = graphic ? graphic->item() : nullptr;
    if (kind == ZTargetRoute::Media && item)
        cover = mediaCover(item);
    // A kind without an inline viewer opens in its viewer window instead.
    if (!openInlinePlayer(graphic, targetType, url, settings, cover.atHand, cover.late))
        openStandaloneTarget(targetType, url, settings, cover.atHand, cover.late);
    readLateCover(item, cover.late);
}

void ZEnvironmentView::openStandaloneTarget(const QString& targetType, const QUrl& url,
    const QHash<QString, QVariant>& settings, const QPixmap& cover, const std::shared_ptr<ZLateCover>& lateCover)
{
    qCInfo(lcEnv).noquote() << "openStandaloneTarget: type=" << targetType << "url=" << logText(url);
    const ZTargetRoute::Viewer kind = ZTargetRoute::viewerFor(targetType, url);
    if (kind != ZTargetRoute::External && kind != ZTargetRoute::Model3d && !m_inlineType.isEmpty()
        && m_inlineType == ZInlinePlayerHost::typeName(kind))
        closeInlinePlayer();

    switch (kind) {
    case ZTargetRoute::External:
        executeTargetArgs(targetType, url, settings, QString());
        return;
    case ZTargetRoute::Media:
        if (m_targetExecutor)
            m_targetExecutor->openMediaInPlayer(url, settings, cover, lateCover);
        return;
    case ZTargetRoute::Model3d:
        if (m_targetExecutor)
            m_targetExecutor->openModelInWindow(url, settings);
        return;
    case ZTargetRoute::Web:
    case ZTargetRoute::Pdf:
    case ZTargetRoute::Reader:
        break;
    }

    const ZViewerRegistry::WindowOpener opener = ZViewerRegistry::windowOpener(kind);
    if (!opener || !m_targetExecutor) {
        // No viewer of this kind in the program: the configured outside
        // program or the desktop opens it.
        if (m_targetExecutor)
            m_targetExecutor->executeFileTarget(targetType, url, settings, QPixmap());
        return;
    }
    ZViewerOpenRequest request;
    request.targetType = targetType;
    request.url = url;
    request.settings = settings;
    request.parentWindow = window();
    request.windowSlot = &m_targetExecutor->windowSlot(kind);
    request.defaultSize = defaultWindowSize(kind);
    if (QWidget* shown = opener(request))
        acquireGamepad(shown);
}

void ZEnvironmentView::executeTargetArgs(
    const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings, const QString& itemFilename)
{
    qCInfo(lcEnv).noquote() << "executeTargetArgs: type=" << targetType << "target=" << logText(url);
    if (targetType == QLatin1String("item search")) {
        emit itemSearchRequested(settings, itemFilename);
        return;
    }
    const BusyCursor busy;
    // Only a local file can be an environment: a web address that happens to
    // end in "env" is a web page.
    if (url.isLocalFile() && ZTargetResolve::endsInEnv(url.toString())) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).completeBaseName() == QFileInfo(m_fileName).completeBaseName()) {
            if (m_navigationManager)
                m_navigationManager->gotoWaypoint(settings, true);
        } else {
            emit linkedEnvironmentRequested(path, settings);
        }
        return;
    }
    if (m_targetExecutor)
        m_targetExecutor->executeFileTarget(targetType, url, settings, QPixmap());
}

void ZEnvironmentView::prewarmWebViewer()
{
    const ZViewerRegistry::Prewarmer prewarmer = ZViewerRegistry::prewarmer(ZTargetRoute::Web);
    if (!prewarmer || !m_targetExecutor)
        return;
    QPointer<QWidget>& slot = m_targetExecutor->windowSlot(ZTargetRoute::Web);
    ZViewerOpenRequest request;
    request.targetType = QStringLiteral("website/webvideo");
    request.parentWindow = window();
    request.windowSlot = &slot;
    request.defaultSize = defaultWindowSize(ZTargetRoute::Web);
    prewarmer(request);
    QWidget* web = slot;
    if (!web)
        return;
    QPoint centred;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        centred = screen->availableGeometry().center() - QPoint(web->width() / 2, web->height() / 2);
    web->move(OffScreen, OffScreen);
    window()->activateWindow();
    window()->raise();
    QTimer::singleShot(ZTestHooks::scaledMs(WebPrewarmHideMs), web, [this, web, centred] {
        web->hide();
        web->move(centred);
        window()->activateWindow();
        window()->raise();
    });
}

void ZEnvironmentView::closeInlinePlayer()
{
    // Closing twice, or a host that is already gone, changes nothing.
    ZInlinePlayerHost* host = m_inlinePlayerHost.data();
    if (!host) {
        m_inlineType.clear();
        return;
    }
    qCInfo(lcEnv).noquote() << "closeInlinePlayer: type=" << m_inlineType;
    m_inlinePlayerHost.clear();
    m_inlineType.clear();
    if (host == m_inline3dHost) {
        // The kept 3D host only hides; it follows no item until the next model.
        if (m_inline3dWidget)
            releaseGamepad(m_inline3dWidget);
        host->follow(nullptr);
    }
    host->close();
}

void ZEnvironmentView::acquireGamepad(QWidget* widget)
{
    emit gamepadAcquireRequested(widget);
}

void ZEnvironmentView::releaseGamepad(QWidget* widget)
{
    emit gamepadReleaseRequested(widget);
}

void ZEnvironmentView::requestGamepadSuspend(bool suspend)
{
    emit gamepadSuspendRequested(suspend);
}
