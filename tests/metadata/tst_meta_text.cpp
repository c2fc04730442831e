/*
 * Checks the text helpers of ZMetaFetcher by calling its static functions on literal input; the
 * tests here set up no server and no network manager. Each test stands alone and compares complete
 * results, so a changed separator, length limit, word count or order fails here. Two builders,
 * titles and categoriesAnswer, turn plain name lists into the JSON shapes that the helpers read.
 */
#include "ZMetaFetcher.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// One row of the table below. The pointers refer to string literals, so nothing is owned, and the
// bytes are decoded with fromUtf8: the source must stay UTF-8 or the accented rows change meaning.
struct MatchCase
{
    const char* query;
    const char* title;
    bool matches;
};

TEST(MetaText, ArticleMatchesQuery)
{
    // An empty string on either side counts as a match, so a caller cannot take true as proof that
    // two real names agreed.
    const MatchCase cases[] = {
        {"", "Anything", true},
        {"Anything", "", true},
        // Normalised equality: punctuation, case, a trailing parenthetical.
        {"Alien (1979 film)", "alien", true},
        {"Tom & Jerry!", "tom jerry", true},
        // A significant word inside a longer word of the title.
        {"Bird", "Birdman", true},
        // The only long word is absent, even though the short ones appear.
        {"The Gone War", "The War of Art", false},
        {"Up", "Up (2009 film)", true},
        {"Up", "Upside Down", false},
        // Only stop words: whole-query containment.
        {"The A", "the a team", true},
        {"of the", "Lord of the Rings", true},
        {"of the", "Rings", false},
        // Short non-ASCII words never pass the ASCII word boundary.
        {"été", "Un été", false},
        {"été", "été", true},
        {"Ōk", "Ōk (game)", true},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the later ones; the streamed
    // pair tells which row it was.
    for (const MatchCase& c : cases)
        EXPECT_EQ(ZMetaFetcher::articleMatchesQuery(QString::fromUtf8(c.query), QString::fromUtf8(c.title)), c.matches)
            << c.query << " / " << c.title;
}

// Builds search hits that carry nothing but a title and keeps the given order, which matters
// because the first usable hit is expected to win.
QJsonArray titles(std::initializer_list<const char*> names)
{
    QJsonArray array;
    for (const char* name : names)
        array.append(QJsonObject{{QStringLiteral("title"), QString::fromUtf8(name)}});
    return array;
}

TEST(MetaText, BestMediaWikiTitle)
{
    EXPECT_EQ(ZMetaFetcher::bestMediaWikiTitle(QJsonArray()), QString());
    // The first hit is skipped for its suffix and the second for its lower-case "list of" prefix,
    // so the third is chosen.
    EXPECT_EQ(ZMetaFetcher::bestMediaWikiTitle(titles({"Dune (disambiguation)", "list of Dune books", "Dune (novel)"})),
        QStringLiteral("Dune (novel)"));
    // When every hit would be skipped, the first one is returned instead of nothing.
    EXPECT_EQ(ZMetaFetcher::bestMediaWikiTitle(titles({"Mercury (Disambiguation)", "List of things"})),
        QStringLiteral("Mercury (Disambiguation)"));
    // A first hit without a title gives an empty result even though a usable one follows, so
    // callers must expect an empty string from a non-empty array too.
    QJsonArray untitled{QJsonObject{{QStringLiteral("pageid"), 1}}};
    untitled.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("Later")}});
    EXPECT_EQ(ZMetaFetcher::bestMediaWikiTitle(untitled), QString());
}

struct SentenceCase
{
    const char* text;
    // Number of sentences asked for. The result may hold more text than that when no acceptable
    // stop is found.
    int n;
    const char* expected;
};

