// Lists of the items whose value lacks a common text.
//
// A "does not contain" of a text most values hold ("the" in titles) finds
// the few items lacking it, yet without help it tests every value of the
// field. For a few such texts of each field the index keeps those items: a
// row of value_lack_texts names the field and the LIKE pattern, and
// value_lacking holds every item whose value row of the field does NOT LIKE
// it. Triggers on item_datags keep both exactly, whoever writes (this
// program's row writer, a reconcile, another program's REPLACE on its own
// connection): they use SQLite's own LIKE, the very test the search runs,
// so non-ASCII letters, NUL, numbers and empty values fall on the same side
// in the list as in a walk of the values. The texts are chosen in the
// background from a sample of each field's values, and a text's list is
// filled in steps over the value rows; only a complete one is read.
#include "ZItemRepository.h"

#include "ZLogging.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace {

// The texts listed for a field. `upto` is the value rowid the fill of the
// text's list has reached, NULL once the list is complete; the triggers
// keep the rows written meanwhile whatever it says.
const char* const lackTextsTable
    = "CREATE TABLE IF NOT EXISTS value_lack_texts(text_key INTEGER PRIMARY KEY, datag_key INTEGER NOT NULL, "
      "term TEXT NOT NULL, pattern TEXT NOT NULL, upto INTEGER, UNIQUE(datag_key, pattern))";
const char* const lackingTable = "CREATE TABLE IF NOT EXISTS value_lacking(text_key INTEGER NOT NULL, item_key "
                                 "INTEGER NOT NULL, PRIMARY KEY(text_key, item_key)) WITHOUT ROWID";

// The list entries of one item and field go; the placeholders name the row.
#define ZM_LACK_CLEAR(row)                                                                                             \
    "DELETE FROM value_lacking WHERE item_key = " row ".item_key AND text_key IN (SELECT text_key FROM "               \
    "value_lack_texts WHERE datag_key = " row ".datag_key); "
// The row enters the lists of its field's texts it lacks.
#define ZM_LACK_ADD(row)                                                                                               \
    "INSERT OR IGNORE INTO value_lacking(text_key, item_key) SELECT t.text_key, " row ".item_key FROM "                \
    "value_lack_texts t WHERE t.datag_key = " row ".datag_key AND " row ".item_key IS NOT NULL AND " row               \
    ".value NOT LIKE t.pattern ESCAPE '\\'; "

struct TriggerText
{
    const char* name;
    const char* create;
};

// An item holds one value row of a field, so its entries of that field's
// lists are those of its one row: a row written replaces them, also where a
// REPLACE took the old row without firing the delete trigger.
constexpr TriggerText lackTriggers[] = {
    {"value_lacking_insert",
        // Nothing to do for a field with no texts listed (every field on a
        // first index): the body's IN list makes a temporary table each time.
        "CREATE TRIGGER value_lacking_insert AFTER INSERT ON item_datags WHEN EXISTS (SELECT 1 FROM "
        "value_lack_texts WHERE datag_key = new.datag_key) BEGIN " ZM_LACK_CLEAR("new")
            ZM_LACK_ADD("new") "END"},
    {"value_lacking_delete",
        "CREATE TRIGGER value_lacking_delete AFTER DELETE ON item_datags BEGIN " ZM_LACK_CLEAR("old") "END"},
    {"value_lacking_update",
        "CREATE TRIGGER value_lacking_update AFTER UPDATE OF item_key, datag_key, value ON item_datags "
        "BEGIN " ZM_LACK_CLEAR("old") ZM_LACK_CLEAR("new") ZM_LACK_ADD("new") "END"},
};

// A step of the fill: the value rows between the placeholders, read once,
// enter the lists of the unfinished texts of their field whose marks they
// are after.
const char* const lackFillText
    = "INSERT OR IGNORE INTO value_lacking(text_key, item_key) SELECT t.text_key, r.item_key FROM item_datags r "
      "CROSS JOIN value_lack_texts t ON t.datag_key = r.datag_key WHERE r.rowid > ? AND r.rowid <= ? AND t.upto IS "
      "NOT NULL AND r.rowid > t.upto AND r.item_key IS NOT NULL AND r.value NOT LIKE t.pattern ESCAPE '\\'";

#undef ZM_LACK_ADD
#undef ZM_LACK_CLEAR

// Value rows a fill step reads, of the lists and of the entry index.
constexpr qint64 FillRows = 16384;
constexpr int EntryFillRows = 8192;
// Values of a field sampled to choose its texts, and the fewest that make
// a choice: a field with fewer has too few values to be worth a list.
constexpr int Samples = 512;
constexpr int FewestSampled = 20;
// A text is listed when at least this share of the sample holds it, and
// goes again when its share falls below the second: its list then holds
// more than a quarter of the field's items.
constexpr double ListedShare = 0.9;
constexpr double KeptShare = 0.75;
// Texts listed for one field at most, and their longest length.
constexpr int MostTexts = 4;
constexpr int LongestTerm = 3;

QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return out;
}

