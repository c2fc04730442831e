// The prepared search itself: bound values, statuses, the template filter,
// and the headless search's limit and error texts.
#include "ZSearchExecutorBase.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace ZSearchTest;

namespace {

// One library and its index serve the whole suite, built before the first test and deleted after
// the last. A test that changed the stored items would change what the others find.
class SearchPrepare : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The unique_ptr is still empty here. buildLibrary has to fill it, since the tests take
        // the repository from it with repo->get().
        repo = new std::unique_ptr<ZItemRepository>;
        library = new Library(buildLibrary(*repo));
    }
    static void TearDownTestSuite()
    {
        delete library;
        delete repo;
    }
    static std::unique_ptr<ZItemRepository>* repo;
    static Library* library;
};

std::unique_ptr<ZItemRepository>* SearchPrepare::repo = nullptr;
Library* SearchPrepare::library = nullptr;

// One criteria group on the title field of the standard definition. The last member is the set of
// ticked fields; a value whose field is not in it takes no part in the search.
Group titleGroup(const QString& combiner, const QString& op, const QString& text)
{
    return Group{combiner, op, QStringLiteral("standard"), {{TitleUuid, single(text)}}, {TitleUuid}};
}

} // namespace

TEST_F(SearchPrepare, ContainsBindsTheDefinitionTheFieldAndTheEscapedPattern)
{
    ZSearchExecutorBase search(repo->get());
    const PreparedSearch plain = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "abc")}), QString());
    EXPECT_EQ(plain.status, PreparedSearch::Ready);
    // The text index query, the field (for the range of its keys in the
    // index, then for its rows) and the pattern that decides.
    EXPECT_EQ(plain.whereValues,
        (QStringList{QStringLiteral("standard"), QStringLiteral("\"abc\""), TitleUuid, TitleUuid, TitleUuid,
            QStringLiteral("%abc%")}));
    // The definition's placeholder comes first, as its value does in the list above. The two
    // spaces are those around the combiner, which is empty for a first group.
    EXPECT_TRUE(plain.whereClause.startsWith(QStringLiteral("  (i.datag_filename = ? AND ")));
    EXPECT_TRUE(plain.withClause.isEmpty());
    EXPECT_TRUE(plain.joinClause.isEmpty());

    // No user text reaches the statement itself.
    const PreparedSearch wild
        = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "5%_\\' OR 1=1 --")}), QString());
    // The percent sign, the underscore and the backslash each get a backslash in front, so that
    // LIKE takes them literally. The single quote stays as it is: the text is bound, so a quote
    // cannot end a literal.
    EXPECT_EQ(wild.whereValues.last(), QStringLiteral("%5\\%\\_\\\\' OR 1=1 --%"));
    EXPECT_FALSE(wild.whereClause.contains(QStringLiteral("1=1")));
    // The text index query holds each trigram of the text as one quoted
    // term, its quotes doubled, so that none of it is query syntax; a
    // two-letter text goes to the pair index as it is, and a one-letter text
    // to neither.
    const PreparedSearch quoted
        = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "a\"b OR c*")}), QString());
    // Nine characters give seven overlapping trigrams. value(1) returns an empty string when the
    // list is too short, so a missing index query fails the comparison and does not stop the
    // program.
    EXPECT_EQ(quoted.whereValues.value(1),
        QStringLiteral("(\"a\"\"b\" AND \"\"\"b \" AND \"b O\" AND \" OR\" AND \"OR \" AND \"R c\" AND \" c*\")"));
    const PreparedSearch shortText = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "ab")}), QString());
    EXPECT_EQ(shortText.whereValues,
        (QStringList{QStringLiteral("standard"), QStringLiteral("ab"), TitleUuid, TitleUuid, TitleUuid,
            QStringLiteral("%ab%")}));
    const PreparedSearch oneLetter = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "a")}), QString());
    // Without an index query, the two field values for its key range go as well, so three of the
    // six values remain.
    EXPECT_EQ(oneLetter.whereValues, (QStringList{QStringLiteral("standard"), TitleUuid, QStringLiteral("%a%")}));
    const PreparedSearch equals = search.prepareSearch(settingsOf({titleGroup({}, "Equals", "5%_")}), QString());
    // Equals compares the whole text, so the value is bound as typed, without outer wildcards or
    // escapes.
    EXPECT_EQ(equals.whereValues.last(), QStringLiteral("5%_"));
}

