#include "ZSearchExecutorBase.h"

#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZSearchFieldScan.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>

namespace {

// Where a field's key comes from; the placeholder takes the field UUID.
const QString& fieldReference()
{
    static const QString text = QStringLiteral("(SELECT datag_key FROM datag_fields WHERE uid=?)");
    return text;
}

// The user's text matched literally inside a LIKE pattern: the condition
// carries ESCAPE '\', so %, _ and \ lose their special meaning here.
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

// The items that have a value row of the field; `test`, when given, is the
// comparison applied to that row's value.
QString itemsWithField(const QString& test = QString())
{
    QString text
        = QStringLiteral("i.item_key IN (SELECT item_key FROM item_datags WHERE datag_key=") + fieldReference();
    if (!test.isEmpty())
        text += QStringLiteral(" AND value ") + test;
    return text + QLatin1Char(')');
}

// The FTS5 query that finds the value texts holding `text` in the trigram
// index: each of its trigrams as one quoted term, inner quotes doubled, so
// that no character of it is query syntax. The index keeps no positions, so
// it answers the rows holding every trigram, a superset of those holding the
// text. Empty where the trigram index cannot answer: under three characters,
// or with a NUL, which SQLite's LIKE and instr read as the end.
QString textPhrase(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    if (points.size() < 3 || text.contains(QChar(0)))
        return QString();
    QStringList terms;
    for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
        QString term = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
        term.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString quoted = QLatin1Char('"') + term + QLatin1Char('"');
        if (!terms.contains(quoted))
            terms.append(quoted);
    }
    return terms.size() == 1 ? terms.first() : QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

// Whether the pair index can answer `text`: exactly two characters, no NUL.
bool pairTerm(const QString& text)
{
    return text.toUcs4().size() == 2 && !text.contains(QChar(0));
}

// The keys of one field's rows in the text indexes are one range (see the
// index's triggers): its key times 2^40 up to the next field's. The
// placeholders take the field UUID twice.
const QString& fieldKeyRange()
{
    static const QString text = QStringLiteral(" AND rowid BETWEEN ") + fieldReference()
        + QStringLiteral(" * 1099511627776 AND ") + fieldReference() + QStringLiteral(" * 1099511627776 + 1099511627775");
    return text;
}

// The value rows the text indexes do not hold yet while they are filled in
// the background after a rebuild (see ZItemRepository::fillValueTextIndex):
// those above the fill's mark, scanned by rowid; none once it is done.
const QString& rowsNotYetIndexed()
{
    static const QString text
        = QStringLiteral("rowid > coalesce((SELECT upto FROM value_text_fill), 9223372036854775807)");
    return text;
}

// The value rows of one field the trigram index names for the query bound
// to its first placeholder (the field UUID takes the next two): a superset
// of the rows holding the text (the index folds case wider than LIKE, never
// narrower, and ignores where each trigram stands), so the test on the row
// decides. It reads only the field's part of each trigram's list.
QString textIndexRows()
{
    return QStringLiteral(
               "(rowid IN (SELECT rowid & 1099511627775 FROM item_value_grams WHERE item_value_grams MATCH ?")
        + fieldKeyRange() + QStringLiteral(") OR ") + rowsNotYetIndexed() + QLatin1Char(')');
}

// As textIndexRows from the pair index, for the two-letter text bound to the
// first placeholder: the rows holding the pair folded as LIKE folds it, and
// the long values the pair index does not cut into pairs.
QString pairIndexRows()
{
    return QStringLiteral("(rowid IN (SELECT rowid & 1099511627775 FROM item_value_pairs WHERE item_value_pairs "
                          "MATCH hex(lower(?)) || ' OR long'")
        + fieldKeyRange() + QStringLiteral(") OR ") + rowsNotYetIndexed() + QLatin1Char(')');
}

// Whether a value row's text is its one delimited entry as it stands: a
// text without ";", NUL or spaces around it. The index keeps the entries of
// every other value in item_value_entries.
const QString& entrySplitFree()
{
    static const QString text = QStringLiteral(
        "typeof(value) = 'text' AND instr(value, ';') = 0 AND trim(value) = value AND instr(value, char(0)) = 0");
    return text;
}

// As itemsWithField, for a LIKE test one of the text indexes narrows down
// first; the placeholders take the index query, the field UUID three times
// and the pattern.
QString itemsWithIndexedText(const QString& rows, const QString& test)
{
    return QStringLiteral("i.item_key IN (SELECT item_key FROM item_datags WHERE ") + rows
        + QStringLiteral(" AND +datag_key=") + fieldReference() + QStringLiteral(" AND value ") + test
        + QLatin1Char(')');
}

// As itemsWithField with a test, asked of each item the other conditions
// already found: one look-up by item and field instead of reading every row
// of the field that passes.
QString itemHasField(const QString& test = QString())
{
    return QStringLiteral("EXISTS (SELECT 1 FROM item_datags WHERE item_key=i.item_key AND datag_key=")
        + fieldReference() + (test.isEmpty() ? QString() : QStringLiteral(" AND value ") + test) + QLatin1Char(')');
}

// Whether the statement reads the index in the state a walk read it on the
// same connection: no other connection's commit and no change of its own
// since (the placeholders take the two counts the walk saw). Evaluated once
// as a LIMIT, so that the side not taken reads nothing.
const QString& sameStateAsWalked()
{
    static const QString text = QStringLiteral("(SELECT data_version = CAST(? AS INTEGER) AND total_changes() = "
                                               "CAST(? AS INTEGER) FROM pragma_data_version)");
    return text;
}

// Whether the list of the items lacking a text (its key in the
// placeholder) is complete in the state the statement reads: false while it
// is set aside or being made, and once it is dropped.
const QString& listComplete()
{
    static const QString text = QStringLiteral(
        "coalesce((SELECT upto IS NULL FROM value_lack_texts WHERE text_key = CAST(? AS INTEGER)), 0)");
    return text;
}

QStringList sortedKeys(const QHash<QString, QVariant>& hash)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

const QString& ZSearchExecutorBase::valueRowExists()
{
    static const QString text = QStringLiteral("EXISTS (SELECT 1 FROM item_datags vr INNER JOIN datag_fields vf ON "
                                               "vf.datag_key=vr.datag_key WHERE vr.item_key=i.item_key)");
    return text;
}

ZSearchExecutorBase::ZSearchExecutorBase(ZItemRepository* repository_)
    : repository(repository_)
{ }

bool ZSearchExecutorBase::hasRunnableCriteria(const QHash<QString, QVariant>& settings)
{
    const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
    if (criteria.isEmpty())
        return true;
    for (const QVariant& entry : criteria) {
        if (entry.toList().size() < 3)
            return false;
    }
    return !settings.value(QStringLiteral("searchData")).toList().isEmpty();
}

QSet<QString> ZSearchExecutorBase::expandTemplateFilter(const QList<QString>& filter)
{
    // No filter needs no template: most searches list no folder.
    if (filter.isEmpty())
        return {};
    QList<QString> all;
    const QFileInfoList files = ZItem::templateDir().entryInfoList({QStringLiteral("*.itm")}, QDir::Files);
    for (const QFileInfo& file : files)
        all.append(file.completeBaseName());
    return expandTemplateFilter(filter, all);
}

QSet<QString> ZSearchExecutorBase::expandTemplateFilter(
    const QList<QString>& filter, const QList<QString>& allTemplates)
{
    QSet<QString> result(filter.cbegin(), filter.cend());
    if (result.isEmpty())
        return result;
    const QSet<QString> seeds = result;
    for (const QString& name : allTemplates) {
        if (result.contains(name))
            continue;
        QString current = name;
        for (int step = 0; step < 16; ++step) {
            if (seeds.contains(current)) {
                result.insert(name);
                break;
            }
            const auto parent = ZItem::getTemplateFromStore(current);
            if (!parent || parent->templateRef.isEmpty())
                break;
            current = parent->templateRef;
        }
    }
    return result;
}

ZSearchExecutorBase::GroupPieces ZSearchExecutorBase::searchStrBuilder(QList<QVariant> criteria,
    const QHash<QString, QVariant>& fields, int* splitNumber, bool firstGroup, bool textIndex, const Lacking& lacking,
    const LackList& lackList, bool entryIndex)
{
    GroupPieces pieces;
    QString combiner = criteria.isEmpty() ? QString() : criteria.takeFirst().toString().trimmed().toUpper();
    if (firstGroup || (combiner != QLatin1String("AND") && combiner != QLatin1String("OR")))
        combiner.clear();
    const QString word = criteria.isEmpty() ? QString() : criteria.takeFirst().toString().toLower();
    const QString definition = criteria.isEmpty() ? QString() : criteria.takeFirst().toString();
    // Whether delimited conditions read the entry index, which comes with
    // the text indexes and may still be being filled.
    const bool entries = textIndex && entryIndex;

    // The operator comes only from this table; an unknown word compares
    // nothing and the database refuses the statement.
    QString sqlOperator;
    bool any = false;
    if (word == QLatin1String("contains"))
        sqlOperator = QStringLiteral("LIKE ");
    else if (word == QLatin1String("does not contain"))
        sqlOperator = QStringLiteral("NOT LIKE ");
    else if (word == QLatin1String("equals"))
        sqlOperator = QStringLiteral(" = ");
    else if (word == QLatin1String("any"))
        any = true;
    else if (word == QLatin1String("greater than"))
        sqlOperator = QStringLiteral(" > ");
    else if (word == QLatin1String("less than"))
        sqlOperator = QStringLiteral(" < ");
    const bool like = sqlOperator.contains(QLatin1String("LIKE"));
    const bool excludes = word == QLatin1String("does not contain");

    pieces.whereValues.append(definition);
    QStringList conditions;
    int split = splitNumber ? *splitNumber : 0;
    QStringList definitions;
    // Whether a condition of this group already takes its items from the
    // text index.
    bool indexDriven = false;
    // A group joined by AND asks "any" and "does not contain" of each item
    // the groups before it found, instead of listing every item that meets
    // them: most of the library, where no index narrows them down.
    const bool checked = combiner == QLatin1String("AND");
    // The group as a test of one item, kept while every condition is a
    // "contains" of a text: see probeText.
    QStringList probes;
    bool probeable = like && !excludes;

    // Each condition asks whether the item has a value row of that field
    // meeting the test, so conditions on different fields can all hold.
    for (const QString& uuid : sortedKeys(fields)) {
        const QVariant value = fields.value(uuid);
        if (any) {
            probeable = false;
            conditions.append(checked ? itemHasField() : itemsWithField());
            pieces.whereValues.append(uuid);
            continue;
        }
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
            // A hierarchy field: its chosen entry's row ID is what items
            // store. Without a chosen entry the field takes no part.
            const QString rowId = value.toString();
            if (rowId.isEmpty())
                continue;
            probeable = false;
            const QString test = excludes ? QStringLiteral("<> ?") : QStringLiteral("= ?");
            conditions.append(checked && excludes ? itemHasField(test) : itemsWithField(test));
            pieces.whereValues.append(uuid);
            pieces.whereValues.append(rowId);
            continue;
        }
        const QVariantList list = value.toList();
        const QString text = list.value(1).toString();
        const QString lineMode = list.value(2).toString();
        if (lineMode == QLatin1String("delim")) {
            probeable = false;
            const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
            QStringList marks;
            QStringList prefilter;
            // The index query for the same prefilter: every listed part for
            // an AND (parts it cannot serve are left to instr), any part for
            // an OR (so each part must be one it serves).
            QStringList phrases;
            bool indexServes = textIndex;
            QStringList partValues;
            for (const QString& part : parts) {
                partValues.append(part.trimmed());
                marks.append(QStringLiteral("?"));
                prefilter.append(QStringLiteral("instr(value, ?) > 0"));
                const QString phrase = textPhrase(part.trimmed());
                if (!phrase.isEmpty())
                    phrases.append(phrase);
                else if (like)
                    indexServes = false;
            }
            indexServes = indexServes && !phrases.isEmpty();
            const QString n = QString::number(split++);
            const QString splitTable = QStringLiteral("split_values") + n;
            const QString alias = QStringLiteral("splitKW") + n;
            if (entries) {
                // The rows of the listed entries alone: from the index's
                // entries of split values, and the values that are one
                // entry as they stand (see entrySplitFree), from the
                // field's values by text.
                const QString list = marks.join(QLatin1Char(','));
                definitions.append(splitTable
                    + QStringLiteral("(id, value) AS (SELECT item_key, CASE raw WHEN '' THEN entry ELSE raw END FROM "
                                     "item_value_entries WHERE datag_key=")
                    + fieldReference() + QStringLiteral(" AND entry IN(") + list
                    + QStringLiteral(") UNION ALL SELECT item_key, value FROM item_datags WHERE datag_key=")
                    + fieldReference() + QStringLiteral(" AND value IN(") + list + QStringLiteral(") AND ")
                    + entrySplitFree() + QStringLiteral(") "));
                for (int twice = 0; twice < 2; ++twice) {
                    pieces.withValues.append(uuid);
                    pieces.withValues.append(partValues);
                }
            } else {
                // One row per part of each value (its text up to, between and
                // after the ";"), at least one per value: the value as a JSON
                // array of its parts, which json_each reads back. json_quote
                // escapes every character JSON gives a meaning, and never
                // writes a ";", so each ";" is exactly a boundary.
                definitions.append(splitTable
                    + QStringLiteral("(id, value) AS (SELECT s.item_key, j.value FROM (SELECT item_key, value FROM "
                                     "item_datags WHERE ")
                    + (indexServes ? textIndexRows() + QStringLiteral(" AND +datag_key=")
                                   : QStringLiteral("datag_key="))
                    + fieldReference() + QStringLiteral(" AND (")
                    + prefilter.join(like ? QStringLiteral(" OR ") : QStringLiteral(" AND "))
                    + QStringLiteral(")) s, json_each('[' || replace(json_quote(CAST(s.value AS TEXT)), ';', '\",\"') "
                                     "|| ']') j) "));
                // Only values holding a listed part as text can hold it as an
                // entry: splitting the others would find nothing. The test of
                // the entries below still decides.
                if (indexServes) {
                    pieces.withValues.append(phrases.join(like ? QStringLiteral(" OR ") : QStringLiteral(" AND ")));
                    pieces.withValues.append(uuid);
                    pieces.withValues.append(uuid);
                }
                pieces.withValues.append(uuid);
                for (const QString& part : parts)
                    pieces.withValues.append(part.trimmed());
            }
            QString count = like ? QStringLiteral("> 0") : QStringLiteral("= ") + QString::number(parts.size());
            // An AND of the split asks too that the value hold every listed
            // part as text. An item holding each part as an entry does; the
            // value of any other (its count made up by one part written
            // twice, with spaces and without) is read to see.
            const qsizetype distinctParts = QSet<QString>(partValues.cbegin(), partValues.cend()).size();
            if (entries && !like) {
                count += QStringLiteral(" AND (COUNT(DISTINCT trim(value)) = ") + QString::number(distinctParts)
                    + QStringLiteral(" OR EXISTS (SELECT 1 FROM item_datags d WHERE d.item_key=id AND d.datag_key=")
                    + fieldReference();
                for (qsizetype p = 0; p < parts.size(); ++p)
                    count += QStringLiteral(" AND instr(d.value, ?) > 0");
                count += QStringLiteral("))");
            }
            count += QLatin1Char(')');
            // The items holding the listed entries: one row per item.
            const QString entryHolders = QStringLiteral("(SELECT id FROM ") + splitTable
                + QStringLiteral(" WHERE value != '' AND trim(value) IN(") + marks.join(QLatin1Char(','))
                + QStringLiteral(") GROUP BY id HAVING COUNT(DISTINCT value) ") + count;
            if (excludes) {
                // A left join, tested in the group's condition, so that the
                // group's combiner decides how it counts: the items that
                // have the field and hold none of the values.
                pieces.joinText += QStringLiteral(" LEFT JOIN ") + entryHolders + QLatin1Char(' ') + alias
                    + QStringLiteral(" ON ") + alias + QStringLiteral(".id=i.item_key");
                pieces.joinValues.append(partValues);
                conditions.append(QStringLiteral("(") + alias + QStringLiteral(".id IS NULL AND ") + itemsWithField()
                    + QLatin1Char(')'));
                pieces.whereValues.append(uuid);
            } else {
                // The holders themselves: the database starts from them
                // instead of from every item.
                conditions.append(QStringLiteral("i.item_key IN ") + entryHolders);
                pieces.whereValues.append(partValues);
                if (entries && !like) {
                    pieces.whereValues.append(uuid);
                    pieces.whereValues.append(partValues);
                }
            }
            continue;
        }
        const QString bound = like ? QStringLiteral("%") + likeLiteral(text) + QStringLiteral("%") : text;
        // The pattern as an expression SQLite reads only when the statement
        // runs: a bare placeholder after LIKE makes it compile the statement
        // again for each pattern bound, in the hope of an index it never
        // has for a pattern that starts with %.
        const QString test = like ? sqlOperator.trimmed() + QStringLiteral(" (? || '') ESCAPE '\\'")
                                  : sqlOperator.trimmed() + QStringLiteral(" ?");
        const bool indexed = textIndex && like && !excludes;
        const QString phrase = indexed ? textPhrase(text) : QString();
        const bool pair = indexed && phrase.isEmpty() && pairTerm(text);
        if (probeable) {
            probes.append(itemHasField(test));
            pieces.probeValues.append(uuid);
            pieces.probeValues.append(bound);
        }
        // A text most of the field's values hold: the index lists the items
        // lacking it, found as the test below finds them.
        // The list was complete when the search was prepared; the statement
        // may run later, on another connection, after the list was set
        // aside to be made again: it reads the list only where the state it
        // reads still holds it complete, and tests the values otherwise.
        if (excludes && lackList) {
            if (const std::optional<qint64> list = lackList(uuid, bound)) {
                const QString key = QString::number(*list);
                if (checked) {
                    conditions.append(QStringLiteral("CASE WHEN ") + listComplete()
                        + QStringLiteral(" THEN EXISTS (SELECT 1 FROM value_lacking WHERE text_key = ? AND item_key "
                                         "= i.item_key) ELSE ")
                        + itemHasField(test) + QStringLiteral(" END"));
                    pieces.whereValues.append(key);
                    pieces.whereValues.append(key);
                } else {
                    conditions.append(QStringLiteral("i.item_key IN (SELECT item_key FROM (SELECT item_key FROM "
                                                     "value_lacking WHERE text_key = ? LIMIT CASE WHEN ")
                        + listComplete() + QStringLiteral(" THEN -1 ELSE 0 END) UNION ALL SELECT item_key FROM (")
                        + QStringLiteral("SELECT item_key FROM item_datags WHERE datag_key=") + fieldReference()
                        + QStringLiteral(" AND value ") + test + QStringLiteral(" LIMIT CASE WHEN ") + listComplete()
                        + QStringLiteral(" THEN 0 ELSE -1 END))"));
                    pieces.whereValues.append(key);
                    pieces.whereValues.append(key);
                }
                pieces.whereValues.append(uuid);
                pieces.whereValues.append(bound);
                if (!checked)
                    pieces.whereValues.append(key);
                continue;
            }
        }
        if ((indexDriven && like && !excludes) || (checked && excludes)) {
            // The group's items come from the index already, or from the
            // groups before it: each is checked.
            conditions.append(itemHasField(test));
            pieces.whereValues.append(uuid);
            pieces.whereValues.append(bound);
            continue;
        }
        if (!phrase.isEmpty() || pair) {
            indexDriven = true;
            conditions.append(itemsWithIndexedText(pair ? pairIndexRows() : textIndexRows(), test));
            pieces.whereValues.append(pair ? text : phrase);
            for (int n = 0; n < 3; ++n)
                pieces.whereValues.append(uuid);
            pieces.whereValues.append(bound);
            continue;
        }
        // A "does not contain" no other group narrows down tests every
        // value of the field: walked in parts at once where that is done.
        // The walk read the index before the statement runs, on the
        // connection the search was prepared on: its keys are taken where
        // the statement reads the state it read, and the field is tested
        // here otherwise (another connection committed meanwhile, this one
        // wrote, or the statement runs on another connection), so that the
        // hits always come from the one state the statement reads.
        if (excludes && lacking) {
            if (const std::optional<ZSearchFieldScan::Walked> walked = lacking(uuid, bound)) {
                const QString version = QString::number(walked->commitsSeen);
                const QString changes = QString::number(walked->ownChanges);
                conditions.append(QStringLiteral("i.item_key IN (SELECT value FROM (SELECT value FROM json_each(?) "
                                                 "LIMIT CASE WHEN ")
                    + sameStateAsWalked() + QStringLiteral(" THEN -1 ELSE 0 END) UNION ALL SELECT item_key FROM (")
                    + QStringLiteral("SELECT item_key FROM item_datags WHERE datag_key=") + fieldReference()
                    + QStringLiteral(" AND value ") + test + QStringLiteral(" LIMIT CASE WHEN ") + sameStateAsWalked()
                    + QStringLiteral(" THEN 0 ELSE -1 END))"));
                pieces.whereValues.append(walked->keys);
                pieces.whereValues.append(version);
                pieces.whereValues.append(changes);
                pieces.whereValues.append(uuid);
                pieces.whereValues.append(bound);
                pieces.whereValues.append(version);
                pieces.whereValues.append(changes);
                continue;
            }
        }
        conditions.append(itemsWithField(sqlOperator.isEmpty() ? QStringLiteral("?") : test));
        pieces.whereValues.append(uuid);
        pieces.whereValues.append(bound);
    }
    if (splitNumber)
        *splitNumber = split;
    pieces.withText = definitions.join(QLatin1Char(','));

