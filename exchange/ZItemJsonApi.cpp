// The item JSON form and its conversions, reading and writing item files by
// name, the list of items, the default placement size, the DataTag defaults
// registry, value-list options and media times.
#include "ZItemJsonApi.h"

#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZFileHeader.h"
#include "ZItemJsonInternal.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZStoredValueReader.h"
#include "ZTemplateApply.h"
#include "ZValueListFile.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QMutex>
#include <QPixmap>
#include <QRegularExpression>
#include <QStandardItem>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString& itmSuffix()
{
    static const QString suffix = QStringLiteral(".itm");
    return suffix;
}

struct DefaultsRegistry
{
    QMutex mutex;
    QHash<QString, QHash<QString, QVariant>> table;
};

DefaultsRegistry& registry()
{
    static DefaultsRegistry r;
    return r;
}

// A JSON number as a 32-bit whole number; 0 when it is not one.
int wholeInt(const QJsonValue& value)
{
    const double d = value.toDouble(0.5);
    if (!value.isDouble() || d != std::floor(d) || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        return 0;
    return int(d);
}

QString plainTitle(const ZItem& item)
{
    const QVariant value = ZItemJson::plainValue(item.datatagValues.value(QLatin1String(ZItemJsonApi::TitleFieldUuid)));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

namespace ZItemJson {

QDir dataSubdir(const QString& sub)
{
    return QDir(libraryFolder(sub).absolutePath());
}

QString reduceName(const QString& name)
{
    return name.endsWith(itmSuffix()) ? QFileInfo(name).completeBaseName() : name;
}

bool isItemFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < MinItemFileBytes)
        return false;
    const QByteArray magic = file.read(4);
    return magic.size() == 4 && qFromBigEndian<quint32>(magic.constData()) == ZFileHeader::MagicItem;
}

bool readItemIn(const QDir& dir, const QString& baseName, ZItem& out, bool withPicture)
{
    if (!ZPathUtils::isSafeFileName(baseName))
        return false;
    QFile file(dir.filePath(baseName + itmSuffix()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(MinItemFileBytes);
    if (head.size() < MinItemFileBytes || qFromBigEndian<quint32>(head.constData()) != ZFileHeader::MagicItem)
        return false;
    // Without the picture only the bytes before the first tier are read, so
    // listing a library decodes no picture at all.
    qint64 end = size;
    if (!withPicture) {
        for (int i = 0; i < ZItem::TierCount; ++i) {
            const qint64 offset = qFromBigEndian<qint64>(head.constData() + 12 + 16 * i);
            const qint64 length = qFromBigEndian<qint64>(head.constData() + 20 + 16 * i);
            if (length > 0 && offset >= MinItemFileBytes && offset < end)
                end = offset;
        }
    }
    if (!file.seek(0))
        return false;
    QByteArray bytes;
    QBuffer buffer;
    QIODevice* device = &file;
    if (!withPicture) {
        bytes = file.read(end);
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        device = &buffer;
    }
    QDataStream stream(device);
    const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem);
    if (!versions)
        return false;
    out = ZItem::fromStream(stream, versions->formatVersion);
    out.filename = baseName;
    return true;
}

ZItem loadByNameIn(const QDir& dir, const QString& baseName)
{
    ZItem item;
    if (ZPathUtils::isSafeFileName(baseName) && isItemFile(dir.filePath(baseName + itmSuffix()))) {
        if (std::shared_ptr<ZItem> loaded = ZItem::loadFromDir(dir, baseName))
            item = *loaded;
    }
    item.filename = baseName;
    return item;
}

bool loadForWriteIn(const QDir& dir, const QString& baseName, ZItem& out, const char* kind)
{
    const bool isTemplate = qstrcmp(kind, "template") == 0;
    if (!ZPathUtils::isSafeFileName(baseName)) {
        qCWarning(lcFileIO) << (isTemplate ? "refusing to write template" : "refusing to write") << baseName
                            << "— not a safe file name";
        return false;
    }
    const QString path = dir.filePath(baseName + itmSuffix());
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (isTemplate)
                qCWarning(lcFileIO) << "refusing to write template" << baseName << "— it exists but will not open"
                                    << file.errorString();
            else
                qCWarning(lcFileIO) << "refusing to write" << baseName << "— the item file exists but will not open"
                                    << file.errorString();
            return false;
        }
        file.close();
        if (!isItemFile(path)) {
            if (isTemplate)
                qCWarning(lcFileIO) << "refusing to write template" << baseName
                                    << "— it exists but is truncated or not a Zelmor item";
            else
                qCWarning(lcFileIO) << "refusing to write" << baseName
                                    << "— the item file exists but is truncated or not a Zelmor item; not "
                                       "overwriting it";
            return false;
        }
    }
    out = loadByNameIn(dir, baseName);
    return true;
}

