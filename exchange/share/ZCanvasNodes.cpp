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

ZCanvasPendingNode textNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Text;
    const QString text = stringMember(node, QStringLiteral("text"));
    const QString title = textTitle(text);
    const QString name = uniqueItemName(context, title.isEmpty() ? QStringLiteral("text") : title);
    const QDir data(ZCanvasImportDetail::dataSubdir(QStringLiteral("itm/data")));
    QString fileName = name + QStringLiteral(".md");
    for (int n = 2; context.usedTextFiles.contains(fileName) || QFileInfo::exists(data.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.md").arg(name).arg(n);
    context.usedTextFiles.insert(fileName);
    pending.textPath = data.filePath(fileName);
    pending.textBytes = text.toUtf8();
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.record = baseItemJson(name, title, id, colour);
    pending.record.insert(QStringLiteral("target"), fileName);
    pending.record.insert(QStringLiteral("targetType"), QStringLiteral("document/e-book"));
    addSettings(pending.record, {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("playInline"), true}});
    const QSize size = pictureSize(w, h);
    pending.draw = [text, size, colour] { return ZCanvasImages::markdownCard(text, size, colour); };
    pending.name = name;
    return pending;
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

ZCanvasPendingNode fileNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::File;
    const QString attr = stringMember(node, QStringLiteral("file"));
    const QString path = ZCanvasImportDetail::resolveVaultPath(context, attr);
    const QFileInfo info(path);
    const QString display = info.fileName().isEmpty() ? attr : info.fileName();
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("file") : info.completeBaseName();
    const QString name = uniqueItemName(context, base);
    const bool exists = !path.isEmpty() && info.exists();
    if (!exists) {
        pending.warnings.append(
            QStringLiteral("%1 does not exist; its item links to it anyway.").arg(QDir::toNativeSeparators(path)));
    }
    const ZPathUtils::LinkedPath linked = ZPathUtils::normalizeLinkedPath(path);
    const QString type = fileTargetType(path);
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.record = baseItemJson(name, display, id, colour);
    pending.record.insert(QStringLiteral("target"), linked.path);
    pending.record.insert(QStringLiteral("targetType"), type);
    QJsonObject extra{{QStringLiteral("isLink"), true}, {QStringLiteral("isMount"), linked.isMount}};
    if (type != QLatin1String("file"))
        extra.insert(QStringLiteral("openWithZelmor"), true);
    const bool markdown = ZMarkdownBook::isMarkdownPath(path);
    if (markdown)
        extra.insert(QStringLiteral("playInline"), true);
    addSettings(pending.record, extra);
    const QSize size = pictureSize(w, h);
    pending.name = name;

    if (exists && info.isFile() && QImageReader(path).canRead()) {
        pending.pictureFile = path;
        pending.fallbackMarkdown = QStringLiteral("**%1**").arg(escapeMarkdown(display));
        pending.size = size;
        pending.colour = colour;
        return pending;
    }
    const QHash<QString, QVariant> settings = markdown
        ? pending.record.value(QStringLiteral("settings")).toObject().toVariantHash()
        : QHash<QString, QVariant>();
    const QString folder = attr.contains(QLatin1Char('/')) ? attr.section(QLatin1Char('/'), 0, -2) : QString();
    const QString card = QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), escapeMarkdown(folder));
    pending.draw = [markdown, path, size, settings, card, colour] {
        QImage picture;
        if (markdown)
            picture = ZCanvasImages::cardForItem(path, size, settings);
        return picture.isNull() ? ZCanvasImages::markdownCard(card, size, colour) : picture;
    };
    return pending;
}

ZCanvasPendingNode linkNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Link;
    const QString url = stringMember(node, QStringLiteral("url"));
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    const QString display = host.isEmpty() ? url : host;
    pending.name = uniqueItemName(context, host.isEmpty() ? QStringLiteral("link") : host);
    pending.record = baseItemJson(pending.name, display, id, QString());
    pending.record.insert(QStringLiteral("target"), url);
    pending.record.insert(QStringLiteral("targetType"), QStringLiteral("website/webvideo"));
    addSettings(pending.record, {{QStringLiteral("openWithZelmor"), true}});
    const QString card = QStringLiteral("**%1**\n\n%2").arg(escapeMarkdown(display), url);
    const QSize size = pictureSize(w, h);
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.draw = [card, size, colour] { return ZCanvasImages::markdownCard(card, size, colour); };
    return pending;
}

QString argbText(const QColor& colour)
{
    return QStringLiteral("#%1").arg(colour.rgba(), 8, 16, QLatin1Char('0'));
}

ZCanvasPendingNode groupNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, int w, int h)
{
    ZCanvasPendingNode pending;
    pending.kind = ZCanvasPendingNode::Group;
    const QString label = stringMember(node, QStringLiteral("label"));
    const QString colour = stringMember(node, QStringLiteral("color"));
    pending.name = uniqueItemName(context, label.isEmpty() ? QStringLiteral("group") : label);
    QJsonObject& record = pending.record;
    record = baseItemJson(pending.name, label, id, QString());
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
    const QSize size = pictureSize(w, h);
    const QString image
        = ZCanvasImportDetail::resolveVaultPath(context, stringMember(node, QStringLiteral("background")));
    const QString style = stringMember(node, QStringLiteral("backgroundStyle"));
    pending.draw = [size, colour, image, style] { return ZCanvasImages::frame(size, colour, image, style); };
    return pending;
}

} // namespace

