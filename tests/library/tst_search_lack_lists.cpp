// A "does not contain" of a text most of a field's values hold reads the
// index's list of the items lacking it: it finds exactly what the walk of
// every value of the field finds, over items of another writer, whatever
// case, non-ASCII look-alikes, NUL or empty values they hold, and the lists
// follow every write, another program's included.
#include "ZItemRepository.h"
#include "ZSearchExecutorBase.h"
#include "ZTypedItems.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

using namespace ZSearchTest;

namespace {

const QString D = QStringLiteral("standard");
constexpr int Common = 100;

// Titles: most hold "the" in some case; the others lack it in ways LIKE
// must see as it sees them: an accented or full-width letter, a NUL before
// it, spaces between, empty. Descriptions: most hold "ski"; the others hold
// letters that fold to it in full Unicode case folding but not in LIKE's
// (the long s, the Kelvin sign, the dotted capital I).
QVariantHash titles()
{
    QVariantHash out;
    const QStringList forms{QStringLiteral("The %1"), QStringLiteral("THE %1"), QStringLiteral("%1 of the dunes"),
        QStringLiteral("Other %1"), QStringLiteral("tHe%1")};
    for (int i = 0; i < Common; ++i)
        out.insert(QStringLiteral("c%1").arg(i), forms.at(i % forms.size()).arg(i * 7));
    out.insert(QStringLiteral("plain"), QStringLiteral("A quokka"));
    out.insert(QStringLiteral("accent"), QStringLiteral("Thé café"));
    out.insert(QStringLiteral("wide"), QStringLiteral("\uFF34he wide"));
    out.insert(QStringLiteral("zero"), QString::fromUtf8("th\0e", 4));
    out.insert(QStringLiteral("spaced"), QStringLiteral("t h e"));
    out.insert(QStringLiteral("empty"), QString());
    return out;
}

QVariantHash descriptions()
{
    QVariantHash out;
    for (int i = 0; i < Common; ++i)
        out.insert(QStringLiteral("c%1").arg(i), QVariantHash{{DescriptionUuid, QStringLiteral("%1ski%1").arg(i)}});
    const QList<std::pair<const char*, QString>> odd{{"plain", QStringLiteral("SKI")},
        {"accent", QStringLiteral("\u017Fki")}, {"wide", QStringLiteral("s\u212Ai")},
        {"zero", QStringLiteral("sk\u0130")}, {"spaced", QStringLiteral("s k i")}, {"empty", QString()}};
    for (const auto& [name, text] : odd)
        out.insert(QString::fromLatin1(name), QVariantHash{{DescriptionUuid, text}});
    return out;
}

Group group(const QString& combiner, const QString& op, const QString& field, const QString& text)
{
    return Group{combiner, op, D, {{field, single(text)}}, {field}};
}

Group lacking(const QString& field, const QString& text, const QString& combiner = QString())
{
    return group(combiner, QStringLiteral("Does not contain"), field, text);
}

class SearchLackLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIndexTest::clearLibrary();
        ZItem::clearItemStore();
        writeDefinitions();
        const QVariantHash all = titles();
        const QString written = TypedItems::writeWithPyQt6(
            libraryFolder(QStringLiteral("itm")).absolutePath(), all.keys(), all, descriptions());
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        // Items without a title, and one of another definition whose title
        // lacks the text: neither is a hit.
        for (const char* name : {"untitled", "untitled2"}) {
            ZItem item;
            item.filename = QString::fromLatin1(name);
            item.label = item.filename;
            item.targetType = QStringLiteral("file");
            item.datatagFilename = D;
            item.datatagValues.insert(DescriptionUuid, QVariantList{QStringLiteral("ski")});
            ASSERT_TRUE(item.saveToDir(libraryFolder(QStringLiteral("itm"))));
        }
        ZItem film;
        film.filename = QStringLiteral("film");
        film.label = film.filename;
        film.targetType = QStringLiteral("file");
        film.datatagFilename = QStringLiteral("films");
        film.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("A film")});
        ASSERT_TRUE(film.saveToDir(libraryFolder(QStringLiteral("itm"))));
        dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
        QFile::remove(dbPath);
        repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
        ASSERT_TRUE(repo->open(dbPath));
        repo->fullRebuild();
    }

    QSet<QString> find(const QList<Group>& groups) const { return foundNames(repo.get(), groups); }

    // The same search with every list set aside, as one still being made:
    // each value of the field is walked.
    QSet<QString> walked(const QList<Group>& groups) const
    {
        exec(QStringLiteral("UPDATE value_lack_texts SET upto = -1 WHERE upto IS NULL"));
        const QSet<QString> found = find(groups);
        exec(QStringLiteral("UPDATE value_lack_texts SET upto = NULL WHERE upto = -1"));
        return found;
    }

    bool readsList(const QList<Group>& groups) const
    {
        return ZSearchExecutorBase::listStatement(
            ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(groups), QString()))
            .text.contains(QLatin1String("value_lacking"));
    }

    void exec(const QString& text) const
    {
        QSqlQuery query(repo->database());
        EXPECT_TRUE(query.exec(text)) << text.toStdString() << query.lastError().text().toStdString();
    }

    // Both common texts are listed, and each search of them, in any case,
    // alone or with other groups, finds what the walk finds.
    void expectListedAsWalked() const
    {
        const Group theTitle = lacking(TitleUuid, QStringLiteral("the"));
        const Group skiDescription = lacking(DescriptionUuid, QStringLiteral("ski"));
        const QList<std::pair<const char*, QList<Group>>> searches{
            {"the", {theTitle}},
            {"THE", {lacking(TitleUuid, QStringLiteral("THE"))}},
            {"tHe", {lacking(TitleUuid, QStringLiteral("tHe"))}},
            {"ski", {skiDescription}},
            {"Ski", {lacking(DescriptionUuid, QStringLiteral("Ski"))}},
            // Each item the group before finds is asked of the list.
            {"AND after a contains",
                {group({}, QStringLiteral("Contains"), DescriptionUuid, QStringLiteral("k")),
                    lacking(TitleUuid, QStringLiteral("the"), QStringLiteral("AND"))}},
            {"OR after a contains",
                {group({}, QStringLiteral("Contains"), TitleUuid, QStringLiteral("quokka")),
                    lacking(DescriptionUuid, QStringLiteral("ski"), QStringLiteral("OR"))}},
            {"AND of two lists", {theTitle, lacking(DescriptionUuid, QStringLiteral("ski"), QStringLiteral("AND"))}},
        };
        for (const auto& [what, groups] : searches) {
            SCOPED_TRACE(what);
            EXPECT_TRUE(readsList(groups));
            EXPECT_EQ(find(groups), walked(groups));
        }
    }

    std::unique_ptr<ZItemRepository> repo;
    QString dbPath;
};

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* name : list)
        out.insert(QString::fromUtf8(name));
    return out;
}

} // namespace

