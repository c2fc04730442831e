/*
 * Checks the SQLite index behind ZItemRepository: the exact text of its schema, the upgrade of
 * older databases, the sharing of one named connection, the pictures it stores and the behaviour
 * of write batches. The fixture gives each test a scratch path and a connection name, and
 * openIndex hands out repositories on that name, so two that live at once share one connection.
 * Several tests close a repository by ending a block and then look at the file through the sqlite3
 * tool or a new open. The order of destruction is therefore part of what they test.
 */
#include "ZItemRepository.h"
#include "tst_index_disk_recorder.h"
#include "tst_index_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <memory>

using ZIndexTest::LogRecorder;

namespace {

// The texts must match letter for letter, because SQLite keeps the wording of a CREATE TABLE from
// the table name on in sqlite_master. The order matters too: it is the order in which the tables
// are made, and ExistingTablesAreNeverAlteredAndOnlyMissingOnesMade picks entries by position,
// with items at 0 and environment_items at 5.
const QStringList& createTexts()
{
    static const QStringList texts{
        QStringLiteral("CREATE TABLE items(item_key INTEGER PRIMARY KEY, filename VARCHAR NOT NULL UNIQUE, "
                       "datag_filename VARCHAR NOT NULL, label VARCHAR, image BLOB, target_type VARCHAR, target "
                       "VARCHAR, template_ref VARCHAR DEFAULT '', last_modified INTEGER DEFAULT 0)"),
        QStringLiteral("CREATE TABLE item_datags(item_key INTEGER, datag_key INTEGER, value VARCHAR, decoration BLOB, "
                       "UNIQUE(item_key, datag_key))"),
        QStringLiteral("CREATE TABLE datag_fields(datag_key INTEGER PRIMARY KEY, uid VARCHAR NOT NULL UNIQUE, field "
                       "VARCHAR, decoration BLOB, treetype INTEGER, valuetype VARCHAR, numlines VARCHAR)"),
        QStringLiteral("CREATE TABLE hierarchy_values(hierarchy_key INTEGER PRIMARY KEY, uid VARCHAR NOT NULL UNIQUE, "
                       "value VARCHAR, decoration BLOB, treetype INTEGER)"),
        QStringLiteral("CREATE TABLE environment_names(env_key INTEGER PRIMARY KEY, env_name VARCHAR NOT NULL UNIQUE, "
                       "last_modified INTEGER DEFAULT 0)"),
        QStringLiteral("CREATE TABLE environment_items(env_key INTEGER NOT NULL, item_key INTEGER NOT NULL, "
                       "UNIQUE(env_key, item_key))"),
    };
    return texts;
}

class IndexSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file does not exist yet, so a test may fill it through prepareDatabase before the
        // first open. Qt's connection names are shared by the whole process, hence a fresh one for
        // each test.
        dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        connection = ZIndexTest::uniqueConnection();
    }

    // The caller owns the repository. A failed open is recorded but does not stop the test, and
    // the repository is returned all the same. Calling this again while an earlier result lives
    // joins the open connection instead of making a new one.
    std::unique_ptr<ZItemRepository> openIndex(const QString& path)
    {
        auto repo = std::make_unique<ZItemRepository>(connection);
        EXPECT_TRUE(repo->open(path));
        return repo;
    }

    // Runs statements on a connection of the test's own, outside the index.
    void prepareDatabase(const QStringList& statements)
    {
        {
            // The inner block makes the database handle and the queries go before removeDatabase
            // runs; Qt warns that the connection is still in use if any of them is left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prep"));
            db.setDatabaseName(dbPath);
            ASSERT_TRUE(db.open());
            for (const QString& sql : statements) {
                QSqlQuery query(db);
                ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << query.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prep"));
    }

    // Returns the CREATE texts in rowid order, which here is the order of creation, so callers can
    // compare whole lists. In LIKE a bare underscore matches any character, hence the escapes:
    // value\_% drops value_lacking and its kin, while item\_value\_% drops item_value_grams but
    // leaves item_datags.
    QStringList tableSql(const QSqlDatabase& db)
    {
        QStringList sql;
        QSqlQuery query(db);
        // The text indexes of value texts and their own tables, the glance
        // of each item, the marks of the background fills and the lists of
        // values lacking common texts are no part of the six; the test of
        // the schema as the CLI shows it names them.
        query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                  "'item\\_value\\_%' ESCAPE '\\' AND name NOT LIKE 'value\\_%' ESCAPE '\\' "
                                  "AND name != 'item_glance' ORDER BY rowid"));
        while (query.next())
            sql.append(query.value(0).toString());
        return sql;
    }

    QString dbPath;
    // Name in Qt's connection registry, not a path; tests ask QSqlDatabase::contains about it to
    // learn whether the connection still exists.
    QString connection;
};