ZCanvasPendingNode ZCanvasImportDetail::prepareNode(ZCanvasImportContext& context, const ZCanvasJson& node,
    const QString& id, const QString& type, int width, int height)
{
    ZCanvasPendingNode pending;
    const ZCanvasJson own = node.value(QStringLiteral("zelmor"));
    if (own.kind == ZCanvasJson::Object) {
        const QString existing = stringMember(own, QStringLiteral("item"));
        // An item an earlier node of this import makes counts as there.
        if (!existing.isEmpty() && ZPathUtils::isSafeFileName(existing)
            && (context.madeItems.contains(existing) || !ZItemJsonApi::loadItem(existing, false).isEmpty())) {
            pending.kind = ZCanvasPendingNode::Reused;
            pending.name = existing;
            return pending;
        }
    }
    if (type == QLatin1String("text"))
        pending = textNode(context, node, id, width, height);
    else if (type == QLatin1String("file"))
        pending = fileNode(context, node, id, width, height);
    else if (type == QLatin1String("link"))
        pending = linkNode(context, node, id, width, height);
    else if (type == QLatin1String("group"))
        pending = groupNode(context, node, id, width, height);
    else {
        pending.warnings.append(
            QStringLiteral("Node %1 has a type Zelmor does not know (%2); it is kept for export but not shown.")
                .arg(id, type));
    }
    pending.id = id;
    if (!pending.name.isEmpty())
        context.madeItems.insert(pending.name);
    return pending;
}

void ZCanvasImportDetail::drawNode(ZCanvasPendingNode& pending, int longEdge)
{
    if (!pending.draw)
        return;
    pending.picture = ZItem::encodePicture(pending.draw(), longEdge);
    pending.draw = nullptr;
}

void ZCanvasImportDetail::writeText(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first)
{
    ZCommitOrder::Turn turn(order, first, 1);
    if (pending.kind != ZCanvasPendingNode::Text)
        return;
    const QByteArray& bytes = pending.textBytes;
    pending.textWritten
        = writeFileAtomically(pending.textPath, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); });
}

void ZCanvasImportDetail::writeItem(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first)
{
    ZCommitOrder::Turn turn(order, first + 1, WritesPerNode - 1);
    switch (pending.kind) {
    case ZCanvasPendingNode::Nothing:
    case ZCanvasPendingNode::Reused:
        return;
    case ZCanvasPendingNode::Text:
        turn.requirePutInPlace(first);
        turn.lastWriteNext();
        pending.itemWritten = ZItemJsonApi::saveItem(pending.record, pending.picture);
        return;
    case ZCanvasPendingNode::File:
        if (pending.pictureFile.isEmpty())
            turn.lastWriteNext();
        pending.itemWritten = ZItemJsonApi::saveItem(pending.record, pending.picture);
        if (pending.itemWritten && !pending.pictureFile.isEmpty()
            && !ZItemJsonApi::setItemImageFromFile(pending.name, pending.pictureFile)) {
            ZItemJsonApi::setItemImage(
                pending.name, ZCanvasImages::markdownCard(pending.fallbackMarkdown, pending.size, pending.colour));
        }
        return;
    case ZCanvasPendingNode::Link:
    case ZCanvasPendingNode::Group:
        turn.lastWriteNext();
        pending.itemWritten = ZItemJsonApi::saveItem(pending.record, pending.picture);
        return;
    }
}

QString ZCanvasImportDetail::recordNode(ZCanvasImportContext& context, const ZCanvasPendingNode& pending)
{
    ZCanvasImport::Result& result = *context.result;
    result.warnings.append(pending.warnings);
    if (pending.kind == ZCanvasPendingNode::Nothing)
        return QString();
    if (pending.kind == ZCanvasPendingNode::Reused) {
        result.reusedItems.append(pending.name);
        return pending.name;
    }
    if (pending.kind == ZCanvasPendingNode::Text && !pending.textWritten) {
        result.warnings.append(QStringLiteral("Could not write the text of node %1.").arg(pending.id));
        return QString();
    }
    if (!pending.itemWritten)
        return QString();
    result.items.append(pending.name);
    switch (pending.kind) {
    case ZCanvasPendingNode::Text:
        ++result.textNodes;
        break;
    case ZCanvasPendingNode::File:
        ++result.fileNodes;
        break;
    case ZCanvasPendingNode::Link:
        ++result.linkNodes;
        break;
    case ZCanvasPendingNode::Group:
        ++result.groupNodes;
        break;
    case ZCanvasPendingNode::Nothing:
    case ZCanvasPendingNode::Reused:
        break;
    }
    return pending.name;
}