TEST_F(SearchLackLists, ACommonTextIsReadFromItsListAndFindsWhatTheWalkFinds)
{
    // What LIKE answers, spelled out once: ASCII folds, nothing else does,
    // and a NUL ends the value.
    // (An empty value may be kept as no value, which is no hit.)
    EXPECT_EQ(find({lacking(TitleUuid, QStringLiteral("the"))}) - names({"empty"}),
        names({"plain", "accent", "wide", "zero", "spaced"}));
    EXPECT_EQ(find({lacking(DescriptionUuid, QStringLiteral("ski"))}) - names({"empty"}),
        names({"accent", "wide", "zero", "spaced"}));
    expectListedAsWalked();
    // A text the field's values do not mostly hold is walked as before.
    const QList<Group> rare{lacking(TitleUuid, QStringLiteral("quokka"))};
    EXPECT_FALSE(readsList(rare));
    EXPECT_EQ(find(rare).size(), Common + 5);
}

// A search prepared while a list was complete and run after the list was
// begun anew (its rows gone, its mark at the start, as a list being made
// again stands): the statement finds what the values answer, alone or
// asked of each item another group found, and never the part of the list
// made so far.
TEST_F(SearchLackLists, AListBegunAnewAfterTheSearchWasPreparedIsNotRead)
{
    const QList<std::pair<const char*, QList<Group>>> searches{
        {"alone", {lacking(TitleUuid, QStringLiteral("the"))}},
        {"AND after a contains",
            {group({}, QStringLiteral("Contains"), DescriptionUuid, QStringLiteral("k")),
                lacking(TitleUuid, QStringLiteral("the"), QStringLiteral("AND"))}},
    };
    for (const auto& [what, groups] : searches) {
        SCOPED_TRACE(what);
        const QSet<QString> expected = find(groups);
        ASSERT_FALSE(expected.isEmpty());
        const PreparedSearch prepared = ZSearchExecutorBase(repo.get()).prepareSearch(settingsOf(groups), QString());
        const SearchStatement statement = ZSearchExecutorBase::listStatement(prepared);
        ASSERT_TRUE(statement.text.contains(QLatin1String("value_lacking")));
        exec(QStringLiteral("UPDATE value_lack_texts SET upto = 0 WHERE upto IS NULL"));
        exec(QStringLiteral("CREATE TEMP TABLE kept AS SELECT * FROM value_lacking"));
        exec(QStringLiteral("DELETE FROM value_lacking"));
        QSqlQuery query(repo->database());
        ASSERT_TRUE(ZSearchExecutorBase::execStatement(query, statement)) << query.lastError().text().toStdString();
        QSet<QString> found;
        while (query.next())
            found.insert(query.value(0).toString());
        query.finish();
        EXPECT_EQ(found, expected);
        exec(QStringLiteral("INSERT INTO value_lacking SELECT * FROM kept"));
        exec(QStringLiteral("DROP TABLE kept"));
        exec(QStringLiteral("UPDATE value_lack_texts SET upto = NULL WHERE upto = 0"));
    }
}

