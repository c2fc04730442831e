#include "ZAgentKnowledge.h"

#include <QJsonObject>
#include <QSettings>

#include <cmath>

#include <gtest/gtest.h>

namespace {

QStringList terms(const char* question)
{
    return ZAgentKnowledge::queryTerms(QString::fromLatin1(question));
}

QString passageText(const QJsonValue& v)
{
    return v.toObject().value("text").toString();
}

} // namespace

TEST(GuideKnowledge, RecognisesQuestions)
{
    const struct
    {
        QString request;
        bool question;
    } cases[] = {
        {QStringLiteral("What\u2019s a waypoint?"), true},
        {"   WHAT'S A WAYPOINT?", true},
        {"what about the other board", false},
        {"how about a new one", false},
        {"whatever", false},
        {"Show me how to add a route", true},
        {"can zelmor play music", true},
        {"add a route", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentKnowledge::isQuestion(c.request), c.question) << c.request.toStdString();
}

TEST(GuideKnowledge, RecognisesQuestionsAboutOwnContent)
{
    const struct
    {
        QString request;
        bool own;
    } cases[] = {
        {"how many items are missing a poster", true},
        {"how do I show my items", false},
        {"is it possible to rename this", false},
        {"what is this button", true},
        {"Which items have no date?", true},
        {"which of them is newest", true},
        {"fill in missing keywords", true},
        {"what is a mine", false},
        {"how does zooming work", false},
        {"thisisnotaword", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentKnowledge::asksAboutOwnContent(c.request), c.own) << c.request.toStdString();
}

TEST(GuideKnowledge, AveragePassageHoldingATermOnceGainsItsIdf)
{
    // Three passages of equal length (two body terms, no heading terms); the
    // term "route" is in one. Score = idf exactly, no heading bonus.
    const QList<GuidePassage> passages = {{"", "route alpha"}, {"", "beta gamma"}, {"", "delta epsilon"}};
    const GuideLookupResult r = ZAgentKnowledge::rankPassages(terms("route"), passages, 3);
    ASSERT_EQ(r.passages.size(), 1); // the others score 0, below 0.35 × best
    EXPECT_EQ(passageText(r.passages.first()), QStringLiteral("route alpha"));
    EXPECT_EQ(r.answer, QStringLiteral("route alpha"));
    EXPECT_FALSE(r.fromPreferences);
}

TEST(GuideKnowledge, EqualScoresKeepListOrderAndLaterPassagesArePreferences)
{
    // Same length, same term counts: equal scores, so list order decides.
    const QList<GuidePassage> passages = {{"Alpha", "zoom speed"}, {"Omega", "zoom speed"}};
    const GuideLookupResult r = ZAgentKnowledge::rankPassages(terms("zoom"), passages, 1);
    EXPECT_EQ(r.source, QStringLiteral("Alpha"));
    EXPECT_FALSE(r.fromPreferences);
    ASSERT_EQ(r.passages.size(), 2);
    EXPECT_EQ(r.passages.at(1).toObject().value("source").toString(), QStringLiteral("Omega"));
    // The other heading is never joined into the answer.
    EXPECT_EQ(r.answer, QStringLiteral("zoom speed"));

    const QList<GuidePassage> settingsBest = {{"Guide", "pan"}, {"Adjustable settings", "zoom speed"}};
    const GuideLookupResult s = ZAgentKnowledge::rankPassages(terms("zoom"), settingsBest, 1);
    EXPECT_EQ(s.source, QStringLiteral("Adjustable settings"));
    EXPECT_TRUE(s.fromPreferences);
}

TEST(GuideKnowledge, HeadingTermsCountTwiceAndEarnABonus)
{
    const QList<GuidePassage> passages = {
        {"Guide \u203A Other", "routes are tours of a board"},
        {"Guide \u203A Routes", "tours of a board"},
        {"Guide \u203A Routes \u203A Flying", "tours of a board"},
    };
    const GuideLookupResult r = ZAgentKnowledge::rankPassages(terms("route"), passages, 3);
    EXPECT_EQ(r.source, QStringLiteral("Guide \u203A Routes"));
    ASSERT_EQ(r.passages.size(), 3);
    EXPECT_EQ(
        r.passages.at(1).toObject().value("source").toString(), QStringLiteral("Guide \u203A Routes \u203A Flying"));
}

TEST(GuideKnowledge, AnswerNeedsCoverageAndJoinsOnlyTheSameHeading)
{
    // Rare terms missing from the best passage: passages and source but no answer.
    QList<GuidePassage> many;
    for (int i = 0; i < 10; ++i)
        many.append(GuidePassage{"S", "zoom zoom common"});
    many.append(GuidePassage{"T", "rare1 x"});
    const GuideLookupResult weak = ZAgentKnowledge::rankPassages(terms("zoom rare1 rare2"), many, 11);
    EXPECT_FALSE(weak.source.isEmpty());
    EXPECT_FALSE(weak.passages.isEmpty());
    EXPECT_TRUE(weak.answer.isEmpty());

    // Up to three parts, never a text already held, never more than six passages.
    const QList<GuidePassage> same = {{"H", "route one"}, {"H", "route one"}, {"G", "route ten"}, {"H", "route two"},
        {"H", "route three"}, {"H", "route four"}, {"H", "route five"}, {"H", "route six"}};
    const GuideLookupResult r = ZAgentKnowledge::rankPassages(terms("route"), same, 8);
    EXPECT_EQ(r.passages.size(), 6);
    EXPECT_EQ(r.answer, QStringLiteral("route one\nroute two\nroute three"));
}

TEST(GuideKnowledge, NothingMatchedGivesTheEmptyResult)
{
    const QList<GuidePassage> passages = {{"A", "alpha"}, {"B", ""}};
    for (const QStringList& t : {QStringList{}, terms("missing")}) {
        const GuideLookupResult r = ZAgentKnowledge::rankPassages(t, passages, 1);
        EXPECT_TRUE(r.answer.isEmpty());
        EXPECT_TRUE(r.source.isEmpty());
        EXPECT_TRUE(r.passages.isEmpty());
        EXPECT_FALSE(r.fromPreferences);
    }
    EXPECT_TRUE(ZAgentKnowledge::rankPassages(terms("alpha"), {}, 0).source.isEmpty());
    // all passages empty: average length 0, no division by zero
    EXPECT_TRUE(ZAgentKnowledge::rankPassages(terms("alpha"), {{"", ""}, {"", ""}}, 2).source.isEmpty());
}

TEST(GuideKnowledge, AnswerPrompt)
{
    const QJsonArray passages{
        QJsonObject{{"source", "Keys %1"}, {"text", "Press F11 %2."}}, QJsonObject{{"source", "B"}, {"text", "two"}}};
    const auto [system, user] = ZAgentKnowledge::buildAnswerPrompt("  how do I go full screen?\n", passages);
    EXPECT_EQ(system.size(), 565);
    EXPECT_TRUE(system.endsWith(QLatin1String("reply with exactly: NOT_COVERED")));
    EXPECT_EQ(system.count('\n'), 5);
    EXPECT_EQ(user,
        QStringLiteral("Reference passages:\n[1] (Keys %1) Press F11 %2.\n[2] (B) two\n"
                       "\nQuestion: how do I go full screen?"));
    EXPECT_EQ(ZAgentKnowledge::buildAnswerPrompt("q", {}).second, QStringLiteral("Reference passages:\n\nQuestion: q"));
}

TEST(GuideKnowledge, CleansModelAnswers)
{
    const struct
    {
        QString reply;
        QString answer;
    } cases[] = {
        {"<THINK>line one\nline two</think>\n  answer: Press Esc.  ", "Press Esc."},
        {"<think>a</think>Press F11.<think>b</think>", "Press F11."},
        {"I think NOT_COVERED is right", ""},
        {"not_covered", "not_covered"},
        {"Answers: many", "Answers: many"},
        {"<think>only reasoning</think>   ", ""},
        {"<think>unclosed reasoning Press F11", "<think>unclosed reasoning Press F11"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAgentKnowledge::modelAnswer(c.reply), c.answer) << c.reply.toStdString();
    EXPECT_TRUE(ZAgentKnowledge::modelAnswer(QString(256 * 1024 + 1, u'a')).isEmpty());
    EXPECT_EQ(ZAgentKnowledge::modelAnswer(QString(256 * 1024, u'a')).size(), 256 * 1024);
}

TEST(GuideKnowledge, SettingsPassagesShowCurrentValues)
{
    QSettings settings;
    settings.remove("performance/smoothTextZoom");
    settings.setValue("agent/imageSourceOrder", QString());
    settings.setValue("agent/auditBatchLimit", 40);
    const auto textOf = [](const QString& label) {
        for (const GuidePassage& p : ZAgentKnowledge::settingsPassages()) {
            EXPECT_EQ(p.source, QStringLiteral("Adjustable settings"));
            if (p.text.startsWith(label + " (now"))
                return p.text;
        }
        return QString();
    };
    EXPECT_TRUE(textOf("Smooth Text Zoom").startsWith(QLatin1String("Smooth Text Zoom (now off): Draws item labels")));
    EXPECT_TRUE(textOf("Smooth Text Zoom").endsWith(QLatin1String(" The agent can also set this for you.")));
    // A safeguard's passage, which a model may read, names it as the user's.
    EXPECT_TRUE(
        textOf("Confirm Threshold")
            .endsWith(QLatin1String(" Only you change this, in Preferences or by typing the request yourself.")));
    EXPECT_TRUE(textOf("Image Source Order").startsWith(QLatin1String("Image Source Order (now not set): ")));
    EXPECT_TRUE(textOf("Audit Batch Limit").startsWith(QLatin1String("Audit Batch Limit (now 40): ")));
    // A changed value shows at the next call.
    settings.setValue("performance/smoothTextZoom", true);
    settings.sync();
    EXPECT_TRUE(textOf("Smooth Text Zoom").startsWith(QLatin1String("Smooth Text Zoom (now on): ")));
    settings.remove("performance/smoothTextZoom");
    settings.remove("agent/imageSourceOrder");
    settings.remove("agent/auditBatchLimit");
}

TEST(GuideKnowledge, LookupRanksPreferencesAndSettingsAfterTheGuide)
{
    const QList<GuidePassage> guide = ZAgentKnowledge::guidePassages();
    ASSERT_FALSE(guide.isEmpty());
    // A preference passage with a word no page holds is best, and marked so.
    const QJsonArray preferences{QJsonObject{{"source", "Preferences \u203A Zorbles"}, {"text", "Zorbles are on."}},
        QJsonValue(7), QJsonObject{{"source", 3}, {"text", QJsonArray{}}}};
    const GuideLookupResult r = ZAgentKnowledge::lookup("what are zorbles", preferences);
    EXPECT_EQ(r.source, QStringLiteral("Preferences \u203A Zorbles"));
    EXPECT_TRUE(r.fromPreferences);
    EXPECT_EQ(r.answer, QStringLiteral("Zorbles are on."));

    // Only a settings passage speaks of the audit batch limit.
    const GuideLookupResult s = ZAgentKnowledge::lookup("what is the audit batch limit", {});
    EXPECT_EQ(s.source, QStringLiteral("Adjustable settings"));
    EXPECT_TRUE(s.fromPreferences);
    EXPECT_TRUE(s.answer.startsWith(QLatin1String("Audit Batch Limit (now ")));
}
