// Search criteria to SQL: every case runs against a real index and is
// compared with a brute-force search over the same items held in plain
// containers.
#include "ZSearchExecutorBase.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

using namespace ZSearchTest;

namespace {

// LIKE folds ASCII letters only; so does the brute force.
QString asciiLower(const QString& text)
{
    // Adding 32 takes A to Z to a to z and leaves other characters alone: "ÄRGER" becomes "Ärger".
    // QString's toLower would fold the Ä too, and the brute force would then find items that LIKE
    // does not.
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return out;
}

struct Expectation
{
    QHash<QString, QVariant> settings;
    QString environment;
};

// What the search must find, worked out item by item.
class BruteForce
{
public:
    explicit BruteForce(const Library& library)
        : m_library(library)
    { }

    // Returns the file names of the items that pass the scope, the type and template filters and
    // then the groups. The scope comes from inShelf alone; searchLimitScope is not read here, so
    // the caller has to pass it on.
    QSet<QString> find(const QHash<QString, QVariant>& settings, bool inShelf) const
    {
        // The three lists run in parallel: entry g of each belongs to group g.
        const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
        const QVariantList data = settings.value(QStringLiteral("searchData")).toList();
        const QVariantList ticks = settings.value(QStringLiteral("searchDataFiltered")).toList();
        const QStringList types = settings.value(QStringLiteral("searchTargetTypes")).toStringList();
        // This is the search's own expansion, so the comparison covers how the filter is applied,
        // not which templates it expands to.
        const QSet<QString> templates = ZSearchExecutorBase::expandTemplateFilter(
            settings.value(QStringLiteral("searchTemplateRefs")).toStringList());
        QSet<QString> found;
        for (const PlainItem& item : m_library.items) {
            if (item.values.isEmpty())
                continue; // the joins need one stored value
            if (inShelf && !item.placedInShelf)
                continue;
            if (!types.isEmpty() && !types.contains(item.targetType))
                continue;
            if (!templates.isEmpty() && !templates.contains(item.templateRef))
                continue;
            // AND binds before OR: a sum of products of group results.
            bool any = false;
            // product is the AND chain being built, any the result of the chains already closed.
            // For Yellow OR Odes AND green, product takes Yellow, OR moves it to any and starts
            // again with Odes, and AND narrows that by green: Yellow or (Odes and green).
            bool product = true;
            for (int g = 0; g < criteria.size() && g < data.size(); ++g) {
                const QVariantList entry = criteria.at(g).toList();
                const bool result = group(item, entry, data.at(g).toHash(), ticks.value(g).toHash());
                // The first group's combiner is ignored; after it, anything but an exact OR counts
                // as AND.
                if (g > 0 && entry.value(0).toString() == QLatin1String("OR")) {
                    any = any || product;
                    product = result;
                } else {
                    product = product && result;
                }
            }
            // The last chain has not been moved to any yet, so product is asked as well.
            if (criteria.isEmpty() || any || product)
                found.insert(item.filename);
        }
        return found;
    }

private:
    // Tells if one item meets one group. Each ticked field must pass, so the first that fails ends
    // the test, and a group with no ticked field accepts every item of its definition.
    static bool group(const PlainItem& item, const QVariantList& entry, const QHash<QString, QVariant>& values,
        const QHash<QString, QVariant>& ticks)
    {
        if (item.definition != entry.value(2).toString())
            return false;
        const QString op = entry.value(1).toString().toLower();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!ticks.value(it.key()).toBool())
                continue;
            // has is kept apart from stored, because value() gives an empty string both for a
            // missing field and for an empty value.
            const bool has = item.values.contains(it.key());
            const QString stored = item.values.value(it.key());
            // Any ignores the criteria value, so it is settled first; even a hierarchy without a
            // chosen entry counts here.
            if (op == QLatin1String("any")) {
                if (!has)
                    return false;
                continue;
            }
            // The type of the value tells the kind of field: a plain string is the id of a
            // hierarchy entry, a list is a text criterion.
            if (it.value().typeId() == QMetaType::QString) {
                const QString rowId = it.value().toString();
                if (rowId.isEmpty())
                    continue;
                const bool same = has && stored == rowId;
                // Does not contain needs a different entry to be stored, the other operators this
                // one. An item without the field fails both ways. With the same entry stored, the
                // first form is !(true && false), so the item is rejected.
                if (op == QLatin1String("does not contain") ? !(has && !same) : !same)
                    return false;
                continue;
            }
            // Position 1 is the text and position 2 the kind. For the kind multiple, the text is
            // worked out from the HTML at position 0 instead.
            const QVariantList list = it.value().toList();
            QString text = list.value(1).toString();
            if (list.value(2).toString() == QLatin1String("multiple"))
                text = plainOf(list.value(0).toString());
            if (list.value(2).toString() == QLatin1String("delim")) {
                // wanted holds each trimmed part once, while listed counts the parts as written,
                // empty and repeated ones included: "red; green;" gives 3.
                QSet<QString> wanted;
                int listed = 0;
                for (const QString& part : text.split(QLatin1Char(';'))) {
                    wanted.insert(part.trimmed());
                    ++listed;
                }
                // Collects the stored pieces that match once trimmed, but keeps them as stored.
                // Empty pieces are skipped, so they cannot meet an empty part of the criterion.
                QSet<QString> held;
                for (const QString& part : stored.split(QLatin1Char(';'))) {
                    if (!part.isEmpty() && wanted.contains(part.trimmed()))
                        held.insert(part);
                }
                // With "green;red", listed is 2. A stored "red; green; blue" holds two matching
                // pieces and passes Equals: further stored values do no harm. Contains needs at
                // least one match and Does not contain none.
                bool ok;
                if (op == QLatin1String("contains"))
                    ok = has && !held.isEmpty();
                else if (op == QLatin1String("does not contain"))
                    ok = has && held.isEmpty();
                else
                    ok = has && held.size() == listed;
                if (!ok)
                    return false;
                continue;
            }
            // ok starts as false, so an operator not named below matches nothing. Only Equals
            // compares with case; the other two fold ASCII letters on both sides.
            bool ok = false;
            if (op == QLatin1String("contains"))
                ok = has && asciiLower(stored).contains(asciiLower(text));
            else if (op == QLatin1String("does not contain"))
                ok = has && !asciiLower(stored).contains(asciiLower(text));
            else if (op == QLatin1String("equals"))
                ok = has && stored == text;
            if (!ok)
                return false;
        }
        return true;
    }

    static QString plainOf(const QString& html);

    const Library& m_library;
};

} // namespace

