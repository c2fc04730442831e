// Templates through the item JSON view: the same functions on the template
// folder. Every write empties the template store, so items see the changed
// template at once instead of after a restart.
#include "ZItemJsonApi.h"

#include "ZFileHeader.h"
#include "ZItemJsonInternal.h"
#include "ZPathUtils.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

using namespace ZItemJson;

namespace {

// Passes the result of a save through, so a caller can wrap its save in one return statement. The
// store is emptied on success alone; a failed save leaves the loaded templates in use.
bool written(bool ok)
{
    if (ok)
        ZItem::clearTemplateStore();
    return ok;
}

// Shared end of the two picture setters. A null image, as from a file that could not be decoded,
// is refused before the template is loaded, so a bad picture leaves the template file as it was.
bool writeTemplatePicture(const QString& name, const QImage& image)
{
    ZItem item;
    if (image.isNull() || !ZItemJsonApi::loadTemplateForWrite(reduceName(name), item))
        return false;
    item.image = image;
    item.imageChanged = true;
    item.hasImage = true;
    return written(item.saveToDir(ZItem::templateDir()));
}

} // namespace

QJsonArray ZItemJsonApi::listTemplates()
{
    return listItemSummaries(ZItem::templateDir());
}

QStringList ZItemJsonApi::listTemplateNames()
{
    QStringList names;
    const QStringList files = ZItem::templateDir().entryList(
        {QStringLiteral("*.itm")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Strips just the last suffix, so "my.card.itm" is listed as "my.card".
    for (const QString& file : files)
        names.append(QFileInfo(file).completeBaseName());
    return names;
}

QJsonObject ZItemJsonApi::loadTemplate(const QString& name, bool includeImage)
{
    const QString base = reduceName(name);
    if (!ZPathUtils::isSafeFileName(base))
        return QJsonObject();
    QFile file(ZItem::templateDir().filePath(base + QStringLiteral(".itm")));
    // Peeking leaves the four bytes unread, so the header reader below still starts at the
    // beginning of the file.
    if (!file.open(QIODevice::ReadOnly) || file.peek(4) != QByteArrayLiteral("ZITM"))
        return QJsonObject();
    QDataStream stream(&file);
    const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem);
    if (!versions)
        return QJsonObject();
    ZItem item = ZItem::fromStream(stream, versions->formatVersion);
    // The name comes from the request, not from the stream, so the JSON names the file that was
    // opened.
    item.filename = base;
    return toJson(item, includeImage);
}

// Nothing is written until the JSON has been checked, has given a filename and the stored template
// could be loaded. The error pointer may be null; the return value tells the outcome either way.
bool ZItemJsonApi::saveTemplate(const QJsonObject& json, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString problem = checkItemObject(json, QString());
    if (!problem.isEmpty())
        return fail(problem);
    const ZItem fresh = fromJson(json);
    if (fresh.filename.isEmpty())
        return fail(QStringLiteral("filename: missing or empty"));
    ZItem stored;
    if (!loadTemplateForWrite(fresh.filename, stored))
        return fail(QStringLiteral("filename: the template file exists but cannot be read; it is not replaced"));
    // The JSON's fields are laid over the template as loaded from disk, so the save starts from
    // the stored state and not from a blank item.
    adoptFields(stored, fresh);
    if (!written(stored.saveToDir(ZItem::templateDir())))
        return fail(QStringLiteral("the template file could not be written"));
    return true;
}

bool ZItemJsonApi::patchTemplate(const QString& name, const QJsonObject& patch, QString* error)
{
    // Kept like an item's: settings without a JSON form (the custom icon)
    // and the pictures of field decorations survive the patch.
    return written(patchIn(ZItem::templateDir(), "template", name, patch, false, error));
}

bool ZItemJsonApi::loadTemplateForWrite(const QString& baseName, ZItem& out)
{
    return loadForWriteIn(ZItem::templateDir(), baseName, out, "template");
}

ZItem ZItemJsonApi::loadTemplateByName(const QString& baseName)
{
    return loadByNameIn(ZItem::templateDir(), baseName);
}

bool ZItemJsonApi::setTemplateImageFromFile(const QString& name, const QString& imagePath)
{
    return writeTemplatePicture(name, readImageFile(imagePath));
}

bool ZItemJsonApi::setTemplateImageFromUrl(const QString& name, const QString& url)
{
    QImage image;
    // The short circuit keeps the template unopened when the download fails.
    return downloadImage(url, image) && writeTemplatePicture(name, image);
}

bool ZItemJsonApi::setTemplateFieldDecorationFromFile(
    const QString& name, const QString& fieldUuid, const QString& imagePath)
{
    if (fieldUuid.isEmpty() || imagePath.isEmpty())
        return false;
    const QImage image = readImageFile(imagePath);
    ZItem item;
    // The picture is checked first, so an unreadable one ends the call before the template is
    // loaded.
    if (image.isNull() || !loadTemplateForWrite(reduceName(name), item))
        return false;
    return written(storeFieldDecoration(item, fieldUuid, image, ZItem::templateDir()));
}
