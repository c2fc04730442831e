/*
 * Checks the requests beneath the look-ups, getJson() and headOk(), against a loopback server, and
 * the pause made by waitMs(). A test sets up routes, passes its own network manager to the call
 * and reads the outcome from the document, the status and the final address; the server's log then
 * shows the method and headers sent. A null document stands for each failure tried here, and
 * status 0 tells a missing answer from a bad one. There is no fixture, so a test that changes the
 * time scale puts it back itself.
 */
#include "ZMetaFetcher.h"
#include "ZNetworkAccess.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

using MetaTest::Answer;
using MetaTest::LoopbackHttp;

struct JsonCase
{
    // Serves as route path and as label of a failed check, so it must be unique in the table.
    const char* name;
    Answer answer;
    bool expectDocument;
    int expectStatus;
};

TEST(MetaRequests, GetJsonResults)
{
    // Document and status are separate results: "html" and "empty" report 200 without a document,
    // and the valid JSON sent with 404 and 500 is not handed out.
    const JsonCase cases[] = {
        {"json", MetaTest::reply(200, R"({"a":1})"), true, 200},
        {"json404", MetaTest::reply(404, R"({"error":"missing"})"), false, 404},
        {"html", MetaTest::reply(200, "<html>error</html>", "text/html"), false, 200},
        {"empty", MetaTest::reply(200, ""), false, 200},
        {"server", MetaTest::reply(500, R"({"a":1})"), false, 500},
    };
    QHash<QString, QList<Answer>> routes;
    for (const JsonCase& c : cases)
        routes.insert(QStringLiteral("/") + QLatin1String(c.name), {c.answer});
    LoopbackHttp server(routes);
    QNetworkAccessManager manager;
    for (const JsonCase& c : cases) {
        // No row expects -1, so a status that the call left unwritten shows up as a mismatch.
        int status = -1;
        QUrl finalUrl;
        const QUrl url(server.url(QStringLiteral("/") + QLatin1String(c.name)));
        const QJsonDocument doc = ZMetaFetcher::getJson(manager, url, &status, &finalUrl);
        EXPECT_EQ(!doc.isNull(), c.expectDocument) << c.name;
        EXPECT_EQ(status, c.expectStatus) << c.name;
        EXPECT_EQ(finalUrl, url) << c.name;
    }
    const QList<MetaTest::Request> requests = server.requests();
    // Exactly one request per row also shows that a failed one, such as the 500, is not repeated.
    ASSERT_EQ(requests.size(), qsizetype(std::size(cases)));
    for (const MetaTest::Request& r : requests) {
        EXPECT_EQ(r.method, QStringLiteral("GET"));
        EXPECT_EQ(r.headers.value(QStringLiteral("user-agent")),
            QStringLiteral("ZelmorApp/1.12 (personal collection; contact via github)"));
        EXPECT_EQ(r.headers.value(QStringLiteral("accept")), QStringLiteral("application/json"));
    }
}

TEST(MetaRequests, RedirectGivesFinalUrlAndNoConnectionGivesStatusZero)
{
    LoopbackHttp server;
    // The redirect needs the server's own address, so the routes are set after the server exists
    // instead of being passed to its constructor.
    server.setRoute(QStringLiteral("/moved"), {MetaTest::redirect(301, server.url(QStringLiteral("/here")))});
    server.setRoute(QStringLiteral("/here"), {MetaTest::reply(200, R"({"ok":true})")});
    QNetworkAccessManager manager;
    int status = -1;
    QUrl finalUrl;
    const QJsonDocument doc
        = ZMetaFetcher::getJson(manager, QUrl(server.url(QStringLiteral("/moved"))), &status, &finalUrl);
    EXPECT_TRUE(doc.object().value(QStringLiteral("ok")).toBool());
    // The status is that of the last reply, not the 301 on the way to it.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(finalUrl, QUrl(server.url(QStringLiteral("/here"))));

    // Nothing listens on port 1 of the loopback address.
    EXPECT_TRUE(
        ZMetaFetcher::getJson(manager, QUrl(QStringLiteral("http://127.0.0.1:1/x")), &status, nullptr).isNull());
    // The variable still held 200 from the call above, so 0 shows that it was written without any
    // reply.
    EXPECT_EQ(status, 0);
}