#include <QTextDocument>

QString BruteForce::plainOf(const QString& html)
{
    // The tags go and the text stays: "<p>Hello <b>World</b></p>" gives "Hello World".
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

namespace {

// The index and the brute force work from the same Library object, so both sides of a comparison
// see the same items.
class SearchQuery : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        repo = new std::unique_ptr<ZItemRepository>;
        library = new Library(buildLibrary(*repo));
    }
    static void TearDownTestSuite()
    {
        delete library;
        delete repo;
    }

    ZSearchExecutorBase executor() const { return ZSearchExecutorBase(repo->get()); }

    // The distinct file names a statement finds after the row filter;
    // `nameColumn`, `typeColumn` and `templateColumn` name its columns.
    QSet<QString> run(const SearchStatement& statement, const PreparedSearch& prepared, int nameColumn, int typeColumn,
        int templateColumn) const
    {
        QSqlQuery query((*repo)->database());
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a function that returns a set. If the statement fails, next() gives no row and the
        // result is empty.
        EXPECT_TRUE(ZSearchExecutorBase::execStatement(query, statement)) << statement.text.toStdString();
        QSet<QString> names;
        while (query.next()) {
            // The target type and template filters are applied here, on each row, and not by
            // running the statement alone.
            if (ZSearchExecutorBase::rowPasses(
                    prepared, query.value(typeColumn).toString(), query.value(templateColumn).toString()))
                names.insert(query.value(nameColumn).toString());
        }
        return names;
    }

    static std::unique_ptr<ZItemRepository>* repo;
    static Library* library;
};

std::unique_ptr<ZItemRepository>* SearchQuery::repo = nullptr;
Library* SearchQuery::library = nullptr;

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* n : list)
        out.insert(QString::fromUtf8(n));
    return out;
}

// One row of the table of cases. It is filled by position, so a new member belongs at the end,
// with a default, or the existing rows would shift.
struct Case
{
    const char* what;
    QList<Group> groups;
    // Extra settings (filters, scope) laid over the groups.
    QHash<QString, QVariant> extra;
    // Given for the cases whose answer is worth stating; empty: only the
    // brute force decides.
    QSet<QString> expected;
    // This flag decides, not the emptiness of expected: with true, an empty set states that
    // nothing may be found; with false, expected is not looked at.
    bool checkExpected = true;
};

