// Searches on a library where every field of most items is filled and a few
// common words stand in most values: each criteria kind finds the same items
// as the plain scan of the values found, whatever the other fields hold,
// for long and two-letter terms, OR, NOT and scoped searches. The items are
// written by another writer (Qt's QDataStream through PyQt6).
#include "ZItemRepository.h"
#include "ZSearchExecutorBase.h"
#include "ZTypedItems.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

using namespace ZSearchTest;

namespace {

const QString D = QStringLiteral("standard");

// One item of the library. The strings are UTF-8, and an empty one means the item doesn't have
// that field at all, which matters for the negated searches.
struct Row
{
    const char* name;
    const char* title;
    const char* description;
    const char* keywords;
    const char* notes;
    const char* genre;
};

// "the", "and", "of" stand in most values of every field; "press" in every
// description and one title, "author" in every note and no title; the
// two-letter terms meet values of one field and not of another.
const Row rows[] = {
    {"hound", "The Hound of the Baskervilles", "Published by the press and more", "crime;the;classic",
        "the author and the dog", "b2000000-0000-4000-8000-000000000001"},
    {"study", "A Study in Scarlet", "The press of the north", "crime;red", "the author of the study",
        "b2000000-0000-4000-8000-000000000001"},
    {"glass", "Glass and Light", "Press release of the glass", "art;light", "author unknown and the rest", ""},
    {"mice", "Of Mice and Men", "the press and the mice", "classic;mice", "an author of the west",
        "b2000000-0000-4000-8000-000000000002"},
    {"pressed", "Pressed Flowers", "Small press of the valley", "art;flowers", "the author and the flowers", ""},
    {"initio", "Ab Initio", "The press of the start", "science;ab", "the author, ab ovo", ""},
    {"end", "THE END", "the last press", "the;end", "AUTHOR and the end", "b2000000-0000-4000-8000-000000000002"},
    {"zebra", "Zebra Quartz", "press of the zoo and the quartz", "zoo", "the author and the zoo", ""},
    {"aerger", "Ärger und Café", "die Presse of the Stadt", "café;ärger", "der author and the Stadt", ""},
    {"percent", "100% Th_e", "a press; and 50%", "th;e", "author of the percent", ""},
    // An item with a title alone.
    {"bare", "Bare", "", "", "", ""},
};

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* name : list)
        out.insert(QString::fromUtf8(name));
    return out;
}

// Every item name except those listed: of the eleven rows, allBut({"bare"}) leaves ten. A name
// that matches no row is ignored, so a misspelling here widens the expected set without any
// warning.
QSet<QString> allBut(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const Row& row : rows)
        out.insert(QString::fromUtf8(row.name));
    for (const char* name : list)
        out.remove(QString::fromUtf8(name));
    return out;
}

// Builds a group with one field that is both filled in and ticked. The combiner stays empty for
// the first group of a search and is given for the groups after it.
Group on(const QString& uuid, const QString& op, const QVariant& value, const QString& combiner = QString())
{
    return Group{combiner, op, D, {{uuid, value}}, {uuid}};
}

// One search with the item names it has to find. The limited-search test reuses the type but
// doesn't read the expected set.
struct Case
{
    const char* what;
    QList<Group> groups;
    bool scoped = false;
    QSet<QString> expected;
};

