// The shared browser profile and the page class against the real web
// engine: where the profile keeps its data, what every page gets from it,
// cookies across processes, and what becomes of new-window requests. Pages
// come from a loopback server written here.
#include "ZDataRoot.h"
#include "ZWebEnginePage.h"
#include "ZWebProfile.h"
#include "tst_viewer_test_support.h"
#include "tst_web_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtEndian>

namespace {

// Runs during static initialisation, so the engine flags and the shared-context attribute are set
// before main can build the application object. The call always returns true; what counts is when
// it runs.
const bool webEngineReady = WebTest::prepareWebEngineProcess();

// A view showing a ZWebEnginePage on the shared profile, as the viewers make it.
struct PageView
{
    // The page is a child of the view and goes with it, so no destructor is needed here.
    PageView()
    {
        view.resize(640, 480);
        page = new ZWebEnginePage(ZWebProfile::instance(), &view);
        view.setPage(page);
        view.show();
    }
    // Waits for loadFinished after the load has been started, which relies on the signal coming
    // from a later turn of the event loop. False means either that the wait ran out or that the
    // engine reported a failed load.
    bool load(const QUrl& url)
    {
        view.load(url);
        bool ok = false;
        return WebTest::waitForLoad(page, &ok) && ok;
    }
    QVariant js(const QString& script) { return WebTest::evaluate(page, script); }
    // The search goes through children at any depth and leaves out the page itself, so 0 means
    // that no page made for a new window is left below it.
    int throwawayPages() const { return int(page->findChildren<QWebEnginePage*>().size()); }

    QWebEngineView view;
    ZWebEnginePage* page = nullptr;
};

// One second of 8 kHz mono 16-bit silence with a quiet tone.
QByteArray wavFile()
{
    // 16-bit mono takes two bytes a sample, so one second is 16000 bytes.
    const int rate = 8000;
    QByteArray samples(rate * 2, '\0');
    // Twenty samples up and twenty down make a square wave with a period of 40 samples, which at
    // 8000 a second is 200 Hz. The level of 800 is low against the 16-bit peak of 32767.
    for (int i = 0; i < rate; ++i)
        qToLittleEndian<qint16>(qint16((i % 40) < 20 ? 800 : -800), samples.data() + 2 * i);
    QByteArray out = "RIFF";
    // WAV fields are little-endian whatever the host's byte order, so the numbers are converted
    // before they are appended.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // The RIFF size counts what follows this field: 36 bytes of header and 16000 of samples give
    // 16036, in a file of 16044 bytes.
    u32(36 + quint32(samples.size()));
    out += "WAVEfmt ";
    // The format block is 16 bytes long: PCM, one channel, 8000 samples and 16000 bytes a second,
    // 2 bytes a frame, 16 bits a sample. These must agree with the samples built above.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(quint32(samples.size()));
    return out + samples;
}

// Ends before asking for the profile if the data folder is not redirected. The expected paths are
// built from the data root, so they hold wherever it points.
TEST(WebProfile, KeepsItsDataBelowTheRedirectedDataFolder)
{
    ASSERT_TRUE(webEngineReady);
    ASSERT_TRUE(ZM::dataRootRedirected());
    const QString root = ZM::dataRoot();
    ZWebProfile* profile = ZWebProfile::instance();
    EXPECT_EQ(profile, ZWebProfile::instance());
    EXPECT_EQ(profile->storageName(), QStringLiteral("ZelmorWeb"));
    EXPECT_FALSE(profile->isOffTheRecord());
    const QString storage = QDir(root).filePath(QStringLiteral("QtWebEngine/ZelmorWeb"));
    // Both sides are cleaned, so a trailing or doubled slash makes no difference to the
    // comparison.
    EXPECT_EQ(QDir::cleanPath(profile->persistentStoragePath()), QDir::cleanPath(storage));
    EXPECT_EQ(QDir::cleanPath(profile->cachePath()), QDir::cleanPath(storage + QStringLiteral("/cache")));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(profile->httpAcceptLanguage(), QStringLiteral("en-US,en;q=0.9"));
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    QWebEngineSettings* s = profile->settings();
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::FullScreenSupportEnabled));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::SpatialNavigationEnabled));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::PlaybackRequiresUserGesture));
}