QJsonValue jsonFromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
        return QJsonValue(value.toLongLong());
    case QMetaType::LongLong: {
        // A reader that holds numbers as doubles (JavaScript) changes a whole
        // number beyond 2^53 that no double holds; the decimal text, which a
        // patch takes back, keeps it exact.
        const qint64 n = value.toLongLong();
        const double d = double(n);
        const bool exact = (n >= -(qint64(1) << 53) && n <= (qint64(1) << 53))
            || (d > -9223372036854775808.0 && d < 9223372036854775808.0 && qint64(d) == n);
        return exact ? QJsonValue(n) : QJsonValue(QString::number(n));
    }
    case QMetaType::ULongLong: {
        // A number where a double holds it exactly (18000000000000000000),
        // else the decimal text.
        const quint64 n = value.toULongLong();
        const double d = double(n);
        if (n <= (quint64(1) << 53) || (d < 18446744073709551616.0 && quint64(d) == n)) {
            if (n <= quint64(std::numeric_limits<qint64>::max()))
                return QJsonValue(qint64(n));
            return QJsonValue(d);
        }
        return QString::number(n);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        // Milliseconds are written when there are any, so none is lost.
        const QDateTime moment = value.toDateTime();
        return moment.toString(moment.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonValue answerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QColor: {
        const QColor colour = value.value<QColor>();
        return colour.isValid() ? colour.name(QColor::HexArgb) : QString();
    }
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QPixmap:
    case QMetaType::QImage: {
        // The picture itself is read through the picture functions.
        const QSize size
            = value.typeId() == QMetaType::QImage ? value.value<QImage>().size() : value.value<QPixmap>().size();
        return QStringLiteral("picture %1x%2").arg(size.width()).arg(size.height());
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QJsonValue member = answerValue(it.value());
            object.insert(it.key(), member.isUndefined() ? QJsonValue(QJsonValue::Null) : member);
        }
        return object;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList()) {
            const QJsonValue member = answerValue(element);
            array.append(member.isUndefined() ? QJsonValue(QJsonValue::Null) : member);
        }
        return array;
    }
    default:
        return jsonFromVariant(value);
    }
}

QString answerType(const QVariant& value)
{
    QVariant shown = value;
    if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty())
        shown = value.toList().first();
    return shown.isValid() ? QString::fromLatin1(shown.typeName()) : QString();
}

QVariant variantFromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList strings;
        for (const QJsonValue& element : value.toArray())
            strings.append(element.isString() ? element.toString() : QString());
        return strings;
    }
    default:
        return QVariant();
    }
}

QVariant settingFromJson(const QString& key, const QJsonValue& value)
{
    if ((key == QLatin1String("mediaStart") || key == QLatin1String("mediaStop")) && value.isString()) {
        const QTime time = parseMediaTime(value.toString());
        if (time.isValid())
            return time;
    }
    return variantFromJson(value);
}

void stripRegisteredDefaults(ZItem& item)
{
    const QHash<QString, QVariant> defaults = ZItemJsonApi::dtgDefaults(item.datatagFilename);
    if (!defaults.isEmpty())
        item.datatagValues = ZTemplateApply::stripDefaultValues(item.datatagValues, defaults);
}

