#pragma once

#include <QByteArray>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <array>

struct ZIndexItemRow;
struct sqlite3;
struct sqlite3_stmt;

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
//
// The statements are SQLite's own, bound on the connection's handle: a pass
// writes a dozen values or more for each of thousands of items, and Qt's
// binding (a placeholder name made for every value, a variant and an error
// object for every statement run) took a tenth of its thread's time.
class ZIndexRowWriter
{
public:
    explicit ZIndexRowWriter(const QSqlDatabase& db);
    ~ZIndexRowWriter();
    ZIndexRowWriter(const ZIndexRowWriter&) = delete;
    ZIndexRowWriter& operator=(const ZIndexRowWriter&) = delete;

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

    sqlite3_stmt* prepare(const char* text);
    // Runs a statement without a result row to its end, made ready for the
    // next run whatever happened; false (and a warning naming `what`) when
    // it failed.
    bool run(sqlite3_stmt* statement, const char* what, const QString& about = QString());
    void bindText(sqlite3_stmt* statement, int index, const QString& text);
    void bindBlob(sqlite3_stmt* statement, int index, const QByteArray& bytes);

    QSqlDatabase m_db;
    sqlite3* m_handle = nullptr;
    // The UTF-8 of the texts bound, by their place in the statement (no
    // statement has more than seven).
    std::array<QByteArray, 8> m_bound;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_touch = nullptr;
    sqlite3_stmt* m_key = nullptr;
    sqlite3_stmt* m_glance = nullptr;
    sqlite3_stmt* m_hold = nullptr;
    sqlite3_stmt* m_clearOld = nullptr;
    sqlite3_stmt* m_move = nullptr;
    sqlite3_stmt* m_clearHeld = nullptr;
    QSet<qint64> m_heldItems;
    bool m_ready = false;
};