TEST(MetaRequests, OnlyHttpAndHttpsAreFetched)
{
    QNetworkAccessManager manager;
    // Qt can load file, qrc and data addresses through the same manager, so the refusal has to
    // come from the fetcher. The data address is the telling one: its body "{}" is valid JSON and
    // would give a document if it were loaded.
    for (const char* address :
        {"file:///etc/hostname", "qrc:/x.json", "data:application/json,{}", "ftp://127.0.0.1/x"}) {
        int status = -1;
        EXPECT_TRUE(ZMetaFetcher::getJson(manager, QUrl(QLatin1String(address)), &status, nullptr).isNull()) << address;
        EXPECT_EQ(status, 0) << address;
        EXPECT_FALSE(ZMetaFetcher::headOk(manager, QUrl(QLatin1String(address)))) << address;
    }
}

TEST(MetaRequests, OversizedBodyGivesNullDocument)
{
    // The body is valid JSON, an array with one long string, and exceeds MaxJsonBytes by 1028
    // bytes. Its size is thus the one reason for a null document.
    QByteArray big = "[\"";
    big += QByteArray(ZMetaFetcher::MaxJsonBytes + 1024, 'x');
    big += "\"]";
    LoopbackHttp server({{QStringLiteral("/big"), {MetaTest::reply(200, big)}}});
    QNetworkAccessManager manager;
    // Both output pointers may be null when the caller wants the document alone.
    EXPECT_TRUE(ZMetaFetcher::getJson(manager, QUrl(server.url(QStringLiteral("/big"))), nullptr, nullptr).isNull());
}

TEST(MetaRequests, StallEndsAtTheTransferTimeOut)
{
    // 15 s scaled down; the wait ends by the time-out, not by the test.
    ZTestHooks::setTimeScale(0.02);
    // With the factor 0.02 the 15 s become 300 ms.
    LoopbackHttp server({{QStringLiteral("/stall"), {MetaTest::stalled()}}});
    QNetworkAccessManager manager;
    int status = -1;
    EXPECT_TRUE(ZMetaFetcher::getJson(manager, QUrl(server.url(QStringLiteral("/stall"))), &status, nullptr).isNull());
    // The scale holds for the whole process; later tests would keep the short time-out.
    ZTestHooks::setTimeScale(1.0);
}

TEST(MetaRequests, HeadOk)
{
    LoopbackHttp server;
    server.setRoute(QStringLiteral("/ok"), {MetaTest::reply(200, "body")});
    server.setRoute(QStringLiteral("/nocontent"), {MetaTest::reply(204, "")});
    server.setRoute(QStringLiteral("/moved"), {MetaTest::redirect(302, server.url(QStringLiteral("/ok")))});
    QNetworkAccessManager manager;
    EXPECT_TRUE(ZMetaFetcher::headOk(manager, QUrl(server.url(QStringLiteral("/ok")))));
    // The final status has to be 200. A 204 fails although it means success, and the 302 below
    // passes because its target answers 200.
    EXPECT_FALSE(ZMetaFetcher::headOk(manager, QUrl(server.url(QStringLiteral("/nocontent")))));
    EXPECT_FALSE(ZMetaFetcher::headOk(manager, QUrl(server.url(QStringLiteral("/missing")))));
    EXPECT_TRUE(ZMetaFetcher::headOk(manager, QUrl(server.url(QStringLiteral("/moved")))));
    const QList<MetaTest::Request> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().method, QStringLiteral("HEAD"));
    // An Accept header as such is allowed; what must not appear is the JSON one that getJson()
    // sends.
    EXPECT_FALSE(requests.first().headers.contains(QStringLiteral("accept"))
        && requests.first().headers.value(QStringLiteral("accept")) == QStringLiteral("application/json"));
    EXPECT_TRUE(requests.first().headers.value(QStringLiteral("user-agent")).startsWith(QStringLiteral("ZelmorApp/")));
}

TEST(MetaRequests, WaitMsIsRecordedAndScaled)
{
    QList<int> waits;
    ZTestHooks::setMetaFetchWaitObserver([&waits](int ms) { waits.append(ms); });
    // The factor 0 takes the real pause away, while the observer still receives the unscaled 1000.
    ZTestHooks::setTimeScale(0.0);
    ZMetaFetcher::waitMs(0);
    ZMetaFetcher::waitMs(1000);
    ZTestHooks::setTimeScale(1.0);
    // The observer refers to the local list, so it must be removed before the list goes out of
    // scope.
    ZTestHooks::setMetaFetchWaitObserver(nullptr);
    EXPECT_EQ(waits, (QList<int>{0, 1000}));
}

} // namespace
