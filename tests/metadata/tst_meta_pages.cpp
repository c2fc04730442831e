/*
 * Checks the page titles, picture addresses and favicon addresses that the fetcher derives from a
 * link or a name, with a loopback server standing in for the web services. The fixture moves the
 * service hosts to that server before a test and puts hosts and time scale back afterwards. A test
 * sets its routes first and then calls the fetcher; some also compare the server's request log to
 * prove what was asked and in which order. Reply decoding and favicon addresses are tested without
 * the server.
 */
#include "ZMetaFetcher.h"
#include "ZMetaReplies.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "tst_meta_http.h"

#include <gtest/gtest.h>

namespace {

using MetaTest::LoopbackHttp;
using MetaTest::reply;

class MetaPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // WikipediaDomain is not moved here: a test that wants loopback links treated as articles
        // calls articlesOnLoopback() itself.
        for (const char* key : {ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::OpenLibrary,
                 ZServiceHosts::OpenLibraryCovers})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), server.origin());
    }
    void TearDown() override
    {
        // Both settings outlive the fixture object, so a shortened time-out or a moved host would
        // otherwise carry over into the next test of this process.
        ZTestHooks::setTimeScale(1.0);
        ZTestHooks::resetServiceHosts();
    }
    // Links on the loopback server count as Wikipedia articles.
    void articlesOnLoopback()
    {
        ZTestHooks::setServiceHost(QString::fromLatin1(ZServiceHosts::WikipediaDomain), QStringLiteral("127.0.0.1"));
    }
    // The fixture is built anew for each test, so routes and request log start empty.
    LoopbackHttp server;
};

TEST_F(MetaPages, WikipediaLinksUseTheEnglishSummaryTitle)
{
    articlesOnLoopback();
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Tom_and_Jerry"),
        {reply(200, R"J({"type":"standard","title":"Tom and Jerry"})J")});
    // The slash belongs to the title and is expected unescaped in the summary path.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/AC/DC"), {reply(200, R"J({"title":"AC/DC"})J")});
    // A summary without a title ends the look-up: no page request.
    server.setRoute(QStringLiteral("/api/rest_v1/page/summary/Untitled"), {reply(200, R"J({"type":"standard"})J")});
    // No English article: the page's own title.
    server.setRoute(QStringLiteral("/wiki/Nur_Deutsch"),
        {reply(200, "<html><head><title>Nur Deutsch \xe2\x80\x93 Wikipedia</title>", "text/html")});
    // With no article name after /wiki/ there is no summary to ask for, so the page itself is the
    // first and only request.
    server.setRoute(QStringLiteral("/wiki/"), {reply(200, "<title>Main page</title>", "text/html")});

    const struct
    {
        const char* path;
        const char* title;
        // The requests of this row alone, joined with "|" in the order sent. Two entries mean that
        // the summary gave no article and the page was asked next.
        const char* sent;
    } cases[] = {
        {"/wiki/Tom_and_Jerry", "Tom and Jerry", "GET /api/rest_v1/page/summary/Tom_and_Jerry"},
        {"/m/wiki/AC/DC?action=view", "AC/DC", "GET /api/rest_v1/page/summary/AC/DC"},
        {"/wiki/Untitled", "", "GET /api/rest_v1/page/summary/Untitled"},
        {"/wiki/Nur_Deutsch", "Nur Deutsch \u2013 Wikipedia",
            "GET /api/rest_v1/page/summary/Nur_Deutsch|GET /wiki/Nur_Deutsch"},
        {"/wiki/", "Main page", "GET /wiki/"},
    };
    for (const auto& c : cases) {
        // The log grows over the whole table. The count taken before the call marks where this
        // row's requests begin, so mid(before) leaves out those of earlier rows.
        const qsizetype before = server.requests().size();
        EXPECT_EQ(ZMetaFetcher::fetchPageTitle(server.url(QLatin1String(c.path))), QString::fromUtf8(c.title))
            << c.path;
        EXPECT_EQ(server.targets().mid(before).join(QLatin1Char('|')), QLatin1String(c.sent)) << c.path;
    }
    // The page itself is asked without the JSON Accept header.
    for (const MetaTest::Request& r : server.requests()) {
        // Picks out the fall-back request for the page. The table above has already checked that
        // it was sent, so these expectations do run.
        if (r.target == QLatin1String("/wiki/Nur_Deutsch")) {
            EXPECT_FALSE(r.headers.value(QStringLiteral("accept")).contains(QLatin1String("json")));
            EXPECT_EQ(r.headers.value(QStringLiteral("user-agent")), QString::fromLatin1(ZMetaFetcher::userAgent()));
        }
    }
}

