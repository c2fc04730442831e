#include "ZTemplateApply.h"

#include <algorithm>

#include <QImage>
#include <QPixmap>
#include <QStringList>

namespace {

bool isList(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// The plain value: the first element of a list, else the value itself.
QVariant plainValue(const QVariant& value)
{
    if (isList(value)) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QVariant() : list.first();
    }
    return value;
}

QStringList textParts(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    QStringList parts = plain.typeId() == QMetaType::QStringList ? plain.toStringList() : QStringList{plain.toString()};
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

bool anyNonEmpty(const QStringList& parts)
{
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString& s) { return !s.isEmpty(); });
}

bool sameText(const QVariant& a, const QVariant& b)
{
    const QStringList left = textParts(a);
    const QStringList right = textParts(b);
    if (!anyNonEmpty(left) && !anyNonEmpty(right))
        return true;
    return left == right;
}

// Read in place: pictures in values may be inspected off the GUI thread,
// where copying a pixmap is not allowed.
bool isPicture(const QVariant& element)
{
    if (element.typeId() == QMetaType::QImage)
        return !static_cast<const QImage*>(element.constData())->isNull();
    if (element.typeId() == QMetaType::QPixmap)
        return !static_cast<const QPixmap*>(element.constData())->isNull();
    return false;
}

} // namespace

bool ZTemplateApply::hasText(const QVariant& value)
{
    return value.isValid() && anyNonEmpty(textParts(value));
}

bool ZTemplateApply::hasDecoration(const QVariant& value)
{
    if (!isList(value))
        return false;
    const QVariantList list = value.toList();
    return std::any_of(list.cbegin() + std::min<qsizetype>(1, list.size()), list.cend(), isPicture);
}

bool ZTemplateApply::isEmptyOrDefault(const QVariant& value, const QVariant& defaultValue)
{
    const bool decorated = hasDecoration(value);
    if (!hasText(value) && !decorated)
        return true;
    if (!defaultValue.isValid())
        return false;
    if (!sameText(value, defaultValue))
        return false;
    if (decorated)
        return false;
    return !hasDecoration(defaultValue);
}

bool ZTemplateApply::matchesDefault(const QVariant& value, const QVariant& defaultValue)
{
    if (hasDecoration(value) || hasDecoration(defaultValue))
        return false;
    if (!hasText(value))
        return true;
    return sameText(value, defaultValue);
}

QHash<QString, QVariant> ZTemplateApply::stripDefaultValues(
    const QHash<QString, QVariant>& values, const QHash<QString, QVariant>& defaults)
{
    QHash<QString, QVariant> kept;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!matchesDefault(it.value(), defaults.value(it.key())))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

QVariant ZTemplateApply::resolveField(const QVariant& itemValue, const QVariant& templateValue,
    const QVariant& defaultValue, Overrides overrides, bool* inherit)
{
    bool inherited = false;
    QVariant result = itemValue;
    if (isEmptyOrDefault(templateValue, defaultValue)) {
        // The template offers nothing for this field.
    } else if (isEmptyOrDefault(itemValue, defaultValue)) {
        inherited = true;
        result = QVariant();
    } else if (isList(itemValue) && isList(templateValue)) {
        const bool itemText = hasText(itemValue);
        const bool itemDecoration = hasDecoration(itemValue);
        const bool takeText = overrides.overrideText ? hasText(templateValue) : (!itemText && hasText(templateValue));
        const bool takeDecoration = (overrides.overrideDecoration || !itemDecoration) && hasDecoration(templateValue);
        const bool textInherited = !itemText || takeText;
        const bool decorationInherited = !itemDecoration || takeDecoration;
        if (textInherited && decorationInherited) {
            inherited = true;
            result = QVariant();
        } else if (takeText || takeDecoration) {
            const QVariantList itemList = itemValue.toList();
            const QVariantList templateList = templateValue.toList();
            const QVariantList& textSource = takeText ? templateList : itemList;
            const QVariantList& decorationSource = takeDecoration ? templateList : itemList;
            QVariantList merged;
            merged.append(textSource.value(0));
            merged.append(decorationSource.mid(1));
            result = merged;
        }
    } else if (overrides.overrideText) {
        inherited = true;
        result = QVariant();
    }
    if (inherit)
        *inherit = inherited;
    return result;
}

QHash<QString, QVariant> ZTemplateApply::resolveValues(const QHash<QString, QVariant>& itemValues,
    const QHash<QString, QVariant>& templateValues, const QHash<QString, QVariant>& defaults,
    const QHash<QString, Overrides>& overrides)
{
    QHash<QString, QVariant> result = itemValues;
    for (auto it = templateValues.constBegin(); it != templateValues.constEnd(); ++it) {
        const QString& field = it.key();
        bool inherit = false;
        const QVariant merged = resolveField(
            itemValues.value(field), it.value(), defaults.value(field), overrides.value(field), &inherit);
        if (inherit)
            result.remove(field);
        else if (itemValues.contains(field) || merged.isValid())
            result.insert(field, merged);
    }
    return result;
}
