/*
 * Makes the movie look-ups fail in three ways while Qt's log messages are captured, then checks
 * that the key appears neither in the error texts nor in the log. The message handler fills a list
 * under a mutex, and the test reads it after putting the former handler back. The server's request
 * log proves that the key was really sent, without which the other checks would mean little.
 */
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

// Guards g_messages, because Qt calls the handler on whichever thread logs.
QMutex g_mutex;
QStringList g_messages;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_mutex);
    g_messages.append(message);
}

TEST(MetaSecrets, FailedMovieSearchesNeverShowTheKey)
{
    // Debug messages are switched on as well, so that the check covers more than warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    ZTestHooks::setTimeScale(0.02);
    ZMetaFetcher::setTmdbKeySource([] { return QStringLiteral("ZMTESTKEY-42"); });
    MetaTest::LoopbackHttp server;
    QStringList errors;
    struct Case
    {
        QString origin;
        QList<MetaTest::Answer> answers;
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:1"), {}}, // connection refused
        {server.origin(), {MetaTest::reply(401, R"J({"status_message":"Invalid API key"})J")}},
        {server.origin(), {MetaTest::stalled()}},
    };
    // The other services the film look-ups ask answer 404 here.
    for (const char* key : {ZServiceHosts::Itunes, ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest})
        ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
    for (const Case& c : cases) {
        server.setRoute(QStringLiteral("/3/search/multi"), c.answers);
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::TmdbApi), c.origin);
        QNetworkAccessManager manager;
        const ZMetaFetcher::FetchResult r = ZMetaFetcher::fetchTmdb(QStringLiteral("Heat"), manager);
        EXPECT_FALSE(r.ok);
        errors.append(r.error);
        // The date look-up and the poster search send the key the same way.
        EXPECT_TRUE(ZMetaFetcher::fetchDate(QStringLiteral("Heat"), QStringLiteral("tmdb"), QString()).isEmpty());
        EXPECT_TRUE(ZMetaFetcher::searchArt(QStringLiteral("Heat"), QStringLiteral("movie"), 5).isEmpty());
    }
    // The former handler returns before the test takes g_mutex below. A message logged under that
    // lock would otherwise make capture() wait for it forever.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ZMetaFetcher::setTmdbKeySource(nullptr);
    ZTestHooks::setTimeScale(1.0);
    ZTestHooks::resetServiceHosts();

    EXPECT_EQ(errors, QStringList(3, QStringLiteral("TMDB: search request failed")));
    QMutexLocker lock(&g_mutex);
    // With an empty list the loop below would pass without proving anything.
    EXPECT_FALSE(g_messages.isEmpty());
    for (const QString& message : g_messages)
        EXPECT_FALSE(message.contains(QLatin1String("ZMTESTKEY"))) << message.toStdString();
    // The key went to the server, so the test did exercise it.
    int withKey = 0;
    for (const MetaTest::Request& request : server.requests())
        withKey += request.target.contains(QLatin1String("api_key=ZMTESTKEY-42")) ? 1 : 0;
    // Two of the three cases reach the server, and each sends the key three times, for the search,
    // the date and the posters: 2 x 3 = 6. The refused connection leaves no entry.
    EXPECT_EQ(withKey, 6);
}

} // namespace
