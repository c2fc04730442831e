/*
 * Runs ZMetaFetcher against a loopback TLS server to show which certificates it accepts and which
 * redirects it follows. One self-signed identity is made for the whole suite; the server presents
 * it, and each test adds the same certificate to the client's extra CA list and clears that list
 * afterwards. A second server without TLS is the target of redirects that leave HTTPS, and its
 * request log shows whether anything reached it.
 */
#include "ZMetaFetcher.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::redirect;
using MetaTest::reply;

// Certificate and key must come from the same openssl run. Both are null by default, which is how
// makeIdentity reports failure to SetUp.
struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
};

// A fresh self-signed certificate for 127.0.0.1, valid for a day.
Identity makeIdentity(const QString& folder)
{
    Identity identity;
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certificatePath = folder + QStringLiteral("/cert.pem");
    QProcess openssl;
    // Merged channels put openssl's error output into readAll, so the failure message below can
    // show it.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted, so it loads without a passphrase. The IP entry in
    // subjectAltName is what a peer name check against an address can match.
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath, QStringLiteral("-days"),
            QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // The wait only tells that the process ended in time, so the exit code is checked as well.
    // ADD_FAILURE is used because ASSERT macros cannot be used in a function that returns a value.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl failed: " << openssl.readAll().toStdString();
        return identity;
    }
    // The algorithm given to QSslKey must agree with "-newkey ec" above. A file that cannot be
    // opened leaves its field null.
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (keyFile.open(QIODevice::ReadOnly))
        identity.key = QSslKey(&keyFile, QSsl::Ec);
    if (certificateFile.open(QIODevice::ReadOnly))
        identity.certificate = QSslCertificate(&certificateFile);
    return identity;
}

QSslConfiguration serverTls(const Identity& identity)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    // Concerns only the server side: it asks the client for no certificate. The client's check of
    // the server is not affected.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// The identity is static, so openssl runs once for the suite, while servers and manager are new
// for every test and start without routes, logged requests or open connections.
class MetaTls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            << "openssl makes the test's certificate";
        folder = new QTemporaryDir;
        identity = new Identity(makeIdentity(folder->path()));
    }
    static void TearDownTestSuite()
    {
        delete identity;
        delete folder;
        identity = nullptr;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(identity->certificate.isNull());
        ASSERT_FALSE(identity->key.isNull());
        secure = std::make_unique<LoopbackHttp>(QHash<QString, QList<MetaTest::Answer>>{}, serverTls(*identity));
        // The hook's list outlives the fixture, hence the reset in TearDown; otherwise later tests
        // would start with this certificate accepted.
        ZTestHooks::setExtraCaCertificates({identity->certificate});
    }
    void TearDown() override { ZTestHooks::setExtraCaCertificates({}); }

    static QTemporaryDir* folder;
    static Identity* identity;
    std::unique_ptr<LoopbackHttp> secure;
    LoopbackHttp plain;
    QNetworkAccessManager manager;
};

QTemporaryDir* MetaTls::folder = nullptr;
Identity* MetaTls::identity = nullptr;

TEST_F(MetaTls, TrustsTheTestCertificateOnlyThroughTheAddedList)
{
    secure->setRoute(QStringLiteral("/data"), {reply(200, R"J({"ok":true})J")});
    const QUrl url(secure->url(QStringLiteral("/data")));
    // Guards the test itself: over plain HTTP the checks below would say nothing about
    // certificates.
    ASSERT_TRUE(url.scheme() == QLatin1String("https"));
    int status = -1;
    const QJsonDocument doc = ZMetaFetcher::getJson(manager, url, &status, nullptr);
    EXPECT_TRUE(doc.object().value(QLatin1String("ok")).toBool());
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(ZMetaFetcher::headOk(manager, url));

    // Without the addition the same server is refused before any request.
    ZTestHooks::setExtraCaCertificates({});
    const qsizetype before = secure->requests().size();
    // A new manager has no open connection to reuse; the first one could still hold a connection
    // whose handshake succeeded while the certificate was listed.
    QNetworkAccessManager fresh;
    EXPECT_TRUE(ZMetaFetcher::getJson(fresh, url, &status, nullptr).isNull());
    // The variable still held 200 from the first call, so 0 shows that getJson also writes the
    // status when no HTTP answer arrives.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(ZMetaFetcher::headOk(fresh, url));
    // An unchanged count shows that the refusal came during the handshake, before any HTTP request
    // was sent.
    EXPECT_EQ(secure->requests().size(), before);
}

TEST_F(MetaTls, RedirectsStayOnHttps)
{
    secure->setRoute(QStringLiteral("/data"), {reply(200, R"J({"ok":true})J")});
    secure->setRoute(QStringLiteral("/page"), {reply(200, "<title>Secure page</title>", "text/html")});
    secure->setRoute(QStringLiteral("/moved"), {redirect(302, secure->url(QStringLiteral("/data")))});
    secure->setRoute(QStringLiteral("/movedPage"), {redirect(301, secure->url(QStringLiteral("/page")))});
    // The plain server has valid answers for the same paths, so a followed downgrade would succeed
    // visibly instead of failing for lack of a route.
    plain.setRoute(QStringLiteral("/data"), {reply(200, R"J({"ok":true})J")});
    plain.setRoute(QStringLiteral("/page"), {reply(200, "<title>Plain page</title>", "text/html")});
    secure->setRoute(QStringLiteral("/down"), {redirect(302, plain.url(QStringLiteral("/data")))});
    secure->setRoute(QStringLiteral("/downPage"), {redirect(302, plain.url(QStringLiteral("/page")))});

    QUrl finalUrl;
    int status = 0;
    EXPECT_FALSE(
        ZMetaFetcher::getJson(manager, QUrl(secure->url(QStringLiteral("/moved"))), &status, &finalUrl).isNull());
    // The final address is that of the redirect's target, not the one asked for.
    EXPECT_EQ(finalUrl, QUrl(secure->url(QStringLiteral("/data"))));
    EXPECT_TRUE(ZMetaFetcher::headOk(manager, QUrl(secure->url(QStringLiteral("/moved")))));
    // fetchPageTitle takes no manager, so this also shows that the added certificate is honoured
    // there.
    EXPECT_EQ(ZMetaFetcher::fetchPageTitle(secure->url(QStringLiteral("/movedPage"))), QStringLiteral("Secure page"));

    // From HTTPS down to plain HTTP: refused, and the plain server never asked.
    EXPECT_TRUE(ZMetaFetcher::getJson(manager, QUrl(secure->url(QStringLiteral("/down"))), &status, nullptr).isNull());
    EXPECT_FALSE(ZMetaFetcher::headOk(manager, QUrl(secure->url(QStringLiteral("/down")))));
    EXPECT_TRUE(ZMetaFetcher::fetchPageTitle(secure->url(QStringLiteral("/downPage"))).isEmpty());
    EXPECT_TRUE(plain.requests().isEmpty());
}

} // namespace