// What the scan of every value row answered for each case.
QList<Case> cases()
{
    // Contains ignores case for ASCII letters only: "aB" finds "Ab Initio", while "är" misses
    // "Ärger". Percent signs and underscores are plain text, so "_e" finds "Th_e" alone and not
    // every title with an e after another character.
    const QString contains = QStringLiteral("Contains");
    // An item without the field is no hit for a negated search. Descriptions lacking "ub" leave
    // out hound, which has "Published", and also bare, which has no description; bare does count
    // for titles, because it has one.
    const QString lacks = QStringLiteral("Does not contain");
    // Equals keeps case for titles, so "the end" misses "THE END". For keywords it asks that each
    // given word be present and allows others: "crime;classic" finds hound, whose keywords are
    // "crime;the;classic", but not study or mice, which have one of the two.
    const QString equals = QStringLiteral("Equals");
    // Wraps a single title criterion as a whole search, since most of the cases ask about titles.
    const auto title = [&](const QString& text) { return QList<Group>{on(TitleUuid, contains, single(text))}; };
    // Keywords are compared as whole words: "ab;th" finds initio through "ab" and percent through
    // "th", but not hound, whose keyword is "the". Fields within one group must all match, so
    // title "the" with notes "end" leaves only the item named end. Greater and less than compare
    // text: "100% Th_e" comes before "B", and "Ärger und Café" after "S".
    return {
        // A word every value of another field holds, in no title.
        {"title contains a word of every note", title(QStringLiteral("author")), false, {}},
        {"title contains a word of every description", title(QStringLiteral("press")), false, names({"pressed"})},
        {"notes contain their common word", {on(NotesUuid, contains, single(QStringLiteral("AUTHOR")))}, false,
            allBut({"bare"})},
        {"title contains a common word", title(QStringLiteral("the ")), false, names({"hound", "end"})},
        {"title contains a common word, any case", title(QStringLiteral("THE")), false,
            names({"hound", "end"})},
        {"two letters common in other fields", title(QStringLiteral("ss")), false, names({"glass", "pressed"})},
        {"two letters of the title's own", title(QStringLiteral("th")), false, names({"hound", "end", "percent"})},
        {"two letters, any case", title(QStringLiteral("aB")), false, names({"initio"})},
        {"two letters with a wildcard", title(QStringLiteral("_e")), false, names({"percent"})},
        {"two letters, a percent sign", title(QStringLiteral("0%")), false, names({"percent"})},
        {"two non-ASCII letters keep their case", title(QStringLiteral("är")), false, {}},
        {"two non-ASCII letters", title(QStringLiteral("Är")), false, names({"aerger"})},
        {"two letters no title holds", title(QStringLiteral("qq")), false, {}},
        {"one letter", title(QStringLiteral("z")), false, names({"zebra"})},
        {"description, two letters", {on(DescriptionUuid, contains, single(QStringLiteral("ub")))}, false,
            names({"hound"})},
        {"does not contain a common word", {on(TitleUuid, lacks, single(QStringLiteral("the")))}, false,
            allBut({"hound", "end"})},
        {"does not contain two letters", {on(DescriptionUuid, lacks, single(QStringLiteral("ub")))}, false,
            allBut({"hound", "bare"})},
        {"does not contain two letters every value holds",
            {on(DescriptionUuid, lacks, single(QStringLiteral("es")))}, false, {}},
        {"equals", {on(TitleUuid, equals, single(QStringLiteral("THE END")))}, false, names({"end"})},
        {"equals keeps case", {on(TitleUuid, equals, single(QStringLiteral("the end")))}, false, {}},
        {"any", {on(DescriptionUuid, QStringLiteral("Any"), single(QString()))}, false, allBut({"bare"})},
        {"greater than", {on(TitleUuid, QStringLiteral("Greater than"), single(QStringLiteral("S")))}, false,
            names({"hound", "end", "zebra", "aerger"})},
        {"less than", {on(TitleUuid, QStringLiteral("Less than"), single(QStringLiteral("B")))}, false,
            names({"study", "initio", "percent"})},
        {"genre", {on(GenreUuid, equals, hierarchy(FictionId))}, false, names({"hound", "study"})},
        {"not the genre", {on(GenreUuid, lacks, hierarchy(FictionId))}, false, names({"mice", "end"})},
        {"keywords contain", {on(KeywordsUuid, contains, delimited(QStringLiteral("the")))}, false,
            names({"hound", "end"})},
        {"keywords contain two letters", {on(KeywordsUuid, contains, delimited(QStringLiteral("ab;th")))}, false,
            names({"initio", "percent"})},
        {"keywords equal", {on(KeywordsUuid, equals, delimited(QStringLiteral("crime;classic")))}, false,
            names({"hound"})},
        {"keywords lack", {on(KeywordsUuid, lacks, delimited(QStringLiteral("art;crime")))}, false,
            names({"mice", "initio", "end", "zebra", "aerger", "percent"})},
        {"two fields of one group",
            {Group{{}, contains, D,
                {{TitleUuid, single(QStringLiteral("the"))}, {NotesUuid, single(QStringLiteral("end"))}},
                {TitleUuid, NotesUuid}}},
            false, names({"end"})},
        {"two fields of one group, two letters",
            {Group{{}, contains, D,
                {{TitleUuid, single(QStringLiteral("ab"))}, {DescriptionUuid, single(QStringLiteral("st"))}},
                {TitleUuid, DescriptionUuid}}},
            false, names({"initio"})},
        {"OR of two fields",
            {on(TitleUuid, contains, single(QStringLiteral("glass"))),
                on(NotesUuid, contains, single(QStringLiteral("west")), QStringLiteral("OR"))},
            false, names({"glass", "mice"})},
        {"OR of two letters and a word",
            {on(TitleUuid, contains, single(QStringLiteral("qu"))),
                on(DescriptionUuid, contains, single(QStringLiteral("valley")), QStringLiteral("OR"))},
            false, names({"zebra", "pressed"})},
        {"AND NOT",
            {on(NotesUuid, contains, single(QStringLiteral("author"))),
                on(TitleUuid, lacks, single(QStringLiteral("the")), QStringLiteral("AND"))},
            false, allBut({"hound", "end", "bare"})},
        {"scoped, common word", {on(NotesUuid, contains, single(QStringLiteral("author")))}, true,
            names({"hound", "glass", "initio", "aerger"})},
        {"scoped, two letters", title(QStringLiteral("ss")), true, names({"glass"})},
        {"scoped, word of another field", title(QStringLiteral("author")), true, {}},
    };
}