// The search settings a case stands for: its groups, an empty criteria list
// when it has none, and its extra settings over them.
QHash<QString, QVariant> settingsOf(const Case& c)
{
    // This calls the settingsOf that takes groups, not itself: c.groups is no Case.
    QHash<QString, QVariant> settings = settingsOf(c.groups);
    if (c.groups.isEmpty())
        settings.insert(QStringLiteral("searchCriteria"), QVariantList());
    for (auto it = c.extra.cbegin(); it != c.extra.cend(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

QList<Case> cases()
{
    const QString std = QStringLiteral("standard");
    const auto g = [&](const QString& combiner, const QString& op, QHash<QString, QVariant> values,
                       QSet<QString> ticked, const QString& definition = QString()) {
        return Group{combiner, op, definition.isEmpty() ? std : definition, values, ticked};
    };
    const auto title = [](const QString& t) { return QHash<QString, QVariant>{{TitleUuid, single(t)}}; };
    const QSet<QString> T{TitleUuid};
    const QSet<QString> K{KeywordsUuid};
    // An empty set of ticked fields, so a group that uses it has no condition on a field and takes
    // all items of its definition.
    const QSet<QString> all;
    // Some answers rest on several rules at once. Odes finds poem and poem2 by title and green
    // then leaves poem, so Yellow OR Odes AND green gives yellow and poem. Equals with green;red
    // also finds colour2, which holds blue besides, as further keywords are allowed.
    return {
        {"contains on a single-line field, ASCII case folded", {g({}, "Contains", title("dune"), T)}, {},
            names({"dune", "dune2"})},
        {"contains is limited to the group's definition",
            {g({}, "Contains", title("dune"), T, QStringLiteral("films"))}, {},
            names({"film0", "film1", "film2", "film3", "film4", "film5", "film6", "film7"})},
        {"equals is exact and case-sensitive", {g({}, "Equals", title("Same"), T)}, {}, names({"dupe1", "dupe2"})},
        {"does not contain keeps items that have the field",
            {g({}, "Does Not Contain", {{DescriptionUuid, single("paint")}}, {DescriptionUuid})}, {}, {}, false},
        {"any needs a stored value of the field", {g({}, "Any", {{KeywordsUuid, delimited("")}}, K)}, {}, {}, false},
        {"percent matches literally", {g({}, "Contains", title("100%"), T)}, {}, names({"pct"})},
        {"underscore matches literally", {g({}, "Contains", title("e_c"), T)}, {}, names({"under"})},
        {"backslash matches literally", {g({}, "Contains", title("k\\s"), T)}, {}, names({"slash"})},
        {"quotes are plain text", {g({}, "Contains", title("O'Brien \"Q"), T)}, {}, names({"quote"})},
        {"non-ASCII letters match as typed", {g({}, "Contains", title("Ärger"), T)}, {}, names({"umlaut"})},
        {"non-ASCII letters are not case folded", {g({}, "Contains", title("ärger"), T)}, {}, names({})},
        {"multi-line criteria search the plain text",
            {g({}, "Contains", {{NotesUuid, multiple("<p>Hello <b>World</b></p>", "ignored")}}, {NotesUuid})}, {},
            names({"dune", "hello"})},
        {"multi-line equals compares the plain text",
            {g({}, "Equals", {{NotesUuid, multiple("<p>Hello World</p>")}}, {NotesUuid})}, {},
            names({"dune", "hello"})},
        {"delimited contains: any listed value", {g({}, "Contains", {{KeywordsUuid, delimited("blue; spice")}}, K)}, {},
            names({"dune", "dune2", "poem", "colour2"})},
        {"delimited equals: every listed value", {g({}, "Equals", {{KeywordsUuid, delimited("green;red")}}, K)}, {},
            names({"poem", "colour", "colour2"})},
        {"delimited equals with an empty part finds nothing",
            {g({}, "Equals", {{KeywordsUuid, delimited("red; green;")}}, K)}, {}, names({})},
        {"delimited does not contain: has the field, none of the values",
            {g({}, "Does Not Contain", {{KeywordsUuid, delimited("red;code")}}, K)}, {},
            names({"dune", "dune2", "yellow"})},
        {"hierarchy equals the chosen entry", {g({}, "Contains", {{GenreUuid, hierarchy(PoetryId)}}, {GenreUuid})}, {},
            names({"poem", "poem2"})},
        {"hierarchy does not contain: another entry chosen",
            {g({}, "Does Not Contain", {{GenreUuid, hierarchy(PoetryId)}}, {GenreUuid})}, {},
            names({"dune", "colour"})},
        {"any on a hierarchy: an entry chosen", {g({}, "Any", {{GenreUuid, hierarchy(PoetryId)}}, {GenreUuid})}, {},
            names({"dune", "poem", "poem2", "colour"})},
        {"hierarchy without a chosen entry takes no part",
            {g({}, "Contains", {{GenreUuid, hierarchy(QString())}, {TitleUuid, single("Odes")}},
                {GenreUuid, TitleUuid})},
            {}, names({"poem", "poem2"})},
        {"AND of two fields in one group",
            {g({}, "Contains", {{TitleUuid, single("Odes")}, {KeywordsUuid, delimited("green")}},
                {TitleUuid, KeywordsUuid})},
            {}, names({"poem"})},
        {"AND of two text fields in one group",
            {g({}, "Contains", {{TitleUuid, single("Dune")}, {DescriptionUuid, single("PLANET")}},
                {TitleUuid, DescriptionUuid})},
            {}, names({"dune"})},
        {"AND of two text fields in one group, one short",
            {g({}, "Contains", {{TitleUuid, single("du")}, {DescriptionUuid, single("que")}},
                {TitleUuid, DescriptionUuid})},
            {}, names({"dune2"})},
        {"AND between groups on different fields",
            {g({}, "Contains", title("Col"), T), g("AND", "Contains", {{KeywordsUuid, delimited("blue")}}, K)}, {},
            names({"colour2"})},
        {"OR between groups", {g({}, "Contains", title("Yellow"), T), g("OR", "Equals", title("Odes"), T)}, {},
            names({"yellow", "poem"})},
        {"OR with a delimited group keeps the other group's hits",
            {g({}, "Contains", title("Yellow"), T), g("OR", "Contains", {{KeywordsUuid, delimited("worms")}}, K)}, {},
            names({"yellow", "dune"})},
        {"AND binds before OR",
            {g({}, "Contains", title("Yellow"), T), g("OR", "Contains", title("Odes"), T),
                g("AND", "Contains", {{KeywordsUuid, delimited("green")}}, K)},
            {}, names({"yellow", "poem"})},
        {"two groups on the same field joined by AND",
            {g({}, "Contains", title("Dune"), T), g("AND", "Contains", title("Messiah"), T)}, {}, names({"dune2"})},
        {"two delimited fields in two groups",
            {g({}, "Contains", {{KeywordsUuid, delimited("red")}}, K),
                g("AND", "Equals", {{KeywordsUuid, delimited("blue")}}, K)},
            {}, names({"poem", "colour2"})},
        {"a group without ticked fields: every item of the definition", {g({}, "Contains", title("ignored"), all)}, {},
            {}, false},
        {"empty criteria: every item with a value", {}, {}, {}, false},
        {"target-type filter", {g({}, "Contains", title("o"), T)},
            {{QStringLiteral("searchTargetTypes"), QStringList{QStringLiteral("document/e-book")}}},
            names({"poem", "poem2"})},
        {"template filter follows inheritance", {},
            {{QStringLiteral("searchTemplateRefs"), QStringList{QStringLiteral("A")}}},
            names({"dune2", "poem2", "slash", "slash2"})},
        {"template filter for no template", {g({}, "Contains", title("Dune"), T)},
            {{QStringLiteral("searchTemplateRefs"), QStringList{QString()}}}, names({"dune"})},
        {"scope: only the environment's items, for every group",
            {g({}, "Contains", title("Dune"), T), g("OR", "Contains", title("Odes"), T)},
            {{QStringLiteral("searchLimitScope"), true}}, names({"dune", "dune2", "poem"})},
    };
}

} // namespace

// findItems, the grid statement and the table statement must each give the brute force's answer.
// findItems filters its rows itself; for the two statements run does it.
TEST_F(SearchQuery, EveryCaseFindsWhatTheBruteForceFinds)
{
    BruteForce brute(*library);
    const ZSearchExecutorBase search = executor();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QHash<QString, QVariant> settings = settingsOf(c);
        const bool scoped = settings.value(QStringLiteral("searchLimitScope")).toBool();
        const QSet<QString> wanted = brute.find(settings, scoped);
        // A stated answer tests the brute force first, so that a mistake in it cannot agree unseen
        // with the same mistake in the search.
        if (c.checkExpected) {
            EXPECT_EQ(wanted, c.expected) << "the brute force itself";
        }
        // Without a stated answer the case must find something, since two empty sets would agree
        // whatever the search did.
        EXPECT_FALSE(wanted.isEmpty() && !c.checkExpected) << "a case without hits proves little";

        const PreparedSearch prepared = search.prepareSearch(settings, library->shelfPath);
        ASSERT_EQ(prepared.status, PreparedSearch::Ready);
        QString error;
        // The limit must stay above the number of hits of the widest case, or findItems would
        // return fewer items than the brute force.
        const QJsonArray hits = search.findItems(settings, library->shelfPath, 200, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QSet<QString> found;
        for (const QJsonValue& hit : hits)
            found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
        EXPECT_EQ(found.size(), hits.size()) << "each item once";
        EXPECT_EQ(found, wanted) << "findItems";
        // The numbers are the places of file name, target type and template in each select list; a
        // change to the column order has to be followed here.
        EXPECT_EQ(run(ZSearchExecutorBase::gridStatement(prepared), prepared, 3, 4, 5), wanted) << "grid";
        EXPECT_EQ(run(ZSearchExecutorBase::tableStatement(prepared), prepared, 0, 7, 8), wanted) << "table";
    }
}

// The table statement reads each value of each hit once, and no more rows
// than the same statement made distinct over whole rows: items with values
// in several fields, several values in one field, hits through two fields
// and through either group of an OR give the same rows, in the same order.
TEST_F(SearchQuery, TheTableReadsEachValueOnceAsADistinctReadWould)
{
    const ZSearchExecutorBase search = executor();
    // Makes each row one string, so that two results can be compared in order and repeats found
    // with a set.
    const auto rowsOf = [](const SearchStatement& statement) {
        QSqlQuery query((*repo)->database());
        EXPECT_TRUE(ZSearchExecutorBase::execStatement(query, statement)) << statement.text.toStdString();
        QStringList rows;
        while (query.next()) {
            QStringList row;
            // Column 4 is left out here and added below as hex, because it is read as bytes and
            // need not be valid text.
            for (int column : {0, 1, 3, 5, 6, 7, 8})
                row.append(query.value(column).toString());
            row.append(QString::fromLatin1(query.value(4).toByteArray().toHex()));
            rows.append(row.join(QLatin1Char('|')));
        }
        return rows;
    };
    int multiField = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QHash<QString, QVariant> settings = settingsOf(c);
        const PreparedSearch prepared = search.prepareSearch(settings, library->shelfPath);
        ASSERT_EQ(prepared.status, PreparedSearch::Ready);
        SearchStatement table = ZSearchExecutorBase::tableStatement(prepared);
        SearchStatement distinct = table;
        // The last match is taken, so an earlier SELECT of this form would stay as it is. The 6 is
        // the length of SELECT, which gives SELECT DISTINCT i.filename. Without a match the
        // position would be -1 + 6 = 5, hence the assert.
        const qsizetype select = distinct.text.lastIndexOf(QStringLiteral("SELECT i.filename"));
        ASSERT_GE(select, 0);
        distinct.text.insert(select + 6, QStringLiteral(" DISTINCT"));
        const QStringList rows = rowsOf(table);
        EXPECT_EQ(rows, rowsOf(distinct));
        EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()).size(), rows.size()) << "a value read twice";
        QHash<QString, int> fieldsOf;
        // One row is one value, so the count for a file name is the number of values read for that
        // hit.
        for (const QString& row : rows)
            ++fieldsOf[row.section(QLatin1Char('|'), 0, 0)];
        for (int fields : std::as_const(fieldsOf))
            multiField += fields > 1 ? 1 : 0;
    }
    // If each hit had a single row, the checks above would say nothing about items with several
    // values.
    EXPECT_GT(multiField, 0) << "no hit had values in several fields";
}