void adoptFields(ZItem& stored, const ZItem& fresh)
{
    stored.target = fresh.target;
    stored.targetType = fresh.targetType;
    stored.label = fresh.label;
    stored.labelFont = fresh.labelFont;
    stored.labelForeground = fresh.labelForeground;
    stored.labelBackground = fresh.labelBackground;
    stored.filename = fresh.filename;
    stored.settings = fresh.settings;
    stored.labelAlignment = fresh.labelAlignment;
    stored.labelPosition = fresh.labelPosition;
    stored.lockAspectRatio = fresh.lockAspectRatio;
    stored.datatagFilename = fresh.datatagFilename;
    stored.templateRef = fresh.templateRef;
    stored.hasLabel = fresh.hasLabel;
    stored.hasImage = fresh.hasImage;
    stored.datatagValues = fresh.datatagValues;
    stored.imageChanged = false;
    if (!fresh.imageChanged)
        return;
    // The JSON form carries the display picture only: sending it back
    // unchanged must not rebuild the tiers from it and lose the full size.
    const QImage held = stored.picture();
    const bool same = !held.isNull() && held.size() == fresh.image.size()
        && held.convertToFormat(QImage::Format_ARGB32) == fresh.image.convertToFormat(QImage::Format_ARGB32);
    if (same)
        return;
    stored.image = fresh.image;
    stored.imageChanged = true;
}

QVariant plainValue(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QVariantList) {
        const QVariantList list = stored.toList();
        return list.isEmpty() ? QVariant() : list.first();
    }
    return stored;
}

} // namespace ZItemJson

using namespace ZItemJson;

QJsonObject ZItemJsonApi::toJson(const ZItem& item, bool includeImage)
{
    QJsonObject json;
    json.insert(QStringLiteral("filename"), item.filename);
    json.insert(QStringLiteral("label"), item.label);
    json.insert(QStringLiteral("hasLabel"), item.hasLabel);
    json.insert(QStringLiteral("hasImage"), item.hasImage);
    json.insert(QStringLiteral("labelFont"), item.labelFont.toString());
    json.insert(QStringLiteral("labelAlignment"), int(item.labelAlignment.toInt()));
    json.insert(QStringLiteral("labelPosition"), item.labelPosition);
    json.insert(QStringLiteral("target"), item.target);
    json.insert(QStringLiteral("targetType"), item.targetType);
    json.insert(QStringLiteral("lockAspectRatio"), item.lockAspectRatio);
    json.insert(QStringLiteral("datatagFilename"), item.datatagFilename);
    json.insert(QStringLiteral("templateRef"), item.templateRef);
    if (item.labelForeground.isValid())
        json.insert(QStringLiteral("labelForeground"), item.labelForeground.name(QColor::HexArgb));
    if (item.labelBackground.isValid())
        json.insert(QStringLiteral("labelBackground"), item.labelBackground.name(QColor::HexArgb));
    json.insert(QStringLiteral("datatagValues"), datatagValuesToJson(item.datatagValues));
    json.insert(QStringLiteral("datatagTypes"), datatagTypesToJson(item.datatagValues, item.valuePictureTypes));
    QJsonObject settings;
    QJsonObject settingTypes;
    for (auto it = item.settings.cbegin(); it != item.settings.cend(); ++it) {
        if (it.key() == QLatin1String("customIcon"))
            continue;
        const QJsonValue value = answerValue(it.value());
        if (value.isUndefined())
            continue;
        settings.insert(it.key(), value);
        settingTypes.insert(it.key(), QString::fromLatin1(it.value().typeName()));
    }
    json.insert(QStringLiteral("settings"), settings);
    json.insert(QStringLiteral("settingTypes"), settingTypes);
    if (const QImage picture = includeImage ? item.picture() : QImage(); !picture.isNull())
        json.insert(QStringLiteral("imageBase64"), QString::fromLatin1(pngBytes(picture).toBase64()));
    return json;
}

