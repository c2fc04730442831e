// Substring searches answered from the index's trigram index of value texts:
// every criteria kind finds the rows the plain scan of the values found,
// over items written by another writer (Qt's QDataStream through PyQt6), and
// the trigram index follows every write to the values, an index made before
// it existed included.
#include "ZItemRepository.h"
#include "ZSearchExecutorBase.h"
#include "ZSearchFieldScan.h"
#include "ZTypedItems.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

using namespace ZSearchTest;

namespace {

const QString D = QStringLiteral("standard");

// Titles chosen so that short patterns, case, punctuation, NUL, LIKE's
// wildcards, FTS5's own syntax and non-ASCII letters each meet a search that
// must or must not find them.
QVariantHash titles()
{
    return {
        {QStringLiteral("hay"), QStringLiteral("Haystack Needle")},
        {QStringLiteral("caps"), QStringLiteral("NEEDLE in caps")},
        {QStringLiteral("short"), QStringLiteral("ab")},
        {QStringLiteral("short2"), QStringLiteral("xaby")},
        {QStringLiteral("quote"), QStringLiteral("O'Brien \"Q\" (1999)")},
        {QStringLiteral("syntax"), QStringLiteral("NEAR(a b) OR x* AND -y")},
        {QStringLiteral("pct"), QStringLiteral("100% sure")},
        {QStringLiteral("pct2"), QStringLiteral("1000 sure")},
        {QStringLiteral("under"), QStringLiteral("snake_case")},
        {QStringLiteral("under2"), QStringLiteral("snakeXcase")},
        {QStringLiteral("slash"), QStringLiteral("back\\slash")},
        {QStringLiteral("zero"), QString::fromUtf8("nul\0byte", 8)},
        {QStringLiteral("umlaut"), QStringLiteral("Ärger café")},
        {QStringLiteral("umlaut2"), QStringLiteral("ärger CAFÉ")},
        {QStringLiteral("colours"), QStringLiteral("red;green;blue")},
        {QStringLiteral("colours2"), QStringLiteral("green; red")},
        {QStringLiteral("colours3"), QStringLiteral("reddish;blue")},
        {QStringLiteral("typed"), QStringLiteral("Typed title")},
        // Entries holding what JSON, SQL or the split itself read as syntax.
        {QStringLiteral("esc"), QStringLiteral("pe \"q\";x\\y;[e],;q\te")},
        {QStringLiteral("dup"), QStringLiteral("pen; pen")},
    };
}

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* name : list)
        out.insert(QString::fromUtf8(name));
    return out;
}

QSet<QString> allBut(std::initializer_list<const char*> list)
{
    const QVariantHash all = titles();
    QSet<QString> out;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        out.insert(it.key());
    for (const char* name : list)
        out.remove(QString::fromUtf8(name));
    return out;
}

Group titleGroup(const QString& combiner, const QString& op, const QVariant& value)
{
    return Group{combiner, op, D, {{TitleUuid, value}}, {TitleUuid}};
}

struct Case
{
    const char* what;
    QList<Group> groups;
    bool scoped = false;
    QSet<QString> expected;
};

