// Item pictures, custom icons and the decoration pictures of DataTag field
// values, from files, bytes, images and downloads.
#include "ZItemJsonApi.h"

#include "ZItemJsonInternal.h"
#include "ZNetworkAccess.h"
#include "ZPictureReader.h"
#include "ZTargetAddress.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPixmap>

#include <array>
#include <functional>

namespace ZItemJson {

namespace {

// Through the one picture reader (content-detected format, EXIF turn, an
// SVG without what it names outside itself, the decode cap), then the item
// writer's own pixel cap, checked on the header first so that a larger
// picture is never decoded.
bool fitsPixels(const QSize& size)
{
    // The product is taken in 64 bits because two int sides can overflow: 50000 x 50000 is
    // 2,500,000,000, above the 32-bit limit. An invalid size, meaning the header gave no answer,
    // passes here, so callers have to test again once the picture is decoded.
    return !size.isValid() || qint64(size.width()) * size.height() <= MaxImagePixels;
}

// Takes the decode as a callable so that it runs only after the declared size has passed. A
// refusal and a failed read both come back as a null image, which is the one failure signal used
// throughout.
QImage bounded(const QSize& declared, const std::function<ZPictureReader::Result()>& read)
{
    if (!fitsPixels(declared))
        return QImage();
    const QImage image = read().image;
    // Second check, for pictures whose header gave no size or a different one from what was
    // decoded. A null image measures 0 x 0, passes and is returned still null.
    return fitsPixels(image.size()) ? image : QImage();
}

// Builds the picture slots of a decorated field: the full image, one fitted into size x size, and
// one fitted into 48 x 48. With size 120, a 1200 x 600 picture gives 120 x 60 and 48 x 24. Smaller
// pictures are enlarged to fit as well, and a size of 0 or less repeats the full image in the
// middle slot.
std::array<QImage, 3> decorationTiers(const QImage& image, int size)
{
    if (image.isNull())
        return {};
    const QImage sized = size > 0 ? image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation) : image;
    return {image, sized, image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)};
}

} // namespace

QImage decodeImage(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxImageBytes)
        return QImage();
    // The lambda may hold the bytes by reference because bounded calls it, if at all, before
    // returning.
    return bounded(ZPictureReader::declaredSize(bytes, true), [&bytes] { return ZPictureReader::readBytes(bytes); });
}

QImage readImageFile(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    return bounded(ZPictureReader::declaredSize(path, true), [&path] { return ZPictureReader::readFile(path); });
}

// The output image is assigned only on success, so a caller's picture is untouched when the fetch
// fails, the body is empty or the bytes don't decode.
bool downloadImage(const QString& url, QImage& image)
{
    const ZNetworkAccess::Reply reply = ZNetworkAccess::fetch(QUrl(url, QUrl::TolerantMode), MaxImageBytes);
    if (!reply.ok || reply.body.isEmpty())
        return false;
    const QImage decoded = decodeImage(reply.body);
    if (decoded.isNull())
        return false;
    image = decoded;
    return true;
}

// Returns empty bytes for a null image, so callers can pass on a failed lookup without testing it
// first.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gets the full picture out of a stored field value. A decorated value is a list of edit value,
// full picture, 120 tier and 48 tier; anything that isn't a list, or has no second entry, counts
// as undecorated and gives a null image.
QImage decorationImage(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantList)
        return QImage();
    const QVariantList list = stored.toList();
    if (list.size() < 2)
        return QImage();
    const QVariant& picture = list.at(1);
    if (picture.typeId() == QMetaType::QImage)
        return picture.value<QImage>();
    // The picture slot may hold a pixmap instead of an image; both are handed out as QImage.
    if (picture.typeId() == QMetaType::QPixmap)
        return picture.value<QPixmap>().toImage();
    return QImage();
}

// Rebuilds the whole list around the field's current edit value, so an earlier decoration is
// replaced while the text survives.
bool storeFieldDecoration(ZItem& item, const QString& fieldUuid, const QImage& image, const QDir& dir)
{
    QVariant plain = plainValue(item.datatagValues.value(fieldUuid));
    // A field without a value gets an empty text in slot 0. restoreDecoration relies on this to
    // recognise a field that exists only because of its decoration.
    if (!plain.isValid())
        plain = QString();
    const auto tiers = decorationTiers(image, 120);
    item.datatagValues.insert(fieldUuid, QVariantList{plain, tiers[0], tiers[1], tiers[2]});
    return item.saveToDir(dir);
}

} // namespace ZItemJson