// One flat, opaque colour, so that a single pixel tells which source picture a stored one came
// from.
QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Bytes that cannot be read give a null image, whose size is 0 by 0 and so fails the caller's size
// check.
QImage decodePng(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

} // namespace

TEST_F(IndexSchema, NewDatabaseHoldsExactlyTheSixTables)
{
    auto repo = openIndex(dbPath);
    // Comparing whole lists catches a missing table, an extra one, a changed column and a changed
    // order alike.
    EXPECT_EQ(tableSql(repo->database()), createTexts());
}

TEST_F(IndexSchema, Sqlite3ToolFindsTheDatabaseSoundAndTheLookUpsIndexed)
{
    // A database as the program leaves it after indexing a small library.
    ZIndexTest::clearLibrary();
    const QString title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
    ZIndexTest::writeDefinition(QStringLiteral("books.dtg"), {ZIndexTest::Field(title, QStringLiteral("Title"))});
    ZIndexTest::saveItem(
        QStringLiteral("dune"), QStringLiteral("Dune"), QString(), {{title, QVariantList{QStringLiteral("Dune")}}});
    ZIndexTest::writeEnv(QStringLiteral("Shelf"), {QStringLiteral("dune")});
    {
        // The block ends the repository, and with it the connection, before the sqlite3 tool opens
        // the same file.
        auto repo = openIndex(dbPath);
        repo->fullRebuild();
    }
    EXPECT_EQ(
        ZIndexTest::sqliteCli(dbPath, QStringLiteral("PRAGMA integrity_check;\n")).trimmed(), QStringLiteral("ok"));
    // The tool separates columns with a bar. The one line expected shows that the item, its value
    // and the field are tied together by their keys, and that the join yields no second row.
    EXPECT_EQ(ZIndexTest::sqliteCli(dbPath,
                  QStringLiteral("SELECT items.filename, item_datags.value, datag_fields.field "
                                 "FROM items JOIN item_datags USING(item_key) JOIN "
                                 "datag_fields USING(datag_key);\n"))
                  .trimmed(),
        QStringLiteral("dune|Dune|Title"));

    // Built in the order in which .schema prints the objects, since the final comparison is by
    // position. A new table, index or trigger needs its line at the matching place here.
    QStringList expected;
    for (const QString& text : createTexts())
        expected.append(text + QLatin1Char(';'));
    // Beside the six tables, the one index that searches by field use,
    // made with them; a small library's rebuild keeps it row by row.
    expected.append(QStringLiteral("CREATE INDEX item_datags_by_field ON item_datags(datag_key, value, item_key);"));
    // Where the background fill of the text indexes stands (no row: done).
    expected.append(QStringLiteral("CREATE TABLE value_text_fill(id INTEGER PRIMARY KEY CHECK(id = 1), upto INTEGER "
                                   "NOT NULL);"));
    // And that of the entry index's, for an index made before it.
    expected.append(QStringLiteral("CREATE TABLE value_entries_fill(id INTEGER PRIMARY KEY CHECK(id = 1), upto "
                                   "INTEGER NOT NULL);"));
    // And the two text indexes of value texts that substring searches read,
    // with their own tables, then the triggers that keep them in step.
    for (const char* table : {"item_value_grams", "item_value_pairs"}) {
        const QString name = QString::fromLatin1(table);
        // The two text indexes differ in the column name and the tokenizer. For item_value_grams
        // the first line becomes fts5(value, content='', tokenize='trigram', detail=none); for
        // item_value_pairs it is fts5(pairs, content='', detail=none).
        const bool grams = name.endsWith(QLatin1String("grams"));
        // The first line has no semicolon because the tool puts a comment with the table's columns
        // after a virtual table and ends the statement there. It also adds IF NOT EXISTS to tables
        // whose names are quoted, as FTS5's own tables are. With content='' FTS5 keeps no copy of
        // the texts, so no _content table is listed.
        expected += QStringList{QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='', %3detail=none)")
                                    .arg(name, grams ? QStringLiteral("value") : QStringLiteral("pairs"),
                                        grams ? QStringLiteral("tokenize='trigram', ") : QString()),
            QStringLiteral("/* %1(%2) */;").arg(name, grams ? QStringLiteral("value") : QStringLiteral("pairs")),
            QStringLiteral("CREATE TABLE IF NOT EXISTS '%1_data'(id INTEGER PRIMARY KEY, block BLOB);").arg(name),
            QStringLiteral("CREATE TABLE IF NOT EXISTS '%1_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT "
                           "ROWID;")
                .arg(name),
            QStringLiteral("CREATE TABLE IF NOT EXISTS '%1_docsize'(id INTEGER PRIMARY KEY, sz BLOB);").arg(name),
            QStringLiteral("CREATE TABLE IF NOT EXISTS '%1_config'(k PRIMARY KEY, v) WITHOUT ROWID;").arg(name)};
    }
    // One entry per line of output: a statement stored with a line break in it would give more
    // entries than expected and fail the comparison.
    const QStringList schema = ZIndexTest::sqliteCli(dbPath, QStringLiteral(".schema\n")).trimmed().split(u'\n');
    // The triggers enter a row only once the background fill has passed it.
    const QString filled = QStringLiteral("coalesce((SELECT upto FROM value_text_fill), 9223372036854775807)");
    // With upto at 500, a new row with rowid 501 is left for the fill to reach. With no row in
    // value_text_fill, coalesce gives the largest 64-bit integer, so the condition holds for every
    // rowid.
    expected.append(
        QStringLiteral("CREATE TRIGGER item_value_grams_insert AFTER INSERT ON item_datags WHEN new.rowid <= %1 BEGIN")
            .arg(filled));
    // The same bound, tested on the old row: one the fill has not reached was never entered, so
    // there is nothing to take out.
    expected.append(
        QStringLiteral("CREATE TRIGGER item_value_grams_delete AFTER DELETE ON item_datags WHEN old.rowid <= %1 BEGIN")
            .arg(filled));
    expected.append(QStringLiteral("CREATE TRIGGER item_value_grams_update AFTER UPDATE ON item_datags BEGIN"));
    // The index of delimited entries that delimited searches read, and the
    // triggers that keep it in step.
    expected.append(QStringLiteral("CREATE TABLE item_value_entries(datag_key INTEGER NOT NULL, entry TEXT NOT NULL, "
                                   "item_key INTEGER NOT NULL, raw TEXT NOT NULL, PRIMARY KEY(datag_key, entry, "
                                   "item_key, raw)) WITHOUT ROWID;"));
    // The primary key of item_value_entries starts with the field, so finding the entries of one
    // item needs this second order. The EXISTS test in the insert trigger below asks by just these
    // two columns.
    expected.append(
        QStringLiteral("CREATE INDEX item_value_entries_by_item ON item_value_entries(item_key, datag_key);"));
    // A written row has work for them only where its value has entries or
    // its item's field had some.
    expected.append(QStringLiteral(
        "CREATE TRIGGER item_value_entries_insert AFTER INSERT ON item_datags WHEN (new.value IS NOT NULL AND NOT "
        "(typeof(new.value) = 'text' AND instr(new.value, ';') = 0 AND trim(new.value) = new.value AND "
        "instr(new.value, char(0)) = 0)) OR EXISTS (SELECT 1 FROM item_value_entries WHERE item_key = new.item_key "
        "AND datag_key = new.datag_key) BEGIN"));
    // Deleting has no condition, unlike inserting. There a value such as 'Dune', with no
    // semicolon, outer space or NUL character, starts the trigger only if the item already has
    // entries for that field, while 'Dune;Arrakis' always starts it.
    expected.append(QStringLiteral("CREATE TRIGGER item_value_entries_delete AFTER DELETE ON item_datags BEGIN"));
    // UPDATE OF fires only for statements that set one of the named columns, so writing a row's
    // decoration alone costs nothing here.
    expected.append(QStringLiteral(
        "CREATE TRIGGER item_value_entries_update AFTER UPDATE OF item_key, datag_key, value ON item_datags BEGIN"));
    // The texts most values of a field hold, each with its list of the
    // items whose value lacks it, and the triggers that keep them.
    expected.append(QStringLiteral("CREATE TABLE value_lack_texts(text_key INTEGER PRIMARY KEY, datag_key INTEGER NOT "
                                   "NULL, term TEXT NOT NULL, pattern TEXT NOT NULL, upto INTEGER, UNIQUE(datag_key, "
                                   "pattern));"));
    // The key admits an item once per text, and WITHOUT ROWID stores the rows in key order, so the
    // list of one text lies together.
    expected.append(QStringLiteral("CREATE TABLE value_lacking(text_key INTEGER NOT NULL, item_key INTEGER NOT NULL, "
                                   "PRIMARY KEY(text_key, item_key)) WITHOUT ROWID;"));
    expected.append(QStringLiteral("CREATE TRIGGER value_lacking_insert AFTER INSERT ON item_datags WHEN EXISTS "
                                   "(SELECT 1 FROM value_lack_texts WHERE datag_key = new.datag_key) BEGIN"));
    expected.append(QStringLiteral("CREATE TRIGGER value_lacking_delete AFTER DELETE ON item_datags BEGIN"));
    expected.append(QStringLiteral(
        "CREATE TRIGGER value_lacking_update AFTER UPDATE OF item_key, datag_key, value ON item_datags BEGIN"));
    // Then what choosing among the items reads of each, leaving with its row.
    expected.append(QStringLiteral("CREATE TABLE item_glance(item_key INTEGER PRIMARY KEY, settled_time INTEGER NOT "
                                   "NULL, custom_icon INTEGER NOT NULL);"));
    expected.append(QStringLiteral("CREATE TRIGGER item_glance_delete AFTER DELETE ON items BEGIN"));
    // A copy is shortened, because the full trigger text in schema is searched again further down.
    QStringList shown = schema;
    for (QString& line : shown) {
        // Keeps a trigger's text up to and including BEGIN; the 6 is the length of " BEGIN" with
        // its space. The bodies are thus left out of the comparison, while name, event and WHEN
        // condition stay in it.
        if (line.startsWith(QLatin1String("CREATE TRIGGER")))
            line = line.left(line.indexOf(QLatin1String(" BEGIN")) + 6);
    }
    EXPECT_EQ(shown, expected);
    // A value row's key in both indexes puts its field above its own rowid.
    const auto update = std::find_if(schema.cbegin(), schema.cend(),
        [](const QString& line) { return line.startsWith(QLatin1String("CREATE TRIGGER item_value_grams_update")); });
    // The search result is dereferenced next, so a missing trigger has to end the test here.
    ASSERT_NE(update, schema.cend());
    // The factor is 2 to the power of 40. Field 3 and rowid 7 give 3298534883335, so the rows of
    // one field form an unbroken range of keys as long as rowids stay below the factor. A NULL
    // field counts as 0.
    EXPECT_TRUE(update->contains(QLatin1String("(coalesce(new.datag_key, 0) * 1099511627776 + new.rowid)")));

    // A statement paired with the piece of the query plan that must appear for it.
    struct LookUp
    {
        const char* sql;
        const char* index;
    };
    // The sqlite_autoindex names are those SQLite gives to the indexes behind UNIQUE constraints,
    // numbered within each table. Dropping a UNIQUE from a table text, or putting another one
    // before it, would break these look-ups.
    const LookUp lookUps[] = {
        {"SELECT item_key FROM items WHERE filename=?", "sqlite_autoindex_items_1 (filename=?)"},
        {"SELECT datag_key FROM datag_fields WHERE uid=?", "sqlite_autoindex_datag_fields_1 (uid=?)"},
        {"SELECT env_key FROM environment_names WHERE env_name = ?",
            "sqlite_autoindex_environment_names_1 (env_name=?)"},
        {"DELETE FROM item_datags WHERE item_key = ?", "sqlite_autoindex_item_datags_1 (item_key=?)"},
        {"DELETE FROM environment_items WHERE env_key=?", "sqlite_autoindex_environment_items_1 (env_key=?)"},
        {"SELECT environment_names.env_name FROM environment_names INNER JOIN environment_items ON "
         "environment_names.env_key = environment_items.env_key INNER JOIN items ON environment_items.item_key = "
         "items.item_key WHERE items.filename = ?",
            "sqlite_autoindex_items_1 (filename=?)"},
    };
    for (const LookUp& lookUp : lookUps) {
        // EXPLAIN QUERY PLAN prepares a statement without running it, so the DELETEs remove
        // nothing and the parameters can stay unbound.
        const QString plan = ZIndexTest::sqliteCli(
            dbPath, QStringLiteral("EXPLAIN QUERY PLAN %1;\n").arg(QString::fromLatin1(lookUp.sql)));
        EXPECT_TRUE(plan.contains(QString::fromLatin1(lookUp.index))) << lookUp.sql << "\n" << plan.toStdString();
        // SCAN means a walk through the whole table. The join has to start from the one item
        // named, not from every item.
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN items"))) << lookUp.sql << "\n" << plan.toStdString();
    }
}

