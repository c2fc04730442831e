#pragma once

#include <QString>

#include <optional>

class ZItemRepository;

// "Does not contain" of a field, which no index narrows down: every value
// of the field is tested. On a large index the field's values are cut into
// parts in the index's order and each part is walked on a read connection
// of its own thread at once, so the walk takes a fraction of its time.
namespace ZSearchFieldScan {

// What a walk found and the state of the index it read: the keys of the
// items as a JSON array in key order, with the count of other connections'
// commits (PRAGMA data_version) and of this connection's own changes
// (total_changes()) the walking connection had seen. A statement on that
// connection that sees the same two numbers reads the state the walk read.
struct Walked
{
    QString keys;
    qint64 commitsSeen = 0;
    qint64 ownChanges = 0;
};

// The keys of the items with a value of the field that is NOT LIKE the
// pattern (escaped with '\'): the items `item_key IN (SELECT item_key FROM
// item_datags WHERE datag_key = <field> AND value NOT LIKE <pattern> ESCAPE
// '\')` finds. Nothing where the index is small, held in a transaction of
// its connection (which other connections would not see), a part failed or
// another connection committed while the parts were read: the caller then
// runs that test itself.
std::optional<Walked> itemsLacking(ZItemRepository& repository, const QString& fieldUuid, const QString& pattern);

// Ends the walk's threads once their parts are done, each closing its read
// connection on its own thread; the next walk opens them again.
void closeReaders();

// From how many value rows in the index the parts are walked at once; the
// number it replaces.
qint64 setScanFromRows(qint64 rows);

} // namespace ZSearchFieldScan
