// One canvas node as a library item: a Markdown card for text, a linked file,
// a web link or a framed group.
#include "Z3dWindow.h"
#include "ZAtomicFile.h"
#include "ZCanvasImages.h"
#include "ZCanvasImportInternal.h"
#include "ZCanvasJson.h"
#include "ZDataRoot.h"
#include "ZItemJsonApi.h"
#include "ZMarkdownBook.h"
#include "ZPathUtils.h"
#include "ZViewerCommons.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

using ZCanvasImportDetail::safeName;

// Pictures are drawn at most this long on their longer side, in canvas units.
constexpr int MaxPictureSide = 2048;

QSize pictureSize(int w, int h)
{
    const QSize size(w, h);
    return std::max(w, h) <= MaxPictureSide ? size : size.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio);
}

QString stringMember(const ZCanvasJson& node, const QString& key)
{
    const ZCanvasJson value = node.value(key);
    return value.kind == ZCanvasJson::String ? value.stringValue : QString();
}

QString uniqueItemName(ZCanvasImportContext& context, const QString& base)
{
    QString stem = safeName(context.nameStem + QStringLiteral(" - ") + base);
    if (stem.isEmpty())
        stem = QStringLiteral("canvas item");
    const QDir items = libraryFolder(QStringLiteral("itm"));
    QString candidate = stem;
    for (int n = 2; context.usedItemNames.contains(candidate.toLower())
         || QFileInfo::exists(items.filePath(candidate + QStringLiteral(".itm")));
         ++n)
        candidate = QStringLiteral("%1 %2").arg(stem).arg(n);
    context.usedItemNames.insert(candidate.toLower());
    return candidate;
}

QJsonObject baseItemJson(const QString& name, const QString& title, const QString& id, const QString& colour)
{
    QJsonObject values;
    if (!title.isEmpty())
        values.insert(QLatin1String(ZItemJsonApi::TitleFieldUuid), title);
    QJsonObject settings{{QStringLiteral("canvasNodeId"), id}};
    if (!colour.isEmpty())
        settings.insert(QStringLiteral("canvasColor"), colour);
    return QJsonObject{{QStringLiteral("filename"), name}, {QStringLiteral("label"), QString()},
        {QStringLiteral("hasLabel"), false}, {QStringLiteral("hasImage"), true},
        {QStringLiteral("lockAspectRatio"), false}, {QStringLiteral("datatagFilename"), QStringLiteral("standard")},
        {QStringLiteral("templateRef"), QString()}, {QStringLiteral("datatagValues"), values},
        {QStringLiteral("settings"), settings}};
}

void addSettings(QJsonObject& record, const QJsonObject& extra)
{
    QJsonObject settings = record.value(QStringLiteral("settings")).toObject();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    record.insert(QStringLiteral("settings"), settings);
}

bool saveItemWithImage(QJsonObject record, const QImage& picture, ZCanvasImportContext& context)
{
    if (!picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 stores the PNG without compression: the record is
        // decoded once, right away, and the item file keeps its own tiers.
        picture.save(&buffer, "PNG", 100);
        record.insert(QStringLiteral("imageBase64"), QString::fromLatin1(png.toBase64()));
    }
    if (!ZItemJsonApi::saveItem(record))
        return false;
    context.result->items.append(record.value(QStringLiteral("filename")).toString());
    return true;
}

QString escapeMarkdown(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (QStringLiteral("\\`*_[]#<>|").contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QString textTitle(const QString& text)
{
    static const QRegularExpression marks(QStringLiteral("\\A[#>\\-*+\\s]+"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString rest = QString(line).remove(marks).trimmed();
        if (!rest.isEmpty())
            return rest.left(80);
    }
    return QString();
}

QString textNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    const QString text = stringMember(node, QStringLiteral("text"));
    const QString title = textTitle(text);
    const QString name = uniqueItemName(context, title.isEmpty() ? QStringLiteral("text") : title);
    const QDir data(ZCanvasImportDetail::dataSubdir(QStringLiteral("itm/data")));
    QString fileName = name + QStringLiteral(".md");
    for (int n = 2; QFileInfo::exists(data.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.md").arg(name).arg(n);
    const QByteArray bytes = text.toUtf8();
    if (!writeFileAtomically(
            data.filePath(fileName), [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); })) {
        context.result->warnings.append(QStringLiteral("Could not write the text of node %1.").arg(id));
        return QString();
    }
    const QString colour = stringMember(node, QStringLiteral("color"));
    QJsonObject record = baseItemJson(name, title, id, colour);
    record.insert(QStringLiteral("target"), fileName);
    record.insert(QStringLiteral("targetType"), QStringLiteral("document/e-book"));
    addSettings(record, {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true}});
    if (!saveItemWithImage(record, ZCanvasImages::markdownCard(text, pictureSize(w, h), colour), context))
        return QString();
    ++context.result->textNodes;
    return name;
}

QString fileTargetType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (readerViewerDescriptor().suffixes.contains(suffix) || suffix == QLatin1String("mobi")
        || suffix == QLatin1String("pdf"))
        return QStringLiteral("document/e-book");
    if (mediaViewerDescriptor().suffixes.contains(suffix))
        return QStringLiteral("media (audio/video)");
    if (modelViewerDescriptor().suffixes.contains(suffix))
        return QStringLiteral("3d model");
    return QStringLiteral("file");
}

QString fileNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    const QString attr = stringMember(node, QStringLiteral("file"));
    const QString path = ZCanvasImportDetail::resolveVaultPath(context, attr);
    const QFileInfo info(path);
    const QString display = info.fileName().isEmpty() ? attr : info.fileName();
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("file") : info.completeBaseName();
    const QString name = uniqueItemName(context, base);
    const bool exists = !path.isEmpty() && info.exists();
    if (!exists) {
        context.result->warnings.append(
            QStringLiteral("%1 does not exist; its item links to it anyway.").arg(QDir::toNativeSeparators(path)));
    }
    const ZPathUtils::LinkedPath linked = ZPathUtils::normalizeLinkedPath(path);
    const QString type = fileTargetType(path);
    const QString colour = stringMember(node, QStringLiteral("color"));
    QJsonObject record = baseItemJson(name, display, id, colour);
    record.insert(QStringLiteral("target"), linked.path);
    record.insert(QStringLiteral("targetType"), type);
    QJsonObject extra{{QStringLiteral("isLink"), true}, {QStringLiteral("isMount"), linked.isMount}};
    if (type != QLatin1String("file"))
        extra.insert(QStringLiteral("openWithZelmor"), true);
    const bool markdown = ZMarkdownBook::isMarkdownPath(path);
    if (markdown)
        extra.insert(QStringLiteral("playInline"), true);
    addSettings(record, extra);
    const QSize size = pictureSize(w, h);

    if (exists && info.isFile() && QImageReader(path).canRead()) {
        if (!saveItemWithImage(record, QImage(), context))
            return QString();
        if (!ZItemJsonApi::setItemImageFromFile(name, path)) {
            ZItemJsonApi::setItemImage(
                name, ZCanvasImages::markdownCard(QStringLiteral("**%1**").arg(escapeMarkdown(display)), size, colour));
        }
        ++context.result->fileNodes;
        return name;
    }
    QImage picture;
    if (markdown) {
        QHash<QString, QVariant> settings = record.value(QStringLiteral("settings")).toObject().toVariantHash();
        picture = ZCanvasImages::cardForItem(path, size, settings);
    }
    if (picture.isNull()) {
        const QString folder = attr.contains(QLatin1Char('/')) ? attr.section(QLatin1Char('/'), 0, -2) : QString();
        picture = ZCanvasImages::markdownCard(
            QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), escapeMarkdown(folder)), size, colour);
    }
    if (!saveItemWithImage(record, picture, context))
        return QString();
    ++context.result->fileNodes;
    return name;
}

