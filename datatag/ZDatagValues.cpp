/*
 * Unwraps stored field values step by step: stored form to plain value, plain value to strings,
 * strings to a web pair in which neither side is blank unless both are. The text for display
 * builds on the same steps.
 */
#include "ZDatagValues.h"

QVariant datatagPlainValue(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QVariantList) {
        const QVariantList list = stored.toList();
        return list.isEmpty() ? QVariant() : list.first();
    }
    return stored;
}

QStringList datatagValueStrings(const QVariant& stored)
{
    const QVariant plain = datatagPlainValue(stored);
    if (!plain.isValid())
        return {};
    if (plain.typeId() == QMetaType::QStringList)
        return plain.toStringList();
    return {plain.toString()};
}

QStringList fillWebPair(const QString& name, const QString& url)
{
    const bool noName = name.trimmed().isEmpty();
    const bool noUrl = url.trimmed().isEmpty();
    return {noName ? url : name, noUrl ? name : url};
}

QStringList webValuePair(const QVariant& stored)
{
    const QStringList strings = datatagValueStrings(stored);
    // value() gives an empty string past the end, so a lone "abc" becomes ["abc", "abc"], and
    // at(0) and at(1) in the callers stay in range.
    const QString name = strings.value(0);
    const QString url = strings.value(1);
    return fillWebPair(name, url);
}

QString webValueName(const QVariant& stored)
{
    return webValuePair(stored).at(0).trimmed();
}

QString webValueUrl(const QVariant& stored)
{
    return webValuePair(stored).at(1).trimmed();
}

QString datatagValueText(const QVariant& stored)
{
    const QVariant plain = datatagPlainValue(stored);
    if (plain.typeId() == QMetaType::QStringList) {
        const QString name = webValueName(plain);
        const QString url = webValueUrl(plain);
        // A pair with one blank side arrives here with equal sides and shows once.
        if (name == url)
            return name;
        return name + QStringLiteral(" \u2014 ") + url;
    }
    return plain.toString();
}