TEST(MetaText, FirstNSentences)
{
    const QString long500 = QString(500, QLatin1Char('x'));
    // The abbreviation rows put their false stop beyond index 20, so the minimum length cannot be
    // what rejects it: in the "Dr. Smith" row that stop is at index 23. A single initial, "U.S.",
    // a stop between digits and a stop before a lower-case word must not end a sentence either.
    const SentenceCase cases[] = {
        {"", 1, ""},
        {"  Short. Text.  ", 1, "Short. Text."},
        {"The film was made by Dr. Smith in Rome. It won.", 1, "The film was made by Dr. Smith in Rome."},
        {"The novel was written by J. Smith in Rome. It sold.", 1, "The novel was written by J. Smith in Rome."},
        {"The band toured the U.S. Army bases widely. Then.", 1, "The band toured the U.S. Army bases widely."},
        {"The price rose to about 3. 5 million dollars. Later.", 1, "The price rose to about 3. 5 million dollars."},
        {"The river flows north. and then it turns. East.", 1, "The river flows north. and then it turns."},
        {"A first sentence here. A second one follows. A third.", 2, "A first sentence here. A second one follows."},
        // The only stop lies before index 20.
        {"Tiny. and then more words without any stop", 1, "Tiny. and then more words without any stop"},
        // The stop is the last character.
        {"A sentence that ends the text.", 1, "A sentence that ends the text."},
        {"Written by Bros. Warner in the end", 1, "Written by Bros. Warner in the end"},
    };
    for (const SentenceCase& c : cases)
        EXPECT_EQ(ZMetaFetcher::firstNSentences(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.expected))
            << c.text;
    // With no sentence end after index 20, the text is cut at 400 characters: 6 for "Tiny. " and
    // 394 of the 500 letters.
    EXPECT_EQ(ZMetaFetcher::firstNSentences(QStringLiteral("Tiny. ") + long500, 1),
        (QStringLiteral("Tiny. ") + long500).left(400));
}

TEST(MetaText, LeadDescription)
{
    // Three sentences: the short description replaces the first, the second is kept and the third
    // dropped.
    const QString film = QStringLiteral("Alien is a 1979 science fiction horror film directed by Ridley Scott. "
                                        "The crew of a ship meets a deadly creature. It was a hit.");
    // Short description already ending in a full stop: one space.
    EXPECT_EQ(ZMetaFetcher::leadDescription(film, QStringLiteral("1979 film by Ridley Scott."), true),
        QStringLiteral("1979 film by Ridley Scott. The crew of a ship meets a deadly creature."));
    // Without a closing full stop in the short description, one is added before joining, so both
    // spellings give the same text.
    EXPECT_EQ(ZMetaFetcher::leadDescription(film, QStringLiteral("1979 film by Ridley Scott"), true),
        QStringLiteral("1979 film by Ridley Scott. The crew of a ship meets a deadly creature."));
    // One sentence only: the rule for the extract alone.
    const QString one = QStringLiteral("One two three four five six seven eight nine ten eleven twelve.");
    EXPECT_EQ(ZMetaFetcher::leadDescription(one, QStringLiteral("Short"), true), one);
    // 12 words: one sentence; 11 words: two.
    EXPECT_EQ(ZMetaFetcher::leadDescription(one + QStringLiteral(" Second part here."), QString(), false), one);
    // Eleven words are below the limit of 12, so the second sentence is added, but never the
    // third.
    const QString eleven = QStringLiteral("One two three four five six seven eight nine ten eleven.");
    EXPECT_EQ(ZMetaFetcher::leadDescription(eleven + QStringLiteral(" Second part here. Third."), QString(), false),
        eleven + QStringLiteral(" Second part here."));
    // A blank extract leaves the short description alone, and here no full stop is added.
    EXPECT_EQ(ZMetaFetcher::leadDescription(QStringLiteral("   "), QStringLiteral("Just this"), true),
        QStringLiteral("Just this"));
}

// Wraps names in the nesting query, pages, page id, categories, and adds the "Category:" prefix
// that the function has to strip. The id is arbitrary; the Wikipedia tests use another one.
QJsonDocument categoriesAnswer(std::initializer_list<const char*> names)
{
    QJsonArray categories;
    for (const char* name : names)
        categories.append(
            QJsonObject{{QStringLiteral("title"), QStringLiteral("Category:") + QString::fromUtf8(name)}});
    const QJsonObject pages{{QStringLiteral("123"), QJsonObject{{QStringLiteral("categories"), categories}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("query"), QJsonObject{{QStringLiteral("pages"), pages}}}});
}