TEST_F(SearchPrepare, DelimitedFieldsGetNumberedSplitsAndTheirPartsBound)
{
    ZSearchExecutorBase search(repo->get());
    const Group equals{{}, "Equals", QStringLiteral("standard"), {{KeywordsUuid, delimited("a; b;")}}, {KeywordsUuid}};
    const PreparedSearch one = search.prepareSearch(settingsOf({equals}), QString());
    // The text is cut at each semicolon and the parts are trimmed, so "a; b;" has three: a, b and
    // the empty one after the last semicolon, which counts like the others.
    const QStringList parts{QStringLiteral("a"), QStringLiteral("b"), QString()};
    // The definition, then the entries the item must hold, then the field
    // and the parts its value must hold as text where the entries alone do
    // not show it.
    EXPECT_EQ(one.whereValues, QStringList{QStringLiteral("standard")} + parts + QStringList{KeywordsUuid} + parts);
    EXPECT_TRUE(one.joinValues.isEmpty());
    EXPECT_TRUE(one.joinClause.isEmpty());
    // The field and the entries in the entry index, then the field and the
    // entries for the values that are one entry.
    EXPECT_EQ(one.withValues, QStringList{KeywordsUuid} + parts + QStringList{KeywordsUuid} + parts);
    // Equals needs all the listed parts, so the count is compared with their number, 3 here with
    // the empty one.
    EXPECT_TRUE(one.whereClause.contains(
        QStringLiteral("HAVING COUNT(DISTINCT value) = 3 AND (COUNT(DISTINCT trim(value)) = 3 OR EXISTS (")));
    EXPECT_TRUE(one.withClause.startsWith(QStringLiteral(" WITH RECURSIVE split_values0(")));

    Group contains = equals;
    contains.combiner = QStringLiteral("AND");
    contains.op = QStringLiteral("Contains");
    Group excludes = equals;
    excludes.combiner = QStringLiteral("OR");
    excludes.op = QStringLiteral("Does not contain");
    const PreparedSearch three = search.prepareSearch(settingsOf({equals, contains, excludes}), QString());
    // Each delimited group gets a split table numbered by its place, from 0; one name for two
    // groups would clash in the WITH clause.
    EXPECT_TRUE(three.withClause.contains(QStringLiteral("split_values0(")));
    EXPECT_TRUE(three.withClause.contains(QStringLiteral("split_values1(")));
    EXPECT_TRUE(three.withClause.contains(QStringLiteral("split_values2(")));
    EXPECT_TRUE(three.whereClause.contains(QStringLiteral("HAVING COUNT(DISTINCT value) > 0)")));
    // Only the excluding group joins, so that an item without the entries
    // is still a row to test.
    EXPECT_TRUE(three.joinClause.startsWith(QStringLiteral(" LEFT JOIN (SELECT id FROM split_values2 ")));
    EXPECT_TRUE(three.joinClause.endsWith(QStringLiteral(") splitKW2 ON splitKW2.id=i.item_key")));
    EXPECT_EQ(three.withValues.size(), 8 + 8 + 8);
    EXPECT_EQ(three.joinValues.size(), 3);
    // Equals binds eight values here: the definition, three parts, the field and the three parts
    // again. Contains binds four. The excluding group binds two, as its three parts are bound in
    // the join. A count that differs from the placeholders would shift the values after it.
    EXPECT_EQ(three.whereValues.size(), 8 + 4 + 2);
}

TEST_F(SearchPrepare, MultiLineCriteriaBindThePlainTextOfTheirHtml)
{
    ZSearchExecutorBase search(repo->get());
    // The second argument is a display text that does not fit the HTML. The pattern must come from
    // the HTML, where the bold tags vanish and the words stay.
    const Group notes{{}, "Contains", QStringLiteral("standard"),
        {{NotesUuid, multiple(QStringLiteral("<p>Hello <b>World</b></p>"), QStringLiteral("stale display"))}},
        {NotesUuid}};
    const PreparedSearch prepared = search.prepareSearch(settingsOf({notes}), QString());
    EXPECT_EQ(prepared.whereValues.last(), QStringLiteral("%Hello World%"));
}

