#pragma once

#include "ZItem.h"
#include "ZStandardFields.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

// A JSON view of item and template files for the agent, the MCP tools, the
// canvas exchange and the folder scanner. Static functions only; every call
// reads the file into a private ZItem, changes that copy and writes it back
// atomically. Nothing is cached and the process-wide item store is neither
// read nor updated. Any thread, one changing call per item at a time.
//
// Names may end in ".itm" (cut off, case-sensitively) except where a
// function says it takes the base name as given. Patches come from outside:
// the changing functions that take one check it whole first, and a refused
// patch leaves the file byte-identical with `error` naming the member.
class ZItemJsonApi
{
public:
    ZItemJsonApi() = delete;

    static constexpr const char* TitleFieldUuid = ZStandardFields::Title;
    static constexpr const char* DescriptionFieldUuid = ZStandardFields::Description;
    static constexpr const char* NotesFieldUuid = ZStandardFields::Notes;

    // The item JSON object and back.
    static QJsonObject toJson(const ZItem& item, bool includeImage);
    static ZItem fromJson(const QJsonObject& json);
    static QJsonObject datatagValuesToJson(const QHash<QString, QVariant>& values);
    // The stored type of each value (a Qt type name), by field UUID; a
    // picture's as `pictureTypes` records it (ZItem::valuePictureTypes).
    static QJsonObject datatagTypesToJson(
        const QHash<QString, QVariant>& values, const QHash<QString, int>& pictureTypes = {});

    // Item files by name. loadItem gives an empty object for an unreadable
    // file; saveItem writes the object's `filename` (taken as given).
    static QJsonObject loadItem(const QString& name, bool includeImage);
    // As loadItem, and from the same read whether the item has an icon of its
    // own (what hasCustomIcon answers), which the object never holds.
    static QJsonObject loadItem(const QString& name, bool includeImage, bool* customIcon);
    static bool saveItem(const QJsonObject& json, QString* error = nullptr);
    // As saveItem, the item's picture given as drawn, with its tiers encoded
    // already (ZItem::encodePicture, on any thread), instead of in the object.
    static bool saveItem(const QJsonObject& json, const ZItem::EncodedPicture& picture, QString* error = nullptr);
    // Never fails: a missing or unreadable file gives a new item carrying
    // only the name.
    static ZItem loadZItemByName(const QString& baseName);
    // False (logged, `out` untouched) when a file of that name exists but is
    // not a readable item file, so it must not be replaced.
    static bool loadZItemForWrite(const QString& baseName, ZItem& out);

    // {filename, title, label, targetType} per .itm file, sorted ignoring
    // case; decodes no picture.
    static QJsonArray listItems();
    // The base names listItems reports, in the same order, without reading
    // any item file.
    static QStringList listItemNames();
    // The size a new placement gets; (-1, -1) when the item has no picture.
    static QSize defaultPlacementSize(const QString& name);

    // The process-wide DataTag defaults registry (one mutex; any thread).
    static void registerDtgDefaults(const QString& dtgName, const QHash<QString, QVariant>& defaults);
    static QHash<QString, QVariant> dtgDefaults(const QString& dtgName);
    // A copy with every pixmap (also inside list values) turned into an image.
    static QHash<QString, QVariant> workerSafeDefaults(const QHash<QString, QVariant>& defaults);
    // The option texts of a value list in the library's "dtg" folder.
    static QStringList dtlOptions(const QString& dtlFileName);

    // Patching and notes. A patch changes what it names and nothing else; a
    // DataTag value it names takes the type the field holds (or the type
    // of the field's registered default): a date text for a date field
    // gives a date, and a text that is no date refuses the patch.
    static bool patchItem(const QString& name, const QJsonObject& patch, QString* error = nullptr);

    // Records of stored values that give them back exactly, for undo. A
    // value whose JSON form reads back as the same type and content is
    // recorded as that form; any other (a date, a whole number, a colour, a
    // picture) as {"storedValue": Base64 of its stored bytes, "shown": its
    // JSON form or null}. An invalid value is null. `settingKey` names the
    // setting a value belongs to (empty for a DataTag value). A DataTag value
    // stored bare, not as a list, is always a stored-value record marked
    // "bare", so it comes back in that shape.
    static QJsonValue valueRecord(const QVariant& value, const QString& settingKey = QString(), bool bare = false);
    // The value of a stored-value record and whether it was stored bare;
    // false for any other JSON value and for bytes that do not read back.
    static bool storedValueOfRecord(const QJsonValue& record, QVariant* value, bool* bare = nullptr);
    // Puts stored values back as they are: DataTag values by field UUID (the
    // edit value, in the shape the field is stored in; a field named in
    // `bare` that holds no decoration pictures as the bare value) and
    // settings; an invalid value removes the field or setting. Nothing else
    // changes.
    static bool restoreStoredValues(const QString& name, const QHash<QString, QVariant>& values,
        const QSet<QString>& bare, const QHash<QString, QVariant>& settings, QString* error = nullptr);
    static QString notesHtmlFromText(const QString& text);
    static QString notesHtml(const QString& notes, const QString& format);
    static QString notesFormatError(const QJsonValue& format);
    static bool notesBlank(const QString& html);
    static QString notesFingerprint(const QString& html);
    static bool notesWritableByAgent(const QJsonObject& item, QString* error);