TEST(WebProfile, PagesGetTheLanguageTheStubAndTheScrollBars)
{
    WebTest::LoopbackServer server;
    server.page("/plain", "<!DOCTYPE html><html><head><title>p</title></head><body>plain</body></html>");
    server.page(
        "/own", "<!DOCTYPE html><html><head><script>window.chrome={mine:7};</script></head><body></body></html>");
    // Served as XHTML because an XML parser adds no head element; an HTML parser would make one
    // up, and the case without a head could not arise.
    server.route("/headless",
        {"application/xhtml+xml",
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>no head</body></html>", {}});
    PageView v;

    ASSERT_TRUE(v.load(server.url(QStringLiteral("/plain"))));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().headers.value("accept-language"), QByteArray("en-US,en;q=0.9"));
    // This engine gives every page a window.chrome of its own, which the stub
    // leaves alone; where a page has none, the stub's members are all inert.
    EXPECT_TRUE(v.js(QStringLiteral("typeof window.chrome==='object'&&window.chrome.runtime===undefined")).toBool());
    // Taken from the profile's own collection, so the checks below run the very source that pages
    // get.
    const QList<QWebEngineScript> stub = ZWebProfile::instance()->scripts()->find(QStringLiteral("zweb-chrome-stub"));
    ASSERT_EQ(stub.size(), 1);
    EXPECT_EQ(stub[0].injectionPoint(), QWebEngineScript::DocumentCreation);
    EXPECT_EQ(stub[0].worldId(), quint32(QWebEngineScript::MainWorld));
    // Deleting window.chrome first makes the stub take the branch for a page that has none. The
    // semicolon before typeof ends the stub's last statement, and the final expression is the
    // value handed back.
    EXPECT_TRUE(v.js(QStringLiteral("delete window.chrome;") + stub[0].sourceCode()
                     + QStringLiteral(";typeof window.chrome.runtime.connect==='function'"
                                      "&&window.chrome.runtime.sendMessage()===undefined"
                                      "&&typeof window.chrome.runtime.onMessage.addListener==='function'"
                                      "&&window.chrome.runtime.id===undefined&&window.chrome.loadTimes()===undefined"
                                      "&&window.chrome.csi()===undefined"))
                    .toBool());
    // The same source over an object that is already there: the member stays and no runtime is
    // added.
    v.js(QStringLiteral("window.chrome={mine:7};") + stub[0].sourceCode());
    EXPECT_TRUE(v.js(QStringLiteral("window.chrome.mine===7&&window.chrome.runtime===undefined")).toBool());
    const QList<QWebEngineScript> bars = ZWebProfile::instance()->scripts()->find(QStringLiteral("zweb-scrollbar"));
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].injectionPoint(), QWebEngineScript::DocumentReady);
    // Polled rather than read once, so the case does not depend on the style being in place at the
    // moment the load is reported.
    EXPECT_TRUE(WebTest::waitForScript(v.page,
        QStringLiteral("Array.from(document.head.querySelectorAll('style'))"
                       ".some(s=>s.textContent.includes('::-webkit-scrollbar{width:6px}'))")));

    // Here the page's own script assigns window.chrome after the stub has run at document
    // creation, and the page's object must win.
    ASSERT_TRUE(v.load(server.url(QStringLiteral("/own"))));
    EXPECT_TRUE(v.js(QStringLiteral("window.chrome.mine===7&&window.chrome.runtime===undefined")).toBool());

    ASSERT_TRUE(v.load(server.url(QStringLiteral("/headless"))));
    // Confirms the condition the next check needs: with no head, the style has to hang directly
    // below the root element.
    EXPECT_TRUE(v.js(QStringLiteral("document.head===null")).toBool());
    EXPECT_TRUE(WebTest::waitForScript(v.page,
        QStringLiteral("Array.from(document.documentElement.children)"
                       ".some(e=>e.localName==='style'&&e.textContent.includes('rgba(112,112,112,0.67)'))")));
}

// No click or key is sent, so play() is fulfilled only if the engine asks for no gesture. A
// refusal stores the error's name, which then shows in the failed comparison.
TEST(WebProfile, AudioPlaysWithoutAGesture)
{
    WebTest::LoopbackServer server;
    server.route("/tone.wav", {"audio/wav", wavFile(), {}});
    server.page("/audio",
        "<!DOCTYPE html><html><body><script>"
        "var a=new Audio('/tone.wav');a.loop=true;"
        "a.play().then(function(){window.result='playing';},function(e){window.result='refused:'+e.name;});"
        "</script></body></html>");
    PageView v;
    ASSERT_TRUE(v.load(server.url(QStringLiteral("/audio"))));
    // The result is set whether the promise is fulfilled or rejected, so a refusal ends this wait
    // as well.
    ASSERT_TRUE(WebTest::waitForScript(v.page, QStringLiteral("window.result!==undefined")));
    EXPECT_EQ(v.js(QStringLiteral("window.result")).toString(), QStringLiteral("playing"));
}