TEST_F(SearchPrepare, GroupsCombineInOrderWithoutParentheses)
{
    ZSearchExecutorBase search(repo->get());
    // One combiner is in lower case and one has spaces around it; both must come out as plain OR
    // and AND.
    const PreparedSearch prepared
        = search.prepareSearch(settingsOf({titleGroup({}, "Contains", "a"), titleGroup("or", "Contains", "b"),
                                   titleGroup(" AND ", "Contains", "c"), titleGroup("XOR", "Contains", "d")}),
            QString());
    // Each group opens with the same text, so cutting there gives one piece before the first group
    // and one for each of the four groups. Piece n ends with the combiner that leads to group n +
    // 1.
    const QStringList parts = prepared.whereClause.split(QStringLiteral("(i.datag_filename"));
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts.at(0), QStringLiteral("  "));
    EXPECT_TRUE(parts.at(1).endsWith(QStringLiteral(") OR ")));
    EXPECT_TRUE(parts.at(2).endsWith(QStringLiteral(") AND ")));
    // A combiner outside AND/OR never reaches the statement.
    EXPECT_TRUE(parts.at(3).endsWith(QStringLiteral(")  ")));
    // An empty criteria list is a valid search: it gives a condition true for every row, not an
    // empty clause.
    EXPECT_EQ(search.prepareSearch({{QStringLiteral("searchCriteria"), QVariantList()}}, QString()).whereClause,
        QStringLiteral(" (1=1)"));
}

TEST_F(SearchPrepare, DamagedCriteriaAndAnUnindexedScopeStopTheSearch)
{
    ZSearchExecutorBase search(repo->get());
    QHash<QString, QVariant> shortEntry = settingsOf({titleGroup({}, "Contains", "x")});
    // A whole entry holds the combiner, the operator and the definition; this one stops after the
    // operator.
    shortEntry.insert(
        QStringLiteral("searchCriteria"), QVariantList{QVariant(QVariantList{QString(), QStringLiteral("Contains")})});
    QHash<QString, QVariant> noData = settingsOf({titleGroup({}, "Contains", "x")});
    noData.remove(QStringLiteral("searchData"));
    for (const auto& settings : {shortEntry, noData}) {
        // Both functions must agree about damage. The shelf path is an indexed one, so the status
        // below can come from the criteria alone.
        EXPECT_FALSE(ZSearchExecutorBase::hasRunnableCriteria(settings));
        EXPECT_EQ(search.prepareSearch(settings, library->shelfPath).status, PreparedSearch::CriteriaDamaged);
    }

    QHash<QString, QVariant> scoped = settingsOf({titleGroup({}, "Contains", "x")});
    scoped.insert(QStringLiteral("searchLimitScope"), true);
    // Neither an unindexed path nor a bare name may fall back to a search of the whole library;
    // both stop with a status of their own.
    const QString untitled = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Untitled.env"));
    EXPECT_EQ(search.prepareSearch(scoped, untitled).status, PreparedSearch::ScopeNotIndexed);
    EXPECT_EQ(search.prepareSearch(scoped, QStringLiteral("NeverSaved")).status, PreparedSearch::ScopeNotIndexed);
    const PreparedSearch shelf = search.prepareSearch(scoped, library->shelfPath);
    EXPECT_EQ(shelf.status, PreparedSearch::Ready);
    EXPECT_FALSE(shelf.envKey.isEmpty());
}

