#include "ZInlinePdfWidget.h"

#include "ZIconUtils.h"
#include "ZPdfDisposal.h"
#include "ZLogging.h"
#include "ZPdfJump.h"
#include "ZPdfLinkHandler.h"
#include "ZPdfLoader.h"
#include "ZPdfPageLayout.h"
#include "ZPdfPageView.h"
#include "ZPdfSessionStore.h"
#include "ZPdfStructure.h"
#include "ZPdfTextSelection.h"
#include "ZScrollHandle.h"
#include "ZViewerCommons.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

ZInlinePdfWidget::ZInlinePdfWidget(const QString& path, const QHash<QString, QVariant>& settings, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
{
    m_document = new QPdfDocument(this);
    auto* pageView = new ZPdfPageView(this);
    m_view = pageView;
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(1.0);
    pageView->setDarkSurround();

    auto* links = new ZPdfLinkHandler(m_view, m_document, this);
    m_links = links;
    new ZPdfTextSelection(m_view, m_document, links, this);

    m_view->viewport()->installEventFilter(this);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_verticalHandle = new ZScrollHandle(m_view->verticalScrollBar(), Qt::Vertical, this);
    m_horizontalHandle = new ZScrollHandle(m_view->horizontalScrollBar(), Qt::Horizontal, this);

    // Read off the GUI thread; until it has loaded the frame says so, and a
    // file that cannot be shown says why.
    m_rememberPosition = ZViewerOpenContext::resolve(settings).persistPosition;
    m_faultLabel = new QLabel(tr("Opening \"%1\"…").arg(QFileInfo(path).fileName()), this);
    m_faultLabel->setWordWrap(true);
    m_faultLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_faultLabel->setStyleSheet(overlayLabelStyleSheet());
    m_loader = new ZPdfLoader(this);
    connect(m_loader, &ZPdfLoader::progress, this, [this](int permille) {
        if (m_faultLabel && m_loader->isRunning())
            m_faultLabel->setText(tr("Opening \"%1\"… %2%").arg(QFileInfo(m_path).fileName()).arg(permille / 10));
    });
    connect(m_loader, &ZPdfLoader::finished, this, [this, settings] { onLoaded(settings); });
    m_loader->start(path);

    m_overlay = new QWidget(this);
    m_overlay->setAttribute(Qt::WA_TranslucentBackground);
    const QString buttonStyle = overlayCloseButtonStyleSheet();
    m_previousButton = new QToolButton(m_overlay);
    m_previousButton->setText(QStringLiteral("‹"));
    m_previousButton->setToolTip(tr("Previous page"));
    m_previousButton->setCursor(Qt::ArrowCursor);
    m_previousButton->setStyleSheet(buttonStyle);
    connect(m_previousButton, &QToolButton::clicked, this, [this] {
        const int current = m_view->pageNavigator()->currentPage();
        if (current >= 1)
            goToPage(current - 1);
    });
    m_pageLabel = new QLabel(m_overlay);
    m_pageLabel->setStyleSheet(overlayLabelStyleSheet());
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_nextButton = new QToolButton(m_overlay);
    m_nextButton->setText(QStringLiteral("›"));
    m_nextButton->setToolTip(tr("Next page"));
    m_nextButton->setCursor(Qt::ArrowCursor);
    m_nextButton->setStyleSheet(buttonStyle);
    connect(m_nextButton, &QToolButton::clicked, this, [this] {
        const int current = m_view->pageNavigator()->currentPage();
        if (current < m_document->pageCount() - 1)
            goToPage(current + 1);
    });
    m_closeButton = new QToolButton(m_overlay);
    m_closeButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("close"), Qt::white));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setCursor(Qt::ArrowCursor);
    m_closeButton->setStyleSheet(buttonStyle);
    connect(m_closeButton, &QToolButton::clicked, this, &ZInlinePdfWidget::closeRequested);

    connect(
        m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &ZInlinePdfWidget::onCurrentPageChanged);
    updatePageLabel();

    m_opacity = new QGraphicsOpacityEffect(m_overlay);
    m_opacity->setOpacity(0.0);
    m_overlay->setGraphicsEffect(m_opacity);
    m_overlay->hide();
    m_fadeIn = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fadeIn->setDuration(FadeInMs);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeOut = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fadeOut->setDuration(FadeOutMs);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    connect(m_fadeOut, &QPropertyAnimation::finished, m_overlay, &QWidget::hide);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(HideDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, &ZInlinePdfWidget::beginFadeOut);
}

bool ZInlinePdfWidget::isOpening() const
{
    return m_loader->isRunning();
}

void ZInlinePdfWidget::onLoaded(const QHash<QString, QVariant>& settings)
{
    ZPdfLoader::Result result = m_loader->takeResult();
    if (!result.document) {
        const ZPdfStructure::Fault fault
            = result.structure.isSafe() ? ZPdfStructure::Fault::Unreadable : result.structure.fault;
        const QString reason = ZPdfStructure::faultText(fault);
        qCWarning(lcPdf) << "[Doc] Refused:" << QFileInfo(m_path).fileName() << "-" << reason;
        m_faultLabel->setText(tr("Could not show \"%1\".\n%2").arg(QFileInfo(m_path).fileName(), reason));
        repositionOverlays();
        return;
    }
    delete m_faultLabel;
    m_faultLabel = nullptr;
    // Where it opens: the item's page, else the thumbnail's place, else the
    // stored one; a zoom it brings is set before the document is.
    const ZViewerOpenContext ctx = ZViewerOpenContext::resolve(settings);
    const ZPdfPosition start = ZPdfSessionStore::openingPosition(m_path, ctx);
    ZPdfSessionStore::presetZoom(m_view, start);
    result.document->setParent(this);
    ZPdfPageLayout::seedPageSizes(result.document, result.pageSizes);
    replaceDocument(result.document);
    m_links->linkSource().use(result.structure.document);

    const bool ready = m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
    if (ready && ctx.source == ZViewerOpenContext::ItemSettings) {
        // Only the page number counts here; a named destination is not resolved.
        const int n = settings.value(QStringLiteral("pageNum")).toInt();
        if (n > 0)
            zmPdfJumpTo(m_view, m_document, std::min(n, m_document->pageCount()) - 1, QPointF(0, 0), 0, this);
    } else if (ready && start.valid) {
        ZPdfSessionStore::restore(m_view, m_document, start, true, nullptr);
    }

    updatePageLabel();
}