// Builds the library, the shelf and the index anew for each test, so nothing depends on the order
// in which the tests run.
class SearchByField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Old files and the item store are cleared before anything is written; leftovers would add
        // hits that the expected sets don't name.
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        writeDefinitions();
        QStringList all;
        QVariantHash titles;
        QVariantHash texts;
        for (const Row& row : rows) {
            const QString name = QString::fromUtf8(row.name);
            all.append(name);
            titles.insert(name, QString::fromUtf8(row.title));
            QVariantHash own;
            // Leaves an empty text out instead of storing an empty value. For bare the hash stays
            // empty, so that item is written with its title alone.
            const auto put = [&](const QString& uuid, const char* text) {
                if (*text)
                    own.insert(uuid, QString::fromUtf8(text));
            };
            put(DescriptionUuid, row.description);
            put(KeywordsUuid, row.keywords);
            put(NotesUuid, row.notes);
            put(GenreUuid, row.genre);
            texts.insert(name, own);
        }
        // The writer answers with an error text, empty on success. A failed assertion here ends
        // the set-up, and the test body is then not run.
        const QString written
            = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), all, titles, texts);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        // These four items are the scope of the scoped cases: "ss" stands in the titles of glass
        // and pressed, but only glass is on the shelf.
        shelf = ZIndexTest::writeEnv(QStringLiteral("Shelf"),
            {QStringLiteral("hound"), QStringLiteral("glass"), QStringLiteral("initio"), QStringLiteral("aerger")});
        const QString dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        // An old database has to go before open(), so the index holds only what the rebuild reads.
        // A missing file just makes remove() return false, which is of no interest here.
        QFile::remove(dbPath);
        // Qt keeps database connections under names, so each repository takes one of its own and
        // doesn't replace another's.
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(dbPath));
        // Comes last because it reads the library: definitions, items and shelf have to be on disk
        // by now.
        repo->fullRebuild();
    }

    // Runs one search and returns the names found, without order or repeats. The scope key is
    // added only for scoped cases; an unscoped search goes without it.
    QSet<QString> find(const QList<Group>& groups, bool scoped) const
    {
        QHash<QString, QVariant> settings = settingsOf(groups);
        if (scoped)
            settings.insert(QStringLiteral("searchLimitScope"), true);
        QString error;
        // A limit of 1000 lies far above the eleven items, so no hit is cut off here.
        const QJsonArray hits = ZSearchExecutorBase(repo.get()).findItems(settings, shelf, 1000, &error);
        // An EXPECT, since the fatal kind can't be used in a function that returns a value.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QSet<QString> found;
        for (const QJsonValue& hit : hits)
            found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
        return found;
    }

    std::unique_ptr<ZItemRepository> repo;
    QString shelf;
};

} // namespace