// What the scan of every value row answered for each case before the
// trigram index existed.
QList<Case> cases()
{
    const auto contains
        = [](const QString& text) { return QList<Group>{titleGroup({}, QStringLiteral("Contains"), single(text))}; };
    const QString nul = QString::fromUtf8("l\0b", 3);
    return {
        {"a long pattern, any case", contains(QStringLiteral("needle")), false, names({"hay", "caps"})},
        {"the pattern in other case", contains(QStringLiteral("NeEdLe")), false, names({"hay", "caps"})},
        {"two characters scan", contains(QStringLiteral("ab")), false, names({"short", "short2"})},
        {"one character scans", contains(QStringLiteral("%")), false, names({"pct"})},
        {"percent is literal", contains(QStringLiteral("100%")), false, names({"pct"})},
        {"underscore is literal", contains(QStringLiteral("e_c")), false, names({"under"})},
        {"backslash is literal", contains(QStringLiteral("k\\s")), false, names({"slash"})},
        {"quotes are literal", contains(QStringLiteral("\"Q\" (")), false, names({"quote"})},
        {"query syntax is literal", contains(QStringLiteral("NEAR(a b) OR x*")), false, names({"syntax"})},
        {"a lone quote", contains(QStringLiteral("'Bri")), false, names({"quote"})},
        {"a NUL ends the pattern", contains(nul), false, names({"zero"})},
        {"non-ASCII letters keep their case", contains(QStringLiteral("ärger")), false, names({"umlaut2"})},
        {"non-ASCII letters keep their case 2", contains(QStringLiteral("Ärger")), false, names({"umlaut"})},
        {"ASCII folds around non-ASCII", contains(QStringLiteral("Caf")), false, names({"umlaut", "umlaut2"})},
        {"a pattern no title holds", contains(QStringLiteral("zzzz")), false, {}},
        {"does not contain", {titleGroup({}, QStringLiteral("Does not contain"), single(QStringLiteral("needle")))},
            false, allBut({"hay", "caps"})},
        {"does not contain, short", {titleGroup({}, QStringLiteral("Does not contain"), single(QStringLiteral("e")))},
            false, names({"short", "short2", "zero", "slash"})},
        {"equals is exact", {titleGroup({}, QStringLiteral("Equals"), single(QStringLiteral("ab")))}, false,
            names({"short"})},
        {"equals keeps case", {titleGroup({}, QStringLiteral("Equals"), single(QStringLiteral("AB")))}, false, {}},
        {"any", {titleGroup({}, QStringLiteral("Any"), single(QString()))}, false, allBut({})},
        {"greater than", {titleGroup({}, QStringLiteral("Greater than"), single(QStringLiteral("s")))}, false,
            names({"short2", "under", "under2", "umlaut", "umlaut2"})},
        {"less than", {titleGroup({}, QStringLiteral("Less than"), single(QStringLiteral("Haz")))}, false,
            names({"hay", "pct", "pct2"})},
        {"delimited contains", {titleGroup({}, QStringLiteral("Contains"), delimited(QStringLiteral("red")))}, false,
            names({"colours", "colours2"})},
        {"delimited contains either",
            {titleGroup({}, QStringLiteral("Contains"), delimited(QStringLiteral("ab;blue")))}, false,
            names({"short", "colours", "colours3"})},
        {"delimited equals", {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("red;green")))}, false,
            names({"colours", "colours2"})},
        {"delimited equals, a short part", {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("ab")))},
            false, names({"short"})},
        {"delimited equals keeps case", {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("RED")))},
            false, {}},
        {"delimited does not contain",
            {titleGroup({}, QStringLiteral("Does not contain"), delimited(QStringLiteral("blue")))}, false,
            allBut({"colours", "colours3"})},
        {"delimited equals, entries with quotes, backslashes and brackets",
            {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("pe \"q\";x\\y; [e], ")))}, false,
            names({"esc"})},
        {"delimited contains a bracketed entry",
            {titleGroup({}, QStringLiteral("Contains"), delimited(QStringLiteral("[e],")))}, false, names({"esc"})},
        {"delimited equals needs every entry",
            {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("pen;x")))}, false, {}},
        {"delimited equals with an empty part",
            {titleGroup({}, QStringLiteral("Equals"), delimited(QStringLiteral("pen;")))}, false, names({"dup"})},
        {"delimited does not contain, OR a delimited group",
            {titleGroup({}, QStringLiteral("Does not contain"), delimited(QStringLiteral("pen;red"))),
                titleGroup(QStringLiteral("OR"), QStringLiteral("Equals"), delimited(QStringLiteral("green;red")))},
            false, allBut({"dup"})},
        {"AND of two groups",
            {titleGroup({}, QStringLiteral("Contains"), single(QStringLiteral("needle"))),
                titleGroup(QStringLiteral("AND"), QStringLiteral("Contains"), single(QStringLiteral("caps")))},
            false, names({"caps"})},
        {"OR of two groups",
            {titleGroup({}, QStringLiteral("Contains"), single(QStringLiteral("stack"))),
                titleGroup(QStringLiteral("OR"), QStringLiteral("Contains"), single(QStringLiteral("ke_")))},
            false, names({"hay", "under"})},
        {"scoped", contains(QStringLiteral("needle")), true, names({"caps"})},
        {"scoped, short", contains(QStringLiteral("re")), true, names({"colours"})},
    };
}

class SearchTextIndex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        writeDefinitions();
        const QVariantHash all = titles();
        const QString written
            = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), all.keys(), all);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        shelf = ZIndexTest::writeEnv(
            QStringLiteral("Shelf"), {QStringLiteral("caps"), QStringLiteral("colours"), QStringLiteral("short")});
        dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        QFile::remove(dbPath);
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(dbPath));
        repo->fullRebuild();
    }

    QSet<QString> find(const QList<Group>& groups, bool scoped = false) const
    {
        QHash<QString, QVariant> settings = settingsOf(groups);
        if (scoped)
            settings.insert(QStringLiteral("searchLimitScope"), true);
        QString error;
        const QJsonArray hits = ZSearchExecutorBase(repo.get()).findItems(settings, shelf, 1000, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QSet<QString> found;
        for (const QJsonValue& hit : hits)
            found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
        return found;
    }

    QSet<QString> contains(const QString& text) const
    {
        return find({titleGroup({}, QStringLiteral("Contains"), single(text))});
    }

    std::unique_ptr<ZItemRepository> repo;
    QString dbPath;
    QString shelf;
};

} // namespace

TEST_F(SearchTextIndex, EveryCriteriaKindFindsWhatTheScanFound)
{
    EXPECT_TRUE(repo->hasValueTextIndex());
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
}