QJsonObject ZItemJsonApi::datatagValuesToJson(const QHash<QString, QVariant>& values)
{
    QJsonObject json;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QVariant value = it.value();
        if (value.typeId() == QMetaType::QVariantList) {
            const QVariantList list = value.toList();
            if (list.isEmpty())
                continue;
            value = list.first();
        }
        const QJsonValue converted = answerValue(value);
        if (!converted.isUndefined())
            json.insert(it.key(), converted);
    }
    return json;
}

QJsonObject ZItemJsonApi::datatagTypesToJson(
    const QHash<QString, QVariant>& values, const QHash<QString, int>& pictureTypes)
{
    // Each value's stored type beside it, so a reader knows a colour from a
    // text and a 64-bit number sent as text from a text.
    QJsonObject types;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString type = answerType(it.value());
        // Pictures are read as QImage whatever they were stored as.
        if (type == QLatin1String("QImage") || type == QLatin1String("QPixmap")) {
            const QString place = it.value().typeId() == QMetaType::QVariantList
                ? ZStoredValueReader::listPlace(it.key(), 0)
                : it.key();
            if (const int stored = pictureTypes.value(place, QMetaType::UnknownType))
                type = QString::fromLatin1(QMetaType(stored).name());
        }
        if (!type.isEmpty())
            types.insert(it.key(), type);
    }
    return types;
}

ZItem ZItemJsonApi::fromJson(const QJsonObject& json)
{
    ZItem item;
    item.filename = json.value(QStringLiteral("filename")).toString();
    item.label = json.value(QStringLiteral("label")).toString();
    item.target = json.value(QStringLiteral("target")).toString();
    item.targetType = json.value(QStringLiteral("targetType")).toString();
    item.datatagFilename = json.value(QStringLiteral("datatagFilename")).toString();
    item.templateRef = json.value(QStringLiteral("templateRef")).toString();
    item.hasLabel = json.value(QStringLiteral("hasLabel")).toBool(false);
    item.hasImage = json.value(QStringLiteral("hasImage")).toBool(false);
    item.lockAspectRatio = json.value(QStringLiteral("lockAspectRatio")).toBool(false);
    if (json.contains(QStringLiteral("labelFont")))
        item.labelFont.fromString(json.value(QStringLiteral("labelFont")).toString());
    if (json.contains(QStringLiteral("labelForeground")))
        item.labelForeground = QColor::fromString(json.value(QStringLiteral("labelForeground")).toString());
    if (json.contains(QStringLiteral("labelBackground")))
        item.labelBackground = QColor::fromString(json.value(QStringLiteral("labelBackground")).toString());
    if (json.contains(QStringLiteral("labelAlignment")))
        item.labelAlignment = Qt::Alignment(wholeInt(json.value(QStringLiteral("labelAlignment"))));
    if (json.contains(QStringLiteral("labelPosition")))
        item.labelPosition = wholeInt(json.value(QStringLiteral("labelPosition")));

    // A value whose type the JSON names comes back in that type where its
    // form says it exactly (a colour, a 64-bit number sent as text, ...).
    // A picture's answer names it only; it never becomes a text.
    const auto isPicture = [](const QJsonValue& type) {
        return type == QJsonValue(QStringLiteral("QPixmap")) || type == QJsonValue(QStringLiteral("QImage"));
    };
    const auto typed = [](const QJsonValue& value, const QJsonValue& type, QVariant* out) {
        const QMetaType named = type.isString() ? QMetaType::fromName(type.toString().toLatin1()) : QMetaType();
        if (!named.isValid())
            return false;
        return typedValue(value, QVariant(named), out).isEmpty() && out->isValid();
    };
    const QJsonObject values = json.value(QStringLiteral("datatagValues")).toObject();
    const QJsonObject valueTypes = json.value(QStringLiteral("datatagTypes")).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (isPicture(valueTypes.value(it.key())))
            continue;
        QVariant value;
        if (!typed(it.value(), valueTypes.value(it.key()), &value))
            value = variantFromJson(it.value());
        if (value.isValid())
            item.datatagValues.insert(it.key(), QVariantList{value});
    }
    const QJsonObject settings = json.value(QStringLiteral("settings")).toObject();
    const QJsonObject settingTypes = json.value(QStringLiteral("settingTypes")).toObject();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        QVariant value;
        if (!typed(it.value(), settingTypes.value(it.key()), &value))
            value = settingFromJson(it.key(), it.value());
        if (value.isValid())
            item.settings.insert(it.key(), value);
    }
    if (json.contains(QStringLiteral("imageBase64"))) {
        const QImage picture
            = decodeImage(QByteArray::fromBase64(json.value(QStringLiteral("imageBase64")).toString().toLatin1()));
        if (!picture.isNull()) {
            item.image = picture;
            item.imageChanged = true;
        }
    }
    return item;
}