    // Every field condition needs a value row of a known field; a group
    // without one asks for such a row itself.
    if (conditions.isEmpty())
        pieces.groupText = QStringLiteral("(i.datag_filename = ? AND ") + valueRowExists() + QLatin1Char(')');
    else
        pieces.groupText = QStringLiteral("(i.datag_filename = ? AND ") + conditions.join(QStringLiteral(" AND "))
            + QLatin1Char(')');
    pieces.whereText = QLatin1Char(' ') + combiner + QLatin1Char(' ') + pieces.groupText;
    if (probeable && !probes.isEmpty()) {
        pieces.probeText = QStringLiteral("(i.datag_filename = ? AND ") + probes.join(QStringLiteral(" AND "))
            + QLatin1Char(')');
        pieces.probeValues.prepend(definition);
    } else {
        pieces.probeValues.clear();
    }
    return pieces;
}

PreparedSearch ZSearchExecutorBase::prepareSearch(
    const QHash<QString, QVariant>& settings, const QString& environment) const
{
    PreparedSearch prepared;
    if (!hasRunnableCriteria(settings)) {
        prepared.status = PreparedSearch::CriteriaDamaged;
        return prepared;
    }
    const QVariantList data = settings.value(QStringLiteral("searchData")).toList();
    const QVariantList criteria = settings.value(QStringLiteral("searchCriteria")).toList();
    const QVariantList filtered = settings.value(QStringLiteral("searchDataFiltered")).toList();
    prepared.limitScope = settings.value(QStringLiteral("searchLimitScope")).toBool();
    const QStringList types = settings.value(QStringLiteral("searchTargetTypes")).toStringList();
    prepared.targetTypes = QSet<QString>(types.cbegin(), types.cend());
    prepared.templateRefs = expandTemplateFilter(settings.value(QStringLiteral("searchTemplateRefs")).toStringList());

    const auto includedFields = [&](int j) {
        QHash<QString, QVariant> included;
        const QHash<QString, QVariant> values = data.value(j).toHash();
        const QHash<QString, QVariant> ticks = filtered.value(j).toHash();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!ticks.value(it.key()).toBool())
                continue;
            QVariant value = it.value();
            if (value.typeId() == QMetaType::QVariantList) {
                QVariantList list = value.toList();
                if (list.value(2).toString() == QLatin1String("multiple") && list.size() >= 2) {
                    QTextDocument document;
                    document.setHtml(list.value(0).toString());
                    list[1] = document.toPlainText();
                    value = list;
                }
            }
            included.insert(it.key(), value);
        }
        return included;
    };

    const bool textIndex = repository && repository->hasValueTextIndex();
    const bool entryIndex = textIndex && repository->valueEntriesComplete();
    const Lacking lacking
        = [this](const QString& fieldUuid, const QString& pattern) -> std::optional<ZSearchFieldScan::Walked> {
        if (!repository)
            return std::nullopt;
        return ZSearchFieldScan::itemsLacking(*repository, fieldUuid, pattern);
    };
    const LackList lackList = [this](const QString& fieldUuid, const QString& pattern) -> std::optional<qint64> {
        if (!repository)
            return std::nullopt;
        return repository->valueLackList(fieldUuid, pattern);
    };
    if (criteria.isEmpty()) {
        prepared.whereClause = QStringLiteral(" (1=1)");
    } else {
        int split = 0;
        QStringList definitions;
        bool streamable = true;
        // Positions beyond the criteria list have no combiner, operator or
        // definition, so they add nothing.
        const int groups = (criteria.size() >= 2 && data.size() >= 2) ? int(qMin(criteria.size(), data.size())) : 1;
        for (int j = 0; j < groups; ++j) {
            const GroupPieces pieces = searchStrBuilder(
                criteria.at(j).toList(), includedFields(j), &split, j == 0, textIndex, lacking, lackList, entryIndex);
            if (!pieces.withText.isEmpty())
                definitions.append(pieces.withText);
            prepared.joinClause += pieces.joinText;
            // Groups after the first join by OR, or the search is not taken
            // group by group.
            const bool ored = j == 0 || criteria.at(j).toList().value(0).toString().trimmed().toUpper() == QLatin1String("OR");
            if (!pieces.probeText.isEmpty() && ored) {
                prepared.groups.append(PreparedSearch::Group{pieces.groupText, pieces.whereValues, pieces.probeText, pieces.probeValues});
            } else {
                streamable = false;
            }
            prepared.whereClause += pieces.whereText;
            prepared.withValues += pieces.withValues;
            prepared.joinValues += pieces.joinValues;
            prepared.whereValues += pieces.whereValues;
        }
        if (!definitions.isEmpty())
            prepared.withClause = QStringLiteral(" WITH RECURSIVE ") + definitions.join(QLatin1Char(','));
        if (!streamable || !prepared.withClause.isEmpty() || !prepared.joinClause.isEmpty() || prepared.limitScope)
            prepared.groups.clear();
    }

    // Only a scoped search reads the board's key.
    if (repository && prepared.limitScope)
        prepared.envKey = repository->envKey(environment);
    if (prepared.envKey.isEmpty() && prepared.limitScope)
        prepared.status = PreparedSearch::ScopeNotIndexed;
    return prepared;
}

bool ZSearchExecutorBase::rowPasses(
    const PreparedSearch& prepared, const QString& targetType, const QString& templateRef)
{
    if (!prepared.targetTypes.isEmpty() && !prepared.targetTypes.contains(targetType))
        return false;
    if (!prepared.templateRefs.isEmpty()
        && !prepared.templateRefs.contains(templateRef.isNull() ? QString(QLatin1String("")) : templateRef))
        return false;
    return true;
}
