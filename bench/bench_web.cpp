// The web viewer window loading a loopback page against a bare web view
// loading the same page in the same run (also with its spinner held still),
// and the first use of the shared browser profile. Run on an X server (QT_QPA_PLATFORM=xcb).
#include "ZWebProfile.h"
#include "ZWebWindow.h"
#include "ZWebWindowParts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineView>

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

void BM_BareViewLoad(benchmark::State& state)
{
    PageServer server;
    QWebEngineView view;
    view.resize(1024, 768);
    view.show();
    int i = 0;
    for (auto _ : state) {
        view.load(server.url(++i));
        if (!waitForLoad(view.page()))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_BareViewLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same bare view on the shared profile (disk cache, cookies, the two
// profile scripts), to tell the profile's share from the window's.
void BM_BareViewSharedProfileLoad(benchmark::State& state)
{
    PageServer server;
    QWebEngineView view;
    view.setPage(new QWebEnginePage(ZWebProfile::instance(), &view));
    view.resize(1024, 768);
    view.show();
    int i = 0;
    for (auto _ : state) {
        view.load(server.url(++i));
        if (!waitForLoad(view.page()))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_BareViewSharedProfileLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// Loads page after page through the window; with `stillSpinner` the loading
// spinner is held still at once (shown, but its timer stopped), to show the
// share of its turns. They are drawn in a small window of their own, so they
// should not make the web window compose the whole web view again every
// 16 ms while the page loads.
void loadThroughWindow(benchmark::State& state, bool stillSpinner)
{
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
