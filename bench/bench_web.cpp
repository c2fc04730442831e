// The web viewer window loading a loopback page against a bare web view
// loading the same page in the same run (also with its spinner held still),
// bare views on the shared browser profile and on copies of it with its
// scripts changed, and the first use of the shared profile. Run on an X server
// (QT_QPA_PLATFORM=xcb); --benchmark_enable_random_interleaving=true with
// repetitions mixes the window's rounds with the bare view's.
//
// Every view is 1024 x 768 and shown on its own; the bare views are raised
// and activated before each load as the window is. The settings are the
// benchmark's own, as a new user has them (toolbar shown, no saved window
// state), not whatever earlier runs left in the shared test settings.
#include "ZWebProfile.h"
#include "ZWebWindow.h"
#include "ZWebWindowParts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// Set before the application object exists: the web engine refuses to run
// as root without its sandbox.
const bool prepared = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (::geteuid() == 0 && !flags.contains("--no-sandbox"))
        flags = (flags + " --no-sandbox").trimmed();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    return true;
}();

// Points the program's settings at a fresh folder of this run's own and
// writes the toolbar's setting as a new user has it.
void useOwnSettings()
{
    static QTemporaryDir folder;
    static const bool done = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"))
            .setValue(QStringLiteral("web/toolbarHidden"), false);
        return true;
    }();
    (void)done;
}

// As `ZWebWindow::loadUrl` does with its window before every load.
void raiseAndActivate(QWidget* view)
{
    view->raise();
    view->activateWindow();
}

// Serves one small page for every request.
class PageServer
{
public:
    PageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    QByteArray body = "<!DOCTYPE html><html><head><title>bench</title></head><body>";
                    for (int i = 0; i < 200; ++i)
                        body += "<p>Paragraph " + QByteArray::number(i) + " of the loopback page.</p>";
                    body += "</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                                  "Content-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
    }
    QUrl url(int i) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/p%2").arg(m_server.serverPort()).arg(i)); }

private:
    QTcpServer m_server;
};

bool waitForLoad(QWebEnginePage* page)
{
    QEventLoop loop;
    bool ok = false;
    auto c = QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return ok;
}

void BM_FirstProfileInstance(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZWebProfile::instance());
}
BENCHMARK(BM_FirstProfileInstance)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bare views on profiles set up as the shared one, each in a folder of its
// own, with its scripts changed: none at all, or the scroll-bar style's
// script registered when the document is created, to run from the
// document's own DOMContentLoaded listener instead of being injected when
// the document is ready (the same moment, and the same style in the head).
// They tell the scripts' share of the shared profile, and how much of it is
// that injection point.
std::unique_ptr<QWebEngineProfile> profileLikeShared(const std::function<bool(QWebEngineScript&)>& keep)
{
    static QTemporaryDir folder;
    static int count = 0;
    const QString name = QStringLiteral("bench%1").arg(++count);
    auto profile = std::make_unique<QWebEngineProfile>(name);
    profile->setPersistentStoragePath(folder.filePath(name));
    profile->setCachePath(folder.filePath(name + QStringLiteral("-cache")));
    QWebEngineProfile* shared = ZWebProfile::instance();
    profile->setHttpAcceptLanguage(shared->httpAcceptLanguage());
    profile->setPersistentCookiesPolicy(shared->persistentCookiesPolicy());
    profile->setHttpCacheType(shared->httpCacheType());
    for (const QWebEngineSettings::WebAttribute attribute :
        {QWebEngineSettings::FullScreenSupportEnabled, QWebEngineSettings::PluginsEnabled,
            QWebEngineSettings::SpatialNavigationEnabled, QWebEngineSettings::PlaybackRequiresUserGesture})
        profile->settings()->setAttribute(attribute, shared->settings()->testAttribute(attribute));
    for (QWebEngineScript script : shared->scripts()->toList()) {
        if (keep(script))
            profile->scripts()->insert(script);
    }
    return profile;
}

void loadOnProfile(benchmark::State& state, QWebEngineProfile* profile)
{
    PageServer server;
    QWebEngineView view;
    view.setPage(new QWebEnginePage(profile, &view));
    view.resize(1024, 768);
    view.show();
    int i = 0;
    for (auto _ : state) {
        raiseAndActivate(&view);
        view.load(server.url(++i));
        if (!waitForLoad(view.page()))
            state.SkipWithError("load failed");
    }
}

void BM_BareViewLoad(benchmark::State& state)
{
    loadOnProfile(state, QWebEngineProfile::defaultProfile());
}
BENCHMARK(BM_BareViewLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same bare view on the shared profile (disk cache, cookies, the two
// profile scripts), to tell the profile's share from the window's.
void BM_BareViewSharedProfileLoad(benchmark::State& state)
{
    loadOnProfile(state, ZWebProfile::instance());
}
BENCHMARK(BM_BareViewSharedProfileLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_BareViewProfileWithoutScriptsLoad(benchmark::State& state)
{
    const auto profile = profileLikeShared([](QWebEngineScript&) { return false; });
    loadOnProfile(state, profile.get());
}
BENCHMARK(BM_BareViewProfileWithoutScriptsLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_BareViewScrollbarFromListenerLoad(benchmark::State& state)
{
    const auto profile = profileLikeShared([](QWebEngineScript& script) {
        if (script.injectionPoint() == QWebEngineScript::DocumentReady) {
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setSourceCode(QStringLiteral("document.addEventListener('DOMContentLoaded',function(){")
                + script.sourceCode() + QStringLiteral("});"));
        }
        return true;
    });
    loadOnProfile(state, profile.get());
}
BENCHMARK(BM_BareViewScrollbarFromListenerLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// Loads page after page through the window; with `stillSpinner` the loading
// spinner is held still at once (shown, but its timer stopped), to show the
// share of its turns. They are drawn in a small window of their own, so they
// should not make the web window compose the whole web view again every
// 16 ms while the page loads.
void loadThroughWindow(benchmark::State& state, bool stillSpinner)
{
    useOwnSettings();
    PageServer server;
    ZWebWindow window;
    window.resize(1024, 768);
    int i = 0;
    for (auto _ : state) {
        window.loadUrl(server.url(++i), false, false);
        if (stillSpinner)
            window.spinner()->stop();
        if (!waitForLoad(window.view()->page()))
            state.SkipWithError("load failed");
    }
}

void BM_WebWindowLoad(benchmark::State& state)
{
    loadThroughWindow(state, false);
}
BENCHMARK(BM_WebWindowLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_WebWindowLoadSpinnerStill(benchmark::State& state)
{
    loadThroughWindow(state, true);
}
BENCHMARK(BM_WebWindowLoadSpinnerStill)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