// Named, decimal and hexadecimal references are decoded, while an unknown one and one without its
// semicolon stay as written. Blanks at the ends go, but a line break inside the title stays. The
// charset may come from the header or from a meta element; with neither, UTF-8 is assumed.
TEST_F(MetaPages, HtmlTitles)
{
    // Together with "<html>" this puts the title at offset 5006, beyond the 4096 bytes that are
    // looked at.
    const QByteArray filler(5000, 'x');
    const struct
    {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        const char* title;
    } cases[] = {
        {"trimmed", "<html><head><TITLE lang=\"en\">\n   Plain page \n</TITLE></head>", "text/html", "Plain page"},
        {"over lines", "<title>First line\nsecond line</title>", "text/html", "First line\nsecond line"},
        {"references", "<title>Tom &amp; Jerry &#8212; &#x263A; &quot;x&quot; &bogus; &amp</title>", "text/html",
            "Tom & Jerry \u2014 \u263a \"x\" &bogus; &amp"},
        {"latin1 reply", "<title>Caf\xe9</title>", "text/html; charset=ISO-8859-1", "Caf\u00e9"},
        {"latin1 meta", "<head><meta charset=\"iso-8859-1\"><title>Na\xefve</title>", "text/html", "Na\u00efve"},
        {"utf8 default", "<title>Caf\xc3\xa9</title>", "text/html", "Caf\u00e9"},
        {"after 4096 bytes", "<html>" + filler + "<title>Too late</title>", "text/html", ""},
        {"unclosed", "<title>Never closed", "text/html", ""},
        {"no title", "<html><body>Hi</body></html>", "text/html", ""},
    };
    for (const auto& c : cases) {
        // The rows share one path and rely on the new answer replacing the one before.
        server.setRoute(QStringLiteral("/page"), {reply(200, c.body, c.contentType)});
        EXPECT_EQ(ZMetaFetcher::fetchPageTitle(server.url(QStringLiteral("/page"))), QString::fromUtf8(c.title))
            << c.name;
    }
}

TEST_F(MetaPages, FailuresGiveNoTitle)
{
    server.setRoute(QStringLiteral("/gone"), {reply(404, "<title>Not found</title>", "text/html")});
    server.setRoute(QStringLiteral("/stall"), {MetaTest::stalled()});
    EXPECT_TRUE(ZMetaFetcher::fetchPageTitle(QString()).isEmpty());
    EXPECT_TRUE(ZMetaFetcher::fetchPageTitle(server.url(QStringLiteral("/gone"))).isEmpty());
    for (const char* address : {"file:///etc/hostname", "data:text/html,<title>x</title>", "qrc:/x.html", "no link"})
        EXPECT_TRUE(ZMetaFetcher::fetchPageTitle(QLatin1String(address)).isEmpty()) << address;
    // A server that sends nothing ends at the (scaled) transfer time-out.
    ZTestHooks::setTimeScale(0.02);
    // The scale must be set before this call, or the test would sit through the full time-out.
    EXPECT_TRUE(ZMetaFetcher::fetchPageTitle(server.url(QStringLiteral("/stall"))).isEmpty());
    // One request each for /gone and /stall: neither failure was tried again.
    EXPECT_EQ(server.requests().size(), 2);
}

