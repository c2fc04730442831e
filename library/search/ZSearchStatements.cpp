// The statements of a prepared search and the headless search that runs one.
#include "ZSearchExecutorBase.h"

#include "ZItemRepository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QString& scopeJoin()
{
    static const QString text = QStringLiteral(" INNER JOIN environment_items ei ON ei.item_key=i.item_key");
    return text;
}

// The conditions as one term, so that a scope or rule added after them
// applies to every group and not only to the last one after an OR.
QString whereTail(const PreparedSearch& prepared)
{
    QString text = QStringLiteral(" WHERE (") + prepared.whereClause + QLatin1Char(')');
    if (prepared.limitScope)
        text += QStringLiteral(" AND ei.env_key=?");
    return text;
}

void appendValues(QVariantList& out, const QStringList& values)
{
    for (const QString& value : values)
        out.append(value);
}

// withValues, joinValues, whereValues, then the environment key when the
// search is scoped: the order of the placeholders in every statement.
QVariantList boundValues(const PreparedSearch& prepared)
{
    QVariantList values;
    appendValues(values, prepared.withValues);
    appendValues(values, prepared.joinValues);
    appendValues(values, prepared.whereValues);
    if (prepared.limitScope)
        values.append(prepared.envKey);
    return values;
}

// The items of the list and grid statements: those meeting the conditions
// that have at least one value row of a known field. Each group's
// conditions already ask for such a row; without criteria it is asked here.
SearchStatement itemStatement(const PreparedSearch& prepared, const QString& columns)
{
    SearchStatement statement;
    statement.text = prepared.withClause + QStringLiteral("SELECT DISTINCT ") + columns
        + QStringLiteral(" FROM items i") + prepared.joinClause + (prepared.limitScope ? scopeJoin() : QString())
        + whereTail(prepared);
    if (prepared.whereClause == QLatin1String(" (1=1)"))
        statement.text += QStringLiteral(" AND ") + ZSearchExecutorBase::valueRowExists();
    statement.values = boundValues(prepared);
    return statement;
}

