#include "ZWebEnginePage.h"

#include "ZDesktop.h"
#include "ZLogging.h"
#include "ZWebProfile.h"

#include <QPointer>
#include <QUrl>

ZWebEnginePage::ZWebEnginePage(QObject* parent)
    : QWebEnginePage(parent)
{ }

ZWebEnginePage::ZWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{ }

bool ZWebEnginePage::isDesktopScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QWebEnginePage* ZWebEnginePage::createWindow(QWebEnginePage::WebWindowType type)
{
    // Parented to the requesting page, so a page that never reports an
    // address still ends with its view.
    auto* page = new ZWebEnginePage(ZWebProfile::instance(), this);
    page->setAudioMuted(true);
    const bool toBrowser = type == QWebEnginePage::WebBrowserWindow || type == QWebEnginePage::WebBrowserTab;
    QObject* context = parent() ? parent() : static_cast<QObject*>(this);
    QPointer<ZWebEnginePage> guard(page);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(page, &QWebEnginePage::urlChanged, context, [guard, toBrowser, connection](const QUrl& url) {
        QObject::disconnect(*connection);
        if (!guard)
            return;
        guard->triggerAction(QWebEnginePage::Stop);
        if (toBrowser) {
            if (isDesktopScheme(url))
                ZDesktop::openUrl(url);
            else
                qCWarning(lcUI).noquote() << "web: new window dropped for address" << zmLogSafeUrl(url);
        }
        guard->deleteLater();
    });
    return page;
}