TEST_F(SearchLackLists, TheListsFollowEveryWrite)
{
    ASSERT_TRUE(readsList({lacking(TitleUuid, QStringLiteral("the"))}));
    const QString itm = libraryFolder(QStringLiteral("itm")).absolutePath();

    // Edited by the program: one item comes to lack the text, one to hold it.
    ZItem edited(QStringLiteral("c0"));
    edited.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Now without")});
    repo->upsertItem(&edited);
    ZItem mended(QStringLiteral("plain"));
    mended.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("A quokka at the zoo")});
    repo->upsertItem(&mended);
    EXPECT_TRUE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("c0")));
    EXPECT_FALSE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("plain")));
    expectListedAsWalked();

    // Deleted as unused.
    QFile::remove(ZIndexTest::itemPath(QStringLiteral("c0")));
    repo->removeUnusedItems({QStringLiteral("c0")});
    EXPECT_FALSE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("c0")));
    expectListedAsWalked();

    // Another program's REPLACE on its own connection, which registers no
    // function of ours and runs without recursive triggers.
    repo.reset();
    const QString other = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("REPLACE INTO item_datags(item_key, datag_key, value) SELECT i.item_key, f.datag_key, "
                       "CASE i.filename WHEN 'c1' THEN 'Replaced' ELSE 'Replaced, the end' END FROM items i, "
                       "datag_fields f WHERE i.filename IN ('c1', 'spaced') AND f.uid = '%1'; "
                       "UPDATE item_datags SET value = 'Updated, the end' WHERE item_key = (SELECT item_key FROM "
                       "items WHERE filename = 'accent') AND datag_key = (SELECT datag_key FROM datag_fields WHERE "
                       "uid = '%1'); DELETE FROM item_datags WHERE item_key = (SELECT item_key FROM items WHERE "
                       "filename = 'wide') AND datag_key = (SELECT datag_key FROM datag_fields WHERE uid = '%1');")
            .arg(TitleUuid));
    ASSERT_FALSE(other.startsWith(QLatin1String("ERROR"))) << other.toStdString();
    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    const QSet<QString> afterOther = find({lacking(TitleUuid, QStringLiteral("the"))});
    EXPECT_TRUE(afterOther.contains(QStringLiteral("c1")));
    EXPECT_FALSE(afterOther.contains(QStringLiteral("spaced")));
    EXPECT_FALSE(afterOther.contains(QStringLiteral("accent")));
    EXPECT_FALSE(afterOther.contains(QStringLiteral("wide")));
    expectListedAsWalked();

    // A file another program rewrote, reconciled.
    const QString written = TypedItems::writeWithPyQt6(itm, {QStringLiteral("c2")},
        {{QStringLiteral("c2"), QStringLiteral("Lacking it now")}},
        {{QStringLiteral("c2"), QVariantHash{{DescriptionUuid, QStringLiteral("none")}}}});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    {
        QFile file(ZIndexTest::itemPath(QStringLiteral("c2")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    repo->reconcile();
    EXPECT_TRUE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("c2")));
    EXPECT_TRUE(find({lacking(DescriptionUuid, QStringLiteral("ski"))}).contains(QStringLiteral("c2")));
    expectListedAsWalked();

    // A rebuild: the values of the files again, the lists with them.
    repo->fullRebuild();
    EXPECT_FALSE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("c1")));
    EXPECT_TRUE(find({lacking(TitleUuid, QStringLiteral("the"))}).contains(QStringLiteral("wide")));
    expectListedAsWalked();
}

