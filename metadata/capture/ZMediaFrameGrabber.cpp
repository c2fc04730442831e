// The media frame grabber of the item editor. FFmpeg reads the file on a
// thread of the global pool (the multimedia back end of Debian's Qt may
// leave cover art empty and hand over a frame from before the seek); the
// result comes back to the GUI thread as a QImage through a future watcher.
#include "ZCaptureServices.h"
#include "ZMediaDecoder.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent>

ZMediaFrameGrabber::ZMediaFrameGrabber(QObject* parent)
    : ZMediaFrameSource(parent)
{ }

ZMediaFrameGrabber::~ZMediaFrameGrabber()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void ZMediaFrameGrabber::grab(const QString& path, qint64 fromMs, qint64 toMs)
{
    start(path, fromMs, toMs, false);
}

void ZMediaFrameGrabber::grabCoverArtOnly(const QString& path)
{
    start(path, 0, -1, true);
}

void ZMediaFrameGrabber::start(const QString& path, qint64 fromMs, qint64 toMs, bool coverArtOnly)
{
    // A newer request replaces the one under way; its late answer is dropped.
    const quint64 request = ++m_request;
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
    }
    if (!m_busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busy = true;
    }
    // A file that is not there needs no worker: it answers on the next turn
    // of the event loop like any other request.
    if (!QFileInfo(path).isFile()) {
        QTimer::singleShot(0, this, [this, request] {
            if (request == m_request)
                finish(QImage(), -1);
        });
        return;
    }
    const double random = QRandomGenerator::system()->generateDouble();
    auto* watcher = new QFutureWatcher<ZMediaDecoder::Result>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        const ZMediaDecoder::Result result = watcher->result();
        watcher->deleteLater();
        if (request == m_request)
            finish(result.image, result.seekMs);
    });
    watcher->setFuture(QtConcurrent::run([path, fromMs, toMs, coverArtOnly, random] {
        return ZMediaDecoder::grab(path, fromMs, toMs, coverArtOnly, random);
    }));
}

void ZMediaFrameGrabber::finish(const QImage& image, qint64 seekMs)
{
    if (m_busy) {
        QApplication::restoreOverrideCursor();
        m_busy = false;
    }
    // A file that cannot be opened, or has neither art nor video, still
    // answers, so the editor never waits for nothing.
    if (image.isNull())
        emit grabbed(QPixmap(), -1);
    else
        emit grabbed(QPixmap::fromImage(image), seekMs);
}
