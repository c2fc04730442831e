#include "ZAgentContext.h"
#include "ZTestHttp.h"
#include "ZTestSupport.h"
#include "tst_agent_fixtures.h"
#include "tst_probe_run.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

// Runs the probe over the requests while this thread's event loop keeps
// serving (the loopback server of the link check lives on it), and returns the results.
QList<QJsonValue> ask(const QList<QJsonObject>& requests, const QVariantMap& settings = {})
{
    QList<QByteArray> lines;
    for (const QJsonObject& r : requests)
        lines << QJsonDocument(r).toJson(QJsonDocument::Compact);
    QList<QJsonValue> results;
    for (const QJsonObject& answer : ProbeRun::answers({QStringLiteral(ZM_AGENT_PROBE), lines, settings, {}}))
        results << answer.value("result");
    return results;
}

// The pages of the link check on 127.0.0.1: a page with a title, redirects
// to a local file, to ftp and to the page, and an endless page. Every
// answer closes its connection.
struct PageServer
{
    explicit PageServer(const QString& fileTarget)
        : server({}, {.closeAfterReply = true})
    {
        const auto redirect = [](const QString& target) {
            return ZTest::HttpAnswer{.status = 302, .contentType = {}, .headers = {{"Location", target.toUtf8()}}};
        };
        server.setRoute("/page",
            {{.body = "<html><head><title>Alien (film)</title></head><body>x</body></html>",
                .contentType = "text/html; charset=utf-8"}});
        server.setRoute("/to-file", {redirect(fileTarget)});
        server.setRoute("/to-ftp", {redirect(QStringLiteral("ftp://127.0.0.1/x"))});
        server.setRoute("/to-page", {redirect(server.url("/page"))});
        server.setRoute("/big",
            {{.body = "<title>Big Page</title>", .contentType = "text/html", .mode = ZTest::HttpAnswer::Endless}});
    }
    QString url(const QString& path) const { return server.url(path); }
    QStringList log() const
    {
        QStringList paths;
        for (const ZTest::HttpRequest& request : server.requests())
            paths.append(QString::fromLatin1(request.path));
        return paths;
    }

    ZTest::HttpServer server;
};

QJsonObject candidate(const QString& id, const QString& link)
{
    return QJsonObject{{"id", id}, {"query", id + " query"}, {"link", link}};
}

} // namespace

TEST(AgentAuditProbe, LookupAuditPromptAndParseOverABoard)
{
    ASSERT_TRUE(writeItem({.name = "ap_done", .title = "Complete Film", .label = ""}));
    ASSERT_TRUE(writeItem({.name = "ap_alien", .title = "Alien", .label = "", .keywords = ""}));
    ASSERT_TRUE(writeItem({.name = "ap_bare", .title = "", .label = "the brazil film", .keywords = ""}));
    ASSERT_TRUE(writeItem({.name = "ap_third", .title = "Third Film", .label = "", .keywords = ""}));
    ASSERT_TRUE(writeBoard("audit_probe", {"ap_done", "ap_alien", "ap_bare", "ap_third"}));

    const QList<QJsonValue> results = ask(
        {
            QJsonObject{{"op", "lookup"}, {"question", "how do I go full screen?"}, {"preferences", QJsonArray{}}},
            QJsonObject{{"op", "auditPrompt"}, {"env", "audit_probe"}, {"filter", QJsonArray{}}, {"json", false},
                {"search", false}},
            QJsonObject{{"op", "auditParse"}, {"env", "audit_probe"}, {"filter", QJsonArray{}},
                {"fields", QJsonArray{}}, {"answer", "1|Alien|horror; 1979\n2|Brazil [movie/TV]|satire"},
                {"json", false}},
            QJsonObject{{"op", "auditParse"}, {"env", "audit_probe"}, {"filter", QJsonArray{}},
                {"fields", QJsonArray{}},
                {"answer", "```json\n[{\"n\":1,\"title\":\"Alien\",\"keywords\":[\"horror\"]}]\n```"}, {"json", true}},
            QJsonObject{{"op", "auditParse"}, {"env", "audit_probe"}, {"answer", "ok"}, {"json", false}},
        },
        {{"agent/auditBatchLimit", 2}});
    ASSERT_EQ(results.size(), 5);

    const QJsonObject lookup = results[0].toObject();
    EXPECT_TRUE(lookup.value("source").toString().startsWith(QStringLiteral("The Canvas")));
    EXPECT_TRUE(lookup.value("answer").toString().contains("F11"));
    EXPECT_FALSE(lookup.value("fromPreferences").toBool());

    // The batch limit of the settings file: two candidates, then the note.
    const QJsonArray prompt = results[1].toArray();
    EXPECT_TRUE(prompt[0].toString().startsWith("Output one line per item"));
    EXPECT_EQ(prompt[1].toString(),
        QStringLiteral("Items:\n1. Alien [movie/TV]\n2. the brazil film [movie/TV]\n\n"
                       "(2 items shown \u2014 run audit again for the rest.)\n\nOutput:"));

    const QJsonArray pipe = results[2].toArray();
    ASSERT_EQ(pipe.size(), 2);
    EXPECT_EQ(pipe[0].toObject().value("target").toString(), "ap_alien");
    EXPECT_EQ(pipe[0]
                  .toObject()
                  .value("patch")
                  .toObject()
                  .value("datatagValues")
                  .toObject()
                  .value(ZAgentContext::KeywordsField)
                  .toString(),
        "horror");
    const QJsonObject brazil = pipe[1].toObject().value("patch").toObject().value("datatagValues").toObject();
    EXPECT_EQ(brazil.value(ZAgentContext::TitleField).toString(), "Brazil");
    for (const QJsonValue& c : pipe) {
        EXPECT_NE(c.toObject().value("target").toString(), "ap_third"); // beyond the batch
        EXPECT_NE(c.toObject().value("target").toString(), "ap_done");
    }
    const QJsonArray fromJson = results[3].toArray();
    ASSERT_FALSE(fromJson.isEmpty());
    EXPECT_EQ(fromJson[0].toObject().value("verb").toString(), "patchItem");
    EXPECT_EQ(results[4].toArray(), QJsonArray()); // two characters are no answer
}