TEST_F(SearchTextIndex, FollowsInsertsEditsRenamesAndDeletes)
{
    ASSERT_TRUE(repo->hasValueTextIndex());
    // An item written and indexed afterwards.
    ZItem added
        = titledItem(QStringLiteral("added"), QStringLiteral("Fresh Quokka"), D, {}, QImage(), QStringLiteral("added"));
    ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
    repo->upsertItem(&added);
    EXPECT_EQ(contains(QStringLiteral("quokka")), names({"added"}));

    // Edited: the old text no longer finds it, the new one does.
    added.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Stale Wombat")});
    repo->upsertItem(&added);
    EXPECT_EQ(contains(QStringLiteral("quokka")), QSet<QString>());
    EXPECT_EQ(contains(QStringLiteral("wombat")), names({"added"}));

    // Renamed: found under its new name.
    repo->renameItem(QStringLiteral("added"), QStringLiteral("renamed"));
    EXPECT_EQ(contains(QStringLiteral("wombat")), names({"renamed"}));

    // Deleted as unused: gone from the answers.
    QFile::remove(ZIndexTest::itemPath(QStringLiteral("added")));
    repo->removeUnusedItems({QStringLiteral("renamed")});
    EXPECT_EQ(contains(QStringLiteral("wombat")), QSet<QString>());

    // A file edited behind the index's back, then reconciled.
    const QString written = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(),
        {QStringLiteral("hay")}, {{QStringLiteral("hay"), QStringLiteral("Haystack Pin")}});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    {
        QFile file(ZIndexTest::itemPath(QStringLiteral("hay")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    repo->reconcile();
    EXPECT_EQ(contains(QStringLiteral("needle")), names({"caps"}));
    EXPECT_EQ(contains(QStringLiteral("tack pin")), names({"hay"}));

    // A rebuild leaves it answering as before.
    repo->fullRebuild();
    EXPECT_EQ(contains(QStringLiteral("needle")), names({"caps"}));
    for (const char* table : {"item_value_grams", "item_value_pairs"}) {
        QSqlQuery check(repo->database());
        ASSERT_TRUE(
            check.exec(QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')").arg(QLatin1String(table))))
            << table << check.lastError().text().toStdString();
    }
}

TEST_F(SearchTextIndex, AnIndexMadeBeforeItGetsItFilledWhenOpened)
{
    repo.reset();
    // The index as an earlier version left it: the six tables and one
    // trigram index of every field's values with its triggers.
    const QString earlier = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("DROP TRIGGER item_value_grams_insert; DROP TRIGGER item_value_grams_delete; "
                       "DROP TRIGGER item_value_grams_update; DROP TABLE item_value_grams; DROP TABLE "
                       "item_value_pairs; PRAGMA user_version = 0; CREATE VIRTUAL TABLE item_values_text USING "
                       "fts5(value, content='item_datags', tokenize='trigram'); CREATE TRIGGER "
                       "item_values_text_insert AFTER INSERT ON item_datags BEGIN INSERT INTO "
                       "item_values_text(rowid, value) VALUES(new.rowid, new.value); END; INSERT INTO "
                       "item_values_text(item_values_text) VALUES('rebuild');"));
    ASSERT_FALSE(earlier.startsWith(QLatin1String("ERROR"))) << earlier.toStdString();

    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    EXPECT_TRUE(repo->hasValueTextIndex());
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    // The rows already there enter both in the background, not only the
    // ones written next, and the earlier index is gone with its trigger.
    EXPECT_TRUE(repo->valueTextFillPending());
    while (repo->fillValueTextIndex(7) > 0) { }
    EXPECT_FALSE(repo->valueTextFillPending());
    QSqlQuery query(repo->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT (SELECT count(*) FROM item_value_grams WHERE item_value_grams MATCH "
                                          "'\"nee\" AND \"dle\"'), (SELECT count(*) FROM item_value_pairs WHERE "
                                          "item_value_pairs MATCH hex('ab')), (SELECT count(*) FROM sqlite_master "
                                          "WHERE name LIKE 'item_values_text%')")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 2);
    EXPECT_EQ(query.value(1).toInt(), 2);
    EXPECT_EQ(query.value(2).toInt(), 0);
}

namespace {

int valueRows(const ZItemRepository& repo)
{
    QSqlQuery query(repo.database());
    return query.exec(QStringLiteral("SELECT count(*) FROM item_datags")) && query.next() ? query.value(0).toInt() : 0;
}

void expectIntactTextIndexes(const ZItemRepository& repo)
{
    for (const char* table : {"item_value_grams", "item_value_pairs"}) {
        QSqlQuery check(repo.database());
        EXPECT_TRUE(
            check.exec(QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')").arg(QLatin1String(table))))
            << table << check.lastError().text().toStdString();
    }
}

// The fill runs on a thread of its own: turns the event loop until it has
// entered every row and, with `progress`, reported that it has.
bool fillEnds(const ZItemRepository& repo, const QList<std::pair<int, int>>* progress = nullptr)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (!repo.valueTextFillPending()
            && (!progress || (!progress->isEmpty() && progress->last().first == progress->last().second)))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

// Value rows of no item, so that the fill takes many steps; searches, which
// answer items, never show them.
void addFillerRows(ZItemRepository& repo, int rows)
{
    QSqlQuery query(repo.database());
    ASSERT_TRUE(
        query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO item_datags(item_key, datag_key, value) SELECT 1000000 + i, "
                                  "(SELECT min(datag_key) FROM datag_fields), 'zzfiller ' || i FROM n")
                       .arg(rows)))
        << query.lastError().text().toStdString();
}

qint64 fillMark(const ZItemRepository& repo)
{
    QSqlQuery query(repo.database());
    return query.exec(QStringLiteral("SELECT upto FROM value_text_fill")) && query.next() ? query.value(0).toLongLong()
                                                                                          : -1;
}

} // namespace

// After a rebuild the text indexes are filled in the background: whatever
// part of the rows they hold, every criteria kind finds the rows it found
// with them full, and writes made meanwhile are neither lost nor entered
// twice.
TEST_F(SearchTextIndex, EveryCriteriaKindFindsTheSameRowsWhileTheTextIndexesAreFilled)
{
    ASSERT_FALSE(repo->valueTextFillPending());
    repo->restartValueTextFill();
    ASSERT_TRUE(repo->valueTextFillPending());
    const int rows = valueRows(*repo);
    ASSERT_GT(rows, 4);
    for (const int filled : {0, 1, rows / 2, rows - 1, rows}) {
        SCOPED_TRACE(filled);
        repo->restartValueTextFill();
        int entered = 0;
        while (entered < filled)
            entered += repo->fillValueTextIndex(filled - entered);
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(find(c.groups, c.scoped), c.expected);
        }
    }
    EXPECT_EQ(repo->fillValueTextIndex(1), 0);
    EXPECT_FALSE(repo->valueTextFillPending());
    expectIntactTextIndexes(*repo);

    // Writes while the fill is half way: an item added (its rows above the
    // mark), and items edited whose rows were below it and above it.
    repo->restartValueTextFill();
    repo->fillValueTextIndex(rows / 2);
    ZItem added
        = titledItem(QStringLiteral("added"), QStringLiteral("Fresh Quokka"), D, {}, QImage(), QStringLiteral("added"));
    ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
    repo->upsertItem(&added);
    // The items of the first value row (in the indexes) and of the last
    // one before the added item (not yet).
    QStringList edited;
    {
        QSqlQuery query(repo->database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT filename FROM items JOIN item_datags d USING(item_key) WHERE "
                                              "filename != 'added' ORDER BY d.rowid")));
        while (query.next()) {
            if (edited.size() < 2)
                edited.append(query.value(0).toString());
            else
                edited.last() = query.value(0).toString();
        }
    }
    ASSERT_EQ(edited.size(), 2);
    ASSERT_NE(edited.first(), edited.last());
    for (const QString& name : edited) {
        ZItem item(name);
        item.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Stale Wombat ") + name});
        repo->upsertItem(&item);
    }
    const QVariantHash before = titles();
    const auto check = [&] {
        EXPECT_EQ(contains(QStringLiteral("quokka")), names({"added"}));
        EXPECT_EQ(contains(QStringLiteral("wombat")), QSet<QString>(edited.cbegin(), edited.cend()));
        for (const QString& name : edited) {
            const QString old = before.value(name).toString();
            if (old.size() >= 2 && !old.contains(QChar(0)))
                EXPECT_FALSE(contains(old).contains(name)) << name.toStdString();
        }
    };
    check();
    while (repo->fillValueTextIndex(3) > 0) { }
    check();
    expectIntactTextIndexes(*repo);
}

