#include "ZIndexRowWriter.h"

#include "ZIndexItemRows.h"
#include "ZLogging.h"

#include <QSqlError>

namespace {

QVariant blob(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

} // namespace

ZIndexRowWriter::ZIndexRowWriter(const QSqlDatabase& db)
    : m_db(db)
    , m_upsert(db)
    , m_touch(db)
    , m_key(db)
    , m_glance(db)
    , m_hold(db)
    , m_clearOld(db)
    , m_move(db)
    , m_clearHeld(db)
{
    // In the connection's temporary database: nothing of it is in the
    // index file, and it goes with the connection.
    QSqlQuery(db).exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS held_item_values(item_key INTEGER, field_uid "
                                      "TEXT, value TEXT, decoration BLOB)"));
    m_ready = m_upsert.prepare(QStringLiteral(
        "INSERT INTO items (filename, datag_filename, label, image, target_type, target, template_ref) VALUES (?, ?, "
        "?, ?, ?, ?, ?) ON CONFLICT (filename) DO UPDATE SET datag_filename = excluded.datag_filename, label = "
        "excluded.label, image = excluded.image, target_type = excluded.target_type, target = excluded.target, "
        "template_ref = excluded.template_ref"));
    m_ready &= m_touch.prepare(QStringLiteral("UPDATE items SET last_modified = ? WHERE filename = ?"));
    m_ready &= m_key.prepare(QStringLiteral("SELECT item_key FROM items WHERE filename = ?"));
    m_ready &= m_glance.prepare(
        QStringLiteral("INSERT OR REPLACE INTO item_glance(item_key, settled_time, custom_icon) VALUES (?, ?, ?)"));
    m_ready &= m_hold.prepare(
        QStringLiteral("INSERT INTO temp.held_item_values(item_key, field_uid, value, decoration) VALUES(?, ?, ?, ?)"));
    // An item's value rows are written afresh each time: a value the item
    // has lost must not keep it findable, and rows of fields the index does
    // not know (their key is NULL, which the UNIQUE constraint never
    // matches) must not pile up.
    m_ready &= m_clearOld.prepare(QStringLiteral(
        "DELETE FROM item_datags WHERE item_key IN (SELECT DISTINCT item_key FROM temp.held_item_values)"));
    // In the order they were held, so each row gets the rowid (and the key
    // in the text indexes) it got when values were written one by one.
    m_ready &= m_move.prepare(QStringLiteral("INSERT OR REPLACE INTO item_datags(item_key, datag_key, value, decoration) SELECT "
                                  "h.item_key, (SELECT datag_key FROM datag_fields WHERE uid = h.field_uid), h.value, "
                                  "h.decoration FROM temp.held_item_values h ORDER BY h.rowid"));
    m_ready &= m_clearHeld.prepare(QStringLiteral("DELETE FROM temp.held_item_values"));
}

void ZIndexRowWriter::write(const ZIndexItemRow& row, bool hold)
{
    m_upsert.bindValue(0, row.filename);
    m_upsert.bindValue(1, row.datagFilename);
    m_upsert.bindValue(2, row.label);
    m_upsert.bindValue(3, blob(row.image));
    m_upsert.bindValue(4, row.targetType);
    m_upsert.bindValue(5, row.target);
    m_upsert.bindValue(6, row.templateRef);
    if (!m_upsert.exec())
        qCWarning(lcDb).noquote() << "upsertItem failed for" << row.filename << m_upsert.lastError().text();

    if (row.fileTime) {
        m_touch.bindValue(0, *row.fileTime);
        m_touch.bindValue(1, row.filename);
        m_touch.exec();
    }

    m_key.bindValue(0, row.filename);
    const bool found = m_key.exec() && m_key.next();
    const qint64 itemKey = found ? m_key.value(0).toLongLong() : -1;
    m_key.finish();
    if (!found) {
        if (!hold)
            flush();
        return; // no row to hang values on
    }

    m_glance.bindValue(0, itemKey);
    m_glance.bindValue(1, row.settledTime);
    m_glance.bindValue(2, row.customIcon ? 1 : 0);
    m_glance.exec();

    // Rows of one item held twice would both be moved after one clear.
    if (m_heldItems.contains(itemKey))
        flush();
    for (const ZIndexItemRow::Value& v : row.values) {
        m_hold.bindValue(0, itemKey);
        m_hold.bindValue(1, v.fieldUuid);
        m_hold.bindValue(2, v.text);
        m_hold.bindValue(3, blob(v.decoration));
        m_hold.exec();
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
    if (!m_clearOld.exec())
        qCWarning(lcDb).noquote() << "Clearing an item's old values failed:" << m_clearOld.lastError().text();
    if (!m_move.exec())
        qCWarning(lcDb).noquote() << "Writing item values failed:" << m_move.lastError().text();
    m_clearHeld.exec();
}
