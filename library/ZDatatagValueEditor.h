#pragma once

#include "ZItem.h"

#include <functional>

// Field-level access to an item's DataTag values, by item or by item file
// path. Stateless; used where the item itself is used.
class ZDatatagValueEditor
{
public:
    // The value under `uuid` becomes the one-element list [value].
    static void setFieldValue(ZItem& item, const QString& uuid, const QVariant& value);
    static void setFieldValues(ZItem& item, const QHash<QString, QVariant>& values);
    // The first element of the stored list; invalid when absent or empty.
    static QVariant getFieldValue(const ZItem& item, const QString& uuid);
    static void editItem(ZItem& item, const std::function<void(ZItem&)>& edit);
    // An empty item when the file cannot be opened or is not an item file.
    static ZItem loadItemFromPath(const QString& path);
    // Atomic; a save without a new picture keeps the stored tiers.
    static bool saveItemToPath(const ZItem& item, const QString& path);
    static bool setFieldValue(const QString& path, const QString& uuid, const QVariant& value);
    static bool setFieldValues(const QString& path, const QHash<QString, QVariant>& values);
    static QVariant getFieldValue(const QString& path, const QString& uuid);

private:
    static bool readItem(const QString& path, ZItem& item);
    static bool changeAtPath(const QString& path, const std::function<void(ZItem&)>& change);
};