// An index of the version before the lists gets them empty: searches walk
// the field meanwhile, its entry index is kept as it is, and the lists are
// chosen and filled from the event loop, with writes made meanwhile kept.
TEST_F(SearchLackLists, AnIndexOfTheVersionBeforeGetsItsListsInTheBackground)
{
    repo.reset();
    const QString earlier = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("DROP TRIGGER value_lacking_insert; DROP TRIGGER value_lacking_delete; DROP TRIGGER "
                       "value_lacking_update; DROP TABLE value_lacking; DROP TABLE value_lack_texts; "
                       "INSERT INTO item_value_entries(datag_key, entry, item_key, raw) VALUES(-1, 'kept', -1, ''); "
                       "PRAGMA user_version = 4;"));
    ASSERT_FALSE(earlier.startsWith(QLatin1String("ERROR"))) << earlier.toStdString();
    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    ASSERT_TRUE(repo->hasValueTextIndex());
    QSqlQuery query(repo->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT (SELECT count(*) FROM item_value_entries WHERE entry = 'kept'), "
                                          "(SELECT count(*) FROM value_lack_texts)")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
    EXPECT_EQ(query.value(1).toInt(), 0);
    query.finish();
    exec(QStringLiteral("DELETE FROM item_value_entries WHERE entry = 'kept'"));

    const QList<Group> the{lacking(TitleUuid, QStringLiteral("the"))};
    const QSet<QString> before = find(the);
    EXPECT_FALSE(readsList(the));
    EXPECT_EQ(before - names({"empty"}), names({"plain", "accent", "wide", "zero", "spaced"}));

    // One step a turn: once a text is chosen, and before its list is
    // filled, a write lands, which the list keeps.
    ZItemRepository::setSliceBudgetMs(0);
    const auto unfilled = [this] {
        QSqlQuery count(repo->database());
        return count.exec(QStringLiteral("SELECT count(*) FROM value_lack_texts WHERE upto IS NOT NULL"))
            && count.next() && count.value(0).toInt() > 0;
    };
    bool wrote = false;
    for (int turn = 0; turn < 1000 && !repo->valueLackList(TitleUuid, QStringLiteral("%the%")); ++turn) {
        QCoreApplication::processEvents();
        if (!wrote && unfilled()) {
            EXPECT_FALSE(readsList(the));
            ZItem edited(QStringLiteral("c3"));
            edited.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Written meanwhile")});
            repo->upsertItem(&edited);
            wrote = true;
        }
    }
    ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    EXPECT_TRUE(wrote);
    ASSERT_TRUE(repo->valueLackList(TitleUuid, QStringLiteral("%THE%")));
    EXPECT_EQ(find(the), before + names({"c3"}));
    expectListedAsWalked();
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 5);
}