using namespace ZItemJson;

namespace {

QDir itemDir()
{
    return dataSubdir(QStringLiteral("itm"));
}

// Refuses a null image before loading, so a failed read or download can't wipe the picture an item
// already has.
bool writePicture(const QString& name, const QImage& image)
{
    ZItem item;
    if (image.isNull() || !ZItemJsonApi::loadZItemForWrite(reduceName(name), item))
        return false;
    item.image = image;
    item.imageChanged = true;
    item.hasImage = true;
    return item.saveToFile();
}

bool decorate(const QString& name, const QString& fieldUuid, const QImage& image)
{
    ZItem item;
    if (fieldUuid.isEmpty() || image.isNull() || !ZItemJsonApi::loadZItemForWrite(reduceName(name), item))
        return false;
    return storeFieldDecoration(item, fieldUuid, image, itemDir());
}

} // namespace

bool ZItemJsonApi::setItemImageFromFile(const QString& name, const QString& imagePath)
{
    return setItemImage(name, readImageFile(imagePath));
}

bool ZItemJsonApi::setItemImage(const QString& name, const QImage& image)
{
    return writePicture(name, image);
}

bool ZItemJsonApi::setItemImageFromUrl(const QString& name, const QString& url)
{
    QImage image;
    // The download comes first, so the item is loaded only once there is a picture to write and
    // isn't held in memory during the network wait.
    return downloadImage(url, image) && writePicture(name, image);
}

ZItemJsonApi::ImageUpgradeResult ZItemJsonApi::setItemImageFromUrlIfLarger(const QString& name, const QString& url)
{
    ImageUpgradeResult result;
    QImage image;
    // A failed download leaves the result as constructed, with neither size filled in.
    if (!downloadImage(url, image))
        return result;
    result.newSize = image.size();
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item)) {
        result.status = ImageUpgradeResult::WriteFailed;
        return result;
    }
    const QImage full = item.fullImage();
    result.oldSize = full.size();
    const qint64 oldArea = qint64(full.width()) * full.height();
    const qint64 newArea = qint64(image.width()) * image.height();
    // Compares areas, not sides, and a tie keeps the old picture: 600 x 400 and 500 x 480 both
    // make 240,000, giving NotLarger. An item without an image, or whose full image is empty,
    // skips the comparison and takes the new one.
    if (item.hasImage && oldArea > 0 && oldArea >= newArea) {
        result.status = ImageUpgradeResult::NotLarger;
        return result;
    }
    item.image = image;
    item.imageChanged = true;
    item.hasImage = true;
    result.status = item.saveToFile() ? ImageUpgradeResult::Replaced : ImageUpgradeResult::WriteFailed;
    return result;
}

bool ZItemJsonApi::fetchFaviconFromTarget(const QString& name)
{
    ZItem item;
    if (!readItemIn(itemDir(), reduceName(name), item, false))
        return false;
    if (item.targetType != QLatin1String("website/webvideo"))
        return false;
    const QString url = faviconUrlForTarget(item.target);
    // The favicon becomes the item's picture, not its custom icon. The item read above serves only
    // to find the address; setItemImageFromUrl loads it again for writing.
    return !url.isEmpty() && setItemImageFromUrl(name, url);
}

QString ZItemJsonApi::faviconUrlForTarget(const QString& target)
{
    return ZTargetAddress::faviconUrl(target);
}

bool ZItemJsonApi::setItemIconFromUrl(const QString& name, const QString& url)
{
    QImage image;
    return downloadImage(url, image) && setItemIconFromImage(name, image);
}

bool ZItemJsonApi::setItemIconFromImage(const QString& name, const QImage& image)
{
    if (image.isNull())
        return false;
    // The size test keeps small icons as they are, since scaled would enlarge them too. A 384 x 96
    // picture becomes 192 x 48.
    const QImage icon = image.width() > 192 || image.height() > 192
        ? image.scaled(192, 192, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item))
        return false;
    item.settings.insert(QStringLiteral("customIcon"), icon);
    return item.saveToFile();
}

bool ZItemJsonApi::clearItemIcon(const QString& name)
{
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item))
        return false;
    // Nothing to remove counts as success, and the file isn't rewritten.
    if (!item.settings.contains(QStringLiteral("customIcon")))
        return true;
    item.settings.remove(QStringLiteral("customIcon"));
    return item.saveToFile();
}