TEST(MetaText, CleanWikipediaCategories)
{
    // "1994 films" gives both the decade tag and "movie"; "American crime comedy films" loses its
    // first and last word and is hyphenated. The other four give nothing.
    EXPECT_EQ(
        ZMetaFetcher::cleanWikipediaCategories(categoriesAnswer({"1994 films", "American crime comedy films",
            "Heist caper films", "Articles with short description", "English-language films", "Films directed by X"})),
        (QStringList{QStringLiteral("1990s"), QStringLiteral("movie"), QStringLiteral("crime-comedy")}));
    // Without a year category neither tag nor "movie" is added.
    EXPECT_EQ(ZMetaFetcher::cleanWikipediaCategories(categoriesAnswer({"Horror films", "Space westerns"})),
        QStringList{QStringLiteral("horror")});
    // Trailing-space fragments: "use " and "all " disqualify, "user" does not.
    EXPECT_EQ(ZMetaFetcher::cleanWikipediaCategories(categoriesAnswer({"Use dmy dates", "All stub", "Users", "Cs1 x"})),
        QStringList{QStringLiteral("users")});
    // At most 5 from the categories, 7 in all with the tag and "movie".
    const QStringList many = ZMetaFetcher::cleanWikipediaCategories(categoriesAnswer(
        {"2001 films", "Horror films", "Comedy films", "Drama films", "Thriller films", "Action films", "War films"}));
    // Seven categories go in: the year gives two entries, the next five fill the limit in input
    // order, and "war" is cut off.
    EXPECT_EQ(many,
        (QStringList{QStringLiteral("2000s"), QStringLiteral("movie"), QStringLiteral("horror"),
            QStringLiteral("comedy"), QStringLiteral("drama"), QStringLiteral("thriller"), QStringLiteral("action")}));
    // A null document, as left by a failed request, gives an empty list.
    EXPECT_TRUE(ZMetaFetcher::cleanWikipediaCategories(QJsonDocument()).isEmpty());
}

TEST(MetaText, WikipediaQueryCandidates)
{
    // The order is the order of searching: separators turned into spaces, then the episode mark
    // removed, then the leading part alone, and last the full text with the hint for "tv".
    EXPECT_EQ(ZMetaFetcher::wikipediaQueryCandidates(QStringLiteral("Lost - S01E02 - Pilot"), QStringLiteral("tv")),
        (QStringList{QStringLiteral("Lost S01E02 Pilot"), QStringLiteral("Lost Pilot"), QStringLiteral("Lost"),
            QStringLiteral("Lost S01E02 Pilot TV series")}));
    // The year stays in the first candidate but is dropped before the hint is appended.
    EXPECT_EQ(ZMetaFetcher::wikipediaQueryCandidates(QStringLiteral("Alien (1979)"), QStringLiteral("movie")),
        (QStringList{QStringLiteral("Alien (1979)"), QStringLiteral("Alien film")}));
    EXPECT_EQ(ZMetaFetcher::wikipediaQueryCandidates(QStringLiteral("Doom"), QStringLiteral("game")),
        (QStringList{QStringLiteral("Doom"), QStringLiteral("Doom video game")}));
    // Case-insensitive de-duplication; a leading separator adds nothing.
    EXPECT_EQ(ZMetaFetcher::wikipediaQueryCandidates(QStringLiteral("s01e01 LOST"), QStringLiteral("book")),
        (QStringList{QStringLiteral("s01e01 LOST"), QStringLiteral("LOST")}));
    EXPECT_EQ(ZMetaFetcher::wikipediaQueryCandidates(QStringLiteral(" - Intro"), QString()),
        (QStringList{QStringLiteral("Intro")}));
}

} // namespace