// The grid reads each hit's columns, picture included, once: the same hits
// in the same order as the list, which makes them distinct over their rows.
TEST_F(SearchQuery, TheGridReadsEachHitOnceInTheListsOrder)
{
    const ZSearchExecutorBase search = executor();
    // Keeps the row order and any repeats, as both are under test; a set would hide them.
    const auto namesOf = [](const SearchStatement& statement, int nameColumn) {
        QSqlQuery query((*repo)->database());
        EXPECT_TRUE(ZSearchExecutorBase::execStatement(query, statement)) << statement.text.toStdString();
        QStringList names;
        while (query.next())
            names.append(query.value(nameColumn).toString());
        return names;
    };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QHash<QString, QVariant> settings = settingsOf(c);
        const PreparedSearch prepared = search.prepareSearch(settings, library->shelfPath);
        ASSERT_EQ(prepared.status, PreparedSearch::Ready);
        const QStringList grid = namesOf(ZSearchExecutorBase::gridStatement(prepared), 3);
        // The rows are compared as the statements give them. rowPasses is not called, so in cases
        // with a type or template filter both lists can hold names that the search itself would
        // leave out.
        EXPECT_EQ(grid, namesOf(ZSearchExecutorBase::listStatement(prepared), 0));
        // Equal lists alone would not show a repeat that both statements share, so the grid's
        // names are also counted.
        EXPECT_EQ(QSet<QString>(grid.cbegin(), grid.cend()).size(), grid.size()) << "a hit read twice";
    }
}