bool ZItemJsonApi::hasCustomIcon(const QString& name)
{
    return loadZItemByName(reduceName(name)).holdsCustomIcon();
}

QImage ZItemJsonApi::itemIcon(const QString& name)
{
    const QVariant icon = loadZItemByName(reduceName(name)).settings.value(QStringLiteral("customIcon"));
    return icon.typeId() == QMetaType::QImage ? icon.value<QImage>() : QImage();
}

bool ZItemJsonApi::setFieldDecorationFromFile(const QString& name, const QString& fieldUuid, const QString& imagePath)
{
    if (fieldUuid.isEmpty() || imagePath.isEmpty())
        return false;
    return decorate(name, fieldUuid, readImageFile(imagePath));
}

bool ZItemJsonApi::setFieldDecorationFromUrl(const QString& name, const QString& fieldUuid, const QString& url)
{
    QImage image;
    // The cheap argument checks stand before the download, so a call that can't succeed causes no
    // network traffic.
    if (url.isEmpty() || fieldUuid.isEmpty() || !downloadImage(url, image))
        return false;
    return decorate(name, fieldUuid, image);
}

bool ZItemJsonApi::setFieldDecorationFromBytes(const QString& name, const QString& fieldUuid, const QByteArray& bytes)
{
    if (bytes.isEmpty() || fieldUuid.isEmpty())
        return false;
    return decorate(name, fieldUuid, decodeImage(bytes));
}

bool ZItemJsonApi::setTitleDecorationFromUrl(const QString& name, const QString& url)
{
    return !url.isEmpty() && setFieldDecorationFromUrl(name, QLatin1String(TitleFieldUuid), url);
}

bool ZItemJsonApi::setTitleDecorationFromBytes(const QString& name, const QByteArray& bytes)
{
    return setFieldDecorationFromBytes(name, QLatin1String(TitleFieldUuid), bytes);
}

// Drops the pictures but keeps the edit value, leaving a list of one: text, full, 120 and 48
// become just the text. An unknown field or one without pictures is already clear and returns true
// without saving.
bool ZItemJsonApi::clearFieldDecoration(const QString& name, const QString& fieldUuid)
{
    if (fieldUuid.isEmpty())
        return false;
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item))
        return false;
    const auto it = item.datatagValues.find(fieldUuid);
    if (it == item.datatagValues.end())
        return true;
    // This also turns away an empty list, so first() below always has an entry to read.
    if (it->typeId() != QMetaType::QVariantList || it->toList().size() <= 1)
        return true;
    *it = QVariantList{it->toList().first()};
    return item.saveToFile();
}

bool ZItemJsonApi::clearTitleDecoration(const QString& name)
{
    return clearFieldDecoration(name, QLatin1String(TitleFieldUuid));
}

bool ZItemJsonApi::hasFieldDecoration(const QString& name, const QString& fieldUuid)
{
    const ZItem item = loadZItemByName(reduceName(name));
    return !decorationImage(item.effectiveDatatagValues().value(fieldUuid)).isNull();
}

// Empty bytes stand for every kind of miss: unknown template, undecorated field or absent value.
// Templates are asked for their effective values, items for their own stored ones.
QByteArray ZItemJsonApi::getFieldDecorationBytes(const QString& name, const QString& fieldUuid, bool isTemplate)
{
    QVariant value;
    if (isTemplate) {
        const std::shared_ptr<ZItem> entry = ZItem::getTemplateFromStore(reduceName(name));
        if (!entry)
            return QByteArray();
        value = entry->effectiveDatatagValues().value(fieldUuid);
    } else {
        value = loadZItemByName(reduceName(name)).datatagValues.value(fieldUuid);
    }
    return pngBytes(decorationImage(value));
}

QByteArray ZItemJsonApi::getTitleDecorationBytes(const QString& name)
{
    return getFieldDecorationBytes(name, QLatin1String(TitleFieldUuid), false);
}