QJsonObject ZItemJsonApi::loadItem(const QString& name, bool includeImage)
{
    return loadItem(name, includeImage, nullptr);
}

QJsonObject ZItemJsonApi::loadItem(const QString& name, bool includeImage, bool* customIcon)
{
    ZItem item;
    if (customIcon)
        *customIcon = false;
    if (!readItemIn(dataSubdir(QStringLiteral("itm")), reduceName(name), item, includeImage))
        return QJsonObject();
    if (customIcon)
        *customIcon = item.holdsCustomIcon();
    return toJson(item, includeImage);
}

bool ZItemJsonApi::saveItem(const QJsonObject& json, QString* error)
{
    return saveItem(json, ZItem::EncodedPicture(), error);
}

bool ZItemJsonApi::saveItem(const QJsonObject& json, const ZItem::EncodedPicture& picture, QString* error)
{
    const QString problem = checkItemObject(json, QString());
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    ZItem fresh = fromJson(json);
    if (fresh.filename.isEmpty()) {
        if (error)
            *error = QStringLiteral("filename: missing or empty");
        return false;
    }
    if (!picture.image.isNull()) {
        fresh.image = picture.image;
        fresh.imageChanged = true;
    }
    stripRegisteredDefaults(fresh);
    const bool existed
        = QFileInfo::exists(dataSubdir(QStringLiteral("itm")).filePath(fresh.filename + QStringLiteral(".itm")));
    // The stored item supplies the tiers of an existing file; a file that
    // exists but cannot be read is not replaced.
    ZItem stored;
    if (!loadZItemForWrite(fresh.filename, stored)) {
        if (error)
            *error = QStringLiteral("filename: the item file exists but cannot be read; it is not replaced");
        return false;
    }
    // A label colour the JSON leaves out stays as stored; a new item gets
    // the colours a new item of the item editor has, never an unset colour,
    // which the board would take for an opaque black box.
    // A value given back as answers show it is the stored one, exactly (a
    // picture, whose answer names it only, included).
    const QJsonObject givenValues = json.value(QStringLiteral("datatagValues")).toObject();
    for (auto it = givenValues.constBegin(); it != givenValues.constEnd(); ++it) {
        const QVariant held = stored.datatagValues.value(it.key());
        if (held.isValid() && answerValue(plainValue(held)) == it.value())
            fresh.datatagValues.insert(it.key(), held);
    }
    if (!json.contains(QStringLiteral("labelForeground")))
        fresh.labelForeground = existed ? stored.labelForeground : QColor(Qt::black);
    if (!json.contains(QStringLiteral("labelBackground")))
        fresh.labelBackground = existed ? stored.labelBackground : QColor(Qt::transparent);
    adoptFields(stored, fresh);
    if (stored.imageChanged && !picture.image.isNull() && stored.image.cacheKey() == picture.image.cacheKey())
        stored.setEncodedPicture(picture);
    if (!stored.saveToFile()) {
        if (error)
            *error = QStringLiteral("the item file could not be written");
        return false;
    }
    return true;
}

ZItem ZItemJsonApi::loadZItemByName(const QString& baseName)
{
    return loadByNameIn(dataSubdir(QStringLiteral("itm")), baseName);
}