// The last argument of htmlTitle() is the byte limit. With 13, the opening tag and "Café" take 7 +
// 5 = 12 bytes, so just the "<" of the closing tag is left and the title counts as unclosed.
TEST(MetaPageReplies, ReadsOnlyTheFirstBytesAndNeverHalfACharacter)
{
    // The cut falls inside the two bytes of "é" after the title: the
    // character is dropped, not turned into a replacement mark.
    QByteArray body = "<title>Ok</title>";
    // The title element takes 17 bytes and the padding 4078, so the first byte of "é" sits at
    // offset 4095, the last one inside the limit, and its second byte falls outside.
    body += QByteArray(4095 - body.size(), ' ') + "\xc3\xa9";
    EXPECT_EQ(ZMetaReplies::htmlTitle(body, "text/html", 4096), QStringLiteral("Ok"));
    // A title that the cut splits is no title.
    EXPECT_TRUE(ZMetaReplies::htmlTitle("<title>Caf\xc3\xa9</title>", "", 13).isEmpty());
    // UTF-16 with its byte-order mark wins over a wrong header.
    const QString text = QStringLiteral("<title>\u00c5ngstr\u00f6m</title>");
    // FF FE marks little-endian text. The bytes added next are the string's own units in host
    // order, so the two agree on a little-endian host.
    QByteArray utf16("\xff\xfe", 2);
    // size() counts 16-bit units, hence the doubling: 23 units make 46 bytes.
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(
        ZMetaReplies::htmlTitle(utf16, "text/html; charset=iso-8859-1", 4096), QStringLiteral("\u00c5ngstr\u00f6m"));
    // An unknown charset falls back to UTF-8.
    EXPECT_EQ(ZMetaReplies::htmlTitle("<title>Caf\xc3\xa9</title>", "text/html; charset=x-nonsense", 4096),
        QStringLiteral("Caf\u00e9"));
}

TEST_F(MetaPages, ImageUrlOfALookUp)
{
    // Both searches use the same path and differ in the query alone, so the routes spell out the
    // whole query to give each name its own answer.
    const QByteArray tail = "&limit=3&fields=title,author_name,first_publish_year,cover_i,key";
    server.setRoute(QStringLiteral("/search.json?q=Dune") + QString::fromLatin1(tail),
        {reply(200, R"J({"docs":[{"title":"Dune","cover_i":42}]})J")});
    server.setRoute(QStringLiteral("/search.json?q=Emma") + QString::fromLatin1(tail),
        {reply(200, R"J({"docs":[{"title":"Emma"}]})J")});
    // The cover number 42 of the reply becomes part of a path on the covers host, which the
    // fixture has moved to this server too.
    EXPECT_EQ(ZMetaFetcher::fetchImageUrl(QStringLiteral("Dune"), QStringLiteral("openlibrary"), QString()),
        server.url(QStringLiteral("/b/id/42-L.jpg")));
    // Found without a picture, and not found at all: empty.
    EXPECT_TRUE(
        ZMetaFetcher::fetchImageUrl(QStringLiteral("Emma"), QStringLiteral("openlibrary"), QString()).isEmpty());
    // No route is set for this name, so here it is the search itself that fails.
    EXPECT_TRUE(
        ZMetaFetcher::fetchImageUrl(QStringLiteral("Zork"), QStringLiteral("openlibrary"), QString()).isEmpty());
    EXPECT_TRUE(ZMetaFetcher::fetchImageUrl(QStringLiteral("  "), QStringLiteral("openlibrary"), QString()).isEmpty());
}

TEST(MetaFavicons, ServiceAddressOfTheBareHost)
{
    // Nothing is fetched in this test. The expected address is built from the host in force, so it
    // holds whichever host is set.
    const QString service = ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::FaviconService));
    const struct
    {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://www.example.com:8443/a/b?c=d#e", "www.example.com"},
        {"http://Example.ORG", "example.org"},
        {"example.com/page", nullptr},
        {"", nullptr},
        {"file:///tmp/x.html", nullptr},
        {"https://", nullptr},
    };
    for (const auto& c : cases) {
        const QString expected = c.host
            ? service + QStringLiteral("/s2/favicons?domain=") + QLatin1String(c.host) + QStringLiteral("&sz=64")
            : QString();
        EXPECT_EQ(ZMetaFetcher::fetchFaviconUrl(QLatin1String(c.url)), expected) << c.url;
    }
}

} // namespace