// A fill the program left half way goes on from its mark when the index is
// opened again, from the event loop, and searches meanwhile find what they
// find with the indexes full.
TEST_F(SearchTextIndex, AFillLeftHalfWayGoesOnWhenTheIndexIsOpenedAgain)
{
    repo->restartValueTextFill();
    const int rows = valueRows(*repo);
    repo->fillValueTextIndex(rows / 2);
    const auto mark = [this] {
        QSqlQuery query(repo->database());
        return query.exec(QStringLiteral("SELECT upto FROM value_text_fill")) && query.next()
            ? query.value(0).toLongLong()
            : -1;
    };
    const qint64 before = mark();
    ASSERT_GT(before, 0);
    {
        QSqlQuery query(repo->database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM item_datags WHERE rowid <= %1").arg(before)));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), rows / 2);
    }
    repo.reset();

    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    ASSERT_TRUE(repo->hasValueTextIndex());
    ASSERT_TRUE(repo->valueTextFillPending());
    EXPECT_EQ(mark(), before);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    QList<std::pair<int, int>> progress;
    QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress, [&progress](int done, int total) {
        progress.append({done, total});
    });
    ASSERT_TRUE(fillEnds(*repo, &progress));
    EXPECT_EQ(progress.last(), std::make_pair(rows, rows));
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    expectIntactTextIndexes(*repo);
}

// A "does not contain" walked in parts on several connections at once
// finds the rows the walk on the search's own connection finds, and a
// connection holding writes in a transaction, which the others would not
// see, walks the field itself.
TEST_F(SearchTextIndex, ADoesNotContainWalkedInPartsFindsWhatOneWalkFinds)
{
    const qint64 usual = ZSearchFieldScan::setScanFromRows(1);
    const QList<Group> lacking{titleGroup({}, QStringLiteral("Does not contain"), single(QStringLiteral("needle")))};
    const auto statement = [&] {
        return ZSearchExecutorBase::listStatement(
            ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(lacking), QString()))
            .text;
    };
    EXPECT_TRUE(statement().contains(QLatin1String("json_each"))) << statement().toStdString();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    {
        WriteBatch batch(repo->database());
        ZItem added = titledItem(
            QStringLiteral("added"), QStringLiteral("Fresh Quokka"), D, {}, QImage(), QStringLiteral("added"));
        ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
        repo->upsertItem(&added);
        EXPECT_FALSE(statement().contains(QLatin1String("json_each")));
        EXPECT_EQ(find(lacking), allBut({"hay", "caps"}) + names({"added"}));
    }
    EXPECT_TRUE(statement().contains(QLatin1String("json_each")));
    EXPECT_EQ(find(lacking), allBut({"hay", "caps"}) + names({"added"}));
    ZSearchFieldScan::setScanFromRows(usual);
    EXPECT_FALSE(statement().contains(QLatin1String("json_each")));
}

