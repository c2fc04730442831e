#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A search ready to run: the SQL pieces of all criteria groups with the
// values for their placeholders, the scope and the filters applied to the
// rows afterwards. A plain value.
struct PreparedSearch
{
    enum Status { Ready = 0, CriteriaDamaged = 1, ScopeNotIndexed = 2 };

    int status = Ready;
    // Definitions that split delimited values into their entries; empty
    // when no group has a delimited field.
    QString withClause;
    // Joins that test the delimited fields a group excludes values of;
    // empty when no group does.
    QString joinClause;
    // The conditions of all groups, combined; " (1=1)" for no criteria.
    QString whereClause;
    // Values for the placeholders of each text above, in text order.
    QStringList withValues;
    QStringList joinValues;
    QStringList whereValues;
    // The environment's key in the index as text, read for a scoped search
    // only; empty when it has none.
    QString envKey;
    bool limitScope = false;
    // The groups one by one, for a search that stops at its first hits:
    // set when every group is "contains" of texts, joined by OR, unscoped,
    // and none needs a definition or join above. Each group's own
    // conditions (its values: `values`) and the same as tests of one item.
    struct Group
    {
        QString text;
        QStringList values;
        QString probe;
        QStringList probeValues;
    };
    QList<Group> groups;
    // Row filters; empty means no filter.
    QSet<QString> targetTypes;
    QSet<QString> templateRefs;
};

// One statement with its values in placeholder order.
struct SearchStatement
{
    QString text;
    QVariantList values;
};
