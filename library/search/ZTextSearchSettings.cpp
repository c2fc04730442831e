/*
 * Turns one typed text into the settings of a saved search with three criteria, one for each of
 * three standard fields. The lists filled in the loop run in parallel: entry i of each belongs to
 * field i.
 */
#include "ZTextSearchSettings.h"

#include "ZStandardFields.h"

#include <QStringList>
#include <QVariantList>

QHash<QString, QVariant> textSearchSettings(const QString& query, bool limitScope, const QString& dtgName)
{
    const QString q = query.trimmed();
    const QStringList fields = {QLatin1String(ZStandardFields::Title), QLatin1String(ZStandardFields::Description),
        QLatin1String(ZStandardFields::Keywords)};
    QVariantList criteria;
    QVariantList data;
    QVariantList filtered;
    QVariantList display;
    for (int i = 0; i < fields.size(); ++i) {
        // The first criterion has nothing before it to join, so its combiner is empty. OR on the
        // second and third lets an item be found by a match in one field alone.
        criteria.append(
            QVariant(QStringList{i == 0 ? QString() : QStringLiteral("OR"), QStringLiteral("Contains"), dtgName}));
        QVariantHash value;
        value.insert(fields.at(i), QStringList{q, q, QString()});
        data.append(value);
        QVariantHash ticked;
        ticked.insert(fields.at(i), true);
        filtered.append(ticked);
        display.append(fields.at(i));
    }
    QHash<QString, QVariant> settings;
    settings.insert(QStringLiteral("searchCriteria"), criteria);
    settings.insert(QStringLiteral("searchData"), data);
    settings.insert(QStringLiteral("searchDataFiltered"), filtered);
    settings.insert(QStringLiteral("searchDisplay"), display);
    settings.insert(QStringLiteral("isSearchDisplayTree"), false);
    settings.insert(QStringLiteral("searchTargetTypes"), QStringList());
    settings.insert(QStringLiteral("searchTemplateRefs"), QStringList());
    settings.insert(QStringLiteral("searchLimitScope"), limitScope);
    return settings;
}
