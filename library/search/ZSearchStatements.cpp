// The statements of a prepared search and the headless search that runs one.
#include "ZSearchExecutorBase.h"

#include "ZItemRepository.h"

#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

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

} // namespace

// Columns: 0 file name, 1 label, 2 target type, 3 template reference.
SearchStatement ZSearchExecutorBase::listStatement(const PreparedSearch& prepared)
{
    return itemStatement(prepared, QStringLiteral("i.filename, i.label, i.target_type, i.template_ref"));
}

// Columns: 0 label, 1 picture (PNG bytes), 2 definition name, 3 file name,
// 4 target type, 5 template reference.
SearchStatement ZSearchExecutorBase::gridStatement(const PreparedSearch& prepared)
{
    return itemStatement(
        prepared, QStringLiteral("i.label, i.image, i.datag_filename, i.filename, i.target_type, i.template_ref"));
}

// Every stored value of the matching items, one row per item and field.
// Columns: 0 file name, 1 label, 2 picture, 3 value text, 4 value
// decoration, 5 field UUID, 6 field tree type, 7 target type, 8 template
// reference. The inner query decides which items match, delimited tests and
// scope included; the outer one reads their values.
SearchStatement ZSearchExecutorBase::tableStatement(const PreparedSearch& prepared)
{
    SearchStatement statement;
    statement.text = prepared.withClause
        + QStringLiteral("SELECT DISTINCT i.filename, i.label, i.image, id.value, id.decoration, df.uid, df.treetype, "
                         "i.target_type, i.template_ref FROM (SELECT DISTINCT i.item_key FROM items i")
        + prepared.joinClause + (prepared.limitScope ? scopeJoin() : QString()) + whereTail(prepared)
        + QStringLiteral(") t1 INNER JOIN items i ON i.item_key=t1.item_key INNER JOIN item_datags id ON "
                         "id.item_key=i.item_key INNER JOIN datag_fields df ON df.datag_key=id.datag_key");
    statement.values = boundValues(prepared);
    return statement;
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

    const SearchStatement statement = listStatement(prepared);
    QSqlQuery query(repository->database());
    if (!execStatement(query, statement))
        return fail(QStringLiteral("database error: %1").arg(query.lastError().text()));

    QJsonArray hits;
    while (hits.size() < limit && query.next()) {
        const QString targetType = query.value(2).toString();
        const QString templateRef = query.value(3).toString();
        if (!rowPasses(prepared, targetType, templateRef))
            continue;
        hits.append(QJsonObject{{QStringLiteral("filename"), query.value(0).toString()},
            {QStringLiteral("label"), query.value(1).toString()}, {QStringLiteral("targetType"), targetType},
            {QStringLiteral("templateRef"), templateRef}});
    }
    return hits;
}

QHash<QString, QString> ZSearchExecutorBase::fieldTexts(const QStringList& filenames, const QString& fieldUuid) const
{
    QHash<QString, QString> texts;
    if (!repository || filenames.isEmpty())
        return texts;
    SearchStatement statement;
    statement.values.append(fieldUuid);
    QStringList marks;
    for (const QString& name : filenames) {
        marks.append(QStringLiteral("?"));
        statement.values.append(name);
    }
    // The named items first, each by its file name, then their one value of
    // the field: never every value the field has.
    statement.text = QStringLiteral("SELECT i.filename, id.value FROM items i CROSS JOIN item_datags id ON "
                                    "id.item_key=i.item_key AND id.datag_key=(SELECT datag_key FROM datag_fields "
                                    "WHERE uid=?) WHERE i.filename IN(")
        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QSqlQuery query(repository->database());
    if (!execStatement(query, statement))
        return texts;
    while (query.next())
        texts.insert(query.value(0).toString(), query.value(1).toString());
    return texts;
}