TEST(AgentAuditProbe, LinkCheckFetchesOnlyHttpPagesAndStopsEarly)
{
    const QString file = ZTest::scratchDir("pages") + "/local.html";
    ASSERT_TRUE(ZTest::writeAll(file, "<html><title>Local Secret</title></html>"));
    PageServer server(QUrl::fromLocalFile(file).toString());

    const QJsonArray candidates{
        candidate("page", server.url("/page")),
        candidate("file", QUrl::fromLocalFile(file).toString()),
        candidate("qrc", "qrc:/help/index.html"),
        candidate("data", "data:text/html,<title>Data</title>"),
        candidate("ftp", "ftp://127.0.0.1:" + server.url("").section(':', 2) + "/x"),
        candidate("toFile", server.url("/to-file")),
        candidate("toFtp", server.url("/to-ftp")),
        candidate("toPage", server.url("/to-page")),
        candidate("big", server.url("/big")),
    };
    const QList<QJsonValue> results
        = ask({QJsonObject{{"op", "verifyLinks"}, {"candidates", candidates}, {"answer", "1|YES\n2|NO\n9|no"}}});
    ASSERT_EQ(results.size(), 1);
    const QJsonObject r = results[0].toObject();
    EXPECT_EQ(
        r.value("titles").toArray(), (QJsonArray{"Alien (film)", "", "", "", "", "", "", "Alien (film)", "Big Page"}));
    // Only the http requests reached the server, and no redirect left http.
    // (The client may send a request again on a fresh connection, so
    // repeats are allowed; other paths are not.)
    const QStringList log = server.log();
    QStringList distinct = log;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct, (QStringList{"/page", "/to-file", "/to-ftp", "/to-page", "/big"}));
    EXPECT_GT(log.lastIndexOf("/page"), log.indexOf("/to-page")); // the http redirect was followed
    // The endless page was dropped after its first bytes, long before 64 MiB.
    EXPECT_LT(server.server.fillerBytesSent(), 64LL * 1024 * 1024 - 1024);

    const QJsonArray prompt = r.value("prompt").toArray();
    EXPECT_EQ(prompt[1].toString(),
        QStringLiteral("Items:\n1. Item: \"page query\" | Page: \"Alien (film)\"\n"
                       "8. Item: \"toPage query\" | Page: \"Alien (film)\"\n"
                       "9. Item: \"big query\" | Page: \"Big Page\""));
    EXPECT_EQ(r.value("commands").toArray(),
        (QJsonArray{QJsonObject{{"verb", "fetchMeta"}, {"target", "file"}, {"query", "file query"}, {"source", "auto"}},
            QJsonObject{{"verb", "fetchMeta"}, {"target", "big"}, {"query", "big query"}, {"source", "auto"}}}));
}
