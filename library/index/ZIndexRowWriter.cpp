#include "ZIndexRowWriter.h"

#include "ZIndexItemRows.h"
#include "ZLogging.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

ZIndexRowWriter::ZIndexRowWriter(const QSqlDatabase& db)
    : m_db(db)
    , m_handle(handleOf(db))
{
    if (!m_handle)
        return;
    // In the connection's temporary database: nothing of it is in the
    // index file, and it goes with the connection.
    sqlite3_exec(m_handle,
        "CREATE TEMP TABLE IF NOT EXISTS held_item_values(item_key INTEGER, field_uid TEXT, value TEXT, decoration "
        "BLOB)",
        nullptr, nullptr, nullptr);
    m_upsert = prepare(
        "INSERT INTO items (filename, datag_filename, label, image, target_type, target, template_ref) VALUES (?, ?, "
        "?, ?, ?, ?, ?) ON CONFLICT (filename) DO UPDATE SET datag_filename = excluded.datag_filename, label = "
        "excluded.label, image = excluded.image, target_type = excluded.target_type, target = excluded.target, "
        "template_ref = excluded.template_ref");
    m_touch = prepare("UPDATE items SET last_modified = ? WHERE filename = ?");
    m_key = prepare("SELECT item_key FROM items WHERE filename = ?");
    m_glance = prepare("INSERT OR REPLACE INTO item_glance(item_key, settled_time, custom_icon) VALUES (?, ?, ?)");
    m_hold = prepare("INSERT INTO temp.held_item_values(item_key, field_uid, value, decoration) VALUES(?, ?, ?, ?)");
    // An item's value rows are written afresh each time: a value the item
    // has lost must not keep it findable, and rows of fields the index does
    // not know (their key is NULL, which the UNIQUE constraint never
    // matches) must not pile up.
    m_clearOld
        = prepare("DELETE FROM item_datags WHERE item_key IN (SELECT DISTINCT item_key FROM temp.held_item_values)");
    // In the order they were held, so each row gets the rowid (and the key
    // in the text indexes) it got when values were written one by one.
    m_move = prepare("INSERT OR REPLACE INTO item_datags(item_key, datag_key, value, decoration) SELECT h.item_key, "
                     "(SELECT datag_key FROM datag_fields WHERE uid = h.field_uid), h.value, h.decoration FROM "
                     "temp.held_item_values h ORDER BY h.rowid");
    m_clearHeld = prepare("DELETE FROM temp.held_item_values");
    m_ready = m_upsert && m_touch && m_key && m_glance && m_hold && m_clearOld && m_move && m_clearHeld;
}

ZIndexRowWriter::~ZIndexRowWriter()
{
    for (sqlite3_stmt* statement : {m_upsert, m_touch, m_key, m_glance, m_hold, m_clearOld, m_move, m_clearHeld})
        sqlite3_finalize(statement);
}

sqlite3_stmt* ZIndexRowWriter::prepare(const char* text)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_handle, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

bool ZIndexRowWriter::run(sqlite3_stmt* statement, const char* what, const QString& about)
{
    const int rc = sqlite3_step(statement);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok)
        qCWarning(lcDb).noquote() << what << about << QString::fromUtf8(sqlite3_errmsg(m_handle));
    sqlite3_reset(statement);
    return ok;
}

// A null text is NULL, as Qt binds it. The index keeps UTF-8, which Qt
// makes several times faster than SQLite turns UTF-16 into it; a text that
// is not valid UTF-16 goes to SQLite as it is, to be turned its own way as
// before. The bytes are kept until the statement is bound again.
void ZIndexRowWriter::bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    if (!text.isValidUtf16()) {
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
        return;
    }
    QByteArray& bytes = m_bound[size_t(index) % m_bound.size()];
    bytes = text.toUtf8();
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
}

// No bytes are NULL.
void ZIndexRowWriter::bindBlob(sqlite3_stmt* statement, int index, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
}

void ZIndexRowWriter::write(const ZIndexItemRow& row, bool hold)
{
    if (!m_ready)
        return;
    bindText(m_upsert, 1, row.filename);
    bindText(m_upsert, 2, row.datagFilename);
    bindText(m_upsert, 3, row.label);
    bindBlob(m_upsert, 4, row.image);
    bindText(m_upsert, 5, row.targetType);
    bindText(m_upsert, 6, row.target);
    bindText(m_upsert, 7, row.templateRef);
    run(m_upsert, "upsertItem failed for", row.filename);

    if (row.fileTime) {
        sqlite3_bind_int64(m_touch, 1, *row.fileTime);
        bindText(m_touch, 2, row.filename);
        run(m_touch, "Recording an item's file time failed for", row.filename);
    }

    bindText(m_key, 1, row.filename);
    const bool found = sqlite3_step(m_key) == SQLITE_ROW;
    const qint64 itemKey = found ? sqlite3_column_int64(m_key, 0) : -1;
    sqlite3_reset(m_key);
    if (!found) {
        if (!hold)
            flush();
        return; // no row to hang values on
    }

    sqlite3_bind_int64(m_glance, 1, itemKey);
    sqlite3_bind_int64(m_glance, 2, row.settledTime);
    sqlite3_bind_int(m_glance, 3, row.customIcon ? 1 : 0);
    run(m_glance, "Recording an item's glance failed for", row.filename);

    // Rows of one item held twice would both be moved after one clear.
    if (m_heldItems.contains(itemKey))
        flush();
    for (const ZIndexItemRow::Value& v : row.values) {
        sqlite3_bind_int64(m_hold, 1, itemKey);
        bindText(m_hold, 2, v.fieldUuid);
        bindText(m_hold, 3, v.text);
        bindBlob(m_hold, 4, v.decoration);
        run(m_hold, "Holding an item's value failed for", row.filename);
    }
    m_heldItems.insert(itemKey);
    if (!hold || m_heldItems.size() >= MaxHeldItems)
        flush();
}

void ZIndexRowWriter::flush()
{
    if (m_heldItems.isEmpty())
        return;
    m_heldItems.clear();
    run(m_clearOld, "Clearing an item's old values failed:");
    run(m_move, "Writing item values failed:");
    run(m_clearHeld, "Clearing the held values failed:");
}