ZInlinePdfWidget::~ZInlinePdfWidget()
{
    if (m_rememberPosition && m_document->status() == QPdfDocument::Status::Ready)
        ZPdfSessionStore::savePosition(m_path, ZPdfSessionStore::capture(m_view, m_document));
    // An empty document in its place: what follows the view's page while
    // it goes still finds one.
    replaceDocument(new QPdfDocument(this));
}

void ZInlinePdfWidget::replaceDocument(QPdfDocument* next)
{
    QPdfDocument* const previous = std::exchange(m_document, next);
    m_view->setDocument(next);
    previous->setParent(nullptr);
    ZPdfDisposal::dispose(previous, m_links->linkSource().take());
}

void ZInlinePdfWidget::goToPage(int page)
{
    m_view->pageNavigator()->jump(page, QPointF(), 0);
}

void ZInlinePdfWidget::onCurrentPageChanged(int)
{
    updatePageLabel();
}

void ZInlinePdfWidget::updatePageLabel()
{
    const int count = m_document->pageCount();
    m_pageLabel->setText(
        QStringLiteral("%1 / %2").arg(m_view->pageNavigator()->currentPage() + 1).arg(count < 2 ? 1 : count));
    repositionOverlays();
}

void ZInlinePdfWidget::repositionOverlays()
{
    const int w = width();
    const int h = height();
    if (w < 1)
        return;
    m_verticalHandle->setGeometry(w - 8, 0, 8, h - 8);
    m_horizontalHandle->setGeometry(0, h - 8, w - 8, 8);
    if (m_buttonHeight == 0) {
        const QSize previous = m_previousButton->sizeHint();
        m_buttonHeight = previous.height();
        m_previousWidth = previous.width();
        m_nextWidth = m_nextButton->sizeHint().width();
        m_closeWidth = m_closeButton->sizeHint().width();
    }
    const int g = m_buttonHeight;
    const int c = m_previousWidth;
    const int d = m_pageLabel->sizeHint().width();
    const int e = m_nextWidth;
    const int f = m_closeWidth;
    if (m_faultLabel) {
        m_faultLabel->setGeometry(12, g + 18, qMax(0, w - 24), m_faultLabel->heightForWidth(qMax(0, w - 24)));
        m_faultLabel->raise();
    }
    m_overlay->setGeometry(6, 6, w - 12, g);
    m_previousButton->setGeometry(0, 0, c, g);
    m_pageLabel->setGeometry(c + 4, 0, d, g);
    m_nextButton->setGeometry(c + d + 8, 0, e, g);
    m_closeButton->setGeometry(w - 12 - f, 0, f, g);
    m_verticalHandle->raise();
    m_horizontalHandle->raise();
    m_overlay->raise();
}

void ZInlinePdfWidget::onGeometryUpdated(QPoint origin, QSize size)
{
    m_viewOrigin = origin;
    m_viewSize = size;
    if (size.width() < 0 || size.height() < 0)
        m_view->setGeometry(rect());
    else
        m_view->setGeometry(QRect(origin, size));
    repositionOverlays();
}

void ZInlinePdfWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_viewSize.width() >= 0 && m_viewSize.height() >= 0)
        m_view->setGeometry(QRect(m_viewOrigin, m_viewSize));
    else
        m_view->setGeometry(rect());
    repositionOverlays();
}

bool ZInlinePdfWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int dy = wheel->angleDelta().y();
            if (dy != 0) {
                const double z = m_view->zoomFactor();
                const double next = std::clamp(dy > 0 ? z * 1.2 : z * 0.8333333333333334, 0.1, 10.0);
                const int y = int(std::round(wheel->position().y()));
                QScrollBar* bar = m_view->verticalScrollBar();
                const int v = bar->value();
                m_view->setZoomFactor(next);
                const double target = std::round((y + v) * next / z - y);
                bar->setValue(int(std::clamp(target, double(bar->minimum()), double(bar->maximum()))));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZInlinePdfWidget::startFadeIn()
{
    m_overlay->show();
    m_overlay->raise();
    m_fadeIn->stop();
    m_opacity->setOpacity(0.0);
    m_fadeIn->start();
}

void ZInlinePdfWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hideTimer->stop();
    m_fadeOut->stop();
    startFadeIn();
}

void ZInlinePdfWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hideTimer->start();
}

void ZInlinePdfWidget::beginFadeOut()
{
    m_fadeIn->stop();
    m_opacity->setOpacity(1.0);
    m_fadeOut->start();
}

void ZInlinePdfWidget::showToolbar()
{
    m_fadeOut->stop();
    startFadeIn();
}
