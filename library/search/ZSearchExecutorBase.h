#pragma once

#include "ZPreparedSearch.h"
#include "ZSearchFieldScan.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QSqlQuery;
class ZItemRepository;

// The widget-free half of the search executor: turns the search settings of
// an item (or of the search panel, the MCP host, the agent) into SQL over the
// item index with every user value bound, filters the rows, and runs the
// headless search. ZSearchExecutor adds the result windows on top. Used on
// the thread whose connection its repository holds.
class ZSearchExecutorBase
{
public:
    // The pieces one criteria group adds to the statement.
    struct GroupPieces
    {
        QString withText;
        QString joinText;
        QString whereText;
        QStringList withValues;
        QStringList joinValues;
        QStringList whereValues;
        // The group alone: whereText without its combiner.
        QString groupText;
        // The same conditions as tests of the one item i (an EXISTS each),
        // with their values; empty unless every condition is a "contains"
        // of a text.
        QString probeText;
        QStringList probeValues;
    };

    // The index is not owned; it may be null until the board opens one.
    explicit ZSearchExecutorBase(ZItemRepository* repository = nullptr);
    virtual ~ZSearchExecutorBase() = default;

    ZItemRepository* repository = nullptr;

    // Whether the stored criteria have the shape a search can run.
    static bool hasRunnableCriteria(const QHash<QString, QVariant>& settings);
    // The chosen templates and every template whose chain of at most 15
    // ancestors reaches one of them; "" (no template) stays as chosen. The
    // one-list form lists the template folder.
    static QSet<QString> expandTemplateFilter(const QList<QString>& filter);
    static QSet<QString> expandTemplateFilter(const QList<QString>& filter, const QList<QString>& allTemplates);
    // The pieces of one group from its criteria entry [combiner, operator,
    // definition name] and its ticked fields (UUID to value). `splitNumber`
    // is the next free number for delimited fields and is advanced past the
    // ones this group uses. `firstGroup` drops any combiner. With
    // `textIndex`, substring tests first narrow the rows through the index's
    // trigram index of value texts, and delimited tests read its index of
    // entries. `lacking`, when given, may answer a "does not contain" of a
    // text no other group narrows down with the keys of the items it finds
    // and the state of the index it read them in, from the field UUID and
    // the bound pattern; the statement takes them where it reads that same
    // state on the same connection, and tests the values itself elsewhere.
    using Lacking
        = std::function<std::optional<ZSearchFieldScan::Walked>(const QString& fieldUuid, const QString& pattern)>;
    // The key of the index's complete list of the items lacking the pattern
    // in the field (see ZItemRepository::valueLackList), if it keeps one.
    using LackList = std::function<std::optional<qint64>(const QString& fieldUuid, const QString& pattern)>;
    static GroupPieces searchStrBuilder(QList<QVariant> criteria, const QHash<QString, QVariant>& fields,
        int* splitNumber, bool firstGroup = false, bool textIndex = false, const Lacking& lacking = {},
        const LackList& lackList = {}, bool entryIndex = true);
    // All groups, filters and the scope. Reads the index for the
    // environment's key (the file name without its final extension counts).
    PreparedSearch prepareSearch(const QHash<QString, QVariant>& settings, const QString& environment) const;

    // The statements the headless search, the grid and the table run, and the
    // one that names the table's columns. Columns as documented in the .cpp.
    static SearchStatement listStatement(const PreparedSearch& prepared);
    static SearchStatement gridStatement(const PreparedSearch& prepared);
    static SearchStatement tableStatement(const PreparedSearch& prepared);
    static SearchStatement fieldNameStatement(const QStringList& fieldUuids);
    // The condition that the item has a value row of a known field, which
    // every hit needs.
    static const QString& valueRowExists();
    // Prepares the statement on the query, binds its values and runs it.
    static bool execStatement(QSqlQuery& query, const SearchStatement& statement);

    // Whether a row of those statements passes the target-type and
    // template filters.
    static bool rowPasses(const PreparedSearch& prepared, const QString& targetType, const QString& templateRef);

    // The headless search: up to `limit` objects {"filename", "label",
    // "targetType", "templateRef"} of the items that match. On failure an
    // empty array and, when `error` is not null, one sentence in it; a search
    // without hits is no failure.
    QJsonArray findItems(
        const QHash<QString, QVariant>& criteria, const QString& environment, int limit, QString* error) const;
    // The text the index holds of the field for each of the named items
    // (by file name), as searches match it; items without a value of that
    // field are left out.
    QHash<QString, QString> fieldTexts(const QStringList& filenames, const QString& fieldUuid) const;
};
