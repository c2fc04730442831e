#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

struct ZIndexItemRow;

// Writes item rows to the index with statements prepared once per
// connection, and holds each item's value rows back in a table of the
// connection's own until `flush`, which moves them in one statement.
//
// The value table's triggers keep the text indexes in step, and SQLite
// opens a savepoint around every statement that fires triggers; the text
// indexes write their pending terms out to a new segment at each savepoint.
// Written one statement per value, a pass of thousands of items made as
// many tiny segments and merged them over and over; moved a batch at a
// time, the terms of a whole batch go out as one segment.
//
// A large batch is moved with the triggers set aside for the moment: the
// writer fills the text indexes itself, the trigram index from the moved
// rows in one statement and the pair index with the words worked out on the
// threads that read the item files (the SQL that works them out cost more
// than everything else the index writes); the triggers are made again
// before the flush returns, inside the same transaction, so nothing else
// ever sees the table without them. While the text indexes are filled in
// the background (after a rebuild, and after a reconcile of many items,
// which leaves its rows to the fill too), the moved rows are the fill's to
// enter and the triggers leave them out.
//
// Until `flush`, an item's row is in `items` and its values are not in
// `item_datags`: whoever reads values must flush first. Every write ends
// in a flush except those of a pass, which flushes before the event loop
// gets a turn and at the end of each step.
class ZIndexRowWriter
{
public:
    // The statements that keep the text indexes, as the index makes them.
    struct TextIndexSql
    {
        QStringList triggerNames;
        QStringList triggerCreates;
        // Take the rows of the items held out of each index, as the delete
        // trigger does.
        QString removeOldGrams;
        QString removeOldPairs;
        // Enter the rows whose rowid is above the last placeholder; the
        // pair index's words come from the held row whose rowid is the
        // moved row's less the first placeholder, or from the SQL where
        // the held row does not know them.
        QString addGrams;
        QString addPairs;
    };
    static const TextIndexSql& textIndexSql();

    explicit ZIndexRowWriter(const QSqlDatabase& db);

    // Writes the item's row now and its value rows at the next flush (now
    // when `hold` is false or enough items are waiting). `textIndexed`:
    // the text indexes and their triggers are there.
    void write(const ZIndexItemRow& row, bool hold, bool textIndexed);
    // Moves every value row held back into item_datags, replacing the rows
    // those items had.
    void flush(bool textIndexed);
    bool holdsValues() const { return !m_heldItems.isEmpty(); }
    // Whether every statement was prepared: one prepared before its table
    // was there never runs, so such a writer is made again.
    bool isReady() const { return m_ready; }

private:
    static constexpr int MaxHeldItems = 256;
    // Below this many items the triggers fill the text indexes: setting
    // them aside costs more than they would.
    static constexpr int MinItemsWithoutTriggers = 32;

    bool moveWithoutTriggers();
    // While the text indexes are filled in the background, moved rows
    // above the fill's mark wait for it: the triggers leave them out, and
    // a batch is moved with them.
    bool fillUnderWay();

    QSqlDatabase m_db;
    QSqlQuery m_upsert;
    QSqlQuery m_touch;
    QSqlQuery m_key;
    QSqlQuery m_glance;
    QSqlQuery m_hold;
    QSqlQuery m_clearOld;
    QSqlQuery m_move;
    QSqlQuery m_clearHeld;
    QSqlQuery m_filling;
    QSet<qint64> m_heldItems;
    bool m_ready = false;
};