// The same items, made distinct by key in the order the conditions find
// them, each then read once through `reads`, joins on t1.item_key naming
// `columns`. Made distinct over whole rows, columns holding a picture or a
// value went once a matching value into a temporary table: hundreds of
// megabytes for a common word.
SearchStatement itemStatementReadOnce(const PreparedSearch& prepared, const QString& columns, const QString& reads)
{
    SearchStatement statement = itemStatement(prepared, QStringLiteral("i.item_key"));
    statement.text.insert(prepared.withClause.size(), QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ("));
    statement.text += QStringLiteral(") t1") + reads;
    return statement;
}

} // namespace

// Columns: 0 file name, 1 label, 2 target type, 3 template reference.
SearchStatement ZSearchExecutorBase::listStatement(const PreparedSearch& prepared)
{
    return itemStatement(prepared, QStringLiteral("i.filename, i.label, i.target_type, i.template_ref"));
}

// Columns: 0 label, 1 picture (JPEG or PNG bytes), 2 definition name, 3 file name,
// 4 target type, 5 template reference. CROSS JOIN keeps the inner query's
// order, the list's.
SearchStatement ZSearchExecutorBase::gridStatement(const PreparedSearch& prepared)
{
    return itemStatementReadOnce(prepared,
        QStringLiteral("i.label, i.image, i.datag_filename, i.filename, i.target_type, i.template_ref"),
        QStringLiteral(" CROSS JOIN items i ON i.item_key=t1.item_key"));
}

// Every stored value of the matching items, one row per item and field.
// Columns: 0 file name, 1 label, 2 item key (the picture is read by it for
// the rows shown, never once a value), 3 value text, 4 value decoration, 5
// field UUID, 6 field tree type, 7 target type, 8 template reference. An
// item holds one value a field and a field key names one field, so the
// rows are distinct as they come.
SearchStatement ZSearchExecutorBase::tableStatement(const PreparedSearch& prepared)
{
    return itemStatementReadOnce(prepared,
        QStringLiteral("i.filename, i.label, i.item_key, id.value, id.decoration, df.uid, df.treetype, "
                       "i.target_type, i.template_ref"),
        QStringLiteral(" INNER JOIN items i ON i.item_key=t1.item_key INNER JOIN item_datags id ON "
                       "id.item_key=i.item_key INNER JOIN datag_fields df ON df.datag_key=id.datag_key"));
}

// Columns: 0 field UUID, 1 field name, 2 decoration.
SearchStatement ZSearchExecutorBase::fieldNameStatement(const QStringList& fieldUuids)
{
    SearchStatement statement;
    QStringList marks;
    for (const QString& uuid : fieldUuids) {
        marks.append(QStringLiteral("?"));
        statement.values.append(uuid);
    }
    statement.text = QStringLiteral("SELECT df.uid, df.field, df.decoration FROM datag_fields df WHERE df.uid IN(")
        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return statement;
}

bool ZSearchExecutorBase::execStatement(QSqlQuery& query, const SearchStatement& statement)
{
    query.setForwardOnly(true);
    if (!query.prepare(statement.text))
        return false;
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    return query.exec();
}

namespace {

// A search asking for at most this many hits may stop at its first ones;
// one asking for more wants most of them and lists them all at once.
constexpr int kStreamedHitsAtMost = 1000;

// The connection's prepared statement for `text`, run with `values`, reset
// when it goes out of scope so that it holds no read lock meanwhile.
class CachedRun
{
public:
    CachedRun(ZItemRepository& repository, const QString& text, const QVariantList& values)
        : m_query(repository.preparedQuery(text))
    {
        for (int i = 0; i < values.size(); ++i)
            m_query->bindValue(i, values.at(i));
        m_ran = m_query->exec();
    }
    ~CachedRun() { m_query->finish(); }
    CachedRun(const CachedRun&) = delete;
    CachedRun& operator=(const CachedRun&) = delete;

    bool ran() const { return m_ran; }
    QString error() const { return m_query->lastError().text(); }
    QSqlQuery& query() { return *m_query; }

private:
    std::shared_ptr<QSqlQuery> m_query;
    bool m_ran = false;
};

void appendAll(QVariantList& out, const QStringList& values)
{
    for (const QString& value : values)
        out.append(value);
}

// The headless search's rows as hits, the filters applied, until `limit`;
// `column` is the first of file name, label, target type, template
// reference. The number of rows read, or -1 when the statement failed.
qint64 takeHits(CachedRun& run, const PreparedSearch& prepared, int column, int limit, QJsonArray& hits)
{
    if (!run.ran())
        return -1;
    QSqlQuery& query = run.query();
    qint64 rows = 0;
    while (hits.size() < limit && query.next()) {
        ++rows;
        const QString targetType = query.value(column + 2).toString();
        const QString templateRef = query.value(column + 3).toString();
        if (!ZSearchExecutorBase::rowPasses(prepared, targetType, templateRef))
            continue;
        hits.append(QJsonObject{{QStringLiteral("filename"), query.value(column).toString()},
            {QStringLiteral("label"), query.value(column + 1).toString()}, {QStringLiteral("targetType"), targetType},
            {QStringLiteral("templateRef"), templateRef}});
    }
    return rows;
}

// The first `limit` hits of a search of groups joined by OR, in the order
// the whole statement answers them: the first group's items by key, then
// the second's that the first lacks, and so on. Each group first tests the
// items themselves in key order, one look-up per item and field, which
// reaches a word most values hold within a few items; once what it found
// says that reading the index for the rest costs less than testing items
// until the limit, the rest comes from the index as the whole statement
// would read it. False when a statement failed, with its error in `problem`.
bool streamHits(
    ZItemRepository& repository, const PreparedSearch& prepared, int limit, QJsonArray& hits, QString& problem)
{
    const auto failed = [&problem](const CachedRun& run) {
        problem = run.error();
        return false;
    };
    static const QString columns = QStringLiteral("SELECT i.item_key, i.filename, i.label, i.target_type, "
                                                  "i.template_ref FROM items i WHERE ");
    qint64 lastKey = 0;
    {
        CachedRun last(repository, QStringLiteral("SELECT max(item_key) FROM items"), {});
        if (!last.ran())
            return failed(last);
        if (!last.query().next() || last.query().value(0).isNull())
            return true;
        lastKey = last.query().value(0).toLongLong();
    }
    QString earlier;
    QVariantList earlierValues;
    for (const PreparedSearch::Group& group : prepared.groups) {
        // Items an earlier group took stand there already.
        const QString exclusion
            = earlier.isEmpty() ? QString() : QStringLiteral(" AND NOT (") + earlier + QLatin1Char(')');
        const QString window = columns + QStringLiteral("i.item_key > ? AND i.item_key <= ? AND ") + group.probe
            + exclusion + QStringLiteral(" ORDER BY i.item_key");
        qint64 after = std::numeric_limits<qint64>::min();
        qint64 tested = 0;
        qint64 matched = 0;
        qint64 span = std::max(2 * limit, 8);
        bool rest = true;
        for (;;) {
            // The key of the span-th item after the last one tested.
            qint64 upper = std::numeric_limits<qint64>::max();
            {
                CachedRun next(repository,
                    QStringLiteral("SELECT item_key FROM items WHERE item_key > ? ORDER BY item_key LIMIT 1 OFFSET ?"),
                    {after, span - 1});
                if (!next.ran())
                    return failed(next);
                if (next.query().next())
                    upper = next.query().value(0).toLongLong();
            }
            QVariantList values{after, upper};
            appendAll(values, group.probeValues);
            values += earlierValues;
            CachedRun run(repository, window, values);
            const qint64 rows = takeHits(run, prepared, 1, limit, hits);
            if (rows < 0)
                return failed(run);
            if (hits.size() >= limit)
                return true;
            if (upper == std::numeric_limits<qint64>::max()) {
                rest = false;
                break;
            }
            after = upper;
            tested += span;
            matched += rows;
            // Items to test until the limit at the rate found so far, against
            // the rows of the rest the index would hand over at that rate.
            const double rate = double(matched) / double(tested);
            const double needed = double(limit - hits.size());
            const double left = double(std::max<qint64>(lastKey - after, 1));
            if (matched == 0 || needed / rate > left * rate)
                break;
            span = qint64(std::min(needed / rate * 1.25 + 16, left + 1));
        }
        if (rest) {
            QVariantList values{after};
            appendAll(values, group.values);
            values += earlierValues;
            CachedRun run(repository,
                columns + QStringLiteral("+i.item_key > ? AND ") + group.text + exclusion
                    + QStringLiteral(" ORDER BY i.item_key"),
                values);
            if (takeHits(run, prepared, 1, limit, hits) < 0)
                return failed(run);
            if (hits.size() >= limit)
                return true;
        }
        earlier += (earlier.isEmpty() ? QString() : QStringLiteral(" OR ")) + group.probe;
        appendAll(earlierValues, group.probeValues);
    }
    return true;
}

} // namespace

QJsonArray ZSearchExecutorBase::findItems(
    const QHash<QString, QVariant>& criteria, const QString& environment, int limit, QString* error) const
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QJsonArray();
    };
    if (!repository)
        return fail(QStringLiteral("the item database is not open"));
    const PreparedSearch prepared = prepareSearch(criteria, environment);
    if (prepared.status == PreparedSearch::ScopeNotIndexed)
        return fail(
            QStringLiteral("environment '%1' is not saved, or the database has not indexed it yet").arg(environment));
    if (prepared.status == PreparedSearch::CriteriaDamaged)
        return fail(QStringLiteral("the search criteria are malformed"));
    if (limit <= 0)
        return {};

    QJsonArray hits;
    if (!prepared.groups.isEmpty() && limit <= kStreamedHitsAtMost) {
        QString problem;
        if (!streamHits(*repository, prepared, limit, hits, problem))
            return fail(QStringLiteral("database error: %1").arg(problem));
        return hits;
    }
    const SearchStatement statement = listStatement(prepared);
    CachedRun run(*repository, statement.text, statement.values);
    if (takeHits(run, prepared, 0, limit, hits) < 0)
        return fail(QStringLiteral("database error: %1").arg(run.error()));
    return hits;
}

QHash<QString, QString> ZSearchExecutorBase::fieldTexts(const QStringList& filenames, const QString& fieldUuid) const
{
    QHash<QString, QString> texts;
    if (!repository || filenames.isEmpty())
        return texts;
    // The named items first, each by its file name, then their one value of
    // the field: never every value the field has. The names come as one
    // JSON list, so that one statement serves every number of them.
    CachedRun run(*repository,
        QStringLiteral("SELECT i.filename, id.value FROM items i CROSS JOIN item_datags id ON id.item_key=i.item_key "
                       "AND id.datag_key=(SELECT datag_key FROM datag_fields WHERE uid=?) WHERE i.filename IN "
                       "(SELECT value FROM json_each(?))"),
        {fieldUuid,
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(filenames)).toJson(QJsonDocument::Compact))});
    if (!run.ran())
        return texts;
    while (run.query().next())
        texts.insert(run.query().value(0).toString(), run.query().value(1).toString());
    return texts;
}
