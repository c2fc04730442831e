#include "ZCaptureServices.h"
#include "ZProtocolIcon.h"
#include "ZTargetResolve.h"
#include "ZTestHooks.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWebEngineView>

namespace {
constexpr int IconSize = 192;
constexpr int TimeoutMs = 5000;
} // namespace

ZFaviconFetcher::ZFaviconFetcher(QObject* parent)
    : ZFaviconSource(parent)
{ }

ZFaviconFetcher::~ZFaviconFetcher()
{
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
    delete m_view;
}

void ZFaviconFetcher::ensureWebView()
{
    if (m_view)
        return;
    m_view = new QWebEngineView;
    m_view->setPage(new ZWebEnginePage(ZWebProfile::instance(), m_view));
    m_view->hide();
}

void ZFaviconFetcher::fetch(const QUrl& url)
{
    if (m_timer && m_timer->isActive())
        return;
    m_done = false;
    m_urlText = url.toString();

    const QString scheme = ZTargetResolve::customScheme(m_urlText);
    if (!scheme.isEmpty()) {
        const QImage icon = ZProtocolIcon::iconForScheme(scheme, IconSize);
        if (icon.isNull()) {
            fail(tr("No icon is registered for %1:// on this machine").arg(scheme));
            return;
        }
        m_done = true;
        emit fetched(QPixmap::fromImage(icon));
        return;
    }

    ensureWebView();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &ZFaviconFetcher::onTimeout);
    }
    if (m_view->url() == url) {
        const QIcon icon = m_view->icon();
        if (icon.isNull())
            fail(tr("%1 has no favicon").arg(m_urlText));
        else
            deliver(icon);
        return;
    }
    m_view->disconnect(this);
    connect(m_view, &QWebEngineView::iconChanged, this, &ZFaviconFetcher::deliver);
    connect(m_view, &QWebEngineView::loadFinished, this, &ZFaviconFetcher::onLoadFinished);
    m_view->load(url);
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    }
    m_timer->start(ZTestHooks::scaledMs(TimeoutMs));
}

void ZFaviconFetcher::cancel()
{
    cleanup();
}

void ZFaviconFetcher::onLoadFinished(bool ok)
{
    disconnect(m_view, &QWebEngineView::loadFinished, this, &ZFaviconFetcher::onLoadFinished);
    if (m_done)
        return;
    if (ok)
        deliver(m_view->icon()); // a null icon waits for iconChanged or the time-out
    else
        fail(tr("Could not load %1").arg(m_urlText));
}

void ZFaviconFetcher::onTimeout()
{
    if (m_done)
        return;
    fail(tr("No favicon found at %1 (timed out)").arg(m_urlText));
}

void ZFaviconFetcher::deliver(const QIcon& icon)
{
    if (m_done || icon.isNull())
        return;
    cleanup();
    m_done = true;
    // The web engine keeps page icons small (32 pixels); the item picture
    // is asked for at 192, so a smaller icon is scaled up to that size.
    QPixmap pixmap = icon.pixmap(QSize(IconSize, IconSize), QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull() && pixmap.width() < IconSize && pixmap.height() < IconSize)
        pixmap = pixmap.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    emit fetched(pixmap);
}

void ZFaviconFetcher::fail(const QString& message)
{
    cleanup();
    m_done = true;
    emit failed(message);
}

void ZFaviconFetcher::cleanup()
{
    if (m_timer)
        m_timer->stop();
    if (m_view) {
        m_view->disconnect(this);
        m_view->load(QUrl());
    }
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}