// A "does not contain" walked while the search is prepared and the
// statement that runs later read one state of the index: the walk's keys
// where nothing was committed between them, the field's values as the
// statement reads them where another connection committed, this one wrote,
// or the statement runs on another connection. The walk's keys are
// replaced by none to tell which side answered.
TEST_F(SearchTextIndex, AWalkedDoesNotContainAndItsStatementReadOneState)
{
    const qint64 usual = ZSearchFieldScan::setScanFromRows(1);
    const QList<Group> lacking{titleGroup({}, QStringLiteral("Does not contain"), single(QStringLiteral("needle")))};
    const auto prepared = [&] {
        return ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(lacking), QString());
    };
    const auto withoutWalkedKeys = [](PreparedSearch search) {
        for (QString& value : search.whereValues) {
            if (value.startsWith(QLatin1Char('[')))
                value = QStringLiteral("[]");
        }
        return search;
    };
    const auto hitsOn = [](const QSqlDatabase& db, const PreparedSearch& search) {
        QSqlQuery query(db);
        EXPECT_TRUE(ZSearchExecutorBase::execStatement(query, ZSearchExecutorBase::listStatement(search)))
            << query.lastError().text().toStdString();
        QSet<QString> found;
        while (query.next())
            found.insert(query.value(0).toString());
        return found;
    };
    const QString otherName = ZIndexTest::uniqueConnection();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(dbPath);
        ASSERT_TRUE(other.open());
        const auto retitle = [&](const char* name, const QString& title) {
            QSqlQuery edit(other);
            edit.prepare(QStringLiteral("UPDATE item_datags SET value = ? WHERE item_key = (SELECT item_key FROM "
                                        "items WHERE filename = ?) AND datag_key = (SELECT datag_key FROM "
                                        "datag_fields WHERE uid = ?)"));
            edit.addBindValue(title);
            edit.addBindValue(QString::fromLatin1(name));
            edit.addBindValue(TitleUuid);
            ASSERT_TRUE(edit.exec()) << edit.lastError().text().toStdString();
            ASSERT_EQ(edit.numRowsAffected(), 1);
        };

        // Nothing committed between: the walk's keys answer.
        PreparedSearch walked = prepared();
        ASSERT_TRUE(ZSearchExecutorBase::listStatement(walked).text.contains(QLatin1String("json_each")));
        EXPECT_EQ(hitsOn(repo->database(), walked), allBut({"hay", "caps"}));
        EXPECT_EQ(hitsOn(repo->database(), withoutWalkedKeys(walked)), QSet<QString>());

        // Another connection commits after the walk: the statement reads
        // the values of the state it sees, where "hay" lacks the text.
        walked = prepared();
        retitle("hay", QStringLiteral("Haystack Straw"));
        EXPECT_EQ(hitsOn(repo->database(), walked), allBut({"caps"}));
        EXPECT_EQ(hitsOn(repo->database(), withoutWalkedKeys(walked)), allBut({"caps"}));

        // This connection writes after the walk.
        walked = prepared();
        EXPECT_EQ(hitsOn(repo->database(), walked), allBut({"caps"}));
        ZItem added = titledItem(
            QStringLiteral("added"), QStringLiteral("Fresh Quokka"), D, {}, QImage(), QStringLiteral("added"));
        ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
        repo->upsertItem(&added);
        EXPECT_EQ(hitsOn(repo->database(), withoutWalkedKeys(walked)), allBut({"caps"}) + names({"added"}));

        // The statement on a connection other than the walk's, which
        // counts other commits: the values answer there.
        walked = prepared();
        EXPECT_EQ(hitsOn(other, withoutWalkedKeys(walked)), allBut({"caps"}) + names({"added"}));
        retitle("caps", QStringLiteral("no pin in caps"));
        EXPECT_EQ(hitsOn(repo->database(), walked), allBut({}) + names({"added"}));
        other.close();
    }
    QSqlDatabase::removeDatabase(otherName);
    ZSearchFieldScan::setScanFromRows(usual);
}

namespace {

// Delimited values whose entries hold a searched entry inside other
// entries, around spaces, in other case, twice, and empty entries: each
// meets a delimited search that must or must not find it. (Tabs and NUL
// are written below as another program would, past the item files.)
QVariantHash entryTitles()
{
    return {
        {QStringLiteral("inside"), QStringLiteral("pinch;spin;pins")},
        {QStringLiteral("listed"), QStringLiteral("needle;pin;x")},
        {QStringLiteral("alone"), QStringLiteral("pin")},
        {QStringLiteral("padded"), QStringLiteral(" pin ")},
        {QStringLiteral("upper"), QStringLiteral("PIN;Needle")},
        {QStringLiteral("twice"), QStringLiteral("pin; pin")},
        {QStringLiteral("twicex"), QStringLiteral("pin; pin;xy")},
        {QStringLiteral("trailing"), QStringLiteral("pin;")},
        {QStringLiteral("blank"), QStringLiteral("a; ;b")},
        {QStringLiteral("empties"), QStringLiteral(";;")},
        {QStringLiteral("plain"), QStringLiteral("needle")},
    };
}

struct EntryCase
{
    const char* what;
    const char* op;
    QString text;
    QSet<QString> expected;
};

// What splitting every value answered, spaces trimmed, case kept, entries
// counted as they stand.
QList<EntryCase> entryCases()
{
    return {
        {"an entry, not inside others", "Contains", QStringLiteral("pin"),
            names({"listed", "alone", "padded", "twice", "twicex", "trailing"})},
        {"an entry found by any listed", "Contains", QStringLiteral("spin;needle"),
            names({"inside", "listed", "plain"})},
        {"case is kept", "Contains", QStringLiteral("PIN"), names({"upper"})},
        {"the listed part is trimmed", "Contains", QStringLiteral("  pinch "), names({"inside"})},
        {"a last entry", "Contains", QStringLiteral("x"), names({"listed"})},
        {"every entry needed", "Equals", QStringLiteral("needle;pin"), names({"listed"})},
        {"entries counted as they stand", "Equals", QStringLiteral("pin"),
            names({"listed", "alone", "padded", "trailing"})},
        {"an entry twice, with and without a space", "Equals", QStringLiteral("pin;pin"), names({"twice", "twicex"})},
        {"an entry twice makes up the count where the value holds the other part as text", "Equals",
            QStringLiteral("pin;x"), names({"listed", "twicex"})},
        {"an empty part meets a blank entry", "Equals", QStringLiteral("a;"), names({"blank"})},
        {"an empty part alone", "Contains", QString(), names({"blank"})},
        {"no such entry", "Contains", QStringLiteral("pi"), {}},
        {"does not contain", "Does not contain", QStringLiteral("pin"),
            names({"inside", "upper", "blank", "empties", "plain"})},
    };
}

// The search fixture with delimited titles written by the other writer.
class DelimitedEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        writeDefinitions();
        const QVariantHash all = entryTitles();
        const QString written
            = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), all.keys(), all);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        QFile::remove(dbPath);
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(dbPath));
        repo->fullRebuild();
    }

    static QList<Group> groupOf(const EntryCase& c)
    {
        return {titleGroup({}, QString::fromLatin1(c.op), delimited(c.text))};
    }

    QSet<QString> find(const QList<Group>& groups) const { return foundNames(repo.get(), groups); }

    // The same search as it runs without the index's help: every value of
    // the field split into its entries.
    QSet<QString> split(const QList<Group>& groups) const
    {
        const PreparedSearch prepared = ZSearchExecutorBase().prepareSearch(settingsOf(groups), QString());
        QSqlQuery query(repo->database());
        EXPECT_TRUE(ZSearchExecutorBase::execStatement(query, ZSearchExecutorBase::listStatement(prepared)))
            << query.lastError().text().toStdString();
        QSet<QString> found;
        while (query.next())
            found.insert(query.value(0).toString());
        return found;
    }

    // Every case finds what splitting the values finds now.
    void expectAsSplit() const
    {
        for (const EntryCase& c : entryCases()) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(find(groupOf(c)), split(groupOf(c)));
        }
    }

    QString entryRows() const
    {
        return ZIndexTest::sqliteCli(dbPath,
            QStringLiteral("SELECT datag_key, entry, item_key, raw FROM item_value_entries ORDER BY 1, 2, 3, 4;\n"));
    }

    void setTitle(const QString& name, const QString& title)
    {
        ZItem item(name);
        item.datatagValues.insert(TitleUuid, QVariantList{title});
        repo->upsertItem(&item);
    }

    std::unique_ptr<ZItemRepository> repo;
    QString dbPath;
};

} // namespace

