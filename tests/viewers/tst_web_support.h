#pragma once

// Shared by the web viewer tests: the web engine's process set-up, a
// loopback HTTP server that serves each case's pages and records the
// requests, and helpers that wait on the page.

#include "ZTestHttp.h"
#include "ZTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <memory>

#include <unistd.h>

namespace WebTest {

// Before the application object: the web engine refuses to run as root
// without its sandbox, and shares contexts with the widgets.
inline bool prepareWebEngineProcess()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (::geteuid() == 0 && !flags.contains("--no-sandbox"))
        flags = (flags.trimmed() + " --no-sandbox").trimmed();
    // Everything but the loopback host goes to a proxy that is not there: no
    // test reaches the internet, and addresses of the video site fail at once.
    if (!flags.contains("--proxy-server"))
        flags = (flags + " --proxy-server=127.0.0.1:9").trimmed();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    return true;
}

// The stand-in player API: YT.Player over the page's iframe, recording every
// call in window.zcalls and answering the player's questions from its state.
inline QByteArray standInPlayerApi()
{
    return "window.zcalls=[];window.zplayer={state:2,volume:50,muted:false,time:42.7};"
           "window.YT={Player:function(id,opts){var p=this,s=window.zplayer;"
           "function rec(n,a){window.zcalls.push(n+(a===undefined?'':'('+a+')'));}"
           "function changed(){var h=opts&&opts.events&&opts.events.onVolumeChange;"
           "if(h)h({target:p,data:{volume:s.volume,muted:s.muted}});}"
           "p.getPlayerState=function(){return s.state;};p.getVolume=function(){return s.volume;};"
           "p.isMuted=function(){return s.muted;};p.getCurrentTime=function(){return s.time;};"
           "p.playVideo=function(){rec('playVideo');s.state=1;};p.pauseVideo=function(){rec('pauseVideo');s.state=2;};"
           "p.mute=function(){rec('mute');s.muted=true;changed();};"
           "p.unMute=function(){rec('unMute');s.muted=false;changed();};"
           "p.setVolume=function(v){rec('setVolume',v);s.volume=v;changed();};"
           "p.seekTo=function(t,a){rec('seekTo',Math.round(t*10)/10);s.time=t;};"
           "window.zattachedTo=document.getElementById(id).src;"
           "setTimeout(function(){if(opts&&opts.events&&opts.events.onReady)opts.events.onReady({target:p});"
           "window.zready=true;},0);}};"
           "if(window.onYouTubeIframeAPIReady)window.onYouTubeIframeAPIReady();";
}

// Where a reviewer finds the windows the tests showed, when ZM_TEST_KEEP is set.
inline void keepScreenshot(const QPixmap& shot, const QString& name)
{
    ZTest::keepScreenshot(shot.toImage(), name);
}

using Request = ZTest::HttpRequest;

struct Response
{
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Takes connections on 127.0.0.1 and never answers: a page loaded from it
// stays loading, its spinner up, until the next load.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                socket->setParent(&m_server);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/held").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

// Answers from a table of paths (query ignored), never cached; 404
// otherwise. It lives on the test's thread, served while a test waits on
// the page.
class LoopbackServer
{
public:
    quint16 port() const { return m_server.port(); }
    QString origin() const { return m_server.origin(); }
    QUrl url(const QString& path) const { return QUrl(m_server.url(path)); }

    void route(const QByteArray& path, const Response& response)
    {
        ZTest::HttpAnswer answer;
        answer.contentType = response.contentType;
        answer.body = response.body;
        answer.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        answer.headers.append(response.headers);
        m_server.setRoute(path, {answer});
    }
    void page(const QByteArray& path, const QByteArray& html)
    {
        route(path, Response{"text/html; charset=utf-8", html, {}});
    }

    QList<Request> requests() const { return m_server.requests(); }

private:
    ZTest::HttpServer m_server;
};

// Turns the event loop until `done` holds or `limit` turns of at most 50 ms
// have passed; the wait ends at the first turn that satisfies it.
inline bool waitUntil(const std::function<bool()>& done, int limit = 400)
{
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

inline bool waitForLoad(QWebEnginePage* page, bool* ok = nullptr)
{
    auto finished = std::make_shared<int>(0);
    auto result = std::make_shared<bool>(false);
    auto c = QObject::connect(page, &QWebEnginePage::loadFinished, page, [finished, result](bool success) {
        *finished = 1;
        *result = success;
    });
    const bool done = waitUntil([finished] { return *finished != 0; });
    QObject::disconnect(c);
    if (ok)
        *ok = *result;
    return done;
}

// The script's result, waited for.
inline QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    auto answered = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    page->runJavaScript(script, 0, [answered, value](const QVariant& v) {
        *value = v;
        *answered = true;
    });
    waitUntil([answered] { return *answered; });
    return *value;
}

// Waits until the script answers true.
inline bool waitForScript(QWebEnginePage* page, const QString& script, int limit = 400)
{
    return waitUntil([&] { return evaluate(page, script).toBool(); }, limit);
}

} // namespace WebTest