QString linkNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    const QString url = stringMember(node, QStringLiteral("url"));
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    const QString display = host.isEmpty() ? url : host;
    const QString name = uniqueItemName(context, host.isEmpty() ? QStringLiteral("link") : host);
    QJsonObject record = baseItemJson(name, display, id, QString());
    record.insert(QStringLiteral("target"), url);
    record.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    addSettings(record, {{QStringLiteral("openWithZelmor"), true}});
    const QImage picture = ZCanvasImages::markdownCard(QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), url),
        pictureSize(w, h), stringMember(node, QStringLiteral("color")));
    if (!saveItemWithImage(record, picture, context))
        return QString();
    ++context.result->linkNodes;
    return name;
}

QString argbText(const QColor& colour)
{
    return QStringLiteral("#%1").arg(colour.rgba(), 8, 16, QLatin1Char('0'));
}

QString groupNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    const QString label = stringMember(node, QStringLiteral("label"));
    const QString colour = stringMember(node, QStringLiteral("color"));
    const QString name = uniqueItemName(context, label.isEmpty() ? QStringLiteral("group") : label);
    QJsonObject record = baseItemJson(name, label, id, QString());
    record.insert(QStringLiteral("target"), QString());
    record.insert(QStringLiteral("targetType"), QStringLiteral("none"));
    if (!label.isEmpty()) {
        const QColor canvas = ZCanvasImages::canvasColor(colour);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(24);
        font.setWeight(QFont::Medium);
        record.insert(QStringLiteral("hasLabel"), true);
        record.insert(QStringLiteral("label"), label);
        record.insert(QStringLiteral("labelPosition"), 0);
        record.insert(QStringLiteral("labelAlignment"), 1);
        record.insert(
            QStringLiteral("labelForeground"), argbText(canvas.isValid() ? canvas : QColor(0xda, 0xda, 0xda)));
        record.insert(QStringLiteral("labelBackground"), QStringLiteral("#00000000"));
        record.insert(QStringLiteral("labelFont"), font.toString());
    }
    const QImage picture = ZCanvasImages::frame(pictureSize(w, h), colour,
        ZCanvasImportDetail::resolveVaultPath(context, stringMember(node, QStringLiteral("background"))),
        stringMember(node, QStringLiteral("backgroundStyle")));
    if (!saveItemWithImage(record, picture, context))
        return QString();
    ++context.result->groupNodes;
    return name;
}

} // namespace

QString ZCanvasImportDetail::convertNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id,
    const QString& type, int width, int height)
{
    const ZCanvasJson own = node.value(QStringLiteral("zelmor"));
    if (own.kind == ZCanvasJson::Object) {
        const QString existing = stringMember(own, QStringLiteral("item"));
        if (!existing.isEmpty() && ZPathUtils::isSafeFileName(existing)
            && !ZItemJsonApi::loadItem(existing, false).isEmpty()) {
            context.result->reusedItems.append(existing);
            return existing;
        }
    }
    if (type == QLatin1String("text"))
        return textNode(context, node, id, width, height);
    if (type == QLatin1String("file"))
        return fileNode(context, node, id, width, height);
    if (type == QLatin1String("link"))
        return linkNode(context, node, id, width, height);
    if (type == QLatin1String("group"))
        return groupNode(context, node, id, width, height);
    context.result->warnings.append(
        QStringLiteral("Node %1 has a type Zelmor does not know (%2); it is kept for export but not shown.")
            .arg(id, type));
    return QString();
}
