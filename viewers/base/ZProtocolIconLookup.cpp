#include "ZProtocolIconLookup.h"

#include "ZLogging.h"
#include "ZProtocolIcon.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

// Shared by the waiting worker and the posted task, so whichever finishes
// last frees it; the semaphore orders the image write before the read.
struct IconRequest
{
    QImage image;
    QSemaphore done{0};
};

} // namespace

QImage protocolIconFromAnyThread(const QString& scheme)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QImage();
    if (QThread::currentThread() == app->thread())
        return ZProtocolIcon::iconForScheme(scheme, ProtocolIconSize);

    auto request = std::make_shared<IconRequest>();
    QMetaObject::invokeMethod(
        app,
        [scheme, request] {
            request->image = ZProtocolIcon::iconForScheme(scheme, ProtocolIconSize);
            request->done.release();
        },
        Qt::QueuedConnection);
    // Qt 6.4 has no tryAcquire with a deadline timer; a timeout in ms is the same bound.
    if (request->done.tryAcquire(1, ZTestHooks::scaledMs(ProtocolIconWaitMs)))
        return request->image;
    qCWarning(lcUI).noquote() << "protocol icon for" << scheme << "not resolved: GUI thread did not answer within"
                              << ProtocolIconWaitMs << "ms";
    return QImage();
}