// Uses the template store and no repository, so it needs no fixture. GoogleTest runs the tests of
// one suite together, so the library is not cleared between two SearchPrepare tests, although this
// test stands between them in the text.
TEST(SearchTemplateFilter, ExpandsToInheritingTemplatesUpTo15Ancestors)
{
    ZIndexTest::clearLibrary();
    ZItem::clearTemplateStore();
    saveTemplate(QStringLiteral("A"), QString());
    saveTemplate(QStringLiteral("B"), QStringLiteral("A"));
    saveTemplate(QStringLiteral("C"), QStringLiteral("B"));
    saveTemplate(QStringLiteral("D"), QString());
    EXPECT_EQ(ZSearchExecutorBase::expandTemplateFilter({QStringLiteral("A")}),
        (QSet<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The empty name stands for items without a template. It is no ancestor: A and D have an empty
    // parent name and still stay out.
    EXPECT_EQ(ZSearchExecutorBase::expandTemplateFilter({QString()}), QSet<QString>{QString()});
    EXPECT_TRUE(ZSearchExecutorBase::expandTemplateFilter({}).isEmpty());

    // T1 inherits from T0, T2 from T1, and so on.
    QList<QString> chain;
    for (int i = 0; i <= 17; ++i) {
        saveTemplate(QStringLiteral("T%1").arg(i), i ? QStringLiteral("T%1").arg(i - 1) : QString());
        chain.append(QStringLiteral("T%1").arg(i));
    }
    const QSet<QString> expanded = ZSearchExecutorBase::expandTemplateFilter({QStringLiteral("T0")}, chain);
    EXPECT_TRUE(expanded.contains(QStringLiteral("T15")));
    EXPECT_FALSE(expanded.contains(QStringLiteral("T16")));
    // T15 has 15 ancestors, T14 down to T0, and is the last within the limit; T16 has 16. T0
    // itself counts, so T0 to T15 make 16 names.
    EXPECT_EQ(expanded.size(), 16);
    ZItem::clearTemplateStore();
}

TEST_F(SearchPrepare, FindItemsStopsAtTheLimitCountingOnlyKeptRows)
{
    ZSearchExecutorBase search(repo->get());
    QString error;
    const auto films
        = settingsOf({Group{{}, "Contains", QStringLiteral("films"), {{TitleUuid, single("film")}}, {TitleUuid}}});
    // Eight films match, so a limit of 5 cuts the answer short and one of 200 does not.
    EXPECT_EQ(search.findItems(films, QString(), 5, &error).size(), 5);
    EXPECT_EQ(search.findItems(films, QString(), 200, &error).size(), 8);

    // Most items with an "a" in their title are files; the two web items
    // still fill a limit of two.
    QHash<QString, QVariant> filtered = settingsOf({titleGroup({}, "Contains", "a")});
    // The target type is tested on the rows read. If the limit counted rows before that test, the
    // first two could both be files and the answer would come out short.
    filtered.insert(QStringLiteral("searchTargetTypes"), QStringList{QStringLiteral("website/webvideo")});
    const QJsonArray hits = search.findItems(filtered, QString(), 2, &error);
    ASSERT_EQ(hits.size(), 2);
    QJsonObject under;
    for (const QJsonValue& hit : hits) {
        if (hit.toObject().value(QStringLiteral("filename")).toString() == QLatin1String("under"))
            under = hit.toObject();
    }
    EXPECT_EQ(under.value(QStringLiteral("label")).toString(), QStringLiteral("snake_case"));
    EXPECT_EQ(under.value(QStringLiteral("targetType")).toString(), QStringLiteral("website/webvideo"));
    EXPECT_TRUE(under.value(QStringLiteral("templateRef")).isString());
    // File name, label, target type and template are the whole object; a further key would change
    // the size.
    EXPECT_EQ(under.size(), 4);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(search.findItems(settingsOf({titleGroup({}, "Equals", "nothing")}), QString(), 5, &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << "no hits is no error";
}

TEST_F(SearchPrepare, FindItemsReportsEachFailureInItsOwnWords)
{
    QString error;
    // An executor may be made without a repository; a search on it gives an empty list and a text.
    EXPECT_TRUE(ZSearchExecutorBase(nullptr).findItems({}, QString(), 5, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("the item database is not open"));

    ZSearchExecutorBase search(repo->get());
    QHash<QString, QVariant> scoped = settingsOf({titleGroup({}, "Contains", "x")});
    scoped.insert(QStringLiteral("searchLimitScope"), true);
    EXPECT_TRUE(search.findItems(scoped, QStringLiteral("Untitled"), 5, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("environment 'Untitled' is not saved, or the database has not indexed it yet"));

    // The scope is still limited, but the shelf path passed below is indexed, so the missing
    // searchData is what has to be reported.
    QHash<QString, QVariant> damaged = scoped;
    damaged.remove(QStringLiteral("searchData"));
    EXPECT_TRUE(search.findItems(damaged, library->shelfPath, 5, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("the search criteria are malformed"));

    // An operator the search does not know shows up as a database error. Only the prefix is
    // compared; the full text is printed if the check fails.
    EXPECT_TRUE(search.findItems(settingsOf({titleGroup({}, "Resembles", "x")}), QString(), 5, &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("database error: "))) << error.toStdString();
    // A null error pointer is allowed.
    EXPECT_TRUE(search.findItems(damaged, QString(), 5, nullptr).isEmpty());
}

TEST_F(SearchPrepare, Sqlite3FindsTheSearchedIndexSoundAndItsTablesUnchanged)
{
    ZSearchExecutorBase search(repo->get());
    QHash<QString, QVariant> settings = settingsOf({titleGroup({}, "Contains", "Dune"),
        Group{"OR", "Equals", QStringLiteral("standard"), {{KeywordsUuid, delimited("red;green")}}, {KeywordsUuid}}});
    settings.insert(QStringLiteral("searchLimitScope"), true);
    const QString schema = QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name;\n");
    const QString before = ZIndexTest::sqliteCli(library->dbPath, schema);
    QString error;
    EXPECT_FALSE(search.findItems(settings, library->shelfPath, 200, &error).isEmpty()) << error.toStdString();
    EXPECT_EQ(ZIndexTest::sqliteCli(library->dbPath, schema), before);
    EXPECT_TRUE(before.contains(QStringLiteral("CREATE TABLE item_datags(item_key INTEGER, datag_key INTEGER, value "
                                               "VARCHAR, decoration BLOB, UNIQUE(item_key, datag_key))")));

    EXPECT_EQ(ZIndexTest::sqliteCli(library->dbPath, QStringLiteral("PRAGMA integrity_check;\n")).trimmed(),
        QStringLiteral("ok"));
    // The list is exact: a table added to the index has to be added here, at its place in the name
    // order. The names ending in _config, _data, _docsize and _idx are tables that FTS5 makes for
    // item_value_grams and item_value_pairs.
    const QString tables = ZIndexTest::sqliteCli(
        library->dbPath, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;\n"));
    EXPECT_EQ(tables.trimmed().split(QLatin1Char('\n')),
        (QStringList{QStringLiteral("datag_fields"), QStringLiteral("environment_items"),
            QStringLiteral("environment_names"), QStringLiteral("hierarchy_values"), QStringLiteral("item_datags"),
            QStringLiteral("item_glance"), QStringLiteral("item_value_entries"), QStringLiteral("item_value_grams"),
            QStringLiteral("item_value_grams_config"), QStringLiteral("item_value_grams_data"),
            QStringLiteral("item_value_grams_docsize"), QStringLiteral("item_value_grams_idx"),
            QStringLiteral("item_value_pairs"), QStringLiteral("item_value_pairs_config"),
            QStringLiteral("item_value_pairs_data"), QStringLiteral("item_value_pairs_docsize"),
            QStringLiteral("item_value_pairs_idx"), QStringLiteral("items"), QStringLiteral("value_entries_fill"),
            QStringLiteral("value_lack_texts"), QStringLiteral("value_lacking"), QStringLiteral("value_text_fill")}));
    // The same search from outside the program: the CLI answers the list
    // statement with the same items.
    const PreparedSearch prepared = search.prepareSearch(settings, library->shelfPath);
    const SearchStatement statement = ZSearchExecutorBase::listStatement(prepared);
    // Each value as an SQL literal in its placeholder's place: the CLI's
    // own parameters would read the quotes of a text index query as SQL.
    QString text = statement.text;
    // i counts the placeholders and at is the position in the text. After a replacement, at moves
    // past the literal, so that a question mark inside a value is not taken for the next
    // placeholder: O'Brien becomes 'O''Brien' and at moves on by 10.
    for (int i = 0, at = 0; (at = text.indexOf(QLatin1Char('?'), at)) >= 0; ++i) {
        const QString literal = QLatin1Char('\'')
            + statement.values.value(i).toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        text.replace(at, 1, literal);
        at += literal.size();
    }
    const QString cli = ZIndexTest::sqliteCli(library->dbPath, text + QStringLiteral(";\n"));
    QStringList found;
    for (const QString& line : cli.trimmed().split(QLatin1Char('\n')))
        found.append(line.section(QLatin1Char('|'), 0, 0));
    found.sort();
    // The title finds dune and dune2; poem comes in through its keywords, which hold both red and
    // green.
    EXPECT_EQ(found, (QStringList{QStringLiteral("dune"), QStringLiteral("dune2"), QStringLiteral("poem")}))
        << cli.toStdString();
}