TEST_F(IndexSchema, TwoIndexObjectsShareOneConnectionUntilTheLastIsGone)
{
    auto first = openIndex(dbPath);
    const QString otherPath = ZTest::scratchDir(QStringLiteral("other")) + QStringLiteral("/zm_db");
    auto second = openIndex(otherPath);
    EXPECT_FALSE(QFileInfo::exists(otherPath)) << "the second open must ignore its path";
    // The handle from the second repository leads to the first one's file, which shows that the
    // connection itself is shared.
    EXPECT_EQ(second->database().databaseName(), dbPath);

    // The repository that opened the connection goes first, so the test shows that its life hangs
    // on the last holder and not on the opener.
    first.reset();
    ASSERT_TRUE(QSqlDatabase::contains(connection));
    QSqlQuery query(second->database());
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM items")));
    // Lets go of the statement and its hold on the connection, which Qt would otherwise report as
    // still in use when the last repository removes it.
    query = QSqlQuery();

    second.reset();
    EXPECT_FALSE(QSqlDatabase::contains(connection));
}

TEST_F(IndexSchema, SecondOpenOfAnOpenConnectionLogsNothing)
{
    auto first = openIndex(dbPath);
    // Recording starts after the first open, whose own messages do not count here.
    LogRecorder log;
    auto second = openIndex(dbPath);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(IndexSchema, UnopenableFileFailsOnceLeavesNoConnectionAndCountsNoUse)
{
    const QString bad = ZTest::scratchDir(QStringLiteral("bad")) + QStringLiteral("/missing/folder/zm_db");
    LogRecorder log;
    // Made by hand because openIndex expects success, and because the spy has to be attached
    // before open is called.
    auto repo = std::make_unique<ZItemRepository>(connection);
    QSignalSpy errors(repo.get(), &ZItemRepository::errorOccurred);
    EXPECT_FALSE(repo->open(bad));
    // The count is asserted since the next check reads the first signal's argument.
    ASSERT_EQ(errors.count(), 1);
    // What happened, to which file, and what the user can do.
    EXPECT_EQ(errors.at(0).at(0).toString(),
        QStringLiteral("The item index %1 could not be opened (unable to open database file Error opening database). "
                       "Searching and the index stay unavailable: check that the folder %2 exists and that you may "
                       "write to it, then start Zelmor again.")
            .arg(bad, QFileInfo(bad).absolutePath()));
    EXPECT_FALSE(QSqlDatabase::contains(connection));
    ASSERT_EQ(log.starting(QStringLiteral("Failed to open database:")).size(), 1);
    EXPECT_TRUE(log.starting(QStringLiteral("Failed to open database:")).first().contains(bad));

    // A later holder of the name is not disturbed by the failed one's end.
    auto good = openIndex(dbPath);
    // The failed repository has to outlive the second open for this to prove anything: had it
    // counted itself as a holder of the name, its end would now upset the count or remove the
    // connection.
    repo.reset();
    EXPECT_TRUE(QSqlDatabase::contains(connection));
}

TEST_F(IndexSchema, OldDatabaseGainsItsMissingColumnsOnceAndKeepsItsRows)
{
    // An older layout: items lacks template_ref and last_modified, environment_names lacks
    // last_modified, and four tables are absent. One row in each table shows what happens to
    // existing data.
    prepareDatabase({
        QStringLiteral("CREATE TABLE items(item_key INTEGER PRIMARY KEY, filename VARCHAR NOT NULL UNIQUE, "
                       "datag_filename VARCHAR NOT NULL, label VARCHAR, image BLOB, target_type VARCHAR, target "
                       "VARCHAR)"),
        QStringLiteral("CREATE TABLE environment_names(env_key INTEGER PRIMARY KEY, env_name VARCHAR NOT NULL UNIQUE)"),
        QStringLiteral("INSERT INTO items(filename, datag_filename, label) VALUES('old', 'books', 'Old')"),
        QStringLiteral("INSERT INTO environment_names(env_name) VALUES('Trip')"),
    });
    {
        LogRecorder log;
        auto repo = openIndex(dbPath);
        // The full list is compared, so the order of the steps counts as well: both columns of
        // items first, then that of environment_names.
        EXPECT_EQ(log.starting(QStringLiteral("migrateSchema:")),
            QStringList({QStringLiteral("migrateSchema: added last_modified column to items table"),
                QStringLiteral("migrateSchema: added template_ref column to items table"),
                QStringLiteral("migrateSchema: added last_modified column to environment_names table")}));
        QSqlQuery query(repo->database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT last_modified, template_ref, label FROM items")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 0);
        EXPECT_EQ(query.value(1).toString(), QString());
        // A NULL read as text also equals QString(), so only this check tells that the old row
        // received a value.
        EXPECT_FALSE(query.value(1).isNull());
        EXPECT_EQ(query.value(2).toString(), QStringLiteral("Old"));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT last_modified FROM environment_names")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 0);
        // The tables that were missing are made.
        const QStringList tables = repo->database().tables();
        for (const char* name : {"item_datags", "datag_fields", "hierarchy_values", "environment_items"})
            EXPECT_TRUE(tables.contains(QString::fromLatin1(name))) << name;
    }
    LogRecorder again;
    // The repository above ended with its block, so this is a real second open of the file. Had it
    // still been alive, this call would merely have joined its connection and shown nothing about
    // the upgrade.
    auto repo = openIndex(dbPath);
    EXPECT_TRUE(again.starting(QStringLiteral("migrateSchema:")).isEmpty());
}

TEST_F(IndexSchema, ExistingTablesAreNeverAlteredAndOnlyMissingOnesMade)
{
    // items in capitals counts as present; only environment_items is missing.
    const QString oddItems = QStringLiteral(
        "CREATE TABLE ITEMS(item_key INTEGER PRIMARY KEY, filename VARCHAR NOT NULL UNIQUE, datag_filename VARCHAR NOT "
        "NULL, label VARCHAR, image BLOB, target_type VARCHAR, target VARCHAR, template_ref VARCHAR DEFAULT '', "
        "last_modified INTEGER DEFAULT 0, extra INTEGER)");
    QStringList statements{oddItems};
    // Entries 1 to 4 are made beforehand, which leaves entry 5, environment_items, for the index
    // to add.
    for (int i = 1; i < 5; ++i)
        statements.append(createTexts().at(i));
    prepareDatabase(statements);

    auto repo = openIndex(dbPath);
    QStringList expected{oddItems};
    // Now entries 1 to 5. The added table comes last because tableSql lists by rowid, and the odd
    // items text must come back unchanged, extra column included.
    for (int i = 1; i < 6; ++i)
        expected.append(createTexts().at(i));
    EXPECT_EQ(tableSql(repo->database()), expected);
}

TEST_F(IndexSchema, EnvironmentKeyIsEmptyForUntitledAndForUnknownEnvironments)
{
    auto repo = openIndex(dbPath);
    QSqlQuery query(repo->database());
    // The table is empty, so SQLite numbers the rows 1 and 2 in the order given; the 2 expected
    // below is the key of Trip.2024.
    ASSERT_TRUE(
        query.exec(QStringLiteral("INSERT INTO environment_names(env_name) VALUES('Untitled'), ('Trip.2024')")));
    // Empty although the table does hold a row of that name: the name itself is refused, not
    // merely missing.
    EXPECT_EQ(repo->envKey(QStringLiteral("/x/env/Untitled.env")), QString());
    EXPECT_EQ(repo->envKey(QStringLiteral("/x/env/Unknown.env")), QString());
    // Only the last suffix is cut off. Cutting at the first dot would look for Trip and find
    // nothing.
    EXPECT_EQ(repo->envKey(QStringLiteral("/x/env/Trip.2024.env")), QStringLiteral("2"));
}

struct BlobCase
{
    const char* what;
    QList<QSize> sizes; // full-size, then the sized picture
    QSize stored; // invalid: no bytes
    // Names the colour expected in the middle: red for the full-size picture, blue for the sized
    // one. Not read when no bytes are expected.
    bool fromFullSize;
};

class PictureBlob : public ::testing::TestWithParam<BlobCase>
{
};

TEST_P(PictureBlob, KeepsTheSizedPictureWhenItFitsElseScalesTheFullSizeOne)
{
    const BlobCase& c = GetParam();
    QList<QVariant> pictures;
    for (int i = 0; i < c.sizes.size(); ++i) {
        // The first picture is red and the rest blue, so the colour gives away the source even
        // where both would scale to the same size.
        const QImage image = filled(c.sizes[i].width(), c.sizes[i].height(), i == 0 ? Qt::red : Qt::blue);
        // Rows hand pixmaps; records read on workers hand images: both count.
        pictures.append(i == 0 ? QVariant(QPixmap::fromImage(image)) : QVariant(image));
    }
    // Never opened: turning pictures into bytes needs no database.
    ZItemRepository repo;
    const QByteArray bytes = repo.pixmapToBlob(pictures);
    // A default QSize is invalid, which is how a case says that nothing may be stored; there is
    // then no image to decode.
    if (!c.stored.isValid()) {
        EXPECT_TRUE(bytes.isEmpty()) << c.what;
        return;
    }
    ASSERT_TRUE(bytes.startsWith("\x89PNG")) << c.what;
    const QImage image = decodePng(bytes);
    EXPECT_EQ(image.size(), c.stored) << c.what;
    // PNG loses nothing, so the colour can be compared exactly.
    EXPECT_EQ(
        QColor(image.pixel(image.width() / 2, image.height() / 2)), c.fromFullSize ? QColor(Qt::red) : QColor(Qt::blue))
        << c.what;
}

// The limit of 150 includes 150 itself: 150 by 90 is kept as it is. At 300 by 200 the sized
// picture is passed over and the 600 by 400 one shrinks to 150 by 100; upright, 400 by 800 becomes
// 75 by 150, so the longer side sets the scale. A lone full-size picture yields no bytes.
INSTANTIATE_TEST_SUITE_P(Cases, PictureBlob,
    ::testing::Values(BlobCase{"empty list", {}, QSize(), false},
        BlobCase{"one picture only", {QSize(40, 40)}, QSize(), false},
        BlobCase{"sized fits", {QSize(1200, 800), QSize(100, 60)}, QSize(100, 60), false},
        BlobCase{"sized exactly 150", {QSize(1200, 800), QSize(150, 90)}, QSize(150, 90), false},
        BlobCase{"sized too large", {QSize(600, 400), QSize(300, 200)}, QSize(150, 100), true},
        BlobCase{"tall sized too large", {QSize(400, 800), QSize(200, 400)}, QSize(75, 150), true}));

TEST(PictureBlobNull, NullSizedPictureGivesNoBytes)
{
    ZItemRepository repo;
    // The full-size picture is usable here, yet it must not stand in for a null sized one; it is
    // used only when a sized picture exists and is too large.
    EXPECT_TRUE(repo.pixmapToBlob({QVariant(filled(500, 500, Qt::red)), QVariant(QPixmap())}).isEmpty());
}

TEST_F(IndexSchema, NestedBatchJoinsTheOuterTransaction)
{
    auto repo = openIndex(dbPath);
    QSqlDatabase db = repo->database();
    {
        WriteBatch outer(db);
        EXPECT_TRUE(outer.began());
        {
            WriteBatch inner(db);
            // A transaction is already running, so the inner batch owns none and its end must
            // leave the commit or rollback to the outer one.
            EXPECT_FALSE(inner.began());
            // Written while the inner batch lives: if that batch committed at its end, the
            // rollback below would come too late and the count would be 1.
            QSqlQuery(db).exec(QStringLiteral("INSERT INTO items(filename, datag_filename) VALUES('a', '')"));
        }
        outer.rollback();
    }
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 0) << "the inner batch must not have committed on its own";
}

TEST_F(IndexSchema, FailedCommitRollsTheBatchBackAndWarns)
{
    // Every file opened from here goes through the recorder, which makes
    // the commit's write to the log fail (a full disk, say).
    ZIndexTest::DiskRecorder disk;
    auto repo = openIndex(dbPath);
    {
        LogRecorder log;
        // Switched on after the open, so that setting up the tables can still write, and off again
        // before the result is read.
        ZIndexTest::DiskRecorder::failLogWrites(true);
        {
            // Nothing calls commit: the batch commits when its block ends, which is why the block
            // closes while writes still fail.
            WriteBatch batch(repo->database());
            ASSERT_TRUE(batch.began());
            QSqlQuery insert(repo->database());
            // The insert succeeds even now, as SQLite holds the changed pages in memory until the
            // commit writes them out.
            EXPECT_TRUE(insert.exec(QStringLiteral("INSERT INTO items(filename, datag_filename) VALUES('a', '')")));
        }
        ZIndexTest::DiskRecorder::failLogWrites(false);
        EXPECT_EQ(log.starting(QStringLiteral("WriteBatch: commit failed, rolling back:")).size(), 1);
    }
    QSqlQuery query(repo->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && query.next());
    // Zero shows that the row is gone from this same connection too, not just absent from the
    // file.
    EXPECT_EQ(query.value(0).toInt(), 0);
}
