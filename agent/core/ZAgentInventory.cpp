/*
 * Turns a board's placements into JSON rows and reads picture sizes and option lists for the same
 * callers. The one-argument envInventory only supplies the item store as the loader; the other
 * overload does the work, so both give the same rows. Each row joins two sources: position and
 * size come from the placement, the rest from the loaded item. Stored field values are read by two
 * helpers that share one layout, text first and pictures after it. Nothing is kept between calls.
 */
#include "ZAgentInventory.h"

#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZStandardFields.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace {

const char* const kTitleField = ZStandardFields::Title;
const char* const kDescriptionField = ZStandardFields::Description;

// A width of 640 and a height of 480 give "640x480".
QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

// The size of the first decoration picture of a stored value ([text, pictures...]).
QString decorationSizeOf(const QVariant& value)
{
    // Only a variant list can hold pictures; a value stored as plain text ends here with an empty
    // result.
    if (value.typeId() != QMetaType::QVariantList)
        return QString();
    const QVariantList list = value.toList();
    // Starts at 1 because element 0 is the text. Elements that are no picture, and null pictures,
    // are passed over, so a later valid picture still counts.
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QVariant& element = list.at(i);
        if (element.typeId() == QMetaType::QImage) {
            const QImage image = element.value<QImage>();
            if (!image.isNull())
                return sizeText(image.size());
        } else if (element.typeId() == QMetaType::QPixmap) {
            const QPixmap pixmap = element.value<QPixmap>();
            if (!pixmap.isNull())
                return sizeText(pixmap.size());
        }
    }
    return QString();
}

namespace {

// The text part of a stored value, whether it is a bare text or a list with the text first. The
// empty check matters because first() must not be called on an empty list.
QString plainText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : list.first().toString();
    }
    return value.toString();
}

} // namespace

QJsonArray envInventory(const QJsonObject& env)
{
    return envInventory(env, [](const QString& name) { return ZItem::getItemFromStore(name); });
}

QJsonArray envInventory(const QJsonObject& env, const std::function<std::shared_ptr<ZItem>(const QString&)>& load)
{
    const QJsonArray placements = env.value(QStringLiteral("items")).toArray();
    const QList<int> instances = ZEnvJsonApi::placementInstances(placements);
    // Counted before any row is built, so that the first row of an item placed twice already knows
    // there are two copies.
    QHash<QString, int> copies;
    for (const QJsonValue& value : placements)
        ++copies[value.toObject().value(QStringLiteral("filename")).toString()];

    // Each item once per call, however often it is placed.
    QHash<QString, std::shared_ptr<ZItem>> items;
    QJsonArray rows;
    for (qsizetype i = 0; i < placements.size(); ++i) {
        const QJsonObject placement = placements.at(i).toObject();
        const QString file = placement.value(QStringLiteral("filename")).toString();
        // A failed load is cached as null too, so an item that cannot be loaded is asked for once
        // and not again for each copy. An empty file name never reaches the loader.
        auto found = items.constFind(file);
        if (found == items.constEnd())
            found = items.insert(file, file.isEmpty() ? nullptr : load(file));
        const std::shared_ptr<ZItem> item = *found;
        // The placement gets no row, so row numbers can fall behind placement numbers. The
        // instance is therefore looked up by i, not by the number of rows.
        if (!item)
            continue;
        const QHash<QString, QVariant> values = item->datatagValues;
        QJsonObject row;
        row.insert(QStringLiteral("filename"), file);
        if (copies.value(file) > 1) {
            row.insert(QStringLiteral("instance"), instances.value(i));
            row.insert(QStringLiteral("copies"), copies.value(file));
        }
        const QString title = itemTitleValue(*item);
        row.insert(QStringLiteral("title"), title.isEmpty() ? item->label : title);
        // A member the placement lacks reads as undefined, and inserting undefined into a
        // QJsonObject adds no key, so the row simply lacks it.
        for (const char* key : {"x", "y", "width", "height", "scale"})
            row.insert(QLatin1String(key), placement.value(QLatin1String(key)));
        row.insert(QStringLiteral("label"), item->label);
        row.insert(QStringLiteral("targetType"), item->targetType);
        row.insert(QStringLiteral("target"), item->target);
        row.insert(QStringLiteral("templateRef"), item->templateRef);
        QJsonObject settings;
        // Unset or null settings are left out, but the settings object itself is inserted even
        // when it is empty.
        for (const char* key : {"isLink", "inputParameters"}) {
            const QVariant setting = item->settings.value(QLatin1String(key));
            if (setting.isValid() && !setting.isNull())
                settings.insert(QLatin1String(key), QJsonValue::fromVariant(setting));
        }
        row.insert(QStringLiteral("settings"), settings);
        row.insert(QStringLiteral("titleDecoration"), decorationSizeOf(values.value(QLatin1String(kTitleField))));
        row.insert(QStringLiteral("descDecoration"), decorationSizeOf(values.value(QLatin1String(kDescriptionField))));
        row.insert(QStringLiteral("description"), plainText(values.value(QLatin1String(kDescriptionField))));
        rows.append(row);
    }
    return rows;
}

QString decorationSize(const QString& itemName, const QString& fieldUuid)
{
    if (itemName.isEmpty())
        return QString();
    const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(itemName);
    if (!item)
        return QString();
    return decorationSizeOf(item->datatagValues.value(fieldUuid));
}

// For "Music.dtg" this reads "Music_collection_role.dtl" and "Music_flagged.dtl".
QJsonObject dtgOptionValues(const QString& dtgName)
{
    QString base = dtgName.isEmpty() ? QStringLiteral("standard") : dtgName;
    // The 4 is the length of ".dtg"; the test ignores letter case, so "Music.DTG" is shortened as
    // well.
    if (base.endsWith(QLatin1String(".dtg"), Qt::CaseInsensitive))
        base.chop(4);
    QJsonObject options;
    const QList<QPair<QString, QString>> lists
        = {{QStringLiteral("Collection Role"), QStringLiteral("collection_role")},
            {QStringLiteral("Flagged"), QStringLiteral("flagged")}};
    for (const auto& [key, suffix] : lists) {
        const QStringList values = ZItemJsonApi::dtlOptions(QStringLiteral("%1_%2.dtl").arg(base, suffix));
        if (!values.isEmpty())
            options.insert(key, QJsonArray::fromStringList(values));
    }
    return options;
}
