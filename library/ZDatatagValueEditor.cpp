/*
 * Stores and reads DataTag values in an item, each wrapped as a one-element list under its uuid.
 * The path overloads do no value work of their own: they load the item, hand it to the matching
 * item overload and, for a change, write it back through saveItemToPath.
 */
#include "ZDatatagValueEditor.h"

#include "ZLogging.h"

#include <QFile>

namespace {

// A value stored without the list form is its own plain value (Qt 6 would
// give a bare text a list of its characters).
QVariant firstElement(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        const QVariantList list = stored.toList();
        // A stored [7, 8] gives 7, and an empty list gives an invalid QVariant, the same answer as
        // for an absent uuid.
        return list.isEmpty() ? QVariant() : list.first();
    }
    return stored;
}

} // namespace

void ZDatatagValueEditor::setFieldValue(ZItem& item, const QString& uuid, const QVariant& value)
{
    item.datatagValues.insert(uuid, QVariantList{value});
}

void ZDatatagValueEditor::setFieldValues(ZItem& item, const QHash<QString, QVariant>& values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        setFieldValue(item, it.key(), it.value());
}

QVariant ZDatatagValueEditor::getFieldValue(const ZItem& item, const QString& uuid)
{
    return firstElement(item.datatagValues.value(uuid));
}

void ZDatatagValueEditor::editItem(ZItem& item, const std::function<void(ZItem&)>& edit)
{
    if (edit)
        edit(item);
}

bool ZDatatagValueEditor::readItem(const QString& path, ZItem& item)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !item.readFromDevice(&file)) {
        // A failed read may have filled part of the item, so it is reset: callers get a whole item
        // or an empty one.
        item = ZItem();
        return false;
    }
    item.m_sourcePath = path;
    return true;
}

ZItem ZDatatagValueEditor::loadItemFromPath(const QString& path)
{
    ZItem item;
    // The result is dropped, so a caller cannot tell an unreadable file from an empty item;
    // changeAtPath calls readItem itself for that reason.
    readItem(path, item);
    return item;
}

bool ZDatatagValueEditor::saveItemToPath(const ZItem& item, const QString& path)
{
    // The write runs on a copy, so whatever it changes in the item does not reach the caller's
    // const one.
    ZItem copy = item;
    QString error;
    if (!copy.writeToPath(path, &error, nullptr)) {
        qCWarning(lcFileIO).noquote() << "saveItemToPath: could not write" << path << error
                                      << "— original left untouched";
        return false;
    }
    return true;
}

// Changing a value through a path must not replace a file it could not read
// with an empty item; a missing file is created.
bool ZDatatagValueEditor::changeAtPath(const QString& path, const std::function<void(ZItem&)>& change)
{
    ZItem item;
    // A missing file skips the read and leaves the item empty, ready for the change.
    if (QFile::exists(path) && !readItem(path, item)) {
        qCWarning(lcFileIO).noquote() << "setFieldValue: could not read" << path << "— original left untouched";
        return false;
    }
    change(item);
    return saveItemToPath(item, path);
}

bool ZDatatagValueEditor::setFieldValue(const QString& path, const QString& uuid, const QVariant& value)
{
    // Capturing by reference is enough because changeAtPath runs the lambda before it returns.
    return changeAtPath(path, [&](ZItem& item) { setFieldValue(item, uuid, value); });
}

bool ZDatatagValueEditor::setFieldValues(const QString& path, const QHash<QString, QVariant>& values)
{
    return changeAtPath(path, [&](ZItem& item) { setFieldValues(item, values); });
}

QVariant ZDatatagValueEditor::getFieldValue(const QString& path, const QString& uuid)
{
    return getFieldValue(loadItemFromPath(path), uuid);
}
