#pragma once

// Typed DataTag rows for the delegate's tests: a value type's properties, a
// stored value and a tooltip on the Value cell.

#include "DtagTestSupport.h"

#include <QVariantHash>

#include <initializer_list>
#include <utility>

namespace DelegateTest {

inline QVariantHash props(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantHash hash;
    for (const auto& [key, value] : entries)
        hash.insert(QString::fromLatin1(key), value);
    return hash;
}

// A top-level row whose Value cell has the type and value given.
inline ZTreeItem* typed(const QString& name, const QVariantHash& type, const QVariant& value = QVariant(),
    const QString& toolTip = QString())
{
    ZTreeItem* item = DtagTest::row(name);
    item->setData(type, 1, ZTreeItem::ValueTypeRole);
    item->setData(value, 1, Qt::EditRole);
    item->setData(toolTip, 1, Qt::ToolTipRole);
    return item;
}

} // namespace DelegateTest
