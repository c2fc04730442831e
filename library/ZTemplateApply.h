#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Decides per DataTag field what an item keeps as its own value when a
// template is applied or defaults are stripped before a save. Values are
// stored DataTag values (a list [value, decoration pictures...], or a bare
// value), hashes are keyed by field UUID. Stateless; any thread.
class ZTemplateApply
{
public:
    struct Overrides
    {
        bool overrideText = false;
        bool overrideDecoration = false;
    };

    static bool hasText(const QVariant& value);
    static bool hasDecoration(const QVariant& value);
    // The value adds nothing beyond the default.
    static bool isEmptyOrDefault(const QVariant& value, const QVariant& defaultValue);
    // The value may be dropped in favour of inheritance.
    static bool matchesDefault(const QVariant& value, const QVariant& defaultValue);
    static QHash<QString, QVariant> stripDefaultValues(
        const QHash<QString, QVariant>& values, const QHash<QString, QVariant>& defaults);
    // The merged value of one field; sets *inherit (when given) when the item
    // should drop the field and inherit it, and then returns an invalid value.
    static QVariant resolveField(const QVariant& itemValue, const QVariant& templateValue, const QVariant& defaultValue,
        Overrides overrides, bool* inherit);
    static QHash<QString, QVariant> resolveValues(const QHash<QString, QVariant>& itemValues,
        const QHash<QString, QVariant>& templateValues, const QHash<QString, QVariant>& defaults,
        const QHash<QString, Overrides>& overrides);
};