bool ZItemJsonApi::loadZItemForWrite(const QString& baseName, ZItem& out)
{
    return loadForWriteIn(dataSubdir(QStringLiteral("itm")), baseName, out, "item");
}

namespace ZItemJson {

QStringList itemFiles(const QDir& dir)
{
    return dir.entryList({QStringLiteral("*.itm")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QJsonArray listItemSummaries(const QDir& dir)
{
    QJsonArray list;
    const QStringList files = itemFiles(dir);
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        ZItem item;
        const bool read = readItemIn(dir, base, item, false);
        QJsonObject summary;
        summary.insert(QStringLiteral("filename"), base);
        summary.insert(QStringLiteral("title"), read ? plainTitle(item) : QString());
        summary.insert(QStringLiteral("label"), read ? item.label : QString());
        summary.insert(QStringLiteral("targetType"), read ? item.targetType : QString());
        list.append(summary);
    }
    return list;
}

} // namespace ZItemJson

QJsonArray ZItemJsonApi::listItems()
{
    return listItemSummaries(dataSubdir(QStringLiteral("itm")));
}

QStringList ZItemJsonApi::listItemNames()
{
    QStringList names;
    for (const QString& file : itemFiles(dataSubdir(QStringLiteral("itm"))))
        names.append(QFileInfo(file).completeBaseName());
    return names;
}

QSize ZItemJsonApi::defaultPlacementSize(const QString& name)
{
    ZItem item;
    if (!readItemIn(dataSubdir(QStringLiteral("itm")), reduceName(name), item, true))
        return QSize(-1, -1);
    const QImage picture = item.effectiveImage();
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w < 1 || h < 1)
        return QSize(-1, -1);
    const qint64 l = std::max(1, defaultItemLongEdge());
    if (w < h)
        return QSize(int(std::max<qint64>(1, l * w / h)), int(l));
    return QSize(int(l), int(std::max<qint64>(1, l * h / w)));
}

void ZItemJsonApi::registerDtgDefaults(const QString& dtgName, const QHash<QString, QVariant>& defaults)
{
    QMutexLocker lock(&registry().mutex);
    registry().table.insert(dtgName, defaults);
}

QHash<QString, QVariant> ZItemJsonApi::dtgDefaults(const QString& dtgName)
{
    QMutexLocker lock(&registry().mutex);
    return registry().table.value(dtgName);
}

QHash<QString, QVariant> ZItemJsonApi::workerSafeDefaults(const QHash<QString, QVariant>& defaults)
{
    QHash<QString, QVariant> safe;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList) {
            safe.insert(it.key(), it.value());
            continue;
        }
        QVariantList list = it.value().toList();
        for (QVariant& element : list) {
            if (element.typeId() == QMetaType::QPixmap)
                element = element.value<QPixmap>().toImage();
        }
        safe.insert(it.key(), list);
    }
    return safe;
}

QStringList ZItemJsonApi::dtlOptions(const QString& dtlFileName)
{
    if (!ZPathUtils::isSafeFileName(dtlFileName))
        return {};
    // The value-list reader takes every role an entry holds (colours, fonts,
    // pictures); its pictures stay images, so any thread may read.
    QList<QStandardItem*> entries;
    QString error;
    const QString path = dataSubdir(QStringLiteral("dtg")).filePath(dtlFileName);
    if (!ZValueListFile::readFile(path, &entries, &error, ZDtgStreamReader::Pictures::AsImage)) {
        if (QFileInfo::exists(path))
            qCWarning(lcFileIO).noquote() << "dtlOptions: value list" << dtlFileName << "not read:" << error;
        return {};
    }
    QStringList options;
    for (const QStandardItem* entry : entries)
        options.append(entry->data(Qt::DisplayRole).toString());
    qDeleteAll(entries);
    return options;
}

QTime parseMediaTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?\\z"));
    // ISO reading takes 24:00:00 as midnight; as a media time it is no time.
    if (!pattern.match(text).hasMatch() || QStringView(text).left(2).toInt() > 23)
        return QTime();
    return QTime::fromString(text, Qt::ISODateWithMs);
}