// The LIKE pattern of a text as the search binds it; the texts chosen hold
// none of the characters it escapes.
QString patternOf(const QString& term)
{
    return QLatin1Char('%') + term + QLatin1Char('%');
}

// The texts of 1 to 3 characters a value holds, as LIKE sees them: up to a
// NUL, ASCII folded to lower case; none holding a character LIKE reads as
// syntax.
QSet<QString> termsOf(const QString& value)
{
    QString text = value;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    const QList<uint> points = asciiLower(text).toUcs4();
    QSet<QString> out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (int n = 1; n <= LongestTerm && i + n <= points.size(); ++n) {
            const uint last = points.at(i + n - 1);
            if (last == '%' || last == '_' || last == '\\')
                break;
            out.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), n));
        }
    }
    return out;
}

} // namespace

void ZItemRepository::ensureValueLackLists()
{
    QSqlDatabase db = database();
    QSqlQuery names(db);
    int parts = 0;
    if (names.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('value_lack_texts', "
                                  "'value_lacking', 'value_lacking_insert', 'value_lacking_delete', "
                                  "'value_lacking_update')"))
        && names.next())
        parts = names.value(0).toInt();
    names.finish();
    if (parts == 2 + int(std::size(lackTriggers)))
        return;
    // Made afresh, lists and all, whatever part of them is there: a missing
    // trigger may have let writes pass unseen. The texts are chosen again.
    WriteBatch batch(db);
    QSqlQuery query(db);
    bool made = true;
    for (const TriggerText& trigger : lackTriggers)
        QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS value_lacking"));
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS value_lack_texts"));
    made = query.exec(QString::fromLatin1(lackTextsTable)) && query.exec(QString::fromLatin1(lackingTable));
    for (const TriggerText& trigger : lackTriggers)
        made = made && query.exec(QString::fromLatin1(trigger.create));
    if (!made) {
        qCWarning(lcDb).noquote() << "The lists of values lacking common texts could not be made:"
                                  << query.lastError().text();
        if (batch.began()) {
            batch.rollback();
        } else {
            for (const TriggerText& trigger : lackTriggers)
                QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(trigger.name));
        }
    }
}

std::optional<qint64> ZItemRepository::valueLackList(const QString& fieldUuid, const QString& pattern)
{
    std::shared_ptr<QSqlQuery> query = preparedQuery(
        QStringLiteral("SELECT text_key FROM value_lack_texts WHERE datag_key = (SELECT datag_key FROM datag_fields "
                       "WHERE uid = ?) AND pattern = ? AND upto IS NULL"));
    query->bindValue(0, fieldUuid);
    // As the lists keep it: ASCII letters in lower case, as LIKE folds them,
    // so that a pattern in any case finds the list LIKE answers alike.
    query->bindValue(1, asciiLower(pattern));
    std::optional<qint64> key;
    if (query->exec() && query->next())
        key = query->value(0).toLongLong();
    query->finish();
    return key;
}

void ZItemRepository::scheduleValueLackWork(bool survey)
{
    if (survey)
        m_lackSurveyDue = true;
    if (m_lackScheduled)
        return;
    m_lackScheduled = true;
    QTimer::singleShot(0, this, &ZItemRepository::runValueLackSlice);
}

void ZItemRepository::finishValueLackLists()
{
    m_lackSurveyDue = true;
    WriteBatch batch(database());
    while (stepValueLackLists()) { }
}

bool ZItemRepository::stepValueLackLists()
{
    // The entry index of an index made before it comes first: delimited
    // searches split every value meanwhile.
    if (fillValueEntries(EntryFillRows))
        return true;
    QSqlDatabase db = database();
    if (m_lackSurveyDue) {
        m_lackSurveyDue = false;
        m_lackSurveyFields.clear();
        QSqlQuery fields(db);
        if (fields.exec(QStringLiteral("SELECT datag_key FROM datag_fields ORDER BY datag_key"))) {
            while (fields.next())
                m_lackSurveyFields.append(fields.value(0).toLongLong());
        }
        return true;
    }
    if (!m_lackSurveyFields.isEmpty()) {
        surveyValueLackField(m_lackSurveyFields.takeFirst());
        return true;
    }
    // The fill: the next rows after the lowest mark, for every text not yet
    // complete; a text whose mark passes the last row is complete, in the
    // same step.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT min(upto), (SELECT coalesce(max(rowid), 0) FROM item_datags) FROM value_lack_texts WHERE upto "
            "IS NOT NULL"))
        || !query.next() || query.value(0).isNull())
        return false;
    const qint64 from = query.value(0).toLongLong();
    const qint64 last = query.value(1).toLongLong();
    query.finish();
    const qint64 to = std::min(last, from + FillRows);
    if (!query.exec(QStringLiteral("SAVEPOINT value_lack_fill")))
        return false;
    QSqlQuery fill(db);
    QSqlQuery mark(db);
    QSqlQuery done(db);
    bool ran = fill.prepare(QString::fromLatin1(lackFillText))
        && mark.prepare(QStringLiteral("UPDATE value_lack_texts SET upto = ? WHERE upto IS NOT NULL AND upto < ?"))
        && done.prepare(QStringLiteral("UPDATE value_lack_texts SET upto = NULL WHERE upto >= ?"));
    fill.addBindValue(from);
    fill.addBindValue(to);
    mark.addBindValue(to);
    mark.addBindValue(to);
    done.addBindValue(last);
    ran = ran && fill.exec() && mark.exec() && done.exec();
    if (!ran) {
        qCWarning(lcDb).noquote() << "Filling the lists of values lacking common texts failed:"
                                  << fill.lastError().text() << mark.lastError().text() << done.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO value_lack_fill"));
    }
    QSqlQuery(db).exec(QStringLiteral("RELEASE value_lack_fill"));
    return ran && to < last;
}

