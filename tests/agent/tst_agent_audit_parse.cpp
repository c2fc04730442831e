#include "ZAgentSession.h"
#include "tst_agent_audit_fixture.h"

#include <QJsonDocument>

#include "ZTestLog.h"
#include <gtest/gtest.h>

using namespace AuditTest;

namespace {

QString json(const QJsonArray& a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QJsonObject patch(const QString& target, const QJsonObject& values)
{
    return QJsonObject{{"verb", "patchItem"}, {"target", target}, {"patch", QJsonObject{{"datatagValues", values}}}};
}

QJsonObject fetch(const QString& target, const QString& query, const QStringList& fields = {})
{
    QJsonObject c{{"verb", "fetchMeta"}, {"target", target}, {"query", query}, {"source", "auto"}};
    if (!fields.isEmpty())
        c.insert("fields", QJsonArray::fromStringList(fields));
    return c;
}

// An item that needs a title and keywords only, findable by its label.
Item titleAndKeywords(const QString& name, const QString& label)
{
    Item item{name, QString(), label};
    item.keywords.clear();
    item.date.clear();
    return item;
}

} // namespace

TEST(AuditParse, PipeLineGivesTitleAndCleanKeywords)
{
    const QJsonObject audit = snapshot({titleAndKeywords("matrix", "the matrix film")});
    const QJsonArray got
        = ZAgentSession::parseAuditLines("1|The Matrix|sci-fi; action; 1999; movie/tv", audit, QStringList{}, {});
    EXPECT_EQ(got, (QJsonArray{patch("matrix", {{Title, "The Matrix"}, {Keywords, "sci-fi;action"}})}))
        << json(got).toStdString();
}

TEST(AuditParse, HeaderLinesAndUnresolvedLinesAreSkipped)
{
    const QJsonObject audit = snapshot({titleAndKeywords("a", "alpha one")});
    for (const char* answer :
        {"NUMBER|TITLE|KEYWORDS", "Index|x|y", "no pipes here", "7|nobody|x", "b a|x|y", "|Title|k"})
        EXPECT_EQ(
            ZAgentSession::parseAuditLines(answer, audit, QStringList{}, {}), (QJsonArray{fetch("a", "alpha one")}))
            << answer;
}

TEST(AuditParse, ProposedTitles)
{
    const struct
    {
        const char* proposed;
        const char* written; // empty: no title written
    } cases[] = {
        {"Alien [movie/TV]", "Alien"},
        {"Alien (Movie)", "Alien"},
        {"Alien (tv show)", "Alien"},
        {"Alien (book) [x]", "Alien"},
        {"Alien [x] (book)", "Alien [x]"},
        {"Alien (1979)", "Alien (1979)"},
        {"[Alien]", ""},
        {"ALIEN_FILE", ""},
        {"alien_file.mkv", ""},
        {"Alien File", ""},
        {"films/alien", ""},
        {"films\\alien", ""},
        {"Unknown", ""},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        const QJsonObject audit = snapshot({titleAndKeywords("alien_file", "the alien film")});
        const QJsonArray got
            = ZAgentSession::parseAuditLines(QStringLiteral("1|%1").arg(c.proposed), audit, QStringList{}, {});
        const QJsonObject first = got.first().toObject();
        if (*c.written)
            EXPECT_EQ(first, patch("alien_file", {{Title, c.written}})) << c.proposed;
        else
            EXPECT_EQ(first.value("verb").toString(), QStringLiteral("fetchMeta")) << c.proposed;
    }
}

TEST(AuditParse, SeasonKeyword)
{
    const struct
    {
        const char* label;
        const char* name;
        const char* keywords;
        const char* written;
    } cases[] = {
        {"Show S03E26 finale", "ep", "drama", "drama;season 3"},
        {"Show S03E26 finale", "ep", "drama;Season three", "drama;season three"},
        {"Show finale", "show_S03E26", "drama", "drama"},
        {"Show s00e01 pilot", "ep", "drama", "drama"},
    };
    for (const auto& c : cases) {
        Item item{c.name, "Good Title", c.label};
        item.keywords.clear();
        const QJsonArray got = ZAgentSession::parseAuditLines(
            QStringLiteral("1|x|%1").arg(c.keywords), snapshot({item}), QStringList{}, {});
        ASSERT_FALSE(got.isEmpty()) << c.label;
        EXPECT_EQ(got.first().toObject(), patch(c.name, {{Keywords, c.written}})) << c.label;
    }
}

TEST(AuditParse, ItemResolution)
{
    QList<Item> items;
    for (int i = 1; i <= 10; ++i)
        items.append(titleAndKeywords(QStringLiteral("file%1").arg(i), QStringLiteral("Label %1").arg(i)));
    const QJsonObject audit = snapshot(items);
    const auto titleFor = [&](const char* answer) {
        for (const QJsonValue& c : ZAgentSession::parseAuditLines(answer, audit, QStringList{}, {})) {
            if (c.toObject().value("verb") == QLatin1String("patchItem"))
                return c.toObject().value("target").toString();
        }
        return QString();
    };
    EXPECT_EQ(titleFor("3|Third One"), QStringLiteral("file3"));
    EXPECT_EQ(titleFor("12|file4 Fourth"), QStringLiteral("file4")); // out of range: first word of the title
    EXPECT_EQ(titleFor("12|nobody Fourth"), QString());
    EXPECT_EQ(titleFor("-2|file5 x"), QStringLiteral("file5"));
    EXPECT_EQ(titleFor("99999999999|file6 x"), QString()); // not a 32-bit number: the field itself must name an item
    EXPECT_EQ(titleFor("file7|Seventh"), QStringLiteral("file7"));
    EXPECT_EQ(titleFor("file8 extra|Eighth"), QStringLiteral("file8"));
    EXPECT_EQ(titleFor("unlisted|Title"), QString());
}

TEST(AuditParse, FetchCommandsAndFieldFilter)
{
    // Two fields: a title but never keywords; the keywords are fetched instead.
    const QJsonObject one = snapshot({titleAndKeywords("a", "alpha one")});
    EXPECT_EQ(ZAgentSession::parseAuditLines("1|Alpha", one, QStringList{}, {}),
        (QJsonArray{patch("a", {{Title, "Alpha"}}), fetch("a", "alpha one")}));

    // Only keywords asked for: no title, a keywords-only fetch, no dates.
    Item dated = titleAndKeywords("a", "alpha one");
    dated.title = "Alpha Title";
    const QJsonObject filtered = snapshot({dated});
    EXPECT_EQ(ZAgentSession::parseAuditLines("1|New Title|", filtered, QStringList{}, {Keywords}),
        (QJsonArray{fetch("a", "Alpha Title", {"keywords"})}));

    // No filter: a date fetch even after a general one, and the same number
    // twice gives two patches but one general fetch.
    Item film{"f", "Film Title", ""};
    film.date.clear();
    film.description = "short";
    film.keywords.clear();
    const QJsonObject audit = snapshot({film});
    EXPECT_EQ(ZAgentSession::parseAuditLines("1|x|drama\n1|y|comedy", audit, QStringList{}, {}),
        (QJsonArray{patch("f", {{Keywords, "drama"}}), fetch("f", "Film Title"), patch("f", {{Keywords, "comedy"}}),
            fetch("f", "Film Title", {"date"})}));

    // Without a search text (short title, no usable label) there is no fetch at all.
    Item bare{"b", "Abc", ""};
    bare.date.clear();
    bare.description.clear();
    EXPECT_TRUE(ZAgentSession::parseAuditLines("", snapshot({bare}), QStringList{}, {}).isEmpty());
}

TEST(AuditParse, RemainingCandidatesIncludeUnnamedOnes)
{
    // An unnamed candidate gets no number; the other is fetched after the answer.
    Item unnamed{"u", "untitled", "", "/x", false};
    Item named = titleAndKeywords("n", "named item");
    const QJsonArray got = ZAgentSession::parseAuditLines("", snapshot({unnamed, named}), QStringList{}, {});
    EXPECT_EQ(got, (QJsonArray{fetch("n", "named item")}));
}

TEST(AuditParse, CommandsOnlyReachCandidatesOfTheBatch)
{
    const BatchLimit limit(2);
    const QJsonObject audit = snapshot(
        {titleAndKeywords("a", "alpha one"), titleAndKeywords("b", "beta two"), titleAndKeywords("c", "gamma three")});
    const QJsonArray got = ZAgentSession::parseAuditLines("3|Gamma|x\nc|Gamma|x\n1|Alpha|x", audit, QStringList{}, {});
    for (const QJsonValue& c : got)
        EXPECT_NE(c.toObject().value("target").toString(), QStringLiteral("c"));
    EXPECT_EQ(got.first().toObject(), patch("a", {{Title, "Alpha"}, {Keywords, "x"}}));
}

TEST(AuditParse, OversizedAnswersGiveNothingAndOneLogLineWithoutTheirText)
{
    const QJsonObject audit = snapshot({titleAndKeywords("a", "alpha one")});
    const QString huge = "1|Alpha|secret-answer-text\n" + QString(256 * 1024, u' ');
    std::optional<ZTest::LogCapture> log(std::in_place);
    const QJsonArray commands = ZAgentSession::parseAuditLines(huge, audit, QStringList{}, {});
    const QStringList messages = log->lines();
    log.reset();
    EXPECT_TRUE(commands.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.first().contains(QLatin1String("secret-answer-text")));
    EXPECT_TRUE(ZAgentSession::auditJsonToPipeLines("[{\"n\":1}]" + QString(256 * 1024, u' ')).isEmpty());
    EXPECT_TRUE(ZAgentSession::auditSearchQueries(
        "[{\"n\":1,\"title\":\"alpha one\",\"search\":\"x\"}]" + QString(256 * 1024, u' '), audit, {})
                    .isEmpty());
    // Just under the limit is still read.
    EXPECT_FALSE(
        ZAgentSession::parseAuditLines("1|Alpha|x\n" + QString(200 * 1024, u' '), audit, QStringList{}, {}).isEmpty());
}

TEST(AuditParse, JsonAnswersToPipeLines)
{
    const struct
    {
        QString answer;
        QString lines;
    } cases[] = {
        {"[{\"n\":3,\"title\":\"Gun\",\"keywords\":[\"action\",\"western\"]}]", "3|Gun|action;western"},
        {"Here you go:\n```json\n[{\"n\":1,\"title\":\"A|B\",\"keywords\":\"x, y;;z\"}]\n```\nDone.", "1|AB|x;y;z"},
        {"Sure! [{\"n\":2,\"keywords\":[1,\" k \",\"\"]}] hope that helps", "2||k"},
        {"[{\"n\":0,\"title\":\"zero\"},{\"n\":1.5},{\"n\":\"4\"},{\"n\":2,\"title\":\"Two\"}]", "2|Two|"},
        {"{\"n\":1,\"title\":\"object\"}", ""},
        {"```json\n{\"n\":1}\n```", ""},
        {"```\nnot json\n```", ""},
        {"[{\"n\":1,\"title\":\"Evil\\n2|Forged|x\"}]", "1|Evil 2Forgedx|"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentSession::auditJsonToPipeLines(c.answer), c.lines) << c.answer.toStdString();
}

TEST(AuditParse, SearchQueriesNeedAMatchingTitle)
{
    Item gun{"gun", "GUN (XBOX)", ""};
    gun.keywords.clear();
    Item other{"other", "Brazil", ""};
    other.keywords.clear();
    const QJsonObject audit = snapshot({gun, other});
    const QString answer = "```json\n[{\"n\":1,\"title\":\"Gun\",\"search\":\" Gun (video game) \"},"
                           "{\"n\":2,\"title\":\"Something Else Entirely\",\"search\":\"Elsewhere\"},"
                           "{\"n\":9,\"title\":\"Gun\",\"search\":\"x\"}]\n```";
    const QHash<QString, QString> got = ZAgentSession::auditSearchQueries(answer, audit, {});
    EXPECT_EQ(got, (QHash<QString, QString>{{"gun", "Gun (video game)"}}));
    EXPECT_TRUE(ZAgentSession::auditSearchQueries("not json", audit, {}).isEmpty());
}