    // Pictures, icons and field decorations. Downloads take http and https
    // only, cap the body and the decoded picture and block the calling thread
    // without running its events.
    struct ImageUpgradeResult
    {
        enum Status { Replaced = 0, NotLarger = 1, DownloadFailed = 2, WriteFailed = 3 };
        int status = DownloadFailed;
        QSize oldSize = QSize(-1, -1);
        QSize newSize = QSize(-1, -1);
    };
    static bool setItemImageFromFile(const QString& name, const QString& imagePath);
    static bool setItemImage(const QString& name, const QImage& image);
    static bool setItemImageFromUrl(const QString& name, const QString& url);
    static ImageUpgradeResult setItemImageFromUrlIfLarger(const QString& name, const QString& url);
    static bool fetchFaviconFromTarget(const QString& name);
    static QString faviconUrlForTarget(const QString& target);
    static bool setItemIconFromUrl(const QString& name, const QString& url);
    static bool setItemIconFromImage(const QString& name, const QImage& image);
    static bool clearItemIcon(const QString& name);
    static bool hasCustomIcon(const QString& name);
    static QImage itemIcon(const QString& name);
    static bool setFieldDecorationFromFile(const QString& name, const QString& fieldUuid, const QString& imagePath);
    static bool setFieldDecorationFromUrl(const QString& name, const QString& fieldUuid, const QString& url);
    static bool setFieldDecorationFromBytes(const QString& name, const QString& fieldUuid, const QByteArray& bytes);
    static bool setTitleDecorationFromUrl(const QString& name, const QString& url);
    static bool setTitleDecorationFromBytes(const QString& name, const QByteArray& bytes);
    static bool clearFieldDecoration(const QString& name, const QString& fieldUuid);
    static bool clearTitleDecoration(const QString& name);
    static bool hasFieldDecoration(const QString& name, const QString& fieldUuid);
    static QByteArray getFieldDecorationBytes(const QString& name, const QString& fieldUuid, bool isTemplate);
    static QByteArray getTitleDecorationBytes(const QString& name);
    static bool copyTemplateFieldDecorations(const QString& name, const QString& templateName);
    static QByteArray getFullImageBytes(const QString& name, bool isTemplate);
    // What undo keeps of a field's decoration: the Base64 PNG of its picture
    // when it has one; else a stored-value record of the field's shape (its
    // stored value without the edit value: null pictures, a bare value), or
    // null when the item does not store the field.
    static QJsonValue decorationRecord(const ZItem& item, const QString& fieldUuid);
    // Gives the field of the item file `name` back the decoration a
    // decorationRecord holds (an empty text: none), keeping its edit value.
    static bool restoreDecoration(const QString& name, const QString& fieldUuid, const QJsonValue& record);

    // Templates: the same view on the template folder. Every write empties
    // the template store, so items see the changed template at once.
    static QJsonArray listTemplates();
    static QStringList listTemplateNames();
    static QJsonObject loadTemplate(const QString& name, bool includeImage);
    static bool saveTemplate(const QJsonObject& json, QString* error = nullptr);
    static bool patchTemplate(const QString& name, const QJsonObject& patch, QString* error = nullptr);
    static bool loadTemplateForWrite(const QString& baseName, ZItem& out);
    static ZItem loadTemplateByName(const QString& baseName);
    static bool setTemplateImageFromFile(const QString& name, const QString& imagePath);
    static bool setTemplateImageFromUrl(const QString& name, const QString& url);
    static bool setTemplateFieldDecorationFromFile(
        const QString& name, const QString& fieldUuid, const QString& imagePath);
};

// A media start or stop time "HH:mm:ss" or "HH:mm:ss.z" to ".zzz"; an
// invalid time for any other text. Any thread.
QTime parseMediaTime(const QString& text);
