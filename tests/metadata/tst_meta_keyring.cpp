// The outer test starts a private session bus with dbus-run-session and runs
// this binary again inside it; the inner run starts an unlocked
// gnome-keyring there, stores the movie database key through the program's
// keyring store, and lets look-ups on pool threads read it the way the
// program hands it to them. Skipped (with the reason) only when the daemon
// cannot start.
#include "ZCredentialStore.h"
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestKeyring.h"
#include "ZTestSupport.h"
#include "tst_meta_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr char InnerVariable[] = "ZM_META_KEYRING_INNER";
const char* KeyName = "agent/tmdbApiKey";

} // namespace

TEST(MetaKeyring, LookUpsReadTheKeyFromTheKeyringOnWorkerThreads)
{
    ZTest::expectInnerKeyringRunPasses(
        InnerVariable, QStringLiteral("MetaKeyringInner.*"), {"dbus-run-session", "gnome-keyring-daemon"});
}

TEST(MetaKeyringInner, KeyFromTheKeyringReachesTheRequest)
{
    if (!qEnvironmentVariableIsSet(InnerVariable))
        GTEST_SKIP() << "runs inside the outer test's session bus";
    const QString notStarted = ZTest::startTestKeyring();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();

    ZKeychainCredentialStore store;
    const ZCredentialStore::Result written = store.write(QLatin1String(KeyName), QStringLiteral(" ZMTESTKEY-ring "));
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    MetaTest::LoopbackHttp server;
    server.setRoute(QStringLiteral("/3/search/multi"),
        {MetaTest::reply(200, R"J({"results":[{"media_type":"movie","id":348,"title":"Alien"}]})J")});
    ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::TmdbApi), server.origin());
    // As the program hands the key to the look-ups.
    ZMetaFetcher::setTmdbKeySource([] { return ZCredentialStore::secret(QLatin1String(KeyName)); });

    std::atomic<int> found{0};
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (int i = 0; i < 3; ++i) {
        pool.start([&found] {
            const ZMetaFetcher::FetchResult result
                = ZMetaFetcher::fetch(QStringLiteral("Alien"), QStringLiteral("tmdb"), QString(), QString(), QString());
            if (result.ok && result.title == QLatin1String("Alien"))
                ++found;
        });
    }
    // The keyring's answers come through the main thread's event loop, which
    // runs in the program while look-ups work; so it does here.
    while (!pool.waitForDone(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ZMetaFetcher::setTmdbKeySource(nullptr);
    ZTestHooks::resetServiceHosts();

    EXPECT_EQ(found.load(), 3);
    const QList<MetaTest::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    for (const MetaTest::Request& request : requests) {
        const QUrlQuery query(QUrl(request.target).query());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("api_key")), QStringLiteral("ZMTESTKEY-ring"));
    }
    EXPECT_TRUE(store.write(QLatin1String(KeyName), QString()).ok);
}
