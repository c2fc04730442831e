/*
 * Supports tool calls in three stages: names are trimmed, checked and looked up as files under the
 * data root, pictures become base64 content blocks, and finished answers are cut to size. The
 * functions keep no state between calls. A name is meant to pass trimmedBaseName first and
 * isValidBaseName next, since the second one judges the base name without its extension. The
 * existence checks do their own file name test before they build a path.
 */
#include "ZMcpToolNames.h"

#include "ZAgentOutsideFiles.h"
#include "ZDataRoot.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZMcpCatalog.h"
#include "ZMcpHost.h"
#include "ZMcpProtocol.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

const char* const kTitleField = ZStandardFields::Title;

} // namespace

// Takes off one extension and does not trim again: " Cover.ITM " gives "Cover", "a.itm.itm" gives
// "a.itm". A bare ".itm" gives an empty text, which isValidBaseName then rejects.
QString trimmedBaseName(const QString& name, const QString& extension)
{
    QString base = name.trimmed();
    if (!extension.isEmpty() && base.endsWith(extension, Qt::CaseInsensitive))
        base.chop(extension.size());
    return base;
}

bool isValidBaseName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QJsonObject invalidNameResult(const QString& name, const QString& kind)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a "%2"
    // inside the caller's name stays literal text.
    return ZMcpProtocol::errorResult(QCoreApplication::translate(
        "ZMcpHost", "'%1' is not a valid %2 name — give the base name only (no folders, drive or path separators).")
                                         .arg(ZMcpProtocol::clipped(name), kind));
}

QDir dataSubdir(const QString& sub)
{
    QDir root(ZM::dataRoot());
    const QString path = sub.isEmpty() ? root.absolutePath() : root.filePath(sub);
    QDir().mkpath(path);
    return QDir(path);
}

bool environmentExists(const QString& name)
{
    // Names from outside become paths only when they are safe file names.
    if (!ZPathUtils::isSafeFileName(name + QStringLiteral(".env")))
        return false;
    // dataSubdir creates the env folder when it is missing, so even a lookup that answers false
    // can leave a new folder behind.
    return QFileInfo(dataSubdir(QStringLiteral("env")).filePath(name + QStringLiteral(".env"))).isFile();
}

bool itemExists(const QString& name)
{
    if (!ZPathUtils::isSafeFileName(name + QStringLiteral(".itm")))
        return false;
    return QFileInfo(dataSubdir(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"))).isFile();
}

QString itemTitleFor(const QString& file)
{
    if (const std::shared_ptr<ZItem> item = ZItem::peekItemFromStore(file)) {
        const QString title = itemTitleValue(*item);
        return title.isEmpty() ? item->label : title;
    }
    // Reached when the store has no such item; the title then comes from the item's JSON.
    const QJsonObject json = ZItemJsonApi::loadItem(file, false);
    const QString title
        = json.value(QStringLiteral("datatagValues")).toObject().value(QLatin1String(kTitleField)).toString();
    return title.isEmpty() ? json.value(QStringLiteral("label")).toString() : title;
}

QJsonObject imageContentBlock(const QImage& image)
{
    if (image.isNull())
        return QJsonObject();
    QImage picture = image;
    // Shrinks but never enlarges: 1536 x 1024 becomes 768 x 512, while 400 x 300 stays as it is.
    if (picture.width() > 768 || picture.height() > 768)
        picture = picture.scaled(768, 768, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha channel, so a picture with transparency has to go out as PNG.
    const bool png = picture.hasAlphaChannel();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (png)
        picture.save(&buffer, "PNG");
    else
        picture.save(&buffer, "JPEG", 85);
    return {{QStringLiteral("type"), QStringLiteral("image")},
        {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
        {QStringLiteral("mimeType"), png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")}};
}

QJsonObject appendContentBlock(const QJsonObject& result, const QJsonObject& block)
{
    // A null image gives an empty block, so the output of imageContentBlock can be passed in
    // unchecked.
    if (block.isEmpty())
        return result;
    QJsonObject copy = result;
    QJsonArray content = copy.value(QStringLiteral("content")).toArray();
    content.append(block);
    copy.insert(QStringLiteral("content"), content);
    return copy;
}

QString outsideFileProblem(const QString& rawPath, const QString& path, const QString& relativeMessage)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return relativeMessage;
    // Only files in the folders the user allows are looked at, so what an
    // outside application learns of any other path is this one answer.
    // Cleaning folds a leading "//" into "/" here, so the share rule looks
    // at the path as given too.
    if (!ZAgentOutsideFiles::mayRead(rawPath) || !ZAgentOutsideFiles::mayRead(path))
        return ZAgentOutsideFiles::refusal(rawPath);
    if (!QFileInfo(path).isFile())
        return QCoreApplication::translate("ZMcpHost", "No file at '%1' (give an absolute path).")
            .arg(ZMcpProtocol::clipped(path));
    return QString();
}

QJsonObject fittedResult(const QString& tool, QJsonObject object, const QString& key, int reserve)
{
    // Bytes, never fewer than the characters the limit counts. An answer
    // that fits is the text measured, not written out a second time: for a
    // page of search rows the writing is a large share of the work.
    const int declared = ZMcpHost::resultLimit(ZMcpCatalog::tool(tool));
    // A limit of 0 means unlimited below, so a reserve larger than the declared size is held at 1
    // instead of turning the limit off.
    const int limit = declared > 0 ? qMax(declared - reserve, 1) : 0;
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const qsizetype total = json.size();
    if (limit <= 0 || total <= limit)
        return ZMcpProtocol::structuredResult(object, json);
    QJsonArray array = object.value(key).toArray();
    const QString countKey = key + QStringLiteral("Truncated");
    // The extra bytes pay for the count entry: its key, quotes, colon, comma and digits. With
    // limit 1000, total 1100 and key "items", over is 100 + 14 + 16 = 130. Elements of 60 bytes
    // each take off 61, their comma included, so three are dropped. If the array runs empty first,
    // the answer goes out still over the limit.
    qsizetype over = total - limit + countKey.size() + 16;
    int dropped = 0;
    while (!array.isEmpty() && over > 0) {
        over -= QJsonDocument(QJsonArray{array.last()}).toJson(QJsonDocument::Compact).size() - 1;
        array.removeLast();
        ++dropped;
    }
    object.insert(key, array);
    // Adds to a count the caller may already have set; a missing one reads as 0.
    object.insert(countKey, object.value(countKey).toInt() + dropped);
    return ZMcpProtocol::structuredResult(object);
}

// Walks arrays and objects recursively; object keys keep their full length. With maxChars 10, a
// text of 12 characters becomes 7 plus "...", again 10. maxChars must be at least 3, because
// left() returns the whole text for a negative length.
QJsonValue clippedStrings(const QJsonValue& value, int maxChars, int* cut)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.size() <= maxChars)
            return value;
        if (cut)
            ++*cut;
        return text.left(maxChars - 3) + QStringLiteral("...");
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = clippedStrings(array.at(i), maxChars, cut);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = clippedStrings(it.value(), maxChars, cut);
        return object;
    }
    return value;
}