// The entry index answers every delimited criteria kind as splitting every
// value did, whatever part of the text indexes the background fill holds.
TEST_F(DelimitedEntries, FindTheEntriesSplittingTheValuesFound)
{
    ASSERT_TRUE(repo->hasValueTextIndex());
    const int rows = valueRows(*repo);
    for (const int filled : {-1, 0, rows / 2}) {
        SCOPED_TRACE(filled);
        if (filled >= 0) {
            repo->restartValueTextFill();
            int entered = 0;
            while (entered < filled)
                entered += repo->fillValueTextIndex(filled - entered);
        }
        for (const EntryCase& c : entryCases()) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(find(groupOf(c)), c.expected);
            EXPECT_EQ(split(groupOf(c)), c.expected);
        }
    }
    // One entry read from the index, not every value holding its text.
    QSqlQuery plan(repo->database());
    const SearchStatement statement = ZSearchExecutorBase::listStatement(
        ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(groupOf(entryCases().first())), QString()));
    ASSERT_TRUE(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.text));
    for (int i = 0; i < statement.values.size(); ++i)
        plan.bindValue(i, statement.values.at(i));
    ASSERT_TRUE(plan.exec());
    QStringList steps;
    while (plan.next())
        steps.append(plan.value(3).toString());
    const QString planned = steps.join(u'\n');
    EXPECT_TRUE(
        planned.contains(QLatin1String("SEARCH item_value_entries USING PRIMARY KEY (datag_key=? AND entry=?)")))
        << planned.toStdString();
    EXPECT_TRUE(planned.contains(QLatin1String("item_datags_by_field (datag_key=? AND value=?)")))
        << planned.toStdString();
    EXPECT_FALSE(planned.contains(QLatin1String("SCAN item_datags"))) << planned.toStdString();
}

