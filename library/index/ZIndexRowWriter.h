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
// time, the terms of a whole batch go out as one segment. A pass of many
// items (a rebuild, a reconcile of many) leaves its rows to the background
// fill of the text indexes, and the triggers leave them out.
//
// Until `flush`, an item's row is in `items` and its values are not in
// `item_datags`: whoever reads values must flush first. Every write ends
// in a flush except those of a pass, which flushes before the event loop
// gets a turn and at the end of each step.
class ZIndexRowWriter
{
public:
    explicit ZIndexRowWriter(const QSqlDatabase& db);

    // Writes the item's row now and its value rows at the next flush (now
    // when `hold` is false or enough items are waiting).
    void write(const ZIndexItemRow& row, bool hold);
    // Moves every value row held back into item_datags, replacing the rows
    // those items had.
    void flush();
    bool holdsValues() const { return !m_heldItems.isEmpty(); }
    // Whether every statement was prepared: one prepared before its table
    // was there never runs, so such a writer is made again.
    bool isReady() const { return m_ready; }

private:
    static constexpr int MaxHeldItems = 256;

    QSqlDatabase m_db;
    QSqlQuery m_upsert;
    QSqlQuery m_touch;
    QSqlQuery m_key;
    QSqlQuery m_glance;
    QSqlQuery m_hold;
    QSqlQuery m_clearOld;
    QSqlQuery m_move;
    QSqlQuery m_clearHeld;
    QSet<qint64> m_heldItems;
    bool m_ready = false;
};