TEST_F(SearchByField, EveryCriteriaKindFindsWhatTheScanFound)
{
    // Checked first, so that the answers below are known to come with the index in place. The
    // cases still run if this fails, which shows whether the results differ too.
    EXPECT_TRUE(repo->hasValueTextIndex());
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
}

// A search with a limit may stop at its first hits instead of listing them
// all: for every kind above, and for an OR of three fields as the outside
// apps ask it, the first hits of each limit are the whole statement's first
// rows in its order.
TEST_F(SearchByField, ALimitedSearchAnswersTheFirstRowsOfTheWholeSearch)
{
    const QString contains = QStringLiteral("Contains");
    // Asks for the same text in title, description and notes. The first group has no combiner and
    // the other two join it with OR.
    const auto acrossThreeFields = [&](const QString& text) {
        return QList<Group>{on(TitleUuid, contains, single(text)),
            on(DescriptionUuid, contains, single(text), QStringLiteral("OR")),
            on(NotesUuid, contains, single(text), QStringLiteral("OR"))};
    };
    QList<Case> all = cases();
    // The expected sets stay empty because this test takes its reference from the full statement,
    // not from the case.
    for (const char* text : {"the", "THE", "press", "author", "ab", "z", "qq", "of the", "flowers"})
        all.append(Case{text, acrossThreeFields(QString::fromUtf8(text)), false, {}});
    // Different terms for the two fields: "ss" finds glass and pressed by title, "zo" finds zebra
    // by its notes. With three hits, limits 1 and 2 really cut the list.
    all.append(Case{"title or notes, one two-letter term",
        {on(TitleUuid, contains, single(QStringLiteral("ss"))),
            on(NotesUuid, contains, single(QStringLiteral("zo")), QStringLiteral("OR"))},
        false, {}});
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        QHash<QString, QVariant> settings = settingsOf(c.groups);
        if (c.scoped)
            settings.insert(QStringLiteral("searchLimitScope"), true);
        const ZSearchExecutorBase executor(repo.get());
        // The reference takes the executor's own steps one by one: prepare the search, build the
        // list statement, run it. No limit is passed along this way.
        const PreparedSearch prepared = executor.prepareSearch(settings, shelf);
        const SearchStatement statement = ZSearchExecutorBase::listStatement(prepared);
        // Runs on the repository's own connection, so it reads the same database as findItems().
        QSqlQuery query(repo->database());
        ASSERT_TRUE(ZSearchExecutorBase::execStatement(query, statement));
        QStringList whole;
        while (query.next())
            whole.append(query.value(0).toString());
        // The small limits may stop early; 1000 exceeds any result here and has to give the whole
        // list.
        for (int limit : {1, 2, 3, 5, 1000}) {
            SCOPED_TRACE(limit);
            QString error;
            const QJsonArray hits = executor.findItems(settings, shelf, limit, &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            QStringList found;
            for (const QJsonValue& hit : hits)
                found.append(hit.toObject().value(QStringLiteral("filename")).toString());
            // Lists are compared, so order counts as well as content. mid() returns what there is
            // when the limit exceeds the size, so a search with two hits expects both at limit 5
            // and one with none expects an empty list.
            EXPECT_EQ(found, whole.mid(0, limit));
        }
    }
}