// Edits, deletes, writes of another program (which may replace a row
// without its delete reaching the triggers), a reconcile and a rebuild: the
// entry index answers as the split does after each, and holds what it
// would hold made afresh from the rows.
TEST_F(DelimitedEntries, FollowTheValuesThroughEveryWrite)
{
    // An entry edited away, one added, and a value made one entry.
    setTitle(QStringLiteral("listed"), QStringLiteral("needle;x"));
    setTitle(QStringLiteral("inside"), QStringLiteral("pinch;pin"));
    setTitle(QStringLiteral("twice"), QStringLiteral("pin"));
    EXPECT_EQ(find(groupOf(entryCases().first())), names({"inside", "alone", "padded", "twice", "twicex", "trailing"}));
    expectAsSplit();

    // Deleted as unused.
    QFile::remove(ZIndexTest::itemPath(QStringLiteral("alone")));
    repo->removeUnusedItems({QStringLiteral("alone")});
    EXPECT_FALSE(find(groupOf(entryCases().first())).contains(QStringLiteral("alone")));
    expectAsSplit();

    const auto key = [this](const char* name) {
        QSqlQuery query(repo->database());
        query.prepare(QStringLiteral("SELECT item_key FROM items WHERE filename = ?"));
        query.addBindValue(QString::fromLatin1(name));
        return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("NULL");
    };
    // Another program's connection, without recursive triggers: a REPLACE
    // of a row, plain updates (to a tab before an entry, which is no space,
    // and to a NUL inside a value) and a delete.
    const QString other = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("INSERT OR REPLACE INTO item_datags(item_key, datag_key, value) SELECT item_key, datag_key, "
                       "'spin;x' FROM item_datags WHERE item_key = %1; UPDATE item_datags SET value = 'pinch' WHERE "
                       "item_key = %2; UPDATE item_datags SET value = 'x;' || char(9) || 'pin;y' WHERE item_key = %3; "
                       "UPDATE item_datags SET value = 'pin' || char(0) || 'q' WHERE item_key = %4; DELETE FROM "
                       "item_datags WHERE item_key = %5;")
            .arg(key("trailing"), key("upper"), key("listed"), key("plain"), key("padded")));
    ASSERT_FALSE(other.startsWith(QLatin1String("ERROR"))) << other.toStdString();
    QSet<QString> found = find(groupOf(entryCases().first()));
    found.remove(QStringLiteral("plain"));
    EXPECT_EQ(found, names({"inside", "twice", "twicex"}));
    expectAsSplit();
    const QString kept = entryRows();

    // Made afresh from the rows in the background: an index of the version
    // before it, whose text indexes stay as they are. Delimited searches
    // split the values until the entries are complete.
    repo.reset();
    const QString earlier = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("DROP TABLE item_value_entries; DROP TRIGGER item_value_entries_insert; DROP TRIGGER "
                       "item_value_entries_delete; DROP TRIGGER item_value_entries_update; PRAGMA user_version = 3;"));
    ASSERT_FALSE(earlier.startsWith(QLatin1String("ERROR"))) << earlier.toStdString();
    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    EXPECT_TRUE(repo->hasValueTextIndex());
    EXPECT_FALSE(repo->valueTextFillPending());
    EXPECT_FALSE(repo->valueEntriesComplete());
    const auto readsEntries = [this] {
        return ZSearchExecutorBase::listStatement(
            ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(groupOf(entryCases().first())), QString()))
            .text.contains(QLatin1String("item_value_entries"));
    };
    EXPECT_FALSE(readsEntries());
    expectAsSplit();
    for (int turn = 0; turn < 1000 && !repo->valueEntriesComplete(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(repo->valueEntriesComplete());
    EXPECT_TRUE(readsEntries());
    // The background's window of writes may still be open; another program
    // reads what it commits.
    EXPECT_TRUE(repo->commitForReaders());
    EXPECT_EQ(entryRows(), kept);
    EXPECT_EQ(ZIndexTest::sqliteCli(dbPath, QStringLiteral("PRAGMA user_version;\n")).trimmed(), QStringLiteral("5"));
    expectAsSplit();

    // Reconciled from the files, and rebuilt: as the files say again.
    {
        QFile file(ZIndexTest::itemPath(QStringLiteral("upper")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    repo->reconcile();
    EXPECT_TRUE(find({titleGroup({}, QStringLiteral("Contains"), delimited(QStringLiteral("PIN")))})
                    .contains(QStringLiteral("upper")));
    expectAsSplit();
    repo->fullRebuild();
    while (repo->fillValueTextIndex(1000) > 0) { }
    expectAsSplit();
    EXPECT_EQ(
        ZIndexTest::sqliteCli(dbPath, QStringLiteral("PRAGMA integrity_check;\n")).trimmed(), QStringLiteral("ok"));
}

// A reconcile that brings in many items on an index whose text indexes are
// full leaves their values to the background fill, as a rebuild does:
// searches find the new texts while the pass has left them out of the text
// indexes and after the fill has entered them, and an item changed in the
// same pass no longer answers to its old text.
TEST_F(SearchTextIndex, ManyItemsBroughtInByAReconcileAreFoundBeforeAndAfterTheirBackgroundFill)
{
    ASSERT_FALSE(repo->valueTextFillPending());
    constexpr int Arrived = 40;
    QStringList arrived;
    QVariantHash arrivedTitles;
    for (int i = 0; i < Arrived; ++i) {
        const QString name = QStringLiteral("arrived%1").arg(i, 2, 10, QLatin1Char('0'));
        arrived.append(name);
        arrivedTitles.insert(name, QStringLiteral("Quokka crossing %1").arg(i));
    }
    arrived.append(QStringLiteral("hay"));
    arrivedTitles.insert(QStringLiteral("hay"), QStringLiteral("Haystack Pin"));
    const QString written
        = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), arrived, arrivedTitles);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    {
        QFile file(ZIndexTest::itemPath(QStringLiteral("hay")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    const QSet<QString> quokkas(arrived.cbegin(), arrived.cend() - 1);
    const auto inTrigramIndex = [this](const char* match) {
        QSqlQuery query(repo->database());
        return query.exec(QStringLiteral("SELECT count(*) FROM item_value_grams WHERE item_value_grams MATCH '%1'")
                              .arg(QLatin1String(match)))
                && query.next()
            ? query.value(0).toInt()
            : -1;
    };

    bool finished = false;
    QObject::connect(repo.get(), &ZItemRepository::passFinished, [&finished] { finished = true; });
    QList<std::pair<int, int>> progress;
    QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress, [&progress](int done, int total) {
        progress.append({done, total});
    });
    ASSERT_TRUE(repo->startReconcile());
    for (int turn = 0; turn < 1000 && !finished; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(finished);
    EXPECT_EQ(repo->passItemsDone(), Arrived + 1);

    ASSERT_TRUE(repo->valueTextFillPending()) << "the new values wait for the fill";
    EXPECT_EQ(inTrigramIndex("\"quo\" AND \"kka\""), 0);
    EXPECT_EQ(contains(QStringLiteral("quokka")), quokkas);
    EXPECT_EQ(contains(QStringLiteral("crossing 3")),
        names({"arrived03", "arrived30", "arrived31", "arrived32", "arrived33", "arrived34", "arrived35", "arrived36",
            "arrived37", "arrived38", "arrived39"}));
    EXPECT_EQ(contains(QStringLiteral("tack pin")), names({"hay"}));
    EXPECT_EQ(contains(QStringLiteral("needle")), names({"caps"}));

    ASSERT_TRUE(fillEnds(*repo, &progress));
    EXPECT_EQ(progress.last().first, valueRows(*repo));
    EXPECT_EQ(inTrigramIndex("\"quo\" AND \"kka\""), Arrived);
    EXPECT_EQ(contains(QStringLiteral("quokka")), quokkas);
    EXPECT_EQ(contains(QStringLiteral("tack pin")), names({"hay"}));
    EXPECT_EQ(contains(QStringLiteral("needle")), names({"caps"}));
    expectIntactTextIndexes(*repo);
}

// Whoever hears that a pass has finished may open an event loop of its own
// at once (a "Refresh Complete" message): the fill runs in it, rather than
// waiting for it to close.
TEST_F(SearchTextIndex, TheFillRunsInAnEventLoopOpenedWhenThePassEnds)
{
    repo->restartValueTextFill();
    ASSERT_TRUE(repo->valueTextFillPending());
    bool finished = false;
    bool filledMeanwhile = false;
    QObject::connect(repo.get(), &ZItemRepository::passFinished, [&] {
        filledMeanwhile = fillEnds(*repo);
        finished = true;
    });
    ASSERT_TRUE(repo->startReconcile());
    for (int turn = 0; turn < 1000 && !finished; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(filledMeanwhile);
    expectIntactTextIndexes(*repo);
}

// The fill writes on a thread and a connection of its own while the window
// writes on its own: edits saved between its steps, to rows it has entered
// and to rows it has not reached, all go in (none refused for the file
// being held), are found by their new texts only, and the fill neither
// enters them twice nor puts the old texts back.
TEST_F(SearchTextIndex, EditsSavedWhileTheFillRunsOnItsThreadAreFoundAndNotUndoneByIt)
{
    ZItemRepository::setSliceBudgetMs(0);
    ZItemRepository::setFillWindowMs(0);
    addFillerRows(*repo, 20000);
    repo->restartValueTextFill();
    const QVariantHash before = titles();
    QStringList items = before.keys();
    items.sort();
    QStringList edited;
    int reports = 0;
    QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress, [&](int done, int total) {
        ++reports;
        if (done >= total || edited.size() == items.size())
            return;
        // One item a report, the first while the mark is still below its
        // rows, the later ones once it has passed them.
        const QString name = items.at(edited.size());
        ZItem item(name);
        item.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Stale Wombat ") + name});
        repo->upsertItem(&item);
        edited.append(name);
    });
    ZItem added
        = titledItem(QStringLiteral("added"), QStringLiteral("Fresh Quokka"), D, {}, QImage(), QStringLiteral("added"));
    ASSERT_TRUE(added.saveToDir(libraryFolder(QStringLiteral("itm"))));
    // The end of a pass starts the fill; the item is written beside it.
    bool finished = false;
    QObject::connect(repo.get(), &ZItemRepository::passFinished, [&finished] { finished = true; });
    ASSERT_TRUE(repo->startReconcile());
    for (int turn = 0; turn < 1000 && !finished; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(finished);
    QCoreApplication::processEvents();
    repo->upsertItem(&added);
    ASSERT_TRUE(fillEnds(*repo));
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    ZItemRepository::setFillWindowMs(ZItemRepository::DefaultFillWindowMs);
    ASSERT_GE(reports, 3) << "the fill ended before the edits could be made beside it";
    ASSERT_GE(edited.size(), 2);
    {
        QSqlQuery stored(repo->database());
        ASSERT_TRUE(stored.exec(QStringLiteral("SELECT count(*) FROM item_datags WHERE value LIKE 'Stale Wombat %'")));
        ASSERT_TRUE(stored.next());
        EXPECT_EQ(stored.value(0).toInt(), edited.size()) << "every edit is in the file";
    }
    EXPECT_EQ(contains(QStringLiteral("quokka")), names({"added"}));
    EXPECT_EQ(contains(QStringLiteral("wombat")), QSet<QString>(edited.cbegin(), edited.cend()));
    for (const QString& name : edited) {
        const QString old = before.value(name).toString();
        if (old.size() >= 3 && !old.contains(QChar(0)))
            EXPECT_FALSE(contains(old).contains(name)) << name.toStdString();
    }
    // Each row once in each index, none left out.
    for (const char* table : {"item_value_grams", "item_value_pairs"}) {
        QSqlQuery count(repo->database());
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), valueRows(*repo)) << table;
    }
    expectIntactTextIndexes(*repo);
}

// The program quitting (its index closed) while the fill's thread is half
// way leaves a sound file with the rows so far entered and the mark after
// them; opened again, the fill goes on from there, and searches meanwhile
// and afterwards find what they find with the indexes full.
TEST_F(SearchTextIndex, AFillStoppedHalfWayOnItsThreadGoesOnWhenTheIndexIsOpenedAgain)
{
    ZItemRepository::setSliceBudgetMs(0);
    ZItemRepository::setFillWindowMs(0);
    addFillerRows(*repo, 20000);
    repo->restartValueTextFill();
    bool reported = false;
    QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress,
        [&](int done, int total) { reported = reported || done < total; });
    ASSERT_TRUE(repo->startReconcile());
    const QDeadlineTimer deadline(30000);
    while (!reported && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(reported);
    repo.reset();
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    ZItemRepository::setFillWindowMs(ZItemRepository::DefaultFillWindowMs);

    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    ASSERT_TRUE(repo->valueTextFillPending());
    const qint64 mark = fillMark(*repo);
    EXPECT_GT(mark, 0);
    {
        // The mark stands for what the indexes hold: the rows at or below
        // it, each once.
        QSqlQuery count(repo->database());
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT (SELECT count(*) FROM item_datags WHERE rowid <= %1), (SELECT "
                                              "count(*) FROM item_value_grams)")
                                   .arg(mark)));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), count.value(1).toInt());
        EXPECT_LT(count.value(0).toInt(), valueRows(*repo));
    }
    expectIntactTextIndexes(*repo);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    QList<std::pair<int, int>> progress;
    QObject::connect(repo.get(), &ZItemRepository::valueTextFillProgress, [&progress](int done, int total) {
        progress.append({done, total});
    });
    ASSERT_TRUE(fillEnds(*repo, &progress));
    EXPECT_EQ(progress.last().first, valueRows(*repo));
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.groups, c.scoped), c.expected);
    }
    expectIntactTextIndexes(*repo);
}