TEST(WebEnginePage, NewWindowsGoToTheDesktopAndLeaveNoPageBehind)
{
    WebTest::LoopbackServer server;
    server.page("/start",
        "<!DOCTYPE html><html><body>"
        "<a id=blank target=_blank href=\"/other?secret=1\">other</a>"
        "</body></html>");
    server.page("/other", "<!DOCTYPE html><html><body>other</body></html>");
    // In place before the first click, and declared before the view so that it outlives it.
    ViewerTest::DesktopCatcher catcher;
    PageView v;
    ASSERT_TRUE(v.load(server.url(QStringLiteral("/start"))));

    // A link with a new-window target: the address reaches the desktop, the view stays.
    v.js(QStringLiteral("document.getElementById('blank').click();true"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !catcher.urls.isEmpty(); }));
    EXPECT_EQ(catcher.urls.value(0), server.url(QStringLiteral("/other?secret=1")));
    // The page made for the request may go a little after the address has been handed on, hence a
    // wait of its own.
    EXPECT_TRUE(WebTest::waitUntil([&] { return v.throwawayPages() == 0; }));
    EXPECT_EQ(v.view.url(), server.url(QStringLiteral("/start")));

    // Scripted windows of other schemes, a dialog and a background tab reach
    // nothing and leave no page running.
    catcher.urls.clear();
    // The trailing true makes each script answer with a plain value instead of the window object.
    // The third address is on the loopback server, yet a sized popup must not reach the desktop
    // either.
    const char* scripts[] = {
        "window.open('file:///etc/hostname');true",
        "window.open('zelmor-test:open','_blank');true",
        "window.open('/other','','width=200,height=200,popup');true",
    };
    for (const char* script : scripts) {
        v.js(QString::fromLatin1(script));
        EXPECT_TRUE(WebTest::waitUntil([&] { return v.throwawayPages() == 0; }, 100)) << script;
    }
    // The condition never holds, so this is a plain pause of four 50 ms turns. It gives a late
    // request time to arrive before the list is found empty.
    WebTest::waitUntil([] { return false; }, 4);
    EXPECT_TRUE(catcher.urls.isEmpty()) << catcher.urls.value(0).toString().toStdString();
    EXPECT_EQ(v.view.url(), server.url(QStringLiteral("/start")));
}

TEST(WebEnginePage, DesktopSchemes)
{
    // QUrl lowers the scheme while parsing, so "HTTPS" passes like "https". The empty address has
    // no scheme and is refused.
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://a.test/", true},
        {"HTTPS://a.test/x", true},
        {"mailto:someone@a.test", true},
        {"file:///etc/passwd", false},
        {"zelmor:open", false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZWebEnginePage::isDesktopScheme(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

// The child side of the cookie test: run by the test below in a process of
// its own on a shared data folder.
TEST(WebProfileChild, Cookie)
{
    const QByteArray phase = qgetenv("ZM_WEB_COOKIE_PHASE");
    if (phase.isEmpty())
        GTEST_SKIP() << "run by WebProfile.CookiesSurviveTheProcess";
    // The test main gives every binary a data folder of its own; both
    // children take the shared one before anything has read it.
    qputenv("ZELMOR_DATA_DIR", qgetenv("ZM_WEB_SHARED_ROOT"));
    WebTest::LoopbackServer server;
    // Max-Age makes this a persistent cookie; a session cookie would end with the first process.
    // It is not HttpOnly, so document.cookie can read it.
    server.route(
        "/set", {"text/html", "<html><body>set</body></html>", {{"Set-Cookie", "zmkeep=kept; Max-Age=3600; Path=/"}}});
    server.page("/get", "<html><body>get</body></html>");
    PageView v;
    if (phase == "set") {
        ASSERT_TRUE(v.load(server.url(QStringLiteral("/set"))));
        EXPECT_TRUE(v.js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("zmkeep=kept")));
    } else {
        // This page sets no cookie, so one found here came from the store on disk. The request
        // header shows that it was also sent with the first request.
        ASSERT_TRUE(v.load(server.url(QStringLiteral("/get"))));
        EXPECT_TRUE(v.js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("zmkeep=kept")));
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_TRUE(server.requests().first().headers.value("cookie").contains("zmkeep=kept"));
    }
}

TEST(WebProfile, CookiesSurviveTheProcess)
{
    // The children run this same binary, so a child that came here would start children of its
    // own.
    if (!qgetenv("ZM_WEB_COOKIE_PHASE").isEmpty())
        GTEST_SKIP();
    const QString shared = ZTest::scratchDir(QStringLiteral("cookies")) + QStringLiteral("/data");
    // The order matters: the first child has to end before the second starts, so that the cookie
    // is written out and just one process at a time uses the folder.
    for (const char* phase : {"set", "get"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZM_WEB_COOKIE_PHASE"), QString::fromLatin1(phase));
        env.insert(QStringLiteral("ZM_WEB_SHARED_ROOT"), shared);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WebProfileChild.Cookie")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(120000));
        // The exit code means something only after a normal exit, so a crash is told apart from a
        // failed check.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << phase;
        EXPECT_EQ(child.exitCode(), 0) << phase;
    }
    // Shows that the children used the shared folder and not one of their own.
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/QtWebEngine/ZelmorWeb")).isDir());
}

} // namespace