// The lists made in the background commit as they go; past the log's
// limit each commit waits for the checkpoints' copy, which a reader holding
// its snapshot keeps from finishing. The window's thread is woken by the
// rounds' ends or the wait's bound, once each, never by looking again and
// again, and the lists are made to their end all the same.
TEST_F(SearchLackLists, ListsWaitingForTheLogsCopyAreWokenByTheRoundsAndStillComplete)
{
    repo.reset();
    const QString earlier = ZIndexTest::sqliteCli(dbPath,
        QStringLiteral("DROP TRIGGER value_lacking_insert; DROP TRIGGER value_lacking_delete; DROP TRIGGER "
                       "value_lacking_update; DROP TABLE value_lacking; DROP TABLE value_lack_texts; "
                       "PRAGMA user_version = 4;"));
    ASSERT_FALSE(earlier.startsWith(QLatin1String("ERROR"))) << earlier.toStdString();
    ZItemRepository::setLogLimitBytes(1);
    ZItemRepository::setFillWindowMs(0);
    ZItemRepository::setSliceBudgetMs(0);
    const auto restore = qScopeGuard([] {
        ZItemRepository::setLogLimitBytes(ZItemRepository::DefaultLogLimitBytes);
        ZItemRepository::setFillWindowMs(ZItemRepository::DefaultFillWindowMs);
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    });
    const int wakesBefore = ZItemRepository::logWaitWakeUps();
    const int waitsBefore = ZItemRepository::logWaitsBegun();
    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    ASSERT_TRUE(repo->open(dbPath));
    // Its snapshot taken once the file has its log, before the lists' work
    // (from the event loop) writes any of it.
    ZIndexTest::HeldSnapshot held(dbPath);
    ASSERT_TRUE(held.holds());
    const int roundsBefore = repo->checkpointRoundsEnded();
    const auto listed = [this] {
        return repo->valueLackList(TitleUuid, QStringLiteral("%the%"))
            && repo->valueLackList(DescriptionUuid, QStringLiteral("%ski%"));
    };
    for (const QDeadlineTimer deadline(60000); !listed() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int wakes = ZItemRepository::logWaitWakeUps() - wakesBefore;
    const int waits = ZItemRepository::logWaitsBegun() - waitsBefore;
    const int rounds = repo->checkpointRoundsEnded() - roundsBefore;
    ASSERT_TRUE(held.holds()) << "the reader let its snapshot go";
    held.release();

    ASSERT_TRUE(listed()) << "the lists were not made";
    ASSERT_GE(waits, 1) << "the lists never waited for the log";
    EXPECT_LE(wakes, rounds + waits) << waits << " waits over " << rounds << " rounds";
    expectListedAsWalked();
}

// A listed text that most values no longer hold is dropped with its list
// when the texts are chosen again; the search walks it, as right as before.
TEST_F(SearchLackLists, ATextNoLongerCommonIsDropped)
{
    const QList<Group> the{lacking(TitleUuid, QStringLiteral("the"))};
    ASSERT_TRUE(readsList(the));
    exec(QStringLiteral("UPDATE item_datags SET value = 'gone ' || rowid WHERE datag_key = (SELECT datag_key FROM "
                        "datag_fields WHERE uid = '%1') AND rowid % 3 != 0")
             .arg(TitleUuid));
    const QSet<QString> listed = find(the);
    repo->finishValueLackLists();
    EXPECT_FALSE(readsList(the));
    EXPECT_EQ(find(the), listed);
    QSqlQuery query(repo->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM value_lacking WHERE text_key NOT IN (SELECT text_key "
                                          "FROM value_lack_texts)")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 0);
}
