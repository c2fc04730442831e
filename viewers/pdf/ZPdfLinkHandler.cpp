#include "ZPdfLinkHandler.h"

#include "ZDesktop.h"
#include "ZLogging.h"
#include "ZPdfJump.h"
#include "ZPdfPageLayout.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>

ZPdfLinkHandler::ZPdfLinkHandler(QAbstractScrollArea* view, QPdfDocument* document, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_pdfView(qobject_cast<QPdfView*>(view))
    , m_document(document)
{
    if (m_view) {
        m_view->viewport()->setMouseTracking(true);
        m_view->viewport()->installEventFilter(this);
    }
    // The view may be given the next document loaded; links follow it.
    if (m_pdfView)
        connect(m_pdfView, &QPdfView::documentChanged, this, [this](QPdfDocument* next) { m_document = next; });
}

ZPdfLinkHandler::~ZPdfLinkHandler()
{
    showHand(false);
}

bool ZPdfLinkHandler::isOpenableScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

ZPdfLink ZPdfLinkHandler::linkAt(QPoint position) const
{
    if (!m_pdfView || !m_document || m_document->status() != QPdfDocument::Status::Ready)
        return {};
    const ZPdfPageLayout layout = ZPdfPageLayout::fromView(m_pdfView, m_document, 0);
    const ZPdfPageHit hit = layout.pageAt(QPointF(position));
    if (hit.page < 0)
        return {};
    return m_links.linkAt(hit.page, hit.point);
}

void ZPdfLinkHandler::showHand(bool on)
{
    if (on == m_handShown)
        return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    m_handShown = on;
}

bool ZPdfLinkHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view || watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint position = mouse->position().toPoint();
        const ZPdfLink link = linkAt(position);
        if (!link.isValid())
            return false;
        // Addresses are logged without user info or query, which can hold secrets.
        const QString shown = link.url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        qCDebug(lcPdf) << "ZPdfLinkHandler click"
                       << "pos=" << position << "zoom=" << effectiveZoom(m_pdfView, m_document) << "page=" << link.page
                       << "url=" << shown;
        if (link.url.isValid()) {
            if (isOpenableScheme(link.url))
                ZDesktop::openUrl(link.url);
            else
                qCInfo(lcPdf) << "ZPdfLinkHandler: not opening a link of scheme" << link.url.scheme() << shown;
        } else {
            zmPdfJumpTo(m_pdfView, m_document, link.page, link.location, link.zoom, this);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        showHand(linkAt(mouse->position().toPoint()).isValid());
        return false;
    }
    case QEvent::Leave:
        showHand(false);
        return false;
    default:
        return false;
    }
}
