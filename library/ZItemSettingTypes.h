#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The item settings the program reads in a type of its own, one table for
// every writer: the item editor's form writes each of them through put(),
// and a patch from outside sets a named one in that type whatever the item
// holds (a "yes" for a true/false setting is refused, not stored as text).
// Settings the table does not name keep the type they are given.
namespace ZItemSettingTypes {

// The declared type of `key` (QMetaType id), or UnknownType.
int declaredType(const QString& key);
// A value of the declared type, for the patch's type checks; invalid when
// the key is not declared.
QVariant sample(const QString& key);
// Stores `value` under `key`, converted to the declared type when it has
// another one.
void put(QHash<QString, QVariant>& settings, const QString& key, const QVariant& value);

} // namespace ZItemSettingTypes