void ZItemRepository::surveyValueLackField(qint64 fieldKey)
{
    QSqlDatabase db = database();
    // The field's values at even steps through the table: the first of the
    // field among the 64 rows from each step, so that a field few items
    // have costs as little as a common one.
    QSqlQuery sample(db);
    sample.setForwardOnly(true);
    sample.prepare(QStringLiteral(
        "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < ?), "
        "l(last) AS (SELECT coalesce(max(rowid), 0) FROM item_datags), "
        "p(r) AS (SELECT (SELECT w.id FROM (SELECT rowid AS id, datag_key FROM item_datags WHERE rowid >= CAST((SELECT "
        "last FROM l) * (s.n + 0.5) / ? AS INTEGER) ORDER BY rowid LIMIT 64) w WHERE w.datag_key = ? LIMIT 1) FROM s) "
        "SELECT value FROM item_datags WHERE rowid IN (SELECT r FROM p WHERE r IS NOT NULL) AND value IS NOT NULL"));
    sample.addBindValue(Samples);
    sample.addBindValue(Samples);
    sample.addBindValue(fieldKey);
    QHash<QString, int> counts;
    int sampled = 0;
    if (sample.exec()) {
        while (sample.next()) {
            ++sampled;
            for (const QString& term : termsOf(sample.value(0).toString()))
                ++counts[term];
        }
    }
    sample.finish();

    struct Listed
    {
        qint64 key;
        QString term;
    };
    QList<Listed> listed;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT text_key, term FROM value_lack_texts WHERE datag_key = ?"));
    query.addBindValue(fieldKey);
    if (query.exec()) {
        while (query.next())
            listed.append(Listed{query.value(0).toLongLong(), query.value(1).toString()});
    }
    query.finish();

    const auto share = [&](const QString& term) { return sampled > 0 ? double(counts.value(term)) / sampled : 0.0; };
    QStringList gone;
    QSet<QString> kept;
    for (const Listed& text : listed) {
        // Too few values to judge by keep what is listed.
        if (sampled >= FewestSampled && share(text.term) < KeptShare)
            gone.append(QString::number(text.key));
        else
            kept.insert(text.term);
    }
    QStringList chosen;
    if (sampled >= FewestSampled) {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!kept.contains(it.key()) && double(it.value()) / sampled >= ListedShare)
                chosen.append(it.key());
        }
        // The longest texts first (the words a search names), then the
        // commonest, whose lists are the shortest.
        std::sort(chosen.begin(), chosen.end(), [&](const QString& a, const QString& b) {
            const qsizetype la = a.toUcs4().size();
            const qsizetype lb = b.toUcs4().size();
            if (la != lb)
                return la > lb;
            if (counts.value(a) != counts.value(b))
                return counts.value(a) > counts.value(b);
            return a < b;
        });
        chosen = chosen.mid(0, std::max<qsizetype>(0, MostTexts - kept.size()));
    }
    if (gone.isEmpty() && chosen.isEmpty())
        return;
    if (!query.exec(QStringLiteral("SAVEPOINT value_lack_survey")))
        return;
    bool done = true;
    if (!gone.isEmpty()) {
        const QString keys = gone.join(QLatin1Char(','));
        done = query.exec(QStringLiteral("DELETE FROM value_lacking WHERE text_key IN (%1)").arg(keys))
            && query.exec(QStringLiteral("DELETE FROM value_lack_texts WHERE text_key IN (%1)").arg(keys));
    }
    // A new text's list fills from the first row; the triggers keep the
    // rows written from now on.
    QSqlQuery add(db);
    done = done
        && add.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO value_lack_texts(datag_key, term, pattern, upto) VALUES(?, ?, ?, 0)"));
    for (const QString& term : chosen) {
        if (!done)
            break;
        add.bindValue(0, fieldKey);
        add.bindValue(1, term);
        add.bindValue(2, patternOf(term));
        done = add.exec();
    }
    if (!done) {
        qCWarning(lcDb).noquote() << "Choosing the common texts of a field failed:" << query.lastError().text()
                                  << add.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO value_lack_survey"));
    }
    QSqlQuery(db).exec(QStringLiteral("RELEASE value_lack_survey"));
}
