#include "ZReaderPage.h"

#include "ZDesktop.h"
#include "ZTheme.h"

#include <QLabel>

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace {

// Refuses every request of a reader page that would leave the book: a
// book's frames, pictures, styles and fonts come from its own archive (a
// Markdown file's from its folder) through the epub scheme, whose handler
// never leaves it. Files of this computer and the network are refused
// alike, whatever asks for them (a picture, a style sheet, a frame, a
// font, a script, a prefetch).
class BookGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!ZReaderPage::staysInBook(info.requestUrl()))
            info.block(true);
    }
};

// Every picture of a page at most as wide as the page, its height following.
const char* const PictureFitStyle = ":where(img){max-width:100%;height:auto;}:where(svg){max-width:100%;}";

} // namespace

ZReaderPage::ZReaderPage(QObject* parent)
    : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    setUrlRequestInterceptor(new BookGuard(this));
    // A picture is never wider than the page: one served scaled down still
    // has thousands of pixels, and a book's width and height attributes
    // would keep it at those. Its rules give way to any the book's own
    // style sets for the same property; only the attributes yield to them.
    QWebEngineScript fit;
    fit.setName(QStringLiteral("zreader-picture-fit"));
    fit.setInjectionPoint(QWebEngineScript::DocumentReady);
    fit.setWorldId(QWebEngineScript::ApplicationWorld);
    fit.setSourceCode(styleInsertScript(QLatin1String(PictureFitStyle)));
    scripts().insert(fit);
}

bool ZReaderPage::readsLocalFiles(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("filesystem");
}

bool ZReaderPage::staysInBook(const QUrl& url)
{
    // A data address is bytes the page holds itself; nothing is fetched.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("epub") || scheme == QLatin1String("data");
}

bool ZReaderPage::opensOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool ZReaderPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (readsLocalFiles(url))
        return false;
    if (url.scheme() == QLatin1String("epub")) {
        if (type == NavigationTypeLinkClicked && isMainFrame && m_linkTaker && m_linkTaker(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    if (type == NavigationTypeLinkClicked) {
        if (opensOutside(url))
            ZDesktop::openUrl(url);
        return false;
    }
    // Navigations off the book that no click asked for are refused, in a
    // frame as in the page.
    return false;
}

void ZReaderPage::setLinkTaker(std::function<bool(const QUrl&)> taker)
{
    m_linkTaker = std::move(taker);
}

QString ZReaderPage::styleInsertScript(const QString& css)
{
    return QStringLiteral("(function(){var s=document.createElement('style');s.textContent='%1';"
                          "(document.head||document.documentElement).appendChild(s);})();")
        .arg(css);
}

QString ZReaderPage::scrollbarStyle()
{
    return QStringLiteral("::-webkit-scrollbar{width:6px;height:6px;}::-webkit-scrollbar-track{background:transparent;}"
                          "::-webkit-scrollbar-thumb{background:rgba(112,112,112,0.67);border-radius:3px;min-height:"
                          "20px;}::-webkit-scrollbar-thumb:hover{background:rgba(85,85,85,0.84);}");
}

QLabel* ZReaderPage::loadingSheet(QWidget* parent, const QString& text)
{
    auto* sheet = new QLabel(text, parent);
    sheet->setObjectName(QStringLiteral("loadingLabel"));
    sheet->setAlignment(Qt::AlignCenter);
    sheet->setWordWrap(true);
    const bool dark = ZTheme::isDark();
    sheet->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-size: 15px; }")
                             .arg(dark ? QStringLiteral("#0E1A26") : QStringLiteral("#FFFFFF"),
                                 dark ? QStringLiteral("#E6EDF3") : QStringLiteral("#1F2328")));
    return sheet;
}
