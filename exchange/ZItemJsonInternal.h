#pragma once

// Helpers shared by the sources of ZItemJsonApi; not for other callers.
#include "ZItem.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QVariant>

namespace ZItemJson {

// The least an item file holds: header and tier table.
constexpr qint64 MinItemFileBytes = 76;
// Downloads and Base64 pictures: the most bytes read and pixels decoded.
constexpr qint64 MaxImageBytes = 64 * 1024 * 1024;
constexpr qint64 MaxImagePixels = 64LL * 1024 * 1024;

// The folder `sub` under the data root, created when absent.
QDir dataSubdir(const QString& sub);
// "a.itm" -> "a"; any other name as given.
QString reduceName(const QString& name);

// Whether `path` is a file of more than 75 bytes starting with the item magic.
bool isItemFile(const QString& path);
// Reads <dir>/<baseName>.itm for reading only; without `withPicture` no tier
// is read or decoded. False for a missing, unsafe-named or damaged file.
bool readItemIn(const QDir& dir, const QString& baseName, ZItem& out, bool withPicture);
// The same as a writer needs it: the result knows its file, so a save keeps
// the stored tiers. A new item carrying the name when there is no file.
bool loadForWriteIn(const QDir& dir, const QString& baseName, ZItem& out, const char* kind);
ZItem loadByNameIn(const QDir& dir, const QString& baseName);

QJsonValue jsonFromVariant(const QVariant& value);
// A value as answers show it: jsonFromVariant, and for the types without a
// JSON form of their own a text (a colour #AARRGGBB, an address, a font's
// description, bytes in Base64, a picture's size) or an object (a map).
// Every stored value has one; a patch giving it back changes nothing.
QJsonValue answerValue(const QVariant& value);
// The stored type of a value as answers name it (the Qt type name of the
// value, of its first element for a DataTag list).
QString answerType(const QVariant& value);
QVariant variantFromJson(const QJsonValue& value);
QVariant settingFromJson(const QString& key, const QJsonValue& value);
void stripRegisteredDefaults(ZItem& item);

// `stored` takes every field of `fresh` but keeps its own file, so a save
// copies the stored tiers unless `fresh` brought a new picture. A new
// picture with the pixels of the stored display picture is no change: the
// four stored tiers then stay as they are.
void adoptFields(ZItem& stored, const ZItem& fresh);

// The first element of a stored list value, else the value itself.
QVariant plainValue(const QVariant& stored);
QImage decorationImage(const QVariant& stored);
bool storeFieldDecoration(ZItem& item, const QString& fieldUuid, const QImage& image, const QDir& dir);

// Pictures from outside bytes, refused above the byte and pixel caps.
QImage decodeImage(const QByteArray& bytes);
QImage readImageFile(const QString& path);
bool downloadImage(const QString& url, QImage& image);
QByteArray pngBytes(const QImage& image);

// Checks a patch or item object whole; empty when it may be applied, else
// "<member>: <fault>". `addressed` is the name the call addresses (a
// `filename` naming another item is refused); empty skips that check.
QString checkItemObject(const QJsonObject& object, const QString& addressed);
// A JSON value as the type `like` holds (a date text as a date, a whole
// number as the whole number type...); empty when it fits, else the fault.
// An invalid `like` takes the value's own JSON type.
QString typedValue(const QJsonValue& value, const QVariant& like, QVariant* out);
// `text` for the field, as the entry of its value list where one matches it
// whatever the case.
QVariant listSpelling(const ZItem& item, const QString& fieldUuid, const QString& text);
// The value of the field the item holds, else its registered default:
// what gives a value the patch names its type.
QVariant fieldTypeSample(const ZItem& item, const QString& fieldUuid);
// Sets the edit value of a field and keeps the shape it is stored in (a
// list with decoration pictures, a bare value); a new field gets [value].
void putFieldValue(QHash<QString, QVariant>& values, const QString& fieldUuid, const QVariant& value);
// Changes the item in what the patch names and nothing else; empty when
// applied, else "<member>: <fault>" (the item then half changed: discard).
QString applyPatch(ZItem& item, const QJsonObject& patch, bool stripDefaults);

// Patches the item or template `name` of `dir` (kind "item" or "template").
bool patchIn(const QDir& dir, const char* kind, const QString& name, const QJsonObject& patch, bool stripDefaults,
    QString* error);
QJsonArray listItemSummaries(const QDir& dir);

} // namespace ZItemJson