// Fills in title and description decorations from the template only where the item has none of its
// own. An empty template name is a success with nothing to do; an unknown template is a failure.
bool ZItemJsonApi::copyTemplateFieldDecorations(const QString& name, const QString& templateName)
{
    if (templateName.isEmpty())
        return true;
    const std::shared_ptr<ZItem> entry = ZItem::getTemplateFromStore(templateName);
    if (!entry)
        return false;
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item))
        return false;
    const QHash<QString, QVariant> inherited = entry->effectiveDatatagValues();
    bool changed = false;
    for (const char* field : {TitleFieldUuid, DescriptionFieldUuid}) {
        const QString uuid = QLatin1String(field);
        if (!decorationImage(item.datatagValues.value(uuid)).isNull())
            continue;
        const QVariant stored = inherited.value(uuid);
        if (decorationImage(stored).isNull())
            continue;
        // The template's picture slots are taken over whole, without rescaling, and only slot 0 is
        // swapped for the item's own text. Indexing it is valid because a non-null decorationImage
        // implies at least two entries.
        QVariantList list = stored.toList();
        const QVariant plain = plainValue(item.datatagValues.value(uuid));
        list[0] = plain.isValid() ? plain : QVariant(QString());
        item.datatagValues.insert(uuid, list);
        changed = true;
    }
    return changed ? item.saveToFile() : true;
}

QByteArray ZItemJsonApi::getFullImageBytes(const QString& name, bool isTemplate)
{
    if (isTemplate)
        return pngBytes(loadTemplateByName(reduceName(name)).fullImage(ZItem::templateDir()));
    return pngBytes(loadZItemByName(reduceName(name)).fullImage());
}

// Describes a field's decoration so that restoreDecoration can put it back: base64 PNG text for a
// picture, null for an absent field, otherwise a record of the list's shape. Only the full picture
// is written, as the smaller tiers are rebuilt on restoring.
QJsonValue ZItemJsonApi::decorationRecord(const ZItem& item, const QString& fieldUuid)
{
    const QVariant held = item.datatagValues.value(fieldUuid);
    const QImage picture = decorationImage(held);
    if (!picture.isNull())
        return QString::fromLatin1(pngBytes(picture).toBase64());
    if (!held.isValid())
        return QJsonValue(QJsonValue::Null);
    // The edit value is left out: it has records of its own.
    if (held.typeId() != QMetaType::QVariantList)
        return valueRecord(QVariantList{QVariant()}, QString(), true);
    // A list without a picture keeps its other slots, with slot 0 blanked. An empty list stays
    // empty, which restoreDecoration treats as a case of its own.
    QVariantList shape = held.toList();
    if (!shape.isEmpty())
        shape[0] = QVariant();
    return valueRecord(shape);
}

// Reverses decorationRecord while keeping the edit value the field has now. Unreadable records are
// refused before the item is loaded, so they change nothing.
bool ZItemJsonApi::restoreDecoration(const QString& name, const QString& fieldUuid, const QJsonValue& record)
{
    if (record.isString()) {
        // Without the abort flag, invalid characters would be skipped and damaged text decoded
        // into other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(
            record.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        // An empty string means no picture and clears the decoration.
        return decoded.decoded.isEmpty() ? clearFieldDecoration(name, fieldUuid)
                                         : setFieldDecorationFromBytes(name, fieldUuid, decoded.decoded);
    }
    QVariant shape;
    bool bare = false;
    const bool absent = record.isNull() || record.isUndefined();
    if (fieldUuid.isEmpty() || (!absent && !storedValueOfRecord(record, &shape, &bare)))
        return false;
    ZItem item;
    if (!loadZItemForWrite(reduceName(name), item))
        return false;
    const QVariant first = plainValue(item.datatagValues.value(fieldUuid));
    // A field the decoration brought holds the empty text it was given.
    const bool noValue = !first.isValid() || (first.typeId() == QMetaType::QString && first.toString().isEmpty());
    // The field was absent when recorded and has no text now, so it is removed entirely instead of
    // staying behind as an empty entry.
    if (absent && noValue) {
        item.datatagValues.remove(fieldUuid);
    } else if (absent || bare) {
        // With the text "Rome", an absent record leaves a list holding "Rome", while a bare record
        // leaves "Rome" itself without a list.
        if (first.isValid())
            item.datatagValues.insert(fieldUuid, absent ? QVariant(QVariantList{first}) : first);
        else
            item.datatagValues.remove(fieldUuid);
    } else {
        // Puts the current edit value into the recorded shape. An empty shape gains an entry only
        // if there is a value: "Rome" gives a list of one, no value leaves the list empty.
        QVariantList list = shape.toList();
        if (!list.isEmpty())
            list[0] = first;
        else if (first.isValid())
            list.append(first);
        item.datatagValues.insert(fieldUuid, list);
    }
    return item.saveToFile();
}
